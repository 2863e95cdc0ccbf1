/*
 * Reads and writes polygon geometry records, the level-of-detail tables of game archives and
 * per-instance lighting sets, draws face ranges, and answers ray and box queries. Serialize passes
 * materials and faces to GeometryGroup and then reads the LOD tables; if reading them fails or
 * LodValid rejects them, the tables are freed and Free is called. Project stores the vertex budget
 * in sm_nMaxVert, which every PolyGeometry shares, and picks the face callback set from it.
 * Collide and Contain take two-sided and alpha-tested behaviour from the first material of
 * SceneNode::sm_CurrentMaterialState and fill hit records through FillFaceData and TexRecord.
 */
#include "Common/scene/PolyGeometry.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/render/FaceList.h"
#include "Common/render/Material.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Texture.h"
#include "Common/scene/GeometryRecordSupport.h"
#include "Common/scene/LightMapPageArray.h"
#include "Common/scene/PolyGeometryFaceCB.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneNode.h"
#include "Common/scene/TexCoordSet.h"

VEK_DEFINE_CLASS(PolyGeometry, SceneGeometry, 4008, "Poly")

s32 PolyGeometry::sm_nMaxVert = 0;

namespace
{
constexpr u16 kMaterialListVersion = 15; // game format: the material list ends before it
constexpr u16 kLodVersion = 51;          // game format: level-of-detail tables from it
constexpr u16 kRGBAColorVersion = 21;    // lighting colours with alpha from it
constexpr u16 kOldLightDataVersion = 26; // lighting records at or below it are not expected
constexpr u16 kLightMapVersion = 100;    // lighting records with light-map records from it
// Alpha given to every colour from a record older than kRGBAColorVersion, which stores three
// floats per colour.
constexpr f32 kOldAlpha = 0.998f;

// Query and record flags of the polygon faces.
constexpr u32 QUERY_ALPHA_TEST = 0x200;
// QUERY_* bits are read from a query's flags; FACE_* bits are set in the m_nKind of the faces the
// query gets back.
constexpr u32 QUERY_LAYER_VALUES = 0x10;
constexpr u32 QUERY_LAYER0_UV = 0x20;
constexpr u32 QUERY_REVERSED_TOO = 0x40;
constexpr u32 QUERY_VERTEX_NORMALS = 0x20000;
constexpr u32 FACE_ALPHA_TESTED = 0x10;
constexpr u32 FACE_REVERSED = 0x20;
constexpr u32 FACE_TWO_SIDED = 0x40;

bool IsGameFormat(const Archive& ar)
{
    return ar.m_Flags.TestFlags(Archive::GameFormat) != 0;
}

// u16 count, then the values; a count of 0 leaves no table.
bool ReadTable(Archive& ar, u16*& table, u16& count)
{
    ar.Serialize(count);
    // The count is checked before anything is allocated; a count of 0 with no table is not an
    // error.
    if (!ar.CheckCount(count, sizeof(u16)))
        return false;
    table = NewGeometryArray<u16>(count);
    if (count && !table)
        return RefuseRecord(ar, "Out of memory for geometry");
    ar.Serialize(table, sizeof(u16), count);
    return !ar.IsFailed();
}

void WriteTable(Archive& ar, u16* table, u16 count)
{
    // A missing table is written as count 0, which ReadTable reads back as no table.
    u16 n = table ? count : 0;
    ar.Serialize(n);
    ar.Serialize(table, sizeof(u16), n);
}

// The material state of the run being queried and its first material.
struct QueryMaterial
{
    // Only the first material of the state is looked at; with no materials the handle is empty.
    QueryMaterial() : m_Lock(SceneNode::sm_CurrentMaterialState.m_nMatCount ? SceneNode::sm_CurrentMaterialState.m_ahMat[0]
                                                                             : ResourceHandle())
    {
    }
    const Material* Get() const { return m_Lock.Get(); }
    bool TwoSided() const { return Get() && Get()->TestFlags(Material::DoubleSided); }
    bool AlphaTested(u32 queryFlags) const
    {
        // Alpha testing needs a material with OwnBlending and a query carrying QUERY_ALPHA_TEST.
        return Get() && Get()->TestFlags(Material::OwnBlending) && (queryFlags & QUERY_ALPHA_TEST);
    }

