// A particle's collisions with the scene and the emitter's ground plane, and its death with the
// seeds it leaves.

#include "Common/effects/RayCollisionContext.h"
#include "Common/math/Plane.h"
#include "Common/object/SceneBase.h"
#include "Common/particles/ParticleRandom.h"
#include "Common/particles/ParticleSystem.h"
#include "Common/particles/ParticleSystemParms.h"

namespace
{
using SP = ParticleStageParms;

constexpr f32 kShortOfHit = 0.999f; // a hit stops the particle just before the surface
constexpr f32 kSeedScale = 0.999f;
constexpr f32 kEndOfLife = 0.999f;  // an age window reaching past this seeds at death
}

bool ParticleSystem::Collide(const ParticleStageParms* sp, const Vector3& start, const Vector3& step, Vector3& hitPos,
                             Vector3& hitNormal, const Plane* ground)
{
    auto* owner = dynamic_cast<BaseObject*>(m_hOwner.Ptr());
    const Handle<SceneBase> scene = owner ? owner->GetScene() : Handle<SceneBase>();
    if (sp->m_MotionFlags.TestFlags(SP::MF_COLLIDE_GEOMETRY | SP::MF_COLLIDE_OBJECTS) && scene.IsValid())
    {
        RayCollisionContext ray;
        ray.m_Ray.Start = start;
        ray.m_Ray.Delta = step;
        if (sp->m_MotionFlags.TestFlags(SP::MF_COLLIDE_OBJECTS))
            ray.CollideAllObjects();
        ray.SetupContext(true);
        if (scene->Collide(ray, Handle<BaseObject>(owner)))
        {
            hitPos = start + step * (kShortOfHit * ray.m_fHitT);
            if (!(ray.m_dwState & RayCollisionContext::HIT_NORMAL_VALID))
                ray.CalcHitNormal();
            hitNormal = ray.m_vHitNormal;
            return true;
        }
    }
    if (!ground || !sp->m_MotionFlags.TestFlags(SP::MF_COLLIDE_GROUND))
        return false;
    const Vector3 normal = ground->Normal();
    const f32 d = normal.DotProduct(step);
    if (d == 0.0f)
        return false;
    const f32 t = -ground->DistanceToPoint(start) / d;
    if (t < 0.0f || t > 1.0f)
        return false;
    hitPos = start + step * (kShortOfHit * t);
    hitNormal = normal;
    return true;
}

void ParticleSystem::KillParticle(ParticleStage& stage, const ParticleStageParms* sp, Particle& particle, int index)
{
    particle.m_Flags &= ~u32(Particle::ALIVE);
    // The stages seeded at the end of a life; the particle itself becomes a seed at most once.
    bool bSeed = false;
    for (int j = 0; j < m_nStageCount && j < ParticleStageValues::kInterStages && !bSeed; ++j)
    {
        const InterStage& record = sp->m_aInterStage[j];
        if (!record.m_Flags.TestFlags(InterStage::AGE_TRIGGER) || !(record.m_fAgeMax > kEndOfLife))
            continue;
        if (kSeedScale * ParticleRandom::Unit(sm_Rand) < record.m_fProbability)
            bSeed = AddSeed(particle, index, j, record);
    }
    --stage.m_nAlive;
    if (bSeed)
        return;
    if (sp->m_MotionFlags.TestFlags(SP::MF_ONE_SHOT))
    {
        particle.m_Flags |= Particle::SPENT;
        ++stage.m_nSpent;
        return;
    }
    particle.m_Flags |= Particle::FREE;
    ReturnFetal(index);
}
