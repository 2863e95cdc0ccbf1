// A stage's emission: how many particles it may bear now, which particles (its seeds first), where
// they are born and what each draws at birth.

#include "Common/particles/ParticleStage.h"

#include "Common/base/Diagnostics.h"
#include "Common/math/CompressedNormal.h"
#include "Common/particles/ParticleEmitter.h"
#include "Common/particles/ParticleRandom.h"
#include "Common/particles/ParticleSystem.h"
#include "Common/particles/ParticleSystemParms.h"
#include "Common/scene/Scene.h"

namespace
{
// The starting value of both the flutter and aim timers, which the constructor sets.
constexpr f32 kTimerStart = 100000.0f;
// The most particles one call may bear when the births come from a mesh (the spawn context names
// an emitter), however many are free.
constexpr int kMeshQuota = 65535;

// The frame whose z axis is the unit vector z, at the origin.
Matrix3 FrameAlong(const Vector3& z)
{
    Matrix3 m = Matrix3::I;
    m.FromZAxisNormal(z);
    return m;
}

// The direction of v; up for a vector without one (a seed at rest).
Vector3 DirectionOf(const Vector3& v)
{
    // Where normalising gives exactly the zero vector, the direction falls back to +z, so
    // FrameAlong always gets a usable axis.
    const Vector3 d = v.GetNormalised();
    return d.x == 0.0f && d.y == 0.0f && d.z == 0.0f ? Vector3(0.0f, 0.0f, 1.0f) : d;
}
}

// One call's births: where the particles come from and the frame they are born in.
struct ParticleStage::Birth
{
    // Spawn sets the pointers and mEmission once per call. Bear then reads them and rewrites
    // mFrame, bSeedAnchor and fAzimuth, so each birth in a call sees what the one before it left.
    const ParticleStageParms* pSP = nullptr;
    ParticleEmitter* pEmitter = nullptr;
    EmitFn pfnShape = nullptr;
    EmitContext* pEmit = nullptr;
    AxisAlignedBoundingBox* pBounds = nullptr;
    SpawnContext* pSpawn = nullptr;
    Matrix3 mEmission = Matrix3::I; // M: the aim's frame at the origin
    Matrix3 mFrame = Matrix3::I;    // F: the frame of the particle being born
    bool bBursts = false;
    bool bSeedAnchor = false;       // a burst brought by a seed: the rest are born where it was
    f32 fSlot = 1.0f;               // the share of a turn each particle of a burst gets
    f32 fAzimuth = 0.0f;            // where the next one's share begins
};

const u8 ParticleStage::anTetra[5][4] = {
    {0, 2, 3, 6},
    {0, 1, 3, 5},
    {3, 5, 6, 7},
    {0, 4, 5, 6},
    {0, 3, 5, 6},
};

// Aim and flutter start along +z with no angle. The emission time and gap start at zero, so the
// first Spawn at a system time of 0 or later passes the gap test.
ParticleStage::ParticleStage()
    : m_vFlutterDir(0.0f, 0.0f, 1.0f), m_vFlutterAxis(0.0f, 0.0f, 1.0f), m_fFlutterAngle(0.0f),
      m_fFlutterTimer(kTimerStart), m_vAimDir(0.0f, 0.0f, 1.0f), m_vAimAxis(0.0f, 0.0f, 1.0f), m_fAimAngle(0.0f),
      m_fAimTimer(kTimerStart), m_fLastEmit(0.0f), m_fEmitGap(0.0f), m_fBurstArmed(0.0f), m_fBurstGap(0.0f),
      m_nBurstCount(0), m_nAlive(0), m_nSpent(0)
{
}

// Arms the next burst: it draws its size and its wait, timed from now. Spawn holds back until the
// wait has passed and at least that many particles may be born.
void ParticleStage::ArmBurst(const ParticleStageParms& sp, ParticleSystem& system)
{
    RandomNumberGenerator& rng = ParticleSystem::sm_Rand;
    m_nBurstCount = u16(ParticleRandom::Range(rng, u32(sp.m_nBurstMin), u32(sp.m_nBurstMax)));
    m_fBurstArmed = system.m_fTime;
    m_fBurstGap = ParticleRandom::Range(rng, sp.m_fBurstGapMin, sp.m_fBurstGapMax);
}

