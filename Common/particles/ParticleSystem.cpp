/*
 * Runs a particle system from a parameter resource. It keeps a fixed pool of particles in one
 * array and one ParticleStage of run-time state for each parameter stage. Free particles (the
 * fetal list) and particles waiting to enter another stage (the seed list) are singly linked lists
 * threaded through each particle's m_nNext. CreateParticles sizes both arrays to the locked
 * parameters. Flush puts every particle on the fetal list and draws each stage's counts and timers
 * afresh. Start resets the clock and bounds, flushes, and pre-runs through PostAnimate. Spawn and
 * Render then go through the stages in order, Render only when the scene does not cull the
 * system's bounds.
 */
#include "Common/particles/ParticleSystem.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/Pose.h"
#include "Common/object/Name.h"
#include "Common/object/SceneBase.h"
#include "Common/particles/ParticleEmitter.h"
#include "Common/particles/ParticleRandom.h"
#include "Common/particles/ParticleSystemParms.h"
#include "Common/render/Transformer.h"
#include "Common/scene/VolumeBox.h"

VEK_DEFINE_CLASS(ParticleSystem, BaseController, CLASS_PARTICLE_SYSTEM, "ParticleSystemController")

RandomNumberGenerator ParticleSystem::sm_Rand(0);

namespace
{
// The level versions from which the controller record holds each part.
constexpr u16 kVersionInline = 14;   // parameters stored in the record
constexpr u16 kVersionHandle = 35;   // the parameters' name
constexpr u16 kVersionStopTime = 56; // the time left until the system stops itself
// The plane mask handed to Cull_VOP in Render.
constexpr u32 kAllPlanes = 63;

// A box of zero size at the origin, used as the bounds of a system that is new, started or given
// new parameters.
const AxisAlignedBoundingBox kOrigin{Vector3::Zero, Vector3::Zero};
}

// It starts finished, with no arrays and empty lists. FLT_MAX as the stop time and stopped time
// lies beyond any clock value.
ParticleSystem::ParticleSystem()
    : m_fSpare(0.0f), m_Bounds(kOrigin), m_Flags(PS_FINISHED), m_fTime(0.0f), m_fStopTime(FLT_MAX),
      m_fStoppedAt(FLT_MAX), m_nFetalHead(-1), m_nSeedHead(-1), m_nFetalCount(0), m_nSeedCount(0),
      m_paStages(nullptr), m_paParticles(nullptr), m_nParticleCount(0), m_nStageCount(0), m_fAlphaScale(1.0f)
{
}

ParticleSystem::~ParticleSystem()
{
    FreeArrays();
}

// Null when the handle is invalid, when the lock yields nothing, or when the locked resource is
// not a ParticleSystemParms.
const ParticleSystemParms* ParticleSystem::LockParms() const
{
    Resource* p = m_hParms.IsValid() ? m_hParms->Lock() : nullptr;
    return p && p->IsA(CLASSOF(ParticleSystemParms)) ? static_cast<const ParticleSystemParms*>(p) : nullptr;
}

// Returns the owner only when its dynamic class ID is exactly CLASS_PARTICLE_EMITTER. Any other
// owner, including a subclass, raises the assertion dialog and gives null.
ParticleEmitter* ParticleSystem::Emitter() const
{
    auto* emitter = dynamic_cast<ParticleEmitter*>(m_hOwner.Ptr());
    if (emitter && emitter->DynamicClass()->m_dwID == CLASS_PARTICLE_EMITTER)
        return emitter;
    AssertDialog("hPE->GetClassID () == CLASS_OBJECT_PARTICLEEMITTER", __FILE__, __LINE__);
    return nullptr;
}

// The list heads and counts are reset along with the arrays, so neither list can point into a
// freed pool.
void ParticleSystem::FreeArrays()
{
    delete[] m_paStages;
    delete[] m_paParticles;
    m_paStages = nullptr;
    m_paParticles = nullptr;
    m_nStageCount = m_nParticleCount = 0;
    m_nFetalHead = m_nSeedHead = -1;
    m_nFetalCount = m_nSeedCount = 0;
}

// The parameters and the arrays are released before the base controller is destroyed.
void ParticleSystem::Destroy()
{
    m_hParms.SetHandle(nullptr);
    FreeArrays();
    BaseController::Destroy();
}

