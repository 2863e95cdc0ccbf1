// The sample data's animation project as the program loads it at start-up: its character's skeleton
// with its state 0 "stand", and the looping idle animation found through the skeleton's own tree in
// the sample pack.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "Common/actor/ComponentInput.h"
#include "Common/actor/ComponentSlideBlend.h"
#include "Common/actor/ComponentTurn.h"
#include "Common/actor/ComponentWater.h"
#include "Common/actor/MovementMode.h"
#include "Common/anim/Animation.h"
#include "Common/anim/DOFcompositor.h"
#include "Common/anim/Skeleton.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/resource/TimeBar.h"
#include "Common/scene/Entity.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/geometry/ModelFileTestSupport.h"
#include "tests/support/SampleDataEngine.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleCameraRig.h"
#include "tools/sampledata/SampleCharacter.h"
#include "tools/sampledata/SampleTimeBar.h"

namespace
{
class SampleAnimProjectLoad : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Engine.Start(SampleDataFolder().c_str()));
    }
    void TearDown() override { m_Engine.Stop(m_hNoScene); }

    SampleDataEngine m_Engine;
    Handle<Scene> m_hNoScene;
};
}

TEST_F(SampleAnimProjectLoad, TheSkeletonAndItsIdleAnimationLoad)
{
    DialogRecorder dialogs;
    Skeletons.Init();
    ASSERT_TRUE(Skeletons.LoadAnimProject(nullptr));
    EXPECT_TRUE(dialogs.Quiet());
    ASSERT_EQ(Skeletons.Count(), SampleAnimProject::kSkeletons); // the character's, then the menu icons'
    const Skeleton& s = Skeletons[0];
    EXPECT_STREQ(s.GetName(), SampleAnimProject::kSkeletonName);
    EXPECT_EQ(Skeletons.FindSkeletonWithClassID(SampleAnimProject::kClassID), 0);
    EXPECT_EQ(s.Bones.Count(), SampleAnimProject::kBones);
    EXPECT_EQ(s.BoneSets[0].Poses.Count(), SampleAnimProject::kBones);
    Vector3 offset;
    EXPECT_EQ(s.GetRefPoint(-1, offset), 1);
    ASSERT_EQ(s.Animations.Count(), SampleAnimProject::kAnimations);
    // The root's rest pose stands the bones' y up the world's z, at the hips: the character's
    // centre height above the base, where the movement modes take it. The feet, below it on the
    // ground, drop the character's shadow.
    Matrix3 root = Matrix3::I;
    root.SetRotation(s.BoneSets[0].Poses[0].Qrot);
    const Vector3 up = root.TransformVector(Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(up.z, 1.0f, 1e-6f);
    EXPECT_EQ((s.BoneSets[0].Poses[0].Pos - SampleAnimProject::kRootAt).Length(), 0.0f);
    EXPECT_EQ(SampleAnimProject::kRootAt.z, 100.0f) << "the default centre height";
    const int feet = SampleAnimProject::kFeetBone;
    EXPECT_EQ(s.Bones[feet].Parent, SampleAnimProject::kRootBone);
    EXPECT_NEAR((root.TransformVector(s.BoneSets[0].Poses[feet].Pos) + SampleAnimProject::kRootAt).z, 0.0f, 1e-4f);
    EXPECT_TRUE(s.Bones[feet].mFlags.TestFlags(Entity::BONE_DROP_SHADOW));
    EXPECT_EQ(s.AnchorPoints[SampleAnimProject::kFeetAnchor].mBone, feet);
    ASSERT_EQ(s.AnimStates.Count(), SampleAnimProject::kStates);
    ASSERT_NE(s.m_pSettings, nullptr);
    EXPECT_EQ(s.m_pSettings->m_nInitialState, SampleAnimProject::kStandState);

    ResourcePtr<Animation> idle(s.Animations[0]);
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->mDuration, SampleAnimProject::kIdleDuration);
    EXPECT_TRUE(idle->TestFlags(Animation::Loops));
    EXPECT_EQ(idle->GetSkeleton(), &s);
    // The body sways out to its angle at half the loop and back.
    ASSERT_EQ(idle->nTrack, 1);
    const Track* pSway = &idle->pTracks[0];
    EXPECT_EQ(pSway->m_nTarget, u32(SampleAnimProject::kSwayBone));
    EXPECT_EQ(pSway->m_nType, DOFKind::kRotation);
    EXPECT_NEAR(pSway->GetQuat(0.5f * SampleAnimProject::kIdleDuration).z, std::sin(0.5f * SampleAnimProject::kSwayAngle), 1e-6f);
    EXPECT_NEAR(pSway->GetQuat(SampleAnimProject::kIdleDuration).w, 1.0f, 1e-6f);
    ASSERT_EQ(idle->m_apEvent.Count(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(idle->m_apEvent[i]->ClassID(), EventClassID::kAnchor);
        EXPECT_EQ(idle->m_apEvent[i]->m_fTime, SampleAnimProject::kAnchorTimes[i]);
        const auto& anchor = static_cast<const AnchorEvent&>(*idle->m_apEvent[i]);
        EXPECT_EQ(anchor.m_nAnchor, u32(SampleAnimProject::kFeetAnchor));
        EXPECT_EQ(anchor.m_AnchorFlags.m_dwFlags, BaseAnchorEvent::AnchorStart | BaseAnchorEvent::AnchorEnd)
            << "a transition point that may be entered";
    }
}

// The character's call-and-response set: the leader's call and the companion's answer to a Goto
// object order, then, last, the companion's arrival response, each naming its bar in the pack's
// time-bar folder, which loads.
TEST_F(SampleAnimProjectLoad, TheCharactersResponsesNameTheirTimeBars)
{
    DialogRecorder dialogs;
    Skeletons.Init();
    ASSERT_TRUE(Skeletons.LoadAnimProject(nullptr));
    EXPECT_TRUE(dialogs.Quiet());
    ASSERT_EQ(Skeletons[0].m_aCallAndResponseSet.Count(), 1);
    const CallAndResponseSet& set = Skeletons[0].m_aCallAndResponseSet[0];
    const struct
    {
        int type;
        const char* bar;
    } items[] = {{GOTO_OBJECT_ORDER, "call.tmb"}, {GOTO_OBJECT_ORDER, "answer.tmb"},
                 {GOTO_ORDER_SUCCESS_RESPONSE, "arrive.tmb"}};
    ASSERT_EQ(set.m_aItems.Count(), int(std::size(items)));
    for (int i = 0; i < set.m_aItems.Count(); ++i)
    {
        const CallAndResponseItem& item = *set.m_aItems[i];
        EXPECT_EQ(item.m_iType, items[i].type) << i;
        EXPECT_EQ(item.m_iTimeBarType, SampleTimeBar::kResponseType) << i;
        EXPECT_EQ(item.m_Params.m_fMaxDistance, SampleAnimProject::kResponseReach) << i;
        ASSERT_EQ(item.m_aTimeBars.Count(), 1) << i;
        const ResourceHandle& bar = item.m_aTimeBars[0]->m_hResource;
        ASSERT_TRUE(bar.IsValid()) << i;
        EXPECT_STREQ(bar->m_pszName, items[i].bar);
        ResourcePtr<TimeBar> loaded(bar);
        ASSERT_TRUE(loaded) << items[i].bar;
        EXPECT_EQ(loaded->TimeBarType(), SampleTimeBar::kResponseType);
    }
}

// The eight states play their animations for attribute 0, which every actor has, and lead into one
// another in the order their indices say, each transition decided by the components of its target:
// entering "run" asks the stick in controller map 0's full ring, then turns the run as little as
// it must for a path test of the stride; entering "jump" asks a press of the jump button,
// launches the character and tests the way; "flight" carries the flight on while the way ahead is
// clear; "land" finds the floor below; "attack" and "block" ask a press of the AI's fight
// commands; "slide" slides over the surface, steered by the same map, from another state only
// onto a leaning surface and on only while the contact leans; "run" refuses a centre in a float
// volume, and "wade" (tried before it) floats a stride whose contact falls in one, steered by the
// stick in the run's zone. "stand" and "run" steer by that map
// (an upright mode), "flight" by it too (a ballistic mode); the map's second zone is its ring's
// forward half.
TEST_F(SampleAnimProjectLoad, TheStatesRunAndJumpUnderThePad)
{
    using namespace SampleAnimProject;
    DialogRecorder dialogs;
    Skeletons.Init();
    ASSERT_TRUE(Skeletons.LoadAnimProject(nullptr));
    EXPECT_TRUE(dialogs.Quiet());
    const Skeleton& s = Skeletons[0];
    using namespace ComponentClassID;
    const struct
    {
        int state;
        short anim;
        std::vector<std::pair<int, bool>> transitions; // target, at the same anchor event
        std::vector<u32> components;                    // the classes of the components, in order
    } rows[] = {
        {kStandState,
         kIdleAnim,
         {{kJumpState, false},
          {kRunState, false},
          {kAttackState, false},
          {kBlockState, false},
          {kWadeState, false},
          {kWalkState, false},
          {kTurnState, false},
          {kStandState, true}},
         {}},
        {kRunState,
         kRunAnim,
         {{kJumpState, false},
          {kAttackState, false},
          {kBlockState, false},
          {kSlideState, false},
          {kWadeState, false},
          {kRunState, true},
          {kWalkState, false},
          {kTurnState, false},
          {kStandState, false}},
         {kWater, kInputZone, kArcCutbackArray, kPath}},
        {kJumpState, kJumpAnim, {{kFlightState, false}, {kLandState, false}}, {kInputButton, kCompressBlend, kPath}},
        {kFlightState, kFlightAnim, {{kFlightState, true}, {kLandState, false}}, {kBallisticBlend, kPath}},
        {kLandState, kLandAnim, {{kStandState, false}}, {kWarpRayHit, kPath}},
        {kAttackState, kAttackAnim, {{kStandState, false}}, {kInputButton}},
        {kBlockState, kBlockAnim, {{kStandState, false}}, {kInputButton}},
        {kSlideState, kIdleAnim, {{kSlideState, true}, {kRunState, false}, {kStandState, false}}, {kHorizontal, kSlideBlend, kHorizontal}},
        {kWadeState,
         kRunAnim,
         {{kJumpState, false}, {kWadeState, true}, {kHopState, false}, {kLandState, false}},
         {kInputZone, kArcCutbackArray, kFloat}},
        {kHopState, kJumpAnim, {{kFlightState, false}, {kLandState, false}}, {kInputZone, kCompressBlend, kPath}},
        {kWalkState,
         kWalkAnim,
         {{kJumpState, false}, {kRunState, false}, {kWalkState, true}, {kTurnState, false}, {kStandState, false}},
         {kWater, kInputZone, kArcCutbackArray, kPath}},
        {kTurnState,
         kTurnAnim,
         {{kJumpState, false}, {kRunState, false}, {kWalkState, false}, {kTurnState, true}, {kStandState, false}},
         {kInputZone}},
    };
    for (const auto& row : rows)
    {
        const AnimState& state = s.AnimStates[row.state];
        ASSERT_EQ(state.m_aAttribAnims.Count(), 1) << row.state;
        EXPECT_TRUE(state.m_aAttribAnims[0].Attributes.TestIdx(0));
        EXPECT_EQ(state.m_aAttribAnims[0].m_nAnim, row.anim);
        ASSERT_EQ(state.m_aTransitions.Count(), int(row.transitions.size())) << row.state;
        for (int i = 0; i < state.m_aTransitions.Count(); ++i)
        {
            const AnimStateTransition& t = state.m_aTransitions[i];
            EXPECT_EQ(t.m_nTargetState, row.transitions[size_t(i)].first) << row.state << " " << i;
            EXPECT_EQ(t.m_Flags.m_dwFlags & AnimStateTransition::kSameAnchorEvent,
                      row.transitions[size_t(i)].second ? AnimStateTransition::kSameAnchorEvent : 0u);
            EXPECT_EQ(t.m_Anchors.m_dwFlags, AnimStateTransition::kAllAnchors);
            EXPECT_EQ(t.m_fTransTime, kAnchorWindow);
        }
        ASSERT_EQ(state.m_apComponents.Count(), int(row.components.size())) << row.state;
        for (int i = 0; i < state.m_apComponents.Count(); ++i)
        {
            EXPECT_EQ(state.m_apComponents[i]->DynamicClass()->m_dwID, row.components[size_t(i)]) << row.state;
        }
    }
    const auto& wadeTurns = static_cast<const ComponentArcCutbackArray&>(*s.AnimStates[kWadeState].m_apComponents[1]);
    EXPECT_EQ(wadeTurns.m_Flags.m_dwFlags, u32(Component::ALL & ~Component::OTHER_STATE)) << "turns only going on";
    ASSERT_EQ(wadeTurns.m_aItems.Count(), kWadeTurns);
    for (int i = 0; i < kWadeTurns; ++i)
    {
        const Vector3& angles = wadeTurns.m_aItems[i].m_vAngles;
        EXPECT_TRUE(angles.x == 0.0f && angles.y == 0.0f && angles.z == kRunTurns[i]) << i;
    }
    // The run's turns: kRunTurns, then the fine turns between them, each direction to the nearest
    // fine turn once.
    const auto& runTurns = static_cast<const ComponentArcCutbackArray&>(*s.AnimStates[kRunState].m_apComponents[2]);
    ASSERT_EQ(runTurns.m_aItems.Count(), 2 * kFineTurnsPerHalf);
    std::set<long> directions;
    for (int i = 0; i < runTurns.m_aItems.Count(); ++i)
    {
        const float yaw = runTurns.m_aItems[i].m_vAngles.z;
        if (i < int(std::size(kRunTurns)))
        {
            EXPECT_EQ(yaw, kRunTurns[i]) << i;
        }
        directions.insert(std::lround(yaw / kFineTurn));
    }
    EXPECT_EQ(directions.size(), std::size_t(2 * kFineTurnsPerHalf));
    const auto& dry = static_cast<const ComponentWater&>(*s.AnimStates[kRunState].m_apComponents[0]);
    EXPECT_EQ(dry.m_WaterFlags.m_dwFlags, VBOX_FLOAT) << "a centre in a float volume refused";
    EXPECT_EQ(dry.m_Flags.m_dwFlags, u32(Component::ALL & ~Component::OTHER_STATE)) << "only for a run going on";
    for (const auto& [state, iZone] : {std::pair{kRunState, kRunZone}, std::pair{kWadeState, kRunZone},
                                       std::pair{kWalkState, kWalkZone}, std::pair{kTurnState, kTurnZone}})
    {
        const auto& zone = static_cast<const ComponentInputZone&>(
            *s.AnimStates[state].m_apComponents[state == kRunState || state == kWalkState ? 1 : 0]);
        EXPECT_EQ(zone.m_MapZone.m_iMap, kControllerMap);
        EXPECT_EQ(zone.m_MapZone.m_iZone, iZone) << state;
    }
    const auto& slide = static_cast<const ComponentSlideBlend&>(*s.AnimStates[kSlideState].m_apComponents[1]);
    EXPECT_EQ(slide.m_cControllerMap, kControllerMap);
    const auto& staying = static_cast<const ComponentHorizontal&>(*s.AnimStates[kSlideState].m_apComponents[0]);
    const auto& entering = static_cast<const ComponentHorizontal&>(*s.AnimStates[kSlideState].m_apComponents[2]);
    EXPECT_EQ(staying.m_SlopeFlags.m_dwFlags, ComponentHorizontal::TEST_CURRENT);
    EXPECT_EQ(staying.m_Flags.m_dwFlags, Component::FIRST_SEGMENT | Component::SAME_STATE);
    EXPECT_EQ(entering.m_SlopeFlags.m_dwFlags, ComponentHorizontal::TEST_NEXT);
    EXPECT_EQ(entering.m_Flags.m_dwFlags, Component::FIRST_SEGMENT | Component::OTHER_STATE);
    EXPECT_EQ(entering.m_fMinSlope, kSlideLeastSlope);
    const auto& press = static_cast<const ComponentInputButton&>(*s.AnimStates[kJumpState].m_apComponents[0]);
    EXPECT_EQ(press.m_dwPressButtons.m_dwFlags, kJumpButton);
    for (const auto& [state, bit] : {std::pair{kAttackState, kAttackCommandBit}, std::pair{kBlockState, kBlockCommandBit}})
    {
        const auto& command = static_cast<const ComponentInputButton&>(*s.AnimStates[state].m_apComponents[0]);
        EXPECT_EQ(command.m_dwPressButtons.m_dwFlags, 1u << bit) << state;
    }
    ASSERT_NE(s.AnimStates[kFlightState].m_pMovementMode, nullptr);
    EXPECT_EQ(s.AnimStates[kFlightState].m_pMovementMode->DynamicClass(), CLASSOF(MovementModeBallistic));
    const MovementMode* pMode = s.AnimStates[kRunState].m_pMovementMode;
    ASSERT_NE(pMode, nullptr);
    EXPECT_EQ(pMode->DynamicClass(), CLASSOF(MovementModeUpright));
    EXPECT_EQ(static_cast<const MovementModeUpright*>(pMode)->m_iControllerMap, kControllerMap);
    const MovementMode* pStandMode = s.AnimStates[kStandState].m_pMovementMode;
    ASSERT_NE(pStandMode, nullptr);
    EXPECT_EQ(pStandMode->DynamicClass(), CLASSOF(MovementModeUpright));
    EXPECT_EQ(static_cast<const MovementModeUpright*>(pStandMode)->m_iControllerMap, kControllerMap);
    ASSERT_EQ(s.m_aControllerMaps.Count(), 1);
    // The run: a full ring at the rim and its forward half, wrapping; the walk: the ring inside it,
    // ahead; the turn on the spot: the same ring, to the sides and behind.
    const struct
    {
        signed char zone;
        float angle0, angle1, radius0, radius1;
    } zones[] = {{kRunZone, 0.0f, 1.0f, kRunZoneRadius, 1.0f},
                 {kForwardZone, 0.75f, 0.25f, kRunZoneRadius, 1.0f},
                 {kWalkZone, 1.0f - kAheadTurn, kAheadTurn, kWalkZoneRadius, kRunZoneRadius},
                 {kTurnZone, kAheadTurn, 1.0f - kAheadTurn, kWalkZoneRadius, kRunZoneRadius}};
    for (const auto& z : zones)
    {
        float angle0 = -1, angle1 = -1, radius0 = -1, radius1 = -1;
        s.m_aControllerMaps[0].GetZoneLimits(z.zone, angle0, angle1, radius0, radius1);
        EXPECT_FLOAT_EQ(angle0, z.angle0) << int(z.zone);
        EXPECT_FLOAT_EQ(angle1, z.angle1) << int(z.zone);
        EXPECT_FLOAT_EQ(radius0, z.radius0) << int(z.zone);
        EXPECT_FLOAT_EQ(radius1, z.radius1) << int(z.zone);
    }
}

// "run" loops with the root (at the hips) moving forward (-y) at the run speed; the take-off
// ("jump") plays once, the root crouching and back up by its transition point; the flight loops
// over one anchor event with its rising and falling blend animations; the landing dips the root
// and brings it back up by its transition point.
TEST_F(SampleAnimProjectLoad, TheRunMovesTheRootForwardAndTheJumpTakesOffFliesAndLands)
{
    using namespace SampleAnimProject;
    Skeletons.Init();
    ASSERT_TRUE(Skeletons.LoadAnimProject(nullptr));
    const Skeleton& s = Skeletons[0];
    ResourcePtr<Animation> run(s.Animations[kRunAnim]);
    ResourcePtr<Animation> jump(s.Animations[kJumpAnim]);
    ResourcePtr<Animation> flight(s.Animations[kFlightAnim]);
    ResourcePtr<Animation> land(s.Animations[kLandAnim]);
    ASSERT_TRUE(run && jump && flight && land);
    EXPECT_TRUE(run->TestFlags(Animation::Loops));
    EXPECT_FALSE(jump->TestFlags(Animation::Loops));
    EXPECT_TRUE(flight->TestFlags(Animation::Loops));
    EXPECT_FALSE(land->TestFlags(Animation::Loops));
    EXPECT_EQ(run->mDuration, kRunDuration);
    EXPECT_EQ(jump->mDuration, kTakeOffDuration);
    EXPECT_EQ(flight->mDuration, kFlightPeriod);
    EXPECT_EQ(land->mDuration, kLandDuration);
    EXPECT_EQ(flight->BlendAnims[0], kRiseAnim);
    EXPECT_EQ(flight->BlendAnims[1], kFallAnim);
    const Vector3 stride = run->mPoseDelta.Pos;
    EXPECT_TRUE(stride.x == 0.0f && stride.z == 0.0f && std::fabs(stride.y + kRunSpeed * kRunDuration) < 1e-3f);
    ASSERT_EQ(run->nTrack, 1);
    ASSERT_EQ(jump->nTrack, 1);
    ASSERT_EQ(land->nTrack, 1);
    for (const float t : {0.0f, 0.25f, 0.5f})
    {
        EXPECT_NEAR(run->pTracks[0].GetVector3(t).y, -kRunSpeed * t, 1e-3f) << t;
        EXPECT_NEAR(run->pTracks[0].GetVector3(t).z, kCentreHeight, 1e-3f) << t;
    }
    EXPECT_NEAR(jump->pTracks[0].GetVector3(0.5f * kTakeOff).z, kCentreHeight - kCrouch, 1e-3f);
    EXPECT_NEAR(jump->pTracks[0].GetVector3(kTakeOff).z, kCentreHeight, 1e-3f);
    EXPECT_NEAR(land->pTracks[0].GetVector3(0.4f * kLandDone).z, kCentreHeight - kLandDip, 1e-3f);
    EXPECT_NEAR(land->pTracks[0].GetVector3(kLandDone).z, kCentreHeight, 1e-3f);

    // Run: a transition point at the start of each stride. Take-off and landing: entered at their
    // start, left at their transition points; the flight: one transition point, its loop. Each
    // event holds where the animation has the feet at its time (on the ground below the root),
    // about which a turn taken there pivots.
    const u32 kPoint = BaseAnchorEvent::AnchorStart | BaseAnchorEvent::AnchorEnd;
    const struct
    {
        const Animation* anim;
        int event;
        float time;
        u32 flags;
    } events[] = {{run.Get(), 0, 0.0f, kPoint},
                  {jump.Get(), 0, 0.0f, BaseAnchorEvent::AnchorStart},
                  {jump.Get(), 1, kTakeOff, kPoint},
                  {flight.Get(), 0, 0.0f, kPoint},
                  {land.Get(), 0, 0.0f, BaseAnchorEvent::AnchorStart},
                  {land.Get(), 1, kLandDone, kPoint}};
    ASSERT_EQ(run->m_apEvent.Count(), 1);
    ASSERT_EQ(jump->m_apEvent.Count(), 2);
    ASSERT_EQ(flight->m_apEvent.Count(), 1);
    ASSERT_EQ(land->m_apEvent.Count(), 2);
    for (const auto& row : events)
    {
        const auto& e = static_cast<const AnchorEvent&>(*row.anim->m_apEvent[row.event]);
        EXPECT_EQ(e.m_fTime, row.time) << row.event;
        EXPECT_EQ(e.m_nAnchor, u32(kFeetAnchor)) << row.event;
        EXPECT_EQ(e.m_AnchorFlags.m_dwFlags, row.flags) << row.event;
        EXPECT_LT((e.m_vA - (row.anim->pTracks[0].GetVector3(row.time) - kRootAt)).Length(), 1e-3f) << row.event;
    }
}

// The third skeleton is the camera's (two bones); each animation a state of the character plays
// names its camera animation there, which puts the look-at point above the character's feet, the
// eye the zoom back (its bone's y negated) and gives the field of view.
TEST_F(SampleAnimProjectLoad, EveryAnimationTheStatesPlayHasItsCameraAnimation)
{
    DialogRecorder dialogs;
    Skeletons.Init();
    ASSERT_TRUE(Skeletons.LoadAnimProject(nullptr));
    EXPECT_EQ(Skeletons.FindSkeletonWithClassID(SampleCameraRig::kClassID), SampleCameraRig::kSkeleton);
    const Skeleton& camera = Skeletons[SampleCameraRig::kSkeleton];
    EXPECT_STREQ(camera.GetName(), SampleCameraRig::kSkeletonName);
    EXPECT_EQ(camera.Bones.Count(), SampleCameraRig::kBones);
    const Skeleton& s = Skeletons[0];
    int played = 0;
    for (int i = 0; i < s.AnimStates.Count(); ++i)
        for (int a = 0; a < s.AnimStates[i].m_aAttribAnims.Count(); ++a, ++played)
        {
            ResourcePtr<Animation> anim(s.Animations[s.AnimStates[i].m_aAttribAnims[a].m_nAnim]);
            ASSERT_TRUE(anim);
            int nSkeleton = -1;
            const int nCamera = anim->FindAssociatedCameraAnim(&nSkeleton);
            ASSERT_EQ(nSkeleton, SampleCameraRig::kSkeleton) << "state " << i;
            ASSERT_GE(nCamera, 0);
            ResourcePtr<Animation> shot(camera.Animations[nCamera]);
            ASSERT_TRUE(shot);
            Vector3 lookAt = Vector3::Zero, eye = Vector3::Zero;
            f32 fov = 0.0f;
            DOFdescriptor dofs[] = {{&lookAt, 0, DOFKind::kPosition}, {&eye, 1, DOFKind::kPosition},
                                    {&fov, 0, DOFKind::kCameraFloat}};
            DOFcompositor dof{Flags(0), dofs, 3, 0.5f, 1.0f};
            shot->CompositeDOF(dof);
            EXPECT_EQ(lookAt.z, SampleCameraRig::kLookAtHeight);
            EXPECT_EQ(eye.y, -SampleCameraRig::kZoom);
            EXPECT_EQ(fov, SampleCameraRig::kFOV);
        }
    EXPECT_GE(played, 3);
    EXPECT_TRUE(dialogs.Quiet());
}

// The skeleton's one mesh set hangs the character's model on the root at every level; the model
// is skinned, every vertex moved by exactly one group of the stream, with a bound per bone and one
// appearance of one colour.
TEST_F(SampleAnimProjectLoad, TheCharactersSkinnedModelLoadsThroughTheSkeletonsMeshTree)
{
    DialogRecorder dialogs;
    Skeletons.Init();
    ASSERT_TRUE(Skeletons.LoadAnimProject(nullptr));
    const Skeleton& s = Skeletons[0];
    ASSERT_EQ(s.MeshSets.Count(), 1);
    ASSERT_EQ(s.MeshSets[0].MeshDescriptors.Count(), 1);
    const MeshDescriptor& desc = s.MeshSets[0].MeshDescriptors[0];
    EXPECT_EQ(desc.mBone, 0);
    const GeometryModel* pModel = GeometryModel::Lock(desc.ahGeometryModel[0]);
    ASSERT_NE(pModel, nullptr);
    for (const ResourceHandle& h : desc.ahGeometryModel)
        EXPECT_EQ(GeometryModel::Lock(h), pModel);
    EXPECT_TRUE(dialogs.Quiet());

    const int nVertices = pModel->Vertices.Count();
    ASSERT_EQ(nVertices, SampleCharacter::kBoxes * SampleCharacter::kVerticesPerBox);
    std::vector<int> listed(size_t(nVertices), 0);
    const OneAllocArray<u16>& stream = pModel->SkinStream;
    ASSERT_GE(stream.Count(), 2);
    EXPECT_EQ(stream[0], 0);
    EXPECT_EQ(stream[1], SampleCharacter::kBoxes - 1);
    int p = 2;
    for (int b = stream[0]; b <= stream[1]; ++b)
        for (int g = 0, groups = stream[p++]; g < groups; ++g)
        {
            const int n = stream[p + 1];
            p += 2;
            for (int i = 0; i < n; ++i, ++p)
            {
                ++listed[stream[p]];
                EXPECT_EQ(pModel->VertexBones[stream[p]], b);
            }
        }
    EXPECT_EQ(listed, std::vector<int>(size_t(nVertices), 1));

    ASSERT_EQ(pModel->GeometryBounds.Count(), SampleCharacter::kBoxes);
    for (int b = 0; b < SampleCharacter::kBoxes; ++b)
        EXPECT_EQ(pModel->GeometryBounds[b].m_dwBone, u32(b));
    ASSERT_EQ(pModel->GMAppearances.Count(), 1);
    ASSERT_EQ(pModel->GMAppearances[0].GMRenderStates.Count(), 1);
    const GMRenderState& state = pModel->GMAppearances[0].GMRenderStates[0];
    EXPECT_EQ(state.m_nFaceCount, pModel->MeshFaces.Count());
    EXPECT_EQ(state.m_aColours.Count(), 1);
    EXPECT_EQ(state.m_MaterialState.m_nMatCount, 1);
    // Its own material, whose texture shows a face and a chest on the fronts of the head and the
    // body (+z, the way the character faces) and cloth everywhere else: the back shows none of it.
    EXPECT_STREQ(state.m_MaterialState.GetMaterial(0)->m_pszName, SampleCharacter::kMaterialName);
    int fronts = 0;
    for (int i = 0; i < pModel->MeshFaces.Count(); ++i)
    {
        const MeshFace& f = pModel->MeshFaces[i];
        const Vector3& a = pModel->Vertices[f.m_anVertex[0]];
        const Vector3 normal =
            (pModel->Vertices[f.m_anVertex[1]] - a).CrossProduct(pModel->Vertices[f.m_anVertex[2]] - a).GetNormalised();
        bool onCloth = true;
        for (const u16 t : f.m_anTexCoord)
            onCloth = onCloth && pModel->TexCoords[t].x <= 0.5f;
        fronts += !onCloth;
        EXPECT_TRUE(onCloth || normal.z > 0.99f) << "only a front shows the face or the chest";
    }
    EXPECT_EQ(fronts, 4) << "the head's and the body's fronts, two triangles each";
}

// One flipped byte of the model's stored bytes: the sign-and-exponent byte of a vertex's x
// (-20). A flip that leaves a position a model can have loads; one that throws the vertex out
// of reach or makes it not a number refuses the model with a message.
TEST_F(SampleAnimProjectLoad, AFlippedCoordinateByteOfTheModelIsRefusedWhenItLeavesReach)
{
    Skeletons.Init();
    ASSERT_TRUE(Skeletons.LoadAnimProject(nullptr));
    GeometryModel* pModel = const_cast<GeometryModel*>(
        GeometryModel::Lock(Skeletons[0].MeshSets[0].MeshDescriptors[0].ahGeometryModel[0]));
    ASSERT_NE(pModel, nullptr);
    const Bytes stored = modelfile::Write(*pModel);
    constexpr size_t kByte = 915; // vertex 14's x, its top byte
    f32 x = 0.0f;
    std::memcpy(&x, &stored[kByte - 3], sizeof x);
    ASSERT_EQ(x, -20.0f);
    const struct
    {
        u8 flip;
        bool bLoads;
    } rows[] = {{0x01, true}, {0x80, true}, {0x10, false}, {0x20, false}, {0x3E, false}};
    for (const auto& row : rows)
    {
        Bytes bytes = stored;
        bytes[kByte] ^= row.flip;
        DialogRecorder dialogs;
        GeometryModel m;
        EXPECT_EQ(modelfile::Read(bytes, m), row.bLoads) << int(row.flip);
        EXPECT_EQ(dialogs.Saw("Bad coordinate (not finite or too far out) in GeometryModel::Serialize()"), !row.bLoads)
            << int(row.flip);
    }
}
