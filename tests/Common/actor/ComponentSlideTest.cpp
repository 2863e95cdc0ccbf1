// The slide blend and the lean and slip in a small scene: the slide's forces (gravity, currents,
// the stick, friction), its direction test, rays, weights, turn and retries; the lean's tilt and
// motion, the slip's limits with their noted reasons; and both records at their gates.
#include <gtest/gtest.h>

#include <cmath>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/ComponentLeanSlip.h"
#include "Common/actor/ComponentSlideBlend.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/input/InputState.h"
#include "Common/math/MathFunctions.h"
#include "Common/render/Material.h"
#include "Common/scene/ForceSources.h"
#include "tests/Common/actor/ChainTestSupport.h"
#include "tests/Common/base/ArchiveTestSupport.h"

namespace slidetest
{
using namespace fightworld;
using namespace animtest;
using CLC = ComponentListContext;
using Slide = ComponentSlideBlend;
using Lean = ComponentLeanSlip;
const auto Before = ProbeComponent::Doing;

constexpr f32 kSpan = 0.6f;      // the hop from its start to its next anchor event
constexpr f32 kTransTime = 0.2f; // the runner's

void ExpectNear(const Vector3& v, const Vector3& e, f32 tol = 1e-3f)
{
    EXPECT_NEAR(v.x, e.x, tol);
    EXPECT_NEAR(v.y, e.y, tol);
    EXPECT_NEAR(v.z, e.z, tol);
}

// A contact layer of a material whose friction angles have the tangents given.
void Friction(ActorAnchor& anchor, f32 fStaticTan, f32 fDynamicTan)
{
    auto* m = new Material;
    m->Initialise();
    m->m_Flags.SetFlags(Resource::Dynamic);
    m->m_fStaticFrictionAngle = std::atan(fStaticTan);
    m->m_fDynamicFrictionAngle = std::atan(fDynamicTan);
    if (anchor.m_aLayers.Resize(1))
    {
        anchor.m_aLayers[0].m_hMaterial = ResourceHandle(m);
        anchor.m_aLayers[0].m_fFrictionWeight = 1.0f;
    }
}

Slide* MakeSlide(u8 flags = Slide::EITHER, u8 retries = 4)
{
    auto* p = new Slide;
    p->m_SlideFlags = Flags8(flags);
    p->m_nRetries = retries;
    return p;
}

// A unit normal tilted from +z by the angle, toward +x.
Vector3 Tilted(f32 angle)
{
    return Vector3(std::sin(angle), 0.0f, std::cos(angle));
}

// What the rest of the chain saw of the slide (or the slip): the first displacement's velocity
// and stage, the slide data, the direction, the next contact.
struct SlideSeen
{
    Vector3 m_vVelocity = Vector3(-1.0f);
    Vector3 m_vStage = Vector3(-1.0f);
    f32 m_fDuration = -1.0f;
    Vector3 m_vData = Vector3(-1.0f);
    Quat m_qDirection = Quat::I;
    f32 m_fTransTime = -1.0f;
    Vector3 m_vNext = Vector3(-1.0f);
    Vector3 m_vNextNormal = Vector3(-1.0f);
    const ActorEventMotionLean* m_pLean = nullptr;
    Quat m_qLean = Quat::I;
    s32 m_iCAECollision = -1;
};

class SlideTest : public ChainTest
{
protected:
    bool BuildSkeleton() override { return BuildIdleAndWalkingHop(15.0f) && AddRingMap(Skeletons[0]); }
    void SetUp() override
    {
        ChainTest::SetUp();
        FloorWorld();
    }
    void TearDown() override
    {
        ForceSources::Install(ForceSources::Hooks());
        ChainTest::TearDown();
    }
    // A floor whose top is z = 0 under the whole scene.
    void FloorWorld(std::vector<AxisAlignedBoundingBox> more = {})
    {
        more.push_back(Box3(-5000, -5000, -10, 5000, 5000, 0));
        World(more);
    }
    // The source of the chain: the velocity the actor had.
    static ProbeComponent* Moving(const Vector3& v)
    {
        return Before([v](CLC& clc) { clc.m_vFromVelocityLEGACY = v; });
    }
    static void Look(CLC& clc, SlideSeen& seen)
    {
        {
            const auto* pDisplace = static_cast<const ActorEventMotionDisplace*>(
                clc.m_pMotion ? clc.m_pMotion->FindFirstMotion(ActorEventClassID::kDisplace, ActorEventMotion::kAnySignature)
                              : nullptr);
            if (pDisplace)
            {
                seen.m_vVelocity = pDisplace->m_vVelocity;
                seen.m_vStage = pDisplace->m_aStages[0].m_vVelocity;
                seen.m_fDuration = pDisplace->m_aStages[0].m_fDuration;
            }
            const auto* pData = static_cast<const AEDataTupleVector3*>(GetAEData(clc.m_pData, ActorEventData::DATA_ID_SLIDE));
            if (pData)
                seen.m_vData = pData->m_Value.m_vWorld;
            seen.m_qDirection = clc.m_qDirection;
            seen.m_fTransTime = clc.m_fTransTime;
            const ActorAnchor* pNext = clc.CalcNAEAnchor(false);
            seen.m_vNext = pNext->m_Pos.m_vWorld;
            seen.m_vNextNormal = pNext->m_Normal.m_vWorld;
            seen.m_pLean = static_cast<const ActorEventMotionLean*>(
                clc.m_pMotion ? clc.m_pMotion->FindFirstMotion(ActorEventClassID::kLean, ActorEventMotion::kAnySignature)
                              : nullptr);
            if (seen.m_pLean)
                seen.m_qLean = seen.m_pLean->m_qLean;
            seen.m_iCAECollision = clc.m_pCAEAnchor->m_iCollisionType;
        }
    }
    static ProbeComponent* Seeing(SlideSeen& seen)
    {
        return Before([&seen](CLC& clc) { Look(clc, seen); });
    }
    // Runs fn on the context the first component sees (then the chain rejects).
    void WithContext(std::function<void(CLC&)> fn)
    {
        m_chain.m_bProbePasses = false;
        auto* p = new ProbeComponent;
        p->m_evaluate = [fn](CLC& clc) {
            fn(clc);
            return EvalResult(EVAL_REJECTED);
        };
        Passes({p});
        m_chain.m_bProbePasses = true;
    }
};

// A slide of one stage of 0.8 s at the velocity, and a ray set up as the slide's rays are.
struct SlideRay
{
    SlideRay(CLC& clc, const Vector3& v)
    {
        m_motion.m_vVelocity = v;
        if (auto* pStage = m_motion.m_aStages.Append())
        {
            pStage->m_vVelocity = v;
            pStage->m_fDuration = 0.8f;
        }
        SetUpAnchorRay(m_ray, m_fuser, FuserData::NO_ACTOR_CHILDREN, clc);
    }

