// Steering along a path and its speed control, and the stuck escape: the stick each steering
// method gives, the speed requests from looking ahead, steering back into the path, the dangerous
// legs, and stuck after two seconds with its escape options and giving up.
#include "Common/ai/AIPath.h"
#include "Common/ai/AIUtils.h"
#include "Common/input/InputState.h"
#include "Common/math/MathFunctions.h"
#include "tests/Common/ai/PathTestSupport.h"

using namespace pathtest;

namespace
{
// The run state's ring (0.3-0.9) and the stick methods set below: speed up just above it, slow
// down just below it, keep at half its width.
constexpr f32 kFaster = 0.95f, kSlower = 0.25f, kKeep = 0.3f;
// The forward zone's angles.
constexpr f32 kA0 = 0.875f, kA1 = 0.125f;

class PathSteering : public PathWorld
{
public:
    void SetUp() override
    {
        PathWorld::SetUp();
        AIStateInfoSetGroup& g = *Skeletons[0].m_pAIStateInfoGroup;
        for (AIGeneralMacroStateInfo& m : g.m_aGMSIS[0].m_aGeneralMacroStateInfo)
        {
            m.m_iSpeedUpMethod = 2;
            m.m_iSlowdownMethod = 1;
            m.m_iSpeedPreserveMethod = 5;
            m.m_iSteeringMethod = 4; // none
        }
        for (AISpecificMacroStateInfo& m : WalkerSet().m_MacroStateInfoSet[0].m_MacroStateInfo)
            m.m_fThresholdHeadingAngle = VEK_PI;
        Macro(1).m_fSpeedMax = 600.0f;
        a = Add({0, 0, 0});
        b = Add({1000, 0, 0});
        c = Add({2000, 0, 0});
        m_hWalker->InitialiseState(kRun);
        Face(0.0f);
    }
    AISpecificMacroStateInfo& Macro(int i) { return WalkerSet().m_MacroStateInfoSet[0].m_MacroStateInfo[i]; }
    AIGeneralMacroStateInfo& Methods(int i) { return Skeletons[0].m_pAIStateInfoGroup->m_aGMSIS[0].m_aGeneralMacroStateInfo[i]; }
    // The walker turned to face the direction of the angle from +x toward +y.
    void Face(f32 angle)
    {
        m_hWalker->m_qDirection = actortest::Yaw(angle - VEK_PI / 2.0f);
        m_hWalker->ForceValidate();
    }
    std::unique_ptr<AIPath> Path(const std::vector<Handle<Waypoint>>& route)
    {
        auto path = std::make_unique<AIPath>();
        const Chain chain(route);
        EXPECT_TRUE(path->Initialise(Walker(), chain.End(), route.front()->GetPosition(), route.back()->GetPosition()));
        PathInfo info;
        path->PathReInit(info);
        return path;
    }

    Handle<Waypoint> a, b, c;
};

using PathStuck = PathSteering;
}

// The stick's angle by the macro state's steering method, and for the free methods its magnitude.
TEST_F(PathSteering, EachSteeringMethodsStick)
{
    const f32 pitchShare = MapRange(0.5f, 0.0f, 3.0f * VEK_PI / 4.0f, 0.0f, 1.0f);
    const struct
    {
        const char* what;
        u8 method;
        f32 bearing, pitch, angle, magnitude; // a magnitude below 0: left as it was (0.5)
    } rows[] = {
        {"forward, pi/16", 0, VEK_PI / 16.0f, 0.0f, kA1 / 2.0f, -1},
        {"forward, pi/4 (clamped)", 0, VEK_PI / 4.0f, 0.0f, kA1, -1},
        {"forward, left", 0, 31.0f * VEK_PI / 16.0f, 0.0f, (kA0 + 1.0f) / 2.0f, -1},
        {"backwards, left", 2, 5.0f * VEK_PI / 4.0f, 0.0f, MapRange(5.0f * VEK_PI / 4.0f, VEK_PI, 3.0f * VEK_PI / 2.0f, 0.5f, kA1), -1},
        {"free, in the dead zone", 3, 0.05f, 0.0f, 0.0f, 0.0f},
        {"free, left and up", 3, 3.0f * VEK_PI / 2.0f, 0.5f, 0.625f, std::min((1.0f + pitchShare) * 0.5f, 1.0f)},
        {"free, right and down", 3, VEK_PI / 8.0f, -0.5f, 0.125f, 0.25f + 0.5f * pitchShare},
        {"inverted, yaw dead: the pitch alone", 5, 0.5f, -0.5f, 0.5f, pitchShare},
        {"none", 4, 1.0f, 0.0f, 0.3f, -1},
    };
    Macro(3).m_fThresholdHeadingAngle = VEK_PI / 2.0f;
    for (const auto& row : rows)
    {
        Methods(2).m_iSteeringMethod = row.method;
        const std::unique_ptr<AIPath> path = Path({a, b, c});
        InputState input;
        input.m_fAngle = 0.3f;
        input.m_fMagnitude = 0.5f;
        path->SteerActor(input, row.bearing, row.pitch, false);
        EXPECT_FLOAT_EQ(input.m_fAngle, row.angle) << row.what;
        EXPECT_FLOAT_EQ(input.m_fMagnitude, row.magnitude < 0.0f ? 0.5f : row.magnitude) << row.what;
    }
    // A forward method on a zone that does not wrap is refused.
    Skeletons[0].m_aControllerMaps[0].m_aZones[0].m_fAngle = 0.1f;
    Methods(2).m_iSteeringMethod = 0;
    const std::unique_ptr<AIPath> path = Path({a, b, c});
    InputState input;
    input.m_fAngle = 0.3f;
    path->SteerActor(input, VEK_PI / 16.0f, 0.0f, false);
    EXPECT_EQ(input.m_fAngle, 0.3f);
}

