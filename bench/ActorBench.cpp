// The actor's time advance: 256 actors over 10 s of fixed steps (1/30 s) on a looping animation
// with dense anchor events (one every 1/100 s, and a few other events among them), through
// Actor::IncrementTime, against a plain oracle kept here that scans every event of the animation
// on every step. Both must hand over the same events, in the same order at the same times, before
// timing. The actors record the events they are handed and take nothing from them (the transition
// evaluation is not what is timed here).
//
// The whole actor update on the sample level, as the game loads it: 1, 16, 64 and 256 actors of
// the sample skeleton spread over the open floor of both rooms (the level's own character taken
// out), each steered by a stick script on a cycle (running and turning, a press of the jump
// button, standing), so that they stand, run, turn and jump through their transitions. One
// iteration is one micro-step of the level's scene (1/30 s), which steps every object of the
// level; with no actor it is the scene's own share. Before timing, every actor must have run and
// jumped. The frame budget is 1/60 s, the share of it measured in CPU time. The crowd's state after
// the warm-up is reported as a hash, the same for code that keeps every answer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "Common/effects/ContainContext.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/SampleDataEngine.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleLevel.h"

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

namespace
{
constexpr f32 kFrameBudget = 1.0f / 60.0f;
// 20 s: long enough for the jams of the densest crowd to clear, so that each actor runs and
// jumps at least once.
constexpr int kWarmUpSteps = 600;
// The crowd's places: a grid over both rooms' floors, kPitch apart, each with nothing of the
// level (wall, post, ridge, pane) within kClearance, and kTrapClearance away from the mound and
// the pool. A stride is 200 units long and its path test stops at whatever is in the way, another
// actor too: in a much denser crowd the inner actors never find a clear stride.
constexpr f32 kPitch = 140.0f;
constexpr f32 kClearance = 75.0f;
constexpr f32 kTrapClearance = 300.0f;
constexpr f32 kActorHeight = 150.0f;

// Run turning left for 2 s, a press of the jump button while still running, then stand 1 s.
std::vector<ScriptedInput::Entry> CycleScript()
{
    std::vector<ScriptedInput::Entry> script(60, ScriptedInput::Entry{0.75f, 1.0f, 0});
    script.push_back(ScriptedInput::Entry{0.75f, 1.0f, SampleAnimProject::kJumpButton});
    script.resize(script.size() + 30, ScriptedInput::Entry{});
    return script;
}

Handle<BaseTarget> FirstActor(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void*)
{
    return target;
}

struct Place
{
    Vector3 m_vAt;
    u32 m_dwRoom;
};

// Whether the level holds nothing within kClearance of the place, from just above its floor to
// an actor's height.
bool Clear(Scene& scene, const Place& place)
{
    ContainContext ctx;
    ctx.m_dwFlags |= CollisionContext::ANY_HIT;
    ctx.m_pfnCallback = [](Handle<BaseObject>, void*) { return true; }; // the post, an entity, too
    ctx.m_Box.m = Matrix3::FromPose(Pose(place.m_vAt + Vector3(0.0f, 0.0f, 1.0f + 0.5f * kActorHeight), Quat::I));
    ctx.m_Box.size = Vector3(kClearance, kClearance, 0.5f * kActorHeight);
    return !scene.ContainRoot(ctx, place.m_dwRoom, false);
}

// A rectangle of the floor.
struct FloorRect
{
    // The distance of a floor point from it (0 inside).
    f32 Distance(const Vector3& at) const
    {
        const f32 dx = std::max({m_fX0 - at.x, 0.0f, at.x - m_fX1});
        const f32 dy = std::max({m_fY0 - at.y, 0.0f, at.y - m_fY1});
        return std::sqrt(dx * dx + dy * dy);
    }
    f32 m_fX0, m_fY0, m_fX1, m_fY1;
};

// Where the crowd's script leads an actor into something it never leaves: the mound, on which its
// slide goes on for good, and the pool, in which it stands. An actor wanders a few hundred units
// about its place as its cycles turn it.
std::array<FloorRect, 2> Traps()
{
    using namespace SampleLevel;
    constexpr f32 kMoundSize = 120.0f;
    const Vector3 pool = Water::kPosition + Vector3(Water::kBoxSize.x * f32(Water::kBoxes), Water::kBoxSize.y, 0.0f);
    return {FloorRect{kMoundX, kMoundY, kMoundX + kMoundSize, kMoundY + kMoundSize},
            FloorRect{Water::kPosition.x, Water::kPosition.y, pool.x, pool.y}};
}

// The crowd's places, room by room, each row from -x to +x, the rows from -y to +y.
std::vector<Place> FreePlaces(Scene& scene)
{
    using namespace SampleLevel;
    const int columns = int(kRoomLength / kPitch), rows = int(2.0f * kRoomHalfWidth / kPitch);
    const f32 x0 = 0.5f * (kRoomLength - kPitch * f32(columns - 1));
    const f32 y0 = 0.5f * (2.0f * kRoomHalfWidth - kPitch * f32(rows - 1)) - kRoomHalfWidth;
    const std::array<FloorRect, 2> traps = Traps();
    std::vector<Place> places;
    for (u32 room = 0; room < u32(kRooms); ++room)
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
            {
                const f32 x = kRoomLength * (f32(room) - 1.0f) + x0 + kPitch * f32(c);
                const Place place{Vector3(x, y0 + kPitch * f32(r), 0.0f), room};
                const auto away = [&](const FloorRect& trap) { return trap.Distance(place.m_vAt) > kTrapClearance; };
                if (std::all_of(traps.begin(), traps.end(), away) && Clear(scene, place))
                    places.push_back(place);
            }
    return places;
}

// The sample level with n scripted actors of the sample skeleton spread evenly over the crowd's
// places, each at its own point of the script's cycle.
class SampleCrowd
{
public:
    bool Start(int n)
    {
        if (!m_Engine.Start(VEK_SAMPLE_DATA_DIR) || (m_hScene = SampleDataEngine::LoadLevel("sample.gcx")).IsNull())
            return false;
        Handle<Actor> level;
        level = m_hScene->ContainObjects(CLASSOF(Actor), &FirstActor, nullptr, nullptr);
        if (level.IsValid())
            level->Destroy();
        const std::vector<Place> places = FreePlaces(*m_hScene);
        if (places.size() < size_t(n))
            return false;
        const std::vector<ScriptedInput::Entry> script = CycleScript();
        for (int i = 0; i < n; ++i)
        {
            Handle<Actor> actor;
            actor = BaseObject::Create(CLASS_ACTOR);
            actor->mSkel = 0;
            actor->mMeshSet = 0;
            const Place& place = places[places.size() * size_t(i) / size_t(n)];
            actor->SetTransform(Pose(place.m_vAt, Quat::I), false);
            actor->InitialiseState(SampleAnimProject::kStandState);
            actor->AddToScene(m_hScene, place.m_dwRoom);
            actor->Activate();
            Handle<ScriptedInput> input = BaseController::Construct<ScriptedInput>();
            input->m_aScript = script;
            input->m_nNext = size_t(i * 7) % script.size();
            input->SetOwner(Handle<ControlledObject>(actor), 0);
            m_aActors.push_back(actor);
            m_aInputs.push_back(input);
            m_aVisited.push_back(0);
        }
        return true;
    }
    ~SampleCrowd()
    {
        m_aInputs.clear();
        m_aActors.clear();
        m_Engine.Stop(m_hScene);
    }
    // One micro-step of the scene, the scripts started over where they end.
    void Step()
    {
        for (Handle<ScriptedInput>& input : m_aInputs)
            if (input->m_nNext >= input->m_aScript.size())
                input->m_nNext = 0;
        m_hScene->AnimateMicrostep(kStep, true, true);
    }
    // Steps through the warm-up noting the states each actor passes; true when every actor ran
    // and jumped, else each that did not is named with where it ended.
    bool EveryActorRanAndJumped()
    {
        for (int s = 0; s < kWarmUpSteps; ++s)
        {
            Step();
            for (size_t i = 0; i < m_aActors.size(); ++i)
                m_aVisited[i] |= 1 << m_aActors[i]->GetAnimState();
        }
        const int both = 1 << SampleAnimProject::kRunState | 1 << SampleAnimProject::kJumpState;
        bool bAll = true;
        for (size_t i = 0; i < m_aActors.size(); ++i)
            if ((m_aVisited[i] & both) != both)
            {
                const Vector3 at = m_aActors[i]->Transform().Pos;
                std::fprintf(stderr, "actor %zu never %s; it ended at (%.0f, %.0f, %.0f)\n", i,
                             m_aVisited[i] & both ? (m_aVisited[i] & 1 << SampleAnimProject::kRunState ? "jumped" : "ran")
                                                  : "ran or jumped",
                             at.x, at.y, at.z);
                bAll = false;
            }
        return bAll;
    }

