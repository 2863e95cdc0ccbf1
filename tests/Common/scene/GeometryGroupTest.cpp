// Geometry groups: the record in both formats and its old versions, the grouped texture
// coordinates written for the game with the faces remapped, packed colours, and refused files.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Common/base/Memory.h"
#include "Common/render/LightMapPage.h"
#include "Common/scene/GeometryGroup.h"
#include "Common/scene/LightMapPageArray.h"
#include "Common/scene/TexCoordSet.h"
#include "tests/Common/scene/GeometryRecordSupport.h"

namespace
{
// Copies the items into a raw block from S_Mem::Alloc, where std::copy assigns into uninitialised
// memory, so T is meant to be a plain type such as Vector3, Vector4, Face or LightMapInfo.
template <class T>
T* Array(std::initializer_list<T> items)
{
    T* p = static_cast<T*>(S_Mem::Alloc((unsigned long)(items.size() * sizeof(T)), false));
    std::copy(items.begin(), items.end(), p);
    return p;
}

// Normals {0, 1, 0} and colours {1, 0, 1} stay the same for every face and fall inside the two
// normals and two colours Build supplies, so only the vertex and texture record indices vary
// between faces.
Face MakeFace(u16 v0, u16 v1, u16 v2, u16 t0, u16 t1, u16 t2)
{
    return Face{{v0, v1, v2}, {0, 1, 0}, {t0, t1, t2}, {1, 0, 1}};
}

// Four vertices, two normals, two colours a set, three texture records, two faces; face 1 has a
// 2 x 1 light-map tile.
void Build(GeometryGroup& g)
{
    g.m_nVerts = 4;
    g.m_pVerts = Array<Vector3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    g.m_nNormals = 2;
    g.m_pNormals = Array<Vector3>({{0, 0, 1}, {0, 1, 0}});
    g.m_nColors = 2;
    // Four entries for an m_nColors of 2, two for each set; only the first set is packed, so {0,
    // 0.5, 0, 1} packs as 0x007F00FF because 255 × 0.5 = 127.5 truncates to 0x7F.
    g.m_pColors = Array<Vector4>({{1, 0, 0, 1}, {0, 0.5f, 0, 1}, {0.25f, 0.25f, 0.25f, 1}, {0, 0, 0, 0}});
    g.m_pTexCoords = new TexCoordSet;
    g.m_pTexCoords->Alloc(3);
    // Every float differs (record i, float j holds i + j/16), so a record that is moved or mixed
    // up shows in the comparison; three records make the 33 floats the round trip compares.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < TexCoordSet::kFlatRecord; ++j)
            g.m_pTexCoords->Record(i)[j] = f32(i) + f32(j) / 16.0f;
    g.m_nFaces = 2;
    g.m_pFaces = Array<Face>({MakeFace(0, 1, 2, 0, 1, 2), MakeFace(1, 3, 2, 1, 1, 0)});
    g.m_pLightMaps = Array<LightMapInfo>({LightMapInfo{}, LightMapInfo{4, 5, 5, 5, 0, 0b100100, 0, 1}});
}

// Copies n elements into a vector so gtest can compare and print whole arrays.
template <class T>
std::vector<T> Items(const T* p, int n)
{
    return std::vector<T>(p, p + n);
}

// Compares bytes, padding included; two faces built field by field could differ in padding, so it
// is used on faces that were copied or read.
bool SameFace(const Face& a, const Face& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct GeometryGroupRecord : testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(m_Pages.Grow(1));
        // Marks texel (5, 5) of page 0, three bytes a texel, so the round trip can show that the
        // page image travels with the group.
        m_Pages.Page(0)->Image()[5 * LightMapPage::kRowBytes + 5 * 3] = 0x77;
        Build(m_Group);
    }
    // Flags 0 writes the editor format; layers, when given, holds one layer count for each face.
    Bytes Write(u32 flags, const int* layers = nullptr)
    {
        return WriteLevel(flags, [&](Archive& ar) { m_Group.Serialize(ar, nullptr, 0, layers, &m_Pages); });
    }
    // Reads into m_Back and m_Read, apart from the written objects, so every check compares what
    // was read against the source.
    bool Read(const Bytes& chunk, u32 flags = 0)
    {
        return ReadLevel(chunk, flags, [&](Archive& ar) { m_Back.Serialize(ar, nullptr, 0, nullptr, &m_Read); });
    }

    LightMapPageArray m_Pages{Handle<Scene>()};
    LightMapPageArray m_Read{Handle<Scene>()};
    GeometryGroup m_Group;
    GeometryGroup m_Back;
};
}

