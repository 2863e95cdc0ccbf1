// Flocking: the particles of a flocking stage steer towards the centre of the others, towards
// their mean velocity, away from neighbours that come too close and back into the emitter's box.
// Centre and velocity come from sums taken before the update moves anyone; avoidance reads the
// neighbours where they are when the particle is reached, found through the stages' grid (or, for
// a stage it does not cover, by a scan of the pool) and added up in pool order.

#include "Common/particles/ParticleEmitter.h"
#include "Common/particles/ParticleSystem.h"

namespace
{
constexpr f32 kNoAvoidance = 0.0001f; // an avoidance scale at or below this avoids nothing
constexpr f32 kSizeUnits = 0.01f;     // an emitter's size is in hundreds of units
}

bool ParticleSystem::sm_bAvoidByScan = false;

void ParticleSystem::FlockAvgPosVel(FlockContext& context, int stage) const
{
    context.m_dwStages |= 1u << stage;
    FlockAverage& sum = context.m_aAverage[stage];
    sum = FlockAverage{Vector3::Zero, Vector3::Zero, 0};
    for (int k = 0; k < m_nParticleCount; ++k)
    {
        const Particle& q = m_paParticles[k];
        if (!q.IsAlive() || q.Stage() != stage)
            continue;
        sum.m_vPosSum += q.m_vPos;
        sum.m_vVelSum += q.m_vVel;
        ++sum.m_nCount;
    }
}

// The sums count the particle itself: the others' mean leaves it out.
Vector3 ParticleSystem::FlockCenterAttract(const FlockContext& context, const Particle& p) const
{
    const FlockAverage& sum = context.m_aAverage[p.Stage()];
    if (sum.m_nCount <= 1)
        return Vector3::Zero;
    const Vector3 centre = (sum.m_vPosSum - p.m_vPos) / f32(sum.m_nCount - 1);
    return (centre - p.m_vPos) * context.m_fCentreWeight;
}

Vector3 ParticleSystem::FlockVelMatch(const FlockContext& context, const Particle& p) const
{
    const FlockAverage& sum = context.m_aAverage[p.Stage()];
    if (sum.m_nCount <= 1)
        return Vector3::Zero;
    const Vector3 mean = (sum.m_vVelSum - p.m_vVel) / f32(sum.m_nCount - 1);
    return (mean - p.m_vVel) * context.m_fMatchWeight;
}

void ParticleSystem::FlockBinAvoiders(FlockContext& context) const
{
    if (context.m_fAvoidScale > kNoAvoidance && !sm_bAvoidByScan)
        context.m_Neighbours.Build(m_paParticles, m_nParticleCount, context.m_dwStages, context.m_fAvoidScale);
}

// The offsets are added in pool order, whichever search finds them.
Vector3 ParticleSystem::FlockCollisionAvoid(const FlockContext& context, const Particle& p) const
{
    Vector3 away = Vector3::Zero;
    if (context.m_fAvoidScale <= kNoAvoidance)
        return away;
    if (context.m_Neighbours.Covers(p))
    {
        for (const s32 k : context.m_Neighbours.PushingOn(p))
            away += p.m_vPos - m_paParticles[k].m_vPos;
        return away;
    }
    for (int k = 0; k < m_nParticleCount; ++k)
        if (Pushes(p, m_paParticles[k], context.m_fAvoidScale))
            away += p.m_vPos - m_paParticles[k].m_vPos;
    return away;
}

Vector3 ParticleSystem::FlockBoundsLimit(const FlockContext& context, const Particle& p) const
{
    const auto* emitter = dynamic_cast<const ParticleEmitter*>(m_hOwner.Ptr());
    if (!emitter)
        return Vector3::Zero;
    // Axis by axis in the world, whatever the emitter's rotation.
    const Vector3 offset = (p.m_vPos - emitter->m_BasePose.Pos) * kSizeUnits;
    Vector3 push = Vector3::Zero;
    for (int axis = 0; axis < 3; ++axis)
        if (offset[axis] > emitter->m_vSize[axis])
            push[axis] = -context.m_fBoundsPush;
        else if (offset[axis] < -emitter->m_vSize[axis])
            push[axis] = context.m_fBoundsPush;
    return push;
}
