/*
 * Reads and writes a skeleton's AI section and answers lookups into it.
 * AIStateInfoSetGroup::Serialize first takes the section's version words, then the skeleton sets,
 * the general states, the attributes, the movement-mode sets and the panic states. The project
 * version and the version words together decide which parts are stored. The getters bound every
 * index and return null or zero rather than reach past an array. ReportIndicesBeyond checks the
 * loaded data against the skeleton and raises at most three dialogs: anim states, the skeleton
 * set, and stick zones.
 */
#include "Common/anim/AIRecords.h"

#include <algorithm>
#include <cstdio>

#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/input/InputState.h"

namespace
{
// Project versions from which a part of the section is stored.
enum : u16
{
    kAttributes = 116,
    kVersionWords = 118,
    kJoystickMethod = 122,
    kSpeedPreserve = 121,
    kJumpTypes = 124,
    kJumpVelocity = 129,
    kPanicStates = 140,
    kSensesRanges = 151,
    kAttackRadius = 152,
    kFailureTypes = 157,
};

// What a writer stores in the version words.
constexpr AISectionVersions kWrittenVersions = {11, 0, 4, 0, 0, 0};

// The fewest bytes each stored element takes (names may be absent), to bound a count read.
constexpr u32 kSkeletonSetBytes = 4 + 2 + 4 + 4;
constexpr u32 kGeneralStateBytes = 3;
constexpr u32 kEscapeOptionBytes = 2 + 2 + 4;

bool Since(const Archive& ar, u16 wVersion)
{
    // A part stored from a version is read at that exact version too, as the comparison is not
    // strict.
    return ar.Version() >= wVersion;
}

// The controller map a zone reference names, or null when the skeleton has none of that number.
const ControllerMap* MapOf(const Skeleton& skeleton, const InputMapZone& zone)
{
    // Any negative map number and any number at or past the skeleton's map count both give null.
    const int iMap = zone.m_iMap;
    return iMap >= 0 && iMap < skeleton.m_aControllerMaps.Count() ? &skeleton.m_aControllerMaps[iMap] : nullptr;
}

// On false the four outputs are left as the caller set them, so callers that start them at zero
// get zeros for a missing map or zone.
bool ZoneLimits(const Skeleton& skeleton, const InputMapZone& zone, f32& fAngle0, f32& fAngle1, f32& fRing0,
                f32& fRing1)
{
    const ControllerMap* pMap = MapOf(skeleton, zone);
    if (!pMap || !pMap->FindZone(zone.m_iZone))
        return false;
    pMap->GetZoneLimits(zone.m_iZone, fAngle0, fAngle1, fRing0, fRing1);
    return true;
}

// A zone reference that names a map or zone the skeleton lacks (map -1 and zone 0 are none).
bool ZoneBeyond(const Skeleton& skeleton, const InputMapZone& zone)
{
    // A map below zero or a zone of 0 counts as no reference at all, so it is never reported as
    // missing.
    if (zone.m_iMap < 0 || zone.m_iZone == 0)
        return false;
    const ControllerMap* pMap = MapOf(skeleton, zone);
    return !pMap || !pMap->FindZone(zone.m_iZone);
}

void SerializeZone(Archive& ar, InputMapZone& zone)
{
    // The map number is stored before the zone number; reading must keep that order.
    ar.Serialize(zone.m_iMap);
    ar.Serialize(zone.m_iZone);
}

void SerializeMacroStates(Archive& ar, const AISectionVersions& v, AIMacroStateInfoSet& set)
{
    // Only as many states as the macro-state version stores are read; states past that count keep
    // their values.
    for (int i = 0; i < v.MacroStates(); ++i)
    {
        AISpecificMacroStateInfo& info = set.m_MacroStateInfo[i];
        ar.Serialize(info.m_fSpeedMax);
        ar.Serialize(info.m_fThresholdHeadingAngle);
        ar.Serialize(info.m_fPathFollowSuccessDistance);
    }
}

void SerializeJump(Archive& ar, AIJumpInfo& jump)
{
    SerializeZone(ar, jump.m_JumpMapZone);
    ar.Serialize(jump.m_fMagnitudeScale);
    // Projects before the jump-velocity version store no minimum velocity, so it keeps its prior
    // value.
    if (Since(ar, kJumpVelocity))
        ar.Serialize(jump.m_fMinVelocity);
}

void SerializeSkeletonSet(Archive& ar, const AISectionVersions& v, AISkeletonSetInfo& set)
{
    // The order of these reads is the stream layout; moving one line shifts every later field.
    set.Name::Serialize(ar);
    ar.Serialize(set.m_nSpecificStateInfos);
    set.m_AttributeFlags.Serialize(ar);
    ar.Serialize(set.m_fFightSuccessRadius);
    ar.Serialize(set.m_fSuccessfulAnchorDistanceFromGoal);
    if (Since(ar, kAttributes))
        ar.Serialize(set.m_fSuccessfulFollowProximity);
    // The per-mode macro states are stored only while the movement-modes version word is 0; any
    // other value skips them for every mode.
    if (v.iMovementModesVersionNo == 0)
        for (AIMacroStateInfoSet& modeSet : set.m_MacroStateInfoSet)
            SerializeMacroStates(ar, v, modeSet);
    // Jump data needs both a new enough project and a jump-types version word of 0.
    if (Since(ar, kJumpTypes) && v.iJumpTypesVersionNo == 0)
        for (AIJumpInfo& jump : set.m_JumpInfo)
            SerializeJump(ar, jump);
    if (Since(ar, kSensesRanges))
    {
        ar.Serialize(set.m_fSensesMaxHorizRange);
        ar.Serialize(set.m_fSensesMaxVertRange);
        ar.Serialize(set.m_fSensesAngle);
    }
    if (Since(ar, kAttackRadius))
        ar.Serialize(set.m_fAttackSuccessRadius);
}

void SerializeGeneralState(Archive& ar, AIGeneralStateInfo& info)
{
    info.Name::Serialize(ar);
    ar.Serialize(info.m_iMacroState);
    SerializeZone(ar, info.m_AIStateMapZone);
}

void SerializeEscapeOption(Archive& ar, AIStuckEscapeOption& option)
{
    option.m_Flags.Serialize(ar);
    SerializeZone(ar, option.m_EscapeMapZone);
    ar.Serialize(option.m_fAttemptTime);
    if (Since(ar, kJoystickMethod))
        ar.Serialize(option.m_iJoystickMethod);
}

void SerializeMovementModeSet(Archive& ar, const AISectionVersions& v, AIGeneralMovementModeInfoSet& set)
{
    // Older projects store the first stuck type's options only.
    int nSets = 0;
    // The set count comes from the project version and the failure-type word. Before that version
    // one set is stored, from it with word 0 all stuck types, and with any other word none.
    // Reading stops at the first failure, so a damaged count does not run on into later sets.
    if (!Since(ar, kFailureTypes))
        nSets = 1;
    else if (v.iFailureTypeVersionNo == 0)
        nSets = NUM_STUCK_TYPES;
    for (int i = 0; i < nSets && !ar.IsFailed(); ++i)
        set.m_aSEOS[i].m_aSEO.SerializeEach(ar, kEscapeOptionBytes,
                                            [&](AIStuckEscapeOption& o) { SerializeEscapeOption(ar, o); });
    for (int i = 0; i < v.MacroStates(); ++i)
    {
        AIGeneralMacroStateInfo& info = set.m_aGeneralMacroStateInfo[i];
        // These are stored for each of the version's macro states. The speed-preserve method is
        // present only from its version on.
        ar.Serialize(info.m_iSlowdownMethod);
        ar.Serialize(info.m_iSpeedUpMethod);
        ar.Serialize(info.m_iSteeringMethod);
        if (Since(ar, kSpeedPreserve))
            ar.Serialize(info.m_iSpeedPreserveMethod);
    }
}

void SerializeVersionWords(Archive& ar, AISectionVersions& v)
{
    // Projects older than the version-words version store none of them, so v keeps what the caller
    // gave it: the written versions when writing, its defaults otherwise.
    if (!Since(ar, kVersionWords))
        return;
    ar.Serialize(v.iMacroStateVersionNo);
    ar.Serialize(v.iMovementModesVersionNo);
    ar.Serialize(v.iAttributeVersionNo);
    if (Since(ar, kJumpTypes))
        ar.Serialize(v.iJumpTypesVersionNo);
    if (Since(ar, kPanicStates))
        ar.Serialize(v.iPanicReturnStateVersionNo);
    if (Since(ar, kFailureTypes))
        ar.Serialize(v.iFailureTypeVersionNo);
}

// The number of attributes stored for an attribute version: 5 to 9 for versions 0 to 4, else none.
int StoredAttributes(u32 iAttributeVersionNo)
{
    // Example: attribute version 2 stores 7 attributes, and version 5 stores none.
    return iAttributeVersionNo <= 4 ? int(iAttributeVersionNo) + 5 : 0;
}

// The slot of a movement-mode class ID; -1 (reported) outside the four.
int MovementModeSlot(int iMovementModeClassID)
{
    // Example: kFirstMovementMode + 2 gives slot 2. VEK_ASSERT reports a class ID outside the four
    // and the function returns -1.
    const int iAIMovementMode = iMovementModeClassID - kFirstMovementMode;
    if (!VEK_ASSERT(iAIMovementMode >= 0 && iAIMovementMode < NUM_MOVEMENT_MODES))
        return -1;
    return iAIMovementMode;
}
}