TEST_F(GeometryGroupRecord, RoundTripsInTheEditorFormat)
{
    ASSERT_TRUE(Read(Write(0)));
    ASSERT_EQ(m_Back.m_nVerts, 4);
    EXPECT_EQ(std::memcmp(m_Back.m_pVerts, m_Group.m_pVerts, 4 * sizeof(Vector3)), 0);
    EXPECT_EQ(std::memcmp(m_Back.m_pNormals, m_Group.m_pNormals, 2 * sizeof(Vector3)), 0);
    ASSERT_EQ(m_Back.m_nColors, 2);
    EXPECT_EQ(std::memcmp(m_Back.m_pColors, m_Group.m_pColors, 4 * sizeof(Vector4)), 0);
    // Only the first colour set is packed: {1, 0, 0, 1} gives 0xFF0000FF, red in the top byte and
    // alpha in the low byte.
    EXPECT_EQ(Items(m_Back.m_pPackedColors, 2), (std::vector<u32>{0xFF0000FF, 0x007F00FF}));
    EXPECT_EQ(Items(m_Back.m_pTexCoords->m_pfData, 33), Items(m_Group.m_pTexCoords->m_pfData, 33));
    ASSERT_EQ(m_Back.m_nFaces, 2);
    EXPECT_TRUE(SameFace(m_Back.m_pFaces[1], m_Group.m_pFaces[1]));
    EXPECT_FALSE(m_Back.m_pLightMaps[0].HasTile());
    EXPECT_EQ(std::memcmp(&m_Back.m_pLightMaps[1], &m_Group.m_pLightMaps[1], 8), 0);
    EXPECT_EQ(m_Read.Page(0)->Image()[5 * LightMapPage::kRowBytes + 5 * 3], 0x77);
}

TEST_F(GeometryGroupRecord, GameFormatGroupsTheCornersByTheirFacesLayerCountAndRemapsTheFaces)
{
    m_Group.m_pLightMaps[1].m_Flags = LightMapInfo::NoTexels; // tiles of a new game level need the lmp
    // Face 0 has one layer and face 1 has three, so their corners go into different groups.
    const int layers[] = {1, 3};
    ASSERT_TRUE(Read(Write(Archive::GameFormat, layers), Archive::GameFormat));
    const TexCoordSet& set = *m_Back.m_pTexCoords;
    ASSERT_TRUE(set.IsGrouped());
    // Face 0 uses records 0, 1, 2 with 1 layer; face 1 records 1, 1, 0 with 3 layers (1 twice).
    EXPECT_EQ(set.GroupCount(1), 3);
    // Face 1 uses records 1, 1 and 0, which are two distinct records, so group 3 holds two
    // entries.
    EXPECT_EQ(set.GroupCount(3), 2);
    EXPECT_EQ(set.GroupCount(2) + set.GroupCount(4), 0);
    // The repeated record 1 is stored once, and both corners point to that one index.
    EXPECT_EQ(m_Back.m_pFaces[1].m_anTex[0], m_Back.m_pFaces[1].m_anTex[1]);
    for (int f = 0; f < 2; ++f)
        for (int j = 0; j < 3; ++j)
        {
            const int c = layers[f];
            const int floats = TexCoordSet::RecordFloats(c);
            // The remapped index times the floats of a record with c layers gives the corner's
            // offset inside group c.
            const f32* stored = set.Group(c) + m_Back.m_pFaces[f].m_anTex[j] * floats;
            const f32* original = m_Group.m_pTexCoords->Record(m_Group.m_pFaces[f].m_anTex[j]);
            EXPECT_EQ(Items(stored, floats), Items(original, floats)) << "face " << f << " corner " << j;
            EXPECT_EQ(m_Back.m_pFaces[f].m_anVert[j], m_Group.m_pFaces[f].m_anVert[j]);
        }
    // A grouped set is written again as it stands.
    GeometryGroup again;
    ASSERT_TRUE(ReadLevel(WriteLevel(Archive::GameFormat, [&](Archive& ar) { m_Back.Serialize(ar, nullptr, 0); }),
                          Archive::GameFormat, [&](Archive& ar) { again.Serialize(ar, nullptr, 0, nullptr, &m_Read); }));
    EXPECT_EQ(Items(again.m_pTexCoords->m_pBlock, 5 + 22), Items(set.m_pBlock, 5 + 22));
    EXPECT_TRUE(SameFace(again.m_pFaces[1], m_Back.m_pFaces[1]));
}

