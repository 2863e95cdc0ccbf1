/*
 * Tests how InputDevice turns stick and button readings into polar values, filtered axes, command
 * bits and history events. Each test drives a ScriptedDevice: its PollDevice supplies the raw bits
 * and stick vectors the test sets, and ReadInput processes them. Other tests call InputManager's
 * static functions directly. Tests built on InputTest rely on its TearDown to delete the
 * registered device and to restore the identity button mapping and the stick preferences (dead
 * zone 0.2, damping 0.1), since several tests change them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Common/input/InputState.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/input/InputTestSupport.h"

namespace
{
// A stick position with its expected angle in turns and its expected magnitude.
struct PolarCase
{
    f32 x, y, angle, magnitude;
};

// One reading of a fresh device: with nothing older in the filter, the filtered stick is the raw one.
void ReadOnce(ScriptedDevice& device, const Vector3& stick)
{
    device.m_vStick = stick;
    device.ReadInput(0.0f, 0.02f, true);
}
}

// Angles run clockwise from up in turns: right 0.25, down 0.5, left 0.75. Off an axis the
// magnitude is scaled up and clamped at 1. For example, (0.3536, 0.3536) has length 0.5 and gives
// 0.707, and a unit diagonal gives 1.414, clamped to 1.
TEST(InputDevice, CalcPolarGivesTurnsAndGateCorrectedMagnitude)
{
    const PolarCase cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f},          // at rest
        {0.0f, 1.0f, 0.0f, 1.0f},          // up
        {1.0f, 0.0f, 0.25f, 1.0f},         // right
        {0.0f, -1.0f, 0.5f, 1.0f},         // down
        {-1.0f, 0.0f, 0.75f, 1.0f},        // left
        {0.0f, 0.5f, 0.0f, 0.5f},          // halfway up: no correction on an axis
        {0.35355339f, 0.35355339f, 0.125f, 0.70710677f}, // halfway along a diagonal: x 1.414
        {0.70710677f, -0.70710677f, 0.375f, 1.0f},        // a full circular diagonal: 1.414, clamped
        {-1.0f, -1.0f, 0.625f, 1.0f},      // a square gate's corner
    };
    for (const PolarCase& c : cases)
    {
        // The outputs start at -1 so that a call which left them untouched fails, even in the rest
        // case that expects 0.
        f32 angle = -1.0f, magnitude = -1.0f;
        InputDevice::CalcPolar(c.x, c.y, angle, magnitude, false);
        EXPECT_NEAR(angle, c.angle, 1e-6f) << c.x << ", " << c.y;
        EXPECT_NEAR(magnitude, c.magnitude, 1e-6f) << c.x << ", " << c.y;
    }
}

// With the default dead zone of 0.2, a push p outside it gives magnitude (p - 0.2) / 0.8; for
// example, 0.6 gives 0.4 / 0.8 = 0.5. Inside the zone the angle is zeroed, and the dead-stick bit
// is set in both button words.
TEST_F(InputTest, DeadZoneRescalesTheMainStick)
{
    struct Case
    {
        f32 push, magnitude;
        bool dead;
    };
    const Case cases[] = {
        {0.0f, 0.0f, true},
        {0.19999f, 0.0f, true}, // just inside the dead zone
        {0.2f, 0.0f, false},    // on its edge: magnitude 0, but not dead
        {0.6f, 0.5f, false},
        {1.0f, 1.0f, false},
    };
    for (const Case& c : cases)
    {
        ScriptedDevice device;
        device.m_vSecond = Vector3(0.1f, 0.0f, 0.0f); // the second stick has no dead zone
        ReadOnce(device, Vector3(c.push, 0.0f, 0.0f));
        const Vector2& polar = device.m_Axis[InputDevice::AXIS_MAIN].m_vPolar;
        EXPECT_NEAR(polar.y, c.magnitude, 1e-6f) << c.push;
        // A dead stick reads angle 0; a live push to the right reads 0.25 turns, even at magnitude
        // 0.
        EXPECT_EQ(polar.x, c.dead ? 0.0f : 0.25f) << c.push;
        EXPECT_EQ(device.m_Buttons.TestFlags(INPUT_DEAD_STICK) != 0, c.dead) << c.push;
        EXPECT_EQ(device.m_commandButtons.TestFlags(INPUT_DEAD_STICK) != 0, c.dead) << c.push;
        EXPECT_NEAR(device.m_Axis[InputDevice::AXIS_SECOND].m_vPolar.y, 0.1f, 1e-6f);
    }
}

TEST_F(InputTest, ButtonsMapThroughTheButtonMapAndCommandTable)
{
    // Under the identity mapping, bits 0 and 2 and the dead-stick bit pass through, while bit 31
    // is dropped.
    EXPECT_EQ(InputDevice::MapButtons(0x5 | INPUT_DEAD_STICK | 0x80000000), 0x5 | INPUT_DEAD_STICK);

    u32 commands[InputManager::kButtonMapEntries];
    s32 map[InputManager::kButtonMapEntries];
    // Builds an identity table: raw bit i names command i, and command i gives bit 1 << i.
    for (int i = 0; i < InputManager::kButtonMapEntries; ++i)
    {
        commands[i] = 1u << i;
        map[i] = i;
    }
    // Command 4 now gives bits 4 and 6 (0x50). Raw bit 0 goes through command 4 to 0x50, and raw
    // bit 29 goes through command 0 to 0x1.
    commands[4] = 0x50;
    map[0] = 4;  // raw bit 0 gives command 4
    map[29] = 0; // raw bit 29 gives command 0
    ASSERT_TRUE(InputManager::SetButtonMapping(commands, map));
    EXPECT_EQ(InputDevice::MapButtons(0x1), 0x50u);
    EXPECT_EQ(InputDevice::MapButtons(0x20000000), 0x1u);

    // An index equal to the entry count is out of range, so the whole table is refused.
    map[3] = InputManager::kButtonMapEntries; // names no command
    EXPECT_FALSE(InputManager::SetButtonMapping(commands, map));
    EXPECT_EQ(InputDevice::MapButtons(0x8), 0x8u); // the mapping before stays
}

// Only a dead zone outside [0, 1) is refused: the damping time and the gate are taken with it.
TEST_F(InputTest, StickPreferencesRefuseOnlyAnUnusableDeadZone)
{
    DialogRecorder dialogs;
    // The damping grows each round (0.2, 0.3, 0.4). This shows that each refused call still stored
    // its own damping time and the circular flag.
    f32 damping = 0.1f;
    for (f32 deadZone : {1.0f, -0.1f, std::nanf("")})
    {
        damping += 0.1f;
        // Cleared each round so that exactly one assert text is expected per call. A NaN fails
        // both comparisons of the range check.
        DialogRecorder::Texts().clear();
        EXPECT_FALSE(InputManager::SetStickPreferences(deadZone, damping, true)) << deadZone;
        EXPECT_EQ(DialogRecorder::Texts(), std::vector<std::string>{"fDeadZone >= 0.0f && fDeadZone < 1.0f"});
        const InputManager::Settings& settings = InputManager::GetSettings();
        EXPECT_EQ(settings.fDeadZone, 0.2f) << deadZone;
        EXPECT_EQ(settings.fInputDampTime, damping) << deadZone;
        EXPECT_TRUE(settings.bCircularController) << deadZone;
    }
    // Zero lies inside [0, 1) and is accepted, together with the damping and gate given.
    EXPECT_TRUE(InputManager::SetStickPreferences(0.0f, 0.1f, false));
    EXPECT_EQ(InputManager::GetSettings().fDeadZone, 0.0f);
}

// An older reading's weight is 0.5 * (1 + cos(pi * age / 0.1)) under the default damping of 0.1 s.
// For example, age 0.05 gives 0.5, so (0.9 + 0.5 * 0) / 1.5 = 0.6. Readings aged 0.1 s or more
// drop out, and at age 0.06 the weight is about 0.345.
TEST_F(InputTest, FilterAveragesTheReadingsOfTheDampingTime)
{
    ScriptedDevice device;
    FilteredAxis& axis = device.m_Axis[InputDevice::AXIS_MAIN];
    // A zero reading goes into the filter first, so the second Filter call has an older sample to
    // average with.
    axis.m_vAxis = Vector3::Zero;
    axis.Filter(0.05f);
    axis.m_vAxis = Vector3(0.9f, 0.0f, 0.0f);
    axis.Filter(0.05f); // the older reading is 0.05 s old: weight 0.5
    EXPECT_NEAR(axis.m_vFilteredAxis.x, 0.9f / 1.5f, 1e-6f);
    axis.Filter(0.06f); // ages 0, 0.06, 0.11: the first is too old to count
    const f32 w = 0.5f * (1.0f + std::cos(VEK_PI * 0.06f / 0.1f));
    EXPECT_NEAR(axis.m_vFilteredAxis.x, (0.9f + w * 0.9f) / (1.0f + w), 1e-6f);

    axis.Clear();
    EXPECT_EQ(axis.m_vFilteredAxis.x, 0.0f);
    // With no damping time, the filtered value is just the latest reading, and the older 0.3 has
    // no weight.
    InputManager::SetStickPreferences(0.2f, 0.0f, false); // no damping time: no filtering
    axis.m_vAxis = Vector3(0.3f, 0.0f, 0.0f);
    axis.Filter(0.05f);
    axis.m_vAxis = Vector3(-0.7f, 0.0f, 0.0f);
    axis.Filter(0.05f);
    EXPECT_EQ(axis.m_vFilteredAxis.x, -0.7f);

    InputManager::SetStickPreferences(0.2f, 1e-40f, false); // too short to weigh: no filtering
    axis.m_vAxis = Vector3(0.4f, 0.0f, 0.0f);
    axis.Filter(0.05f);
    EXPECT_EQ(axis.m_vFilteredAxis.x, 0.4f);
}

TEST_F(InputTest, SetAxisClampsEachComponent)
{
    ScriptedDevice device;
    // Each component is clamped to [-1, 1] on its own rather than by length, so z stays at 0.5.
    device.SetAxis(InputDevice::AXIS_SECOND, Vector3(1.5f, -2.0f, 0.5f));
    const Vector3& v = device.m_Axis[InputDevice::AXIS_SECOND].m_vAxis;
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -1.0f);
    EXPECT_EQ(v.z, 0.5f);
}

// Each raw bit that changes becomes its own event, with that bit as its mask. The history duration
// is 3 s, and each read flushes with the time of the read before it.
TEST_F(InputTest, ButtonChangesBecomeHistoryEvents)
{
    ScriptedDevice device;
    const History& history = device.m_ButtonHistory;
    device.m_dwRaw = 0x3;
    device.ReadInput(0.1f, 0.1f, true);
    // Holding the same bits changes nothing, so the second read leaves m_commandChanges at zero.
    device.ReadInput(0.2f, 0.1f, true); // held: no new event
    ASSERT_EQ(history.m_aHistory.Count(), 2);
    EXPECT_EQ(history.m_aHistory[0].m_nEvent, 0x1u); // lowest bit first
    EXPECT_EQ(history.m_aHistory[1].m_nEvent, 0x2u);
    EXPECT_EQ(history.m_aHistory[1].m_Flags.m_dwFlags, History::EVENT_PRESSED);
    // The stick is at rest, so the dead-stick bit stays set next to the held bits.
    EXPECT_EQ(device.m_commandButtons.m_dwFlags, 0x3 | INPUT_DEAD_STICK);
    EXPECT_EQ(device.m_commandChanges.m_dwFlags, 0u);

    device.m_dwRaw = 0x1;
    device.ReadInput(0.3f, 0.1f, true);
    ASSERT_EQ(history.m_aHistory.Count(), 3);
    EXPECT_EQ(history.m_aHistory[2].m_nEvent, 0x2u);
    EXPECT_EQ(history.m_aHistory[2].m_Flags.m_dwFlags, History::EVENT_RELEASED);
    EXPECT_EQ(history.m_aHistory[2].m_fTime, 0.3f);
    // Only bit 1 changed since the last read, and it is the only bit in the changes word.
    EXPECT_EQ(device.m_commandChanges.m_dwFlags, 0x2u);

    device.m_dwRaw = 0x800000; // raw bit 23 gives no event
    device.ReadInput(3.25f, 0.1f, true);
    EXPECT_EQ(history.m_aHistory.Count(), 4); // flushed for the time before, 0.3
    device.ReadInput(3.3f, 0.1f, true);
    // The cut-off is 3.25 - 3 = 0.25, so both presses at 0.1 go. The release at 0.3 and the
    // release of bit 0 at 3.25 remain.
    ASSERT_EQ(history.m_aHistory.Count(), 2); // events before 0.25 have gone
    EXPECT_EQ(history.m_aHistory[0].m_fTime, 0.3f);
    EXPECT_EQ(history.m_aHistory[1].m_nEvent, 0x1u);
    EXPECT_EQ(history.m_aHistory[1].m_Flags.m_dwFlags, History::EVENT_RELEASED);
}

TEST_F(InputTest, AFrozenDeviceKeepsItsReadings)
{
    ScriptedDevice device;
    ReadOnce(device, Vector3(0.0f, 1.0f, 0.0f));
    device.SetFlags(INPUT_DEVICE_FROZEN);
    device.m_dwRaw = 0x4;
    ReadOnce(device, Vector3(1.0f, 0.0f, 0.0f));
    // Zero is the word from the first read: the stick is pushed fully up, so there is no
    // dead-stick bit, and raw was 0. The frozen read took neither the new raw bit 0x4 nor the new
    // stick.
    EXPECT_EQ(device.m_Buttons.m_dwFlags, 0u);
    EXPECT_EQ(device.m_Axis[InputDevice::AXIS_MAIN].m_vPolar.x, 0.0f);
    EXPECT_EQ(device.m_Axis[InputDevice::AXIS_MAIN].m_vPolar.y, 1.0f);
    EXPECT_EQ(device.m_ButtonHistory.m_aHistory.Count(), 0);
}

// Registering a device does not activate it, and registering a second one clears the current
// pointer. ActivatePhysicalDevice must be called before the device is current, and
// DestroyPhysicalDevice clears both pointers.
TEST_F(InputTest, ManagerOwnsThePhysicalDevice)
{
    InputManager::RegisterPhysicalDevice(nullptr);
    EXPECT_EQ(InputManager::sm_pPhysicalDevice, nullptr);
    ScriptedDevice& first = UseScriptedDevice();
    EXPECT_EQ(InputManager::sm_pCurrentDevice, &first);
    InputManager::RegisterPhysicalDevice(new ScriptedDevice); // the first is deleted (ASan would see a leak)
    EXPECT_EQ(InputManager::sm_pCurrentDevice, nullptr);
    InputManager::ActivatePhysicalDevice();
    EXPECT_EQ(InputManager::sm_pCurrentDevice, InputManager::sm_pPhysicalDevice);
    InputManager::DestroyPhysicalDevice();
    EXPECT_EQ(InputManager::sm_pCurrentDevice, nullptr);
    EXPECT_EQ(InputManager::sm_pPhysicalDevice, nullptr);
}

TEST_F(InputTest, ResetClearsSticksButtonsAndHistory)
{
    ScriptedDevice& device = UseScriptedDevice();
    device.m_dwRaw = 0x1;
    ReadOnce(device, Vector3(0.0f, 1.0f, 0.0f));
    // NewScene resets the current device: only the dead-stick bit stays in the button words, the
    // axes and the filter go to zero, and the history is emptied.
    InputManager::NewScene();
    EXPECT_EQ(device.m_Buttons.m_dwFlags, INPUT_DEAD_STICK);
    EXPECT_EQ(device.m_commandButtons.m_dwFlags, INPUT_DEAD_STICK);
    EXPECT_EQ(device.m_Axis[InputDevice::AXIS_MAIN].m_vPolar.y, 0.0f);
    EXPECT_EQ(device.m_Axis[InputDevice::AXIS_MAIN].m_vFilteredAxis.y, 0.0f);
    EXPECT_EQ(device.m_ButtonHistory.m_aHistory.Count(), 0);
}

// Animate reads at time + dt, so both the history time and the press land at 1.0 + 0.02 = 1.02.
TEST_F(InputTest, AnimateReadsAtTheEndOfTheStep)
{
    ScriptedDevice& device = UseScriptedDevice();
    device.m_dwRaw = 0x1;
    f32 dt = 0.02f;
    InputManager::Animate(1.0f, dt, true);
    EXPECT_FLOAT_EQ(device.m_ButtonHistory.m_fTime, 1.02f);
    EXPECT_FLOAT_EQ(device.m_ButtonHistory.m_aHistory[0].m_fTime, 1.02f);
    dt = -1.0f;
    InputManager::Animate(2.0f, dt, true); // a negative step reads nothing
    EXPECT_FLOAT_EQ(device.m_ButtonHistory.m_fTime, 1.02f);
}

// ReadState copies the device's angle, magnitude, button words and history time into the state. It
// leaves the state's own m_fTime alone, and it appends only the events newer than those already
// copied.
TEST_F(InputTest, ReadStateCopiesTheDeviceAndOnlyNewEvents)
{
    InputState state;
    state.m_fTime = 0.5f;
    InputManager::ReadState(state); // no device: nothing changes
    EXPECT_EQ(state.m_Down.m_dwFlags, INPUT_DEAD_STICK);

    ScriptedDevice& device = UseScriptedDevice();
    device.m_dwRaw = 0x4;
    device.m_vStick = Vector3(1.0f, 0.0f, 0.0f);
    device.ReadInput(1.0f, 0.02f, true);
    InputManager::ReadState(state);
    InputManager::ReadState(state); // the same events are not copied twice
    EXPECT_EQ(state.m_fTime, 0.5f);
    // The stick is fully right, so the angle is 0.25 turns, the magnitude is 1, and the down word
    // holds only 0x4 without the dead-stick bit.
    EXPECT_EQ(state.m_fAngle, 0.25f);
    EXPECT_EQ(state.m_fMagnitude, 1.0f);
    EXPECT_EQ(state.m_Down.m_dwFlags, 0x4u);
    EXPECT_EQ(state.m_Changes.m_dwFlags, 0x4u);
    ASSERT_EQ(state.m_History.m_aHistory.Count(), 1);
    EXPECT_EQ(state.m_History.m_fTime, 1.0f);

    // The consumed mark is set on the state's copy of the event. The next ReadState must keep it,
    // and the new release arrives with control flags 0.
    state.m_History.m_aHistory[0].m_ControlFlags.SetFlags(History::EVENT_CONSUMED);
    device.m_dwRaw = 0;
    device.ReadInput(1.5f, 0.02f, true);
    InputManager::ReadState(state);
    ASSERT_EQ(state.m_History.m_aHistory.Count(), 2);
    EXPECT_TRUE(state.m_History.m_aHistory[0].m_ControlFlags.TestFlags(History::EVENT_CONSUMED)); // the mark stays
    EXPECT_EQ(state.m_History.m_aHistory[1].m_Flags.m_dwFlags, History::EVENT_RELEASED);
    EXPECT_EQ(state.m_History.m_aHistory[1].m_ControlFlags.m_dwFlags, 0);
    // The only press of bit 2 is consumed, so a query that skips consumed events finds none.
    EXPECT_EQ(state.m_History.Test(2, 1.0f, History::EVENT_PRESSED, -1, true), -1);
}
