// The input and direction tests among the motion components, each run as the first component of
// a chain whose probe shows whether the chain went on: stick zones with their hysteresis and
// mirroring, presses used once within their window, turn angles, speed ranges, surface slopes,
// launch cones and lock-on conditions; and their records at both sides of each version gate.
#include <gtest/gtest.h>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorCapturedPose.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/ComponentInput.h"
#include "Common/actor/Evaluator.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "tests/Common/actor/ActorTestSupport.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/input/ControllerMapTestSupport.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/ProbeComponent.h"

using namespace actorfixture;

namespace componentinputtest
{
constexpr f32 kStep = 0.1f;

// A walk with two transition points played by states 0 and 1; controller map 0 with zone 1 the
// up-right quarter of the outer ring and zone 2 the whole circle. The chain under test is the
// component, then a probe.
class InputTests : public testing::Test
{
protected:
    void SetUp() override
    {
        AnimDesc walk;
        walk.m_fDuration = 2.0f;
        walk.m_aEvents = {{0.0f, EventClassID::kAnchor, 0, 3, 0.1f, 0.2f},
                          {1.0f, EventClassID::kAnchor, 0, 3, 1.1f, 1.2f}};
        ActorSkeletonBuilder b;
        b.AddAnimation(walk);
        b.AddState(StateDesc(0));
        b.AddState(StateDesc(0));
        ASSERT_TRUE(b.Build(0));
        ControllerMap& map = AddMap();
        ASSERT_TRUE(map.m_aZones.Allocate(2));
        map.m_aZones[0] = MakeZone(0.0f, 0.25f, 0.2f, 0.8f);
        map.m_aZones[1] = MakeZone(0.0f, 1.0f, 0.0f, 1.0f);
        m_hInput = BaseController::Construct<ScriptedInput>();
        m_TLC.m_pInput = m_hInput->GetInput();
    }
    void TearDown() override { Skeletons.Free(); }

    ControllerMap& AddMap()
    {
        Skeleton& s = Skeletons[0];
        EXPECT_TRUE(s.m_aControllerMaps.Allocate(1));
        return s.m_aControllerMaps[0];
    }
    // Plays the script one step per entry.
    void Play(std::vector<ScriptedInput::Entry> script)
    {
        m_hInput->m_aScript = std::move(script);
        m_hInput->m_nNext = 0;
        for (size_t i = 0; i < m_hInput->m_aScript.size(); ++i)
            m_hInput->Animate(kStep);
    }
    // Evaluates the chain (component, probe) from state 0 into state 1; true when it went
    // through to a built action.
    bool Passes(Component* pComponent, bool bMirrored = false)
    {
        OneAllocPtrArray<BaseDataChunk> list;
        EXPECT_TRUE(list.Allocate(2));
        list[0] = pComponent;
        auto* pProbe = new ProbeComponent;
        if (m_bProbeRejects)
            pProbe->m_evaluate = [](ComponentListContext&) { return EvalResult(EVAL_REJECTED); };
        list[1] = pProbe;
        AnimStateContext from;
        AnimStateContext to;
        from.Init(0, false, -1, 0.0f);
        from.CreateAC(AnimContext{0.0f, 0, Flags16(0)});
        from.m_fSpeed = m_fSpeed;
        to.Init(1, bMirrored, -1, 0.0f);
        to.CreateAC(AnimContext{0.0f, 0, Flags16(0)});
        m_TLC.m_iSkeleton = 0;
        m_TLC.m_iFromAE = 0;
        m_TLC.m_pActiveAnchor = &m_Active;
        TransContext tc(&m_TLC);
        tc.m_pFromASC = &from;
        tc.m_pToASC = &to;
        tc.m_iCAE = 0;
        tc.m_iCAEAnchorTime = 2;
        tc.m_fTransTime = 0.2f;
        tc.m_papComponents = &list;
        const EvalResult r = Actor::EvaluateComponentList(tc);
        m_Zone = tc.m_MapZone;
        m_fZoneX = tc.m_fZoneX;
        m_fZoneY = tc.m_fZoneY;
        DeleteResult(r);
        return IsBuiltAction(r);
    }