    ResourcePtr<Material> m_Lock;
};

// Equal and NotEqual allow one 8-bit step: a = 0.5 and t = 0.502 differ by 0.002, under 1/255, so
// they count as equal. Unknown functions pass.
bool AlphaTest(u16 func, f32 a, f32 t)
{
    switch (func)
    {
    case RendererSupport::TestFunc_Never: return false;
    case RendererSupport::TestFunc_Less: return a < t;
    case RendererSupport::TestFunc_LessEqual: return a <= t;
    case RendererSupport::TestFunc_Greater: return a > t;
    case RendererSupport::TestFunc_GreaterEqual: return a >= t;
    case RendererSupport::TestFunc_Equal: return std::fabs(a - t) < 1.0f / 255.0f;
    case RendererSupport::TestFunc_NotEqual: return std::fabs(a - t) >= 1.0f / 255.0f;
    default: return true;
    }
}

// What a ray's triangle test changes: kept before a test whose hit may still be refused.
struct SavedHit
{
    explicit SavedHit(const RayCollisionContext& ctx)
        : m_fHitT(ctx.m_fHitT), m_fInvDet(ctx.m_fInvDet), m_dwState(ctx.m_dwState), m_HitFrame(ctx.m_HitFrame),
          m_HitFace(ctx.m_HitFace)
    {
        std::copy(ctx.m_afBary, ctx.m_afBary + 3, m_afBary);
    }
    void Restore(RayCollisionContext& ctx) const
    {
        ctx.m_fHitT = m_fHitT;
        ctx.m_fInvDet = m_fInvDet;
        ctx.m_dwState = m_dwState;
        ctx.m_HitFrame = m_HitFrame;
        ctx.m_HitFace = m_HitFace;
        std::copy(m_afBary, m_afBary + 3, ctx.m_afBary);
    }

    f32 m_fHitT;
    f32 m_fInvDet;
    u32 m_dwState;
    Matrix3 m_HitFrame;
    CollisionFace m_HitFace;
    f32 m_afBary[3];
};
}

PolyGeometry::PolyGeometry()
    : m_nLodBase(0), m_nLodLevels(0), m_pLodVertexCounts(nullptr), m_pLodVertexRemap(nullptr), m_pLodTexRemap(nullptr),
      m_pLodNormalRemap(nullptr), m_nLodVertexRemap(0), m_nLodTexRemap(0), m_nLodNormalRemap(0)
{
}

PolyGeometry::~PolyGeometry()
{
    FreeLod();
}

void PolyGeometry::FreeLod()
{
    FreeGeometryArray(m_pLodVertexCounts);
    FreeGeometryArray(m_pLodVertexRemap);
    FreeGeometryArray(m_pLodTexRemap);
    FreeGeometryArray(m_pLodNormalRemap);
    m_nLodBase = m_nLodLevels = m_nLodVertexRemap = m_nLodTexRemap = m_nLodNormalRemap = 0;
}

// ---- The record ----

void PolyGeometry::Serialize(Archive& ar)
{
    const bool game = IsGameFormat(ar);
    const u16 v = ar.Version();
    ResourceHandle* pMaterials = nullptr;
    u32 nMaterials = 0;
    // Non-game archives, and game archives before version 15, hold a material list ahead of the
    // group record.
    if (!game || v < kMaterialListVersion)
        SerializeMaterialList(ar, pMaterials, nMaterials);
    if (!ar.IsFailed())
        GeometryGroup::Serialize(ar, pMaterials, int(nMaterials));
    // The list is freed as soon as the group record is done.
    delete[] pMaterials;
    // LOD tables exist only in game archives from version 51.
    if (ar.IsFailed() || !game || v < kLodVersion)
        return;
    if (ar.IsWriting())
    {
        // Counts hold one entry per level, 0 to m_nLodLevels, so levels is one more than
        // m_nLodLevels; with no counts, 0 is written.
        u16 levels = m_pLodVertexCounts ? u16(m_nLodLevels + 1) : 0;
        WriteTable(ar, m_pLodVertexCounts, levels);
        ar.Serialize(m_nLodBase);
        WriteTable(ar, m_pLodVertexRemap, m_nLodVertexRemap);
        WriteTable(ar, m_pLodTexRemap, m_nLodTexRemap);
        WriteTable(ar, m_pLodNormalRemap, m_nLodNormalRemap);
    }
    else if (!ReadLod(ar))
    {
        // A failed read or a bad LOD table drops the LOD tables and calls Free on the geometry.
        FreeLod();
        Free();
    }
}