    ActorEventMotionDisplace m_motion;
    RayCollisionContext m_ray;
    FuserData m_fuser;
};

// A force source installed for the test: every total is the one force.
Vector3 g_vCurrent;
bool FixedCurrent(u32, const Vector3&, f32, bool, Vector3& force, Vector3&)
{
    force += g_vCurrent;
    return true;
}
void InstallCurrent(const Vector3& c)
{
    g_vCurrent = c;
    ForceSources::Hooks hooks;
    hooks.pfnTotal = &FixedCurrent;
    ForceSources::Install(hooks);
}
} // namespace slidetest

namespace slidetest
{
// The slide must head forward of the source's facing (-y here) in mode 0, backward in mode 1,
// either way in mode 2 (mode 3 acts as 0). It moves the actor by its velocity over the stage and
// hands the same vector on as the slide data; on a level floor the drop ray ends it on the floor.
TEST_F(SlideTest, DirectionModes)
{
    struct Case
    {
        u8 mode;
        Vector3 velocity;
        bool passes;
    } cases[] = {
        {0, {0, -400, 0}, true},  {0, {0, 400, 0}, false},   {0, {300, 100, 0}, false}, {1, {0, -400, 0}, false},
        {1, {0, 400, 0}, true},   {1, {300, 100, 0}, true},  {2, {0, -400, 0}, true},    {2, {0, 400, 0}, true},
        {3, {0, -400, 0}, true},  {3, {0, 400, 0}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.velocity.x << "," << c.velocity.y);
        SlideSeen seen;
        EXPECT_EQ(Passes({Moving(c.velocity), MakeSlide(c.mode, 0), Seeing(seen)}), c.passes);
        if (!c.passes)
            continue;
        ExpectNear(seen.m_vVelocity, c.velocity);
        ExpectNear(seen.m_vData, c.velocity);
        EXPECT_NEAR(seen.m_fDuration, kTransTime + kSpan, 1e-5f);
        EXPECT_NEAR(seen.m_fTransTime, kTransTime, 1e-5f);
        ExpectNear(seen.m_vNext, c.velocity * (kTransTime + kSpan), 0.05f);
        // Turned along the slide (backward in mode 1), upright.
        const Vector3 heading = seen.m_qDirection.GetHeadingDirection();
        ExpectNear(heading * (c.mode == 1 ? -1.0f : 1.0f), c.velocity.GetNormalised());
    }
}

// Gravity joins a slide once it slides (or from near rest); currents raise the speed along them
// up to their own and never beyond; a zero mask or a zero current changes nothing.
TEST_F(SlideTest, GravityAndCurrents)
{
    Slide slide;
    const Vector3 g = Vector3(0.0f, 0.0f, -981.0f) * kTransTime;
    ActorEventMotionDisplace sliding;
    sliding.m_dwSignature = ActorEventMotion::GenSignature(9024, 0);
    sliding.m_DisplaceFlags.SetFlags(ActorEventMotionDisplace::SLIDE);
    WithContext([&](CLC& clc) {
        ExpectNear(slide.CalcNewForce(Vector3(0, -400, 0), clc), Vector3(0, -400, 0));
        ExpectNear(slide.CalcNewForce(Vector3(0.1f, 0.1f, 0), clc), Vector3(0.1f, 0.1f, 0) + g);
        clc.m_pFromMotion = &sliding;
        ExpectNear(slide.CalcNewForce(Vector3(0, -400, 0), clc), Vector3(0, -400, 0) + g);
        sliding.m_DisplaceFlags = Flags8(0);
        ExpectNear(slide.CalcNewForce(Vector3(0, -400, 0), clc), Vector3(0, -400, 0));
        clc.m_pFromMotion = nullptr;
    });

    struct Case
    {
        u32 mask;
        Vector3 current, force, expected;
    } cases[] = {
        {0, {100, 0, 0}, {0, -400, 0}, {0, -400, 0}},       // no mask
        {1, {0, 0, 0}, {0, -400, 0}, {0, -400, 0}},         // no current
        {1, {100, 0, 0}, {0, -400, 0}, {100, -400, 0}},     // across: its speed added
        {1, {100, 0, 0}, {60, -400, 0}, {100, -400, 0}},    // slower along it: raised to it
        {1, {100, 0, 0}, {300, -400, 0}, {300, -400, 0}},   // faster: kept
        {1, {100, 0, 0}, {-50, -400, 0}, {50, -400, 0}},    // against it: pushed on by its speed
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.force.x);
        slide.m_CurrentMask = Flags(c.mask);
        slide.m_fCurrentScale = 0.5f;
        InstallCurrent(c.current * 2.0f);
        WithContext([&](CLC& clc) { ExpectNear(slide.CalcNewForce(c.force, clc), c.expected); });
    }
}

