/*
 * Reads and writes animation states and their transitions in the project archive across several
 * format versions. Each record starts with a version that selects one of three layouts: the
 * current one, an older one read field by field with defaults, or an oldest one whose contents are
 * mostly read and dropped. Loading clears the state first. A bad version, a negative count or an
 * unknown movement-mode class fails the archive, and later loops stop on IsFailed. Once loaded,
 * ChooseAnim picks an animation from actor attributes, and TransitionSource finds the state whose
 * transitions apply, either the state itself or an ancestor.
 */
#include "Common/anim/AnimState.h"

#include "Common/anim/RecordList.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/Name.h"

namespace
{
// Written in place of a class ID when the state has no movement mode.
constexpr u32 kNoMode = 0xFFFFFFFF;
// Marks an empty slot in the old per-index animation lists; such slots are skipped when
// converting.
constexpr s16 kNoAnim = -2;

// Reads a count of one byte or of a signed 16-bit word (a negative one fails the archive).
bool ReadCount(Archive& ar, u32 nWidth, u32& dwCount)
{
    s16 nCount = 0;
    // Width 1 reads an unsigned byte (0 to 255). Any other width reads an s16, where a value such
    // as -1 fails the archive and makes the call return false.
    if (nWidth == 1)
    {
        u8 n = 0;
        ar.Serialize(n);
        nCount = n;
    }
    else
        ar.Serialize(nCount);
    if (nCount < 0)
    {
        ErrorDialog("Negative count in AnimState::Serialize()", __FILE__, __LINE__);
        ar.Fail();
    }
    dwCount = u32(nCount);
    return !ar.IsFailed();
}

// Reads and drops a counted list of transitions or of u16 values.
void DropTransitions(Archive& ar, u32 nWidth)
{
    u32 dwCount = 0;
    // Every transition record starts with a u32 version, which gives CheckCount its minimum size
    // per entry.
    if (!ReadCount(ar, nWidth, dwCount) || !ar.CheckCount(dwCount, sizeof(u32)))
        return;
    for (u32 i = 0; i < dwCount && !ar.IsFailed(); ++i)
        AnimStateTransition().Serialize(ar);
}

void DropU16s(Archive& ar, u32 nWidth)
{
    u32 dwCount = 0;
    if (!ReadCount(ar, nWidth, dwCount) || !ar.CheckCount(dwCount, sizeof(u16)))
        return;
    for (u32 i = 0; i < dwCount; ++i)
    {
        u16 wDropped = 0;
        ar.Serialize(wDropped);
    }
}

template <class T>
void Drop(Archive& ar)
{
    T dropped{};
    ar.Serialize(dropped);
}
}

// Transitions.

void AnimStateTransition::Serialize(Archive& ar)
{
    // Version 1 holds only the target state; flags are cleared, all anchors are set and the
    // transition time is 0.2. Versions 2 and 3 pack a combined u32 whose high half holds the flags
    // and low half the anchors, which version 2 ignores. For example, 0x00030005 in version 3
    // gives flags 0x00030000 and anchors 0x0005.
    u32 dwVersion = kVersion;
    ar.Serialize(dwVersion);
    switch (dwVersion)
    {
    case 1:
        ar.Serialize(m_nTargetState);
        m_Flags.m_dwFlags = 0;
        m_Anchors.m_dwFlags = kAllAnchors;
        m_fTransTime = 0.2f;
        break;
    case 2:
    case 3:
    {
        u32 dwCombined = 0;
        ar.Serialize(dwCombined);
        ar.Serialize(m_nTargetState);
        ar.Serialize(m_fTransTime);
        m_Flags.m_dwFlags = dwVersion == 2 ? 0 : dwCombined & 0xFFFF0000;
        m_Anchors.m_dwFlags = dwVersion == 2 ? kAllAnchors : u16(dwCombined);
        break;
    }
    case kVersion:
        m_Flags.Serialize(ar);
        m_Anchors.Serialize(ar);
        ar.Serialize(m_nTargetState);
        ar.Serialize(m_fTransTime);
        break;
    default:
        ErrorDialog("Unknown version in AnimTransition::Serialize()", __FILE__, __LINE__);
        ar.Fail();
    }
}

void AttribAnim::Serialize(Archive& ar)
{
    Attributes.Serialize(ar);
    ar.Serialize(m_nAnim);
}

// States.

AnimState::~AnimState()
{
    Clear();
}

