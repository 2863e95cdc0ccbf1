// Face light-map records with their tiles (inline, from the light-map file, or none), their
// texture coordinates, and the pages they fill.
#include <gtest/gtest.h>

#include <zlib.h>

#include "Common/base/ZLibArchiveStream.h"
#include "Common/render/LightMapManager.h"
#include "Common/render/LightMapPage.h"
#include "Common/render/Texture.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/LightMapInfo.h"
#include "Common/scene/LightMapPageArray.h"
#include "Common/scene/Scene.h"
#include "tests/Common/scene/GeometryRecordSupport.h"
#include "tests/support/RecordingRasterBackEnd.h"

namespace
{
// The eighth field, fixed at 1 here, marks the tile present. The other seven follow a leading 1
// byte in this order when stored, as StoredLayouts shows.
LightMapInfo Tile(u8 x0, u8 y0, u8 x1, u8 y1, u8 page = 0, u8 corners = 0, u8 flags = 0)
{
    return LightMapInfo{x0, y0, x1, y1, page, corners, flags, 1};
}

// Address of one channel of texel (x, y) in a page's image, with rows kRowBytes apart.
// StoredLayouts shows each texel stored as three bytes.
u8& Texel(LightMapPage& page, int x, int y, int channel)
{
    return page.Image()[y * LightMapPage::kRowBytes + x * LightMapPage::kTexelBytes + channel];
}

struct LightMapRecords : testing::Test
{
    Bytes Write(LightMapInfo info, u32 flags = 0)
    {
        // Writes against m_Pages, which supplies the texels of a present tile.
        return WriteLevel(flags, [&](Archive& ar) { info.Serialize(ar, m_Pages); });
    }
    // Reads one record and then a u8 marker that follows it.
    bool Read(const Bytes& chunk, LightMapInfo& info, u32 flags = 0, u8* marker = nullptr)
    {
        // Reads into m_Read rather than m_Pages, so any texels found afterwards came from the
        // bytes, not from the source page.
        return ReadLevel(chunk, flags, [&](Archive& ar) {
            info.Serialize(ar, m_Read);
            if (marker)
                ar.Serialize(*marker);
        });
    }

    LightMapPageArray m_Pages{Handle<Scene>()};
    LightMapPageArray m_Read{Handle<Scene>()};
};
}

TEST_F(LightMapRecords, StoredLayouts)
{
    ASSERT_TRUE(m_Pages.Grow(1));
    // Two texels at opposite corners of the 2 x 2 tile below, in channels 0 and 2, so their places
    // in the stored bytes reveal the order.
    Texel(*m_Pages.Page(0), 7, 9, 0) = 0xA1;
    Texel(*m_Pages.Page(0), 8, 10, 2) = 0xB2;
    const struct
    {
        const char* what;
        LightMapInfo info;
        Bytes body;
    } table[] = {
        {"no tile: one byte", LightMapInfo{1, 2, 3, 4, 5, 6, 7, 0}, {0}},
        {"no texels: eight bytes", Tile(1, 2, 3, 4, 0, 0x21, 0x4), {1, 1, 2, 3, 4, 0, 0x21, 0x4}},
        {"1 x 1 tile: three texel bytes", Tile(7, 9, 7, 9, 0, 0, 0x80), {1, 7, 9, 7, 9, 0, 0, 0x80, 0xA1, 0, 0}},
        {"2 x 2 tile: rows of its width",
         Tile(7, 9, 8, 10),
         {1, 7, 9, 8, 10, 0, 0, 0, 0xA1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xB2}},
    };
    // Flag 0x4 leaves the texels out, giving eight bytes. Otherwise each texel follows as three
    // bytes, rows from min y and within a row from min x, so texel (8, 10) channel 2 is the last
    // byte of the 2 x 2 row.
    for (const auto& row : table)
        EXPECT_EQ(BodyOf(Write(row.info)), row.body) << row.what;
}

