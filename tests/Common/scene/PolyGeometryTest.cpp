// Polygon geometry: its record in both formats with the level-of-detail tables, refused tables,
// the lighting record of every version, lighting sets, primitives, and the face callbacks with
// their vertex collapses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "Common/render/LightMapManager.h"
#include "Common/scene/LightMapPageArray.h"
#include "Common/scene/PolyGeometryFaceCB.h"
#include "tests/Common/scene/GeometryRecordSupport.h"
#include "tests/Common/scene/PolyGeometryTestSupport.h"

namespace
{
// Game levels carry both flags and editor levels only NoSceneExtras; the tests below show that
// only the game format stores the level-of-detail tables.
constexpr u32 kGameLevel = Archive::GameFormat | Archive::NoSceneExtras;
constexpr u32 kEditorLevel = Archive::NoSceneExtras;

// Copies n items, or gives an empty vector when the table pointer is null, so a missing table
// compares equal to an expected empty list instead of being read through.
template <class T>
std::vector<T> ItemsOrNone(const T* p, int n)
{
    return p ? std::vector<T>(p, p + n) : std::vector<T>();
}

// Six vertices; 3 and up collapse: 3 -> 0, 4 -> 2, 5 -> 4. Vertex 4 changes texture record 2 into
// 3 and normal 4 into 0; vertex 5 changes texture record 1 into 2 and normal 5 into 1.
void WithLod(PolyGeometry& g)
{
    Mesh(g, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}},
         {SameIndexFace(0, 1, 2), SameIndexFace(1, 3, 2), SameIndexFace(4, 5, 3)});
    // Two levels give three vertex counts (3, 4, 6); vertices from the base 3 upward collapse
    // through the remap table, whose entry v - 3 names the vertex that v collapses into.
    g.m_nLodLevels = 2;
    g.m_pLodVertexCounts = EngineArray<u16>({3, 4, 6});
    g.m_nLodBase = 3;
    g.m_nLodVertexRemap = 3;
    g.m_pLodVertexRemap = EngineArray<u16>({0, 2, 4});
    // The first four entries bound the change lists of vertices 3, 4 and 5, counted from the table
    // start plus the base: vertex 4's list runs from 7 - 3 = 4 to 9 - 3 = 6, the pair (2, 3), and
    // vertex 5's from 6 to 11 - 3 = 8, the pair (1, 2).
    g.m_nLodTexRemap = 8;
    g.m_pLodTexRemap = EngineArray<u16>({7, 7, 9, 11, 2, 3, 1, 2});
    g.m_nLodNormalRemap = 8;
    g.m_pLodNormalRemap = EngineArray<u16>({7, 7, 9, 11, 4, 0, 5, 1});
}

Bytes Write(PolyGeometry& g, u32 flags)
{
    return WriteLevel(flags, [&](Archive& ar) { g.Serialize(ar); });
}

bool Read(const Bytes& chunk, PolyGeometry& g, u32 flags)
{
    return ReadLevel(chunk, flags, [&](Archive& ar) { g.Serialize(ar); });
}
}

TEST(PolyGeometryRecord, GameFormatKeepsTheLevelOfDetailTablesAndTheEditorFormatNone)
{
    PolyGeometry written;
    WithLod(written);
    PolyGeometry game, editor;
    // A game-format round trip must give back all four tables unchanged, with the counts that size
    // them.
    ASSERT_TRUE(Read(Write(written, kGameLevel), game, kGameLevel));
    EXPECT_EQ(game.m_nVerts, 6);
    EXPECT_EQ(game.m_nFaces, 3);
    EXPECT_EQ(game.m_nLodLevels, 2);
    EXPECT_EQ(ItemsOrNone(game.m_pLodVertexCounts, 3), (std::vector<u16>{3, 4, 6}));
    EXPECT_EQ(game.m_nLodBase, 3);
    EXPECT_EQ(ItemsOrNone(game.m_pLodVertexRemap, game.m_nLodVertexRemap), (std::vector<u16>{0, 2, 4}));
    EXPECT_EQ(ItemsOrNone(game.m_pLodTexRemap, game.m_nLodTexRemap), (std::vector<u16>{7, 7, 9, 11, 2, 3, 1, 2}));
    EXPECT_EQ(ItemsOrNone(game.m_pLodNormalRemap, game.m_nLodNormalRemap), (std::vector<u16>{7, 7, 9, 11, 4, 0, 5, 1}));

    // The editor record starts with an (empty) material list and has no tables.
    const Bytes chunk = Write(written, kEditorLevel);
    // The chunk must be long enough to hold the four bytes checked next before they are sliced
    // out.
    ASSERT_GE(chunk.size(), 16u);
    EXPECT_EQ(Bytes(chunk.begin() + 12, chunk.begin() + 16), (Bytes{0, 0, 0, 0}));
    ASSERT_TRUE(Read(chunk, editor, kEditorLevel));
    EXPECT_EQ(editor.m_nVerts, 6);
    EXPECT_FALSE(editor.HasLod());
    EXPECT_EQ(editor.m_pLodVertexRemap, nullptr);
}