    Handle<ScriptedInput> m_hInput;
    TransListContext m_TLC;
    ActorAnchor m_Active{0, 0};
    f32 m_fSpeed = 1.0f;
    bool m_bProbeRejects = false; // the rest of the chain rejects
    InputMapZone m_Zone;
    f32 m_fZoneX = 0.0f;
    f32 m_fZoneY = 0.0f;
};

ComponentInputZone* Zone(signed char map, signed char zone, u8 flags = 0)
{
    auto* p = new ComponentInputZone;
    p->m_MapZone = InputMapZone(map, zone);
    p->m_ZoneFlags = Flags8(flags);
    return p;
}

// The stick (turns, magnitude) of one step.
ScriptedInput::Entry Stick(f32 angle, f32 magnitude = 0.9f, u32 down = 0)
{
    return ScriptedInput::Entry{angle, magnitude, down};
}
} // namespace componentinputtest

using namespace componentinputtest;

TEST_F(InputTests, InputZoneMatchesTheStickAndRecordsTheZone)
{
    struct Case
    {
        const char* what;
        f32 stick;
        signed char map, zone;
        u8 flags;
        InputMapZone current;
        bool mirrored;
        bool passes;
        signed char recorded; // the zone recorded; 0: nothing recorded
    } cases[] = {
        {"in the zone", 0.1f, 0, 1, 0, InputMapZone(), false, true, 1},
        {"outside it", 0.4f, 0, 1, 0, InputMapZone(), false, false, 0},
        {"zone 0 asks nothing", 0.4f, 0, 0, 0, InputMapZone(), false, true, 0},
        {"map -1 asks nothing", 0.4f, -1, 1, 0, InputMapZone(), false, true, 0},
        {"a map beyond the skeleton's counts as none", 0.4f, 5, 1, 0, InputMapZone(), false, true, 0},
        {"mirrored target tests the mirrored zone", 0.9f, 0, 1, 0, InputMapZone(), true, true, -1},
        {"mirrored target, the unmirrored side fails", 0.1f, 0, 1, 0, InputMapZone(), true, false, 0},
        {"a zone spanning the circle keeps its number", 0.6f, 0, 2, 0, InputMapZone(), true, true, 2},
        {"still in the band of the current zone 1", 0.251f, 0, 2, 0, InputMapZone(0, 1), false, false, 0},
    };
    for (const Case& c : cases)
    {
        Play({Stick(c.stick)});
        m_TLC.m_MapZone = c.current;
        EXPECT_EQ(Passes(Zone(c.map, c.zone, c.flags), c.mirrored), c.passes) << c.what;
        EXPECT_EQ(m_Zone.m_iZone, c.passes ? c.recorded : 0) << c.what;
        if (c.passes && c.recorded)
        {
            EXPECT_EQ(m_Zone.m_iMap, c.map) << c.what;
        }
    }
}

// The hysteresis: a stick that has just left the current zone 1 for zone 3 (the next quarter)
// does not enter zone 3 while it stays within zone 1's band, unless flag 0x1 takes it as near.
TEST_F(InputTests, InputZoneKeepsTheCurrentZoneWithinItsBand)
{
    ControllerMap& map = Skeletons[0].m_aControllerMaps[0];
    map.m_aZones.Free();
    ASSERT_TRUE(map.m_aZones.Allocate(3));
    map.m_aZones[0] = MakeZone(0.0f, 0.25f, 0.2f, 0.8f);
    map.m_aZones[1] = MakeZone(0.0f, 1.0f, 0.0f, 1.0f);
    map.m_aZones[2] = MakeZone(0.25f, 0.25f, 0.2f, 0.8f);
    Play({Stick(0.251f)});
    m_TLC.m_MapZone = InputMapZone(0, 1);
    EXPECT_FALSE(Passes(Zone(0, 3)));
    EXPECT_TRUE(Passes(Zone(0, 3, ComponentInputZone::ACCEPT_NEAR)));
    EXPECT_NEAR(m_fZoneX, -0.992f, 1e-4f);
    EXPECT_EQ(m_Zone.m_iZone, 3);
    m_TLC.m_MapZone = InputMapZone();
    EXPECT_TRUE(Passes(Zone(0, 3)));
    Play({Stick(0.3f)});
    m_TLC.m_MapZone = InputMapZone(0, 1);
    EXPECT_TRUE(Passes(Zone(0, 3)));
}

