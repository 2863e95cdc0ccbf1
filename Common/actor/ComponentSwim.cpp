/*
 * Builds the swim motion that a transition hands to the rest of its chain, and afterwards adjusts
 * the gear on the copy kept by the built action. Evaluate reads the previous swim from the source
 * motions to carry over its roll, its carry and its gear (capped). It tests a required gear and
 * sets the level and roll-button flags. It can also derive a velocity whose size comes from the
 * old momentum and whose heading comes from the target animation's turn. Build runs after
 * evaluation and finds that swim again through the action's transition or midblend bridge.
 */
#include "Common/actor/ComponentSwim.h"

#include <algorithm>
#include <cmath>

#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/AnimStateContext.h"
#include "Common/actor/Evaluator.h"
#include "Common/actor/PushedEvents.h"
#include "Common/base/Diagnostics.h"

VEK_DEFINE_CLASS(ComponentSwimMotion, Component, ComponentClassID::kSwimMotion, "Swim Motion")

namespace
{
// Project versions that add fields.
constexpr u16 kTuning = 35;
// Before version 39 only one decay value is stored, and loading copies it into the largest decay.
// Before 41 the stored highest gear is replaced by kOldMaxGear.
constexpr u16 kDecayMax = 39;
constexpr u16 kGears = 40;
constexpr u16 kMaxGear = 41;
constexpr u8 kOldMaxGear = 2;

// The first swim motion of any signature in a motion chain, or null for an empty chain.
const ActorEventMotionSwim* FirstSwim(const ActorEventMotion* pChain)
{
    return static_cast<const ActorEventMotionSwim*>(
        pChain ? pChain->FindFirstMotion(ActorEventClassID::kSwim, ActorEventMotion::kAnySignature) : nullptr);
}
} // namespace

void ComponentSwimMotion::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    m_SwimMode.Serialize(ar);
    if (ar.Version() >= kTuning)
    {
        ar.Serialize(m_fBlendDead);
        ar.Serialize(m_fLevelPitch);
        ar.Serialize(m_fDecayMin);
        if (ar.Version() >= kDecayMax)
            ar.Serialize(m_fDecayMax);
        else if (ar.IsLoading())
            m_fDecayMax = m_fDecayMin;
        ar.Serialize(m_fVelocityScale);
    }
    if (ar.Version() >= kGears)
    {
        ar.Serialize(m_nGearOp);
        ar.Serialize(m_nGearValue);
        ar.Serialize(m_nMaxGear);
        // The field is still read from versions 40 to 47, but only to be overwritten with the old
        // fixed limit.
        if (ar.IsLoading() && ar.Version() < kMaxGear)
            m_nMaxGear = kOldMaxGear;
    }
}

