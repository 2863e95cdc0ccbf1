// The motion-component chain: participation, the depth-first driver with its backtracking, the
// rejection passes, markers, nested segments and their bound, component contexts, and the chain
// of events built at the end.
#include <gtest/gtest.h>

#include <algorithm>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/Component.h"
#include "Common/actor/Evaluator.h"
#include "Common/actor/Guard.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/ProbeComponent.h"

using namespace actorfixture;

namespace componenttest
{
using CLC = ComponentListContext;

// Animations: a walk with two transition points; a hop whose middle anchor event is
// intermediate; a spin whose anchor events are all intermediate. States 0 and 1 play the walk,
// 2 the hop, 3 the spin.
enum : s16
{
    kWalk,
    kHop,
    kSpin,
};

class Chain : public testing::Test
{
protected:
    void SetUp() override
    {
        AnimDesc walk;
        walk.m_fDuration = 2.0f;
        walk.m_vRootVelocity = Vector3(100.0f, 0.0f, 0.0f);
        walk.m_aEvents = {{0.0f, EventClassID::kAnchor, 0, 3, 0.1f, 0.2f},
                          {1.0f, EventClassID::kAnchor, 0, 3, 1.1f, 1.2f, Vector3(100.0f, 0.0f, 0.0f)}};
        AnimDesc hop = walk;
        hop.m_aEvents = {{0.0f, EventClassID::kAnchor, 0, 3, 0.1f, 0.2f},
                         {0.5f, EventClassID::kAnchor, 0, 1, 0.5f, 0.6f},
                         {1.0f, EventClassID::kAnchor, 0, 3, 1.1f, 1.2f}};
        AnimDesc spin = walk;
        spin.m_aEvents = {{0.0f, EventClassID::kAnchor, 0, 1}, {1.0f, EventClassID::kAnchor, 0, 1}};
        ActorSkeletonBuilder b;
        b.AddAnimation(walk);
        b.AddAnimation(hop);
        b.AddAnimation(spin);
        for (s16 n : {kWalk, kWalk, kHop, kSpin})
            b.AddState(StateDesc(n));
        ASSERT_TRUE(b.Build(0));
    }
    void TearDown() override { Skeletons.Free(); }

    // The probes of the chain under test, in list order.
    ProbeComponent& Add()
    {
        auto* p = new ProbeComponent;
        p->m_pJournal = &m_Journal;
        p->m_iProbe = int(m_Probes.size());
        m_Probes.push_back(p);
        return *p;
    }
    void MakeList()
    {
        ASSERT_TRUE(m_List.Allocate(int(m_Probes.size())));
        for (size_t i = 0; i < m_Probes.size(); ++i)
            m_List[int(i)] = m_Probes[i];
    }
    // The transition from state iFrom into iTo (playing nAnim from its anchor event iCAE), the
    // source at the same animation's time 0.
    EvalResult Run(int iFrom, int iTo, s16 nAnim, int iCAE = 0)
    {
        MakeList();
        m_From.m_iState = iFrom;
        m_From.CreateAC(AnimContext{0.0f, nAnim, Flags16(0)});
        m_To.m_iState = iTo;
        m_To.CreateAC(AnimContext{0.0f, nAnim, Flags16(0)});
        m_TLC.m_iSkeleton = 0;
        m_TLC.m_iFromAE = 0;
        m_TLC.m_pActiveAnchor = &m_Active;
        m_TC.m_pFromASC = &m_From;
        m_TC.m_pToASC = &m_To;
        m_TC.m_iCAE = iCAE;
        m_TC.m_iCAEAnchorTime = 2;
        m_TC.m_fTransTime = 0.2f;
        m_TC.m_papComponents = &m_List;
        return Actor::EvaluateComponentList(m_TC);
    }
    std::vector<char> Ops(int iProbe) const
    {
        std::vector<char> ops;
        for (const ProbeSight& s : m_Journal)
            if (s.m_iProbe == iProbe)
                ops.push_back(s.m_cOp);
        return ops;
    }

