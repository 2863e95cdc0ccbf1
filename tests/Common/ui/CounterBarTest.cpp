// The counter bar drawn as the screen items draw it, on a 640 x 480 view: its band, frame,
// window and label.

#include <gtest/gtest.h>

#include <algorithm>

#include "Common/ui/CounterBar.h"
#include "tests/Common/ui/UITestSupport.h"

namespace
{
class CounterBarTest : public uitest::ScreenTest
{
protected:
    void SetUp() override
    {
        uitest::ScreenTest::SetUp();
        uitest::FillTable(CounterBar::m_TextBlock, {u"Loading", u"Saving"});
        m_hBar.SetHandle(CounterBar::CreateObject());
        m_hBar->m_vPos = Vector3(100.0f, 200.0f, 0.5f);
        m_hBar->m_fWidth = 200.0f;
        m_hBar->m_fHeight = 20.0f;
        m_hBar->m_iLabel = 1;
        m_hBar->m_vColour = Vector3(0.2f, 0.6f, 0.2f);
    }
    void TearDown() override
    {
        CounterBar::CleanupText();
        m_hBar->Destroy();
        uitest::ScreenTest::TearDown();
    }
    // Draws the screen items with the bar among them.
    DrawnPrimitives::Tally Draw()
    {
        m_hBar->Show();
        ScreenItems::Render();
        m_hBar->Hide();
        return m_Drawn.Collect();
    }

    Handle<CounterBar> m_hBar;
};
}

// The band's four triangles run from the bar's left end to the value; then the frame's eight
// triangles, 1.8 pixels out and 2.2 wide, and the window's two; the label 10 pixels under the
// frame at its outer left edge. An empty bar's band collapses onto its left end; a value past the
// width runs past the frame.
TEST_F(CounterBarTest, TheBandRunsToTheValueInsideTheFrameWithTheLabelUnder)
{
    const struct
    {
        int value;
        f32 fillX;
    } cases[] = {{120, 220.0f}, {0, 100.0f}, {250, 350.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        m_hBar->m_iValue = c.value;
        const DrawnPrimitives::Tally drawn = Draw();
        ASSERT_EQ(drawn.Tris(), 4 + 8 + 2);
        f32 minX = 1e9f, maxX = -1e9f;
        for (int v = 0; v < 12; ++v)
        {
            minX = std::min(minX, drawn.tris[size_t(v)].pos.x);
            maxX = std::max(maxX, drawn.tris[size_t(v)].pos.x);
        }
        EXPECT_NEAR(minX, 100.0f, 1e-3f);
        EXPECT_NEAR(maxX, c.fillX, 1e-3f);
        f32 frameMin = 1e9f, frameMax = -1e9f, frameTop = 1e9f, frameBottom = -1e9f;
        for (size_t v = 12; v < 36; ++v)
        {
            frameMin = std::min(frameMin, drawn.tris[v].pos.x);
            frameMax = std::max(frameMax, drawn.tris[v].pos.x);
            frameTop = std::min(frameTop, drawn.tris[v].pos.y);
            frameBottom = std::max(frameBottom, drawn.tris[v].pos.y);
        }
        EXPECT_NEAR(frameMin, 96.0f, 1e-3f);
        EXPECT_NEAR(frameMax, 304.0f, 1e-3f);
        EXPECT_NEAR(frameBottom - frameTop, 28.0f, 1e-3f);
        ASSERT_EQ(m_BackEnd.m_aPrinted.size(), 1u);
        EXPECT_EQ(m_BackEnd.m_aPrinted[0].text, "Saving");
        EXPECT_EQ(m_BackEnd.m_aPrinted[0].x, 96);
        EXPECT_EQ(m_BackEnd.m_aPrinted[0].y, 479 - 224); // the raster counts from the bottom
        m_BackEnd.m_aPrinted.clear();
    }
}
