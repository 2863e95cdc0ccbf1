// The skeleton's AI section: hand-made sections of the versions its form changes at, the writer's
// round trip, counts that cannot fit, and indices beyond their tables.
#include <gtest/gtest.h>

#include "Common/anim/AIRecords.h"
#include "Common/anim/Skeleton.h"
#include "Common/input/InputState.h"
#include "tests/Common/anim/AnimTestSupport.h"

using namespace animtest;

namespace
{
// One skeleton set as a project of version v stores it, with the version words (macro states K,
// movement-mode and jump words) of the section.
Rec SkeletonSet(u16 v, int nMacroStates, bool bJumps)
{
    Rec r;
    r.Zeros(40).U32(0).U16(0x5).F32(700.0f).F32(90.0f);
    if (v >= 116)
        r.F32(300.0f);
    for (int mode = 0; mode < 4; ++mode)
        for (int i = 0; i < nMacroStates; ++i)
            r.F32(float(10 * mode + i)).F32(0.5f).F32(40.0f);
    if (v >= 124 && bJumps)
        for (int j = 0; j < 4; ++j)
        {
            r.U8(0).U8(1).F32(0.5f);
            if (v >= 129)
                r.F32(250.0f);
        }
    if (v >= 151)
        r.F32(5000.0f).F32(1000.0f).F32(3.0f);
    if (v >= 152)
        r.F32(180.0f);
    return r;
}

// A movement-mode set: one escape option in each set stored, then K method entries.
Rec MovementModeSet(u16 v, int nSets, int nMacroStates)
{
    Rec r;
    for (int s = 0; s < nSets; ++s)
    {
        r.U32(1).U16(0x3).U8(0).U8(1).F32(2.0f);
        if (v >= 122)
            r.U8(4);
    }
    for (int i = 0; i < nMacroStates; ++i)
    {
        r.U8(1).U8(2).U8(3);
        if (v >= 121)
            r.U8(5);
    }
    return r;
}

struct Section
{
    u16 version;
    u32 macroWord = 11, attributeWord = 4;
    int nMacroStates = 21;
    int nEscapeSets = 1;
};

// A section of one skeleton set and one general state "run" (macro state 2 on map 0 zone 1).
Rec SectionBytes(const Section& s)
{
    const u16 v = s.version;
    Rec r;
    if (v >= 118)
    {
        r.U32(s.macroWord).U32(0).U32(s.attributeWord);
        if (v >= 124)
            r.U32(0);
        if (v >= 140)
            r.U32(0);
        if (v >= 157)
            r.U32(0);
    }
    r.U32(1).Append(SkeletonSet(v, s.nMacroStates, true));
    r.U32(1).Zeros(40).U8(2).U8(0).U8(1);
    if (v >= 116)
    {
        const int nAttributes = s.attributeWord <= 4 ? int(s.attributeWord) + 5 : 0;
        for (int i = 0; i < nAttributes; ++i)
            r.U32(u32(20 + i));
        for (int mode = 0; mode < 4; ++mode)
            r.Append(MovementModeSet(v, s.nEscapeSets, s.nMacroStates));
    }
    if (v >= 140)
        r.U16(1).U16(2).U16(3).U16(4).U16(5);
    return r;
}

ReadResult Read(u16 version, const Rec& rec, AIStateInfoSetGroup& group)
{
    return ReadRecord(version, rec, [&](Archive& ar) { group.Serialize(ar); });
}
}