TEST_F(LightMapRecords, TilesRoundTripIntoTheSamePlaceOfTheirPage)
{
    ASSERT_TRUE(m_Pages.Grow(2));
    // Channel 1 of page 1 gets x + y over the whole tile, which runs up to the page's last column,
    // 255.
    for (int y = 20; y <= 22; ++y)
        for (int x = 250; x <= 255; ++x)
            Texel(*m_Pages.Page(1), x, y, 1) = u8(x + y);
    const LightMapInfo info = Tile(250, 20, 255, 22, 1, 0x24, 0x40);
    LightMapInfo back{};
    u8 marker = 0;
    Bytes chunk = Write(info);
    chunk.push_back(0x5A);
    // The body is 62 bytes (8 plus 6 x 3 texels of 3 bytes), so adding one at byte 8 of the
    // 12-byte header reaches the size without carrying.
    chunk[8] += 1; // the chunk's size counts the marker
    ASSERT_TRUE(Read(chunk, back, 0, &marker));
    EXPECT_EQ(std::memcmp(&back, &info, sizeof info), 0);
    EXPECT_EQ(marker, 0x5A);
    // Reading a tile on page 1 made page 0 as well.
    ASSERT_EQ(m_Read.Count(), 2);
    EXPECT_EQ(Texel(*m_Read.Page(1), 253, 21, 1), u8(253 + 21));
    // Column 249 lies outside the tile, so it stays zero.
    EXPECT_EQ(Texel(*m_Read.Page(1), 249, 21, 1), 0);
}

TEST_F(LightMapRecords, GameFormatStoresTheCornersRotated)
{
    const struct
    {
        u8 corners;
        u8 flags;
        u8 stored;
    } table[] = {
        {0b100100, 0x4 | 0, 0b100100},
        {0b100100, 0x4 | 1, 0b010010},
        {0b100100, 0x4 | 2, 0b001001},
        {0b100100, 0x4 | 3, 0b100100},
        {0b000111, 0x4 | 1, 0b011100},
    };
    // In game format the flags' low two bits count rotations. Each rotation moves the six corner
    // bits two places up and wraps the top two round, so 0b000111 with one rotation becomes
    // 0b011100, and three rotations bring 0b100100 back. The stored flags lose those two bits.
    for (const auto& row : table)
    {
        // Flag 0x4 keeps the texels out, so only the eight-byte record remains, with corners in
        // byte 6 and flags in byte 7. 0x10 is added to show that other flags survive.
        const Bytes body = BodyOf(Write(Tile(0, 0, 1, 1, 0, row.corners, u8(row.flags | 0x10)), Archive::GameFormat));
        ASSERT_EQ(body.size(), 8u);
        EXPECT_EQ(body[6], row.stored) << int(row.flags);
        EXPECT_EQ(body[7], 0x14) << "rotations cleared, other flags kept";
    }
}

TEST(LightMapInfo, TexCoordsAreTheCentresOfTheTilesEdgeTexels)
{
    // (2x + 1) / 512 is the centre of texel x across 256 texels, giving c0, c3 and c5 for x = 0, 3
    // and 5.
    const f32 c0 = 1.0f / 512, c3 = 7.0f / 512, c5 = 11.0f / 512;
    const struct
    {
        const char* what;
        LightMapInfo info;
        Vector2 uv[3];
    } table[] = {
        {"corner bits 0b100100", Tile(0, 3, 3, 5, 0, 0b100100), {{c0, c3}, {c3, c3}, {c0, c5}}},
        {"1 x 1 tile: the texel centre whatever the bits", Tile(3, 3, 3, 3, 0, 0b111111), {{c3, c3}, {c3, c3}, {c3, c3}}},
        {"bits 6 and 7 are not read", Tile(0, 0, 5, 5, 0, 0b11000011), {{c5, c5}, {c0, c0}, {c0, c0}}},
    };
    for (const auto& row : table)
    {
        Vector2 uv[3];
        // Vertex i reads bit 2i for x and bit 2i + 1 for y, and a set bit picks the tile's max.
        // For 0b100100 on (0, 3)-(3, 5), vertex 1 has bits 01 and gets (c3, c3).
        row.info.Get3TexCoords(uv);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ(uv[i].x, row.uv[i].x) << row.what << " vertex " << i;
            EXPECT_FLOAT_EQ(uv[i].y, row.uv[i].y) << row.what << " vertex " << i;
        }
    }
}