namespace
{
// A hand-made group of version v: one vertex, no normals, one colour a set, one texture record,
// one face, then whatever the version keeps after the faces; a 0x5A marker ends it.
Bytes OldGroup(u16 v)
{
    ByteWriter w;
    w.U16(1).F32(1).F32(2).F32(3).U16(0).U32(2);
    for (int i = 0; i < 2; ++i)
    {
        w.F32(0.5f).F32(0.25f).F32(1.0f);
        // From version 21 each colour carries an alpha; before that the reader supplies the alpha
        // the table expects.
        if (v >= 21)
            w.F32(0.75f);
    }
    // Before version 24 a texture record is a count and two floats; from 24 it comes as a block
    // with a byte size and record layout.
    if (v < 24)
        w.U16(1).F32(0.5f).F32(0.25f);
    else
        w.U16(0).U32(4 * (2 + 11)).U16(2).U32(0).U32(11).U8(1).F32(0.5f).F32(0.25f);
    // One face, then twelve zero indices, so every index falls on the single vertex, record and
    // colour.
    w.U16(1).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0);
    // Versions 27 to 98 carry a count and two words after the faces, which the reader must consume
    // for the marker to line up.
    if (v > 26 && v < 99)
        w.U16(2).U32(0xDEAD).U32(0xBEEF);
    if (v >= 100)
        w.U8(0);
    // The 0x5A marker after the group shows the reader consumed exactly the group's bytes, no more
    // and no fewer.
    return LevelChunk(v, w.U8(0x5A).bytes);
}
}

TEST_F(GeometryGroupRecord, OldVersions)
{
    const struct
    {
        u16 version;
        f32 alpha;
        f32 v;
    } table[] = {
        {20, 0.998f, 0.75f}, {21, 0.75f, 0.75f}, {24, 0.75f, 0.75f}, {27, 0.75f, 0.75f},
        {98, 0.75f, 0.75f},  {99, 0.75f, 0.75f}, {100, 0.75f, 0.75f}, {158, 0.75f, 0.25f},
    };
    for (const auto& row : table)
    {
        u8 marker = 0;
        ASSERT_TRUE(ReadLevel(OldGroup(row.version), 0, [&](Archive& ar) {
            m_Back.Serialize(ar, nullptr, 0, nullptr, &m_Read);
            ar.Serialize(marker);
        })) << row.version;
        EXPECT_EQ(marker, 0x5A) << row.version;
        ASSERT_EQ(m_Back.m_nColors, 1) << row.version;
        EXPECT_FLOAT_EQ(m_Back.m_pColors[1].w, row.alpha) << row.version;
        // The packed alpha byte truncates: 255 × 0.998 = 254.49 gives 254, and 255 × 0.75 = 191.25
        // gives 191.
        EXPECT_EQ(m_Back.m_pPackedColors[0] & 0xFF, u32(255 * row.alpha)) << row.version;
        EXPECT_FLOAT_EQ(m_Back.m_pTexCoords->Record(0)[1], row.v) << row.version;
        ASSERT_EQ(m_Back.m_nFaces, 1) << row.version;
        EXPECT_FALSE(m_Back.m_pLightMaps[0].HasTile()) << row.version;
    }
}

