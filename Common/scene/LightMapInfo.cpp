/*
 * Reads and writes one face's light-map record and its texel tile, and turns the record into
 * light-map coordinates for the face's three vertices. Serialize checks the tile bounds and grows
 * the page array before any texels move. It then hands the rectangle to the named page, through
 * the level's light-map archive when Scene::sm_pLightMapArchive is open and through the record's
 * own archive otherwise.
 */
#include "Common/scene/LightMapInfo.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/render/LightMapPage.h"
#include "Common/scene/LightMapPageArray.h"
#include "Common/scene/Scene.h"

namespace
{
// From this version a game-format level keeps its tiles in its light-map file.
constexpr u16 kLightMapFileVersion = 174;

// Shows the text and fails the archive; it returns nothing, so callers can write return
// Refuse(...).
void Refuse(Archive& ar, const char* text)
{
    ErrorDialog(text, __FILE__, __LINE__);
    ar.Fail();
}

// The texel centre of column or row i of a page, 0..1.
f32 TexelCentre(u8 i)
{
    // Example: i = 0 gives 1/512 and i = 255 gives 511/512, the centres of the first and last
    // texels of a 256-texel side.
    return f32(2 * i + 1) / f32(2 * LightMapInfo::kPageSize);
}
}

u8 LightMapInfo::RotatedCorners() const
{
    u8 bits = m_nCorners;
    // Each turn moves vertex 2's bit pair to vertex 0 and shifts the pairs of vertices 0 and 1 up
    // one place. Example: 0x03 becomes 0x0C. Three turns restore the low six bits.
    for (int r = 0; r < (m_Flags & RotationMask); ++r)
        bits = u8(((bits >> 4) & 3) | ((bits << 2) & 60));
    return bits;
}

void LightMapInfo::Serialize(Archive& ar, LightMapPageArray& pages)
{
    if (ar.m_Flags.TestFlags(Archive::NoSceneExtras))
        return;
    ar.Serialize(m_bHasTile);
    if (!m_bHasTile)
        return;
    ar.Serialize(m_nMinX);
    ar.Serialize(m_nMinY);
    ar.Serialize(m_nMaxX);
    ar.Serialize(m_nMaxY);
    ar.Serialize(m_nPage);
    if (ar.IsLoading())
    {
        if (m_nMaxX < m_nMinX || m_nMaxY < m_nMinY)
            return Refuse(ar, "Light-map tile with its end before its start");
        // The page must exist before its tile is read, so the array is grown to hold index
        // m_nPage.
        if (m_nPage >= LightMapPageArray::kMaxPages || !pages.Grow(m_nPage + 1))
            return Refuse(ar, "Light-map page number out of range");
    }
    const bool gameFormat = ar.m_Flags.TestFlags(Archive::GameFormat) != 0;
    // A game-format file is written with the rotation already applied to the corners and the
    // rotation bits cleared, so reading it back needs no turn.
    if (ar.IsWriting() && gameFormat)
    {
        u8 corners = RotatedCorners();
        u8 flags = u8(m_Flags & ~RotationMask);
        ar.Serialize(corners);
        ar.Serialize(flags);
    }
    else
    {
        ar.Serialize(m_nCorners);
        ar.Serialize(m_Flags);
    }
    if (m_Flags & NoTexels)
        return;

    Archive* tiles = Scene::sm_pLightMapArchive;
    // Newer game-format levels keep their tiles only in the light-map file. Reading without that
    // file drops the tile, and writing without it fails.
    if (!tiles && gameFormat && ar.Version() >= kLightMapFileVersion)
    {
        // The tiles belong in the level's light-map file, which is not open.
        if (ar.IsLoading())
            m_bHasTile = 0;
        else
            Refuse(ar, "Light-map tiles of this level need the light-map file");
        return;
    }
    LightMapPage* page = pages.Page(m_nPage);
    if (!page)
        return Refuse(ar, "Light-map page missing");
    // Width and height count both ends: min 10 and max 13 give 4 texels.
    page->SerializeTile(tiles ? *tiles : ar, m_nMinX, m_nMinY, m_nMaxX - m_nMinX + 1, m_nMaxY - m_nMinY + 1);
    // A failure in the light-map archive is passed on to the record's archive.
    if (tiles && tiles->IsFailed())
        ar.Fail();
}

void LightMapInfo::Get3TexCoords(Vector2* out) const
{
    const f32 u0 = TexelCentre(m_nMinX);
    const f32 u1 = TexelCentre(m_nMaxX);
    const f32 v0 = TexelCentre(m_nMinY);
    const f32 v1 = TexelCentre(m_nMaxY);
    for (int i = 0; i < 3; ++i)
    {
        // Vertex i takes the max column when bit 2i is set and the max row when bit 2i + 1 is set.
        out[i].x = m_nCorners & (1 << (2 * i)) ? u1 : u0;
        out[i].y = m_nCorners & (1 << (2 * i + 1)) ? v1 : v0;
    }
}