// Returns how many particles were born, and 0 when the stage may not emit now.
int ParticleStage::Spawn(ParticleSystem& system, int i, AxisAlignedBoundingBox& bounds, SpawnContext& context)
{
    const ParticleSystemParms* parms = system.LockParms();
    if (!parms || i >= parms->m_nStages || !system.m_paParticles)
        return 0;
    const ParticleStageParms& sp = parms->m_paStages[i];
    // The gap drawn at the last birth must pass before anything more is born.
    if (system.m_fTime < m_fLastEmit + m_fEmitGap)
        return 0;
    // How many may be born now.
    int n = system.m_nSeedCount + system.m_nFetalCount;
    // For example, a limit of 100 with 90 alive and 5 spent allows at most 5.
    if (sp.m_nMaxAlive != 0 && n > int(sp.m_nMaxAlive) - (m_nAlive + m_nSpent))
        n = int(sp.m_nMaxAlive) - (m_nAlive + m_nSpent);
    // Births ramp up over the ramp time: at time 2 of a ramp of 4, r = 0.5 and 10 allowed becomes
    // 5. Outside [0, 1) nothing is scaled.
    if (parms->m_fRampUpTime > 0.0f)
        if (const f32 r = system.m_fTime / parms->m_fRampUpTime; r < 1.0f && r >= 0.0f)
            n = int(f32(n) * r);
    if (n < 1)
        return 0;
    Birth birth;
    birth.pSP = &sp;
    // Either bound being nonzero makes the stage emit in bursts.
    birth.bBursts = sp.m_nBurstMin != 0 || sp.m_nBurstMax != 0;
    if (birth.bBursts)
    {
        if (n < m_nBurstCount || system.m_fTime < m_fBurstArmed + m_fBurstGap)
            return 0;
        // A zero count means no burst has been armed (the constructor leaves it 0). The first call
        // arms one and bears nothing.
        if (m_nBurstCount == 0)
        {
            ArmBurst(sp, system);
            return 0;
        }
    }
    // The first particle: the newest seed of the stage, or a free one.
    bool bFromSeed = false;
    int index = system.m_nSeedCount > 0 ? system.GetNextSeed(i) : -1;
    if (index >= 0)
        bFromSeed = true;
    else if (sp.m_MotionFlags.TestFlags(ParticleStageParms::MF_SEEDED_ONLY))
        return 0;
    else if ((index = system.GetNextFetal()) < 0)
        return 0;
    // Hands the one particle already taken back to the pool it came from, and reports none born.
    const auto putBack = [&] {
        if (bFromSeed)
            system.ReturnSeed(index);
        else
            system.ReturnFetal(index);
        return 0;
    };
    // The emitter and its shape.
    ParticleEmitter* emitter = context.m_hEmitter.IsValid() ? context.m_hEmitter.Ptr() : system.Emitter();
    // The emitter named by the spawn context comes first, else the system's. One with a nonzero
    // force kind, or with no scene, bears nothing.
    if (!emitter || emitter->m_nForceKind != 0 || emitter->GetScene().IsNull())
        return putBack();
    const Matrix3 E = emitter->RootMatrix();
    EmitContext emit;
    int quota = n;
    // Without a context emitter, EmitInit chooses the shape and may refuse (null). With a mesh,
    // the mesh shapes are used and the quota is capped.
    if (context.m_hEmitter.IsNull())
        birth.pfnShape = EmitInit(Handle<ParticleEmitter>(emitter), E, emit, &sp);
    else
    {
        birth.pfnShape = context.m_bHeir ? &ParticleStage::EmitPos_MeshHeir : &ParticleStage::EmitPos_Mesh;
        emit.m_pMesh = context.m_pMesh;
        emit.m_vA = E.GetTranslation();
        quota = kMeshQuota < n ? kMeshQuota : n;
    }
    if (!birth.pfnShape)
        return putBack();
    emit.m_pRand = &ParticleSystem::sm_Rand;
    emit.m_hScene = emitter->GetScene();
    emit.m_nRootID = u32(emitter->SceneRootID());
    birth.pEmitter = emitter;
    birth.pEmit = &emit;
    birth.pBounds = &bounds;
    birth.pSpawn = &context;
    // The aim's frame, in world space unless the stage's directions are already.
    birth.mEmission = FrameAlong(sp.m_MotionFlags.TestFlags(ParticleStageParms::MF_WORLD_DIRECTIONS)
                                     ? m_vAimDir
                                     : E.TransformVector(m_vAimDir));
    // Each particle of a burst gets its own share of a turn: a burst of 4 gives 0.25 each.
    birth.fSlot = m_nBurstCount ? 1.0f / f32(m_nBurstCount) : 1.0f;
    int born = 0;
    while (true)
    {
        Bear(system, i, system.m_paParticles[index], bFromSeed, birth);
        ++born;
        // A burst ends at its count, and the next is armed at once.
        if (birth.bBursts && born >= m_nBurstCount)
        {
            ArmBurst(sp, system);
            break;
        }
        if (born >= quota || born >= n)
            break;
        // The next particle: free ones behind a seed that brought a burst; else the stage's seeds
        // while the system holds any; else free ones.
        bFromSeed = false;
        // bSeedAnchor is set by Bear when a seed begins a burst. Its followers are then taken from
        // the free particles, not from further seeds.
        if (birth.bSeedAnchor)
            index = system.GetNextFetal();
        else if (system.m_nSeedCount > 0)
        {
            index = system.GetNextSeed(i);
            bFromSeed = true;
        }
        else
            index = sp.m_MotionFlags.TestFlags(ParticleStageParms::MF_SEEDED_ONLY) ? -1 : system.GetNextFetal();
        if (index < 0)
            break;
    }
    return born;
}