void ParticleSystem::DestroyOwner()
{
    if (Handle<ControlledObject> owner = GetOwner(); owner.IsValid())
        owner->Destroy();
}

// When PS_DESTROY_OWNER is set, finishing also destroys the owning object.
void ParticleSystem::Finish()
{
    m_Flags.SetFlags(PS_FINISHED);
    if (m_Flags.TestFlags(PS_DESTROY_OWNER))
        DestroyOwner();
}

// ---------------------------------------------------------------------------------------------
// Record

void ParticleSystem::Serialize(Archive& ar)
{
    BaseController::Serialize(ar);
    const u16 v = ar.Version();
    // Records before version 14 hold nothing past the base controller. Records from 14 up to 34
    // hold inline parameters, which are skipped when loading and not written when saving.
    if (v < kVersionInline)
        return;
    if (v < kVersionHandle)
    {
        // Parameters stored in the record are read and dropped: the system has none.
        if (ar.IsLoading())
        {
            ParticleSystemParms inline_;
            inline_.SerializeSkip(ar);
            m_hParms.SetHandle(nullptr);
        }
        return;
    }
    // From version 35 the record holds the parameters' resource handle, and from version 56 the
    // time left before the system stops.
    m_hParms.SerializeInClassTree(ar, ParticleSystemParms::kClassID, true);
    if (v < kVersionStopTime)
        return;
    // Stored as the time left; read as the stop time itself.
    f32 fLeft = m_fStopTime - m_fTime;
    ar.Serialize(fLeft);
    if (ar.IsLoading())
        m_fStopTime = fLeft;
}

// Serializes the old object header (name, a flags word, a dropped u32, position and rotation) and
// then the controller record. Versions before 14 have none of it.
void ParticleSystem::SerializeSkip(Archive& ar, Name& name, Pose& pose)
{
    if (ar.Version() < kVersionInline)
        return;
    name.Serialize(ar);
    Flags16 objectFlags(0);
    objectFlags.Serialize(ar);
    u32 dropped = 0;
    ar.Serialize(dropped);
    pose.Pos.Serialize(ar);
    pose.Qrot.Serialize(ar);
    Serialize(ar);
}

// ---------------------------------------------------------------------------------------------
// Pool

void ParticleSystem::CreateParticles()
{
    // Each array is reallocated only when its count changes. The leading stage states and
    // particles are kept, up to the smaller of the old and new counts. A failed allocation, or
    // missing parameters, frees both arrays. The pool is capped at kMaxParticles.
    const ParticleSystemParms* parms = LockParms();
    if (!parms)
    {
        FreeArrays();
        return;
    }
    if (parms->m_nStages != m_nStageCount)
    {
        auto* stages = parms->m_nStages ? new (std::nothrow) ParticleStage[parms->m_nStages] : nullptr;
        if (parms->m_nStages && !stages)
        {
            FreeArrays();
            return;
        }
        for (int i = 0; i < parms->m_nStages && i < m_nStageCount; ++i)
            stages[i] = m_paStages[i];
        delete[] m_paStages;
        m_paStages = stages;
        m_nStageCount = parms->m_nStages;
    }
    const int pool = parms->m_nMaxParticles < ParticleSystemParms::kMaxParticles ? parms->m_nMaxParticles
                                                                                 : ParticleSystemParms::kMaxParticles;
    if (pool != m_nParticleCount)
    {
        // The trailing () value-initialises new particles beyond the copied ones.
        auto* particles = pool ? new (std::nothrow) Particle[pool]() : nullptr;
        if (pool && !particles)
        {
            FreeArrays();
            return;
        }
        if (m_paParticles && particles)
            std::memcpy(static_cast<void*>(particles), m_paParticles,
                        sizeof(Particle) * size_t(pool < m_nParticleCount ? pool : m_nParticleCount));
        delete[] m_paParticles;
        m_paParticles = particles;
        m_nParticleCount = pool;
    }
}

