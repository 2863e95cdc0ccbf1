// The actor's record: the current record with its detailed block (round trips, the version gates,
// a block of another version stepped over, damaged blocks), the legacy records of older levels as
// hand-made bytes, and the fix-up that keeps a detailed state only when it fits the skeleton.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorAssault.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/anim/Skeleton.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/LogLines.h"

using namespace actorfixture;

namespace
{
constexpr u32 kRecordMagic = ArchiveMagic("GCXR");
constexpr f32 kAssaultTime = 12345.0f;

// Actors of a test, destroyed at its end (an actor is destroyed before its last handle goes).
std::vector<Handle<FixtureActor>>& KeptActors()
{
    static std::vector<Handle<FixtureActor>> actors;
    return actors;
}
Handle<FixtureActor> Kept(int iSkeleton, int iState)
{
    KeptActors().push_back(MakeActor(iSkeleton, iState));
    return KeptActors().back();
}

class ActorRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ActorSkeletonBuilder skeleton;
        skeleton.AddAnimation(AnimDesc());
        skeleton.AddState(StateDesc(0));
        skeleton.AddState(StateDesc(0));
        skeleton.AddAnchorPoint(0, Vector3::Zero);
        ASSERT_TRUE(skeleton.Build());
    }
    void TearDown() override
    {
        for (Handle<FixtureActor>& actor : KeptActors())
            actor->Destroy();
        KeptActors().clear();
        Skeletons.Free();
    }

    // A running actor in state 1 with something in every part of its detailed block.
    static Handle<FixtureActor> RunningActor()
    {
        Handle<FixtureActor> actor = Kept(0, 1);
        actor->m_pActiveAnchor = new ActorAnchor(0, -1);
        actor->m_pActiveAnchor->m_pNext = new ActorAnchor(0, 2);
        actor->m_pNextAnchor = new ActorAnchor(0, 1);
        auto* pTransition = new ActorEventActionTransition;
        pTransition->m_iAnim = 0;
        pTransition->m_pToASC = new AnimStateContext;
        pTransition->m_pToASC->Init(1, true, 0, 1.0f);
        actor->m_pAction = pTransition;
        actor->AddAssault(Handle<Actor>(), kAssaultTime, Flags8(0));
        actor->m_Attribs.SetIdx(40);
        actor->m_iTimebarRefCount = 2;
        actor->m_iAIStateInfoGroupIndx = 3;
        actor->m_iCallAndResponseGroupIndx = 4;
        actor->m_vVelocity = Vector3(1.0f, 2.0f, 3.0f);
        actor->m_aiStateHistory[3] = 0x4001;
        actor->m_iLatestStateHistory = 3;
        actor->m_CurrMapZone.m_iMap = 1;
        actor->m_CurrMapZone.m_iZone = -2;
        actor->m_fAnimSpeedUpScalar = 1.25f;
        return actor;
    }

    static Bytes Write(Handle<Actor> actor, u16 version = 182)
    {
        const u16 versions[] = {version, 0};
        return WriteArchive(Archive::GameFormat, kRecordMagic, versions, [&](Archive& ar) { actor->Serialize(ar); });
    }
    // Reads the bytes into a new actor; false when the archive failed. after runs on the archive
    // once the record is read.
    template <class After>
    static bool Read(const Bytes& bytes, Handle<FixtureActor>& actor, u16 version, After after)
    {
        const u16 versions[] = {version, 0};
        actor = Kept(0, -1);
        return ReadArchive(
            bytes, kRecordMagic, versions,
            [&](Archive& ar) {
                actor->Serialize(ar);
                after(ar);
            },
            Archive::GameFormat);
    }
    static bool Read(const Bytes& bytes, Handle<FixtureActor>& actor, u16 version = 182)
    {
        return Read(bytes, actor, version, [](Archive&) {});
    }

    // The header of a hand-made record: the entity's record of a real actor, then the fields
    // before the detailed block at version 182.
    static void WriteHead(Archive& ar, Handle<Actor> actor)
    {
        actor->Entity::Serialize(ar);
        Attributes attributes;
        ar << u8(0);
        attributes.Serialize(ar);
        ar << u8(0) << u8(0) << u8(0);
    }
};

size_t FindValue(const Bytes& bytes, f32 value)
{
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, &value, 4) == 0)
            return i;
    return 0;
}
} // namespace

