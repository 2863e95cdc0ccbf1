// Movement modes and their tuning items: records at both sides of each project gate, items and
// modes of classes the project cannot use, the desired-direction rules of every mode, tuning
// values blended across a running transition, the swim gear's double tap, and the report of a
// controller map beyond the skeleton's.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/LockonController.h"
#include "Common/scene/Camera.h"
#include "Common/actor/MovementMode.h"
#include "Common/anim/Skeleton.h"
#include "Common/input/InputState.h"
#include "Common/math/MathFunctions.h"
#include "tests/Common/actor/ActorTestSupport.h"
#include "tests/Common/anim/AnimTestSupport.h"
#include "tests/Common/object/ObjectTestSupport.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/LogRecorder.h"

using namespace actorfixture;
using namespace animtest;

namespace movementmodetest
{
constexpr f32 kPi = 3.14159265f;
constexpr u32 kNone = 0xFFFFFFFF;

std::unique_ptr<MovementMode> Make(u32 id)
{
    return std::unique_ptr<MovementMode>(MovementMode::CreateMovementMode(id));
}

using actortest::StandHere;

class TestLockon : public LockonController
{
public:
    static inline const Class StaticClass = {LockonController::kLockonClassID, "TestLockon", "", 0,
                                             CLASSOF(LockonController), nullptr, nullptr, nullptr};
    static inline const ClassRegistrar s_Register{&StaticClass};
    const Class* DynamicClass() const override { return &StaticClass; }
    void Init(Handle<Actor>, Handle<Entity>) override {}
    Handle<Entity> GetTarget() override { return Handle<Entity>(); }
    Handle<ManipulateController> GetManipulate() override { return m_hManipulate; }

    Handle<ManipulateController> m_hManipulate;
};

// A skeleton of three states (0, 1, 2) and one controller map whose turn grows to 2 rad/s a
// quarter turn off straight ahead; an actor in state 1.
class ModeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ActorSkeletonBuilder b;
        b.AddAnimation(AnimDesc{});
        b.AddState(StateDesc(0));
        b.AddState(StateDesc(0));
        b.AddState(StateDesc(0));
        ASSERT_TRUE(b.Build());
        Skeleton& s = Skeletons[0];
        ASSERT_TRUE(s.m_aControllerMaps.Allocate(1));
        ControllerMap& map = s.m_aControllerMaps[0];
        map.m_fTurnCenter = 0.0f;
        map.m_fTurnWidth = 0.25f;
        map.m_fTurnDead = 0.0f;
        map.m_fTurnMax = 2.0f;
        map.m_fTurnInner = 1.0f;
        s.m_pMMInfo = new MMInfo;
        m_hActor = MakeActor(0, 1);
        m_hActor->m_BasePose.Qrot = actortest::Yaw(0.3f);
        m_hActor->CalculateMatrices();
    }
    void TearDown() override
    {
        m_hActor->Destroy();
        Skeletons.Free();
    }

    // Gives state i the mode (taken over).
    void SetMode(int i, MovementMode* pMode)
    {
        delete Skeletons[0].AnimStates[i].m_pMovementMode;
        Skeletons[0].AnimStates[i].m_pMovementMode = pMode;
    }
    InputState Stick(f32 angle, f32 dt = 0.5f)
    {
        InputState input;
        input.m_fTime = dt;
        input.m_fAngle = angle;
        input.m_fMagnitude = 1.0f;
        input.m_Down.ClearFlags(INPUT_DEAD_STICK);
        return input;
    }
    // Locks the actor on with a manipulation that stands it at vStand.
    void LockOn(const Vector3& vStand)
    {
        Handle<StandHere> hManipulate = BaseController::Construct<StandHere>();
        hManipulate->m_vStand = vStand;
        Handle<TestLockon> hLockon = BaseController::Construct<TestLockon>();
        hLockon->m_hManipulate = Handle<ManipulateController>(hManipulate.Ptr());
        hLockon->SetOwner(Handle<ControlledObject>(m_hActor), 0);
    }

    Handle<FixtureActor> m_hActor;
};

