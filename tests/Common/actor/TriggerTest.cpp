#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Common/actor/Actor.h"
#include "Common/actor/Trigger.h"
#include "Common/object/VarObject.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneGraph.h"
#include "Common/scene/SceneGraphRoot.h"
#include "tests/Common/object/SceneTestSupport.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/LogLines.h"

namespace
{
typedef std::vector<std::string> Lines;

// An actor whose bounds are a cube of half size 10 about its position, so that they can reach
// into a box while the centre stays out.
class TriggerWalker : public Actor
{
public:
    static inline const Class StaticClass = TestClass(2990, "Walker", CLASSOF(Actor));
    const Class* DynamicClass() const override { return &StaticClass; }
    AxisAlignedBoundingBox CalculateBounds() override
    {
        AxisAlignedBoundingBox box;
        box.Set(m_BasePose.Pos, 10.0f);
        return box;
    }

    std::string m_name;
};

// A trigger of the default box (x and y from -40 to 40, z from 0 to 80) in a scene, a controller
// on it that notes each message as "entered a", "inside a" or "left a", and walkers to move.
class TriggerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_hScene = Scene::Create();
        NewTrigger();
        // The trigger's search meets only nodes whose box meets its own: the root its arrival
        // made gets the world's box.
        m_hScene->GetRoot(0)->m_pNode->m_Box = {Vector3(-1e4f, -1e4f, -1e4f), Vector3(1e4f, 1e4f, 1e4f)};
    }
    void TearDown() override
    {
        if (m_hTrigger.IsValid())
            m_hTrigger->Destroy();
        for (Handle<TriggerWalker>& walker : m_walkers)
            walker->Destroy();
        m_hScene->Destroy();
        EXPECT_TRUE(m_dialogs.Quiet()) << m_dialogs.Texts().front();
    }

    // A trigger in the scene with the noting controller on it.
    void NewTrigger()
    {
        m_hTrigger = BaseObject::Create(CLASS_TRIGGER);
        ASSERT_TRUE(m_hTrigger.IsValid());
        m_hTrigger->AddToScene(m_hScene, 0);
        m_hProbe = BaseController::Construct<Probe>();
        m_hProbe->SetOwner(Handle<ControlledObject>(m_hTrigger.Ptr()), BaseController::kDefaultPriority);
        m_hProbe->m_answer = [this](const VarMessage& msg, Var*&) {
            Note(msg);
            return false;
        };
    }

    TriggerWalker& Place(const std::string& name, const Vector3& at)
    {
        m_walkers.push_back(BaseObject::Construct<TriggerWalker>());
        TriggerWalker& walker = *m_walkers.back();
        walker.m_name = name;
        walker.SetTransform(Pose(at, Quat::I), false);
        walker.AddToScene(m_hScene, 0);
        return walker;
    }
    static void Move(TriggerWalker& walker, const Vector3& to) { walker.SetTransform(Pose(to, Quat::I), false); }

    // One update of the trigger; the messages it sent.
    Lines Step()
    {
        m_seen.clear();
        m_hTrigger->Animate(0.02f);
        return m_seen;
    }
    Trigger& TheTrigger() const { return static_cast<Trigger&>(*m_hTrigger); }
    // The names of the listed actors, oldest first.
    Lines Listed() const
    {
        Lines names;
        for (Trigger::ObjectNode* p = TheTrigger().m_pFirstNode; p; p = p->m_pNext)
            names.push_back(static_cast<TriggerWalker&>(*p->m_hEntity).m_name);
        return names;
    }

    DialogRecorder m_dialogs;
    Handle<Scene> m_hScene;
    Handle<BaseObject> m_hTrigger;
    Handle<Probe> m_hProbe;
    std::vector<Handle<TriggerWalker>> m_walkers;
    Lines m_seen;

    // The trigger's own messages (group 4); the update's frame tick is not one of them.
    void Note(const VarMessage& msg)
    {
        if ((msg.m_nID >> 16) != 4)
            return;
        const char* what = msg.m_nID == Trigger::MSG_ENTERED ? "entered "
                           : msg.m_nID == Trigger::MSG_INSIDE ? "inside "
                           : msg.m_nID == Trigger::MSG_LEFT   ? "left "
                                                              : "other ";
        const VarHandle* pActor = dynamic_cast<const VarHandle*>(msg.m_pParam);
        const TriggerWalker* pWalker = pActor ? dynamic_cast<const TriggerWalker*>(pActor->m_hBT.Ptr()) : nullptr;
        m_seen.push_back(what + (pWalker ? pWalker->m_name : std::string("?")));
    }
};
}