TEST_F(ActorRecordTest, WriteReadWriteGivesEqualBytesAndTheSameRunningState)
{
    Handle<FixtureActor> actor = RunningActor();
    const Bytes written = Write(actor);
    ASSERT_FALSE(written.empty());
    Handle<FixtureActor> read;
    ASSERT_TRUE(Read(written, read));
    EXPECT_TRUE(read->m_bSerializeDetailed);
    EXPECT_EQ(Write(read), written);

    ASSERT_NE(read->m_pCurrASC, nullptr);
    EXPECT_EQ(read->GetAnimState(), 1);
    EXPECT_EQ(read->m_pCurrASC->m_pAC, &read->mMajorAnim); // shared with the animated object
    ASSERT_NE(read->m_pActiveAnchor, nullptr);
    ASSERT_NE(read->m_pActiveAnchor->m_pNext, nullptr);
    EXPECT_EQ(read->m_pActiveAnchor->m_pNext->m_iEvent, 2);
    EXPECT_EQ(read->m_pPreviousAnchor, nullptr);
    auto* pTransition = dynamic_cast<ActorEventActionTransition*>(read->m_pAction);
    ASSERT_NE(pTransition, nullptr);
    ASSERT_NE(pTransition->m_pToASC, nullptr);
    EXPECT_TRUE(pTransition->m_pToASC->IsMirrored());
    ASSERT_EQ(read->m_apAssaults.Count(), 1);
    EXPECT_EQ(read->m_apAssaults[0]->m_fTime, kAssaultTime);
    EXPECT_TRUE(read->m_Attribs.TestIdx(40));
    EXPECT_EQ(read->m_iCallAndResponseGroupIndx, 4);
    EXPECT_EQ(read->m_aiStateHistory[3], 0x4001);
    EXPECT_EQ(read->m_CurrMapZone.m_iZone, -2);
    EXPECT_EQ(read->m_fAnimSpeedUpScalar, 1.25f);

    // An actor with no events and no anchors reads back just as empty.
    Handle<FixtureActor> bare = Kept(0, 0);
    const Bytes bareBytes = Write(bare);
    ASSERT_TRUE(Read(bareBytes, read));
    EXPECT_EQ(read->m_pAction, nullptr);
    EXPECT_EQ(read->m_pActiveAnchor, nullptr);
    EXPECT_EQ(read->m_pNextAnchor, nullptr);
    EXPECT_EQ(Write(read), bareBytes);
}

TEST_F(ActorRecordTest, TheCallAndResponseGroupIsStoredFromVersion172)
{
    Handle<FixtureActor> actor = RunningActor();
    const Bytes at171 = Write(actor, 171);
    const Bytes at172 = Write(actor, 172);
    EXPECT_EQ(at172.size(), at171.size() + 1);
    Handle<FixtureActor> read;
    ASSERT_TRUE(Read(at171, read, 171));
    EXPECT_EQ(read->m_iCallAndResponseGroupIndx, 0);
    EXPECT_EQ(read->m_iAIStateInfoGroupIndx, 3);
    ASSERT_TRUE(Read(at172, read, 172));
    EXPECT_EQ(read->m_iCallAndResponseGroupIndx, 4);
}

TEST_F(ActorRecordTest, ABlockOfAnotherVersionIsSteppedOverWhole)
{
    Handle<FixtureActor> actor = Kept(0, 1);
    const u32 kAfter = 0xC0FFEE;
    u32 skipWordAt = 0;
    const u16 versions[] = {182, 0};
    const Bytes bytes = WriteArchive(Archive::GameFormat, kRecordMagic, versions, [&](Archive& ar) {
        WriteHead(ar, actor);
        ar << u32(4);
        skipWordAt = ar.m_dwBytesSoFar;
        ar << u32(8) << u32(1) << u32(2) << kAfter;
    });
    Handle<FixtureActor> read;
    u32 after = 0;
    u32 position = 0;
    ASSERT_TRUE(Read(bytes, read, 182, [&](Archive& ar) {
        position = ar.m_dwBytesSoFar;
        ar >> after;
    }));
    EXPECT_EQ(position, skipWordAt + 4 + 8);
    EXPECT_EQ(after, kAfter);
    EXPECT_FALSE(read->m_bSerializeDetailed);
}

TEST_F(ActorRecordTest, DamagedBlocksFailTheRecord)
{
    const Bytes good = Write(RunningActor());
    const size_t assault = FindValue(good, kAssaultTime);
    ASSERT_NE(assault, 0u);
    const struct
    {
        const char* what;
        size_t at;
        u32 value;
        const char* report;
    } rows[] = {
        // The detailed version word follows the head; the skip word after it.
        {"a skip length past the record", 0, 0x7FFFFFFF, "Actor::SerializeDetailed - skip length beyond the actor's record"},
        {"an assault count past the record", assault - 8, 0x10000000, "Count in archive larger than the data left"},
    };
    Handle<FixtureActor> probe = Kept(0, 1);
    const u16 versions[] = {182, 0};
    const size_t skipWord =
        WriteArchive(Archive::GameFormat, kRecordMagic, versions, [&](Archive& ar) { WriteHead(ar, probe); }).size() + 4;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        Bytes bad = good;
        const size_t at = row.at ? row.at : skipWord;
        std::memcpy(bad.data() + at, &row.value, 4);
        DialogRecorder dialogs;
        Handle<FixtureActor> read;
        EXPECT_FALSE(Read(bad, read));
        EXPECT_TRUE(dialogs.Saw(row.report));
    }
}

