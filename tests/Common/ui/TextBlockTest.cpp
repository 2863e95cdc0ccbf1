// Text tables: the "TEXT" chunk read and written by the table's own Serialize, the tables a
// reader refuses, and how strings are drawn (their characters' low 8 bits) and put into a title
// box.
#include <gtest/gtest.h>

#include "Common/base/DataPaths.h"
#include "Common/base/FileIO.h"
#include "Common/ui/MenuTitleBox.h"
#include "Common/ui/TextBlock.h"
#include "tests/Common/ui/UITestSupport.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/LogRecorder.h"

namespace
{
const u16 kVersions[] = {1, 0};

// A chunk of the body: the counts as given (first copies, then the kept ones), the characters
// and the offsets.
Bytes Table(u32 firstStrings, u32 firstChars, u32 chars, const std::u16string& text, u32 strings,
            const std::vector<u32>& offsets)
{
    ByteWriter body;
    body.U32(firstStrings).U32(firstChars).U32(chars);
    for (char16_t c : text)
        body.U16(u16(c));
    body.U32(strings);
    for (u32 offset : offsets)
        body.U32(offset);
    return ByteWriter().Chunk(TextBlock::kMagic, 1, body.bytes).bytes;
}

bool Read(TextBlock& table, const Bytes& bytes)
{
    MemoryReader reader(bytes);
    if (!reader.Open(Archive::GameFormat, TextBlock::kMagic, kVersions))
        return false;
    const bool read = table.Serialize(*reader);
    return reader->Close() && read;
}

std::u16string String(const TextBlock& table, int i)
{
    return std::u16string(reinterpret_cast<const char16_t*>(table.m_pText) + table.Start(i), table.End(i) - table.Start(i));
}

using TextBlockDraw = uitest::ScreenTest;
}

// Three strings of 2, 6 and 0 characters: end offsets 2, 8 and 8. Written by the table and read
// back, the strings are the same; the first counts of a file are not the ones kept.
TEST(TextBlock, ATableWrittenReadsBackWithItsEndOffsets)
{
    TextBlock written;
    uitest::FillTable(written, {u"Go", u"\u0141onger", u""});
    ASSERT_EQ(written.m_pOffsets[1], 8u);
    const Bytes bytes = WriteArchive(Archive::GameFormat, TextBlock::kMagic, kVersions, [&](Archive& ar) {
        EXPECT_TRUE(written.Serialize(ar));
    });
    EXPECT_EQ(bytes, Table(3, 8, 8, u"Go\u0141onger", 3, {2, 8, 8}));
    TextBlock read;
    ASSERT_TRUE(Read(read, bytes));
    ASSERT_EQ(read.Count(), 3);
    EXPECT_EQ(String(read, 0), u"Go");
    EXPECT_EQ(String(read, 1), u"\u0141onger");
    EXPECT_EQ(read.Start(2), read.End(2));

    TextBlock second;
    ASSERT_TRUE(Read(second, Table(7, 99, 2, u"Hi", 1, {2})));
    EXPECT_EQ(second.Count(), 1);
    EXPECT_EQ(String(second, 0), u"Hi");

    TextBlock empty;
    ASSERT_TRUE(Read(empty, Table(0, 0, 0, u"", 0, {})));
    EXPECT_EQ(empty.m_pText, nullptr);
    EXPECT_EQ(empty.m_pOffsets, nullptr);
    EXPECT_FALSE(empty.Has(0));
}

// A table whose offsets do not fit its characters, or whose counts run past its bytes, is refused
// with the block left as it was.
TEST(TextBlock, ATableWhoseOffsetsOrCountsDoNotHoldIsRefused)
{
    const struct
    {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"offsets decrease", Table(2, 4, 4, u"abcd", 2, {3, 2})},
        {"last offset short of the characters", Table(2, 4, 4, u"abcd", 2, {1, 3})},
        {"last offset past the characters", Table(1, 4, 4, u"abcd", 1, {5})},
        {"more characters than bytes", Table(1, 4, 0x40000000, u"abcd", 1, {4})},
        {"more strings than bytes", Table(1, 4, 4, u"abcd", 0x7FFFFFF0, {4})},
        {"cut short", ByteWriter().Chunk(TextBlock::kMagic, 1, ByteWriter().U32(1).U32(4).U32(4).U16('a').bytes).bytes},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TextBlock table;
        uitest::FillTable(table, {u"kept"});
        DialogRecorder dialogs;
        EXPECT_FALSE(Read(table, c.bytes));
        ASSERT_EQ(table.Count(), 1);
        EXPECT_EQ(String(table, 0), u"kept");
    }
}

