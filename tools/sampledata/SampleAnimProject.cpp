#include "tools/sampledata/SampleAnimProject.h"

#include <algorithm>
#include <initializer_list>

#include "Common/actor/ComponentInput.h"
#include "Common/actor/MovementMode.h"
#include "Common/anim/AIRecords.h"
#include "Common/anim/Animation.h"
#include "Common/anim/DOFcompositor.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/Entity.h"
#include "tools/sampledata/SampleCameraRig.h"
#include "tools/sampledata/SampleCharacter.h"
#include "tools/sampledata/SampleMenu.h"

namespace
{
constexpr u32 kAnimationClass = 8006;
constexpr u32 kGeometryModelClass = 8005;
constexpr u32 kCommonRoot = 0x800;
constexpr u32 kAnimTreeFlags = 0x30C; // the skeleton's private animation tree

// The typed trees the skeleton's own trees lie below.
bool MakeTypedTrees()
{
    for (const auto& [dwClass, pszFolder] : {std::pair{kAnimationClass, DataPaths::szAnimationResourceRelativePath},
                                            std::pair{kGeometryModelClass, DataPaths::szMeshResourceRelativePath}})
        if (!G_ResourceDirectory.GetResourceTree(dwClass) && !G_ResourceDirectory.NewResourceTree(dwClass, pszFolder, kCommonRoot))
            return false;
    return true;
}

// The skeleton's y (up its bones) turned to the world's z: the root's rest rotation, so that an
// actor of the skeleton stands upright facing its heading.
const Quat kStandUp(-0.70710678f, 0.0f, 0.0f, 0.70710678f);

// The root at the hips, the character's centre height above its base; the body from the hips
// up (its bone at the root); the head above the body; the feet on the ground below the root,
// which drop the character's shadow. Each its own mirror.
void AddBones(Skeleton& s)
{
    using namespace SampleAnimProject;
    s.Bones.Allocate(kBones);
    s.BoneSets.Allocate(1);
    s.BoneSets[0].Poses.Allocate(kBones);
    const Flags16 animated(Bone::PositionAnimated | Bone::RotationAnimated);
    //                 index parent child sibling mirror depth
    s.Bones[kRootBone] = Bone{kRootBone, -1, kBodyBone, -1, kRootBone, 0, animated, -1};
    s.Bones[kBodyBone] = Bone{kBodyBone, kRootBone, kHeadBone, kFeetBone, kBodyBone, 1, animated, -1};
    s.Bones[kHeadBone] = Bone{kHeadBone, kBodyBone, -1, -1, kHeadBone, 2, animated, -1};
    s.Bones[kFeetBone] = Bone{kFeetBone, kRootBone, -1, -1, kFeetBone, 1, Flags16(Entity::BONE_DROP_SHADOW), -1};
    s.BoneSets[0].Poses[kRootBone] = Pose(kRootAt, kStandUp);
    s.BoneSets[0].Poses[kBodyBone] = Pose::I;
    s.BoneSets[0].Poses[kHeadBone] = Pose(Vector3(0.0f, kBodyLength, 0.0f), Quat::I);
    s.BoneSets[0].Poses[kFeetBone] = Pose(Vector3(0.0f, -kCentreHeight, 0.0f), Quat::I);
}

// A transition into target at every anchor; into the state itself at the same anchor event
// (a midblend at each transition point).
AnimStateTransition To(int target, bool bSameAnchorEvent = false)
{
    AnimStateTransition t;
    t.m_Flags = Flags(bSameAnchorEvent ? AnimStateTransition::kSameAnchorEvent : 0u);
    t.m_Anchors = Flags16(AnimStateTransition::kAllAnchors);
    t.m_nTargetState = s16(target);
    t.m_fTransTime = SampleAnimProject::kAnchorWindow;
    return t;
}

// A state playing anim for attribute 0 (every actor has it), with its transitions in order and
// the one component that decides whether a transition into it is taken (none: always).
bool AddState(AnimState& state, short anim, std::initializer_list<AnimStateTransition> transitions,
              Component* pEntry)
{
    const int nComponents = pEntry ? 1 : 0;
    if (!state.m_aAttribAnims.Allocate(1) || !state.m_aTransitions.Allocate(int(transitions.size())) ||
        (nComponents && !state.m_apComponents.Allocate(nComponents)))
    {
        delete pEntry;
        return false;
    }
    state.m_aAttribAnims[0].Attributes.SetIdx(0);
    state.m_aAttribAnims[0].m_nAnim = anim;
    int i = 0;
    for (const AnimStateTransition& t : transitions)
        state.m_aTransitions[i++] = t;
    if (pEntry)
        state.m_apComponents[0] = pEntry;
    return true;
}

// The terrain search's half width (that of a mode without a tuning item).
constexpr f32 kSearchWidth = 25.0f;

// Entering "run": the stick in the run zone.
Component* StickInRunZone()
{
    auto* pZone = new ComponentInputZone;
    pZone->m_MapZone = InputMapZone(SampleAnimProject::kControllerMap, SampleAnimProject::kRunZone);
    return pZone;
}

// Entering "jump": a press of the jump button, used once.
Component* JumpPressed()
{
    auto* pButton = new ComponentInputButton;
    pButton->m_dwPressButtons = Flags(SampleAnimProject::kJumpButton);
    return pButton;
}

// The stick map "run" steers by: zone 1 a full ring from half way out, turning at up to
// kTurnRate with the stick to a side.
bool AddControllerMap(Skeleton& s)
{
    if (!s.m_aControllerMaps.Allocate(1))
        return false;
    ControllerMap& map = s.m_aControllerMaps[SampleAnimProject::kControllerMap];
    if (!map.m_aZones.Allocate(1))
        return false;
    ControllerMap::Zone& ring = map.m_aZones[SampleAnimProject::kRunZone - 1];
    ring.m_fAngle = 0.0f;
    ring.m_fAngleSize = 1.0f;
    ring.m_fRadius = SampleAnimProject::kRunZoneRadius;
    ring.m_fRadiusSize = 1.0f - SampleAnimProject::kRunZoneRadius;
    map.m_fTurnMax = SampleAnimProject::kTurnRate;
    return true;
}

// The follow camera stays level behind the runner: the run's tuning item holds its pitch at 0
// between the same limits, over open floor and at the walls alike. Its terrain search is as wide
// as that of a mode without an item.
MovementMode* RunMode(Skeleton& s)
{
    s.m_pMMInfo = new MMInfo;
    auto* pItem = new MMItemUpright;
    pItem->m_fPitchMin = pItem->m_fPitchMax = pItem->m_fPitchMid = 0.0f;
    pItem->m_fSearchWidth = kSearchWidth;
    if (!s.m_pMMInfo->m_apItems.Allocate(1))
    {
        delete pItem;
        return nullptr;
    }
    s.m_pMMInfo->m_apItems[0] = pItem;
    auto* pRunMode = new MovementModeUpright;
    pRunMode->m_iControllerMap = SampleAnimProject::kControllerMap;
    pRunMode->m_iMMItem = 0;
    return pRunMode;
}

// How the AI drives the character: "stand" is the stationary macro state and the jump counts as
// standing; "run" is the slowest moving state, reached by the run zone, at the run's speed. The
// jump takes off from half way into the run zone at that speed.
bool AddAISection(Skeleton& s)
{
    using namespace SampleAnimProject;
    auto* pGroup = new AIStateInfoSetGroup;
    s.m_pAIStateInfoGroup = pGroup;
    if (!pGroup->m_aGeneralStateInfo.Resize(kAIStates) || !pGroup->m_aSAAIS.Resize(1))
        return false;
    pGroup->m_aGeneralStateInfo[kAIStand].m_iMacroState = kStandMacroState;
    pGroup->m_aGeneralStateInfo[kAIRun].m_iMacroState = kRunMacroState;
    pGroup->m_aGeneralStateInfo[kAIRun].m_AIStateMapZone = InputMapZone(kControllerMap, kRunZone);
    s.AnimStates[kStandState].m_nAIGeneralState = kAIStand;
    s.AnimStates[kRunState].m_nAIGeneralState = kAIRun;
    s.AnimStates[kJumpState].m_nAIGeneralState = kAIStand;
    AISkeletonSetInfo& set = pGroup->m_aSAAIS[0];
    constexpr int kUpright = 0;
    set.m_MacroStateInfoSet[kUpright].m_MacroStateInfo[kRunMacroState].m_fSpeedMax = kRunSpeed;
    AIJumpInfo& jump = set.m_JumpInfo[0];
    jump.m_JumpMapZone = InputMapZone(kControllerMap, kRunZone);
    jump.m_fMagnitudeScale = 0.5f;
    jump.m_fMinVelocity = kRunSpeed;
    // Slowing down lets the stick fall below the zone, speeding up pushes it past the zone's
    // inner ring, keeping the speed holds it half way out.
    AIGeneralMacroStateInfo& run = pGroup->m_aGMSIS[kUpright].m_aGeneralMacroStateInfo[kRunMacroState];
    run.m_iSlowdownMethod = 1;
    run.m_iSpeedUpMethod = 2;
    run.m_iSpeedPreserveMethod = 5;
    for (int i = 0; i < AIAttributes::NumAttributes; ++i)
        pGroup->m_Attributes[i].m_iAttribute = u32(kFirstAIAttribute + i);
    return true;
}

bool AddStates(Skeleton& s)
{
    using namespace SampleAnimProject;
    if (!s.AnimStates.Allocate(kStates) || !AddControllerMap(s))
        return false;
    // "run" steers by the upright mode: the stick turns the runner.
    MovementMode* pRunMode = RunMode(s);
    if (!pRunMode)
        return false;
    s.AnimStates[kRunState].m_pMovementMode = pRunMode;
    // The lists in the order of the transition indices in the header.
    if (!AddState(s.AnimStates[kStandState], kIdleAnim, {To(kJumpState), To(kRunState), To(kStandState, true)}, nullptr) ||
        !AddState(s.AnimStates[kRunState], kRunAnim, {To(kJumpState), To(kRunState, true), To(kStandState)},
                  StickInRunZone()) ||
        !AddState(s.AnimStates[kJumpState], kJumpAnim, {To(kStandState)}, JumpPressed()))
        return false;
    s.m_pSettings = new SkeletonSettings;
    s.m_pSettings->m_nInitialState = kStandState;
    s.m_pSettings->m_nDynamicState = kStandState;
    return AddAISection(s);
}
}

