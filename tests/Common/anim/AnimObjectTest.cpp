#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/Common/anim/AnimObjectTestSupport.h"

using namespace animtest;

namespace
{
// A rotation applied to a vector through the quaternion's own direction helpers (the images of
// the local axes), not through the matrix code under test.
Vector3 Rotate(const Quat& q, const Vector3& v)
{
    return q.GetLeftDirection() * v.x - q.GetHeadingDirection() * v.y + q.GetUpDirection() * v.z;
}

const s16 kParents[] = {-1, 0, 1, 0};

// Where a point given in bone i's frame lies in the world: each bone's local pose from i up to
// the root, then the scaled base pose.
Vector3 WorldPoint(const Pose local[4], int i, Vector3 p, const Pose& base, f32 scale)
{
    for (; i >= 0; i = kParents[i])
        p = local[i].Pos + Rotate(local[i].Qrot, p);
    return base.Pos + Rotate(base.Qrot, p * scale);
}

void ExpectNear(const Vector3& v, const Vector3& e, const std::string& what)
{
    EXPECT_NEAR(v.x, e.x, 1e-4f) << what;
    EXPECT_NEAR(v.y, e.y, 1e-4f) << what;
    EXPECT_NEAR(v.z, e.z, 1e-4f) << what;
}

// Every bone's matrix maps its origin and unit axes where the hand-walked chain puts them.
void ExpectBones(const Matrix3* m, const Pose local[4], const Pose& base, f32 scale, const std::string& what)
{
    const Vector3 points[] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    for (int i = 0; i < 4; ++i)
        for (const Vector3& p : points)
            ExpectNear(m[i].TransformPoint(p), WorldPoint(local, i, p, base, scale), what + " bone " + std::to_string(i));
}

using AnimObjectBones = PuppetFixture;
}

TEST_F(AnimObjectBones, BonesFollowTheReferencePosesTheAnimationAndTheBasePose)
{
    const Pose ref[4] = {Pose::I, Pose(Vector3(0, 3, 0), kQuarterZ), Pose(Vector3(0, 0, 2), Quat::I),
                         Pose(Vector3(5, 0, 0), Quat::I)};
    const Pose turned(Vector3(10, 0, 0), kQuarterZ);
    struct Row
    {
        const char* what;
        Pose base;
        f32 scale;
        AnimContext anim;
        u32 generalFlags;
        Pose root; // bone 0's local pose expected
    } rows[] = {
        {"no animation: the mesh set's bone set", Pose::I, 1.0f, {0.0f, -1, Flags16(0)}, 0, ref[0]},
        {"turned and scaled base pose", turned, 2.0f, {0.0f, -1, Flags16(0)}, 0, ref[0]},
        {"walk halfway moves bone 0", turned, 1.0f, {0.5f, kWalk, Flags16(0)}, 0, Pose(Vector3(0, 1, 0), Quat::I)},
        {"sway turns bone 0 as well", Pose::I, 1.0f, {0.75f, kSway, Flags16(0)}, 0, Pose(Vector3(2.5f, 0, 0), kQuarterZ)},
        {"bone 0 not animated follows the base pose alone", turned, 2.0f, {0.75f, kSway, Flags16(0)},
         AnimObject::GF_ROOT_NOT_ANIMATED, Pose::I},
        {"an entry without an animation leaves the reference poses", Pose::I, 1.0f, {0.5f, kEmpty, Flags16(0)}, 0, ref[0]},
    };
    for (const Row& row : rows)
    {
        m_hPuppet->m_BasePose = row.base;
        m_hPuppet->m_fScale = row.scale;
        m_hPuppet->mMajorAnim = row.anim;
        m_hPuppet->mGeneralFlags = Flags(row.generalFlags);
        const Matrix3* m = m_hPuppet->Matrices();
        ASSERT_NE(m, nullptr) << row.what;
        EXPECT_EQ(m_hPuppet->MatrixCount(), 4);
        EXPECT_TRUE(m_hPuppet->mGeneralFlags.TestFlags(AnimObject::GF_MATRICES_VALID)) << row.what;
        Pose local[4] = {row.root, ref[1], ref[2], ref[3]};
        ExpectBones(m, local, row.base, row.scale, row.what);
    }
    EXPECT_TRUE(m_dialogs.Quiet());
}

