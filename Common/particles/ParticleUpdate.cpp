// The particle system's update, once a micro-step: the clock with the stop and the fade-out, the
// stages' wandering directions, one pass over the pool that moves, ages and kills the live
// particles and fires their seeding triggers, then every stage's emission and the bounds.

#include <cmath>

#include "Common/math/Plane.h"
#include "Common/math/RandomBlendNormal.h"
#include "Common/object/SceneBase.h"
#include "Common/particles/BoundPosContext.h"
#include "Common/particles/ParticleEmitter.h"
#include "Common/particles/ParticleRandom.h"
#include "Common/particles/ParticleSystem.h"
#include "Common/particles/ParticleSystemParms.h"

namespace
{
using SP = ParticleStageParms;

constexpr f32 kCollisionAge = 0.01f; // younger particles move without a collision test
constexpr f32 kSeedScale = 0.999f;   // a draw is scaled before it is compared with a probability
constexpr f32 kPathTangent = 500.0f; // the length of a path's end tangents
// Looks whose rotation does not spin: directions of their own, strips, or the flap's phase.
constexpr u32 kUnspun = SP::RF_ALONG_VELOCITY | SP::RF_ALONG_NORMAL | SP::RF_STAB | SP::RF_RIBBON | SP::RF_LINE |
                        SP::RF_FLAP;

// Turns a stage's wandering direction towards its random targets, as a blended normal does.
void Turn(Vector3& dir, Vector3& axis, f32& angle, f32& timer, f32 period, f32 cosOuter, f32 cosInner,
          const Matrix3* frame, f32 dt)
{
    RandomBlendNormal turn{dir, axis, angle, timer};
    turn.Animate(dt, period, ParticleSystem::sm_Rand, cosOuter, cosInner, frame);
    dir = turn.m_vecNormal;
    axis = turn.m_vecAxis;
    angle = turn.m_fAngle;
    timer = turn.m_fTime;
}

// V brought within [fMin, fMax] in length; a velocity without direction stays at rest.
Vector3 SpeedLimited(const Vector3& v, f32 fMin, f32 fMax)
{
    const f32 squared = v.DotProduct(v);
    if (squared == 0.0f)
        return v;
    if (squared < fMin * fMin)
        return v * (fMin / std::sqrt(squared));
    if (squared > fMax * fMax)
        return v * (fMax / std::sqrt(squared));
    return v;
}

// The frame whose z axis is the unit vector z (the identity for no direction), at the origin.
Matrix3 FrameAlong(const Vector3& z)
{
    Matrix3 m = Matrix3::I;
    if (z.DotProduct(z) > 0.0f)
        m.FromZAxisNormal(z);
    return m;
}
}

// What one update works with.
struct ParticleSystem::Update
{
    f32 dt = 0.0f;
    Handle<SceneBase> hScene; // held until the update ends
    const ParticleSystemParms* pParms = nullptr;
    ParticleEmitter* pEmitter = nullptr;
    Matrix3 mEmitter = Matrix3::I; // E: the emitter's world matrix
    Plane ground;                  // through the emitter's origin, across its z axis
    BoundPosContext volume;        // the emitter's volume, for the particles kept in it
    Vector3 vGravity = Vector3::Zero;
    FlockContext flock;
    bool bFlockWeights = false; // the first flocking stage gave its weights
    f32 fFade = -1.0f;          // the fade-out's fraction; negative while the system runs
    f32 fExtent = 0.0f;         // the largest particle extent met
    int nNotAlive = 0;
    int nSpent = 0;
    ParticleStage::SpawnContext spawn; // bounds updated, not started, no mesh
};

void ParticleStage::UpdateFlutter(ParticleSystem&, const ParticleStageParms* sp, const Matrix3& emitterMatrix, float dt)
{
    const Matrix3* frame = sp->m_MotionFlags.TestFlags(SP::MF_WORLD_DIRECTIONS) ? nullptr : &emitterMatrix;
    Turn(m_vFlutterDir, m_vFlutterAxis, m_fFlutterAngle, m_fFlutterTimer, sp->m_fFlutterPeriod,
         sp->m_fFlutterCosOuter, sp->m_fFlutterCosInner, frame, dt);
}

void ParticleStage::UpdateAim(const ParticleStageParms& sp, float dt)
{
    // The aim stays in the emitter's frame: emission turns it into the world.
    Turn(m_vAimDir, m_vAimAxis, m_fAimAngle, m_fAimTimer, sp.m_fAimPeriod, sp.m_fAimCosOuter, sp.m_fAimCosInner,
         nullptr, dt);
}

