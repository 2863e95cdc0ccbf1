// The particle update: motion, ageing and death with the seeds it leaves, the seeding triggers,
// path particles, the volume a stage is kept in, collisions with their responses, frozen
// particles and the bounds; and flocking.
#include <cmath>

#include "tests/Common/particles/ParticleTestSupport.h"

namespace
{
using namespace ParticleTest;
using SP = ParticleStageParms;

class UpdateTest : public Fixture
{
protected:
    // A started system of seeded-only stages (nothing is born unless seeded) on an emitter at the
    // origin whose volume is a box of half extents 100.
    Handle<ParticleSystem> MakeSystem(int stages = 1, u16 pool = 8)
    {
        m_hParms = MemoryParms("update.prt", stages, pool);
        for (int i = 0; i < stages; ++i)
        {
            Stage(i).m_MotionFlags.m_dwFlags = SP::MF_SEEDED_ONLY;
            Stage(i).m_fLifeMin = Stage(i).m_fLifeMax = 100.0f;
            Stage(i).m_fAimPeriod = 1000.0f; // the aim draws only at the first update
        }
        m_pEmitter = &MakeEmitter(Vector3::Zero, Vector3(1, 1, 1));
        Handle<ParticleSystem> system = AddSystem(*m_pEmitter, m_hParms);
        system->Start();
        return system;
    }
    SP& Stage(int i) { return StageOf(m_hParms, i); }
    // Stage i seeds stage j on the trigger with certainty.
    void Seeds(int i, int j, u32 trigger)
    {
        InterStage& record = Stage(i).m_aInterStage[j];
        record.m_Flags.m_dwFlags = trigger;
        record.m_fProbability = 1.0f;
    }
    static int AliveIn(const ParticleSystem& system, int stage)
    {
        int n = 0;
        for (const Particle* p : Alive(system))
            n += p->Stage() == stage;
        return n;
    }

    ResourceHandle m_hParms;
    ParticleEmitter* m_pEmitter = nullptr;
};

}