f32 YawOf(const Quat& q)
{
    return q.GetEuler(Z_AXIS);
}
} // namespace movementmodetest

using namespace movementmodetest;

// Each mode's record at both sides of its gates: fields of later projects keep their defaults in
// older ones, and every record is read to its end.
TEST(MovementModeRecordTest, FieldsAreReadFromTheProjectsThatStoreThem)
{
    const struct
    {
        const char* name;
        u32 id;
        u16 version;
        Rec rec;
        s8 map;
        s16 item;
        f32 levelRate;
        f32 levelMinScale;
    } cases[] = {
        {"none", 10000, 157, Rec().U8(0).U8(1), -1, -1, 0, 0},
        {"upright 124", 10001, 124, Rec().U8(0).U8(1).U8(2), 2, -1, 0, 0},
        {"upright 125", 10001, 125, Rec().U8(0).U8(1).U8(2).S16(3), 2, 3, 0, 0},
        {"ballistic 125", 10004, 125, Rec().U8(9).U8(0).U8(1).S16(4), 1, 4, 0, 0},
        {"climbing 124", 10003, 124, Rec().U8(0).U8(0), -1, -1, 0, 0},
        {"climbing 125", 10003, 125, Rec().U8(0).U8(0).S16(5), -1, 5, 0, 0},
        {"freeform 33", 10002, 33, Rec().U8(0).U8(0).U8(1).U8(2), -1, -1, 0.7853982f, 0.35f},
        {"freeform 34", 10002, 34, Rec().U8(0).U8(0).U8(1).U8(2).F32(1.5f).F32(2.5f), -1, -1, 1.5f, 0.35f},
        {"freeform 39", 10002, 39, Rec().U8(0).U8(0).U8(1).U8(2).F32(1.5f).F32(2.5f).F32(0.5f), -1, -1, 1.5f, 0.5f},
        {"freeform 125", 10002, 125, Rec().U8(0).U8(0).S16(6).U8(1).U8(2).F32(1.5f).F32(2.5f).F32(0.5f), -1, 6, 1.5f,
         0.5f},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<MovementMode> mode = Make(c.id);
        ASSERT_NE(mode, nullptr) << c.name;
        EXPECT_TRUE(Exactly(ReadRecord(c.version, c.rec, [&](Archive& ar) { mode->Serialize(ar); }))) << c.name;
        EXPECT_EQ(mode->GetMMItemIdx(), c.item) << c.name;
        if (auto* z = dynamic_cast<MovementModeZAxis*>(mode.get()))
        {
            EXPECT_EQ(z->m_iControllerMap, c.map) << c.name;
        }
        if (auto* f = dynamic_cast<MovementModeFreeform*>(mode.get()))
        {
            EXPECT_EQ(f->m_iPitchMap, 1) << c.name;
            EXPECT_EQ(f->m_iYawMap, 2) << c.name;
            EXPECT_EQ(f->m_fLevelRate, c.levelRate) << c.name;
            EXPECT_EQ(f->m_fLevelMinScale, c.levelMinScale) << c.name;
        }
    }
}

// Every mode written by its own Serialize comes back equal, as its Clone does.
TEST(MovementModeRecordTest, ModesRoundTripAndClone)
{
    auto freeform = std::make_unique<MovementModeFreeform>();
    freeform->m_Flags = Flags8(1);
    freeform->m_iMMItem = 7;
    freeform->m_iPitchMap = 3;
    freeform->m_iYawMap = 4;
    freeform->m_fRollRate = 9.0f;
    std::unique_ptr<MovementMode> clone(freeform->Clone());
    const Bytes chunk = WriteChunk(157, [&](Archive& ar) { freeform->Serialize(ar); });
    MovementModeFreeform back;
    EXPECT_TRUE(Exactly(ReadChunk(157, chunk, [&](Archive& ar) { back.Serialize(ar); })));
    const MovementModeFreeform* copies[] = {&back, static_cast<const MovementModeFreeform*>(clone.get())};
    for (const MovementModeFreeform* p : copies)
    {
        EXPECT_EQ(p->m_Flags.m_dwFlags, 1u);
        EXPECT_EQ(p->m_iMMItem, 7);
        EXPECT_EQ(p->m_iPitchMap, 3);
        EXPECT_EQ(p->m_iYawMap, 4);
        EXPECT_EQ(p->m_fRollRate, 9.0f);
    }
}