// Each version reads what it stores and leaves the rest at its defaults.
TEST(AIRecords, HandMadeSectionsOfEachFormReadExactly)
{
    const struct
    {
        Section section;
        bool jumps, minVelocity, senses, attack, joystick, preserve;
        int attributes;
    } rows[] = {
        {{107, 0, 0, 12, 1}, false, false, false, false, false, false, 0},
        {{118, 11, 4, 21, 1}, false, false, false, false, false, false, 9},
        {{121, 11, 4, 21, 1}, false, false, false, false, false, true, 9},
        {{124, 11, 2, 21, 1}, true, false, false, false, true, true, 7},
        {{129, 3, 4, 12, 1}, true, true, false, false, true, true, 9},
        {{150, 11, 4, 21, 1}, true, true, false, false, true, true, 9},
        {{151, 11, 4, 21, 1}, true, true, true, false, true, true, 9},
        {{152, 7, 4, 16, 1}, true, true, true, true, true, true, 9},
        {{156, 11, 4, 21, 1}, true, true, true, true, true, true, 9},
        {{157, 11, 4, 21, 3}, true, true, true, true, true, true, 9},
    };
    for (const auto& row : rows)
    {
        const u16 v = row.section.version;
        // Below 116 nothing after the general states is stored; 107 counts its words as 0 (12
        // macro states).
        Section s = row.section;
        if (v < 118)
            s.macroWord = 0;
        AIStateInfoSetGroup group;
        ASSERT_TRUE(Exactly(Read(v, SectionBytes(s), group))) << v;
        ASSERT_EQ(group.m_aSAAIS.Count(), 1) << v;
        ASSERT_EQ(group.m_aGeneralStateInfo.Count(), 1) << v;
        const AISkeletonSetInfo& set = group.m_aSAAIS[0];
        EXPECT_EQ(set.m_AttributeFlags.m_dwFlags, 0x5);
        EXPECT_EQ(set.m_fFightSuccessRadius, 700.0f);
        EXPECT_EQ(set.m_fSuccessfulAnchorDistanceFromGoal, 90.0f);
        EXPECT_EQ(set.m_fSuccessfulFollowProximity, v >= 116 ? 300.0f : 250.0f) << v;
        // Entries past K keep their defaults.
        const AISpecificMacroStateInfo& last = set.m_MacroStateInfoSet[3].m_MacroStateInfo[s.nMacroStates - 1];
        EXPECT_EQ(last.m_fSpeedMax, float(30 + s.nMacroStates - 1)) << v;
        if (s.nMacroStates < NumMacroStates)
        {
            const AISpecificMacroStateInfo& beyond = set.m_MacroStateInfoSet[0].m_MacroStateInfo[s.nMacroStates];
            EXPECT_EQ(beyond.m_fSpeedMax, 0.0f) << v;
            EXPECT_EQ(beyond.m_fPathFollowSuccessDistance, 50.0f) << v;
        }
        EXPECT_EQ(set.m_JumpInfo[2].m_JumpMapZone.m_iMap, row.jumps ? 0 : -1) << v;
        EXPECT_EQ(set.m_JumpInfo[2].m_fMagnitudeScale, row.jumps ? 0.5f : 1.0f) << v;
        EXPECT_EQ(set.m_JumpInfo[2].m_fMinVelocity, row.minVelocity ? 250.0f : 0.0f) << v;
        EXPECT_EQ(set.m_fSensesMaxHorizRange, row.senses ? 5000.0f : 4000.0f) << v;
        EXPECT_EQ(set.m_fSensesAngle, row.senses ? 3.0f : 4.712389f) << v;
        EXPECT_EQ(set.m_fAttackSuccessRadius, row.attack ? 180.0f : 160.0f) << v;
        const AIGeneralStateInfo& run = group.m_aGeneralStateInfo[0];
        EXPECT_EQ(run.m_iMacroState, 2);
        EXPECT_EQ(run.m_AIStateMapZone.m_iMap, 0);
        EXPECT_EQ(run.m_AIStateMapZone.m_iZone, 1);
        for (int i = 0; i < AIAttributes::NumAttributes; ++i)
            EXPECT_EQ(group.m_Attributes[i].m_iAttribute, i < row.attributes ? u32(20 + i) : 0u) << v << " " << i;
        if (v >= 116)
        {
            const AIGeneralMovementModeInfoSet& mode = group.m_aGMSIS[1];
            for (int set = 0; set < NUM_STUCK_TYPES; ++set)
                EXPECT_EQ(mode.m_aSEOS[set].m_aSEO.Count(), set < s.nEscapeSets ? 1 : 0) << v;
            EXPECT_EQ(mode.m_aSEOS[0].m_aSEO[0].m_iJoystickMethod, row.joystick ? 4 : 7) << v;
            EXPECT_EQ(mode.m_aSEOS[0].m_aSEO[0].m_fAttemptTime, 2.0f);
            EXPECT_EQ(mode.m_aGeneralMacroStateInfo[0].m_iSteeringMethod, 3);
            EXPECT_EQ(mode.m_aGeneralMacroStateInfo[0].m_iSpeedPreserveMethod, row.preserve ? 5 : 0) << v;
        }
        EXPECT_EQ(group.m_PanicAnimState[4], v >= 140 ? 5 : 0) << v;
    }
}

