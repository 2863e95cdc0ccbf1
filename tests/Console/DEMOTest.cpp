#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#include "Console/DEMO.h"
#include "Console/OS.h"
#include "Console/PAD.h"

namespace
{
namespace fs = std::filesystem;

std::uint32_t GetU32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Reads a PNG written by the frame bracket back into RGB rows, checking its structure and CRCs.
std::vector<std::uint8_t> ReadPNG(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_GE(file.size(), 8u);
    EXPECT_EQ(std::memcmp(file.data(), kSignature, 8), 0);
    std::vector<std::uint8_t> packed;
    std::vector<std::string> types;
    for (std::size_t at = 8; at + 12 <= file.size();)
    {
        const std::uint32_t length = GetU32(file, at);
        const std::string type(file.begin() + std::ptrdiff_t(at + 4), file.begin() + std::ptrdiff_t(at + 8));
        EXPECT_EQ(crc32(0L, file.data() + at + 4, length + 4), GetU32(file, at + 8 + length)) << type;
        if (type == "IHDR")
        {
            EXPECT_EQ(GetU32(file, at + 8), 640u);
            EXPECT_EQ(GetU32(file, at + 12), 480u);
            EXPECT_EQ(file[at + 16], 8);
            EXPECT_EQ(file[at + 17], 2);
        }
        if (type == "IDAT")
            packed.insert(packed.end(), file.begin() + std::ptrdiff_t(at + 8), file.begin() + std::ptrdiff_t(at + 8 + length));
        types.push_back(type);
        at += 12 + length;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    std::vector<std::uint8_t> rows((640 * 3 + 1) * 480);
    uLongf size = uLongf(rows.size());
    EXPECT_EQ(uncompress(rows.data(), &size, packed.data(), uLong(packed.size())), Z_OK);
    EXPECT_EQ(size, rows.size());
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 480; ++y)
    {
        EXPECT_EQ(rows[std::size_t(y) * (640 * 3 + 1)], 0) << "filter of row " << y;
        const auto row = rows.begin() + std::ptrdiff_t(std::size_t(y) * (640 * 3 + 1) + 1);
        rgb.insert(rgb.end(), row, row + 640 * 3);
    }
    return rgb;
}

std::vector<std::uint8_t> FrameBuffer()
{
    return std::vector<std::uint8_t>(DEMOGetFrameBuffer(), DEMOGetFrameBuffer() + 640 * 480 * 3);
}
}

TEST(DEMOFrame, BeforeRenderClearsTheFrameBuffer)
{
    std::memset(DEMOGetFrameBuffer(), 0xAB, 640 * 480 * 3);
    DEMOBeforeRender();
    EXPECT_EQ(FrameBuffer(), std::vector<std::uint8_t>(640 * 480 * 3, 0));
}

TEST(DEMOFrame, DoneRenderMovesTheClockAndThePadsOnByOneFrame)
{
    {
        std::ofstream("bracket.pad") << "frame 0 port 0 disconnected\n"
                                        "frame 1 port 0 buttons 0x0100 stick 0 0 cstick 0 0\n"
                                        "end 9\n";
    }
    ASSERT_TRUE(PADLoadScript("bracket.pad"));
    ASSERT_TRUE(PADInit());
    OSSetTimeMode(OS_TIME_FIXED_STEP);
    const std::uint32_t frames = DEMOGetFrameCount();

    DEMOBeforeRender();
    DEMODoneRender();

    EXPECT_EQ(OSGetTime(), OSGetBusClock() / 4 / 60);
    EXPECT_EQ(DEMOGetFrameCount(), frames + 1);
    PADStatus pads[PAD_MAX_CONTROLLERS];
    PADRead(pads);
    EXPECT_EQ(pads[0].err, PAD_ERR_NONE);
    EXPECT_EQ(pads[0].button, PAD_BUTTON_A);
    OSSetTimeMode(OS_TIME_REAL);
}

TEST(DEMOFrame, PresentedFramesAreWrittenAsImagesNamedByFrameNumber)
{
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
    DEMODoneRender();

    char name[32];
    std::snprintf(name, sizeof name, "frame%05u.png", unsigned(first));
    EXPECT_EQ(ReadPNG(fs::path("shots/sub") / name), drawn);
    std::snprintf(name, sizeof name, "frame%05u.png", unsigned(first + 1));
    EXPECT_EQ(ReadPNG(fs::path("shots/sub") / name), std::vector<std::uint8_t>(640 * 480 * 3, 0));
    EXPECT_EQ(std::distance(fs::directory_iterator("shots/sub"), fs::directory_iterator()), 2);
}

TEST(DEMOFrame, AnOutputFolderThatCannotBeMadeIsRefused)
{
    std::ofstream("plainfile") << "x";
    EXPECT_FALSE(DEMOSetFrameOutput("plainfile/frames"));
}

TEST(DEMOFrame, AFrameThatCannotBeWrittenEndsTheWriting)
{
    ASSERT_TRUE(DEMOSetFrameOutput("vanishing"));
    fs::remove_all("vanishing");
    DEMODoneRender(); // reported; the writing stops
    fs::create_directory("vanishing");
    DEMODoneRender();
    EXPECT_TRUE(fs::is_empty("vanishing"));
}
