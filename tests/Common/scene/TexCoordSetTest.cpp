// Texture-coordinate sets: both layouts through their records, the v flips of old versions, the
// grouped copy and refused tables.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Common/scene/TexCoordSet.h"
#include "tests/Common/scene/GeometryRecordSupport.h"

namespace
{
// A flat set of n records whose float j of record i is i + j / 100.
void FillFlat(TexCoordSet& set, int n)
{
    // ASSERT_TRUE in a void helper returns only from this helper, so after a failed Alloc the
    // calling test runs on and its own checks fail.
    ASSERT_TRUE(set.Alloc(n));
    // Every float is different, so a record copied or merged into the wrong place shows. For
    // example, float 3 of record 2 is 2.03 and float 10 of record 2 is 2.10.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < TexCoordSet::kFlatRecord; ++j)
            set.Record(i)[j] = f32(i) + f32(j) / 100.0f;
}

std::vector<f32> Floats(const TexCoordSet& set)
{
    // Copies FloatCount floats out of m_pfData, so the tests compare data by value rather than
    // through the set's own pointers.
    return std::vector<f32>(set.m_pfData, set.m_pfData + set.FloatCount());
}

std::vector<u32> Offsets(const TexCoordSet& set)
{
    // Reads OffsetCount words from the start of m_pBlock, where the offset table is held. The
    // grouped checks below expect it to look like {0, 4, 9, 9, 9}.
    return std::vector<u32>(set.m_pBlock, set.m_pBlock + set.OffsetCount());
}

bool ReadSet(const Bytes& chunk, u32 flags, TexCoordSet& set)
{
    return ReadLevel(chunk, flags, [&](Archive& ar) { set.Serialize(ar); });
}

// The stored table of a set: flags, block size, offsets.
ByteWriter& Table(ByteWriter& w, const std::vector<u32>& offsets)
{
    // The block size counts the offsets and the floats up to the last offset, at 4 bytes each:
    // offsets {0, 22} give 4 * (2 + 22) = 96. Callers append the layer byte (editor form) and the
    // floats.
    w.U16(0x0102).U32(u32(4 * (offsets.size() + offsets.back()))).U16(u16(offsets.size()));
    for (u32 o : offsets)
        w.U32(o);
    return w;
}
}

TEST(TexCoordSet, RoundTripsInBothFormats)
{
    // Runs once with no archive flag, the editor form, and once with GameFormat, the game form.
    // The flags value is printed with any failure.
    for (u32 flags : {0u, u32(Archive::GameFormat)})
    {
        TexCoordSet set;
        FillFlat(set, 3);
        // Any flags value must come back unchanged.
        set.m_Flags.m_dwFlags = 0x55;
        TexCoordSet back;
        ASSERT_TRUE(ReadSet(WriteLevel(flags, [&](Archive& ar) { set.Serialize(ar); }), flags, back)) << flags;
        EXPECT_EQ(back.m_Flags.m_dwFlags, 0x55);
        EXPECT_EQ(Offsets(back), Offsets(set));
        EXPECT_EQ(Floats(back), Floats(set));
    }
}

TEST(TexCoordSet, AnEmptySetHasNoBlockAndRoundTrips)
{
    TexCoordSet set;
    // Zero records allocate no block at all, so OffsetCount reports 0 instead of reading a table.
    ASSERT_TRUE(set.Alloc(0));
    EXPECT_EQ(set.m_pBlock, nullptr);
    EXPECT_EQ(set.OffsetCount(), 0);
    TexCoordSet back;
    // The target starts with two records, so the check below shows that reading an empty set drops
    // them rather than keeping old data.
    FillFlat(back, 2);
    ASSERT_TRUE(ReadSet(WriteLevel(0, [&](Archive& ar) { set.Serialize(ar); }), 0, back));
    EXPECT_EQ(back.m_pBlock, nullptr);
}

