// The particle update and drawing. A system's update (PostAnimate) with every option off, on pools
// of 64, 512 and 4096 live particles, against a plain structure-of-arrays Euler loop doing the same
// integration (velocity from the acceleration and damping, position, spin); both first run ten
// updates from the same particles, whose positions, velocities and turns must be the same.
// Flocking at pools of 512, 4096 and 32767, spread out and in a crowd, with the avoidance's
// neighbours found by the grid and by the scan of the whole pool, both first checked to move every
// particle the same to the bit. The
// cost of collisions with the sample level's first room at the first pools (informational, no
// plain loop). And drawing: the camera-facing squares of a pool as the render
// pass makes them, in quads per millisecond, against writing the same corners straight into a
// buffer; both first give the same corners (to a thousandth).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "Common/particles/ParticleEmitter.h"
#include "Common/particles/ParticleHooks.h"
#include "Common/particles/ParticleSystem.h"
#include "Common/particles/ParticleSystemParms.h"
#include "Common/render/Material.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"
#include "Common/scene/Scene.h"
#include "tests/support/DrawnPrimitives.h"
#include "tests/support/SampleDataEngine.h"

namespace
{
using SP = ParticleStageParms;

constexpr f32 kStep = 1.0f / 60.0f;
constexpr int kCheckedUpdates = 10;

// A started system of one stage on an emitter, its pool all alive: particles on a grid of 64 x 8
// x (pool / 512) steps (half a unit unless given) from the emitter's place, each with its own
// velocity, acceleration, size and spin. Nothing is born (the pool is full) and nothing dies of age.
struct Pool
{
    ResourceHandle hParms;
    Handle<ParticleEmitter> emitter;
    Handle<ParticleSystem> system;

    Pool(int n, u32 motion, u32 look, const Vector3& at, const Handle<Scene>& scene = Handle<Scene>(), u32 root = 0,
         f32 step = 0.5f)
    {
        hParms = G_ResourceDirectory.NewDynamic(ParticleSystemParms::kClassID, "bench.prt");
        auto& parms = *static_cast<ParticleSystemParms*>(hParms.m_pResource);
        parms.ResizeStages(1);
        parms.m_nMaxParticles = u16(n);
        SP& stage = parms.m_paStages[0];
        stage.m_MotionFlags.m_dwFlags = motion;
        stage.m_RenderFlags.m_dwFlags = look;
        stage.m_fDamping = 0.99f;
        stage.m_fFlockCentre = stage.m_fFlockMatch = stage.m_fFlockAvoid = stage.m_fFlockBounds = 0.5f;
        stage.m_fGrowIn = 0.0f; // drawn at their own sizes
        stage.m_fShrinkOut = 1.0f;
        emitter = BaseObject::Create(CLASS_PARTICLE_EMITTER);
        emitter->m_vSize = Vector3(3, 3, 3);
        emitter->SetTransform(Pose(at, Quat::I), false);
        if (scene.IsValid())
            emitter->AddToScene(scene, root);
        emitter->Init(hParms, 1.0f, FLT_MAX, false);
        system = emitter->NextSystem({});
        system->Start();
        for (int k = 0; k < n; ++k)
        {
            Particle& p = system->m_paParticles[system->GetNextFetal()];
            p.m_Flags = Particle::ALIVE;
            p.m_fBirth = 0.0f;
            p.m_fLife = 1e30f;
            p.m_fSize = 2.0f + f32(k % 5);
            p.m_vPos = at + Vector3((f32(k % 64) - 32.0f) * step, -f32(k / 64 % 8) * step, f32(k / 512) * step);
            p.m_vVel = Vector3(f32(k % 7) - 3.0f, f32(k % 11) - 5.0f, 30.0f - f32(k % 13) * 5.0f);
            p.m_vAccel = Vector3(0.5f, -0.25f, -f32(k % 3) * 40.0f);
            p.m_fRotation = 0.0f;
            p.m_fSpin = f32(k % 9) - 4.0f;
            ++system->m_paStages[0].m_nAlive;
        }
    }
    ~Pool() { emitter->Destroy(); }
    const Particle& operator[](int k) const { return system->m_paParticles[k]; }
};

// The plain loop's particles, one array a field.
struct Arrays
{
    std::vector<f32> px, py, pz, vx, vy, vz, ax, ay, az, rot, spin;

