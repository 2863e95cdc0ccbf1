// The actor's messages, a row for each ID it answers (parameters missing or of another kind among
// them), the IDs it leaves to the entity; and the other events of its animation: the contacts of
// cutscene anchor points by ray mode, window events for the AI, and the time bars' blend-out of the
// head's controllers.
#include <gtest/gtest.h>

#include <memory>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/Interruption.h"
#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/ProceduralAnimController.h"
#include "Common/anim/Skeleton.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "tests/Common/actor/FightWorldSupport.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/input/ControllerMapTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/Common/scene/DamageTestSupport.h"

namespace actormessagestest
{
using namespace fightworld;
using mathtest::ExpectNear;

enum : int
{
    kStand,
    kMove,
    kSource, // the state an actormation rule names: its list leads to kForced
    kForced,
};
constexpr s16 kJumpAnim = 1;
constexpr s16 kForcedAnim = 2;

// A fighter that keeps the overlay and procedural requests it is asked for (and makes none).
class Requested : public Fighter
{
public:
    Handle<BaseController> RequestOverlay(const OverlayAnimRequester& r) override
    {
        m_aOverlays.push_back(r);
        return Handle<BaseController>();
    }
    Handle<BaseController> RequestProcedural(const ProceduralAnimRequester& r) override
    {
        m_aProcedurals.push_back(r);
        return Handle<BaseController>();
    }

    std::vector<OverlayAnimRequester> m_aOverlays;
    std::vector<ProceduralAnimRequester> m_aProcedurals;
};

// What the actor made of a message: whether it took it, and its reply.
struct Answer
{
    bool m_bTaken;
    std::unique_ptr<Var> m_pReply;
};

Answer Send(Actor& actor, u32 dwID, Var* pParam = nullptr)
{
    const VarMessage msg(Handle<ControlledObject>(), dwID, pParam, 0, 0.0f);
    Var* pResult = nullptr;
    const bool bTaken = actor.MessageProc(msg, pResult);
    return {bTaken, std::unique_ptr<Var>(pResult)};
}

VarArray* Elements(std::initializer_list<Var*> elements)
{
    auto* p = new VarArray;
    EXPECT_TRUE(p->m_apVars.Resize(int(elements.size())));
    int i = 0;
    for (Var* e : elements)
        p->m_apVars[i++] = e;
    return p;
}

VarAttribute* AttributesOf(std::initializer_list<u32> bits)
{
    auto* p = new VarAttribute;
    for (u32 b : bits)
        p->m_Attribs.SetIdx(b);
    return p;
}

// Skeleton 0: anchor point 0 on the root, 1 and 2 on the body (100 above the root, its own mirror
// bone, so that 1 and 2 mirror each other), with material-effect slots 0 and 1 of the skeleton's
// set 0 (effect classes 10 and 20); the idle, a jump and the forced animation; controller map 0
// whose zone 1 is the whole outer ring. The actor stands in kMove at the origin.
class ActorMessages : public testing::Test
{
protected:
    void SetUp() override
    {
        ActorSkeletonBuilder b;
        b.AddAnchorPoint(ActorSkeletonBuilder::kRoot, Vector3::Zero);
        b.AddAnchorPoint(ActorSkeletonBuilder::kBody, Vector3::Zero);
        b.AddAnchorPoint(ActorSkeletonBuilder::kBody, Vector3::Zero);
        AnimDesc idle;
        idle.m_aEvents = {EventDesc{0.0f}, EventDesc{0.5f}};
        b.AddAnimation(idle);
        b.AddAnimation(idle);
        b.AddAnimation(idle);
        StateDesc source(0);
        AnimStateTransition t;
        t.m_Flags = Flags(0);
        t.m_Anchors = Flags16(0xFFFF);
        t.m_nTargetState = kForced;
        t.m_fTransTime = 0.2f;
        source.m_aTransitions = {t};
        for (const StateDesc& s : {StateDesc(0), StateDesc(0), source, StateDesc(kForcedAnim)})
            b.AddState(s);
        ASSERT_TRUE(b.Build(0));
        Skeleton& s = Skeletons[0];
        s.AnchorPoints[1].m_MaterialEffect = 0;
        s.AnchorPoints[2].m_MaterialEffect = 1;
        ASSERT_TRUE(s.m_aMaterialEffectSet.Allocate(1));
        ASSERT_TRUE(s.m_aMaterialEffectSet[0].m_aEffect.Allocate(2));
        s.m_aMaterialEffectSet[0].m_aEffect[0] = 10;
        s.m_aMaterialEffectSet[0].m_aEffect[1] = 20;
        ASSERT_TRUE(s.m_aControllerMaps.Allocate(1));
        ASSERT_TRUE(s.m_aControllerMaps[0].m_aZones.Allocate(1));
        s.m_aControllerMaps[0].m_aZones[0] = MakeZone(0.0f, 1.0f, 0.5f, 0.5f);
        m_pWorld = std::make_unique<FightWorld>();
        m_actor = BaseObject::Construct<Requested>();
        m_actor->mSkel = 0;
        m_actor->m_iMaterialEffectSet = 0;
        m_actor->InitialiseState(kMove);
        m_actor->AddToScene(m_pWorld->m_World.m_hScene, 0);
        m_pWorld->m_World.m_objects.push_back(Handle<BaseObject>(m_actor.Ptr()));
    }
    void TearDown() override
    {
        m_actor = Handle<Requested>();
        m_pWorld.reset();
        Skeletons.Free();
    }

