/*
 * Keeps the input hub's static state: the settings that devices read, the registered hardware
 * device, the device being read, and the recorder/player. RegisterPhysicalDevice takes a device
 * and ActivatePhysicalDevice makes it current. Each step, Animate lets the demo supply or record
 * dt and then has the current device read itself. ReadState copies that device into an actor's
 * InputState. DestroyPhysicalDevice clears the current pointer when it is the same device, so no
 * reading goes to a deleted one.
 */
#include "Common/input/InputManager.h"

#include <cfloat>

#include "Common/base/Diagnostics.h"
#include "Common/input/InputDemo.h"
#include "Common/input/InputDevice.h"
#include "Common/input/InputState.h"

namespace
{
// Identity defaults: raw bit i names command i, and command i is the single bit 1 << i.
constexpr InputManager::Settings DefaultSettings()
{
    InputManager::Settings settings = {};
    for (int i = 0; i < InputManager::kButtonMapEntries; ++i)
    {
        // i stops at 30, so the shift never reaches bit 31.
        settings.aCommandMappingBitmap[i] = 1u << i;
        settings.buttonMap[i] = i;
    }
    settings.fDeadZone = 0.2f;
    settings.fInputDampTime = 0.1f;
    settings.bCircularController = false;
    return settings;
}
}

InputDevice* InputManager::sm_pCurrentDevice = nullptr;
InputDevice* InputManager::sm_pPhysicalDevice = nullptr;
InputDemo* InputManager::sm_pDemo = nullptr;
u32 InputManager::sm_dwDemoQuit = 0;
// Filled during static initialisation, so GetSettings gives usable maps before SetButtonMapping is
// ever called.
InputManager::Settings InputManager::sm_Settings = DefaultSettings();

bool InputManager::SetButtonMapping(const u32* aCommandMappingBitmap, const s32* buttonMap)
{
    // Every entry is checked before any is copied, so a bad entry leaves both tables as they were
    // rather than half replaced.
    for (int i = 0; i < kButtonMapEntries; ++i)
        if (!VEK_ASSERT(buttonMap[i] >= 0 && buttonMap[i] < kButtonMapEntries))
            return false;
    for (int i = 0; i < kButtonMapEntries; ++i)
    {
        // Both arrays are read for all 31 entries, so callers must pass at least that many.
        sm_Settings.aCommandMappingBitmap[i] = aCommandMappingBitmap[i];
        sm_Settings.buttonMap[i] = buttonMap[i];
    }
    return true;
}

bool InputManager::SetStickPreferences(f32 fDeadZone, f32 fInputDampTime, bool bCircularController)
{
    sm_Settings.fInputDampTime = fInputDampTime;
    sm_Settings.bCircularController = bCircularController;
    if (!VEK_ASSERT(fDeadZone >= 0.0f && fDeadZone < 1.0f))
        return false;
    sm_Settings.fDeadZone = fDeadZone;
    return true;
}

const InputManager::Settings& InputManager::GetSettings()
{
    return sm_Settings;
}

void InputManager::RegisterPhysicalDevice(InputDevice* device)
{
    if (!device)
        return;
    // The previous device is deleted first, and the current pointer is cleared if it was that
    // device. The new device is not current until ActivatePhysicalDevice.
    DestroyPhysicalDevice();
    sm_pPhysicalDevice = device;
}

void InputManager::ActivatePhysicalDevice()
{
    // With no registered device, the current device stays whatever it was.
    if (sm_pPhysicalDevice)
        sm_pCurrentDevice = sm_pPhysicalDevice;
}

void InputManager::DestroyPhysicalDevice()
{
    // Cleared before the delete, so sm_pCurrentDevice never points at freed memory; a different
    // current device is left alone.
    if (sm_pCurrentDevice == sm_pPhysicalDevice)
        sm_pCurrentDevice = nullptr;
    delete sm_pPhysicalDevice;
    sm_pPhysicalDevice = nullptr;
}

void InputManager::Reset()
{
    if (sm_pCurrentDevice)
        sm_pCurrentDevice->Reset();
}

void InputManager::NewScene()
{
    // A scene change with no device is reported and ignored, and nothing is marked in a recording.
    if (!VEK_ASSERT(sm_pCurrentDevice))
        return;
    Reset();
    // During playback nothing is marked; only a recording gets the scene mark.
    if (sm_pDemo && !sm_pDemo->IsPlaying())
        sm_pDemo->RecordNewScene();
}

void InputManager::Animate(f32 time, f32& dt, bool poll)
{
    // dt is in/out. In playback the demo's stored frame time replaces the caller's, and while
    // recording a dt that is not negative is stored. A negative dt while recording finishes the
    // recording.
    if (sm_pDemo)
    {
        if (sm_pDemo->IsPlaying())
            dt = sm_pDemo->PlayFrameTime(sm_pCurrentDevice);
        else if (dt >= 0.0f)
            sm_pDemo->RecordFrameTime(dt);
        else
            sm_pDemo->Finish();
        // An ended playback and a finished recording both end here: the demo is deleted and dt
        // stays negative for the caller.
        if (dt < 0.0f)
            EndDemo();
    }
    // The device reads at the end of the step: for time 10.0 and dt 0.016 it reads at 10.016.
    if (dt >= 0.0f && sm_pCurrentDevice)
        sm_pCurrentDevice->ReadInput(time + dt, dt, poll);
}

void InputManager::ReadState(InputState& state)
{
    // With no current device the state is left untouched and keeps its last values.
    const InputDevice* device = sm_pCurrentDevice;
    if (!device)
        return;
    state.m_fAngle = device->m_Axis[InputDevice::AXIS_MAIN].m_vPolar.x;
    state.m_fMagnitude = device->m_Axis[InputDevice::AXIS_MAIN].m_vPolar.y;
    state.m_Down = device->m_commandButtons;
    state.m_Changes = device->m_commandChanges;

    History& history = state.m_History;
    // The state's history is first trimmed by its own time, and its newest event time becomes the
    // watermark.
    history.Flush();
    const int count = history.m_aHistory.Count();
    // -FLT_MAX makes every device event new when the state's history is empty.
    const f32 last = count ? history.m_aHistory[count - 1].m_fTime : -FLT_MAX;
    const History& source = device->m_ButtonHistory;
    for (int i = 0; i < source.m_aHistory.Count(); ++i)
    {
        const History::Event& event = source.m_aHistory[i];
        // Only events strictly later than the newest copied one are appended, so a second call in
        // the same step adds nothing twice. For example, with the state's last event at 4.5 and
        // device events at 4.2, 4.5 and 4.6, only 4.6 is copied.
        if (event.m_fTime > last)
            history.Append(event.m_fTime, event.m_nEvent, event.m_Flags.m_dwFlags);
    }
    // The state's history takes the device's time, so its next Flush and window tests measure from
    // the device's clock.
    history.m_fTime = source.m_fTime;
}

void InputManager::EndDemo()
{
    delete sm_pDemo;
    sm_pDemo = nullptr;
}
