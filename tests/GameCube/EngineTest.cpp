/*
 * Checks the engine's start in two phases and its stop: the phase before the window makes the file
 * system, and the phase after it makes the sound driver, the sound canvas, the resource worker
 * thread and one resource tree for each class ID below. Uninitialise takes all of these down
 * again. The other tests check that dialog reports reach the hook installed before the engine,
 * that a start fails when the heap has no room for the canvas, and that samples can only be made
 * once a sound driver exists.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/base/FileIO.h"
#include "Common/base/Memory.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"
#include "Common/effects/SoundCanvas.h"
#include "Common/effects/SoundDriver.h"
#include "Console/OS.h"
#include "GameCube/Engine.h"
#include "GameCube/GCSoundDriver.h"
#include "Common/effects/Sample.h"
#include "tests/Common/resource/ResourceTestSupport.h"

TEST(Engine, StartsAndStopsInOrder)
{
    ASSERT_TRUE(Engine::Initialise_PreCreateWindow());
    EXPECT_NE(FileIO::pFileSystem, nullptr);
    ASSERT_TRUE(Engine::Initialise_PostCreateWindow());
    EXPECT_NE(GpSoundDriver, nullptr);
    EXPECT_NE(GpSoundCanvas, nullptr);
    EXPECT_NE(G_ResourceDirectory.GetWorkerThread(), nullptr);
    // Each tree's class ID and a folder its prefix must contain; two IDs share the materials
    // folder.
    const struct
    {
        u32 classID;
        const char* folder;
    } trees[] = {{8006, "Graphics\\Entities\\Projects\\Animations"}, {8005, "Graphics\\Entities\\Projects\\Meshes"},
                 {8002, "Graphics\\Textures\\GC"}, {8003, "Graphics\\Materials"}, {8012, "Graphics\\Materials"},
                 {8001, "Sounds"}, {8016, "SoundMaterials"}, {8008, "Graphics\\Particles"}, {8015, "ScriptSource"},
                 {8014, "AI\\Brains"}};
    for (const auto& tree : trees)
    {
        const ResourceTree* made = G_ResourceDirectory.GetResourceTree(tree.classID);
        ASSERT_NE(made, nullptr) << tree.classID;
        // A substring match, so the prefix may carry a root or separators around the folder.
        EXPECT_NE(std::string(made->m_acPrefix).find(tree.folder), std::string::npos) << made->m_acPrefix;
    }
    // The texture tree is the one checked for its extension.
    EXPECT_STREQ(G_ResourceDirectory.GetResourceTree(8002)->m_acExtension, "s3t");
    Engine::Uninitialise();
    EXPECT_EQ(G_ResourceDirectory.GetResourceTree(8002), nullptr);
    EXPECT_EQ(GpSoundCanvas, nullptr);
    EXPECT_EQ(GpSoundDriver, nullptr);
    EXPECT_EQ(FileIO::pFileSystem, nullptr);
}

// While the engine runs, reports are logged (the program's runs show the lines) and still reach
// the hook installed before it, a test's recorder; the engine's stop puts that hook back.
TEST(Engine, DialogReportsStillReachTheHookBeforeIt)
{
    DialogRecorder dialogs;
    // SetDialogHook returns the hook it replaces, so setting null and putting the result straight
    // back reads the current hook without changing it.
    const DialogHook before = SetDialogHook(nullptr);
    SetDialogHook(before);
    ASSERT_TRUE(Engine::Initialise_PreCreateWindow());
    ErrorDialog("while running", __FILE__, __LINE__);
    EXPECT_TRUE(dialogs.Saw("while running"));
    Engine::Uninitialise();
    const DialogHook after = SetDialogHook(nullptr);
    SetDialogHook(after);
    EXPECT_EQ(after, before);
}

TEST(Engine, WithoutASoundCanvasTheStartFails)
{
    ASSERT_TRUE(Engine::Initialise_PreCreateWindow());
    // Room for the sound driver (the engine heap adds a 32-byte header) and nothing more.
    OSSetHeapLimit(OSGetHeapUsed() + sizeof(GCSoundDriver) + 32);
    const bool started = Engine::Initialise_PostCreateWindow();
    // Reset at once, before any expectation, so nothing after the start is held to the limit.
    OSSetHeapLimit(0);
    EXPECT_FALSE(started);
    // The driver was made before the canvas ran out of room, and it stays until Uninitialise.
    EXPECT_NE(GpSoundDriver, nullptr);
    EXPECT_EQ(GpSoundCanvas, nullptr);
    Engine::Uninitialise(); // frees what was made
    EXPECT_EQ(GpSoundDriver, nullptr);
}

TEST_F(ResourceTest, SamplesAreMadeByTheSoundDriver)
{
    ResourceTree* samples = G_ResourceDirectory.NewResourceTree(8001, "Sounds", 0x418);
    EXPECT_TRUE(samples->Add("boom.wav").IsNull()); // no driver, no sample
    // Installed directly, without starting the engine, so only the sample tree depends on it.
    GpSoundDriver = CreateGCSoundDriver();
    EXPECT_TRUE(samples->NewDynamic("boom")->IsA(CLASSOF(Sample)));
    EXPECT_TRUE(samples->Add("boom.wav")->IsA(CLASSOF(Sample))) << "the sample tree holds the samples stages name";
    delete GpSoundDriver;
    // Nulled as well as deleted so that later tests see no driver.
    GpSoundDriver = nullptr;
}
