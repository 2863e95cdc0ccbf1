// The actor's pose: the two-axis blend of a state's animations, mirrored and scaled poses,
// captures with their root entry, the base pose of started actions, the swim roll, the bones
// built from the actor's own composition, and the fade.
#include <gtest/gtest.h>

#include <cmath>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorCapturedPose.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/scene/Camera.h"
#include "tests/Common/actor/ActorTestSupport.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/support/ActorFixture.h"

using namespace actorfixture;

namespace
{
using mathtest::ExpectNear;

constexpr f32 kPi = 3.1415927f;

void ExpectSameRotation(const Quat& a, const Quat& b, f32 eps = 1e-4f)
{
    EXPECT_NEAR(std::fabs(a.DotProduct(b)), 1.0f, eps);
}

using actortest::Yaw;

// An animation of 2 s whose root stands at p at 1 s.
AnimDesc AtOneSecond(const Vector3& p)
{
    AnimDesc desc;
    desc.m_fDuration = 2.0f;
    desc.m_vRootVelocity = p;
    return desc;
}

class ActorPose : public testing::Test
{
protected:
    void TearDown() override
    {
        if (m_actor.IsValid())
            m_actor->Destroy();
        Skeletons.Free();
    }

    // The fixture skeleton with the animations, one state playing animation 0, and an actor in it.
    void Build(const std::vector<AnimDesc>& anims)
    {
        ActorSkeletonBuilder b;
        for (const AnimDesc& a : anims)
            b.AddAnimation(a);
        b.AddState(StateDesc(0));
        ASSERT_TRUE(b.Build(0));
        m_actor = MakeActor(0, 0);
    }

    Handle<FixtureActor> m_actor;
};
} // namespace

