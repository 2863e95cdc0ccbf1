#include <gtest/gtest.h>

#include "Common/core/FileIO.h"
#include "Common/core/Memory.h"
#include "Common/effects/SoundCanvas.h"
#include "Common/effects/SoundDriver.h"
#include "Console/OS.h"
#include "GameCube/Engine.h"
#include "GameCube/GCSoundDriver.h"

TEST(Engine, StartsAndStopsInOrder)
{
    ASSERT_TRUE(Engine::Initialise_PreCreateWindow());
    EXPECT_NE(FileIO::pFileSystem, nullptr);
    ASSERT_TRUE(Engine::Initialise_PostCreateWindow());
    EXPECT_NE(GpSoundDriver, nullptr);
    EXPECT_NE(GpSoundCanvas, nullptr);
    Engine::Uninitialise();
    EXPECT_EQ(GpSoundCanvas, nullptr);
    EXPECT_EQ(GpSoundDriver, nullptr);
    EXPECT_EQ(FileIO::pFileSystem, nullptr);
}

TEST(Engine, WithoutASoundCanvasTheStartFails)
{
    ASSERT_TRUE(Engine::Initialise_PreCreateWindow());
    // Room for the sound driver (the engine heap adds a 32-byte header) and nothing more.
    OSSetHeapLimit(OSGetHeapUsed() + sizeof(GCSoundDriver) + 32);
    const bool started = Engine::Initialise_PostCreateWindow();
    OSSetHeapLimit(0);
    EXPECT_FALSE(started);
    EXPECT_NE(GpSoundDriver, nullptr);
    EXPECT_EQ(GpSoundCanvas, nullptr);
    Engine::Uninitialise(); // frees what was made
    EXPECT_EQ(GpSoundDriver, nullptr);
}

TEST(GCSoundDriver, EveryOperationIsSilent)
{
    SoundDriver* driver = CreateGCSoundDriver();
    ASSERT_NE(driver, nullptr);
    driver->Initialise();
    driver->BeginFrame();
    driver->SetWorldUnit(0.01f);
    driver->SetDopplerEffect(0.25f);
    driver->SetRollOff(1.0f);
    driver->EndFrame();
    EXPECT_EQ(driver->CreateSound(nullptr), nullptr);
    EXPECT_EQ(driver->CalcAudibilityValue(nullptr), 0.0f);
    char stats[8] = "xxxxxxx";
    driver->ReportStats(stats);
    EXPECT_STREQ(stats, "");
    delete driver;
}