// Marks the system empty and links every particle onto the fetal list in index order; a pool of 3,
// for example, gives 0 -> 1 -> 2 -> kNone. Each stage then draws its burst count, emission gap and
// burst gap, and its timers start at the current clock.
void ParticleSystem::Flush()
{
    CreateParticles();
    m_Flags.SetFlags(PS_EMPTY);
    m_nFetalHead = m_nSeedHead = -1;
    m_nFetalCount = m_nSeedCount = 0;
    const ParticleSystemParms* parms = LockParms();
    if (!parms || !m_paParticles)
        return;
    for (int k = 0; k < m_nParticleCount; ++k)
    {
        m_paParticles[k].m_Flags = Particle::FREE;
        m_paParticles[k].m_nNext = s16(k + 1 < m_nParticleCount ? k + 1 : Particle::kNone);
    }
    m_nFetalHead = 0;
    m_nFetalCount = u16(m_nParticleCount);
    // The loop is bounded by both counts, so a stage array that failed to match the parameters is
    // never overrun.
    for (int i = 0; i < m_nStageCount && i < parms->m_nStages; ++i)
    {
        const ParticleStageParms& sp = parms->m_paStages[i];
        ParticleStage& stage = m_paStages[i];
        stage.m_nBurstCount = u16(ParticleRandom::Range(sm_Rand, u32(sp.m_nBurstMin), u32(sp.m_nBurstMax)));
        stage.m_fLastEmit = m_fTime;
        stage.m_fEmitGap = ParticleRandom::Range(sm_Rand, sp.m_fEmitGapMin, sp.m_fEmitGapMax);
        stage.m_fBurstArmed = m_fTime;
        stage.m_fBurstGap = ParticleRandom::Range(sm_Rand, sp.m_fBurstGapMin, sp.m_fBurstGapMax);
        stage.m_nAlive = stage.m_nSpent = 0;
    }
}

// Pops the head of the fetal list, or returns -1 when the list is empty.
int ParticleSystem::GetNextFetal()
{
    if (m_nFetalHead < 0)
        return -1;
    const int index = m_nFetalHead;
    m_nFetalHead = m_paParticles[index].m_nNext;
    --m_nFetalCount;
    return index;
}

// Unlinks and returns the first seed bound for the given stage, patching either the head or its
// predecessor's link; -1 when there is none.
int ParticleSystem::GetNextSeed(int stage)
{
    int previous = -1;
    int index = m_nSeedHead;
    // The walk is bounded by the pool: a list never holds more.
    for (int steps = 0; index >= 0 && steps < m_nParticleCount; ++steps)
    {
        Particle& p = m_paParticles[index];
        if (p.Stage() == stage)
        {
            if (previous < 0)
                m_nSeedHead = p.m_nNext;
            else
                m_paParticles[previous].m_nNext = p.m_nNext;
            --m_nSeedCount;
            return index;
        }
        previous = index;
        index = p.m_nNext;
    }
    return -1;
}

// Both Return functions push at the head and overwrite m_nNext, so the particle must not be on
// either list already.
void ParticleSystem::ReturnFetal(int index)
{
    m_paParticles[index].m_nNext = s16(m_nFetalHead);
    m_nFetalHead = index;
    ++m_nFetalCount;
}

void ParticleSystem::ReturnSeed(int index)
{
    m_paParticles[index].m_nNext = s16(m_nSeedHead);
    m_nSeedHead = index;
    ++m_nSeedCount;
}

// Takes a free particle and copies the parent's state into it. When none is free, the parent
// itself at selfIndex becomes the seed. Returns true only when the parent was reused; with no free
// particle and selfIndex < 0, nothing is added and it returns false.
bool ParticleSystem::AddSeed(Particle& parent, int selfIndex, int targetStage, const InterStage& record)
{
    int index = GetNextFetal();
    const bool bSelf = index < 0;
    if (!bSelf)
    {
        Particle& seed = m_paParticles[index];
        seed.m_fLife = parent.m_fLife;
        seed.m_fSize = parent.m_fSize;
        seed.m_vPos = parent.m_vPos;
        seed.m_vVel = parent.m_vVel;
        seed.m_vAccel = parent.m_vAccel;
        seed.m_fRotation = parent.m_fRotation;
        seed.m_fSpin = parent.m_fSpin;
        seed.m_nMesh = parent.m_nMesh;
    }
    else if (selfIndex < 0)
        return false;
    else
        index = selfIndex;
    Particle& seed = m_paParticles[index];
    // The stage bits are replaced by the target stage, shifted by STAGE_SHIFT and masked so that a
    // stage too large for the field loses its high bits. FREE is cleared, SEED is set, and the
    // record's inherit bits are added.
    seed.m_Flags = (seed.m_Flags & ~u32(Particle::STAGE_BITS | Particle::FREE)) |
                   (u32(targetStage) << Particle::STAGE_SHIFT & Particle::STAGE_BITS) | Particle::SEED |
                   (record.m_Flags.m_dwFlags & InterStage::INHERIT_MASK);
    ReturnSeed(index);
    return bSelf;
}

