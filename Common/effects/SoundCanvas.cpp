#include "Common/effects/SoundCanvas.h"

#include "Common/effects/SoundDriver.h"

SoundCanvas* GpSoundCanvas = nullptr;

void SoundCanvas::BeginFrame(f32 fRollOff)
{
    if (GpSoundDriver)
        GpSoundDriver->SetRollOff(fRollOff);
}

void SoundCanvas::EndFrame()
{
    if (!GpSoundDriver)
        return;
    GpSoundDriver->BeginFrame();
    GpSoundDriver->EndFrame();
}
