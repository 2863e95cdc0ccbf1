/*
 * Builds a small folder tree on a test disc and starts FileIO over it for each test, closing it
 * down afterwards. Name lookups ignore case, so two files that differ only in case count as the
 * same name. DirectoryFindFile searches subfolders depth first. DirectorySnapshot builds a tree of
 * nodes keyed by file name, optionally filtered and recursive, and refuses duplicate names. Its
 * memory is counted through S_Mem chunks.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/base/GeneralLog.h"
#include "Common/base/FileIO.h"
#include "Common/base/Memory.h"
#include "GameCube/GCFileSystem.h"
#include "tests/support/DiscFolder.h"

namespace
{
struct FileIOTest : testing::Test
{
    DiscFolder disc;

    void SetUp() override
    {
        disc.File("Textures/a/rock.s3t", "1234");
        disc.File("Textures/b/ROCK.S3T", "12345678"); // same name, found second
        disc.File("Textures/b/deep/grass.s3t", "12");
        disc.File("Textures/sky.s3t", "123");
        disc.File("Textures/notes.txt", "x");
        // An assertion failing in SetUp stops the test before any FileIO call runs against a
        // missing disc.
        ASSERT_TRUE(disc.Insert());
        ASSERT_EQ(FileIO::Init(CreateGCFileSystem()), FS_OK);
    }
    void TearDown() override { FileIO::Cleanup(); }
};

// DirectoryFindFile hands back a path allocated through S_Mem, so the helper copies it and frees
// the original.
std::string Found(const char* dir, const char* name)
{
    char* found = nullptr;
    if (!DirectoryFindFile(dir, name, found))
        return "<none>";
    std::string path = found;
    S_Mem::Free(found);
    return path;
}

std::string PathAndFile(const DirectorySnapshot* node)
{
    if (!node)
        return "<none>";
    char out[DirectorySnapshot::kPathSize];
    node->GetPathAndFile(out);
    return out;
}

// A filter callback for Build. It keeps names ending in ".s3t" in either case, and the folder and
// user-data arguments are unused.
bool OnlyTextures(const char*, const char* name, void*)
{
    return std::string(name).ends_with(".s3t") || std::string(name).ends_with(".S3T");
}
}

TEST_F(FileIOTest, ExistsAndSize)
{
    EXPECT_TRUE(FileExists("\\textures\\SKY.s3t"));
    EXPECT_FALSE(FileExists("\\Textures\\cloud.s3t"));
    EXPECT_FALSE(FileExists(nullptr));
    // The lookup ignores case, so it reaches "b/ROCK.S3T", which holds 8 bytes.
    EXPECT_EQ(FileSize("\\Textures\\b\\rock.s3t"), 8u);
    EXPECT_EQ(FileSize("\\Textures\\cloud.s3t"), 0u);
    // After Cleanup the queries still answer, with false and 0.
    FileIO::Cleanup();
    EXPECT_FALSE(FileExists("\\Textures\\sky.s3t"));
    EXPECT_EQ(FileSize("\\Textures\\sky.s3t"), 0u);
}

TEST_F(FileIOTest, LogLinesGoToTheDebugOutput)
{
    testing::internal::CaptureStdout();
    Common::M_Log << "frames " << 100 << endl;
    Common::M_Log("FPS:%.2f", 59.5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "frames 100\nFPS:59.50\n");
}

TEST_F(FileIOTest, FindFileSearchesSubfoldersDepthFirst)
{
    EXPECT_EQ(Found("\\Textures", "sky.s3t"), "\\Textures\\sky.s3t");
    // Folder "a" is searched before "b", so the first rock wins. The result is the folder as
    // enumerated, joined with a backslash.
    EXPECT_EQ(Found("\\Textures", "rock.s3t"), "/Textures/a\\rock.s3t");
    EXPECT_EQ(Found("\\Textures", "grass.s3t"), "/Textures/b/deep\\grass.s3t");
    EXPECT_EQ(Found("\\Textures", "cloud.s3t"), "<none>");
    EXPECT_EQ(Found("\\Nowhere", "sky.s3t"), "<none>");
    // A 300-character name finds nothing rather than overrunning a path buffer.
    EXPECT_EQ(Found("\\Textures", std::string(300, 'x').c_str()), "<none>");
}

TEST_F(FileIOTest, SnapshotHoldsEachNameOnce)
{
    DirectorySnapshot root;
    DirectorySnapshot::Build(&root, "\\Textures", OnlyTextures, nullptr, true);
    EXPECT_EQ(PathAndFile(root.FindFile("ROCK.s3t")), "/Textures/a\\rock.s3t"); // the first found stays
    EXPECT_EQ(PathAndFile(root.FindFile("grass.S3T")), "/Textures/b/deep\\grass.s3t");
    EXPECT_EQ(PathAndFile(root.FindFile("sky.s3t")), "/Textures\\sky.s3t");
    EXPECT_EQ(root.FindFile("notes.txt"), nullptr); // filtered out
    EXPECT_EQ(root.FindFile("cloud.s3t"), nullptr);

    DirectorySnapshot flat;
    // With no filter and no recursion, top-level notes.txt is kept and files in subfolders are
    // absent.
    DirectorySnapshot::Build(&flat, "\\Textures", nullptr, nullptr, false);
    EXPECT_NE(flat.FindFile("notes.txt"), nullptr);
    EXPECT_EQ(flat.FindFile("rock.s3t"), nullptr);
}

TEST(DirectorySnapshot, TreeIsSortedWithoutRegardToCase)
{
    DirectorySnapshot root;
    // Inserted in the order m, B, x, a, C, z. Keys compare case-folded, so B goes left of m, a
    // goes left of B, and C goes right of B.
    for (const char* name : {"m", "B", "x", "a", "C", "z"})
        EXPECT_TRUE(root.AddFile(name, "\\dir")) << name;
    // "M" matches "m" without regard to case, so it is refused even from another folder.
    EXPECT_FALSE(root.AddFile("M", "\\other"));
    const DirectorySnapshot* m = root.right;
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->mFile, "m");
    EXPECT_STREQ(m->left->mFile, "B");
    EXPECT_STREQ(m->left->left->mFile, "a");
    EXPECT_STREQ(m->left->right->mFile, "C");
    EXPECT_STREQ(m->right->mFile, "x");
    EXPECT_EQ(m->left->up, m);
    EXPECT_EQ(root.FindFile("c"), m->left->right);
}

TEST(DirectorySnapshot, NamesBeyondTheNodeBufferAreRefused)
{
    DirectorySnapshot root;
    const std::string folder(200, 'f');
    EXPECT_TRUE(root.AddFile(std::string(58, 'n').c_str(), folder.c_str())); // 200 + 1 + 58 + 1 = 260
    // 200 + 1 + 59 + 1 = 261 bytes exceeds the 260-byte node buffer.
    EXPECT_FALSE(root.AddFile(std::string(59, 'm').c_str(), folder.c_str()));
    EXPECT_FALSE(root.AddFile(std::string(1000, 'o').c_str(), "\\"));
}

TEST(DirectorySnapshot, ALongSortedListingIsFreedWhole)
{
    const u32 chunks = S_Mem::Chunks;
    {
        DirectorySnapshot root;
        char name[16];
        for (int i = 0; i < 3000; ++i)
        {
            std::snprintf(name, sizeof name, "file%05d", i);
            ASSERT_TRUE(root.AddFile(name, "\\dir"));
        }
        // Each added name costs exactly one S_Mem chunk.
        EXPECT_EQ(S_Mem::Chunks - chunks, 3000u);
    }
    EXPECT_EQ(S_Mem::Chunks, chunks);
}
