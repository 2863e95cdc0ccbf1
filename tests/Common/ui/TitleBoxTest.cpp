// The title box: its line breaking, its opening, closing and re-titling, and what it draws; drawn
// as the screen items draw, through a renderer on a recording back end.
#include <gtest/gtest.h>

#include "Common/anim/Anim_Track.h"
#include "Common/render/FaceListSupport.h"
#include "Common/ui/MenuItem.h"
#include "Common/ui/MenuRingItem.h"
#include "Common/ui/MenuTitleBox.h"
#include "Common/ui/ScreenItem.h"
#include "tests/Common/ui/UITestSupport.h"

namespace
{
using TitleBox = uitest::ScreenTest;

// Characters of the text, a space wherever the pattern has one.
std::u16string Words(const std::string& pattern)
{
    return std::u16string(pattern.begin(), pattern.end());
}

struct Broken
{
    int start, end;
    bool operator==(const Broken&) const = default;
};

std::vector<Broken> Break(const std::u16string& text, int count, int start = 0)
{
    TextLines lines;
    lines.m_pText = reinterpret_cast<const u16*>(text.data());
    lines.MoveToNextLine(count, start);
    std::vector<Broken> out;
    for (int i = 0; i < lines.m_nLines; ++i)
        out.push_back({lines.m_paLines[i].m_iStart, lines.m_paLines[i].m_iEnd});
    return out;
}

std::u16string Repeat(const std::string& word, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += word;
    return Words(all);
}

Handle<MenuTitleBox> OpenBox(const std::u16string& text)
{
    Handle<MenuTitleBox> box(MenuTitleBox::CreateObject());
    box->m_vPos = Vector3(320.0f, 100.0f, 0.0f);
    box->SetTitle(reinterpret_cast<const u16*>(text.data()), 0, int(text.size()), Vector2(300.0f, 90.0f), true, false);
    box->Show(true);
    box->Animate(1.0f);
    return box;
}
}

// On a 640-pixel view a line holds 76 characters of 8 pixels. Lines end after their last space
// within the width; a word longer than a line is cut at the width; the line count is fixed by the
// length first, so what breaking pushes past the last line is not shown.
TEST_F(TitleBox, LinesBreakAfterSpacesAndAWordWithoutOneIsCutAtTheWidth)
{
    const std::u16string words = Repeat("word ", 20); // 100 characters
    EXPECT_EQ(Break(words, 100), (std::vector<Broken>{{0, 75}, {75, 100}}));
    const std::u16string word = Repeat("x", 100);
    EXPECT_EQ(Break(word, 100), (std::vector<Broken>{{0, 76}, {76, 100}}));
    EXPECT_EQ(Break(word, 76), (std::vector<Broken>{{0, 76}}));
    EXPECT_EQ(Break(word, 77), (std::vector<Broken>{{0, 76}, {76, 77}}));
    EXPECT_EQ(Break(word, 0), (std::vector<Broken>{{0, 0}}));
    // A space only at the line's start: the line ends after it.
    const std::u16string spaced = Words(" ") + Repeat("y", 99);
    EXPECT_EQ(Break(spaced, 100), (std::vector<Broken>{{0, 1}, {1, 77}}));
    // Breaking pushes text past the second line: not shown.
    const std::u16string pushed = Repeat("y", 70) + Words(" ") + Repeat("z", 81);
    EXPECT_EQ(Break(pushed, 152), (std::vector<Broken>{{0, 71}, {71, 147}}));
    EXPECT_EQ(Break(words, 10, 90), (std::vector<Broken>{{90, 100}}));
}

// Sized to a 10-character title: half-size (48, 27); each transition takes 1/8 second and eases
// the corners out from, or in to, the box's centre.
TEST_F(TitleBox, TheBoxOpensClosesAndRetitlesInEighthsOfASecond)
{
    const std::u16string title = u"0123456789";
    Handle<MenuTitleBox> box = OpenBox(title);
    EXPECT_EQ(box->m_nState, MenuTitleBox::kOpen);
    EXPECT_EQ(box->m_avCorners[0].x, 320.0f - 48.0f);
    EXPECT_EQ(box->m_avCorners[3].y, 100.0f + 27.0f);

    box->Show(true); // an open box opens again from nothing
    box->Animate(0.0f);
    EXPECT_EQ(box->m_nState, MenuTitleBox::kOpening);
    EXPECT_EQ(box->m_avCorners[3].x, 320.0f);
    box->Animate(1.0f / 16);
    EXPECT_NEAR(box->m_avCorners[3].x, 320.0f + 48.0f * EaseTime(0.5f, 0.15f, 0.8f), 1e-3f);

    box->SetTitle(reinterpret_cast<const u16*>(title.data()), 0, 4, Vector2(0, 0), false, true);
    EXPECT_EQ(box->m_nState, MenuTitleBox::kRetitling);
    box->Animate(1.0f / 16);
    EXPECT_NEAR(box->m_avCorners[3].x, 320.0f + 48.0f * EaseTime(0.5f, 0.85f, 0.5f), 1e-3f);
    box->Animate(1.0f / 16); // collapsed: the frame is drawn at full size, then it grows again
    EXPECT_EQ(box->m_nState, MenuTitleBox::kOpening);
    EXPECT_EQ(box->m_avCorners[3].x, 320.0f + 48.0f);
    box->Animate(0.0f);
    EXPECT_EQ(box->m_avCorners[3].x, 320.0f);
    EXPECT_EQ(box->m_Lines.m_nLines, 1);
    EXPECT_EQ(box->m_Lines.m_paLines[0].m_iEnd, 4);

    Handle<MenuTitleBox> hidden(MenuTitleBox::CreateObject());
    hidden->Hide(); // closing over nothing, then hidden
    hidden->Animate(0.1f);
    EXPECT_EQ(hidden->m_nState, MenuTitleBox::kClosing);
    hidden->Animate(0.1f);
    EXPECT_EQ(hidden->m_nState, MenuTitleBox::kHidden);
}