int AISectionVersions::MacroStates() const
{
    // A version past the end of the table gives 0 states, so the macro-state loops then read
    // nothing.
    static constexpr int kStates[] = {12, 13, 14, 12, 15, 16, 17, 16, 18, 19, 20, 21};
    return iMacroStateVersionNo < std::size(kStates) ? kStates[iMacroStateVersionNo] : 0;
}

bool AIGeneralStateInfo::GetThresholds(const Skeleton& skeleton, f32& fAngle0, f32& fAngle1, f32& fRing0,
                                       f32& fRing1) const
{
    return ZoneLimits(skeleton, m_AIStateMapZone, fAngle0, fAngle1, fRing0, fRing1);
}

bool AIStuckEscapeOption::GetZoneLimits(const Skeleton& skeleton, f32& fAngle0, f32& fAngle1, f32& fRing0,
                                        f32& fRing1) const
{
    return ZoneLimits(skeleton, m_EscapeMapZone, fAngle0, fAngle1, fRing0, fRing1);
}

f32 AIGeneralStateInfo::GetMinThreshold(const Skeleton& skeleton) const
{
    f32 a0 = 0.0f, a1 = 0.0f, r0 = 0.0f, r1 = 0.0f;
    // The result is the first ring limit. It is 0 when the state's zone is missing, because the
    // locals start at zero.
    GetThresholds(skeleton, a0, a1, r0, r1);
    return r0;
}

