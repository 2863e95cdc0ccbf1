#include "GameCube/Engine.h"

#include "Common/core/CompressedNormal.h"
#include "Common/core/FileIO.h"
#include "Common/core/Timer.h"
#include "Common/effects/SoundCanvas.h"
#include "Common/effects/SoundDriver.h"
#include "GameCube/GCFileSystem.h"
#include "GameCube/GCSoundDriver.h"

bool Engine::Initialise_PreCreateWindow()
{
    if (FS_FAILED(FileIO::Init(CreateGCFileSystem())))
        return false;
    Timer::Initialise();
    CompressedNormal::Initialise();
    return true;
}

bool Engine::Initialise_PostCreateWindow()
{
    GpSoundDriver = CreateGCSoundDriver();
    if (!GpSoundDriver)
        return false;
    GpSoundDriver->Initialise();
    GpSoundDriver->BeginFrame();
    GpSoundDriver->SetWorldUnit(0.01f);
    GpSoundDriver->SetDopplerEffect(0.25f);
    GpSoundDriver->SetRollOff(1.0f);
    GpSoundDriver->EndFrame();
    GpSoundCanvas = new SoundCanvas;
    if (!GpSoundCanvas)
        return false;
    return true;
}

void Engine::Uninitialise()
{
    delete GpSoundCanvas;
    GpSoundCanvas = nullptr;
    delete GpSoundDriver;
    GpSoundDriver = nullptr;
    FileIO::Cleanup();
}
