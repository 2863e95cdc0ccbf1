// The particle-system controller: its pool and lists, start with its pre-run, stopping and the
// fade-out, its stored record, and seeds keeping what they inherit.
#include <set>

#include "tests/Common/particles/ParticleTestSupport.h"

namespace
{
using namespace ParticleTest;

class SystemTest : public Fixture
{
protected:
    // A system of one stage (continuous, life 100, size 1) on an emitter at the origin.
    Handle<ParticleSystem> MakeSystem(u16 pool, int stages = 1)
    {
        m_hParms = MemoryParms("system.prt", stages, pool);
        for (int i = 0; i < stages; ++i)
        {
            StageOf(m_hParms, i).m_fLifeMin = StageOf(m_hParms, i).m_fLifeMax = 100.0f;
            StageOf(m_hParms, i).m_fSizeMin = StageOf(m_hParms, i).m_fSizeMax = 1.0f;
        }
        m_pEmitter = &MakeEmitter(Vector3::Zero, Vector3(1, 1, 1));
        return AddSystem(*m_pEmitter, m_hParms);
    }
    static std::vector<int> FreeList(const ParticleSystem& s)
    {
        std::vector<int> list;
        for (int k = s.m_nFetalHead; k >= 0 && list.size() <= size_t(s.m_nParticleCount); k = s.m_paParticles[k].m_nNext)
            list.push_back(k);
        return list;
    }
    static std::vector<int> SeedStages(const ParticleSystem& s)
    {
        std::vector<int> stages;
        for (int k = s.m_nSeedHead; k >= 0 && stages.size() <= size_t(s.m_nParticleCount); k = s.m_paParticles[k].m_nNext)
            stages.push_back(s.m_paParticles[k].Stage());
        return stages;
    }

    ResourceHandle m_hParms;
    ParticleEmitter* m_pEmitter = nullptr;
};

InterStage Seeding(u32 flags)
{
    InterStage record;
    record.m_Flags.m_dwFlags = flags;
    record.m_fProbability = 1.0f;
    return record;
}
}