// The upright item's fields at each gate; an empty slot and a name-only freeform item.
TEST(MovementModeRecordTest, TuningItemsAreReadFromTheProjectsThatStoreThem)
{
    // The lock-on limits are stored before the upright fields, as the axis part of the record.
    for (u16 v : {125, 126, 134, 135, 153, 154, 155, 156, 157})
    {
        Rec r = Rec().U32(3).U32(10501).Zeros(40);
        if (v >= 135)
            r.F32(0.5f);
        if (v >= 126)
            r.F32(1.0f).F32(0.1f).F32(-0.2f);
        if (v >= 156)
            r.F32(-0.4f).F32(0.4f);
        if (v >= 126)
            r.U8(1).F32(-0.3f).F32(50.0f).F32(20.0f).F32(60.0f);
        if (v >= 154)
            r.F32(70.0f);
        if (v >= 155)
            r.F32(80.0f);
        r.U32(movementmodetest::kNone).U32(10502).Zeros(40);
        MMInfo info;
        EXPECT_TRUE(Exactly(ReadRecord(v, r, [&](Archive& ar) { info.Serialize(ar); }))) << v;
        ASSERT_EQ(info.Count(), 3) << v;
        EXPECT_EQ(info.Item(1), nullptr);
        ASSERT_NE(dynamic_cast<const MMItemFreeform*>(info.Item(2)), nullptr);
        const auto* p = dynamic_cast<const MMItemUpright*>(info.Item(0));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_fPitchDamping, v >= 135 ? 0.5f : 0.9f) << v;
        EXPECT_EQ(p->m_fPitchRate, v >= 126 ? 1.0f : 1.5707964f) << v;
        EXPECT_EQ(p->m_fPitchMax, v >= 126 ? -0.2f : -0.87266463f) << v;
        EXPECT_EQ(p->m_fPitchLockonMax, v >= 156 ? 0.4f : 1.0471976f) << v;
        EXPECT_EQ(p->m_Flags.m_dwFlags, v >= 126 ? 1u : 0u) << v;
        EXPECT_EQ(p->m_fSearchDrop, v >= 126 ? 60.0f : 100.0f) << v;
        EXPECT_EQ(p->m_fCenterHeight, v >= 154 ? 70.0f : 100.0f) << v;
        EXPECT_EQ(p->m_fSearchRaise, v >= 155 ? 80.0f : 100.0f) << v;
    }
}

// An item ID no class answers, or a class that is not an item, cannot be read past: the archive
// fails with the report and the failed slot, and nothing leaks.
TEST(MovementModeRecordTest, AnItemOfNoItemClassFailsTheArchive)
{
    const struct
    {
        u32 id;
        const char* report;
    } cases[] = {
        {10599, "Invalid ClassID in ReAllocPtrArray::Serialize"},
        {10001, "pObject->IsA(CLASSOF(MMItem))"},
    };
    for (const auto& c : cases)
    {
        DialogRecorder dialogs;
        const BlockCount blocks;
        {
            MMInfo info;
            RecordListFailure failure;
            const ReadResult r = ReadRecord(157, Rec().U32(2).U32(10502).Zeros(40).U32(c.id).U8(0).U8(0),
                                            [&](Archive& ar) { failure = info.Serialize(ar); });
            EXPECT_TRUE(r.failed) << c.id;
            EXPECT_EQ(failure.m_iEntry, 1) << c.id;
            EXPECT_EQ(failure.m_dwClassID, c.id);
            EXPECT_EQ(DialogRecorder::Texts(), std::vector<std::string>{c.report});
        }
        EXPECT_EQ(blocks.Leaked(), 0) << c.id;
    }
}

