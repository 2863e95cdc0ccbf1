#pragma once
// BoundPosContext: an emitter's volume prepared for many point tests. A world point is brought
// into the emitter's normalised coordinates, where the volume's surface lies at 1 (the taper
// narrowing or widening x and y linearly from the bottom, z = -1, to the top, z = +1), and tested
// against the volume's shape; an inside point can be moved up to the volume's top. Only a
// three-dimensional sphere, cylinder or box emitter has a volume: for any other the context is
// not valid and every point is outside.

#include "Common/math/Matrix.h"
#include "Common/object/Handle.h"

class ParticleEmitter;

class BoundPosContext
{
public:
    typedef bool (*LimitFn)(const Vector3& norm);
    typedef void (*SnapFn)(Vector3& norm);

    // Not valid until Init.
    BoundPosContext();

    // Prepares the context from the emitter's root bone matrix moved back by offset (in the
    // matrix's own frame), its size and taper. Returns whether it is valid.
    bool Init(Handle<ParticleEmitter> emitter, const Vector3& offset);
    // The point in the emitter's frame (local) and normalised (norm); true when it is inside.
    bool LimitNormalize(const Vector3& p, Vector3& local, Vector3& norm) const;
    // An inside point moved to the top of the volume, keeping its normalised horizontal place; any
    // other point unchanged.
    Vector3 LimitSnap(const Vector3& p) const;
    bool IsValid() const { return m_bValid != 0; }

    // Inside tests of normalised points: strict for the sphere and the cylinder's side, inclusive
    // for the box and the cylinder's caps.
    static bool Limit_Sphere(const Vector3& n);
    static bool Limit_Cylinder(const Vector3& n);
    static bool Limit_Box(const Vector3& n);
    // The normalised height of the top: cos(0.999 - the horizontal radius) for the sphere (about
    // 0.540 on its axis, a height the data is tuned to), 0.999 for boxes and cylinders.
    static void Snap_Sphere(Vector3& n);
    static void Snap_BoxCylinder(Vector3& n);

    LimitFn m_pfnLimit;
    SnapFn m_pfnSnap;
    Vector3 m_vHalf;    // the half extents, 100 times the emitter's size
    Vector3 m_vInvHalf;
    Matrix3 m_Matrix;
    f32 m_fBaseScale, m_fTopScale;
    u8 m_bValid;

private:
    // The emitter-frame point of a world point, and the taper at its height.
    Vector3 Local(const Vector3& p) const;
    Vector3 Normalise(const Vector3& local, f32& w) const;
};