// A version word other than the known values skips what it governs; reading goes on.
TEST(AIRecords, UnknownVersionWordsSkipTheirRecords)
{
    Section s{140, 12, 9, 0, 1};
    AIStateInfoSetGroup group;
    ASSERT_TRUE(Exactly(Read(140, SectionBytes(s), group)));
    EXPECT_EQ(group.m_Attributes[0].m_iAttribute, 0u);
    EXPECT_EQ(group.m_aSAAIS[0].m_MacroStateInfoSet[0].m_MacroStateInfo[0].m_fSpeedMax, 0.0f);
}

// The writer stores the words 11, 0, 4, 0, 0, 0 and everything they govern; what it writes reads
// back as it was.
TEST(AIRecords, WhatTheWriterStoresReadsBack)
{
    for (const u16 v : {u16(140), u16(157)})
    {
        AIStateInfoSetGroup group;
        ASSERT_NE(group.m_aSAAIS.Append(), nullptr);
        ASSERT_NE(group.m_aGeneralStateInfo.Append(), nullptr);
        AISkeletonSetInfo& set = group.m_aSAAIS[0];
        set.m_fSensesAngle = 2.0f;
        set.m_JumpInfo[3].m_fMinVelocity = 120.0f;
        set.m_MacroStateInfoSet[2].m_MacroStateInfo[20].m_fSpeedMax = 650.0f;
        group.m_aGeneralStateInfo[0].m_iMacroState = 3;
        group.m_aGeneralStateInfo[0].m_AIStateMapZone = InputMapZone(0, 1);
        group.m_Attributes[8].m_iAttribute = 33;
        group.m_aGMSIS[3].m_aSEOS[0].m_aSEO.Append()->m_fAttemptTime = 1.5f;
        group.m_aGMSIS[3].m_aGeneralMacroStateInfo[20].m_iSpeedUpMethod = 6;
        group.m_PanicAnimState[2] = 9;
        const Bytes written = WriteChunk(v, [&](Archive& ar) { group.Serialize(ar); });
        // 40 zero bytes for each name.
        const Rec words = Rec().U32(11).U32(0).U32(4).U32(0).U32(0);
        const Bytes body = ChunkBody(written);
        ASSERT_GE(body.size(), 24u);
        EXPECT_TRUE(std::equal(words.bytes().begin(), words.bytes().end(), body.begin())) << v;
        AIStateInfoSetGroup read;
        const ReadResult r = ReadChunk(v, written, [&](Archive& ar) { read.Serialize(ar); });
        ASSERT_TRUE(Exactly(r)) << v;
        EXPECT_EQ(read.m_aSAAIS[0].m_fSensesAngle, v >= 151 ? 2.0f : 4.712389f) << "stored from 151";
        EXPECT_EQ(read.m_aSAAIS[0].m_JumpInfo[3].m_fMinVelocity, 120.0f);
        EXPECT_EQ(read.m_aSAAIS[0].m_MacroStateInfoSet[2].m_MacroStateInfo[20].m_fSpeedMax, 650.0f);
        EXPECT_EQ(read.m_aGeneralStateInfo[0].m_iMacroState, 3);
        EXPECT_EQ(read.m_aGeneralStateInfo[0].m_AIStateMapZone.m_iZone, 1);
        EXPECT_EQ(read.m_Attributes[8].m_iAttribute, 33u);
        ASSERT_EQ(read.m_aGMSIS[3].m_aSEOS[0].m_aSEO.Count(), 1);
        EXPECT_EQ(read.m_aGMSIS[3].m_aSEOS[0].m_aSEO[0].m_fAttemptTime, 1.5f);
        EXPECT_EQ(read.m_aGMSIS[3].m_aGeneralMacroStateInfo[20].m_iSpeedUpMethod, 6);
        EXPECT_EQ(read.m_PanicAnimState[2], 9);
    }
}

