/*
 * Geometry, lock-on and per-actor data helpers for the AI tasks. Distances are taken between
 * reference points (an object's centre, an actor's leading anchor, or the nearest of its active,
 * next and final anchors) and can be restricted to the horizontal plane or the vertical axis.
 * Bearings are yaws in [0, 2pi), measured relative to the direction of the actor's lock-on target,
 * or else to its facing, and CalcZone sorts them into four quarters. Skeleton-set getters fall
 * back to fixed defaults when an actor has no AI state-info set. The attribute and attraction
 * helpers read and write the actor's attribute bits and object variables.
 */
#include "Common/ai/AIUtils.h"

#include "Common/object/VarArray.h"

#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/actor/LockonController.h"
#include "Common/ai/AIStateInfo.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/MathFunctions.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/scene/Entity.h"

namespace
{
constexpr f32 kTwoPi = 2.0f * VEK_PI;
// How far ahead of a standing actor the point its leading anchor is nearest to lies.
constexpr f32 kLeadingReach = 10000.0f;

// The actor's lock-on controller of class 2021 (exactly); null without one.
Handle<LockonController> LockonOf(const Handle<BaseObject>& hObject)
{
    // A non-ControlledObject yields a null handle. The controller is looked up by the lock-on
    // class ID and then cast, so a controller of any other type also gives null.
    const auto* pObject = dynamic_cast<const ControlledObject*>(hObject.Ptr());
    const Handle<BaseController> hController =
        pObject ? pObject->GetController(LockonController::kLockonClassID) : Handle<BaseController>();
    return Handle<LockonController>(dynamic_cast<LockonController*>(hController.Ptr()));
}

// Into [0, 2pi).
f32 WrapBearing(f32 b)
{
    // fmod keeps the sign, so -7.0 becomes about -0.717 and then about 5.566 once 2pi is added.
    if (std::fabs(b) >= kTwoPi)
        b = std::fmod(b, kTwoPi);
    if (b < 0.0f)
        b += kTwoPi;
    return b;
}

f32 YawOf(f32 x, f32 y)
{
    // The negated arguments give yaw 0 for the vector (0, -1) and pi/2 for (-1, 0).
    return std::atan2(-x, -y);
}

bool ValidDim(AIUtils_Dim dim)
{
    // Returns the assertion's result, so an out-of-range dim is both reported and refused.
    return VEK_ASSERT(dim >= 0 && dim < AIUtils_Dim_Max);
}

// The measured points of a and b: nearest anchors to b's centre.
f32 RefDist(const Handle<BaseObject>& hA, AIUtils_Ref refA, const Handle<BaseObject>& hB, AIUtils_Ref refB,
            AIUtils_Dim dim)
{
    VEK_ASSERT(refA >= 0 && refA < AIUtils_Ref_Max);
    VEK_ASSERT(refB >= 0 && refB < AIUtils_Ref_Max);
    if (!hA.IsValid() || !hB.IsValid())
        return 0.0f;
    const Vector3 vB = hB->Center();
    // Both nearest-anchor references measure toward b's centre: a uses its anchor nearest to b,
    // and b uses its anchor nearest to its own centre.
    const Vector3 pa = CalcRefPos(hA, refA, refA == AIUtils_Ref_Nearest_Anchor ? &vB : nullptr);
    const Vector3 pb = CalcRefPos(hB, refB, refB == AIUtils_Ref_Nearest_Anchor ? &vB : nullptr);
    return CalcDist(pa, pb, dim);
}

// Both references for a nearest measure: the anchors, except vertically.
AIUtils_Ref NearestRef(AIUtils_Dim dim)
{
    // Vertical measures use both centres.
    return dim == AIUtils_Dim_Vert ? AIUtils_Ref_Centre : AIUtils_Ref_Nearest_Anchor;
}

bool BothActors(const Handle<Actor>& hA, const Handle<Actor>& hB)
{
    return VEK_ASSERT(hA.IsValid() && hA->IsA(CLASSOF(Actor))) && VEK_ASSERT(hB.IsValid() && hB->IsA(CLASSOF(Actor)));
}

// The attribute bit of AI attribute n; -1 (reported) outside 0-8 or without an AI section.
int AttributeBit(const Handle<Actor>& hActor, int iAIAttributeID)
{
    // An index outside 0-8 is reported; a missing AI state-info group returns -1 silently.
    if (!VEK_ASSERT(iAIAttributeID >= 0 && iAIAttributeID < AIAttributes::NumAttributes))
        return -1;
    const AIStateInfoSetGroup* pGroup = GetAIStateInfoGroup(hActor);
    return pGroup ? int(pGroup->m_Attributes[iAIAttributeID].m_iAttribute) : -1;
}
}

