// The geometry model's chunk written and read back, old versions and corrupt files as hand-made
// bytes, the models refused at load, and the class budget.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Common/geometry/SecondaryData.h"
#include "tests/Common/geometry/ModelFileTestSupport.h"
#include "tests/Common/geometry/SecondaryTestSupport.h"
#include "tests/Common/resource/ResourceTestSupport.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/LogLines.h"

using namespace modelfile;

namespace
{
// Copies a u16 array's elements so tests can compare whole tables with a single EXPECT_EQ.
std::vector<u16> Values(const OneAllocArray<u16>& a)
{
    return std::vector<u16>(a.Elements(), a.Elements() + a.Count());
}

// Reads n values from a raw table; a null table gives an empty vector, so a missing table and an
// empty one compare equal.
std::vector<u16> Values(const u16* p, int n)
{
    return p ? std::vector<u16>(p, p + n) : std::vector<u16>{};
}

// The stored bytes of the smallest model: one face over three vertices, nothing else.
Bytes TriangleBytes(u16 version, u32 faceVersion = 3)
{
    // The body is written field by field in the order the reader expects, and the finished bytes
    // are then wrapped in a "gm_g" chunk of the given version.
    ByteWriter body;
    body.U16(0xFFFF).U8(0).U8(0);
    // One face record: the face count, its record version (3 unless a test passes another to make
    // it unreadable), three vertex indices, then zeros for the packed normals and the three
    // texture indices.
    body.U32(1).U32(faceVersion).U16(0).U16(1).U16(2).U32(0).U16(0).U16(0).U16(0);
    body.U32(3);
    for (int i = 0; i < 3; ++i)
        body.F32(f32(i)).F32(0).F32(0);
    // One texture coordinate (0.25, 0.25); the version tests rely on v being 0.25 so that a flip
    // to 0.75 shows.
    body.U32(1).F32(0.25f).F32(0.25f); // texture coordinates
    body.U32(0).U32(0).U32(0);         // morph targets, bounds, appearances
    body.U32(0);                       // skin stream, and so no vertex bones
    // These two flags are the last two bytes of the body; WithSecondary and
    // UnreadableRecordsFailTheModel find them by counting back from the end.
    body.U8(0).U8(0);                  // no secondary data, no level of detail
    return ByteWriter().Chunk(ArchiveMagic("gm_g"), version, body.bytes).bytes;
}
} // namespace

