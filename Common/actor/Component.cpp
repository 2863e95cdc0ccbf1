/*
 * Runs each animation state's component list as a depth-first chain and turns a passing chain into
 * an action. StartEvaluation gives every taking-part component a PreReject veto, then
 * NextComponent walks the list by the context's index: each component calls back into
 * NextComponent, so it may retry the rest with other settings, and the index and cache mask are
 * restored on return. At the list's end EndEvaluation runs the PostReject pass, then builds the
 * action or, through NextAnchor, evaluates the target animation's next segment in a nested context
 * and appends what that builds. One transition context, shared by every segment, holds the nesting
 * level, the step count and the stack of component contexts.
 */
#include "Common/actor/Component.h"

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/Evaluator.h"
#include "Common/actor/Guard.h"
#include "Common/anim/RecordList.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"

VEK_DEFINE_ABSTRACT_CLASS(Component, BaseDataChunk, "Component")
VEK_DEFINE_ABSTRACT_CLASS(ComponentBlend, Component, "Blend Base")

namespace
{
// Project versions that change the base record.
constexpr u16 kLastImplicitFlags = 41; // up to it, the flags of every segment and state were implied
// From this project version on, the base record ends with the guard.
constexpr u16 kGuards = 105;
// After a cutback ending in the next event's window, the nested segment starts just after it.
constexpr f32 kAfterCutback = 0.01f;

// The list maker the animation project reads components with.
BaseDataChunk* MakeComponent(u32 dwClassID)
{
    return Component::CreateComponent(dwClassID);
}

// The controller map a component names, for the check at project load.
int ComponentMapOf(const BaseDataChunk& chunk)
{
    return static_cast<const Component&>(chunk).LargestControllerMap();
}

struct Installer
{
    Installer()
    {
        ActorRecordMakers::InstallComponentMaker(&MakeComponent);
        ActorRecordMakers::InstallComponentMapUser(&ComponentMapOf);
    }
};
// Constructing this file-scope object during static initialisation installs the component maker
// and the controller-map check with the actor record makers.
const Installer s_Installer;

// Whether the component list's transition leads to the same state with the same mirroring.
bool LeadsToSameState(const ComponentListContext& clc)
{
    // A missing source or target context counts as another state, so OTHER_STATE then decides
    // participation.
    return clc.m_pFromASC && clc.m_pToASC && clc.m_pFromASC->m_iState == clc.m_pToASC->m_iState &&
           clc.m_pFromASC->IsMirrored() == clc.m_pToASC->IsMirrored();
}

int ListCount(const ComponentListContext& clc)
{
    // A context without a transition context or list counts as an empty list.
    return clc.m_pTC && clc.m_pTC->m_papComponents ? clc.m_pTC->m_papComponents->Count() : 0;
}

// Anchor event i of the animation; null when it is not one.
const AnchorEvent* AnchorEventOf(const Animation* pAnim, int i)
{
    if (!pAnim || i < 0 || i >= pAnim->m_apEvent.Count() || !pAnim->m_apEvent[i] ||
        pAnim->m_apEvent[i]->ClassID() != EventClassID::kAnchor)
        return nullptr;
    return static_cast<const AnchorEvent*>(pAnim->m_apEvent[i]);
}

// The first transition of the state that continues it at the anchor: flagged as a
// continuation, into the state itself, its mask holding the anchor.
const AnimStateTransition* ContinuationOf(const AnimState& state, int iState, int iAnchor)
{
    for (int i = 0; i < state.m_aTransitions.Count(); ++i)
    {
        const AnimStateTransition& t = state.m_aTransitions[i];
        // The kNeverTaken bit marks a continuation; the anchor's bit must be set in the
        // transition's anchor mask.
        if (t.m_Flags.TestFlags(AnimStateTransition::kNeverTaken) && t.m_nTargetState == iState &&
            (t.m_Anchors.m_dwFlags & MaskBit(iAnchor)))
            return &t;
    }
    return nullptr;
}
} // namespace

