// The steering and speed-state helpers: random stick values, the macro-state chains, the stick
// methods and the turn toward a point.
#include <cmath>
#include <set>

#include "Common/actor/MovementMode.h"
#include "Common/ai/AIMovement.h"
#include "Common/ai/AIStateInfo.h"
#include "Common/math/MathFunctions.h"
#include "tests/Common/ai/AITestSupport.h"
#include "tests/support/LogRecorder.h"

using namespace aitest;

// Values in hundredths from min up to below max; bounds that do not rise wrap through 0. A seed
// repeats its draws.
TEST(AIMovement, RandomStickValuesComeInHundredthsBetweenTheBounds)
{
    const struct
    {
        f32 min, max, lowest, highest;
    } rows[] = {
        {0.25f, 0.5f, 0.25f, 0.49f},
        {0.9f, 0.1f, -0.1f, 0.09f},
        {0.5f, 0.5f, -0.5f, 0.49f},
    };
    for (const auto& row : rows)
    {
        AIMovement_Seed(7);
        std::set<int> hundredths;
        for (int i = 0; i < 2000; ++i)
        {
            const f32 v = CalculateRandomStickValueWithinBounds(row.min, row.max);
            const f32 h = v * 100.0f;
            EXPECT_NEAR(h, std::round(h), 1e-3f) << v;
            hundredths.insert(int(std::lround(h)));
        }
        EXPECT_EQ(*hundredths.begin(), std::lround(row.lowest * 100.0f)) << row.min << " " << row.max;
        EXPECT_EQ(*hundredths.rbegin(), std::lround(row.highest * 100.0f)) << row.min << " " << row.max;
        EXPECT_EQ(int(hundredths.size()), int(std::lround((row.highest - row.lowest) * 100.0f)) + 1);
    }
    AIMovement_Seed(99);
    const f32 first = CalculateRandomStickValueWithinBounds(0.0f, 1.0f);
    AIMovement_Seed(99);
    EXPECT_EQ(CalculateRandomStickValueWithinBounds(0.0f, 1.0f), first);
}

// The forward chains end at 0 and at the stationary 3; 4 and 5 stand above 3; states outside the
// chains stay as they are. The comparison of the lower (faster) numbers, and any wanted state of 4
// or more counting as faster.
TEST(AIMovement, MacroStatesFasterAndSlower)
{
    const struct
    {
        u8 state, slower, faster;
    } chain[] = {
        {0, 1, 0}, {1, 2, 0}, {2, 3, 1}, {3, 3, 2}, {4, 3, 5},  {5, 4, 5},  {6, 3, 2},
        {7, 3, 2}, {8, 8, 8}, {10, 10, 10}, {11, 3, 2}, {12, 3, 2}, {13, 13, 13}, {20, 20, 20},
    };
    for (const auto& row : chain)
    {
        EXPECT_EQ(GetSlowerState(row.state), row.slower) << int(row.state);
        EXPECT_EQ(GetFasterState(row.state), row.faster) << int(row.state);
    }
    const struct
    {
        u8 current, wanted, answer;
    } compare[] = {{5, 3, 1}, {1, 3, 2}, {3, 3, 0}, {0, 4, 1}, {4, 4, 1}, {2, 0, 1}, {0, 2, 2}};
    for (const auto& row : compare)
        EXPECT_EQ(IsAFasterForwardState(row.current, row.wanted), row.answer) << int(row.current) << " " << int(row.wanted);
    EXPECT_FLOAT_EQ(CalcAngleFromBearing(3 * VEK_PI / 2), VEK_PI / 2);
    EXPECT_FLOAT_EQ(CalcAngleFromBearing(VEK_PI), VEK_PI);
    EXPECT_FLOAT_EQ(CalcAngleFromBearing(VEK_PI / 3), VEK_PI / 3);
}

namespace
{
class AISteering : public AIWorld
{
public:
    void SetUp() override
    {
        AIWorld::SetUp();
        Skeletons[0].AnimStates[0].m_pMovementMode = new MovementModeUpright;
        TheScene().m_fTotalTime = 2.0f;
    }
    Handle<Actor> Me() { return Handle<Actor>(m_ahActor[0].Ptr()); }
    // The AI input commands (bits 4 and 9) down.
    static u32 Commands(const InputState& input) { return input.m_Down.m_dwFlags & (1u << 4 | 1u << 9); }

    InstalledCommands m_commands;
};
}