// The scene offers its objects last filed first (b, then a; a move files an object anew); the
// list keeps the order of arrival.
TEST_F(TriggerTest, EnterStayAndLeave)
{
    TriggerWalker& a = Place("a", Vector3(500, 0, 40));
    TriggerWalker& b = Place("b", Vector3(0, 500, 40));
    const struct
    {
        const char* what;
        Vector3 a, b;
        Lines messages;
        Lines listed;
    } steps[] = {
        {"both outside", {500, 0, 40}, {0, 500, 40}, {}, {}},
        {"bounds reach in, centre outside", {49, 0, 40}, {0, 0, 89}, {}, {}},
        {"a on a face counts as inside", {40, 0, 40}, {0, 500, 40}, {"entered a"}, {"a"}},
        {"a stays, b enters on a corner", {0, 0, 40}, {-40, -40, 0}, {"entered b", "inside a"}, {"a", "b"}},
        {"a leaves", {0, 0, 81}, {0, 0, 40}, {"inside b", "left a"}, {"b"}},
        {"a comes back: the list keeps the order of arrival", {0, 0, 40}, {0, 0, 40}, {"entered a", "inside b"}, {"b", "a"}},
        {"both leave", {500, 0, 0}, {0, 500, 0}, {"left b", "left a"}, {}},
    };
    for (const auto& s : steps)
    {
        Move(a, s.a);
        Move(b, s.b);
        EXPECT_EQ(Step(), s.messages) << s.what;
        EXPECT_EQ(Listed(), s.listed) << s.what;
    }
}

// Listed in the scene, the trigger searches in each of the scene's steps, after its controllers.
TEST_F(TriggerTest, TheScenesStepRunsTheSearch)
{
    Place("a", Vector3(0, 0, 40));
    m_hTrigger->Activate();
    m_hScene->AnimateMicrostep(0.02f, true, false);
    EXPECT_EQ(m_seen, (Lines{"entered a"}));
}

TEST_F(TriggerTest, TwoArrivalsComeInTheScenesOrder)
{
    Place("a", Vector3(0, 0, 40));
    Place("b", Vector3(10, 0, 40));
    // The scene offers the objects it holds last-added first.
    EXPECT_EQ(Step(), (Lines{"entered b", "entered a"}));
    EXPECT_EQ(Listed(), (Lines{"b", "a"}));
}

TEST_F(TriggerTest, AnActorTakenFromTheSceneLeaves)
{
    TriggerWalker& a = Place("a", Vector3(0, 0, 40));
    Step();
    a.RemoveFromScene(false);
    EXPECT_EQ(Step(), (Lines{"left a"}));
    EXPECT_EQ(Step(), Lines{});
}

// Out of its scene a trigger finds nothing, so the actors it lists leave; it searches no scene.
TEST_F(TriggerTest, OutOfTheSceneEveryActorLeaves)
{
    Place("a", Vector3(0, 0, 40));
    Step();
    m_hTrigger->RemoveFromScene(false);
    EXPECT_EQ(Step(), (Lines{"left a"}));
    EXPECT_EQ(Step(), Lines{});
}

TEST_F(TriggerTest, DestroyingForgetsTheActorsSilently)
{
    Place("a", Vector3(0, 0, 40));
    Step();
    m_seen.clear();
    m_hTrigger->Destroy();
    EXPECT_EQ(m_seen, Lines{});
    EXPECT_EQ(TheTrigger().m_pFirstNode, nullptr);
    EXPECT_EQ(TheTrigger().m_pLastNode, nullptr);
}

// A controller may destroy the trigger while it handles one of the trigger's own messages: the
// trigger stops there (no more messages, nothing listed) and touches none of the actors it let
// go, even when the fixture's handle was the last but the one the update holds.
TEST_F(TriggerTest, DestroyedWhileHandlingItsOwnMessage)
{
    const Vector3 in(0, 0, 40), out(500, 0, 40);
    const struct
    {
        const char* on;
        Vector3 before, after; // of both walkers
        bool lastHandle;       // the fixture lets go of the trigger before the update
    } cases[] = {
        {"entered b", out, in, false},
        {"inside b", in, in, false},
        {"left b", in, out, false},
        {"left b", in, out, true},
    };
    TriggerWalker& a = Place("a", out);
    TriggerWalker& b = Place("b", out);
    for (const auto& c : cases)
    {
        m_hTrigger->Destroy();
        NewTrigger();
        Move(a, c.before);
        Move(b, c.before);
        Step();
        const std::string on = c.on;
        Trigger& trigger = TheTrigger();
        m_hProbe->m_answer = [this, on, &trigger](const VarMessage& msg, Var*&) {
            Note(msg);
            if (!m_seen.empty() && m_seen.back() == on)
                trigger.Destroy();
            return false;
        };
        Move(a, c.after);
        Move(b, c.after);
        m_seen.clear();
        if (c.lastHandle)
            m_hTrigger = Handle<BaseObject>(); // only the update keeps it now
        trigger.Animate(0.02f);
        EXPECT_EQ(m_seen, Lines{on}) << on;
        if (c.lastHandle)
        {
            NewTrigger();
            continue;
        }
        EXPECT_TRUE(m_hTrigger->IsDestroyed()) << on;
        EXPECT_EQ(Listed(), Lines{}) << on;
    }
}

