#pragma once
// What the evaluation of transitions shares with the events it builds: the context of one
// transition's component chain, the ballistic flight functions and the adjustment of blend
// weights. (The actor's animation queries of this unit are Actor's static members.)

#include "Common/math/Vector.h"

// The context of one transition's component chain. Here only what motion events ask of it: the
// transition time, the source velocity, and the time to the next anchor event and the velocity at
// the current one, which the evaluation computes (until it is built they are the values set here).
class ComponentListContext
{
public:
    f32 CalcTimeNAE(bool) const { return m_fTimeNAE; }
    const Vector3& CalcCAEVelocityLEGACY(bool) const { return m_vCAEVelocityLEGACY; }

    f32 m_fTransTime = 0.0f;
    Vector3 m_vFromVelocityLEGACY = Vector3::Zero;
    f32 m_fTimeNAE = 0.0f;
    Vector3 m_vCAEVelocityLEGACY = Vector3::Zero;
};

// Where a flight from start with the velocity is after t seconds: integrated in steps of 0.01 s
// (at least one), the horizontal speed decaying by (1 - drag) per second, gravity pulling down.
// A flight is followed for at most 1000 s: later times give the position at 1000 s.
Vector3 BallisticPosition(const Vector3& vStart, const Vector3& vVelocity, f32 fDrag, f32 t);
// The velocity of that flight after t seconds.
Vector3 BallisticVelocity(const Vector3& vVelocity, f32 fDrag, f32 t);
// Rewrites a pair of blend weights for sequential blending (axis 0, then axis 1 from that): with
// both non-zero, w[0] becomes w[0] / (1 - |w[1]|) (+-1 when that is nearly 0). Weights outside
// -1.001..1.001 afterwards are reported and kept.
void AdjustBlendWeights(f32* pfWeights);