// ---------------------------------------------------------------------------------------------
// Lock-on

bool LockedOnToTarget(Handle<Actor> hActor, Handle<Entity> hTarget)
{
    if (!VEK_ASSERT(hActor.IsValid()) || !VEK_ASSERT(hTarget.IsValid()))
        return false;
    const Handle<LockonController> hLockon = LockonOf(Handle<BaseObject>(hActor));
    return hLockon.IsValid() && hLockon->GetTarget() == hTarget;
}

void LockOnToTarget(Handle<Actor> hActor, Handle<Entity> hTarget)
{
    // Returns early when the actor is already locked on to this target, so repeated calls do not
    // add another controller.
    if (!VEK_ASSERT(hActor.IsValid()) || !VEK_ASSERT(hTarget.IsValid()) || LockedOnToTarget(hActor, hTarget))
        return;
    const Handle<BaseController> hMade = BaseController::Create(LockonController::kLockonClassID);
    auto* pLockon = dynamic_cast<LockonController*>(hMade.Ptr());
    if (!pLockon)
        return;
    pLockon->Init(hActor, hTarget);
    // A target that offers no lock leaves the controller holding nothing. It goes at once: left on
    // the actor it would hide the lock-on controllers behind it, and callers that lock on every
    // frame would add another each time.
    if (pLockon->GetManipulate().IsNull())
        pLockon->Destroy();
}

void EndLockOnToTarget(Handle<Actor> hActor, Handle<Entity> hTarget)
{
    if (!VEK_ASSERT(hActor.IsValid()) || !VEK_ASSERT(hTarget.IsValid()))
        return;
    const Handle<LockonController> hLockon = LockonOf(Handle<BaseObject>(hActor));
    // Only a lock on this target is removed; a lock on another target is kept.
    if (hLockon.IsValid() && hLockon->GetTarget() == hTarget)
        hLockon->Destroy();
}

// ---------------------------------------------------------------------------------------------
// Bearings and zones

f32 CalcBearingToVector(Handle<BaseObject> hFrom, Vector2 v)
{
    // A zero vector, or one with NaN components, fails the length test and gives bearing 0.
    if (!VEK_ASSERT(hFrom.IsValid()) || !(std::sqrt(v.x * v.x + v.y * v.y) > 0.0f))
        return 0.0f;
    const Vector3 c = hFrom->Center();
    f32 b = YawOf(v.x, v.y);
    const Handle<LockonController> hLockon = LockonOf(hFrom);
    const Handle<Entity> hTarget = hLockon.IsValid() ? hLockon->GetTarget() : Handle<Entity>();
    if (hTarget.IsValid())
    {
        Vector2 d(hTarget->Center().x - c.x, hTarget->Center().y - c.y);
        d.Normalise();
        // The length test skips the subtraction when normalising leaves no direction, for example
        // when the target stands over the actor's centre; the bearing then stays absolute.
        if (std::sqrt(d.x * d.x + d.y * d.y) > 0.0f)
            b -= YawOf(d.x, d.y);
    }
    else if (VEK_ASSERT(hFrom->IsA(CLASSOF(Actor))))
        b -= static_cast<const Actor&>(*hFrom).m_qDirection.GetEuler(Z_AXIS);
    // Example: a vector at yaw pi/2 seen by an actor facing 3pi/2 gives -pi, which wraps to pi.
    return WrapBearing(b);
}

f32 CalcBearingToPosition(Handle<BaseObject> hFrom, const Vector3& point)
{
    if (!VEK_ASSERT(hFrom.IsValid()))
        return 0.0f;
    const Vector3 c = hFrom->Center();
    Vector2 v(point.x - c.x, point.y - c.y);
    // A point at the actor's centre gives a zero vector and so bearing 0.
    return CalcBearingToVector(hFrom, v.Normalise());
}

