/*
 * Tests how an AnimObject runs the state machine kept in variable 2 of its VarController. The
 * machine array holds its type, current state, per-state actions, and either a lock list or stored
 * rows. The fixture builds a Usable object, a controller bound to it and a probe that answers the
 * lock message 0x30008. SetUp installs FakeSlotManipulation as the ManipulationServices and
 * TearDown puts the previous one back, so every manipulation lookup in a test goes through the
 * fake. A test writes the machine with SetMachine, then drives the object and reads back the
 * state, the queued retries (message 0x30006) and what the fake was asked.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <vector>

#include "Common/anim/AnimObject.h"
#include "Common/anim/ManipulationServices.h"
#include "Common/object/ControlledMessage.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarController.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/anim/AnimationTestSupport.h"
#include "tests/Common/object/ObjectTestSupport.h"
#include "tests/Common/object/VarTestSupport.h"

using namespace animtest;

namespace
{
// Machine types placed in element 0. They count up from 0, so kTwoStateTwoWay is 1 and kFlower is
// 6. kStored is -2 and marks a machine whose rows sit in element 3 and whose requestable lists sit
// in element 4. A type of -1 is rejected, and 7 is accepted but gives no requestable states.
enum Machine
{
    kTwoStateOneWay,
    kTwoStateTwoWay,
    kTwoStateTwoWayEntry,
    kOneStateOneWay,
    kTwoStateTwoWayEntryLoop,
    kThreeStateTwoWay,
    kFlower,
    kStored = -2,
};




// Builds a new VarArray of VarInts in the order given, for rows, requestable lists and
// manipulation pairs.
VarArray* Ints(std::initializer_list<int> values)
{
    VarArray* a = new VarArray;
    EXPECT_TRUE(a->m_apVars.Resize(int(values.size())));
    int i = 0;
    for (int v : values)
        a->m_apVars[i++] = new VarInt(v);
    return a;
}

// Action entries: an animation of skeleton 0, a manipulation of (loop count, number) pairs.
VarArray* PlayAnim(int anim)
{
    // An entry whose element 1 is a VarAnim plays that animation; one holding a VarBool instead
    // leaves the state unchanged (see AnActionOfAnotherKindLeavesTheStateAsItIs).
    return MakeArray({new VarInt(0), new VarAnim(0, s16(anim))});
}
// Pairs are read as (loops, number), so Manip({3, 7}) starts manipulation 7 with 3 loops, noted as
// {7, 3} in m_played. Manip({2, 8, 1, 9}) offers both 8 and 9.
VarArray* Manip(std::initializer_list<int> pairs)
{
    return Ints(pairs);
}

// Finds slots for the manipulation numbers it is given and notes the manipulations started.
class FakeSlotManipulation : public ManipulationServices
{
public:
    // Notes the number asked for and always hands out m_hSlotActor, but reports a match only for
    // numbers in m_matching.
    bool FindMatchSlot(Handle<BaseObject> obj, Handle<AnimObject> actor, int nManipulation, bool bForce,
                       Handle<AnimObject>& out) const override
    {
        m_asked.push_back(nManipulation);
        out = m_hSlotActor;
        return m_matching.count(nManipulation) > 0;
    }
    // Maps a matching number n to the table n + 100 and anything else to -1. For example 7 gives
    // 107, the only table the controller test expects to see asked.
    int FindManip(Handle<BaseController> mac, int nManipulation) const override
    {
        return m_matching.count(nManipulation) ? nManipulation + 100 : -1;
    }
    // The controller overload notes the table it was given and always succeeds. With a
    // manipulation controller on the object, m_asked therefore lists tables, not manipulation
    // numbers.
    bool FindMatchSlot(Handle<BaseController> mac, Handle<AnimObject> actor, int nTable, bool bForce,
                       Handle<AnimObject>& out) const override
    {
        m_asked.push_back(nTable);
        return true;
    }
    void PlayManipulate(Handle<BaseObject> obj, int nManipulation, int nLoops) const override
    {
        m_played.push_back({nManipulation, nLoops});
    }

    // Numbers treated as having a slot; tests replace the set between cases.
    std::set<int> m_matching;
    Handle<AnimObject> m_hSlotActor;
    // Mutable because the overrides are const yet must record their calls.
    mutable std::vector<int> m_asked;
    mutable std::vector<std::pair<int, int>> m_played;
};

// Minimal concrete AnimObject with class ID 2949 and empty bounds, so the fixture and tests can
// construct one.
class Usable : public AnimObject
{
public:
    static inline const Class StaticClass = TestClass(2949, "Usable", CLASSOF(AnimObject));
    const Class* DynamicClass() const override { return &StaticClass; }
    AxisAlignedBoundingBox CalculateBounds() override { return {}; }
};

// An object whose variable 2 holds the machine the test gives; a probe on it answers the lock
// question (0x30008) with m_lockAnswer and notes the parameters.
class ObjectStateMachine : public ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // Keeps the previous services so TearDown can restore them.
        m_pOld = ManipulationServices::Install(&m_Manip);
        m_hVars = BaseController::Construct<VarController>();
        m_hVars->Init(Handle<ControlledObject>(m_hObject));
        // The probe is not owned by the object yet; only SetLockProbe attaches it under slot 0x10.
        m_hProbe = Attach(nullptr, "probe", 0x10);
        // Returning false passes on every message but 0x30008. For a lock question it records
        // element 0 of the parameter (the state asked about), or -1 without a parameter. It sets a
        // result only when m_lockAnswer is 0 or more, so -1 leaves the question unanswered, which
        // the lock test shows reads as closed.
        m_hProbe->m_answer = [this](const VarMessage& msg, Var*& result) {
            if (u32(msg.m_nID) != 0x30008)
                return false;
            m_lockAsked.push_back(msg.m_pParam ? static_cast<VarArray*>(msg.m_pParam)->Element(0)->As<VarInt>()->m_nInt : -1);
            if (m_lockAnswer >= 0)
                result = new VarBool(m_lockAnswer != 0);
            return true;
        };
    }
    void TearDown() override
    {
        // Restores the previous services first, so the fake does not outlive this fixture.
        ManipulationServices::Install(m_pOld);
        m_hObject->Destroy();
        ObjectTest::TearDown();
    }
    static Handle<Probe> Attach(Subject*, const char* name, u32) { return MakeProbe(name); }

    // Variable id takes the value (replacing what it held).
    void SetVar(int id, Var* value) { SetControllerVar(*m_hVars, s16(id), value); }
    // A machine of a type in a state with the actions per state and element 3 (locks or rows).
    void SetMachine(int type, int state, VarArray* actions, Var* third = nullptr, Var* fourth = nullptr)
    {
        // Without a fourth element the machine has four elements (element 3 an empty array if none
        // is given). With one it has six, ending in 0. These are the two lengths GetStateMachine
        // accepts: three or five elements are refused.
        SetVar(2, fourth ? MakeArray({new VarInt(type), new VarInt(state), actions, third, fourth, new VarInt(0)})
                         : MakeArray({new VarInt(type), new VarInt(state), actions, third ? third : new VarArray}));
    }
    void SetLockProbe() { m_hProbe->SetOwner(Handle<ControlledObject>(m_hObject), 0x10); }
    int State()
    {
        // Reads the current state back through GetInternalState rather than element 1 directly.
        return AnimObject::GetInternalState(static_cast<VarArray*>(m_hVars->Find(2)));
    }
    // The requests waiting in the object's queue to be retried, with their delays.
    std::vector<std::pair<int, f32>> Retries() const
    {
        std::vector<std::pair<int, f32>> retries;
        // Walks the object's pending messages, keeping each 0x30006, whose VarInt parameter is the
        // retried request and whose m_fTime is its delay.
        for (ControlledMessage* m = m_hObject->m_pMessages; m; m = m->m_pNext)
            if (u32(m->m_nID) == 0x30006)
                retries.push_back({m->m_pParam->As<VarInt>()->m_nInt, m->m_fTime});
        return retries;
    }

    // Constructed by the member initializer, before SetUp binds the controller and probe to it.
    Handle<Usable> m_hObject = BaseObject::Construct<Usable>();
    Handle<VarController> m_hVars;
    Handle<Probe> m_hProbe;
    FakeSlotManipulation m_Manip;
    const ManipulationServices* m_pOld = nullptr;
    int m_lockAnswer = -1; // -1 no answer, else the answer
    std::vector<int> m_lockAsked;
};
}

TEST_F(ObjectStateMachine, AnObjectWithoutAWellFormedMachineHasNone)
{
    AnimObject::StateMachineContext ctx;
    // With no variable 2 at all, there is no machine.
    EXPECT_FALSE(m_hObject->GetStateMachine(ctx)) << "no variable 2";
    struct Case
    {
        const char* what;
        Var* machine;
    } const cases[] = {
        {"not an array", new VarInt(0)},
        {"three elements", MakeArray({new VarInt(0), new VarInt(0), new VarArray})},
        {"five elements", MakeArray({new VarInt(0), new VarInt(0), new VarArray, new VarArray, new VarArray})},
        {"no type", MakeArray({new VarInt(-1), new VarInt(0), new VarArray, new VarArray})},
        {"no state", MakeArray({new VarInt(0), new VarInt(-1), new VarArray, new VarArray})},
        {"a type of another kind", MakeArray({new VarBool(true), new VarInt(0), new VarArray, new VarArray})},
    };
    for (const Case& c : cases)
    {
        SetVar(2, c.machine);
        // Each malformed machine fails and leaves the context without a machine pointer.
        EXPECT_FALSE(m_hObject->GetStateMachine(ctx)) << c.what;
        EXPECT_EQ(ctx.m_pSM, nullptr) << c.what;
    }
    // Without a machine a request changes nothing and queues no retry.
    m_hObject->SetState(2, false);
    EXPECT_TRUE(Retries().empty());
    EXPECT_FALSE(m_hObject->CanManipulate(Handle<AnimObject>()));

    SetMachine(kTwoStateTwoWay, 3, new VarArray);
    ASSERT_TRUE(m_hObject->GetStateMachine(ctx));
    EXPECT_EQ(ctx.m_iMachineType, kTwoStateTwoWay);
    EXPECT_EQ(ctx.m_iInternalState, 3);
    SetMachine(kTwoStateTwoWay, 1, new VarArray, new VarArray, new VarArray);
    EXPECT_TRUE(m_hObject->GetStateMachine(ctx)) << "six elements";
}

TEST_F(ObjectStateMachine, ATwoWayMachineGoesRoundItsCycle)
{
    // Actions sit at indices 1 and 3, both with animation -1, so no animation starts.
    SetMachine(kTwoStateTwoWay, 0, MakeArray({nullptr, PlayAnim(-1), nullptr, PlayAnim(-1)}));
    m_hObject->SetState(1, false);
    EXPECT_EQ(State(), 0) << "no transition, none under way: dropped";
    EXPECT_TRUE(Retries().empty());
    const struct
    {
        int request, state;
    } steps[] = {{2, 1}, {0, 2}, {1, 3}, {0, 0}};
    for (const auto& step : steps)
    {
        m_hObject->SetState(step.request, false);
        EXPECT_EQ(State(), step.state) << "request " << step.request;
    }
    EXPECT_FALSE(m_hObject->mGeneralFlags.TestFlags(AnimObject::GF_STATE_ANIM)) << "animation -1 plays nothing";
}

TEST_F(ObjectStateMachine, ARequestDuringATransitionIsRetriedAQuarterSecondLater)
{
    // State 1 is mid-transition, so requests other than continue are deferred.
    SetMachine(kTwoStateTwoWay, 1, MakeArray({nullptr, nullptr, nullptr, PlayAnim(-1)}));
    m_hObject->SetState(1, false);
    m_hObject->SetState(1, false);
    EXPECT_EQ(State(), 1);
    // Two requests while in state 1 leave one retry, the latest, due 0.25 seconds later.
    EXPECT_EQ(Retries(), (std::vector<std::pair<int, f32>>{{1, 0.25f}})) << "the newest replaces the pending one";
    m_hObject->SetState(0, false);
    EXPECT_EQ(State(), 2);
    // The queued retry arrives as a forced request and now moves 2 to 3.
    m_hObject->SetState(1, true); // the retry, a forced request
    EXPECT_EQ(State(), 3);
}

TEST_F(ObjectStateMachine, TheFlowerStoresTheFirstAlternativeWithoutItsMark)
{
    SetMachine(kFlower, 2, new VarArray);
    // Request 2 from flower state 2 stores 4, and continue from 4 returns to 2.
    m_hObject->SetState(2, false);
    EXPECT_EQ(State(), 4);
    m_hObject->SetState(0, false);
    EXPECT_EQ(State(), 2);
}

TEST_F(ObjectStateMachine, AStoredMachineReadsItsRowsAndRequestableLists)
{
    // Two states: request 1 goes 0 -> 1, continue 1 -> 0; a row entry beyond its row is refused.
    SetMachine(kStored, 0, new VarArray, MakeArray({Ints({-1, 0}), Ints({1, 5})}), MakeArray({new VarInt(1), Ints({-1})}));
    AnimObject::StateMachineContext ctx;
    ASSERT_TRUE(m_hObject->GetStateMachine(ctx));
    // Row 1 is {1, 5}: state 0 gives 1. State 1 gives 5, which is refused because it is not below
    // the row length of 2.
    EXPECT_EQ(m_hObject->GetNextInternalState(ctx, 0, 1), 1);
    EXPECT_EQ(m_hObject->GetNextInternalState(ctx, 1, 1), -1) << "5 lies beyond a row of two";
    // Row 0 is {-1, 0}: continue from state 1 gives 0. State 2 has no entry and request 2 has no
    // row, so both give -1.
    EXPECT_EQ(m_hObject->GetNextInternalState(ctx, 1, 0), 0);
    EXPECT_EQ(m_hObject->GetNextInternalState(ctx, 2, 0), -1);
    EXPECT_EQ(m_hObject->GetNextInternalState(ctx, 0, 2), -1);
    // A stored machine answers with the entry inside its own array, not a new one, so the caller
    // must not delete it.
    EXPECT_EQ(m_hObject->GetNextStates(ctx), static_cast<VarArray*>(ctx.m_pSM->Element(4))->Element(0))
        << "the machine's own entry";
    SetLockProbe();
    // In a stored machine element 3 holds rows, so no lock is consulted and the probe is never
    // asked.
    EXPECT_TRUE(m_hObject->IsStateLockOpen(ctx, 0)) << "a row is no lock";
    EXPECT_TRUE(m_lockAsked.empty());
    m_hObject->SetState(1, false);
    EXPECT_EQ(State(), 1);
}

TEST_F(ObjectStateMachine, ALockedStateAsksTheScripts)
{
    // Element 3 here is the lock list: state 0 unlocked, state 1 locked, state 2 without an entry.
    SetMachine(kTwoStateTwoWay, 0, new VarArray, MakeArray({new VarBool(false), new VarBool(true)}));
    SetLockProbe();
    AnimObject::StateMachineContext ctx;
    ASSERT_TRUE(m_hObject->GetStateMachine(ctx));
    EXPECT_TRUE(m_hObject->IsStateLockOpen(ctx, 0));
    EXPECT_TRUE(m_hObject->IsStateLockOpen(ctx, 2)) << "no lock entry";
    EXPECT_TRUE(m_lockAsked.empty());
    const struct
    {
        int answer;
        bool bOpen;
    } cases[] = {{-1, false}, {0, false}, {1, true}};
    for (const auto& c : cases)
    {
        m_lockAnswer = c.answer;
        EXPECT_EQ(m_hObject->IsStateLockOpen(ctx, 1), c.bOpen) << "answer " << c.answer;
    }
    // Each question carried the state, 1, as its parameter.
    EXPECT_EQ(m_lockAsked, (std::vector<int>{1, 1, 1}));
}

TEST_F(ObjectStateMachine, AnActorMayManipulateWhenExactlyOneRequestableStateOffersIt)
{
    Handle<Usable> actor = BaseObject::Construct<Usable>();
    // ThreeStateTwoWay in state 2 offers requests 1 (to state 3) and 3 (to state 4).
    SetMachine(kThreeStateTwoWay, 2, MakeArray({nullptr, nullptr, nullptr, Manip({1, 7}), Manip({2, 8, 1, 9})}));
    const struct
    {
        std::set<int> matching;
        bool bCan;
        int physical;
    } cases[] = {
        {{}, false, -1},
        {{7}, true, 1},
        {{9}, true, 3},
        {{7, 8}, false, -1}, // two states offer one: no choice is made
    };
    for (const auto& c : cases)
    {
        m_Manip.m_matching = c.matching;
        EXPECT_EQ(m_hObject->CanManipulate(actor), c.bCan);
        AnimObject::StateMachineContext ctx;
        ASSERT_TRUE(m_hObject->GetStateMachine(ctx));
        int physical = 99;
        // The -1 request argument searches every requestable state, and physical starts at 99 so
        // an unchanged value would show.
        Var* chosen = m_hObject->EnumerateManips(ctx, physical, false, -1, Handle<BaseController>());
        EXPECT_EQ(chosen != nullptr, c.bCan);
        EXPECT_EQ(chosen ? physical : -1, c.physical);
        EXPECT_EQ(m_hObject->EnumerateManips(ctx, physical, false, -1, Handle<BaseController>(m_hProbe)), nullptr)
            << "with a controller no state qualifies";
    }
    actor->Destroy();
}

TEST_F(ObjectStateMachine, TheFlowersAlternativesAreSearchedForAManipulation)
{
    // The flower's state-2 actions include a manipulation at index 6 offering number 6. Matching
    // it yields physical 2 and returns that action array, whose element 1 is 6.
    SetMachine(kFlower, 2, MakeArray({nullptr, nullptr, nullptr, nullptr, PlayAnim(-1), nullptr, Manip({1, 6}), nullptr}));
    m_Manip.m_matching = {6};
    AnimObject::StateMachineContext ctx;
    ASSERT_TRUE(m_hObject->GetStateMachine(ctx));
    int physical = -1;
    Var* chosen = m_hObject->EnumerateManips(ctx, physical, false, -1, Handle<BaseController>());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(physical, 2);
    EXPECT_EQ(static_cast<VarArray*>(chosen)->Element(1)->As<VarInt>()->m_nInt, 6);
    // Restricting the search to request 1 finds nothing.
    EXPECT_EQ(m_hObject->EnumerateManips(ctx, physical, false, 1, Handle<BaseController>()), nullptr)
        << "request 1 offers none";
}

TEST_F(ObjectStateMachine, AManipulationControllerOnTheObjectChoosesItsTables)
{
    Handle<Probe> mac = MakeProbe("mac");
    // Giving the probe this class, and owning it at slot 0x20, makes it the object's manipulation
    // controller.
    static const Class kMAC = TestClass(CLASS_MANIPULATE_ANIM_CONTROLLER, "MAC", CLASSOF(BaseController));
    mac->m_pClass = &kMAC;
    mac->SetOwner(Handle<ControlledObject>(m_hObject), 0x20);
    SetMachine(kTwoStateTwoWay, 0, MakeArray({nullptr, Manip({1, 5, 1, 7})}));
    m_Manip.m_matching = {7};
    EXPECT_TRUE(m_hObject->CanManipulate(Handle<AnimObject>()));
    // FindManip turns 5 into -1 and 7 into 107, so only table 107 reaches the controller overload.
    EXPECT_EQ(m_Manip.m_asked, std::vector<int>{107}) << "only the table that holds the manipulation";
}

TEST_F(ObjectStateMachine, AForcedRequestStartsTheManipulationOrWaits)
{
    Handle<Usable> slotActor = BaseObject::Construct<Usable>();
    m_Manip.m_hSlotActor = slotActor;
    SetMachine(kTwoStateTwoWay, 0, MakeArray({nullptr, Manip({3, 7})}));
    // A forced request needs a slot for manipulation 7. Without one the state stays 0 and the
    // request is queued for 0.25 seconds later.
    m_hObject->SetState(2, true);
    EXPECT_EQ(State(), 0) << "no slot matches";
    EXPECT_EQ(Retries(), (std::vector<std::pair<int, f32>>{{2, 0.25f}}));
    EXPECT_TRUE(m_Manip.m_played.empty());

    m_Manip.m_matching = {7};
    m_hObject->SetState(2, true);
    EXPECT_EQ(State(), 1);
    // Once 7 matches, the state moves to 1 and manipulation 7 starts with 3 loops.
    EXPECT_EQ(m_Manip.m_played, (std::vector<std::pair<int, int>>{{7, 3}}));

    SetMachine(kTwoStateTwoWay, 0, MakeArray({nullptr, Manip({3, 7})}));
    // Resetting the machine to 0 and requesting unforced moves the state without starting another
    // manipulation.
    m_hObject->SetState(2, false);
    EXPECT_EQ(State(), 1) << "unforced: the state alone";
    EXPECT_EQ(m_Manip.m_played.size(), 1u);
    slotActor->Destroy();
}

TEST_F(ObjectStateMachine, Variable20LetsActorsManipulateWithoutAMachine)
{
    VarFlags* flags = new VarFlags;
    flags->m_Flags = Flags(0x20);
    SetVar(20, flags);
    EXPECT_TRUE(m_hObject->CanManipulate(Handle<AnimObject>()));
    // The flags object is changed through the pointer kept after SetVar, so the second check sees
    // 0x10 instead of 0x20.
    flags->m_Flags = Flags(0x10);
    EXPECT_FALSE(m_hObject->CanManipulate(Handle<AnimObject>()));
}

TEST_F(ObjectStateMachine, AnActionOfAnotherKindLeavesTheStateAsItIs)
{
    // Element 1 of this action is a VarBool rather than a VarAnim, and the state stays 0.
    SetMachine(kTwoStateTwoWay, 0, MakeArray({nullptr, MakeArray({new VarInt(0), new VarBool(true)})}));
    m_hObject->SetState(2, false);
    EXPECT_EQ(State(), 0);
}

TEST_F(ObjectStateMachine, AlternativesWithoutAContinueEndAtTheFirst)
{
    // A stored machine of 70 states where request 1 leads from state 0 to the alternatives from
    // state 1, and no state continues anywhere: the run of alternatives is state 1 alone.
    auto row = [](int first) {
        VarArray* r = new VarArray;
        EXPECT_TRUE(r->m_apVars.Resize(70));
        for (int i = 0; i < 70; ++i)
            r->m_apVars[i] = new VarInt(i == 0 ? first : -1);
        return r;
    };
    // Row 0 (continue) is all -1, and row 1 maps state 0 to 0x40 + 1. Both manipulations 4 and 5
    // match, but only state 1's action (number 4) is found, with physical 1.
    SetMachine(kStored, 0, MakeArray({nullptr, Manip({1, 4}), Manip({1, 5})}), MakeArray({row(-1), row(0x40 + 1)}),
               MakeArray({new VarInt(1)}));
    m_Manip.m_matching = {4, 5};
    AnimObject::StateMachineContext ctx;
    ASSERT_TRUE(m_hObject->GetStateMachine(ctx));
    int physical = -1;
    Var* chosen = m_hObject->EnumerateManips(ctx, physical, false, -1, Handle<BaseController>());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(static_cast<VarArray*>(chosen)->Element(1)->As<VarInt>()->m_nInt, 4);
    EXPECT_EQ(physical, 1);
}

TEST_F(ObjectStateMachine, AStateWithAnAnimationPlaysItAsAStateAnimation)
{
    FillSkeletons();
    ASSERT_TRUE(Skeletons[0].Animations.Allocate(2));
    for (int i = 0; i < 2; ++i)
    {
        auto* anim = new Animation;
        // Each animation is marked Dynamic with a duration of 1 before it is stored in skeleton 0.
        anim->m_Flags.SetFlags(Resource::Dynamic);
        anim->mDuration = 1.0f;
        Skeletons[0].Animations[i] = ResourceHandle(anim);
    }
    m_hObject->mSkel = 0;
    SetMachine(kTwoStateTwoWay, 0, MakeArray({nullptr, PlayAnim(1)}));
    m_hObject->SetState(2, false);
    // Entering state 1 runs PlayAnim(1), so the major animation becomes 1 from time 0 and
    // GF_STATE_ANIM is set.
    EXPECT_EQ(State(), 1);
    EXPECT_EQ(m_hObject->mMajorAnim.mAnim, 1);
    EXPECT_EQ(m_hObject->mMajorAnim.mTime, 0.0f);
    EXPECT_TRUE(m_hObject->mGeneralFlags.TestFlags(AnimObject::GF_STATE_ANIM));
    m_hObject->Destroy();
    Skeletons.Free();
}

TEST_F(ObjectStateMachine, TheRequestableStatesOfABuiltInMachineAreTheCallersOwn)
{
    const struct
    {
        int type, state;
        // A single requestable state comes back as a VarInt, several as a VarArray, none as null.
        std::vector<int> requestable; // empty: no answer
    } cases[] = {
        {kTwoStateTwoWayEntryLoop, 0, {1, 2}},
        {kTwoStateTwoWay, 2, {1}},
        {kTwoStateTwoWay, 1, {-1}}, // offers none, so leads nowhere
        {kTwoStateTwoWay, 4, {}},
        {7, 0, {}},
    };
    for (const auto& c : cases)
    {
        SetMachine(c.type, c.state, new VarArray);
        AnimObject::StateMachineContext ctx;
        ASSERT_TRUE(m_hObject->GetStateMachine(ctx));
        Var* states = m_hObject->GetNextStates(ctx);
        std::vector<int> got;
        // Turns either form of the answer into a list for comparison.
        if (const VarInt* one = states ? states->As<VarInt>() : nullptr)
            got.push_back(one->m_nInt);
        else if (const VarArray* many = states ? states->As<VarArray>() : nullptr)
            for (int i = 0; i < many->Count(); ++i)
                got.push_back(many->Element(i)->As<VarInt>()->m_nInt);
        EXPECT_EQ(got, c.requestable) << "type " << c.type << " state " << c.state;
        EXPECT_EQ(states && states->As<VarArray>(), c.requestable.size() > 1) << "one state is an integer";
        // A built-in machine's answer is newly made and belongs to the caller, unlike a stored
        // machine's own entry.
        delete states;
    }
}