// Builds the support square, writes it, reads it back, and checks every part field by field; it
// must pass without any dialog.
TEST(GeometryModelChunk, AModelWrittenReadsBackTheSame)
{
    DialogRecorder dialogs;
    GeometryModel original;
    BuildSquare(original);
    GeometryModel back;
    ASSERT_TRUE(Read(Write(original), back));
    EXPECT_TRUE(dialogs.Quiet());

    ASSERT_EQ(back.MeshFaces.Count(), 2);
    EXPECT_EQ(back.MeshFaces[1].m_anVertex[2], 3);
    // The three normal indices of a face are packed into one word, ten bits each: 1, 2 and 3 give
    // 1 | 2048 | 3145728.
    EXPECT_EQ(back.MeshFaces[0].m_dwNormals, 1u | 2u << 10 | 3u << 20);
    EXPECT_EQ(back.MeshFaces[0].m_anTexCoord[2], 1);
    ASSERT_EQ(back.Vertices.Count(), 4);
    EXPECT_EQ(back.Vertices[2].y, 1.0f);
    ASSERT_EQ(back.TexCoords.Count(), 2);
    EXPECT_EQ(back.TexCoords[0].y, 0.25f) << "a version-6 file keeps v";
    ASSERT_EQ(back.MorphTargets.Count(), 1);
    EXPECT_EQ(back.MorphTargets[0].m_nChannel, 7);
    ASSERT_EQ(back.MorphTargets[0].m_aDeltas.Count(), 1);
    EXPECT_EQ(back.MorphTargets[0].m_aDeltas[0].m_vOffset.z, 1.0f);
    ASSERT_EQ(back.GeometryBounds.Count(), 1);
    EXPECT_EQ(back.GeometryBounds[0].m_dwBone, 1u);
    EXPECT_EQ(back.GeometryBounds[0].m_Box.m_vecMax.y, 1.0f);
    EXPECT_EQ(Values(back.SkinStream), Values(original.SkinStream));
    ASSERT_EQ(back.VertexBones.Count(), 4);
    EXPECT_EQ(back.VertexBones[3], 2);
    EXPECT_EQ(back.m_pSecondary, nullptr);

    ASSERT_EQ(back.GMAppearances.Count(), 1);
    const OneAllocArray<GMRenderState>& states = back.GMAppearances[0].GMRenderStates;
    ASSERT_EQ(states.Count(), 2);
    EXPECT_EQ(states[1].m_nFirstFace, 1);
    EXPECT_EQ(states[1].m_MaterialState.m_dwFlags, 0x10);
    EXPECT_EQ(states[1].m_aColours.Count(), 3);
    EXPECT_EQ(Values(states[1].m_anColourIndices), (std::vector<u16>{0, 1, 2}));
    EXPECT_EQ(states[0].m_aColours.Count(), 1);

    // The level-of-detail tables go out with the model and come back.
    ASSERT_TRUE(back.HasLod());
    // Base 2 means vertices 0 and 1 never collapse, so the tables have entries only for vertices 2
    // and 3.
    EXPECT_EQ(back.m_nLodBase, 2);
    EXPECT_EQ(back.m_nLodLevels, 1);
    EXPECT_EQ(Values(back.m_pLodVertexCounts, 2), (std::vector<u16>{2, 4}));
    // Remap entries count from the base: vertex 2 collapses into 1 and vertex 3 into 0.
    EXPECT_EQ(Values(back.m_pLodVertexRemap, 2), (std::vector<u16>{1, 0}));
    // Positions count from the base, as in the collapse-chain fixture: 5-2=3 to 5-2=3 gives vertex
    // 2 an empty list, and 3 to 7-2=5 gives vertex 3 the pair (1, 0), so texture 1 becomes 0 when
    // vertex 3 collapses.
    EXPECT_EQ(Values(back.m_pLodTexRemap, 5), (std::vector<u16>{5, 5, 7, 1, 0}));
    EXPECT_EQ(back.m_pLodNormalRemap, nullptr);
    // Writing the read-back model must give the same bytes as the original, so nothing is lost or
    // reordered on either side.
    EXPECT_EQ(Write(back), Write(original));
}

// The count table holds one more entry than there are levels: four levels need five counts,
// ascending from the base of 2 up to the model's 4 vertices.
TEST(GeometryModelChunk, FiveVertexCountsMakeFourSteps)
{
    GeometryModel m;
    BuildSquare(m);
    S_Mem::Free(m.m_pLodVertexCounts);
    m.m_pLodVertexCounts = Table({2, 2, 3, 3, 4});
    m.m_nLodLevels = 4;
    GeometryModel back;
    ASSERT_TRUE(Read(Write(m), back));
    EXPECT_EQ(back.m_nLodLevels, 4);
    EXPECT_EQ(Values(back.m_pLodVertexCounts, 5), (std::vector<u16>{2, 2, 3, 3, 4}));
}

// State 0 has a single colour, so indices that all point at it are dropped on write, while state
// 1, with three colours, keeps its three indices.
TEST(GeometryModelChunk, AStateWithOneColourStoresNoIndices)
{
    GeometryModel m;
    BuildSquare(m);
    GMRenderState& state = m.GMAppearances[0].GMRenderStates[0];
    Fill(state.m_anColourIndices, {u16(0), u16(0), u16(0)});
    GeometryModel back;
    ASSERT_TRUE(Read(Write(m), back));
    EXPECT_EQ(back.GMAppearances[0].GMRenderStates[0].m_anColourIndices.Count(), 0);
    EXPECT_EQ(back.GMAppearances[0].GMRenderStates[1].m_anColourIndices.Count(), 3);
}

