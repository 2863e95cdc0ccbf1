// The window of a build without SDL2: there is none.

#include "Console/DEMOWindow.h"

#include "Console/OS.h"

bool DEMOWindowBuilt()
{
    return false;
}

bool DEMOOpenWindow()
{
    OSReport("DEMO: this build has no window: SDL2 was not found when it was built\n");
    return false;
}

bool DEMOWindowClosed()
{
    return false;
}

void DEMOWindowPresent(const unsigned char*)
{
}

void DEMOCloseWindow()
{
}