void DeleteResult(EvalResult r)
{
    // BuiltAction gives null for the markers and a rejection, so only a real chain is freed.
    delete BuiltAction(r);
}

// ---------------------------------------------------------------------------------------------
// The component and its record

Component::Component(const Component& other) : BaseDataChunk(other), m_Flags(other.m_Flags)
{
    // Each component owns its guard, so a copy clones it rather than sharing it.
    m_pGuard = other.m_pGuard ? other.m_pGuard->Clone() : nullptr;
}

Component::~Component()
{
    delete m_pGuard;
}

Component* Component::CreateComponent(u32 dwClassID)
{
    return MakeRegisteredRecord<Component>(dwClassID, "Invalid ClassID in Component::CreateComponent");
}

const Component* Component::At(const OneAllocPtrArray<BaseDataChunk>& list, int i)
{
    // Only the component maker fills a state's list.
    return static_cast<const Component*>(list[i]);
}

void Component::Serialize(Archive& ar)
{
    u8 nVersion = 0;
    ar.Serialize(nVersion);
    m_Flags.Serialize(ar);
    if (ar.IsLoading() && ar.Version() <= kLastImplicitFlags)
    {
        // Older projects stored no participation bits: both state bits are set, and
        // NESTED_SEGMENTS is set too except for the cutback and direction classes, while
        // FIRST_SEGMENT stays as read.
        m_Flags.SetFlags(OTHER_STATE | SAME_STATE);
        const u32 dwClass = GetClassID();
        if (dwClass != ComponentClassID::kArcCutback && dwClass != ComponentClassID::kArcCutbackArray &&
            dwClass != ComponentClassID::kDirection)
            m_Flags.SetFlags(NESTED_SEGMENTS);
    }
    // Earlier versions leave m_pGuard as it was.
    if (ar.Version() >= kGuards)
        Guard::SerializeGuardPtr(ar, m_pGuard);
}

bool Component::CheckEvaluateOrSkip(ComponentListContext& clc) const
{
    const int iLevel = clc.m_pTC ? clc.m_pTC->m_iNestLevel : 0;
    // For example, at nesting level 2 bit 0x2 is tested, so a component with flags 0x5 (first
    // segment, other state) is skipped there.
    if (!m_Flags.TestFlags(iLevel != 0 ? NESTED_SEGMENTS : FIRST_SEGMENT))
        return false;
    if (!m_Flags.TestFlags(LeadsToSameState(clc) ? SAME_STATE : OTHER_STATE))
        return false;
    // The guard is asked last; Bypass returning true skips the component.
    return !m_pGuard || !m_pGuard->Bypass(clc);
}

bool Component::WillEvaluate(ComponentListContext& clc) const
{
    return CheckEvaluateOrSkip(clc);
}

EvalResult Component::Evaluate(ComponentListContext& clc) const
{
    return NextComponent(clc);
}

bool Component::WillReject(ComponentListContext& clc) const
{
    return CheckEvaluateOrSkip(clc);
}

bool Component::WillBuild(ComponentListContext& clc) const
{
    return CheckEvaluateOrSkip(clc);
}

// ---------------------------------------------------------------------------------------------
// The driver

EvalResult Component::StartEvaluation(ComponentListContext& clc)
{
    if (clc.m_iNextComponent != 0)
        AssertDialog("rCLC.m_iNextComponent == 0", __FILE__, __LINE__);
    const int n = ListCount(clc);
    for (int i = 0; i < n; ++i)
    {
        const Component* pComponent = At(*clc.m_pTC->m_papComponents, i);
        // One PreReject returning true rejects the whole transition before any component
        // evaluates.
        if (pComponent && pComponent->WillReject(clc) && pComponent->PreReject(clc))
            return EVAL_REJECTED;
    }
    return NextComponent(clc);
}

