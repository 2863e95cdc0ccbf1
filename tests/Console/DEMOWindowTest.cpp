// The window's controls, fed keyboard events through SDL (which the window module shares with the
// test) under SDL's dummy video driver: a key pressed and let go between two frames still reaches
// the game as held in one reading.
#include <gtest/gtest.h>

#ifdef VEK_TEST_WINDOW

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "Console/DEMO.h"
#include "Console/DEMOWindow.h"
#include "Console/PAD.h"

namespace
{
void Key(Uint32 type, SDL_Scancode key)
{
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = key;
    event.key.keysym.sym = SDL_GetKeyFromScancode(key);
    SDL_PushEvent(&event);
}

// A key pressed and let go within one frame.
void Tap(SDL_Scancode key)
{
    Key(SDL_KEYDOWN, key);
    Key(SDL_KEYUP, key);
}

PADStatus Port0()
{
    PADStatus pads[PAD_MAX_CONTROLLERS];
    PADRead(pads);
    return pads[0];
}
}

// Z (A) and the left arrow tapped between two frames: the reading after the next frame has A down
// and the stick pushed left, the one after has neither. Tapped between two frames neither of
// which the game read in (a frame that does not advance the game reads no pads), the tap is read
// at the next read all the same.
TEST(DEMOWindow, AKeyTappedBetweenTwoFramesReachesTheGame)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const bool bOpen = DEMOOpenWindow();
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_TRUE(bOpen) << DEMOWindowError();
    PADInit();
    const std::vector<unsigned char> frame(DEMO_FB_WIDTH * DEMO_FB_HEIGHT * 3, 0);

    Tap(SDL_SCANCODE_Z);
    Tap(SDL_SCANCODE_LEFT);
    DEMOWindowPresent(frame.data());
    PADStatus pad = Port0();
    EXPECT_EQ(pad.button, PAD_BUTTON_A);
    EXPECT_EQ(pad.stickX, -PAD_STICK_LIMIT);
    DEMOWindowPresent(frame.data());
    pad = Port0();
    EXPECT_EQ(pad.button, 0);
    EXPECT_EQ(pad.stickX, 0);

    Tap(SDL_SCANCODE_V);
    DEMOWindowPresent(frame.data());
    DEMOWindowPresent(frame.data());
    EXPECT_EQ(Port0().button, PAD_BUTTON_Y);
    DEMOWindowPresent(frame.data());
    EXPECT_EQ(Port0().button, 0);
    DEMOCloseWindow();
}

#endif
