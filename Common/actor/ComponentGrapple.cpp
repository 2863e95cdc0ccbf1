/*
 * Serializes and evaluates the grapple interrupt, grapple test, grapple blend and interrupt test
 * components. The helpers below reach the interruption being answered through the transition list
 * context and its interruption list context. The grapple test and blend both depend on that
 * interruption: outside a grapple, the test's DURING_GRAPPLE flag decides, and the blend rejects.
 * The grapple interrupt keeps the first segment's values in a component context that later passes
 * find by class ID, and it calls into the participant only on the last pass.
 */
#include "Common/actor/ComponentGrapple.h"

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/AnimStateContext.h"
#include "Common/actor/Evaluator.h"
#include "Common/actor/Interruption.h"
#include "Common/math/Matrix.h"

VEK_DEFINE_CLASS(ComponentGrappleInterrupt, Component, ComponentClassID::kGrappleInterrupt, "Grapple Interrupt")
VEK_DEFINE_CLASS(ComponentGrappleBlend, ComponentBlend, ComponentClassID::kGrappleBlend, "Grapple Blend")
VEK_DEFINE_CLASS(ComponentGrappleTest, Component, ComponentClassID::kGrappleTest, "Grapple Test")
VEK_DEFINE_CLASS(ComponentInterruptTest, Component, ComponentClassID::kInterruptTest, "Interrupt Test")

namespace
{
// Project versions that add fields.
constexpr u16 kGrappleTypes = 130;
// Archives older than 130 hold no grapple type mask, and archives older than 149 hold no interrupt
// flags or rules.
constexpr u16 kInterruptRules = 149;
// The stored class ID of an empty rule entry.
constexpr u32 kNoRule = 0xFFFFFFFF;

// The event of the interruption the evaluation answers; null outside one.
InterruptionEvent* AnsweredEvent(const ComponentListContext& clc)
{
    const TransListContext* pTLC = clc.GetTLC();
    // Null when there is no transition list context, no interruption list context, or no event.
    return pTLC && pTLC->m_pILC ? pTLC->m_pILC->m_pEvent : nullptr;
}

// The grapple the evaluation answers; null outside one.
const InterruptionEventGrapple* AnsweredGrapple(const ComponentListContext& clc)
{
    const InterruptionEvent* pEvent = AnsweredEvent(clc);
    // The class ID is checked before the cast, so any other kind of interruption counts as no
    // grapple.
    return pEvent && pEvent->GetInterruptionClassID() == InterruptionEventGrapple::kClassID
               ? static_cast<const InterruptionEventGrapple*>(pEvent)
               : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Grapple interrupt

void ComponentGrappleInterrupt::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    m_GrappleFlags.Serialize(ar);
    ar.Serialize(m_nGrappleType);
}

Handle<Actor> ComponentGrappleInterrupt::FindParticipant(ComponentListContext& clc) const
{
    const AEData* pItem = GetAEData(clc.m_pData, ActorEventData::DATA_ID_NOMINATED);
    Handle<Actor> hParticipant;
    // Only a handle item yields an actor, so any other item leaves the handle null.
    if (pItem && pItem->GetDataID() == AEData::DATA_HANDLE)
        hParticipant = static_cast<const AEDataHandle*>(pItem)->m_hObject;
    return hParticipant;
}

EvalResult ComponentGrappleInterrupt::EvaluateInterrupt(ComponentListContext& clc, Handle<Actor> hParticipant,
                                                        AnimStateContext* pASC, const Pose& basePose, f32 fTransTime,
                                                        ActorAnchor* pAnchor) const
{
    const TransListContext* pTLC = clc.GetTLC();
    // The null check runs first so the later tests can safely use the participant. The
    // IsEvaluatingTransitions test keeps a participant that is already mid-evaluation from being
    // re-entered.
    if (hParticipant.IsNull() || !pTLC || hParticipant == pTLC->m_hActor || hParticipant->IsEvaluatingTransitions())
        return EVAL_REJECTED;
    // Holds 0 or 1, because ONE_SIDED is bit 0x1.
    const u8 bOneSided = m_GrappleFlags.m_dwFlags & ONE_SIDED;
    if (!hParticipant->GenerateInterruptionGrapple(pTLC->m_hActor, bOneSided, m_nGrappleType, pASC, basePose,
                                                   fTransTime, pAnchor))
        return EVAL_REJECTED;
    // The participant's reaction stands whatever the rest of the chain gives.
    const EvalResult r = NextComponent(clc);
    // A rejection from the rest of the chain is returned as it is, even though the participant has
    // already reacted.
    if (bOneSided && IsBuiltAction(r))
    {
        // The grappler keeps playing its current events.
        DeleteResult(r);
        return EVAL_HANDLED;
    }
    return r;
}

EvalResult ComponentGrappleInterrupt::Evaluate(ComponentListContext& clc) const
{
    // Non-null only when an earlier segment of this chain created the context.
    ComponentContext* pContexts = clc.m_pTC ? clc.m_pTC->m_pContexts : nullptr;
    auto* pSaved = static_cast<ComponentGrappleInterruptContext*>(
        pContexts ? pContexts->FindFirstComponentContext(ComponentClassID::kGrappleInterrupt) : nullptr);
    if (clc.IsLastPass())
    {
        // The saved first-segment values take precedence over the current segment's values.
        if (pSaved)
            return EvaluateInterrupt(clc, pSaved->m_hParticipant, pSaved->m_pASC, pSaved->m_BasePose,
                                     pSaved->m_fTransTime, pSaved->m_pAnchor);
        const Handle<Actor> hParticipant = FindParticipant(clc);
        if (hParticipant.IsNull())
            return EVAL_REJECTED;
        // Reuses the next anchor when it is already valid and computes it otherwise.
        ActorAnchor* pNext = clc.IsValid(ComponentListContext::VALID_NAE_ANCHOR) ? clc.m_pNAEAnchor : clc.CalcNAEAnchor(false);
        return EvaluateInterrupt(clc, hParticipant, clc.m_pToASC, clc.CalcCAEBP(false), clc.m_fTransTime, pNext);
    }
    // A middle segment only passes the chain on.
    if (pSaved)
        return NextComponent(clc);
    // The first segment of several: the nested segments reach this component again.
    ComponentGrappleInterruptContext ctx(clc);
    ctx.m_pASC = clc.m_pToASC;
    ctx.m_BasePose = clc.CalcCAEBP(false);
    ctx.m_fTransTime = clc.m_fTransTime;
    ctx.m_pAnchor = clc.IsValid(ComponentListContext::VALID_NAE_ANCHOR) ? clc.m_pNAEAnchor : clc.CalcNAEAnchor(false);
    ctx.m_hParticipant = FindParticipant(clc);
    // Rejects before recursing, so no nested segment sees a context without a participant.
    if (ctx.m_hParticipant.IsNull())
        return EVAL_REJECTED;
    return NextComponent(clc);
}

// ---------------------------------------------------------------------------------------------
// Grapple test

void ComponentGrappleTest::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    m_GrappleFlags.Serialize(ar);
    if (ar.Version() >= kGrappleTypes)
        m_dwTypes.Serialize(ar);
}