f32 ParticleSystem::AgeFraction(const Particle& p) const
{
    if (p.m_fLife == 0.0f)
        return 1.0f;
    const f32 a = (m_fTime - p.m_fBirth) / p.m_fLife;
    return a < 1.0f ? a : 1.0f;
}

void ParticleSystem::PostAnimate(float dt)
{
    const Handle<BaseController> self(this); // finishing may destroy the owner, and the owner its controllers
    Update u;
    u.dt = dt;
    if (!BeginUpdate(dt, u))
        return;
    TurnStages(u);
    PassParticles(u);
    EndUpdate(u);
}

bool ParticleSystem::BeginUpdate(float dt, Update& u)
{
    const Handle<ControlledObject> owner = GetOwner();
    if (owner.IsNull() || owner->IsDestroyed())
        return false;
    if (m_Flags.TestFlags(PS_IDLE))
    {
        if (m_Flags.TestFlags(PS_STOP_REQUESTED | PS_DESTROY_OWNER) == (PS_STOP_REQUESTED | PS_DESTROY_OWNER))
            DestroyOwner();
        return false;
    }
    if (const auto* object = dynamic_cast<const BaseObject*>(owner.Ptr()))
        u.hScene = object->GetScene();
    u.pParms = LockParms();
    if (!u.pParms)
    {
        // Parameters still on their way leave the system waiting; without any, or with a file
        // that failed to load, it has nothing to run and is finished.
        if (m_hParms.IsNull() || m_hParms->m_Flags.TestFlag(Resource::LoadFailed))
            Finish();
        return false;
    }
    m_fTime += dt;
    if (m_fTime > m_fStopTime)
        m_Flags.SetFlags(PS_STOP_REQUESTED);
    if (m_Flags.TestFlags(PS_STOP_REQUESTED))
    {
        m_fStoppedAt = m_fTime;
        m_Flags.ClearFlags(PS_STOP_REQUESTED);
    }
    const f32 elapsed = m_fTime - m_fStoppedAt;
    if (elapsed >= 0.0f)
    {
        if (elapsed >= u.pParms->m_fFadeOutTime)
        {
            Finish();
            return false;
        }
        u.fFade = elapsed / u.pParms->m_fFadeOutTime;
    }
    if (!m_paParticles)
        Flush();
    // Reported when the owner is not an emitter; the update goes on in world space.
    u.pEmitter = Emitter();
    if (u.pEmitter)
        u.mEmitter = u.pEmitter->RootMatrix();
    return true;
}

void ParticleSystem::TurnStages(Update& u)
{
    for (int i = 0; i < m_nStageCount && i < u.pParms->m_nStages; ++i)
    {
        const ParticleStageParms& sp = u.pParms->m_paStages[i];
        ParticleStage& stage = m_paStages[i];
        if (sp.m_MotionFlags.TestFlags(SP::MF_PATH | SP::MF_FLUTTER_ACCEL))
            stage.UpdateFlutter(*this, &sp, u.mEmitter, u.dt);
        if (sp.m_MotionFlags.TestFlags(SP::MF_FLOCK))
        {
            // Every flocking stage steers by the first one's weights.
            if (!u.bFlockWeights)
            {
                u.flock.m_fCentreWeight = sp.m_fFlockCentre;
                u.flock.m_fMatchWeight = sp.m_fFlockMatch;
                u.flock.m_fBoundsPush = sp.m_fFlockBounds;
                u.flock.m_fAvoidScale = sp.m_fFlockAvoid;
                u.bFlockWeights = true;
            }
            FlockAvgPosVel(u.flock, i);
        }
        stage.UpdateAim(sp, u.dt);
    }
    FlockBinAvoiders(u.flock);
    const Vector3 normal = u.mEmitter.GetColumn(2);
    u.ground = Plane(normal.x, normal.y, normal.z, -normal.DotProduct(u.mEmitter.GetTranslation()));
    if (u.pEmitter)
        u.volume.Init(Handle<ParticleEmitter>(u.pEmitter), Vector3::Zero);
    u.vGravity = u.pParms->m_vGravityDir * u.pParms->m_fGravity;
}

void ParticleSystem::PassParticles(Update& u)
{
    for (int k = 0; k < m_nParticleCount; ++k)
    {
        Particle& p = m_paParticles[k];
        const int stage = p.Stage();
        if ((p.m_Flags & Particle::NOT_ALIVE) || stage >= m_nStageCount || stage >= u.pParms->m_nStages)
        {
            ++u.nNotAlive;
            u.nSpent += (p.m_Flags & Particle::SPENT) ? 1 : 0;
            continue;
        }
        if (!UpdateParticle(u, p, k))
            ++u.nNotAlive;
    }
}