// Friction keeps the part along the contact's surface and slows it by the dynamic angle (capped
// from the steep slope on), never below 1; a force with nothing along the surface borrows the
// heading; a contact without friction materials keeps the whole part along it.
TEST_F(SlideTest, FrictionKeepsTheSurfacePart)
{
    Slide slide;
    struct Case
    {
        const char* what;
        f32 slope;
        f32 tan; // negative: no friction layer
        Vector3 force, expected;
    } cases[] = {
        {"slowed", 0.0f, 0.5f, {300, 0, -400}, {100, 0, 0}},
        {"never below 1", 0.0f, 0.5f, {100, 0, -400}, {1, 0, 0}},
        {"no friction", 0.0f, -1.0f, {300, 0, -400}, {300, 0, 0}},
        {"borrows the heading", 0.0f, -1.0f, {0, 0, -400}, {0, -1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WithContext([&](CLC& clc) {
            clc.m_pCAEAnchor->m_Normal.SetWorld(Tilted(c.slope));
            if (c.tan >= 0.0f)
                Friction(*clc.m_pCAEAnchor, c.tan, c.tan);
            ExpectNear(slide.CalcFrictionForce(c.force, clc), c.expected);
        });
    }
    // Into a steep surface: the normal part 100 holds back tan(20) x 100 rather than 100.
    WithContext([&](CLC& clc) {
        const Vector3 n = Tilted(0.87266463f);
        clc.m_pCAEAnchor->m_Normal.SetWorld(n);
        Friction(*clc.m_pCAEAnchor, 1.0f, 1.0f);
        const Vector3 along(0.0f, 300.0f, 0.0f);
        const Vector3 f = slide.CalcFrictionForce(along - n * 100.0f, clc);
        ExpectNear(f, along * ((300.0f - std::tan(0.34906584f) * 100.0f) / 300.0f), 1e-2f);
    });
}

// The weights by the slide's pitch, negative downhill: with the defaults axis 1 reaches full
// weight at 45 degrees, then hands over to axis 0 (full at 90), the adjusted weights blending
// axis 0 after axis 1. Nearly level slides weigh nothing and leave the adjusted weights be.
TEST_F(SlideTest, BlendWeightsFollowThePitch)
{
    struct Case
    {
        f32 pitch;
        f32 p0, p1; // the two pitches of full weight
        f32 w0, w1, adjusted0;
    } cases[] = {
        {-0.5235988f, 1.5707964f, 0.7853982f, 0.0f, -2.0f / 3.0f, 0.0f},
        {-1.0471976f, 1.5707964f, 0.7853982f, -1.0f / 3.0f, -2.0f / 3.0f, -1.0f},
        {0.5235988f, 1.5707964f, 0.0f, 1.0f / 3.0f, 0.0f, 1.0f / 3.0f},  // axis 0 alone
        {0.5235988f, 0.5f, 0.7853982f, 0.0f, 2.0f / 3.0f, 0.0f},          // axis 1 alone when flatter
        {0.5235988f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},                        // no axis
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pitch);
        Slide slide;
        slide.m_afBlendPitch[0] = c.p0;
        slide.m_afBlendPitch[1] = c.p1;
        WithContext([&](CLC& clc) {
            Vector3 f;
            f.FromPolar(c.pitch, 0.3f, 500.0f);
            slide.CalcAnimBlends(f, clc);
            EXPECT_NEAR(clc.m_pToASC->m_afBlend[0], c.w0, 1e-4f);
            EXPECT_NEAR(clc.m_pToASC->m_afBlend[1], c.w1, 1e-4f);
            EXPECT_NEAR(clc.m_pToASC->m_afBlendAdjusted[0], c.adjusted0, 1e-4f);
        });
    }
    Slide slide;
    WithContext([&](CLC& clc) {
        clc.m_pToASC->m_afBlend[0] = clc.m_pToASC->m_afBlendAdjusted[0] = 0.5f;
        slide.CalcAnimBlends(Vector3(0.0f, -500.0f, -0.5f), clc);
        EXPECT_EQ(clc.m_pToASC->m_afBlend[0], 0.0f);
        EXPECT_EQ(clc.m_pToASC->m_afBlendAdjusted[0], 0.5f);
    });
}

// The stick's turn rate turns the slide toward the new direction by its share; a map the
// skeleton lacks steers nothing, and the project's load reports it.
TEST_F(SlideTest, TheStickSteersByTheControllerMap)
{
    ControllerMap& map = Skeletons[0].m_aControllerMaps[0];
    map.m_fTurnCenter = 0.0f;
    map.m_fTurnWidth = 0.25f;
    map.m_fTurnDead = 0.0f;
    map.m_fTurnMax = 0.5f;
    map.m_fTurnInner = 1.0f;
    InputState input;
    input.Initialise(0.1f);
    input.m_fAngle = 0.25f;
    input.m_fMagnitude = 1.0f;
    input.m_Down = Flags(0);
    const f32 t = map.MapTurn(input, 0.0f, false);
    ASSERT_NE(t, 0.0f);
    Slide slide;
    slide.m_cControllerMap = 0;
    WithContext([&](CLC& clc) {
        clc.GetTLC()->m_pInput = &input;
        clc.m_qDirection.FromEuler(Vector3(0.0f, 0.0f, 0.8f));
        const Vector3 f = slide.CalcUserForce(Vector3(0.0f, -400.0f, 0.0f), clc);
        EXPECT_NEAR(f.Length(), 400.0f, 1e-2f);
        // Toward the direction (yaw 0.8) with a rising rate, away from it (past the half turn,
        // folded back) with a falling one.
        EXPECT_NEAR(f.Yaw(), (t > 0.0f ? 0.8f : -0.8f) * std::fabs(t), 1e-4f);
        slide.m_cControllerMap = 3;
        ExpectNear(slide.CalcUserForce(Vector3(0.0f, -400.0f, 0.0f), clc), Vector3(0.0f, -400.0f, 0.0f));
        clc.GetTLC()->m_pInput = nullptr;
    });
    EXPECT_EQ(slide.LargestControllerMap(), 3);
    AnimState& state = Skeletons[0].AnimStates[1];
    ASSERT_TRUE(state.m_apComponents.Allocate(1));
    state.m_apComponents[0] = slide.Clone();
    DialogRecorder dialogs;
    EXPECT_TRUE(Skeletons[0].CheckActorIndices());
    ASSERT_EQ(DialogRecorder::Texts().size(), 1u);
    EXPECT_NE(DialogRecorder::Texts()[0].find("names controller map 3 of its 1"), std::string::npos);
}

// The rays: a surface ahead the slide can run on ends it there; a wall (over 89 degrees from
// up, or bent over 45 degrees from the ground in the slide's plane) shortens the stage to
// 0.99 x hit fraction x 0.95 and turns the velocity along it; the body's ray turns it along
// a wall at its height at 0.9 of its speed; the drop ray lets the stage end on a lower surface.
TEST_F(SlideTest, TheRaysEndTheSlide)
{
    Slide slide;
    const Vector3 v(200.0f, -400.0f, 0.0f);
    const Vector3 down(0.0f, -400.0f, -100.0f);
    struct Case
    {
        const char* what;
        Vector3 slide;
        AxisAlignedBoundingBox box;
        bool check;
        f32 fraction; // of the check ray where it meets the box or the floor
        Vector3 velocity;
    } cases[] = {
        {"a kerb", v, Box3(-500, -110, 0, 500, -100, 1.5f), false, 100.0f / 320.0f, {200, 0, 0}},
        {"the floor ahead, downhill", down, Box3(-500, -900, -10, 500, -800, 1.5f), true, 1.0f / 80.0f, down},
        {"nothing", v, Box3(-500, -900, -10, 500, -800, 1.5f), false, 1.0f, v},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FloorWorld({c.box});
        WithContext([&](CLC& clc) {
            SlideRay r(clc, c.slide);
            ActorEventMotionDisplace& motion = r.m_motion;
            EXPECT_EQ(slide.TestCheckRay(r.m_ray, motion, clc), c.check);
            const f32 shorter = c.fraction < 1.0f ? 0.99f * c.fraction * (c.check ? 1.0f : 0.95f) : 1.0f;
            EXPECT_NEAR(motion.m_aStages[0].m_fDuration, 0.8f * shorter, 1e-4f);
            ExpectNear(motion.m_vVelocity, c.velocity);
        });
    }
    // A wall at the body's height: the centre ray (100 up, where the root stands) meets it.
    FloorWorld({Box3(-500, -110, 20, 500, -100, 150)});
    WithContext([&](CLC& clc) {
        SlideRay r(clc, v);
        EXPECT_FALSE(slide.TestCenterRay(r.m_ray, r.m_motion, clc));
        ExpectNear(r.m_motion.m_vVelocity, Vector3(1.0f, 0.0f, 0.0f) * (v.Length() * 0.9f), 1e-2f);
    });
    // A ledge: the floor ends and a lower one lies 100 below the stage's end.
    World({Box3(-500, -100, -10, 500, 500, 0), Box3(-500, -2000, -110, 500, -100, -100)});
    WithContext([&](CLC& clc) {
        SlideRay r(clc, v);
        EXPECT_TRUE(slide.TestDropRay(r.m_ray, r.m_motion, clc));
        ExpectNear(r.m_motion.m_aStages[0].m_vVelocity * 0.8f, Vector3(160.0f, -320.0f, -100.0f), 1e-2f);
    });
}

// A slide whose stage leaves less than the least transition time is stretched in time, not in
// distance; nothing under its end: the next contact is a point in the air with an upward normal.
TEST_F(SlideTest, TheLeastTransitionTimeAndNoFloor)
{
    m_chain.m_fTransTime = 0.05f;
    SlideSeen seen;
    const Vector3 v(0.0f, -400.0f, 0.0f);
    ASSERT_TRUE(Passes({Moving(v), MakeSlide(Slide::EITHER), Seeing(seen)}));
    EXPECT_NEAR(seen.m_fTransTime, 0.15f, 1e-5f);
    EXPECT_NEAR(seen.m_fDuration, kSpan + 0.15f, 1e-5f);
    ExpectNear(seen.m_vStage * seen.m_fDuration, v * (0.05f + kSpan), 1e-2f);

    m_chain.m_fTransTime = kTransTime;
    World({});
    ASSERT_TRUE(Passes({Moving(v), MakeSlide(Slide::EITHER), Seeing(seen)}));
    ExpectNear(seen.m_vNext, v * (kTransTime + kSpan), 1e-2f);
    ExpectNear(seen.m_vNextNormal, Vector3(0.0f, 0.0f, 1.0f));
}

// When the rest rejects, the slide tries shorter ones: N - 1 ordinary attempts of (N - k) / N of
// the stage at 0.9 of the speed, then the stop attempt where the actor stands at half the speed
// (left out with bit 4); no retries with 0. The direction, the contact's collision type and the
// transition time come back when every attempt fails.
TEST_F(SlideTest, RetriesShorterThenStops)
{
    const Vector3 v(0.0f, -400.0f, 0.0f);
    struct Case
    {
        u8 flags;
        u8 retries;
        int attempts; // evaluations of the rest, the first slide's among them
    } cases[] = {{Slide::EITHER, 4, 5}, {u8(Slide::EITHER | u8(Slide::NO_STOP_ATTEMPT)), 4, 4}, {Slide::EITHER, 0, 1},
                 {u8(Slide::EITHER | u8(Slide::NO_STOP_ATTEMPT)), 1, 1}, {Slide::EITHER, 1, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.flags) << " " << int(c.retries));
        std::vector<SlideSeen> seen;
        auto* rest = new ProbeComponent;
        rest->m_evaluate = [&](CLC& clc) {
            SlideSeen s;
            Look(clc, s);
            seen.push_back(s);
            return EvalResult(EVAL_REJECTED);
        };
        Quat qAfter = Quat::I;
        f32 fTransAfter = 0.0f;
        s32 iCollisionAfter = 7;
        auto* outer = new ProbeComponent;
        outer->m_evaluate = [&](CLC& clc) {
            clc.m_vFromVelocityLEGACY = v;
            clc.m_pCAEAnchor->m_iCollisionType = 7;
            clc.m_qDirection.FromEuler(Vector3(0.0f, 0.0f, 0.3f));
            const EvalResult r = Component::NextComponent(clc);
            qAfter = clc.m_qDirection;
            fTransAfter = clc.m_fTransTime;
            iCollisionAfter = clc.m_pCAEAnchor->m_iCollisionType;
            return r;
        };
        m_chain.m_bProbePasses = false;
        EXPECT_FALSE(Passes({outer, MakeSlide(c.flags, c.retries), rest}));
        m_chain.m_bProbePasses = true;
        ASSERT_EQ(int(seen.size()), c.attempts);
        EXPECT_EQ(seen[0].m_iCAECollision, 1);
        const f32 d0 = kTransTime + kSpan;
        for (int k = 1; k < c.attempts; ++k)
        {
            const bool bStop = k == c.retries;
            EXPECT_NEAR(seen[k].m_fDuration, bStop ? 0.0f : d0 * f32(c.retries - k) / f32(c.retries), 1e-5f) << k;
            EXPECT_NEAR(seen[k].m_fTransTime, bStop ? 0.01f : std::max(seen[k].m_fDuration - kSpan, 0.01f), 1e-5f);
            ExpectNear(seen[k].m_vVelocity, v * (bStop ? 0.5f : 0.9f));
            ExpectNear(seen[k].m_vData, seen[k].m_vVelocity);
            if (bStop)
                ExpectNear(seen[k].m_vNext, Vector3::Zero);
        }
        EXPECT_NEAR(qAfter.GetEuler(Z_AXIS), 0.3f, 1e-5f);
        EXPECT_EQ(fTransAfter, kTransTime);
        EXPECT_EQ(iCollisionAfter, 7);
    }
}