TEST_F(AnimObjectBones, MatricesAreRebuiltOnlyWhenOutOfDate)
{
    const Matrix3* m = m_hPuppet->Matrices();
    const Vector3 before = m[1].GetTranslation();
    // A change the object is not told of is not seen until the bones are marked out of date.
    Skeletons[0].BoneSets[1].Poses[1].Pos = Vector3(0, 9, 0);
    EXPECT_EQ(m_hPuppet->Matrices()[1].GetTranslation().y, before.y);
    m_hPuppet->SetBasePosition(Vector3(0, 0, 1));
    ExpectNear(m_hPuppet->Matrices()[1].GetTranslation(), Vector3(0, 9, 1), "after a move");
}

namespace
{
// A controller that shifts bone 1 after it is placed and notes the bones it is handed.
class Nudge : public BaseController
{
public:
    static inline const Class StaticClass = TestClass(2946, "Nudge", CLASSOF(BaseController));
    const Class* DynamicClass() const override { return &StaticClass; }
    void CompositeMatrices(Matrix3* pMatrices, int bone) override
    {
        m_bones += std::to_string(bone);
        if (bone == 1)
            pMatrices[1].SetTranslation(pMatrices[1].GetTranslation() + Vector3(0, 0, 7));
    }
    std::string m_bones;
};
}

TEST_F(AnimObjectBones, ControllersAlterEachBoneBeforeItsChildrenCopyIt)
{
    const Vector3 bone2 = m_hPuppet->Matrices()[2].GetTranslation();
    const Vector3 bone3 = m_hPuppet->Matrices()[3].GetTranslation();
    Handle<Nudge> nudge = BaseController::Construct<Nudge>();
    nudge->SetOwner(Handle<ControlledObject>(m_hPuppet), BaseController::kDefaultPriority);
    m_hPuppet->SetBasePose(Pose::I);
    const Matrix3* m = m_hPuppet->Matrices();
    EXPECT_EQ(nudge->m_bones.substr(nudge->m_bones.size() - 4), "0123");
    ExpectNear(m[2].GetTranslation(), bone2 + Vector3(0, 0, 7), "the child of the nudged bone");
    ExpectNear(m[3].GetTranslation(), bone3, "a bone beside it");
}

