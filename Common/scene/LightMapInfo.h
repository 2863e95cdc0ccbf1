#pragma once
// LightMapInfo: the light-map record of one face of polygon level geometry: the face's
// rectangular tile of texels in one of the scene's light-map pages and which tile corner each
// face vertex takes. It lives in the scene library because its record reads the tile from the
// level's light-map file when one is open (Scene::sm_pLightMapArchive).

#include "Common/base/Types.h"
#include "Common/math/Vector.h"

class Archive;
class LightMapPageArray;

class LightMapInfo
{
public:
    enum : u8
    {
        RotationMask = 0x3, // rotations of the corner bits when a game-format file is written
        NoTexels = 0x4,     // no texels are stored for this record
    };
    // Texels along a page side; tiles are checked against it.
    static constexpr int kPageSize = 256;

    // Reads or writes the record and its tile (inline, from the light-map file, or none); a
    // record that names a page beyond the array grows it. A tile whose max lies below its min
    // fails the archive. Nothing with archive flag 0x4.
    void Serialize(Archive& ar, LightMapPageArray& pages);
    // The light-map coordinates of the face's three vertices: the centres of the tile's edge
    // texels, chosen by the corner bits.
    void Get3TexCoords(Vector2* out) const;

    bool HasTile() const { return m_bHasTile != 0; }
    // The corner bits as a game-format file stores them: rotated (m_Flags & 3) times.
    u8 RotatedCorners() const;

    u8 m_nMinX;
    u8 m_nMinY;
    u8 m_nMaxX;
    u8 m_nMaxY;
    u8 m_nPage;
    u8 m_nCorners; // two bits per vertex: u from max x (bit 2i), v from max y (bit 2i + 1)
    u8 m_Flags;
    u8 m_bHasTile; // 0: no light map and the other bytes are not stored
};
static_assert(sizeof(LightMapInfo) == 8);
