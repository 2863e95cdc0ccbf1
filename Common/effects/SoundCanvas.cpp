#include "Common/effects/SoundCanvas.h"

#include "Common/effects/SoundDriver.h"

SoundCanvas* GpSoundCanvas = nullptr;

void SoundCanvas::BeginFrame()
{
}

void SoundCanvas::EndFrame()
{
    if (!GpSoundDriver)
        return;
    GpSoundDriver->BeginFrame();
    GpSoundDriver->EndFrame();
}