// Turning from stationary: moving off when the bearing is small, turning about through the
// actor's own state machine when the goal is behind, else turning on the spot at a magnitude
// that grows with the bearing.
TEST_F(PathSteering, TurningFromStationary)
{
    Methods(2).m_iSteeringMethod = 1;
    Macro(0).m_fThresholdHeadingAngle = 0.2f;
    Macro(5).m_fThresholdHeadingAngle = 0.3f;
    const struct
    {
        f32 bearing, angle, magnitude;
        u8 request;
    } rows[] = {
        {0.1f, 0.15f, kFaster, AIPath::SPEED_FASTER},
        {2.0f * VEK_PI - 0.1f, 0.85f, kFaster, AIPath::SPEED_FASTER},
        {VEK_PI, 0.55f, kFaster, AIPath::SPEED_FASTER},
        {VEK_PI - 0.1f, 0.45f, kFaster, AIPath::SPEED_FASTER},
        {VEK_PI / 2.0f, 0.26f, 0.75f, AIPath::SPEED_NONE},
        {3.0f * VEK_PI / 2.0f, 0.74f, 0.75f, AIPath::SPEED_NONE},
    };
    for (const auto& row : rows)
    {
        const std::unique_ptr<AIPath> path = Path({a, b, c});
        InputState input;
        path->SteerActor(input, row.bearing, 0.0f, true);
        EXPECT_FLOAT_EQ(input.m_fAngle, row.angle) << row.bearing;
        EXPECT_FLOAT_EQ(input.m_fMagnitude, row.magnitude) << row.bearing;
        EXPECT_EQ(path->m_iSpeedRequest, row.request) << row.bearing;
    }
}