// Reading: u32 count and the materials by name; the writer stores an empty list, the faces
// naming no materials of their own.
void PolyGeometry::SerializeMaterialList(Archive& ar, ResourceHandle*& pMaterials, u32& nMaterials)
{
    ar.Serialize(nMaterials);
    // Writing stores only the count, so no material names are written.
    if (ar.IsWriting() || !ar.CheckCount(nMaterials, sizeof(u32)))
        return;
    pMaterials = nMaterials ? new ResourceHandle[nMaterials] : nullptr;
    if (nMaterials && !pMaterials)
    {
        RefuseRecord(ar, "Out of memory for geometry");
        return;
    }
    for (u32 i = 0; i < nMaterials && !ar.IsFailed(); ++i)
        pMaterials[i].SerializeInClassTree(ar, CLASS_MATERIAL);
}

bool PolyGeometry::ReadLod(Archive& ar)
{
    FreeLod();
    u16 levels = 0;
    if (!ReadTable(ar, m_pLodVertexCounts, levels))
        return false;
    // Four counts mean levels 0 to 3, so m_nLodLevels is 3; no counts leaves it at 0.
    m_nLodLevels = levels ? u16(levels - 1) : 0;
    ar.Serialize(m_nLodBase);
    if (!ReadTable(ar, m_pLodVertexRemap, m_nLodVertexRemap) || !ReadTable(ar, m_pLodTexRemap, m_nLodTexRemap) ||
        !ReadTable(ar, m_pLodNormalRemap, m_nLodNormalRemap))
        return false;
    // A failing check is refused through RefuseRecord, whose result is returned.
    return LodValid() || RefuseRecord(ar, "Bad level-of-detail table in geometry");
}

// The tables must keep every walk inside them: vertex counts within the mesh, each collapse to a
// smaller vertex, change lists inside their table with normal indices inside the normals.
bool PolyGeometry::LodValid() const
{
    // Each of the m_nLodLevels + 1 counts may be at most m_nVerts.
    for (int i = 0; m_pLodVertexCounts && i <= m_nLodLevels; ++i)
        if (m_pLodVertexCounts[i] > m_nVerts)
            return false;
    if (!m_pLodVertexRemap)
        return !m_pLodTexRemap && !m_pLodNormalRemap;
    // The base is checked against m_nVerts before it is subtracted, and the remap needs one entry
    // per vertex from the base: base 10 with 25 vertices needs at least 15.
    if (m_nLodBase > m_nVerts || m_nLodVertexRemap < m_nVerts - m_nLodBase)
        return false;
    // Each vertex must map to a lower one, so repeated collapsing always ends: vertex 12 may map
    // to 11, but not to 12 or 13.
    for (u32 v = m_nLodBase; v < m_nVerts; ++v)
        if (m_pLodVertexRemap[v - m_nLodBase] >= v)
            return false;
    if (!ChangeListsValid(m_pLodTexRemap, m_nLodTexRemap) || !ChangeListsValid(m_pLodNormalRemap, m_nLodNormalRemap))
        return false;
    return true;
}