f32 CalcBearingToObject(Handle<BaseObject> hFrom, Handle<BaseObject> hTo)
{
    if (!VEK_ASSERT(hTo.IsValid()))
        return 0.0f;
    return CalcBearingToPosition(hFrom, hTo->Center());
}

int CalcZone(f32 bearing)
{
    const f32 b = WrapBearing(bearing);
    int iZone = -1;
    // Zone 0 spans pi/4 either side of bearing 0, and zones 1-3 follow in increasing bearing. A
    // boundary bearing falls in the lower zone: exactly pi/4 is zone 0 and exactly 3pi/4 is zone
    // 1.
    if (b <= VEK_PI / 4.0f || b > 7.0f * VEK_PI / 4.0f)
        iZone = 0;
    else if (b <= 3.0f * VEK_PI / 4.0f)
        iZone = 1;
    else if (b <= 5.0f * VEK_PI / 4.0f)
        iZone = 2;
    else if (b <= 7.0f * VEK_PI / 4.0f)
        iZone = 3;
    // Only a NaN bearing misses every range; it returns -1 after the report.
    VEK_ASSERT(iZone >= 0);
    return iZone;
}

int CalcZone(Handle<BaseObject> hFrom, Handle<BaseObject> hTo)
{
    return CalcZone(CalcBearingToObject(hFrom, hTo));
}

// ---------------------------------------------------------------------------------------------
// Distances

Vector3 CalcDisp(const Vector3& a, const Vector3& b, AIUtils_Dim dim)
{
    // AIUtils_Dim_Max passes this check and, like any value other than Horiz and Vert, keeps all
    // three axes.
    VEK_ASSERT(dim >= 0 && dim <= AIUtils_Dim_Max);
    Vector3 d = b - a;
    if (dim == AIUtils_Dim_Horiz)
        d.z = 0.0f;
    else if (dim == AIUtils_Dim_Vert)
        d.x = d.y = 0.0f;
    return d;
}

f32 CalcDist(const Vector3& a, const Vector3& b, AIUtils_Dim dim)
{
    return CalcDisp(a, b, dim).Length();
}

Vector3 CalcRefPos(Handle<BaseObject> hObject, AIUtils_Ref ref, const Vector3* pvPos)
{
    if (!VEK_ASSERT(hObject.IsValid()) || !VEK_ASSERT(ref >= 0 && ref < AIUtils_Ref_Max))
        return Vector3::Zero;
    // A non-actor asked for an anchor reference is reported and measured from its centre.
    if (ref == AIUtils_Ref_Centre ||
        !VEK_ASSERT((ref != AIUtils_Ref_Leading_Anchor && ref != AIUtils_Ref_Nearest_Anchor) ||
                    hObject->IsA(CLASSOF(Actor))))
        return hObject->Center();
    const Handle<Actor> hActor = HandleAs<Actor>(hObject);
    if (ref == AIUtils_Ref_Nearest_Anchor)
        return VEK_ASSERT(ref != AIUtils_Ref_Nearest_Anchor || pvPos) ? CalcNearestAnchor(hActor, *pvPos)
                                                                     : hObject->Center();
    const AIGeneralStateInfo* pInfo = GetGeneralStateInfo(hActor);
    // A moving actor, or one without general state info, leads with its final anchor.
    if (!pInfo || pInfo->m_iMacroState != AIMACRO_STATIONARY)
        return hActor->GetFinalAnchorPos();
    // Standing: the anchor furthest along the heading.
    const Vector3 vHeading = hActor->m_qDirection.GetHeadingDirection().GetNormalised();
    // Example: a standing actor facing +x gets the anchor nearest a point 10000 ahead of its
    // active anchor, which is the anchor furthest forward.
    return CalcNearestAnchor(hActor, hActor->GetActiveAnchorPos() + vHeading * kLeadingReach);
}

f32 CalcDist(Handle<BaseObject> hA, AIUtils_Ref refA, Handle<BaseObject> hB, AIUtils_Ref refB, AIUtils_Dim dim)
{
    return RefDist(hA, refA, hB, refB, dim);
}