// Looking ahead: faster while the faster state would stay in the path, the same speed when only
// the current one would, slower when even that leaves it or the bearing is beyond the state's
// threshold; off the path, back to the current waypoint in the slowest moving state (climbing or in
// free movement, to the path's nearest point); back in, the goal afresh and slower.
TEST_F(PathSteering, SpeedControl)
{
    const struct
    {
        const char* what;
        Vector3 at;
        f32 facing, speed, fasterSpeed, threshold;
        u8 outsideBefore;
        f32 magnitude;
        u8 request, outside;
    } rows[] = {
        {"faster", {200, 0, 0}, 0.0f, 300.0f, 600.0f, VEK_PI, 0, kFaster, AIPath::SPEED_FASTER, 0},
        {"keep", {200, 0, 0}, 0.0f, 300.0f, 5000.0f, VEK_PI, 0, kKeep, AIPath::SPEED_KEEP, 0},
        {"slower: out ahead", {200, 150, 0}, VEK_PI / 2.0f, 600.0f, 600.0f, VEK_PI, 0, kSlower, AIPath::SPEED_SLOWER, 0},
        {"slower: the bearing", {200, 0, 0}, VEK_PI / 2.0f, 300.0f, 600.0f, 0.5f, 0, kSlower, AIPath::SPEED_SLOWER, 0},
        {"off the path", {500, 600, 0}, 0.0f, 300.0f, 600.0f, VEK_PI, 0, kKeep, AIPath::SPEED_FASTER, 1},
        {"back in", {200, 0, 0}, 0.0f, 300.0f, 600.0f, VEK_PI, 1, kSlower, AIPath::SPEED_SLOWER, 0},
    };
    for (const auto& row : rows)
    {
        Place(row.at);
        Face(row.facing);
        m_hWalker->m_vVelocity = Vector3(row.speed, 0, 0);
        Macro(1).m_fSpeedMax = row.fasterSpeed;
        Macro(2).m_fThresholdHeadingAngle = row.threshold;
        const std::unique_ptr<AIPath> path = Path({a, b, c});
        InputState input;
        f32 bearing = 0.0f, pitch = 0.0f;
        path->CalculateBearingAndPitch(0.1f, bearing, pitch, false);
        path->m_bOutsidePath = row.outsideBefore;
        path->m_vGoalPos = Vector3(7, 7, 7); // to see it set afresh
        path->CalculateSpeed(input, bearing, pitch, true);
        EXPECT_FLOAT_EQ(input.m_fMagnitude, row.magnitude) << row.what;
        EXPECT_EQ(path->m_iSpeedRequest, row.request) << row.what;
        EXPECT_EQ(path->m_bOutsidePath, row.outside) << row.what;
        const Vector3 goal = row.outside ? a->GetPosition() : (row.outsideBefore ? b->GetPosition() : Vector3(7, 7, 7));
        EXPECT_TRUE(Same(path->m_vGoalPos, goal)) << row.what;
    }
    // Without control the bookkeeping alone: the magnitude stays.
    Place({500, 600, 0});
    const std::unique_ptr<AIPath> path = Path({a, b, c});
    InputState input;
    input.m_fMagnitude = 0.5f;
    path->CalculateSpeed(input, 0.0f, 0.0f, false);
    EXPECT_EQ(input.m_fMagnitude, 0.5f);
    EXPECT_TRUE(path->m_bOutsidePath);
    // In free movement, to the nearest point of the path when it lies in the path.
    delete Skeletons[0].AnimStates[kRun].m_pMovementMode;
    Skeletons[0].AnimStates[kRun].m_pMovementMode = new MovementModeFreeform;
    Place({500, 250, 0});
    const std::unique_ptr<AIPath> free = Path({a, b, c});
    free->CalculateSpeed(input, 0.0f, 0.0f, false);
    EXPECT_TRUE(free->m_bOutsidePath);
    EXPECT_NEAR(free->m_vGoalPos.x, 500.0f, 1e-3f);
    EXPECT_NEAR(free->m_vGoalPos.y, 0.0f, 1e-3f);
}

// A leg whose two waypoints are both dangerous allows dangerous movements while it is current.
TEST_F(PathSteering, DangerousLegs)
{
    a->m_Flags = b->m_Flags = Flags(Waypoint::DANGEROUS);
    const std::unique_ptr<AIPath> path = Path({a, b, c});
    InputState input;
    path->CalculateStick(0.1f, input, false, true);
    EXPECT_TRUE(GetAIAttribute(Walker(), 0));
    PathInfo info;
    ASSERT_TRUE(path->MoveToNextPath(info));
    path->CalculateStick(0.1f, input, false, true);
    EXPECT_FALSE(GetAIAttribute(Walker(), 0));
}

// Standing while asked to move: stuck once it has lasted more than 2 seconds, not at 2; the
// options of the set each run past their attempt time, then the path gives up (GetPathInfo says
// so once); a frame not stuck starts the count again.
TEST_F(PathStuck, StuckAfterTwoSecondsThenEachOptionThenGivingUp)
{
    m_hWalker->InitialiseState(kStand);
    AIStuckEscapeOptionSet& set = Skeletons[0].m_pAIStateInfoGroup->m_aGMSIS[0].m_aSEOS[1];
    ASSERT_TRUE(set.m_aSEO.Resize(2));
    set.m_aSEO[0].m_fAttemptTime = 1.0f;
    set.m_aSEO[1].m_fAttemptTime = 0.5f;
    const std::unique_ptr<AIPath> path = Path({a, b, c});
    path->m_iSpeedRequest = AIPath::SPEED_FASTER;
    InputState input;
    for (int i = 0; i < 4; ++i)
    {
        path->CalculateStick(0.5f, input, false, true);
        EXPECT_FALSE(path->m_bStuck) << i;
    }
    path->CalculateStick(0.5f, input, false, true);
    EXPECT_TRUE(path->m_bStuck);
    EXPECT_EQ(path->m_iEscapeOption, 0);
    const struct
    {
        u8 option, giveUp;
    } frames[] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 0}, {0, 1}};
    for (const auto& f : frames)
    {
        path->CalculateStick(0.25f, input, false, true);
        EXPECT_EQ(path->m_iEscapeOption, f.option);
        EXPECT_EQ(path->m_bGiveUp, f.giveUp);
    }
    PathInfo info;
    EXPECT_EQ(path->GetPathInfo(info), AIPath::PATH_GIVE_UP);
    EXPECT_NE(path->GetPathInfo(info), AIPath::PATH_GIVE_UP);
    // Asked to slow down: no longer stuck.
    path->m_iSpeedRequest = AIPath::SPEED_SLOWER;
    path->CalculateStick(0.25f, input, false, true);
    EXPECT_FALSE(path->m_bStuck);
    EXPECT_EQ(path->m_fStuckTime, 0.0f);
}

