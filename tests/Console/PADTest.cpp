/*
 * Tests the pad reader. A script of per-frame port states is written to a file, loaded by
 * PADLoadScript and started from frame 0 by PADInit, and PADAdvanceFrame steps it one frame. Pads
 * reads every port and clamps it as a game frame would. A live port set by PADSetLivePort
 * overrides the script for that port until it is given back. Each bad script in the table is
 * refused with a message naming its line, and afterwards no port reads as connected.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Console/PAD.h"
#include "tests/support/PadScript.h"

namespace
{
// One frame's reading. The read must come before the clamp, which works on the values read.
struct Pads
{
    PADStatus port[PAD_MAX_CONTROLLERS];

    Pads()
    {
        PADRead(port);
        PADClamp(port);
    }
};

// Checks a connected port. The triggers are expected at 0 because script lines give none.
void ExpectPort(const PADStatus& pad, std::uint16_t buttons, int x, int y, int cx, int cy)
{
    EXPECT_EQ(pad.err, PAD_ERR_NONE);
    EXPECT_EQ(pad.button, buttons);
    EXPECT_EQ(pad.stickX, x);
    EXPECT_EQ(pad.stickY, y);
    EXPECT_EQ(pad.substickX, cx);
    EXPECT_EQ(pad.substickY, cy);
    EXPECT_EQ(pad.triggerLeft, 0);
    EXPECT_EQ(pad.triggerRight, 0);
}

// Shows comments, a blank line, a leading tab and buttons written with or without 0x. Port 1
// disconnects at frame 2 and returns at frame 3, and the end marker is frame 5.
const char* const kGoodScript = "# two controllers\n"
                                "frame 0 port 1 buttons 0x0100 stick 10 -20 cstick 0 5\n"
                                "\n"
                                "frame 2 port 0 buttons 1808 stick -128 127 cstick 3 4   # Y, START, UP\n"
                                "frame 2 port 1 disconnected\n"
                                "\tframe 3 port 1 buttons 0 stick 0 0 cstick 0 0\n"
                                "end 5\n";
}

TEST(PAD, ScriptPlaysFrameByFrameAndCarriesPortsOver)
{
    ASSERT_TRUE(PADLoadScript(WritePadScript(kGoodScript).c_str()));
    PADSetAnalogMode(0);
    ASSERT_TRUE(PADInit());

    Pads frame0;
    // A port that no line of the frame names reads as no controller.
    EXPECT_EQ(frame0.port[0].err, PAD_ERR_NO_CONTROLLER);
    ExpectPort(frame0.port[1], PAD_BUTTON_A, 10, -20, 0, 5);
    EXPECT_EQ(frame0.port[2].err, PAD_ERR_NO_CONTROLLER);

    PADAdvanceFrame();
    // No line names frame 1, so frame 0's states still hold.
    ExpectPort(Pads().port[1], PAD_BUTTON_A, 10, -20, 0, 5); // unchanged frame carried over

    PADAdvanceFrame();
    Pads frame2;
    // 1808 is read as hexadecimal, 0x1808, like 200 below.
    ExpectPort(frame2.port[0], PAD_BUTTON_Y | PAD_BUTTON_START | PAD_BUTTON_UP, -127, 127, 3, 4); // -128 clamped
    EXPECT_EQ(frame2.port[1].err, PAD_ERR_NO_CONTROLLER);
    // A disconnected port also reads no buttons.
    EXPECT_EQ(frame2.port[1].button, 0);

    PADAdvanceFrame();
    PADAdvanceFrame();
    // Frame 4: port 1 keeps frame 3's line and port 0 still keeps frame 2's.
    ExpectPort(Pads().port[1], 0, 0, 0, 0, 0);
    ExpectPort(Pads().port[0], PAD_BUTTON_Y | PAD_BUTTON_START | PAD_BUTTON_UP, -127, 127, 3, 4);

    PADAdvanceFrame(); // the end frame: every controller is gone
    for (const PADStatus& pad : Pads().port)
        EXPECT_EQ(pad.err, PAD_ERR_NO_CONTROLLER);

    // Rewinds to frame 0 without loading again.
    PADInit(); // starts the script again
    ExpectPort(Pads().port[1], PAD_BUTTON_A, 10, -20, 0, 5);
}

TEST(PAD, ALivePortTakesThePlaceOfTheScriptUntilGivenBack)
{
    ASSERT_TRUE(StartPadScript("frame 0 port 0 buttons 0x0100 stick 1 2 cstick 3 4\nend 9\n"));
    // The fields run button, stickX, stickY, substickX, substickY, triggerLeft, triggerRight, err,
    // so this is START with the stick at -128, 20.
    const PADStatus live = {PAD_BUTTON_START, -128, 20, 0, 0, 0, 0, PAD_ERR_NONE};
    PADSetLivePort(0, &live);
    ExpectPort(Pads().port[0], PAD_BUTTON_START, -PAD_STICK_LIMIT, 20, 0, 0);
    // Only port 0 is live, so port 1 still follows the script, which never names it.
    EXPECT_EQ(Pads().port[1].err, PAD_ERR_NO_CONTROLLER);
    PADSetLivePort(0, nullptr);
    ExpectPort(Pads().port[0], PAD_BUTTON_A, 1, 2, 3, 4);
}

// The window gives a live reading every frame, the game reads the pads only in the frames that
// advance it: a reading it has not read is not lost to the next one. A tap shown in one frame only
// is read as down, then up; a stick pushed for one frame reads pushed, and a push the next
// reading changes reads as the new one.
TEST(PAD, ALiveReadingTheGameHasNotReadIsNotLost)
{
    ASSERT_TRUE(StartPadScript("frame 0 port 0 buttons 0 stick 0 0 cstick 0 0\nend 9\n"));
    const PADStatus rest = {0, 0, 0, 0, 0, 0, 0, PAD_ERR_NONE};
    const PADStatus tap = {PAD_BUTTON_A, -127, 0, 0, 5, 0, 0, PAD_ERR_NONE};
    const PADStatus moved = {PAD_BUTTON_B, 0, 127, 0, 0, 0, 0, PAD_ERR_NONE};
    PADSetLivePort(0, &tap);
    PADSetLivePort(0, &rest);
    // The tap was replaced by rest before any read, yet this read shows the tap. The read after it
    // shows rest.
    ExpectPort(Pads().port[0], PAD_BUTTON_A, -127, 0, 0, 5);
    PADSetLivePort(0, &rest);
    ExpectPort(Pads().port[0], 0, 0, 0, 0, 0);

    PADSetLivePort(0, &tap);
    PADSetLivePort(0, &moved);
    // Each stick is judged as a pair. Moved pushes the stick to 0, 127, so that push wins, but its
    // cstick rests at 0, 0, so the tap's unread 0, 5 is kept. The buttons of both readings are
    // down.
    ExpectPort(Pads().port[0], PAD_BUTTON_A | PAD_BUTTON_B, 0, 127, 0, 5);

    // Read at every frame, each reading is the game's as it was given.
    PADSetLivePort(0, &tap);
    ExpectPort(Pads().port[0], PAD_BUTTON_A, -127, 0, 0, 5);
    PADSetLivePort(0, &rest);
    ExpectPort(Pads().port[0], 0, 0, 0, 0, 0);
    PADSetLivePort(0, nullptr);
}

// Only ports with no error are clamped. Port 1 keeps its -128.
TEST(PAD, ClampLeavesPortsWithAnErrorAlone)
{
    PADStatus pads[PAD_MAX_CONTROLLERS] = {};
    pads[0] = {0, -128, -128, -128, -128, 0, 0, PAD_ERR_NONE};
    pads[1] = {0, -128, 0, 0, 0, 0, 0, PAD_ERR_NO_CONTROLLER};
    PADClamp(pads);
    EXPECT_EQ(pads[0].stickX, -127);
    EXPECT_EQ(pads[0].stickY, -127);
    EXPECT_EQ(pads[0].substickX, -127);
    EXPECT_EQ(pads[0].substickY, -127);
    EXPECT_EQ(pads[1].stickX, -128);
}

TEST(PAD, InitLoadsTheScriptNamedByTheEnvironment)
{
    testing::internal::CaptureStdout();
    EXPECT_FALSE(PADLoadScript("no such script"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("PAD script no such script: cannot be opened"),
              std::string::npos);
    // The script path is taken from the environment when PADInit runs; unsetting it right after
    // keeps later tests from loading it.
    setenv("VEK_PAD_SCRIPT", WritePadScript("frame 0 port 3 buttons 200 stick 1 2 cstick 3 4\nend 1\n").c_str(), 1);
    PADInit();
    unsetenv("VEK_PAD_SCRIPT");
    ExpectPort(Pads().port[3], PAD_BUTTON_B, 1, 2, 3, 4);
}

// A script's text and a fragment its refusal message must contain.
struct BadScript
{
    std::string text;
    const char* message;
};

// Prints only the message in test names and failures, since the text may hold a zero byte.
void PrintTo(const BadScript& script, std::ostream* out)
{
    *out << '"' << script.message << '"';
}

class PADBadScript : public testing::TestWithParam<BadScript>
{
};

TEST_P(PADBadScript, IsRefusedWithItsLineAndLeavesNoController)
{
    // A good script is loaded first, so the check below shows that a refused load clears it rather
    // than keeping the earlier one.
    ASSERT_TRUE(PADLoadScript(WritePadScript(kGoodScript).c_str()));
    PADInit();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(PADLoadScript(WritePadScript(GetParam().text).c_str()));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find(GetParam().message), std::string::npos) << output;
    PADInit();
    for (const PADStatus& pad : Pads().port)
        EXPECT_EQ(pad.err, PAD_ERR_NO_CONTROLLER);
}

// Lines are counted from 1. The end frame must come after every frame, and frames must not go
// backwards. The last text is built with its length, 11, so that the bytes after the zero byte
// stay in the string.
INSTANTIATE_TEST_SUITE_P(
    Table, PADBadScript,
    testing::Values(
        BadScript{"", ".pad: the end marker is missing"},
        BadScript{"frame 0 port 0 disconnected\n", "the end marker is missing"},
        BadScript{"jump 3\nend 1\n", "line 1: unknown statement 'jump'"},
        BadScript{"end 1\nframe 2 port 0 disconnected\n", "line 2: nothing may follow the end marker"},
        BadScript{"end 1\nend 2\n", "line 2: nothing may follow"},
        BadScript{"end\n", "line 1: end frame missing"},
        BadScript{"end 1 2\n", "line 1: unexpected '2'"},
        BadScript{"end -1\n", "end frame must be a whole number from 0 to 2147483647, not '-1'"},
        BadScript{"end 99999999999\n", "not '99999999999'"},
        BadScript{"frame 1 port 0 disconnected\nend 1\n", "line 2: the end frame 1 must come after frame 1"},
        BadScript{"frame x port 0 disconnected\nend 1\n", "frame number must be a whole number"},
        BadScript{"frame 0 pot 0 disconnected\nend 1\n", "'port' expected"},
        BadScript{"frame 0 port 4 disconnected\nend 1\n", "port must be a whole number from 0 to 3, not '4'"},
        BadScript{"frame 0 port 0\nend 1\n", "line 1: 'buttons' expected"},
        BadScript{"frame 0 port 0 disconnected now\nend 1\n", "unexpected 'now'"},
        BadScript{"frame 0 port 0 buttons 0x10 stick 0 0 cstick 0 0\nend 1\n", "unknown button bits 0x10"},
        BadScript{"frame 0 port 0 buttons 0x10000 stick 0 0 cstick 0 0\nend 1\n", "hexadecimal"},
        BadScript{"frame 0 port 0 buttons 0x stick 0 0 cstick 0 0\nend 1\n", "hexadecimal"},
        BadScript{"frame 0 port 0 buttons -1 stick 0 0 cstick 0 0\nend 1\n", "hexadecimal"},
        BadScript{"frame 0 port 0 buttons 0 stick 0 128 cstick 0 0\nend 1\n", "stick y must be a whole number from -128 to 127"},
        BadScript{"frame 0 port 0 buttons 0 stick 0 0 cstick - 0\nend 1\n", "cstick x must be"},
        BadScript{"frame 0 port 0 buttons 0 stick 0 0 cstick 0\nend 1\n", "cstick y missing"},
        BadScript{"frame 0 port 0 buttons 0 stick 0 0 cstick 0 0 1\nend 1\n", "unexpected '1'"},
        BadScript{"frame 2 port 0 disconnected\nframe 1 port 1 disconnected\nend 3\n", "line 2: frame 1 comes after frame 2"},
        BadScript{"frame 2 port 0 disconnected\nframe 2 port 0 disconnected\nend 3\n", "port 0 is given twice in frame 2"},
        BadScript{std::string("end 1\0junk\n", 11), "line 1: the line holds a zero byte"}));
