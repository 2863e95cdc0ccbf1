#include "tools/sampledata/SampleAnimProject.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "Common/actor/ComponentInput.h"
#include "Common/actor/ComponentLaunch.h"
#include "Common/actor/ComponentPath.h"
#include "Common/actor/ComponentSlideBlend.h"
#include "Common/actor/ComponentTurn.h"
#include "Common/actor/ComponentWater.h"
#include "Common/actor/ComponentWarp.h"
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
#include "tools/sampledata/SampleLevel.h"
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
// which drop the character's shadow; the eyes on the head's front, turned back to the actor's
// frame. Each its own mirror.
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
    s.Bones[kHeadBone] = Bone{kHeadBone, kBodyBone, kEyesBone, -1, kHeadBone, 2, animated, -1};
    s.Bones[kFeetBone] = Bone{kFeetBone, kRootBone, -1, -1, kFeetBone, 1, Flags16(Entity::BONE_DROP_SHADOW), -1};
    s.Bones[kEyesBone] = Bone{kEyesBone, kHeadBone, -1, -1, kEyesBone, 3, Flags16(0), -1};
    s.BoneSets[0].Poses[kRootBone] = Pose(kRootAt, kStandUp);
    s.BoneSets[0].Poses[kBodyBone] = Pose::I;
    s.BoneSets[0].Poses[kHeadBone] = Pose(Vector3(0.0f, kBodyLength, 0.0f), Quat::I);
    s.BoneSets[0].Poses[kFeetBone] = Pose(Vector3(0.0f, -kCentreHeight, 0.0f), Quat::I);
    s.BoneSets[0].Poses[kEyesBone] = Pose(kEyesAt, kStandUp.GetConjugate());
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

// A transition into a loop of one anchor event, which starts at the end of the event's window: its
// next anchor event is the same one a pass on, the time to it the rest of the pass.
AnimStateTransition IntoLoop(int target)
{
    AnimStateTransition t = To(target);
    t.m_Flags.SetFlags(4u << AnimStateTransition::kEnterTimeShift);
    return t;
}

// A state playing anim for attribute 0 (every actor has it), with its transitions in order and
// the components that decide whether a transition into it is taken and how (none: always).
bool AddState(AnimState& state, short anim, std::initializer_list<AnimStateTransition> transitions,
              std::initializer_list<Component*> components)
{
    if (!state.m_aAttribAnims.Allocate(1) || !state.m_aTransitions.Allocate(int(transitions.size())) ||
        (components.size() && !state.m_apComponents.Allocate(int(components.size()))))
    {
        for (Component* p : components)
            delete p;
        return false;
    }
    state.m_aAttribAnims[0].Attributes.SetIdx(0);
    state.m_aAttribAnims[0].m_nAnim = anim;
    int i = 0;
    for (const AnimStateTransition& t : transitions)
        state.m_aTransitions[i++] = t;
    i = 0;
    for (Component* p : components)
        state.m_apComponents[i++] = p;
    return true;
}

// The terrain search's half width (that of a mode without a tuning item).
constexpr f32 kSearchWidth = 25.0f;

// Entering "run": the stick in the run zone.
Component* StickInZone(signed char zone)
{
    auto* pZone = new ComponentInputZone;
    pZone->m_MapZone = InputMapZone(SampleAnimProject::kControllerMap, zone);
    return pZone;
}
Component* StickInRunZone()
{
    return StickInZone(SampleAnimProject::kRunZone);
}

// Running on: the character's centre not in a float volume (there it wades). A run entered from
// another state is not refused there: from a stand on the water, a stride out of the pool steps
// out (the stride's path test refuses one that stays in the water, which the wade then takes).
Component* OutOfFloatVolumes()
{
    auto* pWater = new ComponentWater;
    pWater->m_WaterFlags = Flags8(u8(VBOX_FLOAT));
    pWater->m_Flags = Flags8(u8(Component::ALL & ~Component::OTHER_STATE));
    return pWater;
}

// Wading: each stride's contact in a float volume, carried onto the water's surface there.
Component* FeetOnTheWater()
{
    return new ComponentFloat;
}

