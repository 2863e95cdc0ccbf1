// The path test against dense sampling. An actor at the origin goes from its idle into a hop whose
// root moves 100 a second along -y, the source's centre 50 along +y: stretch A runs from there to
// the origin, B on to (0, -60, 0) at the next anchor event, C down towards the contact 50 below
// (short of it) and D on along the hop for half a second. The path test casts a ray along each
// stretch and sweeps the skeleton's one path box (10 on each side) along A, B and D; the oracle
// stands that box at kSamples points along each of A, B and D and a small box at as many points
// along C. Over a table of slabs across each stretch and beside the path, both must give the same
// verdict before timing; the rays and box queries each asks are counted.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ComponentPath.h"
#include "bench/ComponentBenchSupport.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/ChainRunner.h"
#include "tests/support/SlabScene.h"

using namespace actorfixture;

namespace
{
constexpr f32 kBoxHalf = 10.0f;
constexpr f32 kLookAhead = 0.5f;
constexpr int kSamples = 32;      // per stretch
constexpr f32 kPointHalf = 0.5f;  // the oracle's box for the ray-only stretch C
constexpr u32 kSeeThrough = 0x20; // faces with this collision bit stop neither

using componentbench::QueryCounts;

struct World : componentbench::SlabWorld
{
    // In a world of the slab (none when empty), on the skeleton already built.
    explicit World(const AxisAlignedBoundingBox& slab)
        : SlabWorld(slab.m_vecMin.x < slab.m_vecMax.x ? std::vector{slab} : std::vector<AxisAlignedBoundingBox>{})
    {
        path.m_dwPathFlags = Flags(ComponentPath::CHECK_A | ComponentPath::CHECK_B | ComponentPath::CHECK_C |
                                   ComponentPath::CHECK_D);
        path.m_iBoxA = path.m_iBoxB = path.m_iBoxD = 0;
        path.m_fLookAhead = kLookAhead;
        sample.m_evaluate = [this](ComponentListContext& clc) {
            return Sampled(clc) ? EvalResult(EVAL_REJECTED) : Component::NextComponent(clc);
        };
    }
    // Whether the chain of the source set aside and the component passes; the queries it asked.
    bool Passes(const Component& component, QueryCounts& counts)
    {
        return SlabWorld::Passes({aside->Clone(), component.Clone()}, counts);
    }

    // The oracle: whether a box standing at any sample point of the stretches meets the world.
    bool Sampled(ComponentListContext& clc)
    {
        const Vector3 a = clc.m_FromCP.Pos;
        const Vector3 b = clc.CalcCAECP(false).Pos;
        const Vector3 c = clc.CalcNAECPMid(false).Pos;
        const ActorAnchor* pNext = clc.CalcNAEAnchor(false);
        const Vector3 contact = pNext ? pNext->m_Pos.m_vWorld : c;
        const Vector3 ahead = c + clc.CalcCAEVelocityLEGACY(false) * kLookAhead;
        Handle<Actor> hActor = actor;
        const struct
        {
            Vector3 from, to;
            f32 half;
        } stretches[] = {{a, b, kBoxHalf},
                         {b, c, kBoxHalf},
                         {c, c + (contact - c) * path.m_fAnchorRayFraction, kPointHalf},
                         {c, ahead, kBoxHalf}};
        for (const auto& s : stretches)
            for (int k = 0; k <= kSamples; ++k)
            {
                ContainContext box;
                box.m_dwFlags |= CollisionContext::ANY_HIT;
                box.m_dwRejected |= kSeeThrough;
                box.m_pfnCallback = NoActorChildrenCB;
                box.m_pCallbackData = &hActor;
                box.m_Box.m = Matrix3::I;
                box.m_Box.m.SetTranslation(s.from + (s.to - s.from) * (f32(k) / f32(kSamples)));
                box.m_Box.size = Vector3(s.half);
                if (scene->Contain(box, Handle<BaseObject>(actor)))
                    return true;
            }
        return false;
    }

    ComponentPath path;
    std::unique_ptr<ProbeComponent> aside{
        ProbeComponent::Doing([](ComponentListContext& clc) { clc.m_FromCP.Pos = Vector3(0.0f, 50.0f, 0.0f); })};
    ProbeComponent sample;
};

// The table: a slab across each stretch, and slabs beside the path that neither may count.
const struct
{
    const char* what;
    AxisAlignedBoundingBox slab; // empty: none
    bool passes;
} kCases[] = {
    {"nothing", {Vector3(0.0f), Vector3(0.0f)}, true},
    {"across A", {Vector3(-10, 20, -10), Vector3(10, 30, 10)}, false},
    {"across B", {Vector3(-10, -40, -10), Vector3(10, -30, 10)}, false},
    {"across C", {Vector3(-10, -70, -40), Vector3(10, -50, -30)}, false},
    {"across D", {Vector3(-10, -100, -10), Vector3(10, -90, 10)}, false},
    {"beside B", {Vector3(15, -50, -10), Vector3(25, -20, 10)}, true},
    {"above the path", {Vector3(-10, -120, 15), Vector3(10, 60, 25)}, true},
    {"under the contact", {Vector3(-10, -70, -51), Vector3(10, -50, -49)}, true},
};

// Every case of the table gives the same verdict both ways (and the expected one); the queries
// summed over the table.
bool SameVerdicts(QueryCounts& path, QueryCounts& oracle)
{
    path = oracle = {};
    for (const auto& c : kCases)
    {
        World w(c.slab);
        QueryCounts p, o;
        const bool bPath = w.Passes(w.path, p);
        const bool bOracle = w.Passes(w.sample, o);
        if (bPath != c.passes || bOracle != c.passes)
            return false;
        path += p;
        oracle += o;
    }
    return true;
}

template <bool bOracle>
void BM_PathOverTheTable(benchmark::State& state)
{
    QueryCounts path, oracle;
    const bool bReady = BuildIdleAndWalkingHop(kBoxHalf) && SameVerdicts(path, oracle);
    componentbench::TimeOverTheTable(
        state, bReady, "the path test and the dense sampling gave different verdicts", bOracle ? oracle : path,
        kCases, [](const auto& c) { return std::make_unique<World>(c.slab); },
        [](World& w) {
            QueryCounts n;
            return w.Passes(bOracle ? static_cast<const Component&>(w.sample) : w.path, n);
        });
}
BENCHMARK(BM_PathOverTheTable<false>)->Name("BM_PathTestSweeps");
BENCHMARK(BM_PathOverTheTable<true>)->Name("BM_PathDenseSampling");
} // namespace

BENCHMARK_MAIN();
