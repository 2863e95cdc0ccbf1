// The indices and numbers of a loaded skeleton that the actors' state machine and the AI take as
// they stand: checked once when the project loads. An index that has a "none" becomes none,
// reported; one without, or a number not finite or out of reach, refuses its skeleton alone,
// which is emptied (its objects build nothing) while the other skeletons load.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "Common/anim/AnimState.h"
#include "Common/anim/MotionRecords.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/GeneralLog.h"
#include "Common/math/MathFunctions.h"

namespace
{
// The reference point a skeleton's opponents aim at by default (the first anchor point).
constexpr s16 kDefaultTargetPoint = -1;

void Report(const char* pszText)
{
    ErrorDialog(pszText, __FILE__, __LINE__);
}

// The blend times of a state's transitions.
bool TransitionsInReach(const AnimState& state)
{
    for (int i = 0; i < state.m_aTransitions.Count(); ++i)
        if (!InReach(state.m_aTransitions[i].m_fTransTime))
            return false;
    return true;
}

// The stick's zones and turn curve: the stick is placed in a zone by dividing by its sizes.
bool MapInReach(const ControllerMap& map)
{
    const f32 turn[] = {map.m_fTurnCenter, map.m_fTurnWidth, map.m_fTurnDead, map.m_fTurnMax, map.m_fTurnInner};
    bool bInReach = AllInReach(turn, std::size(turn));
    for (int i = 0; i < map.m_aZones.Count(); ++i)
    {
        const ControllerMap::Zone& z = map.m_aZones[i];
        const f32 zone[] = {z.m_fAngle, z.m_fAngleSize, z.m_fRadius, z.m_fRadiusSize};
        bInReach = bInReach && AllInReach(zone, std::size(zone));
    }
    return bInReach;
}

// What the AI steers a character of the skeleton by: distances, radii, speeds, angles and times.
bool SetInReach(const AISkeletonSetInfo& set)
{
    const f32 values[] = {set.m_fSuccessfulAnchorDistanceFromGoal, set.m_fSuccessfulFollowProximity,
                          set.m_fFightSuccessRadius,              set.m_fAttackSuccessRadius,
                          set.m_fSensesMaxHorizRange,             set.m_fSensesMaxVertRange,
                          set.m_fSensesAngle};
    bool bInReach = AllInReach(values, std::size(values));
    for (const AIJumpInfo& jump : set.m_JumpInfo)
        bInReach = bInReach && InReach(jump.m_fMagnitudeScale) && InReach(jump.m_fMinVelocity) &&
                   InReach(jump.m_fMaxVelocity);
    for (const AIMacroStateInfoSet& mode : set.m_MacroStateInfoSet)
        for (const AISpecificMacroStateInfo& macro : mode.m_MacroStateInfo)
            bInReach = bInReach && InReach(macro.m_fSpeedMax) && InReach(macro.m_fThresholdHeadingAngle) &&
                       InReach(macro.m_fPathFollowSuccessDistance);
    return bInReach;
}

bool AISectionInReach(const AIStateInfoSetGroup& section)
{
    bool bInReach = true;
    for (int i = 0; i < section.m_aSAAIS.Count(); ++i)
        bInReach = bInReach && SetInReach(section.m_aSAAIS[i]);
    for (const AIGeneralMovementModeInfoSet& mode : section.m_aGMSIS)
        for (const AIStuckEscapeOptionSet& options : mode.m_aSEOS)
            for (int i = 0; i < options.m_aSEO.Count(); ++i)
                bInReach = bInReach && InReach(options.m_aSEO[i].m_fAttemptTime);
    return bInReach;
}
}

bool Skeleton::CheckActorIndices()
{
    char acReport[192];
    const int nBones = Bones.Count();
    // The bones of an actor are built on a shared scratch of kMaxBones.
    if (nBones > kMaxBones)
    {
        std::snprintf(acReport, sizeof acReport, "Skeleton '%s' refused: %d bones, more than %d", m_acName, nBones,
                      kMaxBones);
        Report(acReport);
        return false;
    }
    if (!NumbersInReach())
    {
        std::snprintf(acReport, sizeof acReport, "Skeleton '%s' refused: a number not finite or too far out", m_acName);
        Report(acReport);
        return false;
    }
    // The torso twist turns from the heading bone's yaw.
    if (const auto* pTwist = static_cast<const PACTorsoTwistInfo*>(GetPACInfo(PACTorsoTwistInfo::StaticClass.m_dwID)))
        if (pTwist->m_nHeadingBone < 0 || pTwist->m_nHeadingBone >= nBones)
        {
            std::snprintf(acReport, sizeof acReport, "Skeleton '%s' refused: torso twist bone %d outside its %d bones",
                          m_acName, pTwist->m_nHeadingBone, nBones);
            Report(acReport);
            return false;
        }
    // The point opponents aim at: 0 the look-at point, i > 0 a reference point, i < 0 an anchor
    // point.
    if (m_pSettings)
    {
        const s16 nPoint = s16(m_pSettings->m_dwTargetRefPoint >> 16);
        if (nPoint != kDefaultTargetPoint && (nPoint > ReferencePoints.Count() || -nPoint > AnchorPoints.Count()))
        {
            std::snprintf(acReport, sizeof acReport,
                          "Skeleton '%s': target reference point %d outside its points; the default is used", m_acName,
                          nPoint);
            Report(acReport);
            m_pSettings->m_dwTargetRefPoint = (u32(u16(kDefaultTargetPoint)) << 16) | (m_pSettings->m_dwTargetRefPoint & 0xFFFF);
        }
    }
    ReportControllerMapsBeyond();
    // An empty AI section (older projects, or none stored) has no indices to check.
    if (m_pAIStateInfoGroup && m_pAIStateInfoGroup->m_aGeneralStateInfo.Count() > 0)
        m_pAIStateInfoGroup->ReportIndicesBeyond(*this);
    return true;
}