// A table begins with one offset per vertex from the base plus a closing offset; vertex i's
// changes run from table[i] to table[i + 1], both stored with m_nLodBase added, and come in pairs.
// In the normal table the second of each pair is a normal index: base 10 with offsets 14 and 18
// covers entries 4 to 7, and entries 5 and 7 must be under m_nNormals.
bool PolyGeometry::ChangeListsValid(const u16* table, u16 count) const
{
    if (!table)
        return true;
    const u32 vertices = u32(m_nVerts - m_nLodBase);
    if (count < vertices + 1)
        return false;
    for (u32 i = 0; i < vertices; ++i)
    {
        const u32 start = table[i], end = table[i + 1];
        if (start < m_nLodBase || end < start || end - m_nLodBase > count || (end - start) % 2 != 0)
            return false;
        if (table == m_pLodNormalRemap)
            for (u32 k = start - m_nLodBase + 1; k < end - m_nLodBase; k += 2)
                if (table[k] >= m_nNormals)
                    return false;
    }
    return true;
}

void PolyGeometry::SerializePrimitive(Archive& ar, ScenePrimitive& primitive)
{
    ar.Serialize(primitive.m_nFirst);
    ar.Serialize(primitive.m_nCount);
    // The range is summed as u32 and must end within m_nFaces; a bad range is emptied before the
    // record is refused.
    if (ar.IsLoading() && !ar.IsFailed() && u32(primitive.m_nFirst) + primitive.m_nCount > m_nFaces)
    {
        primitive = ScenePrimitive();
        RefuseRecord(ar, "Geometry primitive beyond its faces");
    }
}

// ---- Lighting ----

void PolyGeometry::SerializeLighting(Archive& ar, SceneGeometryLighting& set)
{
    const u16 v = ar.Version();
    if (ar.IsLoading())
        FreeLighting(set, Handle<Scene>());
    u16 colours = u16(2 * set.m_nPairs);
    ar.Serialize(colours);
    // Writing always stores four floats per colour; loading reads four from version 21 and three
    // before it.
    const bool rgba = ar.IsWriting() || v >= kRGBAColorVersion;
    if (ar.IsLoading())
    {
        if (!ar.CheckCount(colours, rgba ? sizeof(Vector4) : sizeof(Vector3)))
            return;
        set.m_pColors = NewGeometryArray<Vector4>(colours);
        set.m_pPackedColors = NewGeometryArray<u32>(colours);
        // An odd count still keeps all its colours but gives one pair fewer: 7 colours make 3
        // pairs.
        set.m_nPairs = colours / 2u;
    }
    auto* pColours = static_cast<Vector4*>(set.m_pColors);
    // A non-zero count without a colour array is refused before any colour is read.
    if (colours && !pColours)
    {
        RefuseRecord(ar, "Out of memory for geometry lighting");
        return;
    }
    for (u32 i = 0; i < colours; ++i)
    {
        ar.Serialize(&pColours[i], sizeof(f32), rgba ? 4 : 3);
        if (!rgba)
            pColours[i].w = kOldAlpha;
    }
    auto* pPacked = static_cast<u32*>(set.m_pPackedColors);
    // Packed colours are rebuilt from the floats on loading rather than read.
    for (u32 i = 0; ar.IsLoading() && pPacked && i < colours; ++i)
        pPacked[i] = PackColor(pColours[i]);

    // Writers always store light-map records; readers expect them from version 100.
    if (ar.IsWriting() || v >= kLightMapVersion)
    {
        // One record per face: no more than a geometry's faces; each stores its has-tile byte
        // unless the archive reads no light maps.
        ar.Serialize(set.m_nLightMaps);
        const bool noTiles = ar.m_Flags.TestFlags(Archive::NoSceneExtras) != 0;
        if (ar.IsLoading() && set.m_nLightMaps > 0xFFFF)
        {
            RefuseRecord(ar, "Too many light-map records in geometry lighting");
            return;
        }
        // When the count check fails no array is made, and a non-zero count is then refused below.
        if (ar.IsLoading() && ar.CheckCount(set.m_nLightMaps, noTiles ? 0 : 1))
            set.m_pLightMaps = NewGeometryArray<LightMapInfo>(set.m_nLightMaps);
        auto* pInfo = static_cast<LightMapInfo*>(set.m_pLightMaps);
        if (set.m_nLightMaps && !pInfo)
        {
            RefuseRecord(ar, "Out of memory for geometry lighting");
            return;
        }
        // Read tiles need the pages of the scene being loaded (none are read with archive flag 4).
        LightMapPageArray* pPages = LightMapPageArray::Of(Scene::LoadingScene());
        if (ar.IsLoading() && set.m_nLightMaps && !pPages && !ar.m_Flags.TestFlags(Archive::NoSceneExtras))
        {
            RefuseRecord(ar, "No light-map pages for the geometry's light maps");
            return;
        }
        // With no pages, each record is given an empty page array built for a null scene.
        LightMapPageArray none{Handle<Scene>()};
        for (u32 i = 0; i < set.m_nLightMaps && !ar.IsFailed(); ++i)
            pInfo[i].Serialize(ar, pPages ? *pPages : none);
        return;
    }
    // Records from version 27 to 99 keep a u32 per light map, which is read and dropped, and fresh
    // light-map records are then made. At 26 or below an assertion dialog is raised and reading
    // goes on the same way.
    if (v <= kOldLightDataVersion)
        AssertDialog("rArch.Version()>26", __FILE__, __LINE__);
    ar.Serialize(set.m_nLightMaps);
    if (!ar.CheckCount(set.m_nLightMaps, sizeof(u32)))
        return;
    for (u32 i = 0; i < set.m_nLightMaps; ++i)
    {
        u32 dropped = 0;
        ar.Serialize(dropped);
    }
    set.m_pLightMaps = NewGeometryArray<LightMapInfo>(set.m_nLightMaps);
}