// Drawn among the screen items: the window (two triangles) and the frame (eight), faded while
// the box opens; the text only once it is open, one line every 17 pixels. A hidden box draws
// nothing.
TEST_F(TitleBox, TheWindowAndFrameFadeInAndTheTextShowsWhenOpen)
{
    const std::u16string title = Repeat("x", 80);
    Handle<MenuTitleBox> box = OpenBox(title);
    ScreenItems::AddItem(Handle<ScreenItem>(box));
    box->Show(true);
    box->Animate(1.0f / 16); // half open
    ScreenItems::Render();
    DrawnPrimitives::Tally drawn = m_Drawn.Collect();
    ASSERT_EQ(drawn.Tris(), 10);
    const f32 a = 0.5f;
    EXPECT_EQ(drawn.tris[0].colour, FaceListSupport::PackColour(Vector4(0.998f, 0.998f, 0.998f, 0.25f * a)));
    EXPECT_EQ(drawn.tris[6].colour, FaceListSupport::PackColour(Vector4(0.5f, 0.5f, 0.5f, a)));
    EXPECT_TRUE(Texts().empty());

    box->Animate(1.0f);
    ScreenItems::Render();
    drawn = m_Drawn.Collect();
    EXPECT_EQ(drawn.tris[6].colour, FaceListSupport::PackColour(Vector4(0.5f, 0.5f, 0.5f, 0.998f)));
    EXPECT_EQ(Texts(), (std::vector<std::string>{std::string(76, 'x'), std::string(4, 'x')}));

    box->Hide();
    box->Animate(1.0f);
    ScreenItems::Render();
    EXPECT_EQ(m_Drawn.Collect().Tris(), 0);
    ScreenItems::RemoveAll();
}

// The title names the selected entry or nothing: an entry whose definition has no name in the
// entry-name table (a table cut short) closes the box rather than leaving the last entry's name
// over it, and the box opened again (as a list page closing opens it) names nothing. The box
// settles on a named entry once it names it, and on one without a name once it has rested 1/8
// second without a name since it was given the entry.
TEST_F(TitleBox, AnEntryWithoutANameLeavesTheBoxNamingNothing)
{
    uitest::FillTable(MenuItem::m_TextBlock, {u"Named"});
    Handle<MenuTitleBox> box(MenuTitleBox::CreateObject());
    Handle<MenuRingItem> named(MenuRingItem::CreateObject()), nameless(MenuRingItem::CreateObject()),
        other(MenuRingItem::CreateObject());
    named->m_iItemInfo = 0;
    nameless->m_iItemInfo = other->m_iItemInfo = 1;
    box->Update(named, false);
    EXPECT_FALSE(box->SettledOn(*named));
    box->Animate(1.0f);
    EXPECT_EQ(box->m_nState, MenuTitleBox::kOpen);
    EXPECT_TRUE(box->SettledOn(*named));
    box->Update(nameless, false);
    EXPECT_EQ(box->m_nState, MenuTitleBox::kClosing);
    box->Animate(0.1f); // 0.8 of the close
    EXPECT_FALSE(box->SettledOn(*nameless));
    box->Animate(0.03f);
    EXPECT_EQ(box->m_nState, MenuTitleBox::kHidden);
    EXPECT_TRUE(box->SettledOn(*nameless));
    EXPECT_FALSE(box->SettledOn(*other)); // not the entry it was given
    // Opened again without a new entry: no name, and settled once open.
    box->Show(true);
    box->Animate(0.1f);
    EXPECT_FALSE(box->SettledOn(*nameless));
    box->Animate(0.1f);
    EXPECT_EQ(box->m_nState, MenuTitleBox::kOpen);
    EXPECT_EQ(box->m_Lines.m_nLines, 0);
    EXPECT_TRUE(box->SettledOn(*nameless));
    box->Update(nameless, false); // given again while open: closes, and waits as long
    box->Animate(0.1f);
    EXPECT_FALSE(box->SettledOn(*nameless));
    box->Animate(0.1f);
    EXPECT_TRUE(box->SettledOn(*nameless));
    box->Update(other, false); // from one entry without a name to another: the same wait
    EXPECT_EQ(box->m_nState, MenuTitleBox::kHidden);
    box->Animate(0.1f);
    EXPECT_FALSE(box->SettledOn(*other));
    box->Animate(0.03f);
    EXPECT_TRUE(box->SettledOn(*other));
    box->Update(named, false);
    EXPECT_EQ(box->m_nState, MenuTitleBox::kOpening);
    EXPECT_FALSE(box->SettledOn(*named));
    box->Destroy();
    MenuItem::CleanupText();
}
