// The adaptive warp in a narrow place: an actor between four walls 15 away and over a floor 4
// below, the rest of its chain passing only a warp 80 straight up. The warp tries its 26
// directions at 10, 20, 40 and 80, casting at each distance only the rays of the directions not
// found blocked at a shorter one; the oracle casts all 26 rays at every distance and hands the free
// directions, in the same order, to a warp array. Both must choose the same warp before timing;
// the rays each casts are counted.

#include <benchmark/benchmark.h>

#include <vector>

#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/ComponentWarp.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/ChainRunner.h"
#include "tests/support/SlabScene.h"

using namespace actorfixture;

namespace
{
constexpr f32 kDistances[] = {10.0f, 20.0f, 40.0f, 80.0f};

struct World
{
    World()
    {
        BuildIdleAndHop();
        pScene = new slabscene::CountingScene;
        scene = Handle<Scene>(pScene);
        slabscene::AddOneRoot(*scene, {Vector3(-1000.0f), Vector3(1000.0f)});
        for (const AxisAlignedBoundingBox& box :
             {AxisAlignedBoundingBox{Vector3(15, -100, -100), Vector3(17, 100, 100)},
              AxisAlignedBoundingBox{Vector3(-17, -100, -100), Vector3(-15, 100, 100)},
              AxisAlignedBoundingBox{Vector3(-100, 15, -100), Vector3(100, 17, 100)},
              AxisAlignedBoundingBox{Vector3(-100, -17, -100), Vector3(100, -15, 100)},
              AxisAlignedBoundingBox{Vector3(-100, -100, -6), Vector3(100, 100, -4)}})
        {
            slabs.push_back(slabscene::AddSlab(*scene, box));
        }
        actor = BaseObject::Construct<Actor>();
        actor->mSkel = 0;
        actor->InitialiseState(0);
        actor->AddToScene(Handle<SceneBase>(scene), 0);
        adapt.m_afDistances.Resize(4);
        for (int i = 0; i < 4; ++i)
            adapt.m_afDistances[i] = kDistances[i];
        accept.m_evaluate = [this](ComponentListContext& clc) {
            const auto* pDisplace = static_cast<const ActorEventMotionDisplace*>(
                clc.m_pMotion ? clc.m_pMotion->FindFirstMotion(ActorEventClassID::kDisplace, ActorEventMotion::kAnySignature)
                              : nullptr);
            const Vector3 d = pDisplace ? pDisplace->m_vVelocity * pDisplace->m_aStages[0].m_fDuration : Vector3::Zero;
            if (d.z < 70.0f || d.x * d.x + d.y * d.y > 1e-6f)
                return EvalResult(EVAL_REJECTED);
            chosen = d;
            return Component::NextComponent(clc);
        };
    }
    ~World()
    {
        actor->Destroy();
        for (Handle<slabscene::Slab>& s : slabs)
            s->Destroy();
        scene->Destroy();
        Skeletons.Free();
    }

    // The chain of the component and the acceptance, from the stand into the hop; the warp
    // chosen (zero when none) and the rays cast.
    Vector3 Evaluate(const Component& component, int& nRays)
    {
        chosen = Vector3::Zero;
        const int nBefore = pScene->m_nRays;
        runner.Evaluate(*actor, {component.Clone(), accept.Clone()}, 0, 1);
        nRays = pScene->m_nRays - nBefore;
        return chosen;
    }

    // The oracle: all 26 rays at every distance, the free directions in the adaptive warp's order
    // handed to a warp array.
    Vector3 EvaluateAllRays(int& nRays)
    {
        Handle<Actor> hActor = actor;
        RayCollisionContext ray;
        ray.m_dwFlags |= CollisionContext::ANY_HIT;
        ray.m_dwRejected |= 0x20;
        ray.m_pfnCallback = NoActorChildrenCB;
        ray.m_pCallbackData = &hActor;
        ComponentWarpArray array;
        const int nBefore = pScene->m_nRays;
        for (const f32 fDistance : kDistances)
            for (int n = 0; adapt.GetDirection(n) >= 0; ++n)
            {
                Vector3 v(0.0f);
                adapt.CellDirection(adapt.GetDirection(n), v);
                ray.m_Ray.Start = Vector3::Zero;
                ray.m_Ray.Delta = v * fDistance;
                ray.SetupContext(true);
                if (!scene->Collide(ray, Handle<BaseObject>(actor)))
                    *array.m_avOffsets.Append() = ray.m_Ray.Delta;
            }
        int nChainRays = 0;
        const Vector3 d = Evaluate(array, nChainRays);
        nRays = pScene->m_nRays - nBefore;
        return d;
    }

    slabscene::CountingScene* pScene;
    Handle<Scene> scene;
    std::vector<Handle<slabscene::Slab>> slabs;
    Handle<Actor> actor;
    ComponentWarpAdapt adapt;
    ProbeComponent accept;
    ChainRunner runner;
    Vector3 chosen = Vector3::Zero;
};

bool Same(const Vector3& a, const Vector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

void BM_WarpAdaptSkippingBlockedDirections(benchmark::State& state)
{
    World w;
    int nAdaptRays = 0;
    int nAllRays = 0;
    const Vector3 adapted = w.Evaluate(w.adapt, nAdaptRays);
    const Vector3 oracle = w.EvaluateAllRays(nAllRays);
    if (!Same(adapted, oracle) || adapted.z != 80.0f)
        state.SkipWithError("the adaptive warp and the oracle chose different warps");
    state.counters["rays"] = f64(nAdaptRays);
    state.counters["oracle_rays"] = f64(nAllRays);
    for (auto _ : state)
        benchmark::DoNotOptimize(w.Evaluate(w.adapt, nAdaptRays).z);
}
BENCHMARK(BM_WarpAdaptSkippingBlockedDirections);

void BM_WarpAllRaysAtEveryDistance(benchmark::State& state)
{
    World w;
    int nRays = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(w.EvaluateAllRays(nRays).z);
    state.counters["rays"] = f64(nRays);
}
BENCHMARK(BM_WarpAllRaysAtEveryDistance);
} // namespace

BENCHMARK_MAIN();