void PolyGeometry::FreeLighting(SceneGeometryLighting& set, Handle<Scene>)
{
    S_Mem::Free(set.m_pColors);
    S_Mem::Free(set.m_pPackedColors);
    S_Mem::Free(set.m_pLightMaps);
    // The pointers are cleared, but m_nPairs and m_nLightMaps keep their values.
    set.m_pColors = set.m_pPackedColors = set.m_pLightMaps = nullptr;
}

void PolyGeometry::AllocLighting(SceneGeometryLighting& set)
{
    // The set gets its own copy of the geometry's colours, two for each of m_nColors, with their
    // packed forms, and one light-map record per face. If either colour array fails to allocate,
    // nothing is copied, but both pointers are stored as they are.
    const u32 colours = 2u * m_nColors;
    auto* pColours = NewGeometryArray<Vector4>(colours);
    auto* pPacked = NewGeometryArray<u32>(colours);
    for (u32 i = 0; pColours && pPacked && i < colours; ++i)
    {
        pColours[i] = m_pColors[i];
        pPacked[i] = PackColor(pColours[i]);
    }
    set.m_pColors = pColours;
    set.m_pPackedColors = pPacked;
    set.m_nPairs = m_nColors;
    set.m_nLightMaps = m_nFaces;
    set.m_pLightMaps = NewGeometryArray<LightMapInfo>(m_nFaces);
}

bool PolyGeometry::LightingFits(const SceneGeometryLighting& set) const
{
    // A missing array fits; a present one must hold at least the geometry's counts.
    const bool colours = !set.m_pColors || set.m_nPairs >= m_nColors;
    const bool lightMaps = !set.m_pLightMaps || set.m_nLightMaps >= m_nFaces;
    return colours && lightMaps;
}

// Only pointers move: GetLighting hands out the geometry's own arrays and SetLighting makes the
// geometry draw from the set's arrays, with no copying and no counts.
void PolyGeometry::GetLighting(SceneGeometryLighting& set)
{
    set.m_pColors = m_pColors;
    set.m_pPackedColors = m_pPackedColors;
    set.m_pLightMaps = m_pLightMaps;
}

void PolyGeometry::SetLighting(SceneGeometryLighting& set)
{
    m_pColors = static_cast<Vector4*>(set.m_pColors);
    m_pPackedColors = static_cast<u32*>(set.m_pPackedColors);
    m_pLightMaps = static_cast<LightMapInfo*>(set.m_pLightMaps);
}

void PolyGeometry::LightingSetup(const Matrix3* model)
{
    Transformer::SetModelPos(model, true, true, true);
}

// ---- Level of detail ----