TEST(PolyGeometryRecord, GeometryWithoutTablesWritesEmptyOnes)
{
    PolyGeometry written, back;
    Mesh(written, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {SameIndexFace(0, 1, 2)});
    const Bytes chunk = Write(written, kGameLevel);
    // Four empty tables and the base: ten zero bytes close the record.
    ASSERT_GE(chunk.size(), 22u);
    EXPECT_EQ(Bytes(chunk.end() - 10, chunk.end()), Bytes(10, 0));
    ASSERT_TRUE(Read(chunk, back, kGameLevel));
    EXPECT_FALSE(back.HasLod());
    // Without tables the geometry reports face callback set 0, the set the plain-mesh case below
    // also selects.
    EXPECT_EQ(back.FaceCBSetIndex(), 0);
}

// Tables that would lead the collapse walk outside the mesh or the tables are refused, and the
// geometry is left empty.
TEST(PolyGeometryRecord, TablesThatLeaveTheMeshAreRefused)
{
    // Each case spoils one field of an otherwise valid record. For example, texture entry 3 set to
    // 13 ends vertex 5's list at 13 - 3 = 10, past the 8 entries, and entry 2 set to 8 gives
    // vertex 4 the list [5, 5) and vertex 3 the one-entry list [4, 5), which is odd.
    const struct
    {
        const char* what;
        void (*spoil)(PolyGeometry&);
    } cases[] = {
        {"a vertex count above the mesh", [](PolyGeometry& g) { g.m_pLodVertexCounts[2] = 7; }},
        {"a collapse to a vertex not below it", [](PolyGeometry& g) { g.m_pLodVertexRemap[1] = 4; }},
        {"a remap table shorter than the vertices", [](PolyGeometry& g) { g.m_nLodVertexRemap = 2; }},
        {"a base above the vertices", [](PolyGeometry& g) { g.m_nLodBase = 7; }},
        {"a change list ending past its table", [](PolyGeometry& g) { g.m_pLodTexRemap[3] = 13; }},
        {"a change list of odd length", [](PolyGeometry& g) { g.m_pLodTexRemap[2] = 8; }},
        {"a change list starting below the base", [](PolyGeometry& g) { g.m_pLodNormalRemap[0] = 2; }},
        {"a normal changed past the normals", [](PolyGeometry& g) { g.m_pLodNormalRemap[5] = 6; }},
        {"change lists without collapses", [](PolyGeometry& g) {
             S_Mem::Free(g.m_pLodVertexRemap);
             g.m_pLodVertexRemap = nullptr;
             g.m_nLodVertexRemap = 0;
         }},
    };
    for (const auto& c : cases)
    {
        DialogRecorder dialogs;
        PolyGeometry written, back;
        WithLod(written);
        // Writing keeps the spoiled values as they are; only reading checks them, so each failure
        // below comes from Read.
        c.spoil(written);
        EXPECT_FALSE(Read(Write(written, kGameLevel), back, kGameLevel)) << c.what;
        EXPECT_TRUE(dialogs.Saw("Bad level-of-detail table in geometry")) << c.what;
        EXPECT_EQ(back.m_nVerts, 0) << c.what;
        EXPECT_FALSE(back.HasLod()) << c.what;
    }
}