// An arc cutback array of n turns (yaws) tried in order.
Component* TurnsArray(const f32* pTurns, int n)
{
    auto* pArray = new ComponentArcCutbackArray;
    if (pArray->m_aItems.Resize(n))
        for (int i = 0; i < n; ++i)
            pArray->m_aItems[i].m_vAngles = Vector3(0.0f, 0.0f, pTurns[i]);
    return pArray;
}

// The run's turns, tried in order until the rest of its chain passes: kRunTurns, then the fine
// turns between them (those not already among them, the smaller first, right before left).
Component* RunTurns()
{
    using namespace SampleAnimProject;
    std::vector<f32> turns(std::begin(kRunTurns), std::end(kRunTurns));
    constexpr int kCoarseStep = kFineTurnsPerHalf / 4; // an eighth of a turn: kRunTurns' step
    for (int k = 1; k < kFineTurnsPerHalf; ++k)
        if (k % kCoarseStep != 0)
            turns.insert(turns.end(), {f32(k) * kFineTurn, -f32(k) * kFineTurn});
    return TurnsArray(turns.data(), int(turns.size()));
}

// The wade's turns: the run's first, up to a quarter turn, and only for a wade going on (into the
// pool, strides go straight, so that a run passing the pool is not turned into it).
Component* WadeTurns()
{
    Component* pTurns = TurnsArray(SampleAnimProject::kRunTurns, SampleAnimProject::kWadeTurns);
    pTurns->m_Flags = Flags8(u8(Component::ALL & ~Component::OTHER_STATE));
    return pTurns;
}

// The run's stride clear: a ray from the root where the run joins to where the next stride
// begins, and the body's path box swept along it; then down towards the feet.
Component* StrideClear()
{
    auto* pPath = new ComponentPath;
    pPath->m_dwPathFlags = Flags(ComponentPath::CHECK_A | ComponentPath::CHECK_B | ComponentPath::CHECK_C);
    pPath->m_iBoxB = 0;
    return pPath;
}

// A press of the command bits, used once: entering "jump" (the jump button), "attack" and
// "block" (the AI's commands).
Component* Pressed(u32 dwBits)
{
    auto* pButton = new ComponentInputButton;
    pButton->m_dwPressButtons = Flags(dwBits);
    return pButton;
}

// The launch: the momentum kept, and the jump (or the hop) straight up.
Component* Launch(float fSpeed)
{
    auto* pCompress = new ComponentCompressBlend;
    pCompress->m_CompressFlags = Flags16(ComponentCompressBlend::KEEP_MOMENTUM);
    pCompress->m_fJumpSpeed = fSpeed;
    return pCompress;
}

// The take-off's way: its own stretches, and the first of the flight in steps, then a ray on
// along the launch.
Component* FlightClear()
{
    auto* pPath = new ComponentPath;
    pPath->m_dwPathFlags = Flags(ComponentPath::CHECK_A | ComponentPath::CHECK_B | ComponentPath::CHECK_C | ComponentPath::CHECK_D);
    pPath->m_nStepsD = 4;
    pPath->m_fLookAhead = SampleAnimProject::kTakeOffLookAhead;
    return pPath;
}

// The flight carried on: the weight on axis 0 from -1 climbing straight up through 0 level to 1
// falling straight down.
Component* Flying()
{
    auto* pBlend = new ComponentBallisticBlend;
    pBlend->m_afAngle[0] = 0.0f;
    pBlend->m_afAngle[1] = 0.5f * VEK_PI;
    pBlend->m_afAngle[2] = VEK_PI;
    return pBlend;
}

// The flight's way ahead: from the next step's root on along the flight, the body's path box
// swept with it, then a ray along the velocity.
Component* WayAhead()
{
    auto* pPath = new ComponentPath;
    pPath->m_dwPathFlags = Flags(ComponentPath::CHECK_D);
    pPath->m_fLookAhead = SampleAnimProject::kFlightLookAhead;
    pPath->m_iBoxD = 0;
    return pPath;
}

