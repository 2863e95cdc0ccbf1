#include <gtest/gtest.h>

#include "tests/Common/scene/EntityTestSupport.h"
#include "tests/Common/scene/GeometryRecordSupport.h"

namespace
{
constexpr u32 kEnd = 0xE0DE0DE0; // read after the record: the record was read in step

class EntityRecord : public testing::Test
{
protected:
    void TearDown() override
    {
        m_hStored->Destroy();
        m_hRead->Destroy();
    }

    // The stored entity: every field away from its constructed value.
    void Fill()
    {
        m_hStored->m_BasePose = Pose(Vector3(1.0f, 2.0f, 3.0f), Quat::I);
        m_hStored->m_fScale = 2.5f;
        m_hStored->m_nDamageSet = 3;
        m_hStored->m_iMaterialEffectSet = 4;
        m_hStored->m_iVocalSet = 5;
        m_hStored->mSpecificFlags.m_dwFlags = 0x1234;
    }
    // The animated-object part of a record, as it stands in the stored entity.
    Bytes AnimObjectPart() const
    {
        return WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { m_hStored->AnimObject::Serialize(ar); });
    }
    Bytes BaseObjectPart() const
    {
        return WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { m_hStored->BaseObject::Serialize(ar); });
    }
    // Reads the body in a level chunk of version v, then the end mark.
    bool Read(u16 v, const Bytes& body)
    {
        u32 end = 0;
        const bool ok = ReadLevel(LevelChunk(v, ByteWriter().Raw(body).U32(kEnd).bytes), 0, [&](Archive& ar) {
            m_hRead->Serialize(ar);
            if (!ar.IsFailed())
                ar.Serialize(end);
        });
        return ok && end == kEnd;
    }

    DialogRecorder m_dialogs;
    Handle<Entity> m_hStored = MakeEntity();
    Handle<Entity> m_hRead = MakeEntity();
};
}

TEST_F(EntityRecord, TheWrittenRecordIsReadBack)
{
    Fill();
    const Bytes chunk = WriteLevel(0, [&](Archive& ar) { m_hStored->Serialize(ar); });
    EXPECT_EQ(BodyOf(chunk)[0], 5) << "record version 5";
    ASSERT_TRUE(ReadLevel(chunk, 0, [&](Archive& ar) { m_hRead->Serialize(ar); }));
    EXPECT_EQ(m_hRead->m_fScale, 2.5f);
    EXPECT_EQ(m_hRead->m_nDamageSet, 3);
    EXPECT_EQ(m_hRead->m_iMaterialEffectSet, 4);
    EXPECT_EQ(m_hRead->m_iVocalSet, 5);
    EXPECT_EQ(m_hRead->m_BasePose.Pos.y, 2.0f);
    EXPECT_EQ(m_hRead->mSpecificFlags.m_dwFlags, 0x1234u);
    EXPECT_TRUE(m_dialogs.Quiet());
}

// Version 5 records of levels before the damage set and the effect sets were stored.
TEST_F(EntityRecord, TheSetsAreReadFromTheSceneVersionsThatStoreThem)
{
    struct Row
    {
        u16 v;
        bool bDamage, bSets;
    };
    for (const Row& row : {Row{137, false, false}, Row{138, true, false}, Row{139, true, true}})
    {
        TearDown();
        m_hStored = MakeEntity();
        m_hRead = MakeEntity();
        Fill();
        ByteWriter w;
        w.U32(5).Raw(AnimObjectPart()).F32(2.5f);
        if (row.bDamage)
            w.U16(3);
        if (row.bSets)
            w.U32(4).U32(5);
        ASSERT_TRUE(Read(row.v, w.bytes)) << row.v;
        EXPECT_EQ(m_hRead->m_fScale, 2.5f) << row.v;
        EXPECT_EQ(m_hRead->m_nDamageSet, row.bDamage ? 3 : -1) << row.v;
        EXPECT_EQ(m_hRead->m_iMaterialEffectSet, row.bSets ? 4 : -1) << row.v;
        EXPECT_EQ(m_hRead->m_iVocalSet, row.bSets ? 5 : -1) << row.v;
    }
}

