/*
 * Checks how animation states and their transitions are read from and written to records of each
 * version, and how a state picks an animation and a transition source. The tests build records
 * field by field with Rec, feed them to Serialize through a version-1 chunk, and test that the
 * sentinel after the record is read exactly. Refused records must fail the archive, show exactly
 * the expected dialog texts and leave no heap block alive.
 */
#include "Common/anim/AnimState.h"

#include <string>
#include <vector>

#include "tests/Common/anim/AnimTestSupport.h"

using namespace animtest;

namespace
{
// The "movement mode" refusal case below puts class ID 10005 in the same u32 slot where the other
// records put kNone, so kNone marks that slot as holding no object.
constexpr u32 kNone = 0xFFFFFFFF;

// The start of a state record of version 11 on: flags to procedural flags, with no transitions
// and the given old animation list.
Rec Head(u32 version, u16 flags, u16 movementType, std::vector<s16> animIndices = {})
{
    Rec rec = Rec().U32(version).U16(flags).U16(movementType).Zeros(40).U32(0).U32(u32(animIndices.size()));
    for (s16 n : animIndices)
        rec.S16(n);
    // The two -1 words and the final 0 close the record at the procedural flags, so callers append
    // the later fields directly.
    return rec.S16(-1).S16(-1).U16(0);
}

// State is declared before result on purpose: members initialize in declaration order, and
// result's initializer already calls state.Serialize.
struct ReadState
{
    ReadState(const Rec& rec) : result(ReadRecord(1, rec, [&](Archive& ar) { state.Serialize(ar); })) {}
    AnimState state;
    ReadResult result;
};

// The caller must have allocated at least i+1 entries; the bits are added to whatever the entry
// already holds.
AttribAnim& Entry(AnimState& s, int i, std::initializer_list<u32> bits, s32 anim)
{
    for (u32 b : bits)
        s.m_aAttribAnims[i].Attributes.SetIdx(b);
    s.m_aAttribAnims[i].m_nAnim = anim;
    return s.m_aAttribAnims[i];
}

Attributes Bits(std::initializer_list<u32> bits)
{
    Attributes a;
    for (u32 b : bits)
        a.SetIdx(b);
    return a;
}
}

TEST(AnimStateTest, TheCurrentRecordComesBack)
{
    AnimState state;
    state.m_Flags.m_dwFlags = AnimState::NoOverlays | AnimState::Underwater;
    state.m_nMovementType = 2;
    ASSERT_TRUE(state.m_aTransitions.Allocate(2));
    state.m_aTransitions[1].m_Flags.m_dwFlags = AnimStateTransition::kNeverTaken;
    state.m_aTransitions[1].m_Anchors.m_dwFlags = 0x5;
    state.m_aTransitions[1].m_nTargetState = 3;
    state.m_aTransitions[1].m_fTransTime = 0.4f;
    ASSERT_TRUE(state.m_aAttribAnims.Allocate(1));
    Entry(state, 0, {3, 40}, 12);
    state.m_nMirrorState = 4;
    state.m_ProceduralFlags.m_dwFlags = 5;
    state.m_nAIGeneralState = 9;
    ASSERT_TRUE(state.m_aInterruptionLists.Allocate(2));
    state.m_aInterruptionLists[1] = 7;
    ASSERT_TRUE(state.m_aEAPrograms.Allocate(1));
    state.m_aEAPrograms[0] = 2;

    // Writes the record, reads it back and writes again, so a field the reader drops or reorders
    // shows up as a byte difference.
    const Bytes written = WriteChunk(1, [&](Archive& ar) { state.Serialize(ar); });
    AnimState back;
    EXPECT_TRUE(Exactly(ReadChunk(1, written, [&](Archive& ar) { back.Serialize(ar); })));
    EXPECT_EQ(WriteChunk(1, [&](Archive& ar) { back.Serialize(ar); }), written);
    EXPECT_EQ(back.m_aTransitions[1].m_nTargetState, 3);
    // Attribute 40 lands in word 1 at bit 8 (40 = 32 + 8), which shows the attributes are stored
    // as 32-bit words.
    EXPECT_EQ(back.m_aAttribAnims[0].Attributes.m_adwAttr[1], 1u << 8);
    EXPECT_EQ(back.m_aEAPrograms[0], 2);
    EXPECT_EQ(back.m_pMovementMode, nullptr);
}

