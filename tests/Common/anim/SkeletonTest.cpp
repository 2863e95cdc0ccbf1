// Skeletons: their lookups and their records read and written at the project's versions.
#include "Common/anim/Skeleton.h"
#include "Common/resource/ResourceSystem.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/Common/anim/SkeletonTestSupport.h"

using namespace animtest;

namespace
{
// The version at which the sample project is written and read back; older versions are compared
// against it.
constexpr u16 kSampleVersion = 106;
// These folders become the prefixes of the skeleton's private trees, and Tree finds a tree again
// by comparing m_acPrefix with them.
const char* const kAnimFolder = "Graphics\\Entities\\Projects\\Animations\\Hero";
const char* const kMeshFolder = "Graphics\\Entities\\Projects\\Meshes\\Hero";

// The resource directory with the typed trees of animations and geometry models, below which the
// skeletons make their own.
class ProjectResources
{
public:
    // The directory and both shared typed trees, 8006 for animations and 8005 for geometry models,
    // must exist before a skeleton makes its own trees; the destructor terminates the directory so
    // each test starts empty.
    ProjectResources()
    {
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(8006, DataPaths::szAnimationResourceRelativePath, 0x800);
        G_ResourceDirectory.NewResourceTree(8005, DataPaths::szMeshResourceRelativePath, 0x800);
    }
    ~ProjectResources() { G_ResourceDirectory.Terminate(); }

    // The private tree of the class with that folder, or null.
    static ResourceTree* Tree(u32 dwClass, const char* pszFolder)
    {
        // The folder string is passed through the enumerator's void pointer, which is why the
        // const_cast is used; a null result means no tree of that class carries the folder as its
        // prefix.
        return G_ResourceDirectory.ResourceTreeEnum(dwClass, [](ResourceTree* t, void* p) {
            return std::strcmp(t->m_acPrefix, static_cast<const char*>(p)) == 0;
        }, const_cast<char*>(pszFolder));
    }
};

// Hero with an animation and a model named in its own trees, made as the project's writer makes them.
void NameHeroResources(Skeleton& s)
{
    // These trees belong to the skeleton: the tests check that destroying the skeleton or its
    // project removes them from the directory.
    s.m_pAnimResourceTree = G_ResourceDirectory.NewResourceTree(8006, kAnimFolder, 0x30C);
    s.m_pGeomResourceTree = G_ResourceDirectory.NewResourceTree(8005, kMeshFolder, 0x0C);
    ASSERT_TRUE(s.m_pAnimResourceTree && s.m_pGeomResourceTree);
    ASSERT_TRUE(s.Animations.Allocate(1));
    s.Animations[0] = s.m_pAnimResourceTree->Add("walk.anm");
    // Only level 0 of the first descriptor gets a model; level 1 stays null and must come back
    // null after reading.
    s.MeshSets[0].MeshDescriptors[0].ahGeometryModel[0] = s.m_pGeomResourceTree->Add("body.gm");
}

Bytes WriteProject(u16 version, SkeletonArray& project)
{
    return WriteChunk(version, [&](Archive& ar) { project.Serialize(ar); });
}

ReadResult ReadProject(u16 version, const Bytes& chunk, SkeletonArray& project)
{
    return ReadChunk(version, chunk, [&](Archive& ar) { project.Serialize(ar); });
}
}

// Index 0 is the look-at point, positive indices count the reference points from 1 and negative
// ones the anchor points from -1; the bone is returned and the offset written only when the index
// is in range, otherwise -1 is returned and the -9 marker is untouched.
TEST(SkeletonTest, ReferencePointsByIndex)
{
    Skeleton s;
    BuildHero(s);
    const struct
    {
        int index;
        int bone;
        Vector3 offset;
    } rows[] = {
        {0, 1, Vector3(0, 7, 0)},  // the look-at point
        {1, 2, Vector3(4, 5, 6)},  // the first reference point
        {-1, 1, Vector3(1, 2, 3)}, // the first anchor point
        {-2, 2, Vector3::Zero},
        {2, -1, Vector3(-9)}, // past the reference points: untouched
        {-3, -1, Vector3(-9)},
    };
    for (const auto& row : rows)
    {
        Vector3 offset(-9);
        EXPECT_EQ(s.GetRefPoint(row.index, offset), row.bone) << row.index;
        ExpectVector(offset, row.offset);
    }
}

