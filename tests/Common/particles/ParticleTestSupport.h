#pragma once
// The particle tests: the resource trees of particle parameters and materials, parameters held in
// memory or read from bytes, a world of one sub-scene with one root for the emitters, the
// particles' generator at its start state and the emitter hooks installed; every report is
// taken by the test or fails it. The compressed normals' table is built.

#include <gtest/gtest.h>

#include <cfloat>
#include <ostream>
#include <vector>

#include "Common/base/ArchiveVersions.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/math/CompressedNormal.h"
#include "Common/particles/ParticleEmitter.h"
#include "Common/particles/ParticleHooks.h"
#include "Common/particles/ParticleSystem.h"
#include "Common/particles/ParticleSystemParms.h"
#include "Common/render/Material.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"
#include "tests/Common/scene/SceneWorldSupport.h"
#include "tests/support/ByteWriter.h"

// Vectors compared exactly in the particle tests, and shown as three numbers.
inline bool operator==(const Vector3& a, const Vector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline void PrintTo(const Vector3& v, std::ostream* out)
{
    *out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

namespace ParticleTest
{
constexpr u32 kPART = ArchiveMagic("PART");
inline const u16 kLevelVersions[] = {182, 0};

// A stage's record at the newest version.
inline Bytes StageRecord(ParticleStageParms& stage)
{
    return WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { stage.Serialize(ar, 182); });
}

class Fixture : public testing::Test
{
protected:
    void SetUp() override
    {
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(ParticleSystemParms::kClassID, "Graphics\\Particles", 0);
        G_ResourceDirectory.NewResourceTree(Material::kClassID, "Graphics\\Materials", 0);
        ParticleSystem::sm_Rand.m_dwState = 0;
        CompressedNormal::Initialise();
        ParticleHooks::Install();
        m_world.AddRoot(m_world.AddSubScene(), Box3(-10000, -10000, -10000, 10000, 10000, 10000));
    }
    void TearDown() override
    {
        for (Handle<ParticleEmitter>& emitter : m_emitters)
            if (!emitter->IsDestroyed())
                emitter->Destroy();
        m_emitters.clear();
        ParticleHooks::Uninstall();
        G_ResourceDirectory.Terminate();
        EXPECT_TRUE(m_dialogs.Quiet()) << "unexpected report: " << m_dialogs.Texts().front();
    }

    // The reports made so far, taken.
    static std::vector<std::string> TakeReports()
    {
        std::vector<std::string> texts = DialogRecorder::Texts();
        DialogRecorder::Texts().clear();
        return texts;
    }

    // Parameters held in memory, of n default stages and a pool.
    static ResourceHandle MemoryParms(const char* name, int stages, u16 pool)
    {
        ResourceHandle h = G_ResourceDirectory.NewDynamic(ParticleSystemParms::kClassID, name);
        Of(h).ResizeStages(stages);
        Of(h).m_nMaxParticles = pool;
        return h;
    }
    static ParticleSystemParms& Of(const ResourceHandle& h) { return *static_cast<ParticleSystemParms*>(h.m_pResource); }
    static ParticleStageParms& StageOf(const ResourceHandle& h, int i) { return Of(h).m_paStages[i]; }

    // Reads the resource from bytes (a headerless archive over them) as the resource system loads
    // it; true when it loaded.
    static bool LoadFrom(const ResourceHandle& h, const Bytes& bytes)
    {
        auto* archive = new Archive;
        archive->Open(new MemoryArchiveStream(const_cast<u8*>(bytes.data()), u32(bytes.size())),
                      Archive::Headerless | Archive::OwnStream, 0, nullptr);
        return h->Load(archive);
    }
    static Bytes Written(Resource& r)
    {
        return WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { r.Serialize(ar); });
    }


    // An emitter of the size and shape at the position, in the world's scene.
    ParticleEmitter& MakeEmitter(const Vector3& at, const Vector3& size, u8 shape = ParticleEmitter::SHAPE_BOX)
    {
        Handle<ParticleEmitter> emitter;
        emitter = BaseObject::Create(CLASS_PARTICLE_EMITTER);
        emitter->m_vSize = size;
        emitter->m_nShape = shape;
        emitter->SetTransform(Pose(at, Quat::I), false);
        emitter->AddToScene(m_world.m_hScene, 0);
        m_emitters.push_back(emitter);
        return *emitter;
    }
    // A system of the parameters on the emitter (not started); the newest comes first in the
    // emitter's chain.
    static Handle<ParticleSystem> AddSystem(ParticleEmitter& emitter, const ResourceHandle& parms)
    {
        emitter.Init(parms, 1.0f, FLT_MAX, false);
        return emitter.NextSystem({});
    }
    static int CountSystems(const ParticleEmitter& emitter)
    {
        int n = 0;
        for (Handle<ParticleSystem> s = emitter.NextSystem({}); s.IsValid(); s = emitter.NextSystem(s))
            ++n;
        return n;
    }
    // A live particle of the stage taken from the system's free pool, born at the system's clock
    // (long-lived, at rest, unturned, its acceleration zero).
    static Particle& Place(ParticleSystem& system, int stage, const Vector3& pos, const Vector3& vel = Vector3::Zero,
                           f32 size = 1.0f)
    {
        Particle& p = system.m_paParticles[system.GetNextFetal()];
        p.m_Flags = Particle::ALIVE | u32(stage) << Particle::STAGE_SHIFT;
        p.m_fBirth = system.m_fTime;
        p.m_fLife = 100.0f;
        p.m_fSize = size;
        p.m_vPos = pos;
        p.m_vVel = vel;
        p.m_vAccel = Vector3::Zero;
        p.m_fRotation = p.m_fSpin = 0.0f;
        ++system.m_paStages[stage].m_nAlive;
        return p;
    }
    // The live particles of a system.
    static std::vector<const Particle*> Alive(const ParticleSystem& system)
    {
        std::vector<const Particle*> alive;
        for (int k = 0; k < system.m_nParticleCount; ++k)
            if (system.m_paParticles[k].IsAlive())
                alive.push_back(&system.m_paParticles[k]);
        return alive;
    }

    DialogRecorder m_dialogs;
    World m_world;
    std::vector<Handle<ParticleEmitter>> m_emitters;
};

// A floor at z = 0 that answers rays from above.
class Floor : public BaseObject
{
public:
    static inline const Class StaticClass = TestClass(2970, "Floor", CLASSOF(BaseObject));
    const Class* DynamicClass() const override { return &StaticClass; }
    AxisAlignedBoundingBox CalculateBounds() override { return Box3(-1000, -1000, -1, 1000, 1000, 1); }
    bool Collide(RayCollisionContext& ctx) override
    {
        const Vector3 a(-1000, -1000, 0), b(1000, -1000, 0), c(1000, 1000, 0), d(-1000, 1000, 0);
        CollisionFace* face = nullptr;
        const bool first = (ctx.*ctx.m_pfnTriTest)(a, b, c, &face);
        return (ctx.*ctx.m_pfnTriTest)(a, c, d, &face) || first;
    }
};

// A stage record as the files of a version hold it, every field at a value of its own.
struct OldStage
{
    u32 m_dwWord = 0;                 // the one flag word (below 68)
    u32 m_dwMotion = 0, m_dwRender = 0; // from 68
    bool m_bMaterial = true;          // below 44 a marker says whether the name follows
    f32 m_fProbability = 0.25f;       // of every seeding record
    u16 m_nKeys = 1;                  // the colour keys' count (one key is stored)
    u32 m_nMeshes = 2;                // the meshes' count (two are stored)

    Bytes Write(u16 v) const
    {
        ByteWriter w;
        if (v < 68)
            w.U32(m_dwWord);
        else
            w.U32(m_dwMotion).U32(m_dwRender);
        if (v < 16)
            w.U16(0xBEEF);
        w.U16(1).U16(3).F32(0.5f).F32(0.75f).F32(1.0f).F32(2.0f);
        if (v >= 15)
            w.F32(0.25f).F32(0.5f);
        for (f32 f : {10.0f, 20.0f, 1.0f, 100.0f, 1.0f, 0.5f, 3.0f, 4.0f, 0.9f, 0.8f, 0.1f, 0.2f, 0.3f, 0.4f})
            w.F32(f);
        for (f32 f : {5.0f, 6.0f, 1.5f, 0.5f})
            if (v < 33)
                w.F32(f).F32(99.0f).F32(98.0f);
            else
                w.F32(f);
        if (v < 36)
            w.Zeros(24);
        if (v < 44)
            w.U32(m_bMaterial ? 0 : 0xFFFFFFFF);
        if (v >= 44 || m_bMaterial)
            w.String("smoke.mat");
        w.U16(m_nKeys).F32(0.5f).F32(0.6f).F32(0.7f).F32(0.8f).F32(0.0f);
        for (int j = 0; j < ParticleStageParms::kInterStages; ++j)
            if (v >= 71)
                w.F32(0.2f).F32(0.4f).F32(1.0f).F32(50.0f).F32(m_fProbability).U32(0x203);
            else if (v >= 17)
                w.F32(0.2f).F32(0.4f).F32(j == 0 ? m_fProbability : 0.0f);
        if (v >= 20)
            w.U32(4).U16(1).U16(2).U16(3).U16(0);
        if (v >= 58)
            w.F32(0.02f).F32(0.5f);
        if (v >= 63)
            w.U16(10);
        if (v >= 64)
            w.F32(0.95f).F32(0.85f).F32(0.25f).F32(0.75f).F32(2.0f).F32(20.0f).F32(0.3f).F32(0.02f).U16(7);
        if (v >= 66)
            w.F32(2.0f);
        if (v >= 70)
            w.U16(3).U32(m_nMeshes).U16(5).U16(6);
        if (v >= 71)
            w.F32(0.5f).F32(0.8f);
        if (v >= 72)
            w.F32(2.0f).F32(3.0f).F32(1.0f);
        if (v >= 74)
            w.F32(0.9f);
        if (v >= 78)
            w.F32(10.0f).F32(500.0f);
        if (v >= 173)
            w.F32(1.0f).F32(50.0f).U32(7);
        return w.bytes;
    }
};

// A "PART" file of the version around the stages' records (one stage below 17).
inline Bytes PartFile(u16 v, const std::vector<Bytes>& stages, u16 pool = 64)
{
    ByteWriter body;
    if (v >= 17)
        body.U16(pool).U16(u16(stages.size()));
    for (const Bytes& stage : stages)
        body.Raw(stage);
    if (v >= 65)
        body.F32(1.0f).F32(0.0f).F32(0.0f).F32(500.0f).F32(1.5f).F32(2.5f).U16(2).U16(30);
    return ByteWriter().Chunk(kPART, v, body.bytes).bytes;
}
}