// The swim is only pushed after the gear test, so a rejected gear leaves the context's motions
// untouched.
EvalResult ComponentSwimMotion::Evaluate(ComponentListContext& clc) const
{
    ActorEventMotionSwim swim;
    PushedEvents pushed(clc);
    swim.m_dwSignature = ActorEventMotion::GenSignature(GetClassID(), 0);
    swim.m_MotionFlags = Flags8(ActorEventMotion::ATTACH_AT_START | ActorEventMotion::DETACH_AT_START);
    swim.m_nRunState = 1;
    if (m_SwimMode.TestFlags(SWIM_FLAG_0))
        swim.m_SwimFlags.SetFlags(ActorEventMotionSwim::DATA_FLAG);
    // Without a previous swim the roll blend, carry and gear keep the motion's defaults.
    const ActorEventMotionSwim* pLast = FirstSwim(clc.m_pFromMotion);
    if (pLast)
    {
        if (clc.IsMidblendHere())
            swim.m_fRollBlend = pLast->m_fRoll;
        swim.m_fCarry = pLast->m_fCarry;
        // An inherited gear above this component's limit is lowered to it, and that lowered gear
        // is what GEAR_REQUIRE compares.
        swim.m_nGear = std::min(pLast->m_nGear, m_nMaxGear);
    }
    if (m_nGearOp == GEAR_REQUIRE && swim.m_nGear != m_nGearValue)
        return EVAL_REJECTED;
    // The target's first two blend weights. Levelling needs both within the dead band and the
    // source pitch under m_fLevelPitch.
    const f32* w = clc.m_pToASC->m_afBlend;
    if (m_SwimMode.TestFlags(MAY_LEVEL) && std::fabs(w[0]) <= m_fBlendDead && std::fabs(w[1]) <= m_fBlendDead &&
        std::fabs(clc.m_FromCP.Qrot.GetEuler(X_AXIS)) < m_fLevelPitch)
        swim.m_SwimFlags.SetFlags(ActorEventMotionSwim::LEVEL);
    if (m_SwimMode.TestFlags(ROLL_BUTTONS))
        swim.m_SwimFlags.SetFlags(ActorEventMotionSwim::ROLL_BUTTONS);
    if (m_SwimMode.TestFlags(VELOCITY_MASK) == VELOCITY_FROM_MOMENTUM)
    {
        const TransListContext& tlc = *clc.GetTLC();
        // The momentum is the source velocity scaled by the source animation speed, the actor's
        // scale and m_fVelocityScale.
        Vector3 v = clc.m_vFromVelocityLEGACY * clc.m_pFromASC->m_fSpeed * tlc.m_fScale * m_fVelocityScale;
        if (pLast)
        {
            // The larger the blend weights, the nearer fKeep is to the largest decay. For example,
            // with decays 0.7 and 0.9 and weights 0.4 and 0.2, fKeep = 0.7 + 0.3 × 0.2 = 0.76, so
            // 0.24 of the last swim's velocity is added.
            const f32 fKeep = m_fDecayMin + 0.5f * (std::fabs(w[0]) + std::fabs(w[1])) * (m_fDecayMax - m_fDecayMin);
            v += pLast->m_vVelocity * (1.0f - fKeep);
        }
        // The speed comes from the momentum, the direction from where the new animation turns.
        const Quat q = clc.m_FromCP.Qrot * Actor::GetBlendedDeltaPose(tlc.m_iSkeleton, *clc.m_pToASC).Qrot;
        // Only the length of the summed momentum survives. The direction is the heading of the
        // source rotation turned by the target's blended root delta.
        swim.m_vVelocity = q.GetHeadingDirection().GetNormalised() * v.Length();
    }
    pushed.Push(swim);
    return NextComponent(clc);
}

// Walks the action list to the first transition or midblend, whose pending motions hold the swim
// evaluated earlier. Each missing link raises a dialog and leaves the gear unchanged.
void ComponentSwimMotion::Build(ComponentListContext&, ActorEventAction& action) const
{
    ActorEventAction* pBridge = &action;
    while (pBridge && pBridge->GetClass() != ActorEventClassID::kTransition && pBridge->GetClass() != ActorEventClassID::kMidblend)
        pBridge = pBridge->NextAction();
    if (!pBridge)
    {
        AssertDialog("pBridge", __FILE__, __LINE__);
        return;
    }
    ActorEventMotion* pMotions = static_cast<ActorEventActionBridge*>(pBridge)->m_pPendingMotion;
    if (!pMotions)
    {
        AssertDialog("pBridge->GetMotion()", __FILE__, __LINE__);
        return;
    }
    auto* pSwim = static_cast<ActorEventMotionSwim*>(pMotions->FindFirstMotion(ActorEventClassID::kSwim, ActorEventMotion::kAnySignature));
    if (!pSwim)
    {
        AssertDialog("pSwimMotion", __FILE__, __LINE__);
        return;
    }
    // GEAR_ADD wraps modulo 256 before the cap. For example, gear 1 plus value 3 gives 4, which is
    // capped to 2 by the default limit. GEAR_REQUIRE is capped too but not changed.
    if (m_nGearOp == GEAR_SET)
        pSwim->m_nGear = m_nGearValue;
    else if (m_nGearOp == GEAR_ADD)
        pSwim->m_nGear = u8(pSwim->m_nGear + m_nGearValue);
    if (m_nGearOp != GEAR_KEEP)
        pSwim->m_nGear = std::min(pSwim->m_nGear, m_nMaxGear);
}
