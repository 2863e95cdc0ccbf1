// The animation queries of the transition machinery: blended root poses, root movement, anchor
// offsets and the base from an anchor, the next anchor event, adjusted weights, the mirror of an
// anchor point and the friction of a contact.
#include <gtest/gtest.h>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/Evaluator.h"
#include "Common/render/Material.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/support/ActorFixture.h"

using namespace actorfixture;

namespace
{
using mathtest::ExpectNear;

// A looping walk (animation 0) along x with a negative blend on axis 0 (animation 1, along y)
// and nothing on axis 1; anchor events at 0.2 and 0.7 s hold the anchor point at 10 and 60 along
// x in the walk and at 5 and 25 along y in the blend. A one-shot (animation 2) with one anchor
// event.
class AnimQueries : public testing::Test
{
protected:
    void SetUp() override
    {
        AnimDesc walk;
        walk.m_vRootVelocity = Vector3(100.0f, 0.0f, 0.0f);
        walk.m_anBlend[0] = 1;
        EventDesc first{0.2f, EventClassID::kAnchor, 0, 3, -1.0f, -1.0f, Vector3(10.0f, 0.0f, 0.0f)};
        first.m_avBlendAnchor[0] = Vector3(0.0f, 5.0f, 0.0f);
        EventDesc second{0.7f, EventClassID::kAnchor, 0, 3, -1.0f, -1.0f, Vector3(60.0f, 0.0f, 0.0f)};
        second.m_avBlendAnchor[0] = Vector3(0.0f, 25.0f, 0.0f);
        walk.m_aEvents = {first, EventDesc{0.5f, EventClassID::kCutback}, second};
        AnimDesc side;
        side.m_vRootVelocity = Vector3(0.0f, 40.0f, 0.0f);
        AnimDesc once;
        once.m_dwFlags = 0;
        once.m_aEvents = {EventDesc{0.5f}};
        ActorSkeletonBuilder b;
        b.AddAnimation(walk);
        b.AddAnimation(side);
        b.AddAnimation(once);
        b.AddState(StateDesc(0));
        ASSERT_TRUE(b.Build(0));
        m_Walk.CreateAC(AnimContext{0.5f, 0, Flags16(0)});
    }
    void TearDown() override { Skeletons.Free(); }

    void Weights(f32 w0, f32 w1)
    {
        m_Walk.m_afBlendAdjusted[0] = w0;
        m_Walk.m_afBlendAdjusted[1] = w1;
    }

    AnimStateContext m_Walk;
};
} // namespace

