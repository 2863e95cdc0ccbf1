// The actor's time advance: 256 actors over 10 s of fixed steps (1/30 s) on a looping animation
// with dense anchor events (one every 1/100 s, and a few other events among them), through
// Actor::IncrementTime, against a plain oracle kept here that scans every event of the animation
// on every step. Both must hand over the same events, in the same order at the same times, before
// timing. The actors record the events they are handed and take nothing from them (the transition
// evaluation is not what is timed here).

#include <benchmark/benchmark.h>

#include <vector>

#include "tests/support/ActorFixture.h"

using namespace actorfixture;

namespace
{
constexpr int kActors = 256;
constexpr f32 kStep = 1.0f / 30.0f;
constexpr int kSteps = 300; // 10 s
constexpr f32 kDuration = 2.0f;
constexpr int kAnchors = 200;

struct Handed
{
    int m_iEvent;
    f32 m_fTime;
    bool operator==(const Handed& o) const { return m_iEvent == o.m_iEvent && m_fTime == o.m_fTime; }
};

// An actor that notes each event it is handed (its index is the event cursor's last step).
class Recorder : public Actor
{
public:
    void HandleEvent(const Event&, f32) override
    {
        if (m_pHanded)
            m_pHanded->push_back({m_pCurrASC->m_iNextEvent - 1, mMajorAnim.mTime});
    }
    std::vector<Handed>* m_pHanded = nullptr;
};

// The oracle of one actor: its animation time and the first event not yet handed; each step
// scans the whole event list.
struct Oracle
{
    void Step(const Animation& anim, f32 dt, std::vector<Handed>& handed)
    {
        f32 t = m_fTime;
        for (;;)
        {
            const f32 end = t + dt;
            const bool bWraps = end >= anim.mDuration;
            for (int i = 0; i < anim.m_apEvent.Count(); ++i)
            {
                const f32 at = anim.m_apEvent[i]->m_fTime;
                if (i >= m_iNext && at >= t && (bWraps || at <= end))
                {
                    handed.push_back({i, at});
                    m_iNext = i + 1;
                }
            }
            if (!bWraps)
            {
                m_fTime = end;
                return;
            }
            dt -= anim.mDuration - t;
            t = 0.0f;
            m_iNext = 0;
            if (dt <= 0.0f)
            {
                m_fTime = t;
                return;
            }
        }
    }

    f32 m_fTime = 0.0f;
    int m_iNext = 0;
};

struct Crowd
{
    Crowd()
    {
        AnimDesc loop;
        loop.m_fDuration = kDuration;
        for (int i = 0; i < kAnchors; ++i)
        {
            loop.m_aEvents.push_back(EventDesc{kDuration * f32(i) / f32(kAnchors), EventClassID::kAnchor, u32(i % 2)});
            if (i % 50 == 25)
                loop.m_aEvents.push_back(EventDesc{kDuration * f32(i) / f32(kAnchors), EventClassID::kCutback});
        }
        ActorSkeletonBuilder skeleton;
        skeleton.AddAnchorPoint(0, Vector3::Zero);
        skeleton.AddAnchorPoint(1, Vector3::Zero);
        skeleton.AddAnimation(loop);
        // State 1, not 0: an event in state 0 restarts the advance after it (a panic's way back).
        skeleton.AddState(StateDesc(0));
        skeleton.AddState(StateDesc(0));
        skeleton.Build();
        anim = Actor::LoadedAnimation(0, 0);
        for (int i = 0; i < kActors; ++i)
        {
            actors.push_back(BaseObject::Construct<Recorder>());
            actors.back()->mSkel = 0;
            actors.back()->InitialiseState(1);
        }
        Reset();
    }
    ~Crowd()
    {
        for (Handle<Recorder>& a : actors)
            a->Destroy();
        actors.clear();
        Skeletons.Free();
    }
    // Every actor at its own place in the loop, nothing handed yet.
    void Reset()
    {
        oracles.assign(kActors, Oracle());
        for (int i = 0; i < kActors; ++i)
        {
            const f32 t = kDuration * f32(i) / f32(kActors);
            actors[i]->mMajorAnim.mTime = t;
            actors[i]->m_pCurrASC->m_iNextEvent = 0;
            oracles[i].m_fTime = t;
        }
    }
    void RunActors(std::vector<std::vector<Handed>>* pHanded)
    {
        for (int s = 0; s < kSteps; ++s)
            for (int i = 0; i < kActors; ++i)
            {
                actors[i]->m_pHanded = pHanded ? &(*pHanded)[i] : &scratch;
                actors[i]->IncrementTime(kStep);
            }
        scratch.clear();
    }
    void RunOracles(std::vector<std::vector<Handed>>* pHanded)
    {
        for (int s = 0; s < kSteps; ++s)
            for (int i = 0; i < kActors; ++i)
                oracles[i].Step(*anim, kStep, pHanded ? (*pHanded)[i] : scratch);
        scratch.clear();
    }

    std::vector<Handle<Recorder>> actors;
    std::vector<Oracle> oracles;
    const Animation* anim = nullptr;
    std::vector<Handed> scratch;
};

bool SameEvents(Crowd& crowd)
{
    std::vector<std::vector<Handed>> byActor(kActors), byOracle(kActors);
    crowd.Reset();
    crowd.RunActors(&byActor);
    crowd.RunOracles(&byOracle);
    crowd.Reset();
    return byActor == byOracle && !byActor[0].empty();
}

template <bool bOracle>
void BM_Advance(benchmark::State& state)
{
    Crowd crowd;
    if (!crowd.anim || !SameEvents(crowd))
    {
        state.SkipWithError("IncrementTime and the oracle hand over different events");
        return;
    }
    for (auto _ : state)
    {
        if (bOracle)
            crowd.RunOracles(nullptr);
        else
            crowd.RunActors(nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kActors * kSteps);
}
} // namespace

BENCHMARK(BM_Advance<false>)->Name("IncrementTime/256 actors, 10 s")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Advance<true>)->Name("Oracle/256 actors, 10 s")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
