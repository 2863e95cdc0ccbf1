#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "Console/PNGImage.h"
#include "tests/Console/PNGTestSupport.h"
#include "tests/support/EndingSignals.h"
#include "tests/support/TestPaths.h"

namespace
{
namespace fs = std::filesystem;

// Encodes the picture and writes it to the file; false when it cannot be written.
bool WritePicture(PNGEncoder& encoder, const PNGPicture& picture, const fs::path& path)
{
    encoder.Encode(picture.rgb.data(), picture.width, picture.height);
    return PNGWriteFile(path.c_str(), encoder.Bytes());
}

// The picture written by the encoder and read back by libpng is the picture.
void ExpectReadBack(PNGEncoder& encoder, const PNGPicture& picture)
{
    ASSERT_TRUE(WritePicture(encoder, picture, "picture.png"));
    PNGPicture read;
    ASSERT_TRUE(ReadPNGPicture("picture.png", read));
    EXPECT_EQ(read, picture);
}

// A byte of a pixel's colour (0 red, 1 green, 2 blue) at x, y.
using Pattern = std::function<std::uint8_t(int x, int y, int colour)>;

PNGPicture Draw(int width, int height, const Pattern& pattern)
{
    PNGPicture picture{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 3)};
    std::size_t i = 0;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            for (int colour = 0; colour < 3; ++colour)
                picture.rgb[i++] = pattern(x, y, colour);
        }
    }
    return picture;
}

// The names a folder holds, sorted.
std::vector<std::string> NamesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Room for this many bytes in a file: a limit on the size of the files the process writes plays a
// disk that fills as an image is written, or a process that ends as it writes one.
constexpr rlim_t kRoom = 4096;

std::uint8_t Noise(int x, int y, int colour)
{
    std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ std::uint32_t(colour) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return std::uint8_t(h >> 15);
}
}

TEST(PNGEncoder, PicturesReadBackAsTheirPixels)
{
    const struct
    {
        int width, height;
    } sizes[] = {{1, 1}, {2, 1}, {1, 3}, {7, 5}, {640, 480}, {33, 200}};
    PNGEncoder encoder; // one encoder for all: what it keeps from a picture does not reach the next
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        ExpectReadBack(encoder, MakePicture(size.width, size.height, std::uint32_t(size.width * 31 + size.height)));
    }
}

TEST(PNGEncoder, PatternsOfEverySizeReadBackAsTheirPixels)
{
    const struct
    {
        const char* name;
        Pattern pattern;
    } patterns[] = {
        {"noise", Noise},
        {"one colour", [](int, int, int colour) { return std::uint8_t(colour == 0 ? 200 : colour == 1 ? 17 : 3); }},
        {"black and white pixels alternating", [](int x, int y, int) { return std::uint8_t((x + y) % 2 ? 255 : 0); }},
        {"stripes across the rows", [](int x, int y, int) { return std::uint8_t((x / 7 + y) % 2 ? 255 : 1); }},
        {"runs across the row ends", [](int x, int y, int colour) { return std::uint8_t(((y * 641 + x) / 500) * 37 + colour); }},
        {"gradients", [](int x, int y, int colour) { return std::uint8_t(x * 3 + y * 5 + colour * 80); }},
        {"steep gradients wrapping", [](int x, int y, int colour) { return std::uint8_t(x * 97 - y * 61 + colour); }},
        {"extremes beside each other", [](int x, int y, int colour) { return std::uint8_t(Noise(x / 3, y / 2, colour) & 1 ? 255 : 0); }},
        {"flat with specks", [](int x, int y, int colour) { return Noise(x, y, 0) < 8 ? Noise(x, y, colour + 1) : std::uint8_t(90); }},
    };
    const struct
    {
        int width, height;
    } sizes[] = {{1, 1}, {2, 1}, {1, 3}, {5, 1}, {6, 7}, {7, 5}, {33, 200}, {641, 3}, {640, 480}};
    PNGEncoder encoder;
    for (const auto& p : patterns)
    {
        for (const auto& size : sizes)
        {
            SCOPED_TRACE(std::string(p.name) + ", " + std::to_string(size.width) + " x " + std::to_string(size.height));
            ExpectReadBack(encoder, Draw(size.width, size.height, p.pattern));
        }
    }
}