// Read from the language folder: a missing table and a damaged one both give false (the damaged
// one is not taken for read because its chunk opened), each named in one line with its reason.
TEST(TextBlock, SerializeTextSaysWhetherTheTableWasRead)
{
    DiscFolder disc;
    disc.File("Text/English/Good.txmi", uitest::Text(Table(1, 2, 2, u"ok", 1, {2})));
    disc.File("Text/English/Bad.txmi", uitest::Text(Table(1, 2, 2, u"ok", 1, {3})));
    disc.File("Text/English/Empty.txmi", "");
    ASSERT_TRUE(disc.Insert());
    LogRecorder* log = LogRecorder::Install();
    MakeAllAssetPaths("");
    DialogRecorder dialogs;
    TextBlock table;
    EXPECT_FALSE(table.SerializeText("\\Missing.txmi", false));
    EXPECT_FALSE(table.SerializeText("\\Bad.txmi", false));
    EXPECT_FALSE(table.SerializeText("\\Empty.txmi", false));
    EXPECT_EQ(table.Count(), 0);
    for (const char* line :
         {"Text table \\Text\\English\\Missing.txmi could not be used: it cannot be opened; its strings are not shown",
          "Text table \\Text\\English\\Bad.txmi could not be used: its end offsets do not fit its characters; its strings "
          "are not shown",
          "Text table \\Text\\English\\Empty.txmi could not be used: it is empty; its strings are not shown"})
        EXPECT_EQ(log->Count(line), 1) << line;
    EXPECT_TRUE(table.SerializeText("\\Good.txmi", false));
    EXPECT_EQ(String(table, 0), u"ok");
    table.CleanupText();
    EXPECT_EQ(table.Count(), 1); // the count stays; nothing is there to draw
    EXPECT_FALSE(table.Has(0));
    FileIO::Cleanup();
}

// Each string is drawn by its characters' low 8 bits at its position; an empty string prints an
// empty text, a string past the table nothing.
TEST_F(TextBlockDraw, NamesAreDrawnByTheLowBytesOfTheirCharacters)
{
    TextBlock table;
    uitest::FillTable(table, {u"Go", u"\u0141onger", u""});
    for (int i : {-1, 0, 1, 2, 3})
        table.RenderName(i, Vector2(10.7f, 20.2f), StdColor::Blue);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Go", "Aonger", ""}));
    RenderDoubleByteText(nullptr, Vector2(0, 0), 0, 3, StdColor::White);
    RenderDoubleByteText(table.m_pText, Vector2(0, 0), 5, 2, StdColor::White);
    EXPECT_EQ(Texts(), (std::vector<std::string>{""}));
    table.RenderName(0, Vector2(10.7f, 20.2f), StdColor::Blue);
    ASSERT_EQ(m_BackEnd.m_aPrinted.size(), 1u);
    EXPECT_EQ(m_BackEnd.m_aPrinted[0].x, 10);
    EXPECT_EQ(m_BackEnd.m_aPrinted[0].colour.z, StdColor::Blue.z);
}

// A 10-character name on a 640 x 480 view with 8-pixel characters: its title starts at
// 640 / 5.5 - 40 and 480 / 11.5, the box centred at 640 / 5.5, and it opens.
TEST_F(TextBlockDraw, ANameInTheInfoBoxIsCentredInTheTopOfTheScreen)
{
    TextBlock table;
    uitest::FillTable(table, {u"0123456789"});
    Handle<MenuTitleBox> box(MenuTitleBox::CreateObject());
    table.SetNameToInfoBox(1, box);
    EXPECT_EQ(box->m_nState, MenuTitleBox::kHidden);
    table.SetNameToInfoBox(0, box);
    EXPECT_NEAR(box->m_vTextPos.x, 640.0f / 5.5f - 40.0f, 1e-3f);
    EXPECT_NEAR(box->m_vTextPos.y, 480.0f / 11.5f, 1e-3f);
    EXPECT_NEAR(box->m_vPos.x, 116.3636f, 1e-3f);
    EXPECT_EQ(box->m_vPos.z, 0.9f);
    EXPECT_EQ(box->m_nState, MenuTitleBox::kOpening);
    EXPECT_EQ(box->m_avTarget[3].x, 48.0f);
    EXPECT_EQ(box->m_avTarget[3].y, 27.0f);
}