TEST(PolyGeometryRecord, TruncatedRecordsFailCleanly)
{
    PolyGeometry written;
    WithLod(written);
    const Bytes body = BodyOf(Write(written, kGameLevel));
    // Every proper prefix of the body, from empty up to one byte short, has to make the read fail
    // rather than leave a half-filled geometry.
    for (size_t n = 0; n < body.size(); ++n)
    {
        PolyGeometry back;
        // Each prefix is wrapped as a level chunk of version 182 around the cut body.
        EXPECT_FALSE(Read(LevelChunk(182, Bytes(body.begin(), body.begin() + long(n))), back, kGameLevel)) << n;
    }
}

TEST(PolyGeometryRecord, PrimitivesStayInsideTheFaces)
{
    PolyGeometry g;
    WithLod(g);
    ScenePrimitive written{1, 2}, back;
    const Bytes chunk = WriteLevel(kGameLevel, [&](Archive& ar) { g.SerializePrimitive(ar, written); });
    // The primitive is written as two little-endian 16-bit words, first face then count.
    EXPECT_EQ(BodyOf(chunk), (Bytes{1, 0, 2, 0}));
    ASSERT_TRUE(ReadLevel(chunk, kGameLevel, [&](Archive& ar) { g.SerializePrimitive(ar, back); }));
    EXPECT_EQ(back.m_nFirst, 1);
    EXPECT_EQ(back.m_nCount, 2);

    DialogRecorder dialogs;
    // First face 2 plus count 2 reaches face 4, past the three faces of this mesh, so the read is
    // refused and the count is reset to 0.
    EXPECT_FALSE(ReadLevel(LevelChunk(182, {2, 0, 2, 0}), kGameLevel, [&](Archive& ar) { g.SerializePrimitive(ar, back); }));
    EXPECT_TRUE(dialogs.Saw("Geometry primitive beyond its faces"));
    EXPECT_EQ(back.m_nCount, 0);
}

// ---- Lighting ----

TEST(PolyGeometryLighting, RecordsOfEveryVersion)
{
    // Builds an old colour list: a 16-bit count of 4 and, for colour i, x = 0.25 i, y = 1, z =
    // 0.5, and an alpha of 0.5 only when rgba is set.
    const auto oldColours = [](bool rgba) {
        ByteWriter w;
        w.U16(4);
        for (int i = 0; i < 4; ++i)
        {
            w.F32(0.25f * f32(i)).F32(1.0f).F32(0.5f);
            if (rgba)
                w.F32(0.5f);
        }
        return w;
    };
    // Each body then holds a 32-bit count of 2 that both the pair count and the light-map count
    // come out as; versions 20 and 50 follow it with two words (7, 8) that the read drops, and
    // version 100 has light-map records there instead.
    const struct
    {
        const char* what;
        u16 version;
        Bytes body;
        f32 alpha;
        u32 packedAlpha;
        bool assertion;
    } cases[] = {
        {"version 20: colours without alpha, dropped words", 20, oldColours(false).U32(2).U32(7).U32(8).bytes, 0.998f, 254,
         true},
        {"version 50: colours with alpha, dropped words", 50, oldColours(true).U32(2).U32(7).U32(8).bytes, 0.5f, 127, false},
        {"version 100: light-map records (their tiles are not read here)", 100, oldColours(true).U32(2).bytes, 0.5f, 127,
         false},
    };
    for (const auto& c : cases)
    {
        DialogRecorder dialogs;
        SceneGeometryLighting set;
        ASSERT_TRUE(ReadLevel(LevelChunk(c.version, c.body), kGameLevel,
                              [&](Archive& ar) { PolyGeometry::SerializeLighting(ar, set); }))
            << c.what;
        EXPECT_EQ(set.m_nPairs, 2u) << c.what;
        EXPECT_EQ(set.m_nLightMaps, 2u) << c.what;
        const auto* colours = static_cast<const Vector4*>(set.m_pColors);
        const auto* packed = static_cast<const u32*>(set.m_pPackedColors);
        const auto* records = static_cast<const LightMapInfo*>(set.m_pLightMaps);
        ASSERT_TRUE(colours && packed && records) << c.what;
        // Colour 3 has x = 0.75; without a stored alpha, as in version 20, it comes out as 0.998.
        EXPECT_EQ(colours[3].x, 0.75f) << c.what;
        EXPECT_EQ(colours[3].w, c.alpha) << c.what;
        // Packed colours hold red in the top byte down to alpha in the low byte, scaled by 255 and
        // cut down: 0.75 gives 0xBF, 1 gives 0xFF, 0.5 gives 0x7F, and 0.998 gives 254.
        EXPECT_EQ(packed[3], 0xBFFF7F00u | c.packedAlpha) << c.what;
        EXPECT_FALSE(records[0].HasTile() || records[1].HasTile()) << c.what;
        // Only the version-20 record raises the dialog naming that version check.
        EXPECT_EQ(dialogs.Saw("rArch.Version()>26"), c.assertion) << c.what;
        PolyGeometry::FreeLighting(set, Handle<Scene>());
    }
}

