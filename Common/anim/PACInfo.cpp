/*
 * Builds and reads the skeleton's procedural controller settings records. A factory maps three
 * class IDs to new records. Each record's Serialize writes the shared bone pair before its own
 * fields, and the archive version decides which fields a record of that age holds.
 */
#include "Common/anim/PACInfo.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"

VEK_DEFINE_ABSTRACT_CLASS(BasePACInfo, BaseDataChunk, "PAC Info")
VEK_DEFINE_CLASS(PACTorsoTwistInfo, BasePACInfo, 2532, "Torso Twist Info")
VEK_DEFINE_CLASS(PACLookAtInfo, BasePACInfo, 2533, "Look At Info")
VEK_DEFINE_CLASS(PACPointAtInfo, BasePACInfo, 2534, "Point At Info")

BasePACInfo* BasePACInfo::CreatePACInfo(u32 dwClassID)
{
    // An ID outside these three yields null rather than a record.
    switch (dwClassID)
    {
    case 2532:
        return new PACTorsoTwistInfo;
    case 2533:
        return new PACLookAtInfo;
    case 2534:
        return new PACPointAtInfo;
    default:
        return nullptr;
    }
}

BasePACInfo* BasePACInfo::CreateStoredPACInfo(u32 dwClassID)
{
    BasePACInfo* pInfo = CreatePACInfo(dwClassID);
    if (!pInfo)
        ErrorDialog("Invalid ClassID in BasePACInfo::CreatePACInfo", __FILE__, __LINE__);
    return pInfo;
}

void BasePACInfo::Serialize(Archive& ar)
{
    ar.Serialize(m_nFirstBone);
    ar.Serialize(m_nLastBone);
}

void PACTorsoTwistInfo::Serialize(Archive& ar)
{
    BasePACInfo::Serialize(ar);
    ar.Serialize(m_fMaxTwist);
    ar.Serialize(m_fTwistSpeed);
    ar.Serialize(m_fTwistExtra);
    ar.Serialize(m_nHeadingBone);
}

void PACLookAtInfo::Serialize(Archive& ar)
{
    BasePACInfo::Serialize(ar);
    // Older archives skip the gated blocks, so those fields keep their initialisers.
    const u16 wVersion = ar.Version();
    if (wVersion >= 85)
    {
        ar.Serialize(m_nReferenceBone);
        ar.Serialize(m_fYawLimit);
        ar.Serialize(m_fPitchUpLimit);
        ar.Serialize(m_fPitchDownLimit);
    }
    if (wVersion >= 97)
        ar.Serialize(m_fTurnSpeed);
    if (wVersion >= 86)
    {
        ar.Serialize(m_fPassiveRange);
        ar.Serialize(m_fPassiveBlendIn);
        ar.Serialize(m_fPassiveBlendOut);
        // The passive flags are not in the record, so a load clears them instead of keeping
        // earlier values.
        if (ar.IsLoading())
            m_PassiveFlags = 0;
    }
}

void PACPointAtInfo::Serialize(Archive& ar)
{
    BasePACInfo::Serialize(ar);
    // Before version 110 only the bone pair was stored, and the limits keep their defaults.
    if (ar.Version() < 110)
        return;
    ar.Serialize(m_fPitchMin);
    ar.Serialize(m_fPitchMax);
    ar.Serialize(m_fYawMin);
    ar.Serialize(m_fYawMax);
    ar.Serialize(m_fTurnSpeed);
}
