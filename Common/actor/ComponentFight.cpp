/*
 * Implements three fight components. The defend modifier finds an assault on the actor whose kinds
 * match and whose attacker lies within an angular window around the facing, then nominates that
 * attacker for the rest of the chain. The damage component scales the result of a pending damage
 * interruption when the action is built. The nominate component builds an oriented box from a
 * skeleton path box, optionally stretched along the velocity, and nominates the first opponent
 * actor whose centre lies inside it. Both nominating components wrap NextComponent in
 * LinkNominated and UnlinkNominated, and their result is the rest of the chain's result.
 */
#include "Common/actor/ComponentFight.h"

#include <cmath>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorAssault.h"
#include "Common/actor/Interruption.h"
#include "Common/actor/Opponents.h"
#include "Common/anim/Skeleton.h"
#include "Common/math/Color.h"
#include "Common/math/MathFunctions.h"
#include "Common/math/OrientedBoundingBox.h"

VEK_DEFINE_CLASS(ComponentFightDefend, Component, ComponentClassID::kFightDefend, "Fight Defend Modifier")
VEK_DEFINE_CLASS(ComponentFightDamage, Component, ComponentClassID::kFightDamage, "Fight Damage")
VEK_DEFINE_CLASS(ComponentNominate, Component, ComponentClassID::kNominate, "Nominate")

namespace
{
// Project versions that change the records.
constexpr u16 kDefendList = 98;
constexpr u16 kDefendFields = 144;
constexpr u16 kPathBox = 136;
constexpr u16 kStretch = 153;
constexpr f32 kTwoPi = 2.0f * VEK_PI;
} // namespace

// ---------------------------------------------------------------------------------------------
// Defence

void ComponentFightDefend::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    const u16 v = ar.Version();
    // Records in this version range carry an element count that must be 0; any other count fails
    // the archive. Records before kDefendFields keep the default fields.
    if (v >= kDefendList && v < kDefendFields)
    {
        u32 nElements = 0;
        ar.Serialize(nElements);
        if (nElements != 0 && !ar.IsFailed())
        {
            AssertDialog("!nElements", __FILE__, __LINE__);
            ar.Fail();
        }
    }
    if (v < kDefendFields)
        return;
    m_DefendFlags.Serialize(ar);
    ar.Serialize(m_fAngle);
    ar.Serialize(m_fWidth);
}

EvalResult ComponentFightDefend::Evaluate(ComponentListContext& clc) const
{
    const TransListContext* pTLC = clc.GetTLC();
    Actor* pActor = pTLC ? pTLC->m_hActor.Ptr() : nullptr;
    if (!pActor || pActor->m_apAssaults.Count() == 0)
        return EVAL_REJECTED;
    // Only the first assault is checked unless ALL_ASSAULTS is set.
    const int n = m_DefendFlags.TestFlags(ALL_ASSAULTS) ? pActor->m_apAssaults.Count() : 1;
    // Without a current anchor, the body's position serves as the point attackers are measured
    // from.
    const Vector3& vAnchor = clc.m_pCAEAnchor ? clc.m_pCAEAnchor->m_Pos.m_vWorld : clc.m_FromBP.Pos;
    const Quat& qFacing = m_DefendFlags.TestFlags(FACE_BODY) ? clc.m_FromCP.Qrot : clc.m_qDirection;
    const f32 fFacing = NormaliseAngle(qFacing.GetEuler(Z_AXIS) + m_fAngle);
    for (int i = 0; i < n; ++i)
    {
        const ActorAssault* pAssault = pActor->m_apAssaults[i];
        const u8 kinds = pAssault->m_AssaultFlags.m_dwFlags & m_DefendFlags.m_dwFlags & (DEFEND_A | DEFEND_B);
        // A loaded assault has lost its attacker's kinds (and may have lost its attacker).
        if (!kinds || pAssault->m_hActor.IsNull())
            continue;
        const f32 a = (pAssault->m_hActor->m_Bounds.Center() - vAnchor).Yaw();
        // The attacker must lie within half of m_fWidth on either side of the facing. For example,
        // with facing 0 and width 1.0, yaw 0.4 passes and 0.6 does not.
        if (std::fabs(NormaliseAngle(std::fmod(a - fFacing, kTwoPi))) > 0.5f * m_fWidth)
            continue;
        // The first matching assault decides the result. The direction is restored and the
        // nomination unlinked whatever the rest returns.
        const Quat qAccepted = clc.m_qDirection;
        ActorEventData* pData = LinkNominated(clc, Handle<BaseObject>(pAssault->m_hActor));
        const EvalResult r = NextComponent(clc);
        UnlinkNominated(clc, pData);
        clc.m_qDirection = qAccepted;
        return r;
    }
    return EVAL_REJECTED;
}

