// The AI's measures: bearings and zones, distances and bands, the skeleton set's values, AI
// attributes, sides and attraction, lock-on; the jump sticks of an actor; the basic character
// controller.
#include <cmath>

#include "Common/actor/LockonController.h"
#include "Common/ai/AIBasicController.h"
#include "Common/ai/AIStateInfo.h"
#include "Common/ai/AIUtils.h"
#include "Common/math/MathFunctions.h"
#include "tests/Common/ai/AITestSupport.h"

using namespace aitest;

namespace
{
using actortest::StandHere;

// A lock-on of the factory's class 2021 whose manipulation asks the actor to stand at the target's
// centre; the refusing target offers none.
class TestLockon : public LockonController
{
public:
    static inline const Class StaticClass = {LockonController::kLockonClassID, "TestLockon", "", 0,
                                             CLASSOF(LockonController), nullptr, &Class::Factory<TestLockon>, nullptr};
    static inline const ClassRegistrar s_Register{&StaticClass};
    const Class* DynamicClass() const override { return &StaticClass; }
    static TestLockon* CreateObject() { return new TestLockon; }
    void Init(Handle<Actor> hActor, Handle<Entity> hTarget) override
    {
        m_hTarget = hTarget;
        SetOwner(Handle<ControlledObject>(hActor), kDefaultPriority);
        if (hTarget.IsValid() && hTarget.Ptr() != s_pRefusing)
        {
            m_hStand = BaseController::Construct<StandHere>();
            m_hStand->m_vStand = hTarget->Center();
        }
    }
    Handle<Entity> GetTarget() override { return m_hStand.IsValid() ? m_hTarget : Handle<Entity>(); }
    Handle<ManipulateController> GetManipulate() override { return m_hStand; }
    void Destroy() override
    {
        m_hStand = Handle<StandHere>();
        BaseController::Destroy();
    }

    Handle<Entity> m_hTarget;
    Handle<StandHere> m_hStand;
    static inline const Entity* s_pRefusing = nullptr;
};

constexpr f32 kPi = VEK_PI;

class AIMeasures : public AIWorld
{
protected:
    void TearDown() override
    {
        TestLockon::s_pRefusing = nullptr;
        AIWorld::TearDown();
    }
    int Lockons(int i)
    {
        int n = 0;
        for (Handle<BaseController> c = m_ahActor[i]->GetFirstController(); c.IsValid(); c = c->GetNext())
            n += c->DynamicClass()->m_dwID == LockonController::kLockonClassID;
        return n;
    }
    Handle<BaseObject> Obj(int i) { return Handle<BaseObject>(m_ahActor[i].Ptr()); }
    Handle<Actor> Act(int i) { return Handle<Actor>(m_ahActor[i].Ptr()); }
};
}

// Bearings from the facing, growing to the right; zones by quarter turns.
TEST_F(AIMeasures, BearingsAndZonesFromTheFacing)
{
    const Handle<BaseObject> from = Obj(0);
    const Vector3 c = from->Center();
    const struct
    {
        Vector3 offset;
        f32 bearing;
        int zone;
    } rows[] = {
        {{0, -100, 0}, 0.0f, 0},          {{-100, 0, 0}, kPi / 2, 1}, {{0, 100, 0}, kPi, 2},
        {{100, 0, 0}, 3 * kPi / 2, 3},   {{-100, -100, 0}, kPi / 4, 0}, {{0, 0, 50}, 0.0f, 0},
    };
    for (const auto& row : rows)
    {
        EXPECT_NEAR(CalcBearingToPosition(from, c + row.offset), row.bearing, 1e-5f) << row.zone;
        EXPECT_EQ(CalcZone(CalcBearingToPosition(from, c + row.offset)), row.zone);
    }
    EXPECT_EQ(CalcBearingToVector(from, Vector2(0.0f, 0.0f)), 0.0f);
    EXPECT_EQ(CalcZone(kPi / 4), 0);
    EXPECT_EQ(CalcZone(kPi / 4 + 1e-5f), 1);
    EXPECT_EQ(CalcZone(7 * kPi / 4), 3);
    EXPECT_EQ(CalcZone(-kPi / 2), 3);
    // Turned a quarter turn to the right, what lay to the right is ahead.
    m_ahActor[0]->m_qDirection = actortest::Yaw(kPi / 2);
    const f32 b = CalcBearingToPosition(from, c + Vector3(-100, 0, 0));
    EXPECT_NEAR(std::min(b, 2 * kPi - b), 0.0f, 1e-5f);
    DialogRecorder dialogs;
    EXPECT_EQ(CalcZone(std::nanf("")), -1);
    EXPECT_TRUE(dialogs.Saw("iZone >= 0"));
}