// Records 1 to 4: the base-object record, the base pose, the scale, then each version's own
// layout of animation, skeleton, mesh set, dropped values and flags.
TEST_F(EntityRecord, OldRecordVersionsAreReadInStep)
{
    TestSkeleton skeleton(1, {1, 1, 1});
    struct Row
    {
        u32 version;
        s16 anim;
        f32 time;
        u16 flags;
    };
    for (const Row& row : {Row{1, 6, 0.25f, 0}, Row{2, 6, 0.25f, 0}, Row{3, -1, 0.0f, 0}, Row{4, 6, 0.25f, 2}})
    {
        m_hRead->mSpecificFlags.m_dwFlags = 0;
        ByteWriter w;
        w.U32(row.version).Raw(BaseObjectPart()).F32(1.0f).F32(2.0f).F32(3.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f);
        w.F32(1.5f);
        if (row.version == 4)
            w.U16(6).F32(0.25f).U16(2);
        else if (row.version < 3)
            w.F32(0.25f).U16(6);
        w.U16(0).U16(2).U8(0xAA).U8(0xBB);
        if (row.version >= 2)
            w.U16(0xCCCC).U16(0xDDDD);
        w.U32(AnimObject::GF_MATRICES_VALID | 0x800).U32(0x77);
        ASSERT_TRUE(Read(50, w.bytes)) << row.version;
        const Entity& e = *m_hRead;
        EXPECT_EQ(e.m_BasePose.Pos.z, 3.0f) << row.version;
        EXPECT_EQ(e.m_fScale, 1.5f) << row.version;
        EXPECT_EQ(e.mMajorAnim.mAnim, row.anim) << row.version;
        EXPECT_EQ(e.mMajorAnim.mTime, row.time) << row.version;
        EXPECT_EQ(e.mMajorAnim.mFlags.m_dwFlags, row.flags) << row.version;
        EXPECT_EQ(e.mSkel, 0) << row.version;
        EXPECT_EQ(e.mMeshSet, 2) << row.version;
        EXPECT_EQ(e.mGeneralFlags.m_dwFlags, 0x800u) << row.version;
        EXPECT_EQ(e.mSpecificFlags.m_dwFlags, 0x77u) << row.version;
        EXPECT_EQ(e.m_nDamageSet, -1) << row.version;
        EXPECT_EQ(e.m_iVocalSet, -1) << row.version;
    }
    EXPECT_TRUE(m_dialogs.Quiet());
}

TEST_F(EntityRecord, UnreadableRecordsFailTheLevel)
{
    struct Row
    {
        u16 v;
        u32 version;
        const char* report;
    };
    for (const Row& row : {Row{10, 5, "Entity::Serialize() Im gonna crash now!"},
                           Row{139, 0, "Unknown version in Entity::Serialize()"},
                           Row{139, 6, "Unknown version in Entity::Serialize()"}})
    {
        const Bytes body = ByteWriter().U32(row.version).Raw(AnimObjectPart()).F32(1.0f).bytes;
        EXPECT_FALSE(Read(row.v, body)) << row.v << " " << row.version;
        EXPECT_TRUE(m_dialogs.Saw(row.report)) << row.report;
    }
}

TEST_F(EntityRecord, ATruncatedRecordFailsTheLevel)
{
    Fill();
    const Bytes chunk = WriteLevel(0, [&](Archive& ar) { m_hStored->Serialize(ar); });
    const Bytes body = BodyOf(chunk);
    for (size_t n : {size_t(3), body.size() / 2, body.size() - 1})
        EXPECT_FALSE(ReadLevel(LevelChunk(SceneVersions[0], Bytes(body.begin(), body.begin() + long(n))), 0,
                               [&](Archive& ar) { m_hRead->Serialize(ar); }))
            << n;
}

// The scale sizes the bones, the collision boxes and the rays an entity stands and looks by: one
// of 0 or below is out of range (the level reader refuses the object), any above 0 in reach is
// taken.
TEST_F(EntityRecord, AScaleOfZeroOrBelowIsOutOfRange)
{
    for (const f32 scale : {0.0f, -1.0f, -0.001f})
    {
        m_hRead->m_fScale = scale;
        EXPECT_FALSE(m_hRead->NumbersInReach()) << scale;
    }
    for (const f32 scale : {1.0f, 0.001f, 250.0f})
    {
        m_hRead->m_fScale = scale;
        EXPECT_TRUE(m_hRead->NumbersInReach()) << scale;
    }
}
