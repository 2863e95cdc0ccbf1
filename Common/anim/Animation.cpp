/*
 * Loads, checks and samples animation resources. Serialize resets the object and reads the header
 * fields, then the events and the tracks. It then checks the indices against the skeleton (Fits)
 * and the numbers (NumbersFault); any failure ends the chunk, frees events and tracks and sets
 * LoadError. A good load adds its dynamic size to the class's memory count, and Release gives it
 * back. CompositeDOF passes the time through the time blocks, finds a track for each descriptor
 * and blends its sample in by weight. Class lookups use m_dwAllEvents as a quick reject, so the
 * mask must match the list, which is why writing and old chunks recompute it.
 */
#include "Common/anim/Animation.h"

#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/GeneralLog.h"
#include "Common/base/Memory.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"

VEK_DEFINE_CLASS(Animation, Resource, 8006, "Animation")

namespace
{
// Width of the class mask: an event class whose ID minus kFirst is 32 or more gets no bit, so
// FindEvent by class never returns it.
constexpr u32 kEventBits = 32;

// Whether a state of the skeleton plays the animation.
bool PlayedInAState(const Skeleton& rSkeleton, const Animation* pAnim)
{
    // A negative index (the animation not in the skeleton) stops the loop at once, giving false.
    const int nAnim = rSkeleton.FindAnimation(pAnim);
    for (int s = 0; nAnim >= 0 && s < rSkeleton.AnimStates.Count(); ++s)
    {
        const OneAllocArray<AttribAnim>& choices = rSkeleton.AnimStates[s].m_aAttribAnims;
        for (int i = 0; i < choices.Count(); ++i)
            if (choices[i].m_nAnim == nAnim)
                return true;
    }
    return false;
}

// Writes the sample into a descriptor's value with the compositor's weight.
void Blend(f32& value, f32 sample, f32 fWeight)
{
    // A weight of 1 or more replaces the value; below that it moves toward the sample, e.g. value
    // 2, sample 6, weight 0.25 gives 2 + 4 * 0.25 = 3.
    value = fWeight >= 1.0f ? sample : value + (sample - value) * fWeight;
}
void Blend(Vector3& value, const Vector3& sample, f32 fWeight)
{
    value = fWeight >= 1.0f ? sample : value + (sample - value) * fWeight;
}
void Blend(Quat& value, const Quat& sample, f32 fWeight)
{
    // Same rule as the other Blend overloads, with SlerpNear in place of the linear step.
    value = fWeight >= 1.0f ? sample : value.SlerpNear(sample, fWeight);
}
}

// AnimContext.

void AnimContext::Serialize(Archive& ar)
{
    mFlags.Serialize(ar);
    ar.Serialize(mTime);
    ar.Serialize(mAnim);
}

void AnimContext::SerializePtr(AnimContext*& pContext, Archive& ar)
{
    // When writing this flag comes from the pointer; when loading, the byte read overwrites it.
    u8 bPresent = pContext != nullptr;
    ar.Serialize(bPresent);
    if (ar.IsLoading())
    {
        // Loading always drops the caller's existing context first, whether or not the archive
        // holds one.
        delete pContext;
        pContext = nullptr;
        if (!bPresent)
            return;
        pContext = new AnimContext{0.0f, -1, Flags16(0)};
    }
    // Writing a null pointer writes only the presence byte.
    if (pContext)
        pContext->Serialize(ar);
}

// Life.

Animation::Animation() : Flags(0), pTracks(nullptr), m_dwAllEvents(0), nTrack(0), m_dwAccounted(0)
{
    Init();
}

Animation::~Animation()
{
    Release();
}

void Animation::Init()
{
    m_dwFlags = 0;
    pTracks = nullptr;
    nTrack = 0;
    DeleteAllEvents();
    mPoseDelta = Pose::I;
    mDuration = 0.0f;
    mScale = 1.0f;
    for (s16& n : BlendAnims)
        n = -1;
    mMeshSet = 0;
    nAssociated = 0;
    AssociatedSkel = -1;
    AssociatedAnim = -1;
    mSkeleton = 0;
}

void Animation::Release()
{
    DeleteAllEvents();
    DeleteAllTracks();
    // m_dwAccounted is 0 for data never loaded, and is reset after subtracting, so a second
    // Release leaves the count unchanged.
    Stats().m_dwMemoryUsed -= m_dwAccounted;
    m_dwAccounted = 0;
}

