#pragma once
// ParticleSystem (controller class 2026): one particle system run by the particle emitter that
// carries it. It owns a fixed pool of particles sized by its parameters and one ParticleStage
// per stage; particles move between the free pool, the list of seeds waiting to be born into a
// stage, and the live set. The emitter gives it its parameters, starts and stops it and draws it;
// the system updates in the emitter's controller chain, after the emitter's own update.
//
// Every draw of all particle work (systems, stages, emission shapes, the emitters' force strength)
// comes from the one generator sm_Rand, so particle results depend on the order of all particle
// work in a frame, and a run with fixed steps repeats them exactly.

#include <cfloat>

#include "Common/base/Array.h"
#include "Common/math/Bounds.h"
#include "Common/object/BaseController.h"
#include "Common/particles/FlockGrid.h"
#include "Common/particles/Particle.h"
#include "Common/particles/ParticleStage.h"
#include "Common/resource/Resource.h"

class Name;
class ParticleEmitter;
class ParticleStageParms;
class ParticleSystemParms;
class Plane;
class Pose;
class VolumeBox;
struct InterStage;

// A volume box's running data kept by a system; nothing fills the list yet.
struct VolumeBoxAccumData
{
    Handle<VolumeBox> m_hBox;
};

class ParticleSystem : public BaseController
{
    VEK_DECLARE_CLASS(ParticleSystem)

public:
    // m_Flags.
    enum : u32
    {
        PS_EMPTY = 0x1,           // no live particle
        PS_IDLE = 0x2,            // not running
        PS_DESTROY_OWNER = 0x4,   // the emitter goes when the system has finished
        PS_STOP_REQUESTED = 0x8,  // the next update begins the fade-out
        PS_FINISHED = PS_EMPTY | PS_IDLE,
    };
    // The longest pre-run Start runs, in updates: a longer one asked by the parameters (its
    // lifetimes times its rate times the longest life) is cut to this, reported, so that starting
    // a system cannot hold the program up for long.
    static constexpr int kMaxPreRunUpdates = 3600;

    ParticleSystem();
    ~ParticleSystem() override;

    // The controller record: the base record, then by level version nothing (below 14), inline
    // parameters read and dropped (14-34) or the parameters' name (35 on) and, from 56, the time
    // left until the system stops itself (read into the stop time as it stands).
    void Serialize(Archive& ar) override;
    // An old level's bare particle-system object (below version 36): from version 14 its name,
    // two dropped words and its pose, then the controller record.
    void SerializeSkip(Archive& ar, Name& name, Pose& pose);
    // Lets the parameters and the arrays go, then leaves the owner.
    void Destroy() override;
    // One update of the system (dt: the micro-step): the clock, stopping and fading out, the
    // stages' wandering directions, the motion, collisions, ageing and death of every live
    // particle, the seeding triggers, every stage's emission and the particles' world bounds.
    void PostAnimate(float dt) override;

    // Starts or restarts: the clock at 0, the pool rebuilt, every stage re-armed, then the
    // parameters' pre-run.
    void Start();
    // Asks for a stop: the next update begins the fade-out.
    void Stop() { m_Flags.SetFlags(PS_STOP_REQUESTED); }
    // Rebuilds the pool (every particle free) and re-arms every stage.
    void Flush();
    // Sizes the stage and particle arrays to the parameters, keeping what fits; frees both without
    // parameters.
    void CreateParticles();
    // New parameters (nothing happens for the ones held): the arrays go, the system becomes idle
    // and empty at clock 0; the next flush rebuilds them.
    void SetParms(const ResourceHandle& h);
    const ResourceHandle& Parms() const { return m_hParms; }
    // The loaded parameters, or null.
    const ParticleSystemParms* LockParms() const;
    // Every stage emits (the pool rebuilt first when there is none); the number of particles born.
    int Spawn(AxisAlignedBoundingBox& bounds, ParticleStage::SpawnContext& context);
    // Draws the system when its bounds are seen: each stage in turn, in world space.
    void Render();

    // The pool's lists. The next free particle taken out of the pool, or -1.
    int GetNextFetal();
    // The newest seed waiting for stage, taken out of the seed list (still marked a seed), or -1.
    int GetNextSeed(int stage);
    // Makes a seed for the target stage from a free particle, which takes the parent's values; when
    // none is free, from the parent itself if selfIndex names it. True only in that last case.
    bool AddSeed(Particle& parent, int selfIndex, int targetStage, const InterStage& record);
    // Puts a particle taken by GetNextFetal or GetNextSeed back at the head of its list.
    void ReturnFetal(int index);
    void ReturnSeed(int index);

    // The particle dies: stages seeded at the end of its life get their seeds (the particle
    // itself becomes the seed, at most once, when the pool has none free), then it goes back to
    // the free pool, or is spent in a one-shot stage.
    void KillParticle(ParticleStage& stage, const ParticleStageParms* sp, Particle& particle, int index);
    // Whether the step from start hits what the stage collides with: the scene (geometry, and
    // objects when asked) and the ground plane when given. A hit stops just short of the surface.
    bool Collide(const ParticleStageParms* sp, const Vector3& start, const Vector3& step, Vector3& hitPos,
                 Vector3& hitNormal, const Plane* ground);