TEST_F(ActorRecordTest, LegacyRecordsByTheirSubVersions)
{
    Handle<FixtureActor> actor = Kept(0, -1);
    const u16 kOld = 150;
    const u16 versions[] = {kOld, 0};
    // The entity's record as a level of that version holds it.
    const Bytes entity = WriteArchive(Archive::GameFormat, kRecordMagic, versions,
                                      [&](Archive& ar) { actor->Entity::Serialize(ar); });
    const Bytes entityBody(entity.begin() + 12, entity.end());
    struct Row
    {
        const char* what;
        u16 version;
        s32 sub;
        std::vector<u32> words; // after the entity's record (none for the refused ones)
        bool ok;
        const char* report;
    };
    const Row rows[] = {
        {"sub-version 0", kOld, 0, {}, false, "Unknown version in Actor::Serialize()"},
        {"sub-version -3", kOld, -3, {}, false, "Unknown version in Actor::Serialize()"},
        {"sub-version 1", kOld, 1, {}, false, "Actor::Serialize() Version 1 unsupported Im gonna crash real soon"},
        {"sub-version 9", kOld, 9, {},
         false, "Actor::Serialize - unknown sub-version, you need a later version of the Editor/Game to read this file!"},
        {"scene version 9", 9, 2, {}, false, "Actor::Serialize() Version too far out of date Im gonna crash real soon"},
        {"sub-version 2", kOld, 2, {1, 2, 3, 4, 5, 6}, true, nullptr},
        {"sub-version 3", kOld, 3, {1, 2, 3, 4}, true, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const u16 rowVersions[] = {row.version, 0};
        const Bytes bytes = WriteArchive(Archive::GameFormat, kRecordMagic, rowVersions, [&](Archive& ar) {
            ar << row.sub;
            if (row.sub > 1)
                ar.Write(entityBody.data(), 1, u32(entityBody.size()));
            for (u32 w : row.words)
                ar << w;
        });
        DialogRecorder dialogs;
        Handle<FixtureActor> read;
        EXPECT_EQ(Read(bytes, read, row.version), row.ok);
        if (row.report)
        {
            EXPECT_TRUE(dialogs.Saw(row.report));
        }
    }

    // Sub-version 6 with a vector of 16 bits: attributes 0 to 15 follow it, the others stay.
    const Bytes six = WriteArchive(Archive::GameFormat, kRecordMagic, versions, [&](Archive& ar) {
        ar << s32(6);
        ar.Write(entityBody.data(), 1, u32(entityBody.size()));
        ar << u16(16) << u32(0x0000A005) << s32(7) << s32(9); // bits 0, 2, 13, 15; effect and vocal sets
    });
    Handle<FixtureActor> read = Kept(0, -1);
    read->m_Attribs.SetAllDWord(0xFFFF0002); // 1 set, to be cleared; 16 and up set, to stay
    read->m_Attribs.SetIdx(40);
    ASSERT_TRUE(ReadArchive(six, kRecordMagic, versions, [&](Archive& ar) { read->Serialize(ar); }, Archive::GameFormat));
    EXPECT_EQ(read->m_Attribs.GetDWord(), 0xFFFFA005u);
    EXPECT_TRUE(read->m_Attribs.TestIdx(40));
    EXPECT_EQ(read->m_iMaterialEffectSet, 7);
    EXPECT_EQ(read->m_iVocalSet, 9);

    // Sub-version 8 at 152: attributes, the sets (older than 139 only), time-bar count, AI group.
    const u16 v152[] = {152, 0};
    const Bytes entity152 = WriteArchive(Archive::GameFormat, kRecordMagic, v152,
                                         [&](Archive& ar) { actor->Entity::Serialize(ar); });
    const Bytes eight = WriteArchive(Archive::GameFormat, kRecordMagic, v152, [&](Archive& ar) {
        ar << s32(8);
        ar.Write(entity152.data() + 12, 1, u32(entity152.size() - 12));
        Attributes attributes;
        attributes.SetIdx(33);
        attributes.Serialize(ar);
        ar << u8(5) << u8(6);
    });
    ASSERT_TRUE(Read(eight, read, 152));
    EXPECT_TRUE(read->m_Attribs.TestIdx(33));
    EXPECT_EQ(read->m_iTimebarRefCount, 5);
    EXPECT_EQ(read->m_iAIStateInfoGroupIndx, 6);
}

// A stored state that does not fit is said once, naming the actor and its skeleton, and the actor
// starts without it; of a skeleton the animation project refused, unsaid (the refusal said so).
TEST_F(ActorRecordTest, FixupKeepsAFittingStateAndRestartsOtherwise)
{
    const struct
    {
        const char* what;
        void (*damage)(Actor&);
        bool kept;
        const char* skeleton; // as the line names it; null when no line is said
    } rows[] = {
        {"a fitting state", [](Actor&) {}, true, nullptr},
        {"no current context", [](Actor& a) { a.DestroyCommon(); }, false, "its skeleton 'Fixture'"},
        {"a state past the skeleton", [](Actor& a) { a.m_pCurrASC->m_iState = 2; }, false, "its skeleton 'Fixture'"},
        {"a negative state", [](Actor& a) { a.m_pCurrASC->m_iState = -1; }, false, "its skeleton 'Fixture'"},
        {"an event's animation past the skeleton", [](Actor& a) { a.m_pAction->m_iAnim = 1; }, false,
         "its skeleton 'Fixture'"},
        {"a target context's state past the skeleton",
         [](Actor& a) { static_cast<ActorEventActionTransition*>(a.m_pAction)->m_pToASC->m_iState = 5; }, false,
         "its skeleton 'Fixture'"},
        {"an anchor point past the skeleton", [](Actor& a) { a.m_pActiveAnchor->m_pNext->m_iAnchor = 1; }, false,
         "its skeleton 'Fixture'"},
        {"a next anchor point below -1", [](Actor& a) { a.m_pNextAnchor->m_iAnchor = -2; }, false,
         "its skeleton 'Fixture'"},
        {"a skeleton outside the project", [](Actor& a) { a.mSkel = 4; }, false,
         "its skeleton 4, which the animation project lacks"},
        // Last: the refusal empties the fixture's skeleton.
        {"a skeleton the animation project refused",
         [](Actor& a) {
             Skeletons[a.mSkel].Destroy();
             Skeletons[a.mSkel].m_bRefused = true;
         },
         false, nullptr},
    };
    ASSERT_TRUE(Skeletons[0].SetName("Fixture"));
    // Placed facing a quarter turn from its stored desired direction (identity).
    const Handle<FixtureActor> written = RunningActor();
    written->m_BasePose.Qrot.FromEuler(Vector3(0.0f, 0.0f, 0.75f));
    const Bytes good = Write(written);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        LogLines log;
        Handle<FixtureActor> read;
        ASSERT_TRUE(Read(good, read, 182, [&](Archive& ar) {
            row.damage(*read);
            read->Fixup(ar);
        }));
        EXPECT_EQ(read->m_bSerializeDetailed, row.kept);
        EXPECT_EQ(log.CountHolding("stored animation state"), row.skeleton ? 1 : 0);
        EXPECT_EQ(log.CountHolding("animstate mismatch"), 0); // the line that named nothing
        if (row.skeleton)
        {
            EXPECT_EQ(log.CountHolding(read->IdentityText() + ": its stored animation state does not fit " +
                                       row.skeleton + "; it starts without it"),
                      1);
        }
        // Kept: state 1 with its events; restarted: state 0 without them. Without a skeleton of
        // the project there is no state to restart in.
        if (read->GetSkeleton())
        {
            EXPECT_EQ(read->GetAnimState(), row.kept ? 1 : 0);
            EXPECT_EQ(read->m_pAction != nullptr, row.kept);
        }
        // Restarted, it keeps facing the way it was placed.
        if (!row.kept)
        {
            EXPECT_NEAR(read->m_BasePose.Qrot.GetEuler(Z_AXIS), 0.75f, 1e-5f);
        }
    }
}

// An actor attached to a carrier follows the stored link delta again once read: its base pose is
// the link-space pose moved by the delta (the tuples' link matrices are not stored).
TEST_F(ActorRecordTest, AnAttachedActorIsRelinkedWhenRead)
{
    Handle<FixtureActor> actor = Kept(0, 1);
    actor->m_mLinkDelta = Matrix3::I;
    actor->m_mLinkDelta.SetTranslation(Vector3(100.0f, 0.0f, 0.0f));
    actor->m_BasePoseLS = Pose(Vector3(1.0f, 2.0f, 3.0f), Quat::I);
    for (const bool attached : {true, false})
    {
        SCOPED_TRACE(attached ? "attached" : "free");
        actor->mFlags.SetFlags(attached ? ControlledObject::HAS_PARENT : 0);
        const Bytes bytes = Write(actor);
        actor->mFlags.ClearFlags(ControlledObject::HAS_PARENT);
        Handle<FixtureActor> read;
        ASSERT_TRUE(Read(bytes, read));
        EXPECT_EQ(read->m_BasePose.Pos.x, attached ? 101.0f : actor->m_BasePose.Pos.x);
        read->mFlags.ClearFlags(ControlledObject::HAS_PARENT);
    }
}
