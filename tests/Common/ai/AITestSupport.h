#pragma once
// The AI tests' world: actors of the actor fixture in a small scene, an AI controller on the
// first (the companion), recorders that journal the AI's reports each actor receives, and task
// kinds made for the test that journal their starts and end when the test says.

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/ai/AIController.h"
#include "Common/anim/Skeleton.h"
#include "Common/resource/TimeBarServices.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"
#include "Common/scene/Scene.h"
#include "tests/Common/actor/FightWorldSupport.h"
#include "tests/Common/object/VarTestSupport.h"

namespace aitest
{
using namespace fightworld;

// What the test saw, in order.
inline std::vector<std::string>& AIJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

// Journals the AI's reports (group 0x12) its owner receives as "<name>: <report> <class>".
class Recorder : public BaseController
{
public:
    static inline const Class StaticClass = TestClass(2943, "Recorder", CLASSOF(BaseController));
    const Class* DynamicClass() const override { return &StaticClass; }

    bool MessageProc(const VarMessage& msg, Var*&) override
    {
        static const char* const kNames[] = {"?", "succeeded", "failed", "working", "?", "action succeeded",
                                             "action failed", "action working"};
        const u32 dwIndex = u32(msg.m_nID) - 0x120000;
        if (dwIndex >= 1 && dwIndex <= 7 && dwIndex != 4 && msg.m_pParam)
            AIJournal().push_back(m_name + ": " + kNames[dwIndex] + " " +
                                std::to_string(static_cast<VarInt*>(msg.m_pParam)->m_nInt));
        return false;
    }

    std::string m_name;
};

// A task of the test: its tag names it in the journal; it ends with the status the test gives it.
// As a manipulate task it journals the end of its manipulation.
class TestTask : public AITask, public AIManipulateTaskOps
{
public:
    explicit TestTask(int iClassID) : m_iClassID(iClassID) {}

    // An order's priority (element 0) and tag (element 1); a negative tag refuses the order.
    bool Init(Handle<Actor> owner, const VarMessage& order) override
    {
        AITask::Init(owner, HandleAs<ControlledObject>(order.m_Object.m_hBT), VarInt(owner, order, 0).m_nInt);
        m_iTag = VarInt(owner, order, 1).m_nInt;
        return m_iTag >= 0;
    }
    void Startup() override { AIJournal().push_back("start " + std::to_string(m_iTag)); }
    int GetClassID() const override { return m_iClassID; }
    u8 EvaluateStatus() override
    {
        auto it = Ends().find(m_iTag);
        return it == Ends().end() ? u8(AITASK_STATUS_WORKING) : it->second;
    }
    void Animate(float, InputState&) override {}
    void StartManipulate(bool) override { AIJournal().push_back("manipulate " + std::to_string(m_iTag)); }
    void Exit() override { AIJournal().push_back("exit " + std::to_string(m_iTag)); }
    void Serialize(Archive& ar) override
    {
        AITask::Serialize(ar);
        ar.Serialize(m_iTag);
    }

    // The statuses the test gave, by tag.
    static std::map<int, u8>& Ends()
    {
        static std::map<int, u8> ends;
        return ends;
    }