void Animation::Discard()
{
    Release();
    Resource::Discard();
}

void Animation::DeleteAllEvents()
{
    m_apEvent.Free();
}

void Animation::DeleteAllTracks()
{
    // The array is raw S_Mem memory, so each track's keys are freed through Destroy before the
    // block itself goes.
    for (int i = 0; i < nTrack; ++i)
        pTracks[i].Destroy();
    S_Mem::Free(pTracks);
    pTracks = nullptr;
    nTrack = 0;
}

u32 Animation::GetSizeof(bool bWithKeys) const
{
    u32 dwSize = sizeof(Animation);
    if (!bWithKeys)
        return dwSize;
    for (int i = 0; i < m_apEvent.Count(); ++i)
        if (const Event* pEvent = m_apEvent[i])
            dwSize += pEvent->DynamicClass()->m_dwSize;
    for (int i = 0; i < nTrack; ++i)
        dwSize += pTracks[i].GetSizeof(true);
    return dwSize;
}

const Skeleton* Animation::GetSkeleton() const
{
    return Skeletons.Valid(mSkeleton) ? &Skeletons[mSkeleton] : nullptr;
}

// Reading and writing.

void Animation::Serialize(Archive& ar)
{
    if (ar.IsLoading())
    {
        // Loading starts from defaults and returns any memory the previous data accounted for.
        Release();
        Init();
    }
    ArchiveChunk chunk(ar, kMagic, AnimationVersions);
    if (!AcceptChunk(chunk.IsOpen()))
        return;
    const u16 wVersion = chunk.Version();
    Flags::Serialize(ar);
    ar.Serialize(mDuration);
    ar.Serialize(mSkeleton);
    ar.Serialize(AssociatedSkel);
    ar.Serialize(AssociatedAnim);
    ar.Serialize(nAssociated);
    ar.Serialize(mScale);
    ar.Serialize(mMeshSet);
    const Skeleton* pSkeleton = GetSkeleton();
    // Writing stores this animation's current index in its skeleton; loading starts at -1 and
    // takes the stored value.
    s16 nOwnIndex = s16(ar.IsWriting() && pSkeleton ? pSkeleton->FindAnimation(this) : -1);
    ar.Serialize(nOwnIndex);
    // Chunks of version 2 and below carry one more u16, read and discarded.
    if (ar.IsLoading() && wVersion <= 2)
    {
        u16 wDropped = 0;
        ar.Serialize(wDropped);
    }
    mPoseDelta.Pos.Serialize(ar);
    mPoseDelta.Qrot.Serialize(ar);
    ar.Serialize(BlendAnims, sizeof(s16), 4);
    SerializeEvents(ar);
    SerializeTracks(ar);
    if (ar.IsWriting())
        return;
    // Indices are checked only after a clean read, and numbers only after the indices pass, so one
    // report names the first fault.
    if (!ar.IsFailed() && !Fits())
        ar.Fail();
    if (const std::string why = ar.IsFailed() ? std::string() : NumbersFault(); !why.empty())
        ar.FailWith(why);
    if (ar.IsFailed())
    {
        // Handles inside the events wait in the archive until the chunk ends.
        chunk.End();
        DeleteAllEvents();
        DeleteAllTracks();
        m_Flags.SetFlags(LoadError);
        return;
    }
    // Version conversions run only on a successful load, after every field and event is in place.
    if (wVersion == 1)
        SetFlags(FirstForm);
    if (wVersion < 4)
        ConvertOldLoop(nOwnIndex);
    // DynamicSize is the keyed size minus the bare object, e.g. events and track keys only.
    m_dwAccounted = DynamicSize();
    Stats().m_dwMemoryUsed += m_dwAccounted;
    ReportNoEntry();
}