// Flag 0x1 takes no stick beyond the zone's sides or short of its outer half; the lock-on
// rotation turns the zones unless flag 0x2 keeps the stick's own frame; without an input nothing
// passes.
TEST_F(InputTests, InputZoneNearAcceptanceHeadingAndMissingInput)
{
    Play({Stick(0.1f, 0.1f)}); // in the zone's angles, but inside the ring: y = -0.125
    EXPECT_FALSE(Passes(Zone(0, 1, ComponentInputZone::ACCEPT_NEAR)));
    Play({Stick(0.1f, 0.9f)});
    m_TLC.m_fLockonRotation = VEK_PI; // the zones turned half a circle: the stick lies outside
    EXPECT_FALSE(Passes(Zone(0, 1)));
    EXPECT_TRUE(Passes(Zone(0, 1, ComponentInputZone::HEADING_ZERO)));
    m_TLC.m_fLockonRotation = 0.0f;
    Play({Stick(0.27f, 0.9f)}); // just past the zone's edge: x = 1.16
    EXPECT_FALSE(Passes(Zone(0, 1, ComponentInputZone::ACCEPT_NEAR)));
    Play({Stick(0.2f, 0.9f)}); // inside, x = 0.6
    EXPECT_TRUE(Passes(Zone(0, 1)));
    EXPECT_NEAR(m_fZoneX, 0.6f, 1e-5f);
    EXPECT_NEAR(m_fZoneY, 0.875f, 1e-5f);
    m_TLC.m_pInput = nullptr;
    EXPECT_FALSE(Passes(Zone(0, 0)));
}

TEST_F(InputTests, InputButtonUsesAPressOnceWithinItsWindow)
{
    auto button = [](u32 press, u32 held, u32 excluded, f32 window = 0.0f) {
        auto* p = new ComponentInputButton;
        p->m_dwPressButtons = Flags(press);
        p->m_dwHeldButtons = Flags(held);
        p->m_dwExcludedButtons = Flags(excluded);
        p->m_fWindow = window;
        return p;
    };
    // Button 2 pressed at the first step, then held for 9 steps: 0.9 s old at the last.
    Play(std::vector<ScriptedInput::Entry>(10, Stick(0.0f, 0.0f, 0x4)));
    EXPECT_TRUE(Passes(button(0x4, 0, 0)));
    EXPECT_FALSE(Passes(button(0x4, 0, 0))) << "the press was used";
    // A chain rejected after the press test leaves the press.
    Play({Stick(0.0f, 0.0f, 0), Stick(0.0f, 0.0f, 0x4)});
    m_bProbeRejects = true;
    EXPECT_FALSE(Passes(button(0x4, 0, 0)));
    m_bProbeRejects = false;
    EXPECT_TRUE(Passes(button(0x4, 0, 0))) << "still unused";
    EXPECT_FALSE(Passes(button(0x4, 0, 0x4))) << "an excluded button held";
    // Older than the window: a press 1.1 s old fails with the default window, passes with 2 s.
    Play({Stick(0.0f, 0.0f, 0), Stick(0.0f, 0.0f, 0x4)});
    Play(std::vector<ScriptedInput::Entry>(11, Stick(0.0f, 0.0f, 0x4)));
    EXPECT_FALSE(Passes(button(0x4, 0, 0)));
    EXPECT_TRUE(Passes(button(0x4, 0, 0, 2.0f)));
    // Held and excluded masks alone look at no history and consume nothing.
    Play({Stick(0.0f, 0.0f, 0), Stick(0.0f, 0.0f, 0x3)});
    EXPECT_TRUE(Passes(button(0, 0x3, 0x8)));
    EXPECT_FALSE(Passes(button(0, 0x7, 0)));
    EXPECT_FALSE(Passes(button(0, 0x1, 0x2)));
    EXPECT_TRUE(Passes(button(0x2, 0, 0))) << "the held-only tests left the press";
    m_TLC.m_pInput = nullptr;
    EXPECT_FALSE(Passes(button(0, 0, 0)));
}

