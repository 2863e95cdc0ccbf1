// The animation project file: where it is looked for, loading it once, and the projects refused
// as a whole.
#include "Common/anim/Skeleton.h"

#include <string>

#include "tests/Common/anim/SkeletonTestSupport.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/LogRecorder.h"

using namespace animtest;

namespace
{
constexpr const char* kProjectFile = "Graphics/Entities/Projects/AnimProject.vkf";
constexpr const char* kRelativeLine = "Current animation project set to 'AnimProject.vkf' (relative)";

// A project file: an "ANIM" chunk of the version holding the payload.
std::string ProjectFile(u16 version, const Rec& payload)
{
    const u16 versions[] = {version, 0};
    const Bytes bytes = WriteArchive(Archive::GameFormat, SkeletonArray::kMagic, versions, [&](Archive& ar) {
        ar.Write(payload.bytes().data(), 1, u32(payload.bytes().size()));
    });
    return std::string(bytes.begin(), bytes.end());
}

// The line that tells a project file was there but refused.
std::string NotLoadedLine()
{
    return std::string("Animation project '") + SkeletonArray::sm_acCurAnimProjectPath + "' not loaded";
}

// A disc with or without the project, its folders made absolute; the skeletons go at the end.
class AnimProject : public testing::Test
{
protected:
    void Insert(const std::string& project)
    {
        if (!project.empty())
            m_Disc.File(kProjectFile, project);
        m_Disc.Folder("Graphics/Entities/Projects");
        ASSERT_TRUE(m_Disc.Insert());
        m_pLog = LogRecorder::Install();
        MakeAllAssetPaths("");
        Skeletons.Init();
    }
    void TearDown() override
    {
        Skeletons.Free();
        FileIO::Cleanup();
    }

    DiscFolder m_Disc;
    LogRecorder* m_pLog = nullptr;
};
}

TEST_F(AnimProject, LoadsOnceFromTheProjectsFolder)
{
    Insert(ProjectFile(106, OneHero(106)));
    EXPECT_EQ(m_pLog->Count(kRelativeLine), 0) << "Init logs nothing";
    ASSERT_TRUE(SkeletonArray::SetCurAnimProjectPath("\\Elsewhere\\Other.vkf", false));
    EXPECT_EQ(m_pLog->Count("Current animation project set to '\\Elsewhere\\Other.vkf' (absolute)"), 1);
    // The argument and the path set are not used: the project of the projects folder is read.
    EXPECT_TRUE(Skeletons.LoadAnimProject("Other.vkf"));
    EXPECT_EQ(m_pLog->Count(kRelativeLine), 1);
    ASSERT_EQ(Skeletons.Count(), 1);
    EXPECT_STREQ(Skeletons[0].GetName(), "Hero");
    EXPECT_EQ(Skeletons.FindSkeletonWithClassID(1234), 0);

    const Skeleton* pFirst = &Skeletons[0];
    ASSERT_TRUE(SkeletonArray::SetCurAnimProjectPath("Missing.vkf", true));
    EXPECT_TRUE(Skeletons.LoadAnimProject(nullptr));
    EXPECT_EQ(&Skeletons[0], pFirst) << "nothing read again";
    EXPECT_STREQ(SkeletonArray::sm_acCurAnimProjectRelativePath, "Missing.vkf");
}

TEST_F(AnimProject, ARefusedProjectLeavesNoSkeletons)
{
    Rec trailing = OneHero(106);
    trailing.U32(0);
    const Rec twoWithABadSecond = Rec().U32(2).Append(HeroRecord(106)).Append(HeroRecord(106, {.lookAtBone = 2}));
    const struct
    {
        const char* what;
        std::string file;
        const char* report;
    } rows[] = {
        {"missing", "", "Cant Find Animation Project"},
        {"version 158", ProjectFile(158, OneHero(106)), nullptr},
        {"version 7", ProjectFile(7, OneHero(7)), nullptr},
        {"foreign magic", std::string(ProjectFile(106, OneHero(106))).replace(0, 4, "GAME"), nullptr},
        {"bone record", ProjectFile(106, OneHero(106, {.boneVersion = 0})), "Unknown version in Bone::Serialize()"},
        {"bytes after the skeletons", ProjectFile(106, trailing), nullptr},
        {"cut short", ProjectFile(106, OneHero(106)).substr(0, 100), nullptr},
        {"look-at bone", ProjectFile(106, twoWithABadSecond), "Skeleton 'Hero' refused: look-at point is on bone 2"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        DiscFolder disc;
        if (!row.file.empty())
            disc.File(kProjectFile, row.file);
        ASSERT_TRUE(disc.Insert());
        const LogRecorder* log = LogRecorder::Install();
        MakeAllAssetPaths("");
        DialogRecorder dialogs;
        EXPECT_FALSE(Skeletons.LoadAnimProject(nullptr));
        EXPECT_EQ(Skeletons.Count(), 0);
        EXPECT_EQ(log->Count(NotLoadedLine()), row.file.empty() ? 0 : 1);
        if (row.report)
        {
            EXPECT_TRUE(dialogs.Saw(row.report));
            EXPECT_EQ(DialogRecorder::Texts().size(), 1u);
        }
        Skeletons.Free();
        FileIO::Cleanup();
    }
}

// A project file cut anywhere, even before its header is whole, is refused with the same line:
// every cut through the header and the count, then every 13th byte through the record.
TEST_F(AnimProject, EveryCutIsReported)
{
    const std::string whole = ProjectFile(106, OneHero(106));
    for (std::size_t size = 0; size < whole.size(); size += size < 24 ? 1 : 13)
    {
        SCOPED_TRACE(size);
        DiscFolder disc;
        disc.File(kProjectFile, whole.substr(0, size));
        ASSERT_TRUE(disc.Insert());
        const LogRecorder* log = LogRecorder::Install();
        MakeAllAssetPaths("");
        DialogRecorder dialogs;
        EXPECT_FALSE(Skeletons.LoadAnimProject(nullptr));
        EXPECT_EQ(log->Count(NotLoadedLine()), 1);
        Skeletons.Free();
        FileIO::Cleanup();
    }
}

TEST_F(AnimProject, APathThatDoesNotFitLeavesTheCurrentOne)
{
    Insert("");
    const std::string tooLong(kMaxPath, 'x');
    DialogRecorder dialogs;
    for (bool relative : {true, false})
        EXPECT_FALSE(SkeletonArray::SetCurAnimProjectPath(tooLong.c_str(), relative));
    EXPECT_EQ(DialogRecorder::Texts().size(), 2u);
    EXPECT_STREQ(SkeletonArray::sm_acCurAnimProjectRelativePath, "AnimProject.vkf");
    EXPECT_TRUE(SkeletonArray::sm_bCAPPIsRelative);
    EXPECT_EQ(std::string(SkeletonArray::sm_acCurAnimProjectPath).find('x'), std::string::npos);
}
