/*
 * Hands polygon geometry to the renderer's face-list drawers as sets of eight callbacks, with one
 * set built for each combination of the collapse, normal and texture bits. FacePtr runs first for
 * every face: it records the face number in the context and, in sets with collapses, writes each
 * corner's collapsed vertex, normal and texture indices into the static corner scratch. The
 * position, normal, texture and light-map callbacks of that face then read the scratch or the
 * context, so they are only valid after FacePtr for the same face. SelectTexCoords must run before
 * drawing so the texture-record callback knows where the records are and how many there are.
 */
#include "Common/scene/PolyGeometryFaceCB.h"

#include "Common/render/LightMapManager.h"
#include "Common/scene/LightMapPageArray.h"
#include "Common/render/LightMapPage.h"
#include "Common/scene/PolyGeometry.h"
#include "Common/scene/TexCoordSet.h"

u16 PolyGeometryFaceCB::sm_anRemap[3];
u16 PolyGeometryFaceCB::sm_anRemapNorm[3];
u16 PolyGeometryFaceCB::sm_anRemapTex[3];
// Until SelectTexCoords runs, no index is below this count, so every corner gets kNoRecord.
int PolyGeometryFaceCB::sm_nFastRecords = 0;

namespace
{
enum : int
{
    kCollapse = 1,
    kNormals = 2,
    kTexCoords = 4,
};

// What an index points at where the geometry has no such array, so that no pointer is made
// from a null array.
const Vector3 kNoVector = Vector3::Zero;
const Vector4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);
// A zeroed record of the flat size, handed out for a texture index outside the selected records.
const f32 kNoRecord[TexCoordSet::kFlatRecord] = {};

PolyGeometryFaceContext& Context(void* context)
{
    return *static_cast<PolyGeometryFaceContext*>(context);
}

const PolyGeometry& Geometry(void* context)
{
    return *Context(context).m_pGeometry;
}

const Face& FaceOf(const void* face)
{
    return *static_cast<const Face*>(face);
}

// Yields the fallback instead of a pointer when the array is null; the index is not checked
// against the array's length.
template <class T>
const T* At(const T* array, u16 index, const T* fallback)
{
    return array ? array + index : fallback;
}

// Carries one corner down the collapse chain, changing its normal and texture indices on the way.
template <int N>
void CollapseCorner(const PolyGeometry& g, const Face& face, int k, u32 limit)
{
    // A vertex is followed down the chain while it is at or above the limit and inside the remap
    // tables (at or above m_nLodBase). Its normal and texture indices change at each vertex
    // passed, before that vertex is replaced by the one it collapses into.
    u32 p = face.m_anVert[k];
    u16 n = face.m_anNormal[k], t = face.m_anTex[k];
    // A limit of 0 sends every corner to vertex 0; the loop below never runs, so normals and
    // texture indices stay as stored.
    if (limit == 0)
        p = 0;
    while (limit && p >= limit && p >= g.m_nLodBase)
    {
        if (N & kTexCoords)
            t = PolyGeometryFaceCB::ApplyChanges(g, g.m_pLodTexRemap, p, t);
        if (N & kNormals)
            n = PolyGeometryFaceCB::ApplyChanges(g, g.m_pLodNormalRemap, p, n);
        p = g.m_pLodVertexRemap[p - g.m_nLodBase];
    }
    PolyGeometryFaceCB::sm_anRemap[k] = u16(p);
    if (N & kNormals)
        PolyGeometryFaceCB::sm_anRemapNorm[k] = n;
    if (N & kTexCoords)
        PolyGeometryFaceCB::sm_anRemapTex[k] = t;
}

template <int N>
const u16* Positions(const Face& face)
{
    return (N & kCollapse) ? PolyGeometryFaceCB::sm_anRemap : face.m_anVert;
}
template <int N>
const u16* Normals(const Face& face)
{
    return (N & kNormals) ? PolyGeometryFaceCB::sm_anRemapNorm : face.m_anNormal;
}
template <int N>
const u16* TexIndices(const Face& face)
{
    return (N & kTexCoords) ? PolyGeometryFaceCB::sm_anRemapTex : face.m_anTex;
}

