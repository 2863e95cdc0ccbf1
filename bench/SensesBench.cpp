// The senses' scan of 50, 200 and 1000 actors standing around an AI actor (half of them beyond
// its senses range, a quarter behind it, every other one of the other side), against a brute-force
// loop kept here that applies the same tests (activity, death, both ranges, the view cone and its
// rays) to every entity of the scene. Both must know the same entities with the same flags and
// choose the same target before timing. Then the per-frame reports of 50 known actors: the time
// and the heap allocations of one report.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Common/ai/AIController.h"
#include "Common/ai/AIUtils.h"
#include "Common/object/VarController.h"
#include "Common/object/VarTypes.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/SlabScene.h"

using namespace actorfixture;

// Every block of the engine's heap comes from malloc (the console's heap stand-in): the link
// wraps it so that the reports' allocations can be counted.
namespace
{
std::atomic<bool> g_bCounting{false};
std::atomic<long> g_nAllocations{0};
}

extern "C" void* __real_malloc(size_t size);
extern "C" void* __wrap_malloc(size_t size)
{
    if (g_bCounting.load(std::memory_order_relaxed))
        ++g_nAllocations;
    return __real_malloc(size);
}

namespace
{
// The AI actor at the origin facing -y, its controller's senses, and n actors on a spiral out to
// twice its horizontal senses range (3000).
struct World
{
    explicit World(int n)
    {
        ActorSkeletonBuilder b;
        b.AddAnimation(AnimDesc{});
        b.AddState(StateDesc(0));
        b.Build(0);
        scene = Handle<Scene>(new Scene);
        slabscene::AddOneRoot(*scene, {Vector3(-10000.0f), Vector3(10000.0f)});
        owner = Place(Vector3::Zero, 1);
        ai = HandleAs<AIController>(BaseController::Create(CLASS_AI_CONTROLLER));
        ai->SetOwner(Handle<ControlledObject>(owner), 0);
        ai->GetSenses()->Init(owner, ai);
        for (int i = 0; i < n; ++i)
        {
            const f32 a = 2.4f * f32(i);
            const f32 d = 6000.0f * std::sqrt((f32(i) + 0.5f) / f32(n)) * 0.7f;
            others.push_back(Place(Vector3(d * std::cos(a), d * std::sin(a), 0.0f), i % 2 ? 1 : 2));
        }
    }
    ~World()
    {
        ai->Destroy();
        owner->Destroy();
        for (Handle<Actor>& a : others)
            a->Destroy();
        scene->Destroy();
        Skeletons.Free();
    }
    Handle<Actor> Place(const Vector3& at, int iSide)
    {
        Handle<Actor> a = BaseObject::Construct<Actor>();
        a->mSkel = 0;
        a->InitialiseState(0);
        a->SetBasePosition(at);
        Handle<BaseController> vars = BaseController::Create(CLASS_VAR_CONTROLLER);
        auto* c = static_cast<VarController*>(vars.Ptr());
        c->Init(Handle<ControlledObject>(a));
        c->m_aVars.Allocate(1);
        c->m_aVars[0] = {kAllegianceVar, new VarInt(iSide)};
        a->AddToScene(Handle<SceneBase>(scene), 0);
        a->ForceValidate();
        a->mFlags.SetFlags(ControlledObject::IN_ANIM_LIST);
        return a;
    }
    AISenses& Senses() { return *ai->GetSenses(); }

