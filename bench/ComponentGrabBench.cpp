// The box grab's bounded subdividing search against an exhaustive scan of every cell. An actor at
// the origin flies along -y at 400 a second into a grab whose animation's blend variants reach 20
// to either side and 20 below and above; the grab sweeps a box of that cross-section along the
// flight, split twice in halves along it and twice in thirds across. The search halves and thirds
// the box, entering only parts that hold something, and tries the cells that count (their way from
// the box's near end clear) in its order: near first, the middle first across. The oracle, set up
// by the grab's own steps, visits every cell of the finest split in that order and asks the world
// about each: what it holds and whether the way to it is clear. Over a table of small scenes
// (walls, a ledge, a post, nothing; one where the rest of the chain refuses every cell), both must
// reach the rest of the chain with the same grab points, weights and timing before timing; the
// box queries and rays each asks are counted.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ComponentGrab.h"
#include "bench/ComponentBenchSupport.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/ChainRunner.h"
#include "tests/support/SlabScene.h"

using namespace actorfixture;

namespace
{
constexpr f32 kGrabTime = 0.3f;
constexpr u8 kDepthSplits = 2;
constexpr u8 kSideSplits = 2;
constexpr int kAcross = 81;  // cells across the depth: 3^(2 kSideSplits)
constexpr f32 kSame = 1e-3f; // grab points, weights and times agree to within this

// What one try that reached the rest of the chain saw.
struct Try
{
    Vector3 m_vNext;
    f32 m_fTransTime, m_fExtraB;
    f32 m_afWeight[2];
};

bool SameTries(const std::vector<Try>& a, const std::vector<Try>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i].m_vNext - b[i].m_vNext).Length() > kSame || std::fabs(a[i].m_fTransTime - b[i].m_fTransTime) > kSame ||
            std::fabs(a[i].m_fExtraB - b[i].m_fExtraB) > kSame ||
            std::fabs(a[i].m_afWeight[0] - b[i].m_afWeight[0]) > kSame ||
            std::fabs(a[i].m_afWeight[1] - b[i].m_afWeight[1]) > kSame)
            return false;
    return true;
}

using componentbench::QueryCounts;

// The cell of the finest split at the given place in the search's order, cut from the whole box
// as the search cuts it: along y the depth index from the near end, in halves; across, the digits
// of code (most significant first, each a third in the order middle, lower, upper) alternate
// between z and x, z first. Its box and its unit coordinates in the whole.
struct Cell
{
    OrientedBoundingBox m_Box;
    AxisAlignedBoundingBox m_UVW{Vector3(0.0f), Vector3(1.0f)};

    Cell(const OrientedBoundingBox& whole, int iDepth, int code) : m_Box(whole)
    {
        for (int k = kDepthSplits - 1; k >= 0; --k)
        {
            OrientedBoundingBox lo, hi;
            AxisAlignedBoundingBox uvwLo, uvwHi;
            m_Box.Split(Y_AXIS, lo, hi);
            m_UVW.Split(Y_AXIS, uvwLo, uvwHi);
            const bool bHigh = ((iDepth >> k) & 1) != 0;
            m_Box = bHigh ? hi : lo;
            m_UVW = bHigh ? uvwHi : uvwLo;
        }
        int place = kAcross;
        for (int k = 0; k < 2 * kSideSplits; ++k)
        {
            place /= 3;
            const int axis = k % 2 == 0 ? Z_AXIS : X_AXIS;
            OrientedBoundingBox parts[3];
            AxisAlignedBoundingBox uvws[3];
            m_Box.Split3(axis, parts[1], parts[0], parts[2]);
            m_UVW.Split3(axis, uvws[1], uvws[0], uvws[2]);
            m_Box = parts[(code / place) % 3];
            m_UVW = uvws[(code / place) % 3];
        }
    }
};

// The oracle: the grab's own set-up, then every cell of the finest split in the search's order,
// each tried (as the search's callback) when it holds something and nothing lies between the box's
// near end and it.
EvalResult ScanEveryCell(ComponentListContext& clc, const ComponentBoxGrabBlend& grab, Scene& scene, u32 dwRoot)
{
    if (!clc.TargetEvent(clc.m_iCAE) || !clc.TargetEvent(clc.m_iNAE) || !clc.m_pCAEAnchor)
        return EVAL_REJECTED;
    TryBoxGrabData data(grab, clc);
    data.m_nTriesLeft = grab.m_nMaxTries;
    int iReason = -3;
    grab.CalcProjected(data, clc, iReason);
    if (iReason == -3)
        grab.CalcCC(data, clc, iReason);
    if (iReason != -3)
        return EVAL_REJECTED;
    ContainContext& ctx = data.m_Contain;
    OrientedBoundingBox whole = ctx.m_Box;
    data.m_Search.m_pConOrig = &whole;
    data.m_Search.m_dwRootID = dwRoot;
    for (int iDepth = 0; iDepth < 1 << kDepthSplits; ++iDepth)
        for (int code = 0; code < kAcross; ++code)
        {
            const Cell cell(whole, iDepth, code);
            const AxisAlignedBoundingBox& uvw = cell.m_UVW;
            data.m_Search.m_UVW = uvw;
            ctx.m_dwFlags &= ~CollisionContext::ANY_HIT;
            ctx.m_aFaces.Clear();
            ctx.m_Box = cell.m_Box;
            if (!scene.ContainRoot(ctx, dwRoot, false))
                continue;
            const int iClosest = ctx.MinTri(Y_AXIS);
            AxisAlignedBoundingBox before = uvw;
            before.m_vecMax.y = uvw.m_vecMin.y;
            before.m_vecMin.y = 0.0f;
            ctx.m_Box.Set(whole, before);
            ctx.m_dwFlags |= CollisionContext::ANY_HIT;
            const bool bCloser = uvw.m_vecMin.y > 0.0f && scene.ContainRoot(ctx, dwRoot, false);
            ctx.m_Box = cell.m_Box;
            if (bCloser)
                continue;
            data.m_Search.m_nClosest = iClosest;
            if (ComponentBoxGrabBlend::TryBoxGrab(&data, ctx))
                return data.m_Result;
        }
    return EVAL_REJECTED;
}

