/*
 * Reads a polygon geometry group from any version of its record and writes it in the newest
 * layout. Reading frees the group, then reads vertices, normals, colours, texture coordinates,
 * faces and light maps in that order. Each count is bounded by the archive before anything is
 * allocated, and faces are checked against the counts already read. On any failure Serialize frees
 * the partial group. Writing keeps the same order, except that game format expands a flat
 * texture-coordinate set per face corner, groups it and remaps the faces' indices into the groups.
 */
#include "Common/scene/GeometryGroup.h"

#include <cmath>

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/scene/GeometryRecordSupport.h"
#include "Common/scene/LightMapPageArray.h"
#include "Common/scene/Scene.h"
#include "Common/scene/TexCoordSet.h"

// The vectors go to and from the archive as plain runs of f32 (three or four per vector), so
// neither type may carry padding.
static_assert(sizeof(Vector3) == 3 * sizeof(f32) && sizeof(Vector4) == 4 * sizeof(f32));

namespace
{
// Versions at which the record changed.
constexpr u16 kRGBAColorVersion = 21;   // colours with alpha; before, alpha is 0.998
constexpr u16 kOldLightDataVersion = 26; // after it and before kDroppedWordsEnd: dropped words
constexpr u16 kDroppedWordsEnd = 99;
constexpr u16 kLightMapVersion = 100;   // light-map records per face
constexpr f32 kOldAlpha = 0.998f;


// u16 count, then the vectors (three f32 each).
bool SerializeVectors(Archive& ar, u16& count, Vector3*& p)
{
    ar.Serialize(count);
    if (ar.IsLoading())
    {
        // The count must fit in the bytes left at 12 per vector before the array is allocated.
        if (!ar.CheckCount(count, sizeof(Vector3)))
            return false;
        p = NewGeometryArray<Vector3>(count);
        if (count && !p)
            return RefuseRecord(ar, "Out of memory for geometry");
    }
    // Loading fills the new array; writing sends the group's existing vectors.
    ar.Serialize(p, sizeof(f32), 3u * count);
    return CheckCoordinates(ar, reinterpret_cast<const f32*>(p), 3u * count);
}

// One channel: 255 x the value truncated toward zero, saturated to 0..255, NaN as 0.
u32 PackChannel(f32 value)
{
    const f32 scaled = 255.0f * value;
    // Written as a negated greater-than so that NaN, for which every comparison is false, also
    // returns 0.
    if (!(scaled > 0.0f))
        return 0;
    // For example, 0.5 gives 127.5 and packs as 127; 1.2 gives 306 and saturates to 255; -0.1
    // gives 0.
    return scaled >= 255.0f ? 255u : u32(scaled);
}

LightMapPageArray* PagesOr(LightMapPageArray* pPages)
{
    return pPages ? pPages : LightMapPageArray::Of(Scene::LoadingScene());
}
}

GeometryGroup::GeometryGroup()
    : m_pVerts(nullptr), m_pNormals(nullptr), m_pColors(nullptr), m_pPackedColors(nullptr), m_pTexCoords(nullptr),
      m_pFaces(nullptr), m_pLightMaps(nullptr), m_nVerts(0), m_nNormals(0), m_nColors(0), m_nFaces(0)
{
}

GeometryGroup::~GeometryGroup()
{
    Free();
}

void GeometryGroup::Free()
{
    FreeGeometryArray(m_pVerts);
    FreeGeometryArray(m_pNormals);
    FreeGeometryArray(m_pColors);
    FreeGeometryArray(m_pPackedColors);
    FreeGeometryArray(m_pFaces);
    FreeGeometryArray(m_pLightMaps);
    delete m_pTexCoords;
    m_pTexCoords = nullptr;
    m_nVerts = m_nNormals = m_nColors = m_nFaces = 0;
}

u32 GeometryGroup::PackColor(const Vector4& colour)
{
    // For example, (1, 0.5, 0, 0.998) packs as 255, 127, 0 and 254, since 0.998 x 255 = 254.49 is
    // truncated.
    return PackChannel(colour.x) << 24 | PackChannel(colour.y) << 16 | PackChannel(colour.z) << 8 | PackChannel(colour.w);
}

void GeometryGroup::Serialize(Archive& ar, ResourceHandle* pMaterials, int nMaterials, const int* faceLayers,
                              LightMapPageArray* pPages)
{
    if (ar.IsWriting())
    {
        Write(ar, pMaterials, nMaterials, faceLayers, PagesOr(pPages));
        return;
    }
    // A failed read leaves the group empty rather than half filled.
    if (!Read(ar, pMaterials, nMaterials, PagesOr(pPages)))
        Free();
}

// ---- Reading ----