// Weights of 0 give the walk's own values; -1 on axis 0 gives the blend's; axis 1 has no blend,
// so its weight changes nothing; a half weight lies between.
TEST_F(AnimQueries, TheWeightsBlendTowardTheAxesAnimations)
{
    struct Row
    {
        f32 w0, w1;
        Vector3 root, pass, offset, base;
    };
    const Row rows[] = {
        {0.0f, 0.0f, {50, 0, 0}, {100, 0, 0}, {50, 0, 0}, {-10, 0, 0}},
        {-1.0f, 0.0f, {0, 20, 0}, {0, 40, 0}, {0, 20, 0}, {0, -5, 0}},
        {0.0f, -1.0f, {50, 0, 0}, {100, 0, 0}, {50, 0, 0}, {-10, 0, 0}},
        {-0.5f, 0.0f, {25, 10, 0}, {50, 20, 0}, {25, 10, 0}, {-5, -2.5f, 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.w0);
        SCOPED_TRACE(row.w1);
        Weights(row.w0, row.w1);
        ExpectNear(Actor::GetBlendedAnimPose(0, m_Walk, -1.0f).Pos, row.root, 1e-3);
        ExpectNear(Actor::GetBlendedDeltaPose(0, m_Walk).Pos, row.pass, 1e-3);
        ExpectNear(Actor::GetBlendedAnchorOffset(0, m_Walk, 0, 2), row.offset, 1e-3);
        ExpectNear(Actor::GetBasePoseFromAnchor(0, m_Walk, 0, Vector3::Zero, Vector3::Zero, 1.0f).Pos, row.base, 1e-3);
    }
    EXPECT_EQ(m_Walk.m_pAC->mTime, 0.5f) << "the context's time is given back";
    ExpectNear(Actor::GetBlendedAnimPose(0, m_Walk, 0.25f).Pos, Vector3(12.5f, 5.0f, 0.0f), 1e-3);
    EXPECT_EQ(m_Walk.m_pAC->mTime, 0.5f);
}

// The anchor point moved from an anchor event to an earlier one on a looping animation takes one
// whole pass along; from no event it is where the point is; the base from an anchor is turned,
// mirrored and scaled with it.
TEST_F(AnimQueries, AnchorOffsetsWrapAndTheBaseFollowsTheAnchor)
{
    Weights(0.0f, 0.0f);
    ExpectNear(Actor::GetBlendedAnchorOffset(0, m_Walk, 2, 0), Vector3(50.0f, 0.0f, 0.0f));
    ExpectNear(Actor::GetBlendedAnchorOffset(0, m_Walk, 2, 2), Vector3(100.0f, 0.0f, 0.0f));
    ExpectNear(Actor::GetBlendedAnchorOffset(0, m_Walk, -1, 2), Vector3(60.0f, 0.0f, 0.0f));
    ExpectNear(Actor::GetBlendedAnchorOffset(0, 7, m_Walk.m_afBlendAdjusted, false, 0, 2), Vector3::Zero);
    ExpectNear(Actor::GetBlendedAnchorOffset(0, 0, m_Walk.m_afBlendAdjusted, true, 0, 2), Vector3(-50.0f, 0.0f, 0.0f));

    // Facing a quarter turn, twice the size, mirrored: the point (-10 x 2 mirrored) turned.
    m_Walk.m_pAC->mFlags = Flags16(AnimContext::Mirrored);
    const Pose base =
        Actor::GetBasePoseFromAnchor(0, m_Walk, 0, Vector3(1.0f, 2.0f, 3.0f), Vector3(0.0f, 0.0f, 1.5707964f), 2.0f);
    Quat q;
    q.FromEuler(Vector3(0.0f, 0.0f, 1.5707964f));
    ExpectNear(base.Pos, Vector3(1.0f, 2.0f, 3.0f) + q.GetLeftDirection() * 20.0f, 1e-3);
}

TEST_F(AnimQueries, TheNextAnchorEventWrapsOnlyOnALoop)
{
    EXPECT_EQ(Actor::FindNextAnchorEvent(0, 0, 0), 2);
    EXPECT_EQ(Actor::FindNextAnchorEvent(0, 0, 2), 0);
    EXPECT_EQ(Actor::FindNextAnchorEvent(0, 0, -1), 0);
    EXPECT_EQ(Actor::FindNextAnchorEvent(0, 2, 0), -1) << "one-shot";
    EXPECT_EQ(Actor::FindNextAnchorEvent(0, 2, -1), 0);
    EXPECT_EQ(Actor::FindNextAnchorEvent(0, 9, -1), -1) << "not loaded";
    // A loop whose only anchor event is the one after which to search finds it again.
    const_cast<Animation*>(Actor::LoadedAnimation(0, 2))->SetFlags(Animation::Loops);
    EXPECT_EQ(Actor::FindNextAnchorEvent(0, 2, 0), 0);
}

// With both weights set, the first axis's weight is divided by what the second leaves, so that
// blending one after the other gives it the share asked for; out of range is reported and kept.
TEST(AdjustBlendWeights, TheFirstWeightTakesItsShare)
{
    struct Row
    {
        f32 in0, in1, out0, out1;
    };
    for (const Row row : {Row{0.5f, 0.5f, 1.0f, 0.5f}, Row{0.3f, 1.0f, 1.0f, 1.0f}, Row{-0.3f, 1.0f, -1.0f, 1.0f},
                          Row{0.0f, 0.7f, 0.0f, 0.7f}, Row{0.7f, 0.0f, 0.7f, 0.0f}, Row{-0.2f, -0.5f, -0.4f, -0.5f}})
    {
        f32 w[2] = {row.in0, row.in1};
        DialogRecorder dialogs;
        AdjustBlendWeights(w);
        EXPECT_NEAR(w[0], row.out0, 1e-6f);
        EXPECT_EQ(w[1], row.out1);
        EXPECT_TRUE(dialogs.Quiet());
    }
    f32 w[2] = {0.9f, 0.5f};
    DialogRecorder dialogs;
    AdjustBlendWeights(w);
    EXPECT_NEAR(w[0], 1.8f, 1e-6f);
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"InRange(fBlend[0], -1.001f, 1.001f)"});
}

