// The warps and the turning components in a small scene: the displacement a vertical ray finds by
// mode, the offsets of an array tried in order, the adaptive directions tried at growing distances
// with those found blocked left out, the alignment against what an interruption points at, the
// arc cutbacks' order of turns and shares; and their records at both sides of every gate.
#include <gtest/gtest.h>

#include <memory>

#include "Common/actor/ComponentTurn.h"
#include "Common/actor/ComponentWarp.h"
#include "Common/actor/Interruption.h"
#include "Common/anim/Skeleton.h"
#include "Common/math/MathFunctions.h"
#include "tests/Common/actor/FightWorldSupport.h"
#include "tests/Common/anim/AnimTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/support/ProbeComponent.h"

namespace warptest
{
using namespace fightworld;
using namespace animtest;
using CLC = ComponentListContext;
using mathtest::ExpectNear;

enum : int
{
    kStand,
    kHop,
};

// A component that lets the rest of the chain on only for the displacement the test names, and
// keeps every displacement it was asked about.
ProbeComponent* Accepting(std::vector<Vector3>& tried, std::function<bool(const Vector3&)> accepts)
{
    auto* p = new ProbeComponent;
    p->m_evaluate = [&tried, accepts](CLC& clc) {
        const auto* pDisplace = static_cast<const ActorEventMotionDisplace*>(
            clc.m_pMotion ? clc.m_pMotion->FindFirstMotion(ActorEventClassID::kDisplace, ActorEventMotion::kAnySignature)
                          : nullptr);
        const Vector3 d = pDisplace ? pDisplace->m_vVelocity * pDisplace->m_aStages[0].m_fDuration : Vector3::Zero;
        tried.push_back(d);
        return accepts(d) ? Component::NextComponent(clc) : EvalResult(EVAL_REJECTED);
    };
    return p;
}

bool Near(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return d.DotProduct(d) < 1e-6f;
}

// Skeleton 0: anchor point 0 on the root; the idle, and the hop (entered at its start, its next
// anchor event at 0.6): a warp whose time is the segment's moves the actor over 0.6 s, with the
// transition's 0.2 s too over 0.8 s. The actor stands at the origin facing -y.
class Warps : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(BuildIdleAndHop());
        m_pWorld = std::make_unique<FightWorld>();
        m_actor = m_pWorld->AddFighter(Vector3::Zero, 0.0f, kStand, 1);
    }
    void TearDown() override
    {
        m_actor = Handle<Fighter>();
        m_pWorld.reset();
        Skeletons.Free();
    }
    EvalResult Run(std::vector<Component*> components, InterruptionListContext* pILC = nullptr)
    {
        return m_chain.Evaluate(*m_actor, std::move(components), kStand, kHop, false, pILC);
    }
    // A slab of ground (or ceiling) over the whole floor, between the two heights.
    Slab& Ground(f32 z0, f32 z1) { return m_pWorld->AddSlab(Box3(-100, -100, z0, 100, 100, z1)); }

    std::unique_ptr<FightWorld> m_pWorld;
    Handle<Fighter> m_actor;
    ChainRunner m_chain;
};

ComponentWarpRayHit* RayHit(u8 rayFlags, u8 warpFlags = ComponentWarp::SEGMENT_TIME, f32 length = 50.0f)
{
    auto* p = new ComponentWarpRayHit;
    p->m_RayFlags = Flags8(rayFlags);
    p->m_WarpFlags = Flags8(warpFlags);
    p->m_fRayLength = length;
    return p;
}
} // namespace warptest