    Handle<Scene> scene;
    Handle<Actor> owner;
    Handle<AIController> ai;
    std::vector<Handle<Actor>> others;
};

// The scan the senses run: the scene's containment query of the box around the owner.
void SensesScan(World& w)
{
    AISenses& s = w.Senses();
    const AxisAlignedBoundingBox& bounds = w.owner->m_Bounds;
    const Vector3 vExtent = bounds.m_vecMax - bounds.m_vecMin;
    const f32 r = std::max(AISenses::kMinScanReach, AISenses::kScanReachFactor * std::max(vExtent.x, vExtent.y));
    const Vector3 vHalf(r, r, AISenses::kScanHeightFactor * r);
    const AxisAlignedBoundingBox box{bounds.Center() - vHalf, bounds.Center() + vHalf};
    w.scene->ContainObjects(CLASSOF(Entity), &AISenses::ContainCallBack, &s, &box);
}

// The brute force: every entity of the scene through the same tests, the list built afresh.
void BruteForce(World& w)
{
    AISenses& s = w.Senses();
    const Handle<BaseObject> hOwner(w.owner);
    for (const Handle<Actor>& a : w.others)
    {
        if (!a->mFlags.TestFlags(ControlledObject::IN_ANIM_LIST) || a->IsDead())
            continue;
        const Handle<BaseObject> hObject(a);
        if (CalcDist(hOwner, AIUtils_Ref_Centre, hObject, AIUtils_Ref_Centre, AIUtils_Dim_Vert) >= GetSensesVertRange(w.owner) ||
            CalcDist(hOwner, AIUtils_Ref_Centre, hObject, AIUtils_Ref_Centre, AIUtils_Dim_Horiz) >= GetSensesHorizRange(w.owner))
            continue;
        const Handle<Entity> e(a);
        const bool bVisible = s.CanSeeObject(e);
        KnownObjectInfo* pRecord = s.GetEntityKnowledgeInfo(e);
        if (!pRecord)
        {
            pRecord = s.m_aKnownObjects.Append();
            pRecord->m_hEntity = e;
            pRecord->m_wFlags = KnownObjectInfo::NEW;
        }
        else
            pRecord->m_wFlags &= u16(~KnownObjectInfo::NEW);
        pRecord->m_wFlags = u16((pRecord->m_wFlags & ~KnownObjectInfo::VISIBLE) | (bVisible ? KnownObjectInfo::VISIBLE : 0));
    }
}

// What a scan left: each known entity with its flags, in list order, and the target.
struct Known
{
    std::vector<Entity*> m_apEntities;
    std::vector<u16> m_awFlags;
    Entity* m_pTarget = nullptr;
    bool operator==(const Known&) const = default;
};

Known Scanned(World& w, bool bBrute)
{
    AISenses& s = w.Senses();
    s.m_aKnownObjects.Clear();
    s.m_hTarget = Handle<Entity>();
    bBrute ? BruteForce(w) : SensesScan(w);
    bool bChanged = false;
    s.DetermineCurrentTarget(bChanged);
    Known k;
    for (int i = 0; i < s.m_aKnownObjects.Count(); ++i)
    {
        k.m_apEntities.push_back(s.m_aKnownObjects[i].m_hEntity.Ptr());
        k.m_awFlags.push_back(s.m_aKnownObjects[i].m_wFlags);
    }
    k.m_pTarget = s.m_hTarget.Ptr();
    return k;
}

template <bool bBrute>
void BM_Scan(benchmark::State& state)
{
    World w(int(state.range(0)));
    Known senses = Scanned(w, false);
    Known brute = Scanned(w, true);
    // The scene offers entities in its own order: compare as sets, by the entity.
    auto sorted = [](Known k) {
        std::vector<std::pair<Entity*, u16>> v;
        for (size_t i = 0; i < k.m_apEntities.size(); ++i)
            v.emplace_back(k.m_apEntities[i], k.m_awFlags[i]);
        std::sort(v.begin(), v.end());
        return v;
    };
    if (senses.m_pTarget != brute.m_pTarget || sorted(senses) != sorted(brute) || senses.m_apEntities.empty() ||
        senses.m_pTarget == nullptr)
        state.SkipWithError("the senses' scan and the brute force differ");
    state.counters["known"] = double(senses.m_apEntities.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(Scanned(w, bBrute).m_pTarget);
}
BENCHMARK(BM_Scan<false>)->Name("Senses scan")->Arg(50)->Arg(200)->Arg(1000);
BENCHMARK(BM_Scan<true>)->Name("Brute force")->Arg(50)->Arg(200)->Arg(1000);

// One frame's reports of the known actors (no generator or task hears them): time per report
// and heap allocations per report.
void BM_Reports(benchmark::State& state)
{
    World w(int(state.range(0)));
    Scanned(w, false);
    AISenses& s = w.Senses();
    long nReports = 0;
    for (int i = 0; i < s.m_aKnownObjects.Count(); ++i)
    {
        const KnownObjectInfo& r = s.m_aKnownObjects[i];
        const bool bVisible = r.m_wFlags & KnownObjectInfo::VISIBLE;
        int iOther = 0;
        r.m_hEntity->GetVarInt(kAllegianceVar, iOther);
        // Allies: one report; opponents: one, two with the new bit, and the target's one or two.
        nReports += iOther == 1 ? 1 : 1 + (bVisible && (r.m_wFlags & KnownObjectInfo::NEW) ? 1 : 0) +
                                          (r.m_hEntity == s.m_hTarget ? 1 : 0);
    }
    g_nAllocations = 0;
    g_bCounting = true;
    s.SendOutMessages(false);
    g_bCounting = false;
    state.counters["reports"] = double(nReports);
    state.counters["allocations per report"] = double(g_nAllocations) / double(nReports);
    for (auto _ : state)
        s.SendOutMessages(false);
    state.SetItemsProcessed(state.iterations() * nReports);
}
BENCHMARK(BM_Reports)->Name("Reports of the known actors")->Arg(50);
} // namespace

BENCHMARK_MAIN();
