/*
 * Checks that an animated object's composited alpha channel follows its major animation. The
 * fixture builds one dynamic animation with a single linear alpha track, installs it as skeleton
 * 0's only animation and points a puppet at that skeleton; Alpha() then runs one alpha descriptor
 * through the puppet's compositor.
 */
#include <gtest/gtest.h>

#include "Common/anim/AnimObject.h"
#include "tests/Common/anim/AnimationTestSupport.h"
#include "tests/Common/object/ObjectTestSupport.h"

using namespace animtest;

namespace
{
class ComposedPuppet : public AnimObject
{
public:
    static inline const Class StaticClass = TestClass(2945, "Puppet", CLASSOF(AnimObject));
    const Class* DynamicClass() const override { return &StaticClass; }
};

// Skeleton 0 plays one animation whose alpha rises from 0 to 8 over 2 seconds.
struct AnimObjectCompose : SkeletonFixture
{
    void SetUp() override
    {
        SkeletonFixture::SetUp();
        auto* anim = new Animation;
        // Two keys on channel 0, read as time/value pairs (0, 0) and (2, 8); at time 0.5 the line
        // gives 0.5 / 2 × 8 = 2, the value the test expects.
        const Rec tracks = Rec().S16(1).Append(TrackHead(0, DOFKind::kAlpha, Track::KEY_FLOAT_LINEAR)).U16(2).F32s({0, 0, 2, 8});
        EXPECT_TRUE(Exactly(ReadAnimation(*anim, AnimChunk(16, AnimHead(16).U32(0).U32(0).Append(tracks)))));
        anim->m_Flags.SetFlags(Resource::Dynamic);
        // The skeleton holds exactly one animation, so index 1 in the test is out of range.
        ASSERT_TRUE(Skeletons[0].Animations.Allocate(1));
        Skeletons[0].Animations[0] = ResourceHandle(anim);
        m_hPuppet->mSkel = 0;
    }
    void TearDown() override
    {
        m_hPuppet->Destroy();
        SkeletonFixture::TearDown();
    }
    f32 Alpha() const
    {
        // Starts at 1 so that an unchanged result shows no animation wrote the channel.
        f32 alpha = 1.0f;
        DOFdescriptor desc{&alpha, 0, DOFKind::kAlpha};
        DOFcompositor dof{Flags(0), &desc, 1, 0.0f, 1.0f};
        m_hPuppet->CompositeDOF(dof);
        return alpha;
    }

    Handle<ComposedPuppet> m_hPuppet = BaseObject::Construct<ComposedPuppet>();
};
}

TEST_F(AnimObjectCompose, TheMajorAnimationDrivesTheChannelsAtItsTime)
{
    EXPECT_EQ(Alpha(), 1.0f) << "no animation playing";
    m_hPuppet->mMajorAnim.mAnim = 0;
    m_hPuppet->mMajorAnim.mTime = 0.5f;
    EXPECT_FLOAT_EQ(Alpha(), 2.0f);
    m_hPuppet->mMajorAnim.mAnim = 1;
    EXPECT_EQ(Alpha(), 1.0f) << "an animation the skeleton lacks";
}