bool ParticleSystem::UpdateParticle(Update& u, Particle& p, int index)
{
    const ParticleStageParms& sp = u.pParms->m_paStages[p.Stage()];
    if (!sp.m_MotionFlags.TestFlags(SP::MF_IMMORTAL) && p.m_fBirth + p.m_fLife < m_fTime)
    {
        KillParticle(m_paStages[p.Stage()], &sp, p, index);
        return false;
    }
    if (!(p.m_Flags & Particle::FROZEN))
    {
        Vector3 step;
        if (!Displacement(u, p, index, step))
            return false;
        Move(u, p, step);
        u.flock.m_Neighbours.Moved(index);
    }
    if (!u.spawn.m_bBoundsStarted)
        m_Bounds = AxisAlignedBoundingBox{p.m_vPos, p.m_vPos};
    else
        m_Bounds.AddFast(p.m_vPos);
    u.spawn.m_bBoundsStarted = 1;
    const u32 look = sp.m_RenderFlags.m_dwFlags;
    if (!(look & kUnspun))
        p.m_fRotation += p.m_fSpin * u.dt;
    if (look & SP::RF_FLAP)
        p.m_fRotation = std::fmod(p.m_fRotation + p.m_fSpin * u.dt, 1.0f);
    // The shrink of a fade-out compounds over its updates.
    if (u.fFade >= 0.0f)
        p.m_fSize *= 1.0f - u.fFade;
    const f32 extent = p.m_fSize * (sp.m_fSizeStart > sp.m_fSizeEnd ? sp.m_fSizeStart : sp.m_fSizeEnd);
    if (extent > u.fExtent)
        u.fExtent = extent;
    LiveTriggers(sp, p);
    return true;
}

bool ParticleSystem::Displacement(Update& u, Particle& p, int index, Vector3& step)
{
    const ParticleStageParms& sp = u.pParms->m_paStages[p.Stage()];
    const u32 motion = sp.m_MotionFlags.m_dwFlags;
    if (motion & SP::MF_PATH)
        return PathDisplacement(u, p, index, step);
    Vector3 local, norm;
    if ((motion & SP::MF_KEEP_IN_VOLUME) && !u.volume.LimitNormalize(p.m_vPos, local, norm))
    {
        KillParticle(m_paStages[p.Stage()], &sp, p, index);
        return false;
    }
    Vector3 a = p.m_vAccel;
    if (motion & SP::MF_FLUTTER_ACCEL)
        a = m_paStages[p.Stage()].m_vFlutterDir * p.m_vAccel.x;
    else if (motion & SP::MF_SCALAR_ACCEL)
        a = p.m_vVel.GetNormalised() * p.m_vAccel.x;
    if (motion & SP::MF_GRAVITY)
        a += u.vGravity;
    if (motion & SP::MF_FLOCK)
        a += FlockCenterAttract(u.flock, p) + FlockCollisionAvoid(u.flock, p) + FlockVelMatch(u.flock, p) +
             FlockBoundsLimit(u.flock, p);
    Vector3 v = (p.m_vVel + a * u.dt) * sp.m_fDamping;
    if (motion & SP::MF_SPEED_LIMIT)
        v = SpeedLimited(v, sp.m_fSpeedLimitMin, sp.m_fSpeedLimitMax);
    p.m_vVel = v;
    step = v * u.dt;
    return true;
}

bool ParticleSystem::PathDisplacement(Update& u, Particle& p, int index, Vector3& step)
{
    const ParticleStageParms& sp = u.pParms->m_paStages[p.Stage()];
    ParticleStage& stage = m_paStages[p.Stage()];
    const f32 t = p.m_vVel.x + p.m_fPathRate;
    if (t < 0.0f || t > 1.0f)
    {
        SeedOnTrigger(sp, p, InterStage::COLLISION_TRIGGER);
        KillParticle(stage, &sp, p, index);
        return false;
    }
    p.m_vVel.x = t;
    // From the start point to the world's origin, bowed by the stage's flutter direction.
    const Vector3 start = p.m_vAccel;
    const Vector3 along = (-start).GetNormalised();
    const Vector3& f = stage.m_vFlutterDir;
    const Vector3 t0 = f * kPathTangent;
    const Vector3 t1 = (f - along * (2.0f * f.DotProduct(along))) * kPathTangent;
    Vector3 onPath;
    onPath.Bezier(start, start + t0, t1, Vector3::Zero, t);
    // The lateral offset grows in and shrinks out along the path (t within the bounds keeps
    // both divisions away from 0).
    f32 scale = 1.0f;
    if (t < sp.m_fGrowIn)
        scale = t / sp.m_fGrowIn;
    else if (t > sp.m_fShrinkOut)
        scale = 1.0f - (t - sp.m_fShrinkOut) / (1.0f - sp.m_fShrinkOut);
    const Vector3 lateral(p.m_vVel.y * scale, p.m_vVel.z * scale, 0.0f);
    step = onPath + FrameAlong(along).TransformVector(lateral) - p.m_vPos;
    return true;
}