// An out-of-range colour index does not refuse the model: the read succeeds, the bad entry is
// logged once and replaced by 0.
TEST(GeometryModelChunk, ABadColourIndexIsLoggedAndBecomesZero)
{
    GeometryModel m;
    BuildSquare(m);
    Fill(m.GMAppearances[0].GMRenderStates[1].m_anColourIndices, {u16(2), u16(3), u16(1)});
    const Bytes bytes = Write(m);
    LogLines log;
    GeometryModel back;
    ASSERT_TRUE(Read(bytes, back));
    // State 1 has three colours, so index 3 fails the 3>=3 check and becomes 0; the valid 2 and 1
    // stay in place.
    EXPECT_EQ(Values(back.GMAppearances[0].GMRenderStates[1].m_anColourIndices), (std::vector<u16>{2, 0, 1}));
    EXPECT_EQ(log.Count("Bad colour index: 3>=3"), 1);
}

// The hand-made smallest model, at each version: v is flipped below 6, and versions below 5 are
// reported and read as 5.
TEST(GeometryModelChunk, OldVersionsFlipTextureVAndAreReadAsVersionFive)
{
    // Each row gives a version, the v the reader should produce from the stored 0.25, and whether
    // the version dialog appears; 0.75 is 1 - 0.25.
    const struct
    {
        u16 version;
        f32 v;
        bool bReported;
    } rows[] = {{6, 0.25f, false}, {5, 0.75f, false}, {4, 0.75f, true}, {1, 0.75f, true}};
    for (const auto& row : rows)
    {
        DialogRecorder dialogs;
        GeometryModel m;
        ASSERT_TRUE(Read(TriangleBytes(row.version), m)) << row.version;
        ASSERT_EQ(m.TexCoords.Count(), 1);
        EXPECT_EQ(m.TexCoords[0].x, 0.25f);
        EXPECT_EQ(m.TexCoords[0].y, row.v) << row.version;
        // The stored skin stream is empty, so no vertex-bone count is read.
        EXPECT_EQ(m.VertexBones.Count(), 0);
        EXPECT_EQ(dialogs.Saw("rA.Version()>=5"), row.bReported) << row.version;
    }
}

// The reserved field is set to the value the hand-made bytes store first, so any other byte that
// differs points to a field the writer lays out differently.
TEST(GeometryModelChunk, TheWriterLaysTheModelOutAsTheFileDoes)
{
    GeometryModel m;
    ASSERT_TRUE(Read(TriangleBytes(6), m));
    m.m_nReserved = 0xFFFF;
    EXPECT_EQ(Write(m), TriangleBytes(6)) << "no vertex-bone count without a skin stream";
}

TEST(GeometryModelChunk, AGameFileMayHoldOneOtherChunkBeforeTheModel)
{
    DialogRecorder dialogs;
    // A foreign chunk of three bytes; a game read skips one such chunk, but a second one fails
    // with the "subArch==true" dialog and leaves the model empty.
    const Bytes foreign = ByteWriter().Chunk(ArchiveMagic("TEXT"), 1, {1, 2, 3}).bytes;
    GeometryModel m;
    EXPECT_TRUE(Read(ByteWriter().Raw(foreign).Raw(TriangleBytes(6)).bytes, m));
    EXPECT_EQ(m.MeshFaces.Count(), 1);

    GeometryModel twice;
    EXPECT_FALSE(Read(ByteWriter().Raw(foreign).Raw(foreign).Raw(TriangleBytes(6)).bytes, twice));
    EXPECT_TRUE(dialogs.Saw("subArch==true"));
    EXPECT_EQ(twice.MeshFaces.Count(), 0);
}