// ---------------------------------------------------------------------------------------------
// Running

void ParticleSystem::SetParms(const ResourceHandle& h)
{
    // The same handle changes nothing. A new handle frees the arrays, so the next Flush rebuilds
    // them for the new parameters, and it resets the clock, bounds and flags.
    if (h == m_hParms)
        return;
    FreeArrays();
    m_hParms = h;
    m_fStoppedAt = FLT_MAX;
    m_fTime = 0.0f;
    m_Bounds = kOrigin;
    m_Flags.SetFlags(PS_FINISHED);
    m_Flags.ClearFlags(PS_STOP_REQUESTED);
}

// The system is reset and flushed before PS_IDLE is cleared, then pre-run when parameters are
// present.
void ParticleSystem::Start()
{
    m_fStoppedAt = FLT_MAX;
    m_fTime = 0.0f;
    m_Bounds = kOrigin;
    m_Flags.SetFlags(PS_FINISHED);
    m_Flags.ClearFlags(PS_STOP_REQUESTED);
    Flush();
    m_Flags.ClearFlags(PS_IDLE);
    const ParticleSystemParms* parms = LockParms();
    if (!parms)
        return;
    // As if the system had run for its pre-run lifetimes of its longest life.
    const f32 fRate = f32(parms->m_nPreRunRate);
    const f32 fUpdates = parms->LongestLife() * fRate * f32(parms->m_nPreRunLifetimes);
    // For example, a pre-run rate of 30, a longest life of 2 and 3 lifetimes give 180 updates of
    // 1/30 s each. Fewer than 1 gives none, so a rate of 0 never reaches 1/fRate. More than
    // kMaxPreRunUpdates is capped there and reported.
    int nUpdates = fUpdates >= 1.0f ? kMaxPreRunUpdates : 0;
    if (fUpdates > f32(kMaxPreRunUpdates))
        ErrorDialog("Particle pre-run too long: cut to 3600 updates", __FILE__, __LINE__);
    else if (fUpdates >= 1.0f)
        nUpdates = int(fUpdates);
    const Handle<BaseController> self(this); // the pre-run may finish the system and its emitter
    // IsDestroyed is checked before each step, so the pre-run stops as soon as an update destroys
    // the system.
    for (int n = 0; n < nUpdates && !IsDestroyed(); ++n)
        PostAnimate(1.0f / fRate);
}

// Returns the number of particles born across all stages. A system with no pool yet is flushed
// first, which builds its arrays.
int ParticleSystem::Spawn(AxisAlignedBoundingBox& bounds, ParticleStage::SpawnContext& context)
{
    if (!m_paParticles)
        Flush();
    int born = 0;
    for (int i = 0; i < m_nStageCount; ++i)
        born += m_paStages[i].Spawn(*this, i, bounds, context);
    return born;
}

void ParticleSystem::Render()
{
    const ParticleSystemParms* parms = LockParms();
    // Nothing is drawn without parameters, without a pool, or while the system is marked empty,
    // nor when there is no scene or Cull_VOP returns true for the system's bounds.
    if (!parms || !m_paParticles || m_Flags.TestFlags(PS_EMPTY))
        return;
    const auto* owner = dynamic_cast<BaseObject*>(m_hOwner.Ptr());
    Handle<SceneBase> scene = owner ? owner->GetScene() : Handle<SceneBase>();
    unsigned long cullFlags = 0;
    if (scene.IsNull() || scene->Cull_VOP(owner->SceneRootID(), m_Bounds, &cullFlags, true, kAllPlanes))
        return;
    Transformer::SetModelPos(nullptr, false, false, false);
    for (int i = 0; i < m_nStageCount && i < parms->m_nStages; ++i)
        m_paStages[i].Render(*this, i, cullFlags);
}
