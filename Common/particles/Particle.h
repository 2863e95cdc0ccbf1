#pragma once
// Particle: one record of a particle system's fixed pool. A particle is in exactly one of the
// free pool, the list of seeds waiting to be born into a stage, the live set, or (in one-shot
// stages) spent. The free pool and the seed list are threaded through the records by m_nNext.

#include "Common/base/Types.h"
#include "Common/math/Vector.h"

struct Particle
{
    enum : u32
    {
        INHERIT_MASK = 0xFF, // handed to a seed by the record that seeded it, read at its birth
        FREE = 0x100,
        ALIVE = 0x200,
        SPENT = 0x400,       // dead and not recycled (one-shot stages)
        SEED = 0x800,
        STAGE_SHIFT = 12,    // bits 12-14: the stage
        STAGE_BITS = 0x7000,
        FROZEN = 0x20000,
        CELL_COLUMN_SHIFT = 20, // bits 20-23: the texture cell's column
        CELL_ROW_SHIFT = 24,    // bits 24-27: its row
        CELL_MASK = 0xF,
        NOT_ALIVE = FREE | SPENT | SEED,
    };
    // The stages a particle can name.
    static constexpr int kStages = (STAGE_BITS >> STAGE_SHIFT) + 1;
    // The end of a list.
    static constexpr s16 kNone = -1;
    static constexpr u16 kNoMesh = 0xFFFF;

    int Stage() const { return int((m_Flags & STAGE_BITS) >> STAGE_SHIFT); }
    bool IsAlive() const { return (m_Flags & ALIVE) != 0; }

    u32 m_Flags;
    f32 m_fBirth; // the system's clock at birth
    f32 m_fLife;  // dies when the clock passes birth plus life
    f32 m_fSize;
    Vector3 m_vPos;
    Vector3 m_vVel;   // path particles: path parameter t and the two lateral offsets
    Vector3 m_vAccel; // path particles: the path's start point
    f32 m_fPathRate;  // path parameter advance per update of a path particle
    f32 m_fRotation;  // radians, or the flap phase in 0..1
    f32 m_fSpin;      // radians a second, or the flap rate in cycles a second
    u32 m_nNormal;    // compressed-normal index of the particle's random normal
    union
    {
        Vector3 m_vAnchor;    // stab particles: the birth position
        Vector3 m_vDirection; // line particles: their unit direction
    };
    u16 m_nMesh; // mesh particles: the index into the stage's meshes, kNoMesh for none
    s16 m_nNext; // the next particle of the free pool or the seed list, kNone at the end
};