f32 AIGeneralStateInfo::GetMaxThreshold(const Skeleton& skeleton) const
{
    f32 a0 = 0.0f, a1 = 0.0f, r0 = 0.0f, r1 = 0.0f;
    GetThresholds(skeleton, a0, a1, r0, r1);
    return r1;
}

void AIJumpInfo::SetStick(const Skeleton& skeleton, u8 jumpCommand, f32 time, InputState& input) const
{
    f32 a0 = 0.0f, a1 = 0.0f, r0 = 0.0f, r1 = 0.0f;
    if (!ZoneLimits(skeleton, m_JumpMapZone, a0, a1, r0, r1))
        return;
    // The stick points at the middle of the zone's angle range unless the first angle exceeds the
    // second, which gives angle 0. Example: 0.2 and 0.6 give 0.4.
    input.m_fAngle = a0 > a1 ? 0.0f : (a0 + a1) * 0.5f;
    // The magnitude scale places the stick between the two rings. Example: rings 0.2 and 1.0 with
    // scale 0.5 give 0.6.
    input.m_fMagnitude = r0 + m_fMagnitudeScale * (r1 - r0);
    input.ButtonEvent(jumpCommand, true, time);
}

const AISpecificMacroStateInfo* AISkeletonSetInfo::GetMacroStateInfo(int iMovementModeClassID, u8 iIndex) const
{
    // Class ID 0 takes slot 0 here, while MovementModeSet treats 0 as no mode and returns null.
    const int iSlot = iMovementModeClassID == 0 ? 0 : MovementModeSlot(iMovementModeClassID);
    if (iSlot < 0 || !VEK_ASSERT(iIndex < NumMacroStates))
        return nullptr;
    return &m_MacroStateInfoSet[iSlot].m_MacroStateInfo[iIndex];
}