TEST(PolyGeometryLighting, WrittenSetsReadBackWithSaturatedPackedColours)
{
    SceneGeometryLighting written;
    written.m_nPairs = 1;
    written.m_pColors = EngineArray<Vector4>({{1.2f, -0.1f, std::numeric_limits<f32>::quiet_NaN(), 0.5f}, {1, 1, 1, 1}});
    written.m_nLightMaps = 3;
    written.m_pLightMaps = EngineArray<LightMapInfo>({{}, {}, {}});
    const Bytes chunk = WriteLevel(kGameLevel, [&](Archive& ar) { PolyGeometry::SerializeLighting(ar, written); });
    SceneGeometryLighting back;
    ASSERT_TRUE(ReadLevel(chunk, kGameLevel, [&](Archive& ar) { PolyGeometry::SerializeLighting(ar, back); }));
    EXPECT_EQ(back.m_nPairs, 1u);
    EXPECT_EQ(back.m_nLightMaps, 3u);
    ASSERT_NE(back.m_pPackedColors, nullptr);
    // Writing packs the first colour with saturation: 1.2 is clamped to 0xFF, -0.1 and NaN to 0,
    // and alpha 0.5 gives 0x7F.
    EXPECT_EQ(static_cast<const u32*>(back.m_pPackedColors)[0], 0xFF00007Fu);
    EXPECT_EQ(static_cast<const u32*>(back.m_pPackedColors)[1], 0xFFFFFFFFu);
    PolyGeometry::FreeLighting(written, Handle<Scene>());
    PolyGeometry::FreeLighting(back, Handle<Scene>());
    // Freeing releases and clears the three arrays but leaves the pair count as it was.
    EXPECT_EQ(back.m_nPairs, 1u);
    EXPECT_TRUE(!back.m_pColors && !back.m_pPackedColors && !back.m_pLightMaps);
}

TEST(PolyGeometryLighting, CountsTheRecordCannotHoldAreRefused)
{
    const struct
    {
        const char* what;
        u16 version;
        Bytes body;
    } cases[] = {
        {"colours past the end", 100, ByteWriter().U16(0xFFFF).F32(1).bytes},
        {"light-map records past the end", 100, ByteWriter().U16(0).U32(0x10000000).bytes},
        {"dropped words past the end", 50, ByteWriter().U16(0).U32(0x40000000).U32(1).bytes},
    };
    // The counts here ask for far more colours, records or dropped words than the few bytes that
    // follow, so each read must fail; the set is still freed afterwards in case the read allocated
    // part of it.
    for (const auto& c : cases)
    {
        SceneGeometryLighting set;
        EXPECT_FALSE(ReadLevel(LevelChunk(c.version, c.body), kGameLevel,
                               [&](Archive& ar) { PolyGeometry::SerializeLighting(ar, set); }))
            << c.what;
        PolyGeometry::FreeLighting(set, Handle<Scene>());
    }
}