TEST(TexCoordSet, OldVersionsStoreVUpsideDown)
{
    // Two flat records in the editor form with 2 layers stored (5 floats each: u v w u v).
    auto editor = [](u16 v) {
        ByteWriter w;
        // Offsets {0, 22} describe two flat records of 11 floats each. With a stored layer count
        // of 2, each record holds only 5 floats, and the reader pads the rest with zeros.
        Table(w, {0, 22}).U8(2);
        for (int i = 0; i < 2; ++i)
            w.F32(0.25f).F32(0.25f).F32(0.5f).F32(0.125f).F32(0.125f);
        return LevelChunk(v, w.bytes);
    };
    // A grouped set in game form: one record of 1 layer and one of 2 layers.
    auto grouped = [](u16 v) {
        ByteWriter w;
        // Offsets {0, 2, 7, 7, 7} give group 1 floats 0 to 2 (one 2-float record) and group 2
        // floats 2 to 7 (one 5-float record). The groups after them are empty.
        Table(w, {0, 2, 7, 7, 7}).F32(0.25f).F32(0.25f).F32(0.25f).F32(0.25f).F32(0.5f).F32(0.125f).F32(0.125f);
        return LevelChunk(v, w.bytes);
    };
    // A flip turns v into 1 - v: 0.25 becomes 0.75 and 0.125 becomes 0.875, while u and the w of
    // 0.5 are kept. In the grouped set the v values sit at floats 1, 3 and 6.
    const struct
    {
        const char* what;
        Bytes chunk;
        u32 flags;
        std::vector<f32> floats;
    } table[] = {
        {"editor before 158: v of both layers flipped", editor(157), 0,
         {0.25f, 0.75f, 0.5f, 0.125f, 0.875f, 0, 0, 0, 0, 0, 0, 0.25f, 0.75f, 0.5f, 0.125f, 0.875f, 0, 0, 0, 0, 0, 0}},
        {"editor from 158: as stored", editor(158), 0,
         {0.25f, 0.25f, 0.5f, 0.125f, 0.125f, 0, 0, 0, 0, 0, 0, 0.25f, 0.25f, 0.5f, 0.125f, 0.125f, 0, 0, 0, 0, 0, 0}},
        {"grouped before 158: v in each group's records", grouped(157), Archive::GameFormat,
         {0.25f, 0.75f, 0.25f, 0.75f, 0.5f, 0.125f, 0.875f}},
        {"grouped from 158: as stored", grouped(158), Archive::GameFormat,
         {0.25f, 0.25f, 0.25f, 0.25f, 0.5f, 0.125f, 0.125f}},
        {"before 24: (u, v) pairs, v stored as 1 - v and flipped once",
         LevelChunk(23, ByteWriter().U16(1).F32(0.25f).F32(0.125f).bytes), 0,
         {0.25f, 0.875f, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& row : table)
    {
        TexCoordSet set;
        ASSERT_TRUE(ReadSet(row.chunk, row.flags, set)) << row.what;
        EXPECT_EQ(Floats(set), row.floats) << row.what;
    }
}

TEST(TexCoordSet, AnEditorSetStoredWithOneLayerKeepsLayerZerosUAndV)
{
    ByteWriter w;
    // One flat record stored with one layer holds just u and v, so the other nine floats of the
    // record read as zero. At version 158 nothing is flipped.
    Table(w, {0, 11}).U8(1).F32(0.5f).F32(0.75f);
    TexCoordSet set;
    ASSERT_TRUE(ReadSet(LevelChunk(158, w.bytes), 0, set));
    EXPECT_EQ(Floats(set), (std::vector<f32>{0.5f, 0.75f, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(TexCoordSet, ATableThatDoesNotFitTheDataIsRefused)
{
    // Builds the table by hand so each field can be wrong on its own. A layer count of 0 writes no
    // layer byte, which is how the game-form rows leave it out.
    auto chunk = [](u32 size, std::vector<u32> offsets, u8 layers, int floats) {
        ByteWriter w;
        w.U16(0).U32(size).U16(u16(offsets.size()));
        for (u32 o : offsets)
            w.U32(o);
        if (layers)
            w.U8(layers);
        for (int i = 0; i < floats; ++i)
            w.F32(0.5f);
        return LevelChunk(158, w.bytes);
    };
    // Each row breaks one rule. The first row's size, 4 * (2 + 22), is not the table's 4 * (2 +
    // 11). In the large-block row, 4 * (2 + 0x3FFFFFFA) is 0xFFFFFFF0, so that table agrees with
    // itself while the chunk holds only 11 floats.
    const struct
    {
        const char* what;
        Bytes chunk;
        u32 flags;
    } table[] = {
        {"size other than the table's", chunk(4 * (2 + 22), {0, 11}, 4, 11), 0},
        {"size not whole floats", chunk(4 * (2 + 11) + 1, {0, 11}, 4, 11), 0},
        {"first offset not 0", chunk(4 * (2 + 11), {1, 11}, 4, 11), 0},
        {"offsets going down", chunk(4 * (5 + 2), {0, 4, 2, 2, 2}, 0, 2), Archive::GameFormat},
        {"flat records not of 11 floats", chunk(4 * (2 + 10), {0, 10}, 4, 10), 0},
        {"grouped table in the editor form", chunk(4 * (5 + 2), {0, 2, 2, 2, 2}, 4, 0), 0},
        {"group not whole records", chunk(4 * (5 + 3), {0, 3, 3, 3, 3}, 0, 3), Archive::GameFormat},
        {"layer count 0", chunk(4 * (2 + 11), {0, 11}, 0, 0), 0},
        {"layer count 5", chunk(4 * (2 + 11), {0, 11}, 5, 11), 0},
        {"a block far larger than the data", chunk(0xFFFFFFF0u, {0, 0x3FFFFFFAu}, 0, 11), Archive::GameFormat},
        {"records missing", chunk(4 * (2 + 33), {0, 33}, 4, 22), 0},
    };
    // A refused read must leave no block and must raise a dialog. The recorder is made per row, so
    // one row's dialog cannot satisfy the next.
    for (const auto& row : table)
    {
        DialogRecorder dialogs;
        TexCoordSet set;
        EXPECT_FALSE(ReadSet(row.chunk, row.flags, set)) << row.what;
        EXPECT_EQ(set.m_pBlock, nullptr) << row.what;
        EXPECT_FALSE(dialogs.Quiet()) << row.what;
    }
}

TEST(TexCoordSet, CopyMovesWholeRecordsWithinBothSets)
{
    TexCoordSet src;
    FillFlat(src, 3);
    TexCoordSet dst;
    ASSERT_TRUE(dst.Alloc(2));
    // Copies source records 1 and 2 into destination records 0 and 1. The check reads float 10 of
    // the last record copied, which is 2.10.
    EXPECT_TRUE(dst.Copy(0, &src, 1, 2));
    EXPECT_EQ(dst.Record(1)[10], src.Record(2)[10]);
    // Refused because destination records 1 and 2 would run past the two allocated. The next call
    // is refused because source records 2 and 3 run past the three in src, and the last because
    // its start is negative.
    EXPECT_FALSE(dst.Copy(1, &src, 0, 2));
    EXPECT_FALSE(dst.Copy(0, &src, 2, 2));
    EXPECT_FALSE(dst.Copy(-1, &src, 0, 1));
}

TEST(TexCoordSet, CompressGroupsRecordsByLayerCountAndMergesEqualOnes)
{
    TexCoordSet set;
    FillFlat(set, 5);
    // Record 2 equals record 0 within the tolerance; record 3 shares only its u.
    for (int j = 0; j < TexCoordSet::kFlatRecord; ++j)
        set.Record(2)[j] = set.Record(0)[j] + 0.000001f;
    // Record 2 is record 0 plus 1e-6 in every float, so it merges into record 0's slot. Record 3
    // keeps its own slot because its v stays 3.01 against record 0's 0.01.
    set.Record(3)[0] = set.Record(0)[0];
    // The layer count of each source record. Record 4, with 0 layers, goes into no group.
    const int layers[] = {1, 2, 1, 1, 0};
    TexCoordSet out;
    int* remap[TexCoordSet::kMaxLayers] = {};
    ASSERT_TRUE(set.Compress(layers, &out, remap));
    // Group 1 holds two 2-float records (record 0, with record 2 merged into it, then record 3)
    // and ends at float 4. Group 2 holds one 5-float record (record 1) and ends at float 9. The
    // remaining groups are empty.
    EXPECT_EQ(Offsets(out), (std::vector<u32>{0, 4, 9, 9, 9}));
    // remap[L - 1][i] is record i's slot in the group of L layers, or -1 when the record is not in
    // that group. Records 0 and 2 share slot 0.
    EXPECT_EQ(std::vector<int>(remap[0], remap[0] + 5), (std::vector<int>{0, -1, 0, 1, -1}));
    EXPECT_EQ(std::vector<int>(remap[1], remap[1] + 5), (std::vector<int>{-1, 0, -1, -1, -1}));
    EXPECT_EQ(out.GroupCount(1), 2);
    EXPECT_EQ(out.GroupCount(2), 1);
    // SelectGroup publishes the group's floats through the static sm_pFastBase and sm_nFastCount.
    // Here that is five floats for the single 2-layer record, equal to the first five of source
    // record 1.
    out.SelectGroup(2);
    EXPECT_EQ(TexCoordSet::sm_nFastCount, 5);
    EXPECT_EQ(std::vector<f32>(TexCoordSet::sm_pFastBase, TexCoordSet::sm_pFastBase + 5),
              std::vector<f32>(set.Record(1), set.Record(1) + 5));
    // Compress allocated the remap arrays, and they are released here.
    TexCoordSet::FreeRemap(remap);
}

TEST(TexCoordSet, CompressWithNothingToPlaceGivesAnEmptyFlatSet)
{
    TexCoordSet set;
    FillFlat(set, 2);
    const int layers[] = {0, 0};
    TexCoordSet out;
    int* remap[TexCoordSet::kMaxLayers] = {};
    // With every layer count 0, Compress reports failure but still leaves out as a flat set with
    // offsets {0, 0}.
    EXPECT_FALSE(set.Compress(layers, &out, remap));
    EXPECT_EQ(Offsets(out), (std::vector<u32>{0, 0}));
    TexCoordSet::FreeRemap(remap);
}
