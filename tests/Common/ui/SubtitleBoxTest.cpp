// The subtitle box on a 640 x 480 view: laid out for its lines, and stepped through a scene's
// subtitle chunks by the step installed for the "Text Advance" events.

#include <gtest/gtest.h>

#include <string>

#include "Common/scene/Subtitles.h"
#include "Common/ui/SubtitleBox.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/ui/UITestSupport.h"

namespace
{
class SubtitleBoxTest : public uitest::ScreenTest
{
protected:
    void SetUp() override
    {
        uitest::ScreenTest::SetUp();
        SubtitleBox::Init();
        SpeechWrapper::m_iGroupID = SpeechWrapper::kNoGroup;
        SpeechWrapper::m_iChunkId = 0;
    }
    void TearDown() override
    {
        SubtitleBox::Shutdown();
        SpeechWrapper::m_iGroupID = SpeechWrapper::kNoGroup;
        SpeechWrapper::m_iChunkId = 0;
        uitest::ScreenTest::TearDown();
    }
    SubtitleBox& Box() { return *GpSubtitleBox; }
};
}

// The box spans the view's width, 18 pixels a line and 12 more, resting on the bottom; its text
// starts 10 pixels in and 16 down.
TEST_F(SubtitleBoxTest, TheBoxFitsItsLinesOnTheBottomOfTheView)
{
    const std::u16string text(200, u'x'); // 76 characters a line
    Box().m_Lines.m_pText = reinterpret_cast<const u16*>(text.data());
    const struct
    {
        int count, lines, h;
    } cases[] = {{20, 1, 15}, {200, 3, 33}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        Box().m_Lines.MoveToNextLine(c.count, 0);
        ASSERT_EQ(Box().m_Lines.m_nLines, c.lines);
        Box().ResizeBox();
        const SubtitleBox& box = Box();
        EXPECT_EQ(box.m_vPos.x, 320.0f);
        EXPECT_EQ(box.m_vPos.y, f32(480 - c.h));
        EXPECT_EQ(box.m_vPos.z, 0.1f);
        EXPECT_EQ(box.m_avTarget[0].x, -320.0f);
        EXPECT_EQ(box.m_avTarget[0].y, f32(-c.h));
        EXPECT_EQ(box.m_avTarget[3].x, 320.0f);
        EXPECT_EQ(box.m_avTarget[3].y, f32(c.h));
        EXPECT_EQ(box.m_vTextPos.x, 10.0f);
        EXPECT_EQ(box.m_vTextPos.y, f32(480 - 2 * c.h + 16));
    }
}

// Each step lays out the next chunk of the current group (the step installed by Init, as the
// scene's events call it); a step past the last chunk, or in a scene without groups, is reported
// and changes nothing; without a current group nothing happens; Shutdown takes the step back.
TEST_F(SubtitleBoxTest, EachTextAdvanceShowsTheNextChunk)
{
    DialogRecorder dialogs;
    ASSERT_EQ(Subtitles::sm_pfnMoveToNextSubtitle, &SpeechWrapper::MoveToNextSubtitle);
    const std::u16string text = u"Hold fast. The tide turns.";
    Box().m_Lines.m_pText = reinterpret_cast<const u16*>(text.data());
    Handle<Scene> scene = Scene::Create();
    Subtitles& subtitles = *CurSubtitles(scene);

    Subtitles::sm_pfnMoveToNextSubtitle(scene);
    EXPECT_EQ(Box().m_Lines.m_nLines, 0); // no current group

    SpeechWrapper::m_iGroupID = 0;
    Subtitles::sm_pfnMoveToNextSubtitle(scene);
    EXPECT_TRUE(dialogs.Saw("m_pSubtitleGroup"));

    subtitles.m_pSubtitleGroup = new SubtitleGroup[1];
    subtitles.m_nGroups = 1;
    subtitles.m_pSubtitleGroup[0].m_pEnds = new u16[2]{11, 26};
    subtitles.m_pSubtitleGroup[0].m_nChunks = 2;
    const struct
    {
        int start, end;
    } chunks[] = {{0, 11}, {11, 26}};
    for (const auto& c : chunks)
    {
        Subtitles::sm_pfnMoveToNextSubtitle(scene);
        ASSERT_EQ(Box().m_Lines.m_nLines, 1);
        EXPECT_EQ(Box().m_Lines.m_paLines[0].m_iStart, c.start);
        EXPECT_EQ(Box().m_Lines.m_paLines[0].m_iEnd, c.end);
        EXPECT_EQ(Box().m_vPos.y, 465.0f);
    }
    DialogRecorder::Texts().clear();
    Subtitles::sm_pfnMoveToNextSubtitle(scene);
    EXPECT_TRUE(dialogs.Saw("m_iChunkId < SG.NumChunks()"));
    EXPECT_EQ(SpeechWrapper::m_iChunkId, 2);
    EXPECT_EQ(Box().m_Lines.m_paLines[0].m_iStart, 11);
    Box().m_Lines.Free();
    scene->Destroy();

    SubtitleBox::Shutdown();
    EXPECT_EQ(Subtitles::sm_pfnMoveToNextSubtitle, nullptr);
    EXPECT_TRUE(GpSubtitleBox.IsNull());
}