TEST(PolyGeometryLighting, SetsAreSwappedWithoutCopiesAndAllocatedAsCopies)
{
    PolyGeometry g;
    WithLod(g);
    const Vector4* colours = g.m_pColors;
    SceneGeometryLighting own, other, small;
    // GetLighting hands out the geometry's own arrays, while AllocLighting makes new arrays
    // holding copies of them.
    g.GetLighting(own);
    g.AllocLighting(other);
    // Six vertices give six pairs of two colours each, so colour 11 is the last one copied, and
    // the three faces give three light-map records.
    EXPECT_EQ(other.m_nPairs, 6u);
    EXPECT_EQ(other.m_nLightMaps, 3u);
    EXPECT_NE(other.m_pColors, colours);
    EXPECT_EQ(static_cast<const Vector4*>(other.m_pColors)[11].x, colours[11].x);
    EXPECT_TRUE(g.LightingFits(other));
    // SetLighting takes the set's arrays in place, without copying, so the colour pointer becomes
    // the set's own.
    g.SetLighting(other);
    EXPECT_EQ(g.m_pColors, other.m_pColors);
    g.SetLighting(own);
    EXPECT_EQ(g.m_pColors, colours);
    small.m_pColors = other.m_pColors;
    small.m_nPairs = 2;
    // A set of two pairs is too small for six vertices and does not fit.
    EXPECT_FALSE(g.LightingFits(small));
    // Only the allocated set is freed here; own points at the arrays the geometry holds again
    // after the swap back.
    PolyGeometry::FreeLighting(other, Handle<Scene>());
}

// ---- Level of detail and the face callbacks ----

TEST(PolyGeometryFaceCallbacks, TheSetFollowsTheTablesAndTheLimit)
{
    // Below the vertex count of 6, the chosen set is 1, plus 2 when normal changes exist, plus 4
    // when texture changes exist; at a limit of 6 nothing collapses and set 0 is used.
    const struct
    {
        bool normals, tex;
        s32 limit;
        int set;
    } cases[] = {
        {true, true, 6, 0}, {false, false, 5, 1}, {true, false, 5, 3}, {false, true, 5, 5}, {true, true, 3, 7},
    };
    for (const auto& c : cases)
    {
        PolyGeometry g;
        WithLod(g);
        if (!c.normals)
            S_Mem::Free(std::exchange(g.m_pLodNormalRemap, nullptr));
        if (!c.tex)
            S_Mem::Free(std::exchange(g.m_pLodTexRemap, nullptr));
        PolyGeometry::sm_nMaxVert = c.limit;
        g.Project(nullptr, false);
        EXPECT_EQ(Transformer::faceCBSet, PolyGeometryFaceCB::Set(c.set)) << c.set;
        // Projecting with true sets the limit back to 6, this mesh's vertex count, and selects set
        // 0.
        g.Project(nullptr, true);
        EXPECT_EQ(PolyGeometry::sm_nMaxVert, 6);
        EXPECT_EQ(Transformer::faceCBSet, PolyGeometryFaceCB::Set(0));
    }
    PolyGeometry plain;
    Mesh(plain, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {SameIndexFace(0, 1, 2)});
    PolyGeometry::sm_nMaxVert = 3;
    plain.Project(nullptr, false);
    EXPECT_EQ(Transformer::faceCBSet, PolyGeometryFaceCB::Set(0));
    // The selected set is global state, so the default set is put back for later tests.
    Transformer::faceCBSet = &Transformer::defaultFaceCBSet;
}

