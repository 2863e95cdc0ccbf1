#pragma once
// Stand-in for the console's controller library: four controller ports, read and clamped once
// per poll. There is no hardware here: the ports play a pad script (a text file, format below)
// that gives each port's state per presented frame, so runs are reproducible.
//
// Pad script format: one statement a line; '#' starts a comment that runs to the line's end;
// blank lines are ignored; tokens are separated by spaces or tabs.
//
//   frame <n> port <p> buttons <hex> stick <x> <y> cstick <x> <y>
//       From presented frame n on, controller port p (0-3) holds the buttons (hexadecimal,
//       optional 0x, only the PAD_BUTTON_* bits below), the main stick and the second ("C")
//       stick at x, y (decimal, -128 to 127; up and right are positive).
//   frame <n> port <p> disconnected
//       From frame n on, port p has no controller.
//   end <n>
//       The last statement: from frame n on, every port has no controller.
//
// Frame numbers count the frames presented since PADInit (the first frame is 0) and must not
// decrease from one line to the next; a port may appear once per frame, and the end frame lies
// after every frame line. A port keeps its state until a later line changes it, and a port that
// no line has named yet has no controller. Triggers read 0. A file that breaks any rule is
// refused whole, with a message naming the file and the line.

#include <cstdint>

constexpr int PAD_MAX_CONTROLLERS = 4;

// Bits of PADStatus::button.
enum : std::uint16_t
{
    PAD_BUTTON_LEFT = 0x0001,
    PAD_BUTTON_RIGHT = 0x0002,
    PAD_BUTTON_DOWN = 0x0004,
    PAD_BUTTON_UP = 0x0008,
    PAD_BUTTON_A = 0x0100,
    PAD_BUTTON_B = 0x0200,
    PAD_BUTTON_X = 0x0400,
    PAD_BUTTON_Y = 0x0800,
    PAD_BUTTON_START = 0x1000,
};

// Values of PADStatus::err.
enum : std::int8_t
{
    PAD_ERR_NONE = 0,
    PAD_ERR_NO_CONTROLLER = -1,
};

// PADClamp keeps each stick component within +-PAD_STICK_LIMIT.
constexpr int PAD_STICK_LIMIT = 127;

// One port's reading. A port with an error reads all zero apart from err.
struct PADStatus
{
    std::uint16_t button;
    std::int8_t stickX;
    std::int8_t stickY;
    std::int8_t substickX;
    std::int8_t substickY;
    std::uint8_t triggerLeft;
    std::uint8_t triggerRight;
    std::int8_t err;
};

// Starts the pads at frame 0 of the loaded script. When no script is loaded and the environment
// variable VEK_PAD_SCRIPT names one, that script is loaded first. Returns true.
bool PADInit();
// Selects how the analog values are packed; the stand-in packs every mode alike, so this has no
// effect here.
void PADSetAnalogMode(std::uint32_t mode);
// Fills status[0..3] with the ports' states at the current frame (no controller before PADInit).
void PADRead(PADStatus status[PAD_MAX_CONTROLLERS]);
// Limits the sticks of the ports without error to +-PAD_STICK_LIMIT.
void PADClamp(PADStatus status[PAD_MAX_CONTROLLERS]);

// Loads a pad script in place of the current one and starts it at frame 0. A refused file is
// reported through OSReport; the pads then have no script and read "no controller".
bool PADLoadScript(const char* path);
// Moves the script on by one presented frame; the frame end calls it once per presented frame.
void PADAdvanceFrame();
// Plays a port from a live controller in place of the script (the demo layer's window plays
// port 0 from the keyboard and a gamepad, once a frame); null gives the port back to the script.
// A reading given before the last one was read does not lose it: a button down in the unread one
// stays down, and a stick it pushed stays pushed where the new one is at rest, until PADRead, so
// that a tap between two reads of the game still reaches it.
void PADSetLivePort(int port, const PADStatus* status);