TEST_F(LightMapRecords, APageBeyondTheArrayMakesTheMissingPages)
{
    ASSERT_TRUE(m_Read.Grow(1));
    LightMapPage* first = m_Read.Page(0);
    LightMapInfo info{};
    // A present tile at (0, 0) on page 3 with flag 0x4, so no texels follow. Reading grows the
    // one-page array to four, keeps page 0 where it was and gives the new pages images.
    ASSERT_TRUE(Read(LevelChunk(182, {1, 0, 0, 0, 0, 3, 0, 0x4}), info));
    EXPECT_EQ(m_Read.Count(), 4);
    EXPECT_EQ(m_Read.Page(0), first);
    EXPECT_NE(m_Read.Page(3)->Image(), nullptr);
}

TEST_F(LightMapRecords, BadTilesFailCleanly)
{
    const struct
    {
        const char* what;
        Bytes body;
        bool reported;
    } table[] = {
        {"max x below min x", {1, 5, 0, 4, 0, 0, 0, 0, 1, 2, 3}, true},
        {"max y below min y", {1, 0, 5, 0, 4, 0, 0, 0, 1, 2, 3}, true},
        {"a page number past the pages a level may have", {1, 0, 0, 0, 0, 200, 0, 0x4}, true},
        {"texels cut short", {1, 0, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4, 5}, false},
    };
    for (const auto& row : table)
    {
        DialogRecorder dialogs;
        LightMapInfo info{};
        EXPECT_FALSE(Read(LevelChunk(182, row.body), info)) << row.what;
        // Tile (0, 0)-(1, 0) needs six texel bytes and only five follow, so that row need only
        // fail. The other rows must also report a dialog.
        EXPECT_TRUE(!row.reported || !dialogs.Quiet()) << row.what;
        // A bad record never leaves more than one page, so the page-200 row made no pages up to
        // its number.
        EXPECT_LT(m_Read.Count(), 2) << row.what;
    }
}

TEST_F(LightMapRecords, WhereTheTexelsOfAGameFormatLevelLie)
{
    // Tile (2, 0)-(2, 0) on page 0 with no flags holds one texel of three bytes, whose first byte
    // is 9.
    const Bytes record = {1, 2, 0, 2, 0, 0, 0, 0};
    const Bytes texels = {9, 8, 7};
    Bytes inlined = record;
    inlined.insert(inlined.end(), texels.begin(), texels.end());
    // Both bodies end with the 0x5A marker, which must be the very next byte read after the
    // record.
    inlined.push_back(0x5A);
    Bytes alone = record;
    alone.push_back(0x5A);

    // The light-map file: its chunk, then the tiles as one zlib stream.
    uLongf packedSize = compressBound(uLong(texels.size()));
    Bytes packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, texels.data(), uLong(texels.size()), 9), Z_OK);
    packed.resize(packedSize);
    // The light-map file is a GLMP chunk of version 1 whose body is the zlib stream of texels.
    const Bytes lmp = ByteWriter().Chunk(ArchiveMagic("GLMP"), 1, packed).bytes;

    const struct
    {
        const char* what;
        u16 version;
        Bytes body;
        bool file;
        bool hasTile;
        u8 texel;
    } table[] = {
        {"173: inline", 173, inlined, false, true, 9},
        {"174 without the file: no tile and nothing read", 174, alone, false, false, 0},
        {"174 with the file: from its stream", 174, alone, true, true, 9},
    };
    for (const auto& row : table)
    {
        LightMapPageArray pages{Handle<Scene>()};
        MemoryReader file(lmp);
        if (row.file)
        {
            ASSERT_TRUE(file.Open(Archive::GameFormat, ArchiveMagic("GLMP"), GameLightMapVersions));
            // Later reads from the file go through the inflating stream. The static pointer is
            // where a version-174 record looks for its texels.
            file->PushStream(new ZLibArchiveStream(false, 8192));
            Scene::sm_pLightMapArchive = &*file;
        }
        LightMapInfo info{};
        u8 marker = 0;
        EXPECT_TRUE(ReadLevel(LevelChunk(row.version, row.body), Archive::GameFormat, [&](Archive& ar) {
            info.Serialize(ar, pages);
            ar.Serialize(marker);
        })) << row.what;
        // Cleared before the checks, so the next row sees no file.
        Scene::sm_pLightMapArchive = nullptr;
        EXPECT_EQ(marker, 0x5A) << row.what;
        // Version 174 without the file drops the tile but still makes the record's page, leaving
        // its texel at zero.
        EXPECT_EQ(info.HasTile(), row.hasTile) << row.what;
        ASSERT_EQ(pages.Count(), 1) << row.what;
        EXPECT_EQ(Texel(*pages.Page(0), 2, 0, 0), row.texel) << row.what;
    }
}

