#include <gtest/gtest.h>

#include "Common/actor/Actor.h"
#include "Common/actor/MovementMode.h"
#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/PACInfo.h"
#include "Common/anim/ProceduralAnimController.h"
#include "Common/anim/Skeleton.h"
#include "tests/Common/actor/ActorTestSupport.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/object/ObjectTestSupport.h"

namespace
{
// An actor whose current state has the movement mode the test gives it.
class Walker : public Actor
{
public:
    const MovementMode* GetCurrMovementMode() const override { return m_pMode; }
    const MovementMode* m_pMode = nullptr;
};

using actortest::Yaw;

f32 BoneYaw(const Actor& actor, int bone)
{
    return actor.BuiltBoneMatrix(bone)->GetRotation().GetEuler(Z_AXIS);
}

// Skeleton 0: bone 0 the root, bone 1 the spine on it; the torso twist bends the spine, measured
// from the root's heading.
struct TorsoTwistFixture : testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(Skeletons.Resize(1));
        Skeleton& s = Skeletons[0];
        ASSERT_TRUE(s.Bones.Allocate(2));
        s.Bones[0] = Bone{0, -1, -1, -1, 0, 0, Flags16(3), -1};
        s.Bones[1] = Bone{1, 0, -1, -1, 1, 1, Flags16(3), -1};
        ASSERT_TRUE(s.m_apPACInfo.Allocate(1));
        auto* info = static_cast<PACTorsoTwistInfo*>(BasePACInfo::CreatePACInfo(CLASS_PAC_TORSO_TWIST + 500));
        info->m_nFirstBone = info->m_nLastBone = 1;
        info->m_nHeadingBone = 0;
        info->m_fMaxTwist = 1.0f;
        info->m_fTwistSpeed = 100.0f;
        s.m_apPACInfo[0] = info;
        m_hActor->mSkel = 0;
        m_hActor->m_BasePose.Qrot = Yaw(0.2f);
        m_hActor->m_qDirection = Yaw(0.5f);
    }
    void TearDown() override
    {
        m_hActor->Destroy();
        Skeletons.Free();
        EXPECT_TRUE(m_dialogs.Quiet());
    }

    DialogRecorder m_dialogs;
    MovementModeUpright m_ZAxis;
    Handle<Walker> m_hActor = BaseObject::Construct<Walker>();
};
} // namespace

// The answer comes from the current state's movement mode: none, or one that does not steer about
// the vertical axis, gives none; the Z-axis mode measures the actor's direction from the heading
// bone, and without torso-twist settings answers leaving both values alone.
TEST_F(TorsoTwistFixture, TheMovementModeAnswers)
{
    f32 heading = 9.0f, twist = 9.0f;
    EXPECT_FALSE(m_hActor->GetTorsoTwist(heading, twist));
    m_hActor->m_pMode = &m_ZAxis;
    // No bone matrices built yet: no heading to measure from.
    EXPECT_FALSE(m_hActor->GetTorsoTwist(heading, twist));

    ASSERT_NE(m_hActor->Matrices(), nullptr);
    ASSERT_TRUE(m_hActor->GetTorsoTwist(heading, twist));
    EXPECT_NEAR(heading, 0.2f, 1e-5f);
    EXPECT_NEAR(twist, 0.3f, 1e-5f);
    // Turned past a half turn the twist takes the short way round.
    m_hActor->m_qDirection = Yaw(-2.9f);
    m_hActor->m_BasePose.Qrot = Yaw(3.0f);
    m_hActor->CalculateMatrices();
    ASSERT_TRUE(m_hActor->GetTorsoTwist(heading, twist));
    EXPECT_NEAR(twist, 2.0f * 3.14159265f - 5.9f, 1e-4f);

    Skeletons[0].m_apPACInfo.Free();
    heading = twist = 9.0f;
    EXPECT_TRUE(m_hActor->GetTorsoTwist(heading, twist));
    EXPECT_EQ(heading, 9.0f);
    EXPECT_EQ(twist, 9.0f);
}

// The torso-twist controller of the animation system asks the actor: its spine turns to the
// actor's direction.
TEST_F(TorsoTwistFixture, TheControllerTurnsTheSpineToTheActorsDirection)
{
    m_hActor->m_pMode = &m_ZAxis;
    ProceduralAnimRequester r;
    r.m_nKind = 0;
    r.m_fBlendIn = 0.0f;
    Handle<BaseController> pac = m_hActor->RequestProcedural(r);
    ASSERT_TRUE(pac.IsValid());
    m_hActor->CalculateMatrices();
    pac->Animate(0.5f);
    m_hActor->CalculateMatrices();
    EXPECT_NEAR(BoneYaw(*m_hActor, 0), 0.2f, 1e-5f);
    EXPECT_NEAR(BoneYaw(*m_hActor, 1), 0.5f, 1e-4f);

    // Without a movement mode the twist keeps its aim.
    m_hActor->m_pMode = nullptr;
    m_hActor->m_qDirection = Yaw(-0.4f);
    pac->Animate(0.5f);
    m_hActor->CalculateMatrices();
    EXPECT_NEAR(BoneYaw(*m_hActor, 1), 0.5f, 1e-4f);
}