bool ComponentGrappleTest::PreReject(ComponentListContext& clc) const
{
    const InterruptionEventGrapple* pGrapple = AnsweredGrapple(clc);
    // If the flag is set and no grapple is being answered, the test compares true with false and
    // rejects. The same happens if the flag is clear during a grapple.
    if ((m_GrappleFlags.TestFlags(DURING_GRAPPLE) != 0) != (pGrapple != nullptr))
        return true;
    // Example: with mask 0x5 (types 0 and 2), a grapple of kind 1 is rejected and kind 2 passes.
    return pGrapple && m_dwTypes.m_dwFlags != 0 && !(m_dwTypes.m_dwFlags & MaskBit(pGrapple->m_nKind));
}

// ---------------------------------------------------------------------------------------------
// Grapple blend

void ComponentGrappleBlend::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    m_BlendFlags.Serialize(ar);
}

EvalResult ComponentGrappleBlend::Evaluate(ComponentListContext& clc) const
{
    const InterruptionEventGrapple* pGrapple = AnsweredGrapple(clc);
    if (!pGrapple)
        return EVAL_REJECTED;
    if (!pGrapple->m_pASC)
        AssertDialog("pIEGrapple->m_pASC", __FILE__, __LINE__);
    AnimStateContext* pTo = clc.m_pToASC;
    if ((pGrapple->m_bNoOverride & InterruptionEventGrapple::NO_OVERRIDE) || !pGrapple->m_pASC || !pTo)
        return NextComponent(clc);
    // Both animations run in step.
    const AnimStateContext& grappler = *pGrapple->m_pASC;
    // Copies both blend axes, raw and adjusted, so the two animations sample the same blend point.
    for (int i = 0; i < 2; ++i)
    {
        pTo->m_afBlend[i] = grappler.m_afBlend[i];
        pTo->m_afBlendAdjusted[i] = grappler.m_afBlendAdjusted[i];
    }
    pTo->m_fSpeed = grappler.m_fSpeed;
    pTo->m_iNextEvent = grappler.m_iNextEvent;
    clc.m_CAEBP = pGrapple->m_Pose;
    // Marked valid so later components take this pose instead of computing their own.
    clc.m_dwCalcFlags |= ComponentListContext::VALID_CAE_BP;
    const TransListContext& tlc = *clc.GetTLC();
    // The anchor offset of the next anchor event, mirrored and scaled for this actor. It is in the
    // base pose's frame and is placed in the world by the base matrix below.
    const Vector3 o = Actor::ApplyMirrorScale(Actor::GetBlendedAnchorOffset(tlc.m_iSkeleton, *pTo, -1, clc.m_iNAE), false,
                                              tlc.m_fScale);
    if (!(clc.m_iNAE > clc.m_iCAE))
        AssertDialog("rCLC.m_iNAE > rCLC.m_iCAE", __FILE__, __LINE__);
    Matrix3 base = Matrix3::I;
    base.SetRotation(clc.m_CAEBP.Qrot);
    base.SetTranslation(clc.m_CAEBP.Pos);
    if (ActorAnchor* pNext = clc.m_pNAEAnchor)
    {
        // The participant's next contact rides on the grappler's.
        pNext->Init(base.TransformPoint(o), false, Vector3(0.0f, 0.0f, 1.0f), false);
        // Linked only when the grappler has an anchor; otherwise the next anchor stays a fixed
        // point.
        if (pGrapple->m_pAnchor)
            pNext->InitLink(*pGrapple->m_pAnchor);
        clc.m_dwCalcFlags |= ComponentListContext::VALID_NAE_ANCHOR;
    }
    return NextComponent(clc);
}

