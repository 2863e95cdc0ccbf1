// The actor's record in level and saved-game files: the current record with its detailed block
// (the whole running state of the state machine behind a version word and a skip length), the
// legacy records of older levels, and the fix-up that decides whether the detailed state read is
// kept once every object of the level is there.

#include "Common/actor/Actor.h"

#include <string>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorAssault.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/BitVector.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/GeneralLog.h"
#include "Common/math/MathFunctions.h"
#include "Common/scene/Scene.h"

LogStream Actor::sm_Log("#004000:Actor");

namespace
{
// Scene versions of the legacy record.
constexpr u16 kOldestLegacyVersion = 10;
constexpr u16 kVersionEffectSetsInEntity = 139; // from here the entity's record holds the sets
constexpr u16 kVersionLegacyAIGroup = 152;

// Legacy sub-versions.
constexpr s32 kSubUnsupported = 1;
constexpr s32 kSubBitVectorFirst = 4;
constexpr s32 kSubMaterialEffectSet = 5;
constexpr s32 kSubVocalSet = 6;
constexpr s32 kSubAttributes = 7;
constexpr s32 kSubTimebar = 8;

// The smallest stored assault: a null handle and the time.
constexpr u32 kMinAssaultBytes = 8;

void RefuseRecord(Archive& ar, const char* text)
{
    ErrorDialog(text, __FILE__, __LINE__);
    ar.Fail();
}

// The unused words of sub-versions 2 and 3.
void SkipWords(Archive& ar, u32 n)
{
    for (u32 i = 0; i < n && !ar.IsFailed(); ++i)
    {
        u32 unused = 0;
        ar.Serialize(unused);
    }
}

void SerializePose(Pose& pose, Archive& ar)
{
    pose.Pos.Serialize(ar);
    pose.Qrot.Serialize(ar);
}

bool IndexFits(s32 index, int count)
{
    return index >= -1 && index < count;
}

// The state and the animation of a state context fit the skeleton (a context without an
// animation context has no animation to check).
bool ContextFits(const AnimStateContext* pContext, const Skeleton& skeleton)
{
    if (!pContext)
        return true;
    if (u32(pContext->m_iState) >= u32(skeleton.AnimStates.Count()))
        return false;
    return !pContext->m_pAC || IndexFits(pContext->m_pAC->mAnim, skeleton.Animations.Count());
}

bool AnchorsFit(const ActorAnchor* pAnchor, const Skeleton& skeleton)
{
    for (; pAnchor; pAnchor = pAnchor->m_pNext)
        if (!IndexFits(pAnchor->m_iAnchor, skeleton.AnchorPoints.Count()))
            return false;
    return true;
}

bool EventsFit(const ActorEvent* pEvent, const Skeleton& skeleton);

// What an action holds beyond the common event: a bridge's pending chains and next anchor, a
// transition's two state contexts.
bool ActionFits(const ActorEvent& e, const Skeleton& skeleton)
{
    const auto* pBridge = dynamic_cast<const ActorEventActionBridge*>(&e);
    if (!pBridge)
        return true;
    if (!EventsFit(pBridge->m_pPendingMotion, skeleton) || !EventsFit(pBridge->m_pPendingData, skeleton) ||
        !AnchorsFit(pBridge->m_pNextAnchor, skeleton))
        return false;
    const auto* pTransition = dynamic_cast<const ActorEventActionTransition*>(&e);
    return !pTransition ||
           (ContextFits(pTransition->m_pFromASC, skeleton) && ContextFits(pTransition->m_pToASC, skeleton));
}

bool EventsFit(const ActorEvent* pEvent, const Skeleton& skeleton)
{
    for (; pEvent; pEvent = pEvent->m_pNext)
        if (!IndexFits(pEvent->m_iAnim, skeleton.Animations.Count()) || !ActionFits(*pEvent, skeleton))
            return false;
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The record

void Actor::Serialize(Archive& ar)
{
    const u16 version = ar.Version();
    if (ar.IsLoading() && version < kDetailedRecordVersion)
        return SerializeLegacy(ar);
    Entity::Serialize(ar);
    if (ar.IsFailed())
        return;
    u8 reserved = 0;
    ar.Serialize(reserved);
    m_Attribs.Serialize(ar);
    ar.Serialize(m_iTimebarRefCount);
    ar.Serialize(m_iAIStateInfoGroupIndx);
    if (version >= kCallAndResponseVersion)
        ar.Serialize(m_iCallAndResponseGroupIndx);
    if (!ar.IsFailed())
        SerializeDetailed(ar);
}

void Actor::SerializeLegacy(Archive& ar)
{
    if (ar.Version() < kOldestLegacyVersion)
        return RefuseRecord(ar, "Actor::Serialize() Version too far out of date Im gonna crash real soon");
    s32 sub = 0;
    ar.Serialize(sub);
    if (ar.IsFailed())
        return;
    if (sub <= 0)
        return RefuseRecord(ar, "Unknown version in Actor::Serialize()");
    if (sub == kSubUnsupported)
        return RefuseRecord(ar, "Actor::Serialize() Version 1 unsupported Im gonna crash real soon");
    Entity::Serialize(ar);
    if (ar.IsFailed())
        return;
    if (sub > kSubTimebar)
        return RefuseRecord(
            ar, "Actor::Serialize - unknown sub-version, you need a later version of the Editor/Game to read this file!");
    if (sub < kSubBitVectorFirst)
        return SkipWords(ar, sub == 2 ? 6 : 4);
    if (sub < kSubAttributes)
    {
        BitVector* pBits = BitVector::Serialize(BitVector::New(128, true), ar);
        if (sub >= kSubMaterialEffectSet)
            ar.Serialize(m_iMaterialEffectSet);
        if (sub >= kSubVocalSet)
            ar.Serialize(m_iVocalSet);
        // The old attribute bits: the first of them, at most 32, are attributes 0 to 31.
        const u32 nBits = pBits && !ar.IsFailed() ? (pBits->bitCount < 32 ? pBits->bitCount : 32u) : 0u;
        for (u32 i = 0; i < nBits; ++i)
            pBits->Test(i) ? m_Attribs.SetIdx(i) : m_Attribs.ClearIdx(i);
        S_Mem::Free(pBits);
        return;
    }
    if (sub == kSubAttributes)
        S_Mem::Free(BitVector::Serialize(BitVector::New(128, true), ar));
    m_Attribs.Serialize(ar);
    if (ar.Version() < kVersionEffectSetsInEntity)
    {
        ar.Serialize(m_iMaterialEffectSet);
        ar.Serialize(m_iVocalSet);
    }
    if (sub >= kSubTimebar)
        ar.Serialize(m_iTimebarRefCount);
    if (ar.Version() >= kVersionLegacyAIGroup)
        ar.Serialize(m_iAIStateInfoGroupIndx);
}

// ---------------------------------------------------------------------------------------------
// The detailed block

bool Actor::SkipFits(Archive& ar, u32 skip)
{
    const u32 from = ar.m_dwBytesSoFar;
    const u32 recordEnd = Scene::sm_dwRecordEnd;
    const u64 limit = recordEnd > from ? u64(recordEnd) : u64(from) + ar.BytesLeft();
    if (u64(from) + skip <= limit)
        return true;
    RefuseRecord(ar, "Actor::SerializeDetailed - skip length beyond the actor's record");
    return false;
}

void Actor::SerializeDetailed(Archive& ar)
{
    sm_Log << "Actor::SerializeDetailed - entered..." << endl;
    u32 version = kDetailedVersion;
    ar.Serialize(version);
    const u32 skipAt = ar.m_dwBytesSoFar;
    u32 skip = 0;
    ar.Serialize(skip);
    if (ar.IsFailed())
        return;
    if (ar.IsLoading() && !SkipFits(ar, skip))
        return;
    if (version != kDetailedVersion)
    {
        VEK_ASSERT(ar.IsLoading());
        sm_Log << "Actor::SerializeDetailed - version mismatch (" << version << "==" << kDetailedVersion
               << ") or disabled, skipping detailed load" << endl;
        ar.Seek(skipAt + 4 + skip);
        return;
    }
    sm_Log << "Actor::SerializeDetailed - version " << version << endl;
    if (ar.IsLoading())
        DestroyCommon(); // the contexts read below replace these; the current one is not owned
    AnimStateContext::SerializePtr(m_pCurrASC, ar);
    if (ar.IsLoading() && m_pCurrASC)
    {
        // The state machine and the animated object share the actor's major animation context.
        delete m_pCurrASC->m_pAC;
        m_pCurrASC->m_pAC = &mMajorAnim;
    }
    ActorEventAction::SerializePtr(m_pAction, ar);
    ActorEventMotion::SerializePtr(m_pMotion, ar);
    ActorEventData::SerializePtr(m_pData, ar);
    ActorAnchor::SerializePtr(m_pPreviousAnchor, ar);
    ActorAnchor::SerializePtr(m_pActiveAnchor, ar);
    ActorAnchor::SerializePtr(m_pNextAnchor, ar);
    m_qDirection.Serialize(ar);
    m_qPrevDirection.Serialize(ar);
    m_vVelocity.Serialize(ar);
    m_vVelocityLEGACY.Serialize(ar);
    ar.Serialize(m_aiStateHistory, sizeof(s16), kStateHistory);
    ar.Serialize(m_iLatestStateHistory);
    m_pEAProcessor->Serialize(ar);
    SerializeAssaults(ar);
    ar.Serialize(m_bLastCPValid);
    SerializePose(m_LastCP, ar);
    m_vLastValidCenter.Serialize(ar);
    ar.Serialize(m_bLastLockon);
    m_vLastLockon.Serialize(ar);
    m_mLinkDelta.Serialize(ar);
    SerializePose(m_BasePoseLS, ar);
    SerializePose(m_LinkBasePose, ar);
    m_CurrMapZone.Serialize(ar);
    ar.Serialize(m_fAnimSpeedUpScalar);
    if (ar.IsFailed())
        return;
    if (ar.IsLoading())
    {
        if (mFlags.TestFlags(HAS_PARENT))
            FollowLinkDelta(); // the tuples' link matrices are not stored
        m_bSerializeDetailed = true;
    }
    else
    {
        // The skip length covers the block after its own word.
        const u32 end = ar.m_dwBytesSoFar;
        skip = end - skipAt - 4;
        ar.Seek(skipAt);
        ar.Serialize(skip);
        ar.Seek(end);
        sm_Log << "Actor::SerializeDetailed - writing a skip value of " << skip << endl;
    }
    sm_Log << "Actor::SerializeDetailed - complete!" << endl;
}

bool Actor::NumbersInReach() const
{
    return Entity::NumbersInReach() && (!m_pCurrASC || m_pCurrASC->NumbersInReach()) && InReach(m_qDirection) &&
           InReach(m_qPrevDirection) && InReach(m_vVelocity) && InReach(m_vVelocityLEGACY) && InReach(m_LastCP) &&
           InReach(m_vLastValidCenter) && InReach(m_vLastLockon) && InReach(m_mLinkDelta) && InReach(m_BasePoseLS) &&
           InReach(m_LinkBasePose) && InReach(m_fAnimSpeedUpScalar);
}

void Actor::SerializeAssaults(Archive& ar)
{
    u32 count = u32(m_apAssaults.Count());
    ar.Serialize(count);
    if (ar.IsLoading())
    {
        DeleteAssaults();
        if (!ar.CheckCount(count, kMinAssaultBytes) || !m_apAssaults.Resize(int(count)))
            return ar.Fail();
        for (u32 i = 0; i < count; ++i)
            m_apAssaults[int(i)] = new ActorAssault;
    }
    for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
        m_apAssaults[int(i)]->Serialize(ar);
}

// ---------------------------------------------------------------------------------------------
// After the level

bool Actor::DetailedStateFits() const
{
    const Skeleton* pSkeleton = GetSkeleton();
    if (!pSkeleton || !m_pCurrASC || !ContextFits(m_pCurrASC, *pSkeleton))
        return false;
    return EventsFit(m_pAction, *pSkeleton) && EventsFit(m_pMotion, *pSkeleton) && EventsFit(m_pData, *pSkeleton) &&
           AnchorsFit(m_pPreviousAnchor, *pSkeleton) && AnchorsFit(m_pActiveAnchor, *pSkeleton) &&
           AnchorsFit(m_pNextAnchor, *pSkeleton);
}

std::string Actor::SkeletonText() const
{
    const Skeleton* pSkeleton = GetSkeleton();
    return pSkeleton ? std::string("its skeleton '") + pSkeleton->GetName() + "'"
                     : "its skeleton " + std::to_string(mSkel) + ", which the animation project lacks";
}

void Actor::Fixup(Archive& ar)
{
    Entity::Fixup(ar);
    if (ar.IsWriting() || !IsDynamic())
        return;
    if (m_bSerializeDetailed && !DetailedStateFits())
    {
        // No stored state fits a skeleton the animation project refused, and its refusal said so.
        const Skeleton* pSkeleton = GetSkeleton();
        if (!pSkeleton || !pSkeleton->m_bRefused)
            Common::M_Log << IdentityText().c_str() << ": its stored animation state does not fit "
                          << SkeletonText().c_str() << "; it starts without it" << endl;
        m_bSerializeDetailed = false;
    }
    if (m_bSerializeDetailed && m_pEAProcessor)
    {
        m_pEAProcessor->Fixup(ar);
        return;
    }
    // Restarted without its stored state, the actor steers from the way it was placed, not from
    // a desired direction it never had.
    m_qDirection = m_BasePose.Qrot;
    InitialiseState(0);
}
