// The sample level's volume boxes read back from the level file as the game reads it: the group
// of two boxes in room 1 sharing a face, points and rays answered where the group's pose places
// the boxes, and the morph that raises the second box's far edge as the scene's micro-steps run,
// then flags that box and leaves the scene's morph list.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/effects/RayCollisionContext.h"
#include "Common/scene/VolumeBoxGroup.h"
#include "Common/scene/VolumeBoxMorph.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/support/SampleDataEngine.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleLevel.h"

using namespace SampleLevel::Volumes;
using mathtest::ExpectNear;

namespace
{
constexpr u32 kVolumesRoom = 1;

// The world position of a point given in box sizes from the group's position.
Vector3 At(f32 x, f32 y, f32 z)
{
    return kPosition + Vector3(x * kBoxSize.x, y * kBoxSize.y, z * kBoxSize.z);
}

// The volumes' group: the one filed in room 1 (the pool's group stands in room 0).
Handle<BaseTarget> GroupOfRoom1(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void*)
{
    const auto* group = dynamic_cast<const VolumeBoxGroup*>(target.Ptr());
    return group && group->SceneRootID() == kVolumesRoom ? target : Handle<BaseTarget>();
}

class SampleVolumes : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::filesystem::path data = SampleDataFolder();
        ASSERT_TRUE(m_Engine.Start(data.c_str()));
        m_hScene = SampleDataEngine::LoadLevel(SampleLevel::kName);
        ASSERT_TRUE(m_hScene.IsValid());
        // The volume objects' handles bound (the group finds its boxes, the morph its box) show
        // the load; what else the start-up and the load report belongs to other objects.
        DialogRecorder::Texts().clear();
        m_hGroup = m_hScene->ContainObjects(CLASSOF(VolumeBoxGroup), &GroupOfRoom1, nullptr, nullptr);
        ASSERT_TRUE(m_hGroup.IsValid());
        ASSERT_EQ(m_hGroup->BoxCount(), kBoxes);
        m_hFirst = m_hGroup->GetBox(0);
        m_hSecond = m_hGroup->GetBox(1);
    }
    void TearDown() override { m_Engine.Stop(m_hScene); }

    // The scene's micro-steps, as the game runs them, until its clock reaches t.
    void RunUntil(f32 t)
    {
        while (m_hScene->m_fTotalTime < t)
            m_hScene->AnimateMicrostep(m_hScene->m_fMicrostepInterval, true, true);
    }
    // The time of the first hit of a scene ray from start along delta (-1 for none).
    f32 Ray(const Vector3& start, const Vector3& delta, u32 flags)
    {
        RayCollisionContext ctx;
        ctx.m_Ray.Start = start;
        ctx.m_Ray.Delta = delta;
        ctx.m_dwFlags = flags;
        ctx.CollideAllObjects();
        ctx.SetupContext(true);
        return m_hScene->Collide(ctx, Handle<BaseObject>()) ? ctx.m_fHitT : -1.0f;
    }

    DialogRecorder m_Dialogs;
    SampleDataEngine m_Engine;
    Handle<Scene> m_hScene;
    Handle<VolumeBoxGroup> m_hGroup;
    Handle<VolumeBox> m_hFirst, m_hSecond;
};
}

TEST_F(SampleVolumes, TheGroupHoldsTwoBoxesSharingAFace)
{
    EXPECT_EQ(m_hGroup->SceneRootID(), kVolumesRoom);
    EXPECT_EQ(m_hFirst->SceneRootID(), kVolumesRoom);
    ExpectNear(m_hGroup->m_Pose.Pos, kPosition);
    ASSERT_EQ(m_hGroup->PointCount(), kPoints);
    ExpectNear(m_hGroup->TransformedPointPosition(GridPoint(2, 1, 1)), At(2, 1, 1));
    EXPECT_EQ(m_hSecond->VBGroup(), m_hGroup);
    ExpectNear(m_hSecond->m_Bounds.m_vecMax, At(2, 1, 1));

    // The first box's +x face (face 2) is the second box's -x face (face 4); their outer faces
    // are their own.
    const int firstFace[4] = {1, 3, 5, 7};
    const int secondFace[4] = {4, 6, 0, 2};
    EXPECT_EQ(m_hFirst->FindMatch(firstFace), 1);
    EXPECT_EQ(m_hSecond->FindMatch(secondFace), 0);
    EXPECT_EQ(m_hFirst->FindMatch(secondFace), -1);
    EXPECT_EQ(m_hSecond->FindMatch(firstFace), -1);
    int shared[4], other[4];
    m_hFirst->GetFaceCorners(2, shared);
    m_hSecond->GetFaceCorners(4, other);
    std::sort(shared, shared + 4);
    std::sort(other, other + 4);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(shared[k], other[k]) << k;
        EXPECT_EQ(shared[k] % 3, 1) << k; // grid x 1
    }

    // A ray from inside the first box along +x (ending short of the room's wall) meets the
    // shared face, or, passing shared faces, the second box's far face.
    const Vector3 start = At(0.5f, 0.5f, 0.5f);
    const Vector3 delta = At(2.5f, 0.5f, 0.5f) - start;
    const u32 twoSided = VolumeBox::QUERY_BOXES | VolumeBox::QUERY_TWO_SIDED;
    EXPECT_NEAR(Ray(start, delta, twoSided), 0.5f / 2.0f, 1e-5f);
    EXPECT_NEAR(Ray(start, delta, twoSided | VolumeBox::QUERY_SKIP_SHARED), 1.5f / 2.0f, 1e-5f);
    EXPECT_EQ(Ray(start, delta, VolumeBox::QUERY_TWO_SIDED), -1.0f);
    EXPECT_EQ(DialogRecorder::Texts(), std::vector<std::string>());
}

