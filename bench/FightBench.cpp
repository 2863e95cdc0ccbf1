// The opponents of a transition list: 32 actors stand around an actor whose list of 8 transitions
// holds an attack each; every attack asks for the opponents and chooses its sectors' foes. Through
// CalcOpponents the list gathers them once (a box query of the scene, sorted once) for all eight;
// the oracle scans every object of the scene again for each asking component and sorts its own
// list. Both must give every component the same opponents and the same chosen foes before timing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ComponentFightAttack.h"
#include "Common/actor/Opponents.h"
#include "Common/object/VarController.h"
#include "Common/object/VarTypes.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/SlabScene.h"

using namespace actorfixture;

namespace
{
constexpr int kOthers = 32;
constexpr int kAskers = 8;

// The actors: the asker at the origin and 32 others on a spiral reaching 640 away, every other one
// of another side.
struct World
{
    World()
    {
        ActorSkeletonBuilder b;
        AnimDesc idle;
        idle.m_aEvents = {EventDesc{0.5f}};
        b.AddAnimation(idle);
        b.AddState(StateDesc(0));
        b.Build(0);
        scene = Handle<Scene>(new Scene);
        slabscene::AddOneRoot(*scene, {Vector3(-5000.0f), Vector3(5000.0f)});
        asker = Place(Vector3::Zero, 1);
        for (int i = 0; i < kOthers; ++i)
        {
            const f32 a = 0.7f * f32(i);
            const f32 d = 20.0f * f32(i + 1);
            others.push_back(Place(Vector3(d * std::cos(a), d * std::sin(a), 0.0f), i % 2 ? 1 : 2));
        }
        move.m_aSectors.Resize(2);
        move.m_aSectors[0].m_fMaxRange = 400.0f;
        move.m_aSectors[0].m_nCount = 2;
        move.m_aSectors[1].m_fAngle = 2.0f;
        move.m_aSectors[1].m_fMaxRange = 500.0f;
        move.m_aSectors[1].m_SectorFlags.SetFlags(ComponentFightAttack::AttackSector::EVERY_ONE);
    }
    ~World()
    {
        asker->Destroy();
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
        c->m_aVars.Allocate(3);
        c->m_aVars[0] = {0, new VarFloat(100.0f)};
        c->m_aVars[1] = {20, new VarFlags(0x20)};
        c->m_aVars[2] = {22, new VarInt(iSide)};
        a->AddToScene(Handle<SceneBase>(scene), 0);
        a->ForceValidate();
        return a;
    }

    Handle<Scene> scene;
    Handle<Actor> asker;
    std::vector<Handle<Actor>> others;
    ComponentFightAttack attack;
    ComponentFightAttack::AttackMove move;
};

// What one asking component saw: its opponents and the foes its move chose.
struct Asked
{
    std::vector<Entity*> m_apObjects;
    std::vector<f32> m_afDistances;
    std::vector<f32> m_afYaws;
    std::vector<u8> m_abFoes;
    std::vector<int> m_aiChosen;

    bool operator==(const Asked&) const = default;
};

// The oracle's gathering: every object of the scene.
Handle<BaseTarget> CollectAll(Handle<BaseTarget> h, const AxisAlignedBoundingBox*, void* pData)
{
    static_cast<std::vector<Handle<BaseTarget>>*>(pData)->push_back(h);
    return Handle<BaseTarget>();
}

// The oracle's opponents, written out: every entity of the scene but the actor, whose reference
// point lies within the radius of the anchor; sorted nearest first, equal distances kept in order.
void Scan(World& w, const Vector3& vAnchor, f32 fRadius, ReAllocArray<Opponent>& out)
{
    std::vector<Handle<BaseTarget>> all;
    w.scene->ContainObjects(nullptr, CollectAll, &all, nullptr);
    for (const Handle<BaseTarget>& h : all)
    {
        Handle<Entity> e;
        e = h;
        if (e.IsNull() || !NoActorChildrenCB(Handle<BaseObject>(e), &w.asker))
            continue;
        const Vector3 d = (e->IsA(CLASSOF(Actor)) ? e->GetRefPoint(-1) : e->m_Bounds.Center()) - vAnchor;
        const f32 fDistSq = d.DotProduct(d);
        if (!(fDistSq < fRadius * fRadius))
            continue;
        Opponent* o = out.Append();
        o->m_hObject = e;
        o->m_fDistance = std::sqrt(fDistSq);
        o->m_fYaw = d.Yaw();
        o->m_bFoe = OnlyFoesCB(Handle<BaseObject>(e), &w.asker) ? 0 : 1;
    }
    Opponent* p = out.Elements();
    std::stable_sort(p, p + out.Count(), [](const Opponent& a, const Opponent& b) { return a.m_fDistance < b.m_fDistance; });
}

// One evaluation of the list: each of the 8 transitions' attacks asks for the opponents (once per
// list through CalcOpponents, or scanning the scene anew) and chooses its move's foes, turned by
// the transition's direction.
std::vector<Asked> EvaluateList(World& w, bool bOncePerList)
{
    TransListContext tlc;
    tlc.m_hActor = w.asker;
    tlc.m_iSkeleton = 0;
    ActorAnchor anchor(0, 0);
    std::vector<Asked> asked(kAskers);
    for (int t = 0; t < kAskers; ++t)
    {
        TransContext tc(&tlc);
        ComponentListContext clc(&tc);
        clc.m_pCAEAnchor = &anchor;
        ReAllocArray<Opponent> scanned;
        const ReAllocArray<Opponent>* pOpponents = &tlc.m_aOpponents;
        if (bOncePerList)
            CalcOpponents(clc);
        else
        {
            Scan(w, anchor.m_Pos.m_vWorld, 500.0f, scanned);
            pOpponents = &scanned;
        }
        Asked& a = asked[size_t(t)];
        for (int i = 0; i < pOpponents->Count(); ++i)
        {
            const Opponent& o = (*pOpponents)[i];
            a.m_apObjects.push_back(o.m_hObject.Ptr());
            a.m_afDistances.push_back(o.m_fDistance);
            a.m_afYaws.push_back(o.m_fYaw);
            a.m_abFoes.push_back(o.m_bFoe);
        }
        ComponentFightAttackContext ctx(clc);
        w.attack.CheckForOpponents(w.move, 0.8f * f32(t), false, *pOpponents, ctx);
        for (int i = 0; i < ctx.m_aiNominated.Count(); ++i)
            a.m_aiChosen.push_back(ctx.m_aiNominated[i]);
    }
    return asked;
}

void BM_OpponentsOncePerList(benchmark::State& state)
{
    World w;
    const std::vector<Asked> once = EvaluateList(w, true);
    const std::vector<Asked> scanned = EvaluateList(w, false);
    if (once != scanned || once[0].m_apObjects.size() < 8 || once[0].m_aiChosen.empty())
        state.SkipWithError("the opponents gathered once per list differ from the scans");
    state.counters["opponents"] = f64(once[0].m_apObjects.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(EvaluateList(w, true).data());
}
BENCHMARK(BM_OpponentsOncePerList);

void BM_OpponentsScannedPerComponent(benchmark::State& state)
{
    World w;
    for (auto _ : state)
        benchmark::DoNotOptimize(EvaluateList(w, false).data());
}
BENCHMARK(BM_OpponentsScannedPerComponent);
} // namespace

BENCHMARK_MAIN();