TEST_F(LightMapRecords, WritingTilesOfANewGameFormatLevelNeedsTheLightMapFile)
{
    ASSERT_TRUE(m_Pages.Grow(1));
    DialogRecorder dialogs;
    LightMapInfo info = Tile(0, 0, 0, 0);
    bool failed = false;
    WriteLevel(Archive::GameFormat, [&](Archive& ar) {
        info.Serialize(ar, m_Pages);
        // WriteLevel returns only bytes, so the failure has to be caught inside the lambda while
        // the archive is still open.
        failed = ar.IsFailed();
    });
    // With no light-map file set, a game-format write of a present tile at the newest version
    // fails and reports, and the tile stays in memory.
    EXPECT_TRUE(failed);
    EXPECT_TRUE(info.HasTile()) << "the geometry in memory keeps its light map";
    EXPECT_TRUE(dialogs.Saw("Light-map tiles of this level need the light-map file"));
}

TEST_F(LightMapRecords, StateRecordsHoldNothing)
{
    LightMapInfo info = Tile(0, 0, 0, 0);
    // With NoSceneExtras the record writes nothing at all, not even its leading byte.
    EXPECT_TRUE(BodyOf(Write(info, Archive::NoSceneExtras)).empty());
}

TEST(LightMapPageArray, PublishesItselfAsTheCurrentPagesUntilDestroyed)
{
    {
        LightMapPageArray pages{Handle<Scene>()};
        // PreRender makes this array the manager's current pages, and destroying it at the end of
        // the scope sets the pointer back to null.
        pages.PreRender();
        EXPECT_EQ(G_LightMapManager.m_pPages, &pages);
    }
    EXPECT_EQ(G_LightMapManager.m_pPages, nullptr);
}

namespace
{
// A back end that makes plain textures and records their uploads.
class TextureBackEnd : public RecordingRasterBackEnd
{
public:
    struct PlainTexture : Texture
    {
    };
    // Each call makes a fresh texture with nothing added, which is enough for the pages to fill
    // in.
    Texture* RastCreateTexture() override { return new PlainTexture; }
};
}

TEST(LightMapPageArray, PagesLendTheirImagesToTexturesThatTheLoadedLevelUploads)
{
    TextureBackEnd backEnd;
    // The back end and the texture tree must exist before pages make textures. They are torn down
    // only after the inner scope has destroyed the pages.
    RasterBackEnd::Install(&backEnd);
    G_ResourceDirectory.Init();
    G_ResourceDirectory.NewResourceTree(Texture::kClassID, "Textures", 0);
    {
        LightMapPageArray pages{Handle<Scene>()};
        ASSERT_TRUE(pages.Grow(2));
        Texture* texture = pages.Page(1)->GetTexture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->m_dwFlags, 7);
        // The texture points at the page's own image, which is why the byte written next shows up
        // in the upload.
        EXPECT_EQ(texture->m_pDynImage, pages.Page(1)->Image());
        EXPECT_EQ(texture->m_nDynWidth, 256);
        EXPECT_EQ(texture->m_nDynBPP, 3);
        pages.Page(1)->Image()[0] = 0x42;
        // Fixup(false) uploads nothing, while Fixup(true) uploads one texture for each of the two
        // pages, 256 wide and without alpha.
        pages.Fixup(false);
        EXPECT_TRUE(backEnd.m_aUploads.empty());
        pages.Fixup(true);
        ASSERT_EQ(backEnd.m_aUploads.size(), 2u);
        EXPECT_EQ(backEnd.m_aUploads[1].nWidth, 256);
        EXPECT_FALSE(backEnd.m_aUploads[1].bAlpha);
        EXPECT_EQ(backEnd.m_aUploads[1].bytes[0], 0x42);
    }
    G_ResourceDirectory.Terminate();
    RasterBackEnd::Install(nullptr);
}
