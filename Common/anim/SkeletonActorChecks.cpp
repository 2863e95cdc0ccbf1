// The indices of a loaded skeleton that the actors' state machine takes as they stand: checked
// once when the project loads. An index that has a "none" becomes none, reported; one without
// refuses its skeleton alone, which is emptied (its objects build nothing) while the other
// skeletons load.

#include <cstdio>

#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"

namespace
{
// The reference point a skeleton's opponents aim at by default (the first anchor point).
constexpr s16 kDefaultTargetPoint = -1;

void Report(const char* pszText)
{
    ErrorDialog(pszText, __FILE__, __LINE__);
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
    return true;
}

void SkeletonArray::RefuseUnusable()
{
    for (int i = 0; i < Count(); ++i)
    {
        Skeleton& skeleton = (*this)[i];
        if (skeleton.CheckActorIndices())
            continue;
        // Emptied in place (its name stays): objects keep their skeleton index.
        skeleton.Destroy();
        skeleton.m_bRefused = true;
    }
}