void AIStateInfoSetGroup::Serialize(Archive& ar)
{
    AISectionVersions v;
    // When writing, the fixed written versions drive the same version checks that reading uses, so
    // the layout written is the one that is read back.
    if (ar.IsWriting())
        v = kWrittenVersions;
    SerializeVersionWords(ar, v);
    m_aSAAIS.SerializeEach(ar, kSkeletonSetBytes, [&](AISkeletonSetInfo& set) { SerializeSkeletonSet(ar, v, set); });
    m_aGeneralStateInfo.SerializeEach(ar, kGeneralStateBytes,
                                      [&](AIGeneralStateInfo& info) { SerializeGeneralState(ar, info); });
    // A failure in either counted array stops the rest of the section from being read.
    if (ar.IsFailed())
        return;
    if (Since(ar, kAttributes))
    {
        for (int i = 0; i < StoredAttributes(v.iAttributeVersionNo); ++i)
            ar.Serialize(m_Attributes[i].m_iAttribute);
        if (v.iMovementModesVersionNo == 0)
            for (int i = 0; i < NUM_MOVEMENT_MODES && !ar.IsFailed(); ++i)
                SerializeMovementModeSet(ar, v, m_aGMSIS[i]);
    }
    // Panic states need a new enough project and a panic version word of 0.
    if (Since(ar, kPanicStates) && v.iPanicReturnStateVersionNo == 0)
        ar.Serialize(m_PanicAnimState, 2, NUM_PANIC_STATES);
}