// The landing: the floor within reach around the feet, which the character is carried down to
// over the transition and the landing; no floor, no landing.
Component* FloorBelow()
{
    auto* pWarp = new ComponentWarpRayHit;
    pWarp->m_RayFlags = Flags8(u8(ComponentWarpRayHit::MODE_AROUND) | u8(ComponentWarpRayHit::MISS_REJECTS));
    pWarp->m_fRayLength = SampleAnimProject::kLandingReach;
    return pWarp;
}

// The landing's way down.
Component* WayDown()
{
    return new ComponentPath;
}

// The slide over the contact's surface, either way, steered by the stick through the run's map; it
// weighs no blend animation (the idle has none) and leaves the contact's collision type alone.
// A slide the rest of its chain rejects is not retried: the character then runs or stands.
Component* Slide()
{
    auto* pSlide = new ComponentSlideBlend;
    pSlide->m_SlideFlags = Flags8(ComponentSlideBlend::EITHER);
    pSlide->m_afBlendPitch[0] = pSlide->m_afBlendPitch[1] = 0.0f;
    pSlide->m_cControllerMap = SampleAnimProject::kControllerMap;
    pSlide->m_iCollisionType = -1;
    pSlide->m_nRetries = 0;
    return pSlide;
}

// A contact leaning by at least the slide's least slope: the next one (placed by the slide) when
// the character comes from another state, the current one while it slides on.
Component* Leaning(bool bFromAnotherState)
{
    auto* pSlope = new ComponentHorizontal;
    pSlope->m_SlopeFlags = Flags8(bFromAnotherState ? ComponentHorizontal::TEST_NEXT : ComponentHorizontal::TEST_CURRENT);
    pSlope->m_Flags = Flags8(u8(Component::FIRST_SEGMENT) | u8(bFromAnotherState ? Component::OTHER_STATE : Component::SAME_STATE));
    pSlope->m_fMinSlope = SampleAnimProject::kSlideLeastSlope;
    pSlope->m_fMaxSlope = SampleAnimProject::kSlideSteepest;
    return pSlope;
}

// The stick map "run" steers by: zone 1 a full ring at the rim, turning at up to kTurnRate with
// the stick to a side; zone 2 the forward half of that ring, from full left to full right, by
// which the AI steers (its forward steering maps a bearing into a zone through angle 0); zone 3,
// the walk, the ring inside it ahead; zone 4, the turn on the spot, that ring to the sides and
// behind.
bool AddControllerMap(Skeleton& s)
{
    using namespace SampleAnimProject;
    if (!s.m_aControllerMaps.Allocate(1))
        return false;
    ControllerMap& map = s.m_aControllerMaps[kControllerMap];
    if (!map.m_aZones.Allocate(4))
        return false;
    ControllerMap::Zone& ring = map.m_aZones[kRunZone - 1];
    ring.m_fAngle = 0.0f;
    ring.m_fAngleSize = 1.0f;
    ring.m_fRadius = kRunZoneRadius;
    ring.m_fRadiusSize = 1.0f - kRunZoneRadius;
    ControllerMap::Zone& forward = map.m_aZones[kForwardZone - 1];
    forward = ring;
    forward.m_fAngle = 0.75f;
    forward.m_fAngleSize = 0.5f;
    ControllerMap::Zone& walk = map.m_aZones[kWalkZone - 1];
    walk = ring;
    walk.m_fAngle = 1.0f - kAheadTurn;
    walk.m_fAngleSize = 2.0f * kAheadTurn;
    walk.m_fRadius = kWalkZoneRadius;
    walk.m_fRadiusSize = kRunZoneRadius - kWalkZoneRadius;
    ControllerMap::Zone& turn = map.m_aZones[kTurnZone - 1];
    turn = walk;
    turn.m_fAngle = kAheadTurn;
    turn.m_fAngleSize = 1.0f - 2.0f * kAheadTurn;
    map.m_fTurnMax = kTurnRate;
    return true;
}

// The skeleton's one path box: the body about the root (its name is not stored).
bool AddPathBox(Skeleton& s)
{
    if (!s.m_aPathBoxSet.Allocate(1))
        return false;
    s.m_aPathBoxSet[0].m_vSize = SampleAnimProject::kBodyHalfSize;
    return true;
}