f32 CalcNearestDist(Handle<Actor> hA, Handle<Actor> hB, AIUtils_Dim dim)
{
    if (!BothActors(hA, hB) || !ValidDim(dim))
        return 0.0f;
    return RefDist(Handle<BaseObject>(hA), NearestRef(dim), Handle<BaseObject>(hB), NearestRef(dim), dim);
}

bool InProx(Handle<BaseObject> hA, AIUtils_Ref refA, Handle<BaseObject> hB, AIUtils_Ref refB, AIUtils_Dim dim,
            f32 wanted, f32 tolerance, f32* pfSurplus)
{
    if (!ValidDim(dim))
        return false;
    *pfSurplus = RefDist(hA, refA, hB, refB, dim) - wanted;
    // pfSurplus must point to storage and is written before the test. The surplus is truncated to
    // an integer: 10.9 counts as 10, so it passes with tolerance 10. An invalid dim returns before
    // writing it.
    return f32(std::abs(int(*pfSurplus))) <= tolerance;
}

bool NearestInProx(Handle<Actor> hA, Handle<Actor> hB, AIUtils_Dim dim, f32 wanted, f32 tolerance, f32* pfSurplus)
{
    // The dim is checked inside InProx.
    if (!BothActors(hA, hB))
        return false;
    return InProx(Handle<BaseObject>(hA), NearestRef(dim), Handle<BaseObject>(hB), NearestRef(dim), dim, wanted,
                  tolerance, pfSurplus);
}

Vector3 CalcNearestAnchor(Handle<Actor> hActor, const Vector3& point)
{
    if (!VEK_ASSERT(hActor.IsValid()))
        return point;
    const Vector3& vA = hActor->GetActiveAnchorPos();
    const Vector3& vN = hActor->GetNextAnchorPos();
    const Vector3& vF = hActor->GetFinalAnchorPos();
    const f32 dA = (point - vA).Length();
    const f32 dN = (point - vN).Length();
    const f32 dF = (point - vF).Length();
    // Ties favour the active anchor, then the next one, then the final one.
    if (dA <= dN && dA <= dF)
        return vA;
    if (dN <= dA && dN <= dF)
        return vN;
    return vF;
}

// ---------------------------------------------------------------------------------------------
// Skeleton set values

const AISkeletonSetInfo* GetSkeletonSetInfo(Handle<Actor> hActor)
{
    const AIStateInfoSetGroup* pGroup = GetAIStateInfoGroup(hActor);
    return pGroup ? pGroup->GetSkelInfoSet(hActor->m_iAIStateInfoGroupIndx) : nullptr;
}

namespace
{
// A field of the actor's skeleton set, or the fallback without one.
template <class T>
T SetValue(const Handle<Actor>& hActor, T AISkeletonSetInfo::*pField, T fallback)
{
    const AISkeletonSetInfo* pSet = GetSkeletonSetInfo(hActor);
    // Every getter below returns its fixed fallback for an actor without a skeleton set.
    return pSet ? pSet->*pField : fallback;
}
}

f32 GetSuccessRadius(Handle<Actor> hActor)
{
    return SetValue(hActor, &AISkeletonSetInfo::m_fSuccessfulAnchorDistanceFromGoal, 100.0f);
}

f32 GetFollowSuccessRadius(Handle<Actor> hActor)
{
    return SetValue(hActor, &AISkeletonSetInfo::m_fSuccessfulFollowProximity, 250.0f);
}

f32 GetFightRange(Handle<Actor> hActor)
{
    return SetValue(hActor, &AISkeletonSetInfo::m_fFightSuccessRadius, 600.0f);
}

f32 GetAttackRadius(Handle<Actor> hActor)
{
    return SetValue(hActor, &AISkeletonSetInfo::m_fAttackSuccessRadius, 200.0f);
}

f32 GetSensesHorizRange(Handle<Actor> hActor)
{
    return SetValue(hActor, &AISkeletonSetInfo::m_fSensesMaxHorizRange, 3000.0f);
}

f32 GetSensesVertRange(Handle<Actor> hActor)
{
    return SetValue(hActor, &AISkeletonSetInfo::m_fSensesMaxVertRange, 2000.0f);
}

f32 GetSensesAngle(Handle<Actor> hActor)
{
    // The fallback is the full circle, 2pi.
    return SetValue(hActor, &AISkeletonSetInfo::m_fSensesAngle, kTwoPi);
}

