// Grapples: the handshake between the grappler's grapple interrupt and the participant's
// interruption list (over one and several segments, one-sided, refused), what the participant's
// grapple test and grapple blend take from the grapple, the interrupt test's rules, and the
// records of the four components.
#include <gtest/gtest.h>

#include <memory>

#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ComponentGrapple.h"
#include "Common/actor/Interruption.h"
#include "Common/actor/Opponents.h"
#include "Common/anim/Skeleton.h"
#include "tests/Common/actor/FightWorldSupport.h"
#include "tests/Common/anim/AnimTestSupport.h"
#include "tests/Common/anim/SkeletonTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/support/ProbeComponent.h"

namespace grappletest
{
using namespace fightworld;
using namespace animtest;
using CLC = ComponentListContext;
using mathtest::ExpectNear;

enum : s16
{
    kIdleAnim,
    kGrabAnim,
    kGrabLongAnim,
    kHeldAnim,
};
enum : int
{
    kStand,
    kGrab,
    kGrabLong,
    kHeldFrom, // the state the participant's rule names: its list leads to kHeld
    kHeld,
};

AnimStateTransition To(int iState, f32 fTime)
{
    AnimStateTransition t;
    t.m_Flags = Flags(0);
    t.m_Anchors = Flags16(0xFFFF);
    t.m_nTargetState = s16(iState);
    t.m_fTransTime = fTime;
    return t;
}

// A component that names the object to the rest of the chain (as a nomination would).
ProbeComponent* Naming(BaseObject* pObject)
{
    auto* p = new ProbeComponent;
    p->m_evaluate = [pObject](CLC& clc) {
        ActorEventData* pData = LinkNominated(clc, Handle<BaseObject>(pObject));
        const EvalResult r = Component::NextComponent(clc);
        UnlinkNominated(clc, pData);
        return r;
    };
    return p;
}

ComponentGrappleInterrupt* Interrupt(u8 flags = 0, u8 type = 0)
{
    auto* p = new ComponentGrappleInterrupt;
    p->m_GrappleFlags = Flags8(flags);
    p->m_nGrappleType = type;
    return p;
}

// Skeleton 0: anchor point 0 on the root; the idle; the grab (a segment to its full anchor at
// 0.6), the long grab (an intermediate anchor at 0.3 first) and the hold (its next anchor 30
// ahead). The grappler stands at the origin facing -y, the participant 100 ahead facing it; the
// participant's rule takes a grapple of the kinds it names into kHeldFrom, whose list leads into
// the hold in 0.5 s through a grapple test, a grapple blend and a probe of what it saw.
class Grapples : public testing::Test
{
protected:
    void SetUp() override
    {
        AnimDesc idle;
        idle.m_aEvents = {EventDesc{0.5f}};
        AnimDesc grab;
        grab.m_dwFlags = 0;
        grab.m_aEvents = {EventDesc{0.0f}, EventDesc{0.6f}};
        AnimDesc grabLong = grab;
        grabLong.m_aEvents.insert(grabLong.m_aEvents.begin() + 1, EventDesc{0.3f, EventClassID::kAnchor, 0, BaseAnchorEvent::AnchorStart});
        AnimDesc held = grab;
        held.m_aEvents[1].m_vAnchor = Vector3(0.0f, -30.0f, 0.0f);
        for (const AnimDesc& a : {idle, grab, grabLong, held})
            m_skeleton.AddAnimation(a);
        StateDesc heldFrom(kIdleAnim);
        heldFrom.m_aTransitions = {To(kHeld, 0.5f)};
        for (const StateDesc& s : {StateDesc(kIdleAnim), StateDesc(kGrabAnim), StateDesc(kGrabLongAnim), heldFrom, StateDesc(kHeldAnim)})
            m_skeleton.AddState(s);
        ASSERT_TRUE(m_skeleton.Build(0));
        m_pRule = GrappleRule(0);
        auto* pTest = new ComponentGrappleTest;
        pTest->m_GrappleFlags = Flags8(ComponentGrappleTest::DURING_GRAPPLE);
        auto* pSaw = new ProbeComponent;
        pSaw->m_evaluate = [this](CLC& clc) {
            m_aHeld.push_back({clc.m_fTransTime, clc.m_pToASC->IsAnimMirrored(), clc.m_pToASC->m_fSpeed,
                               clc.CalcCAEBP(false).Pos, clc.m_pNAEAnchor ? clc.m_pNAEAnchor->m_Pos.m_vWorld : Vector3::Zero});
            return Component::NextComponent(clc);
        };
        Give(0, kHeld, {pTest, new ComponentGrappleBlend, pSaw});
        m_pWorld = std::make_unique<FightWorld>();
        m_grappler = m_pWorld->AddFighter(Vector3::Zero, 0.0f, kStand, 1);
        m_participant = m_pWorld->AddFighter(Vector3(0.0f, -100.0f, 0.0f), VEK_PI, kStand, 2);
    }
    // The skeleton's rule taking a grapple into kHeldFrom, named by its stand.
    static InterruptionGrapple* GrappleRule(int iSkeleton)
    {
        Skeleton& s = Skeletons[iSkeleton];
        EXPECT_TRUE(s.m_aInterruptionList.Allocate(1));
        EXPECT_TRUE(s.m_aInterruptionList[0].m_apInterruption.Allocate(1));
        auto* pRule = new InterruptionGrapple;
        pRule->m_nState = kHeldFrom;
        pRule->m_AnchorMask = Flags16(0x1);
        s.m_aInterruptionList[0].m_apInterruption[0] = pRule;
        EXPECT_TRUE(s.AnimStates[kStand].m_aInterruptionLists.Allocate(1));
        s.AnimStates[kStand].m_aInterruptionLists[0] = 0;
        return pRule;
    }
    // The state's components.
    static void Give(int iSkeleton, int iState, std::vector<Component*> components)
    {
        auto& list = Skeletons[iSkeleton].AnimStates[iState].m_apComponents;
        list.Free();
        ASSERT_TRUE(list.Allocate(int(components.size())));
        for (size_t i = 0; i < components.size(); ++i)
            list[int(i)] = components[i];
    }
    void TearDown() override
    {
        m_grappler = m_participant = Handle<Fighter>();
        m_pWorld.reset();
        Skeletons.Free();
        EXPECT_EQ(Actor::sm_pILC, nullptr);
    }