    std::vector<ProbeSight> m_Journal;
    std::vector<ProbeComponent*> m_Probes; // owned by the list
    OneAllocPtrArray<BaseDataChunk> m_List;
    TransListContext m_TLC;
    TransContext m_TC{&m_TLC};
    AnimStateContext m_From;
    AnimStateContext m_To;
    ActorAnchor m_Active{0, 0};
};

// Deletes a built chain at the end of a test.
struct Owned
{
    explicit Owned(EvalResult r) : m_r(r) {}
    ~Owned() { DeleteResult(m_r); }
    ActorEventAction* get() const { return BuiltAction(m_r); }
    ActorEventAction* operator->() const { return get(); }
    EvalResult m_r;
};

int ChainLength(const ActorEventAction* p)
{
    int n = 0;
    for (; p; p = p->NextAction())
        ++n;
    return n;
}

int DataCount(ActorEventData* pData, u32 dwID)
{
    int n = 0;
    for (ActorEventData* p = pData ? pData->FindFirstData(dwID) : nullptr; p; p = p->FindNextData(dwID))
        ++n;
    return n;
}
} // namespace componenttest

using namespace componenttest;

// A component takes part by the segment's bit (0 at the first segment, 1 in nested ones) and the
// state's bit (3 into the same state with the same mirroring, 2 otherwise, a mirrored entry into
// the same state counting as another state); a guard that bypasses it is the same as flags that
// exclude it.
TEST_F(Chain, ParticipationFollowsTheFlagsAndTheGuard)
{
    const struct
    {
        u8 flags;
        int level;
        bool sameState;
        bool mirrored;
        bool takesPart;
    } cases[] = {
        {15, 0, false, false, true}, {0, 0, false, false, false}, {1, 1, false, false, false},
        {2, 1, false, false, false}, {6, 1, false, false, true},  {5, 0, false, false, true},
        {5, 0, true, false, false},  {9, 0, true, false, true},   {9, 0, false, false, false},
        {5, 0, true, true, true},    {9, 0, true, true, false},
    };
    for (const auto& c : cases)
    {
        ProbeComponent probe;
        probe.m_Flags = Flags8(c.flags);
        m_From.m_iState = 0;
        m_To.m_iState = c.sameState ? 0 : 1;
        m_To.m_Flags = Flags8(c.mirrored ? AnimStateContext::Mirrored : 0);
        m_TC.m_iNestLevel = c.level;
        CLC clc(&m_TC);
        clc.m_pFromASC = &m_From;
        clc.m_pToASC = &m_To;
        EXPECT_EQ(probe.CheckEvaluateOrSkip(clc), c.takesPart) << int(c.flags) << " " << c.level;
        EXPECT_EQ(probe.WillEvaluate(clc), c.takesPart);
        EXPECT_EQ(probe.WillReject(clc), c.takesPart);
        EXPECT_EQ(probe.WillBuild(clc), c.takesPart);
        // A guard that never lets the component take part (no segment in its mask).
        probe.m_pGuard = new GuardSubsequent;
        EXPECT_FALSE(probe.CheckEvaluateOrSkip(clc));
        static_cast<GuardSubsequent*>(probe.m_pGuard)->m_Segments = Flags(MaskBit(c.level));
        EXPECT_EQ(probe.CheckEvaluateOrSkip(clc), c.takesPart) << "a guard that lets it";
    }
}

// Each component that takes part calls on to the rest itself; the rest returns with the
// context's index and cache mask as they were, so that a component may change the situation and
// try again: values cached deeper in the chain are stale for it. A component with flags 0 is
// passed over and never rejects or builds.
TEST_F(Chain, BacktrackingRestoresTheIndexAndTheMask)
{
    std::vector<std::pair<int, u32>> afterRest;
    ProbeComponent& outer = Add();
    outer.m_evaluate = [&](CLC& clc) {
        clc.CalcCAEBP(false);
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            const EvalResult r = Component::NextComponent(clc);
            afterRest.push_back({clc.m_iNextComponent, clc.m_dwCalcFlags});
            if (r != EVAL_REJECTED)
                return r;
        }
        return EvalResult(EVAL_REJECTED);
    };
    ProbeComponent& skipped = Add();
    skipped.m_Flags = Flags8(0);
    skipped.m_bPreReject = skipped.m_bPostReject = true;
    ProbeComponent& inner = Add();
    inner.m_evaluate = [&](CLC& clc) {
        clc.CalcNAEAnchor(false);
        return inner.m_nEvaluations == 1 ? EvalResult(EVAL_REJECTED) : Component::NextComponent(clc);
    };
    Owned r(Run(1, 0, kWalk));
    ASSERT_NE(r.get(), nullptr);
    ASSERT_EQ(afterRest.size(), 2u);
    for (const auto& [iNext, dwCalc] : afterRest)
    {
        EXPECT_EQ(iNext, 1);
        EXPECT_EQ(dwCalc, u32(CLC::VALID_CAE_BP)) << "the mask the outer component had";
    }
    EXPECT_TRUE(Ops(1).empty());
    // The inner component saw the outer one's value cached and the index past itself.
    std::vector<ProbeSight> seen;
    std::copy_if(m_Journal.begin(), m_Journal.end(), std::back_inserter(seen),
                 [](const ProbeSight& s) { return s.m_iProbe == 2 && s.m_cOp == 'E'; });
    ASSERT_EQ(seen.size(), 2u);
    for (const ProbeSight& s : seen)
    {
        EXPECT_EQ(s.m_iNext, 3);
        EXPECT_EQ(s.m_dwCalc, u32(CLC::VALID_CAE_BP));
    }
    EXPECT_EQ(Ops(2), (std::vector<char>{'P', 'E', 'E', 'O', 'B'}));
}