    // One stage's sums for flocking, taken before the particles of an update move.
    struct FlockAverage
    {
        Vector3 m_vPosSum;
        Vector3 m_vVelSum;
        s32 m_nCount;
    };
    // What the flocking stages of one update share: the weights of the first flocking stage,
    // every stage's sums, and where their particles are for the avoidance.
    struct FlockContext
    {
        f32 m_fCentreWeight = 0.0f;
        f32 m_fMatchWeight = 0.0f;
        f32 m_fBoundsPush = 0.0f;
        f32 m_fAvoidScale = 0.0f; // the avoidance radius in sizes of the neighbour
        FlockAverage m_aAverage[Particle::kStages];
        u32 m_dwStages = 0;       // bit i: stage i flocks
        FlockGrid m_Neighbours;   // the flocking stages' particles; a stage it does not cover scans the pool
    };
    // Sums the live particles of the stage, a flocking one.
    void FlockAvgPosVel(FlockContext& context, int stage) const;
    // Bins the flocking stages' particles for the avoidance, before any of them moves.
    void FlockBinAvoiders(FlockContext& context) const;
    // The steering terms of a flocking particle: towards the others' centre, towards their mean
    // velocity, away from neighbours closer than their avoidance radius, back into the emitter's
    // world-aligned box.
    Vector3 FlockCenterAttract(const FlockContext& context, const Particle& p) const;
    Vector3 FlockVelMatch(const FlockContext& context, const Particle& p) const;
    Vector3 FlockCollisionAvoid(const FlockContext& context, const Particle& p) const;
    Vector3 FlockBoundsLimit(const FlockContext& context, const Particle& p) const;

    // The particle's age as a fraction of its life, at most 1 (a particle without life is at its
    // end).
    f32 AgeFraction(const Particle& p) const;

    bool IsFinished() const { return m_Flags.TestFlags(PS_FINISHED) == PS_FINISHED; }
    // The owner when it is a particle emitter, else null (reported).
    ParticleEmitter* Emitter() const;

    ResourceHandle m_hParms;
    f32 m_fSpare;                  // the emitter's Init keeps a float here; nothing reads it
    AxisAlignedBoundingBox m_Bounds; // the live particles' world bounds, grown by their size
    Flags m_Flags;
    f32 m_fTime;                   // the system's clock
    f32 m_fStopTime;               // the system stops itself once its clock passes this
    f32 m_fStoppedAt;              // the clock when the last stop took effect; FLT_MAX running
    s32 m_nFetalHead;              // the first free particle, -1 none
    s32 m_nSeedHead;               // the newest seed, -1 none
    u16 m_nFetalCount;
    u16 m_nSeedCount;
    ParticleStage* m_paStages;     // m_nStageCount; owned
    Particle* m_paParticles;       // the pool, m_nParticleCount; owned
    s32 m_nParticleCount;
    s32 m_nStageCount;
    f32 m_fAlphaScale;             // the emitter's intensity, for the colours
    ReAllocArray<VolumeBoxAccumData> m_aVolumeBoxData;

    static RandomNumberGenerator sm_Rand;
    // The avoidance scans the whole pool instead of asking the grid: the search the grid must agree
    // with to the bit, for the tests and the benchmarks.
    static bool sm_bAvoidByScan;

private:
    // What one update works with.
    struct Update;
    // The clock, the stop and the fade-out; false when the update ends there.
    bool BeginUpdate(float dt, Update& u);
    // The stages' flutter and aim directions, and the flocking stages' sums and grid.
    void TurnStages(Update& u);
    // The pass over the pool: what lives and dies, where it moves, how large it is, what it seeds.
    void PassParticles(Update& u);
    // One live particle's update; false when it died.
    bool UpdateParticle(Update& u, Particle& p, int index);
    // The displacement of a moving particle this update; false when it died (leaving its volume,
    // or at the end of its path).
    bool Displacement(Update& u, Particle& p, int index, Vector3& step);
    bool PathDisplacement(Update& u, Particle& p, int index, Vector3& step);
    // The step taken, with the collision response when it hits.
    void Move(Update& u, Particle& p, const Vector3& step);
    // The seeding triggers that fire while the particle lives: its age window and its speed.
    void LiveTriggers(const ParticleStageParms& sp, Particle& p);
    // Offers the particle to each target stage whose record has the trigger and passes its draw.
    void SeedOnTrigger(const ParticleStageParms& sp, Particle& p, u32 trigger);
    // Emission, the bounds' growth and the empty flag.
    void EndUpdate(Update& u);
    void FreeArrays();
    // Destroys the owner (when the system was asked to).
    void DestroyOwner();
    // The system is idle and empty; it destroys its owner when it was to do so once finished (a
    // fade-out that ended, or parameters it cannot have).
    void Finish();
};
