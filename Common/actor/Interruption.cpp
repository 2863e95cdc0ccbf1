/*
 * Decides whether an event offered to an actor (damage, button, panic, grapple, recoil) forces it
 * from its current animation state into another, and holds the events' overrides and the rules'
 * archive records. A Generate method fills an event and passes it to OfferInterruption, which runs
 * EvaluateInterruptionList with the static sm_pILC cleared. That builds an InterruptionContext
 * from the current animation's open windows and active anchor, then walks the current state's
 * interruption lists, asking each rule's TestEvent. For a matching rule each candidate anchor is
 * tried through Interrupt, which swaps the state context and sets sm_pILC only while
 * ForceImmediateTransition evaluates a synthetic anchor event. Rules are read from the project
 * through a maker this file registers while it is statically initialised.
 */
#include "Common/actor/Interruption.h"

#include "Common/actor/Actor.h"
#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorCapturedPose.h"
#include "Common/anim/RecordList.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"

// Each ID here is the one stored with a rule and compared with an event's GetInterruptionClassID
// in TestEvent.
VEK_DEFINE_ABSTRACT_CLASS(Interruption, BaseDataChunk, "Interruption")
VEK_DEFINE_CLASS(InterruptionPanic, Interruption, 14000, "InterruptionPanic")
VEK_DEFINE_CLASS(InterruptionButton, Interruption, 14001, "InterruptionButton")
VEK_DEFINE_CLASS(InterruptionDamage, Interruption, 14002, "InterruptionDamage")
VEK_DEFINE_CLASS(InterruptionCollision, Interruption, 14003, "InterruptionCollision")
VEK_DEFINE_CLASS(InterruptionActormation, Interruption, 14004, "InterruptionActormation")
VEK_DEFINE_CLASS(InterruptionGrapple, Interruption, 14005, "InterruptionGrapple")
VEK_DEFINE_CLASS(InterruptionRecoil, Interruption, 14006, "InterruptionRecoil")

