// The movement modes' records, their desired-direction rules, the swim gear's button trigger, the
// lock-on rotation and torso twist, and the tuning items with their blended values. The camera
// rules are in MovementModeCamera.cpp.

#include "Common/actor/MovementMode.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Common/actor/Actor.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/anim/PACInfo.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/GeneralLog.h"
#include "Common/input/InputState.h"
#include "Common/math/MathFunctions.h"

// Registered in this order at start-up.
VEK_DEFINE_CLASS(MovementModeNone, MovementMode, 10000, "Null Mode")
VEK_DEFINE_CLASS(MovementModeUpright, MovementModeZAxis, 10001, "Upright Mode")
VEK_DEFINE_CLASS(MovementModeFreeform, MovementMode, 10002, "Freeform Mode")
VEK_DEFINE_CLASS(MovementModeClimbing, MovementModeAxis, 10003, "Climbing Mode")
VEK_DEFINE_CLASS(MovementModeBallistic, MovementModeZAxis, 10004, "Ballistic Mode")
VEK_DEFINE_CLASS(MMItemUpright, MMItemZAxis, 10501, "MMItem Upright")
VEK_DEFINE_CLASS(MMItemFreeform, MMItem, 10502, "MMItem Freeform")
VEK_DEFINE_CLASS(MMItemClimbing, MMItemAxis, 10503, "MMItem Climbing")
VEK_DEFINE_CLASS(MMItemBallistic, MMItemZAxis, 10504, "MMItem Ballistic")
VEK_DEFINE_ABSTRACT_CLASS(MovementModeAxis, MovementMode, "Movement Mode Axis")
VEK_DEFINE_ABSTRACT_CLASS(MovementModeZAxis, MovementModeAxis, "Movement Mode Z Axis")
VEK_DEFINE_ABSTRACT_CLASS(MMItemAxis, MMItem, "MMItem Axis")
VEK_DEFINE_ABSTRACT_CLASS(MMItemZAxis, MMItemAxis, "MMItem Z Axis")

namespace
{
// Project versions from which a field is stored.
enum : u16
{
    kFreeformRates = 34,
    kFreeformLevelScale = 39,
    kItemIndex = 125,
    kItemPitch = 126,
    kItemDamping = 135,
    kItemCenterHeight = 154,
    kItemSearchRaise = 155,
    kItemLockonPitch = 156,
};

// The swim's pitch stays within 80 degrees.
constexpr f32 kFreeformPitchLimit = 1.3962634f;
// The roll buttons (command bits).
constexpr u32 kRollLeft = 1u << 7;
constexpr u32 kRollRight = 1u << 0;
// The swim gear: command bit 2 pressed again within half a second of its release; presses older
// than two seconds are not looked at.
constexpr u32 kGearButton = 1u << 2;
// Example: a release at 10.0 s followed by a press at 10.4 s makes a tap; a press at 10.6 s does
// not, since 0.6 exceeds the window.
constexpr f32 kGearTapWindow = 0.5f;
constexpr f32 kGearLookBack = 2.0f;

// True when the archive's project version is wVersion or later, so the field exists in its record.
bool Since(const Archive& ar, u16 wVersion)
{
    return ar.Version() >= wVersion;
}

// Before kItemIndex nothing is serialized, so iItem keeps whatever value it already held.
void SerializeItemIndex(Archive& ar, s16& iItem)
{
    if (Since(ar, kItemIndex))
        ar.Serialize(iItem);
}

// A rotation about Z alone: pitch and roll are zero, so the result faces fYaw on the level.
Quat YawOnly(f32 fYaw)
{
    return Quat().FromEuler(Vector3(0.0f, 0.0f, fYaw));
}

// Unchecked downcast: the item must be an MMItemAxis or derive from it.
const MMItemAxis* AxisItem(const MMItem& item)
{
    return static_cast<const MMItemAxis*>(&item);
}

// Unchecked downcast: the item must be an MMItemUpright.
const MMItemUpright* UprightItem(const MMItem& item)
{
    return static_cast<const MMItemUpright*>(&item);
}

// The item of the mode's class, or null.
const MMItem* ItemOfClass(const MovementMode& mode, int iSkeleton, const Class* pItemClass)
{
    // GetMMItem may give null for the skeleton; an item of another class also counts as absent, so
    // accessors are only handed items of the class tested.
    const MMItem* pItem = mode.GetMMItem(iSkeleton);
    return pItem && pItem->DynamicClass()->IsA(pItemClass) ? pItem : nullptr;
}
}

