#pragma once
// The warps: components that fit a transition to the world by carrying the character's root over
// the coming segment with a displacement motion (ActorEventMotionDisplace), trying the rest of the
// chain with it: by the distance to a surface a vertical ray finds (ray hit), by a list of offsets
// (array), or in the directions in which a ray finds the way free (adaptive). Each undoes its
// change when the rest of the chain rejects; the built action keeps a copy of the motion.

#include "Common/actor/Component.h"
#include "Common/math/Matrix.h"
#include "Common/math/Vector.h"

class ComponentWarp : public Component
{
    VEK_DECLARE_ABSTRACT_CLASS(ComponentWarp)

    // m_WarpFlags.
    enum : u8
    {
        // The displacement takes the time from the joining anchor event to the next one.
        SEGMENT_TIME = 0x1,
        // It takes the transition time too, and the motion attaches when the action starts
        // (otherwise when it ends).
        TRANSITION_TIME = 0x2,
        // Offsets and directions are taken in the frame of the new direction, not the source's.
        DIRECTION_FRAME = 0x10,
    };

    // Base record, then the warp flags.
    void Serialize(Archive& ar) override;

    Flags8 m_WarpFlags{SEGMENT_TIME | TRANSITION_TIME};

protected:
    ComponentWarp() = default;
    ComponentWarp(const ComponentWarp&) = default;
    // The rotation of the frame offsets and directions are given in.
    Matrix3 WarpFrame(const ComponentListContext& clc) const;
};

// Moves the character by the vertical distance to the surface a ray finds around the anchor
// point predicted for the next anchor event.
class ComponentWarpRayHit : public ComponentWarp
{
    VEK_DECLARE_CLASS(ComponentWarpRayHit)

    // m_RayFlags.
    enum : u8
    {
        // 0: down from just above the point; 1: half a ray above and below it; 2: up (a
        // ceiling). Other modes reject.
        MODE_MASK = 0x0F,
        IGNORE_FOES = 0x20,   // the ray passes through the actor's foes
        MISS_REJECTS = 0x40,  // a ray that hits nothing rejects (otherwise no displacement)
        LINK_TO_HIT = 0x80,   // the current anchor rides on the object hit
    };
    enum : u8
    {
        MODE_DOWN = 0,
        MODE_AROUND = 1,
        MODE_UP = 2,
    };

    ComponentWarpRayHit() = default;
    // Warp flags; from project version 96 the ray flags and length.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentWarpRayHit(*this); }
    EvalResult Evaluate(ComponentListContext& clc) const override;

    Flags8 m_RayFlags{MODE_AROUND};
    f32 m_fRayLength = 50.0f; // before the actor's scale

private:
    ComponentWarpRayHit(const ComponentWarpRayHit&) = default;
};

// Tries its offsets in order; the first with which the rest of the chain passes is kept.
class ComponentWarpArray : public ComponentWarp
{
    VEK_DECLARE_CLASS(ComponentWarpArray)

    ComponentWarpArray() = default;
    // Warp flags; from project version 67 the offsets.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentWarpArray(*this); }
    EvalResult Evaluate(ComponentListContext& clc) const override;

    ReAllocArray<Vector3> m_avOffsets; // in the warp frame, before the actor's scale

private:
    ComponentWarpArray(const ComponentWarpArray&) = default;
};

// When the plain transition fails: the 26 directions from the centre of a 3 x 3 x 3 grid (faces,
// corners and edges, in a chosen order and assignment of axes), each tried at growing distances
// while a ray finds the way free; a direction blocked at one distance is not tried further.
class ComponentWarpAdapt : public ComponentWarp
{
    VEK_DECLARE_CLASS(ComponentWarpAdapt)

    // m_AdaptFlags.
    enum : u16
    {
        AXES_MASK = 0x0007,   // which digit of a cell gives x, y and z (a row of the orders)
        ONLY_NO_X = 0x0008,   // only directions without an offset along x (y, z)
        ONLY_NO_Y = 0x0010,
        ONLY_NO_Z = 0x0020,
        NEGATE_X = 0x0040,    // negate the x (y, z) component of every direction
        NEGATE_Y = 0x0080,
        NEGATE_Z = 0x0100,
        NO_FACES = 0x0200,    // leave out the face (corner, edge) directions
        NO_CORNERS = 0x0400,
        NO_EDGES = 0x0800,
        CLASS_ORDER_SHIFT = 12, // 3 bits: a row of the orders
    };
    // The orders the axis assignment and the class order choose among; a row beyond them names
    // nothing, and the component rejects.
    static constexpr int kOrders = 6;
    static constexpr int kDirections = 26;

    ComponentWarpAdapt() = default;
    // Base record (no warp flags), the adapt flags, then the distances.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentWarpAdapt(*this); }
    EvalResult Evaluate(ComponentListContext& clc) const override;

    // The grid cell (c = 9a + 3b + d, never 13) of candidate n; -1 past the last.
    int GetDirection(int n) const;
    // The unscaled direction of a cell (each component -1, 0 or 1 by the axis assignment and the
    // negations); false when the axis locks rule it out.
    bool CellDirection(int iCell, Vector3& vDirection) const;

    Flags16 m_AdaptFlags{0};
    ReAllocArray<f32> m_afDistances; // tried in order, before the actor's scale

private:
    ComponentWarpAdapt(const ComponentWarpAdapt&) = default;
    bool OrdersValid() const;
};

// Only continues the chain.
class ComponentTeleport : public Component
{
    VEK_DECLARE_CLASS(ComponentTeleport)

    ComponentTeleport() = default;
    Component* Clone() const override { return new ComponentTeleport(*this); }

private:
    ComponentTeleport(const ComponentTeleport&) = default;
};