    std::unique_ptr<FightWorld> m_pWorld;
    Handle<Requested> m_actor;
};

// An anchor that rides on what it stands on.
ActorAnchor* Riding()
{
    auto* p = new ActorAnchor(1, 0);
    p->m_Flags = Flags16(ActorAnchor::LINKED);
    return p;
}

bool Unsupported(const ActorAnchor* p)
{
    return p && p->m_Flags.TestFlag(ActorAnchor::UNSUPPORTED) && !p->m_Flags.TestFlag(ActorAnchor::LINKED);
}
} // namespace actormessagestest

namespace actormessagestest
{
// 0x1001C: an actor carried lets go of its carrier, and the contacts it stands on and goes to
// (its own and those its bridges hold) no longer ride on it; an actor not carried is left alone.
TEST_F(ActorMessages, LeavingTheCarrier)
{
    m_actor->m_pActiveAnchor = Riding();
    m_actor->m_pNextAnchor = Riding();
    auto* pBridge = new ActorEventActionTransition;
    pBridge->m_pNextAnchor = Riding();
    m_actor->m_pAction = pBridge;
    EXPECT_TRUE(Send(*m_actor, 0x1001C).m_bTaken);
    EXPECT_FALSE(Unsupported(m_actor->m_pActiveAnchor)) << "not carried: nothing changes";
    Slab& carrier = m_pWorld->AddSlab(Box3(-1, -1, -1, 1, 1, 1));
    m_actor->AttachMe(Handle<ControlledObject>(&carrier), 0, nullptr);
    ASSERT_TRUE(m_actor->mFlags.TestFlags(ControlledObject::HAS_PARENT));
    EXPECT_TRUE(Send(*m_actor, 0x1001C).m_bTaken);
    EXPECT_FALSE(m_actor->mFlags.TestFlags(ControlledObject::HAS_PARENT));
    EXPECT_TRUE(Unsupported(m_actor->m_pActiveAnchor));
    EXPECT_TRUE(Unsupported(m_actor->m_pNextAnchor));
    EXPECT_TRUE(Unsupported(pBridge->m_pNextAnchor));
}

// 0x30001 plays an animation of the actor's own skeleton outside the state machine; any other
// (another skeleton's, none, a parameter missing) is taken and ignored.
TEST_F(ActorMessages, PlayingAnAnimationOutsideTheStateMachine)
{
    for (Var* pParam : {static_cast<Var*>(new VarAnim(5, kJumpAnim)), static_cast<Var*>(new VarAnim(0, 7)),
                        static_cast<Var*>(new VarInt(1)), static_cast<Var*>(nullptr)})
    {
        EXPECT_TRUE(Send(*m_actor, 0x30001, pParam).m_bTaken);
        EXPECT_TRUE(m_actor->IsDynamic());
    }
    m_actor->m_dwUserInterruptButtons = Flags(4);
    EXPECT_TRUE(Send(*m_actor, 0x30001, new VarAnim(0, kJumpAnim)).m_bTaken);
    EXPECT_FALSE(m_actor->IsDynamic());
    EXPECT_EQ(m_actor->m_pCurrASC, nullptr);
    EXPECT_EQ(m_actor->mMajorAnim.mAnim, kJumpAnim);
    EXPECT_EQ(m_actor->mMajorAnim.mTime, 0.0f);
    EXPECT_EQ(m_actor->m_dwUserInterruptButtons.m_dwFlags, 0u);
}

// The warps: 0x80003 to a position, 0x80007 to a pose, each restarting the state machine in the
// skeleton's initial state; the pose's heading becomes the wanted direction.
TEST_F(ActorMessages, Warps)
{
    Skeletons[0].m_pSettings->m_nInitialState = kStand;
    EXPECT_TRUE(Send(*m_actor, 0x80003, new VarVector3(Vector3(10.0f, 20.0f, 0.0f))).m_bTaken);
    EXPECT_EQ(m_actor->GetAnimState(), kStand);
    ExpectNear(m_actor->m_BasePose.Pos, Vector3(10.0f, 20.0f, 0.0f));
    m_actor->InitialiseState(kMove);
    Quat q;
    q.FromEuler(Vector3(0.3f, 0.0f, 1.0f));
    EXPECT_TRUE(Send(*m_actor, 0x80007, new VarPose(Pose(Vector3(5.0f, 0.0f, 0.0f), q))).m_bTaken);
    EXPECT_EQ(m_actor->GetAnimState(), kStand);
    ExpectNear(m_actor->m_BasePose.Pos, Vector3(5.0f, 0.0f, 0.0f));
    const Vector3 direction = m_actor->m_qDirection.GetEuler();
    EXPECT_NEAR(direction.yaw, 1.0f, 1e-5f);
    EXPECT_NEAR(direction.pitch, 0.0f, 1e-5f);
    // The warp's restart stands the body upright on that heading again.
    ExpectNear(m_actor->m_BasePose.Qrot.GetEuler(), Vector3(0.0f, 0.0f, 1.0f), 1e-5f);
    EXPECT_TRUE(m_actor->IsDynamic());
}

// The animation requests take their fields from the elements in their own order; the overlay's
// second flag only from an eighth element; the look-at's and point-at's target point from the high
// half of their last element.
TEST_F(ActorMessages, AnimationRequests)
{
    Slab& target = m_pWorld->AddSlab(Box3(-1, -1, -1, 1, 1, 1));
    auto* pHandle = new VarHandle;
    pHandle->m_hBT = Handle<BaseTarget>(&target);
    auto overlay = [](std::initializer_list<Var*> extra) {
        VarArray* p = Elements({new VarAnim(0, kJumpAnim), new VarFloat(0.1f), new VarFloat(0.2f), new VarFloat(0.3f),
                                new VarBool(true), new VarFloat(0.5f), new VarInt(0x10006)});
        for (Var* e : extra)
            *p->m_apVars.Append() = e;
        return p;
    };
    EXPECT_TRUE(Send(*m_actor, 0x80004, overlay({})).m_bTaken);
    EXPECT_TRUE(Send(*m_actor, 0x80004, overlay({new VarBool(true)})).m_bTaken);
    ASSERT_EQ(m_actor->m_aOverlays.size(), 2u);
    const OverlayAnimRequester& o = m_actor->m_aOverlays[0];
    EXPECT_EQ(o.m_nAnim, kJumpAnim);
    EXPECT_EQ(o.m_fBlendIn, 0.1f);
    EXPECT_EQ(o.m_fBlendOut, 0.2f);
    EXPECT_EQ(o.m_fWeight, 0.3f);
    EXPECT_EQ(o.m_bMirror, 1);
    EXPECT_EQ(o.m_fSpeed, 0.5f);
    EXPECT_EQ(o.m_nPriority, 6);
    EXPECT_EQ(o.m_bAdditive, 0) << "seven elements";
    EXPECT_EQ(m_actor->m_aOverlays[1].m_bAdditive, 1);

    EXPECT_TRUE(Send(*m_actor, 0x80006,
                     Elements({new VarFloat(2.0f), new VarFloat(0.1f), new VarFloat(0.2f), new VarFloat(0.3f),
                               new VarFloat(0.4f), pHandle, new VarInt(0x31234)}))
                    .m_bTaken);
    auto* pPointHandle = new VarHandle;
    pPointHandle->m_hBT = Handle<BaseTarget>(&target);
    EXPECT_TRUE(Send(*m_actor, 0x80013,
                     Elements({new VarFloat(2.0f), new VarFloat(0.1f), new VarFloat(0.2f), new VarFloat(0.3f),
                               new VarFloat(0.4f), new VarBool(true), pPointHandle, new VarInt(0x50000)}))
                    .m_bTaken);
    ASSERT_EQ(m_actor->m_aProcedurals.size(), 2u);
    const ProceduralAnimRequester& look = m_actor->m_aProcedurals[0];
    EXPECT_EQ(look.m_nKind, ProceduralAnimRequester::kLookAt);
    EXPECT_EQ(look.m_fDuration, 2.0f);
    EXPECT_EQ(look.m_fBlendIn, 0.1f);
    EXPECT_EQ(look.m_fBlendOut, 0.2f);
    EXPECT_EQ(look.m_fWeight, 0.3f);
    EXPECT_EQ(look.m_fSpeed, 0.4f);
    EXPECT_EQ(look.m_bMirror, 0);
    EXPECT_EQ(look.m_hTarget.Ptr(), &target);
    EXPECT_EQ(look.m_nRefPoint, 3);
    const ProceduralAnimRequester& point = m_actor->m_aProcedurals[1];
    EXPECT_EQ(point.m_nKind, ProceduralAnimRequester::kPointAt);
    EXPECT_EQ(point.m_bMirror, 1);
    EXPECT_EQ(point.m_hTarget.Ptr(), &target);
    EXPECT_EQ(point.m_nRefPoint, 5);
    // A parameter of another kind: the requester's defaults.
    EXPECT_TRUE(Send(*m_actor, 0x80006, new VarInt(3)).m_bTaken);
    EXPECT_EQ(m_actor->m_aProcedurals.back().m_fDuration, 0.0f);
    EXPECT_EQ(m_actor->m_aProcedurals.back().m_hTarget.Ptr(), nullptr);
}

// 0x8000A forces an animation of the actor's own skeleton through its interruption lists (an
// actormation event, which sets the animation and the transition time); the list context being
// tried is as it was afterwards. Another skeleton's animation is taken and ignored.
TEST_F(ActorMessages, ForcingAnAnimation)
{
    Skeleton& s = Skeletons[0];
    ASSERT_TRUE(s.m_aInterruptionList.Allocate(1));
    ASSERT_TRUE(s.m_aInterruptionList[0].m_apInterruption.Allocate(1));
    auto* pRule = new InterruptionActormation;
    pRule->m_nState = kSource;
    pRule->m_AnchorMask = Flags16(0x1);
    s.m_aInterruptionList[0].m_apInterruption[0] = pRule;
    ASSERT_TRUE(s.AnimStates[kMove].m_aInterruptionLists.Allocate(1));
    s.AnimStates[kMove].m_aInterruptionLists[0] = 0;
    EXPECT_TRUE(Send(*m_actor, 0x8000A, Elements({new VarAnim(3, kJumpAnim), new VarFloat(0.35f)})).m_bTaken);
    EXPECT_EQ(m_actor->m_pAction, nullptr);
    EXPECT_TRUE(Send(*m_actor, 0x8000A, Elements({new VarAnim(0, kJumpAnim), new VarFloat(0.35f)})).m_bTaken);
    ASSERT_NE(m_actor->m_pAction, nullptr);
    ASSERT_EQ(m_actor->m_pAction->GetClass(), u32(ActorEventClassID::kTransition));
    const auto& t = static_cast<const ActorEventActionTransition&>(*m_actor->m_pAction);
    EXPECT_EQ(t.m_pToASC->m_pAC->mAnim, kJumpAnim) << "not the forced state's own";
    EXPECT_FLOAT_EQ(t.m_fDuration, 0.35f);
    EXPECT_EQ(Actor::sm_pILC, nullptr);
}

// 0x8000D: whether the stick lies in the zone the question names (skeleton << 16, map << 8, zone);
// 0 and a skeleton or map that does not exist answer false without a look at the stick.
TEST_F(ActorMessages, TheStickZoneQuestion)
{
    Handle<ScriptedInput> input = ScriptedInput::AttachTo(Handle<Actor>(m_actor), {{0.3f, 0.9f, 0}});
    input->Animate(0.1f);
    struct Case
    {
        s32 question;
        bool answer;
    } cases[] = {{0x00000001, true}, {0x00000002, false}, {0, false}, {0x00050001, false}, {0x00000301, false},
                 {s32(0xFFFF0001), false}};
    for (const Case& c : cases)
    {
        const Answer a = Send(*m_actor, 0x8000D, new VarInt(c.question));
        EXPECT_TRUE(a.m_bTaken);
        ASSERT_NE(a.m_pReply, nullptr);
        EXPECT_EQ(a.m_pReply->As<VarBool>()->IsTrue(), c.answer) << std::hex << c.question;
    }
    input->Destroy();
    const Answer none = Send(*m_actor, 0x8000D, new VarInt(1));
    EXPECT_FALSE(none.m_pReply->As<VarBool>()->IsTrue()) << "no controller gives an input";
}

// The attribute set: replaced by a word, set, cleared, toggled, tested, inverted, cleared and
// replaced; reported with the skeleton.
TEST_F(ActorMessages, TheAttributeSet)
{
    m_actor->m_Attribs.SetIdx(40);
    EXPECT_TRUE(Send(*m_actor, 0x8000F, new VarFlags(0x5)).m_bTaken);
    EXPECT_TRUE(m_actor->m_Attribs.TestIdx(0) && m_actor->m_Attribs.TestIdx(2));
    EXPECT_FALSE(m_actor->m_Attribs.TestIdx(40)) << "the high half cleared";
    EXPECT_TRUE(Send(*m_actor, 0x80014, AttributesOf({33, 1})).m_bTaken);
    EXPECT_TRUE(Send(*m_actor, 0x80015, AttributesOf({0})).m_bTaken);
    EXPECT_TRUE(Send(*m_actor, 0x80016, AttributesOf({2, 3})).m_bTaken);
    for (const auto& [bit, set] : std::vector<std::pair<u32, bool>>{{0, false}, {1, true}, {2, false}, {3, true}, {33, true}})
        EXPECT_EQ(m_actor->m_Attribs.TestIdx(bit), set) << bit;
    EXPECT_TRUE(Send(*m_actor, 0x80017, AttributesOf({1, 33})).m_pReply->As<VarBool>()->IsTrue());
    EXPECT_FALSE(Send(*m_actor, 0x80017, AttributesOf({1, 2})).m_pReply->As<VarBool>()->IsTrue());
    const Answer report = Send(*m_actor, 0x8000E);
    ASSERT_NE(report.m_pReply, nullptr);
    EXPECT_TRUE(report.m_pReply->As<VarAttribute>()->m_Attribs.TestIdx(33));
    EXPECT_EQ(report.m_pReply->As<VarAttribute>()->m_nSkel, 0);
    EXPECT_TRUE(Send(*m_actor, 0x80018).m_bTaken);
    EXPECT_TRUE(m_actor->m_Attribs.TestIdx(0) && !m_actor->m_Attribs.TestIdx(33));
    EXPECT_TRUE(Send(*m_actor, 0x80019).m_bTaken);
    EXPECT_FALSE(m_actor->m_Attribs.TestIdx(0));
    EXPECT_TRUE(Send(*m_actor, 0x8001A, AttributesOf({7})).m_bTaken);
    EXPECT_TRUE(m_actor->m_Attribs.TestIdx(7));
    EXPECT_TRUE(Send(*m_actor, 0x80014).m_bTaken) << "no parameter: nothing set";
    EXPECT_TRUE(m_actor->m_Attribs.TestIdx(7));
}

// Control, manipulation and groups: the player's controller on and off; a manipulation accepted
// (the reply holds the new controller, none while its class is not in the program); leading a
// group once however often asked, and no more.
TEST_F(ActorMessages, ControlManipulationAndGroups)
{
    EXPECT_TRUE(Send(*m_actor, 0x80001).m_bTaken);
    EXPECT_TRUE(m_actor->GetController(Actor::kPlayerControllerClassID).IsValid());
    EXPECT_TRUE(Send(*m_actor, 0x80002).m_bTaken);
    EXPECT_TRUE(m_actor->GetController(Actor::kPlayerControllerClassID).IsNull());
    {
        DialogRecorder dialogs;
        const Answer a = Send(*m_actor, 0x70002, Elements({new VarAnim(0, kJumpAnim), new VarInt(3)}));
        EXPECT_TRUE(a.m_bTaken);
        ASSERT_NE(a.m_pReply, nullptr);
        ASSERT_NE(a.m_pReply->As<VarHandle>(), nullptr);
        EXPECT_EQ(a.m_pReply->As<VarHandle>()->m_hBT.IsValid(), Class::Find(CLASS_MANIPULATE_OBJECT_CONTROLLER) != nullptr);
    }
    const auto leaders = [&] {
        int n = 0;
        for (Handle<BaseController> c = m_actor->GetFirstController(); c.IsValid(); c = c->GetNext())
            n += c->DynamicClass()->m_dwID == CLASS_GROUP_LEADER_CONTROLLER;
        return n;
    };
    EXPECT_TRUE(Send(*m_actor, 0xB000F).m_bTaken);
    EXPECT_TRUE(Send(*m_actor, 0xB000F).m_bTaken);
    EXPECT_EQ(leaders(), 1);
    EXPECT_TRUE(Send(*m_actor, 0xB0010).m_bTaken);
    EXPECT_EQ(leaders(), 0);
    EXPECT_TRUE(Send(*m_actor, 0xB0010).m_bTaken);
}

// The group-8 IDs the actor does not answer reach the entity, which takes none of these.
TEST_F(ActorMessages, TheOthersGoToTheEntity)
{
    for (const u32 id : {0x80005u, 0x80008u, 0x8000Bu, 0x8000Cu, 0x80010u, 0x80011u, 0x80012u, 0x120008u, 0x12000Bu})
        EXPECT_FALSE(Send(*m_actor, id, new VarInt(1)).m_bTaken) << std::hex << id;
}

// A window event of the animation reaches the AI as 0x12000B with its window, posted to the actor.
TEST_F(ActorMessages, AWindowEventForTheAI)
{
    Listener& heard = FightWorld::Listen(*m_actor);
    WindowEvent e;
    e.m_nWindow = 7;
    m_actor->OnWindowEvent(e, 0);
    EXPECT_TRUE(heard.Heard(Actor::MSG_WINDOW).empty()) << "posted, not sent";
    FightWorld::Step(*m_actor, 0.0f);
    const std::vector<VarMessage> windows = heard.Heard(Actor::MSG_WINDOW);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].m_pParam->As<VarInt>()->m_nInt, 7);
}

