/*
 * Polls all pad ports, takes the first one that reads without error, and copies its buttons into
 * the device's raw bit set through a fixed table. It then derives the command buttons from that
 * whole set and sets the two stick axes, each scaled by kStickScale.
 */
#include "GameCube/GCInputDevice.h"

#include "Console/PAD.h"

namespace
{
// Raw device bits of the pad's buttons. Y gives two bits; raw bits 0x2 and 0x20, the triggers
// and Z are not used.
struct ButtonBits
{
    u16 m_wPad;
    u32 m_dwRaw;
};

constexpr ButtonBits kButtonBits[] = {
    {PAD_BUTTON_B, 0x8},
    {PAD_BUTTON_Y, 0x10 | 0x40},
    {PAD_BUTTON_A, 0x4},
    {PAD_BUTTON_X, 0x1},
    {PAD_BUTTON_START, 0x80},
    {PAD_BUTTON_LEFT, 0x100},
    {PAD_BUTTON_RIGHT, 0x200},
    {PAD_BUTTON_UP, 0x400},
    {PAD_BUTTON_DOWN, 0x800},
};

Vector3 Stick(s8 x, s8 y)
{
    // A stick byte of 70 gives 1.0 and one of -35 gives -0.5; the third component is always zero.
    return Vector3(f32(x) / GCInputDevice::kStickScale, f32(y) / GCInputDevice::kStickScale, 0.0f);
}
}

void GCInputDevice::EndFrame()
{
}

bool GCInputDevice::IsValid() const
{
    return true;
}

void GCInputDevice::PollDevice(f32)
{
    PADStatus pads[PAD_MAX_CONTROLLERS];
    PADRead(pads);
    PADClamp(pads);
    const PADStatus* pad = nullptr;
    // The loop stops at the first error-free port, so a lower port wins when several pads are
    // connected.
    for (int port = 0; port < PAD_MAX_CONTROLLERS && !pad; ++port)
        if (pads[port].err == PAD_ERR_NONE)
            pad = &pads[port];
    if (!pad)
        return;

    for (const ButtonBits& bits : kButtonBits)
    {
        if (pad->button & bits.m_wPad)
            m_Buttons.SetFlags(bits.m_dwRaw);
        else
            m_Buttons.ClearFlags(bits.m_dwRaw);
    }
    // The command buttons are recomputed only after every table entry has been set or cleared, so
    // they reflect this poll's buttons.
    m_commandButtons.m_dwFlags = MapButtons(m_Buttons.m_dwFlags);
    SetAxis(AXIS_MAIN, Stick(pad->stickX, pad->stickY));
    SetAxis(AXIS_SECOND, Stick(pad->substickX, pad->substickY));
}