TEST_F(SystemTest, FlushThreadsThePoolAndArmsEveryStage)
{
    Handle<ParticleSystem> system = MakeSystem(4);
    ParticleStageParms& sp = StageOf(m_hParms, 0);
    sp.m_nBurstMin = 5;
    sp.m_nBurstMax = 8;
    sp.m_fEmitGapMin = sp.m_fEmitGapMax = 0.25f;
    sp.m_fBurstGapMin = sp.m_fBurstGapMax = 1.0f;
    system->m_fTime = 2.0f;
    system->Flush();
    EXPECT_EQ(FreeList(*system), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(system->m_nFetalCount, 4);
    EXPECT_EQ(system->m_nSeedHead, -1);
    EXPECT_EQ(system->m_nSeedCount, 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(system->m_paParticles[k].m_Flags, u32(Particle::FREE));
    const ParticleStage& stage = system->m_paStages[0];
    EXPECT_EQ(stage.m_fLastEmit, 2.0f);
    EXPECT_EQ(stage.m_fBurstArmed, 2.0f);
    EXPECT_EQ(stage.m_fEmitGap, 0.25f);
    EXPECT_EQ(stage.m_fBurstGap, 1.0f);
    // The burst's size is drawn from [5, 8) : 8 itself never.
    std::set<int> sizes;
    for (int i = 0; i < 200; ++i)
    {
        system->Flush();
        sizes.insert(system->m_paStages[0].m_nBurstCount);
    }
    EXPECT_EQ(sizes, (std::set<int>{5, 6, 7}));

    // Parameters of no pool (as every file before version 17 gives): both lists empty.
    Of(m_hParms).m_nMaxParticles = 0;
    system->Flush();
    EXPECT_EQ(system->m_nParticleCount, 0);
    EXPECT_EQ(system->m_nFetalHead, -1);
    EXPECT_EQ(system->m_nFetalCount + system->m_nSeedCount, 0);
    system->Start();
    system->PostAnimate(0.1f);
    EXPECT_TRUE(system->m_Flags.TestFlags(ParticleSystem::PS_EMPTY));
}

TEST_F(SystemTest, StartRunsThePreRunWithinItsBound)
{
    Handle<ParticleSystem> system = MakeSystem(8);
    Of(m_hParms).m_nPreRunLifetimes = 2;
    Of(m_hParms).m_nPreRunRate = 30;
    StageOf(m_hParms, 0).m_fLifeMin = StageOf(m_hParms, 0).m_fLifeMax = 1.5f;
    system->Start();
    // 90 updates of 1/30 s.
    EXPECT_NEAR(system->m_fTime, 3.0f, 1e-4f);
    EXPECT_FALSE(system->m_Flags.TestFlags(ParticleSystem::PS_IDLE));
    EXPECT_EQ(Alive(*system).size(), 8u);

    // Parameters asking for hours of updates start after a minute's worth, reported.
    Of(m_hParms).m_nPreRunLifetimes = 100;
    Of(m_hParms).m_nPreRunRate = 60;
    StageOf(m_hParms, 0).m_fLifeMin = StageOf(m_hParms, 0).m_fLifeMax = 1000.0f;
    system->Start();
    EXPECT_NEAR(system->m_fTime, f32(ParticleSystem::kMaxPreRunUpdates) / 60.0f, 1e-2f);
    EXPECT_EQ(TakeReports(), std::vector<std::string>{"Particle pre-run too long: cut to 3600 updates"});
}

TEST_F(SystemTest, SeedsAreMadeFromFreeParticlesOrTheirParent)
{
    Handle<ParticleSystem> system = MakeSystem(6);
    system->Flush();
    Particle parent = {};
    parent.m_fLife = 3.0f;
    parent.m_vPos = Vector3(1, 2, 3);
    // Seeds for stages 2, 2 and 1, made in that order: the newest is found first.
    for (int stage : {2, 2, 1})
        EXPECT_FALSE(system->AddSeed(parent, -1, stage, Seeding(0x106)));
    EXPECT_EQ(SeedStages(*system), (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(system->m_nSeedCount, 3);
    const int second = system->m_paParticles[system->m_nSeedHead].m_nNext;
    const int third = system->m_paParticles[second].m_nNext;
    EXPECT_EQ(system->GetNextSeed(2), second);
    EXPECT_EQ(SeedStages(*system), (std::vector<int>{1, 2}));
    EXPECT_EQ(system->m_paParticles[system->m_nSeedHead].m_nNext, third);
    const Particle& seed = system->m_paParticles[third];
    EXPECT_EQ(seed.m_Flags & 0xFFFF, u32(Particle::SEED | 0x2000 | 0x06));
    EXPECT_EQ(XYZ(seed.m_vPos), XYZ(parent.m_vPos));
    EXPECT_EQ(system->GetNextSeed(3), -1);

    // With no free particle left: nothing without the parent's index, the parent itself with it.
    while (system->GetNextFetal() >= 0)
        ;
    EXPECT_FALSE(system->AddSeed(parent, -1, 1, Seeding(0)));
    EXPECT_EQ(system->m_nSeedCount, 2);
    system->m_paParticles[5].m_Flags = Particle::ALIVE;
    EXPECT_TRUE(system->AddSeed(system->m_paParticles[5], 5, 1, Seeding(0x1)));
    EXPECT_EQ(system->m_nSeedHead, 5);
    EXPECT_EQ(system->m_nSeedCount, 3);
    EXPECT_TRUE(system->m_paParticles[5].m_Flags & Particle::SEED);
}

// The seed's link of its list is a field of its own: a seed born keeping its parent's rotation
// and mesh has them whole.
TEST_F(SystemTest, ASeedKeepsTheRotationAndMeshItInherits)
{
    Handle<ParticleSystem> system = MakeSystem(4, 2);
    StageOf(m_hParms, 1).m_fRotationMin = StageOf(m_hParms, 1).m_fRotationMax = 5.0f;
    system->Start();
    Particle parent = {};
    parent.m_fRotation = 1.2345f;
    parent.m_fSpin = 0.5f;
    parent.m_nMesh = 7;
    ASSERT_FALSE(system->AddSeed(parent, -1, 1, Seeding(InterStage::INHERIT_ROTATION | InterStage::INHERIT_MESH)));
    AxisAlignedBoundingBox bounds;
    ParticleStage::SpawnContext context;
    const int born = system->m_paStages[1].Spawn(*system, 1, bounds, context);
    ASSERT_GE(born, 1);
    const Particle* seed = nullptr;
    for (const Particle* p : Alive(*system))
        if (p->Stage() == 1 && !seed)
            seed = p;
    ASSERT_NE(seed, nullptr);
    EXPECT_EQ(seed->m_fRotation, 1.2345f);
    EXPECT_EQ(seed->m_nMesh, 7);
    EXPECT_EQ(system->m_nSeedCount, 0);
}

TEST_F(SystemTest, NewParametersResetTheSystemButTheSameOnesNothing)
{
    Handle<ParticleSystem> system = MakeSystem(4);
    system->Start();
    system->PostAnimate(0.5f);
    system->SetParms(m_hParms);
    EXPECT_EQ(system->m_fTime, 0.5f);
    EXPECT_NE(system->m_paParticles, nullptr);
    EXPECT_FALSE(system->m_Flags.TestFlags(ParticleSystem::PS_IDLE));

    system->SetParms(MemoryParms("other.prt", 1, 2));
    EXPECT_EQ(system->m_fTime, 0.0f);
    EXPECT_EQ(system->m_paParticles, nullptr);
    EXPECT_EQ(system->m_Flags.m_dwFlags, u32(ParticleSystem::PS_FINISHED));
    // Without parameters an update leaves it idle and empty.
    system->SetParms(ResourceHandle());
    system->m_Flags.ClearFlags(ParticleSystem::PS_IDLE);
    system->PostAnimate(0.1f);
    EXPECT_TRUE(system->IsFinished());
}

// A stop fades the particles out over the fade-out time (each update of it shrinking them by the
// share of the time left), then the system is idle and empty and destroys its emitter.
TEST_F(SystemTest, AStopFadesOutThenTheSystemFinishes)
{
    Handle<ParticleSystem> system = MakeSystem(4);
    Of(m_hParms).m_fFadeOutTime = 2.0f;
    system->Start();
    system->PostAnimate(0.5f);
    ASSERT_EQ(Alive(*system).size(), 4u);
    m_pEmitter->Stop(true);
    for (f32 size : {1.0f, 0.75f, 0.375f, 0.09375f})
    {
        system->PostAnimate(0.5f);
        EXPECT_FLOAT_EQ(Alive(*system)[0]->m_fSize, size);
        EXPECT_FALSE(m_pEmitter->IsDestroyed());
    }
    system->PostAnimate(0.5f);
    EXPECT_TRUE(system->IsFinished());
    EXPECT_TRUE(m_pEmitter->IsDestroyed());
}

// Parameters the system cannot have leave it nothing to run: without any, or with a file that
// failed to load, its first update finishes it, and one that was to destroy its emitter when
// finished does so. Parameters not loaded yet (loading held back) leave it waiting, its clock still.
TEST_F(SystemTest, ParametersItCannotHaveFinishItAndItsEmitterGoesWhenAsked)
{
    ResourceTree* tree = G_ResourceDirectory.GetResourceTree(ParticleSystemParms::kClassID);
    const struct
    {
        const char* what;
        const char* file; // null: no parameters
        bool loading;
        bool destroy;
        bool finished;
    } cases[] = {
        {"no parameters", nullptr, true, false, true},
        {"no parameters, the emitter to go", nullptr, true, true, true},
        {"a file that does not load", "missing.prt", true, false, true},
        {"a file that does not load, the emitter to go", "missing.prt", true, true, true},
        {"a file not loaded yet", "later.prt", false, true, false},
    };
    for (const auto& c : cases)
    {
        ParticleEmitter& emitter = MakeEmitter(Vector3::Zero, Vector3(1, 1, 1));
        const ResourceHandle parms = c.file ? G_ResourceDirectory.Add(ParticleSystemParms::kClassID, c.file)
                                            : ResourceHandle();
        emitter.Init(parms, 1.0f, FLT_MAX, c.destroy);
        Handle<ParticleSystem> system = emitter.NextSystem({});
        ASSERT_TRUE(system.IsValid()) << c.what;
        c.loading ? tree->ClearFlags(ResourceTree::LoadingDisabled) : tree->SetFlags(ResourceTree::LoadingDisabled);
        system->Start();
        system->PostAnimate(0.5f);
        EXPECT_EQ(system->IsFinished(), c.finished) << c.what;
        EXPECT_EQ(emitter.IsDestroyed(), c.finished && c.destroy) << c.what;
        EXPECT_EQ(system->m_fTime, 0.0f) << c.what;
        tree->ClearFlags(ResourceTree::LoadingDisabled);
    }
}

TEST_F(SystemTest, TheStopTimeStopsTheSystemOnceItsClockPassesIt)
{
    Handle<ParticleSystem> system = MakeSystem(4);
    system->Start();
    system->m_fStopTime = 3.0f;
    for (int i = 0; i < 3; ++i)
        system->PostAnimate(1.0f);
    EXPECT_FALSE(system->IsFinished());
    system->PostAnimate(1.0f);
    EXPECT_EQ(system->m_fStoppedAt, 4.0f);
    EXPECT_TRUE(system->IsFinished());
}

namespace
{
// The controller's record inside a level chunk of the version.
Bytes LevelChunk(u16 version, const Bytes& body)
{
    return ByteWriter().Chunk(kLevelMagic, version, body).bytes;
}
}

TEST_F(SystemTest, TheRecordStoresTheParametersAndTheTimeLeft)
{
    Handle<ParticleSystem> stored = MakeSystem(4);
    stored->m_fTime = 1.0f;
    stored->m_fStopTime = 5.0f;
    const Bytes record =
        ChunkBody(WriteArchive(0, kLevelMagic, kLevelVersions, [&](Archive& ar) { stored->Serialize(ar); }));
    const auto read = [&](u16 version, const Bytes& body) {
        Handle<ParticleSystem> system = BaseController::Construct<ParticleSystem>();
        EXPECT_TRUE(ReadArchive(LevelChunk(version, ByteWriter().Raw(body).U32(kNextTag).bytes), kLevelMagic,
                                SceneVersions, [&](Archive& ar) {
                                    system->Serialize(ar);
                                    u32 next = 0;
                                    ar.Serialize(next);
                                    EXPECT_EQ(next, kNextTag);
                                }));
        return system;
    };
    Handle<ParticleSystem> current = read(182, record);
    EXPECT_STREQ(current->Parms()->m_pszName, "system.prt");
    EXPECT_EQ(current->m_fStopTime, 4.0f) << "the time left, taken as the stop time";
    // Before 56 no time; a system that never stops stores the largest time less its clock.
    Bytes noTime = record;
    noTime.resize(noTime.size() - 4);
    EXPECT_EQ(read(55, noTime)->m_fStopTime, FLT_MAX);
    stored->m_fStopTime = FLT_MAX;
    stored->m_fTime = 1e32f; // a clock large enough to show in the largest float
    const Bytes forever =
        ChunkBody(WriteArchive(0, kLevelMagic, kLevelVersions, [&](Archive& ar) { stored->Serialize(ar); }));
    EXPECT_EQ(read(182, forever)->m_fStopTime, FLT_MAX - 1e32f);

    // 14 to 34: parameters stored in the record, read and dropped.
    const size_t base = record.size() - (4 + sizeof("system.prt")) - 4;
    Bytes inlineParms(record.begin(), record.begin() + base);
    Bytes parms = PartFile(20, {OldStage().Write(20)});
    inlineParms.insert(inlineParms.end(), parms.begin() + 12, parms.end());
    EXPECT_TRUE(read(20, inlineParms)->Parms().IsNull());
    // Below 14 nothing but the base record.
    EXPECT_TRUE(read(13, Bytes(record.begin(), record.begin() + base))->Parms().IsNull());
}
