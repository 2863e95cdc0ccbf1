/*
 * Brings the engine's shared services up in two calls, before and after the window is made, and
 * takes them down in Uninitialise. The file system and dialog log start first; the sound driver,
 * sound canvas and resource trees start later. Each start stops at the first failure and leaves
 * what it made for Uninitialise, which deletes and clears what exists.
 */
#include "GameCube/Engine.h"

#include "Common/math/CompressedNormal.h"
#include "Common/base/DataPaths.h"
#include "Common/base/FileIO.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"
#include "Common/base/Timer.h"
#include "Common/effects/SoundCanvas.h"
#include "Common/effects/SoundDriver.h"
#include "GameCube/DialogLog.h"
#include "GameCube/GCFileSystem.h"
#include "GameCube/GCSoundDriver.h"

namespace
{
// The typed resource trees, in the order they are made: class, folder and tree flags.
struct TreeSpec
{
    u32 m_dwClassID;
    const char* m_szFolder;
    u32 m_dwFlags;
};

// Each entry goes as it stands to NewResourceTree, and kTextureClass must name one of these
// classes.
constexpr TreeSpec kTrees[] = {
    {8006, DataPaths::szAnimationResourceRelativePath, 0x800}, // animations
    {8005, DataPaths::szMeshResourceRelativePath, 0x800},      // geometry models
    {8002, DataPaths::szTextureRelativePath, 0x418},           // textures
    {8003, DataPaths::szMaterialRelativePath, 0x28},           // materials
    {8012, DataPaths::szMaterialEffectRelativePath, 0x28},     // material effects
    {8001, DataPaths::szSoundRelativePath, 0x418},             // sound samples
    {8016, DataPaths::szSoundMaterialRelativePath, 0x8},       // sound materials
    {8008, DataPaths::szParticleRelativePath, 0x8},            // particle systems
    {8015, DataPaths::szScriptSourceRelativePath, 0x8},        // time bars
    {8014, DataPaths::szAIResourceBrainRelativePath, 0x28},    // AI brains
};
constexpr u32 kTextureClass = 8002;

bool MakeResourceTrees()
{
    // The first tree that cannot be made ends the loop; the trees made before it remain.
    for (const TreeSpec& tree : kTrees)
    {
        if (!G_ResourceDirectory.NewResourceTree(tree.m_dwClassID, tree.m_szFolder, tree.m_dwFlags))
            return false;
    }
    G_ResourceDirectory.GetResourceTree(kTextureClass)->SetExtension("s3t");
    return true;
}
}

bool Engine::Initialise_PreCreateWindow()
{
    // The file system comes first because the dialog log installed next writes through it.
    if (FS_FAILED(FileIO::Init(CreateGCFileSystem())))
        return false;
    DialogLog::Install();
    Timer::Initialise();
    CompressedNormal::Initialise();
    return true;
}

bool Engine::Initialise_PostCreateWindow()
{
    GpSoundDriver = CreateGCSoundDriver();
    if (!GpSoundDriver)
        return false;
    // The listener settings are made between the driver's BeginFrame and EndFrame.
    GpSoundDriver->Initialise();
    GpSoundDriver->BeginFrame();
    GpSoundDriver->SetWorldUnit(0.01f);
    GpSoundDriver->SetDopplerEffect(0.25f);
    GpSoundDriver->SetRollOff(1.0f);
    GpSoundDriver->EndFrame();
    GpSoundCanvas = new SoundCanvas;
    if (!GpSoundCanvas)
        return false;
    G_ResourceDirectory.Init();
    return MakeResourceTrees();
}

void Engine::Uninitialise()
{
    // The sounds the canvas still holds let their materials and samples go before the resource
    // system stops.
    delete GpSoundCanvas;
    GpSoundCanvas = nullptr;
    G_ResourceDirectory.Terminate();
    delete GpSoundDriver;
    GpSoundDriver = nullptr;
    // The dialog log is removed before the file system goes, so its repeat counts are still
    // written.
    DialogLog::Remove();
    FileIO::Cleanup();
}
