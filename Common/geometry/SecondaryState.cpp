/*
 * Defines the three static scratch buffers that every state points at, and gives each state its
 * own position and velocity arrays, which the constructor zeroes through Reset and the destructor
 * frees.
 */
#include "Common/geometry/SecondaryState.h"

#include "Common/base/Diagnostics.h"

f32 SecondaryState::sm_afWeight[MAX_SECONDARY_PARTICLES];
Vector3 SecondaryState::sm_avSaved[MAX_SECONDARY_PARTICLES];
Vector3 SecondaryState::sm_avAccum[MAX_SECONDARY_PARTICLES];

SecondaryState::SecondaryState(u16 nSize)
    : m_pWeight(sm_afWeight), m_pSaved(sm_avSaved), m_pAccum(sm_avAccum)
{
    // An oversized request returns here with m_nSize 0 and null arrays, as does a size of 0, so
    // Reset loops over nothing and the destructor deletes null pointers.
    if (!VEK_ASSERT(nSize < MAX_SECONDARY_PARTICLES))
        return;
    m_nSize = nSize;
    if (nSize)
    {
        m_pPosition = new Vector3[nSize];
        m_pVelocity = new Vector3[nSize];
    }
    Reset();
}

SecondaryState::~SecondaryState()
{
    delete[] m_pPosition;
    delete[] m_pVelocity;
}

void SecondaryState::Reset()
{
    for (u16 i = 0; i < m_nSize; ++i)
    {
        m_pPosition[i] = Vector3::Zero;
        m_pVelocity[i] = Vector3::Zero;
    }
}
