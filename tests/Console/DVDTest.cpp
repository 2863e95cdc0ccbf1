/*
 * Checks the disc module against a host folder tree built by DiscFolder: path lookup, sorted
 * folder listings, links that point out of the disc, reads clipped at a file's end, and refused
 * arguments. Each test gets a fresh fixture whose SetUp writes the files and then inserts the
 * disc. A second folder, outside, is never inserted, so anything resolved inside it counts as
 * leaving the disc. NoPathLeavesTheDisc adds links after SetUp and inserts the disc again before
 * it looks anything up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Console/DVD.h"
#include "tests/support/DiscFolder.h"

namespace
{
// Folders get a trailing slash. A path that does not open as a folder yields the single marker
// "<no folder>", so a file path can be told apart from an empty folder.
std::vector<std::string> Listing(const char* path)
{
    std::vector<std::string> names;
    DVDDir dir;
    DVDDirEntry entry;
    if (!DVDOpenDir(path, &dir))
        return {"<no folder>"};
    while (DVDReadDir(&dir, &entry))
        names.push_back(std::string(entry.name) + (entry.isDir ? "/" : ""));
    DVDCloseDir(&dir);
    return names;
}

struct DVDTest : testing::Test
{
    DiscFolder disc;
    DiscFolder outside;

    void SetUp() override
    {
        disc.File("Graphics/Levels/game saves/test1.gcx", "level");
        disc.File("Games/tessary.gam", "game");
        disc.File("b.txt", "b");
        disc.File("A.txt", "a");
        outside.File("secret.txt", "secret");
        ASSERT_TRUE(disc.Insert());
    }
};
}

TEST_F(DVDTest, LookupIgnoresLetterCaseAndEntriesStayStable)
{
    // A leading slash, mixed letter case, doubled slashes, "." and ".." all resolve to the same
    // entry as the plain relative path. The root is entry 0, and inserting the disc again keeps
    // the same number.
    const std::int32_t level = DVDConvertPathToEntrynum("/graphics/LEVELS/Game Saves/TEST1.GCX");
    ASSERT_GE(level, 0);
    EXPECT_EQ(DVDConvertPathToEntrynum("Graphics/Levels/game saves/test1.gcx"), level);
    EXPECT_EQ(DVDConvertPathToEntrynum("//Graphics/./Levels//game saves/test1.gcx"), level);
    EXPECT_EQ(DVDConvertPathToEntrynum("/Games/../Graphics/Levels/game saves/test1.gcx"), level);
    EXPECT_EQ(DVDConvertPathToEntrynum("/"), 0);
    ASSERT_TRUE(disc.Insert());
    EXPECT_EQ(DVDConvertPathToEntrynum("/Graphics/Levels/game saves/test1.gcx"), level);
}

TEST_F(DVDTest, ListingsComeInSortedOrder)
{
    // Files and folders are sorted together by name without regard to case, so "b.txt" comes
    // before "Games/".
    EXPECT_EQ(Listing("/"), (std::vector<std::string>{"A.txt", "b.txt", "Games/", "Graphics/"}));
    EXPECT_EQ(Listing("/GRAPHICS/levels"), (std::vector<std::string>{"game saves/"}));
    EXPECT_EQ(Listing("/Games/tessary.gam"), (std::vector<std::string>{"<no folder>"}));
}

TEST_F(DVDTest, NoPathLeavesTheDisc)
{
    // Links that point at a file or folder outside the disc, or back at the disc's own root, must
    // not resolve. A link to a file inside the disc still does.
    disc.Link("out.txt", outside.Root() / "secret.txt");
    disc.Link("outdir", outside.Root());
    disc.Link("loop", disc.Root());
    disc.Link("inside.txt", disc.Root() / "A.txt");
    ASSERT_TRUE(disc.Insert());

    const std::string outsideName = outside.Root().filename().string();
    for (const std::string& path : {std::string("/../") + outsideName + "/secret.txt", std::string(".."),
                                    outside.Root().string() + "/secret.txt", std::string("/out.txt"),
                                    std::string("/outdir/secret.txt"), std::string("/loop/A.txt")})
        EXPECT_EQ(DVDConvertPathToEntrynum(path.c_str()), -1) << path;
    EXPECT_GE(DVDConvertPathToEntrynum("/inside.txt"), 0);
}

TEST_F(DVDTest, ReadsStopAtTheEndOfTheFile)
{
    DVDFileInfo file;
    // The file holds "level", five bytes.
    ASSERT_TRUE(DVDFastOpen(DVDConvertPathToEntrynum("/Graphics/Levels/game saves/test1.gcx"), &file));
    EXPECT_EQ(file.length, 5u);
    alignas(32) char buffer[64] = {};
    const std::uint32_t reads = DVDGetReadCount();
    // A 32-byte read from offset 0 returns the 5 bytes there are, from offset 4 it returns 1, and
    // from offset 8 it returns 0. Each of the three calls is counted, the empty one included. A
    // second close is refused.
    EXPECT_EQ(DVDReadPrio(&file, buffer, 32, 0, DVD_PRIO_DEFAULT), 5);
    EXPECT_EQ(std::string(buffer, 5), "level");
    EXPECT_EQ(DVDReadPrio(&file, buffer, 32, 4, DVD_PRIO_DEFAULT), 1);
    EXPECT_EQ(DVDReadPrio(&file, buffer, 32, 8, DVD_PRIO_DEFAULT), 0);
    EXPECT_EQ(DVDGetReadCount() - reads, 3u);
    EXPECT_TRUE(DVDClose(&file));
    EXPECT_FALSE(DVDClose(&file));
}

TEST_F(DVDTest, BadArgumentsAreRefused)
{
    DVDFileInfo file;
    // Entry 0 exists but is a folder, so it cannot be opened as a file.
    EXPECT_FALSE(DVDFastOpen(0, &file)); // the root folder
    EXPECT_FALSE(DVDFastOpen(9999, &file));
    ASSERT_TRUE(DVDFastOpen(DVDConvertPathToEntrynum("/A.txt"), &file));
    alignas(32) char buffer[96];
    struct Case
    {
        void* buffer;
        std::int32_t length;
        std::int32_t offset;
    } cases[] = {{buffer, 33, 0}, {buffer, 32, 2}, {buffer, -32, 0}, {buffer, 32, -4}, {buffer + 1, 32, 0}, {nullptr, 32, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(DVDReadPrio(&file, c.buffer, c.length, c.offset, DVD_PRIO_DEFAULT), DVD_RESULT_FATAL_ERROR)
            << c.length << " at " << c.offset;
    EXPECT_EQ(DVDSeekPrio(&file, 0, DVD_PRIO_DEFAULT), 0);
    // A.txt holds one byte.
    EXPECT_EQ(DVDSeekPrio(&file, 4, DVD_PRIO_DEFAULT), DVD_RESULT_FATAL_ERROR); // past the end
    DVDClose(&file);
    EXPECT_EQ(DVDReadPrio(&file, buffer, 32, 0, DVD_PRIO_DEFAULT), DVD_RESULT_FATAL_ERROR);
}

TEST(DVD, AMissingFolderMakesAnEmptyDisc)
{
    // After a failed root change there is no disc at all, not even a root.
    EXPECT_FALSE(DVDSetRoot("no such folder"));
    EXPECT_EQ(DVDConvertPathToEntrynum("/"), -1);
    DVDDir dir;
    EXPECT_FALSE(DVDOpenDir("/", &dir));
}
