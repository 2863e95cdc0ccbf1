/*
 * Checks that time-bar messages sent to a scene object reach the installed time-bar starter with
 * the object's scene, the named resource, a parameter array and a repeat count, and that the
 * comparison message answers whether two resources match. SetUp swaps in RecordStart, which copies
 * each call into g_started, and TearDown puts the previous starter back, so each test sees only
 * its own starts. Ask sends one message from an empty sender handle and returns the reply's log
 * text.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/object/VarArray.h"
#include "Common/object/VarTypes.h"
#include "Common/resource/VarResource.h"
#include "tests/Common/object/SceneTestSupport.h"
#include "tests/Common/object/VarTestSupport.h"

namespace
{
// What the installed starter was given.
struct Started
{
    BaseController* controller;
    SceneBase* scene;
    std::string timeBar;
    std::string params;
    int repeat;
};
std::vector<Started> g_started;

// Stores raw pointers and texts rather than handles, so the tests can still compare after the
// message is done; an invalid time-bar handle is recorded as an empty name.
void RecordStart(Handle<BaseController> controller, Handle<SceneBase> scene, const ResourceHandle& timeBar,
                 VarArray& params, int repeat)
{
    g_started.push_back({controller.Ptr(), scene.Ptr(), timeBar.IsValid() ? timeBar->m_pszName : "", LogText(params),
                         repeat});
}

class ResourceMessageTest : public SceneObjectTest
{
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        g_started.clear();
        // Installed after the base SetUp and restored in TearDown, so no other test is left with
        // RecordStart as its starter.
        m_pPrevious = ControlledObject::InstallTimeBarStarter(RecordStart);
    }
    void TearDown() override
    {
        ControlledObject::InstallTimeBarStarter(m_pPrevious);
        SceneObjectTest::TearDown();
    }
    VarResource* Named(const char* name)
    {
        VarResource* r = new VarResource;
        r->m_hResource = m_resources.Add(name);
        return r;
    }
    static std::string Ask(ControlledObject* o, u32 id, Var* param)
    {
        Var* result = nullptr;
        o->MessageSend(Handle<ControlledObject>(), id, param, result, false);
        VarPtr answer(result);
        // Returns an empty string when the message leaves result null, so tests can tell "no
        // reply" apart from any answer.
        return answer ? LogText(*answer) : "";
    }

    TestResources m_resources;
    ControlledObject::TimeBarStarter m_pPrevious = nullptr;
};
}

TEST_F(ResourceMessageTest, TimeBarsStartOnTheObjectsScene)
{
    TestScene* scene = MakeScene();
    Box* box = MakeBox();
    box->AddToScene(Handle<SceneBase>(scene), 0);
    // This form carries only a resource and a repeat count of 3; the started time bar still gets a
    // parameter array, recorded empty.
    Ask(box, 0x10015, MakeArray({Named("door.tmb"), new VarInt(3)}));
    // The third element is passed through as the parameters, logged below with its two values, and
    // the repeat count is 0.
    Ask(box, 0x1002D,
        MakeArray({Named("lift.tmb"), new VarInt(0), MakeArray({new VarInt(1), new VarFloat(2.0f)})}));
    ASSERT_EQ(g_started.size(), 2u);
    EXPECT_EQ(g_started[0].scene, scene);
    EXPECT_EQ(g_started[0].timeBar, "door.tmb");
    EXPECT_EQ(g_started[0].params, "Var Array (0 )");
    EXPECT_EQ(g_started[0].repeat, 3);
    EXPECT_NE(g_started[0].controller, nullptr);
    EXPECT_EQ(g_started[1].timeBar, "lift.tmb");
    EXPECT_EQ(g_started[1].params, "Var Array (2 Var Int 1, Var Float 2.000)");
    EXPECT_EQ(g_started[1].repeat, 0);
    // The object itself carries no time bar.
    EXPECT_EQ(box->NumControllers(), 0);
}

TEST_F(ResourceMessageTest, WithoutASceneNothingStarts)
{
    Box* loose = MakeBox();
    // The box is never added to a scene, so the message has no scene to start the time bar on and
    // RecordStart is not called.
    Ask(loose, 0x10015, MakeArray({Named("door.tmb"), new VarInt(1)}));
    EXPECT_TRUE(g_started.empty());
}

TEST_F(ResourceMessageTest, ResourceComparison)
{
    Box* box = MakeBox();
    EXPECT_EQ(Ask(box, 0x1002A, MakeArray({Named("a.tmb"), Named("a.tmb")})), "Var Bool true");
    EXPECT_EQ(Ask(box, 0x1002A, MakeArray({Named("a.tmb"), Named("b.tmb")})), "Var Bool false");
    // Two resources that have no handle compare equal.
    EXPECT_EQ(Ask(box, 0x1002A, MakeArray({new VarResource, new VarResource})), "Var Bool true");
}