namespace warptest
{
// The ray hit by mode: 1 searches half a ray (25 of 50) above and below the point and moves by
// the distance to the surface from the point, with the start's small margin (0.05); 0 searches
// down from just above (0.5 and the margin); 2 searches up. A miss goes on without a displacement
// unless flag 0x40; modes above 2 reject; a warp of no time goes on as if absent.
TEST_F(Warps, TheRayHitByMode)
{
    struct Case
    {
        const char* what;
        std::pair<f32, f32> slab; // z range; empty for none
        u8 rayFlags;
        u8 warpFlags;
        bool passes;
        f32 dz;
    } cases[] = {
        {"ground 10 below", {-20, -10}, 1, 1, true, -10.05f},
        {"ground at the point", {-10, 0}, 1, 1, true, -0.05f},
        {"down from just above", {-20, -10}, 0, 1, true, -10.55f},
        {"a ceiling 20 above", {20, 30}, 2, 1, true, 20.05f},
        {"mode 3", {-20, -10}, 3, 1, false, 0.0f},
        {"nothing found", {0, 0}, 1, 1, true, 0.0f},
        {"nothing found, flag 0x40", {0, 0}, 1 | ComponentWarpRayHit::MISS_REJECTS, 1, false, 0.0f},
        {"no time to move in", {-20, -10}, 1, 0, true, 0.0f},
        {"the transition's time too", {-20, -10}, 1, 3, true, -10.05f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_pWorld = std::make_unique<FightWorld>();
        m_actor = m_pWorld->AddFighter(Vector3::Zero, 0.0f, kStand, 1);
        if (c.slab.first != c.slab.second)
            Ground(c.slab.first, c.slab.second);
        m_chain.m_aSeen.clear();
        EXPECT_EQ(IsBuiltAction(Run({RayHit(c.rayFlags, c.warpFlags)})), c.passes);
        if (!c.passes)
            continue;
        ASSERT_EQ(m_chain.m_aSeen.size(), 1u);
        ExpectNear(m_chain.m_aSeen[0].m_vDisplacement, Vector3(0.0f, 0.0f, c.dz), 1e-3f);
    }
}

// With flag 0x80 the current anchor rides on the object hit, where it stood.
TEST_F(Warps, TheRayHitLinksTheAnchorToTheObjectHit)
{
    Slab& ground = Ground(-20, -10);
    EXPECT_TRUE(IsBuiltAction(Run({RayHit(1 | ComponentWarpRayHit::LINK_TO_HIT)})));
    ASSERT_EQ(m_chain.m_aSeen.size(), 1u);
    EXPECT_EQ(m_chain.m_aSeen[0].m_pCAELink, &ground);
    m_chain.m_aSeen.clear();
    EXPECT_TRUE(IsBuiltAction(Run({RayHit(1)})));
    EXPECT_EQ(m_chain.m_aSeen.at(0).m_pCAELink, nullptr);
}

// The array: its offsets in order (in the frame of the source centre, or of the new direction
// with flag 0x10) until the rest of the chain passes; when every one fails, the chain's motions
// are as before.
TEST_F(Warps, TheArrayTriesItsOffsetsInOrder)
{
    auto array = [](u8 flags) {
        auto* p = new ComponentWarpArray;
        p->m_WarpFlags = Flags8(flags);
        EXPECT_TRUE(p->m_avOffsets.Resize(2));
        p->m_avOffsets[0] = Vector3(0.0f, -10.0f, 0.0f);
        p->m_avOffsets[1] = Vector3(5.0f, 0.0f, 0.0f);
        return p;
    };
    std::vector<Vector3> tried;
    EXPECT_TRUE(IsBuiltAction(Run({array(1), Accepting(tried, [](const Vector3& d) { return d.x != 0.0f; })})));
    ASSERT_EQ(tried.size(), 2u);
    ExpectNear(tried[0], Vector3(0.0f, -10.0f, 0.0f));
    ExpectNear(tried[1], Vector3(5.0f, 0.0f, 0.0f));

    // Every offset fails: the motions the chain sees afterwards are the ones it had.
    tried.clear();
    bool bRestored = false;
    auto* pOuter = new ProbeComponent;
    pOuter->m_evaluate = [&](CLC& clc) {
        const EvalResult r = Component::NextComponent(clc);
        bRestored = clc.m_pMotion == nullptr;
        return r;
    };
    EXPECT_EQ(Run({pOuter, array(1), Accepting(tried, [](const Vector3&) { return false; })}), EVAL_REJECTED);
    EXPECT_EQ(tried.size(), 2u);
    EXPECT_TRUE(bRestored);

    // In the frame of the new direction, turned a half circle.
    tried.clear();
    m_chain.m_qDirection = actortest::Yaw(VEK_PI);
    EXPECT_TRUE(IsBuiltAction(Run({array(1 | ComponentWarp::DIRECTION_FRAME), Accepting(tried, [](const Vector3&) { return true; })})));
    ASSERT_EQ(tried.size(), 1u);
    ExpectNear(tried[0], Vector3(0.0f, 10.0f, 0.0f), 1e-4f);
}

// The candidate directions: faces, corners and edges in their classes' order, the classes in the
// order chosen, each class left out on its flag; past the last none; orders beyond the six reject.
TEST(WarpAdapt, TheOrderOfTheDirections)
{
    ComponentWarpAdapt adapt;
    std::vector<int> all;
    for (int n = 0; adapt.GetDirection(n) >= 0; ++n)
        all.push_back(adapt.GetDirection(n));
    EXPECT_EQ(all, (std::vector<int>{4, 22, 10, 16, 12, 14, 0, 2, 6, 8, 18, 20, 24, 26, 1, 7, 19, 25, 3, 5, 21, 23, 9, 11, 15, 17}));
    struct Case
    {
        u16 flags;
        int n;
        int cell;
    } cases[] = {
        {3 << ComponentWarpAdapt::CLASS_ORDER_SHIFT, 0, 0},  // corners, edges, faces
        {3 << ComponentWarpAdapt::CLASS_ORDER_SHIFT, 8, 1},
        {3 << ComponentWarpAdapt::CLASS_ORDER_SHIFT, 25, 14},
        {ComponentWarpAdapt::NO_FACES, 0, 0},
        {ComponentWarpAdapt::NO_FACES | ComponentWarpAdapt::NO_CORNERS, 11, 17},
        {ComponentWarpAdapt::NO_FACES | ComponentWarpAdapt::NO_CORNERS, 12, -1},
        {ComponentWarpAdapt::NO_FACES | ComponentWarpAdapt::NO_CORNERS | ComponentWarpAdapt::NO_EDGES, 0, -1},
        {6 << ComponentWarpAdapt::CLASS_ORDER_SHIFT, 0, -1},
        {7 << ComponentWarpAdapt::CLASS_ORDER_SHIFT, 0, -1},
    };
    for (const Case& c : cases)
    {
        adapt.m_AdaptFlags = Flags16(c.flags);
        EXPECT_EQ(adapt.GetDirection(c.n), c.cell) << c.flags << " " << c.n;
    }
    // The direction of a cell: the digits by the axes' order, negated, or ruled out by a lock.
    Vector3 v(0.0f);
    adapt.m_AdaptFlags = Flags16(0);
    EXPECT_TRUE(adapt.CellDirection(22, v));
    ExpectNear(v, Vector3(1.0f, 0.0f, 0.0f));
    adapt.m_AdaptFlags = Flags16(4 | ComponentWarpAdapt::NEGATE_Y); // x from d, y from a, z from b
    EXPECT_TRUE(adapt.CellDirection(22, v));
    ExpectNear(v, Vector3(0.0f, -1.0f, 0.0f));
    adapt.m_AdaptFlags = Flags16(ComponentWarpAdapt::ONLY_NO_X);
    EXPECT_FALSE(adapt.CellDirection(22, v));
    adapt.m_AdaptFlags = Flags16(6);
    EXPECT_FALSE(adapt.CellDirection(22, v)) << "an assignment beyond the six";
}

// The adaptive warp is tried only when the plain chain fails; then each direction at the first
// distance, those whose ray finds the way free tried for the rest of the chain, and at the next
// distance only the directions not found blocked; faces only here, a wall at -x and a floor below.
// With z locked, only the four horizontal faces.
TEST_F(Warps, TheAdaptiveWarpLeavesBlockedDirectionsOut)
{
    m_pWorld->AddSlab(Box3(-8, -50, -50, -6, 50, 50));
    Ground(-6, -4);
    auto adapt = [](u16 flags) {
        auto* p = new ComponentWarpAdapt;
        p->m_AdaptFlags = Flags16(flags);
        EXPECT_TRUE(p->m_afDistances.Resize(2));
        p->m_afDistances[0] = 10.0f;
        p->m_afDistances[1] = 20.0f;
        return p;
    };
    const auto wanted = [](const Vector3& d) { return Near(d, Vector3(0.0f, 20.0f, 0.0f)); };
    std::vector<Vector3> tried;
    const u16 faces = ComponentWarpAdapt::NO_CORNERS | ComponentWarpAdapt::NO_EDGES;
    EXPECT_TRUE(IsBuiltAction(Run({adapt(faces), Accepting(tried, wanted)})));
    const std::vector<Vector3> expected{Vector3::Zero,
                                        Vector3(10, 0, 0), Vector3(0, -10, 0), Vector3(0, 10, 0), Vector3(0, 0, 10),
                                        Vector3(20, 0, 0), Vector3(0, -20, 0), Vector3(0, 20, 0)};
    ASSERT_EQ(tried.size(), expected.size());
    for (size_t i = 0; i < tried.size(); ++i)
        ExpectNear(tried[i], expected[i], 1e-4f);

    tried.clear();
    EXPECT_TRUE(IsBuiltAction(Run({adapt(faces | ComponentWarpAdapt::ONLY_NO_Z), Accepting(tried, wanted)})));
    EXPECT_EQ(tried.size(), 7u) << "the plain chain, three at 10, three at 20";

    // Passing as it is, the chain needs no ray; orders beyond the six reject the component.
    tried.clear();
    EXPECT_TRUE(IsBuiltAction(Run({adapt(faces), Accepting(tried, [](const Vector3&) { return true; })})));
    EXPECT_EQ(tried.size(), 1u);
    for (const u16 flags : {u16(6 << ComponentWarpAdapt::CLASS_ORDER_SHIFT), u16(7)})
        EXPECT_EQ(Run({adapt(flags), Accepting(tried, [](const Vector3&) { return true; })}), EVAL_REJECTED) << flags;
}

// The alignment turns the new direction so that its direction at m_fAngle from the facing points
// at what the interruption answered points at, within half its width either side; with flag 0x20
// it only tests. Outside an interruption, or for an event pointing nowhere, it rejects.
TEST_F(Warps, TheAlignmentFacesTheAttacker)
{
    Handle<Fighter> attacker = m_pWorld->AddFighter(Vector3(-100.0f, 0.0f, 0.0f), 0.0f, kStand, 2); // at yaw pi/2
    InterruptionEventDamage blow;
    blow.m_hAttacker = Handle<Actor>(attacker);
    InterruptionEventButton button(1, 0);
    Answering answering(&button);
    InterruptionListContext& ilc = answering.m_ilc;
    auto align = [](u32 flags, f32 angle, f32 width) {
        auto* p = new ComponentAlignment;
        p->m_dwFlags = Flags(flags);
        p->m_fAngle = angle;
        p->m_fWidth = width;
        return p;
    };
    EXPECT_EQ(Run({align(0, 0.0f, VEK_PI)}), EVAL_REJECTED) << "outside an interruption";
    EXPECT_EQ(Run({align(0, 0.0f, VEK_PI)}, &ilc), EVAL_REJECTED) << "a button points nowhere";
    ilc.m_pEvent = &blow;
    struct Case
    {
        u32 flags;
        f32 angle, width;
        bool passes;
        f32 yaw;
    } cases[] = {
        {0, 0.0f, VEK_PI, true, VEK_HALF_PI},     // a quarter turn to the left: at the edge
        {0, 0.0f, 3.0f, false, 0.0f},             // just past it
        {ComponentAlignment::TEST_ONLY, 0.0f, VEK_PI, true, 0.0f},
        {0, VEK_HALF_PI, 0.1f, true, 0.0f},       // the left side already points at it
        {0, -VEK_HALF_PI, 2.0f * VEK_PI, true, VEK_PI}, // the right side turned round to it
    };
    for (const Case& c : cases)
    {
        m_chain.m_aSeen.clear();
        EXPECT_EQ(IsBuiltAction(Run({align(c.flags, c.angle, c.width)}, &ilc)), c.passes) << c.angle << " " << c.width;
        if (c.passes)
        {
            EXPECT_NEAR(std::fabs(NormaliseAngle(m_chain.m_aSeen.at(0).m_fYaw - c.yaw)), 0.0f, 1e-4f) << c.angle;
        }
    }
}

// The arc cutback tries the whole segment before shortened ones, no turn before turns, small
// turns before large ones, towards the actor's wanted direction first; transition flag 0x10000000
// keeps the whole segment, 0x20000000 forbids turns.
TEST_F(Warps, TheArcCutbackOrder)
{
    auto* pArc = new ComponentArcCutback;
    pArc->m_fMinFraction = 0.5f;
    pArc->m_nFractionSteps = 2;
    pArc->m_vMaxAngles = Vector3(9.0f, 9.0f, 0.4f); // only z counts
    pArc->m_nAngleSteps = 2;
    m_actor->m_qDirection = actortest::Yaw(0.5f); // wanted: to the left of the body
    m_chain.m_qDirection = actortest::Yaw(0.0f);
    m_chain.m_bProbePasses = false;
    const auto tries = [&](u32 dwTransFlags) {
        m_chain.m_aSeen.clear();
        m_chain.m_dwTransFlags = dwTransFlags;
        EXPECT_EQ(Run({pArc->Clone()}), EVAL_REJECTED);
        std::vector<std::pair<f32, f32>> seen;
        for (const Seen& s : m_chain.m_aSeen)
            seen.push_back({s.m_fCBFraction, s.m_fYaw});
        return seen;
    };
    const auto expect = [](const std::vector<std::pair<f32, f32>>& seen, const std::vector<std::pair<f32, f32>>& expected) {
        ASSERT_EQ(seen.size(), expected.size());
        for (size_t i = 0; i < seen.size(); ++i)
        {
            EXPECT_NEAR(seen[i].first, expected[i].first, 1e-5f) << i;
            EXPECT_NEAR(seen[i].second, expected[i].second, 1e-5f) << i;
        }
    };
    std::vector<std::pair<f32, f32>> all;
    for (const f32 fraction : {1.0f, 0.75f, 0.5f})
        for (const f32 yaw : {0.0f, 0.2f, -0.2f, 0.4f, -0.4f})
            all.push_back({fraction, yaw});
    expect(tries(0), all);
    expect(tries(ComponentArcCutback::NO_CUTBACK), std::vector(all.begin(), all.begin() + 5));
    expect(tries(ComponentArcCutback::NO_TURN), {{1.0f, 0.0f}, {0.75f, 0.0f}, {0.5f, 0.0f}});
    m_actor->m_qDirection = actortest::Yaw(-0.5f);
    expect(tries(ComponentArcCutback::NO_CUTBACK), {{1.0f, 0.0f}, {1.0f, -0.2f}, {1.0f, 0.2f}, {1.0f, -0.4f}, {1.0f, 0.4f}});
    delete pArc;
    EXPECT_EQ(ComponentArcCutback().m_Flags.m_dwFlags, 13) << "no nested segments by default";
}

// Retries multiply (here a cutback of a million turns on each side): a transition whose chain has
// run as many components as the driver allows rejects, reported once, instead of searching on.
TEST_F(Warps, RetriesEndWithTheTransitionsSteps)
{
    auto* pArc = new ComponentArcCutback;
    pArc->m_nAngleSteps = 1000000;
    pArc->m_nFractionSteps = 1000000;
    pArc->m_vMaxAngles.z = 1.0f;
    m_chain.m_bProbePasses = false;
    DialogRecorder dialogs;
    EXPECT_EQ(Run({pArc}), EVAL_REJECTED);
    EXPECT_LE(m_chain.m_aSeen.size(), size_t(Component::kMaxComponentSteps));
    EXPECT_GT(m_chain.m_aSeen.size(), size_t(Component::kMaxComponentSteps / 4));
    EXPECT_EQ(DialogRecorder::Texts(),
              std::vector<std::string>{
                  "Component::NextComponent: a transition's components tried too many alternatives; it is rejected"});
}

// The arc cutback array's items in order, those that cut back or turn left out when the transition forbids
// it; forbidding both leaves the chain as it is.
TEST_F(Warps, TheArcCutbackArray)
{
    auto* pArray = new ComponentArcCutbackArray;
    ASSERT_TRUE(pArray->m_aItems.Resize(3));
    pArray->m_aItems[0] = {Vector3(0.0f, 0.0f, 0.3f), 0.8f};
    pArray->m_aItems[1] = {Vector3(0.0f, 0.0f, 0.0f), 0.6f};
    pArray->m_aItems[2] = {Vector3(0.0f, 0.0f, -0.3f), 1.0f};
    m_chain.m_qDirection = actortest::Yaw(0.0f);
    m_chain.m_bProbePasses = false;
    struct Case
    {
        u32 transFlags;
        std::vector<std::pair<f32, f32>> seen;
    } cases[] = {
        {0, {{0.8f, 0.3f}, {0.6f, 0.0f}, {1.0f, -0.3f}}},
        {ComponentArcCutback::NO_CUTBACK, {{1.0f, -0.3f}}},
        {ComponentArcCutback::NO_TURN, {{0.6f, 0.0f}}},
        {ComponentArcCutback::NO_CUTBACK | ComponentArcCutback::NO_TURN, {{1.0f, 0.0f}}},
    };
    for (const Case& c : cases)
    {
        m_chain.m_aSeen.clear();
        m_chain.m_dwTransFlags = c.transFlags;
        EXPECT_EQ(Run({pArray->Clone()}), EVAL_REJECTED);
        ASSERT_EQ(m_chain.m_aSeen.size(), c.seen.size()) << c.transFlags;
        for (size_t i = 0; i < c.seen.size(); ++i)
        {
            EXPECT_NEAR(m_chain.m_aSeen[i].m_fCBFraction, c.seen[i].first, 1e-5f);
            EXPECT_NEAR(m_chain.m_aSeen[i].m_fYaw, c.seen[i].second, 1e-5f);
        }
    }
    delete pArray;
}

// In a nested segment flag 0x1 turns from the transition's starting direction; the direction and
// the share are given back when the rest of the chain rejects.
TEST(ArcCutback, ANestedSegmentTurnsFromTheTransitionsDirection)
{
    std::vector<f32> seen;
    OneAllocPtrArray<BaseDataChunk> list;
    ASSERT_TRUE(list.Allocate(1));
    auto* pProbe = new ProbeComponent;
    pProbe->m_evaluate = [&](CLC& clc) {
        seen.push_back(clc.m_qDirection.GetEuler(Z_AXIS));
        return EvalResult(EVAL_REJECTED);
    };
    list[0] = pProbe;
    TransListContext tlc;
    TransContext tc(&tlc);
    tc.m_iNestLevel = 1;
    tc.m_qDirection = actortest::Yaw(0.3f);
    tc.m_papComponents = &list;
    CLC clc(&tc);
    clc.m_qDirection = actortest::Yaw(1.0f);
    clc.m_fCBFraction = 0.9f;
    ComponentArcCutback arc;
    for (const u8 flags : {u8(ComponentArcCutbackBase::FROM_TRANSITION), u8(0)})
    {
        arc.m_ArcFlags = Flags8(flags);
        EXPECT_EQ(arc.TryArcCutback(Vector3(0.0f, 0.0f, 0.2f), 0.5f, clc), EVAL_REJECTED);
        EXPECT_NEAR(clc.m_qDirection.GetEuler(Z_AXIS), 1.0f, 1e-5f);
        EXPECT_EQ(clc.m_fCBFraction, 0.9f);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(seen[0], 0.5f, 1e-5f);
    EXPECT_NEAR(seen[1], 1.2f, 1e-5f);
}

// The records at both sides of their gates, read to their ends; the adaptive warp stores no warp
// flags; old alignments keep the angle in quarter turns in their flags and half the width.
TEST(WarpRecords, FieldsAtTheirGates)
{
    const auto base = [](u16 v) { return v >= 105 ? Rec().U8(0).U8(15).U32(0xFFFFFFFF) : Rec().U8(0).U8(15); };
    {
        ComponentWarpRayHit before, after;
        EXPECT_TRUE(Exactly(ReadRecord(95, base(95).U8(2), [&](Archive& ar) { before.Serialize(ar); })));
        EXPECT_EQ(before.m_WarpFlags.m_dwFlags, 2);
        EXPECT_EQ(before.m_RayFlags.m_dwFlags, 1);
        EXPECT_TRUE(Exactly(ReadRecord(96, base(96).U8(2).U8(0x42).F32(80.0f), [&](Archive& ar) { after.Serialize(ar); })));
        EXPECT_EQ(after.m_RayFlags.m_dwFlags, 0x42);
        EXPECT_EQ(after.m_fRayLength, 80.0f);
    }
    {
        ComponentWarpArray before, after;
        EXPECT_TRUE(Exactly(ReadRecord(66, base(66).U8(1), [&](Archive& ar) { before.Serialize(ar); })));
        EXPECT_EQ(before.m_avOffsets.Count(), 0);
        EXPECT_TRUE(Exactly(ReadRecord(67, base(67).U8(1).U32(1).F32s({1, 2, 3}), [&](Archive& ar) { after.Serialize(ar); })));
        ASSERT_EQ(after.m_avOffsets.Count(), 1);
        EXPECT_EQ(after.m_avOffsets[0].z, 3.0f);
        DialogRecorder dialogs;
        EXPECT_TRUE(Exactly(ReadRecord(67, base(67).U8(1).U32(0), [&](Archive& ar) { after.Serialize(ar); })));
        EXPECT_EQ(after.m_avOffsets.Count(), 0);
        EXPECT_TRUE(dialogs.Saw("m_paElement==0")) << "read into a used component";
    }
    {
        ComponentWarpAdapt adapt;
        EXPECT_TRUE(Exactly(ReadRecord(120, base(120).U16(0x1234).U32(2).F32s({10, 20}), [&](Archive& ar) { adapt.Serialize(ar); })));
        EXPECT_EQ(adapt.m_AdaptFlags.m_dwFlags, 0x1234);
        EXPECT_EQ(adapt.m_WarpFlags.m_dwFlags, 3) << "not stored";
        ASSERT_EQ(adapt.m_afDistances.Count(), 2);
        EXPECT_EQ(adapt.m_afDistances[1], 20.0f);
    }
    {
        ComponentAlignment oldest, old, now;
        EXPECT_TRUE(Exactly(ReadRecord(94, base(94).F32(1.0f), [&](Archive& ar) { oldest.Serialize(ar); })));
        EXPECT_EQ(oldest.m_fWidth, 2.0f);
        EXPECT_EQ(oldest.m_fAngle, 0.0f);
        EXPECT_TRUE(Exactly(ReadRecord(142, base(142).U32(0x2B).F32(1.0f), [&](Archive& ar) { old.Serialize(ar); })));
        EXPECT_EQ(old.m_dwFlags.m_dwFlags, 0x20u);
        EXPECT_FLOAT_EQ(old.m_fAngle, 3.0f * VEK_HALF_PI);
        EXPECT_EQ(old.m_fWidth, 2.0f);
        EXPECT_EQ(WriteChunk(142, [&](Archive& ar) { old.Serialize(ar); }),
                  ChunkOf(142, base(142).U32(0x23).F32(1.0f).bytes()))
            << "written back in the old form";
        EXPECT_TRUE(Exactly(ReadRecord(143, base(143).U32(0x2B).F32(0.5f).F32(1.0f), [&](Archive& ar) { now.Serialize(ar); })));
        EXPECT_EQ(now.m_dwFlags.m_dwFlags, 0x2Bu);
        EXPECT_EQ(now.m_fAngle, 0.5f);
        EXPECT_EQ(now.m_fWidth, 1.0f);
    }
    {
        ComponentArcCutback before, after;
        const Rec fields = Rec().U8(0).F32s({1, 2, 3}).U32(4).F32(0.25f).U32(5);
        EXPECT_TRUE(Exactly(ReadRecord(24, Rec().U8(0).U8(15).Append(fields), [&](Archive& ar) { before.Serialize(ar); })));
        EXPECT_EQ(before.m_CutbackFlags.m_dwFlags, 0);
        EXPECT_EQ(before.m_vMaxAngles.z, 3.0f);
        EXPECT_EQ(before.m_nAngleSteps, 4);
        EXPECT_EQ(before.m_fMinFraction, 0.25f);
        EXPECT_EQ(before.m_nFractionSteps, 5);
        EXPECT_TRUE(Exactly(ReadRecord(25, Rec().U8(0).U8(15).U8(1).Append(fields), [&](Archive& ar) { after.Serialize(ar); })));
        EXPECT_EQ(after.m_ArcFlags.m_dwFlags, 1);
        ComponentArcCutbackArray array;
        EXPECT_TRUE(Exactly(ReadRecord(120, base(120).U8(1).U32(1).F32s({0, 0, 0.5f, 0.75f}), [&](Archive& ar) { array.Serialize(ar); })));
        ASSERT_EQ(array.m_aItems.Count(), 1);
        EXPECT_EQ(array.m_aItems[0].m_fFraction, 0.75f);
        ComponentTeleport teleport;
        EXPECT_TRUE(Exactly(ReadRecord(120, base(120), [&](Archive& ar) { teleport.Serialize(ar); })));
    }
}
} // namespace warptest