TEST_F(TriggerTest, TheBoxStandsOnTheOriginUntilMoved)
{
    Trigger& trigger = TheTrigger();
    EXPECT_EQ(XYZ(trigger.m_Bounds.m_vecMin), XYZ(Vector3(-40, -40, 0)));
    EXPECT_EQ(XYZ(trigger.m_Bounds.m_vecMax), XYZ(Vector3(40, 40, 80)));
    // A quarter turn about z and a move: the box follows, and so do its bounds.
    const Pose pose(Vector3(100, 0, 0), Quat(0, 0, 0.70710678f, 0.70710678f));
    trigger.m_Volume.size = Vector3(10, 20, 30);
    trigger.SetTransform(pose, false);
    EXPECT_EQ(XYZ(trigger.Transform().Pos), XYZ(pose.Pos));
    EXPECT_NEAR(std::abs(trigger.Transform().Qrot.DotProduct(pose.Qrot)), 1.0f, 1e-5f);
    EXPECT_NEAR(trigger.m_Bounds.m_vecMax.x - trigger.m_Bounds.m_vecMin.x, 40.0f, 1e-3f);
    EXPECT_NEAR(trigger.m_Bounds.m_vecMax.y - trigger.m_Bounds.m_vecMin.y, 20.0f, 1e-3f);
    EXPECT_NEAR(trigger.m_Bounds.Center().x, 100.0f, 1e-3f);
    EXPECT_TRUE(trigger.IsCollider());
}

TEST_F(TriggerTest, ColliderWhileOnAnAnimationList)
{
    Trigger& trigger = TheTrigger();
    EXPECT_FALSE(trigger.ColliderActive());
    trigger.Activate();
    EXPECT_TRUE(trigger.ColliderActive());
}

// The record at 115 and later, and at 114 with the older kind's 64 bytes first (dropped with a
// warning). The actors inside are not part of it.
TEST_F(TriggerTest, RecordAcrossVersion115)
{
    Trigger& trigger = TheTrigger();
    trigger.m_Volume.size = Vector3(5, 6, 7);
    trigger.SetTransform(Pose(Vector3(1, 2, 3), Quat::I), false);
    constexpr u32 kLevel = ArchiveMagic("GCXR");
    const u16 versions[] = {115, 114, 0};
    const Bytes record = WriteArchive(0, kLevel, versions, [&](Archive& ar) { trigger.Serialize(ar); });
    const Bytes body(record.begin() + 12, record.end());
    const struct
    {
        u16 version;
        Bytes body;
        int warnings;
    } cases[] = {
        {115, body, 0},
        {114, ByteWriter().Raw(Bytes(64, 0xEE)).Raw(body).bytes, 1},
    };
    for (const auto& c : cases)
    {
        LogLines log;
        Handle<BaseObject> read = BaseObject::Create(CLASS_TRIGGER);
        ASSERT_TRUE(ReadArchive(ByteWriter().Chunk(kLevel, c.version, c.body).bytes, kLevel, versions,
                                [&](Archive& ar) { read->Serialize(ar); }))
            << c.version;
        const Trigger& copy = static_cast<const Trigger&>(*read);
        EXPECT_EQ(XYZ(copy.m_Volume.size), XYZ(Vector3(5, 6, 7))) << c.version;
        EXPECT_EQ(XYZ(copy.m_Volume.m.GetTranslation()), XYZ(Vector3(1, 2, 3))) << c.version;
        EXPECT_EQ(log.Count("WARNING: Trigger::Serialize() - Unsupported Trigger type found, things may get weird!"),
                  c.warnings)
            << c.version;
        read->Destroy();
    }
}