void ParticleSystem::Move(Update& u, Particle& p, const Vector3& step)
{
    const ParticleStageParms& sp = u.pParms->m_paStages[p.Stage()];
    Vector3 hit, normal;
    if (!sp.m_MotionFlags.TestFlags(SP::MF_COLLIDE) || !(m_fTime - p.m_fBirth > kCollisionAge) ||
        !Collide(&sp, p.m_vPos, step, hit, normal, &u.ground))
    {
        p.m_vPos += step;
        return;
    }
    p.m_fLife *= sp.m_fCollideLife;
    p.m_vPos = hit;
    const u32 motion = sp.m_MotionFlags.m_dwFlags;
    if (motion & SP::MF_STICK)
        p.m_Flags |= Particle::FROZEN;
    // A path particle's velocity holds its place on the path: it takes no response.
    if (!(motion & SP::MF_PATH))
    {
        const u32 response = motion & (SP::MF_REFLECT | SP::MF_DEFLECT);
        if (response == SP::MF_REFLECT)
            p.m_vVel = p.m_vVel.Rebound(normal);
        else if (response == SP::MF_DEFLECT)
            p.m_vVel = normal * p.m_vVel.Length();
        p.m_vVel = p.m_vVel * sp.m_fBounce;
    }
    SeedOnTrigger(sp, p, InterStage::COLLISION_TRIGGER);
}

void ParticleSystem::LiveTriggers(const ParticleStageParms& sp, Particle& p)
{
    SeedOnTrigger(sp, p, InterStage::AGE_TRIGGER);
    SeedOnTrigger(sp, p, InterStage::SPEED_TRIGGER);
}

void ParticleSystem::SeedOnTrigger(const ParticleStageParms& sp, Particle& p, u32 trigger)
{
    const f32 age = AgeFraction(p);
    const f32 speed2 = p.m_vVel.DotProduct(p.m_vVel);
    for (int j = 0; j < m_nStageCount && j < ParticleStageValues::kInterStages; ++j)
    {
        const InterStage& record = sp.m_aInterStage[j];
        if (!record.m_Flags.TestFlags(trigger) || record.m_fProbability == 0.0f)
            continue;
        // The window of the trigger holds (nothing is drawn when it does not).
        if (trigger == InterStage::AGE_TRIGGER && !(record.m_fAgeMin <= age && age <= record.m_fAgeMax))
            continue;
        if (trigger == InterStage::SPEED_TRIGGER && !(speed2 > record.m_fSpeedMax * record.m_fSpeedMax ||
                                                      speed2 < record.m_fSpeedMin * record.m_fSpeedMin))
            continue;
        if (kSeedScale * ParticleRandom::Unit(sm_Rand) < record.m_fProbability)
            AddSeed(p, -1, j, record);
    }
}

void ParticleSystem::EndUpdate(Update& u)
{
    int born = 0;
    if (u.nSpent == m_nParticleCount)
    {
        // Every particle spent: the system is exhausted.
        m_Flags.SetFlags(PS_EMPTY);
        if (m_Flags.TestFlags(PS_DESTROY_OWNER))
            DestroyOwner();
    }
    else if (u.fFade <= 0.0f)
    {
        if (!m_paParticles)
            Flush();
        for (int i = 0; i < m_nStageCount; ++i)
            born += m_paStages[i].Spawn(*this, i, m_Bounds, u.spawn);
        const f32 grow = std::sqrt(2.0f) * 0.5f * u.fExtent;
        m_Bounds.m_vecMin -= Vector3(grow);
        m_Bounds.m_vecMax += Vector3(grow);
    }
    if (u.nNotAlive - born == m_nParticleCount)
        m_Flags.SetFlags(PS_EMPTY);
    else
        m_Flags.ClearFlags(PS_EMPTY);
}