// ---------------------------------------------------------------------------------------------
// Damage scale

void ComponentFightDamage::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    ar.Serialize(m_fDamageScale);
}

void ComponentFightDamage::Build(ComponentListContext& clc, ActorEventAction&) const
{
    const TransListContext* pTLC = clc.GetTLC();
    InterruptionEvent* pEvent = pTLC && pTLC->m_pILC ? pTLC->m_pILC->m_pEvent : nullptr;
    // Only damage interruptions are scaled; for example, a result of 20 with a scale of 0.5
    // becomes 10.
    if (pEvent && pEvent->GetInterruptionClassID() == InterruptionEventDamage::kClassID)
        static_cast<InterruptionEventDamage*>(pEvent)->m_fResult *= m_fDamageScale;
}

// ---------------------------------------------------------------------------------------------
// Nomination

void ComponentNominate::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    m_NominateFlags.Serialize(ar);
    // The path box index is read from version 136 and the stretch from 153; older records keep the
    // defaults.
    if (ar.Version() >= kPathBox)
        ar.Serialize(m_nPathBox);
    if (ar.Version() >= kStretch)
        ar.Serialize(m_fStretch);
}

EvalResult ComponentNominate::Evaluate(ComponentListContext& clc) const
{
    if (!CalcOpponents(clc))
        return EVAL_REJECTED;
    const TransListContext& tlc = *clc.GetTLC();
    const Skeleton* pSkeleton = Skeletons.Valid(tlc.m_iSkeleton) ? &Skeletons[tlc.m_iSkeleton] : nullptr;
    // A missing skeleton or an out-of-range path box index rejects.
    if (!pSkeleton || m_nPathBox >= u32(pSkeleton->m_aPathBoxSet.Count()))
        return EVAL_REJECTED;
    const PathBoxSet& pathBox = pSkeleton->m_aPathBoxSet[int(m_nPathBox)];
    const Vector3& v = clc.m_vFromVelocity;
    Quat qFrame;
    // An orientation value other than the three frames rejects.
    switch (m_NominateFlags.m_dwFlags & ORIENTATION_MASK)
    {
    case FRAME_SOURCE:
        qFrame = clc.m_FromCP.Qrot;
        break;
    case FRAME_DIRECTION:
        qFrame = clc.m_qDirection;
        break;
    case FRAME_VELOCITY:
        qFrame.FromEuler(Vector3(v.Pitch(), 0.0f, v.Yaw()));
        break;
    default:
        return EVAL_REJECTED;
    }
    // The box sits at the body's position, turned by the frame, and is then offset and turned by
    // the path box's own pose within that frame.
    OrientedBoundingBox box;
    box.m = Matrix3::I;
    box.m.SetRotation(qFrame);
    box.m.SetTranslation(clc.m_FromCP.Pos);
    box.m.Translate(pathBox.m_Pose.Pos);
    box.m.Rotate(pathBox.m_Pose.Qrot);
    box.size = pathBox.m_vSize;
    if (m_NominateFlags.TestFlags(STRETCH_X | STRETCH_Y | STRETCH_Z))
    {
        Matrix3 inverse;
        inverse.InvertOrthogonal(box.m);
        for (int axis = 0; axis < 3; ++axis)
        {
            if (!m_NominateFlags.TestFlags(u8(STRETCH_X << axis)))
                continue;
            const Vector3 row(inverse.m[axis][0], inverse.m[axis][1], inverse.m[axis][2]);
            // The velocity's component along this box axis, scaled by ooScale and m_fStretch, can
            // only grow the size. Example: a component of 300 with a stretch of 0.5 raises a size
            // of 100 to 150.
            const f32 e = std::fabs(inverse.ooScale * row.DotProduct(v) * m_fStretch);
            if (e > box.size[axis])
                box.size[axis] = e;
        }
    }
    RenderDebugBox(box, StdColor::Teal, nullptr);
    for (int i = 0; i < tlc.m_aOpponents.Count(); ++i)
    {
        const Opponent& o = tlc.m_aOpponents[i];
        // Skips opponents with a non-negative m_iIndex, empty handles, objects that are not
        // actors, and centres outside the box; the first one left decides.
        if (o.m_iIndex >= 0 || o.m_hObject.IsNull() || !o.m_hObject->IsA(CLASSOF(Actor)) ||
            !box.Intersect(o.m_hObject->m_Bounds.Center()))
            continue;
        ActorEventData* pData = LinkNominated(clc, Handle<BaseObject>(o.m_hObject));
        const EvalResult r = NextComponent(clc);
        UnlinkNominated(clc, pData);
        return r;
    }
    return EVAL_REJECTED;
}