TEST(PNGEncoder, DrawnFramesReadBackAsTheirPixels)
{
    // The stored images of the graphics tests, each a frame the game's drawing made.
    const fs::path folder = TestDataFolder() / "GameCube";
    PNGEncoder encoder;
    int frames = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    {
        if (entry.path().extension() != ".png")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        PNGPicture frame;
        ASSERT_TRUE(ReadPNGPicture(entry.path(), frame));
        ExpectReadBack(encoder, frame);
        if (entry.path().filename() == "SampleLevel.png")
        {
            EXPECT_LT(encoder.Bytes().size(), frame.rgb.size() / 3); // compressed well
        }
        ++frames;
    }
    EXPECT_GE(frames, 2);
}

TEST(PNGFilterRowPaeth, PredictsEachByteAsTheFormatSays)
{
    // Rows long enough for the vectors of either instruction set, and short ones for the plain path.
    std::uint32_t state = 1;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        const std::uint32_t r = state >> 24;
        return std::uint8_t(r < 16 ? 0 : r < 32 ? 255 : r); // the extremes often
    };
    const bool chosen = RunDeflater::UsesAVX2();
    for (const bool avx2 : {false, true})
    {
        if (!RunDeflater::UseAVX2(avx2))
            continue; // the processor lacks AVX2 and BMI2: the baseline alone runs here
        for (std::size_t bytes : {std::size_t(1), std::size_t(3), std::size_t(18), std::size_t(19), std::size_t(20),
                                  std::size_t(34), std::size_t(35), std::size_t(36), std::size_t(47), std::size_t(67),
                                  std::size_t(300000)})
        {
            std::vector<std::uint8_t> row(bytes), above(bytes), filtered(bytes);
            for (std::size_t i = 0; i < bytes; ++i)
            {
                row[i] = next();
                above[i] = next();
            }
            PNGFilterRowPaeth(row.data(), above.data(), bytes, filtered.data());
            for (std::size_t i = 0; i < bytes; ++i)
            {
                const int a = i >= 3 ? row[i - 3] : 0, b = above[i], c = i >= 3 ? above[i - 3] : 0;
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                ASSERT_EQ(filtered[i], std::uint8_t(row[i] - predicted))
                    << (avx2 ? "AVX2, " : "baseline, ") << bytes << " bytes, byte " << i;
            }
        }
    }
    RunDeflater::UseAVX2(chosen);
}

TEST(PNGEncoder, TheSamePictureGivesTheSameBytes)
{
    const PNGPicture a = MakePicture(640, 480, 1);
    const PNGPicture b = MakePicture(640, 480, 2);
    PNGEncoder first, second;
    first.Encode(a.rgb.data(), a.width, a.height);
    const std::vector<std::uint8_t> bytes = first.Bytes();
    second.Encode(b.rgb.data(), b.width, b.height);
    second.Encode(a.rgb.data(), a.width, a.height);
    EXPECT_EQ(second.Bytes(), bytes);
    first.Encode(a.rgb.data(), a.width, a.height);
    EXPECT_EQ(first.Bytes(), bytes);
    // Compressed, not stored: the flat runs take a fraction of the picture's bytes.
    EXPECT_LT(bytes.size(), a.rgb.size() / 2);
}

// A file that cannot be written whole is a failure with its reason, also when the disk fills
// only as the buffered bytes are flushed at the close. The full disk is reached through a link, so
// that a write that put a file in place of what is at the path could not replace the device.
TEST(PNGWriteFile, AFileThatCannotBeWrittenGivesTheReason)
{
    const std::vector<std::uint8_t> bytes(100, 7);
    fs::create_directories("a-folder-too.png");
    fs::remove("full-disk.png");
    fs::create_symlink("/dev/full", "full-disk.png");
    const struct
    {
        const char* path;
        int error;
    } cases[] = {{"full-disk.png", ENOSPC}, {"no-such-folder/picture.png", ENOENT}, {"a-folder-too.png", EISDIR}};
    for (const auto& c : cases)
    {
        int error = 0;
        EXPECT_FALSE(PNGWriteFile(c.path, bytes, &error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    int error = -1;
    EXPECT_TRUE(PNGWriteFile("written-bytes.png", bytes, &error));
    EXPECT_EQ(error, -1); // untouched
}

// A disk that fills part-way through an image, played by a limit on the size of the files this
// process writes: the write fails with its reason and neither the image cut short nor its
// temporary is left behind.
TEST(PNGWriteFile, AnImageCutShortIsNotLeftBehind)
{
    rlimit was = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    rlimit cut = was;
    cut.rlim_cur = std::min(was.rlim_cur, kRoom);
    fs::create_directories("cut-short");
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cut), 0);
    int error = 0;
    const bool written = PNGWriteFile("cut-short/frame00000.png", std::vector<std::uint8_t>(16 * kRoom, 7), &error);
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, EFBIG);
    EXPECT_TRUE(fs::is_empty("cut-short"));
}