int PolyGeometry::FaceCBSetIndex() const
{
    // 0 means no LOD: there is no vertex remap, or the budget covers every vertex. Otherwise the
    // index is 1, plus 2 for normal changes and 4 for texture changes, so vertex and texture
    // remaps without normal ones give 5.
    if (!m_pLodVertexRemap || sm_nMaxVert >= s32(m_nVerts))
        return 0;
    return 1 + (m_pLodNormalRemap ? 2 : 0) + (m_pLodTexRemap ? 4 : 0);
}

// Interpolates between the level counts: with counts 100, 80, 60, 40, 20 (n = 4) and t = 0.3, i =
// 1 and the budget is 80 + 4 · 0.05 · (60 - 80) = 76. A t of 1 or more gives the last count; with
// no counts, every vertex is used.
u32 PolyGeometry::LodVertices(f32 t) const
{
    if (!m_pLodVertexCounts)
        return m_nVerts;
    const u32 n = m_nLodLevels;
    const u32 i = std::min(u32(t * f32(n)), n);
    if (i >= n)
        return m_pLodVertexCounts[n];
    const f32 lo = m_pLodVertexCounts[i], hi = m_pLodVertexCounts[i + 1];
    const f32 budget = lo + f32(n) * (t - f32(i) / f32(n)) * (hi - lo);
    return u32(std::floor(budget + 0.5f));
}

// ---- Drawing ----

void PolyGeometry::Project(const Matrix3*, bool full)
{
    // A full projection sets the budget, which every PolyGeometry shares, to all of this
    // geometry's vertices; otherwise the last budget stands.
    if (full)
        sm_nMaxVert = m_nVerts;
    // Only screen mode projects, and at most kProjBuffSize vertices.
    if (RendererSupport::bScreenMode && m_pVerts && sm_nMaxVert > 0)
        Transformer::ProjectVertices(m_pVerts, std::min<s32>(std::min<s32>(sm_nMaxVert, m_nVerts), Transformer::kProjBuffSize));
    Transformer::faceCBSet = PolyGeometryFaceCB::Set(FaceCBSetIndex());
}

void PolyGeometry::SelectTexCoords() const
{
    // At least one layer is used even when the material state has no materials.
    const int layers = std::clamp<int>(Transformer::sm_CurMaterialState.m_nMatCount, 1, TexCoordSet::kMaxLayers);
    PolyGeometryFaceCB::SelectTexCoords(m_pTexCoords, layers);
}

void PolyGeometry::RenderPrimitive(ScenePrimitive& primitive)
{
    SelectTexCoords();
    PolyGeometryFaceContext context{this, 0};
    // The count is cut to the faces past m_nFirst: first 90 and count 20 of 100 faces draws 10; a
    // first past the end draws none.
    const int count = std::min<int>(primitive.m_nCount, std::max(0, m_nFaces - primitive.m_nFirst));
    FaceListFunctions::Render(&context, primitive.m_nFirst, count);
}

void PolyGeometry::RenderPrimitiveClipped(ScenePrimitive& primitive, u32)
{
    SelectTexCoords();
    PolyGeometryFaceContext context{this, 0};
    const int count = std::min<int>(primitive.m_nCount, std::max(0, m_nFaces - primitive.m_nFirst));
    Transformer::RenderFaceListClipped(&context, primitive.m_nFirst, count);
}

// ---- Queries ----

int PolyGeometry::QueryLayers()
{
    // Same clamp as SelectTexCoords, but taken from the scene graph's material state.
    return std::clamp<int>(SceneNode::sm_CurrentMaterialState.m_nMatCount, 1, TexCoordSet::kMaxLayers);
}

// Grouped sets keep a block per layer count, each record RecordFloats(layers) floats long; flat
// sets index records directly. An index out of range gives null, which callers take as zeros.
const f32* PolyGeometry::TexRecord(u16 index, int layers) const
{
    if (!m_pTexCoords || !m_pTexCoords->m_pBlock)
        return nullptr;
    if (m_pTexCoords->IsGrouped())
        return index < m_pTexCoords->GroupCount(layers) ? m_pTexCoords->Group(layers) + index * TexCoordSet::RecordFloats(layers)
                                                          : nullptr;
    return index < m_pTexCoords->FlatCount() ? m_pTexCoords->Record(index) : nullptr;
}

