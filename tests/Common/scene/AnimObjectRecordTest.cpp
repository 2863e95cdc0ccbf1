/*
 * Tests the archive record of an entity's animation-object part. It writes a filled entity through
 * the qualified AnimObject::Serialize, reads the bytes into a second, fresh entity, and checks
 * each field. Bytes are also edited to form a version-1 record, a version-0 record and a truncated
 * one. Both entities are created for each test and destroyed in TearDown.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Common/scene/Entity.h"
#include "tests/Common/base/ArchiveTestSupport.h"

namespace
{
class AnimObjectRecord : public testing::Test
{
protected:
    void TearDown() override
    {
        m_hStored->Destroy();
        m_hRead->Destroy();
    }
    static Handle<Entity> MakeEntity()
    {
        Handle<Entity> h;
        h = BaseObject::Create(CLASS_ENTITY);
        return h;
    }
    Bytes Write() const
    {
        // The qualified call writes only the AnimObject part, not the rest of the Entity's record.
        return WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { m_hStored->AnimObject::Serialize(ar); });
    }
    bool Read(const Bytes& bytes)
    {
        // True only when the headerless read completed without failing the archive.
        return ReadArchive(bytes, 0, nullptr, [&](Archive& ar) { m_hRead->AnimObject::Serialize(ar); }, Archive::Headerless);
    }

    DialogRecorder m_dialogs;
    Handle<Entity> m_hStored = MakeEntity();
    Handle<Entity> m_hRead = MakeEntity();
};

// The stored entity: every field away from its constructed value.
void Fill(AnimObject& o)
{
    o.m_BasePose = Pose(Vector3(1.0f, 2.0f, 3.0f), Quat(0.0f, 0.6f, 0.0f, 0.8f));
    o.m_CapturedCentrePose = Pose(Vector3(4.0f, 5.0f, 6.0f), Quat(0.8f, 0.0f, 0.0f, 0.6f));
    o.mMajorAnim.mAnim = 7;
    o.mMajorAnim.mTime = 0.5f;
    o.mMajorAnim.mFlags.m_dwFlags = AnimContext::Held;
    o.mSkel = 3;
    o.mMeshSet = 2;
    // The matrices-valid bit is written, but the read is expected to drop it and keep only 0x2000.
    o.mGeneralFlags.m_dwFlags = AnimObject::GF_MATRICES_VALID | 0x2000;
    o.mSpecificFlags.m_dwFlags = 0x12345678;
}
}

TEST_F(AnimObjectRecord, ARecordIsReadBackWithTheValidBitAndAMissingMeshSetDropped)
{
    Fill(*m_hStored);
    const Bytes bytes = Write();
    ASSERT_TRUE(Read(bytes));
    const AnimObject& r = *m_hRead;
    EXPECT_EQ(r.m_BasePose.Pos.y, 2.0f);
    EXPECT_EQ(r.m_BasePose.Qrot.w, 0.8f);
    EXPECT_EQ(r.m_CapturedCentrePose.Pos.z, 6.0f);
    EXPECT_EQ(r.m_CapturedCentrePose.Qrot.x, 0.8f);
    EXPECT_EQ(r.mMajorAnim.mAnim, 7);
    EXPECT_EQ(r.mMajorAnim.mTime, 0.5f);
    EXPECT_EQ(r.mMajorAnim.mFlags.m_dwFlags, AnimContext::Held);
    EXPECT_EQ(r.mSkel, 3);
    EXPECT_EQ(r.mMeshSet, 0); // skeletons have no mesh sets yet
    EXPECT_EQ(r.mGeneralFlags.m_dwFlags, 0x2000u);
    EXPECT_EQ(r.mSpecificFlags.m_dwFlags, 0x12345678u);
    // Writing leaves the stored object as it was.
    EXPECT_EQ(m_hStored->mGeneralFlags.m_dwFlags, AnimObject::GF_MATRICES_VALID | 0x2000u);
    EXPECT_TRUE(m_dialogs.Quiet());
}

TEST_F(AnimObjectRecord, AVersionOneRecordTakesItsCentrePoseFromTheBasePose)
{
    Fill(*m_hStored);
    Bytes bytes = Write();
    // The same record without the centre pose, as version 1.
    bytes.resize(bytes.size() - 7 * 4);
    const u32 dwVersion = 1;
    // The record begins with its version as a u32, so this relabels the shortened bytes as version
    // 1.
    std::memcpy(bytes.data(), &dwVersion, 4);
    ASSERT_TRUE(Read(bytes));
    EXPECT_EQ(m_hRead->m_CapturedCentrePose.Pos.x, 1.0f);
    EXPECT_EQ(m_hRead->m_CapturedCentrePose.Qrot.y, 0.6f);
    EXPECT_EQ(m_hRead->mSpecificFlags.m_dwFlags, 0x12345678u);
}

TEST_F(AnimObjectRecord, AVersionZeroRecordIsReportedAndKeepsTheConstructedValues)
{
    // Four zero bytes hold only version 0; the read reports the version, leaves every field at its
    // constructed value, and still succeeds.
    const Bytes bytes(4, 0);
    ASSERT_TRUE(Read(bytes));
    EXPECT_TRUE(m_dialogs.Saw("Unknown version in AnimObject::Serialize()"));
    EXPECT_EQ(m_hRead->mMajorAnim.mAnim, -1);
    EXPECT_EQ(m_hRead->mSkel, AnimObject::kNoSkeleton);
}

TEST_F(AnimObjectRecord, ATruncatedRecordFailsTheArchive)
{
    Fill(*m_hStored);
    Bytes bytes = Write();
    // Removing the last two bytes cuts into the final field, so the archive runs out of data.
    bytes.resize(bytes.size() - 2);
    EXPECT_FALSE(Read(bytes));
}