TEST_F(SampleVolumes, PointsAreInsideWhereThePosePlacesTheBoxes)
{
    const struct
    {
        const char* what;
        Vector3 p;
        bool first, second;
    } table[] = {
        {"the first box's middle", At(0.5f, 0.5f, 0.5f), true, false},
        {"the second box's middle", At(1.5f, 0.5f, 0.5f), false, true},
        {"near the second box's far top edge", At(1.95f, 0.95f, 0.95f), false, true},
        {"on the shared face", At(1, 0.5f, 0.5f), false, false},
        {"above the boxes", At(1.5f, 0.5f, 1.2f), false, false},
        {"beyond the second box", At(2.1f, 0.5f, 0.5f), false, false},
        {"the first box's middle before the pose", At(0.5f, 0.5f, 0.5f) - kPosition, false, false},
    };
    for (const auto& row : table)
    {
        EXPECT_EQ(m_hFirst->Inside(row.p), row.first) << row.what;
        EXPECT_EQ(m_hSecond->Inside(row.p), row.second) << row.what;
    }
}

TEST_F(SampleVolumes, TheMorphRaisesTheEdgeThenFlagsTheBoxAndLeaves)
{
    VolumeBoxMorphList* morphs = CurVBoxMorphs(m_hScene);
    ASSERT_NE(morphs, nullptr);
    ASSERT_EQ(morphs->Count(), 1);
    const VolumeBoxMorph& morph = *morphs->First();
    EXPECT_TRUE(morph.m_Flags.TestFlags(VolumeBoxMorph::Running));
    EXPECT_EQ(morph.GetGroup(), m_hGroup);
    const Vector3 risen = At(1.9f, 0.5f, 1.1f); // above the edge as it was
    EXPECT_FALSE(m_hSecond->Inside(risen));

    RunUntil(0.5f * kMorphTime);
    for (int p = 0; p < kRaisedPoints; ++p)
    {
        const f32 z = m_hGroup->TransformedPointPosition(RaisedPoint(p)).z;
        EXPECT_GT(z, kBoxSize.z) << p;
        EXPECT_LT(z, kBoxSize.z + kRise) << p;
    }
    // The shared edge stays; the box follows its raised corners.
    ExpectNear(m_hGroup->TransformedPointPosition(GridPoint(1, 0, 1)), At(1, 0, 1));
    EXPECT_GT(m_hSecond->m_Bounds.m_vecMax.z, kBoxSize.z);
    EXPECT_EQ(m_hFirst->m_Bounds.m_vecMax.z, kBoxSize.z);
    EXPECT_TRUE(m_hSecond->Inside(risen));
    EXPECT_FALSE(m_hFirst->Inside(At(0.5f, 0.5f, 1.1f)));
    EXPECT_EQ(morphs->Count(), 1);

    const f32 halfway = m_hGroup->PointPosition(RaisedPoint(0)).z;
    RunUntil(kMorphTime + m_hScene->m_fMicrostepInterval);
    EXPECT_EQ(morphs->Count(), 0);
    EXPECT_TRUE(m_hSecond->m_Flags.TestFlags(VolumeBox::MORPH_ENDED));
    EXPECT_FALSE(m_hFirst->m_Flags.TestFlags(VolumeBox::MORPH_ENDED));
    EXPECT_FALSE(m_hSecond->IsDestroyed());
    const f32 end = m_hGroup->PointPosition(RaisedPoint(0)).z;
    EXPECT_GT(end, halfway);
    EXPECT_LE(end, kBoxSize.z + kRise);
    EXPECT_EQ(m_hGroup->PointPosition(RaisedPoint(1)).z, end);
    EXPECT_EQ(DialogRecorder::Texts(), std::vector<std::string>());
}
