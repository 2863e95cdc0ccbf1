// The values a transition list's components read from their contexts: for 8 transitions (other
// anchors and directions), a chain of 5 components each asking the base and centre poses at the
// current and next anchor events, the next anchor, both velocities and the times, read through
// the contexts' cache against recomputing every value on every ask (the validity mask cleared
// before each). Both must give the same values, bit for bit, before timing.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/Evaluator.h"
#include "tests/support/ActorFixture.h"

using namespace actorfixture;

namespace
{
constexpr int kTransitions = 8;
constexpr int kComponents = 5;

// A walk of 2 s with blends on axis 0, anchor events at 0 and 1 s, and a target state context per
// transition joining at the first.
struct World
{
    World()
    {
        AnimDesc walk;
        walk.m_fDuration = 2.0f;
        walk.m_vRootVelocity = Vector3(100.0f, 0.0f, 0.0f);
        walk.m_anBlend[0] = 1;
        walk.m_anBlend[1] = 2;
        EventDesc first{0.0f, EventClassID::kAnchor, 0, 3, 0.1f, 0.2f, Vector3(5.0f, 0.0f, 0.0f)};
        EventDesc second{1.0f, EventClassID::kAnchor, 0, 3, 1.1f, 1.2f, Vector3(105.0f, 0.0f, 0.0f)};
        first.m_avBlendAnchor[0] = Vector3(0.0f, 5.0f, 0.0f);
        second.m_avBlendAnchor[0] = Vector3(0.0f, 95.0f, 0.0f);
        walk.m_aEvents = {first, second};
        AnimDesc left;
        left.m_fDuration = 2.0f;
        left.m_vRootVelocity = Vector3(0.0f, 90.0f, 0.0f);
        AnimDesc right = left;
        right.m_vRootVelocity = Vector3(0.0f, -90.0f, 0.0f);
        ActorSkeletonBuilder b;
        b.AddAnimation(walk);
        b.AddAnimation(left);
        b.AddAnimation(right);
        b.AddState(StateDesc(0));
        b.Build(0);
        tlc.m_iSkeleton = 0;
        swim.m_vVelocity = Vector3(0.0f, 0.0f, 3.0f);
        for (int i = 0; i < kTransitions; ++i)
        {
            Transition& t = transitions[i];
            t.to.m_iState = 0;
            t.to.CreateAC(AnimContext{0.0f, 0, Flags16(0)});
            t.to.m_afBlendAdjusted[0] = 0.1f * f32(i) - 0.35f;
            t.tc.m_pToASC = &t.to;
            t.tc.m_iCAE = 0;
            t.tc.m_fTransTime = 0.25f;
            t.tc.m_qDirection.FromEuler(Vector3(0.0f, 0.0f, 0.2f * f32(i)));
            t.anchor.m_Pos.SetWorld(Vector3(100.0f * f32(i), 50.0f, 0.0f));
        }
    }
    ~World() { Skeletons.Free(); }

    struct Transition
    {
        AnimStateContext to;
        TransContext tc{nullptr};
        ActorAnchor anchor{0, 0};
    };
    TransListContext tlc;
    ActorEventMotionSwim swim;
    Transition transitions[kTransitions];
};

// What one component reads, summed so that nothing is left out.
f32 Ask(ComponentListContext& clc, bool bFresh)
{
    f32 sum = 0.0f;
    const auto Fresh = [&] {
        if (bFresh)
            clc.m_dwCalcFlags = 0;
    };
    Fresh();
    sum += clc.CalcCAEBP(false).Pos.x;
    Fresh();
    sum += clc.CalcCAECP(false).Pos.y;
    Fresh();
    sum += clc.CalcNAEAnchor(false)->m_Pos.m_vWorld.x;
    Fresh();
    sum += clc.CalcNAEBPStart(false).Pos.y;
    Fresh();
    sum += clc.CalcNAECPMid(false).Qrot.z;
    Fresh();
    sum += clc.CalcCAEVelocity(false).x;
    Fresh();
    sum += clc.CalcCAEVelocityLEGACY(false).y;
    sum += clc.CalcTimeNAE(true) + clc.CalcTimeCAE();
    return sum;
}

// One evaluation of the list: each transition's chain of components reading their values.
std::vector<f32> EvaluateList(World& world, bool bFresh)
{
    std::vector<f32> values;
    values.reserve(kTransitions * kComponents);
    for (World::Transition& t : world.transitions)
    {
        t.tc.m_pTLC = &world.tlc;
        world.tlc.m_pActiveAnchor = &t.anchor;
        ComponentListContext clc(&t.tc);
        ActorAnchor nae(-1, -1);
        if (!clc.Prepare(nae))
            continue;
        clc.m_pMotion = &world.swim;
        for (int c = 0; c < kComponents; ++c)
            values.push_back(Ask(clc, bFresh));
    }
    return values;
}

void BM_ContextThroughTheCache(benchmark::State& state)
{
    World world;
    const std::vector<f32> cached = EvaluateList(world, false);
    const std::vector<f32> fresh = EvaluateList(world, true);
    if (cached.size() != size_t(kTransitions * kComponents) ||
        std::memcmp(cached.data(), fresh.data(), cached.size() * sizeof(f32)) != 0)
        state.SkipWithError("the cached and the recomputed values differ");
    for (auto _ : state)
        benchmark::DoNotOptimize(EvaluateList(world, false).data());
}
BENCHMARK(BM_ContextThroughTheCache);

void BM_ContextRecomputedOnEveryAsk(benchmark::State& state)
{
    World world;
    for (auto _ : state)
        benchmark::DoNotOptimize(EvaluateList(world, true).data());
}
BENCHMARK(BM_ContextRecomputedOnEveryAsk);
} // namespace

BENCHMARK_MAIN();
