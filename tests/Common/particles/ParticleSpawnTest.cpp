// A stage's emission: how many particles may be born (pool, limit, ramp-up, gaps and bursts),
// which ones (seeds first), where, and what they draw or inherit at birth.
#include <algorithm>
#include <cmath>
#include <functional>

#include "tests/Common/particles/ParticleTestSupport.h"

namespace
{
using namespace ParticleTest;

class SpawnTest : public Fixture
{
protected:
    // A system of stages on an emitter of a size at a place, flushed at clock 0 (not started: the
    // tests call the emission themselves).
    Handle<ParticleSystem> MakeSystem(u16 pool, int stages, const Vector3& at = Vector3::Zero,
                                      const Vector3& size = Vector3(1, 1, 1))
    {
        m_hParms = MemoryParms("spawn.prt", stages, pool);
        for (int i = 0; i < stages; ++i)
        {
            ParticleStageParms& sp = StageOf(m_hParms, i);
            sp.m_fLifeMin = 1.0f;
            sp.m_fLifeMax = 2.0f;
            sp.m_fSizeMin = sp.m_fSizeMax = 1.0f;
            sp.m_fSpeedMin = sp.m_fSpeedMax = 1.0f;
        }
        m_pEmitter = &MakeEmitter(at, size);
        Handle<ParticleSystem> system = AddSystem(*m_pEmitter, m_hParms);
        system->m_Flags.ClearFlags(ParticleSystem::PS_IDLE);
        system->Flush();
        return system;
    }
    ParticleStageParms& Stage(int i) { return StageOf(m_hParms, i); }
    static int Emit(ParticleSystem& system, int stage, f32 time)
    {
        system.m_fTime = time;
        AxisAlignedBoundingBox bounds;
        ParticleStage::SpawnContext context;
        return system.m_paStages[stage].Spawn(system, stage, bounds, context);
    }
    // A parent of stage 0 at a place, flying with a velocity, as a seed of the target stage.
    static void Seed(ParticleSystem& system, int target, u32 inherit, const Vector3& at, const Vector3& velocity)
    {
        Particle parent = {};
        parent.m_vPos = at;
        parent.m_vVel = velocity;
        parent.m_fLife = 9.0f;
        parent.m_fSize = 3.0f;
        parent.m_vAccel = Vector3(7, 7, 7);
        InterStage record;
        record.m_Flags.m_dwFlags = inherit;
        system.AddSeed(parent, -1, target, record);
    }

    ResourceHandle m_hParms;
    ParticleEmitter* m_pEmitter = nullptr;
};
}