// The rejection pass before evaluation asks every component in list order; one that rejects
// stops the chain before any component evaluates, even the last. After every component has
// passed, the pass after evaluation may veto the chain.
TEST_F(Chain, RejectionPassesRunBeforeAndAfterTheEvaluation)
{
    Add();
    Add();
    Add().m_bPreReject = true;
    EXPECT_EQ(Run(1, 0, kWalk), EVAL_REJECTED);
    EXPECT_EQ(Ops(0), std::vector<char>{'P'});
    EXPECT_EQ(Ops(1), std::vector<char>{'P'});
    EXPECT_EQ(Ops(2), std::vector<char>{'P'});

    m_Journal.clear();
    m_Probes.clear();
    Add();
    Add().m_bPostReject = true;
    EXPECT_EQ(Run(1, 0, kWalk), EVAL_REJECTED);
    EXPECT_EQ(Ops(0), (std::vector<char>{'P', 'E', 'O'}));
    EXPECT_EQ(Ops(1), (std::vector<char>{'P', 'E', 'O'}));
}

// An empty list builds the action with nothing tested.
TEST_F(Chain, AnEmptyListBuildsTheAction)
{
    Owned r(Run(1, 0, kWalk));
    ASSERT_NE(r.get(), nullptr);
    EXPECT_EQ(r->GetClass(), u32(ActorEventClassID::kTransition));
}

// The markers pass up unchanged through every component and segment: -2 from a nested segment
// builds nothing of the outer one; -1 from a nested segment leaves the outer segment's action the
// whole chain.
TEST_F(Chain, MarkersPassUpUnchanged)
{
    const struct
    {
        int level;
        EvalResult marker;
        int actions; // built: -1 none (the marker itself comes back)
    } cases[] = {{0, EVAL_STOP, -1}, {0, EVAL_HANDLED, -1}, {1, EVAL_HANDLED, -1}, {1, EVAL_STOP, 1}};
    for (const auto& c : cases)
    {
        m_Probes.clear();
        m_Journal.clear();
        ProbeComponent& outer = Add();
        int outerSaw = 0;
        outer.m_evaluate = [&](CLC& clc) {
            const EvalResult r = Component::NextComponent(clc);
            outerSaw = r == c.marker ? 1 : 0;
            return r;
        };
        ProbeComponent& marker = Add();
        marker.m_evaluate = [&](CLC& clc) {
            return clc.m_pTC->m_iNestLevel == c.level ? c.marker : Component::NextComponent(clc);
        };
        const EvalResult r = Run(2, 2, kHop);
        Owned owned(r);
        if (c.actions < 0)
        {
            EXPECT_EQ(r, c.marker) << c.level << " " << c.marker;
            EXPECT_EQ(outerSaw, 1);
        }
        else
        {
            ASSERT_TRUE(IsBuiltAction(r));
            EXPECT_EQ(ChainLength(owned.get()), c.actions);
        }
    }
}

