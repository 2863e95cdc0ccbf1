// The indices of a skeleton that the actors take as they stand, checked when the project loads.
#include <gtest/gtest.h>

#include "Common/anim/Skeleton.h"
#include "tests/Common/base/ArchiveTestSupport.h"

namespace
{
// A chain of bones, each the child of the one before, with the anchor and reference points given.
void Chain(Skeleton& s, int nBones, int nAnchors, int nReferences)
{
    s.Destroy();
    ASSERT_TRUE(s.Bones.Allocate(nBones));
    for (int i = 0; i < nBones; ++i)
        s.Bones[i] = Bone{s16(i), s16(i - 1), -1, -1, s16(i), u16(i), Flags16(0), -1};
    ASSERT_TRUE(s.AnchorPoints.Allocate(nAnchors) && s.ReferencePoints.Allocate(nReferences));
    s.m_pSettings = new SkeletonSettings;
}
} // namespace

// A skeleton of more bones than the actors' shared scratch holds is refused; a target point out
// of the points falls back to the first anchor point (-1 is always allowed).
TEST(SkeletonActorChecks, TheActorsIndicesAreCheckedAtLoading)
{
    ASSERT_TRUE(Skeletons.Resize(2));
    struct Row
    {
        int bones;
        s16 target;
        bool usable;
        s16 targetAfter;
        size_t reports;
    };
    const Row rows[] = {
        {64, 2, true, 2, 0},   {65, 0, false, 0, 1},  {2, 3, true, -1, 1},
        {2, -3, true, -3, 0},  {2, -4, true, -1, 1},  {2, -1, true, -1, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.bones);
        SCOPED_TRACE(row.target);
        Skeleton& s = Skeletons[1];
        Chain(s, row.bones, 3, 2);
        s.m_pSettings->m_dwTargetRefPoint = (u32(u16(row.target)) << 16) | 0x1234;
        DialogRecorder dialogs;
        Skeletons.RefuseUnusable();
        EXPECT_EQ(s.m_bRefused, !row.usable);
        EXPECT_EQ(DialogRecorder::Texts().size(), row.reports);
        if (row.usable)
            EXPECT_EQ(s.m_pSettings->m_dwTargetRefPoint, (u32(u16(row.targetAfter)) << 16) | 0x1234);
        else
            EXPECT_EQ(s.Bones.Count(), 0);
        EXPECT_FALSE(Skeletons[0].m_bRefused) << "the other skeleton stays";
    }
    Skeletons.Free();
}
