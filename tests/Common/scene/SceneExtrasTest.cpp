/*
 * Checks that a new scene fills its plug-in slots, that every Scene dispatch reaches the plug-ins
 * in slot order and skips empty slots, and that a level's plug-in records read back to exactly the
 * bytes written, along with subtitle chunk lengths and freeing and the water set's frame reset.
 * RecordingExtra takes the place of each filled slot's plug-in and writes to the fixture's shared
 * log, which InSlotOrder builds the expected calls for. Each fixture test ends with the scene
 * destroyed and no dialog raised.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/scene/GlobalVariableManager.h"
#include "Common/scene/LegacySceneExtras.h"
#include "Common/scene/LightMapPageArray.h"
#include "Common/scene/Scene.h"
#include "Common/scene/Subtitles.h"
#include "Common/scene/VolumeBoxData.h"
#include "Common/scene/VolumeBoxMorph.h"
#include "Common/scene/WaterSet.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/scene/GeometryRecordSupport.h"

namespace
{
const u16 kExtrasVersions[] = {182, 0};

// A plug-in that notes every call it gets, with its slot, in a shared log.
class RecordingExtra : public SceneExtra
{
public:
    // The log is held by reference, so it must outlive the plug-in; the fixture destroys the scene
    // in TearDown while m_log is still alive.
    RecordingExtra(Handle<Scene> hScene, int slot, std::vector<std::string>& log)
        : SceneExtra(hScene), m_nSlot(slot), m_rLog(log)
    {
    }
    // Logging from the destructor is how the visits of DestroyExtras are seen.
    ~RecordingExtra() override { Note("delete"); }
    void Serialize(Archive&) override { Note("serialize"); }
    void Fixup(bool loading) override { Note(loading ? "fixup-load" : "fixup-save"); }
    // std::to_string prints six decimals, so a step of 0.25 logs as "animate 0.250000 3" for slot
    // 3, matching the table row.
    void Animate(float dt) override { Note("animate " + std::to_string(dt)); }
    void PreRender() override { Note("prerender"); }
    void Render() override { Note("render"); }

private:
    void Note(const std::string& what) { m_rLog.push_back(what + " " + std::to_string(m_nSlot)); }
    int m_nSlot;
    std::vector<std::string>& m_rLog;
};

class SceneExtras : public testing::Test
{
protected:
    void TearDown() override
    {
        // Destroying first lets any dialog raised while tearing down the scene and its plug-ins
        // fail the check below.
        m_hScene->Destroy();
        // The streamed message is only built when the check fails, so front() is never taken from
        // an empty list.
        EXPECT_TRUE(m_dialogs.Quiet()) << m_dialogs.Texts().front();
    }
    // Puts a recording plug-in into every slot that has one.
    void RecordEverySlot()
    {
        for (int slot = 0; slot < int(Scene::kPluginSlots); ++slot)
        {
            SceneExtra*& entry = m_hScene->m_pExtras[slot];
            if (!entry)
                continue;
            // The original plug-in is deleted before its slot is refilled, so each slot still owns
            // one object; empty slots stay empty so skipping can be seen.
            delete entry;
            entry = new RecordingExtra(m_hScene, slot, m_log);
        }
    }
    // The calls logged as "what slot" for each slot that has a plug-in, in slot order.
    static std::vector<std::string> InSlotOrder(const std::string& what)
    {
        std::vector<std::string> calls;
        // Slots 5 and 8 are left out because a new scene leaves them empty.
        for (int slot : {0, 1, 2, 3, 4, 6, 7, 9})
            calls.push_back(what + " " + std::to_string(slot));
        return calls;
    }

    DialogRecorder m_dialogs;
    std::vector<std::string> m_log;
    Handle<Scene> m_hScene = Scene::Create();
};
}

TEST_F(SceneExtras, EverySlotHoldsItsPlugInAndSlotsFiveAndEightStayEmpty)
{
    SceneExtra** table = m_hScene->m_pExtras;
    ASSERT_NE(table, nullptr);
    EXPECT_NE(dynamic_cast<VolumeBoxData*>(table[0]), nullptr);
    EXPECT_NE(dynamic_cast<GlobalVariableManager*>(table[1]), nullptr);
    EXPECT_NE(dynamic_cast<LEGACYScriptManager*>(table[2]), nullptr);
    EXPECT_NE(dynamic_cast<LEGACYInteractionManager*>(table[3]), nullptr);
    EXPECT_EQ(CurVBoxMorphs(m_hScene), table[4]);
    EXPECT_EQ(table[5], nullptr);
    EXPECT_EQ(GetCurWaterSet(m_hScene), table[6]);
    EXPECT_EQ(CurSubtitles(m_hScene), table[7]);
    EXPECT_EQ(table[8], nullptr);
    EXPECT_NE(dynamic_cast<LightMapPageArray*>(table[9]), nullptr);
    for (u32 slot = 0; slot < Scene::kPluginSlots; ++slot)
    {
        if (table[slot])
        {
            // Each plug-in must report the scene it was created for.
            EXPECT_EQ(table[slot]->GetScene().Ptr(), m_hScene.Ptr()) << slot;
        }
    }
}

TEST_F(SceneExtras, EachDispatchVisitsTheSlotsInOrderAndSkipsEmptyOnes)
{
    RecordEverySlot();
    Scene& scene = *m_hScene;
    const struct
    {
        const char* what;
        std::function<void()> dispatch;
    } table[] = {
        {"serialize", [&] { WriteArchive(0, kLevelMagic, kExtrasVersions, [&](Archive& ar) { scene.SerializeExtras(ar); }); }},
        {"fixup-load", [&] { scene.FixupExtras(true); }},
        {"fixup-save", [&] { scene.FixupExtras(false); }},
        // Every plug-in gets the same step; whether it is the frame's first is not passed on.
        {"animate 0.250000", [&] { scene.AnimateExtras(0.25f, true); }},
        {"prerender", [&] { scene.PreRenderExtras(); }},
        {"render", [&] { scene.RenderExtras(); }},
        {"delete", [&] { scene.DestroyExtras(); }},
    };
    for (const auto& row : table)
    {
        m_log.clear();
        row.dispatch();
        EXPECT_EQ(m_log, InSlotOrder(row.what)) << row.what;
    }
    // DestroyExtras frees the table itself as well as the plug-ins.
    EXPECT_EQ(scene.m_pExtras, nullptr);
    // Without a table every dispatch, and destroying again, does nothing.
    m_log.clear();
    scene.DestroyExtras();
    scene.AnimateExtras(0.25f, false);
    scene.RenderExtras();
    EXPECT_TRUE(m_log.empty());
}

TEST_F(SceneExtras, ALevelsPlugInRecordsAreReadBackExactly)
{
    const Bytes level = WriteArchive(0, kLevelMagic, kExtrasVersions, [&](Archive& ar) {
        m_hScene->SerializeExtras(ar);
        // The tag written after the extras comes back unchanged only if reading consumed exactly
        // what writing produced.
        u32 dwNext = kNextTag;
        ar.Serialize(dwNext);
    });
    ASSERT_FALSE(level.empty());
    Handle<Scene> hRead = Scene::Create();
    u32 dwNext = 0;
    EXPECT_TRUE(ReadArchive(level, kLevelMagic, kExtrasVersions, [&](Archive& ar) {
        hRead->SerializeExtras(ar);
        ar.Serialize(dwNext);
    }));
    EXPECT_EQ(dwNext, kNextTag);
    // The fixture only destroys m_hScene, so this second scene is destroyed here.
    hRead->Destroy();
}

TEST(Subtitles, AChunksLengthRunsFromThePreviousChunksEnd)
{
    SubtitleGroup group;
    // Each length is the end minus the previous end, and chunk 0 starts at 0: 12, 30-12=18,
    // 31-30=1; chunk 3 lies past m_nChunks and gives 0.
    group.m_pEnds = new u16[3]{12, 30, 31};
    group.m_nChunks = 3;
    const struct
    {
        u8 chunk;
        u16 length;
    } table[] = {{0, 12}, {1, 18}, {2, 1}, {3, 0}};
    for (const auto& row : table)
        EXPECT_EQ(group.ChunkLength(row.chunk), row.length) << int(row.chunk);
}

// A scene's subtitle text and groups, with their chunk ends, go with the scene (the leak check
// of the sanitizer build sees any left behind).
TEST_F(SceneExtras, TheSubtitlesAreFreedWithTheScene)
{
    Subtitles* subtitles = CurSubtitles(m_hScene);
    ASSERT_NE(subtitles, nullptr);
    EXPECT_EQ(subtitles->m_pSubtitleGroup, nullptr);
    // These buffers are handed to the Subtitles plug-in and must be freed when TearDown destroys
    // the scene; group 0 keeps no chunk ends.
    subtitles->m_pText = new char[8]{"Ahoy!"};
    subtitles->m_pSubtitleGroup = new SubtitleGroup[2];
    subtitles->m_nGroups = 2;
    subtitles->m_pSubtitleGroup[1].m_pEnds = new u16[2]{3, 5};
    subtitles->m_pSubtitleGroup[1].m_nChunks = 2;
}

TEST(WaterSet, DrawingAFrameEmptiesItsQueue)
{
    // A null scene handle shows Render needs no scene to reset its queue.
    WaterSet water{Handle<Scene>()};
    water.m_nDeferred = 2;
    water.m_nActive = 3;
    water.Render();
    EXPECT_EQ(water.m_nDeferred, 0);
    EXPECT_EQ(water.m_pUnlitList, nullptr);
    EXPECT_EQ(water.m_pLitList, nullptr);
    EXPECT_EQ(water.m_nActive, 3); // the active controllers stay counted
}
