#pragma once
// The application's screen and log, which the platform start-up fills. The start-up hooks that the
// game calls (Specific_Initialise and the others) are declared with the game, in
// Common/core/Game.h.

#include "Common/base/LogStream.h"
#include "Common/base/Types.h"

namespace App
{
// The screen size in pixels, from the video mode.
extern s32 ScreenWidth;
extern s32 ScreenHeight;
extern LogStream MainLog;
}