// The kinds of stuck, and a kind without options giving up at its first escape frame.
TEST_F(PathStuck, KindsOfStuck)
{
    AIGeneralStateInfo& stand = Skeletons[0].m_pAIStateInfoGroup->m_aGeneralStateInfo[kStand];
    const Handle<Waypoint> up = Add({1000, 0, 300});
    const struct
    {
        const char* what;
        u8 macro, request;
        bool bUp;
        int type;
    } rows[] = {
        {"standing, asked to move", 3, AIPath::SPEED_FASTER, false, 1},
        {"standing, asked to keep on, the next higher", 3, AIPath::SPEED_KEEP, true, 0},
        {"standing, asked to stop", 3, AIPath::SPEED_SLOWER, false, -1},
        {"moving", 2, AIPath::SPEED_FASTER, false, -1},
        {"state 19, whatever was asked", 19, AIPath::SPEED_SLOWER, false, 2},
    };
    m_hWalker->InitialiseState(kStand);
    for (const auto& row : rows)
    {
        stand.m_iMacroState = row.macro;
        const std::unique_ptr<AIPath> path = Path({a, row.bUp ? up : b, c});
        path->m_iSpeedRequest = row.request;
        EXPECT_EQ(path->GetStuckType(), row.type) << row.what;
    }
    stand.m_iMacroState = 3;
    const std::unique_ptr<AIPath> path = Path({a, up, c});
    path->m_iSpeedRequest = AIPath::SPEED_FASTER;
    path->m_fStuckTime = 2.5f;
    InputState input;
    path->CalculateStick(0.0f, input, false, true);
    EXPECT_TRUE(path->m_bStuck);
    EXPECT_TRUE(path->m_bGiveUp);
}

// An option sweeping its zone (zone 2, a quarter turn from 0.25, its ring 0.2-0.8): at half its
// attempt time the angle has come round to the zone's start again (a sweep covers a tenth of the
// zone) and the ring has moved by five thousandths of its width; an option with flag 0x1 allows
// dangerous movements.
TEST_F(PathStuck, TheSweepAndDangerousMovements)
{
    AIStuckEscapeOptionSet& set = Skeletons[0].m_pAIStateInfoGroup->m_aGMSIS[0].m_aSEOS[1];
    ASSERT_TRUE(set.m_aSEO.Resize(1));
    AIStuckEscapeOption& option = set.m_aSEO[0];
    option.m_EscapeMapZone = InputMapZone(0, 2);
    option.m_Flags = Flags16(0x2 | 0x1);
    option.m_fAttemptTime = 2.0f;
    m_hWalker->InitialiseState(kStand);
    const std::unique_ptr<AIPath> path = Path({a, b, c});
    path->m_iSpeedRequest = AIPath::SPEED_FASTER;
    path->m_bStuck = 1;
    const struct
    {
        f32 time, angle, magnitude;
    } rows[] = {
        {1.0f, 0.25f, 0.2f + 5.0f * 0.6f / 1000.0f},           // k 500
        {0.125f, 0.25f + 62.0f * 0.25f / 1000.0f, 0.2f},       // k 62
        {1.5f, 0.25f + 50.0f * 0.25f / 1000.0f, 0.2f + 7.0f * 0.6f / 1000.0f}, // k 750
    };
    for (const auto& row : rows)
    {
        path->m_fStuckTime = row.time;
        InputState input;
        path->ExecuteCurrentEscapeOption(input);
        EXPECT_NEAR(input.m_fAngle, row.angle, 1e-6f) << row.time;
        EXPECT_NEAR(input.m_fMagnitude, row.magnitude, 1e-6f) << row.time;
        EXPECT_TRUE(GetAIAttribute(Walker(), 0));
        SetAIAttribute(Walker(), 0, false);
    }
    option.m_Flags = Flags16(0x2);
    InputState input;
    path->ExecuteCurrentEscapeOption(input);
    EXPECT_FALSE(GetAIAttribute(Walker(), 0));
}