bool GeometryGroup::Read(Archive& ar, ResourceHandle* pMaterials, int nMaterials, LightMapPageArray* pPages)
{
    // Arrays from an earlier read are released before their pointers are replaced.
    Free();
    if (!SerializeVectors(ar, m_nVerts, m_pVerts) || !SerializeVectors(ar, m_nNormals, m_pNormals) || !ReadColors(ar))
        return false;
    m_pTexCoords = new TexCoordSet;
    if (!m_pTexCoords)
        return RefuseRecord(ar, "Out of memory for geometry");
    m_pTexCoords->Serialize(ar);
    // Faces come after the vectors, colours and texture coordinates because they are checked
    // against those counts.
    return !ar.IsFailed() && ReadFaces(ar, pMaterials, nMaterials) && ReadLightMaps(ar, pPages);
}

bool GeometryGroup::ReadColors(Archive& ar)
{
    u32 stored = 0;
    ar.Serialize(stored);
    const bool rgba = ar.Version() >= kRGBAColorVersion;
    if (!ar.CheckCount(stored, rgba ? sizeof(Vector4) : sizeof(Vector3)))
        return false;
    // The stored total covers both colour sets, and its half must fit the u16 m_nColors.
    if (stored / 2 > 0xFFFF)
        return RefuseRecord(ar, "Too many geometry colours");
    m_pColors = NewGeometryArray<Vector4>(stored);
    m_pPackedColors = NewGeometryArray<u32>(stored);
    // NewGeometryArray gives null for a count of 0, so null is a failure only when colours are
    // stored.
    if (stored && (!m_pColors || !m_pPackedColors))
        return RefuseRecord(ar, "Out of memory for geometry");
    if (rgba)
        ar.Serialize(m_pColors, sizeof(f32), 4 * stored);
    // Records before kRGBAColorVersion hold three floats per colour, and their alpha is set to
    // kOldAlpha.
    for (u32 i = 0; !rgba && i < stored; ++i)
    {
        ar.Serialize(&m_pColors[i], sizeof(f32), 3);
        m_pColors[i].w = kOldAlpha;
    }
    // For example, a total of 10 gives m_nColors 5, and only colours 0 to 4, the first set, are
    // packed.
    m_nColors = u16(stored / 2);
    for (u32 i = 0; i < m_nColors; ++i)
        m_pPackedColors[i] = PackColor(m_pColors[i]);
    return !ar.IsFailed();
}

bool GeometryGroup::ReadFaces(Archive& ar, ResourceHandle* pMaterials, int nMaterials)
{
    ar.Serialize(m_nFaces);
    // Each face record takes at least 12 u16, which bounds the count.
    if (!ar.CheckCount(m_nFaces, 12 * sizeof(u16)))
        return false;
    m_pFaces = NewGeometryArray<Face>(m_nFaces);
    m_pLightMaps = NewGeometryArray<LightMapInfo>(m_nFaces); // zeroed: no tile
    if (m_nFaces && (!m_pFaces || !m_pLightMaps))
        return RefuseRecord(ar, "Out of memory for geometry");
    // A flat set's records are checked here; the drawing geometry checks a grouped set's indices
    // against the group its face's material chooses.
    const u16 flatRecords = m_pTexCoords->IsGrouped() || m_pTexCoords->FlatCount() > 0xFFFF
                                ? u16(0)
                                : u16(m_pTexCoords->FlatCount());
    for (u32 i = 0; i < m_nFaces; ++i)
    {
        Face& face = m_pFaces[i];
        face.Serialize(ar, pMaterials, nMaterials);
        if (ar.IsFailed())
            return false;
        // flatRecords of 0 turns the check off. With 8 flat records, for example, indices 0 to 7
        // pass and 8 refuses the record.
        const bool texValid = flatRecords == 0 ||
                              (face.m_anTex[0] < flatRecords && face.m_anTex[1] < flatRecords && face.m_anTex[2] < flatRecords);
        // Vertex, normal and colour indices are checked against the counts read just before.
        if (!face.IndicesBelow(m_nVerts, m_nNormals, m_nColors) || !texValid)
            return RefuseRecord(ar, "Geometry face index out of range");
    }
    return true;
}

bool GeometryGroup::ReadLightMaps(Archive& ar, LightMapPageArray* pPages)
{
    const u16 v = ar.Version();
    if (v >= kLightMapVersion)
    {
        SerializeLightMaps(ar, pPages);
        return !ar.IsFailed();
    }
    // Versions 27 to 98 hold a u16 count of u32 words that are read and dropped. Versions up to 26
    // and version 99 hold nothing here.
    if (v > kOldLightDataVersion && v < kDroppedWordsEnd)
    {
        // Old lighting data: a count of words that nothing uses.
        u16 words = 0;
        ar.Serialize(words);
        // The count is bounded before the loop, so a damaged count fails the archive at once.
        if (!ar.CheckCount(words, sizeof(u32)))
            return false;
        for (u32 i = 0; i < words; ++i)
        {
            u32 dropped;
            ar.Serialize(dropped);
        }
    }
    return !ar.IsFailed();
}

