#pragma once
// The request records through which other parts of the system change what an animated object
// shows: reconfiguring the object itself, starting an overlay or additive animation, starting a
// procedural controller.

#include "Common/base/Types.h"
#include "Common/math/Vector.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/Handle.h"

// Reconfigures an animated object. No constructor: the caller clears the flag word and sets the
// fields of the changes it asks for.
struct AnimObjectRequester
{
    enum : u32
    {
        Skeleton = 0x1,      // m_iSkeleton
        MeshSet = 0x2,       // m_iMeshSet
        Animation = 0x4,     // m_iAnimation, keeping the current time
        Time = 0x8,          // m_fTime
        Scale = 0x20,        // m_fScale
        PlayerControl = 0x40, // m_bPlayerControl
        AnimationFromStart = 0x80, // m_iAnimation from time 0
        Quiet = 0x100,       // no start and end notifications
    };

    u32 m_dwFlags;
    u16 m_iSkeleton;
    u16 m_iMeshSet;
    s16 m_iAnimation; // -1 none
    f32 m_fTime;
    f32 m_fScale;
    u8 m_bPlayerControl;
};

// Starts an overlay animation controller, or an additive one.
struct OverlayAnimRequester
{
    OverlayAnimRequester();

    s16 m_nAnim; // -1: nothing is started
    f32 m_fSpeed;
    f32 m_fWeight;
    f32 m_fBlendIn;
    f32 m_fBlendOut;
    u16 m_nPriority; // ORed into the controller's class default
    u8 m_bMirror;
    u8 m_bAdditive;
};

// Starts a procedural controller: torso twist, look-at or point-at.
struct ProceduralAnimRequester
{
    // The procedural controller kinds; the count means none.
    enum : u8
    {
        kTorsoTwist,
        kLookAt,
        kPointAt,
        kKinds
    };

    ProceduralAnimRequester();

    u8 m_nKind;
    f32 m_fSpeed;
    f32 m_fWeight;
    f32 m_fBlendIn;
    f32 m_fBlendOut;
    f32 m_fDuration; // -1: until told to blend out
    u8 m_bMirror;
    Handle<ControlledObject> m_hTarget;
    s16 m_nRefPoint; // of the target's skeleton
    Vector3 m_vOffset;
};