void Animation::SerializeTracks(Archive& ar)
{
    // The count is an s16, so a damaged file can give a negative value, caught below.
    ar.Serialize(nTrack);
    if (ar.IsWriting())
    {
        for (int i = 0; i < nTrack; ++i)
            pTracks[i].Serialize(ar);
        return;
    }
    // A track record is at least its version, target and two type bytes.
    if (nTrack < 0 || !ar.CheckCount(u32(nTrack), 10))
    {
        if (nTrack < 0)
            ErrorDialog("Negative track count in Animation::Serialize()", __FILE__, __LINE__);
        nTrack = 0;
        ar.Fail();
        return;
    }
    if (nTrack == 0)
        return;
    // One block holds every Track record; each track then allocates its own keys while
    // serializing.
    pTracks = static_cast<Track*>(S_Mem::Alloc(u32(nTrack) * sizeof(Track), true));
    if (!pTracks)
    {
        nTrack = 0;
        ar.Fail();
        return;
    }
    // Reading stops at the first failed track; Serialize then discards the whole list.
    for (int i = 0; i < nTrack && !ar.IsFailed(); ++i)
        pTracks[i].Serialize(ar);
}

void Animation::SerializeEvents(Archive& ar)
{
    if (ar.IsWriting())
    {
        WriteEvents(ar);
        return;
    }
    // Old events are freed before the count is read, so a failed read never mixes old and new
    // entries.
    DeleteAllEvents();
    u32 dwCount = 0;
    ar.Serialize(dwCount);
    // An event record is at least its class ID and time.
    if (!ar.CheckCount(dwCount, 8) || !m_apEvent.Allocate(int(dwCount)))
    {
        ar.Fail();
        return;
    }
    // The chunk's version, not the class constant, decides the record order and mask handling.
    const u16 wVersion = ar.Version();
    for (u32 i = 0; i < dwCount && !ar.IsFailed(); ++i)
    {
        u32 dwClassID = 0;
        ar.Serialize(dwClassID);
        Event* pEvent = Event::Read(ar, dwClassID);
        // Chunks below version 3 hold the list in reverse.
        m_apEvent[int(wVersion < 3 ? dwCount - 1 - i : i)] = pEvent;
    }
    if (ar.IsFailed())
        return;
    // Chunks from version 5 store the mask after the list.
    if (wVersion >= 5)
        m_dwAllEvents.Serialize(ar);
    // Below version 9 the stored mask is replaced by the classes actually present.
    if (wVersion < 9)
        m_dwAllEvents.m_dwFlags = EventMask();
}

void Animation::WriteEvents(Archive& ar)
{
    // An empty entry has no record; it is reported and left out, so the count stays true.
    u32 dwCount = 0;
    for (int i = 0; i < m_apEvent.Count(); ++i)
        if (m_apEvent[i])
            ++dwCount;
        else
            AssertDialog("pE", __FILE__, __LINE__);
    ar.Serialize(dwCount);
    for (int i = 0; i < m_apEvent.Count(); ++i)
        if (Event* pEvent = m_apEvent[i])
        {
            u32 dwClassID = pEvent->ClassID();
            ar.Serialize(dwClassID);
            pEvent->Serialize(ar);
        }
    // The mask written is always recomputed from the list, so a reader's quick rejects match the
    // records.
    m_dwAllEvents.m_dwFlags = EventMask();
    m_dwAllEvents.Serialize(ar);
}

u32 Animation::EventMask() const
{
    u32 dwMask = 0;
    for (int i = 0; i < m_apEvent.Count(); ++i)
        if (const Event* pEvent = m_apEvent[i])
        {
            // Unsigned subtraction makes IDs below kFirst wrap to large values, which the range
            // test skips; ID kFirst + 3 sets 0x8.
            const u32 nBit = pEvent->ClassID() - EventClassID::kFirst;
            if (nBit < kEventBits)
                dwMask |= 1u << nBit;
        }
    return dwMask;
}

bool Animation::Fits() const
{
    const Skeleton* pSkeleton = GetSkeleton();
    if (!pSkeleton)
    {
        ErrorDialog("Skeleton index outside the skeletons in Animation::Serialize()", __FILE__, __LINE__);
        return false;
    }
    for (int i = 0; i < nTrack; ++i)
    {
        const Track& rTrack = pTracks[i];
        // Only position and rotation tracks target bones; other DOF kinds are not bounded here.
        const bool bBone = rTrack.m_nType == DOFKind::kPosition || rTrack.m_nType == DOFKind::kRotation;
        if (bBone && rTrack.m_nTarget >= u32(pSkeleton->Bones.Count()))
        {
            ErrorDialog("Track target outside the skeleton's bones in Animation::Serialize()", __FILE__, __LINE__);
            return false;
        }
    }
    return EventsFit(*pSkeleton);
}