// The follow camera stays level behind the runner: the run's tuning item holds its pitch at 0
// between the same limits, over open floor and at the walls alike. Its terrain search is as wide
// as that of a mode without an item. Locked on, the camera tilts toward the target no further
// than keeps the eye, the camera's zoom back from its look-at point, above the floor: tilted up
// further (a target high on a wall or the ceiling), the floor would pull the eye in against the
// character, which would fill the view.
MovementModeUpright* RunMode(Skeleton& s)
{
    s.m_pMMInfo = new MMInfo;
    auto* pItem = new MMItemUpright;
    pItem->m_fPitchMin = pItem->m_fPitchMax = pItem->m_fPitchMid = 0.0f;
    pItem->m_fPitchLockonMax = std::asin(SampleCameraRig::kLookAtHeight / SampleCameraRig::kZoom);
    pItem->m_fPitchLockonMin = -pItem->m_fPitchLockonMax;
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

// How the AI drives the character: "stand" is the stationary macro state and the turn on the spot
// and the jump's states (the take-off set here, the flight and the landing by default) count as
// standing; "walk" is the slowest moving state, reached by the walk zone, at the walk's speed;
// "run" the next, reached by the run zone, at the run's speed. The jump takes off from half way
// into the run zone at that speed. Path following steers "stand" and "run" forward through the
// forward zone and "walk" through the walk zone (a bearing maps onto the stick's angle from full
// left to full right), and each of their stick methods pushes the stick past the zone's rim, so
// that a path sets a standing character off and speeds it up; the move's slow-down ramp near its
// goal brings the stick down into the walk, which ends at the goal. The run and the walk turn
// toward any bearing without slowing down.
bool AddAISection(Skeleton& s)
{
    using namespace SampleAnimProject;
    auto* pGroup = new AIStateInfoSetGroup;
    s.m_pAIStateInfoGroup = pGroup;
    if (!pGroup->m_aGeneralStateInfo.Resize(kAIStates) || !pGroup->m_aSAAIS.Resize(1))
        return false;
    constexpr u8 kRimMethod = 2;
    constexpr u8 kForwardSteering = 0;
    constexpr int kUpright = 0;
    for (const auto& [iState, iMacroState] : {std::pair{kAIStand, kStandMacroState}, std::pair{kAIRun, kRunMacroState},
                                              std::pair{kAIWalk, kWalkMacroState}})
    {
        pGroup->m_aGeneralStateInfo[iState].m_iMacroState = iMacroState;
        pGroup->m_aGeneralStateInfo[iState].m_AIStateMapZone = InputMapZone(kControllerMap, kForwardZone);
        AIGeneralMacroStateInfo& methods = pGroup->m_aGMSIS[kUpright].m_aGeneralMacroStateInfo[iMacroState];
        methods.m_iSteeringMethod = kForwardSteering;
        methods.m_iSlowdownMethod = methods.m_iSpeedUpMethod = methods.m_iSpeedPreserveMethod = kRimMethod;
    }
    pGroup->m_aGeneralStateInfo[kAIWalk].m_AIStateMapZone = InputMapZone(kControllerMap, kWalkZone);
    pGroup->m_aGeneralStateInfo[kAIAttack].m_iMacroState = kAttackMacroState;
    pGroup->m_aGeneralStateInfo[kAIBlock].m_iMacroState = kBlockMacroState;
    s.AnimStates[kAttackState].m_nAIGeneralState = kAIAttack;
    s.AnimStates[kBlockState].m_nAIGeneralState = kAIBlock;
    s.AnimStates[kStandState].m_nAIGeneralState = kAIStand;
    s.AnimStates[kRunState].m_nAIGeneralState = kAIRun;
    s.AnimStates[kWalkState].m_nAIGeneralState = kAIWalk;
    s.AnimStates[kTurnState].m_nAIGeneralState = kAIStand;
    s.AnimStates[kJumpState].m_nAIGeneralState = kAIStand;
    s.AnimStates[kHopState].m_nAIGeneralState = kAIStand;
    AISkeletonSetInfo& set = pGroup->m_aSAAIS[0];
    set.m_fFightSuccessRadius = kFightRange;
    AISpecificMacroStateInfo& run = set.m_MacroStateInfoSet[kUpright].m_MacroStateInfo[kRunMacroState];
    run.m_fSpeedMax = kRunSpeed;
    run.m_fThresholdHeadingAngle = VEK_PI;
    AISpecificMacroStateInfo& walk = set.m_MacroStateInfoSet[kUpright].m_MacroStateInfo[kWalkMacroState];
    walk.m_fSpeedMax = kWalkSpeed;
    walk.m_fThresholdHeadingAngle = VEK_PI;
    AIJumpInfo& jump = set.m_JumpInfo[0];
    jump.m_JumpMapZone = InputMapZone(kControllerMap, kRunZone);
    jump.m_fMagnitudeScale = 0.5f;
    jump.m_fMinVelocity = kRunSpeed;
    for (int i = 0; i < AIAttributes::NumAttributes; ++i)
        pGroup->m_Attributes[i].m_iAttribute = u32(kFirstAIAttribute + i);
    return true;
}

bool AddStates(Skeleton& s)
{
    using namespace SampleAnimProject;
    if (!s.AnimStates.Allocate(kStates) || !AddControllerMap(s) || !AddPathBox(s))
        return false;
    // "run" steers by the upright mode: the stick turns the runner.
    MovementModeUpright* pRunMode = RunMode(s);
    if (!pRunMode)
        return false;
    s.AnimStates[kRunState].m_pMovementMode = pRunMode;
    // "stand" turns by the same map, so that the AI's lookups, which go by the movement mode, find
    // its data: a standing companion sets off along its path.
    s.AnimStates[kStandState].m_pMovementMode = pRunMode->Clone();
    s.AnimStates[kWalkState].m_pMovementMode = pRunMode->Clone();
    s.AnimStates[kTurnState].m_pMovementMode = pRunMode->Clone();
    // "flight" steers as the upright mode does; the run's tuning item keeps the camera level
    // through it too (without one a flight's camera pitch goes to the limits of no item, a
    // quarter turn up or down, and the eye to the floor or the ceiling).
    auto* pFlightMode = new MovementModeBallistic;
    pFlightMode->m_iControllerMap = kControllerMap;
    pFlightMode->m_iMMItem = pRunMode->m_iMMItem;
    s.AnimStates[kFlightState].m_pMovementMode = pFlightMode;
    // "wade" steers as "run" does.
    auto* pWadeMode = new MovementModeUpright;
    pWadeMode->m_iControllerMap = kControllerMap;
    pWadeMode->m_iMMItem = 0;
    s.AnimStates[kWadeState].m_pMovementMode = pWadeMode;
    // The lists in the order of the transition indices in the header.
    if (!AddState(s.AnimStates[kStandState], kIdleAnim,
                  {To(kJumpState), IntoLoop(kRunState), To(kAttackState), To(kBlockState), IntoLoop(kWadeState),
                   IntoLoop(kWalkState), IntoLoop(kTurnState), To(kStandState, true)},
                  {}) ||
        !AddState(s.AnimStates[kRunState], kRunAnim,
                  {To(kJumpState), To(kAttackState), To(kBlockState), To(kSlideState), IntoLoop(kWadeState),
                   To(kRunState, true), IntoLoop(kWalkState), IntoLoop(kTurnState), To(kStandState)},
                  {OutOfFloatVolumes(), StickInRunZone(), RunTurns(), StrideClear()}) ||
        !AddState(s.AnimStates[kJumpState], kJumpAnim, {IntoLoop(kFlightState), To(kLandState)},
                  {Pressed(kJumpButton), Launch(kLaunchSpeed), FlightClear()}) ||
        !AddState(s.AnimStates[kFlightState], kFlightAnim, {To(kFlightState, true), To(kLandState)},
                  {Flying(), WayAhead()}) ||
        !AddState(s.AnimStates[kLandState], kLandAnim, {To(kStandState)}, {FloorBelow(), WayDown()}) ||
        !AddState(s.AnimStates[kAttackState], kAttackAnim, {To(kStandState)}, {Pressed(1u << kAttackCommandBit)}) ||
        !AddState(s.AnimStates[kBlockState], kBlockAnim, {To(kStandState)}, {Pressed(1u << kBlockCommandBit)}) ||
        !AddState(s.AnimStates[kSlideState], kIdleAnim, {To(kSlideState, true), IntoLoop(kRunState), To(kStandState)},
                  {Leaning(false), Slide(), Leaning(true)}) ||
        !AddState(s.AnimStates[kWadeState], kRunAnim,
                  {To(kJumpState), To(kWadeState, true), To(kHopState), To(kLandState)},
                  {StickInRunZone(), WadeTurns(), FeetOnTheWater()}) ||
        !AddState(s.AnimStates[kHopState], kJumpAnim, {IntoLoop(kFlightState), To(kLandState)},
                  {StickInRunZone(), Launch(kHopSpeed), FlightClear()}) ||
        !AddState(s.AnimStates[kWalkState], kWalkAnim,
                  {To(kJumpState), IntoLoop(kRunState), To(kWalkState, true), IntoLoop(kTurnState), To(kStandState)},
                  {OutOfFloatVolumes(), StickInZone(kWalkZone), RunTurns(), StrideClear()}) ||
        !AddState(s.AnimStates[kTurnState], kTurnAnim,
                  {To(kJumpState), IntoLoop(kRunState), IntoLoop(kWalkState), To(kTurnState, true), To(kStandState)},
                  {StickInZone(kTurnZone)}))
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
    s.nLookAtBone = kEyesBone;
    // The skeleton's animation tree, made here so that the animation can be named in it; writing
    // the record keeps it.
    s.m_pAnimResourceTree = G_ResourceDirectory.NewResourceTree(kAnimationClass, AnimFolder().c_str(), kAnimTreeFlags);
    if (!s.m_pAnimResourceTree || !s.Animations.Allocate(kAnimations))
        return false;
    for (int i = 0; i < kAnimations; ++i)
        s.Animations[i] = s.m_pAnimResourceTree->Add(kAnimNames[i]);
    return AddStates(s) && AddResponses(s) && SampleCharacter::AddMeshSet(s) && SampleMenu::BuildIconSkeleton(Skeletons[SampleMenu::kIconSkeleton]) &&
           SampleCameraRig::Build(Skeletons[SampleCameraRig::kSkeleton], s) &&
           SampleLevel::Post::BuildSkeleton(Skeletons[SampleLevel::Post::kSkeleton]);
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

// A looping stride of fDuration with one anchor event: the root moves along the heading (the
// base's -y) at fSpeed; one pass moves the actor by its pose delta.
void MakeStride(Animation& anim, f32 fDuration, f32 fSpeed)
{
    using namespace SampleAnimProject;
    anim.mDuration = fDuration;
    anim.SetFlags(Animation::Loops);
    const Vector3 vStride(0.0f, -fSpeed * fDuration, 0.0f);
    anim.mPoseDelta = Pose(vStride, Quat::I);
    AddEvents(anim, {FeetEvent(0.0f)});
    AddRootPath(anim, {{0.0f, kRootAt}, {fDuration, kRootAt + vStride}});
}

void MakeRun(Animation& run)
{
    MakeStride(run, SampleAnimProject::kRunDuration, SampleAnimProject::kRunSpeed);
}

void MakeWalk(Animation& walk)
{
    MakeStride(walk, SampleAnimProject::kWalkDuration, SampleAnimProject::kWalkSpeed);
}

// The turn on the spot: the root still over the feet, one anchor event a short loop, so that the
// facing follows the stick a step at a time.
void MakeTurn(Animation& turn)
{
    MakeStride(turn, SampleAnimProject::kTurnDuration, 0.0f);
}

// A move played once on the spot: entered at its start, its transition point at fPoint, by which
// the root, moved by vOut at fOutAt, is back over the feet.
void MakeOutAndBack(Animation& anim, f32 fDuration, f32 fPoint, f32 fOutAt, const Vector3& vOut)
{
    using namespace SampleAnimProject;
    anim.mDuration = fDuration;
    AddEvents(anim, {FeetEvent(0.0f, true), FeetEvent(fPoint)});
    AddRootPath(anim, {{0.0f, kRootAt}, {fOutAt, kRootAt + vOut}, {fPoint, kRootAt}, {fDuration, kRootAt}});
}

// The same, the root dipped by fDip.
void MakeDip(Animation& anim, f32 fDuration, f32 fPoint, f32 fDipAt, f32 fDip)
{
    MakeOutAndBack(anim, fDuration, fPoint, fDipAt, Vector3(0.0f, 0.0f, -fDip));
}

// The take-off: the root crouches and rises again by the transition point, where the feet leave
// the ground.
void MakeJump(Animation& jump)
{
    using namespace SampleAnimProject;
    MakeDip(jump, kTakeOffDuration, kTakeOff, 0.5f * kTakeOff, kCrouch);
}

// The flight's pose: upright, the root over the feet; one anchor event, its window the loop, so
// that each step of the flight lasts the loop. Its blend animations turn the root back upright
// against the base's pitch.
void MakeFlight(Animation& flight)
{
    using namespace SampleAnimProject;
    flight.mDuration = kFlightPeriod;
    flight.SetFlags(Animation::Loops);
    flight.BlendAnims[0] = kRiseAnim;
    flight.BlendAnims[1] = kFallAnim;
    AddEvents(flight, {FeetEvent(0.0f)});
    AddRootPath(flight, {{0.0f, kRootAt}, {kFlightPeriod, kRootAt}});
}

// A blend of the flight: the root (and with it the body, still over the feet) turned by the
// pitch about the base's x axis, which cancels the base's pitch of a flight straight up (-a
// quarter turn) or straight down (+).
void AddUprightRoot(Animation& blend, f32 fPitch)
{
    using namespace SampleAnimProject;
    blend.mDuration = kFlightPeriod;
    blend.SetFlags(Animation::Loops);
    Quat turn;
    turn.FromEuler(Vector3(fPitch, 0.0f, 0.0f));
    Matrix3 m = Matrix3::I;
    m.SetRotation(turn);
    const Vector3 root = m.TransformVector(kRootAt);
    AddRootPath(blend, {{0.0f, root}, {kFlightPeriod, root}});
    const Quat q = turn * kStandUp;
    AddTrack<Track::QuatKey>(blend, kRootBone, Track::KEY_QUAT_SLERP, DOFKind::kRotation, {{0.0f, q}, {kFlightPeriod, q}});
}

void MakeRise(Animation& rise)
{
    AddUprightRoot(rise, -0.5f * VEK_PI);
}

void MakeFall(Animation& fall)
{
    AddUprightRoot(fall, 0.5f * VEK_PI);
}

// The landing: the root dips as the feet take the weight and rises by the transition point.
void MakeLand(Animation& land)
{
    using namespace SampleAnimProject;
    MakeDip(land, kLandDuration, kLandDone, 0.4f * kLandDone, kLandDip);
}

// The attack: the root lunges forward and is back by the transition point.
void MakeAttack(Animation& attack)
{
    using namespace SampleAnimProject;
    MakeOutAndBack(attack, kAttackDuration, kAttackDone, 0.5f * kAttackDone, Vector3(0.0f, -kLunge, 0.0f));
}

// The block: the root crouches behind the guard and rises by the transition point.
void MakeBlock(Animation& block)
{
    using namespace SampleAnimProject;
    MakeDip(block, kBlockDuration, kBlockDone, 0.5f * kBlockDone, kBlockCrouch);
}
}

void SampleAnimProject::WriteAnimation(Archive& ar, int iAnim)
{
    Animation anim;
    anim.Init();
    anim.mSkeleton = 0;
    constexpr int kMaxTracks = 2;
    anim.pTracks = static_cast<Track*>(S_Mem::Alloc(kMaxTracks * sizeof(Track), true));
    void (*const apfnMake[kAnimations])(Animation&) = {MakeIdle, MakeRun,  MakeJump,   MakeFlight, MakeRise,
                                                       MakeFall, MakeLand, MakeAttack, MakeBlock, MakeWalk,
                                                       MakeTurn};
    apfnMake[iAnim](anim);
    SampleCameraRig::Associate(anim, Skeletons[0], iAnim);
    anim.Serialize(ar);
}
