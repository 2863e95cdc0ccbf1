/*
 * Tests the DEMO frame loop on the GX host. DEMOBeforeRender leaves the 640 x 480 RGB frame buffer
 * alone. DEMODoneRender presents that buffer, writes it as a numbered PNG while an output folder
 * is set, clears colour and depth to the copy-clear values, and moves the clock, frame count and
 * pad script on by one frame. Saved images are read back and compared byte for byte with a copy of
 * the buffer taken before presenting, since presenting clears it. Tests that write images name
 * their files from the count read at their start, and turn the output off with
 * DEMOSetFrameOutput(nullptr) at their end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Console/DEMO.h"
#include "Console/GX/GX.h"
#include "Console/GX/GXHost.h"
#include "Console/OS.h"
#include "Console/PAD.h"
#include "tests/Console/PNGTestSupport.h"

namespace
{
namespace fs = std::filesystem;

// Reads a frame image back through libpng as 640 x 480 RGB rows (stored as 8-bit RGB without
// alpha).
std::vector<std::uint8_t> ReadPNG(const fs::path& path)
{
    PNGPicture picture;
    EXPECT_TRUE(ReadPNGPicture(path, picture)) << path;
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 480);
    return picture.rgb;
}

std::vector<std::uint8_t> FrameBuffer()
{
    // Copies the whole buffer, 640 * 480 * 3 = 921600 bytes at three per pixel, so later drawing
    // or clearing leaves the copy unchanged.
    return std::vector<std::uint8_t>(DEMOGetFrameBuffer(), DEMOGetFrameBuffer() + 640 * 480 * 3);
}
}

TEST(DEMOFrame, BeforeRenderLeavesTheFrameBufferAlone)
{
    GXHostReset();
    // Every byte is set to 0xAB so that any write by DEMOBeforeRender would show in the
    // comparison.
    std::memset(DEMOGetFrameBuffer(), 0xAB, 640 * 480 * 3);
    DEMOBeforeRender();
    EXPECT_EQ(FrameBuffer(), std::vector<std::uint8_t>(640 * 480 * 3, 0xAB));
}

TEST(DEMOFrame, DoneRenderPresentsThenClearsToTheCopyClearColourAndDepth)
{
    GXHostReset();
    ASSERT_TRUE(DEMOSetFrameOutput("cleared"));
    // Images are named from the frame count at presenting: a count of 42 gives frame00042.png.
    const std::uint32_t first = DEMOGetFrameCount();
    GXSetCopyClear({10, 20, 30, 255}, 0x00ABCD);
    // A marked pixel keeps the saved image apart from the cleared buffer it is compared against
    // later.
    DEMOGetFrameBuffer()[0] = 200;
    const std::vector<std::uint8_t> drawn = FrameBuffer();
    DEMODoneRender();
    ASSERT_TRUE(DEMOSetFrameOutput(nullptr));

    char name[32];
    std::snprintf(name, sizeof name, "frame%05u.png", unsigned(first));
    EXPECT_EQ(ReadPNG(fs::path("cleared") / name), drawn);
    // After presenting, every pixel's red and blue are the copy-clear colour's 10 and 30, and
    // every depth value is the clear depth 0x00ABCD.
    for (std::size_t i = 0; i < 640 * 480; ++i)
    {
        ASSERT_EQ(DEMOGetFrameBuffer()[i * 3], 10) << i;
        ASSERT_EQ(DEMOGetFrameBuffer()[i * 3 + 2], 30) << i;
        ASSERT_EQ(GXHostDepthBuffer()[i], 0x00ABCDu) << i;
    }
    EXPECT_EQ(GXHostGetCounters().m_nFrames, 1u);
}

// A small scene: a shaded triangle through the whole pipeline.
void DrawScene()
{
    // Each call starts from a reset host, so two calls meet the same state and the determinism
    // test can compare their bytes.
    GXHostReset();
    Mtx44 ortho;
    // With top 0, bottom 480, left 0 and right 640, vertex positions are given in screen pixels.
    MTXOrtho(ortho, 0, 480, 0, 640, 0, -1);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    // Lighting is off and both sources are the vertex, so the three vertex colours (red, green and
    // blue as RGBA) are shaded across the triangle.
    GXSetChanCtrl(GX_COLOR0, false, GX_SRC_VTX, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    GXWritePosition(13.3f, 7.9f, 0.2f), GXWriteColor(0xFF0000FF);
    GXWritePosition(600.1f, 100.4f, 0.7f), GXWriteColor(0x00FF00FF);
    GXWritePosition(200.7f, 470.2f, 0.4f), GXWriteColor(0x0000FFFF);
    GXEnd();
}

TEST(DEMOFrame, TheSameSceneTwiceGivesTheSameBytes)
{
    ASSERT_TRUE(DEMOSetFrameOutput("twice"));
    const std::uint32_t first = DEMOGetFrameCount();
    DrawScene();
    const std::vector<std::uint8_t> pixels = FrameBuffer();
    const std::vector<std::uint32_t> depth(GXHostDepthBuffer(), GXHostDepthBuffer() + 640 * 480);
    DEMODoneRender();
    DrawScene();
    // Drawing the same scene again must give identical colour and depth bytes.
    EXPECT_EQ(FrameBuffer(), pixels);
    EXPECT_EQ(std::vector<std::uint32_t>(GXHostDepthBuffer(), GXHostDepthBuffer() + 640 * 480), depth);
    DEMODoneRender();
    ASSERT_TRUE(DEMOSetFrameOutput(nullptr));

    char a[32], b[32];
    std::snprintf(a, sizeof a, "frame%05u.png", unsigned(first));
    std::snprintf(b, sizeof b, "frame%05u.png", unsigned(first + 1));
    // Equal file bytes show that the PNG encoding is deterministic too, not just the pixels.
    EXPECT_EQ(FileBytes(fs::path("twice") / a), FileBytes(fs::path("twice") / b));
    EXPECT_EQ(ReadPNG(fs::path("twice") / a), pixels);
}

TEST(DEMOFrame, DoneRenderMovesTheClockAndThePadsOnByOneFrame)
{
    {
        // Frame 0 has port 0 disconnected; frame 1 connects it holding 0x0100, which the check
        // below expects to be PAD_BUTTON_A.
        std::ofstream("bracket.pad") << "frame 0 port 0 disconnected\n"
                                        "frame 1 port 0 buttons 0x0100 stick 0 0 cstick 0 0\n"
                                        "end 9\n";
    }
    ASSERT_TRUE(PADLoadScript("bracket.pad"));
    ASSERT_TRUE(PADInit());
    // In fixed-step mode one frame moves the time by exactly a sixtieth of a second in timer
    // ticks, which run at a quarter of the bus clock.
    OSSetTimeMode(OS_TIME_FIXED_STEP);
    const std::uint32_t frames = DEMOGetFrameCount();

    DEMOBeforeRender();
    DEMODoneRender();

    EXPECT_EQ(OSGetTime(), OSGetBusClock() / 4 / 60);
    EXPECT_EQ(DEMOGetFrameCount(), frames + 1);
    PADStatus pads[PAD_MAX_CONTROLLERS];
    // After one DoneRender the pads read the script's frame 1: connected, with A held.
    PADRead(pads);
    EXPECT_EQ(pads[0].err, PAD_ERR_NONE);
    EXPECT_EQ(pads[0].button, PAD_BUTTON_A);
    // Real time is restored so that later tests do not run on the fixed step.
    OSSetTimeMode(OS_TIME_REAL);
}

TEST(DEMOFrame, PresentedFramesAreWrittenAsImagesNamedByFrameNumber)
{
    GXHostReset();
    fs::remove_all("shots");  // frames of an earlier run would be counted
    // The nested folder does not exist yet, so setting the output must create it.
    ASSERT_TRUE(DEMOSetFrameOutput("shots/sub"));
    const std::uint32_t first = DEMOGetFrameCount();
    DEMOBeforeRender();
    DEMOGetFrameBuffer()[0] = 200;                                 // red of the top-left pixel
    DEMOGetFrameBuffer()[(479 * 640 + 639) * 3 + 2] = 50;          // blue of the bottom-right pixel
    const std::vector<std::uint8_t> drawn = FrameBuffer();
    DEMODoneRender();
    DEMOBeforeRender();
    DEMODoneRender();
    ASSERT_TRUE(DEMOSetFrameOutput(nullptr));
    // With the output off this frame writes no image, which keeps the folder at two files.
    DEMODoneRender();

    char name[32];
    std::snprintf(name, sizeof name, "frame%05u.png", unsigned(first));
    EXPECT_EQ(ReadPNG(fs::path("shots/sub") / name), drawn);
    std::snprintf(name, sizeof name, "frame%05u.png", unsigned(first + 1));
    // The second frame shows what the first DoneRender cleared to, which is all zeros after the
    // reset.
    EXPECT_EQ(ReadPNG(fs::path("shots/sub") / name), std::vector<std::uint8_t>(640 * 480 * 3, 0));
    EXPECT_EQ(std::distance(fs::directory_iterator("shots/sub"), fs::directory_iterator()), 2);
}

TEST(DEMOFrame, AnOutputFolderThatCannotBeMadeIsRefused)
{
    // A plain file stands where the output's parent folder must be, so the folder cannot be made.
    std::ofstream("plainfile") << "x";
    EXPECT_FALSE(DEMOSetFrameOutput("plainfile/frames"));
}

// The images are written after the frames are presented, so the failure is reported once it is
// known, with its reason, and kept until the output is set again; the frames after it are not
// written however soon the folder could take them.
TEST(DEMOFrame, AFrameThatCannotBeWrittenEndsTheWriting)
{
    fs::remove_all("blocked");
    ASSERT_TRUE(DEMOSetFrameOutput("blocked"));
    const std::uint32_t first = DEMOGetFrameCount();
    char name[3][32];
    for (int i = 0; i < 3; ++i)
        std::snprintf(name[i], sizeof name[i], "frame%05u.png", unsigned(first) + unsigned(i));
    // A directory named like the second image makes that write fail with EISDIR.
    fs::create_directory(fs::path("blocked") / name[1]);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i)
        DEMODoneRender();
    // The message is checked only after the pending writes are finished.
    DEMOFinishFrameOutput();
    const std::string image = "blocked/" + std::string(name[1]);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DEMO: cannot write the frame image " + image + ": " +
                                                          std::strerror(EISDIR) + "; no more frames are written\n");
    ASSERT_NE(DEMOFrameOutputFailure(), nullptr);
    EXPECT_EQ(std::string(DEMOFrameOutputFailure()),
              "the frame image " + image + " could not be written: " + std::strerror(EISDIR));
    // After the failure, further frames still write nothing; only frame 0's image and the blocking
    // directory are left.
    DEMODoneRender();
    DEMOFinishFrameOutput();
    EXPECT_TRUE(fs::is_regular_file(fs::path("blocked") / name[0]));
    EXPECT_TRUE(fs::is_directory(fs::path("blocked") / name[1]));
    EXPECT_EQ(std::distance(fs::directory_iterator("blocked"), fs::directory_iterator()), 2);

    // Setting the output again clears the kept failure, and the next frame's image is written as
    // the third entry.
    ASSERT_TRUE(DEMOSetFrameOutput("blocked")); // asked again, the writing starts again
    EXPECT_EQ(DEMOFrameOutputFailure(), nullptr);
    DEMODoneRender();
    ASSERT_TRUE(DEMOSetFrameOutput(nullptr));
    EXPECT_EQ(DEMOFrameOutputFailure(), nullptr);
    EXPECT_EQ(std::distance(fs::directory_iterator("blocked"), fs::directory_iterator()), 3);
}