// Both lookups return the first match: GetPACInfo(2533) gives slot 1 rather than 2, and
// FindSkeletonWithClassID(7) gives index 1, with -1 when nothing matches or the array is empty.
TEST(SkeletonTest, LookupsFindTheFirstMatch)
{
    Skeleton s;
    ASSERT_TRUE(s.m_apPACInfo.Allocate(3));
    s.m_apPACInfo[0] = BasePACInfo::CreatePACInfo(2532);
    s.m_apPACInfo[1] = BasePACInfo::CreatePACInfo(2533);
    s.m_apPACInfo[2] = BasePACInfo::CreatePACInfo(2533);
    EXPECT_EQ(s.GetPACInfo(2533), s.m_apPACInfo[1]);
    EXPECT_EQ(s.GetPACInfo(2534), nullptr);

    SkeletonArray project;
    ASSERT_TRUE(project.Resize(3));
    project[1].m_dwClassID = 7;
    project[2].m_dwClassID = 7;
    EXPECT_EQ(project.FindSkeletonWithClassID(7), 1);
    EXPECT_EQ(project.FindSkeletonWithClassID(8), -1);
    EXPECT_EQ(SkeletonArray().FindSkeletonWithClassID(0), -1);
}

// A name must work as a folder: empty, "..", either separator, a drive colon, a name containing
// ".." and a name of kNameLength characters are refused, and the old name stays; kNameLength - 1
// characters is the longest name accepted.
TEST(SkeletonTest, NamesThatCannotBeFoldersAreRefused)
{
    const std::string tooLong(Skeleton::kNameLength, 'a');
    for (const char* name : {"", "..", "a\\b", "a/b", "C:x", "up..", tooLong.c_str()})
    {
        Skeleton s;
        ASSERT_TRUE(s.SetName("Kept"));
        EXPECT_FALSE(s.SetName(name)) << name;
        EXPECT_STREQ(s.GetName(), "Kept");
    }
    Skeleton s;
    EXPECT_TRUE(s.SetName(std::string(Skeleton::kNameLength - 1, 'b').c_str()));
}

