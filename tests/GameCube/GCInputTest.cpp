/*
 * Tests the pad input path. GCInput::Initialise makes a pad device InputManager's current and
 * physical device. A pad script started with StartPadScript supplies each port's buttons and
 * sticks frame by frame, PollDevice copies the first connected port into the device, and
 * PADAdvanceFrame moves the script to its next frame. The fixture initialises before each test and
 * shuts down after it. The last test follows a press through InputManager::Animate and ReadState
 * into an InputState's history.
 */
#include <gtest/gtest.h>

#include "Common/input/InputDevice.h"
#include "Common/input/InputManager.h"
#include "Common/input/InputState.h"
#include "Console/PAD.h"
#include "GameCube/GCInput.h"
#include "GameCube/GCInputDevice.h"
#include "tests/support/PadScript.h"

namespace
{
struct GCInputTest : testing::Test
{
    void SetUp() override { ASSERT_TRUE(GCInput::Initialise()); }
    void TearDown() override { GCInput::Shutdown(); }

    // Dereferences the current device unchecked, so it is usable only between a successful SetUp
    // and TearDown.
    static InputDevice& Device() { return *InputManager::sm_pCurrentDevice; }
    static void Poll() { Device().PollDevice(0.0f); }
};
}

TEST_F(GCInputTest, InitialiseMakesThePadDeviceCurrentOnce)
{
    InputDevice* device = InputManager::sm_pCurrentDevice;
    ASSERT_NE(device, nullptr);
    EXPECT_NE(dynamic_cast<GCInputDevice*>(device), nullptr);
    EXPECT_TRUE(device->IsValid());
    // A second Initialise while a device is current fails and leaves that same device as the
    // physical one.
    EXPECT_FALSE(GCInput::Initialise());
    EXPECT_EQ(InputManager::sm_pPhysicalDevice, device);
    GCInput::Shutdown();
    EXPECT_EQ(InputManager::sm_pCurrentDevice, nullptr);
    // Initialising again after Shutdown succeeds, which leaves a device for TearDown to shut down.
    EXPECT_TRUE(GCInput::Initialise());
}

TEST_F(GCInputTest, EachPadButtonGivesItsRawBits)
{
    struct Case
    {
        const char* buttons;
        u32 raw;
    };
    // The buttons text goes into the script as written. Each expected value is compared after
    // masking out INPUT_DEAD_STICK, so whatever the centred sticks set does not count.
    const Case cases[] = {
        {"0100", 0x4},        // A
        {"0200", 0x8},        // B
        {"0400", 0x1},        // X
        {"0800", 0x10 | 0x40}, // Y gives two bits
        {"1000", 0x80},       // START
        {"0001", 0x100},      // left
        {"0002", 0x200},      // right
        {"0008", 0x400},      // up
        {"0004", 0x800},      // down
    };
    for (const Case& c : cases)
    {
        // Each case starts a fresh one-frame script on port 0 with both sticks centred.
        ASSERT_TRUE(StartPadScript(std::string("frame 0 port 0 buttons ") + c.buttons +
                                   " stick 0 0 cstick 0 0\nend 1\n"));
        Poll();
        EXPECT_EQ(Device().m_Buttons.m_dwFlags & ~INPUT_DEAD_STICK, c.raw) << c.buttons;
        // The command button set must carry the same bits as the button set.
        EXPECT_EQ(Device().m_commandButtons.m_dwFlags & ~INPUT_DEAD_STICK, c.raw) << c.buttons;
    }
}