// Each birth stamps the emission time and draws a new gap, so Spawn's gap test counts from the
// latest birth.
void ParticleStage::Bear(ParticleSystem& system, int i, Particle& p, bool bFromSeed, Birth& birth)
{
    const ParticleStageParms& sp = *birth.pSP;
    RandomNumberGenerator& rng = ParticleSystem::sm_Rand;
    ++m_nAlive;
    m_fLastEmit = system.m_fTime;
    m_fEmitGap = ParticleRandom::Range(rng, sp.m_fEmitGapMin, sp.m_fEmitGapMax);
    // Only a seed passes on inherited values; a free particle's old flags are ignored.
    const u32 inherit = bFromSeed ? (p.m_Flags & Particle::INHERIT_MASK) : 0u;
    // The flags are reset to alive plus the stage index; the cell bits are added further down.
    p.m_Flags = Particle::ALIVE | (u32(i) << Particle::STAGE_SHIFT & Particle::STAGE_BITS);
    p.m_fBirth = system.m_fTime;
    if (!(inherit & InterStage::INHERIT_LIFE))
        p.m_fLife = ParticleRandom::Range(rng, sp.m_fLifeMin, sp.m_fLifeMax);
    if (!(inherit & InterStage::INHERIT_SIZE))
        p.m_fSize = ParticleRandom::Range(rng, sp.m_fSizeMin, sp.m_fSizeMax);

    // Position and frame.
    if (birth.bSeedAnchor)
        p.m_vPos = birth.mFrame.GetTranslation();
    else
    {
        if (bFromSeed)
        {
            // A seed starts an anchored burst only when the stage bursts, so that the rest are
            // born at this frame's position.
            birth.bSeedAnchor = birth.bBursts;
            if (sp.m_MotionFlags.TestFlags(ParticleStageParms::MF_WORLD_DIRECTIONS))
                birth.mFrame = birth.mEmission;
            else
            {
                // The seed's own direction of flight, re-aimed by the stage's aim.
                const Matrix3 along = FrameAlong(DirectionOf(p.m_vVel));
                // The aim, read in the frame of the seed's flight, gives the world direction that
                // the new frame's z follows.
                birth.mFrame = FrameAlong(along.TransformVector(m_vAimDir));
            }
            birth.mFrame.SetTranslation(p.m_vPos);
        }
        // A position drawn afresh replaces mFrame with the emission frame at that point. The
        // seed's re-aimed frame above therefore lasts only when the position is inherited.
        if (!(inherit & InterStage::INHERIT_POSITION))
        {
            EmitContext& emit = *birth.pEmit;
            Vector3 at = (this->*birth.pfnShape)(emit);
            if (sp.m_MotionFlags.TestFlags(ParticleStageParms::MF_STICK))
                p.m_Flags |= Particle::FROZEN;
            // Unless it is snapped, the point is pulled back by a random fraction of
            // emit.m_vMotion.
            if (birth.pEmitter->m_EmitFlags.TestFlag(ParticleEmitter::EMIT_SNAP_TOP))
                at = emit.m_BoundPos.LimitSnap(at);
            else
                at -= emit.m_vMotion * ParticleRandom::Unit(rng);
            p.m_vPos = at;
            // The followers of a burst are born where this one is.
            birth.mFrame = birth.mEmission;
            birth.mFrame.SetTranslation(at);
        }
    }

    // Path particles reuse the motion fields: vel.x holds a random unit value, accel holds the
    // start point, and vel.y and vel.z hold a lateral offset scaled by a radius drawn from the
    // accel range. The speed, times 0.001, gives the path rate.
    if (sp.m_MotionFlags.TestFlags(ParticleStageParms::MF_PATH))
    {
        p.m_vVel.x = ParticleRandom::Unit(rng);
        p.m_fPathRate = 0.001f * ParticleRandom::Range(rng, sp.m_fSpeedMin, sp.m_fSpeedMax);
        p.m_vAccel = p.m_vPos;
        const f32 radius = ParticleRandom::Range(rng, sp.m_fAccelMin, sp.m_fAccelMax);
        const Vector2 lateral = rng.MakeVector2();
        p.m_vVel.y = lateral.x * radius;
        p.m_vVel.z = lateral.y * radius;
    }
    else
    {
        if (!(inherit & InterStage::INHERIT_VELOCITY))
        {
            Vector3 u;
            // In a burst each spray azimuth lies inside its own slot: with a slot of 0.25, the
            // first falls in [0, 0.25) and the next in [0.25, 0.5).
            if (birth.bBursts)
            {
                u = rng.MakeVector3(sp.m_fSprayCosOuter, sp.m_fSprayCosInner,
                                    birth.fAzimuth + birth.fSlot * ParticleRandom::Unit(rng));
                birth.fAzimuth += birth.fSlot;
            }
            else
                u = rng.MakeVector3(sp.m_fSprayCosOuter, sp.m_fSprayCosInner);
            p.m_vVel = birth.mFrame.TransformVector(u) * ParticleRandom::Range(rng, sp.m_fSpeedMin, sp.m_fSpeedMax);
        }
        if (!(inherit & InterStage::INHERIT_ACCEL))
        {
            // Either flag stores a scalar acceleration in x alone.
            if (sp.m_MotionFlags.TestFlags(ParticleStageParms::MF_SCALAR_ACCEL | ParticleStageParms::MF_FLUTTER_ACCEL))
                p.m_vAccel = Vector3(ParticleRandom::Range(rng, sp.m_fAccelMin, sp.m_fAccelMax), 0.0f, 0.0f);
            else
            {
                const Vector3 d = birth.mFrame.TransformVector(rng.MakeVector3(sp.m_fFlutterCosOuter, sp.m_fFlutterCosInner));
                p.m_vAccel = d * ParticleRandom::Range(rng, sp.m_fAccelMin, sp.m_fAccelMax);
            }
        }
    }

    if (birth.pSpawn->m_bUpdateBounds)
    {
        // The first particle born since the context started its bounds sets the box to that point;
        // later ones widen it.
        if (!birth.pSpawn->m_bBoundsStarted)
            *birth.pBounds = AxisAlignedBoundingBox{p.m_vPos, p.m_vPos};
        else
            birth.pBounds->AddFast(p.m_vPos);
        birth.pSpawn->m_bBoundsStarted = 1;
    }

    // The texture cell, each index kept to its four bits.
    u32 column = sp.m_nCellColumn, row = sp.m_nCellRow;
    if (sp.m_RenderFlags.TestFlags(ParticleStageParms::RF_RANDOM_CELL))
    {
        column = ParticleRandom::Range(rng, 0u, sp.m_nCells);
        row = ParticleRandom::Range(rng, 0u, sp.m_nCells);
    }
    // Each index is masked to CELL_MASK before packing, so a larger stage value or random draw is
    // cut to its low bits.
    p.m_Flags |= (column & Particle::CELL_MASK) << Particle::CELL_COLUMN_SHIFT |
                 (row & Particle::CELL_MASK) << Particle::CELL_ROW_SHIFT;
    // Orient runs last because the stab anchor copies the position set above.
    Orient(sp, p, inherit, rng);
}

