#include "Console/DEMO.h"

#include "Console/OS.h"

namespace
{
constexpr GXRenderModeObj kStandardMode{640, 480, 480};

GXRenderModeObj s_mode;
const GXRenderModeObj* s_current = nullptr;
}

void DEMOInit(const GXRenderModeObj* mode)
{
    s_mode = mode ? *mode : kStandardMode;
    s_current = &s_mode;
    OSGetTime(); // power-on: the real-time clock counts from here
}

const GXRenderModeObj* DEMOGetRenderModeObj()
{
    return s_current;
}