TEST(SkeletonTest, AProjectComesBackFromItsRecordsWithItsNameAndTrees)
{
    ProjectResources resources;
    Bytes written;
    {
        SkeletonArray project;
        ASSERT_TRUE(project.Resize(1));
        BuildHero(project[0]);
        NameHeroResources(project[0]);
        written = WriteProject(kSampleVersion, project);
    }
    // The written project is destroyed at the end of the block above, so its private trees must
    // already be gone before reading begins.
    EXPECT_EQ(ProjectResources::Tree(8006, kAnimFolder), nullptr) << "the trees go with their skeleton";

    SkeletonArray read;
    ASSERT_TRUE(Exactly(ReadProject(kSampleVersion, written, read)));
    ASSERT_EQ(read.Count(), 1);
    const Skeleton& s = read[0];
    EXPECT_STREQ(s.GetName(), "Hero");
    EXPECT_EQ(s.m_dwFlags, 0x11u);
    EXPECT_EQ(s.m_dwClassID, 1234u);
    ASSERT_EQ(s.Bones.Count(), 3);
    EXPECT_EQ(s.Bones[1].Sibling, 2);
    EXPECT_EQ(s.Bones[2].MirrorBone, 1);
    EXPECT_EQ(s.Bones[2].nGroup, 0);
    EXPECT_EQ(s.Bones[0].nGroup, -1);
    ExpectVector(s.BoneSets[0].Poses[2].Pos, Vector3(0, 2, 0));
    ExpectVector(s.BoneSets[0].m_vScale, Vector3(1, 2, 1));
    EXPECT_EQ(s.AnchorPoints[0].m_MaterialEffect, 5);
    ExpectVector(s.ReferencePoints[0].Offset, Vector3(4, 5, 6));
    EXPECT_EQ(s.nLookAtBone, 1);
    EXPECT_EQ(s.AnimStates[1].m_nParentState, 0);
    EXPECT_EQ(s.AnimStates[0].m_aTransitions[0].m_nTargetState, 1);
    EXPECT_EQ(s.MeshSets[0].MeshDescriptors[0].GMAppearanceIndices[2], 9);
    EXPECT_EQ(s.MeshSets[0].LODScale, 3);
    EXPECT_EQ(s.m_aMaterialEffectName.Count(), 2);
    EXPECT_EQ(s.m_aMaterialEffectSet[0].m_aEffect[1], -1);
    ExpectVector(s.m_aPathBoxSet[0].m_vSize, Vector3(8, 9, 10));
    EXPECT_EQ(s.m_aVocalSet.Count(), 1);
    EXPECT_EQ(s.m_aASModes[0].m_nValue, 7);
    EXPECT_EQ(s.m_pSettings->m_nInitialState, 1);
    // The target reference point sits in the upper 16 bits, here index 1 with zero below it.
    EXPECT_EQ(s.m_pSettings->m_dwTargetRefPoint, 0x00010000u);
    EXPECT_EQ(s.m_pSettings->m_fOpponentRange, 250.0f);
    EXPECT_EQ(s.m_pSettings->m_fFightBandHigh, 200.0f) << "stored from 146 on";
    EXPECT_EQ(s.m_aDamageSet[0].m_aGroupDamage[0].m_fIn, 0.5f);
    EXPECT_EQ(s.m_aDamageSet[0].m_aGroupDamage[0].m_Flags.m_dwFlags, 4u);
    EXPECT_EQ(s.m_apEAPrograms[0]->m_nPriority, 3);
    EXPECT_NE(s.GetPACInfo(2533), nullptr);
    EXPECT_EQ(s.m_nRotBones, 3);
    EXPECT_NE(s.m_pMMInfo, nullptr);
    EXPECT_NE(s.m_pAIStateInfoGroup, nullptr);

    // The names were resolved in the skeleton's own trees, named for it.
    ASSERT_NE(s.m_pAnimResourceTree, nullptr);
    EXPECT_STREQ(s.m_pAnimResourceTree->m_acPrefix, kAnimFolder);
    EXPECT_STREQ(s.m_pGeomResourceTree->m_acPrefix, kMeshFolder);
    EXPECT_STREQ(s.Animations[0]->m_pszName, "walk.anm");
    EXPECT_STREQ(s.MeshSets[0].MeshDescriptors[0].ahGeometryModel[0]->m_pszName, "body.gm");
    EXPECT_TRUE(s.MeshSets[0].MeshDescriptors[0].ahGeometryModel[1].IsNull());

    // Rewriting the read project gives the written bytes, so names resolved in the private trees
    // are written back as the same strings.
    EXPECT_EQ(WriteProject(kSampleVersion, read), written);
}

// Destroy clears every array and pointer and removes both private trees from the directory, so
// walk.anm can no longer be found.
TEST(SkeletonTest, DestroyLeavesNothing)
{
    ProjectResources resources;
    Skeleton s;
    BuildHero(s);
    NameHeroResources(s);
    const Resource* pWalk = s.Animations[0].m_pResource;
    EXPECT_EQ(s.FindAnimation(pWalk), 0);
    s.Destroy();
    EXPECT_EQ(s.FindAnimation(pWalk), -1);
    EXPECT_EQ(ProjectResources::Tree(8006, kAnimFolder), nullptr);
    EXPECT_EQ(ProjectResources::Tree(8005, kMeshFolder), nullptr);
    EXPECT_EQ(s.m_pAnimResourceTree, nullptr);
    EXPECT_EQ(s.m_pSettings, nullptr);
    EXPECT_EQ(s.m_apEAPrograms.Count() + s.Bones.Count() + s.AnimStates.Count() + s.m_aDamageSet.Count(), 0);
    EXPECT_EQ(s.m_nRotBones, 0);
    EXPECT_EQ(s.m_dwFlags, 0u);
}

