/*
 * Tests how FaceListFunctions picks a face-list routine from the render state, counts the picks,
 * logs them when terminated, and falls back when no routine is chosen. The fixture builds on the
 * face-list harness, captures log lines and calls Init, so every test starts with zeroed counters.
 * In model mode every state maps to the one model routine. In screen mode the state is reduced to
 * a slot, some slots hold no routine, and Render then draws through a general routine.
 */
#include "Common/base/GeneralLog.h"
#include "tests/Common/render/FaceListTestSupport.h"
#include "tests/support/LogRecorder.h"

namespace
{
struct FaceListFunctionsTest : FaceListTest
{
    LogRecorder* log = nullptr;

    void SetUp() override
    {
        FaceListTest::SetUp();
        log = LogRecorder::Install();
        // Init zeroes the use counters, as InitClearsTheCountersAndKeepsTheChoice checks.
        FaceListFunctions::Init();
    }
    void TearDown() override
    {
        FileIO::Cleanup();
        FaceListTest::TearDown();
    }
    void SelectFor(u32 rs)
    {
        Transformer::renderState = rs;
        FaceListFunctions::Select();
    }
};

TEST_F(FaceListFunctionsTest, ModelModeChoosesTheModelRoutineAndCountsNothing)
{
    for (u32 rs : {0x0u, 0x23u, 0x3FFu})
    {
        SelectFor(rs);
        // No slot is counted in model mode, so Terminate logs only the heading.
        EXPECT_EQ(FaceListFunctions::sm_pCurrentFn, &RenderFaceListModel);
    }
    FaceListFunctions::Terminate();
    EXPECT_EQ(log->Lines(), (std::vector<std::string>{"FaceListFn use (fn/count): "}));
}

TEST_F(FaceListFunctionsTest, ScreenModeSlotsFollowTheFiveSelectorBits)
{
    RendererSupport::bScreenMode = true;
    const struct
    {
        u32 rs;
        int slot;
        FaceListFn fn;
    } cases[] = {
        {0x000, 0, &RenderSelect<1, 0>::Fn},    {0x612, 17, &RenderSelect<1, 514>::Fn},
        {0x224, 7, &RenderSelect<1, 548>::Fn},  {0x027, 30, &RenderSelect<1, 39>::Fn},
        {0x020, 4, nullptr},                    {0x023, 28, nullptr},
        {0x0D9, 8, &RenderSelect<1, 1>::Fn},    {0x227, 31, &RenderSelect<1, 551>::Fn},
    };
    // Each state must reduce to its slot and select that slot's routine, which is null for an
    // empty slot.
    for (const auto& c : cases)
    {
        SelectFor(c.rs);
        EXPECT_EQ(FaceListFunctions::Slot(c.rs), c.slot) << std::hex << c.rs;
        EXPECT_EQ(FaceListFunctions::sm_pCurrentFn, c.fn) << std::hex << c.rs;
    }
    for (int slot = 0; slot < FaceListFunctions::kSlots; ++slot)
        EXPECT_EQ(FaceListFunctions::sm_aFaceListFns[slot] == nullptr, (slot & 4) && !(slot & 2)) << slot;
    EXPECT_EQ(FaceListFunctions::sm_pVerboseFn, (&RenderSelect<0, 0>::Fn));
}

TEST_F(FaceListFunctionsTest, TerminateLogsTheFilledSlotsThatWereChosen)
{
    RendererSupport::bScreenMode = true;
    for (int i = 0; i < 12; ++i)
        SelectFor(0x000);
    for (int i = 0; i < 40; ++i)
        SelectFor(0x204);
    // Slot 4's counter goes up even though the slot holds no routine, but Terminate lists only
    // filled slots; state 0x204 lands in slot 3, as the expected line shows.
    SelectFor(0x020); // an empty slot: counted, never logged
    EXPECT_EQ(FaceListFunctions::sm_anFaceListFnUse[4], 1u);
    FaceListFunctions::Terminate();
    EXPECT_EQ(log->Lines(), (std::vector<std::string>{"FaceListFn use (fn/count): 0/12 3/40 "}));
}

TEST_F(FaceListFunctionsTest, UseCountersGoPastThirtyTwoBits)
{
    RendererSupport::bScreenMode = true;
    // 0xFFFFFFFF + 1 = 0x100000000 shows that slot 2's counter (state 0x4) is wider than 32 bits
    // and is logged in full.
    FaceListFunctions::sm_anFaceListFnUse[2] = 0xFFFFFFFFull;
    SelectFor(0x4);
    EXPECT_EQ(FaceListFunctions::sm_anFaceListFnUse[2], 0x100000000ull);
    FaceListFunctions::Terminate();
    EXPECT_EQ(log->Lines(), (std::vector<std::string>{"FaceListFn use (fn/count): 2/4294967296 "}));
}

TEST_F(FaceListFunctionsTest, InitClearsTheCountersAndKeepsTheChoice)
{
    RendererSupport::bScreenMode = true;
    SelectFor(0x4);
    // Init resets the counters but leaves sm_pCurrentFn as the last Select set it.
    FaceListFunctions::Init();
    EXPECT_EQ(FaceListFunctions::sm_anFaceListFnUse[2], 0u);
    EXPECT_EQ(FaceListFunctions::sm_pCurrentFn, (&RenderSelect<1, 4>::Fn));
}

// Render's fallback is the current mode's routine: the model-space one writes 36-byte records,
// the screen-space one 32-byte records.
TEST_F(FaceListFunctionsTest, RenderWithoutAChoiceUsesTheCurrentModesRoutine)
{
    geometry.faces = {MakeFace()};
    for (bool bScreen : {false, true})
    {
        Reset();
        RendererSupport::bScreenMode = bScreen;
        UseLayers({MaterialLayer(0)});
        // With no routine chosen, Render picks by bScreenMode alone.
        FaceListFunctions::sm_pCurrentFn = nullptr;
        Transformer::renderState = Transformer::RS_VertexColours;
        FaceListFunctions::Render(&geometry, 0, 1);
        EXPECT_EQ(Pending(0), 3);
        EXPECT_EQ(RendererSupport::sm_paRenderPass[0].m_nVertSize, bScreen ? 32 : 36);
        // Only the screen-space routine asks for the projected vertices.
        EXPECT_EQ(geometry.calls[1], bScreen ? "ProjVerts 0" : "LightingData 0");
    }
}

// An empty slot draws through the general member.
TEST_F(FaceListFunctionsTest, AnEmptySlotRendersWithTheGeneralMember)
{
    RendererSupport::bScreenMode = true;
    geometry.faces = {MakeFace()};
    UseLayers({MaterialLayer(0)});
    // RS_LightMap reduces to an empty slot, so sm_pCurrentFn is null.
    SelectFor(Transformer::RS_LightMap);
    ASSERT_EQ(FaceListFunctions::sm_pCurrentFn, nullptr);
    FaceListFunctions::Render(&geometry, 0, 1);
    // The face is not light-mapped (bLightMap is false), yet its three vertices are still written.
    EXPECT_EQ(geometry.calls, (std::vector<std::string>{"FacePtr 0", "ProjVerts 0", "LightMap 0", "LightingData 0"}));
    EXPECT_EQ(Pending(0), 3);
}
}