u16 GetAttributeFlags(Handle<Actor> hActor)
{
    const AISkeletonSetInfo* pSet = GetSkeletonSetInfo(hActor);
    return pSet ? pSet->m_AttributeFlags.m_dwFlags : u16(0);
}

const AIJumpInfo* GetJumpInfo(Handle<Actor> hActor, int iJumpType)
{
    const AISkeletonSetInfo* pSet = GetSkeletonSetInfo(hActor);
    // An index at or past NUM_AIJUMP_TYPES is refused with a report; a negative index is refused
    // without one.
    if (!pSet || !VEK_ASSERT(iJumpType < NUM_AIJUMP_TYPES) || iJumpType < 0)
        return nullptr;
    return &pSet->m_JumpInfo[iJumpType];
}

// ---------------------------------------------------------------------------------------------
// Attributes, sides and attraction

void SetAIAttribute(Handle<Actor> hActor, int iAIAttributeID, bool bOn)
{
    const int iBit = AttributeBit(hActor, iAIAttributeID);
    // An invalid ID or a missing AI section leaves the attribute bits untouched.
    if (iBit < 0)
        return;
    if (bOn)
        hActor->m_Attribs.SetIdx(u32(iBit));
    else
        hActor->m_Attribs.ClearIdx(u32(iBit));
}

bool GetAIAttribute(Handle<Actor> hActor, int iAIAttributeID)
{
    const int iBit = AttributeBit(hActor, iAIAttributeID);
    // A bit that cannot be found reads as off.
    return iBit >= 0 && hActor->m_Attribs.TestIdx(u32(iBit));
}

bool Unconcious(Handle<Actor> hActor)
{
    const AIGeneralStateInfo* pInfo = GetGeneralStateInfo(hActor);
    // Without general state info the actor counts as conscious.
    return pInfo && pInfo->m_iMacroState == AIMACRO_UNCONSCIOUS;
}

bool GetAllegiance(Handle<ControlledObject> hObj, int* piAllegiance)
{
    // piAllegiance must be non-null; the result is the variable lookup's success.
    return VEK_ASSERT(hObj.IsValid()) && hObj->GetVarInt(kAllegianceVar, *piAllegiance);
}

bool GetAttraction(Handle<ControlledObject> hObj, f32* pfAttraction)
{
    // The attraction variable is optional: when it is missing, or the object is invalid,
    // *pfAttraction is overwritten with 1 and false is returned.
    if (VEK_ASSERT(hObj.IsValid()) && hObj->GetVarFloat(kAttractionVar, *pfAttraction))
        return true;
    *pfAttraction = 1.0f;
    return false;
}

namespace
{
void ScaleAttraction(const Handle<ControlledObject>& hObj, f32 fScale)
{
    f32 fAttraction = 1.0f;
    // Only an existing attraction variable is scaled; none is created.
    if (VEK_ASSERT(hObj.IsValid()) && hObj->GetVarFloat(kAttractionVar, fAttraction))
        hObj->SetVarFloat(kAttractionVar, fAttraction * fScale);
}
}

void AddAttacker(Handle<ControlledObject> hObj)
{
    // Each attacker halves the attraction and RemoveAttacker doubles it back. Example: two
    // attackers take 1.0 to 0.25, and removing both restores 1.0.
    ScaleAttraction(hObj, 0.5f);
}

void RemoveAttacker(Handle<ControlledObject> hObj)
{
    ScaleAttraction(hObj, 2.0f);
}

VarArray* NewVarArray(std::initializer_list<Var*> values)
{
    auto* p = new VarArray;
    // Values are appended in list order.
    for (Var* pVar : values)
        if (Var** ppSlot = p->m_apVars.Append())
            *ppSlot = pVar;
    return p;
}

Handle<Actor> OrderedActor(Handle<Actor> hReceiver, const VarMessage& order, int index)
{
    const Handle<ControlledObject> self(hReceiver);
    // Argument index of the order names the actor; it is resolved relative to the receiver, and
    // the result is taken as an Actor handle.
    VarGUID named(self, order, index);
    named.SetImplicit(Handle<BaseTarget>(self));
    return HandleAs<Actor>(named.m_hBT);
}