bool Component::OutOfSteps(const ComponentListContext& clc)
{
    return clc.m_pTC && clc.m_pTC->m_nComponentSteps > kMaxComponentSteps;
}

bool Component::TakeStep(const ComponentListContext& clc)
{
    return !clc.m_pTC || ++clc.m_pTC->m_nComponentSteps <= kMaxComponentSteps;
}

EvalResult Component::NextComponent(ComponentListContext& clc)
{
    // Every call counts, skipped components and retries included, and nested segments share the
    // count, since it lives in the transition context.
    if (clc.m_pTC && ++clc.m_pTC->m_nComponentSteps > kMaxComponentSteps)
    {
        // The warning appears only on the first step past the limit; later calls reject silently.
        if (clc.m_pTC->m_nComponentSteps == kMaxComponentSteps + 1)
            WarningDialog("Component::NextComponent: a transition's components tried too many alternatives; it is "
                          "rejected",
                          __FILE__, __LINE__);
        return EVAL_REJECTED;
    }
    if (clc.m_iNextComponent >= ListCount(clc))
        return EndEvaluation(clc);
    const Component* pComponent = At(*clc.m_pTC->m_papComponents, clc.m_iNextComponent);
    const u32 dwCalcFlags = clc.m_dwCalcFlags;
    // Advancing first lets the component's own NextComponent call continue with the following
    // entry; a component that does not take part is passed over by recursing at once.
    ++clc.m_iNextComponent;
    const EvalResult r = pComponent && pComponent->WillEvaluate(clc) ? pComponent->Evaluate(clc) : NextComponent(clc);
    // What was cached deeper in the chain is stale for the caller, which may try again.
    --clc.m_iNextComponent;
    clc.m_dwCalcFlags = dwCalcFlags;
    return r;
}

EvalResult Component::EndEvaluation(ComponentListContext& clc)
{
    const int n = ListCount(clc);
    if (clc.m_iNextComponent != n)
        AssertDialog("rCLC.m_iNextComponent == rTC.m_papComponents->Count()", __FILE__, __LINE__);
    // A nested segment's NAE anchor is computed when not yet valid; a missing NAE or CAE anchor
    // rejects.
    if (clc.m_pTC->m_iNestLevel != 0)
    {
        // A nested segment must continue on the contact the outer one leads to.
        const ActorAnchor* pNAE =
            clc.IsValid(ComponentListContext::VALID_NAE_ANCHOR) ? clc.m_pNAEAnchor : clc.CalcNAEAnchor(false);
        if (!pNAE || !clc.m_pCAEAnchor || !pNAE->CheckMovableMatch(*clc.m_pCAEAnchor))
            return EVAL_REJECTED;
    }
    for (int i = 0; i < n; ++i)
    {
        const Component* pComponent = At(*clc.m_pTC->m_papComponents, i);
        if (pComponent && pComponent->WillReject(clc) && pComponent->PostReject(clc))
            return EVAL_REJECTED;
    }
    // On the last pass the action is built without looking past this segment.
    if (clc.IsLastPass())
        return ResultOf(BuildAction(clc));
    const EvalResult r = NextAnchor(clc);
    // A rejection or EVAL_HANDLED from the next segment passes up unchanged; EVAL_STOP yields no
    // nested chain, so only this segment's action is returned.
    if (r == EVAL_REJECTED || r == EVAL_HANDLED)
        return r;
    ActorEventAction* pAction = BuildAction(clc);
    if (ActorEventAction* pNested = BuiltAction(r))
        pAction->Append(pNested);
    return ResultOf(pAction);
}