TEST(GeometryModelChunk, EditorFilesHoldTheEditorChunk)
{
    // Editor files use the resource-archive and headerless flags together; the same flags must be
    // passed to Read for the chunk to be accepted.
    const u32 editor = Archive::ResourceArchive | Archive::Headerless;
    GeometryModel m;
    BuildSquare(m);
    DropLod(m);
    const Bytes bytes = Write(m, editor);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "e_mg") << "gm_e, least significant byte first";
    GeometryModel back;
    EXPECT_TRUE(Read(bytes, back, editor));
    EXPECT_EQ(back.MeshFaces.Count(), 2);
    GeometryModel game;
    // Without the editor flags the reader expects the game chunk, so the editor bytes are refused.
    EXPECT_FALSE(Read(bytes, game));
}

constexpr const char* kBadCoordinate = "Bad coordinate (not finite or too far out) in GeometryModel::Serialize()";

// Every model that would lead a draw outside its arrays, or give it positions it cannot place, is
// refused with a message, and nothing of it is kept.
TEST(GeometryModelChunk, ModelsWithBadCountsOrIndicesAreRefused)
{
    // Each row names a case, spoils one part of a valid square, and gives the dialog the reader
    // must show when it refuses the bytes.
    const struct
    {
        const char* what;
        std::function<void(GeometryModel&)> spoil;
        const char* message;
    } rows[] = {
        {"face vertex", [](GeometryModel& m) { m.MeshFaces[1].m_anVertex[2] = 4; }, "Bad face index in GeometryModel::Serialize()"},
        {"face texture", [](GeometryModel& m) { m.MeshFaces[0].m_anTexCoord[0] = 2; }, "Bad face index in GeometryModel::Serialize()"},
        {"morph vertex", [](GeometryModel& m) { m.MorphTargets[0].m_aDeltas[0].m_dwVertex = 4; },
         "Bad morph vertex in GeometryModel::Serialize()"},
        {"33 morph targets",
         [](GeometryModel& m) {
             m.MorphTargets.Free();
             // Thirty-three targets are one more than the reader accepts.
             m.MorphTargets.Allocate(33);
         },
         "Too many morph targets in GeometryModel::Serialize()"},
        {"4097 skinned vertices",
         [](GeometryModel& m) {
             // The level-of-detail tables are dropped, so that only the vertex-bone count of 4097,
             // one over the 4096 that deform, causes the refusal.
             DropLod(m);
             Fill(m.Vertices, std::vector<Vector3>(4097, Vector3::Zero));
             Fill(m.VertexBones, std::vector<u8>(4097, 1));
         },
         "Too many vertices to deform in GeometryModel::Serialize()"},
        {"bound bone", [](GeometryModel& m) { m.GeometryBounds[0].m_dwBone = 64; }, "Bad bound bone in GeometryModel::Serialize()"},
        {"face range", [](GeometryModel& m) { m.GMAppearances[0].GMRenderStates[1].m_nFaceCount = 2; },
         "Bad face range in GeometryModel::Serialize()"},
        {"missing colour indices", [](GeometryModel& m) { m.GMAppearances[0].GMRenderStates[1].m_anColourIndices.Free(); },
         "Missing colours in GeometryModel::Serialize()"},
        {"no colours", [](GeometryModel& m) { m.GMAppearances[0].GMRenderStates[0].m_aColours.Free(); },
         "Missing colours in GeometryModel::Serialize()"},
        {"vertex bones short", [](GeometryModel& m) { Fill(m.VertexBones, {u8(1), u8(1)}); },
         "Bad vertex bones in GeometryModel::Serialize()"},
        {"vertex bone past the skin", [](GeometryModel& m) { m.VertexBones[0] = 3; },
         "Bad vertex bones in GeometryModel::Serialize()"},
        {"skin vertex", [](GeometryModel& m) { m.SkinStream[11] = 4; }, "Bad skin stream in GeometryModel::Serialize()"},
        {"skin order", [](GeometryModel& m) { m.SkinStream[11] = 2; }, "Bad skin stream in GeometryModel::Serialize()"},
        {"skin stream cut", [](GeometryModel& m) { Fill(m.SkinStream, {u16(1), u16(2), u16(1), u16(5), u16(9)}); },
         "Bad skin stream in GeometryModel::Serialize()"},
        {"skin bones", [](GeometryModel& m) { m.SkinStream[0] = 3; }, "Bad skin stream in GeometryModel::Serialize()"},
        {"remap not lower", [](GeometryModel& m) { m.m_pLodVertexRemap[1] = 3; },
         "Bad level-of-detail tables in GeometryModel::Serialize()"},
        {"vertex count above the model", [](GeometryModel& m) { m.m_pLodVertexCounts[1] = 5; },
         "Bad level-of-detail tables in GeometryModel::Serialize()"},
        {"vertex count below the base", [](GeometryModel& m) { m.m_pLodVertexCounts[0] = 1; },
         "Bad level-of-detail tables in GeometryModel::Serialize()"},
        {"change list inside the positions", [](GeometryModel& m) { m.m_pLodTexRemap[0] = 3; },
         "Bad level-of-detail tables in GeometryModel::Serialize()"},
        {"change list of odd length", [](GeometryModel& m) { m.m_pLodTexRemap[1] = 6; },
         "Bad level-of-detail tables in GeometryModel::Serialize()"},
        {"change to a missing coordinate", [](GeometryModel& m) { m.m_pLodTexRemap[4] = 2; },
         "Bad level-of-detail tables in GeometryModel::Serialize()"},
        // Positions no draw could place: not finite, or farther out than any model reaches.
        {"vertex not a number", [](GeometryModel& m) { m.Vertices[2].y = std::nanf(""); }, kBadCoordinate},
        {"vertex infinite", [](GeometryModel& m) { m.Vertices[3].z = -INFINITY; }, kBadCoordinate},
        {"vertex far out", [](GeometryModel& m) { m.Vertices[0].x = -8.6e10f; }, kBadCoordinate},
        {"texture coordinate not a number", [](GeometryModel& m) { m.TexCoords[1].x = std::nanf(""); }, kBadCoordinate},
        {"texture coordinate far out", [](GeometryModel& m) { m.TexCoords[0].y = 3.7e20f; }, kBadCoordinate},
        {"morph offset infinite", [](GeometryModel& m) { m.MorphTargets[0].m_aDeltas[0].m_vOffset.x = INFINITY; },
         kBadCoordinate},
        {"bound not a number", [](GeometryModel& m) { m.GeometryBounds[0].m_Box.m_vecMax.z = std::nanf(""); },
         kBadCoordinate},
        {"bound far out", [](GeometryModel& m) { m.GeometryBounds[0].m_Box.m_vecMin.y = -2e6f; }, kBadCoordinate},
    };
    // Every row starts from a fresh square; the writer stores the spoiled model as it is, so the
    // refusal is the reader's alone.
    for (const auto& row : rows)
    {
        GeometryModel m;
        BuildSquare(m);
        row.spoil(m);
        const Bytes bytes = Write(m);
        DialogRecorder dialogs;
        GeometryModel back;
        EXPECT_FALSE(Read(bytes, back)) << row.what;
        EXPECT_TRUE(dialogs.Saw(row.message)) << row.what;
        // A refused read must leave nothing behind: no vertices and no level-of-detail tables.
        EXPECT_EQ(back.Vertices.Count(), 0) << row.what;
        EXPECT_EQ(back.m_pLodVertexRemap, nullptr) << row.what;
    }
}