TEST_F(GeometryGroupRecord, IndicesPastTheirArraysAreRefused)
{
    const struct
    {
        const char* what;
        Face face;
    } table[] = {
        {"vertex", Face{{0, 4, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"normal", Face{{0, 1, 2}, {0, 2, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"colour", Face{{0, 1, 2}, {0, 0, 0}, {0, 0, 0}, {0, 0, 2}}},
        {"texture record", Face{{0, 1, 2}, {0, 0, 0}, {0, 0, 3}, {0, 0, 0}}},
    };
    for (const auto& row : table)
    {
        m_Group.m_pFaces[0] = row.face;
        // Collects the dialogs raised while it is in scope, so Saw can check the reason given for
        // refusing.
        DialogRecorder dialogs;
        EXPECT_FALSE(Read(Write(0))) << row.what;
        EXPECT_TRUE(dialogs.Saw("Geometry face index out of range")) << row.what;
        // A refused record leaves m_Back empty, with no faces or vertices half read.
        EXPECT_EQ(m_Back.m_nFaces, 0) << row.what;
        EXPECT_EQ(m_Back.m_pVerts, nullptr) << row.what;
    }
}

// A position, normal or texture coordinate that is not finite or lies beyond any level's reach
// (a flipped byte of a level file) refuses the record with the reason; the limit itself is kept.
TEST_F(GeometryGroupRecord, CoordinatesOutOfReachAreRefused)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    const struct
    {
        const char* what;
        f32* (*at)(GeometryGroup&);
    } places[] = {
        {"vertex", [](GeometryGroup& g) { return &g.m_pVerts[3].z; }},
        {"normal", [](GeometryGroup& g) { return &g.m_pNormals[1].x; }},
        {"texture coordinate", [](GeometryGroup& g) { return &g.m_pTexCoords->Record(2)[1]; }},
    };
    for (const auto& place : places)
        for (const f32 value : {6e31f, -1.5e6f, nan, inf, -inf, 1e6f})
        {
            SCOPED_TRACE(std::string(place.what) + " " + std::to_string(value));
            // Each case starts from a fresh group, because the previous case left a bad value in
            // it.
            m_Group.Free();
            Build(m_Group);
            *place.at(m_Group) = value;
            DialogRecorder dialogs;
            const bool kept = value == 1e6f;
            EXPECT_EQ(Read(Write(0)), kept);
            EXPECT_EQ(dialogs.Saw("Bad coordinate (not finite or too far out) in level geometry"), !kept);
            EXPECT_EQ(m_Back.m_pVerts == nullptr, !kept);
        }
}

TEST_F(GeometryGroupRecord, EveryCutShortRecordFailsCleanly)
{
    const Bytes body = BodyOf(Write(0));
    for (size_t n = 0; n < body.size(); ++n)
    {
        // Every prefix shorter than the full body, from empty up to one byte short, must fail and
        // leave no faces.
        EXPECT_FALSE(Read(LevelChunk(SceneVersions[0], Bytes(body.begin(), body.begin() + long(n))))) << n;
        EXPECT_EQ(m_Back.m_pFaces, nullptr) << n;
    }
}

TEST_F(GeometryGroupRecord, ZeroCountsLeaveTheArraysAbsent)
{
    // After Free every count is zero, so the record written holds only zero counts.
    m_Group.Free();
    ASSERT_TRUE(Read(Write(0)));
    EXPECT_EQ(m_Back.m_pVerts, nullptr);
    EXPECT_EQ(m_Back.m_pNormals, nullptr);
    EXPECT_EQ(m_Back.m_pColors, nullptr);
    EXPECT_EQ(m_Back.m_pFaces, nullptr);
}

TEST(GeometryGroup, PackedColoursSaturate)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const struct
    {
        Vector4 colour;
        u32 packed;
    } table[] = {
        {{1.0f, 0.5f, 0.0f, 0.998f}, 0xFF7F00FE},
        {{0.2f, 0.4f, 0.6f, 0.8f}, 0x336699CC},
        {{1.2f, -0.1f, nan, 2.0f}, 0xFF0000FF},
        {{-5.0f, 1e30f, -nan, 0.999f}, 0x00FF00FE},
    };
    for (const auto& row : table)
        EXPECT_EQ(GeometryGroup::PackColor(row.colour), row.packed) << std::hex << row.packed;
}

TEST(Face, GameFormatFacesBeforeVersion15CarryTwoWordsThatAreDropped)
{
    ByteWriter indices;
    for (u16 i = 1; i <= 12; ++i)
        indices.U16(i);
    // The same twelve indices with two extra words in front, which only old game format faces
    // carry.
    const Bytes withWords = ByteWriter().U32(0xDEAD).U32(0xBEEF).Raw(indices.bytes).bytes;
    const struct
    {
        const char* what;
        u16 version;
        u32 flags;
        Bytes body;
    } table[] = {
        {"game format 14", 14, Archive::GameFormat, withWords},
        {"game format 15", 15, Archive::GameFormat, indices.bytes},
        {"editor format 14", 14, 0, indices.bytes},
    };
    for (const auto& row : table)
    {
        Face face{};
        ASSERT_TRUE(ReadLevel(LevelChunk(row.version, row.body), row.flags,
                              [&](Archive& ar) { face.Serialize(ar, nullptr, 0); }))
            << row.what;
        // Stored: vertices, texture records, normals, colours.
        EXPECT_EQ(face.m_anVert[0], 1) << row.what;
        // Index 4 is the fourth word stored, so the texture records follow the three vertex
        // indices.
        EXPECT_EQ(face.m_anTex[0], 4) << row.what;
        EXPECT_EQ(face.m_anNormal[0], 7) << row.what;
        EXPECT_EQ(face.m_anColor[2], 12) << row.what;
    }
}
