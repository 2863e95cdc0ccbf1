/*
 * Evaluates the input and direction tests of a transition's component chain. Each Evaluate either
 * returns EVAL_REJECTED or hands on to NextComponent, while the slope and lock-on tests also
 * answer PreReject before evaluation. The tests read the shared TransListContext (input state,
 * captured pose, lock-on rotation, skeleton) through the ComponentListContext. The zone test
 * writes the matched zone and stick coordinates into the TransContext. The button test marks its
 * presses consumed only after the rest of the chain has returned something other than a rejection.
 * Every Serialize writes or reads the base record first, then fields gated by the project version
 * constants below.
 */
#include "Common/actor/ComponentInput.h"

#include <cmath>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorCapturedPose.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/AnimStateContext.h"
#include "Common/actor/Evaluator.h"
#include "Common/actor/LockonController.h"
#include "Common/anim/Animation.h"
#include "Common/anim/MotionRecords.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/input/InputState.h"
#include "Common/math/MathFunctions.h"
#include "Common/math/Matrix.h"

// Registers each test with its class ID and display name.
VEK_DEFINE_CLASS(ComponentInputZone, Component, ComponentClassID::kInputZone, "Input Zone Test")
VEK_DEFINE_CLASS(ComponentInputButton, Component, ComponentClassID::kInputButton, "Input Button Test")
VEK_DEFINE_CLASS(ComponentTurnAngle, Component, ComponentClassID::kTurnAngle, "Turn Angle Test")
VEK_DEFINE_CLASS(ComponentVelocity, Component, ComponentClassID::kVelocity, "Velocity Test")
VEK_DEFINE_CLASS(ComponentHorizontal, Component, ComponentClassID::kHorizontal, "Horizontal Test")
VEK_DEFINE_CLASS(ComponentAngle, Component, ComponentClassID::kAngle, "Facing Angle Test")
VEK_DEFINE_CLASS(ComponentLockon, Component, ComponentClassID::kLockon, "Lockon Test")