// The main animation and the blends of both axes share the weight so that composited one after
// the other over what the value holds they give the shares asked for. Each animation puts the root
// on its own axis, so the shares read back from the composed value.
TEST_F(ActorPose, TheStateBlendsItsAnimationsOverTwoAxes)
{
    const f32 a = 10.0f, b = 20.0f, c = 30.0f;
    AnimDesc main = AtOneSecond(Vector3(a, 0.0f, 0.0f));
    main.m_anBlend[0] = 1;  // axis 0 negative
    main.m_anBlend[3] = 2;  // axis 1 positive; axis 0 has no positive side, axis 1 no negative
    Build({main, AtOneSecond(Vector3(0.0f, b, 0.0f)), AtOneSecond(Vector3(0.0f, 0.0f, c))});
    struct Row
    {
        const char* what;
        f32 weight, blend0, blend1;
        f32 m, u0, u1; // the main animation's share and the blends'
    };
    const Row rows[] = {
        {"whole weight, one blend", 1.0f, -0.5f, 0.0f, 1.0f, 0.5f, 0.0f},
        {"half weight, one blend", 0.5f, -0.5f, 0.0f, 1.0f / 3.0f, 0.25f, 0.0f},
        {"half weight, two blends", 0.5f, -0.5f, 0.5f, 0.2f, 1.0f / 6.0f, 0.25f},
        {"a side without animation", 0.5f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f},
        {"nothing on the other side", 0.5f, 0.0f, -0.5f, 0.5f, 0.0f, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        AnimStateContext asc;
        asc.CreateAC(AnimContext{1.0f, 0, Flags16(0)});
        asc.m_afBlendAdjusted[0] = row.blend0;
        asc.m_afBlendAdjusted[1] = row.blend1;
        Vector3 v = Vector3::Zero;
        DOFdescriptor dof{&v, 0, DOFKind::kPosition};
        DOFcompositor dc{Flags(0), &dof, 1, 0.0f, 0.0f};
        Actor::CompositeAnimState(dc, 0, asc, row.weight);
        // main: v = m (a, 0, 0); then blend 0 toward (0, b, 0) by u0; then blend 1 toward (0, 0, c).
        const f32 u1 = v.z / c;
        const f32 u0 = v.y / (1.0f - u1) / b;
        const f32 m = v.x / (1.0f - u1) / (1.0f - u0) / a;
        EXPECT_NEAR(m, row.m, 1e-5f);
        EXPECT_NEAR(u0, row.u0, 1e-5f);
        EXPECT_NEAR(u1, row.u1, 1e-5f);
    }
}

TEST(ActorMirrorScale, MirrorsAcrossXAndScalesPositionsOnly)
{
    const Quat q = Actor::ApplyMirrorScale(Quat(0.1f, 0.2f, 0.3f, 0.927f), true, 2.0f);
    EXPECT_EQ(q.x, -0.1f);
    EXPECT_EQ(q.y, 0.2f);
    EXPECT_EQ(q.z, 0.3f);
    EXPECT_EQ(q.w, -0.927f);
    ExpectNear(Actor::ApplyMirrorScale(Vector3(1.0f, 2.0f, 3.0f), true, 2.0f), Vector3(-2.0f, 4.0f, 6.0f), 0.0f);
    ExpectNear(Actor::ApplyMirrorScale(Vector3(1.0f, 2.0f, 3.0f), false, 1.0f), Vector3(1.0f, 2.0f, 3.0f), 0.0f);
    const Pose p = Actor::ApplyMirrorScale(Pose(Vector3(1.0f, 0.0f, 0.0f), Quat::I), true, 3.0f);
    ExpectNear(p.Pos, Vector3(-3.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(p.Qrot.w, -1.0f);
}

// A capture's root entry is the root bone's world pose (the base, the scaled root of the
// animation, and the motions' displacement unless left out); the other bones are local.
TEST_F(ActorPose, ACaptureHoldsTheRootsWorldPoseAndTheBonesLocalPoses)
{
    AnimDesc walk;
    walk.m_vRootVelocity = Vector3(100.0f, 0.0f, 0.0f);
    Build({walk});
    m_actor->SetScale(2.0f);
    m_actor->SetBasePoseWS(Pose(Vector3(10.0f, 0.0f, 0.0f), Yaw(0.5f * kPi)));
    m_actor->mMajorAnim.mTime = 0.5f;
    auto* swim = new ActorEventMotionSwim;
    swim->m_vVelocity = Vector3(0.0f, 0.0f, 10.0f);
    swim->m_nRunState = 1;
    swim->m_fElapsed = 1.0f;
    m_actor->m_pMotion = swim;
    // Root (50, 0, 0) scaled by 2 and turned a quarter: along the base's own x axis.
    const Vector3 vRoot = Yaw(0.5f * kPi).GetLeftDirection() * 100.0f;
    for (const bool bWithoutMotion : {false, true})
    {
        ActorCapturedPose* capture = m_actor->CapturePose(bWithoutMotion);
        ASSERT_EQ(capture->m_nBones, 2);
        const Vector3 vMotion = bWithoutMotion ? Vector3::Zero : Vector3(0.0f, 0.0f, 10.0f);
        ExpectNear(capture->m_pPoses[0].Pos, Vector3(10.0f, 0.0f, 0.0f) + vRoot + vMotion, 1e-4);
        ExpectSameRotation(capture->m_pPoses[0].Qrot, Yaw(0.5f * kPi));
        ExpectNear(capture->m_pPoses[1].Pos, Vector3(0.0f, 0.0f, 100.0f));
        delete capture;
    }
}

// While a transition blends, the base runs from the captured root to the target centre, the root
// bone stands on the base alone and the other bones start from the capture.
TEST_F(ActorPose, ATransitionBlendsTheBaseFromTheCaptureToTheTarget)
{
    Build({AnimDesc()});
    auto* transition = new ActorEventActionTransition;
    transition->Init(0, 0.0f, 0.5f, 0.0f, 0.0f);
    transition->m_nState = ActorEventAction::STATE_STARTED;
    transition->m_FromCentre.SetWorld(Pose(Vector3(0.0f, 0.0f, 5.0f), Quat::I));
    transition->m_ToCentre.SetWorld(Pose(Vector3(100.0f, 0.0f, 5.0f), Yaw(1.0f)));
    auto* capture = new ActorCapturedPose;
    ASSERT_TRUE(capture->AllocatePoses(2));
    capture->m_pPoses[1] = Pose(Vector3(0.0f, 30.0f, 0.0f), Quat::I);
    transition->m_pCapturedPose = capture;
    m_actor->m_pAction = transition;
    struct Row
    {
        f32 elapsed, x;
    };
    for (const Row row : {Row{0.0f, 0.0f}, Row{0.25f, 50.0f}, Row{0.5f, 100.0f}})
    {
        transition->m_fElapsed = row.elapsed;
        Pose base;
        ASSERT_TRUE(m_actor->CalcBasePose(base));
        ExpectNear(base.Pos, Vector3(row.x, 0.0f, 5.0f));
        ExpectSameRotation(base.Qrot, Quat::I.SlerpNear(Yaw(1.0f), row.elapsed / 0.5f));
    }
    m_actor->SetBasePoseWS(Pose(Vector3(7.0f, 0.0f, 0.0f), Quat::I));
    m_actor->CalculateMatrices();
    const Matrix3* m = m_actor->BuiltBoneMatrix(1);
    ASSERT_NE(m, nullptr);
    ExpectNear(m_actor->BuiltBoneMatrix(0)->GetTranslation(), Vector3(7.0f, 0.0f, 0.0f));
    ExpectNear(m->GetTranslation(), Vector3(7.0f, 30.0f, 0.0f));
    // Asked outside a started transition, the centre is the base pose, reported.
    transition->m_nState = ActorEventAction::STATE_BUILT;
    DialogRecorder dialogs;
    ExpectNear(m_actor->CalcPose().Pos, Vector3(7.0f, 0.0f, 0.0f));
    EXPECT_TRUE(dialogs.Saw("pBlend"));
}

// A started midblend keeps the anchor point on the active anchor over a real move; without an
// active anchor (a record from elsewhere) it interpolates the two poses instead of reading none.
TEST_F(ActorPose, AMidblendWithoutAnActiveAnchorInterpolatesTheBase)
{
    AnimDesc anim;
    anim.m_aEvents = {EventDesc{0.0f, EventClassID::kAnchor, 1, 3, -1.0f, -1.0f, Vector3(0.0f, 20.0f, 0.0f)}};
    Build({anim});
    auto* midblend = new ActorEventActionMidblend;
    midblend->Init(0, 0.0f, 1.0f, 0.0f, 0.0f);
    midblend->m_nState = ActorEventAction::STATE_STARTED;
    midblend->m_fElapsed = 0.5f;
    midblend->m_FromPose.SetWorld(Pose(Vector3(0.0f, 0.0f, 0.0f), Quat::I));
    midblend->m_ToPose.SetWorld(Pose(Vector3(10.0f, 0.0f, 0.0f), Quat::I));
    midblend->m_AnchorOffset.SetWorld(Vector3(0.0f, 0.0f, 0.0f));
    m_actor->m_pAction = midblend;
    Pose base;
    ASSERT_TRUE(m_actor->CalcBasePose(base));
    ExpectNear(base.Pos, Vector3(5.0f, 0.0f, 0.0f));

    m_actor->m_pActiveAnchor = new ActorAnchor(1, 0);
    m_actor->m_pActiveAnchor->m_Pos.SetWorld(Vector3(40.0f, 0.0f, 0.0f));
    ASSERT_TRUE(m_actor->CalcBasePose(base));
    // Halfway from the offset (0) to the anchor (40), minus where the animation holds its point.
    ExpectNear(base.Pos, Vector3(20.0f, -20.0f, 0.0f));
}

// The swim roll turns the centre; during a midblend the roll blend is added by the action's
// progress left and the angle wrapped into -pi..pi.
TEST_F(ActorPose, TheSwimRollTurnsTheCentre)
{
    Build({AnimDesc()});
    auto* swim = new ActorEventMotionSwim;
    swim->m_fRoll = 1.5f * kPi;
    swim->m_nRunState = 1;
    m_actor->m_pMotion = swim;
    // A turn about Y by the angle a has w = cos(a / 2): -3 pi / 2 and pi / 2 are the same turn but
    // tell apart by w's sign.
    Pose p = Pose::I;
    m_actor->UpdateMotionCenter(p);
    EXPECT_NEAR(p.Qrot.w, std::cos(-0.75f * kPi), 1e-5f);
    EXPECT_NEAR(std::fabs(p.Qrot.y), std::sqrt(0.5f), 1e-5f);
    auto* midblend = new ActorEventActionMidblend;
    midblend->Init(0, 0.0f, 1.0f, 0.0f, 0.0f);
    midblend->m_nState = ActorEventAction::STATE_STARTED;
    m_actor->m_pAction = midblend;
    p = Pose::I;
    m_actor->UpdateMotionCenter(p);
    // 3 pi / 2 wraps to -pi / 2: a turn by pi / 2.
    EXPECT_NEAR(p.Qrot.w, std::cos(0.25f * kPi), 1e-5f);
    swim->m_nRunState = 0;
    p = Pose::I;
    m_actor->UpdateMotionCenter(p);
    EXPECT_EQ(p.Qrot.w, 1.0f) << "a swim that does not run turns nothing";
}

// The bones come from the actor's composition: the root where the state's animation puts it on
// the scaled base, the body on it; playing an animation directly stops the state machine.
TEST_F(ActorPose, TheBonesComeFromTheStatesAnimation)
{
    AnimDesc walk;
    walk.m_vRootVelocity = Vector3(0.0f, 100.0f, 0.0f);
    Build({walk});
    m_actor->SetScale(2.0f);
    m_actor->SetBasePoseWS(Pose(Vector3(0.0f, 0.0f, 50.0f), Quat::I));
    m_actor->mMajorAnim.mTime = 0.25f;
    const Matrix3* m = m_actor->Matrices();
    ASSERT_NE(m, nullptr);
    ExpectNear(m[0].GetTranslation(), Vector3(0.0f, 50.0f, 50.0f));
    ExpectNear(m[1].GetTranslation(), Vector3(0.0f, 50.0f, 250.0f));
    EXPECT_TRUE(m_actor->m_bLastCPValid);
    ExpectNear(m_actor->m_LastCP.Pos, Vector3(0.0f, 50.0f, 50.0f));

    m_actor->PlayAnimation(AnimContext{0.0f, 0, Flags16(0)}, true, true, false);
    EXPECT_FALSE(m_actor->IsDynamic());
}

// The camera following an actor fades it out as it comes within 0.3 of the actor's half
// diagonal; an actor in simple movement is not drawn unless a time bar holds it.
TEST_F(ActorPose, TheActorFadesAsTheCameraComesClose)
{
    Build({AnimDesc()});
    m_actor->m_Bounds = AxisAlignedBoundingBox{Vector3(-30.0f, -40.0f, 0.0f), Vector3(30.0f, 40.0f, 0.0f)};
    Handle<Camera> camera = BaseObject::Construct<Camera>();
    camera->SetFlags(1);
    // Half diagonal 50: the fade reaches 15 units out.
    struct Row
    {
        f32 distance, alpha;
    };
    for (const Row row : {Row{0.0f, 0.0f}, Row{7.5f, 0.5f}, Row{15.0f, 0.8f}, Row{100.0f, 0.8f}})
    {
        camera->m_Bounds = AxisAlignedBoundingBox{Vector3(30.0f + row.distance, 0.0f, 0.0f),
                                                  Vector3(30.0f + row.distance, 0.0f, 0.0f)};
        EXPECT_NEAR(m_actor->FadeForCamera(0.8f, camera), std::min(0.8f, row.alpha), 1e-5f) << row.distance;
    }
    camera->ClearFlags(1);
    camera->m_Bounds = AxisAlignedBoundingBox{Vector3::Zero, Vector3::Zero};
    EXPECT_EQ(m_actor->FadeForCamera(0.8f, camera), 0.8f) << "a camera without its flag fades nothing";
    camera->Destroy();

    EXPECT_EQ(m_actor->CalculateAlpha(), 1.0f);
    m_actor->SetSimpleMovement(true);
    EXPECT_EQ(m_actor->CalculateAlpha(), 0.0f);
    m_actor->OnTimebarStart();
    EXPECT_EQ(m_actor->CalculateAlpha(), 1.0f);
}

// The camera following the actor, named by the camera-target controller its target list gave the
// actor, fades it as the eye closes in on it (the box's half diagonal is 50: the fade begins 15
// units out); once the camera is not its scene's active one, or follows the actor no more, the
// actor is drawn whole again.
TEST_F(ActorPose, TheFollowingCameraFadesTheActorAsItClosesIn)
{
    Build({AnimDesc()});
    m_actor->m_Bounds = AxisAlignedBoundingBox{Vector3(-30.0f, -40.0f, 0.0f), Vector3(30.0f, 40.0f, 0.0f)};
    Handle<Camera> camera = BaseObject::Construct<Camera>();
    camera->AddTarget(Handle<BaseObject>(m_actor));
    camera->SetFlags(Camera::ACTIVE);
    // Looking at the actor's centre along y, the eye is the zoom away: 40 of it to the box's side.
    const auto alphaWithZoom = [&](f32 zoom) {
        camera->m_CurPose = CameraPose{Pose::I, zoom, 0.0f, 1.2f};
        camera->RecomputeMatrices();
        return m_actor->CalculateAlpha();
    };
    struct Row
    {
        f32 zoom, alpha;
    };
    for (const Row row : {Row{140.0f, 1.0f}, Row{55.0f, 1.0f}, Row{47.5f, 0.5f}, Row{43.0f, 0.2f}, Row{40.0f, 0.0f}})
        EXPECT_NEAR(alphaWithZoom(row.zoom), row.alpha, 1e-5f) << row.zoom;

    camera->ClearFlags(Camera::ACTIVE);
    EXPECT_EQ(alphaWithZoom(40.0f), 1.0f) << "not the active camera";
    camera->SetFlags(Camera::ACTIVE);
    camera->RemoveAllTargets();
    EXPECT_EQ(alphaWithZoom(40.0f), 1.0f) << "following the actor no more";
    camera->Destroy();
}
