// The window of a build without SDL2: there is none.

#include "Console/DEMOWindow.h"

bool DEMOWindowBuilt()
{
    return false;
}

bool DEMOOpenWindow()
{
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