namespace
{
// Project versions that add fields.
constexpr u16 kVelocityFlags = 36;
constexpr u16 kButtonWindow = 37;
// Before this version a facing-angle record holds a single cone as two floats instead of an array.
constexpr u16 kConeArray = 30;
constexpr u16 kSlopeFlags = 51;
constexpr u16 kTurnFlags = 139;
// The fewest bytes a stored cone takes: unused vector, axis, flags, angle.
constexpr u32 kConeBytes = 12 + 12 + 1 + 4;
// A stick outside its zone but within this far along it still counts (ACCEPT_NEAR).
constexpr f32 kNearAlong = 0.5f;

// Controller map i of the evaluating actor's skeleton; null for none and for an index beyond
// the skeleton's maps (reported when the project loaded).
const ControllerMap* ControllerMapOf(const TransListContext& tlc, int i)
{
    // A negative index or an invalid skeleton index gives null, so callers pass over the test
    // instead of indexing out of range.
    if (!Skeletons.Valid(tlc.m_iSkeleton) || i < 0)
        return nullptr;
    const Skeleton& skeleton = Skeletons[tlc.m_iSkeleton];
    return i < skeleton.m_aControllerMaps.Count() ? &skeleton.m_aControllerMaps[i] : nullptr;
}

bool TargetMirrored(const ComponentListContext& clc)
{
    // A null target state counts as not mirrored.
    return clc.m_pToASC && clc.m_pToASC->IsMirrored();
}

// The next anchor of the segment: the cached one when current, else computed.
ActorAnchor* NextAnchorOf(ComponentListContext& clc)
{
    // Reuses m_pNAEAnchor only while its validity bit is set, else computes it; callers treat a
    // null result as a rejection.
    return clc.IsValid(ComponentListContext::VALID_NAE_ANCHOR) ? clc.m_pNAEAnchor : clc.CalcNAEAnchor(false);
}

// The first motion of the class in the chain; null when none.
const ActorEventMotion* FirstMotion(const ActorEventMotion* pChain, u32 dwClass)
{
    return pChain ? pChain->FindFirstMotion(dwClass, ActorEventMotion::kAnySignature) : nullptr;
}

// The average root velocity of the state's animation over one pass; zero when it is not loaded.
Vector3 AnimationVelocity(int iSkeleton, const AnimStateContext& asc)
{
    // A null animation context, an animation not loaded for this skeleton, or a non-positive
    // duration gives zero, which also keeps the division below from dividing by zero.
    const Animation* pAnim = asc.m_pAC ? Actor::LoadedAnimation(iSkeleton, asc.m_pAC->mAnim) : nullptr;
    if (!pAnim || pAnim->mDuration <= 0.0f)
        return Vector3::Zero;
    // Total root displacement of the blended pose over the duration: a displacement of 3 over a
    // 1.5 s animation gives a speed of 2 per second.
    return Actor::GetBlendedDeltaPose(iSkeleton, asc).Pos / pAnim->mDuration;
}

f32 SquaredLength(const Vector3& v)
{
    // Squared length avoids a square root; ComponentVelocity sums and compares squares.
    return v.DotProduct(v);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Input zone

void ComponentInputZone::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    m_MapZone.Serialize(ar);
    m_ZoneFlags.Serialize(ar);
}

EvalResult ComponentInputZone::Evaluate(ComponentListContext& clc) const
{
    const TransListContext* pTLC = clc.GetTLC();
    // Without a list context or input state there is no stick to test, so the chain is rejected,
    // not passed.
    if (!pTLC || !pTLC->m_pInput)
        return EVAL_REJECTED;
    // Only the first segment asks the stick; a map that is none asks nothing.
    const ControllerMap* pMap = clc.m_pTC->m_iNestLevel == 0 && m_MapZone.m_iZone != 0
                                    ? ControllerMapOf(*pTLC, m_MapZone.m_iMap)
                                    : nullptr;
    // No map (nested segment, zone 0, or an unusable map index) passes the chain on untested.
    if (!pMap)
        return NextComponent(clc);
    int iZone = m_MapZone.m_iZone;
    // On a mirrored target the zone is swapped for its mirror; a FlipZone result of 0 keeps the
    // original zone.
    if (TargetMirrored(clc))
        if (const int iFlipped = pMap->FlipZone(iZone))
            iZone = iFlipped;
    // The previously matched zone goes to MapZone only when it came from the same map; otherwise 0
    // stands for no previous zone.
    const int iPrevious = pTLC->m_MapZone.m_iMap == m_MapZone.m_iMap ? pTLC->m_MapZone.m_iZone : 0;
    const f32 fHeading = m_ZoneFlags.TestFlags(HEADING_ZERO) ? 0.0f : pTLC->m_fLockonRotation;
    f32 x = 0.0f;
    f32 y = 0.0f;
    // When MapZone misses, ACCEPT_NEAR still passes a stick with x in [-1, 1] and y of at least
    // kNearAlong: x = 0.3, y = 0.6 passes, while y = 0.4 or x = 1.2 rejects.
    if (!pMap->MapZone(*pTLC->m_pInput, fHeading, iPrevious, iZone, x, y) &&
        (!m_ZoneFlags.TestFlags(ACCEPT_NEAR) || x < -1.0f || x > 1.0f || y < kNearAlong))
        return EVAL_REJECTED;
    // The possibly flipped zone and its coordinates are stored before the rest of the chain runs,
    // so later components and the built action see them.
    TransContext& tc = *clc.m_pTC;
    tc.m_MapZone = InputMapZone(m_MapZone.m_iMap, static_cast<signed char>(iZone));
    tc.m_fZoneX = x;
    tc.m_fZoneY = y;
    return NextComponent(clc);
}

// ---------------------------------------------------------------------------------------------
// Input button

void ComponentInputButton::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    m_dwPressButtons.Serialize(ar);
    m_dwHeldButtons.Serialize(ar);
    m_dwExcludedButtons.Serialize(ar);
    if (ar.Version() >= kButtonWindow)
        ar.Serialize(m_fWindow);
}

