#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "Console/PNGImage.h"
#include "Console/PNGWriteQueue.h"
#include "tests/Console/PNGTestSupport.h"

namespace
{
namespace fs = std::filesystem;

// The file of picture n in the folder.
fs::path PictureFile(const fs::path& folder, int n)
{
    return folder / ("picture" + std::to_string(n) + ".png");
}

// Picture n of a run: sizes and contents differ from picture to picture.
PNGPicture QueuedPicture(int n)
{
    return MakePicture(16 + n % 5 * 40, 8 + n % 3 * 30, std::uint32_t(n));
}

// The files of the folder.
int FileCount(const fs::path& folder)
{
    return int(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}
}

TEST(PNGWriteQueue, EveryPictureIsWrittenWithItsPixelsWhateverTheWorkers)
{
    constexpr int kPictures = 24;
    const struct
    {
        int workers, slots;
    } setups[] = {{1, 1}, {1, 3}, {2, 2}, {3, 8}, {4, 5}};
    for (const auto& setup : setups)
    {
        SCOPED_TRACE(std::to_string(setup.workers) + " workers, " + std::to_string(setup.slots) + " slots");
        const fs::path folder = "queued-" + std::to_string(setup.workers) + "-" + std::to_string(setup.slots);
        fs::remove_all(folder);
        fs::create_directories(folder);
        PNGWriteQueue queue(setup.workers, setup.slots);
        for (int n = 0; n < kPictures; ++n)
        {
            PNGPicture picture = QueuedPicture(n);
            ASSERT_TRUE(queue.Add(PictureFile(folder, n).string(), picture.rgb.data(), picture.width, picture.height));
            picture.rgb.assign(picture.rgb.size(), 0xEE); // the queue has its own copy
        }
        std::string failed = "-";
        int error = -1;
        ASSERT_TRUE(queue.Finish(failed, error));
        EXPECT_EQ(failed, "");
        EXPECT_EQ(error, 0);
        for (int n = 0; n < kPictures; ++n)
        {
            PNGPicture read;
            ASSERT_TRUE(ReadPNGPicture(PictureFile(folder, n), read)) << n;
            EXPECT_EQ(read, QueuedPicture(n)) << n;
            // The same bytes as a fresh encoder gives, whichever worker encoded it after what.
            PNGEncoder fresh;
            fresh.Encode(read.rgb.data(), read.width, read.height);
            EXPECT_EQ(FileBytes(PictureFile(folder, n)), fresh.Bytes()) << n;
        }
        EXPECT_EQ(FileCount(folder), kPictures);
    }
}

// Files are written in the order the pictures were added: after one fails no later picture is
// written, though other workers encoded them meanwhile. Finish hands the failure over once, and
// the queue then takes pictures again.
TEST(PNGWriteQueue, AFileThatCannotBeWrittenDropsThePicturesAfterIt)
{
    constexpr int kPictures = 16;
    constexpr int kBlocked = 5;
    fs::remove_all("dropped");
    fs::create_directories(PictureFile("dropped", kBlocked)); // a folder where the picture goes
    PNGWriteQueue queue(4, 8);
    int added = 0;
    for (int n = 0; n < kPictures; ++n)
    {
        const PNGPicture picture = QueuedPicture(n);
        added += queue.Add(PictureFile("dropped", n).string(), picture.rgb.data(), picture.width, picture.height);
    }
    EXPECT_GT(added, kBlocked);
    std::string failed;
    int error = 0;
    EXPECT_FALSE(queue.Finish(failed, error));
    EXPECT_EQ(failed, PictureFile("dropped", kBlocked).string());
    EXPECT_EQ(error, EISDIR);
    for (int n = 0; n < kBlocked; ++n)
    {
        PNGPicture read;
        EXPECT_TRUE(ReadPNGPicture(PictureFile("dropped", n), read) && read == QueuedPicture(n)) << n;
    }
    EXPECT_EQ(FileCount("dropped"), kBlocked + 1);

    const PNGPicture picture = QueuedPicture(kPictures);
    ASSERT_TRUE(queue.Add(PictureFile("dropped", kPictures).string(), picture.rgb.data(), picture.width, picture.height));
    EXPECT_TRUE(queue.Finish(failed, error));
    EXPECT_EQ(failed, "");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(FileCount("dropped"), kBlocked + 2);
    EXPECT_TRUE(queue.Finish(failed, error)); // nothing added: nothing to wait for
}

TEST(PNGWriteQueue, ItsEndWaitsForEveryPicture)
{
    constexpr int kPictures = 10;
    fs::remove_all("ended");
    fs::create_directories("ended");
    {
        PNGWriteQueue queue(3, 4);
        for (int n = 0; n < kPictures; ++n)
        {
            const PNGPicture picture = QueuedPicture(n);
            ASSERT_TRUE(queue.Add(PictureFile("ended", n).string(), picture.rgb.data(), picture.width, picture.height));
        }
    }
    for (int n = 0; n < kPictures; ++n)
    {
        PNGPicture read;
        EXPECT_TRUE(ReadPNGPicture(PictureFile("ended", n), read) && read == QueuedPicture(n)) << n;
    }
}