// A cutscene anchor point's contact: mode 1 looks up from the point's bone, and failing that up
// to it from below; mode 0 from the root towards the point's bone, one and a half times as far,
// not for the event's anchor 0; other modes, and water when there is none, make no contact. A
// mirrored animation makes the contact of the mirrored anchor point.
TEST_F(ActorMessages, CutsceneContactsByRayMode)
{
    damagetest::RecordingEffectTable* pTable = new damagetest::RecordingEffectTable;
    pTable->m_Flags.SetFlags(Resource::Dynamic);
    const ResourceHandle saved = MaterialEffect::sm_hMaterialEffect;
    MaterialEffect::sm_hMaterialEffect = ResourceHandle(pTable);
    struct Case
    {
        const char* what;
        u32 flags;
        u32 anchor;
        std::pair<f32, f32> slab; // z range
        bool mirrored;
        bool contact;
        f32 z;
        s32 effect;
    } cases[] = {
        {"up from the body to a ceiling", 1, 1, {150, 160}, false, true, 150, 10},
        {"then up from below to the ground", 1, 1, {40, 50}, false, true, 40, 10},
        {"nothing around", 1, 1, {900, 910}, false, false, 0, 0},
        {"from the root towards the body", 0, 1, {120, 130}, false, true, 120, 10},
        {"not for anchor 0", 0, 0, {120, 130}, false, false, 0, 0},
        {"mode 2", 2, 1, {150, 160}, false, false, 0, 0},
        {"water only, and no water", 0x101, 1, {150, 160}, false, false, 0, 0},
        {"mirrored: the other anchor point", 1, 1, {150, 160}, true, true, 150, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Slab& slab = m_pWorld->AddSlab(Box3(-50, -50, c.slab.first, 50, 50, c.slab.second));
        slab.m_hMaterial = TestMaterial(true);
        if (c.mirrored)
            m_actor->mMajorAnim.mFlags.SetFlags(AnimContext::Mirrored);
        else
            m_actor->mMajorAnim.mFlags.ClearFlags(AnimContext::Mirrored);
        m_actor->mGeneralFlags.ClearFlags(AnimObject::GF_MATRICES_VALID);
        m_actor->Matrices();
        pTable->m_aRuns.clear();
        CutsceneAnchorEvent e;
        e.m_CutsceneFlags = Flags(c.flags);
        e.m_nAnchor = c.anchor;
        e.m_dwValue = 4;
        m_actor->OnCutsceneAnchorEvent(e, 0);
        ASSERT_EQ(pTable->m_aRuns.size(), c.contact ? 1u : 0u);
        if (c.contact)
        {
            EXPECT_NEAR(pTable->m_aRuns[0].m_vPosition.z, c.z, 1e-3f);
            EXPECT_EQ(pTable->m_aRuns[0].m_nKind, 4);
            EXPECT_EQ(pTable->m_aRuns[0].m_nFirstEffectClass, c.effect);
        }
        EXPECT_EQ(m_actor->m_pActiveAnchor, nullptr) << "no anchor of the actor changes";
        slab.m_Box = Box3(5000, 5000, 5000, 5001, 5001, 5001);
        slab.ForceValidate();
    }
    EXPECT_EQ(damagetest::TestEffects::sm_nLive, 0) << "the contact's effects stop with it";
    MaterialEffect::sm_hMaterialEffect = saved;
}

// A time bar starting on the actor fades its look-at and point-at out with their own fades; its
// torso twist stays.
TEST_F(ActorMessages, ATimeBarFadesTheHeadsControllers)
{
    std::vector<Handle<ProceduralAnimController>> pacs;
    for (int kind = 0; kind < ProceduralAnimController::sm_nProceduralAnimCount; ++kind)
    {
        Handle<ProceduralAnimController> pac = ProceduralAnimController::CreatePAC(kind);
        ASSERT_TRUE(pac.IsValid());
        pac->m_nKind = u8(kind);
        pac->SetOwner(Handle<ControlledObject>(m_actor), BaseController::kDefaultPriority);
        pacs.push_back(pac);
    }
    m_actor->OnTimebarStart();
    EXPECT_EQ(m_actor->m_iTimebarRefCount, 1);
    EXPECT_LT(pacs[ProceduralAnimRequester::kTorsoTwist]->m_fDuration, 0.0f) << "the torso twist goes on";
    EXPECT_GE(pacs[ProceduralAnimRequester::kLookAt]->m_fDuration, 0.0f);
    EXPECT_GE(pacs[ProceduralAnimRequester::kPointAt]->m_fDuration, 0.0f);
    EXPECT_FALSE(pacs[ProceduralAnimRequester::kLookAt]->IsDestroyed()) << "faded, not removed";
}
} // namespace actormessagestest