// Distances by dimension; the band test truncates the surplus toward zero.
TEST_F(AIMeasures, DistancesAndBands)
{
    const Vector3 a(0, 0, 0), b(300, 400, 50);
    EXPECT_FLOAT_EQ(CalcDist(a, b, AIUtils_Dim_Vert), 50.0f);
    EXPECT_FLOAT_EQ(CalcDist(a, b, AIUtils_Dim_Horiz), 500.0f);
    EXPECT_NEAR(CalcDist(a, b, AIUtils_Dim_All), 502.49f, 0.01f);
    const struct
    {
        f32 distance, wanted, tolerance;
        bool in;
        f32 surplus;
    } rows[] = {
        {103.5f, 100.0f, 3.0f, true, 3.5f},
        {104.0f, 100.0f, 3.0f, false, 4.0f},
        {99.1f, 100.0f, 0.0f, true, -0.9f},
    };
    for (const auto& row : rows)
    {
        Place(1, Vector3(row.distance, 0, 0));
        f32 surplus = 0.0f;
        EXPECT_EQ(InProx(Obj(0), AIUtils_Ref_Centre, Obj(1), AIUtils_Ref_Centre, AIUtils_Dim_All, row.wanted,
                         row.tolerance, &surplus),
                  row.in)
            << row.distance;
        EXPECT_NEAR(surplus, row.surplus, 1e-3f);
    }
    // Nearest measures between anchors (here the bases), except vertically, between the centres.
    Place(1, Vector3(300, 400, 0));
    m_ahActor[1]->m_vLow.z = 50.0f; // B's box starts 50 up: its centre 25 higher
    m_ahActor[1]->ForceValidate();
    EXPECT_FLOAT_EQ(CalcNearestDist(Act(0), Act(1), AIUtils_Dim_Vert), 25.0f);
    EXPECT_FLOAT_EQ(CalcNearestDist(Act(0), Act(1), AIUtils_Dim_Horiz), 500.0f);
    EXPECT_EQ((CalcNearestAnchor(Act(0), Vector3(1, 2, 3)) - m_ahActor[0]->GetActiveAnchorPos()).Length(), 0.0f);
}

// Values of the skeleton set, or their fallbacks without an AI section.
TEST_F(AIMeasures, SkeletonSetValuesAndFallbacks)
{
    EXPECT_EQ(GetSkeletonSetInfo(Act(0)), nullptr);
    EXPECT_EQ(GetSensesHorizRange(Act(0)), 3000.0f);
    EXPECT_EQ(GetAttackRadius(Act(0)), 200.0f);
    EXPECT_EQ(GetSensesAngle(Act(0)), 2 * kPi);
    EXPECT_EQ(GetJumpInfo(Act(0), 0), nullptr);
    AddAISection();
    ASSERT_NE(GetSkeletonSetInfo(Act(0)), nullptr);
    EXPECT_EQ(GetSensesHorizRange(Act(0)), 4000.0f);
    EXPECT_EQ(GetAttackRadius(Act(0)), 160.0f);
    EXPECT_EQ(GetFollowSuccessRadius(Act(0)), 250.0f);
    EXPECT_NE(GetJumpInfo(Act(0), 3), nullptr);
    DialogRecorder dialogs;
    EXPECT_EQ(GetJumpInfo(Act(0), 4), nullptr);
    EXPECT_TRUE(dialogs.Saw("iJumpType < NUM_AIJUMP_TYPES"));
    // Another skeleton set than the skeleton has.
    m_ahActor[0]->m_iAIStateInfoGroupIndx = 1;
    EXPECT_EQ(GetSuccessRadius(Act(0)), 100.0f);
    EXPECT_EQ(GetFightRange(Act(0)), 600.0f);
}