// A model's bytes (game format, no level of detail) with a secondary-physics block after the
// secondary flag.
Bytes WithSecondary(const Bytes& model, const Bytes& block)
{
    // Drops the first 12 bytes, the chunk header that Chunk writes, and keeps the body so it can
    // be edited and wrapped again at version 6.
    Bytes body(model.begin() + 12, model.end());
    // Second-to-last byte is the secondary flag; setting it to 1 makes the reader expect the
    // block.
    body[body.size() - 2] = 1;
    // The block goes in before the last byte, so it follows the secondary flag and precedes the
    // level-of-detail flag.
    body.insert(body.end() - 1, block.begin(), block.end());
    return ByteWriter().Chunk(ArchiveMagic("gm_g"), 6, body).bytes;
}

// The secondary block is made for the model and its vertices, read, owned and counted; a block
// whose vertex map is larger than the model refuses the model.
TEST(GeometryModelChunk, AModelCarriesItsSecondaryPhysicsBlock)
{
    GeometryModel square;
    BuildSquare(square);
    DropLod(square);
    // Size of the square without secondary data, taken before the block is read, so the difference
    // below is the block's alone.
    const u32 plain = square.GetSizeof(true);
    const Bytes block = Sheet().Build();
    GeometryModel m;
    ASSERT_TRUE(Read(WithSecondary(Write(square), block), m));
    ASSERT_NE(m.m_pSecondary, nullptr);
    EXPECT_EQ(m.m_bHasSecondary, 1);
    EXPECT_EQ(m.GetSizeof(true), plain + m.m_pSecondary->GetSizeof(true));
    // Destroying the model must free the block it owns and clear both the pointer and the flag.
    m.Destroy(false);
    EXPECT_EQ(m.m_pSecondary, nullptr);
    EXPECT_EQ(m.m_bHasSecondary, 0);

    DialogRecorder dialogs;
    GeometryModel triangle;
    // The sheet's block is built for the square; the triangle's three vertices are fewer than its
    // vertex map covers, so the read fails with a dialog and keeps nothing.
    EXPECT_FALSE(Read(WithSecondary(TriangleBytes(6), block), triangle));
    EXPECT_FALSE(dialogs.Quiet());
    EXPECT_EQ(triangle.m_pSecondary, nullptr);
    EXPECT_EQ(triangle.MeshFaces.Count(), 0);
}

