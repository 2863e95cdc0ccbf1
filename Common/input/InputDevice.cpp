/*
 * Turns one device's raw readings into the per-frame input state. ReadInput flushes the button
 * history, polls the hardware and lets an input demo record or replace the raw reading. It then
 * derives the changed bits and history events and smooths each stick. Finally it converts the
 * smoothed sticks to polar form, applies the main stick's dead zone and maps raw buttons to
 * command bits. The base device has no hardware, and its polling leaves it at rest.
 */
#include "Common/input/InputDevice.h"

#include <cmath>

#include "Common/input/InputDemo.h"
#include "Common/input/InputManager.h"

namespace
{
constexpr f32 kTwoPi = 6.2831855f;
constexpr int kMappedButtons = 30;  // raw bits 0-29 go through the button map
constexpr int kHistoryButtons = 23; // raw bits 0-22 give history events

f32 Clamp(f32 value, f32 low, f32 high)
{
    return value < low ? low : (value > high ? high : value);
}
}

InputDevice::InputDevice() : Flags(0), m_ButtonHistory(3.0f)
{
    Reset();
}

void InputDevice::EndFrame()
{
}

void InputDevice::DebugRawRead(Vector2&)
{
}

bool InputDevice::ForceCircular()
{
    return false;
}

bool InputDevice::FillOwnHistory() const
{
    return false;
}

void InputDevice::PollDevice(f32)
{
    Reset();
}

void InputDevice::Reset()
{
    for (FilteredAxis& axis : m_Axis)
    {
        axis.m_vAxis = Vector3::Zero;
        axis.m_vPolar = Vector2::Zero;
        axis.Clear();
    }
    // At rest the stick counts as released.
    m_Buttons.m_dwFlags = INPUT_DEAD_STICK;
    m_Changes.m_dwFlags = 0;
    m_commandButtons.m_dwFlags = INPUT_DEAD_STICK;
    m_commandChanges.m_dwFlags = 0;
    m_ButtonHistory.Clear();
    m_ButtonHistory.m_fTime = 0.0f;
}

void InputDevice::SetAxis(int axis, const Vector3& v)
{
    // Each component is clamped to [-1, 1]; demo playback also sets axes through here.
    m_Axis[axis].m_vAxis = Vector3(Clamp(v.x, -1.0f, 1.0f), Clamp(v.y, -1.0f, 1.0f), Clamp(v.z, -1.0f, 1.0f));
}

u32 InputDevice::MapButtons(u32 raw)
{
    const InputManager::Settings& settings = InputManager::GetSettings();
    u32 command = 0;
    for (int i = 0; i < kMappedButtons; ++i)
        if (raw & (1u << i))
            command |= settings.aCommandMappingBitmap[settings.buttonMap[i]];
    return command | (raw & INPUT_DEAD_STICK);
}

void InputDevice::CalcPolar(f32 x, f32 y, f32& angle, f32& magnitude, bool)
{
    if (x == 0.0f && y == 0.0f)
    {
        angle = 0.0f;
        magnitude = 0.0f;
        return;
    }
    // The angle is in turns: x = 1, y = 0 gives 0.25; y = -1 gives 0.5; x = -1 gives 0.75.
    angle = 0.5f + std::atan2(-x, -y) / kTwoPi;
    magnitude = std::sqrt(x * x + y * y);
    // t: the distance to the nearest axis, in turns (0 to 0.125).
    f32 t = std::fmod(angle, 0.25f);
    if (t > 0.125f)
        t = 0.25f - t;
    // On an axis (t = 0) the factor is (2 - 1) * 1 = 1; on a diagonal (t = 0.125) it is 2 *
    // cos(45°) ≈ 1.414, so (0.5, 0.5) already reaches magnitude 1.
    magnitude = magnitude * (2.0f - std::tan(kTwoPi * (0.125f - t))) * std::cos(kTwoPi * t);
    angle = Clamp(angle, 0.0f, 1.0f);
    magnitude = Clamp(magnitude, 0.0f, 1.0f);
}

void InputDevice::ReadInput(f32 time, f32 dt, bool poll)
{
    m_ButtonHistory.Flush();
    m_ButtonHistory.m_fTime = time;
    // A frozen device keeps its last reading unless a demo is recording or playing.
    if (InputManager::sm_pDemo || !TestFlags(INPUT_DEVICE_FROZEN))
    {
        const u32 previous = m_Buttons.m_dwFlags;
        if (poll)
            PollDevice(time);
        // Recording or playback comes after polling, so a played reading replaces the polled one
        // before changes are derived.
        RecordOrPlay();
        m_Changes.m_dwFlags = m_Buttons.m_dwFlags ^ previous;
        m_commandChanges.m_dwFlags = MapButtons(m_Changes.m_dwFlags);
        if (!FillOwnHistory())
            AppendButtonEvents(time);
        for (FilteredAxis& axis : m_Axis)
            axis.Filter(dt);
    }
    const bool circular = InputManager::GetSettings().bCircularController;
    for (FilteredAxis& axis : m_Axis)
        CalcPolar(axis.m_vFilteredAxis.x, axis.m_vFilteredAxis.y, axis.m_vPolar.x, axis.m_vPolar.y, circular);
    ApplyDeadZone();
    m_commandButtons.m_dwFlags = MapButtons(m_Buttons.m_dwFlags);
    m_commandChanges.m_dwFlags = MapButtons(m_Changes.m_dwFlags);
}

// While recording the reading is stored; while playing it is replaced by the recorded one,
// unless the live pad holds a quit command, which ends the playback and keeps the live reading.
void InputDevice::RecordOrPlay()
{
    InputDemo* demo = InputManager::sm_pDemo;
    if (!demo)
        return;
    if (!demo->IsPlaying())
    {
        demo->RecordAxesAndButtons(*this);
        return;
    }
    // The quit test uses the command bits mapped at the end of the previous reading from the live
    // pad.
    if (m_commandButtons.TestFlags(InputManager::sm_dwDemoQuit))
    {
        InputManager::EndDemo();
        return;
    }
    // Cleared so that a played reading with no axes record holds no buttons.
    m_Buttons.m_dwFlags = 0;
    m_commandButtons.m_dwFlags = 0;
    demo->PlayInput(*this);
}

void InputDevice::AppendButtonEvents(f32 time)
{
    for (int i = 0; i < kHistoryButtons; ++i)
    {
        const u32 bit = 1u << i;
        // Each changed raw bit among the low 23 becomes one event with its mapped command bits.
        if (m_Changes.TestFlags(bit))
            m_ButtonHistory.Append(time, MapButtons(bit),
                                   m_Buttons.TestFlags(bit) ? History::EVENT_PRESSED : History::EVENT_RELEASED);
    }
}

void InputDevice::ApplyDeadZone()
{
    const f32 deadZone = InputManager::GetSettings().fDeadZone;
    Vector2& polar = m_Axis[AXIS_MAIN].m_vPolar;
    // Only the main stick has a dead zone; it sets or clears the dead-stick bit before the buttons
    // are mapped.
    if (polar.y < deadZone)
    {
        polar = Vector2::Zero;
        m_Buttons.SetFlags(INPUT_DEAD_STICK);
    }
    else
    {
        // The rest of the range is rescaled to [0, 1]: with a dead zone of 0.2, a magnitude of 0.6
        // becomes 0.5.
        polar.y = (polar.y - deadZone) / (1.0f - deadZone);
        m_Buttons.ClearFlags(INPUT_DEAD_STICK);
    }
}