bool SampleAnimProject::Build()
{
    if (Skeletons.Count() != 0 || !MakeTypedTrees() || !Skeletons.Resize(kSkeletons))
        return false;
    Skeleton& s = Skeletons[0];
    if (!s.SetName(kSkeletonName))
        return false;
    s.m_dwClassID = kClassID;
    AddBones(s);
    // A point on the body, and the feet, where the animations' anchor events stand.
    s.AnchorPoints.Allocate(2);
    s.AnchorPoints[0].Offset = Vector3(0.0f, 10.0f, 20.0f);
    s.AnchorPoints[0].mBone = kBodyBone;
    s.AnchorPoints[kFeetAnchor].Offset = Vector3::Zero;
    s.AnchorPoints[kFeetAnchor].mBone = kFeetBone;
    s.nLookAtBone = 2;
    // The skeleton's animation tree, made here so that the animation can be named in it; writing
    // the record keeps it.
    s.m_pAnimResourceTree = G_ResourceDirectory.NewResourceTree(kAnimationClass, AnimFolder().c_str(), kAnimTreeFlags);
    if (!s.m_pAnimResourceTree || !s.Animations.Allocate(kAnimations))
        return false;
    for (int i = 0; i < kAnimations; ++i)
        s.Animations[i] = s.m_pAnimResourceTree->Add(kAnimNames[i]);
    return AddStates(s) && SampleCharacter::AddMeshSet(s) && SampleMenu::BuildIconSkeleton(Skeletons[SampleMenu::kIconSkeleton]) &&
           SampleCameraRig::Build(Skeletons[SampleCameraRig::kSkeleton], s);
}