// AI attributes set and test the actor attribute their skeleton names; sides and attraction are
// object variables 22 and 25.
TEST_F(AIMeasures, AttributesSidesAndAttraction)
{
    AddAISection();
    SetAIAttribute(Act(0), 2, true);
    EXPECT_TRUE(m_ahActor[0]->m_Attribs.TestIdx(17));
    EXPECT_TRUE(GetAIAttribute(Act(0), 2));
    SetAIAttribute(Act(0), 2, false);
    EXPECT_FALSE(GetAIAttribute(Act(0), 2));
    {
        DialogRecorder dialogs;
        SetAIAttribute(Act(0), 9, true);
        EXPECT_FALSE(GetAIAttribute(Act(0), 9));
        EXPECT_TRUE(dialogs.Saw("iAIAttributeID >= 0 && iAIAttributeID < AIAttributes::NumAttributes"));
    }
    EXPECT_FALSE(Unconcious(Act(0)));
    int side = 0;
    EXPECT_TRUE(GetAllegiance(Handle<ControlledObject>(m_ahActor[1].Ptr()), &side));
    EXPECT_EQ(side, 1);
    const Handle<ControlledObject> b(m_ahActor[2].Ptr());
    f32 attraction = 0.0f;
    EXPECT_FALSE(GetAttraction(b, &attraction));
    EXPECT_EQ(attraction, 1.0f);
    AddAttacker(b);
    EXPECT_FALSE(GetAttraction(b, &attraction));
    actortest::GiveVars(*m_ahActor[2], {{kAttractionVar, new VarFloat(1.0f)}});
    AddAttacker(b);
    AddAttacker(b);
    EXPECT_TRUE(GetAttraction(b, &attraction));
    EXPECT_EQ(attraction, 0.25f);
    RemoveAttacker(b);
    RemoveAttacker(b);
    GetAttraction(b, &attraction);
    EXPECT_EQ(attraction, 1.0f);
}

// Locking on adds one lock-on per target; bearings of a locked-on actor are measured from its
// target's direction.
TEST_F(AIMeasures, LockOnAndBearingsFromTheTarget)
{
    const Handle<Entity> b(m_ahActor[2].Ptr()), o(m_ahActor[3].Ptr());
    EXPECT_FALSE(LockedOnToTarget(Act(0), b));
    LockOnToTarget(Act(0), b);
    LockOnToTarget(Act(0), b);
    EXPECT_TRUE(LockedOnToTarget(Act(0), b));
    EXPECT_EQ(Lockons(0), 1);
    // B stands to the right (+x of a companion facing -y): at bearing 0 once locked on it.
    EXPECT_NEAR(CalcBearingToObject(Obj(0), Obj(2)), 0.0f, 1e-5f);
    LockOnToTarget(Act(0), o);
    EXPECT_EQ(Lockons(0), 2) << "a second target adds a second lock-on";
    EndLockOnToTarget(Act(0), o);
    EXPECT_TRUE(LockedOnToTarget(Act(0), b));
    EndLockOnToTarget(Act(0), b);
    EXPECT_FALSE(LockedOnToTarget(Act(0), b));
    EXPECT_NEAR(CalcBearingToObject(Obj(0), Obj(2)), 3 * kPi / 2, 1e-5f);
}

// A target that offers no lock leaves no lock-on behind, however often the actor tries (the
// fight task tries every frame), and the lock held on another target stays the one found.
TEST_F(AIMeasures, ARefusedLockOnLeavesNothingBehind)
{
    const Handle<Entity> b(m_ahActor[2].Ptr()), refusing(m_ahActor[3].Ptr());
    TestLockon::s_pRefusing = refusing.Ptr();
    for (int i = 0; i < 3; ++i)
        LockOnToTarget(Act(0), refusing);
    EXPECT_EQ(Lockons(0), 0);
    EXPECT_FALSE(LockedOnToTarget(Act(0), refusing));
    LockOnToTarget(Act(0), b);
    for (int i = 0; i < 3; ++i)
        LockOnToTarget(Act(0), refusing);
    EXPECT_EQ(Lockons(0), 1);
    EXPECT_TRUE(LockedOnToTarget(Act(0), b));
}

