// The contact components in a small scene: the ray-hit blend's weights between the anchor event's
// ray points and its next contact at the hit, the no-blend's carried contact, the manipulate
// blend's choice among the actor's manipulation controllers and the transition it builds; and
// their records.
#include <gtest/gtest.h>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ComponentContact.h"
#include "Common/actor/ManipulateController.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/actor/ChainTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"

namespace contacttest
{
using namespace fightworld;
using namespace animtest;
using mathtest::ExpectNear;
using CLC = ComponentListContext;
const auto Before = ProbeComponent::Doing;

// The hop's joining anchor event holds the rays: the origin 100 above the base and 50 ahead (-y),
// ray point 0 below it at the floor, ray point 1 above it at 200, ray points 2 and 3 to the sides
// (x -100 and +100 at the origin's height).
bool BuildHopWithRays()
{
    if (!BuildIdleAndHop())
        return false;
    auto& joining = static_cast<AnchorEvent&>(*const_cast<Animation*>(Actor::LoadedAnimation(0, 1))->m_apEvent[0]);
    joining.m_vB = Vector3(0.0f, -50.0f, 100.0f);
    joining.m_avB[0] = Vector3(0.0f, -50.0f, 0.0f);
    joining.m_avB[1] = Vector3(0.0f, -50.0f, 200.0f);
    joining.m_avB[2] = Vector3(-100.0f, -50.0f, 100.0f);
    joining.m_avB[3] = Vector3(100.0f, -50.0f, 100.0f);
    return true;
}

class ContactTest : public ChainTest
{
protected:
    bool BuildSkeleton() override { return BuildHopWithRays(); }
    // The hop's blend animations: the idle where asked for.
    void Blends(std::initializer_list<bool> sides)
    {
        Animation* pHop = const_cast<Animation*>(Actor::LoadedAnimation(0, 1));
        int i = 0;
        for (const bool b : sides)
            pHop->BlendAnims[i++] = s16(b ? 0 : -1);
    }
    // The weights and the next contact the rest of the chain saw.
    ProbeComponent* Seeing()
    {
        return Before([this](CLC& clc) {
            m_afWeight[0] = clc.m_pToASC->m_afBlend[0];
            m_afWeight[1] = clc.m_pToASC->m_afBlendAdjusted[1];
            m_vNext = clc.CalcNAEAnchor(false)->m_Pos.m_vWorld;
            m_vNextNormal = clc.CalcNAEAnchor(false)->m_Normal.m_vWorld;
            ++m_nSeen;
        });
    }
    // A thin floor across the rays at the height (y 0 to -100).
    void FloorAt(f32 z) { World({Box3(-500, -100, z - 0.01f, 500, 0, z)}); }

    f32 m_afWeight[2] = {};
    Vector3 m_vNext = Vector3::Zero;
    Vector3 m_vNextNormal = Vector3::Zero;
    int m_nSeen = 0;
};

ComponentRayHitBlend* RayHit(u8 flags, u8 axis = 0)
{
    auto* p = new ComponentRayHitBlend;
    p->m_RayFlags = Flags8(flags);
    p->m_nBlendAxis = axis;
    return p;
}
} // namespace contacttest