    int m_iClassID;
    int m_iTag = 0;
};

template <int ID>
AITask* MakeTestTask()
{
    return new TestTask(ID);
}

// Tag 0: the idle task; tag 99: the lock's manipulation.
inline AITask* MakeIdle(Handle<Actor> owner)
{
    auto* p = new TestTask(AITask::CLASS_AITASK_IDLE);
    p->AITask::Init(owner, Handle<ControlledObject>(owner), -1);
    return p;
}

inline AITask* MakeLock(Handle<Actor> owner, Handle<Entity> object)
{
    auto* p = new TestTask(AITask::CLASS_AITASK_MANIPULATE);
    p->AITask::Init(owner, Handle<ControlledObject>(object), AIController::kLockPriority);
    p->m_iTag = 99;
    return p;
}

// The game constants' AI input commands: 0 -> bit 4, 1 -> bit 9, 2 -> bit 12, 3 -> bit 2, 4 -> bit 7.
class Commands : public TimeBarServices
{
public:
    u8 AIInputCommand(int i) const override
    {
        static const u8 kBits[] = {4, 9, 12, 2, 7};
        return i >= 0 && i < 5 ? kBits[i] : 0;
    }
};

// The commands above installed for the time of a test.
class InstalledCommands
{
public:
    InstalledCommands() : m_pPrevious(TimeBarServices::Install(&m_commands)) {}
    ~InstalledCommands() { TimeBarServices::Install(m_pPrevious); }
    InstalledCommands(const InstalledCommands&) = delete;
    InstalledCommands& operator=(const InstalledCommands&) = delete;

private:
    Commands m_commands;
    const TimeBarServices* m_pPrevious;
};

// The test's task kinds registered for the time of a test (the program's own come back after it).
class TestKinds
{
public:
    static constexpr int kIDs[] = {1, 2, 3, 4, 6};
    TestKinds()
    {
        for (size_t i = 0; i < std::size(kIDs); ++i)
            m_apfnPrevious[i] = AITask::Registered(kIDs[i]);
        m_pfnPreviousIdle = AITask::sm_pfnMakeIdle;
        m_pfnPreviousLock = AITask::sm_pfnMakeLock;
        AITask::Register(1, &MakeTestTask<1>);
        AITask::Register(2, &MakeTestTask<2>);
        AITask::Register(3, &MakeTestTask<3>);
        AITask::Register(4, &MakeTestTask<4>);
        AITask::Register(6, &MakeTestTask<6>);
        AITask::sm_pfnMakeIdle = &MakeIdle;
        AITask::sm_pfnMakeLock = &MakeLock;
        TestTask::Ends().clear();
        AIJournal().clear();
    }
    ~TestKinds()
    {
        for (size_t i = 0; i < std::size(kIDs); ++i)
            AITask::Register(kIDs[i], m_apfnPrevious[i]);
        AITask::sm_pfnMakeIdle = m_pfnPreviousIdle;
        AITask::sm_pfnMakeLock = m_pfnPreviousLock;
    }

private:
    AITask::Maker m_apfnPrevious[std::size(kIDs)] = {};
    AITask::IdleMaker m_pfnPreviousIdle = nullptr;
    AITask::LockMaker m_pfnPreviousLock = nullptr;
};

// An entity that is no actor: a box of its own bounds.
class Crate : public Entity
{
public:
    static inline const Class StaticClass = TestClass(2944, "Crate", CLASSOF(Entity));
    const Class* DynamicClass() const override { return &StaticClass; }
    AxisAlignedBoundingBox CalculateBounds() override { return m_Box; }

    AxisAlignedBoundingBox m_Box{};
};

// Level geometry in the way of sight: a leaf of the scene graph that stops rays on the faces of a
// box (a slab's own test, the slab itself in no scene).
class SightWall : public SceneNode
{
public:
    static inline const Class StaticClass = TestClass(2954, "SightWall", CLASSOF(SceneNode));
    const Class* DynamicClass() const override { return &StaticClass; }
    void DeleteNode() override { delete this; }
    bool Collide(RayCollisionContext& ctx, bool) override { return m_hSlab->Collide(ctx); }

    Handle<slabscene::Slab> m_hSlab;
};

// A task generator that keeps every message the controller offers it.
class JournalGen : public AITaskGen
{
public:
    void Animate(float) override {}
    void Reset() override {}
    bool MessageProc(const VarMessage& msg, Var*&) override
    {
        m_aHeard.push_back(VarMessage(msg));
        return false;
    }
    // The IDs heard, those of the senses' per-frame object reports only (0x150008-0x150013).
    std::vector<u32> Reports() const
    {
        std::vector<u32> ids;
        for (const VarMessage& m : m_aHeard)
            if (u32(m.m_nID) >= 0x150008 && u32(m.m_nID) <= 0x150013)
                ids.push_back(u32(m.m_nID));
        return ids;
    }
    // The last message of the ID heard; null for none.
    const VarMessage* Last(u32 dwID) const
    {
        for (auto it = m_aHeard.rbegin(); it != m_aHeard.rend(); ++it)
            if (u32(it->m_nID) == dwID)
                return &*it;
        return nullptr;
    }

    std::vector<VarMessage> m_aHeard;
};

// The actors of the world below by index.
constexpr int C = 0, A = 1, B = 2, O = 3;

// The companion (actor 0, an AI controller at priority 0) and the others (1 "A", 2 "B", 3 "O"),
// each with a recorder; all of one skeleton with a controller map of one zone.
class AIWorld : public ::testing::Test
{
public:
    static constexpr const char* kNames[] = {"C", "A", "B", "O"};

    void SetUp() override
    {
        ActorSkeletonBuilder b;
        b.AddAnimation(AnimDesc{});
        b.AddState(StateDesc(0));
        b.AddState(StateDesc(0));
        ASSERT_TRUE(b.Build(0));
        m_pWorld = std::make_unique<FightWorld>();
        for (int i = 0; i < 4; ++i)
        {
            m_ahActor[i] = m_pWorld->AddFighter(Vector3(100.0f * f32(i), 0.0f, 0.0f), 0.0f, 0, 1);
            m_ahActor[i]->m_GUID.Set(0xA1000 + u32(i), 0, 0, 0);
            Handle<Recorder> r = BaseController::Construct<Recorder>();
            r->m_name = kNames[i];
            r->SetOwner(Handle<ControlledObject>(m_ahActor[i].Ptr()), BaseController::kDefaultPriority);
        }
        m_hAI = HandleAs<AIController>(BaseController::Create(CLASS_AI_CONTROLLER));
        ASSERT_TRUE(m_hAI.IsValid());
        m_hAI->SetOwner(Handle<ControlledObject>(m_ahActor[0].Ptr()), 0);
    }
    void TearDown() override
    {
        m_hAI = Handle<AIController>();
        for (Handle<Fighter>& h : m_ahActor)
            h = Handle<Fighter>();
        m_pWorld.reset();
        Skeletons.Free();
    }