void AnimState::Clear()
{
    delete m_pMovementMode;
    m_pMovementMode = nullptr;
    m_apComponents.Free();
    m_aTransitions.Free();
    m_aAnimIndices.Free();
    m_aAttribAnims.Free();
    m_aInterruptionLists.Free();
    m_aEAPrograms.Free();
}

int AnimState::ChooseAnim(const Attributes& actorAttributes) const
{
    // The list is searched from the end, so a later matching entry wins over an earlier one. A
    // matching entry whose animation is neither -1 nor 0 or above is passed over. The result is -1
    // when nothing matches.
    for (int i = m_aAttribAnims.Count() - 1; i >= 0; --i)
    {
        const AttribAnim& rEntry = m_aAttribAnims[i];
        if (!actorAttributes.TestAndEqual(rEntry.Attributes))
            continue;
        if (rEntry.m_nAnim >= 0 || rEntry.m_nAnim == -1)
            return rEntry.m_nAnim;
    }
    return -1;
}

const AnimState* AnimState::TransitionSource(const AnimState* pStates, int nStates) const
{
    const AnimState* pState = this;
    // A parent chain longer than the states has a loop.
    for (int nSteps = 0; nSteps <= nStates; ++nSteps)
    {
        if (pState->m_aTransitions.Count() > 0)
            return pState;
        if (pState->m_nParentState < 0 || pState->m_nParentState >= nStates)
            return nullptr;
        pState = &pStates[pState->m_nParentState];
    }
    return nullptr;
}

void AnimState::Serialize(Archive& ar)
{
    // The state is cleared before loading so that nothing from earlier contents, including the
    // movement mode, survives.
    if (ar.IsLoading())
        Clear();
    u32 dwVersion = kVersion;
    ar.Serialize(dwVersion);
    // Version 0 or one newer than kVersion fails. Versions 11 and up use the current layout, 6 to
    // 10 the old one, and 1 to 5 are read and dropped.
    if (dwVersion == 0 || dwVersion > kVersion)
    {
        ErrorDialog("Unknown version in AnimState::Serialize()", __FILE__, __LINE__);
        ar.Fail();
    }
    else if (dwVersion >= 11)
        SerializeCurrent(ar, dwVersion);
    else if (dwVersion >= 6)
        ReadOld(ar, dwVersion);
    else
        ReadDropped(ar, dwVersion);
}

// The current and old layouts share this head, in this order.
void AnimState::SerializeHead(Archive& ar)
{
    m_Flags.Serialize(ar);
    ar.Serialize(m_nMovementType);
    Name().Serialize(ar);
    m_aTransitions.Serialize(ar);
    m_aAnimIndices.SerializeType(ar);
    ar.Serialize(m_nMirrorState);
    ar.Serialize(m_nParentState);
    m_ProceduralFlags.Serialize(ar);
}

void AnimState::SerializeCurrent(Archive& ar, u32 dwVersion)
{
    SerializeHead(ar);
    // Only version 11 carries these two fields.
    if (dwVersion == 11)
    {
        ar.Serialize(m_fOldValue);
        m_MapZone.Serialize(ar);
    }
    const RecordListFailure failure = SerializeRecordList(ar, m_apComponents, &ActorRecordMakers::MakeComponent);
    if (ar.IsFailed())
    {
        // A component list that fails stops the read, since the fields after it cannot be located.
        // A report is made only when the failing entry is known.
        if (failure.m_iEntry >= 0)
            ReportRecordFailure("component", failure);
        return;
    }
    if (dwVersion >= 12)
        SerializeMovementMode(ar);
    else
    {
        // Before version 12, the mode is built from the state's own fields, and the old movement
        // flags are then cleared.
        m_pMovementMode = ConvertAnimStateToMovementMode(*this);
        m_Flags.ClearFlags(OldMovementA | OldMovementB);
    }
    if (dwVersion >= 13)
        m_aAttribAnims.Serialize(ar);
    else if (!ConvertAnimIndices())
    {
        ar.Fail();
        return;
    }
    SerializeInterruptions(ar, dwVersion);
    if (dwVersion >= 16)
        ar.Serialize(m_nAIGeneralState);
    if (dwVersion >= 17)
        m_aEAPrograms.SerializeType(ar);
}

