#pragma once
// A scripted input device for the input tests, and a fixture that leaves the InputManager as the
// tests found it: no devices, no demo, the default settings.

#include <gtest/gtest.h>

#include "Common/input/InputDemo.h"
#include "Common/input/InputDevice.h"
#include "Common/input/InputManager.h"

// Reports the raw buttons and sticks it is given, and their command bits, as a pad does; the
// dead-stick bit is left to the device.
class ScriptedDevice : public InputDevice
{
public:
    bool IsValid() const override { return true; }
    void PollDevice(f32) override
    {
        m_Buttons.m_dwFlags = (m_Buttons.m_dwFlags & INPUT_DEAD_STICK) | m_dwRaw;
        m_commandButtons.m_dwFlags = MapButtons(m_Buttons.m_dwFlags);
        SetAxis(AXIS_MAIN, m_vStick);
        SetAxis(AXIS_SECOND, m_vSecond);
    }

    u32 m_dwRaw = 0;
    Vector3 m_vStick = Vector3::Zero;
    Vector3 m_vSecond = Vector3::Zero;
};

class InputTest : public testing::Test
{
protected:
    void TearDown() override
    {
        InputManager::EndDemo();
        InputManager::DestroyPhysicalDevice();
        InputManager::sm_pCurrentDevice = nullptr;
        InputManager::sm_dwDemoQuit = 0;
        u32 commands[InputManager::kButtonMapEntries];
        s32 map[InputManager::kButtonMapEntries];
        for (int i = 0; i < InputManager::kButtonMapEntries; ++i)
        {
            commands[i] = 1u << i;
            map[i] = i;
        }
        InputManager::SetButtonMapping(commands, map);
        InputManager::SetStickPreferences(0.2f, 0.1f, false);
    }

    // Registers and activates a scripted device owned by the InputManager.
    ScriptedDevice& UseScriptedDevice()
    {
        auto* device = new ScriptedDevice;
        InputManager::RegisterPhysicalDevice(device);
        InputManager::ActivatePhysicalDevice();
        return *device;
    }
};