// Collapse chains are followed to their end with the change lists of every vertex on the way,
// in chain order; a face is skipped only when corners 0 and 1 meet.
TEST(PolyGeometryFaceCallbacks, CornersAreCarriedDownTheCollapseChains)
{
    PolyGeometry g;
    WithLod(g);
    S_Mem::Free(g.m_pFaces);
    // Each face gives position, normal and texture indices per corner; every face uses vertex 0,
    // 1, 2 or 4 or 5, so the collapses of vertices 4 and 5 are what differ between cases.
    g.m_pFaces = EngineArray<Face>({
        {{5, 1, 0}, {5, 1, 0}, {1, 1, 0}, {0, 0, 0}}, // 5 -> 4 -> 2: texture 1 -> 2 -> 3, normal 5 -> 1
        {{4, 2, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, // corner 0 meets corner 1
        {{1, 2, 4}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, // corner 2 meets corner 1: drawn
        {{5, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, // lists starting above the indices
    });
    g.m_nFaces = 4;
    // At limit 3, face 0 takes 5 -> 4 -> 2, and its texture record takes vertex 5's change 1 -> 2
    // and then vertex 4's 2 -> 3, giving 3; its normal 5 becomes 1 through vertex 5's list and is
    // not 4, so vertex 4's list leaves it alone. At limit 5 only vertex 5 collapses, giving
    // position 4, texture 2 and normal 1.
    const struct
    {
        int face;
        s32 limit;
        int result;
        std::vector<u16> pos, norm, tex;
    } cases[] = {
        {0, 3, 0, {2, 1, 0}, {1, 1, 0}, {3, 1, 0}},
        {0, 5, 0, {4, 1, 0}, {1, 1, 0}, {2, 1, 0}},
        {1, 3, 1, {2, 2}, {}, {}},
        {2, 3, 0, {1, 2, 2}, {0, 0, 0}, {0, 0, 0}},
        {3, 3, 0, {2, 1, 0}, {0, 0, 0}, {0, 0, 0}},
        {0, 0, 1, {0, 0}, {}, {}},
    };
    for (const auto& c : cases)
    {
        PolyGeometry::sm_nMaxVert = c.limit;
        PolyGeometryFaceContext context{&g, -1};
        const void* face = nullptr;
        // A result of 1 means the face is skipped; either way FacePtr records the face number in
        // the context and points at the face, and leaves the remapped corners in the static remap
        // arrays.
        const int result = PolyGeometryFaceCB::Set(7)->FacePtr(&context, c.face, 0, face);
        EXPECT_EQ(result, c.result) << c.face << " at " << c.limit;
        EXPECT_EQ(context.m_nFace, c.face);
        EXPECT_EQ(face, &g.m_pFaces[c.face]);
        const size_t n = c.pos.size();
        EXPECT_EQ(ItemsOrNone(PolyGeometryFaceCB::sm_anRemap, int(n)), c.pos) << c.face << " at " << c.limit;
        EXPECT_EQ(ItemsOrNone(PolyGeometryFaceCB::sm_anRemapNorm, int(c.norm.size())), c.norm) << c.face;
        EXPECT_EQ(ItemsOrNone(PolyGeometryFaceCB::sm_anRemapTex, int(c.tex.size())), c.tex) << c.face;
    }
}

TEST(PolyGeometryFaceCallbacks, BudgetsAreInterpolatedInTheTable)
{
    PolyGeometry g;
    WithLod(g);
    const struct
    {
        f32 t;
        u32 vertices;
    } cases[] = {{0.0f, 3}, {0.25f, 4}, {0.5f, 4}, {0.75f, 5}, {0.875f, 6}, {1.0f, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(g.LodVertices(c.t), c.vertices) << c.t;
    PolyGeometry plain;
    Mesh(plain, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {SameIndexFace(0, 1, 2)});
    // Without tables the budget is the full vertex count whatever t is.
    EXPECT_EQ(plain.LodVertices(0.0f), 3u);
}

// Set 0 hands the drawers the same corners, colours and records as the default callbacks do for
// the same arrays.
TEST(PolyGeometryFaceCallbacks, SetZeroFeedsTheDrawersAsTheDefaultCallbacksDo)
{
    PolyGeometry g;
    // The second face's four index triples differ from one another, so a callback reading the
    // wrong triple would show up against the default callbacks.
    Mesh(g, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {SameIndexFace(0, 1, 2), Face{{1, 3, 2}, {3, 2, 1}, {2, 0, 1}, {3, 1, 0}}});
    GroupedRecords(g, 1, {0.0f, 0.1f, 1.0f, 0.2f, 2.0f, 0.3f, 3.0f, 0.4f});
    // Selecting one layer sets up the fast texture-record base that the reference context is built
    // from, with two floats per record.
    PolyGeometryFaceCB::SelectTexCoords(g.m_pTexCoords, 1);
    ASSERT_EQ(TexCoordSet::sm_nFastCount, 2);
    Transformer::DefaultFaceContext reference{g.m_pVerts, g.m_pNormals, g.m_pColors, TexCoordSet::sm_pFastBase,
                                              reinterpret_cast<const u16*>(g.m_pFaces)};
    PolyGeometryFaceContext context{&g, 0};
    const Transformer::FaceCBSet& ours = *PolyGeometryFaceCB::Set(0);
    const Transformer::FaceCBSet& theirs = Transformer::defaultFaceCBSet;
    for (int i = 0; i < g.m_nFaces; ++i)
    {
        const void* a = nullptr;
        const void* b = nullptr;
        EXPECT_EQ(ours.FacePtr(&context, 0, i, a), theirs.FacePtr(&reference, 0, i, b));
        const Vector3 *pa[3], *pb[3], *na[3], *nb[3];
        const Vector4 *ca[3], *cb[3];
        const float *ra[3], *rb[3];
        ours.LightingData(&context, a, pa, na, ca);
        theirs.LightingData(&reference, b, pb, nb, cb);
        ours.TexCoords(&context, a, ra);
        theirs.TexCoords(&reference, b, rb);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(pa[k], pb[k]) << i << k;
            EXPECT_EQ(na[k], nb[k]) << i << k;
            EXPECT_EQ(ca[k], cb[k]) << i << k;
            EXPECT_EQ(ra[k][0], rb[k][0]) << i << k;
            EXPECT_EQ(ra[k][1], rb[k][1]) << i << k;
        }
        ours.Colors(&context, a, ca);
        theirs.Colors(&reference, b, cb);
        EXPECT_EQ(std::vector<const Vector4*>(ca, ca + 3), std::vector<const Vector4*>(cb, cb + 3));
        const ProjectedVertex *qa[3], *qb[3];
        EXPECT_EQ(ours.ProjVerts(&context, a, qa[0], qa[1], qa[2]), theirs.ProjVerts(&reference, b, qb[0], qb[1], qb[2]));
        EXPECT_EQ(std::vector<const ProjectedVertex*>(qa, qa + 3), std::vector<const ProjectedVertex*>(qb, qb + 3));
    }
    // Packed colours are handed out as the packed words.
    Transformer::renderState |= Transformer::RS_PackedColours;
    const void* face = nullptr;
    // Face 1's colour indices are {3, 1, 0}, so corner 0 must point at packed word 3.
    ours.FacePtr(&context, 1, 0, face);
    const Vector4* colours[3];
    ours.Colors(&context, face, colours);
    EXPECT_EQ(reinterpret_cast<const u32*>(colours[0]), g.m_pPackedColors + 3);
    // The render state is global, so the flag is cleared again for later tests.
    Transformer::renderState &= ~u32(Transformer::RS_PackedColours);
}

TEST(PolyGeometryFaceCallbacks, LightMapsOnlyForFacesWithATile)
{
    PolyGeometry g;
    Mesh(g, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {SameIndexFace(0, 1, 2), SameIndexFace(2, 1, 0)});
    // Only face 1 gets a light-map record with a tile; face 0 keeps the default record.
    g.m_pLightMaps[1] = LightMapInfo{4, 5, 5, 5, 0, 0b100100, 0, 1};
    LightMapPageArray pages{Handle<Scene>()};
    ASSERT_TRUE(pages.Grow(1));
    // The test pages are installed in the global manager for the queries and the previous pages
    // are put back at the end.
    LightMapPageArray* previous = std::exchange(G_LightMapManager.m_pPages, &pages);
    PolyGeometryFaceContext context{&g, 0};
    Vector2 uv[3];
    const void* face = nullptr;
    PolyGeometryFaceCB::Set(0)->FacePtr(&context, 0, 0, face);
    // A face whose record has no tile yields no light-map coordinates; face 1's coordinates must
    // match what its record computes itself.
    EXPECT_FALSE(PolyGeometryFaceCB::Set(0)->LightMap(&context, face, uv));
    PolyGeometryFaceCB::Set(0)->FacePtr(&context, 0, 1, face);
    ASSERT_TRUE(PolyGeometryFaceCB::Set(0)->LightMap(&context, face, uv));
    Vector2 expected[3];
    g.m_pLightMaps[1].Get3TexCoords(expected);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::make_pair(uv[k].x, uv[k].y), std::make_pair(expected[k].x, expected[k].y));
    G_LightMapManager.m_pPages = previous;
}
