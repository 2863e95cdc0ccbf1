#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/Common/resource/TimeBarTestSupport.h"
#include "tools/sampledata/SampleTimeBar.h"

// The time bar of the sample data set, written by the system when the build made the data set,
// loaded from its pack and played to its end.
TEST_F(TimeBarTest, TheSampleTimeBarLoadsFromTheSamplePackAndPlaysToItsEnd)
{
    const char* binary = std::getenv("VEK_BINARY_DIR");
    ASSERT_NE(binary, nullptr);
    for (const char* file : {"Resources/GameCube.cfg", "Resources/Sample.pak"})
    {
        std::ifstream in(std::filesystem::path(binary) / "data" / file, std::ios::binary);
        disc.File(file, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    ASSERT_TRUE(disc.Insert());
    G_ResourceDirectory.AddResourceFilesFromConfig("\\Resources\\GameCube.cfg");
    Subject* hero = m_pStage->Place("hero", SampleTimeBar::kObjectGuid, &kTestActorClass);
    const u32 before = MemoryInUse();

    // As the generic object message starts a bar: a new player, the scene, no parameters, one pass.
    Handle<BaseController> player = BaseController::Create(CLASS_TIME_BAR_CONTROLLER);
    VarArray noParams;
    TimeBarController::Start(player, m_pStage->Scene(), ResourceHandle(m_pTree->Add(SampleTimeBar::kName)), noParams, 1);
    ASSERT_EQ(player->GetOwner().Ptr(), m_pStage->Scene().Ptr());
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
