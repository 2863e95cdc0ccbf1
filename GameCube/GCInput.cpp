/*
 * Brings up the console's pads once and hands their device to the InputManager. The static flag
 * makes a second Initialise return false until Shutdown clears it.
 */
#include "GameCube/GCInput.h"

#include <new>

#include "Common/base/GeneralLog.h"
#include "Common/input/InputManager.h"
#include "Console/PAD.h"
#include "GameCube/GCInputDevice.h"

bool GCInput::sm_bCreated = false;

bool GCInput::Initialise()
{
    Common::M_Log << "GCInput::Initialise" << endl;
    if (sm_bCreated)
        return false;
    // The nothrow form turns a failed allocation into a false return instead of an exception.
    GCInputDevice* device = new (std::nothrow) GCInputDevice;
    if (!device)
        return false;
    PADSetAnalogMode(0);
    PADInit();
    InputManager::RegisterPhysicalDevice(device);
    InputManager::ActivatePhysicalDevice();
    sm_bCreated = true;
    return true;
}

void GCInput::Shutdown()
{
    Common::M_Log << "GCInput::Shutdown" << endl;
    InputManager::DestroyPhysicalDevice();
    sm_bCreated = false;
}