// A flight along -y at 400 a second that levels out halfway through the transition, among the
// source's motions, into the grab or the oracle in a world of slabs; the tries that reached the
// rest of the chain (which takes the first unless told to refuse them all).
struct World : componentbench::SlabWorld
{
    World(const std::vector<AxisAlignedBoundingBox>& aSlabs, bool bAccept) : SlabWorld(aSlabs), m_bAccept(bAccept)
    {
        flight.m_nRunState = 1;
        flight.m_BallisticFlags = Flags8(0x10);
        flight.m_vVelocity = Vector3(0.0f, -400.0f, 98.1f);
        grab.m_fGrabTime = kGrabTime;
        grab.m_nDepthSplits = kDepthSplits;
        grab.m_nSideSplits = kSideSplits;
        oracle.m_evaluate = [this](ComponentListContext& clc) {
            return ScanEveryCell(clc, grab, *scene, u32(actor->SceneRootID()));
        };
    }
    // Whether the chain with the component passes; the queries it asked.
    bool Passes(const Component& component, QueryCounts& counts)
    {
        tries.clear();
        auto* flying = ProbeComponent::Doing([this](ComponentListContext& clc) { clc.m_pFromMotion = &flight; });
        auto* seeing = new ProbeComponent;
        seeing->m_evaluate = [this](ComponentListContext& clc) {
            const AnimStateContext& to = *clc.m_pToASC;
            tries.push_back({clc.CalcNAEAnchor(false)->m_Pos.m_vWorld, clc.m_fTransTime,
                             clc.IsValid(ComponentListContext::VALID_EXTRA_TIME_B) ? clc.m_fExtraTimeB : 0.0f,
                             {to.m_afBlend[0], to.m_afBlend[1]}});
            return m_bAccept ? Component::NextComponent(clc) : EvalResult(EVAL_REJECTED);
        };
        return SlabWorld::Passes({flying, component.Clone(), seeing}, counts);
    }

    bool m_bAccept;
    ActorEventMotionBallistic flight;
    ComponentBoxGrabBlend grab;
    ProbeComponent oracle;
    std::vector<Try> tries;
};

using Box = AxisAlignedBoundingBox;
const struct
{
    const char* what;
    std::vector<Box> slabs;
    bool accept;   // whether the rest of the chain takes the first try
    bool passes;
    int tries;     // that reached the rest of the chain; -1: some
} kCases[] = {
    {"nothing", {}, true, false, 0},
    {"a wall ahead", {Box{Vector3(-100, -160, -100), Vector3(100, -150, 100)}}, true, true, 1},
    {"a wall from above the flight", {Box{Vector3(-100, -160, 5), Vector3(100, -150, 100)}}, true, true, 1},
    {"a ledge to the right, below", {Box{Vector3(5, -200, -100), Vector3(100, -120, 12)}}, true, true, 1},
    {"a post beside the flight", {Box{Vector3(12, -120, -100), Vector3(18, -110, 100)}}, true, true, 1},
    {"a wall at the far end", {Box{Vector3(-100, -195, -100), Vector3(100, -185, 100)}}, true, true, 1},
    {"a wall ahead, every cell refused", {Box{Vector3(-100, -160, -100), Vector3(100, -150, 100)}}, false, false, -1},
};

// Every case gives the same tries both ways (and the expected verdict); the queries summed over
// the table.
bool SameAnswers(QueryCounts& search, QueryCounts& scan)
{
    search = scan = {};
    for (const auto& c : kCases)
    {
        World w(c.slabs, c.accept);
        QueryCounts s, o;
        const bool bSearch = w.Passes(w.grab, s);
        const std::vector<Try> searched = w.tries;
        const bool bScan = w.Passes(w.oracle, o);
        if (bSearch != c.passes || bScan != c.passes || !SameTries(searched, w.tries) ||
            (c.tries >= 0 ? int(searched.size()) != c.tries : searched.size() < 2))
            return false;
        search += s;
        scan += o;
    }
    return true;
}

template <bool bOracle>
void BM_GrabOverTheTable(benchmark::State& state)
{
    QueryCounts search, scan;
    const bool bReady = BuildIdleAndGrab() && SameAnswers(search, scan);
    componentbench::TimeOverTheTable(
        state, bReady, "the search and the scan of every cell gave different grabs", bOracle ? scan : search,
        kCases, [](const auto& c) { return std::make_unique<World>(c.slabs, c.accept); },
        [](World& w) {
            QueryCounts n;
            return w.Passes(bOracle ? static_cast<const Component&>(w.oracle) : w.grab, n);
        });
}
BENCHMARK(BM_GrabOverTheTable<false>)->Name("BM_BoxGrabSearch");
BENCHMARK(BM_GrabOverTheTable<true>)->Name("BM_BoxGrabEveryCell");
} // namespace

BENCHMARK_MAIN();