// ---------------------------------------------------------------------------------------------
// Interrupt test

ComponentInterruptTest::ComponentInterruptTest(const ComponentInterruptTest& other)
    : Component(other), m_InterruptFlags(other.m_InterruptFlags)
{
    // If the resize fails, no rule is cloned.
    if (!m_apInterruptions.Resize(other.m_apInterruptions.Count()))
        return;
    for (int i = 0; i < other.m_apInterruptions.Count(); ++i)
        m_apInterruptions[i] = other.m_apInterruptions[i] ? other.m_apInterruptions[i]->Clone() : nullptr;
}

void ComponentInterruptTest::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    // Older archives stop here, leaving the flags and rules as they were.
    if (ar.Version() < kInterruptRules)
        return;
    m_InterruptFlags.Serialize(ar);
    SerializeRules(ar);
}

void ComponentInterruptTest::SerializeRules(Archive& ar)
{
    if (ar.IsLoading())
        m_apInterruptions.Clear();
    u32 count = 0;
    // Writes the current count, or reads it into count; on false nothing more is read or written.
    if (!ArrayHelpers::SerializeCount(ar, count, m_apInterruptions.Count(), sizeof(u32)))
        return;
    if (ar.IsLoading() && !m_apInterruptions.Resize(int(count)))
    {
        // Without room for the rules, the archive is failed rather than read short.
        ar.Fail();
        return;
    }
    // Stops at the first failure, so no later record is read at a wrong position.
    for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
    {
        Interruption*& pRule = m_apInterruptions[int(i)];
        // When saving, this is the rule's class ID, or kNoRule for an empty entry; when loading,
        // the read replaces it.
        u32 dwClassID = pRule ? pRule->DynamicClass()->m_dwID : kNoRule;
        ar.Serialize(dwClassID);
        if (ar.IsFailed())
            return;
        // An empty entry stays null and has no record to read.
        if (ar.IsLoading() && dwClassID != kNoRule && !(pRule = Interruption::CreateInterruption(dwClassID)))
        {
            ar.Fail();
            return;
        }
        if (pRule)
            pRule->Serialize(ar);
    }
}

bool ComponentInterruptTest::PreReject(ComponentListContext& clc) const
{
    const TransListContext* pTLC = clc.GetTLC();
    const InterruptionListContext* pILC = pTLC ? pTLC->m_pILC : nullptr;
    // Rejects outside an interruption, or when the event or its context is missing.
    if (!pILC || !pILC->m_pEvent || !pILC->m_pIC)
        return true;
    // The first accepting rule is enough. With no rules, or only null ones, the loop falls through
    // to a rejection.
    for (int i = 0; i < m_apInterruptions.Count(); ++i)
        if (const Interruption* pRule = m_apInterruptions[i]; pRule && pRule->TestEvent(*pILC->m_pEvent, *pILC->m_pIC))
            return false;
    return true;
}