void AnimState::ReportRecordFailure(const char* pszEntry, const RecordListFailure& failure) const
{
    const Skeleton* pSkeleton = Skeleton::sm_pCurrSerializingSkeleton;
    // The state's index in the skeleton being serialized, or -1 when there is none.
    const int iState = pSkeleton ? IndexOf(pSkeleton->AnimStates, this) : -1;
    ReportRecordListFailure(pSkeleton ? pSkeleton->GetName() : "", "state", iState, pszEntry, failure);
}

void AnimState::SerializeMovementMode(Archive& ar)
{
    u32 dwClassID = m_pMovementMode ? m_pMovementMode->DynamicClass()->m_dwID : kNoMode;
    ar.Serialize(dwClassID);
    // On load, a class ID other than kNoMode must name a mode that can be created.
    if (ar.IsLoading() && dwClassID != kNoMode && !ar.IsFailed() &&
        !(m_pMovementMode = MovementMode::CreateMovementMode(dwClassID)))
    {
        // A mode carries no length: nothing after it can be located.
        ar.Fail();
        ReportRecordFailure("movement mode", {0, dwClassID});
        return;
    }
    if (m_pMovementMode)
        m_pMovementMode->Serialize(ar);
}

void AnimState::SerializeInterruptions(Archive& ar, u32 dwVersion)
{
    // Version 15 and up store a list of interruption lists. Version 14 stores one s16 list index,
    // where -1 means none. Earlier versions store nothing.
    if (dwVersion >= 15)
    {
        m_aInterruptionLists.SerializeType(ar);
        return;
    }
    if (dwVersion < 14)
        return;
    s16 nList = -1;
    ar.Serialize(nList);
    if (nList >= 0 && m_aInterruptionLists.Allocate(1))
        m_aInterruptionLists[0] = nList;
}

// Each slot i that holds an animation becomes an entry whose attributes have index i set. Example:
// [5, -2, 7] gives two entries, index 0 → 5 and index 2 → 7.
bool AnimState::ConvertAnimIndices()
{
    const int nIndices = m_aAnimIndices.Count();
    if (nIndices > int(Attributes::GetMaxAttributes()))
    {
        ErrorDialog("Too many animation indices to convert in AnimState::Serialize()", __FILE__, __LINE__);
        return false;
    }
    VEK_ASSERT(m_aAnimIndices.Count() <= 32);
    int nAnims = 0;
    for (int i = 0; i < nIndices; ++i)
        nAnims += m_aAnimIndices[i] != kNoAnim;
    if (!m_aAttribAnims.Allocate(nAnims))
        return false;
    for (int i = 0, n = 0; i < nIndices; ++i)
        if (m_aAnimIndices[i] != kNoAnim)
        {
            m_aAttribAnims[n].Attributes.SetIdx(u32(i));
            m_aAttribAnims[n++].m_nAnim = m_aAnimIndices[i];
        }
    return true;
}

// Old fields are filled by version, with m_fOldValue defaulting to 3.0 before version 8 and
// m_nOld4 raised by one before version 10. It ends with a dialog but does not fail the archive.
void AnimState::ReadOld(Archive& ar, u32 dwVersion)
{
    SerializeHead(ar);
    ar.Serialize(m_wOld1);
    if (dwVersion >= 7)
    {
        m_OldFlags.Serialize(ar);
        ar.Serialize(m_nOld3);
        ar.Serialize(m_nOld4);
    }
    if (dwVersion >= 8)
        ar.Serialize(m_fOldValue);
    else
        m_fOldValue = 3.0f;
    if (dwVersion >= 9)
    {
        ar.Serialize(m_wOld5);
        ar.Serialize(m_fOld7);
        ar.Serialize(m_wOld6);
        ar.Serialize(m_fOld8);
    }
    if (dwVersion < 10)
        ++m_nOld4;
    AssertDialog("AnimProject is too old for game loading.", __FILE__, __LINE__);
}

// Only the name, plus the flags and movement type in version 5, are kept. Everything else is read
// and discarded, and the state ends with no parent.
void AnimState::ReadDropped(Archive& ar, u32 dwVersion)
{
    if (dwVersion == 5)
    {
        m_Flags.Serialize(ar);
        ar.Serialize(m_nMovementType);
    }
    else if (dwVersion >= 2)
        Drop<u32>(ar);
    Name().Serialize(ar);
    DropTransitions(ar, 2);
    DropU16s(ar, dwVersion >= 4 ? 2 : 1);
    if (dwVersion == 1)
    {
        Drop<u8>(ar);
        Drop<u16>(ar);
    }
    else if (dwVersion == 2)
        Drop<u16>(ar);
    m_nParentState = -1;
}
