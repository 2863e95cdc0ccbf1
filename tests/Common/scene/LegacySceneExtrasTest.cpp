#include <gtest/gtest.h>

#include <functional>

#include "Common/scene/LegacySceneExtras.h"
#include "tests/Common/scene/GeometryRecordSupport.h"
#include "tests/support/ByteWriter.h"

namespace
{
const u16 kLegacyExtrasVersions[] = {182, 110, 109, 108, 107, 98, 97, 96, 95, 94, 89, 43, 42, 41, 40, 0};

typedef std::function<void(ByteWriter&)> Fields;

// Reads the fields as a plug-in's data in a level of the version, then the word after them:
// true when that word is the next record's and the archive did not fail.
template <class Extra>
bool ReadsUpToNext(u16 version, const Fields& fields)
{
    ByteWriter body;
    fields(body);
    body.U32(kNextTag);
    const Bytes level = ByteWriter().Chunk(kLevelMagic, version, body.bytes).bytes;
    Extra extra{Handle<Scene>()};
    u32 dwNext = 0;
    const bool bRead = ReadArchive(level, kLevelMagic, kLegacyExtrasVersions, [&](Archive& ar) {
        extra.Serialize(ar);
        ar.Serialize(dwNext);
    });
    return bRead && dwNext == kNextTag;
}

// An old item entry: a word (version 95 on), a half-word and a name.
ByteWriter& Entry(ByteWriter& w, bool bWord)
{
    if (bWord)
        w.U32(1);
    return w.U16(2).Text("entry", 40);
}

// Old data of a level of the version.
struct Case
{
    const char* what;
    u16 version;
    Fields fields;
};

// The old scripts of a level, one of each layout that changed with the version.
const Case kScriptCases[] = {
    {"version 110: nothing", 110, [](ByteWriter&) {}},
    {"no scripts", 109, [](ByteWriter& w) { w.U32(0); }},
    {"kind 0 ends a script at its kind", 109, [](ByteWriter& w) { w.U32(2).U32(0).U32(0); }},
    {"version 109, kind 3000", 109,
     [](ByteWriter& w) {
         w.U32(1).U32(3000).Text("door", 40).U32(1).U32(2);
         Entry(w.U32(1), true);                      // a variable
         w.U32(2).U32(10).U32(11);                   // code words
         w.U32(1).U32(12);                           // counted as a word
         w.U32(1).U32(3).U8(1).U8(2).U8(3).U32(13);  // a block of three bytes
         w.U32(1).Text("item", 40);                  // an item
         Entry(w.U32(1), true).U16(4).Text("x", 40).U16(5);
         Entry(Entry(w.U32(2), true), true);
         w.U32(14);                                  // the word of kind 3000
     }},
    {"version 107: blocks carry a second word", 107,
     [](ByteWriter& w) {
         w.U32(1).U32(1).Text("lift", 40).U32(1).U32(2).U32(0).U32(0).U32(0);
         w.U32(2).U32(0).U32(7).U32(8).U32(0).U32(9).U32(0);
         w.U32(0);
     }},
    {"version 97: the sixth step's count is stored", 97,
     [](ByteWriter& w) {
         w.U32(1).U32(1).Text("gate", 40).U32(1).U32(2).U32(0).U32(0).U32(1).U32(3);
         w.U32(4);                   // versions 60 to 104
         w.U32(2).U32(5).U32(6);     // stored count
         w.U32(0);                   // items
     }},
    {"version 96: six words without a count, a half-word count before", 96,
     [](ByteWriter& w) {
         w.U32(2).U32(0).U32(1).Text("gate", 40).U32(1).U32(2).U32(0).U32(0).U16(1).U32(3);
         w.U32(4).U32(1).U32(2).U32(3).U32(4).U32(5).U32(6);
         w.U32(0);
     }},
    {"version 94: the older item layout", 94,
     [](ByteWriter& w) {
         w.U32(1).U32(1).Text("bell", 40).U32(1).U32(2);
         Entry(w.U32(1), false);              // a variable: half-word and name
         w.U32(0).U16(0).U32(3).Zeros(24);    // code, step 6, step 7 and the six words
         w.U32(1).Text("item", 40).U16(1);    // an item
         Entry(w.U32(1), false);
         Entry(Entry(w.U32(2), false), false);
         w.U16(2).Text("y", 40);
     }},
    {"version 40: variables hold a word, no sixth step", 40,
     [](ByteWriter& w) { w.U32(1).U32(1).Text("old", 40).U32(2).U32(1).U32(7).Text("v", 40).U32(1).U32(9); }},
};

// The old interaction entries of a level.
const Case kInteractionCases[] = {
    {"version 110: nothing", 110, [](ByteWriter&) {}},
    {"version 42: nothing", 42, [](ByteWriter&) {}},
    {"version 40: nothing", 40, [](ByteWriter&) {}},
    {"version 109: a word after the name's word", 109,
     [](ByteWriter& w) {
         w.U32(2).Text("a", 40).U32(1).U32(2).U16(0);
         w.Text("b", 40).U32(1).U32(2).U16(2).U32(1).U32(3).U32(4).U32(5).U32(0).U32(6);
     }},
    {"version 94: a half-word after the name's word", 94,
     [](ByteWriter& w) { w.U32(1).Text("a", 40).U32(1).U16(2).U16(1).U32(2).Zeros(16).U32(6); }},
    {"version 43: the first that holds entries", 43, [](ByteWriter& w) { w.U32(1).Text("a", 40).U32(1).U16(2).U16(0); }},
};

// Counts that cannot be there; each reader fails the archive and allocates nothing for them.
const struct
{
    const char* what;
    bool bScript;
    u16 version;
    Fields fields;
} kBadCounts[] = {
    {"script count", true, 109, [](ByteWriter& w) { w.U32(0xFFFFFFFF); }},
    {"variable count", true, 109, [](ByteWriter& w) { w.U32(1).U32(1).Zeros(48).U32(0x10000000); }},
    {"block bytes", true, 109, [](ByteWriter& w) { w.U32(1).U32(1).Zeros(48).U32(0).U32(0).U32(0).U32(1).U32(0xFFFFFF00); }},
    {"stored sixth count", true, 97, [](ByteWriter& w) { w.U32(1).U32(1).Zeros(48).U32(0).U32(0).U32(0).U32(0).U32(0x7FFFFFFF); }},
    {"entry count", false, 109, [](ByteWriter& w) { w.U32(0x40000000); }},
    {"pair count", false, 109, [](ByteWriter& w) { w.U32(1).Zeros(48).U16(1).U32(0x20000000); }},
};
}