// A count the data left cannot hold fails the read at once, with one report, whichever array it
// counts.
TEST(AIRecords, ACountThatCannotFitFailsTheRead)
{
    const Rec words = Rec().U32(11).U32(0).U32(4).U32(0).U32(0);
    const Rec rows[] = {
        Rec().Append(words).U32(0x10000000),                 // skeleton sets
        Rec().Append(words).U32(0).U32(0x7FFFFFFF),          // general states
        Rec().Append(words).U32(0).U32(0).Zeros(36).U32(900), // escape options of the first mode
    };
    for (const Rec& rec : rows)
    {
        DialogRecorder dialogs;
        AIStateInfoSetGroup group;
        EXPECT_TRUE(Read(140, rec, group).failed);
        EXPECT_EQ(DialogRecorder::Texts(), std::vector<std::string>{"Count in archive larger than the data left"});
    }
}

// Lookups outside their tables answer null; class ID 0 is no movement mode for the group's
// lookups but the upright slot for a skeleton set's.
TEST(AIRecords, LookupsOutsideTheirTablesAnswerNull)
{
    DialogRecorder dialogs;
    AIStateInfoSetGroup group;
    ASSERT_NE(group.m_aSAAIS.Append(), nullptr);
    EXPECT_NE(group.GetSkelInfoSet(0), nullptr);
    EXPECT_EQ(group.GetSkelInfoSet(1), nullptr);
    EXPECT_EQ(group.GetGeneralStateInfo(0), nullptr);
    EXPECT_EQ(group.GetGeneralMacroStateInfo(0, 2), nullptr);
    EXPECT_EQ(group.GetGeneralMacroStateInfo(10002, 2), &group.m_aGMSIS[1].m_aGeneralMacroStateInfo[2]);
    EXPECT_EQ(group.m_aSAAIS[0].GetMacroStateInfo(0, 2), &group.m_aSAAIS[0].m_MacroStateInfoSet[0].m_MacroStateInfo[2]);
    EXPECT_TRUE(dialogs.Quiet());
    EXPECT_EQ(group.GetGeneralMacroStateInfo(10000, 2), nullptr);
    EXPECT_EQ(group.GetGeneralMacroStateInfo(10001, 21), nullptr);
    EXPECT_EQ(group.m_aSAAIS[0].GetMacroStateInfo(10005, 0), nullptr);
    EXPECT_EQ(DialogRecorder::Texts().size(), 3u);
    group.m_aGMSIS[0].m_aSEOS[2].m_aSEO.Append();
    EXPECT_EQ(group.GetNumEscapeOptionSets(10001, 2), 1);
    EXPECT_NE(group.GetEscapeOption(10001, 2, 0), nullptr);
    EXPECT_EQ(group.GetEscapeOption(10001, 2, 1), nullptr);
    EXPECT_EQ(group.GetEscapeOption(0, 2, 0), nullptr);
}

namespace
{
// A skeleton of two states and one controller map of two zones (the second wrapping through 0),
// with an AI section of one general state on zone 1 and one skeleton set.
class AISkeleton : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_skeleton.AnimStates.Allocate(2));
        ASSERT_TRUE(m_skeleton.m_aControllerMaps.Allocate(1));
        ControllerMap& map = m_skeleton.m_aControllerMaps[0];
        ASSERT_TRUE(map.m_aZones.Allocate(2));
        map.m_aZones[0].m_fAngle = 0.2f;
        map.m_aZones[0].m_fAngleSize = 0.1f;
        map.m_aZones[0].m_fRadius = 0.4f;
        map.m_aZones[0].m_fRadiusSize = 0.4f;
        map.m_aZones[1].m_fAngle = 0.9f;
        map.m_aZones[1].m_fAngleSize = 0.2f;
        map.m_aZones[1].m_fRadius = 0.5f;
        map.m_aZones[1].m_fRadiusSize = 0.5f;
        m_skeleton.m_pAIStateInfoGroup = new AIStateInfoSetGroup;
        AIGeneralStateInfo* pInfo = m_skeleton.m_pAIStateInfoGroup->m_aGeneralStateInfo.Append();
        ASSERT_NE(pInfo, nullptr);
        pInfo->m_AIStateMapZone = InputMapZone(0, 1);
        ASSERT_NE(m_skeleton.m_pAIStateInfoGroup->m_aSAAIS.Append(), nullptr);
    }

    AIStateInfoSetGroup& Group() { return *m_skeleton.m_pAIStateInfoGroup; }

    Skeleton m_skeleton;
};
}