// The jump stick carries the actor at the take-off speed: its zone's ring mapped from the next
// slower macro state's speed to its own. Equal speeds give the ring's start (no division by
// zero), a state of no speed 0.1, a state without a zone a dead stick.
TEST_F(AIMeasures, TheStickToAJumpsTakeOffSpeed)
{
    AIStateInfoSetGroup& g = AddAISection();
    AISkeletonSetInfo& set = g.m_aSAAIS[0];
    AIMacroStateInfoSet& speeds = set.m_MacroStateInfoSet[0];
    AIJumpInfo jump;
    jump.m_fMinVelocity = 400.0f;
    const struct
    {
        const char* what;
        f32 speed, slower;
        InputMapZone zone;
        f32 magnitude;
        bool dead;
    } rows[] = {
        {"between", 600.0f, 200.0f, InputMapZone(0, 1), 0.6f, false},
        {"equal speeds", 600.0f, 600.0f, InputMapZone(0, 1), 0.4f, false},
        {"no speed", 0.0f, 200.0f, InputMapZone(0, 1), 0.1f, false},
        {"no zone", 600.0f, 200.0f, InputMapZone(-1, 0), 0.0f, true},
    };
    for (const auto& row : rows)
    {
        speeds.m_MacroStateInfo[1].m_fSpeedMax = row.speed;
        speeds.m_MacroStateInfo[2].m_fSpeedMax = row.slower;
        g.m_aGeneralStateInfo[0].m_AIStateMapZone = row.zone;
        InputState input;
        input.m_fMagnitude = 0.9f;
        input.m_Down.ClearFlags(INPUT_DEAD_STICK);
        SetStickToVelocity(jump, Act(0), input);
        EXPECT_FLOAT_EQ(input.m_fMagnitude, row.magnitude) << row.what;
        EXPECT_EQ(input.m_Down.TestFlags(INPUT_DEAD_STICK) != 0, row.dead) << row.what;
    }
    EXPECT_EQ(GetSlowerState(0), 1);
    EXPECT_EQ(GetSlowerState(3), 3);
    EXPECT_EQ(GetSlowerState(5), 4);
    EXPECT_EQ(GetSlowerState(8), 8);
}

// The basic character controller walks toward its lock-on target, slower as it nears, and lets
// go within 100; it gives no input beside a player controller.
TEST_F(AIMeasures, TheBasicControllerWalksToItsLockOnTarget)
{
    auto basic = HandleAs<BasicCharacterController>(BaseController::Create(CLASS_BASIC_CHARACTER_CONTROLLER));
    basic->SetOwner(Handle<ControlledObject>(m_ahActor[0].Ptr()), BaseController::kDefaultPriority);
    basic->Animate(0.1f);
    InputState* pInput = basic->GetInput();
    ASSERT_NE(pInput, nullptr);
    EXPECT_EQ(pInput->m_fMagnitude, 0.0f);
    EXPECT_TRUE(pInput->m_Down.TestFlags(INPUT_DEAD_STICK));
    EXPECT_NE(m_ahActor[0]->GetInput(), pInput) << "the actor never asks it";
    const struct
    {
        f32 distance, magnitude;
        bool locked;
    } rows[] = {{550.0f, 0.45f, true}, {1000.0f, 1.0f, true}, {3000.0f, 1.0f, true}, {100.0f, 0.0f, false}};
    for (const auto& row : rows)
    {
        Place(3, Vector3(0, -row.distance, 0));
        LockOnToTarget(Act(0), Handle<Entity>(m_ahActor[3].Ptr()));
        static_cast<TestLockon&>(*m_ahActor[0]->GetLockonController()).m_hStand->m_vStand = Vector3(0, -row.distance, 0);
        basic->Animate(0.1f);
        pInput = basic->GetInput();
        EXPECT_FLOAT_EQ(pInput->m_fMagnitude, row.magnitude) << row.distance;
        EXPECT_EQ(pInput->m_fAngle, 0.0f);
        EXPECT_EQ(m_ahActor[0]->IsLockon(), row.locked) << row.distance;
    }
    basic->SetFlags(BasicCharacterController::kOffFlag);
    EXPECT_EQ(basic->GetInput(), nullptr);
}
