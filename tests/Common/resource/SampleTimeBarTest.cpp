#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Common/resource/VarResource.h"
#include "tests/Common/object/SceneTestSupport.h"
#include "tests/Common/resource/TimeBarTestSupport.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleTimeBar.h"

namespace
{
// A scene of the object model that journals the messages it receives.
class JournalScene : public TestScene
{
public:
    bool MessageProc(const VarMessage& msg, Var*& result) override
    {
        Journal().push_back(MessageLine("scene", msg));
        return TestScene::MessageProc(msg, result);
    }
};

// The time-bar tests on a level whose scene is a scene of the object model, with the last step of
// playing a time bar from a message installed as the game installs it.
struct SampleLevel : TimeBarTest
{
    void SetUp() override
    {
        TimeBarTest::SetUp();
        m_pPrevious = ControlledObject::InstallTimeBarStarter(&TimeBarController::Start);
    }
    void TearDown() override
    {
        ControlledObject::InstallTimeBarStarter(m_pPrevious);
        TimeBarTest::TearDown();
    }
    ControlledObject* MakeScene() override { return new JournalScene; }

    ControlledObject::TimeBarStarter m_pPrevious = nullptr;
};
}

// The time bar of the sample data set, written by the system when the build made the data set,
// loaded from its pack, started by the message that starts time bars and played to its end.
TEST_F(SampleLevel, TheSampleTimeBarLoadsFromTheSamplePackAndPlaysToItsEnd)
{
    for (const char* file : {"Resources/GameCube.cfg", "Resources/Sample.pak"})
    {
        std::ifstream in(SampleDataFolder() / file, std::ios::binary);
        disc.File(file, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    ASSERT_TRUE(disc.Insert());
    G_ResourceDirectory.AddResourceFilesFromConfig("\\Resources\\GameCube.cfg");
    Subject* hero = m_pStage->Place("hero", SampleTimeBar::kObjectGuid, &kTestActorClass);
    const u32 before = MemoryInUse();

    // 0x10015 with the bar and one pass, to the scene (a scene is its own scene).
    VarResource* bar = new VarResource;
    bar->m_hResource = ResourceHandle(m_pTree->Add(SampleTimeBar::kName));
    VarArray* args = new VarArray;
    *args->m_apVars.Append() = bar;
    *args->m_apVars.Append() = new VarInt(1);
    m_pStage->Scene()->MessageSend(Handle<ControlledObject>(), 0x10015, args, false);
    Handle<BaseController> player = m_pStage->Scene()->GetController(CLASS_TIME_BAR_CONTROLLER);
    ASSERT_TRUE(player.IsValid());
    EXPECT_GT(MemoryInUse(), before);
    EXPECT_EQ(static_cast<TimeBarController&>(*player).m_ahActors.Count(), 1);

    std::vector<std::string> sent;
    hero->m_answer = [&](const VarMessage& msg, Var*&) {
        const Var* p = msg.m_pParam;
        const VarArray* array = p ? p->As<VarArray>() : nullptr;
        const VarInt* n = array && array->Count() == 2 ? array->Element(1)->As<VarInt>() : p ? p->As<VarInt>() : nullptr;
        char line[48];
        std::snprintf(line, sizeof line, "%.2f %x %d", double(static_cast<TimeBarController&>(*player).Time()),
                      unsigned(msg.m_nID), n ? int(n->m_nInt) : -1);
        sent.push_back(line);
        return false;
    };
    Journal().clear();
    for (int step = 0; step < 20 && player->GetOwner().IsValid(); ++step)
        player->Animate(0.25f);
    EXPECT_EQ(sent, (std::vector<std::string>{"0.50 b0001 1", "1.25 30001 7", "2.25 b0001 2", "2.75 30001 8"}));
    EXPECT_TRUE(player->GetOwner().IsNull());
    EXPECT_EQ(Journal().back(), "scene.Msg 30007");
    EXPECT_EQ(MemoryInUse(), before);
}
