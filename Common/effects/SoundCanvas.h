#pragma once
// The per-frame chooser of audible sounds: between BeginFrame and EndFrame the scene offers the
// sounds near the listener, and EndFrame starts, re-levels and stops platform sounds through the
// sound driver. For now no sound is offered: the frame sets the game's roll-off and brackets the
// driver's frame.

#include "Common/core/HeapObject.h"

class SoundCanvas : public HeapObject
{
public:
    void BeginFrame();
    void EndFrame();
};

extern SoundCanvas* GpSoundCanvas;