void SampleAnimProject::WriteProject(Archive& ar)
{
    // The animation's handle is named in the skeleton's tree, which writing the record makes.
    Skeletons.Serialize(ar);
}

std::string SampleAnimProject::AnimFolder()
{
    return std::string(DataPaths::szAnimationResourceRelativePath) + "\\" + kSkeletonName;
}

namespace
{
// A track of one key type on one bone's degree of freedom, its keys copied in.
template <class Key>
void AddTrack(Animation& anim, u32 nBone, u32 nKeyType, u32 nDOF, std::initializer_list<Key> keys)
{
    Track& track = anim.pTracks[anim.nTrack++];
    track.m_nTarget = nBone;
    track.m_nKeyType = nKeyType;
    track.m_nType = nDOF;
    track.m_nKeys = u32(keys.size());
    auto* pKeys = static_cast<Key*>(S_Mem::Alloc(u32(keys.size() * sizeof(Key)), false));
    std::copy(keys.begin(), keys.end(), pKeys);
    track.m_pKeys = pKeys;
}

// The body's sway: a turn about its z axis out to kSwayAngle at half the loop and back.
void AddSway(Animation& idle)
{
    Quat turned;
    turned.FromVectorAngle(Vector3(0.0f, 0.0f, 1.0f), SampleAnimProject::kSwayAngle);
    const f32 fEnd = SampleAnimProject::kIdleDuration;
    AddTrack<Track::QuatKey>(idle, SampleAnimProject::kSwayBone, Track::KEY_QUAT_SLERP, DOFKind::kRotation,
                             {{0.0f, Quat::I}, {0.5f * fEnd, turned}, {fEnd, Quat::I}});
}

// The root's position at the keys' times, straight between them.
void AddRootPath(Animation& anim, std::initializer_list<Track::VectorKey> keys)
{
    AddTrack<Track::VectorKey>(anim, 0, Track::KEY_VECTOR_LINEAR, DOFKind::kPosition, keys);
}

// An anchor event on the feet: a transition point with its window, or (bEnterOnly) a point
// where the animation may only be entered.
AnchorEvent* FeetEvent(f32 fTime, bool bEnterOnly = false)
{
    auto* pAnchor = new AnchorEvent;
    const f32 fWindow = bEnterOnly ? 0.0f : SampleAnimProject::kAnchorWindow;
    pAnchor->m_fTime = fTime;
    pAnchor->m_nAnchor = u32(SampleAnimProject::kFeetAnchor);
    pAnchor->m_fMidTime = fTime + 0.5f * fWindow;
    pAnchor->m_fEndTime = fTime + fWindow;
    pAnchor->m_AnchorFlags =
        Flags8(bEnterOnly ? BaseAnchorEvent::AnchorStart : BaseAnchorEvent::AnchorStart | BaseAnchorEvent::AnchorEnd);
    return pAnchor;
}

void AddEvents(Animation& anim, std::initializer_list<AnchorEvent*> events)
{
    anim.m_apEvent.Allocate(int(events.size()));
    int i = 0;
    for (AnchorEvent* e : events)
        anim.m_apEvent[i++] = e;
}

void MakeIdle(Animation& idle)
{
    using namespace SampleAnimProject;
    idle.mDuration = kIdleDuration;
    idle.SetFlags(Animation::Loops);
    AddEvents(idle, {FeetEvent(kAnchorTimes[0]), FeetEvent(kAnchorTimes[1])});
    AddSway(idle);
}

// The root runs along the heading (the base's -y); one pass moves the actor by its pose delta.
void MakeRun(Animation& run)
{
    using namespace SampleAnimProject;
    run.mDuration = kRunDuration;
    run.SetFlags(Animation::Loops);
    const Vector3 vStride(0.0f, -kRunSpeed * kRunDuration, 0.0f);
    run.mPoseDelta = Pose(vStride, Quat::I);
    AddEvents(run, {FeetEvent(0.0f)});
    AddRootPath(run, {{0.0f, kRootAt}, {kRunDuration, kRootAt + vStride}});
}

// Canned: the root rises and comes down where it left, then stands to the end.
void MakeJump(Animation& jump)
{
    using namespace SampleAnimProject;
    jump.mDuration = kJumpDuration;
    AddEvents(jump, {FeetEvent(0.0f, true), FeetEvent(kJumpLand)});
    AddRootPath(jump, {{0.0f, kRootAt},
                       {kJumpTop, kRootAt + Vector3(0.0f, 0.0f, kJumpHeight)},
                       {kJumpLand, kRootAt},
                       {kJumpDuration, kRootAt}});
}
}

void SampleAnimProject::WriteAnimation(Archive& ar, int iAnim)
{
    Animation anim;
    anim.Init();
    anim.mSkeleton = 0;
    constexpr int kMaxTracks = 1;
    anim.pTracks = static_cast<Track*>(S_Mem::Alloc(kMaxTracks * sizeof(Track), true));
    void (*const apfnMake[kAnimations])(Animation&) = {MakeIdle, MakeRun, MakeJump};
    apfnMake[iAnim](anim);
    SampleCameraRig::Associate(anim, Skeletons[0], iAnim);
    anim.Serialize(ar);
}