TEST_F(GCInputTest, TheFirstConnectedPortIsReadAndItsSticksScaled)
{
    ASSERT_TRUE(StartPadScript("frame 0 port 1 buttons 0800 stick 35 -128 cstick 7 70\n"
                               "frame 0 port 2 buttons 0100 stick 0 0 cstick 0 0\n"
                               "frame 1 port 1 disconnected\n"
                               "frame 2 port 2 disconnected\n"
                               "end 3\n"));
    Poll();
    // Port 0 is absent and ports 1 and 2 are both connected, so only port 1 is read; its Y gives
    // 0x10 | 0x40 = 0x50.
    EXPECT_EQ(Device().m_Buttons.m_dwFlags & ~INPUT_DEAD_STICK, 0x50u);
    const Vector3& main = Device().m_Axis[InputDevice::AXIS_MAIN].m_vAxis;
    const Vector3& second = Device().m_Axis[InputDevice::AXIS_SECOND].m_vAxis;
    // Stick values are divided by 70 and clamped: 35 gives 0.5, 7 gives 0.1 and 70 gives 1.
    EXPECT_EQ(main.x, 0.5f);
    EXPECT_EQ(main.y, -1.0f); // -127 / 70, clamped
    EXPECT_EQ(second.x, 0.1f);
    EXPECT_EQ(second.y, 1.0f);

    PADAdvanceFrame(); // port 1 gone: port 2 is read
    Poll();
    EXPECT_EQ(Device().m_Buttons.m_dwFlags & ~INPUT_DEAD_STICK, 0x4u);
    // Port 2's centred stick replaces port 1's value.
    EXPECT_EQ(Device().m_Axis[InputDevice::AXIS_MAIN].m_vAxis.x, 0.0f);

    // A value set by hand, so the next poll can show that it is kept.
    Device().SetAxis(InputDevice::AXIS_MAIN, Vector3(0.25f, 0.5f, 0.0f));
    PADAdvanceFrame(); // no controller at all: the device keeps what it had
    Poll();
    EXPECT_EQ(Device().m_Buttons.m_dwFlags & ~INPUT_DEAD_STICK, 0x4u);
    EXPECT_EQ(Device().m_Axis[InputDevice::AXIS_MAIN].m_vAxis.y, 0.5f);
}

// A press on the pad reaches an actor's input state as one history event, which a reader
// consumes (an event stays findable while it is in the window); holding the button gives no
// second press, releasing it one release.
TEST_F(GCInputTest, APadPressReachesAnInputStateOnce)
{
    // Nothing is pressed on frame 0, A is pressed with the stick up on frame 1, it is held through
    // frame 3 and released on frame 4, over six frames.
    ASSERT_TRUE(StartPadScript("frame 0 port 0 buttons 0 stick 0 0 cstick 0 0\n"
                               "frame 1 port 0 buttons 0100 stick 0 70 cstick 0 0\n"
                               "frame 4 port 0 buttons 0 stick 0 0 cstick 0 0\n"
                               "end 6\n"));
    const f32 dt = 1.0f / 60.0f;
    InputState state;
    int presses = 0, releases = 0;
    for (int frame = 0; frame < 6; ++frame)
    {
        f32 step = dt;
        InputManager::Animate(frame * dt, step, true);
        // Initialising the state each frame does not lose the press, as the final history count
        // shows.
        state.Initialise(dt);
        InputManager::ReadState(state);
        // Takes the button's unconsumed event of the kind within this step, if there is one.
        auto consume = [&](u8 kind) {
            History& history = state.m_History;
            // Marking the found event consumed keeps a later Test from returning it again while it
            // is still in the window, so a held A counts once.
            const int found = history.Test(2, dt, kind, -1, true);
            if (found >= 0)
                history.m_aHistory[found].m_ControlFlags.SetFlags(History::EVENT_CONSUMED);
            return found >= 0;
        };
        if (consume(History::EVENT_PRESSED))
        {
            ++presses;
            // Frames 2 and 3 still hold A but give no second press.
            EXPECT_EQ(frame, 1);
            EXPECT_TRUE(state.m_Down.TestFlags(0x4));
            EXPECT_EQ(state.m_fAngle, 0.0f); // the stick is pushed up with the press
            EXPECT_GT(state.m_fMagnitude, 0.0f);
        }
        if (consume(History::EVENT_RELEASED))
        {
            ++releases;
            EXPECT_EQ(frame, 4);
            EXPECT_FALSE(state.m_Down.TestFlags(0x4));
        }
        // The script advances only after the state is read, so loop frame n sees script frame n.
        PADAdvanceFrame();
    }
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);
    // Only the press and the release are recorded.
    EXPECT_EQ(state.m_History.m_aHistory.Count(), 2);
}