// The upright rule's steps in order, each row a situation of the actor in state 1.
TEST_F(ModeFixture, UprightSteersByTheFirstStepThatApplies)
{
    const InputState live = Stick(0.25f);
    InputState dead = Stick(0.0f);
    dead.DeadStick();
    const f32 rate = Skeletons[0].m_aControllerMaps[0].MapTurn(live, 0.0f, false);
    ASSERT_NE(rate, 0.0f);
    const Quat start = Quat().FromEuler(Vector3(0.2f, 0.1f, 1.0f));
    const struct
    {
        const char* name;
        u8 flags;
        s8 map;
        const InputState* input;
        bool changed;
        f32 yaw;
    } cases[] = {
        {"hold facing", 1, 0, &live, true, 0.3f},
        {"no map", 0, -1, &live, false, 0.0f},
        {"map beyond the skeleton's", 0, 5, &live, false, 0.0f},
        {"dead stick", 0, 0, &dead, true, 1.0f},
        {"turning", 0, 0, &live, true, 1.0f + rate * 0.5f},
    };
    for (const auto& c : cases)
    {
        auto* mode = new MovementModeUpright;
        mode->m_Flags = Flags8(c.flags);
        mode->m_iControllerMap = c.map;
        SetMode(1, mode);
        InputState input = *c.input;
        Quat q = start;
        m_hActor->UpdateDesiredDirection(input, q);
        if (!c.changed)
        {
            ExpectNearVector(q.GetEuler(), start.GetEuler());
            continue;
        }
        EXPECT_NEAR(YawOf(q), c.yaw, 1e-4f) << c.name;
        if (c.flags == 0)
        {
            EXPECT_NEAR(q.GetEuler(X_AXIS), 0.0f, 1e-5f) << c.name;
            EXPECT_NEAR(q.GetEuler(Y_AXIS), 0.0f, 1e-5f) << c.name;
        }
    }
    // State 0 never steers.
    SetMode(0, new MovementModeUpright);
    m_hActor->InitialiseState(0);
    InputState input = live;
    Quat q = start;
    m_hActor->UpdateDesiredDirection(input, q);
    ExpectNearVector(q.GetEuler(), start.GetEuler());
}

// Locked on, the stick offsets the facing from the line to the target; a dead stick keeps the
// yaw; the lock-on rotation is the stick turned back.
TEST_F(ModeFixture, UprightLockedOnFacesTheTargetOffsetByTheStick)
{
    auto* mode = new MovementModeUpright;
    SetMode(1, mode);
    LockOn(Vector3(0.0f, -100.0f, 0.0f)); // straight ahead: yaw 0
    InputState right = Stick(0.25f);
    Quat q = Quat::I;
    m_hActor->UpdateDesiredDirection(right, q);
    EXPECT_NEAR(YawOf(q), kPi / 2.0f, 1e-4f);
    f32 rotation = 9.0f;
    EXPECT_TRUE(mode->GetLockonRotation(Handle<AnimObject>(m_hActor), right, rotation));
    EXPECT_NEAR(rotation, -kPi / 2.0f, 1e-5f);

    InputState dead = Stick(0.25f);
    dead.DeadStick();
    q = actortest::Yaw(1.2f);
    m_hActor->UpdateDesiredDirection(dead, q);
    EXPECT_NEAR(YawOf(q), 1.2f, 1e-4f);
}

