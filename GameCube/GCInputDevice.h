#pragma once
// The console's controller as the engine's input device: the first connected of the four ports,
// its buttons as raw bits and its two sticks scaled to [-1, 1].

#include "Common/input/InputDevice.h"

class GCInputDevice : public InputDevice
{
public:
    // Stick bytes per unit of deflection.
    static constexpr f32 kStickScale = 70.0f;

    ~GCInputDevice() override = default;

    void EndFrame() override;
    bool IsValid() const override;
    // Reads and clamps every port and takes the first without error; with none connected the
    // device keeps its previous buttons and sticks.
    void PollDevice(f32 time) override;
};