// How many a stage may bear in one call: as many as the pool holds, within its limit, a share of
// them while ramping up, none before its gap has passed; a bursting stage all of its burst once
// the pool holds them and the burst's gap has passed.
TEST_F(SpawnTest, HowManyAreBorn)
{
    const struct
    {
        const char* name;
        u16 pool;
        std::function<void(ParticleSystemParms&, ParticleStageParms&)> parms;
        std::function<void(ParticleStage&)> state;
        f32 time;
        int born;
    } cases[] = {
        {"all the pool, continuously", 10, nullptr, nullptr, 0.0f, 10},
        {"not before the gap", 10, [](auto&, auto& sp) { sp.m_fEmitGapMin = sp.m_fEmitGapMax = 1.0f; }, nullptr, 0.5f, 0},
        {"after the gap", 10, [](auto&, auto& sp) { sp.m_fEmitGapMin = sp.m_fEmitGapMax = 1.0f; }, nullptr, 1.0f, 10},
        {"a quarter of the ramp-up", 40, [](auto& p, auto&) { p.m_fRampUpTime = 2.0f; }, nullptr, 0.5f, 10},
        {"after the ramp-up", 40, [](auto& p, auto&) { p.m_fRampUpTime = 2.0f; }, nullptr, 2.0f, 40},
        {"up to the stage's limit", 20, [](auto&, auto& sp) { sp.m_nMaxAlive = 10; },
         [](ParticleStage& s) {
             s.m_nAlive = 7;
             s.m_nSpent = 2;
         },
         0.0f, 1},
        {"seeded only, without seeds", 10,
         [](auto&, auto& sp) { sp.m_MotionFlags.m_dwFlags = ParticleStageParms::MF_SEEDED_ONLY; }, nullptr, 0.0f, 0},
        {"a burst before its gap", 10,
         [](auto&, auto& sp) {
             sp.m_nBurstMin = sp.m_nBurstMax = 4;
             sp.m_fBurstGapMin = sp.m_fBurstGapMax = 1.0f;
         },
         nullptr, 0.5f, 0},
        {"a burst after its gap", 10,
         [](auto&, auto& sp) {
             sp.m_nBurstMin = sp.m_nBurstMax = 4;
             sp.m_fBurstGapMin = sp.m_fBurstGapMax = 1.0f;
         },
         nullptr, 1.0f, 4},
        {"a burst larger than the pool", 3, [](auto&, auto& sp) { sp.m_nBurstMin = sp.m_nBurstMax = 4; }, nullptr, 1.0f,
         0},
        {"a burst of none arms the next", 10, [](auto&, auto& sp) { sp.m_nBurstMax = 1; }, nullptr, 1.0f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_emitters.clear();
        Handle<ParticleSystem> system = MakeSystem(c.pool, 1);
        if (c.parms)
        {
            c.parms(Of(m_hParms), Stage(0));
            system->Flush();
        }
        if (c.state)
            c.state(system->m_paStages[0]);
        const u16 free = system->m_nFetalCount;
        EXPECT_EQ(Emit(*system, 0, c.time), c.born);
        EXPECT_EQ(system->m_nFetalCount, free - c.born) << "taken from the pool, none lost";
        EXPECT_EQ(int(Alive(*system).size()), c.born);
        m_pEmitter->Destroy();
    }
}

TEST_F(SpawnTest, ABurstRearmsAndWaitsForItsNextGap)
{
    Handle<ParticleSystem> system = MakeSystem(20, 1);
    Stage(0).m_nBurstMin = 5;
    Stage(0).m_nBurstMax = 8;
    Stage(0).m_fBurstGapMin = Stage(0).m_fBurstGapMax = 1.0f;
    system->Flush();
    const int first = system->m_paStages[0].m_nBurstCount;
    ASSERT_TRUE(first >= 5 && first <= 7);
    EXPECT_EQ(Emit(*system, 0, 1.0f), first);
    EXPECT_EQ(system->m_paStages[0].m_fBurstArmed, 1.0f);
    const int second = system->m_paStages[0].m_nBurstCount;
    EXPECT_EQ(Emit(*system, 0, 1.5f), 0);
    EXPECT_EQ(Emit(*system, 0, 2.0f), second);
}

// A burst brought by a seed keeping its parent's position: the seed and three free particles are
// all born where the parent was, their directions each in their own quarter turn.
TEST_F(SpawnTest, ABurstFromASeedIsBornWhereTheSeedWas)
{
    Handle<ParticleSystem> system = MakeSystem(8, 2);
    ParticleStageParms& burst = Stage(1);
    burst.m_nBurstMin = burst.m_nBurstMax = 4;
    burst.m_fSprayCosInner = burst.m_fSprayCosOuter = 0.0f; // horizontal
    burst.m_MotionFlags.m_dwFlags = ParticleStageParms::MF_SEEDED_ONLY;
    system->Flush();
    const Vector3 at(10, 20, 30);
    Seed(*system, 1, InterStage::INHERIT_POSITION, at, Vector3(0, 0, 5));
    ASSERT_EQ(Emit(*system, 1, 0.0f), 4);
    EXPECT_EQ(system->m_nSeedCount, 0);
    EXPECT_EQ(system->m_nFetalCount, 4);
    std::vector<int> quarters;
    for (const Particle* p : Alive(*system))
    {
        EXPECT_EQ(XYZ(p->m_vPos), XYZ(at));
        EXPECT_NEAR(p->m_vVel.z, 0.0f, 1e-6f);
        const f32 turn = std::atan2(p->m_vVel.y, p->m_vVel.x) / 6.2831855f;
        quarters.push_back(int(std::floor((turn < 0.0f ? turn + 1.0f : turn) * 4.0f)));
    }
    std::sort(quarters.begin(), quarters.end());
    EXPECT_EQ(quarters, (std::vector<int>{0, 1, 2, 3}));
}

// A burst brought by a seed that does not keep its parent's position: the seed is born on the
// emitter's shape, and the rest of the burst where it was born.
TEST_F(SpawnTest, ABurstFromASeedBornAfreshKeepsTogether)
{
    const Vector3 emitter(100, 200, 300);
    Handle<ParticleSystem> system = MakeSystem(8, 2, emitter, Vector3::Zero);
    Stage(1).m_nBurstMin = Stage(1).m_nBurstMax = 4;
    system->Flush();
    Seed(*system, 1, 0, Vector3(10, 20, 30), Vector3(0, 0, 5));
    ASSERT_EQ(Emit(*system, 1, 0.0f), 4);
    for (const Particle* p : Alive(*system))
        EXPECT_EQ(XYZ(p->m_vPos), XYZ(emitter));
}

// What a seed inherits it keeps; everything else it draws anew.
TEST_F(SpawnTest, ASeedKeepsWhatItInherits)
{
    Handle<ParticleSystem> system = MakeSystem(4, 2, Vector3(500, 0, 0));
    Stage(1).m_fAccelMin = Stage(1).m_fAccelMax = 2.0f;
    Stage(1).m_MotionFlags.m_dwFlags = ParticleStageParms::MF_SEEDED_ONLY;
    system->Flush();
    Seed(*system, 1, InterStage::INHERIT_POSITION | InterStage::INHERIT_VELOCITY, Vector3(1, 2, 3), Vector3(4, 5, 6));
    ASSERT_EQ(Emit(*system, 1, 0.0f), 1);
    const Particle& p = *Alive(*system)[0];
    EXPECT_EQ(XYZ(p.m_vPos), XYZ(Vector3(1, 2, 3)));
    EXPECT_EQ(XYZ(p.m_vVel), XYZ(Vector3(4, 5, 6)));
    EXPECT_TRUE(p.m_fLife >= 1.0f && p.m_fLife < 2.0f);
    EXPECT_EQ(p.m_fSize, 1.0f);
    EXPECT_NEAR(p.m_vAccel.Length(), 2.0f, 1e-5f);
    EXPECT_EQ(p.m_Flags & 0xFFFF, u32(Particle::ALIVE | 0x1000));
}

// The emitter's snap flag moves each birth inside its volume up to the volume's top, without the
// spread along the emitter's path.
TEST_F(SpawnTest, BirthsSnapToTheTopOfTheVolume)
{
    Handle<ParticleSystem> system = MakeSystem(16, 1, Vector3(0, 0, 50));
    m_pEmitter->m_EmitFlags.SetFlags(ParticleEmitter::EMIT_SNAP_TOP);
    ASSERT_EQ(Emit(*system, 0, 0.0f), 16);
    for (const Particle* p : Alive(*system))
    {
        EXPECT_FLOAT_EQ(p->m_vPos.z, 50.0f + 99.9f);
        EXPECT_LE(std::fabs(p->m_vPos.x), 100.0f);
        EXPECT_LE(std::fabs(p->m_vPos.y), 100.0f);
    }
}

// Each texture cell index keeps to its four bits, whatever the stage stores: the row and the
// flags beside them stay as they are.
TEST_F(SpawnTest, TextureCellsKeepToTheirBits)
{
    Handle<ParticleSystem> system = MakeSystem(8, 2);
    Stage(1).m_nCellColumn = 0x1F;
    Stage(1).m_nCellRow = 0x2;
    Stage(0).m_nCells = 64;
    Stage(0).m_RenderFlags.m_dwFlags = ParticleStageParms::RF_RANDOM_CELL;
    ASSERT_EQ(Emit(*system, 1, 0.0f), 8);
    const Particle& fixed = *Alive(*system)[0];
    EXPECT_EQ(fixed.m_Flags, u32(Particle::ALIVE) | 1u << Particle::STAGE_SHIFT | 0xFu << 20 | 0x2u << 24);
    system->Flush();
    ASSERT_EQ(Emit(*system, 0, 0.0f), 8);
    for (const Particle* p : Alive(*system))
        EXPECT_EQ(p->m_Flags & ~0x0FF00000u, u32(Particle::ALIVE));
}

// An emitter that is a force source, or in no scene, emits nothing; the particle it took goes back.
TEST_F(SpawnTest, NoEmitterNoBirth)
{
    Handle<ParticleSystem> system = MakeSystem(4, 1);
    m_pEmitter->m_nForceKind = 1;
    EXPECT_EQ(Emit(*system, 0, 0.0f), 0);
    m_pEmitter->m_nForceKind = 0;
    m_pEmitter->RemoveFromScene(true);
    EXPECT_EQ(Emit(*system, 0, 0.0f), 0);
    EXPECT_EQ(system->m_nFetalCount, 4);
    EXPECT_EQ(system->m_nFetalHead, 0);
}

// A stab particle keeps its birth position as its anchor, a line particle a random unit direction,
// each in a field of its own.
TEST_F(SpawnTest, StabAndLineParticlesKeepTheirVectors)
{
    Handle<ParticleSystem> system = MakeSystem(8, 2, Vector3(0, 0, 100));
    Stage(0).m_RenderFlags.m_dwFlags = ParticleStageParms::RF_STAB;
    Stage(1).m_RenderFlags.m_dwFlags = ParticleStageParms::RF_LINE;
    ASSERT_EQ(Emit(*system, 0, 0.0f), 8);
    for (const Particle* p : Alive(*system))
        EXPECT_EQ(XYZ(p->m_vAnchor), XYZ(p->m_vPos));
    system->Flush();
    ASSERT_EQ(Emit(*system, 1, 0.0f), 8);
    for (const Particle* p : Alive(*system))
        EXPECT_NEAR(p->m_vDirection.Length(), 1.0f, 1e-5f);
}
