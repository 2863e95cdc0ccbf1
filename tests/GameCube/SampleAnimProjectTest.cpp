// The sample data's animation project as the program loads it at start-up: its one skeleton, and
// the looping idle animation found through the skeleton's own tree in the sample pack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Common/anim/Animation.h"
#include "Common/anim/Skeleton.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/SampleDataEngine.h"
#include "tools/sampledata/SampleAnimProject.h"

namespace
{
class SampleAnimProjectLoad : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Engine.Start((std::filesystem::path(std::getenv("VEK_BINARY_DIR")) / "data").c_str()));
    }
    void TearDown() override { m_Engine.Stop(m_hNoScene); }

    SampleDataEngine m_Engine;
    Handle<Scene> m_hNoScene;
};
}

TEST_F(SampleAnimProjectLoad, TheSkeletonAndItsIdleAnimationLoad)
{
    DialogRecorder dialogs;
    Skeletons.Init();
    ASSERT_TRUE(Skeletons.LoadAnimProject(nullptr));
    EXPECT_TRUE(dialogs.Quiet());
    ASSERT_EQ(Skeletons.Count(), 1);
    const Skeleton& s = Skeletons[0];
    EXPECT_STREQ(s.GetName(), SampleAnimProject::kSkeletonName);
    EXPECT_EQ(Skeletons.FindSkeletonWithClassID(SampleAnimProject::kClassID), 0);
    EXPECT_EQ(s.Bones.Count(), SampleAnimProject::kBones);
    EXPECT_EQ(s.BoneSets[0].Poses.Count(), SampleAnimProject::kBones);
    Vector3 offset;
    EXPECT_EQ(s.GetRefPoint(-1, offset), 1);
    ASSERT_EQ(s.Animations.Count(), 1);

    ResourcePtr<Animation> idle(s.Animations[0]);
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->mDuration, SampleAnimProject::kIdleDuration);
    EXPECT_TRUE(idle->TestFlags(Animation::Loops));
    EXPECT_EQ(idle->GetSkeleton(), &s);
    ASSERT_EQ(idle->m_apEvent.Count(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(idle->m_apEvent[i]->ClassID(), EventClassID::kAnchor);
        EXPECT_EQ(idle->m_apEvent[i]->m_fTime, SampleAnimProject::kAnchorTimes[i]);
    }
}
