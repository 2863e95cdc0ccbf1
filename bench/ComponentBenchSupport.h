#pragma once
// What the benchmarks of a motion component against its oracle share: the queries each side asks
// of the world, a small world of slabs with an actor in it that counts them, and the timing of one
// side over the table of such worlds.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Common/anim/Skeleton.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/ChainRunner.h"
#include "tests/support/SlabScene.h"

namespace componentbench
{
// The rays and box queries one side asked of the world.
struct QueryCounts
{
    int m_nRays = 0;
    int m_nBoxes = 0;

    QueryCounts& operator+=(const QueryCounts& other)
    {
        m_nRays += other.m_nRays;
        m_nBoxes += other.m_nBoxes;
        return *this;
    }
};

// An actor of skeleton 0 (already built) at the origin among slabs, in a scene that counts the
// queries asked of it.
struct SlabWorld
{
    explicit SlabWorld(const std::vector<AxisAlignedBoundingBox>& aSlabs)
    {
        scene = Handle<Scene>(new slabscene::CountingScene);
        slabscene::AddOneRoot(*scene, {Vector3(-1000.0f), Vector3(1000.0f)});
        for (const AxisAlignedBoundingBox& box : aSlabs)
            slabs.push_back(slabscene::AddSlab(*scene, box));
        actor = BaseObject::Construct<Actor>();
        actor->mSkel = 0;
        actor->InitialiseState(0);
        actor->AddToScene(Handle<SceneBase>(scene), 0);
        witness = BaseObject::Construct<slabscene::Witness>();
        witness->AddToScene(Handle<SceneBase>(scene), 0);
    }
    ~SlabWorld()
    {
        actor->Destroy();
        witness->Destroy();
        for (Handle<slabscene::Slab>& s : slabs)
            s->Destroy();
        scene->Destroy();
    }
    SlabWorld(const SlabWorld&) = delete;
    SlabWorld& operator=(const SlabWorld&) = delete;

    // Whether the chain (from state 0 into state 1) builds an action; the queries it asked.
    bool Passes(std::vector<Component*> components, QueryCounts& counts)
    {
        const QueryCounts before{witness->m_nRays, witness->m_nBoxes};
        const bool bPasses = IsBuiltAction(runner.Evaluate(*actor, std::move(components), 0, 1));
        counts = {witness->m_nRays - before.m_nRays, witness->m_nBoxes - before.m_nBoxes};
        return bPasses;
    }

    Handle<Scene> scene;
    std::vector<Handle<slabscene::Slab>> slabs;
    Handle<slabscene::Witness> witness;
    Handle<Actor> actor;
    actorfixture::ChainRunner runner;
};

// Times pass over the worlds make makes of the table's cases, with the side's counts as counters,
// once bReady says that skeleton 0 is built and both sides gave the same answers (otherwise the
// benchmark fails with pszFailure); skeleton 0 is freed after.
template <class Cases, class Make, class Pass>
void TimeOverTheTable(benchmark::State& state, bool bReady, const char* pszFailure, const QueryCounts& counts,
                      const Cases& cases, Make make, Pass pass)
{
    if (bReady)
    {
        state.counters["rays"] = f64(counts.m_nRays);
        state.counters["boxes"] = f64(counts.m_nBoxes);
        std::vector<decltype(make(cases[0]))> worlds;
        for (const auto& c : cases)
            worlds.push_back(make(c));
        for (auto _ : state)
            for (auto& w : worlds)
                benchmark::DoNotOptimize(pass(*w));
        worlds.clear();
    }
    else
        state.SkipWithError(pszFailure);
    Skeletons.Free();
}
} // namespace componentbench
