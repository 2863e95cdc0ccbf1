/*
 * Tests CompressedMaterialStateArray, which packs a list of MaterialStates into entry triples of
 * flags, first table index and material count, plus one shared table of material handles. It also
 * tests MaterialState::Serialize, which reads and writes single states. The fixture sets up a
 * resource directory with a materials tree so that names resolve to handles, and reference counts
 * are checked through those handles. Chunk and Write build level-chunk archives at a chosen
 * version. Read opens one, serialises into the array and returns Close's result, which is how read
 * failures show up.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/render/CompressedMaterialStateArray.h"
#include "Common/render/MaterialState.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/LogRecorder.h"

namespace
{
constexpr u32 kLevel = ArchiveMagic("SCXR");
// These are the versions the reader accepts, newest first, ending with 0 as the version list at
// 655 does.
const u16 kLevelVersions[] = {25, 24, 23, 15, 0};

struct CompressedMaterialStateArrayTest : testing::Test
{
    DialogRecorder dialogs;
    ResourceTree* materials = nullptr;

    void SetUp() override
    {
        LogRecorder::Install();
        G_ResourceDirectory.Init();
        G_ResourceDirectory.SetRoot("");
        // Material names resolve to handles in this tree; TearDown terminates the directory and
        // cleans up file I/O so that tests share no resources.
        materials = G_ResourceDirectory.NewResourceTree(CLASS_MATERIAL, "Graphics\\Materials", 0x28);
    }
    void TearDown() override
    {
        G_ResourceDirectory.Terminate();
        FileIO::Cleanup();
    }

    ResourceHandle Material(const char* name) { return materials->Add(name); }

    static MaterialState State(u16 flags, std::initializer_list<ResourceHandle> mats)
    {
        MaterialState state;
        state.m_dwFlags = flags;
        for (const ResourceHandle& h : mats)
            state.SetMaterial(state.m_nMatCount++, h);
        return state;
    }

    // A level chunk of the given version holding body.
    static Bytes Chunk(u16 version, const Bytes& body)
    {
        const u16 versions[] = {version, 0};
        return WriteArchive(0, kLevel, versions, [&](Archive& ar) { ar.Write(body.data(), 1, u32(body.size())); });
    }

    // Reads bytes into a new array; true when the archive read them without failing.
    static bool Read(const Bytes& bytes, CompressedMaterialStateArray& array)
    {
        MemoryReader reader(bytes);
        if (!reader.Open(0, kLevel, kLevelVersions))
            return false;
        array.Serialize(*reader);
        // A false result here means the archive failed somewhere during Open, Serialize or Close.
        return reader->Close();
    }

    static Bytes Write(CompressedMaterialStateArray& array)
    {
        return WriteArchive(0, kLevel, kLevelVersions, [&](Archive& ar) { array.Serialize(ar); });
    }

    static std::vector<u16> Entries(const CompressedMaterialStateArray& array)
    {
        return std::vector<u16>(array.m_paEntries, array.m_paEntries + array.m_nEntryCount);
    }
};

TEST_F(CompressedMaterialStateArrayTest, BuildsAdjacentRangesAndCountsReferences)
{
    ResourceHandle stone = Material("stone");
    ResourceHandle moss = Material("moss");
    {
        const MaterialState states[] = {State(0x1, {stone, moss}), State(0x10, {}), State(0x2, {stone, ResourceHandle()})};
        CompressedMaterialStateArray array(states, 3);
        // The triples are (flags, first, count). State 0 uses table slots 0–1, the empty state
        // starts at 2 with count 0, and state 2 also starts at 2. Stone is stored twice because
        // equal handles are not merged.
        EXPECT_EQ(Entries(array), (std::vector<u16>{0x1, 0, 2, 0x10, 2, 0, 0x2, 2, 2}));
        ASSERT_EQ(array.m_nMaterialCount, 4);
        EXPECT_TRUE(array.m_paMaterials[2] == stone);
        EXPECT_TRUE(array.m_paMaterials[3].IsNull());
        EXPECT_EQ(stone->m_dwRefCnt, 5u); // ours, two states, two table slots
    }
    // Leaving the scope destroys the states and the array, which returns every reference they
    // took.
    EXPECT_EQ(stone->m_dwRefCnt, 1u);
    EXPECT_EQ(moss->m_dwRefCnt, 1u);
}

TEST_F(CompressedMaterialStateArrayTest, RoundTripInTheCurrentLayout)
{
    ResourceHandle stone = Material("stone");
    const MaterialState states[] = {State(0x1, {stone, ResourceHandle()}), State(0x10, {Material("moss")})};
    CompressedMaterialStateArray array(states, 2);
    const Bytes bytes = Write(array);
    CompressedMaterialStateArray read;
    ASSERT_TRUE(Read(bytes, read));
    // A null slot is written and read back as null, and stone resolves by name to the same handle.
    EXPECT_EQ(Entries(read), Entries(array));
    ASSERT_EQ(read.m_nMaterialCount, 3);
    EXPECT_TRUE(read.m_paMaterials[0] == stone);
    EXPECT_TRUE(read.m_paMaterials[1].IsNull());
    EXPECT_STREQ(read.m_paMaterials[2]->m_pszName, "moss");
    EXPECT_TRUE(dialogs.Quiet());
}

TEST_F(CompressedMaterialStateArrayTest, NoStatesStoreTwoZeroCounts)
{
    CompressedMaterialStateArray array(nullptr, 0);
    const Bytes bytes = Write(array);
    // Version 25 stores a u16 material count and a u16 entry count, both zero here.
    EXPECT_EQ(bytes, Chunk(25, {0, 0, 0, 0}));
    CompressedMaterialStateArray read;
    ASSERT_TRUE(Read(bytes, read));
    EXPECT_EQ(read.m_paEntries, nullptr);
    EXPECT_EQ(read.m_nMaterialCount, 0);
}

// The same entries from a version-24 and a version-25 level: only the latter has materials.
TEST_F(CompressedMaterialStateArrayTest, VersionTwentyFourKeepsEntriesWithoutMaterials)
{
    // Both bodies hold two materials, then three u16 entries (flags 5, first 0, count 2). Version
    // 24 stores each material as a u32 that is read past, while version 25 stores a name.
    const Bytes v24 = ByteWriter().U16(2).U32(0xDEAD).U32(0xBEEF).U16(3).U16(0x5).U16(0).U16(2).bytes;
    const Bytes v25 = ByteWriter().U16(2).String("stone").String("moss").U16(3).U16(0x5).U16(0).U16(2).bytes;
    CompressedMaterialStateArray old, current;
    ASSERT_TRUE(Read(Chunk(24, v24), old));
    ASSERT_TRUE(Read(Chunk(25, v25), current));
    EXPECT_EQ(Entries(old), Entries(current));
    EXPECT_TRUE(old.m_paMaterials[0].IsNull() && old.m_paMaterials[1].IsNull());
    EXPECT_STREQ(current.m_paMaterials[1]->m_pszName, "moss");
}

// Levels before 24 store plain states: one material, flags from version 16 as a u32.
TEST_F(CompressedMaterialStateArrayTest, OlderLevelsBuildTheArrayFromTheirStates)
{
    // Version 23 states are a name plus a u32 whose low 16 bits are the flags, so 0x10011 becomes
    // 0x11. Version 15 has names only, with flags 0. An empty name still takes its own table slot,
    // which makes state 1 (flags, 1, 1).
    const struct
    {
        u16 version;
        Bytes body;
        std::vector<u16> entries;
    } cases[] = {
        {23, ByteWriter().String("stone").U32(0x10011).String("").U32(0x2).bytes, {0x11, 0, 1, 0x2, 1, 1}},
        {15, ByteWriter().String("stone").String("moss").bytes, {0, 0, 1, 0, 1, 1}},
    };
    for (const auto& c : cases)
    {
        MemoryReader reader(Chunk(c.version, c.body));
        ASSERT_TRUE(reader.Open(0, kLevel, kLevelVersions));
        MaterialState states[2];
        for (MaterialState& state : states)
            state.Serialize(*reader, false, nullptr, 0);
        ASSERT_TRUE(reader->Close());
        CompressedMaterialStateArray array(states, 2);
        EXPECT_EQ(Entries(array), c.entries) << c.version;
        EXPECT_STREQ(array.m_paMaterials[0]->m_pszName, "stone");
        CompressedMaterialStateArray read;
        ASSERT_TRUE(Read(Write(array), read));
        EXPECT_EQ(Entries(read), c.entries);
    }
}

TEST_F(CompressedMaterialStateArrayTest, CorruptEntriesFailTheReadAndKeepNothing)
{
    // Three cases are reported: 2 entries is not a multiple of three, a count of 5 exceeds four
    // materials, and first 1 plus count 2 runs past a two-slot table. The last two cases run out
    // of bytes, which fails the archive without a report.
    const struct
    {
        const char* name;
        Bytes body;
        const char* report;
    } cases[] = {
        {"entry count not a multiple of three", ByteWriter().U16(0).U16(2).U16(0).U16(0).bytes,
         "Corrupt entries in CompressedMaterialStateArray::Serialize()"},
        {"five materials in a state", ByteWriter().U16(1).String("a").U16(3).U16(0).U16(0).U16(5).bytes,
         "Corrupt entries in CompressedMaterialStateArray::Serialize()"},
        {"range past the table", ByteWriter().U16(2).String("a").String("b").U16(3).U16(0).U16(1).U16(2).bytes,
         "Corrupt entries in CompressedMaterialStateArray::Serialize()"},
        {"entries cut short", ByteWriter().U16(0).U16(6).U16(0).U16(0).U16(0).bytes, nullptr},
        {"more materials than bytes", ByteWriter().U16(60000).U16(0).bytes, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DialogRecorder reports;
        CompressedMaterialStateArray array;
        // Every failure must leave both pointers null and no states.
        EXPECT_FALSE(Read(Chunk(25, c.body), array));
        EXPECT_EQ(array.m_paEntries, nullptr);
        EXPECT_EQ(array.m_paMaterials, nullptr);
        EXPECT_EQ(array.StateCount(), 0);
        EXPECT_TRUE(!c.report || reports.Saw(c.report));
    }
}

TEST_F(CompressedMaterialStateArrayTest, GetExpandsIntoAScratchState)
{
    ResourceHandle stone = Material("stone");
    ResourceHandle moss = Material("moss");
    const MaterialState states[] = {State(0x7, {moss}), State(0x1, {})};
    CompressedMaterialStateArray array(states, 2);
    // scratch starts with three stone handles, each holding a reference.
    MaterialState scratch = State(0x40, {stone, stone, stone});
    array.Get(0, scratch);
    EXPECT_EQ(scratch.m_dwFlags, 0x7);
    EXPECT_EQ(scratch.m_nMatCount, 1);
    // Get overwrites the flags, the count and slot 0; slots past the count keep their old handles
    // and references.
    EXPECT_TRUE(scratch.m_ahMat[0] == moss);
    EXPECT_TRUE(scratch.m_ahMat[1] == stone && scratch.m_ahMat[2] == stone);
    EXPECT_EQ(stone->m_dwRefCnt, 3u); // ours and scratch slots 1 and 2

    // Index 2 is one past the two states, so the call reports and leaves scratch as it was.
    array.Get(2, scratch);
    EXPECT_TRUE(dialogs.Saw("State index past the end in CompressedMaterialStateArray::Get()"));
    EXPECT_EQ(scratch.m_dwFlags, 0x7);
    EXPECT_EQ(scratch.m_nMatCount, 1);
}

// Force (geometry models, water boxes) always reads the counted form; without it chunks before 24
// hold one name and a u32 of flags.
TEST_F(CompressedMaterialStateArrayTest, ForceChoosesTheCountedFormInOldChunks)
{
    // The counted form is a u16 count, the names and u16 flags. The old form is one name and a u32
    // whose low 16 bits, 0x10, are the flags.
    const Bytes counted = ByteWriter().U16(2).String("a").String("b").U16(0x10).bytes;
    const Bytes old = ByteWriter().String("a").U32(0x10010).bytes;
    for (const bool force : {true, false})
    {
        MemoryReader reader(Chunk(23, force ? counted : old));
        ASSERT_TRUE(reader.Open(0, kLevel, kLevelVersions));
        MaterialState state;
        state.Serialize(*reader, force, nullptr, 0);
        EXPECT_TRUE(reader->Close()) << force;
        EXPECT_EQ(state.m_nMatCount, force ? 2 : 1) << force;
        EXPECT_EQ(state.m_dwFlags, 0x10) << force;
        EXPECT_STREQ(state.m_ahMat[0]->m_pszName, "a");
    }
}

// A stored state holds four materials at most: the rest are read past and dropped, so what follows
// the state is still read in step.
TEST_F(CompressedMaterialStateArrayTest, AStoredStateWithMoreThanFourMaterialsKeepsTheFirstFour)
{
    ResourceHandle table[6] = {Material("a"), Material("b"), Material("c"), Material("d"), Material("e"), Material("f")};
    // The names case holds six names and then u16 flags 0x11; the table case holds five u32
    // indices and no flags. Both are followed by 0xBEEF.
    const struct
    {
        const char* name;
        ResourceHandle* table;
        Bytes body;
    } cases[] = {
        {"names", nullptr,
         ByteWriter().U16(6).String("a").String("b").String("c").String("d").String("e").String("f").U16(0x11).U16(0xBEEF).bytes},
        {"table indices", table, ByteWriter().U16(5).U32(0).U32(1).U32(2).U32(3).U32(5).U16(0xBEEF).bytes},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DialogRecorder reports;
        MemoryReader reader(Chunk(25, c.body));
        ASSERT_TRUE(reader.Open(0, kLevel, kLevelVersions));
        MaterialState state;
        state.Serialize(*reader, true, c.table, 6);
        u16 next = 0;
        // Reading 0xBEEF next shows that the extra materials were consumed and the reader stays
        // aligned.
        reader->Serialize(next);
        EXPECT_TRUE(reader->Close());
        EXPECT_EQ(next, 0xBEEF);
        EXPECT_EQ(state.m_nMatCount, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(state.m_ahMat[i] == table[i]) << i;
        EXPECT_EQ(state.m_dwFlags, c.table ? 0 : 0x11);
        EXPECT_TRUE(reports.Saw("MaterialState with more than four materials"));
    }
    EXPECT_EQ(table[4]->m_dwRefCnt, 1u) << "a dropped material is not held";
}

// The counted form: names with the 16-bit flags, or table indices without flags.
TEST_F(CompressedMaterialStateArrayTest, MaterialStatesRoundTripWithNamesAndWithATable)
{
    ResourceHandle table[2] = {Material("stone"), Material("moss")};
    // Slot 2, sand, is not in the two-entry table.
    MaterialState state = State(0x11, {table[1], ResourceHandle(), Material("sand")});
    for (ResourceHandle* t : {static_cast<ResourceHandle*>(nullptr), table})
    {
        const Bytes bytes = WriteArchive(0, kLevel, kLevelVersions, [&](Archive& ar) { state.Serialize(ar, false, t, 2); });
        MemoryReader reader(bytes);
        ASSERT_TRUE(reader.Open(0, kLevel, kLevelVersions));
        MaterialState read;
        read.Serialize(*reader, false, t, 2);
        ASSERT_TRUE(reader->Close());
        EXPECT_EQ(read.m_nMatCount, 3);
        EXPECT_TRUE(read.m_ahMat[0] == table[1] && read.m_ahMat[1].IsNull());
        // A material outside the table is stored as -1 and read back empty.
        EXPECT_EQ(read.m_ahMat[2].IsNull(), t != nullptr);
        // Flags travel only with the names form; the table form reads them back as 0.
        EXPECT_EQ(read.m_dwFlags, t ? 0 : 0x11);
    }
}
}