// When the next anchor event is intermediate, the same list is evaluated for the next segment at
// nesting level 1 (components without bit 1 take no part there) and its chain is appended behind
// the outer action; a nested rejection rejects the outer chain where it reached its end, and the
// outer components may try again.
TEST_F(Chain, AnIntermediateAnchorEvaluatesTheNextSegmentNested)
{
    ProbeComponent& outer = Add();
    outer.m_evaluate = [&](CLC& clc) {
        EvalResult r = Component::NextComponent(clc);
        return r != EVAL_REJECTED || clc.m_pTC->m_iNestLevel != 0 ? r : Component::NextComponent(clc);
    };
    Add().m_Flags = Flags8(Component::FIRST_SEGMENT | Component::OTHER_STATE | Component::SAME_STATE);
    ProbeComponent& nested = Add();
    int nestedTries = 0;
    nested.m_evaluate = [&](CLC& clc) {
        if (clc.m_pTC->m_iNestLevel == 1 && ++nestedTries == 1)
            return EvalResult(EVAL_REJECTED);
        return Component::NextComponent(clc);
    };
    Owned r(Run(0, 2, kHop));
    ASSERT_NE(r.get(), nullptr);
    EXPECT_EQ(nestedTries, 2);
    EXPECT_EQ(outer.m_nEvaluations, 3) << "once at level 0 and twice in the nested segment";
    for (const ProbeSight& s : m_Journal)
    {
        if (s.m_iProbe == 1)
        {
            EXPECT_EQ(s.m_iLevel, 0) << s.m_cOp;
        }
        if (s.m_iLevel == 1)
        {
            EXPECT_EQ(s.m_iCAE, 1) << "the nested segment starts at the outer next anchor event";
        }
    }
    EXPECT_EQ(m_TC.m_iNestLevel, 0);
    // The outer transition, then the nested segment's midblend of the same state.
    EXPECT_EQ(r->GetClass(), u32(ActorEventClassID::kTransition));
    ASSERT_NE(r->NextAction(), nullptr);
    EXPECT_EQ(r->NextAction()->GetClass(), u32(ActorEventClassID::kMidblend));
    EXPECT_EQ(r->NextAction()->m_iAnchorEvent, 1);
    EXPECT_EQ(r->NextAction()->NextAction(), nullptr);
}

// A nested segment whose next anchor is linked otherwise than its current one is rejected.
TEST_F(Chain, ANestedSegmentMustStayOnItsContact)
{
    ProbeComponent& probe = Add();
    probe.m_evaluate = [&](CLC& clc) {
        if (clc.m_pTC->m_iNestLevel == 0)
            return Component::NextComponent(clc);
        clc.m_pCAEAnchor->m_Flags.SetFlags(ActorAnchor::LINKED);
        const EvalResult r = Component::NextComponent(clc);
        clc.m_pCAEAnchor->m_Flags.ClearFlags(ActorAnchor::LINKED);
        return r;
    };
    EXPECT_EQ(Run(0, 2, kHop), EVAL_REJECTED);
}

// A looping target whose later anchor events are all intermediate would nest without end: the
// chain is rejected beyond 8 nested levels.
TEST_F(Chain, NestingIsBounded)
{
    Add();
    EXPECT_EQ(Run(0, 3, kSpin), EVAL_REJECTED);
    int deepest = 0;
    for (const ProbeSight& s : m_Journal)
        deepest = std::max(deepest, s.m_iLevel);
    EXPECT_EQ(deepest, Component::kMaxNestLevel);
    EXPECT_EQ(m_TC.m_iNestLevel, 0);
}

