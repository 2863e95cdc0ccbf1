#pragma once
// The accumulator of every animated value. A consumer lists the values it wants as DOF
// descriptors, each pointing at its own destination, and hands the list in a compositor to each
// contributor in turn; a contributor sets the time, weight and mirror bit for itself and samples
// into the descriptors it has a channel for. Later contributors blend over earlier ones.

#include "Common/base/Flags.h"

// DOF kinds, the byte shared by tracks and descriptors. Kinds 3, 4, 5 and 7 to 12 are floats
// (morph-target weights 3, a camera float 4, entity alpha 5, light settings 7 to 11); consumers
// choose their own channels.
namespace DOFKind
{
enum : u8
{
    kNone = 0,
    kPosition = 1, // bone position, Vector3, target a bone
    kRotation = 2, // bone rotation, Quat, target a bone
    kCameraFloat = 4, // a camera animation's field of view
    kAlpha = 5,
    kColour = 6,   // Vector3
    kVector = 13,  // Vector3
    kKinds = 14,   // 14 and above are never sampled from a track
    kCameraRoll = 15, // a camera's roll, offered to its controllers to replace
};

// True for the kinds whose value is a Vector3.
constexpr bool IsVector(u8 n)
{
    return n == kPosition || n == kColour || n == kVector;
}
}

// One value to be filled: its destination (a Vector3, Quat or float by kind), the target index a
// channel must carry to feed it (the bone for kinds 1 and 2) and the kind. Made unset.
struct DOFdescriptor
{
    void* m_pValue;
    u32 m_nTarget;
    u8 m_nType;
};

// The short-lived value handed to every contributor of one composition; it owns nothing.
struct DOFcompositor
{
    enum : u32
    {
        Mirrored = 0x1, // sample with left and right exchanged
    };

    Flags m_Flags;
    DOFdescriptor* m_pDOFs;
    int m_nDOFs;
    f32 m_fTime;   // the current contributor's time in seconds
    f32 m_fWeight; // 1 or more replaces the values, less blends toward the sample
};