TEST_F(InputTests, TurnAngleComparesTheFacingWithTheWantedDirection)
{
    struct Case
    {
        const char* what;
        f32 facing, threshold;
        u8 flags;
        bool mirrored, passes;
    } cases[] = {
        {"turned past it on its side", 0.6f, 0.5f, 0, false, true},
        {"turned less", 0.4f, 0.5f, 0, false, false},
        {"the other side", -0.6f, 0.5f, 0, false, false},
        {"mirrored: the threshold negated", -0.6f, 0.5f, 0, true, true},
        {"mirrored: the original side fails", 0.6f, 0.5f, 0, true, false},
        {"negative threshold", -0.6f, -0.5f, 0, false, true},
        {"magnitude only, positive", 0.6f, 0.5f, ComponentTurnAngle::MAGNITUDE_ONLY, false, true},
        {"magnitude only, negative", -0.6f, 0.5f, ComponentTurnAngle::MAGNITUDE_ONLY, false, true},
        {"magnitude only, too little", 0.4f, -0.5f, ComponentTurnAngle::MAGNITUDE_ONLY, false, false},
        {"across the half turn", 3.0f, 0.5f, 0, false, true},
    };
    for (const Case& c : cases)
    {
        delete m_TLC.m_pCapturedPose;
        m_TLC.m_pCapturedPose = new ActorCapturedPose;
        ASSERT_TRUE(m_TLC.m_pCapturedPose->AllocatePoses(1));
        // Facing and wanted direction both turned by 2: only their difference counts.
        m_TLC.m_pCapturedPose->m_pPoses[0].Qrot = actortest::Yaw(c.facing + 2.0f);
        m_TLC.m_qDirection = actortest::Yaw(2.0f);
        auto* p = new ComponentTurnAngle;
        p->m_TurnFlags = Flags8(c.flags);
        p->m_fTurnAngle = c.threshold;
        EXPECT_EQ(Passes(p, c.mirrored), c.passes) << c.what;
    }
    EXPECT_EQ(ComponentTurnAngle().m_Flags.m_dwFlags, 13) << "no nested segments by default";
}

TEST_F(InputTests, VelocitySumsTheChosenSpeedsAgainstItsRange)
{
    struct Case
    {
        const char* what;
        f32 speed, min, max, rate;
        bool passes;
    } cases[] = {
        {"within", 2.5f, 2.0f, 3.0f, 1.0f, true},
        {"above", 3.5f, 2.0f, 3.0f, 1.0f, false},
        {"below", 1.5f, 2.0f, 3.0f, 1.0f, false},
        {"no upper limit", 300.0f, 2.0f, 0.0f, 1.0f, true},
        {"no limits at all", 0.0f, 0.0f, 0.0f, 1.0f, true},
        {"the state's rate scales it", 2.0f, 3.5f, 4.5f, 2.0f, true},
    };
    for (const Case& c : cases)
    {
        m_TLC.m_vVelocityLEGACY = Vector3(0.0f, c.speed, 0.0f);
        m_fSpeed = c.rate;
        auto* p = new ComponentVelocity;
        p->m_fMinSpeed = c.min;
        p->m_fMaxSpeed = c.max;
        EXPECT_EQ(Passes(p), c.passes) << c.what;
    }
    // The swim motion's velocity and the (still) animation's, the source velocity left out.
    m_fSpeed = 1.0f;
    auto* pSwim = new ActorEventMotionSwim;
    pSwim->m_vVelocity = Vector3(3.0f, 0.0f, 0.0f);
    m_TLC.m_pMotion = pSwim;
    auto* p = new ComponentVelocity;
    p->m_VelocityFlags = Flags8(ComponentVelocity::SWIM_VELOCITY | ComponentVelocity::ANIMATION_VELOCITY);
    p->m_fMinSpeed = 2.9f;
    p->m_fMaxSpeed = 3.1f;
    EXPECT_TRUE(Passes(p));
    m_TLC.m_pMotion = nullptr;
    delete pSwim;
}

