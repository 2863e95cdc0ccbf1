/*
 * Tests the lock-on controllers in a fixture world whose lever offers one left-pull manipulation.
 * The Lockon fixture builds a TargetLockonController directly and checks how it gets, drops and
 * reports the ManipulateController it holds as its lock. The PlayerLockon fixture puts the
 * character under a player controller with a follow camera. It drives a scripted pad one kStep at
 * a time through Step, so presses, taps, releases and stick pushes reach the controller through
 * the same button history and axis it reads. Aiming holds the command long enough for the camera's
 * blend to end, so tests that need a searching aim start from it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Common/input/InputDevice.h"
#include "Common/manipulate/PlayerLockonController.h"
#include "Common/scene/Camera.h"
#include "tests/Common/input/InputTestSupport.h"
#include "tests/Common/manipulate/ManipulateTestSupport.h"

using namespace manipulatetest;

namespace
{
using MOC = ManipulateObjectController;
using PLC = PlayerLockonController;
// Message ids counted on an object's recorder: the lock-on effect shown, the effect hidden, and
// the object told it was let go.
enum : u32
{
    kEffectOn = 0x60002,
    kEffectOff = 0x60003,
    kUnlocked = 0x60004,
};
// Time each Step adds to the pad's clock and steps the world by; the stick tests' expected turns
// scale with it.
constexpr f32 kStep = 0.1f;
// The look-at offset in PlayerLockon::SetUp is kEyeHeight - 100 on the body bone, so the eye ends
// kEyeHeight above the base; the land-lock test derives its expected point from this height.
constexpr f32 kEyeHeight = 150.0f;
// The lever stands straight ahead of the character (which faces -y) at this distance.
constexpr f32 kLeverDistance = 500.0f;

// Locking on by the plain lock-on controller.
class Lockon : public ::testing::Test
{
protected:
    // The lever's only manipulation is the actor's left pull, and its state machine offers it, so
    // a lock made on the lever finds a table to claim.
    void SetUp() override
    {
        m_World.SetManipulations({ManipulateWorld::Manipulation({ManipulateWorld::Slot(kPullLeft)})});
        m_World.OfferFromStateMachine();
    }
    // Init gets the lock at once when the object answers, so callers can read GetManipulate right
    // after; a null object gives a lock-on with nothing held.
    Handle<TargetLockonController> Make(Entity* object)
    {
        Handle<TargetLockonController> lockon;
        lockon = BaseController::Create(CLASS_LOCKON_CONTROLLER);
        lockon->Init(Handle<Actor>(m_hActor), Handle<Entity>(object));
        return lockon;
    }

    ManipulateWorld m_World;
    // Declared after m_World, so it binds to a lever the world has already built; members
    // initialise in declaration order.
    Lever& m_Lever = *m_World.m_hLever;
    Handle<FixtureActor> m_hActor = m_World.AddActor(Vector3::Zero);
    // Records the dialogs raised during a test, so a failed owner check can be asserted on.
    DialogRecorder m_Dialogs;
};

// The player's lock-on: the character (facing -y, its eye on its body bone kEyeHeight above its
// base) under the player's controller and the scene's active camera, the lever ahead offering a
// manipulation, and ground under both; a scripted pad.
class PlayerLockon : public InputTest
{
protected:
    // The lever stands kLeverDistance ahead on -y and is flagged PLC::kLockable, so the gaze meets
    // a lockable object; the top of the ground box is z = 0, which the land-lock test's expected
    // point relies on.
    void SetUp() override
    {
        Skeleton& s = Skeletons[kActorSkeleton];
        s.nLookAtBone = ActorSkeletonBuilder::kBody;
        s.vLookAtOffset = Vector3(0.0f, 0.0f, kEyeHeight - 100.0f);
        m_hActor->PlayAnimation(AnimContext{0.0f, kIdle, Flags16(0)}, true, true, false);
        m_World.SetManipulations({ManipulateWorld::Manipulation({ManipulateWorld::Slot(kPullLeft)})});
        m_World.OfferFromStateMachine();
        m_Lever.SetBasePosition(Vector3(0.0f, -kLeverDistance, 0.0f));
        ManipulateWorld::SetVar(m_Lever, kObjectFlagsVar, new VarFlags(PLC::kLockable));
        m_World.AddGround(Box3(-3000, -3000, -50, 3000, 3000, 0));
        Handle<BaseController> player = BaseController::Create(CLASS_PLAYER_CONTROLLER);
        player->SetOwner(Handle<ControlledObject>(m_hActor), 0);
        m_hCamera = BaseObject::Create(CLASS_CAMERA);
        m_hCamera->AddToScene(m_World.m_World.m_hScene, 0);
        m_World.m_World.m_hScene->SetActiveCamera(m_hCamera);
        m_hCamera->AddTarget(Handle<BaseObject>(m_hActor));
        m_hCamera->SetMode(Camera::MODE_FOLLOW, 0.0f);
        m_pDevice = &UseScriptedDevice();
    }
    // The fixture created the camera, so it destroys it here before the base input teardown runs.
    void TearDown() override
    {
        m_hCamera->Destroy();
        InputTest::TearDown();
    }
    // One step of the pad, the character and the camera: the command held or not (a tap presses
    // and lets go within the step), the stick.
    void Step(bool bHeld, const Vector3& stick = Vector3::Zero, bool bTap = false)
    {
        // Each step moves the clock first, so events appended below carry the new time.
        m_fTime += kStep;
        History& history = m_pDevice->m_ButtonHistory;
        history.m_fTime = m_fTime;
        const bool bWasHeld = m_pDevice->m_commandButtons.TestFlags(1u << PLC::kLockonBit) != 0;
        // A press is logged on an up-to-down edge and a release on a down-to-up edge; a tap logs
        // both at once while the held flag stays clear, e.g. Step(false, Zero, true) from rest
        // appends PRESSED and RELEASED at the same m_fTime.
        if ((bHeld && !bWasHeld) || bTap)
            history.Append(m_fTime, 1u << PLC::kLockonBit, History::EVENT_PRESSED);
        if ((!bHeld && bWasHeld) || bTap)
            history.Append(m_fTime, 1u << PLC::kLockonBit, History::EVENT_RELEASED);
        // This overwrites every command flag, so the dead-stick flag below is set again each step.
        m_pDevice->m_commandButtons.m_dwFlags = bHeld ? 1u << PLC::kLockonBit : 0u;
        // A zero stick is also flagged dead; the 'dead stick' case shows such a step leaves yaw
        // and pitch as they were.
        if (stick.Length() == 0.0f)
            m_pDevice->m_commandButtons.SetFlags(1u << PLC::kDeadStickBit);
        m_pDevice->m_Axis[InputDevice::AXIS_MAIN].m_vFilteredAxis = stick;
        m_World.Step({m_hActor.Ptr(), m_hCamera.Ptr(), &m_Lever}, kStep);
    }
    PLC* LockOn() const
    {
        // Null when the actor has no player lock-on controller, which is how tests see one has
        // ended.
        return static_cast<PLC*>(m_hActor->GetController(CLASS_PLAYER_LOCKON_CONTROLLER).Ptr());
    }
    // The lock-on made by a press, past its camera's blend, aiming.
    PLC& Aiming()
    {
        for (int i = 0; i < 8; ++i)
            Step(true);
        return *LockOn();
    }

    ManipulateWorld m_World;
    Lever& m_Lever = *m_World.m_hLever;
    Handle<FixtureActor> m_hActor = m_World.AddActor(Vector3::Zero);
    Handle<Camera> m_hCamera;
    ScriptedDevice* m_pDevice = nullptr;
    // Starts at 1 and grows by kStep before each step's button events.
    f32 m_fTime = 1.0f;
};
} // namespace

// The lock is made in Init, and the lock-on becomes the actor's lock-on controller; the flag given
// to SetManipulate decides whether losing the lock ends the lock-on too.
TEST_F(Lockon, ItHoldsTheLockTheObjectHandsTheActor)
{
    const Handle<TargetLockonController> lockon = Make(&m_Lever);
    EXPECT_EQ(lockon->m_Priority, u32(BaseController::PRIORITY_COMMON));
    const Handle<ManipulateController> lock = lockon->GetManipulate();
    ASSERT_TRUE(lock.IsValid());
    EXPECT_EQ(lockon->GetTarget().Ptr(), &m_Lever);
    EXPECT_EQ(m_hActor->GetLockonController(), Handle<LockonController>(lockon));

    // Setting the lock it already holds, even with the destroy flag, must leave that lock alive.
    lockon->SetManipulate(lock, true);
    EXPECT_FALSE(lock->IsDestroyed()) << "the lock held already";
    // An empty request destroys the held lock and clears the target as well.
    lockon->RequestManipulate(Handle<BaseObject>());
    EXPECT_TRUE(lock->IsDestroyed());
    EXPECT_TRUE(lockon->GetManipulate().IsNull());
    EXPECT_TRUE(lockon->GetTarget().IsNull());

    // Destroying the lock while held ends the lock-on holding it; letting go of it first does not.
    lockon->RequestManipulate(Handle<BaseObject>(m_World.m_hLever));
    lockon->SetManipulate(Handle<ManipulateController>(), false);
    EXPECT_FALSE(lockon->IsDestroyed());
    lockon->RequestManipulate(Handle<BaseObject>(m_World.m_hLever));
    lockon->SetManipulate(Handle<ManipulateController>(), true);
    EXPECT_TRUE(lockon->IsDestroyed());
}

// With no owner, Init raises the owner assertion as a dialog and makes no lock.
TEST_F(Lockon, ItIsAnActorsAndOtherOwnersAreReported)
{
    Handle<TargetLockonController> lockon;
    lockon = BaseController::Create(CLASS_LOCKON_CONTROLLER);
    lockon->Init(Handle<Actor>(), Handle<Entity>());
    EXPECT_TRUE(m_Dialogs.Saw("owner->IsA (CLASSOF (Actor))"));
    EXPECT_TRUE(lockon->GetManipulate().IsNull());
}

// UnlockMessage sends kUnlocked only to an object that has a state machine; the message arrives on
// the world's next step, so each case steps both levers before reading their recorders.
TEST_F(Lockon, LettingGoTellsAnObjectWithAStateMachine)
{
    Handle<Lever> plain = m_World.Add<Lever>(Vector3(0.0f, 300.0f, 0.0f));
    // With this flag (kAnyActorMayManipulate in ManipulateObjectTest) the plain lever answers a
    // lock without a state machine.
    ManipulateWorld::SetVar(*plain, kObjectFlagsVar, new VarFlags(0x20));
    Handle<ManipulateLandscapeController> land;
    land = BaseController::Create(CLASS_MANIPULATE_LANDSCAPE_CONTROLLER);
    land->Init(Handle<Actor>(m_hActor), Pose::I);
    const struct
    {
        const char* name;
        Handle<ManipulateController> lock;
        Lever* told;
    } cases[] = {
        {"an object with a machine", Make(&m_Lever)->GetManipulate(), &m_Lever},
        {"an object without", Make(plain.Ptr())->GetManipulate(), nullptr},
        {"the landscape", land, nullptr},
    };
    // A lock-on with no target only sends the messages here; it holds no lock of its own.
    const Handle<TargetLockonController> lockon = Make(nullptr);
    for (const auto& c : cases)
    {
        ASSERT_TRUE(c.lock.IsValid()) << c.name;
        lockon->UnlockMessage(c.lock);
        m_World.Step({&m_Lever, plain.Ptr()});
        const std::vector<Recorder::Heard> heard = ManipulateWorld::RecorderOf(m_Lever).Of(kUnlocked);
        // The lever's recorder keeps every message, so only the first case, the one that tells it,
        // checks its count.
        if (c.told)
        {
            ASSERT_EQ(heard.size(), 1u) << c.name;
            // The parameter's text must begin with a two-element array holding Int 2 and then a
            // GUID; rfind at position 0 checks only that prefix.
            EXPECT_EQ(heard[0].m_param.rfind("Var Array (2 Var Int 2, Var GUID", 0), 0u) << heard[0].m_param;
            // The sender is the first word of the actor's GUID.
            EXPECT_EQ(heard[0].m_dwSender, m_hActor->m_GUID.Data1);
        }
        EXPECT_TRUE(ManipulateWorld::RecorderOf(*plain).Of(kUnlocked).empty()) << c.name;
    }
}

TEST_F(Lockon, ItLocksOntoTheObjectItIsToldOf)
{
    const Handle<TargetLockonController> lockon = Make(nullptr);
    // Sends MSG_RETARGET to the actor with the GUID as parameter; whatever result comes back is
    // freed.
    const auto tell = [&](const VEK_GUID& guid) {
        VarGUID* param = new VarGUID;
        param->m_GUID = guid;
        Var* result = nullptr;
        m_hActor->MessageSend(Handle<ControlledObject>(), TargetLockonController::MSG_RETARGET, param, result, false);
        delete result;
    };
    tell(VEK_GUID(false, false));
    EXPECT_TRUE(lockon->GetManipulate().IsNull()) << "nothing of that name";
    tell(m_Lever.m_GUID);
    EXPECT_EQ(lockon->GetTarget().Ptr(), &m_Lever);
    const Handle<ManipulateController> first = lockon->GetManipulate();
    tell(VEK_GUID(false, false));
    // A GUID that names no object keeps the lock already held rather than dropping it.
    EXPECT_EQ(lockon->GetManipulate(), first) << "a name that does not resolve changes nothing";
    // Ending the lock-on destroys the lock it held.
    lockon->Destroy();
    EXPECT_TRUE(first->IsDestroyed()) << "its end ends the lock";
}

// A hold shorter than the camera's blend-in locks onto what the character looks at; the aim does
// not search before the blend ends.
TEST_F(PlayerLockon, AShortHoldLocksOntoWhatTheGazeMeets)
{
    // The first press creates the controller, with its land marker, entity marker and emitter made
    // at once.
    Step(true);
    PLC* lockon = LockOn();
    ASSERT_TRUE(lockon);
    EXPECT_EQ(lockon->m_Priority, u32(BaseController::PRIORITY_PLAYER_LOCKON));
    EXPECT_TRUE(lockon->m_hLandMarker.IsValid() && lockon->m_hEntityMarker.IsValid() && lockon->m_hEmitter.IsValid());
    Step(true);
    // On the second held step the camera is in lock-on mode and still blending.
    EXPECT_EQ(m_hCamera->m_nMode, Camera::MODE_LOCK_ON);
    EXPECT_TRUE(m_hCamera->TestFlags(Camera::BLENDING));
    Step(true);
    Step(true);
    EXPECT_TRUE(lockon->m_hTarget.IsNull()) << "no search while the view blends in";
    // Releasing before the blend ends still chooses what the gaze meets, locks onto it, returns
    // the camera to follow and shows the entity marker.
    Step(false);
    ASSERT_EQ(LockOn(), lockon);
    EXPECT_EQ(m_hCamera->m_nMode, Camera::MODE_FOLLOW);
    EXPECT_EQ(lockon->GetTarget().Ptr(), &m_Lever);
    EXPECT_EQ(lockon->m_hTarget.Ptr(), &m_Lever);
    EXPECT_TRUE(m_Lever.mGeneralFlags.TestFlags(PLC::GF_LOCKON_EFFECT));
    EXPECT_EQ(lockon->m_bEntityMarkerShown, 1);
    EXPECT_TRUE(lockon->m_hEntityMarker->GetScene().IsValid());
    Step(false);
    // kEffectOn reaches the lever one step after the effect flag is set.
    EXPECT_EQ(ManipulateWorld::RecorderOf(m_Lever).Of(kEffectOn).size(), 1u);
    Step(false);
    EXPECT_EQ(LockOn(), lockon) << "kept while the command stays up";
}

// Aiming down onto the ground and letting go locks onto the point of land.
TEST_F(PlayerLockon, AimingAtTheGroundLocksOntoThePointOfLand)
{
    // Aiming has already chosen the lever straight ahead.
    PLC& lockon = Aiming();
    EXPECT_EQ(lockon.m_hTarget.Ptr(), &m_Lever) << "after the blend the aim searches";
    for (int i = 0; i < 6; ++i)
        Step(true, Vector3(0.0f, 1.0f, 0.0f)); // the stick pushed up turns the aim down
    // Turning below horizontal moves the choice off the lever and onto the ground.
    EXPECT_LT(lockon.m_fPitch, -0.5f);
    EXPECT_TRUE(lockon.m_hTarget.IsNull());
    ASSERT_EQ(lockon.m_bLandLock, 1);
    EXPECT_FALSE(m_Lever.mGeneralFlags.TestFlags(PLC::GF_LOCKON_EFFECT));
    EXPECT_NEAR(lockon.m_LandPose.Pos.z, 0.0f, 1e-3f);
    EXPECT_NEAR(lockon.m_LandPose.Pos.x, 0.0f, 1e-3f);
    // With the eye kEyeHeight above ground at z = 0, the ray meets it kEyeHeight / tan(-pitch)
    // ahead along -y; e.g. pitch -0.6 gives 150 / 0.684 ≈ 219.
    const f32 ahead = (kEyeHeight / std::tan(-lockon.m_fPitch));
    EXPECT_NEAR(lockon.m_LandPose.Pos.y, -ahead, 0.5f);
    EXPECT_TRUE(lockon.m_hLandMarker->GetScene().IsValid());
    EXPECT_TRUE(lockon.m_hEmitter->GetScene().IsValid());
    // Releasing over land makes a landscape lock at the land pose, which the actor also reports as
    // its lock-on target.
    Step(false);
    EXPECT_EQ(m_hCamera->m_nMode, Camera::MODE_FOLLOW);
    const Handle<ManipulateController> lock = lockon.GetManipulate();
    ASSERT_TRUE(lock.IsValid());
    ASSERT_EQ(lock->DynamicClass()->m_dwID, u32(CLASS_MANIPULATE_LANDSCAPE_CONTROLLER));
    ExpectNearVector(static_cast<ManipulateLandscapeController&>(*lock).m_Pose.Pos, lockon.m_LandPose.Pos);
    Vector3 target;
    EXPECT_TRUE(m_hActor->GetLockonTarget(target));
    ExpectNearVector(target, lockon.m_LandPose.Pos);
}

TEST_F(PlayerLockon, TapsAndLongPresses)
{
    // A tap within one step locks onto what lies ahead.
    Step(false, Vector3::Zero, true);
    // A lock-on made by a tap locks on the following step.
    Step(false);
    PLC* lockon = LockOn();
    ASSERT_TRUE(lockon) << "made by the tap, it locks at its first step";
    EXPECT_EQ(lockon->GetTarget().Ptr(), &m_Lever);
    const Handle<ManipulateController> lock = lockon->GetManipulate();

    // A longer press while locked drops the lock without telling the object and aims again.
    for (int i = 0; i < 7; ++i)
        Step(true);
    // Seven held steps while locked destroy the lock without a kUnlocked, yet the same controller
    // stays and aims again.
    EXPECT_TRUE(lock->IsDestroyed());
    EXPECT_TRUE(ManipulateWorld::RecorderOf(m_Lever).Of(kUnlocked).empty());
    EXPECT_EQ(LockOn(), lockon);
    // Releasing chooses again and makes a new lock.
    Step(false);
    ASSERT_TRUE(LockOn()->GetManipulate().IsValid()) << "locked again";

    // A tap while locked lets go: the object is told and the lock-on ends.
    Step(false, Vector3::Zero, true);
    // A tap while locked ends the controller at once; kUnlocked arrives on the next world step.
    EXPECT_EQ(LockOn(), nullptr);
    m_World.Step({&m_Lever});
    EXPECT_EQ(ManipulateWorld::RecorderOf(m_Lever).Of(kUnlocked).size(), 1u);
    EXPECT_FALSE(m_Lever.mGeneralFlags.TestFlags(PLC::GF_LOCKON_EFFECT));
    EXPECT_EQ(m_hCamera->m_nMode, Camera::MODE_FOLLOW);
}

TEST_F(PlayerLockon, LettingGoWithNothingChosenEndsIt)
{
    PLC& lockon = Aiming();
    const Handle<Light> marker = lockon.m_hLandMarker;
    const Handle<ParticleEmitter> emitter = lockon.m_hEmitter;
    for (int i = 0; i < 6; ++i)
        Step(true, Vector3(0.0f, -1.0f, 0.0f)); // up into the sky
    // Aimed into the sky, the search finds neither entity nor land.
    EXPECT_TRUE(lockon.m_hTarget.IsNull());
    EXPECT_EQ(lockon.m_bLandLock, 0);
    // Releasing with nothing chosen ends the lock-on and destroys its markers.
    Step(false);
    EXPECT_EQ(LockOn(), nullptr);
    EXPECT_TRUE(marker->IsDestroyed());
    EXPECT_TRUE(emitter->IsDestroyed()) << "never shown: nothing to run out";
}

TEST_F(PlayerLockon, TheStickTurnsTheAimWithinItsLimits)
{
    PLC& lockon = Aiming();
    const f32 rate = PLC::sm_Tuning.m_fMaxYawRate;
    // Yaw follows a stick pushed right and pitch rises with the stick pulled down, each at most
    // m_fMaxYawRate per second; a half stick turns at 0.5³ = 0.125 of full rate, pitch is clamped
    // to m_fMinPitch..m_fMaxPitch, and yaw wraps past pi, e.g. 3.1 + kStep * rate - 2π.
    const struct
    {
        const char* name;
        Vector3 stick;
        f32 yawFrom, pitchFrom;
        f32 yaw, pitch;
    } cases[] = {
        {"full right", Vector3(1.0f, 0.0f, 0.0f), 0.0f, 0.0f, kStep * rate, 0.0f},
        {"half right, bent", Vector3(0.5f, 0.0f, 0.0f), 0.0f, 0.0f, kStep * 0.125f * rate, 0.0f},
        {"full down", Vector3(0.0f, -1.0f, 0.0f), 0.0f, 0.0f, 0.0f, kStep * rate},
        {"dead stick", Vector3::Zero, 0.2f, 0.1f, 0.2f, 0.1f},
        {"past the highest pitch", Vector3(0.0f, -1.0f, 0.0f), 0.0f, 1.35f, 0.0f, PLC::sm_Tuning.m_fMaxPitch},
        {"past the lowest pitch", Vector3(0.0f, 1.0f, 0.0f), 0.0f, -1.35f, 0.0f, PLC::sm_Tuning.m_fMinPitch},
        {"round past pi", Vector3(1.0f, 0.0f, 0.0f), 3.1f, 0.0f, 3.1f + kStep * rate - 2.0f * VEK_PI, 0.0f},
    };
    for (const auto& c : cases)
    {
        // Each case sets yaw and pitch and takes one held step, so cases don't build on each
        // other.
        lockon.m_fYaw = c.yawFrom;
        lockon.m_fPitch = c.pitchFrom;
        Step(true, c.stick);
        EXPECT_NEAR(lockon.m_fYaw, c.yaw, 1e-5f) << c.name;
        EXPECT_NEAR(lockon.m_fPitch, c.pitch, 1e-5f) << c.name;
    }
}

TEST_F(PlayerLockon, OnlyEntitiesThePlayerMayLockOntoAreChosen)
{
    PLC& lockon = Aiming();
    const struct
    {
        const char* name;
        u32 flags;
        bool bMachine;
        bool bChosen;
    } cases[] = {
        {"lockable, with a manipulation", PLC::kLockable, true, true},
        {"not flagged lockable", 0, true, false},
        {"lockable, nothing to manipulate", PLC::kLockable, false, false},
        {"lockable, anyone may manipulate it", PLC::kLockable | 0x20, false, true},
    };
    for (const auto& c : cases)
    {
        // Each case sets the flags and either offers the state machine's manipulation or, with var
        // 2 set to 0, leaves nothing to manipulate.
        ManipulateWorld::SetVar(m_Lever, kObjectFlagsVar, new VarFlags(c.flags));
        if (c.bMachine)
            m_World.OfferFromStateMachine();
        else
            ManipulateWorld::SetVar(m_Lever, 2, new VarInt(0));
        // Called directly, the search runs again without stepping the world.
        lockon.FindLockOnTarget();
        EXPECT_EQ(lockon.m_hTarget.Ptr() == &m_Lever, c.bChosen) << c.name;
        EXPECT_EQ(m_Lever.mGeneralFlags.TestFlags(PLC::GF_LOCKON_EFFECT) != 0, c.bChosen) << c.name;
        // In no case does the search fall back to the land.
        EXPECT_EQ(lockon.m_bLandLock, 0) << c.name;
    }
}

TEST_F(PlayerLockon, SwitchingTheChoiceMovesTheEffect)
{
    PLC& lockon = Aiming();
    Handle<Lever> other = m_World.Add<Lever>(Vector3(300.0f, 0.0f, 0.0f));
    // The repeated call names the target already chosen, so it sends no second kEffectOn.
    lockon.SetTarget(Handle<Entity>(other.Ptr()), u32(other->SceneRootID()));
    lockon.SetTarget(Handle<Entity>(other.Ptr()), u32(other->SceneRootID()));
    // The effect messages reach the recorders on this step.
    m_World.Step({&m_Lever, other.Ptr()});
    // The lever's kEffectOn comes from the choice Aiming made.
    EXPECT_EQ(ManipulateWorld::RecorderOf(m_Lever).Of(kEffectOn).size(), 1u);
    EXPECT_EQ(ManipulateWorld::RecorderOf(m_Lever).Of(kEffectOff).size(), 1u);
    EXPECT_EQ(ManipulateWorld::RecorderOf(*other).Of(kEffectOn).size(), 1u) << "the same choice again is nothing new";
    EXPECT_TRUE(other->mGeneralFlags.TestFlags(PLC::GF_LOCKON_EFFECT));
    bool bLand = true;
    Handle<Entity> entity;
    Pose pose;
    // With an entity chosen, the effect target is that entity, not a land pose.
    lockon.GetEffectTarget(bLand, entity, pose);
    EXPECT_FALSE(bLand);
    EXPECT_EQ(entity.Ptr(), other.Ptr());
}

// The eye is the look-at point of the character's pose, carried up the chain the composition left.
TEST_F(PlayerLockon, TheAimStartsAtTheCharactersEye)
{
    // The body bone turns 0.4 and the base -0.3, so the eye's heading is 0.4 - 0.3 = 0.1.
    Skeletons[kActorSkeleton].BoneSets[0].Poses[ActorSkeletonBuilder::kBody].Qrot = actortest::Yaw(0.4f);
    m_hActor->SetBaseRotation(actortest::Yaw(-0.3f));
    m_hActor->SetBasePosition(Vector3(20.0f, 30.0f, 5.0f));
    Step(true);
    Step(true);
    PLC& lockon = *LockOn();
    ExpectNearVector(lockon.m_vAimOrigin, m_hActor->GetRefPoint(0));
    EXPECT_NEAR(lockon.m_fYaw, 0.1f, 1e-5f) << "the look-at point's heading";
    // The chain holds one link, the body bone itself.
    EXPECT_EQ(lockon.m_aLookAtChain.Count(), 1);

    // A look-at bone the skeleton lacks is reported once and leaves the eye alone.
    for (const u16 bone : {u16(5), u16(70)})
    {
        DialogRecorder dialogs;
        Skeletons[kActorSkeleton].nLookAtBone = bone;
        // The chain is cleared, so only what the next rebuilds add is counted.
        lockon.m_aLookAtChain.Clear();
        for (int i = 0; i < 2; ++i)
        {
            // Clearing the valid flag forces Matrices to rebuild the pose and walk the look-at
            // chain again; two rebuilds show the report is not repeated.
            m_hActor->mGeneralFlags.ClearFlags(AnimObject::GF_MATRICES_VALID);
            m_hActor->Matrices();
        }
        EXPECT_EQ(lockon.m_aLookAtChain.Count(), 0) << bone;
        EXPECT_EQ(dialogs.Texts().size(), bone == 5 ? 1u : 0u) << "reported once for the controller";
    }
}

// The entity's flare stands on its bounds' sphere toward the eye, never nearer the eye than the
// near plane and a little; an eye within that of the centre leaves it where it was.
TEST_F(PlayerLockon, TheFlareKeepsInFrontOfTheEye)
{
    PLC& lockon = Aiming();
    ASSERT_EQ(lockon.m_hTarget.Ptr(), &m_Lever);
    static_cast<Scene&>(*m_World.m_World.m_hScene).m_bRenderNext = 1;
    const Vector3 centre = m_Lever.m_Bounds.Center();
    // Half the bounds' diagonal: the sphere the flare is placed on.
    const f32 radius = 0.5f * (m_Lever.m_Bounds.m_vecMax - m_Lever.m_Bounds.m_vecMin).Length();
    const f32 nearPlane = m_hCamera->m_fNearPlane;
    // Far eye: flare at radius toward it; eye inside the bounds: near plane plus 0.1 short of the
    // eye; eye within that of the centre: the flare keeps its old place.
    const struct
    {
        const char* name;
        f32 distance; // of the eye from the centre, along +x
        f32 expected; // of the flare from the centre; negative: left where it was
    } cases[] = {
        {"far", 1000.0f, radius},
        {"within the bounds", 50.0f, 50.0f - nearPlane - 0.1f},
        {"at the near plane", nearPlane + 0.05f, -1.0f},
        {"at the centre", 0.0f, -1.0f},
    };
    for (const auto& c : cases)
    {
        const Vector3 before(1.0f, 2.0f, 3.0f);
        lockon.m_hEntityMarker->SetBasePosition(before);
        // The camera's second matrix is the eye here; moving it along +x puts the eye c.distance
        // from the centre.
        m_hCamera->m_aMatrices[1].SetTranslation(centre + Vector3(c.distance, 0.0f, 0.0f));
        lockon.AnimateLandLock(0.0f);
        const Vector3 at = lockon.m_hEntityMarker->m_BasePose.Pos;
        if (c.expected < 0.0f)
            ExpectNearVector(at, before);
        else
            ExpectNearVector(at, centre + Vector3(c.expected, 0.0f, 0.0f));
        // An eye on the centre gives no direction to place the flare along; the result must still
        // be a number.
        EXPECT_FALSE(std::isnan(at.x)) << c.name;
    }
}