EvalResult Component::NextAnchor(ComponentListContext& clc)
{
    TransContext& tc = *clc.m_pTC;
    const TransListContext* pTLC = clc.GetTLC();
    const int iSkeleton = pTLC ? pTLC->m_iSkeleton : -1;
    const AnimStateContext& outerTo = *clc.m_pToASC;
    // Without an animation context there is no animation, and the segment rejects below.
    const Animation* pAnim = outerTo.m_pAC ? Actor::LoadedAnimation(iSkeleton, outerTo.m_pAC->mAnim) : nullptr;
    const AnchorEvent* pNAE = AnchorEventOf(pAnim, clc.m_iNAE);
    if (!pNAE || !Skeletons.Valid(iSkeleton))
        return EVAL_REJECTED;
    const int iNext = Actor::FindNextAnchorEvent(iSkeleton, outerTo.m_pAC->mAnim, clc.m_iNAE);
    if (iNext < 0)
        return EVAL_REJECTED;
    // A very short loop in place comes back to the same event: the actor returns to its contact.
    if (pAnim->TestFlags(Animation::InPlaceLoop) && pAnim->TestFlags(Animation::Loops) && pAnim->mDuration < 0.1f &&
        iNext == clc.m_iCAE && tc.m_iNestLevel == 0)
    {
        // For example, a looping in-place animation 0.05 long whose next anchor event is the
        // current one, at level 0, marks the active anchor intermediate and stops the list.
        if (pTLC->m_pActiveAnchor)
            pTLC->m_pActiveAnchor->m_Flags.SetFlags(ActorAnchor::INTERMEDIATE);
        return EVAL_STOP;
    }
    // Reaching kMaxNestLevel rejects rather than nesting once more.
    if (tc.m_iNestLevel >= kMaxNestLevel)
        return EVAL_REJECTED;
    const Skeleton& skeleton = Skeletons[iSkeleton];
    const AnimState* pState = outerTo.m_iState >= 0 && outerTo.m_iState < skeleton.AnimStates.Count()
                                  ? &skeleton.AnimStates[outerTo.m_iState]
                                  : nullptr;
    const AnimStateTransition* pContinuation =
        pState ? ContinuationOf(*pState, outerTo.m_iState, int(pNAE->m_nAnchor)) : nullptr;

    // The nested segment: from the outer next anchor event to the one after it.
    ComponentListContext nested(&tc);
    // The outer NAE becomes the nested segment's source and current event, running from its first
    // anchor time to its third.
    nested.m_iFromAE = nested.m_iCAE = clc.m_iNAE;
    nested.m_iFromAnchorTime = 0;
    nested.m_iCAEAnchorTime = 2;
    nested.m_FromBP = clc.CalcNAEBPStart(false);
    nested.m_pPrevAnchor = clc.m_pCAEAnchor;
    nested.m_vFromVelocity = clc.CalcCAEVelocity(false);
    nested.m_vFromVelocityLEGACY = clc.CalcCAEVelocityLEGACY(false);
    nested.m_qFromDirection = clc.m_qDirection;
    nested.m_pCAEAnchor = clc.CalcNAEAnchor(false);
    nested.m_FromCP = clc.CalcNAECPMid(false);
    // A continuation flagged kFaceBody turns the direction to the rotation of the contact pose at
    // the NAE's middle time.
    nested.m_qDirection = pContinuation && pContinuation->m_Flags.TestFlags(AnimStateTransition::kFaceBody)
                              ? nested.m_FromCP.Qrot
                              : clc.m_qDirection;
    // Validated so that m_pMotion refers to the motion at the CAE before the nested segment takes
    // it.
    clc.ValidateCAEMotion(false);
    nested.m_pFromMotion = clc.m_pMotion;
    nested.m_pFromData = clc.m_pData;
    nested.m_dwTransFlags = 0;

    // Its source: the target state at the outer NAE (after a cutback ending in its window, just
    // after the cut); its target: the same state at the NAE's third time.
    const bool bAnimMirrored = outerTo.IsAnimMirrored();
    AnimContext fromAC{pNAE->GetAnchorTime(0), outerTo.m_pAC->mAnim, outerTo.m_pAC->mFlags};
    // For example, with a cutback ending at 1.2 inside an NAE window from 1.0 to 1.5, the nested
    // source starts at 1.21.
    if (clc.m_fCBFraction < 1.0f &&
        Animation::WithinTimePeriod(clc.m_fCBEnd, pNAE->GetAnchorTime(0), pNAE->GetAnchorTime(2), pAnim->mDuration))
        fromAC.mTime = clc.m_fCBEnd + kAfterCutback;
    AnimStateContext from;
    // Axis -1 sets no weight; the outer blends are copied just below.
    from.Init(outerTo.m_iState, outerTo.IsMirrored(), -1, 0.0f);
    from.m_fSpeed = outerTo.m_fSpeed;
    for (int i = 0; i < 2; ++i)
    {
        from.m_afBlend[i] = outerTo.m_afBlend[i];
        from.m_afBlendAdjusted[i] = outerTo.m_afBlendAdjusted[i];
    }
    from.m_pAC = &fromAC;
    // The target's animation context keeps only the Mirrored flag of the outer one.
    AnimContext toAC{pNAE->GetAnchorTime(2), outerTo.m_pAC->mAnim, Flags16(bAnimMirrored ? AnimContext::Mirrored : 0)};
    AnimStateContext to;
    to.Init(outerTo.m_iState, outerTo.IsMirrored(), -1, 0.0f);
    // Without a continuation the rate carries over; with one, only kKeepRate keeps it, otherwise
    // it is reset to 1.
    const bool bKeepSpeed = !pContinuation || pContinuation->m_Flags.TestFlags(AnimStateTransition::kKeepRate);
    to.m_fSpeed = bKeepSpeed ? outerTo.m_fSpeed : 1.0f;
    to.m_pAC = &toAC;
    nested.m_pFromASC = &from;
    nested.m_pToASC = &to;
    // The transition time is the span from the source's time to the target's, taken over the
    // animation's duration.
    nested.m_fTransTime = Animation::GetTimeSpan(fromAC.mTime, toAC.mTime, pAnim->mDuration);

    EvalResult r = EVAL_REJECTED;
    ActorAnchor naeAnchor(-1, -1);
    // A failing PrepareNAE rejects; the level is raised only around the nested evaluation, so its
    // components see level 1 or deeper.
    if (nested.PrepareNAE(naeAnchor))
    {
        ++tc.m_iNestLevel;
        r = StartEvaluation(nested);
        --tc.m_iNestLevel;
    }
    // Both contexts point at the stack animation contexts above, so they are detached before their
    // destructors would delete them.
    from.DetachAC();
    to.DetachAC();
    return r;
}

