#pragma once
// SecondaryState: the particle positions and velocities of one secondary-physics simulation,
// owned by its controller. The force, saved-position and weight arrays are scratch shared by every
// state: only one controller steps at a time (SecondaryController::sm_pCurController), so they are
// three static buffers instead of per-state memory, and a step allocates nothing.

#include "Common/base/Types.h"
#include "Common/geometry/SecondaryData.h"
#include "Common/math/Vector.h"

// The size of the shared scratch arrays; a state holds fewer particles than this.
constexpr u16 MAX_SECONDARY_PARTICLES = SecondaryData::MAX_SECONDARY_PARTICLES;

class SecondaryState
{
public:
    // A state of nSize particles (below MAX_SECONDARY_PARTICLES), positions and velocities zero.
    // A larger size is reported and gives an empty state.
    explicit SecondaryState(u16 nSize);
    ~SecondaryState();
    SecondaryState(const SecondaryState&) = delete;
    SecondaryState& operator=(const SecondaryState&) = delete;

    // Zeroes positions and velocities.
    void Reset();

    u16 m_nSize = 0;
    Vector3* m_pPosition = nullptr; // owned, m_nSize entries (world space)
    Vector3* m_pVelocity = nullptr; // owned, m_nSize entries
    f32* m_pWeight = nullptr;       // shared scratch, MAX_SECONDARY_PARTICLES entries
    Vector3* m_pSaved = nullptr;    // shared scratch: positions before the constraint pass
    Vector3* m_pAccum = nullptr;    // shared scratch: the forces of a step, or grid normals

private:
    static f32 sm_afWeight[MAX_SECONDARY_PARTICLES];
    static Vector3 sm_avSaved[MAX_SECONDARY_PARTICLES];
    static Vector3 sm_avAccum[MAX_SECONDARY_PARTICLES];
};