    // A hash of where the crowd stands: each actor's place, turn, state and animation time, bit
    // for bit, so that a run of changed code can be checked against one of the old.
    u32 StateHash() const
    {
        u32 hash = 2166136261u;
        const auto mix = [&hash](const void* p, size_t n) {
            for (size_t i = 0; i < n; ++i)
                hash = (hash ^ static_cast<const u8*>(p)[i]) * 16777619u;
        };
        for (const Handle<Actor>& actor : m_aActors)
        {
            const Pose pose = actor->Transform();
            const int state = actor->GetAnimState();
            mix(&pose.Pos, sizeof(pose.Pos));
            mix(&pose.Qrot, sizeof(pose.Qrot));
            mix(&state, sizeof(state));
            mix(&actor->mMajorAnim.mTime, sizeof(actor->mMajorAnim.mTime));
        }
        return hash;
    }

private:
    SampleDataEngine m_Engine;
    Handle<Scene> m_hScene;
    std::vector<Handle<Actor>> m_aActors;
    std::vector<Handle<ScriptedInput>> m_aInputs;
    std::vector<int> m_aVisited;
};

void BM_SampleActors(benchmark::State& state)
{
    SampleCrowd crowd;
    if (!crowd.Start(int(state.range(0))))
    {
        state.SkipWithError("the sample level could not be loaded from " VEK_SAMPLE_DATA_DIR " or has too few places");
        return;
    }
    if (!crowd.EveryActorRanAndJumped())
    {
        state.SkipWithError("an actor never ran or never jumped under its script");
        return;
    }
    state.counters["end-state hash"] = f64(crowd.StateHash());
    const std::clock_t start = std::clock();
    for (auto _ : state)
        crowd.Step();
    const f64 cpuSeconds = f64(std::clock() - start) / CLOCKS_PER_SEC;
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["% of frame budget"] = 100.0 * cpuSeconds / f64(state.iterations()) / kFrameBudget;
}
} // namespace

BENCHMARK(BM_SampleActors)->Name("SampleLevelStep/actors")->Arg(0)->Arg(1)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
