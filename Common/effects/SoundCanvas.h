#pragma once
// The per-frame chooser of audible sounds: between BeginFrame and EndFrame the scene offers the
// sounds near the listener, and EndFrame starts, re-levels and stops platform sounds through the
// sound driver. For now no sound is offered: the frame sets the game's roll-off and brackets the
// driver's frame.

#include "Common/base/HeapObject.h"
#include "Common/base/Types.h"

class SoundCanvas : public HeapObject
{
public:
    // Starts the frame with the game's roll-off of sound over distance.
    void BeginFrame(f32 fRollOff);
    void EndFrame();
};

extern SoundCanvas* GpSoundCanvas;