TEST(ComponentHorizontal, SlopeOfTheSurface)
{
    struct Case
    {
        const char* what;
        Vector3 normal;
        bool twoSided;
        f32 min, max;
        bool passes;
    } cases[] = {
        {"floor", Vector3(0.0f, 0.0f, 1.0f), false, 0.0f, 0.7853982f, true},
        {"steep slope", Vector3(0.0f, 0.8660254f, 0.5f), false, 0.0f, 0.7853982f, false},
        {"steep slope wanted", Vector3(0.0f, 0.8660254f, 0.5f), false, 1.0f, 1.1f, true},
        {"ceiling", Vector3(0.0f, 0.0f, -1.0f), false, 0.0f, 0.7853982f, false},
        {"ceiling, two-sided", Vector3(0.0f, 0.0f, -1.0f), true, 0.0f, 0.7853982f, true},
        {"wall, two-sided, outside the range both ways", Vector3(1.0f, 0.0f, 0.0f), true, 0.0f, 0.7f, false},
    };
    for (const Case& c : cases)
    {
        ActorAnchor anchor(0, 0);
        anchor.m_Normal = TupleDirVector3(c.normal);
        anchor.m_Flags = Flags16(c.twoSided ? ActorAnchor::TWO_SIDED : 0);
        ComponentHorizontal h;
        h.m_fMinSlope = c.min;
        h.m_fMaxSlope = c.max;
        EXPECT_EQ(h.SlopePasses(&anchor), c.passes) << c.what;
    }
    EXPECT_FALSE(ComponentHorizontal().SlopePasses(nullptr));
}

// Flag 0x1 tests the current anchor before evaluation; without it that anchor is not looked at.
TEST_F(InputTests, HorizontalRejectsOnTheCurrentAnchorBeforeEvaluation)
{
    m_Active.m_Normal = TupleDirVector3(Vector3(0.0f, 0.0f, -1.0f));
    auto current = [](u8 flags) {
        auto* p = new ComponentHorizontal;
        p->m_SlopeFlags = Flags8(flags);
        return p;
    };
    EXPECT_FALSE(Passes(current(ComponentHorizontal::TEST_CURRENT)));
    EXPECT_TRUE(Passes(current(0)));
    m_Active.m_Normal = TupleDirVector3(Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(Passes(current(ComponentHorizontal::TEST_CURRENT)));
}

TEST(ComponentAngle, ConesDecideInOrder)
{
    ComponentAngle::ConeItem cone; // about +Y, a quarter of pi wide
    const Vector3 facingWall(0.0f, -1.0f, 0.0f); // the normal of a wall met along +Y
    EXPECT_EQ(cone.TestCone(facingWall, false, Quat::I), 1);
    EXPECT_EQ(cone.TestCone(Vector3(0.0f, 0.0f, 1.0f), false, Quat::I), 0);
    // The launch turned a half circle: the axis points along -Y.
    EXPECT_EQ(cone.TestCone(facingWall, false, actortest::Yaw(VEK_PI)), 0);
    cone.m_ConeFlags = Flags8(ComponentAngle::ConeItem::EXCLUDING);
    EXPECT_EQ(cone.TestCone(facingWall, false, Quat::I), -1);
}

// Without a flight the facing test passes whatever its cones; with one and no cones it rejects.
TEST_F(InputTests, FacingTestNeedsAFlightToJudge)
{
    auto* p = new ComponentAngle;
    EXPECT_TRUE(Passes(p));
    auto* pFlight = new ActorEventMotionBallistic;
    m_TLC.m_pMotion = pFlight;
    EXPECT_FALSE(Passes(new ComponentAngle));
    m_TLC.m_pMotion = nullptr;
    delete pFlight;
}

TEST_F(InputTests, LockonConditions)
{
    Handle<FixtureActor> actor = MakeActor(0, 0);
    m_TLC.m_hActor = Handle<Actor>(actor);
    struct Case
    {
        const char* what;
        u8 flags;
        bool hasLockon, passes;
    } cases[] = {
        {"no condition", 0x00, false, true},
        {"not locked on, and none", 0x01, false, true},
        {"not locked on, but locked", 0x01, true, false},
        {"locked on, and locked", 0x02, true, true},
        {"locked on, but none", 0x02, false, false},
        {"5 acts as locked on", 0x05, true, true},
        {"not holding, without a lock-on controller to ask", 0x03, true, true},
        {"holding, without a lock-on controller to ask", 0x04, true, true},
        {"not looking at anything", 0x10, false, true},
        {"looking at something", 0x20, false, false},
        {"0x30 asks nothing", 0x30, false, true},
    };
    for (const Case& c : cases)
    {
        m_TLC.m_bHasLockon = c.hasLockon;
        auto* p = new ComponentLockon;
        p->m_LockonFlags = Flags8(c.flags);
        EXPECT_EQ(Passes(p), c.passes) << c.what;
    }
    m_TLC.m_hActor = Handle<Actor>();
    actor->Destroy();
}