// Versions 1 to 4 lay the transition out differently. Version 1 stores only the target, and all
// anchors are assumed. In version 2 the 0xFFFF flag word comes out as no flags. Version 3 keeps
// the high bits as flags and turns the low bits 3 into anchors. Version 4 has a separate u16 of
// anchors.
TEST(AnimStateTest, TransitionRecordsOfEveryVersion)
{
    const struct
    {
        Rec rec;
        u32 flags;
        u16 anchors;
        s16 target;
        f32 time;
    } cases[] = {
        {Rec().U32(1).S16(5), 0, AnimStateTransition::kAllAnchors, 5, 0.2f},
        {Rec().U32(2).U32(0xFFFF).S16(6).F32(0.3f), 0, AnimStateTransition::kAllAnchors, 6, 0.3f},
        {Rec().U32(3).U32(1u << 23 | 1u << 16 | 3).S16(7).F32(0.4f), 1u << 23 | 1u << 16, 3, 7, 0.4f},
        {Rec().U32(4).U32(0x10).U16(0x8).S16(8).F32(0.5f), 0x10, 0x8, 8, 0.5f},
    };
    for (const auto& c : cases)
    {
        AnimStateTransition t;
        EXPECT_TRUE(Exactly(ReadRecord(1, c.rec, [&](Archive& ar) { t.Serialize(ar); })));
        EXPECT_EQ(t.m_Flags.m_dwFlags, c.flags);
        EXPECT_EQ(t.m_Anchors.m_dwFlags, c.anchors);
        EXPECT_EQ(t.m_nTargetState, c.target);
        EXPECT_EQ(t.m_fTransTime, c.time);
    }
}

TEST(AnimStateTest, OldAnimationListsBecomeAttributeAnimations)
{
    // Each kept list position becomes an entry carrying the attribute bit of that position. For
    // {5, -2, 7}, 5 at position 0 gets bit 0 (word 1) and 7 at position 2 gets bit 2 (word 4). The
    // -2 is dropped, leaving two entries.
    ReadState v12(Head(12, 0, 0, {5, -2, 7}).U32(0).U32(kNone));
    EXPECT_TRUE(Exactly(v12.result));
    ASSERT_EQ(v12.state.m_aAttribAnims.Count(), 2);
    EXPECT_EQ(v12.state.m_aAttribAnims[0].Attributes.m_adwAttr[0], 1u);
    EXPECT_EQ(v12.state.m_aAttribAnims[0].m_nAnim, 5);
    EXPECT_EQ(v12.state.m_aAttribAnims[1].Attributes.m_adwAttr[0], 4u);
    EXPECT_EQ(v12.state.m_aAttribAnims[1].m_nAnim, 7);

    // Version 11: the old value and map zone, and no movement mode for movement type 0.
    ReadState v11(Head(11, 0x0031, 0, {1}).F32(2.5f).U8(3).U8(4).U32(0));
    EXPECT_TRUE(Exactly(v11.result));
    // Version 11 flags 0x0031 keep only bit 0x0001.
    EXPECT_EQ(v11.state.m_Flags.m_dwFlags, 0x0001);
    EXPECT_EQ(v11.state.m_pMovementMode, nullptr);
    EXPECT_EQ(v11.state.m_fOldValue, 2.5f);
    EXPECT_EQ(v11.state.m_MapZone.m_iMap, 3);

    // Forty positions exceed 32 and raise the dialog, yet the record still reads. Position 35
    // still gets its bit.
    std::vector<s16> many(40, -2);
    many[35] = 9;
    DialogRecorder dialogs;
    ReadState v12Long(Head(12, 0, 0, many).U32(0).U32(kNone));
    EXPECT_TRUE(Exactly(v12Long.result));
    EXPECT_TRUE(dialogs.Saw("m_aAnimIndices.Count() <= 32"));
    EXPECT_TRUE(v12Long.state.m_aAttribAnims[0].Attributes.TestIdx(35));
}