    explicit Arrays(const Pool& pool)
    {
        for (int k = 0; k < pool.system->m_nParticleCount; ++k)
        {
            const Particle& p = pool[k];
            for (auto [field, value] : {std::pair{&px, p.m_vPos.x}, {&py, p.m_vPos.y}, {&pz, p.m_vPos.z},
                                        {&vx, p.m_vVel.x}, {&vy, p.m_vVel.y}, {&vz, p.m_vVel.z},
                                        {&ax, p.m_vAccel.x}, {&ay, p.m_vAccel.y}, {&az, p.m_vAccel.z},
                                        {&rot, p.m_fRotation}, {&spin, p.m_fSpin}})
                field->push_back(value);
        }
    }
    void Update(f32 dt, f32 damping)
    {
        const size_t n = px.size();
        for (size_t k = 0; k < n; ++k)
        {
            vx[k] = (vx[k] + ax[k] * dt) * damping;
            vy[k] = (vy[k] + ay[k] * dt) * damping;
            vz[k] = (vz[k] + az[k] * dt) * damping;
            px[k] += vx[k] * dt;
            py[k] += vy[k] * dt;
            pz[k] += vz[k] * dt;
            rot[k] += spin[k] * dt;
        }
    }
    bool Matches(const Pool& pool) const
    {
        for (size_t k = 0; k < px.size(); ++k)
        {
            const Particle& p = pool[int(k)];
            if (p.m_vPos.x != px[k] || p.m_vPos.y != py[k] || p.m_vPos.z != pz[k] || p.m_vVel.x != vx[k] ||
                p.m_vVel.y != vy[k] || p.m_vVel.z != vz[k] || p.m_fRotation != rot[k])
                return false;
        }
        return true;
    }
};

// The trees the particles' resources live in, and the emitters' hooks, for one benchmark.
class Resources
{
public:
    Resources()
    {
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(ParticleSystemParms::kClassID, "Graphics\\Particles", 0);
        G_ResourceDirectory.NewResourceTree(Material::kClassID, "Graphics\\Materials", 0);
        ParticleSystem::sm_Rand.m_dwState = 0;
        ParticleHooks::Install();
    }
    ~Resources()
    {
        ParticleHooks::Uninstall();
        G_ResourceDirectory.Terminate();
    }
};

void Updates(benchmark::State& state, Pool& pool)
{
    for (auto _ : state)
        pool.system->PostAnimate(kStep);
    state.counters["particles/ms"] = benchmark::Counter(double(state.iterations()) * pool.system->m_nParticleCount / 1000.0,
                                                        benchmark::Counter::kIsRate);
}

void BM_PostAnimate(benchmark::State& state)
{
    const Resources resources;
    const int n = int(state.range(0));
    Pool pool(n, 0, 0, Vector3::Zero);
    Arrays plain(pool);
    for (int i = 0; i < kCheckedUpdates; ++i)
    {
        pool.system->PostAnimate(kStep);
        plain.Update(kStep, 0.99f);
    }
    if (!plain.Matches(pool))
    {
        state.SkipWithError("the update and the plain loop moved the particles apart");
        return;
    }
    if (state.range(1) == 0)
    {
        Updates(state, pool);
        return;
    }
    for (auto _ : state)
    {
        plain.Update(kStep, 0.99f);
        benchmark::ClobberMemory();
    }
    state.counters["particles/ms"] = benchmark::Counter(double(state.iterations()) * n / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PostAnimate)->ArgNames({"pool", "plain"})->ArgsProduct({{64, 512, 4096}, {0, 1}})->Unit(benchmark::kMicrosecond);

// Flocking: every particle steers by the stage's sums and avoids the close ones, which reach 1 to 3
// units: spread out 2 units apart (step 20, a few neighbours each) or starting in a crowd half a
// unit apart (step 5, hundreds each, which the avoidance spreads out in the first updates). The
// neighbours are found by the grid, or by the scan of the whole pool (scan 1, the search before the
// grid); both first run three updates of the same pool, which must come out the same to the bit.
void BM_Flocking(benchmark::State& state)
{
    const Resources resources;
    const int n = int(state.range(0));
    const f32 step = f32(state.range(1)) / 10.0f;
    Pool grid(n, SP::MF_FLOCK, 0, Vector3::Zero, {}, 0, step);
    Pool scan(n, SP::MF_FLOCK, 0, Vector3::Zero, {}, 0, step);
    for (int i = 0; i < 3; ++i)
    {
        const u32 seed = ParticleSystem::sm_Rand.m_dwState;
        grid.system->PostAnimate(kStep);
        ParticleSystem::sm_Rand.m_dwState = seed;
        ParticleSystem::sm_bAvoidByScan = true;
        scan.system->PostAnimate(kStep);
        ParticleSystem::sm_bAvoidByScan = false;
    }
    if (std::memcmp(grid.system->m_paParticles, scan.system->m_paParticles, sizeof(Particle) * size_t(n)) != 0)
    {
        state.SkipWithError("the grid and the scan moved the particles apart");
        return;
    }
    // Each timed update starts from the same particles (put back untimed): the figure is that of
    // the arrangement above, not of wherever the flock would draw itself together to.
    Pool& timed = state.range(2) ? scan : grid;
    const std::vector<Particle> start(timed.system->m_paParticles, timed.system->m_paParticles + n);
    ParticleSystem::sm_bAvoidByScan = state.range(2) != 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::copy(start.begin(), start.end(), timed.system->m_paParticles);
        state.ResumeTiming();
        timed.system->PostAnimate(kStep);
    }
    ParticleSystem::sm_bAvoidByScan = false;
    state.counters["particles/ms"] = benchmark::Counter(double(state.iterations()) * n / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Flocking)
    ->ArgNames({"pool", "step", "scan"})
    ->ArgsProduct({{512, 4096, 32767}, {20, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Collisions with the scene: the pool in the sample level's first room, falling onto its floor
// and bouncing, a ray cast a particle an update.
void BM_SceneCollision(benchmark::State& state)
{
    SampleDataEngine engine;
    Handle<Scene> scene;
    if (!engine.Start(VEK_SAMPLE_DATA_DIR))
    {
        state.SkipWithError("the sample data set could not be read from " VEK_SAMPLE_DATA_DIR);
        engine.Stop(scene);
        return;
    }
    ParticleHooks::Install();
    scene = SampleDataEngine::LoadLevel("sample.gcx");
    if (scene.IsValid())
    {
        Pool pool(int(state.range(0)), SP::MF_COLLIDE | SP::MF_COLLIDE_GEOMETRY | SP::MF_REFLECT, 0,
                  Vector3(-150.0f, 0.0f, 100.0f), scene, 0);
        Updates(state, pool);
    }
    ParticleHooks::Uninstall();
    engine.Stop(scene);
}
BENCHMARK(BM_SceneCollision)->ArgName("pool")->Arg(64)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

// One corner of a drawn square: where it is and its texture coordinates.
struct Corner
{
    Vector3 pos;
    Vector2 uv;
};

// The camera-facing squares of the pool written straight into the buffer, as the render pass's
// triangles give them (two a square, corners 0 1 2 and 0 2 3, the first to the right and up).
void WriteSquares(const Pool& pool, std::vector<Corner>& out)
{
    static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
    static const f32 kSide[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    static const Vector2 kUV[4] = {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)};
    const Vector3 right = Transformer::viewModelRight, up = Transformer::viewModelUp;
    size_t w = 0;
    for (int k = 0; k < pool.system->m_nParticleCount; ++k)
    {
        const Particle& p = pool[k];
        const f32 h = 0.5f * p.m_fSize;
        for (const int c : kOrder)
            out[w++] = Corner{p.m_vPos + right * (kSide[c][0] * h) + up * (kSide[c][1] * h), kUV[c]};
    }
}

bool SameSquares(const std::vector<DrawnPrimitives::Vertex>& drawn, const std::vector<Corner>& written)
{
    if (drawn.size() != written.size())
        return false;
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        const Vector3 d = drawn[i].pos - written[i].pos;
        if (std::fabs(d.x) > 1e-3f || std::fabs(d.y) > 1e-3f || std::fabs(d.z) > 1e-3f)
            return false;
    }
    return true;
}

void BM_DrawSquares(benchmark::State& state)
{
    const Resources resources;
    RecordingRasterBackEnd backEnd;
    DrawnPrimitives drawn;
    if (!drawn.Start(backEnd))
    {
        state.SkipWithError("the renderer did not start");
        return;
    }
    // As the scene's start does: the game's flipped y, which turns the squares' corners, and the
    // alpha cache's first room.
    Transformer::Init();
    {
        const ResourceHandle hMaterial = G_ResourceDirectory.NewDynamic(Material::kClassID, "bench.mat");
        NonConstResourcePtr<Material>(hMaterial)->Initialise();
        NonConstResourcePtr<Material>(hMaterial)->SetFlags(Material::DoubleSided);
        // In front of the camera, which stands at the origin looking along -y.
        Pool pool(int(state.range(0)), SP::MF_SEEDED_ONLY, SP::RF_FACE_CAMERA | SP::RF_SQUARE, Vector3(0, -60, -2));
        static_cast<ParticleSystemParms*>(pool.hParms.m_pResource)->m_paStages[0].m_hMaterial = hMaterial;
        ParticleStage& stage = pool.system->m_paStages[0];
        std::vector<Corner> written(size_t(6 * pool.system->m_nParticleCount));
        stage.Render(*pool.system, 0, 0);
        WriteSquares(pool, written);
        if (!SameSquares(drawn.Collect().tris, written))
            state.SkipWithError("the render pass and the plain loop gave other corners");
        else if (state.range(1) == 0)
            for (auto _ : state)
            {
                stage.Render(*pool.system, 0, 0);
                RendererSupport::Flush();
                backEnd.m_aSent.clear();
                // The squares wait in the alpha cache, which the end of each frame empties.
                Transformer::AlphaCacheClear();
            }
        else
            for (auto _ : state)
            {
                WriteSquares(pool, written);
                benchmark::ClobberMemory();
            }
        state.counters["quads/ms"] = benchmark::Counter(double(state.iterations()) * pool.system->m_nParticleCount / 1000.0,
                                                        benchmark::Counter::kIsRate);
    }
    drawn.Stop();
}
BENCHMARK(BM_DrawSquares)->ArgNames({"pool", "plain"})->ArgsProduct({{64, 512, 4096}, {0, 1}})->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