// Each row is the same hero written at an older version: 41 lacks the material effect and scale,
// 64 the AS mode value, and only the sample version stores the target point and opponent range, so
// the other rows keep the defaults 0xFFFFFFFF and 500.
TEST(SkeletonTest, OldProjectsGetTheDefaultsOfWhatTheyLack)
{
    const struct
    {
        u16 version;
        u16 materialEffect;
        f32 scaleY;
        int asModeValue;
        u32 targetRefPoint;
        f32 opponentRange;
    } rows[] = {
        {64, 5, 2.0f, 0xFFFF, 0xFFFFFFFF, 500.0f},
        {84, 5, 2.0f, 7, 0xFFFFFFFF, 500.0f},
        {41, 0xFFFF, 1.0f, 0xFFFF, 0xFFFFFFFF, 500.0f},
        {kSampleVersion, 5, 2.0f, 7, 0xFFFF0000, 300.0f},
    };
    for (const auto& row : rows)
    {
        SkeletonArray read;
        // OneHero lays out a one-skeleton record as the given version stores it.
        EXPECT_TRUE(Exactly(ReadRecord(row.version, OneHero(row.version), [&](Archive& ar) { read.Serialize(ar); })))
            << row.version;
        ASSERT_EQ(read.Count(), 1);
        const Skeleton& s = read[0];
        EXPECT_STREQ(s.GetName(), "Hero");
        EXPECT_EQ(s.AnchorPoints[0].m_MaterialEffect, row.materialEffect) << row.version;
        EXPECT_EQ(s.BoneSets[0].m_vScale.y, row.scaleY) << row.version;
        EXPECT_EQ(s.Bones[1].nGroup, -1);
        EXPECT_EQ(s.Bones[1].Parent, 0);
        EXPECT_EQ(s.MeshSets[0].LODMethod, 1);
        EXPECT_EQ(s.m_nRotBones, 2);
        ASSERT_EQ(s.m_aASModes.Count(), 1);
        EXPECT_EQ(s.m_aASModes[0].m_nValue, row.asModeValue) << row.version;
        ASSERT_NE(s.m_pSettings, nullptr);
        EXPECT_EQ(s.m_pSettings->m_dwTargetRefPoint, row.targetRefPoint) << row.version;
        EXPECT_EQ(s.m_pSettings->m_fOpponentRange, row.opponentRange) << row.version;
        EXPECT_EQ(s.m_aVocalSet.Count() + s.m_aInterruptionList.Count() + s.m_aBoneGroup.Count() + s.m_apEAPrograms.Count(), 0);
    }
}

// A failed record gives exactly one report, whether an info class is unknown (2999) or the data
// ends before the AI section at 107; the first row checks only the count.
TEST(SkeletonTest, RecordsThatCannotBeReadFailTheProjectWithOneReport)
{
    const struct
    {
        const char* what;
        u16 version;
        Knobs knobs;
        const char* report;
    } rows[] = {
        {"procedural info", 106, {.pacInfo = 2999}, nullptr},
        // The record ends where its AI section should begin.
        {"AI data missing", 107, {}, "Count in archive larger than the data left"},
    };
    for (const auto& row : rows)
    {
        DialogRecorder dialogs;
        SkeletonArray read;
        const Rec record = OneHero(row.version, row.knobs);
        EXPECT_TRUE(ReadRecord(row.version, record, [&](Archive& ar) { read.Serialize(ar); }).failed) << row.what;
        EXPECT_EQ(DialogRecorder::Texts().size(), 1u) << row.what;
        if (row.report)
        {
            EXPECT_TRUE(dialogs.Saw(row.report)) << row.what;
        }
    }
}

