/*
 * Tests the GameCube file system over a disc folder. SetUp writes three files, inserts the disc
 * and initialises a fresh file system, and each test then opens, reads, seeks and enumerates
 * through it. The tests cover paths in any letter case, the codes returned for refused paths and
 * calls, the 260-character path limit, short reads at the end of a file, each seek origin, a block
 * shared between handles and counted in disc reads, a disc shorter than it reported, enumeration
 * that skips source-control files, reads from two threads and the answers the platform fixes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "GameCube/GCFileSystem.h"
#include "tests/support/DiscFolder.h"

namespace
{
struct GCFileSystemTest : testing::Test
{
    DiscFolder disc;
    FileSystem* fs = nullptr;
    // Big enough that reads cross the block boundaries used in the tests below, near 4096 and
    // 8192.
    const std::string big = PatternBytes(10000);

    void SetUp() override
    {
        disc.File("Graphics/Levels/game saves/test1.gcx", "level data");
        disc.File("big.bin", big);
        disc.File("other.bin", PatternBytes(100));
        // Files written after this point are seen only after another Insert, as the tests that add
        // files show.
        ASSERT_TRUE(disc.Insert());
        fs = CreateGCFileSystem();
        ASSERT_EQ(fs->Initialize(), FS_OK);
    }
    // fs is still null if SetUp stopped before creating it, and deleting null does nothing.
    void TearDown() override { delete fs; }

    long OpenOk(const char* path, unsigned long* size = nullptr)
    {
        // Stays 0, the handle the tests below treat as invalid, if Open fails.
        long handle = 0;
        EXPECT_EQ(fs->Open(path, 0, handle, size), FS_OK) << path;
        return handle;
    }
    std::string ReadText(long handle, int count)
    {
        std::string text(std::size_t(count), '\0');
        const FSRESULT got = fs->Read(handle, text.data(), count);
        // Read returns a byte count or a negative code, so a failure or the end of the file gives
        // an empty string.
        text.resize(got > 0 ? std::size_t(got) : 0);
        return text;
    }
};

struct Entry
{
    std::string path;
    std::string name;
    bool operator==(const Entry&) const = default;
};

// Appends each reported folder path and name; returning false lets the enumeration go on, whereas
// returning true stops it, as stopAtFirst shows.
bool Collect(const char* path, const char* name, void* data)
{
    static_cast<std::vector<Entry>*>(data)->push_back({path, name});
    return false;
}
}

TEST_F(GCFileSystemTest, OpensWithBackslashesAndAnyLetterCase)
{
    unsigned long size = 0;
    const long handle = OpenOk("\\GRAPHICS\\levels\\Game Saves\\TEST1.gcx", &size);
    // Ten is the length of "level data".
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(ReadText(handle, 10), "level data");
    EXPECT_EQ(fs->Close(handle), FS_OK);
    EXPECT_EQ(fs->Size("\\graphics\\levels\\game saves\\test1.GCX", size), FS_OK);
    EXPECT_EQ(size, 10u);
}

TEST_F(GCFileSystemTest, RefusalsAndTheirCodes)
{
    long handle = 0;
    unsigned long size = 0;
    // An absolute path that lies outside the disc root.
    const std::string outside = std::filesystem::absolute("escape.txt").string();
    DiscFolder elsewhere;
    elsewhere.File("secret.txt", "secret");
    // A link inside the disc whose target lies outside it; opening it is refused.
    disc.Link("link.txt", elsewhere.Root() / "secret.txt");
    ASSERT_TRUE(disc.Insert());
    // One more than the 259 characters the conversion test shows will fit.
    const std::string longPath(260, 'a');

    struct Case
    {
        const char* path;
        unsigned long flags;
        FSRESULT expected;
    } cases[] = {
        {nullptr, 0, FS_E_INVALIDARG},
        {"", 0, FS_E_INVALIDARG},
        {"\\big.bin", FS_OPEN_INVALID, FS_E_INVALIDARG},
        {"\\missing.bin", 0, FS_E_FAIL},
        {"\\Graphics", 0, FS_E_FAIL}, // a folder
        {"..\\escape.txt", 0, FS_E_FAIL},
        {outside.c_str(), 0, FS_E_FAIL},
        {"\\link.txt", 0, FS_E_FAIL},
        {longPath.c_str(), 0, FS_E_FAIL},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(fs->Open(c.path, c.flags, handle, nullptr), c.expected) << (c.path ? c.path : "null");
        // Size takes no flags, so the case refused only for its flags is skipped.
        if (c.flags == 0)
        {
            EXPECT_EQ(fs->Size(c.path, size), c.expected) << (c.path ? c.path : "null");
        }
    }

    handle = OpenOk("\\big.bin");
    EXPECT_EQ(fs->Write(handle, "x", 1), FS_E_ACCESSDENIED);
    EXPECT_EQ(fs->SeekAndWrite(handle, 0, "x", 1), FS_E_ACCESSDENIED);
    EXPECT_EQ(fs->Read(handle, nullptr, 1), FS_E_INVALIDARG);
    EXPECT_EQ(fs->Read(handle, &size, -1), FS_E_INVALIDARG);
    // Handle 0 is never a valid handle, whether for a read, a seek or a close.
    EXPECT_EQ(fs->Read(0, &size, 1), FS_E_INVALIDARG);
    EXPECT_EQ(fs->Seek(0, 0, 0), FS_E_INVALIDARG);
    EXPECT_EQ(fs->Close(0), FS_E_INVALIDARG);
    fs->Close(handle);
}

TEST_F(GCFileSystemTest, ConversionKeepsPathsUnder260Characters)
{
    const std::string fits(259, '\\');
    // Each backslash becomes a slash; 259 characters is the longest input converted, and 260 gives
    // null.
    EXPECT_EQ(GCFileSystem::GetValidFilename(fits.c_str()), std::string(259, '/'));
    EXPECT_EQ(GCFileSystem::GetValidFilename((fits + "a").c_str()), nullptr);
    EXPECT_EQ(GCFileSystem::GetValidFilename(nullptr), nullptr);
}

TEST_F(GCFileSystemTest, ReadsStopAtTheEndOfTheFile)
{
    const long handle = OpenOk("\\big.bin");
    ASSERT_EQ(fs->Seek(handle, 9990, 0), FS_OK);
    EXPECT_EQ(ReadText(handle, 100), big.substr(9990)); // short: 10 bytes
    // A zero count returns 0 even with a null buffer.
    EXPECT_EQ(fs->Read(handle, nullptr, 0), 0);
    char byte;
    EXPECT_EQ(fs->Read(handle, &byte, 1), 0);
    ASSERT_EQ(fs->Seek(handle, 0, 2), FS_OK); // at the end
    EXPECT_EQ(fs->Read(handle, &byte, 1), 0);
    // SeekAndRead leaves the position just after the byte it read, at 4001, where the next read
    // continues.
    EXPECT_EQ(fs->SeekAndRead(handle, 4000, &byte, 1), 1);
    EXPECT_EQ(byte, big[4000]);
    EXPECT_EQ(ReadText(handle, 10000), big.substr(4001)); // across two block boundaries
    fs->Close(handle);
}

// Origin 0 counts from the start, 1 from the current position, and 2 back from the end, so 10 from
// the end is 9990. A failed seek leaves the position where it was.
TEST_F(GCFileSystemTest, SeekOrigins)
{
    const long handle = OpenOk("\\big.bin");
    struct Case
    {
        int offset;
        int origin;
        FSRESULT expected;
        int position; // expected position afterwards
    } cases[] = {
        {100, 0, FS_OK, 100},        {50, 1, FS_OK, 150},         {-150, 1, FS_OK, 0},
        {10, 2, FS_OK, 9990},        {0, 2, FS_OK, 10000},        {-1, 0, FS_E_INVALIDARG, 10000},
        {-1, 2, FS_E_FAIL, 10000},   {10001, 0, FS_E_FAIL, 10000}, {5, 3, FS_E_INVALIDARG, 10000},
        {5, -1, FS_E_INVALIDARG, 10000}, {-10001, 1, FS_E_INVALIDARG, 10000}, {3, 0, FS_OK, 3},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(fs->Seek(handle, c.offset, c.origin), c.expected) << c.offset << " from " << c.origin;
        char byte = 0;
        const FSRESULT got = fs->Read(handle, &byte, 1);
        if (c.position < 10000)
        {
            EXPECT_EQ(byte, big[std::size_t(c.position)]) << c.offset << " from " << c.origin;
        }
        else
        {
            EXPECT_EQ(got, 0);
        }
        // Undoes the read's advance, so the next case starts from the expected position; for
        // example, after 100 from the start the read moves to 101, this moves back to 100, and 50
        // from the current position then reaches 150.
        fs->Seek(handle, -got, 1);
    }
    fs->Close(handle);
}

TEST_F(GCFileSystemTest, TheSharedBlockSavesDiscReads)
{
    const long first = OpenOk("\\big.bin");
    ASSERT_EQ(fs->Seek(first, 4090, 0), FS_OK);
    // The disc's read counter tells cached reads from reads of the disc.
    std::uint32_t reads = DVDGetReadCount();
    EXPECT_EQ(ReadText(first, 10), big.substr(4090, 10)); // straddles a block boundary
    // Bytes 4090 to 4099 lie in two blocks, so two disc reads are needed.
    EXPECT_EQ(DVDGetReadCount() - reads, 2u);
    reads = DVDGetReadCount();
    EXPECT_EQ(ReadText(first, 10), big.substr(4100, 10)); // inside the second block
    EXPECT_EQ(DVDGetReadCount() - reads, 0u);

    const long second = OpenOk("\\other.bin");
    char bytes[10];
    EXPECT_EQ(fs->Read(second, bytes, 10), 10);
    reads = DVDGetReadCount();
    EXPECT_EQ(ReadText(first, 10), big.substr(4110, 10)); // the block went to the other file
    // Only one block is kept for all handles, so returning to the first file costs a read.
    EXPECT_EQ(DVDGetReadCount() - reads, 1u);
    fs->Close(second);
    fs->Close(first);
}

TEST_F(GCFileSystemTest, AFailedDiscReadIsAFailure)
{
    const long handle = OpenOk("\\big.bin");
    // The file's size was taken at open, so the seek to 200 succeeds and only the read fails.
    std::filesystem::resize_file(disc.Root() / "big.bin", 100); // the disc now holds less than it told
    ASSERT_EQ(fs->Seek(handle, 200, 0), FS_OK);
    char bytes[10];
    EXPECT_EQ(fs->Read(handle, bytes, 10), FS_E_FAIL);
    fs->Close(handle);
}

TEST_F(GCFileSystemTest, EnumFilesSkipsSourceControlFilesAndCanStop)
{
    disc.File("Text/vssver.scc", "x");
    disc.File("Text/English/VSSVER.SCC", "x");
    disc.File("Text/English/Menu.txmi", "x");
    disc.File("Text/Credits.txt", "x");
    ASSERT_TRUE(disc.Insert());

    std::vector<Entry> found;
    // Skipped whatever their letter case; recursion reports files of subfolders under their own
    // folder path.
    EXPECT_FALSE(fs->EnumFiles("\\Text", true, Collect, &found, false));
    EXPECT_EQ(found, (std::vector<Entry>{{"/Text", "Credits.txt"}, {"/Text/English", "Menu.txmi"}}));

    found.clear();
    // With recursion off and the last argument true, the root's folders are reported with their
    // own path and name.
    EXPECT_FALSE(fs->EnumFiles("\\", false, Collect, &found, true));
    EXPECT_EQ(found, (std::vector<Entry>{{"/Graphics", "Graphics"}, {"/Text", "Text"}}));

    found.clear();
    EXPECT_FALSE(fs->EnumFiles("\\Text", false, Collect, &found, false));
    EXPECT_EQ(found, (std::vector<Entry>{{"/Text", "Credits.txt"}}));

    int calls = 0;
    auto stopAtFirst = [](const char*, const char*, void* data) { return ++*static_cast<int*>(data) > 0; };
    EXPECT_TRUE(fs->EnumFiles("\\Text", true, stopAtFirst, &calls, false));
    // A callback returning true stops after one call and makes EnumFiles return true.
    EXPECT_EQ(calls, 1);
    // A missing folder gives false, the same result as a full enumeration.
    EXPECT_FALSE(fs->EnumFiles("\\NoSuchFolder", true, Collect, &found, false));
}

TEST_F(GCFileSystemTest, TwoThreadsCanReadAtOnce)
{
    const std::string other = PatternBytes(100);
    // Chunks of 37 bytes fall across block boundaries, so the two threads keep taking the shared
    // block from each other.
    auto reader = [this](const char* path, const std::string& expected, bool* ok) {
        *ok = true;
        for (int round = 0; round < 50 && *ok; ++round)
        {
            long handle = 0;
            if (fs->Open(path, 0, handle, nullptr) != FS_OK)
            {
                *ok = false;
                break;
            }
            std::string bytes(expected.size(), '\0');
            for (std::size_t at = 0; at < bytes.size(); at += 37)
                fs->Read(handle, bytes.data() + at, int(std::min<std::size_t>(37, bytes.size() - at)));
            *ok = bytes == expected;
            fs->Close(handle);
        }
    };
    bool firstOk = false;
    bool secondOk = false;
    std::thread first(reader, "\\big.bin", big, &firstOk);
    std::thread second(reader, "\\other.bin", other, &secondOk);
    first.join();
    second.join();
    EXPECT_TRUE(firstOk);
    EXPECT_TRUE(secondOk);
}

TEST_F(GCFileSystemTest, PlatformFixedAnswers)
{
    unsigned long a = 0, b = 0, c = 0;
    EXPECT_EQ(fs->GetAlignments("x", a, b, c), FS_OK);
    EXPECT_EQ(a, 32u);
    EXPECT_EQ(b, 4u);
    EXPECT_EQ(c, 32u);
    char out[16];
    EXPECT_EQ(fs->FixupFilename(out, "A b\\C"), FS_OK);
    EXPECT_STREQ(out, "A b\\C");
    void* buffer = out;
    EXPECT_EQ(fs->AllocFileBuffer(0, 10, buffer), FS_OK);
    // Reports FS_OK yet leaves the buffer null.
    EXPECT_EQ(buffer, nullptr);
    void* data = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(fs->Map(0, data, size), FS_E_NOTIMPL);
}