void AIStateInfoSetGroup::ReportIndicesBeyond(const Skeleton& skeleton) const
{
    // snprintf cuts a long report to the buffer size rather than overrun it.
    char acReport[192];
    for (int i = 0; i < skeleton.AnimStates.Count(); ++i)
        if (skeleton.AnimStates[i].m_nAIGeneralState >= m_aGeneralStateInfo.Count())
        {
            std::snprintf(acReport, sizeof acReport,
                          "Skeleton '%s': state %d names AI state %d of its %d; such states have none",
                          skeleton.GetName(), i, int(skeleton.AnimStates[i].m_nAIGeneralState),
                          m_aGeneralStateInfo.Count());
            ErrorDialog(acReport, __FILE__, __LINE__);
            // Only the first anim state naming a missing AI state is reported.
            break;
        }
    // Every actor takes set 0 (no level here gives another); without it the getters' fallbacks hold.
    if (m_aSAAIS.Count() == 0)
    {
        std::snprintf(acReport, sizeof acReport,
                      "Skeleton '%s': its actors name AI skeleton set 0 of its %d; they have none", skeleton.GetName(),
                      m_aSAAIS.Count());
        ErrorDialog(acReport, __FILE__, __LINE__);
    }
    // The search stops at the first missing zone, taken in order from general states, then jumps,
    // then escape options, so one dialog names it.
    const InputMapZone* pBeyond = nullptr;
    for (int i = 0; i < m_aGeneralStateInfo.Count() && !pBeyond; ++i)
        if (ZoneBeyond(skeleton, m_aGeneralStateInfo[i].m_AIStateMapZone))
            pBeyond = &m_aGeneralStateInfo[i].m_AIStateMapZone;
    for (int i = 0; i < m_aSAAIS.Count() && !pBeyond; ++i)
        for (const AIJumpInfo& jump : m_aSAAIS[i].m_JumpInfo)
            if (!pBeyond && ZoneBeyond(skeleton, jump.m_JumpMapZone))
                pBeyond = &jump.m_JumpMapZone;
    for (const AIGeneralMovementModeInfoSet& set : m_aGMSIS)
        for (const AIStuckEscapeOptionSet& options : set.m_aSEOS)
            for (int i = 0; i < options.m_aSEO.Count() && !pBeyond; ++i)
                if (ZoneBeyond(skeleton, options.m_aSEO[i].m_EscapeMapZone))
                    pBeyond = &options.m_aSEO[i].m_EscapeMapZone;
    if (!pBeyond)
        return;
    std::snprintf(acReport, sizeof acReport,
                  "Skeleton '%s': AI data name stick zone %d of controller map %d, which it lacks; such zones are none",
                  skeleton.GetName(), int(pBeyond->m_iZone), int(pBeyond->m_iMap));
    ErrorDialog(acReport, __FILE__, __LINE__);
}

const AISkeletonSetInfo* AIStateInfoSetGroup::GetSkelInfoSet(u8 index) const
{
    // Index checks return null for anything at or past the count, including every index when the
    // array is empty.
    return index < m_aSAAIS.Count() ? &m_aSAAIS[index] : nullptr;
}

const AIGeneralStateInfo* AIStateInfoSetGroup::GetGeneralStateInfo(u8 index) const
{
    return index < m_aGeneralStateInfo.Count() ? &m_aGeneralStateInfo[index] : nullptr;
}

const AIGeneralMovementModeInfoSet* AIStateInfoSetGroup::MovementModeSet(int iMovementModeClassID) const
{
    if (iMovementModeClassID == 0)
        return nullptr;
    const int iSlot = MovementModeSlot(iMovementModeClassID);
    return iSlot < 0 ? nullptr : &m_aGMSIS[iSlot];
}

const AIGeneralMacroStateInfo* AIStateInfoSetGroup::GetGeneralMacroStateInfo(int iMovementModeClassID,
                                                                           u8 iState) const
{
    const AIGeneralMovementModeInfoSet* pSet = MovementModeSet(iMovementModeClassID);
    if (!pSet || !VEK_ASSERT(iState < NumMacroStates))
        return nullptr;
    return &pSet->m_aGeneralMacroStateInfo[iState];
}

const AIStuckEscapeOption* AIStateInfoSetGroup::GetEscapeOption(int iMovementModeClassID, u8 iSet, u8 iOption) const
{
    const AIGeneralMovementModeInfoSet* pSet = MovementModeSet(iMovementModeClassID);
    // A class ID of 0, a stuck type past the last, or an option past the set's count each give
    // null.
    if (!pSet || iSet >= NUM_STUCK_TYPES)
        return nullptr;
    const ReAllocArray<AIStuckEscapeOption>& options = pSet->m_aSEOS[iSet].m_aSEO;
    return iOption < options.Count() ? &options[iOption] : nullptr;
}

int AIStateInfoSetGroup::GetNumEscapeOptionSets(int iMovementModeClassID, int iSet) const
{
    const AIGeneralMovementModeInfoSet* pSet = MovementModeSet(iMovementModeClassID);
    // This returns the option count of stuck set iSet. It is 0 when the mode or the set index does
    // not exist.
    return pSet && iSet >= 0 && iSet < NUM_STUCK_TYPES ? pSet->m_aSEOS[iSet].m_aSEO.Count() : 0;
}