// Per corner: with 0x10 the corner values of layers 1 to n - 1, then with 0x20 layer 0's (u, v),
// as far as the corner's three floats hold them.
void PolyGeometry::FillFaceData(CollisionFace& out, const u16* texIndices, u32 queryFlags) const
{
    if (queryFlags & CollisionContext::FACE_MATERIALS)
        out.m_MaterialState = SceneNode::sm_CurrentMaterialState;
    if (!(queryFlags & (QUERY_LAYER_VALUES | QUERY_LAYER0_UV)))
        return;
    // With three layers and both flags, a corner gets record floats 2, 5 and 0: layer 1, layer 2,
    // then u, with v left out for lack of room.
    const int layers = QueryLayers();
    for (int k = 0; k < 3; ++k)
    {
        const f32* record = TexRecord(texIndices[k], layers);
        f32* area = out.m_aafVertexData[k];
        int used = 0;
        for (int j = 1; (queryFlags & QUERY_LAYER_VALUES) && j < layers && used < 3; ++j)
            area[used++] = record ? record[3 * j - 1] : 0.0f;
        for (int j = 0; (queryFlags & QUERY_LAYER0_UV) && j < 2 && used < 3; ++j)
            area[used++] = record ? record[j] : 0.0f;
    }
}

bool PolyGeometry::AlphaPasses(RayCollisionContext& ctx, const Material& m, const u16* texIndices) const
{
    // The barycentric weights are marked stale so CalcHitBary works them out for this hit; the
    // hit's (u, v) is layer 0's corner (u, v) blended by them, with a missing record adding
    // nothing.
    ctx.m_dwState &= ~u32(RayCollisionContext::HIT_BARY_VALID);
    ctx.CalcHitBary();
    const int layers = QueryLayers();
    f32 u = 0.0f, v = 0.0f;
    for (int k = 0; k < 3; ++k)
        if (const f32* record = TexRecord(texIndices[k], layers))
        {
            u += ctx.m_afBary[k] * record[0];
            v += ctx.m_afBary[k] * record[1];
        }
    ResourcePtr<Texture> texture(m.GetTexture());
    // A material without a texture passes.
    if (!texture)
        return true;
    // Opaque white where the back end cannot read texels.
    Vector4 sample(1.0f, 1.0f, 1.0f, 1.0f);
    texture->GetTexel(u, v, sample);
    return AlphaTest(m.testFunc, sample.w, m.testVal);
}

