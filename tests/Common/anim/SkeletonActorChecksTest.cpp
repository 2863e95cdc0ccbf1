// The indices of a skeleton that the actors take as they stand, checked when the project loads.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Common/anim/Skeleton.h"
#include "tests/Common/base/ArchiveTestSupport.h"

namespace
{
// A chain of bones, each the child of the one before, with the anchor and reference points given.
void Chain(Skeleton& s, int nBones, int nAnchors, int nReferences)
{
    s.Destroy();
    ASSERT_TRUE(s.Bones.Allocate(nBones));
    for (int i = 0; i < nBones; ++i)
        s.Bones[i] = Bone{s16(i), s16(i - 1), -1, -1, s16(i), u16(i), Flags16(0), -1};
    ASSERT_TRUE(s.AnchorPoints.Allocate(nAnchors) && s.ReferencePoints.Allocate(nReferences));
    s.m_pSettings = new SkeletonSettings;
}

// The skeleton's first AI set, made with its AI section.
AISkeletonSetInfo& AISet(Skeleton& s)
{
    if (!s.m_pAIStateInfoGroup)
        s.m_pAIStateInfoGroup = new AIStateInfoSetGroup;
    if (s.m_pAIStateInfoGroup->m_aSAAIS.Count() == 0)
        s.m_pAIStateInfoGroup->m_aSAAIS.Resize(1);
    return s.m_pAIStateInfoGroup->m_aSAAIS[0];
}
} // namespace

// A skeleton of more bones than the actors' shared scratch holds is refused; a target point out
// of the points falls back to the first anchor point (-1 is always allowed).
TEST(SkeletonActorChecks, TheActorsIndicesAreCheckedAtLoading)
{
    ASSERT_TRUE(Skeletons.Resize(2));
    struct Row
    {
        int bones;
        s16 target;
        bool usable;
        s16 targetAfter;
        size_t reports;
    };
    const Row rows[] = {
        {64, 2, true, 2, 0},   {65, 0, false, 0, 1},  {2, 3, true, -1, 1},
        {2, -3, true, -3, 0},  {2, -4, true, -1, 1},  {2, -1, true, -1, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.bones);
        SCOPED_TRACE(row.target);
        Skeleton& s = Skeletons[1];
        Chain(s, row.bones, 3, 2);
        s.m_pSettings->m_dwTargetRefPoint = (u32(u16(row.target)) << 16) | 0x1234;
        DialogRecorder dialogs;
        Skeletons.RefuseUnusable();
        EXPECT_EQ(s.m_bRefused, !row.usable);
        EXPECT_EQ(DialogRecorder::Texts().size(), row.reports);
        if (row.usable)
            EXPECT_EQ(s.m_pSettings->m_dwTargetRefPoint, (u32(u16(row.targetAfter)) << 16) | 0x1234);
        else
            EXPECT_EQ(s.Bones.Count(), 0);
        EXPECT_FALSE(Skeletons[0].m_bRefused) << "the other skeleton stays";
    }
    Skeletons.Free();
}

// A coordinate of the skeleton that is not finite or too far out (a bone set's pose or scale, an
// anchor's or a reference point's offset, the look-at offset, a path box), as a damaged word makes
// it, would place everything built on the skeleton out of range, and a number the actors steer by
// (a transition's blend time, a stick zone, a turn curve, the AI's distances and speeds) would
// turn them into no number: the skeleton alone is refused with its report. Its settings' ranges
// are taken as they stand unless they are not numbers.
TEST(SkeletonActorChecks, NumbersOutOfReachRefuseTheSkeleton)
{
    ASSERT_TRUE(Skeletons.Resize(2));
    const struct
    {
        const char* what;
        void (*damage)(Skeleton&);
        bool usable;
    } rows[] = {
        {"sound", [](Skeleton&) {}, true},
        {"bone pose", [](Skeleton& s) { s.BoneSets[0].Poses[1].Pos.y = 6e31f; }, false},
        {"bone rotation", [](Skeleton& s) { s.BoneSets[0].Poses[0].Qrot.x = std::numeric_limits<f32>::infinity(); }, false},
        {"bone set scale", [](Skeleton& s) { s.BoneSets[0].m_vScale.z = std::numeric_limits<f32>::quiet_NaN(); }, false},
        {"anchor offset", [](Skeleton& s) { s.AnchorPoints[2].Offset.x = -2e7f; }, false},
        {"reference offset", [](Skeleton& s) { s.ReferencePoints[0].Offset.z = std::numeric_limits<f32>::quiet_NaN(); }, false},
        {"look-at offset", [](Skeleton& s) { s.vLookAtOffset.x = 1e9f; }, false},
        {"path box",
         [](Skeleton& s) {
             if (!s.m_aPathBoxSet.Allocate(1))
                 return;
             s.m_aPathBoxSet[0].m_Pose = Pose::I;
             s.m_aPathBoxSet[0].m_vSize = Vector3(1.0f, std::numeric_limits<f32>::infinity(), 1.0f);
         },
         false},
        {"opponent range", [](Skeleton& s) { s.m_pSettings->m_fOpponentRange = std::numeric_limits<f32>::quiet_NaN(); }, false},
        {"large fight band", [](Skeleton& s) { s.m_pSettings->m_fFightBandHigh = 1e20f; }, true},
        {"transition time",
         [](Skeleton& s) {
             if (s.AnimStates.Allocate(1) && s.AnimStates[0].m_aTransitions.Allocate(1))
                 s.AnimStates[0].m_aTransitions[0].m_fTransTime = std::numeric_limits<f32>::quiet_NaN();
         },
         false},
        {"stick zone size",
         [](Skeleton& s) {
             if (s.m_aControllerMaps.Allocate(1) && s.m_aControllerMaps[0].m_aZones.Allocate(1))
                 s.m_aControllerMaps[0].m_aZones[0].m_fRadiusSize = std::numeric_limits<f32>::infinity();
         },
         false},
        {"turn curve",
         [](Skeleton& s) {
             if (s.m_aControllerMaps.Allocate(1))
                 s.m_aControllerMaps[0].m_fTurnMax = -3e9f;
         },
         false},
        {"AI success distance",
         [](Skeleton& s) { AISet(s).m_fSuccessfulAnchorDistanceFromGoal = std::numeric_limits<f32>::quiet_NaN(); },
         false},
        {"AI macro-state speed", [](Skeleton& s) { AISet(s).m_MacroStateInfoSet[2].m_MacroStateInfo[5].m_fSpeedMax = 1e30f; },
         false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        Skeleton& s = Skeletons[1];
        Chain(s, 2, 3, 2);
        ASSERT_TRUE(s.SetName("Hero"));
        ASSERT_TRUE(s.BoneSets.Allocate(1) && s.BoneSets[0].Poses.Allocate(2));
        for (int i = 0; i < 2; ++i)
            s.BoneSets[0].Poses[i] = Pose(Vector3(0.0f, 0.0f, 10.0f * f32(i)), Quat::I);
        s.vLookAtOffset = Vector3::Zero;
        row.damage(s);
        DialogRecorder dialogs;
        Skeletons.RefuseUnusable();
        EXPECT_EQ(s.m_bRefused, !row.usable);
        const std::vector<std::string> expected = {"Skeleton 'Hero' refused: a number not finite or too far out"};
        EXPECT_EQ(DialogRecorder::Texts(), row.usable ? std::vector<std::string>() : expected);
        EXPECT_FALSE(Skeletons[0].m_bRefused) << "the other skeleton stays";
    }
    Skeletons.Free();
}