TEST(AnimStateTest, InterruptionListsOfVersion14HoldOneEntry)
{
    // The version-14 record ends in a single s16. A value of -1 gives no interruption list, and
    // any other value gives one list holding that value.
    const Rec base = Head(14, 0, 0).U32(0).U32(kNone).U32(0);
    ReadState none(Rec(base).S16(-1));
    ReadState three(Rec(base).S16(3));
    EXPECT_TRUE(Exactly(none.result));
    EXPECT_TRUE(Exactly(three.result));
    EXPECT_EQ(none.state.m_aInterruptionLists.Count(), 0);
    ASSERT_EQ(three.state.m_aInterruptionLists.Count(), 1);
    EXPECT_EQ(three.state.m_aInterruptionLists[0], 3);
}

TEST(AnimStateTest, RecordsOfVersions6To10AreReadAndReportedTooOld)
{
    DialogRecorder dialogs;
    const Rec v9 = Rec().U32(9).U16(0x8).U16(1).Zeros(40).U32(0).U32(0).S16(2).S16(3).U16(1).U16(10).U16(0x20).U8(4).U8(5)
                       .F32(6.5f).U16(50).F32(7.5f).U16(60).F32(8.5f);
    ReadState s9(v9);
    EXPECT_TRUE(Exactly(s9.result));
    // Versions below 10 read every field exactly but still raise the too-old dialog.
    EXPECT_TRUE(dialogs.Saw("AnimProject is too old for game loading."));
    EXPECT_EQ(s9.state.m_nParentState, 3);
    EXPECT_EQ(s9.state.m_nOld4, 6); // increased below version 10
    EXPECT_EQ(s9.state.m_fOldValue, 6.5f);
    EXPECT_EQ(s9.state.m_wOld5, 50);
    EXPECT_EQ(s9.state.m_fOld7, 7.5f);
    EXPECT_EQ(s9.state.m_wOld6, 60);
    EXPECT_EQ(s9.state.m_fOld8, 8.5f);

    // The version 6 record stops after the u16 10, so the three checked fields do not come from
    // bytes after it.
    ReadState s6(Rec().U32(6).U16(0).U16(0).Zeros(40).U32(0).U32(0).S16(2).S16(3).U16(1).U16(10));
    EXPECT_TRUE(Exactly(s6.result));
    EXPECT_EQ(s6.state.m_fOldValue, 3.0f);
    EXPECT_EQ(s6.state.m_nOld4, 0);   // 0xFF + 1
    EXPECT_EQ(s6.state.m_fOld8, 1.0f);
}

// Each record carries fields, and some carry a transition, but the state keeps none of them: no
// transitions and parent -1. Only version 5 keeps its flags (0x8).
TEST(AnimStateTest, RecordsOfVersions1To5AreReadAndDropped)
{
    const Rec transition = Rec().U32(1).S16(2);
    const struct
    {
        u32 version;
        Rec rec;
        u16 flags;
    } cases[] = {
        {1, Rec().U32(1).Zeros(40).S16(1).Append(transition).U8(2).U16(1).U16(2).U8(0).U16(0), 0},
        {2, Rec().U32(2).U32(0).Zeros(40).S16(1).Append(transition).U8(1).U16(1).U16(0), 0},
        {3, Rec().U32(3).U32(0).Zeros(40).S16(0).U8(1).U16(1), 0},
        {4, Rec().U32(4).U32(0).Zeros(40).S16(1).Append(transition).S16(2).U16(1).U16(2), 0},
        {5, Rec().U32(5).U16(0x8).U16(3).Zeros(40).S16(0).S16(0), 0x8},
    };
    for (const auto& c : cases)
    {
        ReadState s(c.rec);
        EXPECT_TRUE(Exactly(s.result)) << c.version;
        EXPECT_EQ(s.state.m_Flags.m_dwFlags, c.flags) << c.version;
        EXPECT_EQ(s.state.m_aTransitions.Count(), 0) << c.version;
        EXPECT_EQ(s.state.m_nParentState, -1) << c.version;
    }
}