bool Animation::EventsFit(const Skeleton& rSkeleton) const
{
    for (int i = 0; i < m_apEvent.Count(); ++i)
    {
        const Event* pEvent = m_apEvent[i];
        const char* pszFault = nullptr;
        if (const AnchorEvent* pAnchor = dynamic_cast<const AnchorEvent*>(pEvent))
        {
            if (pAnchor->m_nAnchor >= u32(rSkeleton.AnchorPoints.Count()))
                pszFault = "Anchor index outside the skeleton's anchor points in Animation::Serialize()";
        }
        else if (const LinkControllerEvent* pLink = dynamic_cast<const LinkControllerEvent*>(pEvent))
        {
            // The bone belongs to the object linked to, whose skeleton the event names; without
            // that skeleton the attachment bounds it.
            const Skeleton* pLinked = Skeletons.Valid(pLink->m_nSkeleton) ? &Skeletons[pLink->m_nSkeleton] : nullptr;
            if (pLinked && pLink->m_nLinkBone >= pLinked->Bones.Count())
                pszFault = "Link bone outside the linked skeleton's bones in Animation::Serialize()";
        }
        else if (const DamageEvent* pDamage = dynamic_cast<const DamageEvent*>(pEvent))
        {
            const Skeleton* pStriker = Skeletons.Valid(pDamage->m_nSkeleton) ? &Skeletons[pDamage->m_nSkeleton] : nullptr;
            if (pStriker && pDamage->m_nBoneGroup >= pStriker->m_aBoneGroup.Count())
                pszFault = "Damage bone group outside the skeleton's bone groups in Animation::Serialize()";
        }
        if (pszFault)
        {
            ErrorDialog(pszFault, __FILE__, __LINE__);
            return false;
        }
    }
    return true;
}

void Animation::ConvertOldLoop(s16 nOwnIndex)
{
    // An old loop marker becomes Loops only when the stored own index equals the animation's
    // current index in its skeleton; otherwise the marker is dropped.
    if (TestFlags(OldLoop))
    {
        const Skeleton* pSkeleton = GetSkeleton();
        const int nIndex = pSkeleton ? pSkeleton->FindAnimation(this) : -1;
        if (nOwnIndex >= 0 && nOwnIndex == nIndex)
            SetFlags(Loops);
        else
            ClearFlags(OldLoop);
    }
    if (TestFlags(Loops))
        return;
    // In a non-looping animation the first anchor cannot end and the last cannot start; with one
    // anchor both flags clear on the same event.
    BaseAnchorEvent* pFirst = static_cast<BaseAnchorEvent*>(FindEvent(EventClassID::kAnchor, 0));
    BaseAnchorEvent* pLast = nullptr;
    for (int n = 0; Event* pEvent = FindEvent(EventClassID::kAnchor, n); ++n)
        pLast = static_cast<BaseAnchorEvent*>(pEvent);
    if (pFirst)
        pFirst->m_AnchorFlags.ClearFlags(BaseAnchorEvent::AnchorEnd);
    if (pLast)
        pLast->m_AnchorFlags.ClearFlags(BaseAnchorEvent::AnchorStart);
}

bool Animation::OffersEntry() const
{
    // Without Loops or AllAnchorsEntry only the first anchor is examined: it either offers an
    // entry or the answer is false.
    const bool bAll = TestFlags(Loops | AllAnchorsEntry) != 0;
    for (int n = 0; const Event* pEvent = FindEvent(EventClassID::kAnchor, n); ++n)
    {
        if (static_cast<const AnchorEvent*>(pEvent)->m_AnchorFlags.TestFlags(BaseAnchorEvent::AnchorStart))
            return true;
        if (!bAll)
            return false;
    }
    return false;
}

void Animation::ReportNoEntry() const
{
    const Skeleton* pSkeleton = GetSkeleton();
    // Reports only when a skeleton exists, anchors exist, none offers entry and some state plays
    // the animation.
    if (!pSkeleton || !FindEvent(EventClassID::kAnchor, 0) || OffersEntry() || !PlayedInAState(*pSkeleton, this))
        return;
    const ResourceTree* pTree = GetResourceTree();
    Common::M_Log << "Animation \\" << (pTree ? pTree->m_acPrefix : "") << "\\" << m_pszName
                  << " cannot be entered: its anchor events offer no entry; no transition enters the states that play it"
                  << endl;
}

// Lookups.