EvalResult ComponentInputButton::Evaluate(ComponentListContext& clc) const
{
    const TransListContext* pTLC = clc.GetTLC();
    InputState* pInput = pTLC ? pTLC->m_pInput : nullptr;
    if (!pInput)
        return EVAL_REJECTED;
    // Any excluded button down rejects, and every held button must be down: held 0b0110 with down
    // 0b0100 masks to 0b0100, which differs from 0b0110 and rejects.
    const u32 dwDown = pInput->m_Down.m_dwFlags;
    const u32 dwHeld = m_dwHeldButtons.m_dwFlags;
    if ((dwDown & m_dwExcludedButtons.m_dwFlags) || (dwDown & dwHeld) != dwHeld)
        return EVAL_REJECTED;
    const u32 dwPress = m_dwPressButtons.m_dwFlags;
    // With no press buttons only the held and excluded buttons are tested.
    if (dwPress == 0)
        return NextComponent(clc);
    History& history = pInput->m_History;
    const f32 fWindow = m_fWindow > 0.0f ? m_fWindow : kDefaultWindow;
    // A negative result means no press of any of the buttons was found within the window.
    if (history.TestMask(dwPress, fWindow, History::EVENT_PRESSED, -1, true) < 0)
        return EVAL_REJECTED;
    // The rest of the chain runs first; presses are consumed only afterwards, so a rejected chain
    // leaves them for another transition.
    const EvalResult r = NextComponent(clc);
    // Only a chain that went through uses its presses up.
    if (r != EVAL_REJECTED)
        for (u32 b = 0; b < 32; ++b)
        {
            if (!(dwPress & (1u << b)))
                continue;
            // Each press button is looked up on its own and its found history entry flagged
            // consumed; bits with no press in the window are passed over.
            const int i = history.Test(b, fWindow, History::EVENT_PRESSED, -1, true);
            if (i >= 0)
                history.m_aHistory[i].m_ControlFlags.SetFlags(History::EVENT_CONSUMED);
        }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Turn angle

ComponentTurnAngle::ComponentTurnAngle()
{
    m_Flags.ClearFlags(NESTED_SEGMENTS);
}

void ComponentTurnAngle::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    // From kTurnFlags the flags come before the angle; older records hold only the angle and keep
    // the default flags.
    if (ar.Version() >= kTurnFlags)
        m_TurnFlags.Serialize(ar);
    ar.Serialize(m_fTurnAngle);
}

EvalResult ComponentTurnAngle::Evaluate(ComponentListContext& clc) const
{
    // The body's facing (the captured root) against the direction the actor wants. The
    // transition evaluation always captures; a context without a capture has no facing to test.
    const TransListContext* pTLC = clc.GetTLC();
    const ActorCapturedPose* pCapture = pTLC ? pTLC->m_pCapturedPose : nullptr;
    // Needs at least one bone pose, since bone 0 is taken as the root whose yaw is the body's
    // facing.
    if (!pCapture || pCapture->m_nBones < 1 || !pCapture->m_pPoses)
        return EVAL_REJECTED;
    const f32 a =
        NormaliseAngle(pCapture->m_pPoses[0].Qrot.GetEuler(Z_AXIS) - pTLC->m_qDirection.GetEuler(Z_AXIS));
    bool bPass;
    // MAGNITUDE_ONLY compares absolute values, so a turn of -1.0 passes a threshold of 0.5 on
    // either side.
    if (m_TurnFlags.TestFlags(MAGNITUDE_ONLY))
        bPass = std::fabs(a) > std::fabs(m_fTurnAngle);
    else
    {
        const f32 t = TargetMirrored(clc) ? -m_fTurnAngle : m_fTurnAngle;
        // The turn must be on the threshold's side and beyond it: with t = 0.5, a = 0.7 passes and
        // a = -0.7 or 0.3 rejects; with t = -0.5, a = -0.7 passes. With t = 0 only a negative turn
        // passes.
        bPass = (a > 0.0f) == (t > 0.0f) && (a > 0.0f ? a > t : a < t);
    }
    return bPass ? NextComponent(clc) : EVAL_REJECTED;
}

// ---------------------------------------------------------------------------------------------
// Velocity

void ComponentVelocity::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    ar.Serialize(m_fMinSpeed);
    ar.Serialize(m_fMaxSpeed);
    // Records before kVelocityFlags have no flags; loading one selects the source velocity alone,
    // and saving one writes nothing extra.
    if (ar.Version() >= kVelocityFlags)
        m_VelocityFlags.Serialize(ar);
    else if (ar.IsLoading())
        m_VelocityFlags = Flags8(SOURCE_VELOCITY);
}