// A bone or mesh set of another version and a vocal set of a project older than its sounds are
// reported, and nothing more of them is read: reading goes on with the next field. A record newer
// than 16 is read as 16 stores it.
TEST(SkeletonTest, SubRecordsOfAnotherVersionAreReportedAndReadingGoesOn)
{
    const struct
    {
        const char* what;
        u16 version;
        Knobs knobs;
        const char* report;
        std::function<bool(const Skeleton&)> holds;
    } rows[] = {
        {"bone 2", 106, {.boneVersion = 2}, "Unknown version in Bone::Serialize()",
         [](const Skeleton& s) {
             // The first bone, whose version is unknown, keeps its defaults of -1 links and no
             // flags, yet the second bone and the mesh set after it are read normally.
             const Bone& b = s.Bones[0];
             return s.Bones.Count() == 2 && b.Parent == -1 && b.Child == -1 && b.Sibling == -1 && b.MirrorBone == -1 &&
                    b.nGroup == -1 && b.mFlags.m_dwFlags == 0 && s.Bones[1].Parent == 0 && s.MeshSets[0].LODScale == 3;
         }},
        {"bone 0 of project 64", 64, {.boneVersion = 0}, "Unknown version in Bone::Serialize()",
         [](const Skeleton& s) { return s.Bones[0].Parent == -1 && s.Bones[1].MirrorBone == 1; }},
        {"mesh set 3", 106, {.meshVersion = 3}, "Unknown version in MeshSet::Serialize()",
         [](const Skeleton& s) {
             // The mesh set with an unknown version keeps no descriptors and a LODScale of 0,
             // while m_nRotBones after it is still read.
             const MeshSet& m = s.MeshSets[0];
             return s.MeshSets.Count() == 1 && m.MeshDescriptors.Count() == 0 && m.LODScale == 0 && s.m_nRotBones == 2;
         }},
        {"vocal set of 100", 100, {.vocalSet = true}, "Resave the anim project!  The game can't read it!",
         [](const Skeleton& s) {
             // A vocal set in a version 100 project keeps no vocals, but the AS mode value after
             // it is still read.
             return s.m_aVocalSet.Count() == 1 && s.m_aVocalSet[0].m_aVocal.Count() == 0 && s.m_aASModes[0].m_nValue == 7;
         }},
        {"record 17", 106, {.record = 17}, nullptr, [](const Skeleton& s) { return s.m_nRotBones == 2; }},
        {"record 0x80000000", 106, {.record = 0x80000000}, nullptr, [](const Skeleton& s) { return s.m_nRotBones == 2; }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        DialogRecorder dialogs;
        SkeletonArray read;
        // True only when the read did not fail and used the data exactly.
        const bool whole =
            Exactly(ReadRecord(row.version, OneHero(row.version, row.knobs), [&](Archive& ar) { read.Serialize(ar); }));
        EXPECT_TRUE(whole);
        if (row.report)
        {
            EXPECT_TRUE(dialogs.Saw(row.report));
            EXPECT_EQ(DialogRecorder::Texts().size(), 1u);
        }
        else
        {
            EXPECT_TRUE(dialogs.Quiet());
        }
        // The row's predicate runs only after a whole read with one skeleton, so it never indexes
        // an empty array.
        if (whole && read.Count() == 1)
        {
            EXPECT_TRUE(row.holds(read[0]));
        }
    }
}

// Records that go on past their unknown version are read out of step from there: whatever the
// bytes then say, the read ends failed without leaving the data.
TEST(SkeletonTest, ARecordMisreadAfterAnUnknownVersionFailsCleanly)
{
    // bodyAfterUnknownVersion puts the rest of the sub-record after its unknown version, and the
    // reader goes on with the next field, so it takes those bytes for later fields.
    for (const Knobs& knobs : {Knobs{.boneVersion = 2, .bodyAfterUnknownVersion = true},
                               Knobs{.meshVersion = 3, .bodyAfterUnknownVersion = true}})
    {
        DialogRecorder dialogs;
        SkeletonArray read;
        EXPECT_TRUE(ReadRecord(kSampleVersion, OneHero(kSampleVersion, knobs), [&](Archive& ar) { read.Serialize(ar); }).failed);
        EXPECT_FALSE(dialogs.Quiet());
    }
}

// Each skeleton makes private trees named after its folder, so the directory must exist; the
// second 'Hero' fails the read with a single report naming it.
TEST(SkeletonTest, ASecondSkeletonOfTheSameNameIsRefused)
{
    ProjectResources resources;
    const Rec twins = Rec().U32(2).Append(HeroRecord(kSampleVersion)).Append(HeroRecord(kSampleVersion));
    DialogRecorder dialogs;
    SkeletonArray read;
    EXPECT_TRUE(ReadRecord(kSampleVersion, twins, [&](Archive& ar) { read.Serialize(ar); }).failed);
    EXPECT_EQ(DialogRecorder::Texts().size(), 1u);
    EXPECT_TRUE(dialogs.Saw("Skeleton::Serialize: two skeletons are named 'Hero'"));
}