// A block that no controller could bind (not marked as a model's, or naming an integration scheme
// other than the one there is) refuses the model: it would otherwise be drawn from vertices
// nothing wrote.
TEST(GeometryModelChunk, SecondaryDataNoControllerCanSimulateRefusesTheModel)
{
    GeometryModel square;
    BuildSquare(square);
    DropLod(square);
    const Bytes model = Write(square);
    // Flag 0 lacks the mesh mark; the other two carry it with a scheme value no controller binds,
    // and each must refuse the model with the same message.
    for (const u8 flags : {u8(0), u8(SecondaryData::SECONDARY_MESH | 1), u8(SecondaryData::SECONDARY_MESH | 3)})
    {
        SecondaryBlockBytes block = Sheet();
        block.flags = flags;
        DialogRecorder dialogs;
        GeometryModel m;
        EXPECT_FALSE(Read(WithSecondary(model, block.Build()), m)) << int(flags);
        EXPECT_TRUE(dialogs.Saw("Secondary data no controller can simulate in GeometryModel::Serialize()")) << int(flags);
        EXPECT_EQ(m.m_pSecondary, nullptr) << int(flags);
    }
}

// Hand-made bytes that cannot be read: unknown record versions, data cut short and a newer
// version.
TEST(GeometryModelChunk, UnreadableRecordsFailTheModel)
{
    Bytes renderState = TriangleBytes(6);
    {
        // One appearance of one render state of version 5, in place of the empty appearance list.
        ByteWriter appearance;
        // The appearance count, the appearance's other fields as zeros, one render state, then
        // record version 5 followed by zeros.
        appearance.U32(1).Zeros(40).U32(1).U32(5).Zeros(16);
        Bytes body(renderState.begin() + 12, renderState.end());
        // Counting back from the end: two flags, the four-byte skin-stream count and the four-byte
        // appearance count, whose zero is erased and replaced by the appearance above.
        const size_t at = body.size() - 2 - 4 - 4; // before appearances, skin stream and the two flags
        body.erase(body.begin() + long(at), body.begin() + long(at) + 4);
        body.insert(body.begin() + long(at), appearance.bytes.begin(), appearance.bytes.end());
        renderState = ByteWriter().Chunk(ArchiveMagic("gm_g"), 6, body).bytes;
    }
    Bytes cut = TriangleBytes(6);
    // Dropping eight bytes removes the flags, the skin-stream count and half of the appearance
    // count, so the read runs out of data; no message is checked for this row.
    cut.resize(cut.size() - 8);
    const struct
    {
        const char* what;
        Bytes bytes;
        const char* message;
    } rows[] = {
        {"face version", TriangleBytes(6, 2), "Unknown version in MeshFace::Serialize()"},
        {"render-state version", renderState, "Unknown version in GMRenderState::Serialize()"},
        {"cut short", cut, nullptr},
        {"version 7", TriangleBytes(7), "Unsupported Version in Archive"},
    };
    for (const auto& row : rows)
    {
        DialogRecorder dialogs;
        GeometryModel m;
        EXPECT_FALSE(Read(row.bytes, m)) << row.what;
        EXPECT_TRUE(!row.message || dialogs.Saw(row.message)) << row.what;
        EXPECT_EQ(m.MeshFaces.Count(), 0) << row.what;
    }
}