EvalResult ComponentVelocity::Evaluate(ComponentListContext& clc) const
{
    const TransListContext* pTLC = clc.GetTLC();
    const AnimStateContext* pFrom = clc.m_pFromASC;
    f32 s = 0.0f;
    // Each selected source adds its squared speed, so the tested value is a sum of squares, not
    // the square of a summed vector: source speed 3 and animation speed 4 give 25, a speed of 5.
    if (m_VelocityFlags.TestFlags(SOURCE_VELOCITY))
        s += SquaredLength(clc.m_vFromVelocityLEGACY);
    // Animation velocity needs both the source state and the list context; without either it adds
    // nothing.
    if (m_VelocityFlags.TestFlags(ANIMATION_VELOCITY) && pFrom && pTLC)
        s += SquaredLength(AnimationVelocity(pTLC->m_iSkeleton, *pFrom));
    if (m_VelocityFlags.TestFlags(SWIM_VELOCITY))
        if (const auto* pSwim =
                static_cast<const ActorEventMotionSwim*>(FirstMotion(clc.m_pFromMotion, ActorEventClassID::kSwim)))
            s += SquaredLength(pSwim->m_vVelocity);
    // The source state's playback speed scales every term, and is 1 without a source state;
    // multiplying by its square keeps s a squared speed.
    const f32 fSpeed = pFrom ? pFrom->m_fSpeed : 1.0f;
    s *= fSpeed * fSpeed;
    const f32 fMin2 = m_fMinSpeed * m_fMinSpeed;
    // Both bounds are inclusive and compared as squares, and a maximum of 0 drops the upper bound:
    // with min 2 and max 5, s = 9 passes and s = 30 rejects.
    const bool bPass = s >= fMin2 && (m_fMaxSpeed == 0.0f || s <= m_fMaxSpeed * m_fMaxSpeed);
    return bPass ? NextComponent(clc) : EVAL_REJECTED;
}

// ---------------------------------------------------------------------------------------------
// Horizontal

void ComponentHorizontal::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    ar.Serialize(m_fMinSlope);
    ar.Serialize(m_fMaxSlope);
    // Older records keep the default flags.
    if (ar.Version() >= kSlopeFlags)
        m_SlopeFlags.Serialize(ar);
}

bool ComponentHorizontal::SlopePasses(const ActorAnchor* pAnchor) const
{
    if (!pAnchor)
        return false;
    // The normal's z is used as the cosine of the angle from up, clamped before acos so rounding
    // past ±1 still gives 0 or π.
    const f32 c = pAnchor->m_Normal.m_vWorld.z;
    const f32 fAngle = c >= 1.0f ? 0.0f : c <= -1.0f ? VEK_PI : std::acos(c);
    const auto inRange = [this](f32 f) { return m_fMinSlope <= f && f <= m_fMaxSlope; };
    // A two-sided surface also passes when the slope of its flipped side, π minus the angle, is in
    // range: a ceiling at angle π gives 0.
    return inRange(std::fabs(fAngle)) ||
           (pAnchor->m_Flags.TestFlag(ActorAnchor::TWO_SIDED) && inRange(VEK_PI - std::fabs(fAngle)));
}

bool ComponentHorizontal::WillEvaluate(ComponentListContext& clc) const
{
    // Evaluate takes part in the depth-first pass only when TEST_NEXT is set and
    // CheckEvaluateOrSkip also returns true.
    return m_SlopeFlags.TestFlags(TEST_NEXT) && CheckEvaluateOrSkip(clc);
}

EvalResult ComponentHorizontal::Evaluate(ComponentListContext& clc) const
{
    return SlopePasses(NextAnchorOf(clc)) ? NextComponent(clc) : EVAL_REJECTED;
}

bool ComponentHorizontal::WillReject(ComponentListContext& clc) const
{
    // PreReject is used only when TEST_CURRENT is set and CheckEvaluateOrSkip also returns true.
    return m_SlopeFlags.TestFlags(TEST_CURRENT) && CheckEvaluateOrSkip(clc);
}

bool ComponentHorizontal::PreReject(ComponentListContext& clc) const
{
    // True rejects before evaluation, so a missing current anchor rejects.
    return !SlopePasses(clc.m_pCAEAnchor);
}

// ---------------------------------------------------------------------------------------------
// Facing angle

s32 ComponentAngle::ConeItem::TestCone(const Vector3& vNormal, bool, const Quat& qRotation) const
{
    // The cone axis lies in launch space; turning it by qRotation gives the world axis compared
    // with the reversed surface normal.
    Matrix3 turn = Matrix3::I;
    turn.SetRotation(qRotation);
    const Vector3 vAxis = turn.TransformVector(m_vAxis);
    // Only an angle strictly greater than m_fMaxAngle is outside; a direction exactly on the edge
    // is inside.
    if (vAxis.AngleWithUnit(-vNormal) > m_fMaxAngle)
        return 0;
    return m_ConeFlags.TestFlags(EXCLUDING) ? -1 : 1;
}

void ComponentAngle::ConeItem::Serialize(Archive& ar)
{
    // The unused vector keeps the stream layout: zeros are written on save and the loaded value is
    // discarded.
    Vector3 vUnused = Vector3::Zero;
    vUnused.Serialize(ar);
    m_vAxis.Serialize(ar);
    m_ConeFlags.Serialize(ar);
    ar.Serialize(m_fMaxAngle);
}