// ---------------------------------------------------------------------------------------------
// Component contexts

ComponentContext::ComponentContext(ComponentListContext& clc) : m_pCLC(&clc)
{
    TransContext* pTC = clc.m_pTC;
    if (!pTC)
    {
        // Without a transition context the record is reported and not linked, and its m_pNext
        // stays null.
        AssertDialog("pTC", __FILE__, __LINE__);
        return;
    }
    // Contexts form a stack: each must be destroyed before any older one, which stack frames give;
    // the destructor asserts it.
    m_pNext = pTC->m_pContexts;
    pTC->m_pContexts = this;
}

ComponentContext::~ComponentContext()
{
    TransContext* pTC = m_pCLC->m_pTC;
    if (!pTC)
        return;
    if (pTC->m_pContexts != this)
        AssertDialog("this == pTC->m_pContexts", __FILE__, __LINE__);
    pTC->m_pContexts = m_pNext;
    m_pNext = nullptr;
}

ComponentContext* ComponentContext::FindFirstComponentContext(u32 dwClassID)
{
    // The search runs from this context to older ones, newest first, returning the first of the
    // class.
    for (ComponentContext* p = this; p; p = p->m_pNext)
        if (p->GetComponentClassID() == dwClassID)
            return p;
    return nullptr;
}