namespace contacttest
{
// Axis 0: the ray from point 0 up to just past the origin (weight t - 1), then from just below
// the origin up to just past point 1 (weight t): the line from point 0 through the origin to
// point 1 runs -1 ... 0 ... +1 (reversed with the sides swapped). The first ray that hits decides,
// and the hit is the next contact; a side without its blend animation casts no ray.
TEST_F(ContactTest, RayHitWeightsBetweenTheAnchorPoints)
{
    struct Case
    {
        const char* what;
        f32 floor;
        u8 flags;
        std::initializer_list<bool> blends;
        bool passes;
        f32 weight;
    } cases[] = {
        {"at point 0", 0.0f, 0, {true, true}, true, -1.0f},
        {"half way up to the origin", 50.5f, 0, {true, true}, true, -0.5f},
        {"above the origin", 150.0f, 0, {true, true}, true, (150.0f - 99.0f) / 101.0f},
        {"at point 1", 200.0f, 0, {true, true}, true, 1.0f},
        {"above the origin, sides swapped", 150.0f, ComponentRayHitBlend::SWAP_SIDES, {true, true}, true, 1.0f - 50.0f / 101.0f},
        {"below the origin, sides swapped", 50.0f, ComponentRayHitBlend::SWAP_SIDES, {true, true}, true, -51.0f / 101.0f},
        {"above the origin, no upper side", 150.0f, 0, {true, false}, false, 0.0f},
        {"nothing to hit", 500.0f, 0, {true, true}, false, 0.0f},
        {"no blend animations", 50.5f, 0, {false, false}, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FloorAt(c.floor);
        Blends(c.blends);
        m_nSeen = 0;
        EXPECT_EQ(Passes({RayHit(c.flags), Seeing()}), c.passes);
        if (!c.passes)
            continue;
        EXPECT_NEAR(m_afWeight[0], c.weight, 2e-3f);
        EXPECT_NEAR(m_vNext.z, c.floor, 0.02f);
        EXPECT_NEAR(m_vNext.y, -50.0f, 1e-3f);
    }
}

// Axis 1: each side's ray runs from its point to the origin: from point 2 with weight 1 - t,
// from point 3 with t (0 at point 3). A first ray that hits decides even when the rest rejects.
TEST_F(ContactTest, RayHitOnTheSecondAxisAndAFailingRest)
{
    Blends({false, false, true, true});
    // A wall at x = -30 meets the ray from point 2 (x -100) to the origin (x 0) 70% of the way.
    World({Box3(-30.01f, -100, 0, -30, 0, 200)});
    EXPECT_TRUE(Passes({RayHit(0, 1), Seeing()}));
    EXPECT_NEAR(m_afWeight[1], 1.0f - 70.0f / 101.0f, 1e-3f);
    // Only the side of point 3.
    Blends({false, false, false, true});
    World({Box3(30, -100, 0, 30.01f, 0, 200)});
    EXPECT_TRUE(Passes({RayHit(0, 1), Seeing()}));
    EXPECT_NEAR(m_afWeight[1], 70.0f / 101.0f, 1e-3f);
    // Both sides could hit; the rest rejects the first: no second try.
    Blends({false, false, true, true});
    World({Box3(-30.01f, -100, 0, -30, 0, 200), Box3(30, -100, 0, 30.01f, 0, 200)});
    m_chain.m_bProbePasses = false;
    m_chain.m_aSeen.clear();
    EXPECT_FALSE(Passes({RayHit(0, 1)}));
    EXPECT_EQ(m_chain.m_aSeen.size(), 1u);
    m_chain.m_bProbePasses = true;
    // An axis beyond the two rejects.
    EXPECT_FALSE(Passes({RayHit(0, 2)}));
}

// A hit on an object that cannot be walked through rejects, unless the rays pass such objects
// (and then meet what lies behind).
TEST_F(ContactTest, RayHitOnAnObjectThatCannotBeWalkedThrough)
{
    Blends({true, true});
    FloorAt(50.5f);
    Slab& block = m_pWorld->AddSlab(Box3(-500, -100, 20, 500, 0, 20.01f));
    actortest::GiveVars(block, {{20, new VarFlags(0x40)}});
    EXPECT_FALSE(Passes({RayHit(0)}));
    EXPECT_TRUE(Passes({RayHit(ComponentRayHitBlend::THROUGH_NON_TRAVERSABLE), Seeing()}));
    EXPECT_NEAR(m_vNext.z, 50.5f, 0.02f);
}

// The no-blend: the next contact is the current one (its surface too), moved by the motions to
// the next anchor event (not for a move under a thousandth squared); without its flag the next
// contact is the one the context computes (a bare point on an upward surface).
TEST_F(ContactTest, TheNoBlendCarriesTheContact)
{
    ActorEventMotionDisplace slide;
    slide.m_nRunState = 1;
    ASSERT_TRUE(slide.m_aStages.Resize(1));
    const auto moving = [&](f32 speed) {
        slide.m_aStages[0].m_vVelocity = Vector3(speed, 0.0f, 0.0f);
        return Before([&](CLC& clc) {
            clc.m_pCAEAnchor->m_Pos.SetWorld(Vector3(0.0f, 0.0f, 7.0f));
            clc.m_pCAEAnchor->m_Normal.SetWorld(Vector3(1.0f, 0.0f, 0.0f));
            clc.m_pMotion = &slide;
        });
    };
    EXPECT_TRUE(Passes({moving(100.0f), new ComponentNoBlend, Seeing()}));
    // The hop's next anchor event 0.6 s on, after the transition's 0.2 s: 0.8 s of 100 along x.
    ExpectNear(m_vNext, Vector3(80.0f, 0.0f, 7.0f), 1e-3);
    ExpectNear(m_vNextNormal, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Passes({moving(0.01f), new ComponentNoBlend, Seeing()}));
    ExpectNear(m_vNext, Vector3(0.0f, 0.0f, 7.0f), 1e-6);
    auto* off = new ComponentNoBlend;
    off->m_NoBlendFlags = Flags8(0);
    EXPECT_TRUE(Passes({moving(100.0f), off, Seeing()}));
    ExpectNear(m_vNextNormal, Vector3(0.0f, 0.0f, 1.0f));
}

// A manipulation controller of the test: where the actor should stand and from which anchors,
// the pose and animation of the manipulation; it notes being made current.
class Manipulation : public ManipulateController
{
public:
    static inline const Class StaticClass = TestClass(2986, "ContactManipulation", CLASSOF(ManipulateController));
    const Class* DynamicClass() const override { return &StaticClass; }
    void GetHeading(ManipulateHeadingInfo& info, const Vector3&) override
    {
        info.m_vPos = m_vAt;
        info.m_dwAnchors = m_dwAnchors;
    }
    void GetManipulateInfo(ManipulateInfo& info) override
    {
        info.m_Pose = Pose(m_vAt, Quat::I);
        info.m_fBlendTime = 0.4f;
        info.m_nAnim = 1;
    }
    void SetCurrent(bool bReady) override { m_bCurrent = bReady; }
    bool IsCurrent() const override { return m_bCurrent; }
    void Manipulate() override {}

    Vector3 m_vAt = Vector3::Zero;
    u32 m_dwAnchors = 1;
    bool m_bCurrent = false;
};

// The first manipulation controller in the actor's chain that may start from the current
// contact (its anchor, or the mirrored one within 10), within the largest distance and with the
// way to its start clear: a transition of its blend time into its animation, in the state dynamic
// movement resumes in; the controller made current. None: rejected.
TEST_F(ContactTest, TheManipulateBlendChoosesAController)
{
    EXPECT_FALSE(Passes({new ComponentManipulateBlend})) << "no manipulation controller";
    Skeletons[0].m_pSettings->m_nDynamicState = 1;
    const auto add = [this](Vector3 at, u32 anchors) {
        Handle<Manipulation> m = BaseController::Construct<Manipulation>();
        m->m_vAt = at;
        m->m_dwAnchors = anchors;
        m->SetOwner(Handle<ControlledObject>(m_actor.Ptr()), BaseController::kDefaultPriority);
        return m;
    };
    // Built action seen through a probe before the blend, which ends the chain.
    const ActorEventActionTransition* pBuilt = nullptr;
    f32 fBlend = 0.0f;
    int iState = -1;
    auto* reader = new ProbeComponent;
    reader->m_evaluate = [&](CLC& clc) {
        const EvalResult r = Component::NextComponent(clc);
        pBuilt = static_cast<const ActorEventActionTransition*>(BuiltAction(r));
        if (pBuilt)
        {
            fBlend = pBuilt->m_fDuration;
            iState = pBuilt->m_pToASC->m_iState;
        }
        return r;
    };
    Handle<Manipulation> far = add(Vector3(0.0f, -500.0f, 0.0f), 1);
    Handle<Manipulation> other = add(Vector3(0.0f, -100.0f, 0.0f), 2);
    EXPECT_FALSE(Passes({new ComponentManipulateBlend})) << "too far, and of another anchor";
    Handle<Manipulation> near = add(Vector3(0.0f, -100.0f, 0.0f), 1);
    EXPECT_TRUE(Passes({reader, new ComponentManipulateBlend}));
    EXPECT_EQ(fBlend, 0.4f);
    EXPECT_EQ(iState, 1);
    EXPECT_TRUE(near->m_bCurrent);
    EXPECT_FALSE(far->m_bCurrent);
    EXPECT_EQ(m_chain.m_aSeen.size(), 0u) << "the chain ends with it";
    // A wall between: the next one whose way is clear (none here).
    near->m_bCurrent = false;
    m_pWorld->AddSlab(Box3(-50, -60, 0, 50, -50, 200));
    EXPECT_FALSE(Passes({new ComponentManipulateBlend}));
    for (Handle<Manipulation> m : {far, other, near})
        m->Destroy();
}

// Only the mirrored anchor in the mask: within 10 of the place only.
TEST_F(ContactTest, TheManipulateBlendFromTheMirroredAnchor)
{
    // Anchor 0 mirrors to itself: the mask of the mirror is the mask of the anchor itself, so a
    // second anchor point on its own bone gives a distinct mirror.
    Skeletons[0].AnchorPoints.Free();
    ASSERT_TRUE(Skeletons[0].AnchorPoints.Allocate(3));
    for (int i = 0; i < 3; ++i)
        Skeletons[0].AnchorPoints[i].mBone = s16(i == 0 ? 0 : 1);
    const int iMirror = Actor::MirrorAnchorSkel(0, 1);
    ASSERT_NE(iMirror, 1);
    const auto at = [this](Vector3 place) {
        Handle<Manipulation> m = BaseController::Construct<Manipulation>();
        m->m_vAt = place;
        m->m_dwAnchors = 1u << Actor::MirrorAnchorSkel(0, 1);
        m->SetOwner(Handle<ControlledObject>(m_actor.Ptr()), BaseController::kDefaultPriority);
        return m;
    };
    auto* fromAnchor1 = Before([](CLC& clc) { clc.m_pCAEAnchor->m_iAnchor = 1; });
    Handle<Manipulation> m = at(Vector3(0.0f, -9.0f, 0.0f));
    EXPECT_TRUE(Passes({fromAnchor1, new ComponentManipulateBlend}));
    m->m_vAt = Vector3(0.0f, -11.0f, 0.0f);
    EXPECT_FALSE(Passes({Before([](CLC& clc) { clc.m_pCAEAnchor->m_iAnchor = 1; }), new ComponentManipulateBlend}));
    m->Destroy();
}

// The records: the ray flags from project version 79, the no-blend's flags from 28 (older ones
// carry the anchor), the manipulation's distance.
TEST(ContactRecords, FieldsAtTheirGates)
{
    const auto base = ComponentBase;
    ComponentRayHitBlend old, current;
    EXPECT_TRUE(Exactly(ReadRecord(78, base(78).U8(1), [&](Archive& ar) { old.Serialize(ar); })));
    EXPECT_EQ(old.m_RayFlags.m_dwFlags, 0);
    EXPECT_EQ(old.m_nBlendAxis, 1);
    const Rec rayHit = base(106).U8(0x12).U8(1);
    EXPECT_TRUE(Exactly(ReadRecord(106, rayHit, [&](Archive& ar) { current.Serialize(ar); })));
    EXPECT_EQ(current.m_RayFlags.m_dwFlags, 0x12);
    EXPECT_EQ(WriteChunk(106, [&](Archive& ar) { current.Serialize(ar); }), ChunkOf(106, rayHit.bytes()));

    ComponentNoBlend before, after;
    before.m_NoBlendFlags = Flags8(0);
    EXPECT_TRUE(Exactly(ReadRecord(27, base(27), [&](Archive& ar) { before.Serialize(ar); })));
    EXPECT_EQ(before.m_NoBlendFlags.m_dwFlags, 1);
    EXPECT_TRUE(Exactly(ReadRecord(28, base(28).U8(0), [&](Archive& ar) { after.Serialize(ar); })));
    EXPECT_EQ(after.m_NoBlendFlags.m_dwFlags, 0);

    ComponentManipulateBlend manipulate;
    const Rec distance = base(106).F32(250.0f);
    EXPECT_TRUE(Exactly(ReadRecord(106, distance, [&](Archive& ar) { manipulate.Serialize(ar); })));
    EXPECT_EQ(manipulate.m_fMaxDistance, 250.0f);
}
} // namespace contacttest