void ComponentAngle::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    if (ar.Version() >= kConeArray)
    {
        SerializeCones(ar);
        return;
    }
    // Old records hold one cone about +Y: an unused float, then its angle.
    f32 fUnused = 0.0f;
    // When saving, the first cone's angle is written, or the default cone's when there are none.
    f32 fMaxAngle = m_aCones.Count() > 0 ? m_aCones[0].m_fMaxAngle : ConeItem().m_fMaxAngle;
    ar.Serialize(fUnused);
    ar.Serialize(fMaxAngle);
    // On load the array becomes one default cone about +Y holding the stored angle; when Resize
    // returns false no cone is set.
    if (ar.IsLoading() && m_aCones.Resize(1))
    {
        m_aCones[0] = ConeItem();
        m_aCones[0].m_fMaxAngle = fMaxAngle;
    }
}

void ComponentAngle::SerializeCones(Archive& ar)
{
    // kConeBytes is the fewest bytes a stored cone may take; each cone is read or written through
    // its own Serialize.
    SerializeComponentArray(ar, m_aCones, kConeBytes, [](Archive& a, ConeItem& cone) { cone.Serialize(a); });
}

EvalResult ComponentAngle::Evaluate(ComponentListContext& clc) const
{
    // The flight is sought in the current motion chain, then in the source's; with neither there
    // is no launch to compare and the chain passes on.
    const ActorEventMotion* pFlight = FirstMotion(clc.m_pMotion, ActorEventClassID::kBallistic);
    if (!pFlight)
        pFlight = FirstMotion(clc.m_pFromMotion, ActorEventClassID::kBallistic);
    if (!pFlight)
        return NextComponent(clc);
    const ActorAnchor* pNext = NextAnchorOf(clc);
    // Without a landing anchor there is no surface to test, so the chain is rejected.
    if (!pNext)
        return EVAL_REJECTED;
    const Quat& q = static_cast<const ActorEventMotionBallistic*>(pFlight)->m_LaunchCentre.Qrot;
    // Cones are tried in order and the first that holds the reversed normal decides; none holding
    // it rejects. With an excluding 10° cone before an including 45° one, a normal 5° off rejects
    // and one 30° off passes.
    for (int i = 0; i < m_aCones.Count(); ++i)
        if (const s32 iDecision = m_aCones[i].TestCone(pNext->m_Normal.m_vWorld, false, q))
            return iDecision > 0 ? NextComponent(clc) : EVAL_REJECTED;
    return EVAL_REJECTED;
}

// ---------------------------------------------------------------------------------------------
// Lock-on

void ComponentLockon::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    m_LockonFlags.Serialize(ar);
}

bool ComponentLockon::PreReject(ComponentListContext& clc) const
{
    const TransListContext* pTLC = clc.GetTLC();
    if (!pTLC)
        return false;
    const Actor* pActor = pTLC->m_hActor.Ptr();
    // The low four bits; 0 asks nothing.
    const int iLockon = m_LockonFlags.TestFlags(LOCKON_MASK);
    // With a lock-on only NOT_LOCKED_ON rejects; without one every other condition rejects.
    if (iLockon != 0 && (pTLC->m_bHasLockon ? iLockon == NOT_LOCKED_ON : iLockon != NOT_LOCKED_ON))
        return true;
    // The holding conditions also ask the manipulation controller; without an actor, lock-on
    // controller or manipulation controller this part does not reject.
    if ((iLockon == LOCKED_ON_NOT_HOLDING || iLockon == LOCKED_ON_HOLDING) && pActor)
    {
        const Handle<LockonController> hLockon = pActor->GetLockonController();
        const Handle<ManipulateController> hManip = hLockon.Ptr() ? hLockon->GetManipulate() : Handle<ManipulateController>();
        if (hManip.Ptr())
        {
            const bool bHolds = hManip->GetManipObject().Ptr() != nullptr;
            // Rejects when the holding state is the opposite of the one asked for: holding an
            // object under LOCKED_ON_NOT_HOLDING rejects.
            if (bHolds == (iLockon == LOCKED_ON_NOT_HOLDING))
                return true;
        }
    }
    const int iLookat = m_LockonFlags.TestFlags(LOOKAT_MASK);
    // Look-at values 0 and 0x30 skip the look-at test.
    if (iLookat == NOT_LOOKING_AT || iLookat == LOOKING_AT)
    {
        // A missing actor counts as not looking.
        const bool bLooking = pActor && pActor->IsLookat();
        if (bLooking == (iLookat == NOT_LOOKING_AT))
            return true;
    }
    // False lets evaluation go ahead.
    return false;
}