// Each stick method on a state whose zone's ring runs from 0.4 to 0.8: the magnitude it leaves,
// the AI input commands it leaves down and the pressed flag; the angle is never touched.
TEST_F(AISteering, TheStickMethods)
{
    AddAISection();
    const u32 c0 = 1u << 4, c1 = 1u << 9;
    const struct
    {
        u8 method;
        u32 downBefore;
        bool pressedBefore;
        f32 magnitude;
        u32 down;
        bool pressed;
    } rows[] = {
        {0, 0, false, 0.0f, 0, false},          {1, 0, false, 0.35f, 0, false},
        {2, 0, false, 0.85f, 0, false},         {5, 0, false, 0.2f, 0, false},
        {3, c1, false, 0.5f, c0, true},         {4, 0, false, 0.5f, 0, false},
        {4, c0, true, 0.5f, c1, false},         {6, c0 | c1, false, 0.5f, c0, true},
        {7, 0, false, 0.5f, 0, true},           {8, c0, false, 0.5f, c0, false},
    };
    for (const auto& row : rows)
    {
        InputState input;
        input.m_fAngle = 0.3f;
        input.m_fMagnitude = 0.5f;
        input.m_Down.SetFlags(row.downBefore);
        bool pressed = row.pressedBefore;
        ApplyMethodToJoystick(Me(), input, row.method, pressed);
        EXPECT_FLOAT_EQ(input.m_fMagnitude, row.magnitude) << int(row.method);
        EXPECT_EQ(Commands(input), row.down) << int(row.method);
        EXPECT_EQ(pressed, row.pressed) << int(row.method);
        EXPECT_EQ(input.m_fAngle, 0.3f);
    }
    // Method 3 then 4: command 1 down, command 0 up, the flag clear; each change stamped with the
    // scene's time.
    InputState input;
    bool pressed = false;
    ApplyMethodToJoystick(Me(), input, 3, pressed);
    ApplyMethodToJoystick(Me(), input, 4, pressed);
    EXPECT_EQ(Commands(input), c1);
    EXPECT_FALSE(pressed);
    ASSERT_EQ(input.m_History.m_aHistory.Count(), 3);
    EXPECT_EQ(input.m_History.m_aHistory[2].m_fTime, 2.0f);
}

// The ring's limits: a ring from 0 gives 0 below it; a state without a zone counts its ring as 0;
// an actor without an AI section leaves the stick, methods 2 and 5 reporting it.
TEST_F(AISteering, RingMethodsAtTheirLimits)
{
    AIStateInfoSetGroup& g = AddAISection();
    const struct
    {
        const char* what;
        f32 ringStart, ringSize;
        InputMapZone zone;
        f32 m1, m2, m5;
    } rows[] = {
        {"ring from 0", 0.0f, 0.3f, InputMapZone(0, 1), 0.0f, 0.35f, 0.15f},
        {"ring to the rim", 0.7f, 0.3f, InputMapZone(0, 1), 0.65f, 1.0f, 0.15f},
        {"no zone", 0.4f, 0.4f, InputMapZone(-1, 0), 0.0f, 0.05f, 0.0f},
    };
    for (const auto& row : rows)
    {
        ControllerMap::Zone& zone = Skeletons[0].m_aControllerMaps[0].m_aZones[0];
        zone.m_fRadius = row.ringStart;
        zone.m_fRadiusSize = row.ringSize;
        g.m_aGeneralStateInfo[0].m_AIStateMapZone = row.zone;
        const u8 methods[] = {1, 2, 5};
        const f32 expected[] = {row.m1, row.m2, row.m5};
        for (int i = 0; i < 3; ++i)
        {
            InputState input;
            input.m_fMagnitude = 0.5f;
            bool pressed = false;
            ApplyMethodToJoystick(Me(), input, methods[i], pressed);
            EXPECT_FLOAT_EQ(input.m_fMagnitude, expected[i]) << row.what << " method " << int(methods[i]);
        }
    }
    delete Skeletons[0].m_pAIStateInfoGroup;
    Skeletons[0].m_pAIStateInfoGroup = nullptr;
    for (const u8 method : {1, 2, 5})
    {
        DialogRecorder dialogs;
        InputState input;
        input.m_fMagnitude = 0.5f;
        bool pressed = false;
        ApplyMethodToJoystick(Me(), input, method, pressed);
        EXPECT_EQ(input.m_fMagnitude, 0.5f) << int(method);
        EXPECT_EQ(dialogs.Saw("pAIGSI"), method != 1) << int(method);
    }
}

// Forcing toward a wanted macro state applies the current state's speed-up, keep or slow-down
// method; the speed sticks apply them directly. Without a movement mode there is no method.
TEST_F(AISteering, ForcingTowardAMacroStateTakesTheStatesMethod)
{
    AIStateInfoSetGroup& g = AddAISection(); // the actor's state is of macro state 1
    AIGeneralMacroStateInfo& methods = g.m_aGMSIS[0].m_aGeneralMacroStateInfo[1];
    methods.m_iSpeedUpMethod = 2;
    methods.m_iSpeedPreserveMethod = 5;
    methods.m_iSlowdownMethod = 1;
    const struct
    {
        u8 wanted;
        f32 magnitude;
    } rows[] = {{0, 0.85f}, {1, 0.2f}, {2, 0.35f}, {3, 0.35f}, {4, 0.85f}};
    for (const auto& row : rows)
    {
        InputState input;
        bool pressed = false;
        ForceCharacterIntoState(Me(), row.wanted, input, pressed);
        EXPECT_FLOAT_EQ(input.m_fMagnitude, row.magnitude) << int(row.wanted);
    }
    InputState input;
    bool pressed = false;
    GetIncreasedSpeedStick(Me(), input, pressed);
    EXPECT_FLOAT_EQ(input.m_fMagnitude, 0.85f);
    GetDecreasedSpeedStick(Me(), input, pressed);
    EXPECT_FLOAT_EQ(input.m_fMagnitude, 0.35f);
    GetCurrentSpeedStick(Me(), input, pressed);
    EXPECT_FLOAT_EQ(input.m_fMagnitude, 0.2f);
    delete Skeletons[0].AnimStates[0].m_pMovementMode;
    Skeletons[0].AnimStates[0].m_pMovementMode = nullptr;
    input.m_fMagnitude = 0.5f;
    ForceCharacterIntoState(Me(), 0, input, pressed);
    EXPECT_EQ(input.m_fMagnitude, 0.5f);
}

