/*
 * Steers a drifting direction toward random targets. When a period runs out, Animate draws a
 * target from the caller's generator and stores the turn toward it as an axis and an angle. Every
 * call then rotates the direction by the share dt / period of that angle.
 */
#include "Common/math/RandomBlendNormal.h"

#include "Common/math/Matrix.h"

namespace
{
Vector3 RandomTarget(RandomNumberGenerator& rng, f32 zMin, f32 zMax, const Matrix3* m)
{
    const Vector3 target = rng.MakeVector3(zMin, zMax);
    return m ? m->TransformVector(target) : target;
}
}

void RandomBlendNormal::Init()
{
    m_vecNormal = Vector3::AxisZ;
    // This time is far past any period, so the first Animate picks a target before it uses
    // m_vecAxis and m_fAngle, which Init leaves unset.
    m_fTime = 10000000.0f;
}

bool RandomBlendNormal::Animate(f32 dt, f32 period, RandomNumberGenerator& rng, f32 zMin, f32 zMax, const Matrix3* m)
{
    if (period < 0.01f)
    {
        m_vecNormal = RandomTarget(rng, zMin, zMax, m);
        m_fTime = 0.0f;
        return true;
    }
    m_fTime += dt;
    if (m_fTime > period)
    {
        const Vector3 target = RandomTarget(rng, zMin, zMax, m);
        m_vecNormal.Normalise();
        Quat toTarget;
        toTarget.FromVectorVector(m_vecNormal, target);
        toTarget.ToVectorAngle(m_vecAxis, m_fAngle);
        m_fTime = 0.0f;
    }
    Quat step;
    // Over one period the steps add up to m_fAngle. For example, period 2 with dt 0.5 turns a
    // quarter of the angle on each call.
    step.FromVectorAngle(m_vecAxis, m_fAngle * dt / period);
    Matrix3 turn;
    turn.SetRotation(step);
    m_vecNormal = turn.TransformVector(m_vecNormal);
    return true;
}