// ---------------------------------------------------------------------------------------------
// Tuning items

void MMItemAxis::Serialize(Archive& ar)
{
    // Fields are read in stream order, not version order: damping (135) comes ahead of the pitch
    // group (126), so reordering these blocks would misread newer files.
    MMItem::Serialize(ar);
    if (Since(ar, kItemDamping))
        ar.Serialize(m_fPitchDamping);
    if (Since(ar, kItemPitch))
    {
        ar.Serialize(m_fPitchRate);
        ar.Serialize(m_fPitchMin);
        ar.Serialize(m_fPitchMax);
    }
    if (Since(ar, kItemLockonPitch))
    {
        ar.Serialize(m_fPitchLockonMin);
        ar.Serialize(m_fPitchLockonMax);
    }
}

// True only when AllInReach accepts all six pitch values together.
bool MMItemAxis::NumbersInReach() const
{
    const f32 numbers[] = {m_fPitchDamping, m_fPitchRate,      m_fPitchMin,
                           m_fPitchMax,     m_fPitchLockonMin, m_fPitchLockonMax};
    return AllInReach(numbers, std::size(numbers));
}

// The upright flags and search shape share the pitch group's version; centre height and search
// raise were added in two later versions.
void MMItemUpright::Serialize(Archive& ar)
{
    MMItemAxis::Serialize(ar);
    if (Since(ar, kItemPitch))
    {
        m_Flags.Serialize(ar);
        ar.Serialize(m_fPitchMid);
        ar.Serialize(m_fSearchDist);
        ar.Serialize(m_fSearchWidth);
        ar.Serialize(m_fSearchDrop);
    }
    if (Since(ar, kItemCenterHeight))
        ar.Serialize(m_fCenterHeight);
    if (Since(ar, kItemSearchRaise))
        ar.Serialize(m_fSearchRaise);
}

// An upright item must pass both the axis checks and its own six values.
bool MMItemUpright::NumbersInReach() const
{
    const f32 numbers[] = {m_fPitchMid, m_fCenterHeight, m_fSearchDist, m_fSearchWidth, m_fSearchDrop, m_fSearchRaise};
    return MMItemAxis::NumbersInReach() && AllInReach(numbers, std::size(numbers));
}

// Accessors for GetMMInfoBlendedFloat cast without checking, so pair each one with an item class
// that holds its field: the pitch ones with MMItemAxis, the rest with MMItemUpright.
f32 GetPitchDampingCB(const MMItem& item) { return AxisItem(item)->m_fPitchDamping; }
f32 GetPitchRateCB(const MMItem& item) { return AxisItem(item)->m_fPitchRate; }
f32 GetPitchMinCB(const MMItem& item) { return AxisItem(item)->m_fPitchMin; }
f32 GetPitchMaxCB(const MMItem& item) { return AxisItem(item)->m_fPitchMax; }
f32 GetPitchLockonMinCB(const MMItem& item) { return AxisItem(item)->m_fPitchLockonMin; }
f32 GetPitchLockonMaxCB(const MMItem& item) { return AxisItem(item)->m_fPitchLockonMax; }
f32 GetPitchMidCB(const MMItem& item) { return UprightItem(item)->m_fPitchMid; }
f32 GetCenterHeightCB(const MMItem& item) { return UprightItem(item)->m_fCenterHeight; }
f32 GetSearchDistCB(const MMItem& item) { return UprightItem(item)->m_fSearchDist; }
f32 GetSearchRaiseCB(const MMItem& item) { return UprightItem(item)->m_fSearchRaise; }
f32 GetSearchDropCB(const MMItem& item) { return UprightItem(item)->m_fSearchDrop; }
f32 GetSearchWidthCB(const MMItem& item) { return UprightItem(item)->m_fSearchWidth; }