// One update of half a second from (8, 0, 0) with the acceleration (0, 0, 2) (its x, 4, the
// scalar of the scalar kinds): the velocity each motion gives and the step it takes.
TEST_F(UpdateTest, TheMotionOfAnUpdate)
{
    const f32 g = -ParticleSystemParms::kGravity * 0.5f;
    const struct
    {
        const char* what;
        u32 motion;
        f32 damping;
        Vector3 from, accel, velocity;
    } cases[] = {
        {"its acceleration", 0, 1.0f, {8, 0, 0}, {0, 0, 2}, {8, 0, 1}},
        {"and gravity", SP::MF_GRAVITY, 1.0f, {8, 0, 0}, {0, 0, 2}, {8, 0, 1 + g}},
        {"damped", 0, 0.5f, {8, 0, 0}, {0, 0, 2}, {4, 0, 0.5f}},
        {"along its velocity", SP::MF_SCALAR_ACCEL, 1.0f, {8, 0, 0}, {4, 0, 0}, {10, 0, 0}},
        {"along the flutter direction (up)", SP::MF_FLUTTER_ACCEL, 1.0f, {8, 0, 0}, {4, 0, 0}, {8, 0, 2}},
        {"raised to the lowest speed", SP::MF_SPEED_LIMIT, 1.0f, {6, 0, 0}, {0, 0, 0}, {10, 0, 0}},
        {"cut to the highest", SP::MF_SPEED_LIMIT, 1.0f, {0, 30, 0}, {0, 0, 0}, {0, 20, 0}},
        {"at rest under a speed limit", SP::MF_SPEED_LIMIT, 1.0f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        Handle<ParticleSystem> system = MakeSystem();
        Stage(0).m_MotionFlags.m_dwFlags |= c.motion;
        Stage(0).m_fDamping = c.damping;
        Stage(0).m_fSpeedLimitMin = 10.0f;
        Stage(0).m_fSpeedLimitMax = 20.0f;
        Particle& p = Place(*system, 0, Vector3(1, 1, 1), c.from);
        p.m_vAccel = c.accel;
        system->PostAnimate(0.5f);
        EXPECT_FLOAT_EQ(p.m_vVel.x, c.velocity.x) << c.what;
        EXPECT_FLOAT_EQ(p.m_vVel.y, c.velocity.y) << c.what;
        EXPECT_FLOAT_EQ(p.m_vVel.z, c.velocity.z) << c.what;
        EXPECT_FLOAT_EQ(p.m_vPos.x, 1.0f + 0.5f * c.velocity.x) << c.what;
        EXPECT_FLOAT_EQ(p.m_vPos.z, 1.0f + 0.5f * c.velocity.z) << c.what;
        m_pEmitter->Destroy();
    }
}

// A particle dies in the first update whose clock passes its birth plus its life: back to the
// free pool, or spent in a one-shot stage (the system ends once every particle is spent). An
// immortal one does not die of age.
TEST_F(UpdateTest, ParticlesDieOfAge)
{
    Handle<ParticleSystem> system = MakeSystem(1, 2);
    Place(*system, 0, Vector3::Zero).m_fLife = 1.0f;
    system->PostAnimate(0.5f);
    system->PostAnimate(0.5f);
    EXPECT_EQ(Alive(*system).size(), 1u) << "at its birth plus its life it still lives";
    system->PostAnimate(0.25f);
    EXPECT_TRUE(Alive(*system).empty());
    EXPECT_EQ(system->m_nFetalCount, 2);
    EXPECT_EQ(system->m_paStages[0].m_nAlive, 0);
    EXPECT_TRUE(system->m_Flags.TestFlags(ParticleSystem::PS_EMPTY));

    Stage(0).m_MotionFlags.SetFlags(SP::MF_IMMORTAL);
    Place(*system, 0, Vector3::Zero).m_fLife = 0.0f;
    system->PostAnimate(5.0f);
    EXPECT_EQ(Alive(*system).size(), 1u);

    Stage(0).m_MotionFlags.m_dwFlags = SP::MF_SEEDED_ONLY | SP::MF_ONE_SHOT;
    Place(*system, 0, Vector3::Zero).m_fLife = 0.0f;
    system->m_Flags.SetFlags(ParticleSystem::PS_DESTROY_OWNER);
    system->PostAnimate(0.5f);
    EXPECT_EQ(system->m_paStages[0].m_nSpent, 2);
    EXPECT_EQ(system->m_nFetalCount, 0);
    EXPECT_FALSE(m_pEmitter->IsDestroyed()) << "found spent only at the next update";
    system->PostAnimate(0.5f);
    EXPECT_TRUE(m_pEmitter->IsDestroyed());
}

// At death a particle seeds the stages whose age window reaches its end (past 0.999): from a
// free particle, or when none is free from the particle itself, which then serves one stage.
TEST_F(UpdateTest, ADyingParticleSeedsTheStagesOfTheEndOfItsLife)
{
    Handle<ParticleSystem> system = MakeSystem(3, 2);
    for (int j : {1, 2})
    {
        Seeds(0, j, InterStage::AGE_TRIGGER);
        Stage(0).m_aInterStage[j].m_fAgeMin = 1.0f;
        Stage(0).m_aInterStage[j].m_fAgeMax = 1.0f;
    }
    Particle& parent = Place(*system, 0, Vector3(5, 0, 0));
    system->KillParticle(system->m_paStages[0], &Stage(0), parent, int(&parent - system->m_paParticles));
    EXPECT_EQ(system->m_nSeedCount, 2) << "a free particle for stage 1, the parent itself for stage 2";
    EXPECT_EQ(system->m_nFetalCount, 0);
    EXPECT_EQ(system->m_paStages[0].m_nAlive, 0);

    // The pool empty, two stages seeding: only the first gets the parent.
    Handle<ParticleSystem> full = MakeSystem(3, 1);
    for (int j : {1, 2})
    {
        Seeds(0, j, InterStage::AGE_TRIGGER);
        Stage(0).m_aInterStage[j].m_fAgeMax = 2.0f;
    }
    Particle& only = Place(*full, 0, Vector3::Zero);
    full->KillParticle(full->m_paStages[0], &Stage(0), only, 0);
    EXPECT_EQ(full->m_nSeedCount, 1);
    EXPECT_EQ(only.Stage(), 1);
    // A window ending before the end of life seeds nothing at death.
    Handle<ParticleSystem> early = MakeSystem(2, 2);
    Seeds(0, 1, InterStage::AGE_TRIGGER);
    Stage(0).m_aInterStage[1].m_fAgeMax = 0.999f;
    Particle& young = Place(*early, 0, Vector3::Zero);
    early->KillParticle(early->m_paStages[0], &Stage(0), young, int(&young - early->m_paParticles));
    EXPECT_EQ(early->m_nSeedCount, 0);
    EXPECT_EQ(early->m_nFetalCount, 2);
}

// An age window seeds in every update whose age fraction lies in it, ends included; a speed
// window while the speed lies outside it. A record of probability 0 draws nothing.
TEST_F(UpdateTest, WindowsSeedAtARateWhileTheyHold)
{
    Handle<ParticleSystem> system = MakeSystem(2, 16);
    Seeds(0, 1, InterStage::AGE_TRIGGER);
    Stage(0).m_aInterStage[1].m_fAgeMin = 0.25f;
    Stage(0).m_aInterStage[1].m_fAgeMax = 0.375f;
    Stage(1).m_MotionFlags.SetFlags(SP::MF_IMMORTAL);
    Place(*system, 0, Vector3::Zero).m_fLife = 1.0f;
    std::vector<int> born;
    for (int i = 0; i < 5; ++i)
    {
        system->PostAnimate(0.125f);
        born.push_back(AliveIn(*system, 1));
    }
    EXPECT_EQ(born, (std::vector<int>{0, 1, 2, 2, 2})) << "seeded at ages 0.25 and 0.375";

    Handle<ParticleSystem> fast = MakeSystem(2, 16);
    Seeds(0, 1, InterStage::SPEED_TRIGGER);
    Stage(0).m_aInterStage[1].m_fSpeedMin = 10.0f;
    Stage(0).m_aInterStage[1].m_fSpeedMax = 20.0f;
    Stage(1).m_MotionFlags.SetFlags(SP::MF_IMMORTAL);
    Particle& p = Place(*fast, 0, Vector3::Zero, Vector3(15, 0, 0));
    fast->PostAnimate(0.125f);
    EXPECT_EQ(AliveIn(*fast, 1), 0) << "inside the window";
    p.m_vVel = Vector3(0, 25, 0);
    fast->PostAnimate(0.125f);
    EXPECT_EQ(AliveIn(*fast, 1), 1);

    Handle<ParticleSystem> never = MakeSystem(2, 16);
    Seeds(0, 1, InterStage::AGE_TRIGGER);
    Stage(0).m_aInterStage[1].m_fAgeMax = 1.0f;
    Stage(0).m_aInterStage[1].m_fProbability = 0.0f;
    Place(*never, 0, Vector3::Zero);
    never->PostAnimate(0.125f);
    const u32 state = ParticleSystem::sm_Rand.m_dwState;
    never->PostAnimate(0.125f);
    EXPECT_EQ(ParticleSystem::sm_Rand.m_dwState, state);
    EXPECT_EQ(AliveIn(*never, 1), 0);
}

// A path particle runs from its start to the world's origin; past the end it seeds the stages of
// its collision records and dies.
TEST_F(UpdateTest, APathEndsAtTheOriginAndSeedsThere)
{
    Handle<ParticleSystem> system = MakeSystem(2, 4);
    Stage(0).m_MotionFlags.SetFlags(SP::MF_PATH);
    Stage(0).m_fGrowIn = Stage(0).m_fShrinkOut = 0.5f;
    Seeds(0, 1, InterStage::COLLISION_TRIGGER);
    Stage(1).m_MotionFlags.SetFlags(SP::MF_IMMORTAL);
    Particle& p = Place(*system, 0, Vector3::Zero, Vector3(-0.25f, 30.0f, -40.0f));
    p.m_vAccel = Vector3(100, 50, 20); // the start
    p.m_fPathRate = 0.25f;
    system->PostAnimate(0.1f);
    EXPECT_EQ(p.m_vPos, Vector3(100, 50, 20)) << "at t = 0, without its lateral offset";
    system->PostAnimate(0.1f);
    EXPECT_GT((p.m_vPos - Vector3(100, 50, 20)).Length(), 1.0f);
    system->PostAnimate(0.1f);
    system->PostAnimate(0.1f);
    system->PostAnimate(0.1f);
    EXPECT_EQ(p.m_vVel.x, 1.0f);
    EXPECT_EQ(p.m_vPos, Vector3::Zero) << "at t = 1, its offset shrunk out";
    EXPECT_EQ(AliveIn(*system, 1), 0);
    system->PostAnimate(0.1f);
    EXPECT_EQ(AliveIn(*system, 0), 0);
    EXPECT_EQ(AliveIn(*system, 1), 1);
}

// A stage kept in the emitter's volume loses the particles outside it, immortal or not; an
// emitter that is not a volume keeps none.
TEST_F(UpdateTest, AStageKeptInItsVolumeLosesWhatLeavesIt)
{
    Handle<ParticleSystem> system = MakeSystem(1, 4);
    Stage(0).m_MotionFlags.SetFlags(SP::MF_KEEP_IN_VOLUME | SP::MF_IMMORTAL);
    Place(*system, 0, Vector3(50, 0, 0));
    Place(*system, 0, Vector3(150, 0, 0));
    system->PostAnimate(0.1f);
    ASSERT_EQ(Alive(*system).size(), 1u);
    EXPECT_EQ(Alive(*system)[0]->m_vPos.x, 50.0f);
    m_pEmitter->m_vSize = Vector3(1, 1, 0);
    system->PostAnimate(0.1f);
    EXPECT_TRUE(Alive(*system).empty());
}

// Particles collide only once older than 0.01 s: with steps of 0.004 s the third update after
// birth is the first tested. The ground plane lies across the emitter's z axis, through its
// origin; a hit stops 0.999 of the way.
TEST_F(UpdateTest, YoungParticlesMoveWithoutCollisionTests)
{
    Handle<ParticleSystem> system = MakeSystem();
    Stage(0).m_MotionFlags.SetFlags(SP::MF_COLLIDE | SP::MF_COLLIDE_GROUND);
    Stage(0).m_fBounce = 0.5f;
    Particle& p = Place(*system, 0, Vector3(0, 0, 1.1f), Vector3(0, 0, -100));
    system->PostAnimate(0.004f);
    system->PostAnimate(0.004f);
    EXPECT_FLOAT_EQ(p.m_vPos.z, 0.3f);
    system->PostAnimate(0.004f);
    EXPECT_NEAR(p.m_vPos.z, 0.3f * 0.001f, 1e-6f);
    EXPECT_FLOAT_EQ(p.m_vVel.z, -50.0f) << "no response asked: the velocity keeps its way";

    // A step ending on the plane hits it.
    Vector3 hit, normal;
    const Plane ground(0, 0, 1, 0);
    EXPECT_TRUE(system->Collide(&Stage(0), Vector3(0, 0, 2), Vector3(0, 0, -2), hit, normal, &ground));
    EXPECT_FLOAT_EQ(hit.z, 2.0f - 2.0f * 0.999f);
    EXPECT_EQ(normal, Vector3(0, 0, 1));
    EXPECT_FALSE(system->Collide(&Stage(0), Vector3(0, 0, 2), Vector3(5, 0, 0), hit, normal, &ground))
        << "parallel to the plane";
}

// Against the scene's objects (a floor at z = 0): each response as the motion flags ask, then
// the bounce; a sticking particle freezes; a collision seeds the collision records' stages and
// shortens the life by its factor.
TEST_F(UpdateTest, CollisionResponses)
{
    const struct
    {
        const char* what;
        u32 motion;
        Vector3 velocity;
    } cases[] = {
        {"reflected", SP::MF_REFLECT, {15, 0, 20}},
        {"deflected along the normal", SP::MF_DEFLECT, {0, 0, 25}},
        {"both: unchanged", SP::MF_REFLECT | SP::MF_DEFLECT, {15, 0, -20}},
        {"neither: unchanged", 0, {15, 0, -20}},
    };
    Handle<Floor> floor = BaseObject::Construct<Floor>();
    floor->AddToScene(m_world.m_hScene, 0);
    for (const auto& c : cases)
    {
        Handle<ParticleSystem> system = MakeSystem();
        Stage(0).m_MotionFlags.SetFlags(SP::MF_COLLIDE | SP::MF_COLLIDE_OBJECTS | c.motion);
        Stage(0).m_fBounce = 0.5f;
        Particle& p = Place(*system, 0, Vector3(0, 0, 10), Vector3(30, 0, -40));
        p.m_fBirth = -1.0f;
        system->PostAnimate(0.5f);
        EXPECT_NEAR(p.m_vPos.x, 15.0f * 0.4995f, 1e-4f) << c.what;
        EXPECT_NEAR(p.m_vPos.z, 0.01f, 1e-4f) << c.what;
        EXPECT_EQ(p.m_vVel, c.velocity) << c.what;
        m_pEmitter->Destroy();
    }

    Handle<ParticleSystem> system = MakeSystem(2, 4);
    Stage(0).m_MotionFlags.SetFlags(SP::MF_COLLIDE | SP::MF_COLLIDE_OBJECTS | SP::MF_STICK);
    Stage(0).m_fCollideLife = 0.0f;
    Seeds(0, 1, InterStage::COLLISION_TRIGGER);
    Stage(1).m_MotionFlags.SetFlags(SP::MF_IMMORTAL);
    Particle& p = Place(*system, 0, Vector3(0, 0, 10), Vector3(30, 0, -40));
    p.m_fBirth = -1.0f;
    system->PostAnimate(0.5f);
    EXPECT_TRUE(p.m_Flags & Particle::FROZEN);
    EXPECT_EQ(p.m_fLife, 0.0f);
    EXPECT_EQ(AliveIn(*system, 1), 1) << "seeded at the collision";
    system->PostAnimate(0.5f);
    EXPECT_EQ(AliveIn(*system, 0), 0) << "dead at its next age check";
    floor->Destroy();
}

// A frozen particle keeps its place and velocity, but still turns, shrinks in a fade-out, makes
// the bounds and fires its triggers.
TEST_F(UpdateTest, AFrozenParticleStaysButLivesOn)
{
    Handle<ParticleSystem> system = MakeSystem(2, 4);
    Of(m_hParms).m_fFadeOutTime = 4.0f;
    Seeds(0, 1, InterStage::AGE_TRIGGER);
    Stage(0).m_aInterStage[1].m_fAgeMax = 1.0f;
    Stage(1).m_MotionFlags.SetFlags(SP::MF_IMMORTAL);
    m_pEmitter->m_nForceKind = ParticleEmitter::FORCE_DIRECTIONAL; // a force source bears nothing: seeds wait
    Particle& p = Place(*system, 0, Vector3(7, 8, 9), Vector3(1, 2, 3), 2.0f);
    p.m_Flags |= Particle::FROZEN;
    p.m_fSpin = 2.0f;
    system->Stop();
    system->PostAnimate(1.0f);
    system->PostAnimate(1.0f);
    EXPECT_EQ(p.m_vPos, Vector3(7, 8, 9));
    EXPECT_EQ(p.m_vVel, Vector3(1, 2, 3));
    EXPECT_EQ(p.m_fRotation, 4.0f);
    EXPECT_EQ(p.m_fSize, 2.0f * 0.75f);
    EXPECT_EQ(system->m_Bounds.m_vecMin, Vector3(7, 8, 9));
    EXPECT_EQ(system->m_nSeedCount, 2);
}

// Flocking: centre and velocity of the other members of the stage, avoidance of the close ones,
// the push back into the emitter's box; the first flocking stage's weights serve every stage.
TEST_F(UpdateTest, FlockingSteersByTheStagesSums)
{
    Handle<ParticleSystem> system = MakeSystem(2, 8);
    ParticleSystem::FlockContext flock;
    flock.m_fCentreWeight = 0.5f;
    flock.m_fMatchWeight = 0.25f;
    flock.m_fBoundsPush = 3.0f;
    flock.m_fAvoidScale = 2.0f;
    Particle& a = Place(*system, 0, Vector3(0, 0, 0), Vector3(4, 0, 0), 1.0f);
    Place(*system, 0, Vector3(10, 0, 0), Vector3(0, 8, 0), 1.0f);
    Particle& c = Place(*system, 0, Vector3(1, 0, 0), Vector3(0, 0, 0), 1.0f);
    Particle& alone = Place(*system, 1, Vector3(250, 150, 0));
    m_pEmitter->m_vSize = Vector3(2, 2, 2);
    for (int i : {0, 1})
        system->FlockAvgPosVel(flock, i);
    EXPECT_EQ(flock.m_aAverage[0].m_nCount, 3);
    EXPECT_EQ(system->FlockCenterAttract(flock, a), Vector3(2.75f, 0, 0)) << "towards (5.5, 0, 0)";
    EXPECT_EQ(system->FlockVelMatch(flock, a), Vector3(-1, 1, 0)) << "towards (0, 4, 0)";
    EXPECT_EQ(system->FlockCollisionAvoid(flock, a), Vector3(-1, 0, 0)) << "away from the one within 2";
    EXPECT_EQ(system->FlockCollisionAvoid(flock, c), Vector3(1, 0, 0));
    EXPECT_EQ(system->FlockCenterAttract(flock, alone), Vector3::Zero) << "one member: no centre";
    EXPECT_EQ(system->FlockVelMatch(flock, alone), Vector3::Zero);
    EXPECT_EQ(system->FlockBoundsLimit(flock, alone), Vector3(-3, 0, 0)) << "past 200 on x, within 200 on y";
    flock.m_fAvoidScale = 0.0f;
    EXPECT_EQ(system->FlockCollisionAvoid(flock, a), Vector3::Zero);

    // Through the update: the second stage steers with the first's weights.
    Handle<ParticleSystem> two = MakeSystem(2, 4);
    Stage(0).m_MotionFlags.SetFlags(SP::MF_FLOCK);
    Stage(1).m_MotionFlags.SetFlags(SP::MF_FLOCK);
    Stage(0).m_fFlockBounds = 2.0f;
    Stage(1).m_fFlockBounds = 50.0f;
    Particle& distant = Place(*two, 1, Vector3(300, 0, 0));
    two->PostAnimate(0.5f);
    EXPECT_EQ(distant.m_vVel, Vector3(-1, 0, 0));
}

// The avoidance by the grid against the scan of the whole pool, through whole updates: seeded
// systems of two flocking stages (and one that does not flock), their pools filled, particles
// dying and being born, some frozen by the floor of their emitter, shrinking in a fade-out at the
// end, run from the same generator state once each way. Every particle's record is the same to
// the bit after every update.
TEST_F(UpdateTest, FlockingByTheGridMovesEveryParticleAsTheScanDoes)
{
    struct Run
    {
        std::vector<std::vector<u8>> pools; // the pool's bytes after each update
    };
    const auto run = [&](u32 seed, f32 avoid, bool scan) {
        ParticleSystem::sm_bAvoidByScan = scan;
        ParticleSystem::sm_Rand.m_dwState = seed;
        Handle<ParticleSystem> system = MakeSystem(3, 600);
        m_pEmitter->m_vSize = Vector3(1.0f, 0.8f, 0.6f);
        for (int i = 0; i < 3; ++i)
        {
            SP& sp = Stage(i);
            sp.m_MotionFlags.m_dwFlags = (i < 2 ? SP::MF_FLOCK : 0u) | SP::MF_COLLIDE | SP::MF_COLLIDE_GROUND |
                                         (i == 1 ? SP::MF_STICK : 0u);
            sp.m_fLifeMin = 0.2f;
            sp.m_fLifeMax = 1.5f;
            sp.m_fSizeMin = 0.5f;
            sp.m_fSizeMax = 4.0f;
            sp.m_fSpeedMin = 5.0f;
            sp.m_fSpeedMax = 60.0f;
            sp.m_fFlockCentre = 0.5f;
            sp.m_fFlockMatch = 0.3f;
            sp.m_fFlockBounds = 40.0f;
            sp.m_fFlockAvoid = avoid;
            sp.m_fDamping = 0.98f;
            sp.m_nMaxAlive = 250;
        }
        Of(m_hParms).m_fFadeOutTime = 0.5f;
        system->Start();
        Run r;
        for (int update = 0; update < 30; ++update)
        {
            if (update == 20)
                system->Stop(); // the sizes shrink in the fade-out's updates
            system->PostAnimate(1.0f / 30.0f);
            const u8* bytes = reinterpret_cast<const u8*>(system->m_paParticles);
            r.pools.emplace_back(bytes, bytes + sizeof(Particle) * size_t(system->m_nParticleCount));
        }
        ParticleSystem::sm_bAvoidByScan = false;
        return r;
    };
    for (const auto& [seed, avoid] : {std::pair{7u, 2.0f}, {99u, 6.0f}, {12345u, 0.75f}})
    {
        const Run grid = run(seed, avoid, false);
        const Run scan = run(seed, avoid, true);
        ASSERT_EQ(grid.pools.size(), scan.pools.size());
        for (size_t i = 0; i < grid.pools.size(); ++i)
            ASSERT_TRUE(grid.pools[i] == scan.pools[i]) << "seed " << seed << ", update " << i;
    }
}

// Without a live particle an update keeps the bounds it had.
TEST_F(UpdateTest, BoundsWithoutParticlesStay)
{
    Handle<ParticleSystem> system = MakeSystem();
    Particle& p = Place(*system, 0, Vector3(3, 4, 5));
    p.m_fLife = 0.5f;
    system->PostAnimate(0.5f);
    const AxisAlignedBoundingBox box = system->m_Bounds;
    EXPECT_EQ(box.m_vecMin.x, 3.0f - std::sqrt(2.0f) * 0.5f);
    system->PostAnimate(0.5f);
    EXPECT_TRUE(Alive(*system).empty());
    EXPECT_EQ(system->m_Bounds.m_vecMin, box.m_vecMin);
    EXPECT_EQ(system->m_Bounds.m_vecMax, box.m_vecMax);
}