    Scene& TheScene() { return *m_pWorld->m_World.m_hScene; }
    // A wall of level geometry on the box, under the world's root.
    void AddSightWall(const AxisAlignedBoundingBox& box)
    {
        auto* wall = new SightWall;
        wall->m_hSlab = BaseObject::Construct<slabscene::Slab>();
        wall->m_hSlab->m_Box = box;
        m_pWorld->m_World.m_objects.push_back(Handle<BaseObject>(wall->m_hSlab.Ptr()));
        SceneGraphNode& root = *TheScene().m_paSubScenes[0]->m_ppRoots[0]->m_pNode;
        root.SetBranch(root.m_pBranch[0] ? 1 : 0, wall, &root);
    }
    // A crate on the box, in the scene and on its animation lists.
    Crate& AddCrate(const AxisAlignedBoundingBox& box)
    {
        Handle<Crate> crate = BaseObject::Construct<Crate>();
        crate->m_Box = box;
        crate->AddToScene(Handle<SceneBase>(&TheScene()), 0);
        crate->ForceValidate();
        m_pWorld->m_World.m_objects.push_back(Handle<BaseObject>(crate.Ptr()));
        return *crate;
    }
    // The actors join the scene's animation lists (the senses notice only those that are on one).
    void Activate()
    {
        for (Handle<Fighter>& h : m_ahActor)
            h->mFlags.SetFlags(ControlledObject::IN_ANIM_LIST);
    }
    // A journalling generator in the controller's place for one.
    JournalGen& Journal()
    {
        auto* pGen = new JournalGen;
        delete m_hAI->m_pTaskGen;
        m_hAI->m_pTaskGen = pGen;
        return *pGen;
    }
    void Place(int i, const Vector3& at)
    {
        m_ahActor[i]->SetBasePosition(at);
        m_ahActor[i]->ForceValidate();
    }
    // An AI section on the skeleton: its states of general state 0 (macro state 1 on zone 1 of
    // map 0, a ring from 0.4 to 0.8), one skeleton set, attribute 2 on bit 17.
    AIStateInfoSetGroup& AddAISection()
    {
        Skeleton& s = Skeletons[0];
        delete s.m_pAIStateInfoGroup;
        s.m_pAIStateInfoGroup = new AIStateInfoSetGroup;
        if (s.m_aControllerMaps.Count() == 0 && s.m_aControllerMaps.Allocate(1) && s.m_aControllerMaps[0].m_aZones.Allocate(1))
        {
            ControllerMap::Zone& zone = s.m_aControllerMaps[0].m_aZones[0];
            zone.m_fAngle = 0.0f;
            zone.m_fAngleSize = 1.0f;
            zone.m_fRadius = 0.4f;
            zone.m_fRadiusSize = 0.4f;
        }
        AIStateInfoSetGroup& g = *s.m_pAIStateInfoGroup;
        AIGeneralStateInfo* pInfo = g.m_aGeneralStateInfo.Append();
        pInfo->m_iMacroState = 1;
        pInfo->m_AIStateMapZone = InputMapZone(0, 1);
        g.m_aSAAIS.Append();
        g.m_Attributes[2].m_iAttribute = 17;
        return g;
    }
    ControlledObject& Companion() { return *m_ahActor[0]; }

    // Sends the message from actor `from` to the companion; the answer, if any.
    VarPtr Send(int from, u32 dwID, Var* pParam = nullptr)
    {
        Var* result = nullptr;
        Companion().MessageSend(Handle<ControlledObject>(m_ahActor[from].Ptr()), dwID, pParam, result, false);
        return VarPtr(result);
    }
    // An order from actor `from`: [priority, tag].
    void Order(int from, u32 dwID, int priority, int tag)
    {
        Send(from, dwID, MakeArray({new VarInt(priority), new VarInt(tag)}));
    }
    // One step of the controller at the scene time t.
    void Step(f32 t, f32 dt = 0.1f)
    {
        TheScene().m_fTotalTime = t;
        m_hAI->Animate(dt);
    }

    std::unique_ptr<FightWorld> m_pWorld;
    Handle<Fighter> m_ahActor[4];
    Handle<AIController> m_hAI;
};
} // namespace aitest