// The look flags are tested in a fixed order: line, stab, along velocity or normal, flap, mesh,
// and the rest. Only the first that matches chooses what is set.
void ParticleStage::Orient(const ParticleStageParms& sp, Particle& p, u32 inherit, RandomNumberGenerator& rng)
{
    const u32 look = sp.m_RenderFlags.m_dwFlags;
    const auto chooseMesh = [&] {
        if (inherit & InterStage::INHERIT_MESH)
            return;
        const int count = sp.m_anMeshes.Count();
        // A stage with no meshes gives kNoMesh, which RenderMesh skips.
        p.m_nMesh = count ? sp.m_anMeshes[int(ParticleRandom::Range(rng, 0u, u32(count)))] : Particle::kNoMesh;
    };
    const auto flap = [&] {
        // The flap phase starts at a random point of its cycle, which Flap folds into a swing.
        p.m_fRotation = ParticleRandom::Unit(rng);
        p.m_fSpin = ParticleRandom::Range(rng, sp.m_fFlapRateMin, sp.m_fFlapRateMax);
    };
    // A random vector, not normalised here; LineEnds scales it by the size.
    if (look & ParticleStageParms::RF_LINE)
        p.m_vDirection = rng.MakeVector3(-1.0f, 1.0f);
    else if (look & ParticleStageParms::RF_STAB)
        p.m_vAnchor = p.m_vPos;
    else if (look & (ParticleStageParms::RF_ALONG_VELOCITY | ParticleStageParms::RF_ALONG_NORMAL))
    {
        if (look & ParticleStageParms::RF_ALONG_NORMAL)
            p.m_nNormal = CompressedNormal::GetIndex(rng.MakeVector3(-1.0f, 1.0f));
        if (look & ParticleStageParms::RF_FLAP)
            flap();
        else if (look & ParticleStageParms::RF_MESH)
            chooseMesh();
        else
            p.m_fRotation = ParticleRandom::Range(rng, sp.m_fRotationMin, sp.m_fRotationMax);
    }
    else if (look & ParticleStageParms::RF_FLAP)
        flap();
    else if (look & ParticleStageParms::RF_MESH)
        chooseMesh();
    else
    {
        // Inherited rotation and spin are honoured only in this branch; the other branches draw
        // afresh or leave the values as they are.
        if (!(inherit & InterStage::INHERIT_ROTATION))
            p.m_fRotation = ParticleRandom::Range(rng, sp.m_fRotationMin, sp.m_fRotationMax);
        if (!(inherit & InterStage::INHERIT_SPIN))
            p.m_fSpin = ParticleRandom::Range(rng, sp.m_fSpinMin, sp.m_fSpinMax);
    }
}