// Whether the macro state allows the bearing: within its threshold heading angle either side;
// without a record, yes.
TEST_F(AISteering, TheSpeedStateAllowsBearingsWithinItsThreshold)
{
    EXPECT_TRUE(SpeedStateOKForCurrentBearing(Me(), 1, VEK_PI));
    AIStateInfoSetGroup& g = AddAISection();
    g.m_aSAAIS[0].m_MacroStateInfoSet[0].m_MacroStateInfo[1].m_fThresholdHeadingAngle = VEK_PI / 4;
    EXPECT_TRUE(SpeedStateOKForCurrentBearing(Me(), 1, VEK_PI / 4));
    EXPECT_TRUE(SpeedStateOKForCurrentBearing(Me(), 1, 15 * VEK_PI / 8));
    EXPECT_FALSE(SpeedStateOKForCurrentBearing(Me(), 1, VEK_PI / 2));
    EXPECT_FALSE(SpeedStateOKForCurrentBearing(Me(), 2, VEK_PI / 8)) << "state 2's threshold is 0";
}

// A skeleton without AI data is asked about every step; the log says so once, not every time.
// The line is said once a process: the steps are asked in a process started anew for them (an
// earlier test of this one may have said it already), which ends with the number of lines said.
TEST_F(AISteering, MissingAIDataIsSaidOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LogRecorder* log = LogRecorder::Install();
            for (int step = 0; step < 5; ++step)
                SpeedStateOKForCurrentBearing(Me(), 1, VEK_PI);
            std::_Exit(log->Count("NO AI DATA IN PROJECT!!!! (er... or actor in funny state)"));
        },
        testing::ExitedWithCode(1), "");
}

// Turning toward a point: faced within the tolerance (exactly at it too), otherwise the stick goes
// a quarter turn toward it, its magnitude raised by the yaw's share of a quarter turn, up to 1.
TEST_F(AISteering, RotatingTowardAPoint)
{
    const Vector3 c = m_ahActor[0]->Center();
    InputState input;
    input.m_fAngle = 0.6f;
    input.m_fMagnitude = 0.3f;
    EXPECT_TRUE(RotateTowardsTarget(Me(), c + Vector3(0, -100, 0), input, 0.1f));
    EXPECT_EQ(input.m_fAngle, 0.6f);
    EXPECT_EQ(input.m_fMagnitude, 0.3f);
    // A quarter turn ahead to the right (-x of an actor facing -y) at yaw pi/4.
    const Vector3 right = c + Vector3(-100, -100, 0);
    f32 pitch = 0.0f, yaw = 0.0f;
    GetRequiredPitchAndYaw(Me(), right, pitch, yaw);
    EXPECT_FLOAT_EQ(yaw, VEK_PI / 4);
    input.m_fMagnitude = 0.0f;
    EXPECT_FALSE(RotateTowardsTarget(Me(), right, input, 0.1f));
    EXPECT_EQ(input.m_fAngle, 0.25f);
    EXPECT_FLOAT_EQ(input.m_fMagnitude, 0.5f);
    EXPECT_FALSE(RotateTowardsTarget(Me(), right, input, 0.1f));
    EXPECT_FLOAT_EQ(input.m_fMagnitude, 1.0f);
    EXPECT_TRUE(RotateTowardsTarget(Me(), right, input, yaw)) << "exactly at the tolerance counts as faced";
    // To the left, and higher up: pitch is the difference of the two pitches.
    const Vector3 leftUp = c + Vector3(100, -100, 100 * std::sqrt(2.0f));
    input.m_fMagnitude = 0.0f;
    EXPECT_FALSE(RotateTowardsTarget(Me(), leftUp, input, 0.1f));
    EXPECT_EQ(input.m_fAngle, 0.75f);
    EXPECT_FLOAT_EQ(input.m_fMagnitude, 0.5f);
    GetRequiredPitchAndYaw(Me(), leftUp, pitch, yaw);
    EXPECT_FLOAT_EQ(pitch, VEK_PI / 4);
    EXPECT_FLOAT_EQ(yaw, 7 * VEK_PI / 4);
}