// Models loaded as resources from a skeleton's private tree.
struct GeometryModelResourceTest : ResourceTest
{
    ResourceTree* HeroTree()
    {
        // The mesh root tree is made first, then the private tree for the hero's meshes under the
        // same owner 8005, whose budget Used reads.
        G_ResourceDirectory.NewResourceTree(8005, DataPaths::szMeshResourceRelativePath, 0x800);
        return G_ResourceDirectory.NewResourceTree(8005, "Graphics\\Entities\\Projects\\Meshes\\Hero",
                                                   ResourceTree::Private | 0x30C);
    }
    void Put(const char* name, const Bytes& bytes)
    {
        disc.File(std::string("Graphics/Entities/Projects/Meshes/hero/") + name, std::string(bytes.begin(), bytes.end()));
    }
    // Memory charged to owner 8005, read after each step to follow the budget.
    u32 Used() { return G_ResourceDirectory.Stats(8005).m_dwMemoryUsed; }
};

TEST_F(GeometryModelResourceTest, LoadingDiscardingAndReloadingGivesTheBudgetBack)
{
    GeometryModel square;
    BuildSquare(square);
    Put("square.gmf", Write(square));
    GeometryModel bad;
    BuildSquare(bad);
    // Vertex 9 is past the square's four, so this file fails to load.
    bad.MeshFaces[0].m_anVertex[0] = 9;
    Put("bad.gmf", Write(bad));
    ASSERT_TRUE(disc.Insert());
    ResourceTree* hero = HeroTree();
    ASSERT_NE(hero, nullptr);
    ResourceHandle h = hero->Add("square.gmf");
    const GeometryModel* p = GeometryModel::Lock(h);
    ASSERT_NE(p, nullptr);
    const u32 used = Used();
    // The budget is charged with the model's full size less its size without its allocations.
    EXPECT_EQ(used, p->GetSizeof(true) - p->GetSizeof(false));
    EXPECT_GT(used, 0u);
    // Discarding frees the data and the charge but keeps the object, so its pointer still answers
    // with zero vertices.
    h->Discard();
    EXPECT_EQ(Used(), 0u);
    EXPECT_EQ(p->Vertices.Count(), 0);
    // Locking again reloads into the same object and charges the same amount.
    ASSERT_EQ(GeometryModel::Lock(h), p);
    EXPECT_EQ(Used(), used);

    ResourceHandle hBad = hero->Add("bad.gmf");
    // The bad file fails to load, is logged by name, and leaves the budget as it was.
    EXPECT_EQ(GeometryModel::Lock(hBad), nullptr);
    EXPECT_TRUE(Logged("Load failed: GeometryModel 'bad.gmf'"));
    EXPECT_EQ(Used(), used);
    // Releasing the last handle to the square gives its charge back.
    h = ResourceHandle();
    EXPECT_EQ(Used(), 0u);
}