// The built chain: a transition into another state (which takes a new state context); a
// midblend when the state continues the same animation from the same anchor event. Either
// carries the next anchor, clones of the chosen motions in reverse order, the data the
// components added, and one data event each of the velocity at the CAE (1) and the target's
// speed (9) unless a component gave them; a cutback follows when a fraction below 1 is set.
TEST_F(Chain, TheBuiltChainHasItsShape)
{
    const struct
    {
        int from;
        u32 bridge;
        bool cutback;
        bool givesVelocity;
    } cases[] = {
        {1, ActorEventClassID::kTransition, false, false},
        {0, ActorEventClassID::kMidblend, false, true},
        {1, ActorEventClassID::kTransition, true, true},
        {0, ActorEventClassID::kMidblend, true, false},
    };
    for (const auto& c : cases)
    {
        m_Probes.clear();
        m_Journal.clear();
        ProbeComponent& probe = Add();
        probe.m_evaluate = [&](CLC& clc) {
            auto* first = new ActorEventMotionSwim;
            auto* second = new ActorEventMotionSwim;
            second->m_vVelocity = Vector3(0.0f, 5.0f, 0.0f);
            first->m_pNext = second;
            clc.m_pMotion = first;
            auto* data = static_cast<ActorEventData*>(ActorEvent::CreateActorEvent(ActorEventClassID::kData));
            data->Init(c.givesVelocity ? ActorEventData::DATA_ID_CAE_VELOCITY : ActorEventData::DATA_ID_SLIDE);
            clc.m_pData = data;
            if (c.cutback)
                clc.m_fCBFraction = 0.5f;
            const EvalResult r = Component::NextComponent(clc);
            clc.m_fCBFraction = 1.0f;
            clc.m_pMotion = nullptr;
            clc.m_pData = nullptr;
            delete first;
            delete data;
            return r;
        };
        Owned r(Run(c.from, 0, kWalk));
        ASSERT_NE(r.get(), nullptr);
        ASSERT_EQ(r->GetClass(), c.bridge);
        auto* bridge = static_cast<ActorEventActionBridge*>(r.get());
        EXPECT_EQ(bridge->m_iAnchorEvent, 0);
        ASSERT_NE(bridge->m_pNextAnchor, nullptr);
        EXPECT_EQ(bridge->m_pNextAnchor->m_iEvent, 1);
        EXPECT_EQ(bridge->m_pNextAnchor->m_dwStage, 1u);
        if (c.bridge == ActorEventClassID::kTransition)
        {
            auto* t = static_cast<ActorEventActionTransition*>(bridge);
            ASSERT_NE(t->m_pToASC, nullptr);
            EXPECT_EQ(t->m_pToASC->m_iState, 0);
            EXPECT_EQ(t->m_pToASC->m_iNextEvent, 1);
            EXPECT_NE(t->m_pToASC->m_pAC, m_To.m_pAC) << "its own animation context";
        }
        ASSERT_NE(bridge->m_pPendingMotion, nullptr);
        EXPECT_EQ(static_cast<ActorEventMotionSwim*>(bridge->m_pPendingMotion)->m_vVelocity.y, 5.0f)
            << "the motions in reverse order";
        ASSERT_NE(bridge->m_pPendingMotion->NextMotion(), nullptr);
        EXPECT_EQ(bridge->m_pPendingMotion->NextMotion()->NextMotion(), nullptr);
        EXPECT_EQ(DataCount(bridge->m_pPendingData, ActorEventData::DATA_ID_CAE_VELOCITY), 1);
        EXPECT_EQ(DataCount(bridge->m_pPendingData, ActorEventData::DATA_ID_TARGET_SPEED), 1);
        EXPECT_EQ(DataCount(bridge->m_pPendingData, ActorEventData::DATA_ID_SLIDE), c.givesVelocity ? 0 : 1);
        if (c.cutback)
        {
            ASSERT_NE(r->NextAction(), nullptr);
            EXPECT_EQ(r->NextAction()->GetClass(), u32(ActorEventClassID::kCutback));
            EXPECT_EQ(r->NextAction()->m_iAnchorEvent, -1) << "the walk has no cutback event";
        }
        else
            EXPECT_EQ(r->NextAction(), nullptr);
        EXPECT_EQ(Ops(0).back(), 'B');
    }
}

// A component's context joins the head of the transition's stack while the component has the
// rest evaluated; the build step finds it there; it leaves the stack when destroyed.
TEST_F(Chain, ComponentContextsAreFoundByTheBuildStep)
{
    struct ProbeContext : ComponentContext
    {
        using ComponentContext::ComponentContext;
        u32 GetComponentClassID() const override { return ProbeComponent::kClassID; }
        int m_nValue = 7;
    };
    ProbeComponent& probe = Add();
    probe.m_evaluate = [&](CLC& clc) {
        ProbeContext context(clc);
        EXPECT_EQ(clc.m_pTC->m_pContexts, &context);
        return Component::NextComponent(clc);
    };
    int found = 0;
    probe.m_build = [&](CLC& clc, ActorEventAction&) {
        ComponentContext* p = clc.m_pTC->m_pContexts;
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->FindFirstComponentContext(ProbeComponent::kClassID), nullptr);
        EXPECT_EQ(p->FindFirstComponentContext(ProbeComponent::kClassID + 1), nullptr);
        found = static_cast<ProbeContext*>(p->FindFirstComponentContext(ProbeComponent::kClassID))->m_nValue;
    };
    Owned r(Run(1, 0, kWalk));
    EXPECT_EQ(found, 7);
    EXPECT_EQ(m_TC.m_pContexts, nullptr);
}