    // The grappler's chain from its stand into the target.
    EvalResult Grapple(std::vector<Component*> components, int iTarget = kGrab, bool bMirrored = false)
    {
        return m_chain.Evaluate(*m_grappler, std::move(components), kStand, iTarget, bMirrored);
    }

    // What the participant's hold saw of the grapple.
    struct HeldSaw
    {
        f32 m_fTransTime;
        bool m_bMirrored;
        f32 m_fSpeed;
        Vector3 m_vBase; // the base pose at the current anchor
        Vector3 m_vNext; // the next anchor
    };

    ActorSkeletonBuilder m_skeleton;
    std::unique_ptr<FightWorld> m_pWorld;
    Handle<Fighter> m_grappler;
    Handle<Fighter> m_participant;
    InterruptionGrapple* m_pRule = nullptr;
    ChainRunner m_chain;
    std::vector<HeldSaw> m_aHeld;
};

// A grapple over one segment: the participant reacts at once through its rule, its transition
// timed and mirrored as the grappler's, its rate the grappler's, its base the grappler's base and
// its next anchor placed from there; then the grappler's chain goes on.
TEST_F(Grapples, TheHandshakeInOneSegment)
{
    m_chain.m_fTargetSpeed = 1.5f;
    const EvalResult r = Grapple({Naming(m_participant.Ptr()), Interrupt()}, kGrab, true);
    EXPECT_TRUE(IsBuiltAction(r));
    ASSERT_EQ(m_aHeld.size(), 1u) << "offered once";
    const HeldSaw& saw = m_aHeld[0];
    EXPECT_FLOAT_EQ(saw.m_fTransTime, 0.2f) << "the grappler's, not its own 0.5";
    EXPECT_TRUE(saw.m_bMirrored);
    EXPECT_FLOAT_EQ(saw.m_fSpeed, 1.5f);
    ExpectNear(saw.m_vBase, Vector3::Zero);
    ExpectNear(saw.m_vNext, Vector3(0.0f, -30.0f, 0.0f));
    ASSERT_NE(m_participant->m_pAction, nullptr) << "its reaction is installed";
    ASSERT_NE(m_participant->m_pNextAnchor, nullptr);
    ExpectNear(m_participant->m_pNextAnchor->m_Pos.m_vWorld, Vector3(0.0f, -30.0f, 0.0f));
    EXPECT_EQ(m_chain.m_aSeen.size(), 1u) << "the grappler's chain went on after the handshake";
}

// Over several segments the grapple is offered in the segment that reaches the full anchor, with
// what the first segment had.
TEST_F(Grapples, TheHandshakeOverSeveralSegments)
{
    EXPECT_TRUE(IsBuiltAction(Grapple({Naming(m_participant.Ptr()), Interrupt()}, kGrabLong)));
    ASSERT_EQ(m_aHeld.size(), 1u);
    EXPECT_FLOAT_EQ(m_aHeld[0].m_fTransTime, 0.2f) << "the first segment's transition time";
    EXPECT_EQ(m_chain.m_aSeen.size(), 2u) << "both segments passed";
}

// One-sided: the participant reacts on its own terms (its time, mirroring and rate; the blend
// leaves them), and the grappler keeps playing its current events. Markers the rest of the
// grappler's chain gives pass through as they are.
TEST_F(Grapples, AOneSidedGrapple)
{
    m_chain.m_fTargetSpeed = 1.5f;
    EXPECT_EQ(Grapple({Naming(m_participant.Ptr()), Interrupt(ComponentGrappleInterrupt::ONE_SIDED)}, kGrab, true),
              EVAL_HANDLED);
    ASSERT_EQ(m_aHeld.size(), 1u);
    EXPECT_FLOAT_EQ(m_aHeld[0].m_fTransTime, 0.5f);
    EXPECT_FALSE(m_aHeld[0].m_bMirrored);
    EXPECT_FLOAT_EQ(m_aHeld[0].m_fSpeed, 1.0f);
    ExpectNear(m_aHeld[0].m_vBase, m_participant->m_BasePose.Pos);

    for (const EvalResult marker : {EvalResult(EVAL_STOP), EvalResult(EVAL_HANDLED)})
    {
        auto* pMarker = new ProbeComponent;
        pMarker->m_evaluate = [marker](CLC&) { return marker; };
        m_participant->InitialiseState(kStand);
        EXPECT_EQ(Grapple({Naming(m_participant.Ptr()), Interrupt(ComponentGrappleInterrupt::ONE_SIDED), pMarker}), marker);
    }
}

// The grapple is refused without a participant, with one that is no actor or is the grappler,
// and when the participant's rules take no grapple of its type; a grappler whose chain fails
// after the participant accepted leaves the participant's reaction standing.
TEST_F(Grapples, RefusedGrapples)
{
    Slab& slab = m_pWorld->AddSlab(Box3(-5, -55, 0, 5, -45, 10));
    struct Case
    {
        const char* what;
        BaseObject* pNamed;
        u32 dwKinds;
        bool bReacts;
    } cases[] = {
        {"nobody named", nullptr, 0, false},
        {"a slab named", &slab, 0, false},
        {"the grappler itself", m_grappler.Ptr(), 0, false},
        {"a type the rule does not take", m_participant.Ptr(), 0x2, false},
    };
    for (const Case& c : cases)
    {
        m_pRule->m_dwKinds = Flags(c.dwKinds);
        std::vector<Component*> chain{Interrupt()};
        if (c.pNamed)
            chain.insert(chain.begin(), Naming(c.pNamed));
        EXPECT_EQ(Grapple(chain), EVAL_REJECTED) << c.what;
        EXPECT_EQ(m_participant->m_pAction, nullptr) << c.what;
        EXPECT_EQ(m_grappler->m_pAction, nullptr) << c.what;
    }
    m_pRule->m_dwKinds = Flags(0);
    m_chain.m_bProbePasses = false;
    EXPECT_EQ(Grapple({Naming(m_participant.Ptr()), Interrupt()}), EVAL_REJECTED);
    EXPECT_NE(m_participant->m_pAction, nullptr) << "the reaction stands";
}

// A participant whose reaction grapples back offers the grapple to an actor whose own evaluation
// is running, here the grappler at its transition point: that actor refuses (its state must not
// change under the evaluation), so the counter-grapple, the reaction and the grapple all fail and
// both actors carry on as they were.
TEST_F(Grapples, ACounterGrappleDuringTheGrapplersEvaluation)
{
    // The participant, of a skeleton of its own, reacts by grappling the one who grapples it.
    ASSERT_TRUE(m_skeleton.Build(1));
    GrappleRule(1);
    Give(1, kHeld, {Interrupt()});
    Handle<Fighter> counter = m_pWorld->AddFighter(Vector3(0.0f, -100.0f, 0.0f), VEK_PI, kStand, 2, 1);
    Skeleton& s = Skeletons[0];
    s.AnimStates[kStand].m_aTransitions.Free();
    ASSERT_TRUE(s.AnimStates[kStand].m_aTransitions.Allocate(1));
    s.AnimStates[kStand].m_aTransitions[0] = To(kGrab, 0.2f);
    Give(0, kGrab, {Naming(counter.Ptr()), Interrupt()});
    for (int i = 0; i < 6; ++i)
        FightWorld::Step(*m_grappler, 0.1f);
    EXPECT_GE(m_grappler->m_nAnchorEvents, 1);
    EXPECT_TRUE(m_aHeld.empty()) << "the grappler did not react";
    EXPECT_EQ(m_grappler->GetAnimState(), kStand);
    EXPECT_EQ(counter->m_pAction, nullptr);
}

// The grapple test: during a grapple only (flag 0x1) or outside one only, and for a type whose
// bit the mask holds (0 any); a type of 32 or more has no bit and matches no mask but 0.
TEST(GrappleTest, DuringOrOutsideAGrappleAndItsTypes)
{
    struct Case
    {
        u8 flags;
        u32 types;
        int event; // 0 none, 1 a grapple, 2 a blow
        u8 type;
        bool rejects;
    } cases[] = {
        {0, 0, 0, 0, false},    {0, 0, 1, 0, true},     {0, 0, 2, 0, false},   {1, 0, 0, 0, true},
        {1, 0, 1, 0, false},    {1, 0x20, 1, 5, false}, {1, 0x10, 1, 5, true}, {1, 0, 1, 5, false},
        {1, 0x20, 1, 69, true}, {1, 0x1, 1, 32, true},  {1, 0, 1, 200, false},
    };
    for (const Case& c : cases)
    {
        InterruptionEventGrapple grapple;
        grapple.m_nKind = c.type;
        InterruptionEventDamage blow;
        Answering answering(c.event == 1 ? static_cast<InterruptionEvent*>(&grapple) : &blow);
        TransListContext tlc;
        tlc.m_pILC = c.event ? &answering.m_ilc : nullptr;
        TransContext tc(&tlc);
        CLC clc(&tc);
        ComponentGrappleTest test;
        test.m_GrappleFlags = Flags8(c.flags);
        test.m_dwTypes = Flags(c.types);
        EXPECT_EQ(test.PreReject(clc), c.rejects) << int(c.flags) << " " << c.types << " " << c.event << " " << int(c.type);
    }
}

// The blend rejects outside a grapple; a grapple without the grappler's state context is
// reported and the chain goes on without the blend.
TEST_F(Grapples, TheBlendNeedsAGrapple)
{
    EXPECT_EQ(m_chain.Evaluate(*m_participant, {new ComponentGrappleBlend}, kStand, kHeld), EVAL_REJECTED);
    InterruptionEventGrapple grapple;
    Answering answering(&grapple);
    DialogRecorder dialogs;
    EXPECT_TRUE(IsBuiltAction(
        m_chain.Evaluate(*m_participant, {new ComponentGrappleBlend}, kStand, kHeld, false, &answering.m_ilc)));
    EXPECT_TRUE(dialogs.Saw("pIEGrapple->m_pASC"));
}

// The interrupt test accepts while the interruption answered passes one of its rules (empty
// entries skipped); without an interruption, or with no rule, it rejects.
TEST(InterruptTest, TheRulesItHolds)
{
    auto rule = [](Interruption* p, u16 wFlags = 0) {
        p->m_wFlags = Flags16(wFlags);
        return p;
    };
    InterruptionEventDamage blow;
    Answering answering(&blow);
    TransListContext tlc;
    TransContext tc(&tlc);
    CLC clc(&tc);
    ComponentInterruptTest test;
    EXPECT_TRUE(test.PreReject(clc)) << "outside an interruption";
    tlc.m_pILC = &answering.m_ilc;
    EXPECT_TRUE(test.PreReject(clc)) << "no rule";
    ASSERT_TRUE(test.m_apInterruptions.Resize(3));
    test.m_apInterruptions[1] = rule(new InterruptionPanic);
    test.m_apInterruptions[2] = rule(new InterruptionDamage, Interruption::FIRST_PART); // needs an anchor window
    EXPECT_TRUE(test.PreReject(clc));
    test.m_apInterruptions[2]->m_wFlags = Flags16(0);
    EXPECT_FALSE(test.PreReject(clc));
    std::unique_ptr<Component> copy(test.Clone());
    const auto& cloned = static_cast<const ComponentInterruptTest&>(*copy).m_apInterruptions;
    ASSERT_EQ(cloned.Count(), 3);
    EXPECT_EQ(cloned[0], nullptr);
    EXPECT_NE(cloned[2], test.m_apInterruptions[2]) << "its own rules";
    EXPECT_FALSE(copy->PreReject(clc));
}

// The records at their gates; an interrupt test naming a class of no interruption (unknown, or of
// another family) cannot be read on: the project load fails, naming the record.
TEST(GrappleRecords, FieldsAtTheirGates)
{
    const auto base = [](u16 v) { return Rec().U8(0).U8(15).U32(0xFFFFFFFF); };
    {
        ComponentGrappleInterrupt interrupt;
        EXPECT_TRUE(Exactly(ReadRecord(120, base(120).U8(1).U8(200), [&](Archive& ar) { interrupt.Serialize(ar); })));
        EXPECT_EQ(interrupt.m_GrappleFlags.m_dwFlags, 1);
        EXPECT_EQ(interrupt.m_nGrappleType, 200);
        ComponentGrappleTest before, after;
        EXPECT_TRUE(Exactly(ReadRecord(129, base(129).U8(1), [&](Archive& ar) { before.Serialize(ar); })));
        EXPECT_EQ(before.m_dwTypes.m_dwFlags, 0u);
        EXPECT_TRUE(Exactly(ReadRecord(130, base(130).U8(1).U32(0x24), [&](Archive& ar) { after.Serialize(ar); })));
        EXPECT_EQ(after.m_dwTypes.m_dwFlags, 0x24u);
        ComponentGrappleBlend blend;
        EXPECT_TRUE(Exactly(ReadRecord(120, base(120).U8(3), [&](Archive& ar) { blend.Serialize(ar); })));
        EXPECT_EQ(blend.m_BlendFlags.m_dwFlags, 3);
    }
    const Rec damageRule = Rec().U16(0).U32(0).U16(1).S16(2).U8(1).U32(0).U32(0).U32(0).U32(0);
    {
        ComponentInterruptTest before, after;
        EXPECT_TRUE(Exactly(ReadRecord(148, base(148), [&](Archive& ar) { before.Serialize(ar); })));
        const Rec rules = base(149).U8(1).U32(2).U32(0xFFFFFFFF).U32(14002).Append(damageRule);
        EXPECT_TRUE(Exactly(ReadRecord(149, rules, [&](Archive& ar) { after.Serialize(ar); })));
        ASSERT_EQ(after.m_apInterruptions.Count(), 2);
        EXPECT_EQ(after.m_apInterruptions[0], nullptr);
        ASSERT_NE(after.m_apInterruptions[1], nullptr);
        EXPECT_EQ(after.m_apInterruptions[1]->m_nState, 2);
        const Bytes written = WriteChunk(149, [&](Archive& ar) { after.Serialize(ar); });
        EXPECT_EQ(written, ChunkOf(149, rules.bytes()));
    }
    for (const u32 id : {14007u, 9001u})
    {
        DialogRecorder dialogs;
        ComponentInterruptTest test;
        const Rec bad = base(149).U8(0).U32(1).U32(id).Append(damageRule);
        EXPECT_TRUE(ReadRecord(149, bad, [&](Archive& ar) { test.Serialize(ar); }).failed) << id;
        EXPECT_TRUE(dialogs.Saw("Invalid ClassID in ReAllocPtrArray::Serialize")) << id;
        DialogRecorder project;
        SkeletonArray read;
        const Knobs knobs{.component = ComponentClassID::kInterruptTest, .componentBody = Rec().U8(0).U8(15).U32(0xFFFFFFFF).U8(0).U32(1).U32(id)};
        EXPECT_TRUE(ReadRecord(149, OneHero(149, knobs), [&](Archive& ar) { read.Serialize(ar); }).failed) << id;
        EXPECT_TRUE(project.Saw("Skeleton::Serialize: skeleton 'Hero' state 0: component 0 (class 9049) cannot be read; "
                                "the project cannot be read past it"))
            << id;
    }
}
} // namespace grappletest