TEST(AnimStateTest, ARecordThatCannotBeReadIsRefused)
{
    // Sixty-five old indices are refused outright, while the forty above only raise a dialog.
    std::vector<s16> tooMany(65, 1);
    // A version-17 state whose single transition claims version 9, past the four transition
    // versions read above.
    const Rec badTransition = Rec().U32(17).U16(0).U16(0).Zeros(40).U32(1).U32(9).S16(1);
    const struct
    {
        const char* name;
        Rec rec;
        std::vector<std::string> reports;
    } cases[] = {
        {"version 18", Rec().U32(18).U16(0), {"Unknown version in AnimState::Serialize()"}},
        {"version 0", Rec().U32(0).U16(0), {"Unknown version in AnimState::Serialize()"}},
        {"component",
         Head(17, 0, 0).U32(2).U32(kNone).U32(9051).U32(0),
         {"Invalid ClassID in Component::CreateComponent",
          "Skeleton::Serialize: skeleton '' state -1: component 1 (class 9051) cannot be read; the project cannot be "
          "read past it"}},
        {"movement mode", Head(17, 0, 0).U32(0).U32(10005).U32(0),
         {"Invalid ClassID in MovementMode::CreateMovementMode",
          "Skeleton::Serialize: skeleton '' state -1: movement mode 0 (class 10005) cannot be read; the project "
          "cannot be read past it"}},
        {"movement-mode item as mode", Head(17, 0, 0).U32(0).U32(10501).U32(0),
         {"pObject->IsA(CLASSOF(MovementMode))",
          "Skeleton::Serialize: skeleton '' state -1: movement mode 0 (class 10501) cannot be read; the project "
          "cannot be read past it"}},
        {"old list", Head(12, 0, 0, tooMany).U32(0).U32(kNone),
         {"Too many animation indices to convert in AnimState::Serialize()"}},
        {"transition", badTransition, {"Unknown version in AnimTransition::Serialize()"}},
        {"old transition count", Rec().U32(4).U32(0).Zeros(40).S16(-1), {"Negative count in AnimState::Serialize()"}},
        {"old value count", Rec().U32(4).U32(0).Zeros(40).S16(0).S16(900), {"Count in archive larger than the data left"}},
    };
    for (const auto& c : cases)
    {
        DialogRecorder dialogs;
        const BlockCount blocks;
        {
            ReadState s(c.rec);
            EXPECT_TRUE(s.result.failed) << c.name;
            EXPECT_EQ(s.result.after, 0u) << c.name;
            EXPECT_EQ(DialogRecorder::Texts(), c.reports) << c.name;
        }
        EXPECT_EQ(blocks.Leaked(), 0) << c.name;
    }
}

// An entry matches when all of its bits are present in the actor, and the last match wins. Actor
// {1, 2} matches entries 0, 1 and 2, so 6 is chosen. For {1, 5}, entry 3 also matches but its -2
// is passed over, which leaves 4. The -1 of entry 1 is returned as it stands for actor {2}.
TEST(AnimStateTest, TheAnimationIsChosenFromTheLastMatchingEntry)
{
    AnimState state;
    ASSERT_TRUE(state.m_aAttribAnims.Allocate(4));
    Entry(state, 0, {1}, 4);
    Entry(state, 1, {2}, -1);
    Entry(state, 2, {1, 2}, 6);
    Entry(state, 3, {5}, -2);
    const struct
    {
        Attributes actor;
        int expected;
    } cases[] = {{Bits({1, 2}), 6}, {Bits({2}), -1}, {Bits({1}), 4}, {Bits({1, 5}), 4}, {Bits({9}), -1}};
    for (const auto& c : cases)
        EXPECT_EQ(state.ChooseAnim(c.actor), c.expected) << c.actor.m_adwAttr[0];
}

// The parent chain is walked until a state with transitions is found. A state that is its own
// parent, or a chain broken by parent -1, yields null rather than looping.
TEST(AnimStateTest, AStateWithoutTransitionsUsesItsNearestAncestors)
{
    AnimState states[4];
    ASSERT_TRUE(states[0].m_aTransitions.Allocate(1));
    states[1].m_nParentState = 0;
    states[2].m_nParentState = 1;
    states[3].m_nParentState = 3; // its own parent, without transitions
    EXPECT_EQ(states[2].TransitionSource(states, 4), &states[0]);
    EXPECT_EQ(states[0].TransitionSource(states, 4), &states[0]);
    EXPECT_EQ(states[3].TransitionSource(states, 4), nullptr);
    states[1].m_nParentState = -1;
    EXPECT_EQ(states[2].TransitionSource(states, 4), nullptr);
}
