#pragma once
// VolumeFace (class 1020): one face of a volume box as a target object, on which water surfaces
// and face effects are built. It is not a scene object: its box creates it, and the object
// factory refuses its ID.

#include "Common/base/Flags.h"
#include "Common/math/Vector.h"
#include "Common/object/BaseTarget.h"
#include "Common/object/Handle.h"

class VolumeBox;

class VolumeFace : public BaseTarget
{
    VEK_DECLARE_CLASS(VolumeFace)

public:
    // Face flag bits.
    enum : u32
    {
        SPLIT_OTHER_DIAGONAL = 0x4, // triangles split along the other diagonal
        DEFAULT_FLAGS = 0x8,
    };

    VolumeFace();
    ~VolumeFace() override;

    // Stores the box and the face number.
    void Init(Handle<VolumeBox> hBox, u8 face);
    // The target identity and the flags (a dropped u16 follows before version 63).
    void Serialize(Archive& ar) override;
    // The class line, then the face number and flags.
    void Dump(OutputStream& os) override;
    // Lets go of the box and marks the face destroyed.
    void Destroy() override;
    // The face centre from its corners' transformed positions, in one vector shared by every
    // face (valid until the next call).
    virtual Vector3& GetPosition();

    Flags m_Flags;
    Handle<VolumeBox> m_hBox;
    u8 m_nFace;
};