// Locked on, the actor is in look-at mode while the camera following it aims at the lock-on: its
// step then reads a dead stick, and the desired direction keeps its yaw whatever the stick says.
TEST_F(ModeFixture, LockedOnUnderALockonCameraTheActorLooksAtTheTarget)
{
    SetMode(1, new MovementModeUpright);
    m_hActor->m_qDirection = actortest::Yaw(1.2f);
    Handle<ScriptedInput> input = ScriptedInput::AttachTo(Handle<Actor>(m_hActor), {{0.25f, 1.0f, 0}});
    Handle<Camera> camera = BaseObject::Construct<Camera>();
    camera->AddTarget(Handle<BaseObject>(m_hActor));
    camera->SetMode(Camera::MODE_LOCK_ON, 0.0f);
    EXPECT_FALSE(m_hActor->IsLookat()) << "not locked on";
    LockOn(Vector3(0.0f, -100.0f, 0.0f));
    EXPECT_TRUE(m_hActor->IsLookat());
    input->Animate(0.1f);
    m_hActor->Animate(0.1f);
    EXPECT_NEAR(YawOf(m_hActor->m_qDirection), 1.2f, 1e-4f);
    camera->SetMode(Camera::MODE_FOLLOW, 0.0f);
    EXPECT_FALSE(m_hActor->IsLookat()) << "the camera follows";
    camera->Destroy();
}

// Climbing keeps the actor's own yaw; None without hold facing leaves the direction.
TEST_F(ModeFixture, ClimbingKeepsTheFacingAndNoneDoesNotSteer)
{
    SetMode(1, new MovementModeClimbing);
    InputState input = Stick(0.25f);
    Quat q = actortest::Yaw(2.0f);
    m_hActor->UpdateDesiredDirection(input, q);
    EXPECT_NEAR(YawOf(q), 0.3f, 1e-4f);

    SetMode(1, new MovementModeNone);
    q = actortest::Yaw(2.0f);
    m_hActor->UpdateDesiredDirection(input, q);
    EXPECT_NEAR(YawOf(q), 2.0f, 1e-5f);
}

// Freeform: the yaw map turns, the pitch map pitches and stops at 80 degrees.
TEST_F(ModeFixture, FreeformPitchesAndTurnsWithinItsLimit)
{
    auto* mode = new MovementModeFreeform;
    mode->m_iPitchMap = 0;
    mode->m_iYawMap = 0;
    SetMode(1, mode);
    InputState input = Stick(0.25f, 0.1f);
    const f32 rate = Skeletons[0].m_aControllerMaps[0].MapTurn(input, 0.0f, false);
    m_hActor->m_qDirection = actortest::Yaw(0.3f);
    Quat q = m_hActor->m_qDirection;
    m_hActor->UpdateDesiredDirection(input, q);
    const Quat relative = Quat(actortest::Yaw(0.3f)).GetConjugate() * q;
    EXPECT_NEAR(relative.GetEuler(X_AXIS), rate * 0.1f, 1e-4f);

    input.m_fTime = 1.0f;
    m_hActor->UpdateDesiredDirection(input, q);
    EXPECT_NEAR(std::fabs((Quat(actortest::Yaw(0.3f)).GetConjugate() * q).GetEuler(X_AXIS)), 1.3962634f, 1e-3f);
}