bool PolyGeometry::Collide(RayCollisionContext& ctx, ScenePrimitive& primitive)
{
    const QueryMaterial material;
    const bool twoSided = material.TwoSided();
    const bool alphaTested = material.AlphaTested(ctx.m_dwFlags);
    const u32 end = std::min<u32>(u32(primitive.m_nFirst) + primitive.m_nCount, m_nFaces);
    bool result = false;
    // An alpha-tested hit may still be refused: the nearest hit before it is kept, and the test
    // records the hit's weights even for a query that takes any hit. Only such a hit is ever given
    // back, so only an alpha-tested run keeps it (the copy holds references).
    std::optional<SavedHit> saved;
    // Faces run from m_nFirst to the primitive's end, cut to m_nFaces.
    for (u32 i = primitive.m_nFirst; i < end; ++i)
    {
        const Face& face = m_pFaces[i];
        const Vector3& a = m_pVerts[face.m_anVert[0]];
        const Vector3& b = m_pVerts[face.m_anVert[1]];
        const Vector3& c = m_pVerts[face.m_anVert[2]];
        if (alphaTested)
            saved.emplace(ctx);
        const u32 queryFlags = ctx.m_dwFlags;
        if (alphaTested)
            ctx.m_dwFlags &= ~u32(CollisionContext::ANY_HIT);
        CollisionFace* record = nullptr;
        int order[3] = {0, 1, 2};
        bool reversed = false;
        bool hit = (ctx.*ctx.m_pfnTriTest)(a, b, c, &record);
        // A two-sided face is tried again with b and c swapped; order then maps the hit's corners
        // back, so texture indices and normals follow the swapped winding.
        if (!hit && twoSided)
        {
            hit = reversed = (ctx.*ctx.m_pfnTriTest)(a, c, b, &record);
            order[1] = 2;
            order[2] = 1;
        }
        // The query's flags are put back whether or not the test hit.
        ctx.m_dwFlags = queryFlags;
        if (!hit)
            continue;
        const u16 tex[3] = {face.m_anTex[order[0]], face.m_anTex[order[1]], face.m_anTex[order[2]]};
        // A refused alpha test restores the context saved before this face's test.
        if (alphaTested && !AlphaPasses(ctx, *material.Get(), tex))
        {
            saved->Restore(ctx);
            continue;
        }
        if (record)
        {
            // The two-sided bit is replaced, not just added, so that it matches this face.
            record->m_nKind = (record->m_nKind & ~u32(FACE_TWO_SIDED)) | (twoSided ? FACE_TWO_SIDED : 0u);
            FillFaceData(*record, tex, queryFlags);
            record->m_nKind |= (alphaTested ? FACE_ALPHA_TESTED : 0u) | (reversed ? FACE_REVERSED : 0u);
            // The root the scene graph is walking, which the hit's users file things under.
            if (queryFlags & CollisionContext::ROOT_ID)
                record->m_dwRootID = SceneNode::sm_dwCurrentRootID;
        }
        if ((queryFlags & QUERY_VERTEX_NORMALS) && m_pNormals)
            for (int k = 0; k < 3; ++k)
                ctx.m_avVertexNormal[k] = m_pNormals[face.m_anNormal[order[k]]];
        // An any-hit query ends at the first hit that is kept; otherwise the loop goes on over
        // every face.
        if (queryFlags & CollisionContext::ANY_HIT)
            return true;
        result = true;
    }
    return result;
}

bool PolyGeometry::Contain(ContainContext& ctx, ScenePrimitive& primitive, const Matrix3* toWorld)
{
    const QueryMaterial material;
    const bool twoSided = material.TwoSided();
    const u32 end = std::min<u32>(u32(primitive.m_nFirst) + primitive.m_nCount, m_nFaces);
    bool result = false;
    for (u32 i = primitive.m_nFirst; i < end; ++i)
    {
        const Face& face = m_pFaces[i];
        const Vector3 corners[3] = {m_pVerts[face.m_anVert[0]], m_pVerts[face.m_anVert[1]], m_pVerts[face.m_anVert[2]]};
        // Only faces touching the box count; a callback that returns true takes the triangle
        // itself, and no face is recorded.
        if (!ctx.m_Box.Intersect(corners[0], corners[1], corners[2]))
            continue;
        if (ctx.m_pfnTriangleCallback &&
            ctx.m_pfnTriangleCallback(corners[0], corners[1], corners[2], twoSided, toWorld, ctx.m_pTriangleData))
            continue;
        if (ctx.m_dwFlags & CollisionContext::ANY_HIT)
            return true;
        // With QUERY_REVERSED_TOO a two-sided face is recorded twice, the second pass with corners
        // 0, 2, 1 and FACE_REVERSED.
        const bool both = twoSided && (ctx.m_dwFlags & QUERY_REVERSED_TOO);
        for (int pass = 0; pass < (both ? 2 : 1); ++pass)
        {
            const int order[3] = {0, pass ? 2 : 1, pass ? 1 : 2};
            CollisionFace* out = ctx.m_aFaces.Append();
            // When Append gives no room, the query ends and reports a hit.
            if (!out)
                return true;
            const u16 tex[3] = {face.m_anTex[order[0]], face.m_anTex[order[1]], face.m_anTex[order[2]]};
            for (int k = 0; k < 3; ++k)
                out->m_aVertex[k] = corners[order[k]];
            FillFaceData(*out, tex, ctx.m_dwFlags);
            // m_nKind is set whole here, whereas Collide only changes bits of it.
            out->m_nKind = u32(CollisionFace::KIND_POLYGON) | (twoSided ? FACE_TWO_SIDED : 0u) | (pass ? FACE_REVERSED : 0u);
        }
        result = true;
    }
    return result;
}