template <int N>
int FaceCBFacePtr(void* context, int first, int index, const void*& face)
{
    PolyGeometryFaceContext& ctx = Context(context);
    ctx.m_nFace = first + index;
    const PolyGeometry& g = *ctx.m_pGeometry;
    const Face& f = g.m_pFaces[ctx.m_nFace];
    face = &f;
    if (!(N & kCollapse))
        return 0;
    // The limit is taken from the static vertex limit as it stands when the face is fetched.
    const u32 limit = u16(PolyGeometry::sm_nMaxVert);
    CollapseCorner<N>(g, f, 0, limit);
    CollapseCorner<N>(g, f, 1, limit);
    // When the first two corners land on the same vertex, the triangle has collapsed to a line.
    // The function returns 1 without working out corner 2, so the scratch then holds corner 2 from
    // an earlier face.
    if (PolyGeometryFaceCB::sm_anRemap[0] == PolyGeometryFaceCB::sm_anRemap[1])
        return 1;
    CollapseCorner<N>(g, f, 2, limit);
    return 0;
}

template <int N>
bool FaceCBProjVerts(void*, const void* face, const ProjectedVertex*& p0, const ProjectedVertex*& p1,
                     const ProjectedVertex*& p2)
{
    // Set N reads the collapsed corners from the scratch when bit 1 is set, else the face's own
    // indices.
    const u16* p = Positions<N>(FaceOf(face));
    // Returns true, leaving the three pointers unset, when any corner lies outside the projection
    // buffer.
    if (p[0] >= Transformer::kProjBuffSize || p[1] >= Transformer::kProjBuffSize || p[2] >= Transformer::kProjBuffSize)
        return true;
    p0 = &Transformer::projBuff[p[0]];
    p1 = &Transformer::projBuff[p[1]];
    p2 = &Transformer::projBuff[p[2]];
    return false;
}

template <int N>
void FaceCBVerts(void* context, const void* face, const Vector3** positions)
{
    const u16* p = Positions<N>(FaceOf(face));
    for (int k = 0; k < 3; ++k)
        positions[k] = At(Geometry(context).m_pVerts, p[k], &kNoVector);
}

template <int N>
void FaceCBAutoTexCoords(void* context, const void* face, const Vector3** positions, const Vector3** normals)
{
    FaceCBVerts<N>(context, face, positions);
    const u16* n = Normals<N>(FaceOf(face));
    for (int k = 0; k < 3; ++k)
        normals[k] = At(Geometry(context).m_pNormals, n[k], &kNoVector);
}

void FaceCBColours(void* context, const void* face, const Vector4** colours)
{
    const PolyGeometry& g = Geometry(context);
    const u16* c = FaceOf(face).m_anColor;
    // Packed colours are used only when the render state asks for them and the geometry has them;
    // otherwise the float colours are used, or white without them.
    const bool packed = (Transformer::renderState & Transformer::RS_PackedColours) && g.m_pPackedColors;
    for (int k = 0; k < 3; ++k)
        colours[k] = packed ? reinterpret_cast<const Vector4*>(g.m_pPackedColors + c[k]) : At(g.m_pColors, c[k], &kWhite);
}

template <int N>
void FaceCBLightingData(void* context, const void* face, const Vector3** positions, const Vector3** normals,
                        const Vector4** colours)
{
    // Lighting always reads the float colours, whatever the packed-colour render state says.
    FaceCBAutoTexCoords<N>(context, face, positions, normals);
    const u16* c = FaceOf(face).m_anColor;
    for (int k = 0; k < 3; ++k)
        colours[k] = At(Geometry(context).m_pColors, c[k], &kWhite);
}