// On a steep slope the slide rolls across it; the build marks the contacts for the slide's
// material effect.
TEST_F(SlideTest, ReorientAndBuild)
{
    Slide slide;
    WithContext([&](CLC& clc) {
        ActorEventMotionDisplace motion;
        motion.m_vVelocity = Vector3(0.0f, -300.0f, 0.0f);
        clc.m_pCAEAnchor->m_Normal.SetWorld(Tilted(0.3f));
        slide.CalcDirReorient(motion, clc);
        EXPECT_NEAR(clc.m_qDirection.GetEuler(Y_AXIS), 0.0f, 1e-5f) << "not steep";
        // Across the slide, 70 degrees from up: rolled by 25 degrees.
        clc.m_pCAEAnchor->m_Normal.SetWorld(Tilted(1.2217305f));
        slide.CalcDirReorient(motion, clc);
        EXPECT_NEAR(std::fabs(clc.m_qDirection.GetEuler(Y_AXIS)), 1.2217305f - 0.7853982f, 1e-4f);
        EXPECT_NEAR(clc.m_qDirection.GetEuler(Z_AXIS), 0.0f, 1e-4f);

        ActorAnchor prev(0, 0);
        prev.m_Flags = Flags16(ActorAnchor::SLIDE);
        clc.m_pPrevAnchor = &prev;
        clc.m_pCAEAnchor->m_Flags = Flags16(ActorAnchor::EFFECT_CREATED);
        ActorEventActionMidblend action;
        slide.Build(clc, action);
        EXPECT_EQ(clc.m_pCAEAnchor->m_Flags.m_dwFlags, ActorAnchor::SLIDE);
        EXPECT_EQ(prev.m_Flags.m_dwFlags, ActorAnchor::SLIDE | ActorAnchor::HAND_OVER_EFFECTS);
        clc.m_pCAEAnchor->m_Flags = Flags16(ActorAnchor::EFFECT_CREATED | ActorAnchor::INTERMEDIATE);
        slide.Build(clc, action);
        EXPECT_TRUE(clc.m_pCAEAnchor->m_Flags.TestFlag(ActorAnchor::EFFECT_CREATED));
        clc.m_pPrevAnchor = nullptr;
    });
}
} // namespace slidetest

