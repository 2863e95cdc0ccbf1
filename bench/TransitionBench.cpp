// A transition list of 8 transitions, each into a state of 4 to 6 components, evaluated through
// the component driver (depth-first, values cached under the context's validity mask, the
// rejection pass before evaluation pruning whole chains) against a plain oracle kept here that
// runs every chain in full: every component's test on every path, each value computed afresh, no
// pruning. Both must choose the same transition and build the same chain before timing. The heap
// allocations of the driver's path are counted and must be those of building the chain alone.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/Component.h"
#include "Common/actor/Evaluator.h"
#include "tests/support/ActorFixture.h"

namespace
{
std::atomic<bool> g_bCounting{false};
std::atomic<long> g_nAllocations{0};
}

void* operator new(std::size_t n)
{
    if (g_bCounting.load(std::memory_order_relaxed))
        ++g_nAllocations;
    void* p = std::malloc(n ? n : 1);
    if (!p)
        std::abort();
    return p;
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

using namespace actorfixture;

namespace
{
constexpr int kTransitions = 8;
constexpr int kSource = kTransitions; // the state the list belongs to

// A test on one value of the context, or a modifier that tries the rest of the chain facing two
// ways. m_nKind: 0 the CAE base's x at most m_fLimit; 1 the NAE anchor's x at most m_fLimit; 2 the
// CAE velocity's x at most m_fLimit; 3 a rejection before evaluation when m_fLimit < 0; 4 the
// modifier (the second way turned by m_fLimit radians about z).
class BenchComponent : public Component
{
public:
    static constexpr u32 kClassID = 9903;
    static inline const Class StaticClass = {kClassID, "BenchComponent", "component of the benchmark", 0,
                                             CLASSOF(Component), nullptr, &Class::Factory<BenchComponent>, nullptr};
    static inline const ClassRegistrar s_Register{&StaticClass};
    const Class* DynamicClass() const override { return &StaticClass; }
    static BenchComponent* CreateObject() { return new BenchComponent; }
    Component* Clone() const override { return new BenchComponent(*this); }

    BenchComponent() = default;
    BenchComponent(int nKind, f32 fLimit) : m_nKind(nKind), m_fLimit(fLimit) {}

    // The test with values cached (bTemporary false) or computed afresh (true).
    bool Passes(ComponentListContext& clc, bool bTemporary) const
    {
        switch (m_nKind)
        {
        case 0: return clc.CalcCAEBP(bTemporary).Pos.x <= m_fLimit;
        case 1: return clc.CalcNAEAnchor(bTemporary)->m_Pos.m_vWorld.x <= m_fLimit;
        case 2: return clc.CalcCAEVelocity(bTemporary).x <= m_fLimit;
        case 3: return m_fLimit >= 0.0f;
        default: return true;
        }
    }
    static Quat Turned(const Quat& q, f32 fAngle)
    {
        Quat turn;
        turn.FromVectorAngle(Vector3(0.0f, 0.0f, 1.0f), fAngle);
        return q * turn;
    }

    bool PreReject(ComponentListContext& clc) const override { return m_nKind == 3 && !Passes(clc, false); }
    EvalResult Evaluate(ComponentListContext& clc) const override
    {
        if (m_nKind != 4)
            return m_nKind == 3 || Passes(clc, false) ? NextComponent(clc) : EvalResult(EVAL_REJECTED);
        const Quat saved = clc.m_qDirection;
        clc.m_qDirection = Turned(saved, m_fLimit);
        const EvalResult r = NextComponent(clc);
        clc.m_qDirection = saved;
        return r != EVAL_REJECTED ? r : NextComponent(clc);
    }

    int m_nKind = 0;
    f32 m_fLimit = 0.0f;

private:
    BenchComponent(const BenchComponent&) = default;
};

// What a chain evaluation needs around it, for transition i of the list.
struct Evaluation
{
    TransListContext m_TLC;
    AnimStateContext m_From;
    AnimStateContext m_To;
    ActorAnchor m_Active{0, 0};

    Evaluation()
    {
        m_TLC.m_iSkeleton = 0;
        m_TLC.m_iFromAE = 0;
        m_TLC.m_pActiveAnchor = &m_Active;
        m_Active.m_Pos.SetWorld(Vector3(50.0f, 0.0f, 0.0f));
        m_From.m_iState = kSource;
        m_From.CreateAC(AnimContext{0.0f, 0, Flags16(0)});
        m_To.CreateAC(AnimContext{0.0f, 0, Flags16(0)});
    }
    void Into(TransContext& tc, int i)
    {
        m_To.m_iState = i;
        tc.m_pFromASC = &m_From;
        tc.m_pToASC = &m_To;
        tc.m_iCAE = 0;
        tc.m_iCAEAnchorTime = 2;
        tc.m_fTransTime = 0.2f;
        tc.m_papComponents = &Skeletons[0].AnimStates[i].m_apComponents;
    }
};

// The chain's tests through the driver: the first transition whose chain yields an action.
ActorEventAction* ThroughTheDriver(Evaluation& ev, int& iChosen)
{
    for (int i = 0; i < kTransitions; ++i)
    {
        TransContext tc(&ev.m_TLC);
        ev.Into(tc, i);
        const EvalResult r = Actor::EvaluateComponentList(tc);
        if (r != EVAL_REJECTED)
        {
            iChosen = i;
            return BuiltAction(r);
        }
    }
    iChosen = -1;
    return nullptr;
}

// The oracle: every path of the chain from component n, every test on it, each value afresh;
// true when some path passes every test (the direction it passed with left in the context).
bool OracleFrom(ComponentListContext& clc, const OneAllocPtrArray<BaseDataChunk>& list, int n)
{
    bool bAll = true;
    for (int i = n; i < list.Count(); ++i)
    {
        const auto& c = static_cast<const BenchComponent&>(*list[i]);
        if (c.m_nKind == 4)
        {
            const Quat saved = clc.m_qDirection;
            clc.m_qDirection = BenchComponent::Turned(saved, c.m_fLimit);
            const bool bTurned = OracleFrom(clc, list, i + 1);
            if (!bTurned)
                clc.m_qDirection = saved;
            const bool bStraight = OracleFrom(clc, list, i + 1);
            return bAll && (bTurned || bStraight);
        }
        bAll = c.Passes(clc, true) && bAll;
    }
    return bAll;
}

ActorEventAction* ThroughTheOracle(Evaluation& ev, int& iChosen)
{
    for (int i = 0; i < kTransitions; ++i)
    {
        TransContext tc(&ev.m_TLC);
        ev.Into(tc, i);
        ComponentListContext clc(&tc);
        ActorAnchor nae(-1, -1);
        if (!clc.Prepare(nae))
            continue;
        // The direction of the path that passed stays in the context (turned before straight, as
        // the driver tries them).
        if (!OracleFrom(clc, *tc.m_papComponents, 0))
            continue;
        clc.m_dwCalcFlags = 0;
        clc.m_iNextComponent = tc.m_papComponents->Count();
        iChosen = i;
        return Component::BuildAction(clc);
    }
    iChosen = -1;
    return nullptr;
}

// Skeleton 0: a walk of 2 s moving 100 a second along x, anchor events at 0 and 1 s; states 0-7
// play it with lists of 4 to 6 components, only the last list passing; state 8 is the source.
void MakeSkeleton()
{
    AnimDesc walk;
    walk.m_fDuration = 2.0f;
    walk.m_vRootVelocity = Vector3(100.0f, 0.0f, 0.0f);
    walk.m_aEvents = {EventDesc{0.0f, EventClassID::kAnchor, 0, 3, 0.1f, 0.2f},
                      EventDesc{1.0f, EventClassID::kAnchor, 0, 3, 1.1f, 1.2f}};
    ActorSkeletonBuilder b;
    b.AddAnimation(walk);
    for (int i = 0; i <= kTransitions; ++i)
        b.AddState(StateDesc(0));
    b.Build(0);
    struct ListDesc
    {
        int m_nKind;
        f32 m_fLimit;
    };
    const std::vector<std::vector<ListDesc>> lists = {
        {{0, 1000}, {1, 1000}, {4, 0.5f}, {2, -1}},
        {{0, 1000}, {4, 0.5f}, {1, 1000}, {2, 1000}, {3, -1}},
        {{4, 0.3f}, {0, 1000}, {1, 1000}, {2, 1000}, {0, -5}},
        {{0, 1000}, {1, 1000}, {2, 1000}, {4, 0.2f}, {1, 10}, {3, 1}},
        {{3, -1}, {0, 1000}, {1, 1000}, {2, 1000}},
        {{0, 1000}, {4, 0.5f}, {4, 0.7f}, {2, 1000}, {1, 0}},
        {{0, 1000}, {1, 1000}, {2, 1000}, {4, 0.4f}, {2, -100}, {3, 1}},
        {{0, 1000}, {4, 1.5f}, {1, 1000}, {2, 1000}, {3, 1}},
    };
    for (int i = 0; i < kTransitions; ++i)
    {
        auto& list = Skeletons[0].AnimStates[i].m_apComponents;
        list.Allocate(int(lists[i].size()));
        for (size_t c = 0; c < lists[i].size(); ++c)
            list[int(c)] = new BenchComponent(lists[i][c].m_nKind, lists[i][c].m_fLimit);
    }
}

bool Same(const Vector3& a, const Vector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool SameChain(const ActorEventAction* a, const ActorEventAction* b)
{
    for (; a && b; a = a->NextAction(), b = b->NextAction())
    {
        const auto& x = static_cast<const ActorEventActionBridge&>(*a);
        const auto& y = static_cast<const ActorEventActionBridge&>(*b);
        const Quat& p = x.m_qToDirection;
        const Quat& q = y.m_qToDirection;
        if (a->GetClass() != b->GetClass() || a->m_iAnchorEvent != b->m_iAnchorEvent || p.x != q.x || p.y != q.y ||
            p.z != q.z || p.w != q.w || !Same(x.m_ToPose.m_World.Pos, y.m_ToPose.m_World.Pos) ||
            !Same(x.m_pNextAnchor->m_Pos.m_vWorld, y.m_pNextAnchor->m_Pos.m_vWorld))
            return false;
    }
    return !a && !b;
}

// Checked once: the same choice and chain, and the driver allocating only what building the
// chain allocates.
bool Checked(long& nDriverAllocations, long& nBuildAllocations)
{
    static const bool s_bMade = (MakeSkeleton(), true);
    (void)s_bMade;
    Evaluation ev;
    int iDriver = -2;
    int iOracle = -3;
    g_nAllocations = 0;
    g_bCounting = true;
    ActorEventAction* pDriver = ThroughTheDriver(ev, iDriver);
    g_bCounting = false;
    nDriverAllocations = g_nAllocations;
    ActorEventAction* pOracle = ThroughTheOracle(ev, iOracle);
    const bool bSame = iDriver == iOracle && iDriver == kTransitions - 1 && SameChain(pDriver, pOracle);
    delete pDriver;
    delete pOracle;
    // Building the chosen chain alone.
    TransContext tc(&ev.m_TLC);
    ev.Into(tc, iOracle);
    ComponentListContext clc(&tc);
    ActorAnchor nae(-1, -1);
    clc.Prepare(nae);
    clc.m_iNextComponent = tc.m_papComponents->Count();
    g_nAllocations = 0;
    g_bCounting = true;
    ActorEventAction* pBuilt = Component::BuildAction(clc);
    g_bCounting = false;
    nBuildAllocations = g_nAllocations;
    delete pBuilt;
    return bSame && nDriverAllocations == nBuildAllocations;
}

template <bool bOracle>
void BM_List(benchmark::State& state)
{
    long nDriver = 0;
    long nBuild = 0;
    if (!Checked(nDriver, nBuild))
    {
        state.SkipWithError("the driver and the oracle differ, or the driver allocates beyond the chain");
        return;
    }
    Evaluation ev;
    for (auto _ : state)
    {
        int iChosen = -1;
        ActorEventAction* p = bOracle ? ThroughTheOracle(ev, iChosen) : ThroughTheDriver(ev, iChosen);
        benchmark::DoNotOptimize(p);
        delete p;
    }
    state.counters["allocations"] = double(bOracle ? nBuild : nDriver);
}
} // namespace

BENCHMARK(BM_List<false>)->Name("Driver/8 transitions of 4-6 components");
BENCHMARK(BM_List<true>)->Name("Oracle/8 transitions of 4-6 components");

BENCHMARK_MAIN();
