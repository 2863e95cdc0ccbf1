#pragma once
// The settings of a skeleton's procedural controllers, one record per controller class: the
// chain of bones a torso twist, look-at or point-at bends, with its limits and turn speeds. The
// info class of a controller class is its ID + 500. The project's version gates the fields.

#include "Common/object/BaseCommon.h"

class BasePACInfo : public BaseDataChunk
{
    VEK_DECLARE_ABSTRACT_CLASS(BasePACInfo)

    // A new info of class 2532-2534 with its defaults; null for any other ID.
    static BasePACInfo* CreatePACInfo(u32 dwClassID);
    // The same, reporting an ID it does not know: the maker of a stored list, where such an info
    // leaves the rest unreadable.
    static BasePACInfo* CreateStoredPACInfo(u32 dwClassID);

    // The two bones.
    void Serialize(Archive& ar) override;

    s16 m_nFirstBone = 0;
    s16 m_nLastBone = 0;
};

class PACTorsoTwistInfo : public BasePACInfo
{
    VEK_DECLARE_CLASS(PACTorsoTwistInfo)
    void Serialize(Archive& ar) override;

    f32 m_fMaxTwist = 0.0f;
    f32 m_fTwistSpeed = 0.0f;
    f32 m_fTwistExtra = 0.0f;
    s16 m_nHeadingBone = 0; // its yaw is the heading the twist is measured from
};

class PACLookAtInfo : public BasePACInfo
{
    VEK_DECLARE_CLASS(PACLookAtInfo)
    void Serialize(Archive& ar) override;

    enum : u8
    {
        NoPassive = 0x1,
    };

    s16 m_nReferenceBone = 0;
    f32 m_fYawLimit = 1.5707964f;
    f32 m_fPitchUpLimit = 1.0471976f;
    f32 m_fPitchDownLimit = 1.0471976f;
    f32 m_fTurnSpeed = 3.1415927f;
    u8 m_PassiveFlags = 0; // never stored
    f32 m_fPassiveRange = 500.0f;
    f32 m_fPassiveBlendIn = 0.75f;
    f32 m_fPassiveBlendOut = 0.75f;
};

class PACPointAtInfo : public BasePACInfo
{
    VEK_DECLARE_CLASS(PACPointAtInfo)
    void Serialize(Archive& ar) override;

    f32 m_fPitchMin = -1.3962634f;
    f32 m_fPitchMax = 1.1344640f;
    f32 m_fYawMin = -1.1344640f;
    f32 m_fYawMax = 2.3561945f;
    f32 m_fTurnSpeed = 3.1415927f;
};
