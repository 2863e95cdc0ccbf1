#pragma once
// The input hub: owns the registered hardware device, knows the device that is read, runs the
// input recorder/player, and copies the device into actors' input states. Static members only.

#include "Common/base/Types.h"

class InputDemo;
class InputDevice;
class InputState;

class InputManager
{
public:
    static constexpr int kButtonMapEntries = 31;

    // The game's settings that the devices read.
    struct Settings
    {
        u32 aCommandMappingBitmap[kButtonMapEntries]; // command bits of each command
        s32 buttonMap[kButtonMapEntries];             // command of each raw button bit
        f32 fDeadZone;                                // main-stick magnitude that still reads as rest
        f32 fInputDampTime;                           // stick filter time in seconds
        bool bCircularController;                     // stick gate taken as a circle
    };

    // Takes the game's command-mapping table and the player's button map (31 entries each).
    // Refused, with a report, when a button-map entry names no command.
    static bool SetButtonMapping(const u32* aCommandMappingBitmap, const s32* buttonMap);
    // Takes the stick preferences. A dead zone outside 0 <= fDeadZone < 1 is refused with a report
    // (false; the one before stays); the other two are taken all the same.
    static bool SetStickPreferences(f32 fDeadZone, f32 fInputDampTime, bool bCircularController);
    // Until the game sets them: identity maps, dead zone 0.2, damping 0.1 s, no circular gate.
    static const Settings& GetSettings();

    // Takes ownership of a hardware device (null is ignored), deleting the one before.
    static void RegisterPhysicalDevice(InputDevice* device);
    static void ActivatePhysicalDevice();
    static void DestroyPhysicalDevice();

    // Clears the current device: sticks, filters, buttons and history.
    static void Reset();
    // Reset for a change of the active scene, marked in a recording.
    static void NewScene();
    // One input step: the recorder/player step for dt (a playback supplies dt; -1 once it has
    // ended), then, for a dt not negative, a reading of the current device at time + dt.
    static void Animate(f32 time, f32& dt, bool poll);
    // Copies the current device's stick, command bits and new button events into an actor's state.
    static void ReadState(InputState& state);
    // Deletes the recorder/player without storing anything.
    static void EndDemo();

    static InputDevice* sm_pCurrentDevice;
    static InputDevice* sm_pPhysicalDevice;
    static InputDemo* sm_pDemo;
    static u32 sm_dwDemoQuit; // command bits that end a playback

private:
    static Settings sm_Settings;
};