int Animation::FindEvent(const Event* pEvent) const
{
    for (int i = 0; i < m_apEvent.Count(); ++i)
        if (m_apEvent[i] == pEvent)
            return i;
    return -1;
}

Event* Animation::FindEvent(u32 dwClassID, int n) const
{
    const u32 nBit = dwClassID - EventClassID::kFirst;
    // The mask rejects absent classes without walking the list; an event added without updating
    // the mask is not found.
    if (nBit >= kEventBits || !m_dwAllEvents.TestFlags(1u << nBit))
        return nullptr;
    for (int i = 0; i < m_apEvent.Count(); ++i)
        if (Event* pEvent = m_apEvent[i]; pEvent && pEvent->ClassID() == dwClassID && n-- == 0)
            return pEvent;
    return nullptr;
}

f32 Animation::BlockTime(f32 t) const
{
    if (!m_dwAllEvents.TestFlags(kTimeBlockBit))
        return t;
    for (int i = 0; i < m_apEvent.Count(); ++i)
    {
        const Event* pEvent = m_apEvent[i];
        if (!pEvent || pEvent->ClassID() != EventClassID::kTimeBlock)
            continue;
        const TimeBlockEvent& rBlock = static_cast<const TimeBlockEvent&>(*pEvent);
        // Only a time strictly inside a block moves: block 1.0 to 2.0 switching at 1.5 sends 1.2
        // to 1.0 and 1.7 to 2.0, and leaves 2.0 unchanged. Blocks apply in list order to the
        // already moved time.
        if (rBlock.m_fTime < t && t < rBlock.m_fBlockEnd)
            t = t < rBlock.m_fSwitchTime ? rBlock.m_fTime : rBlock.m_fBlockEnd;
    }
    return t;
}

const Track* Animation::FindTrack(u8 nType, u32 nTarget) const
{
    // A linear search returning the first match, so a duplicate type and target pair is never
    // sampled.
    for (int i = 0; i < nTrack; ++i)
        if (pTracks[i].m_nType == nType && pTracks[i].m_nTarget == nTarget)
            return &pTracks[i];
    return nullptr;
}

const Track* Animation::FindMirroredTrack(const Skeleton* pSkeleton, const DOFdescriptor& dof) const
{
    if (!pSkeleton || dof.m_nTarget >= u32(pSkeleton->Bones.Count()))
        return nullptr;
    // A negative MirrorBone means no mirror, giving null, so the descriptor keeps its value.
    const s16 nMirror = pSkeleton->Bones[int(dof.m_nTarget)].MirrorBone;
    return nMirror >= 0 ? FindTrack(dof.m_nType, u32(nMirror)) : nullptr;
}

void Animation::CompositeDOF(DOFcompositor& rDOF) const
{
    const f32 t = BlockTime(rDOF.m_fTime);
    const bool bMirror = rDOF.m_Flags.TestFlags(DOFcompositor::Mirrored) != 0;
    // The skeleton is looked up only when mirrored, as only mirror bones need it.
    const Skeleton* pSkeleton = bMirror ? GetSkeleton() : nullptr;
    for (int i = 0; i < rDOF.m_nDOFs; ++i)
    {
        DOFdescriptor& rDesc = rDOF.m_pDOFs[i];
        const u8 nType = rDesc.m_nType;
        if (nType == DOFKind::kNone || nType >= DOFKind::kKinds)
            continue;
        const bool bBone = nType == DOFKind::kPosition || nType == DOFKind::kRotation;
        // Only bone kinds switch to the mirror bone; other kinds read their own target even when
        // mirrored.
        const Track* pTrack = bMirror && bBone ? FindMirroredTrack(pSkeleton, rDesc) : FindTrack(nType, rDesc.m_nTarget);
        if (!pTrack)
            continue;
        if (nType == DOFKind::kRotation)
        {
            Quat q = pTrack->GetQuat(t);
            if (bMirror)
            {
                // Negating x and w is, as a rotation, the same as negating y and z: the rotation
                // reflected across the plane x = 0.
                q.x = -q.x;
                q.w = -q.w;
            }
            Blend(*static_cast<Quat*>(rDesc.m_pValue), q, rDOF.m_fWeight);
        }
        else if (DOFKind::IsVector(nType))
        {
            Vector3 v = pTrack->GetVector3(t);
            // Other vector kinds are not reflected.
            if (bMirror && nType == DOFKind::kPosition)
                v.x = -v.x;
            Blend(*static_cast<Vector3*>(rDesc.m_pValue), v, rDOF.m_fWeight);
        }
        else
            Blend(*static_cast<f32*>(rDesc.m_pValue), pTrack->GetFloat(t), rDOF.m_fWeight);
    }
}

