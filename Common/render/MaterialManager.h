#pragma once
// The material animation clock: the scene advances it once per animation step, and every loaded
// material moves its scrolling and rotating texture coordinates by the step.

#include "Common/base/Types.h"

class MaterialManager
{
public:
    // Nothing to set up or tear down; called by the scene system's start and end.
    static void Init() {}
    static void Terminate() {}

    // Records the step, advances the clock and animates every loaded material.
    static void Animate(f32 dt);

    static f32 sm_fAnimationTime; // seconds since start
    static f32 sm_fAnimationStep; // the last step
};