TEST_F(AISkeleton, ZonesGiveTheirLimitsAndJumpsTheirSticks)
{
    const AIGeneralStateInfo& info = Group().m_aGeneralStateInfo[0];
    EXPECT_FLOAT_EQ(info.GetMinThreshold(m_skeleton), 0.4f);
    EXPECT_FLOAT_EQ(info.GetMaxThreshold(m_skeleton), 0.8f);
    AIJumpInfo jump;
    InputState input;
    jump.SetStick(m_skeleton, 5, 2.0f, input);
    EXPECT_EQ(input.m_History.m_aHistory.Count(), 0) << "no zone, no jump";
    jump.m_JumpMapZone = InputMapZone(0, 1);
    jump.m_fMagnitudeScale = 0.5f;
    jump.SetStick(m_skeleton, 5, 2.0f, input);
    EXPECT_FLOAT_EQ(input.m_fAngle, 0.25f);
    EXPECT_FLOAT_EQ(input.m_fMagnitude, 0.6f);
    EXPECT_TRUE(input.m_Down.TestFlags(1u << 5));
    // A zone that wraps through angle 0 points the stick straight ahead.
    jump.m_JumpMapZone = InputMapZone(0, 2);
    jump.SetStick(m_skeleton, 5, 2.0f, input);
    EXPECT_EQ(input.m_fAngle, 0.0f);
    EXPECT_FLOAT_EQ(input.m_fMagnitude, 0.75f);
}

// A state's AI index beyond the general states, a zone of a map or number the skeleton lacks, and
// AI data without the skeleton set every actor starts with (set 0) are reported once each when the
// project loads and count as none.
TEST_F(AISkeleton, IndicesBeyondTheirTablesAreReportedOnceAndCountAsNone)
{
    DialogRecorder dialogs;
    EXPECT_TRUE(m_skeleton.CheckActorIndices());
    EXPECT_TRUE(dialogs.Quiet());
    m_skeleton.AnimStates[0].m_nAIGeneralState = 1;
    m_skeleton.AnimStates[1].m_nAIGeneralState = 7;
    Group().m_aGeneralStateInfo[0].m_AIStateMapZone = InputMapZone(3, 1);
    Group().m_aGMSIS[2].m_aSEOS[1].m_aSEO.Append()->m_EscapeMapZone = InputMapZone(0, 9);
    Group().m_aSAAIS.Clear();
    EXPECT_TRUE(m_skeleton.CheckActorIndices());
    ASSERT_EQ(DialogRecorder::Texts().size(), 3u);
    EXPECT_EQ(DialogRecorder::Texts()[0], "Skeleton '': state 0 names AI state 1 of its 1; such states have none");
    EXPECT_EQ(DialogRecorder::Texts()[1], "Skeleton '': its actors name AI skeleton set 0 of its 0; they have none");
    EXPECT_EQ(DialogRecorder::Texts()[2],
              "Skeleton '': AI data name stick zone 1 of controller map 3, which it lacks; such zones are none");
    EXPECT_EQ(Group().GetGeneralStateInfo(m_skeleton.AnimStates[1].m_nAIGeneralState), nullptr);
    EXPECT_EQ(Group().GetSkelInfoSet(0), nullptr);
    f32 a0 = -1.0f, a1 = -1.0f, r0 = -1.0f, r1 = -1.0f;
    EXPECT_FALSE(Group().m_aGeneralStateInfo[0].GetThresholds(m_skeleton, a0, a1, r0, r1));
    EXPECT_EQ(r0, -1.0f);
    EXPECT_EQ(Group().m_aGeneralStateInfo[0].GetMinThreshold(m_skeleton), 0.0f);
}
