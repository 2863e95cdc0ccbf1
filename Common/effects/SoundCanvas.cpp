#include "Common/effects/SoundCanvas.h"

#include "Common/core/Game.h"
#include "Common/effects/SoundDriver.h"

SoundCanvas* GpSoundCanvas = nullptr;

void SoundCanvas::BeginFrame()
{
    if (GpSoundDriver && GpGame)
        GpSoundDriver->SetRollOff(GpGame->Consts.fSoundRolloff);
}

void SoundCanvas::EndFrame()
{
    if (!GpSoundDriver)
        return;
    GpSoundDriver->BeginFrame();
    GpSoundDriver->EndFrame();
}