bool Skeleton::NumbersInReach() const
{
    bool bInReach = InReach(vLookAtOffset);
    for (int i = 0; i < BoneSets.Count(); ++i)
    {
        bInReach = bInReach && InReach(BoneSets[i].m_vScale);
        // A rest rotation off unit length scales and shears every bone below it (one of length
        // 1.4 grew the character round the camera).
        for (int k = 0; k < BoneSets[i].Poses.Count(); ++k)
            bInReach = bInReach && InReach(BoneSets[i].Poses[k]) && BoneSets[i].Poses[k].Qrot.IsRotation();
    }
    for (int i = 0; i < AnchorPoints.Count(); ++i)
        bInReach = bInReach && InReach(AnchorPoints[i].Offset);
    for (int i = 0; i < ReferencePoints.Count(); ++i)
        bInReach = bInReach && InReach(ReferencePoints[i].Offset);
    for (int i = 0; i < m_aPathBoxSet.Count(); ++i)
        bInReach = bInReach && InReach(m_aPathBoxSet[i].m_Pose) && InReach(m_aPathBoxSet[i].m_vSize);
    // The ranges of the settings are used as they stand: only one that is not finite is out.
    if (m_pSettings)
        bInReach = bInReach && std::isfinite(m_pSettings->m_fOpponentRange) && std::isfinite(m_pSettings->m_fFightBandLow) &&
                   std::isfinite(m_pSettings->m_fFightBandMid) && std::isfinite(m_pSettings->m_fFightBandHigh);
    for (int i = 0; i < AnimStates.Count(); ++i)
        bInReach = bInReach && TransitionsInReach(AnimStates[i]);
    for (int i = 0; i < m_aControllerMaps.Count(); ++i)
        bInReach = bInReach && MapInReach(m_aControllerMaps[i]);
    for (int i = 0; m_pMMInfo && i < m_pMMInfo->Count(); ++i)
        bInReach = bInReach && (!m_pMMInfo->Item(i) || m_pMMInfo->Item(i)->NumbersInReach());
    return bInReach && (!m_pAIStateInfoGroup || AISectionInReach(*m_pAIStateInfoGroup));
}

void Skeleton::ReportControllerMapsBeyond() const
{
    // The modes and the stick-zone tests take such a map as none; one report tells of them all.
    const int nMaps = m_aControllerMaps.Count();
    int iState = -1;
    int nLargest = -1;
    for (int i = 0; i < AnimStates.Count(); ++i)
    {
        const AnimState& state = AnimStates[i];
        int nMap = state.m_pMovementMode ? state.m_pMovementMode->LargestControllerMap() : -1;
        for (int c = 0; c < state.m_apComponents.Count(); ++c)
            if (state.m_apComponents[c])
                nMap = std::max(nMap, ActorRecordMakers::ComponentMap(*state.m_apComponents[c]));
        if (nMap >= nMaps && iState < 0)
        {
            iState = i;
            nLargest = nMap;
        }
    }
    if (iState < 0)
        return;
    char acReport[192];
    std::snprintf(acReport, sizeof acReport,
                  "Skeleton '%s': state %d names controller map %d of its %d; such maps count as none", m_acName,
                  iState, nLargest, nMaps);
    Report(acReport);
}

void SkeletonArray::RefuseUnusable()
{
    for (int i = 0; i < Count(); ++i)
    {
        Skeleton& skeleton = (*this)[i];
        if (skeleton.CheckActorIndices())
            continue;
        // Emptied in place (its name stays): objects keep their skeleton index.
        Common::M_Log << "Animation project " << sm_acCurAnimProjectPath << ": skeleton '" << skeleton.GetName()
                      << "' could not be used; its objects build nothing" << endl;
        skeleton.Destroy();
        skeleton.m_bRefused = true;
    }
}