// An object that cannot be built is reported once, naming the object and its skeleton; one of a
// skeleton the animation project refused (emptied of its bones) is not: the refusal said so.
TEST_F(AnimObjectBones, AnObjectThatCannotBeBuiltIsReportedOnceAndStaysUnbuilt)
{
    ASSERT_TRUE(Skeletons[0].SetName("Doll"));
    struct Row
    {
        const char* what;
        u16 skeleton;
        int bones;
        bool refused;
        const char* report; // after the object's identity; null for none
    } rows[] = {
        {"a skeleton outside the project", 5, 4, false,
         " builds nothing: its skeleton 5 is not one of the animation project's 1"},
        {"more bones than the scratch holds", 0, AnimObject::kMaxBones + 1, false,
         " builds nothing: its skeleton 'Doll' has more bones than an animated object can build (64)"},
        {"a skeleton without bones", 0, 0, false, " builds nothing: its skeleton 'Doll' has no bones"},
        {"a skeleton the animation project refused", 0, 0, true, nullptr},
    };
    for (const Row& row : rows)
    {
        DialogRecorder dialogs;
        Skeletons[0].Bones.Free();
        if (row.bones > 0)
        {
            ASSERT_TRUE(Skeletons[0].Bones.Allocate(row.bones));
        }
        for (int i = 0; i < row.bones; ++i)
            Skeletons[0].Bones[i] = Bone{s16(i), s16(i - 1), -1, -1, s16(i), 0, Flags16(3), -1};
        Skeletons[0].m_bRefused = row.refused;
        Handle<Puppet> p = BaseObject::Construct<Puppet>();
        p->mSkel = row.skeleton;
        p->m_BasePose = Pose(Vector3(1, 2, 3), Quat::I);
        p->mMajorAnim.mAnim = kWalk;
        EXPECT_EQ(p->Matrices(), nullptr) << row.what;
        EXPECT_EQ(p->Matrices(), nullptr) << row.what;
        EXPECT_EQ(p->MatrixCount(), 0) << row.what;
        const std::vector<std::string> reports =
            row.report ? std::vector<std::string>{p->IdentityText() + row.report} : std::vector<std::string>{};
        EXPECT_EQ(DialogRecorder::Texts(), reports) << row.what;
        // Everything that reads bones keeps going without them.
        p->CaptureCentrePose();
        EXPECT_EQ(p->m_CapturedCentrePose.Pos.z, 3.0f) << row.what;
        EXPECT_EQ(p->GetRefPoint(-1).y, 2.0f) << row.what;
        p->PlayAnimation(AnimContext{0.0f, -1, Flags16(0)}, true, true, true);
        p->Animate(0.5f);
        p->Destroy();
    }
}

TEST_F(AnimObjectBones, ReferencePointsAndBoneSets)
{
    m_hPuppet->SetBasePose(Pose(Vector3(10, 0, 0), kQuarterZ));
    const Pose ref[4] = {Pose::I, Pose(Vector3(0, 3, 0), kQuarterZ), Pose(Vector3(0, 0, 2), Quat::I),
                         Pose(Vector3(5, 0, 0), Quat::I)};
    const Pose anchor = m_hPuppet->GetRefPose(-1);
    ExpectNear(anchor.Pos, WorldPoint(ref, 2, Vector3(1, 0, 0), m_hPuppet->m_BasePose, 1.0f), "anchor point 0");
    ExpectNear(Rotate(anchor.Qrot, Vector3(1, 0, 0)), Rotate(kQuarterZ * kQuarterZ, Vector3(1, 0, 0)), "its rotation");
    // An index the skeleton lacks gives the base pose.
    ExpectNear(m_hPuppet->GetRefPoint(-9), Vector3(10, 0, 0), "a missing anchor point");

    EXPECT_EQ(m_hPuppet->GetBoneSet(), 1);
    m_hPuppet->mMeshSet = 3;
    EXPECT_EQ(m_hPuppet->GetBoneSet(), -1);
    m_hPuppet->mMeshSet = 0;
    m_hPuppet->mSkel = 7;
    EXPECT_EQ(m_hPuppet->GetBoneSet(), -1);
}

TEST_F(AnimObjectBones, TheCentrePoseIsTheWorldPoseOfBoneZero)
{
    m_hPuppet->mMajorAnim = AnimContext{0.5f, kWalk, Flags16(0)};
    // The rotation is normalised on the way in.
    m_hPuppet->SetTransform(Pose(Vector3(10, 0, 0), Quat(0, 0, 2, 2)), false);
    EXPECT_NEAR(m_hPuppet->m_BasePose.Qrot.w, 0.70710678f, 1e-6f);
    // Bone 0 stands at (0,1,0) on the turned base pose.
    const Pose& base = m_hPuppet->m_BasePose;
    ExpectNear(m_hPuppet->m_CapturedCentrePose.Pos, base.Pos + Rotate(base.Qrot, Vector3(0, 1, 0)), "centre position");
    ExpectNear(Rotate(m_hPuppet->m_CapturedCentrePose.Qrot, Vector3(1, 0, 0)), Rotate(base.Qrot, Vector3(1, 0, 0)), "centre rotation");
}