// A tuning value half way through a transition lies between the two states' items; a state
// without an item of the class contributes the default.
TEST_F(ModeFixture, TuningValuesBlendAcrossARunningTransition)
{
    Skeleton& s = Skeletons[0];
    ASSERT_TRUE(s.m_pMMInfo->m_apItems.Allocate(2));
    auto* a = new MMItemUpright;
    a->m_fPitchRate = 1.0f;
    auto* b = new MMItemUpright;
    b->m_fPitchRate = 3.0f;
    s.m_pMMInfo->m_apItems[0] = a;
    s.m_pMMInfo->m_apItems[1] = b;
    auto* from = new MovementModeUpright;
    from->m_iMMItem = 0;
    auto* to = new MovementModeUpright;
    to->m_iMMItem = 1;
    SetMode(1, from);
    SetMode(2, to);
    m_hActor->InitialiseState(2);
    const Actor& actor = *m_hActor;
    EXPECT_FLOAT_EQ(GetMMInfoBlendedFloat(*to, actor, GetPitchRateCB, CLASSOF(MMItemAxis), 9.0f), 3.0f);

    auto* transition = new ActorEventActionTransition;
    transition->m_nState = ActorEventAction::STATE_STARTED;
    transition->m_fDuration = 1.0f;
    transition->m_fElapsed = 0.5f;
    transition->m_pFromASC = new AnimStateContext;
    transition->m_pFromASC->m_iState = 1;
    m_hActor->m_pAction = transition;
    EXPECT_FLOAT_EQ(GetMMInfoBlendedFloat(*to, actor, GetPitchRateCB, CLASSOF(MMItemAxis), 9.0f), 2.0f);
    // The current state's mode without an item: from the default toward the item left.
    to->m_iMMItem = 5;
    EXPECT_FLOAT_EQ(GetMMInfoBlendedFloat(*to, actor, GetPitchRateCB, CLASSOF(MMItemAxis), 9.0f), 5.0f);
    // Neither has an item of the class asked for.
    EXPECT_FLOAT_EQ(GetMMInfoBlendedFloat(*to, actor, GetPitchRateCB, CLASSOF(MMItemClimbing), 9.0f), 9.0f);
}

// A double tap of command bit 2 raises the swim gear once and uses both taps; without a swim it
// is only reported to the log.
TEST_F(ModeFixture, ADoubleTapRaisesTheSwimGear)
{
    const LogRecorder* log = LogRecorder::Install();
    MovementModeFreeform mode;
    auto* swim = new ActorEventMotionSwim;
    m_hActor->m_pMotion = swim;
    const auto doubleTap = [] {
        InputState input;
        input.ButtonEvent(2, true, 1.0f);
        input.ButtonEvent(2, false, 1.1f);
        input.ButtonEvent(2, true, 1.3f);
        input.HistoryFlush(1.4f);
        return input;
    };
    const auto expectTapsUsed = [](const InputState& input) {
        EXPECT_TRUE(input.m_History.m_aHistory[1].m_ControlFlags.TestFlags(History::EVENT_CONSUMED));
        EXPECT_TRUE(input.m_History.m_aHistory[2].m_ControlFlags.TestFlags(History::EVENT_CONSUMED));
        EXPECT_FALSE(input.m_History.m_aHistory[0].m_ControlFlags.TestFlags(History::EVENT_CONSUMED));
    };
    InputState input = doubleTap();
    EXPECT_TRUE(mode.UpdateButtonTrigger(Handle<AnimObject>(m_hActor), input));
    EXPECT_EQ(swim->m_nGear, 1);
    expectTapsUsed(input);
    mode.UpdateButtonTrigger(Handle<AnimObject>(m_hActor), input);
    EXPECT_EQ(swim->m_nGear, 1);
    EXPECT_EQ(log->Count("BUTTON GEAR INC 1"), 1);

    m_hActor->m_pMotion = nullptr;
    delete swim;
    input = doubleTap();
    EXPECT_TRUE(mode.UpdateButtonTrigger(Handle<AnimObject>(m_hActor), input));
    expectTapsUsed(input);
    EXPECT_EQ(log->Count("BUTTON GEAR INC - but not swimming!?!"), 1);
    FileIO::Cleanup();
}

// A mode naming a map the skeleton lacks is reported once when the project loads; the skeleton
// stays usable.
TEST_F(ModeFixture, AControllerMapBeyondTheSkeletonsIsReportedOnce)
{
    auto* upright = new MovementModeUpright;
    upright->m_iControllerMap = 3;
    SetMode(1, upright);
    auto* freeform = new MovementModeFreeform;
    freeform->m_iYawMap = 7;
    SetMode(2, freeform);
    DialogRecorder dialogs;
    EXPECT_TRUE(Skeletons[0].CheckActorIndices());
    EXPECT_EQ(DialogRecorder::Texts(),
              std::vector<std::string>{"Skeleton '': state 1 names controller map 3 of its 1; such maps count as none"});
}