namespace slidetest
{
Lean* MakeLean(u16 flags)
{
    auto* p = new Lean;
    p->m_LeanSlipFlags = Flags16(flags);
    return p;
}

// The force delta: the target's root velocity (the walking hop's 100 a second along its heading,
// times its speed) less the velocity the actor has (here a flight's) less the currents, never
// with a vertical part.
TEST_F(SlideTest, TheForceDeltaIsHorizontal)
{
    Lean lean;
    lean.m_CurrentMask = Flags(1);
    lean.m_fCurrentScale = 2.0f;
    InstallCurrent(Vector3(10.0f, 20.0f, 30.0f));
    m_chain.m_fTargetSpeed = 2.0f;
    ActorEventMotionBallistic flight;
    WithContext([&](CLC& clc) {
        ExpectNear(lean.CalcForceDelta(clc), Vector3(-20.0f, -240.0f, 0.0f));
        clc.m_pFromMotion = &flight;
        clc.m_vFromVelocityLEGACY = Vector3(50.0f, 0.0f, 300.0f);
        ExpectNear(lean.CalcForceDelta(clc), Vector3(-70.0f, -240.0f, 0.0f));
        clc.m_pFromMotion = nullptr;
    });
}

// The lean tilts the new direction into the force delta, pitch along the heading and roll across
// it, by its share of the full lean's force; with a counter bit a lean motion undoes it for the
// camera, starting from the last lean. Without its bits, or below a degree, nothing leans.
TEST_F(SlideTest, LeanIntoTheForce)
{
    const f32 kTwoDegrees = 0.1f * 0.34906584f;
    struct Case
    {
        const char* what;
        u16 flags;
        f32 speed;
        Vector3 from; // a flight's velocity; zero: none
        f32 pitch, roll;
        bool motion;
    } cases[] = {
        {"no bits", 0x0, 1.0f, {}, 0.0f, 0.0f, false},
        {"default", 0x37, 1.0f, {}, -kTwoDegrees, 0.0f, true},
        {"no counter", 0x3, 1.0f, {}, -kTwoDegrees, 0.0f, false},
        {"below a degree", 0x37, 0.04f, {}, 0.0f, 0.0f, false},
        {"roll only", 0x11, 1.0f, {100, 0, 0}, 0.0f, kTwoDegrees, true},
        {"both", 0x33, 1.0f, {100, 0, 0}, -kTwoDegrees, kTwoDegrees, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_chain.m_fTargetSpeed = c.speed;
        ActorEventMotionBallistic flight;
        ActorEventMotionLean last;
        last.m_qLean.FromEuler(Vector3(0.1f, 0.0f, 0.0f));
        flight.m_pNext = &last;
        SlideSeen seen;
        auto* from = Before([&](CLC& clc) {
            if (c.from.x != 0.0f)
            {
                clc.m_pFromMotion = &flight;
                clc.m_vFromVelocityLEGACY = c.from;
            }
        });
        ASSERT_TRUE(Passes({from, MakeLean(c.flags), Seeing(seen)}));
        flight.m_pNext = nullptr;
        const Vector3 e = seen.m_qDirection.GetEuler();
        EXPECT_NEAR(e.x, c.pitch, 1e-4f);
        EXPECT_NEAR(e.y, c.roll, 1e-4f);
        ASSERT_EQ(seen.m_pLean != nullptr, c.motion);
        if (!c.motion)
            continue;
        ExpectQuat(seen.m_qLean, Quat(Quat::I).FromEuler(Vector3(-c.pitch, -c.roll, 0.0f)), "counter lean");
        ExpectQuat(seen.m_pLean->m_qLeanStart, c.from.x != 0.0f ? last.m_qLean : Quat::I, "lean start");
        EXPECT_TRUE(seen.m_pLean->m_LeanFlags.TestFlags(ActorEventMotionLean::CAMERA_FOLLOWS));
    }
}

// The slip: the push along the surface (gravity on it less the force delta) beyond what static
// friction holds slips at the speed dynamic friction leaves, along the surface, over the time to
// the next anchor event, its path checked; too steep (reason 0) or too long (reason 1) rejects,
// noted, unless the flags lift the limit. No friction materials: no slip.
TEST_F(SlideTest, SlipLimitsAndReasons)
{
    m_chain.m_fTargetSpeed = 1.0f;
    struct Case
    {
        const char* what;
        u16 flags;
        f32 speed;   // the hop's: the force delta is -100 x speed along -y
        f32 slope;   // of the contact, toward +x
        f32 tanStatic, tanDynamic; // negative: no friction layer
        bool passes;
        s32 note;    // -1 none
        f32 slip;    // the slip's speed; 0 none
    } cases[] = {
        {"friction holds", 0x4, 1.0f, 0.0f, 0.5f, 0.1f, true, -1, 0.0f},
        {"no friction materials", 0x4, 30.0f, 0.0f, -1.0f, -1.0f, true, -1, 0.0f},
        {"slips", 0x4, 3.0f, 0.0f, 0.2f, 0.1f, true, -1, 300.0f - 98.1f},
        {"too long", 0x4, 10.0f, 0.0f, 0.2f, 0.1f, false, 0x1401, 0.0f},
        {"leaning, too long", 0x37, 10.0f, 0.0f, 0.2f, 0.1f, false, 0x1401, 0.0f},
        {"no distance limit", 0x104, 10.0f, 0.0f, 0.2f, 0.1f, true, -1, 1000.0f - 98.1f},
        {"too steep", 0x4, 0.0f, 0.5f, 0.2f, 0.1f, false, 0x1400, 0.0f},
        {"no steepness limit, too long", 0x204, 0.0f, 0.5f, 0.2f, 0.1f, false, 0x1401, 0.0f},
        {"no limits (the path not checked)", 0x384, 0.0f, 0.5f, 0.2f, 0.1f, true, -1, 981.0f * std::cos(0.5f) * (std::sin(0.5f) - 0.1f * std::cos(0.5f))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_chain.m_fTargetSpeed = c.speed;
        SlideSeen seen;
        u32 note = 0xFFFFFFFF;
        f32 pitchAfter = 1.0f;
        auto* outer = new ProbeComponent;
        outer->m_evaluate = [&](CLC& clc) {
            clc.m_pCAEAnchor->m_Normal.SetWorld(Tilted(c.slope));
            if (c.tanStatic >= 0.0f)
                Friction(*clc.m_pCAEAnchor, c.tanStatic, c.tanDynamic);
            const EvalResult r = Component::NextComponent(clc);
            const auto& notes = clc.GetTLC()->m_aiRejections;
            note = notes.Count() ? notes[notes.Count() - 1] : 0xFFFFFFFF;
            pitchAfter = clc.m_qDirection.GetEuler(X_AXIS);
            return r;
        };
        EXPECT_EQ(Passes({outer, MakeLean(c.flags), Seeing(seen)}), c.passes);
        EXPECT_EQ(note, c.note < 0 ? 0xFFFFFFFF : u32(c.note));
        if (!c.passes)
        {
            EXPECT_NEAR(pitchAfter, 0.0f, 1e-6f) << "the lean given back";
            continue;
        }
        EXPECT_NEAR(seen.m_vVelocity.Length(), c.slip < 0.0f ? 0.0f : (c.slip > 0.0f ? c.slip : 1.0f), c.slip > 0.0f ? 0.05f : 1.0f);
        if (c.slip == 0.0f)
        {
            EXPECT_EQ(seen.m_fDuration, -1.0f) << "no slip motion";
            continue;
        }
        EXPECT_NEAR(seen.m_vVelocity.DotProduct(Tilted(c.slope)), 0.0f, 1e-2f) << "along the surface";
        EXPECT_NEAR(seen.m_fDuration, kTransTime + kSpan, 1e-4f);
        EXPECT_EQ(seen.m_iCAECollision, 1);
    }
}

// The slip's path: a way blocked early leaves a slip of no duration, one blocked later stops it
// there; a way that ends over a drop leaves it no duration; flag 0x80 checks nothing.
TEST_F(SlideTest, TheSlipPathIsChecked)
{
    // The slip runs along +y at 201.9 a second; the path is checked over the transition's time in
    // the target's time (0.2 s at speed 3): 13.46 from 1 above the contact.
    const f32 t = kTransTime / 3.0f;
    const f32 reach = 201.9f * t;
    struct Case
    {
        const char* what;
        u16 flags;
        std::vector<AxisAlignedBoundingBox> world;
        f32 duration;
    } cases[] = {
        {"clear", 0x4, {Box3(-500, -500, -10, 500, 500, 0)}, kTransTime + kSpan},
        {"blocked at once", 0x4, {Box3(-500, -500, -10, 500, 500, 0), Box3(-500, 1, 0, 500, 10, 50)}, 0.0f},
        {"blocked half way", 0x4, {Box3(-500, -500, -10, 500, 500, 0), Box3(-500, 7, 0, 500, 10, 50)}, t * 7.0f / reach},
        {"over a drop", 0x4, {Box3(-500, -500, -10, 500, 10, 0)}, 0.0f},
        {"not checked", 0x84, {Box3(-500, -500, -10, 500, 10, 0)}, kTransTime + kSpan},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        World(c.world);
        m_chain.m_fTargetSpeed = 3.0f;
        SlideSeen seen;
        auto* grip = Before([](CLC& clc) { Friction(*clc.m_pCAEAnchor, 0.2f, 0.1f); });
        ASSERT_TRUE(Passes({grip, MakeLean(c.flags), Seeing(seen)}));
        EXPECT_NEAR(seen.m_fDuration, c.duration, 1e-3f);
    }
}

// A slip marks the current contact: its effects end with the action, and its material effect
// starts anew unless the contact is an intermediate one.
TEST_F(SlideTest, TheSlipsBuildMarksTheContact)
{
    Lean lean;
    WithContext([&](CLC& clc) {
        ActorEventMotionDisplace slip;
        slip.m_DisplaceFlags = Flags8(ActorEventMotionDisplace::NO_SLIDE_ESTIMATE);
        ActorEventActionMidblend action;
        clc.m_pCAEAnchor->m_Flags = Flags16(ActorAnchor::EFFECT_CREATED);
        lean.Build(clc, action);
        EXPECT_EQ(clc.m_pCAEAnchor->m_Flags.m_dwFlags, ActorAnchor::EFFECT_CREATED) << "no slip";
        clc.m_pMotion = &slip;
        lean.Build(clc, action);
        EXPECT_EQ(clc.m_pCAEAnchor->m_Flags.m_dwFlags, ActorAnchor::END_EFFECTS | ActorAnchor::LEAN_SLIP);
        clc.m_pMotion = nullptr;
    });
}

// The records at their gates: each group read only from its version on, the later fields kept
// at their defaults; the lean's flags a byte before 56 (bit 6 dropped before 44).
TEST(SlideRecords, FieldsAtTheirGates)
{
    const auto base = ComponentBase;
    struct SlideCase
    {
        u16 version;
        Rec rec;
        u8 flags;
        f32 minTrans;
        s8 map;
        f32 drop;
        s32 collision;
        u8 retries;
        u32 mask;
        f32 currentScale;
    };
    const SlideCase slides[] = {
        {46, base(46), 0, 0.15f, -1, 1.0f, 1, 4, 0, 1.0f},
        {47, base(47).U8(0x12).F32s({0.5f, 0.25f, 2.0f}), 0x12, 0.15f, -1, 1.0f, 1, 4, 0, 1.0f},
        {48, base(48).U8(2).F32s({0.5f, 0.25f, 2.0f, 0.3f, 0.5f, 0.1f}), 2, 0.3f, -1, 1.0f, 1, 4, 0, 1.0f},
        {54, base(54).U8(2).F32s({0.5f, 0.25f, 2.0f, 0.3f, 0.5f, 0.1f}).U8(0), 2, 0.3f, 0, 1.0f, 1, 4, 0, 1.0f},
        {55, base(55).U8(2).F32s({0.5f, 0.25f, 2.0f, 0.3f, 0.5f, 0.1f}).U8(0).F32(3.0f), 2, 0.3f, 0, 3.0f, 1, 4, 0, 1.0f},
        {61, base(61).U8(2).F32s({0.5f, 0.25f, 2.0f, 0.3f, 0.5f, 0.1f}).U8(0).F32(3.0f).U32(u32(-1)), 2, 0.3f, 0, 3.0f, -1, 4, 0,
         1.0f},
        {63, base(63).U8(2).F32s({0.5f, 0.25f, 2.0f, 0.3f, 0.5f, 0.1f}).U8(0).F32(3.0f).U32(2).U8(7), 2, 0.3f, 0, 3.0f, 2, 7, 0,
         1.0f},
        {76, base(76).U8(2).F32s({0.5f, 0.25f, 2.0f, 0.3f, 0.5f, 0.1f}).U8(0).F32(3.0f).U32(2).U8(7).U32(0x30), 2, 0.3f, 0, 3.0f,
         2, 7, 0x30, 1.0f},
        {77, base(77).U8(2).F32s({0.5f, 0.25f, 2.0f, 0.3f, 0.5f, 0.1f}).U8(0).F32(3.0f).U32(2).U8(7).U32(0x30).F32(0.5f), 2,
         0.3f, 0, 3.0f, 2, 7, 0x30, 0.5f},
    };
    for (const SlideCase& c : slides)
    {
        SCOPED_TRACE(c.version);
        Slide slide;
        EXPECT_TRUE(Exactly(ReadRecord(c.version, c.rec, [&](Archive& ar) { slide.Serialize(ar); })));
        EXPECT_EQ(slide.m_SlideFlags.m_dwFlags, c.flags);
        EXPECT_EQ(slide.m_afBlendPitch[0], c.version >= 47 ? 0.5f : 1.5707964f);
        EXPECT_EQ(slide.m_fMinTransTime, c.minTrans);
        EXPECT_EQ(slide.m_cControllerMap, c.map);
        EXPECT_EQ(slide.m_fDropScale, c.drop);
        EXPECT_EQ(slide.m_iCollisionType, c.collision);
        EXPECT_EQ(slide.m_nRetries, c.retries);
        EXPECT_EQ(slide.m_CurrentMask.m_dwFlags, c.mask);
        EXPECT_EQ(slide.m_fCurrentScale, c.currentScale);
        EXPECT_EQ(WriteChunk(c.version, [&](Archive& ar) { slide.Serialize(ar); }), ChunkOf(c.version, c.rec.bytes()));
        std::unique_ptr<Component> copy(slide.Clone());
        EXPECT_EQ(WriteChunk(c.version, [&](Archive& ar) { copy->Serialize(ar); }), ChunkOf(c.version, c.rec.bytes()));
    }

    struct LeanCase
    {
        u16 version;
        Rec rec;
        u16 flags;
        f32 slipScale;
        s32 collision;
        u32 mask;
        f32 currentScale;
    };
    const Rec lean4 = Rec().F32s({0.1f, 0.2f, 500.0f, 600.0f});
    const LeanCase leans[] = {
        {43, base(43).U8(0xC7).Append(lean4), 0x87, 1.0f, 1, 0, 1.0f},
        {44, base(44).U8(0xC7).Append(lean4), 0xC7, 1.0f, 1, 0, 1.0f},
        {45, base(45).U8(0xC7).Append(lean4).F32s({2.0f, 40.0f}), 0xC7, 2.0f, 1, 0, 1.0f},
        {56, base(56).U16(0x3C7).Append(lean4).F32s({2.0f, 40.0f}), 0x3C7, 2.0f, 1, 0, 1.0f},
        {61, base(61).U16(0x3C7).Append(lean4).F32s({2.0f, 40.0f}).U32(3), 0x3C7, 2.0f, 3, 0, 1.0f},
        {76, base(76).U16(0x3C7).Append(lean4).F32s({2.0f, 40.0f}).U32(3).U32(0x5), 0x3C7, 2.0f, 3, 5, 1.0f},
        {77, base(77).U16(0x3C7).Append(lean4).F32s({2.0f, 40.0f}).U32(3).U32(0x5).F32(0.25f), 0x3C7, 2.0f, 3, 5, 0.25f},
    };
    for (const LeanCase& c : leans)
    {
        SCOPED_TRACE(c.version);
        Lean lean;
        EXPECT_TRUE(Exactly(ReadRecord(c.version, c.rec, [&](Archive& ar) { lean.Serialize(ar); })));
        EXPECT_EQ(lean.m_LeanSlipFlags.m_dwFlags, c.flags);
        EXPECT_EQ(lean.m_fRollLeanForce, 600.0f);
        EXPECT_EQ(lean.m_fSlipScale, c.slipScale);
        EXPECT_EQ(lean.m_iCollisionType, c.collision);
        EXPECT_EQ(lean.m_CurrentMask.m_dwFlags, c.mask);
        EXPECT_EQ(lean.m_fCurrentScale, c.currentScale);
        if (c.version >= 44)
        {
            EXPECT_EQ(WriteChunk(c.version, [&](Archive& ar) { lean.Serialize(ar); }), ChunkOf(c.version, c.rec.bytes()));
        }
    }
}
} // namespace slidetest

// The slide blend is built on the blend base but its descriptor names the plain component, as the
// lean-slip's does; neither counts as a blend to the class tree.
TEST(SlideRecords, DescriptorsNameTheComponentBase)
{
    for (const Class* pClass : {CLASSOF(ComponentSlideBlend), CLASSOF(ComponentLeanSlip)})
    {
        SCOPED_TRACE(pClass->m_pszDescription);
        EXPECT_EQ(pClass->m_pBase, CLASSOF(Component));
        EXPECT_FALSE(pClass->IsA(CLASSOF(ComponentBlend)));
    }
}