bool Animation::GetPosition(u32 nTarget, f32 t, Vector3& v) const
{
    const Track* pTrack = FindTrack(DOFKind::kPosition, nTarget);
    // Without a track the caller's value stays as it was.
    if (pTrack)
        v = pTrack->GetVector3(t);
    return pTrack != nullptr;
}

bool Animation::GetRotation(u32 nTarget, f32 t, Quat& q) const
{
    const Track* pTrack = FindTrack(DOFKind::kRotation, nTarget);
    if (pTrack)
        q = pTrack->GetQuat(t);
    return pTrack != nullptr;
}

Pose Animation::GetPose(const AnimContext& context) const
{
    const Skeleton* pSkeleton = GetSkeleton();
    // The rest pose comes from the first pose of the first bone set when both exist, else the
    // identity.
    const bool bRest = pSkeleton && pSkeleton->BoneSets.Count() > 0 && pSkeleton->BoneSets[0].Poses.Count() > 0;
    Pose pose = bRest ? pSkeleton->BoneSets[0].Poses[0] : Pose::I;
    // Root tracks override the rest pose per channel; an untracked channel keeps it.
    GetPosition(0, context.mTime, pose.Pos);
    GetRotation(0, context.mTime, pose.Qrot);
    if (context.mFlags.TestFlag(AnimContext::Mirrored))
    {
        // The same reflection CompositeDOF uses, applied to position and rotation together.
        pose.Pos.x = -pose.Pos.x;
        pose.Qrot.x = -pose.Qrot.x;
        pose.Qrot.w = -pose.Qrot.w;
    }
    return pose;
}

f32 Animation::GetTimeSpan(f32 fStart, f32 fEnd, f32 fAnimDuration)
{
    VEK_ASSERT(fStart <= fAnimDuration);
    VEK_ASSERT(fEnd <= fAnimDuration);
    // A wrapping span: start 8, end 2, duration 10 gives 10 - (8 - 2) = 4.
    return fStart < fEnd ? fEnd - fStart : fAnimDuration - (fStart - fEnd);
}

bool Animation::WithinTimePeriod(f32 fTime, f32 fStart, f32 fEnd, f32 fAnimDuration)
{
    VEK_ASSERT(fTime <= fAnimDuration);
    // With start 8, end 2, duration 10: time 9 passes the second test (9 <= 12), time 1 the third
    // (1 >= -2 and 1 <= 2), and time 5 fails both.
    if (fStart <= fEnd)
        return fStart <= fTime && fTime <= fEnd;
    if (fTime >= fStart)
        return fTime <= fEnd + fAnimDuration;
    return fTime >= fStart - fAnimDuration && fTime <= fEnd;
}

int Animation::FindAssociatedCameraAnim(int* pSkeleton, bool* pbLost) const
{
    int nSkeleton = AssociatedSkel;
    int nAnim = AssociatedAnim;
    // The chain is followed at most nAssociated steps and stops at the first invalid skeleton
    // index, so a cycle still ends.
    for (int nCount = nAssociated; nCount >= 1 && Skeletons.Valid(nSkeleton); --nCount)
    {
        const Skeleton& rSkeleton = Skeletons[nSkeleton];
        if (nAnim < 0 || nAnim >= rSkeleton.Animations.Count())
            return -1;
        const ResourceHandle& h = rSkeleton.Animations[nAnim];
        // An invalid handle or one that does not lock counts as a lost animation.
        const Animation* pNext = h.IsValid() ? static_cast<const Animation*>(h->Lock()) : nullptr;
        if (!pNext)
        {
            if (pbLost)
                *pbLost = true;
            return -1;
        }
        // The first camera-class skeleton reached wins; otherwise the step moves on through the
        // loaded animation's own association.
        if (rSkeleton.m_dwClassID == Skeleton::kCameraClassID)
        {
            if (pSkeleton)
                *pSkeleton = nSkeleton;
            return nAnim;
        }
        nSkeleton = pNext->AssociatedSkel;
        nAnim = pNext->AssociatedAnim;
    }
    return -1;
}