void GeometryGroup::SerializeLightMaps(Archive& ar, LightMapPageArray* pPages)
{
    // Read tiles need the pages of the scene being loaded; records written without pages can
    // have no tile (one that has is refused for want of its page).
    if (ar.IsLoading() && m_nFaces && !pPages && !ar.m_Flags.TestFlags(Archive::NoSceneExtras))
    {
        RefuseRecord(ar, "No light-map pages for the geometry's light maps");
        return;
    }
    // Without pages, an array with an empty scene handle stands in, so each face's record still
    // moves.
    LightMapPageArray none{Handle<Scene>()};
    LightMapPageArray& pages = pPages ? *pPages : none;
    for (u32 i = 0; i < m_nFaces && !ar.IsFailed(); ++i)
        m_pLightMaps[i].Serialize(ar, pages);
}

// ---- Writing: the newest layout ----

void GeometryGroup::Write(Archive& ar, ResourceHandle* pMaterials, int nMaterials, const int* faceLayers,
                          LightMapPageArray* pPages)
{
    SerializeVectors(ar, m_nVerts, m_pVerts);
    SerializeVectors(ar, m_nNormals, m_pNormals);
    // Both colour sets are written, always as RGBA floats, which is the layout that versions from
    // kRGBAColorVersion on read.
    u32 stored = 2u * m_nColors;
    ar.Serialize(stored);
    ar.Serialize(m_pColors, sizeof(f32), 4 * stored);
    TexCoordSet empty;
    // A group without texture coordinates writes an empty set.
    TexCoordSet& set = m_pTexCoords ? *m_pTexCoords : empty;
    // Only a flat set in game format goes through the grouping path. Otherwise the set and the
    // faces are written as they stand.
    if (ar.m_Flags.TestFlags(Archive::GameFormat) && !set.IsGrouped())
        WriteGameTexCoords(ar, pMaterials, nMaterials, faceLayers);
    else
    {
        set.Serialize(ar);
        WriteFaces(ar, pMaterials, nMaterials, nullptr, nullptr);
    }
    SerializeLightMaps(ar, pPages);
}

void GeometryGroup::WriteGameTexCoords(Archive& ar, ResourceHandle* pMaterials, int nMaterials, const int* faceLayers)
{
    // Every face corner becomes a record of its own with the face's layer count; the grouped
    // copy merges the equal ones and gives each corner its index in its group.
    const int corners = 3 * m_nFaces;
    // Corner indices at or beyond this count copy nothing into the expanded set.
    const int records = m_pTexCoords ? m_pTexCoords->FlatCount() : 0;
    TexCoordSet expanded;
    int* layers = NewGeometryArray<int>(u32(corners));
    if (corners && (!expanded.Alloc(corners) || !layers))
    {
        S_Mem::Free(layers);
        RefuseRecord(ar, "Out of memory for geometry");
        return;
    }
    for (int f = 0; f < m_nFaces; ++f)
        for (int j = 0; j < 3; ++j)
        {
            const int k = m_pFaces[f].m_anTex[j];
            // Corner j of face f takes slot 3f + j; for example, face 2, corner 1 takes slot 7.
            layers[3 * f + j] = faceLayers ? faceLayers[f] : 1;
            if (k < records)
                expanded.Copy(3 * f + j, m_pTexCoords, k, 1);
        }
    TexCoordSet grouped;
    int* remap[TexCoordSet::kMaxLayers] = {};
    // remap[c - 1] gives, for each corner slot, its index within the group of c layers.
    expanded.Compress(layers, &grouped, remap);
    grouped.Serialize(ar);
    WriteFaces(ar, pMaterials, nMaterials, remap, layers);
    // The remap tables are freed only after WriteFaces has used them.
    TexCoordSet::FreeRemap(remap);
    S_Mem::Free(layers);
}

void GeometryGroup::WriteFaces(Archive& ar, ResourceHandle* pMaterials, int nMaterials, int** remap, const int* layers)
{
    ar.Serialize(m_nFaces);
    for (int f = 0; f < m_nFaces; ++f)
    {
        // The face is a copy, so the group's own faces keep their flat indices.
        Face face = m_pFaces[f];
        for (int j = 0; remap && j < 3; ++j)
        {
            const int c = layers[3 * f + j] < TexCoordSet::kMaxLayers ? layers[3 * f + j] : TexCoordSet::kMaxLayers;
            // The layer count is capped at kMaxLayers. A count of 0, or a group without a remap
            // table, writes index 0.
            face.m_anTex[j] = c > 0 && remap[c - 1] ? u16(remap[c - 1][3 * f + j]) : 0;
        }
        face.Serialize(ar, pMaterials, nMaterials);
    }
}
