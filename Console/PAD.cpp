#include "Console/PAD.h"

#include <cstdlib>

#include "Console/PADScript.h"

namespace
{
PADScript s_script;
bool s_bInitialised = false;
bool s_abLive[PAD_MAX_CONTROLLERS] = {};
PADStatus s_aLive[PAD_MAX_CONTROLLERS];

std::int8_t ClampStick(std::int8_t value)
{
    return std::int8_t(value < -PAD_STICK_LIMIT ? -PAD_STICK_LIMIT : value);
}
}

bool PADInit()
{
    const char* path = std::getenv("VEK_PAD_SCRIPT");
    if (!s_script.IsLoaded() && path && *path)
        s_script.Load(path);
    s_script.Rewind();
    s_bInitialised = true;
    return true;
}

void PADSetAnalogMode(std::uint32_t)
{
}

void PADRead(PADStatus status[PAD_MAX_CONTROLLERS])
{
    const PADStatus noController = {0, 0, 0, 0, 0, 0, 0, PAD_ERR_NO_CONTROLLER};
    for (int port = 0; port < PAD_MAX_CONTROLLERS; ++port)
        status[port] = !s_bInitialised ? noController : s_abLive[port] ? s_aLive[port] : s_script.Port(port);
}

void PADClamp(PADStatus status[PAD_MAX_CONTROLLERS])
{
    for (int port = 0; port < PAD_MAX_CONTROLLERS; ++port)
    {
        PADStatus& pad = status[port];
        if (pad.err != PAD_ERR_NONE)
            continue;
        pad.stickX = ClampStick(pad.stickX);
        pad.stickY = ClampStick(pad.stickY);
        pad.substickX = ClampStick(pad.substickX);
        pad.substickY = ClampStick(pad.substickY);
    }
}

bool PADLoadScript(const char* path)
{
    return s_script.Load(path);
}

void PADAdvanceFrame()
{
    s_script.AdvanceFrame();
}

void PADSetLivePort(int port, const PADStatus* status)
{
    if (port < 0 || port >= PAD_MAX_CONTROLLERS)
        return;
    s_abLive[port] = status != nullptr;
    if (status)
        s_aLive[port] = *status;
}