TEST(LegacySceneExtras, OldScriptsAreConsumedUpToTheNextRecord)
{
    for (const auto& c : kScriptCases)
        EXPECT_TRUE(ReadsUpToNext<LEGACYScriptManager>(c.version, c.fields)) << c.what;
}

TEST(LegacySceneExtras, OldInteractionsAreConsumedUpToTheNextRecord)
{
    for (const auto& c : kInteractionCases)
        EXPECT_TRUE(ReadsUpToNext<LEGACYInteractionManager>(c.version, c.fields)) << c.what;
}

TEST(LegacySceneExtras, LongByteBlocksAreSkippedWhole)
{
    EXPECT_TRUE(ReadsUpToNext<LEGACYScriptManager>(109, [](ByteWriter& w) {
        w.U32(1).U32(1).Zeros(48).U32(0).U32(0).U32(0).U32(1).U32(1000).Zeros(1000).U32(0).U32(0);
    }));
}

TEST(LegacySceneExtras, ImpossibleCountsFailTheLevel)
{
    for (const auto& c : kBadCounts)
    {
        DialogRecorder dialogs;
        const bool bRead = c.bScript ? ReadsUpToNext<LEGACYScriptManager>(c.version, c.fields)
                                     : ReadsUpToNext<LEGACYInteractionManager>(c.version, c.fields);
        EXPECT_FALSE(bRead) << c.what;
        EXPECT_TRUE(dialogs.Saw("Count in archive larger than the data left")) << c.what;
    }
}

TEST(LegacySceneExtras, SavingStoresNothing)
{
    LEGACYScriptManager scripts{Handle<Scene>()};
    LEGACYInteractionManager interactions{Handle<Scene>()};
    const Bytes empty = ByteWriter().Chunk(kLevelMagic, kLegacyExtrasVersions[0], {}).bytes;
    EXPECT_EQ(WriteArchive(0, kLevelMagic, kLegacyExtrasVersions, [&](Archive& ar) {
                  scripts.Serialize(ar);
                  interactions.Serialize(ar);
              }),
              empty);
}
