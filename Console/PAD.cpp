#include "Console/PAD.h"

#include <cstdlib>

#include "Console/PADScript.h"

namespace
{
PADScript s_script;
bool s_bInitialised = false;
bool s_abLive[PAD_MAX_CONTROLLERS] = {};
PADStatus s_aLive[PAD_MAX_CONTROLLERS];
// The live reading has not been read yet (the game reads the pads only in frames that advance it).
bool s_abUnread[PAD_MAX_CONTROLLERS] = {};

std::int8_t ClampStick(std::int8_t value)
{
    return std::int8_t(value < -PAD_STICK_LIMIT ? -PAD_STICK_LIMIT : value);
}

// A stick at rest in the newer reading takes the older one's push.
void KeepPush(std::int8_t& x, std::int8_t& y, std::int8_t olderX, std::int8_t olderY)
{
    if (x == 0 && y == 0)
    {
        x = olderX;
        y = olderY;
    }
}

// What an unread reading held is not lost to a newer one: its buttons stay down and its sticks'
// pushes stay where the newer reading has them at rest, until the game reads the port.
PADStatus Unlost(PADStatus newer, const PADStatus& older)
{
    newer.button = std::uint16_t(newer.button | older.button);
    KeepPush(newer.stickX, newer.stickY, older.stickX, older.stickY);
    KeepPush(newer.substickX, newer.substickY, older.substickX, older.substickY);
    return newer;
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
    {
        status[port] = !s_bInitialised ? noController : s_abLive[port] ? s_aLive[port] : s_script.Port(port);
        s_abUnread[port] = false;
    }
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
    if (status)
        s_aLive[port] = s_abLive[port] && s_abUnread[port] ? Unlost(*status, s_aLive[port]) : *status;
    s_abLive[port] = status != nullptr;
    s_abUnread[port] = status != nullptr;
}
