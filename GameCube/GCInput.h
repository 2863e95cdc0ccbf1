#pragma once
// Starts and ends controller input: the console's pad device, registered with the InputManager.

class GCInput
{
public:
    // Creates the pad device, starts the pads in analog mode 0, and makes the device current.
    // False when the device already exists or cannot be made.
    static bool Initialise();
    // Destroys the pad device.
    static void Shutdown();

private:
    static bool sm_bCreated;
};