// A process that ends as it writes an image, played by the limit on the size of its files with the
// limit's signal left to end it (SIGXFSZ, part-way through the file): no file cut short is left
// under the image's name (an image there before stays as it was), and the temporary the process
// leaves is hidden, matched by no pattern of the images' names.
TEST(PNGWriteFile, AProcessEndedAsItWritesLeavesNoImageCutShort)
{
    const std::vector<std::uint8_t> before(100, 1), bytes(16 * kRoom, 7);
    for (const bool bImageBefore : {false, true})
    {
        SCOPED_TRACE(bImageBefore ? "over an image" : "a new image");
        const fs::path folder = bImageBefore ? "ended-over-an-image" : "ended-on-a-new-image";
        const fs::path image = folder / "frame00000.png";
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (bImageBefore)
        {
            ASSERT_TRUE(PNGWriteFile(image.c_str(), before));
        }
        const pid_t writer = endingsignals::StartForked([&image, &bytes] {
            prctl(PR_SET_DUMPABLE, 0); // no core file
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit cut = {};
            getrlimit(RLIMIT_FSIZE, &cut);
            cut.rlim_cur = std::min(cut.rlim_max, kRoom);
            setrlimit(RLIMIT_FSIZE, &cut);
            PNGWriteFile(image.c_str(), bytes);
            return 0;
        });
        const int status = endingsignals::WaitPassingSignals(writer);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
        const std::vector<std::string> left = NamesIn(folder);
        std::vector<std::string> expected = {".frame00000.png.part"};
        if (bImageBefore)
            expected.push_back("frame00000.png");
        EXPECT_EQ(left, expected);
        if (bImageBefore)
        {
            EXPECT_EQ(FileBytes(image), before);
        }
        std::error_code error;
        EXPECT_EQ(fs::file_size(folder / ".frame00000.png.part", error), kRoom);
    }
}

// Anything but a file at the path is written to where it stands, as the images of a run are
// written to a device: a link to one stays the link, and no temporary is left beside it.
TEST(PNGWriteFile, ADeviceAtThePathIsWrittenInPlace)
{
    fs::remove_all("to-a-device");
    fs::create_directories("to-a-device");
    fs::create_symlink("/dev/null", "to-a-device/frame00000.png");
    int error = 0;
    EXPECT_TRUE(PNGWriteFile("to-a-device/frame00000.png", std::vector<std::uint8_t>(100, 7), &error)) << error;
    EXPECT_TRUE(fs::is_symlink("to-a-device/frame00000.png"));
    EXPECT_EQ(NamesIn("to-a-device"), std::vector<std::string>{"frame00000.png"});
}

TEST(PNGWriteRGB, WritesThePictureOrSaysItCannot)
{
    const PNGPicture picture = MakePicture(9, 4, 3);
    ASSERT_TRUE(PNGWriteRGB("written.png", picture.rgb.data(), picture.width, picture.height));
    PNGPicture read;
    ASSERT_TRUE(ReadPNGPicture("written.png", read));
    EXPECT_EQ(read, picture);
    EXPECT_FALSE(PNGWriteRGB("no-such-folder/written.png", picture.rgb.data(), picture.width, picture.height));
    fs::create_directories("a-folder.png");
    EXPECT_FALSE(PNGWriteRGB("a-folder.png", picture.rgb.data(), picture.width, picture.height));
}
