// The animation project file: where it is looked for, loading it once, and the projects refused
// as a whole.
#include "Common/anim/Skeleton.h"

#include <functional>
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

// A project of "Hero" as the system writes it, spoilt first.
std::string HeroProject(const std::function<void(Skeleton&)>& spoil)
{
    SkeletonArray project;
    if (!project.Resize(1))
        return {};
    BuildHero(project[0]);
    spoil(project[0]);
    // 106, as the sample project: from 107 on a project stores AI data this library cannot read.
    const u16 versions[] = {106, 0};
    const Bytes bytes = WriteArchive(Archive::GameFormat, SkeletonArray::kMagic, versions,
                                     [&](Archive& ar) { project.Serialize(ar); });
    return std::string(bytes.begin(), bytes.end());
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

// A project is refused whole (no skeletons kept) only when it cannot be read; loading answers
// false only when there is no project file. Indices its users bound at run time are kept as
// stored; a skeleton item that would be read out of range, or a skeleton the actors cannot build,
// is refused alone, with a report naming the skeleton.
TEST_F(AnimProject, WhatAProjectLoadsAndWhatItRefuses)
{
    Rec trailing = OneHero(106);
    trailing.U32(0);
    const struct
    {
        const char* what;
        std::string file;
        bool loads;
        const char* report;
        std::function<bool(const Skeleton&)> holds;
    } rows[] = {
        {"missing", "", false, "Cant Find Animation Project", nullptr},
        {"version 158", ProjectFile(158, OneHero(106)), false, "Unsupported Version in Archive", nullptr},
        {"version 7", ProjectFile(7, OneHero(7)), false, "Unsupported Version in Archive", nullptr},
        {"foreign magic", std::string(ProjectFile(106, OneHero(106))).replace(0, 4, "GAME"), false,
         "Wrong Magic in Archive", nullptr},
        {"bone record misread", ProjectFile(106, OneHero(106, {.boneVersion = 0, .bodyAfterUnknownVersion = true})),
         false, nullptr, nullptr},
        {"bytes after the skeletons", ProjectFile(106, trailing), false, nullptr, nullptr},
        {"cut short", ProjectFile(106, OneHero(106)).substr(0, 100), false, nullptr, nullptr},
        {"record 14 misread", ProjectFile(106, OneHero(106, {.record = 14, .anchorCount = 0x10000000})), false,
         nullptr, nullptr},

        {"as written", HeroProject([](Skeleton&) {}), true, nullptr, nullptr},
        // A bone of another version is reported and nothing more of it read.
        {"bone record", ProjectFile(106, OneHero(106, {.boneVersion = 0})), true, "Unknown version in Bone::Serialize()",
         [](const Skeleton& s) { return s.Bones[0].Parent == -1 && s.Bones[1].Parent == 0; }},
        // An obsolete record is reported and read as version 15 stores it: no path boxes.
        {"record 14", ProjectFile(106, OneHero(106, {.record = 14})), true,
         "Crash Imminent! Versions 1-14 are Obsolete. Skeleton::Serialize()",
         [](const Skeleton& s) { return s.m_aPathBoxSet.Count() == 0 && s.m_nRotBones == 2; }},

        // What the users bound at run time.
        {"no bones", HeroProject([](Skeleton& s) { s.Bones.Free(); }), true, nullptr,
         [](const Skeleton& s) { return s.Bones.Count() == 0; }},
        {"parent after its bone", HeroProject([](Skeleton& s) { s.Bones[1].Parent = 2; }), true, nullptr,
         [](const Skeleton& s) { return s.Bones[1].Parent == 2; }},
        {"mirror outside", HeroProject([](Skeleton& s) { s.Bones[2].MirrorBone = 3; }), true, nullptr, nullptr},
        {"mirror negative", HeroProject([](Skeleton& s) { s.Bones[0].MirrorBone = -1; }), true, nullptr, nullptr},
        {"bone set short of poses", HeroProject([](Skeleton& s) {
             s.BoneSets[0].Poses.Free();
             s.BoneSets[0].Poses.Allocate(2);
             s.BoneSets[0].Poses[0] = s.BoneSets[0].Poses[1] = Pose::I;
         }), true, nullptr, nullptr},
        {"mesh set's bone set", HeroProject([](Skeleton& s) { s.MeshSets[0].mBoneSet = 1; }), true, nullptr, nullptr},
        {"look-at bone outside", HeroProject([](Skeleton& s) { s.nLookAtBone = 3; }), true, nullptr,
         [](const Skeleton& s) { return s.nLookAtBone == 3; }},
        {"reference point on bone -1", HeroProject([](Skeleton& s) { s.ReferencePoints[0].mBone = -1; }), true, nullptr,
         [](const Skeleton& s) { return s.ReferencePoints[0].mBone == -1; }},
        {"anchor point outside", HeroProject([](Skeleton& s) { s.AnchorPoints[1].mBone = 3; }), true, nullptr, nullptr},
        {"transition to none", HeroProject([](Skeleton& s) { s.AnimStates[0].m_aTransitions[0].m_nTargetState = -1; }),
         true, nullptr, [](const Skeleton& s) { return s.AnimStates[0].m_aTransitions[0].m_nTargetState == -1; }},
        {"transition outside", HeroProject([](Skeleton& s) { s.AnimStates[0].m_aTransitions[0].m_nTargetState = 2; }),
         true, nullptr, nullptr},
        {"initial state outside", HeroProject([](Skeleton& s) { s.m_pSettings->m_nInitialState = 2; }), true, nullptr,
         nullptr},
        {"dynamic state -1", HeroProject([](Skeleton& s) { s.m_pSettings->m_nDynamicState = -1; }), true, nullptr,
         nullptr},
        {"mirror state outside", HeroProject([](Skeleton& s) { s.AnimStates[0].m_nMirrorState = 2; }), true, nullptr,
         nullptr},
        {"parent state outside", HeroProject([](Skeleton& s) { s.AnimStates[0].m_nParentState = 5; }), true, nullptr,
         nullptr},
        {"cycle of parent states", HeroProject([](Skeleton& s) { s.AnimStates[0].m_nParentState = 1; }), true, nullptr,
         nullptr},

        // The actors build bones on a shared scratch of 64: a larger skeleton is refused alone,
        // emptied in place (its name and index stay).
        {"65 bones", HeroProject([](Skeleton& s) {
             s.Bones.Free();
             s.Bones.Allocate(65);
             for (s16 i = 0; i < 65; ++i)
                 s.Bones[i] = Bone{i, s16(i - 1), -1, -1, i, 0, Flags16(0), -1};
         }), true, "Skeleton 'Hero' refused: 65 bones, more than 64",
         [](const Skeleton& s) { return s.m_bRefused && s.Bones.Count() == 0 && std::string(s.GetName()) == "Hero"; }},

        // The skinned-model drawing reads the matrix of a bone's parent: a parent outside the bones
        // is refused, the bone becoming a root.
        {"parent outside the bones", HeroProject([](Skeleton& s) { s.Bones[2].Parent = 3; }), true,
         "Skeleton 'Hero': bone 2 hangs from bone 3, outside its 3 bones; it becomes a root",
         [](const Skeleton& s) { return s.Bones[2].Parent == -1 && s.Bones[1].Parent == 0; }},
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
        EXPECT_EQ(Skeletons.LoadAnimProject(nullptr), !row.file.empty());
        EXPECT_EQ(Skeletons.Count(), row.loads ? 1 : 0);
        EXPECT_EQ(log->Count(NotLoadedLine()), row.loads || row.file.empty() ? 0 : 1);
        if (row.report)
        {
            EXPECT_TRUE(dialogs.Saw(row.report));
            EXPECT_EQ(DialogRecorder::Texts().size(), 1u);
        }
        else if (row.loads)
        {
            EXPECT_TRUE(dialogs.Quiet());
        }
        if (row.holds && Skeletons.Count() == 1)
        {
            EXPECT_TRUE(row.holds(Skeletons[0]));
        }
        Skeletons.Free();
        FileIO::Cleanup();
    }
}

// A project file cut anywhere, even before its header is whole, is refused with the same line
// (the file was there: loading answers true): every cut through the header and the count, then
// every 13th byte through the record.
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
        EXPECT_TRUE(Skeletons.LoadAnimProject(nullptr));
        EXPECT_EQ(Skeletons.Count(), 0);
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

// A skeleton whose indices the actors cannot use is refused alone: emptied in place (its name and
// index stay), while the others load; an index that has a default falls back to it, reported.
TEST_F(AnimProject, ASkeletonTheActorsCannotUseIsRefusedAlone)
{
    const Rec payload = Rec()
                            .U32(3)
                            .Append(HeroRecord(106))
                            .Append(HeroRecord(106, {.torsoBone = 9}))
                            .Append(HeroRecord(106, {.torsoBone = 1, .targetPoint = 0x00050000}));
    Insert(ProjectFile(106, payload));
    DialogRecorder dialogs;
    ASSERT_TRUE(Skeletons.LoadAnimProject(nullptr));
    ASSERT_EQ(Skeletons.Count(), 3);
    EXPECT_FALSE(Skeletons[0].m_bRefused);
    EXPECT_TRUE(Skeletons[1].m_bRefused);
    EXPECT_EQ(Skeletons[1].Bones.Count(), 0);
    EXPECT_STREQ(Skeletons[1].GetName(), "Hero");
    EXPECT_FALSE(Skeletons[2].m_bRefused);
    EXPECT_EQ(Skeletons[2].m_pSettings->m_dwTargetRefPoint, 0xFFFF0000u);
    EXPECT_EQ(DialogRecorder::Texts(),
              (std::vector<std::string>{"Skeleton 'Hero' refused: torso twist bone 9 outside its 2 bones",
                                        "Skeleton 'Hero': target reference point 5 outside its points; the default "
                                        "is used"}));
}