namespace
{
// Project versions from which a field is stored.
enum : u16
{
    // Projects older than these versions lack the field, so the member keeps its constructed
    // value.
    kDamageFilter = 102,
    kExcludedButtons = 103,
    kRecoilFilter = 147,
};
// Projects 101 to 147 store one float more in a damage rule.
constexpr u16 kFirstDamageFloat = 101;
// Inclusive bound: projects 101 and 147 both carry the extra float.
constexpr u16 kLastDamageFloat = 147;

// The centre of the object's world bounds; false without the object.
template <class T>
bool BoundsCentre(const Handle<T>& hObject, Vector3& vPos)
{
    if (!hObject.IsValid())
        return false;
    // Example: bounds from (0,0,0) to (2,4,6) give (1,2,3).
    vPos = (hObject->m_Bounds.m_vecMin + hObject->m_Bounds.m_vecMax) * 0.5f;
    return true;
}

// Both objects' allegiances (variable 22), when both have one.
bool Allegiances(ControlledObject* pA, ControlledObject* pB, int& a, int& b)
{
    // Short-circuits, so b is left unread when the first object has no allegiance.
    return pA && pB && pA->GetVarInt(Actor::VAR_ALLEGIANCE, a) && pB->GetVarInt(Actor::VAR_ALLEGIANCE, b);
}

// The rule's test of a value against a mask of accepted values: 0 accepts any; values beyond the
// mask never match.
bool Accepts(const Flags& mask, int nValue)
{
    // Example: mask 0b0110 accepts values 1 and 2 and rejects 0 and 3.
    return mask.m_dwFlags == 0 || (mask.m_dwFlags & MaskBit(nValue)) != 0;
}

// The list maker the animation project reads interruptions with.
BaseDataChunk* MakeInterruption(u32 dwClassID)
{
    // Adapts CreateInterruption to the maker signature ActorRecordMakers takes; null for an
    // unknown ID.
    return Interruption::CreateInterruption(dwClassID);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The events

bool InterruptionEventDamage::OverrideNominate(Handle<Entity>& hEntity) const
{
    // Reports an override on every call, using the attacker as the nominee.
    hEntity = Handle<Entity>(m_hAttacker.Ptr());
    return true;
}

bool InterruptionEventDamage::GetRealigmentPos(Vector3& vPos) const
{
    return BoundsCentre(m_hAttacker, vPos);
}

bool InterruptionEventActormation::OverrideAnim(s16& nAnim) const
{
    // The animation index is narrowed to 16 bits.
    nAnim = s16(m_iAnim);
    return true;
}

bool InterruptionEventActormation::OverrideTransTime(f32& fTime) const
{
    fTime = m_fTransTime;
    return true;
}

bool InterruptionEventGrapple::OverrideNominate(Handle<Entity>& hEntity) const
{
    hEntity = Handle<Entity>(m_hGrappler.Ptr());
    return true;
}

bool InterruptionEventGrapple::OverrideTransTime(f32& fTime) const
{
    // The NO_OVERRIDE bit turns off both the transition time and the mirror overrides.
    if (m_bNoOverride & NO_OVERRIDE)
        return false;
    fTime = m_fTransTime;
    return true;
}

bool InterruptionEventGrapple::OverrideMirror(AnimContext& ac) const
{
    if ((m_bNoOverride & NO_OVERRIDE) || !m_pASC || !m_pASC->m_pAC)
        return false;
    // The destination takes the grappler's mirroring, set or cleared to match.
    if (m_pASC->m_pAC->mFlags.TestFlags(AnimContext::Mirrored))
        ac.mFlags.SetFlags(AnimContext::Mirrored);
    else
        ac.mFlags.ClearFlags(AnimContext::Mirrored);
    return true;
}

bool InterruptionEventGrapple::GetRealigmentPos(Vector3& vPos) const
{
    return BoundsCentre(m_hGrappler, vPos);
}

bool InterruptionEventRecoil::OverrideNominate(Handle<Entity>& hEntity) const
{
    // Reports an override only when the source handle holds an entity.
    hEntity = m_hSource; // null unless an entity
    return hEntity.IsValid();
}

// ---------------------------------------------------------------------------------------------
// The contexts

void InterruptionContext::Init(Handle<Actor> hActor, AnimStateContext* pASC)
{
    // Reset before any early return, so an actor without a loaded animation gives no open windows
    // and no active anchor.
    m_hActor = hActor;
    m_dwWindows = 0;
    m_iInAnchor = -1;
    const Actor* pActor = hActor.IsValid() ? hActor.Ptr() : nullptr;
    const AnimContext* pAC = pASC ? pASC->m_pAC : nullptr;
    const Animation* pAnim = pActor && pActor->GetSkeleton() && pAC ? Actor::LoadedAnimation(pActor->mSkel, pAC->mAnim) : nullptr;
    if (!pAnim)
        return;
    m_iSkeleton = pActor->mSkel;
    // Records the skeleton and mirroring that TestEvent needs to map the anchor index.
    m_bMirrored = pAC->mFlags.TestFlags(AnimContext::Mirrored) ? 1 : 0;
    const f32 t = pAC->mTime;
    const f32 d = pAnim->mDuration;
    for (int i = 0; i < pAnim->m_apEvent.Count(); ++i)
    {
        const Event* e = pAnim->m_apEvent[i];
        if (!e)
            continue;
        if (e->ClassID() == EventClassID::kWindow)
        {
            const auto& window = static_cast<const WindowEvent&>(*e);
            // Each window open at the current time sets the bit of its window number; for example
            // window 2 open sets bit 2.
            if (Animation::WithinTimePeriod(t, window.m_fTime, window.m_fSecondTime, d))
                m_dwWindows |= MaskBit(window.m_nWindow);
        }
        else if (e->ClassID() == EventClassID::kAnchor)
        {
            const auto& anchor = static_cast<const AnchorEvent&>(*e);
            // An anchor counts from its time 0 to its time 2; the part from time 0 to time 1 is
            // the first part.
            if (!Animation::WithinTimePeriod(t, anchor.GetAnchorTime(0), anchor.GetAnchorTime(2), d))
                continue;
            // At most one anchor is expected to be active; a later one found replaces the earlier.
            if (m_iInAnchor >= 0)
                AssertDialog("m_iInAnchor < 0", __FILE__, __LINE__);
            m_iInAnchor = s32(anchor.m_nAnchor);
            m_bFirstPart = Animation::WithinTimePeriod(t, anchor.GetAnchorTime(0), anchor.GetAnchorTime(1), d) ? 1 : 0;
        }
    }
}

InterruptionListContext::~InterruptionListContext()
{
    // The list context owns the pose captured during evaluation.
    delete m_pCapturedPose;
}

// ---------------------------------------------------------------------------------------------
// The rules

Interruption* Interruption::CreateInterruption(u32 dwClassID)
{
    return MakeRegisteredRecord<Interruption>(dwClassID, "Invalid ClassID in ReAllocPtrArray::Serialize");
}

// Every rule record starts with flags, window mask, anchor mask and target state, in this order.
void Interruption::Serialize(Archive& ar)
{
    m_wFlags.Serialize(ar);
    m_dwWindowMask.Serialize(ar);
    m_AnchorMask.Serialize(ar);
    ar.Serialize(m_nState);
}

bool Interruption::TestEvent(const InterruptionEvent& event, const InterruptionContext& ic) const
{
    // A rule answers only events of its own class.
    if (event.GetInterruptionClassID() != DynamicClass()->m_dwID)
        return false;
    // Every window in the rule's mask must be open; for example mask 0b011 with only window 0 open
    // fails, and mask 0 passes always.
    if ((m_dwWindowMask.m_dwFlags & ic.m_dwWindows) != m_dwWindowMask.m_dwFlags)
        return false;
    // Rules with neither part flag skip the anchor test.
    if (!m_wFlags.TestFlags(FIRST_PART | SECOND_PART))
        return true;
    if (ic.m_iInAnchor < 0)
        return false;
    // The active anchor is mapped through the skeleton's mirror table when the animation is
    // mirrored, before it is tested against the mask.
    const int iAnchor = ic.m_bMirrored ? Actor::MirrorAnchorSkel(ic.m_iSkeleton, ic.m_iInAnchor) : ic.m_iInAnchor;
    // The 16-bit mask holds no anchor of 16 or above.
    if (!(m_AnchorMask.m_dwFlags & MaskBit(iAnchor)))
        return false;
    // The rule must allow the part of the anchor the time lies in.
    return m_wFlags.TestFlag(ic.m_bFirstPart ? FIRST_PART : SECOND_PART);
}

void InterruptionPanic::Serialize(Archive& ar)
{
    Interruption::Serialize(ar);
    m_Reasons.Serialize(ar);
}

bool InterruptionPanic::TestEvent(const InterruptionEvent& event, const InterruptionContext& ic) const
{
    if (!Interruption::TestEvent(event, ic))
        return false;
    const auto& panic = static_cast<const InterruptionEventPanic&>(event);
    // Reason mask 0 accepts any panic; otherwise one shared bit suffices.
    return m_Reasons.m_dwFlags == 0 || (m_Reasons.m_dwFlags & panic.m_wReason) != 0;
}

void InterruptionButton::Serialize(Archive& ar)
{
    Interruption::Serialize(ar);
    m_dwButtons.Serialize(ar);
    if (ar.Version() >= kExcludedButtons)
        m_dwExcludedButtons.Serialize(ar);
}

bool InterruptionButton::TestEvent(const InterruptionEvent& event, const InterruptionContext& ic) const
{
    if (!Interruption::TestEvent(event, ic))
        return false;
    const auto& button = static_cast<const InterruptionEventButton&>(event);
    // Every required button must be in the event's button and none of the excluded ones among its
    // used buttons; for example required 0b0011 against button 0b0001 fails.
    return !(m_dwExcludedButtons.m_dwFlags & button.m_dwUsedButtons) &&
           (m_dwButtons.m_dwFlags & button.m_dwButton) == m_dwButtons.m_dwFlags;
}

void InterruptionDamage::Serialize(Archive& ar)
{
    Interruption::Serialize(ar);
    if (ar.Version() >= kDamageFilter)
        m_Filter.Serialize(ar);
    m_dwSides.Serialize(ar);
    m_dwKinds.Serialize(ar);
    m_dwAnyFlags.Serialize(ar);
    m_dwNoFlags.Serialize(ar);
    if (ar.Version() >= kFirstDamageFloat && ar.Version() <= kLastDamageFloat)
    {
        // Stored by those versions and unused: read and dropped, written as 0.
        f32 fUnused = 0.0f;
        ar.Serialize(fUnused);
    }
}

bool InterruptionDamage::TestEvent(const InterruptionEvent& event, const InterruptionContext& ic) const
{
    if (!Interruption::TestEvent(event, ic))
        return false;
    const auto& damage = static_cast<const InterruptionEventDamage&>(event);
    // Condition 1 field: 2 requires the condition, 1 or 3 require it absent, 0 ignores it; the
    // condition 2 field below does the same with 8, 4 or 12.
    const u8 v = m_Filter.m_dwFlags & CONDITION1_MASK;
    if ((v == 2 && !damage.m_bCondition1) || ((v == 1 || v == 3) && damage.m_bCondition1))
        return false;
    const u8 w = m_Filter.m_dwFlags & CONDITION2_MASK;
    if ((w == 8 && !damage.m_bCondition2) || ((w == 4 || w == 12) && damage.m_bCondition2))
        return false;
    int a = 0;
    int b = 0;
    // SAME_ALLEGIANCE rejects differing allegiances, the test bit alone rejects equal ones; either
    // object without an allegiance passes.
    if (m_Filter.TestFlags(SAME_ALLEGIANCE | ALLEGIANCE_TEST) &&
        Allegiances(damage.m_hAttacker.Ptr(), ic.m_hActor.Ptr(), a, b) &&
        (m_Filter.TestFlags(SAME_ALLEGIANCE) ? a != b : a == b))
        return false;
    if (!Accepts(m_dwSides, damage.m_wSide) || !Accepts(m_dwKinds, damage.m_nKind))
        return false;
    // Any-flags mask 0 accepts all, otherwise one shared bit is needed; no-flags rejects on any
    // shared bit.
    return (m_dwAnyFlags.m_dwFlags == 0 || (m_dwAnyFlags.m_dwFlags & damage.m_dwDamageFlags)) &&
           !(m_dwNoFlags.m_dwFlags & damage.m_dwDamageFlags);
}

void InterruptionGrapple::Serialize(Archive& ar)
{
    Interruption::Serialize(ar);
    m_dwKinds.Serialize(ar);
}

bool InterruptionGrapple::TestEvent(const InterruptionEvent& event, const InterruptionContext& ic) const
{
    return Interruption::TestEvent(event, ic) &&
           Accepts(m_dwKinds, static_cast<const InterruptionEventGrapple&>(event).m_nKind);
}

void InterruptionRecoil::Serialize(Archive& ar)
{
    Interruption::Serialize(ar);
    if (ar.Version() >= kRecoilFilter)
        m_dwFilter.Serialize(ar);
}

bool InterruptionRecoil::TestEvent(const InterruptionEvent& event, const InterruptionContext& ic) const
{
    if (!Interruption::TestEvent(event, ic))
        return false;
    const auto& recoil = static_cast<const InterruptionEventRecoil&>(event);
    // A handle that is not valid counts as no source.
    BaseObject* pSource = recoil.m_hSource.IsValid() ? recoil.m_hSource.Ptr() : nullptr;
    const bool bActor = pSource && pSource->IsA(CLASSOF(Actor));
    const u32 f = m_dwFilter.m_dwFlags;
    // Each source bit rejects its kind of source; a source that is neither an actor nor an entity
    // passes these tests.
    if ((!pSource && (f & NO_SOURCE)) || (bActor && (f & ACTOR_SOURCE)) ||
        (pSource && !bActor && pSource->IsA(CLASSOF(Entity)) && (f & ENTITY_SOURCE)))
        return false;
    int a = 0;
    int b = 0;
    // Allegiances are compared only for actor sources where both sides have one.
    if (bActor && Allegiances(pSource, ic.m_hActor.Ptr(), a, b) &&
        ((a == b && (f & SAME_ALLEGIANCE)) || (a != b && (f & OTHER_ALLEGIANCE))))
        return false;
    // WEAK rejects weak recoils and STRONG strong ones; with both set every recoil is rejected.
    return !((recoil.m_bWeak && (f & WEAK)) || (!recoil.m_bWeak && (f & STRONG)));
}

// ---------------------------------------------------------------------------------------------
// The actor: raising and evaluating interruptions

namespace
{
struct Installer
{
    // Registers the maker while this file is statically initialised, so projects read through
    // ActorRecordMakers can build interruptions.
    Installer() { ActorRecordMakers::InstallInterruptionMaker(&MakeInterruption); }
};
const Installer s_Installer;
} // namespace

bool Actor::OfferInterruption(InterruptionEvent& event)
{
    // Cleared so Interrupt sees no list context during this evaluation, and restored afterwards so
    // an offer made while another interruption is in progress leaves that context in place.
    InterruptionListContext* pSaved = sm_pILC;
    sm_pILC = nullptr;
    const bool bTaken = EvaluateInterruptionList(event);
    sm_pILC = pSaved;
    return bTaken;
}

bool Actor::EvaluateInterruptionList(InterruptionEvent& event)
{
    const Skeleton* pSkeleton = GetSkeleton();
    const AnimState* pState = GetCurrAnimState();
    // Nothing is taken without a skeleton, a current state or interruption lists.
    if (!pSkeleton || !pState || pState->m_aInterruptionLists.Count() == 0)
        return false;
    InterruptionContext ic;
    ic.Init(Handle<Actor>(this), m_pCurrASC);
    InterruptionListContext ilc;
    ilc.m_pASC = m_pCurrASC;
    ilc.m_pIC = &ic;
    ilc.m_pEvent = &event;
    const bool bMirrored = m_pCurrASC->IsAnimMirrored();
    for (int l = 0; l < pState->m_aInterruptionLists.Count(); ++l)
    {
        const int iList = pState->m_aInterruptionLists[l];
        // An invalid or empty list ends the whole evaluation with false, not only that list.
        if (iList < 0 || iList >= pSkeleton->m_aInterruptionList.Count() ||
            pSkeleton->m_aInterruptionList[iList].m_apInterruption.Count() == 0)
            return false;
        const auto& rules = pSkeleton->m_aInterruptionList[iList].m_apInterruption;
        for (int r = 0; r < rules.Count(); ++r)
        {
            const auto* pRule = static_cast<const Interruption*>(rules[r]);
            if (!pRule || !pRule->TestEvent(event, ic))
                continue;
            int iTarget = pRule->m_nState;
            // A target outside the skeleton's states stops the rest of this list; the next list is
            // still tried.
            if (iTarget < 0 || iTarget >= pSkeleton->AnimStates.Count())
                break;
            // With ABSOLUTE_MIRROR, MIRROR gives the mirroring directly; otherwise MIRROR flips
            // the current mirroring, so MIRROR on an already mirrored state gives false.
            bool bMirror = pRule->m_wFlags.TestFlag(Interruption::ABSOLUTE_MIRROR)
                               ? pRule->m_wFlags.TestFlag(Interruption::MIRROR)
                               : pRule->m_wFlags.TestFlag(Interruption::MIRROR) != m_pCurrASC->IsMirrored();
            // A target with a mirror state is replaced by that state, played unmirrored.
            if (bMirror && pSkeleton->AnimStates[iTarget].m_nMirrorState >= 0)
            {
                iTarget = pSkeleton->AnimStates[iTarget].m_nMirrorState;
                if (iTarget >= pSkeleton->AnimStates.Count())
                    break;
                bMirror = false;
            }
            const u32 dwMask =
                bMirrored ? MirrorAnchorFlags(mSkel, pRule->m_AnchorMask.m_dwFlags) : pRule->m_AnchorMask.m_dwFlags;
            u32 dwCandidates = dwMask;
            // Part rules try only the anchor the actor is in, not the whole mask.
            if (pRule->m_wFlags.TestFlag(Interruption::FIRST_PART | Interruption::SECOND_PART))
                dwCandidates = MaskBit(bMirrored ? MirrorAnchorSkel(mSkel, ic.m_iInAnchor) : ic.m_iInAnchor);
            // Candidates are tried one at a time and a failed one is removed; mask 0b1010 tries
            // anchor 1 then 3, or 3 then 1 with HIGHEST_FIRST.
            while (dwCandidates & dwMask)
            {
                const u32 dwLeft = dwCandidates & dwMask;
                const int iAnchor = pRule->m_wFlags.TestFlag(Interruption::HIGHEST_FIRST) ? HighestBitIdx(dwLeft)
                                                                                          : LowestBitIdx(dwLeft);
                ilc.m_pInterruption = pRule;
                // The pose is captured once, at the first attempt, and reused for later anchors
                // and rules; the list context deletes it.
                if (!ilc.m_pCapturedPose)
                    ilc.m_pCapturedPose = CapturePose(false);
                ActorAnchor* pMaterial = nullptr;
                ActorAnchor* pLink = nullptr;
                if (!pRule->m_wFlags.TestFlag(Interruption::NO_ANCHORS))
                {
                    pLink = m_pActiveAnchor;
                    // The material anchor is the active one while in an anchor or when there is no
                    // previous one, otherwise the previous one.
                    pMaterial = ic.m_iInAnchor >= 0 || !m_pPreviousAnchor ? m_pActiveAnchor : m_pPreviousAnchor;
                }
                if (Interrupt(iTarget, bMirror, iAnchor, pMaterial, pLink, ilc))
                {
                    // Only a taken transition calls OnSuccess, and it ends the evaluation.
                    pRule->OnSuccess(event);
                    return true;
                }
                dwCandidates &= ~MaskBit(iAnchor);
            }
            // A panic raises no further panic: a panic rule asking for one would offer it to the
            // same list again, without end.
            if (pRule->m_wFlags.TestFlag(Interruption::PANIC_WITHOUT_ANCHOR) &&
                event.GetInterruptionClassID() != InterruptionEventPanic::kClassID)
            {
                // The panic replaces the rest of the evaluation: its own offer's result is
                // returned and later rules are not tested.
                InterruptionEventPanic panic(InterruptionEventPanic::REASON_NO_ANCHOR);
                return OfferInterruption(panic);
            }
        }
    }
    return false;
}

bool Actor::Interrupt(int iState, bool bMirror, int iAnchor, ActorAnchor* pMaterialAnchor, ActorAnchor* pLinkAnchor,
                      InterruptionListContext& ilc)
{
    if (!m_pCurrASC || !m_pCurrASC->m_pAC)
    {
        AssertDialog("m_pCurrASC", __FILE__, __LINE__);
        return false;
    }
    if (sm_pILC)
        AssertDialog("!sm_pILC", __FILE__, __LINE__);
    AnimStateContext& asc = *m_pCurrASC;
    // State, flags and animation context are put back after the attempt whether it is taken or
    // not.
    const s32 iSavedState = asc.m_iState;
    const Flags8 savedFlags = asc.m_Flags;
    const AnimContext savedAnim = *asc.m_pAC;
    // Set only for the forced transition, so code it reaches can find this list context.
    sm_pILC = &ilc;
    asc.m_iState = iState;
    if (bMirror)
        asc.m_Flags.SetFlags(AnimStateContext::Mirrored);
    else
        asc.m_Flags.ClearFlags(AnimStateContext::Mirrored);
    const bool bTaken = ForceImmediateTransition(iAnchor, pMaterialAnchor, pLinkAnchor);
    asc.m_iState = iSavedState;
    asc.m_Flags = savedFlags;
    *asc.m_pAC = savedAnim;
    sm_pILC = nullptr;
    return bTaken;
}

bool Actor::ForceImmediateTransition(int iAnchor, ActorAnchor* pMaterialAnchor, ActorAnchor* pLinkAnchor)
{
    AnchorEvent event;
    // A zero-length event at the major animation's current time, marked as an anchor end.
    event.m_fTime = event.m_fMidTime = event.m_fEndTime = mMajorAnim.mTime;
    event.m_AnchorFlags = Flags8(BaseAnchorEvent::AnchorEnd);
    const bool bMirrored = mMajorAnim.mFlags.TestFlags(AnimContext::Mirrored) != 0;
    // Stored in the animation's own numbering when it plays mirrored.
    event.m_nAnchor = u32(bMirrored ? MirrorAnchorSkel(mSkel, iAnchor) : iAnchor);
    // The pending next anchor is kept until the outcome is known.
    ActorAnchor* pRemembered = m_pNextAnchor;
    ActorAnchor* pNew = NewAnchorAtPoint(iAnchor);
    if (pMaterialAnchor)
        pNew->InitMatNorm(*pMaterialAnchor);
    if (pLinkAnchor)
        pNew->InitLink(*pLinkAnchor);
    m_pNextAnchor = pNew;
    const bool bTaken = Evaluate(event, -1);
    // Taken: the old pending anchor is freed. Not taken: the new anchor is freed and the old one
    // restored.
    if (bTaken)
        delete pRemembered;
    else
    {
        delete m_pNextAnchor;
        m_pNextAnchor = pRemembered;
    }
    return bTaken;
}

bool Actor::GenerateInterruptionDamage(Handle<Entity> hAttacker, Handle<Entity> hSource, f32 fAmount, Flags16 sides,
                                       u32 dwDamageFlags, u8 nKind, bool bCondition1, bool bCondition2, f32& fResult)
{
    InterruptionEventDamage event;
    event.m_hAttacker = hAttacker; // null unless an actor
    event.m_hSource = hSource;
    event.m_fAmount = fAmount;
    event.m_wSide = sides.m_dwFlags;
    event.m_dwDamageFlags = dwDamageFlags;
    event.m_nKind = nKind;
    event.m_bCondition1 = bCondition1;
    event.m_bCondition2 = bCondition2;
    // The rule's handling may change the result; it is copied back to the caller only when the
    // event is taken.
    event.m_fResult = fResult;
    if (!OfferInterruption(event))
        return false;
    fResult = event.m_fResult;
    return true;
}

bool Actor::GenerateInterruptionRecoil(Handle<BaseObject> hSource, bool bWeak)
{
    InterruptionEventRecoil event;
    event.m_hSource = hSource;
    event.m_bWeak = bWeak;
    return OfferInterruption(event);
}

bool Actor::GenerateInterruptionGrapple(Handle<Actor> hGrappler, u8 bNoOverride, u8 nKind, AnimStateContext* pASC,
                                        Pose pose, f32 fTransTime, ActorAnchor* pAnchor)
{
    InterruptionEventGrapple event;
    event.m_bNoOverride = bNoOverride;
    event.m_nKind = nKind;
    event.m_hGrappler = hGrappler;
    event.m_pASC = pASC;
    event.m_Pose = pose;
    event.m_fTransTime = fTransTime;
    event.m_pAnchor = pAnchor;
    return OfferInterruption(event);
}