template <int N>
void FaceCBTexCoords(void*, const void* face, const float** records)
{
    const u16* t = TexIndices<N>(FaceOf(face));
    for (int k = 0; k < 3; ++k)
        records[k] = t[k] < PolyGeometryFaceCB::sm_nFastRecords
                         ? TexCoordSet::sm_pFastBase + t[k] * TexCoordSet::sm_nFastCount
                         : kNoRecord;
}

bool FaceCBLightMap(void* context, const void*, Vector2* uv)
{
    const PolyGeometryFaceContext& ctx = Context(context);
    // Light-map records are indexed by the face number that FacePtr stored in the context, not by
    // the face pointer.
    const LightMapInfo* info = ctx.m_pGeometry->m_pLightMaps;
    if (!info || !info[ctx.m_nFace].HasTile())
        return false;
    LightMapPageArray* pages = G_LightMapManager.m_pPages;
    LightMapPage* page = pages ? pages->Page(info[ctx.m_nFace].m_nPage) : nullptr;
    if (!page)
        return false;
    // Binds the page's texture as the current light map before filling the three (u, v) pairs, and
    // only then returns true.
    Transformer::SetCurrentLightMap(page->m_hTexture);
    info[ctx.m_nFace].Get3TexCoords(uv);
    return true;
}

template <int N>
struct PolyGeometryFaceCBSet
{
    static constexpr Transformer::FaceCBSet sm_faceCBSet = {
        FaceCBFacePtr<N>, FaceCBProjVerts<N>, FaceCBColours,       FaceCBLightingData<N>,
        FaceCBTexCoords<N>, FaceCBAutoTexCoords<N>, FaceCBVerts<N>, FaceCBLightMap,
    };
};
}

// Only the combinations that include the collapse bit have their own set; 2, 4 and 6 fall to set
// 0, as any other value does.
const Transformer::FaceCBSet* PolyGeometryFaceCB::Set(int n)
{
    switch (n)
    {
    case 1: return &PolyGeometryFaceCBSet<1>::sm_faceCBSet;
    case 3: return &PolyGeometryFaceCBSet<3>::sm_faceCBSet;
    case 5: return &PolyGeometryFaceCBSet<5>::sm_faceCBSet;
    case 7: return &PolyGeometryFaceCBSet<7>::sm_faceCBSet;
    default: return &PolyGeometryFaceCBSet<0>::sm_faceCBSet;
    }
}

void PolyGeometryFaceCB::SelectTexCoords(const TexCoordSet* set, int c)
{
    // A grouped set picks its group for c layers itself; its count becomes the bound for texture
    // indices.
    if (set && set->IsGrouped())
    {
        set->SelectGroup(c);
        sm_nFastRecords = set->GroupCount(c);
        return;
    }
    // A flat set uses its own data at the flat stride. A null set gives a count of 0, so every
    // corner then receives kNoRecord.
    TexCoordSet::sm_pFastBase = set ? set->m_pfData : nullptr;
    TexCoordSet::sm_nFastCount = TexCoordSet::kFlatRecord;
    sm_nFastRecords = set ? set->FlatCount() : 0;
}

u16 PolyGeometryFaceCB::ApplyChanges(const PolyGeometry& g, const u16* table, u32 v, u16 index)
{
    // The table holds, per vertex from m_nLodBase, a start into its pairs; offsets are stored with
    // m_nLodBase added. The vertex's pairs end where the next vertex's start.
    const u32 row = v - g.m_nLodBase;
    const u32 end = u32(table[row + 1] - g.m_nLodBase);
    // The pairs are read as sorted by old index, and the first pair not below the index decides.
    // For example, with pairs (3,7) and (5,9), index 5 becomes 9, while index 4 stays 4 because 5
    // passes it.
    for (u32 k = u32(table[row] - g.m_nLodBase); k + 1 < end; k += 2)
    {
        if (table[k] < index)
            continue;
        return table[k] == index ? table[k + 1] : index;
    }
    return index;
}
