/*
 * Round-trips the saved records of the manipulation controllers across level chunk versions.
 * WriteAt wraps a record in a chunk, after the base identities of every object its handles name
 * (so handles resolve on read) and before a tag. RecordSize finds the record's length by
 * subtracting an empty record's chunk. ReadAt passes only when the archive succeeds and the tag is
 * found right after the record. ByteWriter builds old forms and oversized counts by hand. Each
 * test writes at chosen versions, reads into a fresh controller and checks the fields each version
 * carries.
 */
#include <gtest/gtest.h>

#include "Common/manipulate/AnchorController.h"
#include "Common/manipulate/ManipulateTargetController.h"
#include "Common/manipulate/PlayerLockonController.h"
#include "tests/Common/manipulate/ManipulateTestSupport.h"
#include "tests/support/ByteWriter.h"

using namespace manipulatetest;

namespace
{
using MOC = ManipulateObjectController;
using MOD = ManipulateObjectData;
using MAC = ManipulateAnimController;
// Byte counts used to assemble each expected record size.
constexpr u32 kBaseRecordSize = 28; // identity, flags and priority
constexpr u32 kHandleSize = 20;     // class ID and GUID

// The chunk version is read as a little-endian u16 from bytes 4 and 5 of the chunk written by
// WriteArchive or Level.
u16 ChunkVersion(const Bytes& bytes)
{
    return u16(bytes[4] | bytes[5] << 8);
}

// A record written in a level chunk of the version: the identities of the objects its handles
// name first, then the record, then a tag.
template <class Fn>
Bytes WriteAt(u16 version, const std::vector<BaseTarget*>& named, Fn record)
{
    const u16 versions[] = {version, 0};
    return WriteArchive(0, kLevelMagic, versions, [&](Archive& ar) {
        for (BaseTarget* o : named)
            o->BaseTarget::Serialize(ar);
        record(ar);
        // The tag is written last, so a reader that takes too few or too many bytes reads the
        // wrong value here.
        u32 tag = kNextTag;
        ar.Serialize(tag);
    });
}

// The bytes the record took in what WriteAt wrote.
size_t RecordSize(const Bytes& bytes, const std::vector<BaseTarget*>& named)
{
    // Rewrites the same names at the same version with an empty record. For example, the object
    // ticket at 123 gives 72 bytes (28 + 20 + 2 + 12 + 10).
    return bytes.size() - WriteAt(ChunkVersion(bytes), named, [](Archive&) {}).size();
}

// Reads what WriteAt wrote (or a hand-made body of that form); true when the record took its own
// bytes exactly (the tag follows) and the archive did not fail.
template <class Fn>
bool ReadAt(const Bytes& bytes, const std::vector<BaseTarget*>& named, Fn record)
{
    const u16 versions[] = {ChunkVersion(bytes), 0};
    u32 tag = 0;
    const bool ok = ReadArchive(bytes, kLevelMagic, versions, [&](Archive& ar) {
        for (BaseTarget* o : named)
            o->BaseTarget::Serialize(ar);
        record(ar);
        ar.Serialize(tag);
    });
    return ok && tag == kNextTag;
}

// A hand-made level chunk of the version holding the body and the tag.
Bytes Level(u16 version, ByteWriter body)
{
    // The tag is appended to the body before chunking, matching what ReadAt expects after the
    // record.
    return ByteWriter().Chunk(kLevelMagic, version, body.U32(kNextTag).bytes).bytes;
}

template <class T>
Handle<T> Make(u32 id)
{
    Handle<T> made;
    // Creates by class ID through BaseController::Create, assigned into a handle of the wanted
    // type.
    made = BaseController::Create(id);
    return made;
}

class Records : public ::testing::Test
{
protected:
    ManipulateWorld m_World;
    Lever& m_Lever = *m_World.m_hLever;
    Handle<FixtureActor> m_hActor = m_World.AddActor(Vector3::Zero);
    DialogRecorder m_Dialogs;
};
} // namespace