f32 GetMMInfoBlendedFloat(const MovementMode& mode, const Actor& actor, MMItemAccessor pfnGet, const Class* pItemClass,
                          f32 fDefault)
{
    // Start from the default, then take the current mode's item value when the mode has an item of
    // the class.
    f32 r = fDefault;
    if (const MMItem* pItem = ItemOfClass(mode, actor.mSkel, pItemClass))
        r = pfnGet(*pItem);
    const ActorEventActionTransition* pTransition = actor.RunningTransition();
    const Skeleton* pSkeleton = actor.GetSkeleton();
    // Without a running transition, a skeleton or a source state context there is nothing to
    // blend, so the current value stands.
    if (!pTransition || !pSkeleton || !pTransition->m_pFromASC)
        return r;
    const int iFrom = pTransition->m_pFromASC->m_iState;
    // A source state index outside the skeleton's states is ignored rather than used as an index.
    if (iFrom < 0 || iFrom >= pSkeleton->AnimStates.Count())
        return r;
    const MovementMode* pFromMode = pSkeleton->AnimStates[iFrom].m_pMovementMode;
    // r moves toward the source state's value by the transition's T: with r 2, a source value of 4
    // and T 0.25, r becomes 2.5; a source without a mode or item leaves r as it is.
    if (const MMItem* pItem = pFromMode ? ItemOfClass(*pFromMode, actor.mSkel, pItemClass) : nullptr)
        r += pTransition->GetT() * (pfnGet(*pItem) - r);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Shared rules

Actor* ModeActor(const Handle<AnimObject>& hActor)
{
    // The dynamic cast gives null for an object that is not an Actor, and every mode rule treats
    // null as having no actor.
    return dynamic_cast<Actor*>(hActor.Ptr());
}

bool HoldFacingDirection(const MovementMode& mode, const Actor& actor, Quat& qDesired)
{
    // Modes without HOLD_FACING leave qDesired untouched and return false, so the caller applies
    // its own rule.
    if (!mode.m_Flags.TestFlags(MovementMode::HOLD_FACING))
        return false;
    const Quat qFacing = actor.RootPose().Qrot;
    const ActorEventActionTransition* pTransition = actor.RunningTransition();
    // During a transition the facing is slerped toward the transition's direction by its T;
    // otherwise the current root facing is held.
    qDesired = pTransition ? qFacing.SlerpNear(pTransition->m_qDirection, pTransition->GetT()) : qFacing;
    return true;
}

f32 MapTurnRate(const Actor& actor, int iMap, const InputState& input)
{
    // Gives a zero turn rate when the actor has no controller map at that index.
    const ControllerMap* pMap = actor.GetControllerMap(iMap);
    if (!pMap)
        return 0.0f;
    // The current state context's mirroring is passed on so the map can take it into account.
    const bool bMirror = actor.m_pCurrASC && actor.m_pCurrASC->IsMirrored();
    return pMap->MapTurn(input, 0.0f, bMirror);
}

// ---------------------------------------------------------------------------------------------
// Modes: records

void MovementModeZAxis::Serialize(Archive& ar)
{
    MovementMode::Serialize(ar);
    // The controller map index always follows the base record, whatever the version.
    ar.Serialize(m_iControllerMap);
}

void MovementModeZAxis::ConvertFromState(bool bHoldFacing, s8 nMap)
{
    // Only HOLD_FACING is carried over from the state's settings; every other flag bit is cleared.
    m_Flags = Flags8(bHoldFacing ? HOLD_FACING : 0);
    m_iControllerMap = nMap;
}

void MovementModeUpright::Serialize(Archive& ar)
{
    MovementModeZAxis::Serialize(ar);
    // The item index comes last, and only from kItemIndex on.
    SerializeItemIndex(ar, m_iMMItem);
}

void MovementModeBallistic::Serialize(Archive& ar)
{
    MovementModeZAxis::Serialize(ar);
    SerializeItemIndex(ar, m_iMMItem);
}

void MovementModeClimbing::Serialize(Archive& ar)
{
    MovementMode::Serialize(ar);
    SerializeItemIndex(ar, m_iMMItem);
}

void MovementModeFreeform::Serialize(Archive& ar)
{
    MovementMode::Serialize(ar);
    SerializeItemIndex(ar, m_iMMItem);
    // The pitch and yaw maps are always stored; the level and roll rates exist from
    // kFreeformRates, and the minimum level scale from kFreeformLevelScale.
    ar.Serialize(m_iPitchMap);
    ar.Serialize(m_iYawMap);
    if (Since(ar, kFreeformRates))
    {
        ar.Serialize(m_fLevelRate);
        ar.Serialize(m_fRollRate);
    }
    if (Since(ar, kFreeformLevelScale))
        ar.Serialize(m_fLevelMinScale);
}

// ---------------------------------------------------------------------------------------------
// Modes: desired direction

bool MovementModeNone::UpdateDesiredDirection(const Handle<AnimObject>& hActor, InputState&, Quat& qDesired) const
{
    const Actor* pActor = ModeActor(hActor);
    // Without HOLD_FACING the null mode gives no direction.
    return pActor && HoldFacingDirection(*this, *pActor, qDesired);
}

bool MovementModeZAxis::UpdateDesiredDirection(const Handle<AnimObject>& hActor, InputState& input,
                                               Quat& qDesired) const
{
    Actor* pActor = ModeActor(hActor);
    if (!pActor)
        return false;
    if (HoldFacingDirection(*this, *pActor, qDesired))
        return true;
    const Vector3 vPos = pActor->RootPose().Pos;
    Vector3 vTarget;
    f32 fYaw;
    // Order of precedence: a stored last lock-on point, then a dead stick that keeps the current
    // yaw, then a lock-on target offset by the stick angle, then turning from the controller map.
    if (pActor->IsLastLockon())
        fYaw = (pActor->m_vLastLockon - vPos).Yaw();
    else if (input.m_Down.TestFlags(INPUT_DEAD_STICK))
        fYaw = qDesired.GetEuler(Z_AXIS);
    else if (pActor->GetLockonTarget(vTarget))
        fYaw = NormaliseAngle((vTarget - vPos).Yaw() + 2.0f * VEK_PI * input.m_fAngle);
    else if (!pActor->GetControllerMap(m_iControllerMap))
        return false;
    else
        fYaw = NormaliseAngle(qDesired.GetEuler(Z_AXIS) + MapTurnRate(*pActor, m_iControllerMap, input) * input.m_fTime);
    // Pitch and roll are dropped; only the yaw is kept.
    qDesired = YawOnly(fYaw);
    return true;
}

bool MovementModeClimbing::UpdateDesiredDirection(const Handle<AnimObject>& hActor, InputState&, Quat& qDesired) const
{
    Actor* pActor = ModeActor(hActor);
    if (!pActor)
        return false;
    if (HoldFacingDirection(*this, *pActor, qDesired))
        return true;
    const Pose root = pActor->RootPose();
    Vector3 vTarget;
    // Climbing faces the lock-on target when there is one, otherwise it keeps the root's yaw;
    // stick input is never read.
    qDesired = pActor->GetLockonTarget(vTarget) ? YawOnly(NormaliseAngle((vTarget - root.Pos).Yaw()))
                                                : YawOnly(root.Qrot.GetEuler(Z_AXIS));
    return true;
}

f32 MovementModeFreeform::LevelRoll(const Quat& qActor, f32 dt) const
{
    const Vector3 h = qActor.GetHeadingDirection();
    // h crossed with up, then crossed with h again, is world up with its component along the
    // heading removed: the vertical the actor's up should match when level.
    const Vector3 v = h.CrossProduct(Vector3(0.0f, 0.0f, 1.0f)).CrossProduct(h);
    f32 a = v.AngleWith(qActor.GetUpDirection());
    // AngleWith gives an unsigned angle; the sign comes from which side of the actor the level
    // vertical lies on.
    if (v.DotProduct(qActor.GetLeftDirection()) < 0.0f)
        a = -a;
    // The limit grows from the minimum scale at level to the full rate at upside down: rate 1, dt
    // 0.1, minimum scale 0.5 and a = pi/2 give 0.1 × 0.75 = 0.075.
    const f32 fLimit = m_fLevelRate * dt * (m_fLevelMinScale + (1.0f - m_fLevelMinScale) * std::fabs(a) / VEK_PI);
    return std::clamp(a, -fLimit, fLimit);
}

bool MovementModeFreeform::UpdateDesiredDirection(const Handle<AnimObject>& hActor, InputState& input,
                                                  Quat& qDesired) const
{
    Actor* pActor = ModeActor(hActor);
    if (!pActor)
        return false;
    if (HoldFacingDirection(*this, *pActor, qDesired))
        return true;
    const Quat qActor = pActor->RootPose().Qrot;
    // r is the desired direction relative to the current rotation; its yaw is removed before
    // reading pitch, so the pitch is measured in the turned frame.
    Quat r = qActor.GetConjugate() * pActor->m_qDirection;
    f32 fYaw = r.GetEuler(Z_AXIS);
    r.PreRotate(Z_AXIS, -fYaw);
    f32 fPitch = r.GetEuler(X_AXIS);

    // Null when the actor has no swim motion; levelling, roll and the gear then do nothing.
    auto* pSwim = static_cast<ActorEventMotionSwim*>(pActor->FirstMotion(ActorEventClassID::kSwim));
    f32 fRoll = 0.0f;
    const f32 dt = input.m_fTime;
    const f32 fPitchRate = MapTurnRate(*pActor, m_iPitchMap, input);
    const f32 fYawRate = MapTurnRate(*pActor, m_iYawMap, input);
    // Turning input wins over levelling: the swim levels itself only while both rates are zero.
    if (fPitchRate != 0.0f || fYawRate != 0.0f)
    {
        fPitch = NormaliseAngle(fPitch + fPitchRate * dt);
        fYaw = NormaliseAngle(fYaw + fYawRate * dt);
    }
    else if (pSwim && pSwim->m_SwimFlags.TestFlags(ActorEventMotionSwim::LEVEL))
        fRoll = LevelRoll(qActor, dt);
    // The roll buttons replace any levelling roll for this step, and holding both cancels roll to
    // zero.
    if (pSwim && pSwim->m_SwimFlags.TestFlags(ActorEventMotionSwim::ROLL_BUTTONS))
    {
        const bool bLeft = input.m_Down.TestFlags(kRollLeft) != 0;
        const bool bRight = input.m_Down.TestFlags(kRollRight) != 0;
        if (bLeft && bRight)
            fRoll = 0.0f;
        else if (bLeft)
            fRoll = m_fRollRate * dt;
        else if (bRight)
            fRoll = -m_fRollRate * dt;
    }
    // The clamp comes after turning, so input cannot pitch past the limit; yaw has no limit.
    fPitch = std::clamp(fPitch, -kFreeformPitchLimit, kFreeformPitchLimit);
    // The relative yaw and pitch are reapplied on top of the current rotation, yaw first.
    qDesired = qActor;
    qDesired.Rotate(Z_AXIS, fYaw);
    qDesired.Rotate(X_AXIS, fPitch);
    // Roll never enters qDesired; it builds up on the swim motion instead.
    if (pSwim)
        pSwim->m_fRoll += fRoll;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Modes: buttons, lock-on rotation, torso twist

bool MovementModeFreeform::UpdateButtonTrigger(const Handle<AnimObject>& hActor, InputState& input) const
{
    Actor* pActor = ModeActor(hActor);
    History& history = input.m_History;
    // Presses are scanned newest to oldest; index 0 is skipped because a release must come before
    // the press.
    for (int p = history.m_aHistory.Count() - 1; p >= 1; --p)
    {
        History::Event& press = history.m_aHistory[p];
        // Breaking here relies on older events having lower indices, so every earlier press is
        // older still.
        if (history.m_fTime - press.m_fTime > kGearLookBack)
            break;
        if (!(press.m_nEvent & kGearButton) || !press.m_Flags.TestFlags(History::EVENT_PRESSED) ||
            press.m_ControlFlags.TestFlags(History::EVENT_CONSUMED))
            continue;
        // Looks back from the press for a gear release shortly before it.
        for (int e = p - 1; e >= 0; --e)
        {
            History::Event& release = history.m_aHistory[e];
            if (press.m_fTime - release.m_fTime > kGearTapWindow)
                break;
            if (!(release.m_nEvent & kGearButton) || !release.m_Flags.TestFlags(History::EVENT_RELEASED))
                continue;
            // Both events are marked consumed, so the press is skipped on later scans and cannot
            // raise the gear again.
            press.m_ControlFlags.SetFlags(History::EVENT_CONSUMED);
            release.m_ControlFlags.SetFlags(History::EVENT_CONSUMED);
            auto* pSwim =
                pActor ? static_cast<ActorEventMotionSwim*>(pActor->FirstMotion(ActorEventClassID::kSwim)) : nullptr;
            if (pSwim)
                Common::M_Log << "BUTTON GEAR INC " << int(++pSwim->m_nGear) << endl;
            else
                Common::M_Log << "BUTTON GEAR INC - but not swimming!?!" << endl;
            // Only one release is paired with each press, but the outer scan goes on, so each tap
            // within the look-back adds a gear.
            break;
        }
    }
    // Returns true whether or not a tap was found.
    return true;
}

bool MovementModeZAxis::GetLockonRotation(const Handle<AnimObject>& hActor, InputState& input, f32& fRotation) const
{
    const Actor* pActor = ModeActor(hActor);
    // Under lock-on the stick angle, a fraction of a turn, becomes a rotation of opposite sign:
    // 0.25 gives -pi/2; otherwise the rotation is 0.
    fRotation = pActor && pActor->IsLockon() ? 2.0f * (VEK_PI * -input.m_fAngle) : 0.0f;
    return true;
}

bool MovementModeZAxis::GetTorsoTwist(const Handle<AnimObject>& hActor, f32& fHeading, f32& fTwist) const
{
    const Actor* pActor = ModeActor(hActor);
    // False when there is no actor or its skeleton index is invalid.
    if (!pActor || !Skeletons.Valid(pActor->GetSkeletonIdx()))
        return false;
    const auto* pInfo = static_cast<const PACTorsoTwistInfo*>(
        Skeletons[pActor->GetSkeletonIdx()].GetPACInfo(PACTorsoTwistInfo::StaticClass.m_dwID));
    // A skeleton without torso-twist info returns true but leaves fHeading and fTwist untouched.
    if (!pInfo)
        return true;
    const Matrix3* pBone = pActor->BuiltBoneMatrix(pInfo->m_nHeadingBone);
    // False when no built matrix is available for the heading bone.
    if (!pBone)
        return false;
    fHeading = pBone->GetRotation().GetEuler(Z_AXIS);
    // The twist is the desired yaw minus the heading bone's yaw, normalised: a desired 0.5 rad
    // against a bone at 0.2 rad gives 0.3.
    fTwist = NormaliseAngle(pActor->m_qDirection.GetEuler(Z_AXIS) - fHeading);
    return true;
}
