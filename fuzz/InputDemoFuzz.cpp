// Arbitrary bytes as an input demo "DEMO": the records are read, then played through to the end
// as the game plays them, onto a device that reads nothing itself.

#include "Common/base/ArchiveVersions.h"
#include "Common/input/InputDemo.h"
#include "Common/input/InputDevice.h"
#include "Common/input/InputManager.h"
#include "fuzz/FuzzInput.h"

namespace
{
struct FuzzDevice : InputDevice
{
    bool IsValid() const override { return true; }
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size, 0, ArchiveMagic("DEMO"), DemoVersions);
    if (!input.m_bOpen)
        return 0;
    InputDemo* demo = new InputDemo("fuzz.dem", true);
    demo->Serialize(input.m_Archive);
    if (!input.m_Archive.Close())
    {
        delete demo;
        return 0;
    }
    InputManager::RegisterPhysicalDevice(new FuzzDevice);
    InputManager::ActivatePhysicalDevice();
    InputManager::sm_pDemo = demo;
    // Each step consumes at least one record, so the records bound the steps.
    f32 time = 0.0f;
    for (size_t step = 0; step <= size && InputManager::sm_pDemo; ++step)
    {
        f32 dt = 0.0f;
        InputManager::Animate(time, dt, false);
        time += dt;
    }
    InputManager::EndDemo();
    InputManager::DestroyPhysicalDevice();
    InputManager::sm_pCurrentDevice = nullptr;
    return 0;
}