// Sizes grow at three gates: 38 bytes at 116 and 117, plus the 28-byte base record from 118, 2
// more bytes with the table from 120, and 4 more with the anchor mask from 123.
TEST_F(Records, TheObjectTicketAtEachSideOfItsGates)
{
    Handle<MOC> stored = Make<MOC>(CLASS_MANIPULATE_OBJECT_CONTROLLER);
    stored->m_hManipObject = m_World.m_hLever;
    stored->m_nAnim = 5;
    stored->m_vPos = Vector3(1.0f, 2.0f, 3.0f);
    stored->m_nAnchor = 3;
    stored->m_Flags = Flags16(MOC::MOCF_CURRENT | MOC::MOCF_KEEPLOCKON);
    stored->m_nTable = 2;
    stored->m_dwAnchors = 0x30;
    stored->m_Priority = 0x10000;
    const struct
    {
        u16 version;
        u32 size;
        bool base, table, mask;
    } cases[] = {
        {116, kHandleSize + 2 + 12 + 4, false, false, false},
        {117, kHandleSize + 2 + 12 + 4, false, false, false},
        {118, kBaseRecordSize + kHandleSize + 2 + 12 + 4, true, false, false},
        {119, kBaseRecordSize + kHandleSize + 2 + 12 + 4, true, false, false},
        {120, kBaseRecordSize + kHandleSize + 2 + 12 + 6, true, true, false},
        {122, kBaseRecordSize + kHandleSize + 2 + 12 + 6, true, true, false},
        {123, kBaseRecordSize + kHandleSize + 2 + 12 + 10, true, true, true},
        {182, kBaseRecordSize + kHandleSize + 2 + 12 + 10, true, true, true},
    };
    for (const auto& c : cases)
    {
        const Bytes bytes = WriteAt(c.version, {&m_Lever}, [&](Archive& ar) { stored->Serialize(ar); });
        EXPECT_EQ(RecordSize(bytes, {&m_Lever}), c.size) << c.version;
        Handle<MOC> read = Make<MOC>(CLASS_MANIPULATE_OBJECT_CONTROLLER);
        // Preset to 7 to prove that a record below 120 sets kNoTable rather than leaving the old
        // value.
        read->m_nTable = 7;
        ASSERT_TRUE(ReadAt(bytes, {&m_Lever}, [&](Archive& ar) { read->Serialize(ar); })) << c.version;
        EXPECT_EQ(read->m_hManipObject.Ptr(), &m_Lever) << c.version;
        EXPECT_EQ(read->m_nAnim, 5) << c.version;
        ExpectNearVector(read->m_vPos, Vector3(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(read->m_nAnchor, 3) << c.version;
        EXPECT_EQ(read->m_Priority, c.base ? 0x10000u : 0u) << c.version;
        EXPECT_EQ(read->m_Flags.m_dwFlags, c.table ? MOC::MOCF_CURRENT | MOC::MOCF_KEEPLOCKON : 0) << c.version;
        EXPECT_EQ(read->m_nTable, c.table ? 2 : MOC::kNoTable) << c.version << ": no table below 120";
        EXPECT_EQ(read->m_dwAnchors, c.mask ? 0x30u : 0u) << c.version;
        read->Destroy();
    }
    // Below 116 the old form is reported and nothing is read.
    Handle<MOC> old = Make<MOC>(CLASS_MANIPULATE_OBJECT_CONTROLLER);
    // At 115 the read still succeeds, with the tag right after the header, but it raises a dialog
    // and leaves m_nAnim at -1.
    EXPECT_TRUE(ReadAt(Level(115, ByteWriter()), {}, [&](Archive& ar) { old->Serialize(ar); }));
    EXPECT_TRUE(m_Dialogs.Saw(
        "!\"ManipulateController existed somewhere, Serialization needs to be converted, tell Pellam.\""));
    EXPECT_EQ(old->m_nAnim, -1);
    stored->Destroy();
    old->Destroy();
}

TEST_F(Records, TheLandscapeLockAndTheInertAnchor)
{
    Handle<ManipulateLandscapeController> stored = Make<ManipulateLandscapeController>(CLASS_MANIPULATE_LANDSCAPE_CONTROLLER);
    stored->m_Pose = Pose(Vector3(4.0f, 5.0f, 6.0f), actortest::Yaw(0.5f));
    stored->m_Flags = Flags(ManipulateLandscapeController::MLCF_CURRENT);
    // The landscape lock is 28 bytes at 117, 56 with the base record from 118, and 60 from 128,
    // the only versions that restore IsCurrent.
    for (const auto& [version, size, base, flags] : {std::tuple{117, 28u, false, false}, std::tuple{118, 56u, true, false},
                                                     std::tuple{127, 56u, true, false}, std::tuple{128, 60u, true, true}})
    {
        const Bytes bytes = WriteAt(u16(version), {}, [&](Archive& ar) { stored->Serialize(ar); });
        EXPECT_EQ(RecordSize(bytes, {}), size) << version;
        Handle<ManipulateLandscapeController> read =
            Make<ManipulateLandscapeController>(CLASS_MANIPULATE_LANDSCAPE_CONTROLLER);
        ASSERT_TRUE(ReadAt(bytes, {}, [&](Archive& ar) { read->Serialize(ar); })) << version;
        ExpectNearVector(read->m_Pose.Pos, Vector3(4.0f, 5.0f, 6.0f));
        EXPECT_EQ(read->IsCurrent(), flags) << version;
        read->Destroy();
    }
    Handle<AnchorController> anchor = Make<AnchorController>(CLASS_ANCHOR_CONTROLLER);
    ASSERT_TRUE(anchor.IsValid());
    anchor->m_Priority = 9;
    // The anchor writes nothing, not even the base record, and reading takes nothing, so the tag
    // still follows.
    const Bytes bytes = WriteAt(182, {}, [&](Archive& ar) { anchor->Serialize(ar); });
    EXPECT_EQ(RecordSize(bytes, {}), 0u) << "not even the base record";
    EXPECT_TRUE(ReadAt(bytes, {}, [&](Archive& ar) { anchor->Serialize(ar); }));
    stored->Destroy();
    anchor->Destroy();
}

TEST_F(Records, TheLockOnsOldFormsAreSkippedAndTheLockIsAHandle)
{
    // Old lock-on bodies are read and skipped without effect. At 62 and 115, the byte after the
    // first word decides the length: 0 ends the body, while 1 or 2 brings three floats and a word.
    const struct
    {
        u16 version;
        ByteWriter body;
    } old[] = {
        {60, ByteWriter()},
        {61, ByteWriter().U32(0xAAAA)},
        {62, ByteWriter().U32(0xAAAA).U8(0)},
        {62, ByteWriter().U32(0xAAAA).U8(1).F32(1.0f).F32(2.0f).F32(3.0f).U32(0xBBBB)},
        {115, ByteWriter().U32(0xAAAA).U8(2).F32(1.0f).F32(2.0f).F32(3.0f).U32(0xBBBB)},
    };
    for (const auto& c : old)
    {
        Handle<TargetLockonController> read = Make<TargetLockonController>(CLASS_LOCKON_CONTROLLER);
        EXPECT_TRUE(ReadAt(Level(c.version, c.body), {}, [&](Archive& ar) { read->Serialize(ar); }))
            << c.version << " of " << c.body.bytes.size() << " bytes";
        read->Destroy();
    }
    Handle<MOC> lock = Make<MOC>(CLASS_MANIPULATE_OBJECT_CONTROLLER);
    Handle<TargetLockonController> stored = Make<TargetLockonController>(CLASS_LOCKON_CONTROLLER);
    stored->m_hManipulate = lock;
    stored->m_Priority = 5;
    // At 116 the record is only the manipulate handle, 20 bytes, and the handle reads back as the
    // same ticket.
    const Bytes bytes = WriteAt(116, {lock.Ptr()}, [&](Archive& ar) { stored->Serialize(ar); });
    EXPECT_EQ(RecordSize(bytes, {lock.Ptr()}), kHandleSize) << "no base controller record";
    Handle<TargetLockonController> read = Make<TargetLockonController>(CLASS_LOCKON_CONTROLLER);
    ASSERT_TRUE(ReadAt(bytes, {lock.Ptr()}, [&](Archive& ar) { read->Serialize(ar); }));
    EXPECT_EQ(read->GetManipulate(), lock);
    // A destroyed lock is stored as none.
    lock->Destroy();
    // Once the ticket is destroyed, the handle is written as 4 bytes.
    const Bytes gone = WriteAt(116, {}, [&](Archive& ar) { stored->Serialize(ar); });
    EXPECT_EQ(RecordSize(gone, {}), 4u);
    // Both handles are cleared before the controllers are destroyed.
    read->m_hManipulate.SetHandle(nullptr);
    stored->m_hManipulate.SetHandle(nullptr);
    read->Destroy();
    stored->Destroy();
}

TEST_F(Records, ThePlayersLockOnAtEachSideOfItsGates)
{
    Handle<PlayerLockonController> stored = Make<PlayerLockonController>(CLASS_PLAYER_LOCKON_CONTROLLER);
    stored->m_bLandLock = 1;
    stored->m_hTarget = Handle<Entity>(m_World.m_hLever.Ptr());
    stored->m_LandPose = Pose(Vector3(7.0f, 8.0f, 9.0f), actortest::Yaw(0.25f));
    stored->m_fYaw = 0.5f;
    stored->m_fPitch = -0.25f;
    stored->m_vAimOrigin = Vector3(1.0f, 2.0f, 3.0f);
    stored->m_bAimed = 1;
    // The target choice is 57 bytes (1 + 20 + 28 + 8), behind a 4-byte lead. From 129, 13 aim
    // bytes are added, and only then do m_bAimed and m_vAimOrigin come back.
    const u32 kChoice = 1 + kHandleSize + 28 + 8;
    for (const auto& [version, size, aim] :
         {std::tuple{116, 4 + kChoice, false}, std::tuple{128, 4 + kChoice, false}, std::tuple{129, 4 + kChoice + 13, true}})
    {
        const Bytes bytes = WriteAt(u16(version), {&m_Lever}, [&](Archive& ar) { stored->Serialize(ar); });
        EXPECT_EQ(RecordSize(bytes, {&m_Lever}), size) << version;
        Handle<PlayerLockonController> read = Make<PlayerLockonController>(CLASS_PLAYER_LOCKON_CONTROLLER);
        ASSERT_TRUE(ReadAt(bytes, {&m_Lever}, [&](Archive& ar) { read->Serialize(ar); })) << version;
        EXPECT_EQ(read->m_bLandLock, 1) << version;
        EXPECT_EQ(read->m_hTarget.Ptr(), &m_Lever) << version;
        ExpectNearVector(read->m_LandPose.Pos, Vector3(7.0f, 8.0f, 9.0f));
        EXPECT_EQ(read->m_fYaw, 0.5f);
        EXPECT_EQ(read->m_fPitch, -0.25f);
        EXPECT_EQ(read->m_bAimed, aim ? 1 : 0) << version;
        ExpectNearVector(read->m_vAimOrigin, aim ? Vector3(1.0f, 2.0f, 3.0f) : Vector3::Zero);
        // The markers and emitter are made after reading at every version, not read from the
        // record.
        EXPECT_TRUE(read->m_hLandMarker.IsValid() && read->m_hEntityMarker.IsValid() && read->m_hEmitter.IsValid())
            << "the markers are made after reading";
        read->Destroy();
    }
    // The old forms: the skipped words, then below 94 one byte more.
    for (const auto& [version, body] : {std::pair{u16(93), ByteWriter().U32(1).U8(0).U8(0xCC)},
                                        std::pair{u16(94), ByteWriter().U32(1).U8(0)}})
    {
        Handle<PlayerLockonController> read = Make<PlayerLockonController>(CLASS_PLAYER_LOCKON_CONTROLLER);
        EXPECT_TRUE(ReadAt(Level(version, body), {}, [&](Archive& ar) { read->Serialize(ar); })) << version;
        read->Destroy();
    }
    stored->Destroy();
}

TEST_F(Records, TheTablesOfTheManipulationAndTheirSlots)
{
    // Table 0 has the lever's automatic slot and a lead pull limited to attribute index 4. Table 1
    // has only the right pull.
    m_World.SetManipulations({ManipulateWorld::Manipulation({ManipulateWorld::ObjectSlot(m_Lever, kLeverPull, MOD::SLOTF_AUTO),
                                                             ManipulateWorld::Slot(kPullLeft, MOD::SLOTF_LEAD, kActorSkeleton, 4)}),
                              ManipulateWorld::Manipulation({ManipulateWorld::Slot(kPullRight)})});
    Handle<MAC> stored = m_World.MakeMAC(2, 6);
    // Giving the actor attribute index 4 lets FindAnimation place it in slot 1 of table 0.
    m_hActor->m_Attribs.SetIdx(4);
    u16 table = 0;
    stored->FindAnimation(Handle<AnimObject>(m_hActor), table, Vector3::Zero);
    MOD& slot = stored->m_aTables[0].m_aData[1];
    slot.m_Flags = Flags8(MOD::MODF_READY | MOD::MODF_POSITION);
    stored->m_aTables[1].m_nLoop = 4;
    stored->m_aTables[1].m_aProps.Append()->m_hAO = Handle<BaseObject>(m_hActor.Ptr());
    const std::vector<BaseTarget*> named = {&m_Lever, m_hActor.Ptr()};
    const Bytes bytes = WriteAt(182, named, [&](Archive& ar) { stored->Serialize(ar); });
    Handle<MAC> read = Make<MAC>(CLASS_MANIPULATE_ANIM_CONTROLLER);
    // The owner is set before reading, as in the old-record test where Fixup rebuilds tables from
    // the list.
    read->SetOwner(Handle<ControlledObject>(m_World.m_hLever), BaseController::kDefaultPriority);
    ASSERT_TRUE(ReadAt(bytes, named, [&](Archive& ar) { read->Serialize(ar); }));
    ASSERT_EQ(read->m_aTables.Count(), 2);
    EXPECT_EQ(read->m_nState, 6);
    const MAC::Table& first = read->m_aTables[0];
    EXPECT_EQ(first.m_nManip, 0);
    EXPECT_EQ(first.m_nLoop, 1);
    EXPECT_EQ(first.m_hCenter.Ptr(), &m_Lever);
    ASSERT_EQ(first.m_aData.Count(), 2);
    const MOD& back = first.m_aData[1];
    EXPECT_EQ(back.m_hAO.Ptr(), m_hActor.Ptr());
    EXPECT_EQ(back.m_nAnim, kPullLeft);
    EXPECT_EQ(back.m_nIdleAnim, kIdle);
    EXPECT_EQ(back.m_Flags.m_dwFlags, MOD::MODF_READY | MOD::MODF_POSITION);
    EXPECT_EQ(back.m_SlotFlags.m_dwFlags, MOD::SLOTF_LEAD);
    EXPECT_EQ(back.m_nSkel, kActorSkeleton);
    EXPECT_TRUE(back.m_Attribs.TestIdx(4));
    EXPECT_EQ(back.m_nAnchor, kPullAnchor);
    ExpectNearVector(back.m_vOffset, kLeftStart);
    EXPECT_EQ(first.m_aData[0].m_GUID, m_Lever.m_GUID);
    EXPECT_EQ(read->m_aTables[1].m_nLoop, 4);
    ASSERT_EQ(read->m_aTables[1].m_aProps.Count(), 1);
    EXPECT_EQ(read->m_aTables[1].m_aProps[0].m_hAO.Ptr(), m_hActor.Ptr());
    // A table's animation is not stored; Fixup recovers it and the skeleton from the manipulation
    // list by table number.
    EXPECT_EQ(first.m_nAnim, -1) << "not stored";
    const u16 versions[] = {182, 0};
    MemoryReader fixup(bytes);
    ASSERT_TRUE(fixup.Open(0, kLevelMagic, versions));
    read->Fixup(*fixup);
    EXPECT_EQ(read->m_aTables[0].m_nAnim, kLeverPull) << "found again from the list";
    EXPECT_EQ(read->m_aTables[0].m_nSkel, kObjectSkeleton);
    EXPECT_EQ(read->m_aTables[1].m_nAnim, kPullRight);
    // The prop handle naming the fixture's actor is cleared from both controllers before they are
    // destroyed.
    read->m_aTables[1].m_aProps.Clear();
    stored->m_aTables[1].m_aProps.Clear();
    read->Destroy();
    stored->Destroy();
}

TEST_F(Records, TheSlotsFormsByVersion)
{
    MOD slot;
    slot.m_hAO = Handle<AnimObject>(m_hActor);
    slot.m_nIdleAnim = 2;
    slot.m_nAnim = 3;
    slot.m_Flags = Flags8(MOD::MODF_READY);
    slot.m_SlotFlags = Flags8(MOD::SLOTF_OPTIONAL);
    slot.m_nSkel = 1;
    slot.m_Attribs.SetIdx(40);
    slot.m_GUID = m_Lever.m_GUID;
    slot.m_vOffset = Vector3(1.0f, 0.0f, 2.0f);
    slot.m_nAnchor = 6;
    const std::vector<BaseTarget*> named = {m_hActor.Ptr()};
    // Every version writes 40 bytes (20 + 4 + 12 + 4). At 122 the total is 44. From 123, 32 more
    // bytes bring the skeleton, attributes and GUID; until then they read as kAnySkeleton, empty
    // and Null. Slot flags come back only from 132, at the same size.
    const u32 kCommon = kHandleSize + 4 + 12 + 4;
    const struct
    {
        u16 version;
        u32 size;
        bool match, slotFlags;
    } cases[] = {
        {122, kCommon + 4, false, false},
        {123, kCommon + 2 + 2 + 12 + 16, true, false},
        {131, kCommon + 2 + 2 + 12 + 16, true, false},
        {132, kCommon + 2 + 2 + 12 + 16, true, true},
    };
    for (const auto& c : cases)
    {
        const Bytes bytes = WriteAt(c.version, named, [&](Archive& ar) { slot.Serialize(ar); });
        EXPECT_EQ(RecordSize(bytes, named), c.size) << c.version;
        MOD read;
        ASSERT_TRUE(ReadAt(bytes, named, [&](Archive& ar) { read.Serialize(ar); })) << c.version;
        EXPECT_EQ(read.m_hAO.Ptr(), m_hActor.Ptr());
        EXPECT_EQ(read.m_nAnim, 3);
        EXPECT_EQ(read.m_Flags.m_dwFlags, MOD::MODF_READY) << c.version;
        EXPECT_EQ(read.m_SlotFlags.m_dwFlags, c.slotFlags ? MOD::SLOTF_OPTIONAL : 0) << c.version;
        EXPECT_EQ(read.m_nSkel, c.match ? 1 : MOD::kAnySkeleton) << c.version;
        EXPECT_EQ(read.m_Attribs.TestIdx(40), c.match) << c.version;
        EXPECT_EQ(read.m_GUID, c.match ? m_Lever.m_GUID : VEK_GUID::Null) << c.version;
        EXPECT_EQ(read.m_nAnchor, 6u);
    }
}

// Below version 120 one table was stored: its number from 118, its props from 119; the table is
// rebuilt from the list at fixup with loop count 1.
TEST_F(Records, AnOldRecordsTableIsRebuiltAtFixup)
{
    m_World.SetManipulations({ManipulateWorld::Manipulation({ManipulateWorld::Slot(kPullRight)}),
                              ManipulateWorld::Manipulation({ManipulateWorld::Slot(kPullLeft)})});
    const std::vector<BaseTarget*> named = {m_hActor.Ptr()};
    const struct
    {
        u16 version;
        ByteWriter body;
        int manip;
    } cases[] = {
        {117, ByteWriter(), -1},
        {118, ByteWriter().U32(1), 1},
        {119, ByteWriter().U32(1).U32(0), 1},
    };
    Handle<MAC> base = Make<MAC>(CLASS_MANIPULATE_ANIM_CONTROLLER);
    // A headerless base-controller record prefixes each hand-built body, so the bodies start where
    // the anim controller's own fields begin.
    const Bytes baseRecord = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { base->BaseController::Serialize(ar); });
    for (const auto& c : cases)
    {
        Handle<MAC> read = Make<MAC>(CLASS_MANIPULATE_ANIM_CONTROLLER);
        read->SetOwner(Handle<ControlledObject>(m_World.m_hLever), BaseController::kDefaultPriority);
        const Bytes bytes = Level(c.version, ByteWriter().Raw(baseRecord).Raw(c.body.bytes));
        ASSERT_TRUE(ReadAt(bytes, {}, [&](Archive& ar) { read->Serialize(ar); })) << c.version;
        ASSERT_EQ(read->m_aTables.Count(), 1) << c.version;
        EXPECT_EQ(read->m_nState, -1);
        const u16 versions[] = {c.version, 0};
        MemoryReader fixup(bytes);
        ASSERT_TRUE(fixup.Open(0, kLevelMagic, versions));
        read->Fixup(*fixup);
        EXPECT_EQ(read->m_aTables[0].m_nManip, c.manip) << c.version;
        EXPECT_EQ(read->m_aTables[0].m_nLoop, 1) << c.version;
        EXPECT_EQ(read->m_aTables[0].m_aData.Count(), c.manip < 0 ? 0 : 1) << c.version;
        read->Destroy();
    }
    base->Destroy();
}

// Counts of tables, slots and props are checked against the bytes left: a count the chunk cannot
// hold fails the read at once.
TEST_F(Records, CountsBeyondTheBytesLeftFailTheRead)
{
    Handle<MAC> base = Make<MAC>(CLASS_MANIPULATE_ANIM_CONTROLLER);
    const Bytes baseRecord = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { base->BaseController::Serialize(ar); });
    const struct
    {
        const char* name;
        u16 version;
        ByteWriter body;
    } cases[] = {
        {"tables", 182, ByteWriter().U32(0x10000000)},
        {"slots", 182, ByteWriter().U32(1).U32(0).U32(1).U32(0).U32(0x40000000)},
        {"props", 182, ByteWriter().U32(1).U32(0).U32(1).U32(0).U32(0).U32(0xFFFFFFFF)},
        {"old props", 119, ByteWriter().U32(0).U32(0x7FFFFFFF)},
    };
    for (const auto& c : cases)
    {
        Handle<MAC> read = Make<MAC>(CLASS_MANIPULATE_ANIM_CONTROLLER);
        EXPECT_FALSE(ReadAt(Level(c.version, ByteWriter().Raw(baseRecord).Raw(c.body.bytes)), {},
                            [&](Archive& ar) { read->Serialize(ar); }))
            << c.name;
        read->Destroy();
    }
    base->Destroy();
}

TEST_F(Records, TheTargetControllerNamesItsManipulation)
{
    Handle<MAC> mac = m_World.MakeMAC(0);
    Handle<ManipulateTargetController> stored = Make<ManipulateTargetController>(CLASS_MANIPULATE_TARGET_CONTROLLER);
    // Init makes the lever the owner and records the anim controller. The handle is serialised,
    // and destroying the controller clears GetMAC.
    stored->Init(Handle<AnimObject>(m_World.m_hLever), mac);
    EXPECT_EQ(stored->GetOwner().Ptr(), &m_Lever);
    const Bytes bytes = WriteAt(182, {mac.Ptr()}, [&](Archive& ar) { stored->Serialize(ar); });
    Handle<ManipulateTargetController> read = Make<ManipulateTargetController>(CLASS_MANIPULATE_TARGET_CONTROLLER);
    ASSERT_TRUE(ReadAt(bytes, {mac.Ptr()}, [&](Archive& ar) { read->Serialize(ar); }));
    EXPECT_EQ(read->GetMAC(), mac);
    stored->Destroy();
    EXPECT_TRUE(stored->GetMAC().IsNull());
    read->Destroy();
}