// An anchor point mirrors to the first point on its bone's mirror bone; a point on a bone that
// mirrors itself to the last other point on the same bone; points below 1, and points without a
// partner, are their own mirror.
TEST(MirrorAnchorSkel, PointsMirrorThroughTheirBones)
{
    ActorSkeletonBuilder b;
    b.AddAnchorPoint(0, Vector3::Zero);
    b.AddAnchorPoint(2, Vector3::Zero);
    b.AddAnchorPoint(3, Vector3::Zero);
    b.AddAnchorPoint(1, Vector3::Zero);
    b.AddAnchorPoint(1, Vector3::Zero);
    b.AddAnchorPoint(4, Vector3::Zero);
    ASSERT_TRUE(b.Build(0));
    Skeleton& s = Skeletons[0];
    s.Bones.Free();
    ASSERT_TRUE(s.Bones.Allocate(6));
    const s16 mirrors[] = {0, 1, 3, 2, 5, 4}; // bone 5 has no anchor point
    for (s16 i = 0; i < 6; ++i)
        s.Bones[i] = Bone{i, s16(i - 1), -1, -1, mirrors[i], u16(i), Flags16(0), -1};
    const int expected[] = {0, 2, 1, 4, 3, 5, 99, -3};
    const int asked[] = {0, 1, 2, 3, 4, 5, 99, -3};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Actor::MirrorAnchorSkel(0, asked[i]), expected[i]) << asked[i];
    Skeletons.Free();
}

// The friction angles of a contact: the friction-weighted sums of its materials that take part,
// normalised only when the weights make a whole; none taking part gives false and zero angles.
TEST(BlendedFrictionAngles, TheContactsMaterialsShareTheFriction)
{
    const auto NewMaterial = [](f32 fStatic, f32 fDynamic, bool bFriction) {
        auto* m = new Material;
        m->Initialise();
        m->m_Flags.SetFlags(Resource::Dynamic);
        if (!bFriction)
            m->ClearFlags(Material::Initialised);
        m->m_fStaticFrictionAngle = fStatic;
        m->m_fDynamicFrictionAngle = fDynamic;
        return ResourceHandle(m);
    };
    ActorAnchor anchor(0, -1);
    ASSERT_TRUE(anchor.m_aLayers.Resize(3));
    anchor.m_aLayers[0] = {NewMaterial(0.4f, 0.2f, true), 0.0f, 0.25f};
    anchor.m_aLayers[1] = {NewMaterial(0.8f, 0.6f, true), 0.0f, 0.25f};
    anchor.m_aLayers[2] = {NewMaterial(9.0f, 9.0f, false), 0.0f, 0.5f};
    f32 a = -1.0f, b = -1.0f;
    EXPECT_TRUE(GetBlendedFrictionAngles(anchor, &a, &b));
    EXPECT_NEAR(a, 0.3f, 1e-6f) << "half a weight: a weighted sum";
    EXPECT_NEAR(b, 0.2f, 1e-6f);
    anchor.m_aLayers[0].m_fFrictionWeight = anchor.m_aLayers[1].m_fFrictionWeight = 0.5f;
    EXPECT_TRUE(GetBlendedFrictionAngles(anchor, &a, nullptr));
    EXPECT_NEAR(a, 0.6f, 1e-6f);
    anchor.m_aLayers.Resize(0);
    ASSERT_TRUE(anchor.m_aLayers.Resize(1));
    anchor.m_aLayers[0] = {NewMaterial(0.4f, 0.2f, false), 1.0f, 1.0f};
    EXPECT_FALSE(GetBlendedFrictionAngles(anchor, &a, &b));
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
}
