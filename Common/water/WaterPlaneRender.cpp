// The drawing pass of a water plane and the face callbacks through which the renderer's face-list
// routines read water. The face list is the point store's face array (three store indices a
// face); a face's points are projected once per frame into the projection buffer at their store
// index, and their texture records are the plane's, by local index.

#include "Common/base/Diagnostics.h"
#include "Common/render/FaceList.h"
#include "Common/render/Transformer.h"
#include "Common/water/WaterController.h"
#include "Common/water/WaterGeometry.h"
#include "Common/water/WaterMesh.h"
#include "Common/water/WaterPlane.h"
#include "Common/water/WaterPoint.h"

namespace
{
// The callbacks' data pointer is the point store that Render hands to the face-list routines.
WaterGeometry& Store(void* data)
{
    return *static_cast<WaterGeometry*>(data);
}

const u16* Indices(const void* face)
{
    return static_cast<const u16*>(face);
}

WaterPoint& PointOf(void* data, const void* face, int k)
{
    return *Store(data).m_pPoint[Indices(face)[k]];
}

// Each face is three u16 store indices, so face index of a list starting at first lies 3 * (first
// + index) entries in: first 2 and index 1 give entry 9.
int FaceCBFacePtr(void* data, int first, int index, const void*& face)
{
    face = Store(data).m_pFace + 3 * (first + index);
    return 0;
}

// Faces hold registered points only; an index beyond the store rejects the face.
bool FaceCBProjVerts(void* data, const void* face, const ProjectedVertex*& p0, const ProjectedVertex*& p1,
                     const ProjectedVertex*& p2)
{
    const u16* i = Indices(face);
    const u16 n = Store(data).m_nPoint;
    // With m_nPoint 10, indices 0 to 9 pass and index 10 returns true.
    if (i[0] >= n || i[1] >= n || i[2] >= n)
        return true;
    p0 = &Transformer::projBuff[i[0]];
    p1 = &Transformer::projBuff[i[1]];
    p2 = &Transformer::projBuff[i[2]];
    return false;
}

void FaceCBColor(void* data, const void* face, const Vector4** colours)
{
    // Hands out the points' colours as they stand, without lighting them.
    for (int k = 0; k < 3; ++k)
        colours[k] = &PointOf(data, face, k).m_vColor;
}

// A point's colour lit on first use in its plane's drawing.
const Vector4& PreLitColour(WaterPoint& point)
{
    // CalcPreLight clears the dirty flag, so a point shared by several faces is lit only once
    // until it is marked dirty again.
    if (point.TestFlags(WaterPoint::POINT_PRELIGHT_DIRTY))
        point.CalcPreLight();
    return point.m_vColor;
}

void FaceCBColorPreLight(void* data, const void* face, const Vector4** colours)
{
    for (int k = 0; k < 3; ++k)
        colours[k] = &PreLitColour(PointOf(data, face, k));
}

void FaceCBVerts(void* data, const void* face, const Vector3** positions)
{
    // GetBlendSimPosition recomputes a dirty position first, so every pointer is to an up-to-date
    // cached position.
    for (int k = 0; k < 3; ++k)
        positions[k] = &PointOf(data, face, k).GetBlendSimPosition();
}

void FaceCBLightingData(void* data, const void* face, const Vector3** positions, const Vector3** normals,
                        const Vector4** colours)
{
    FaceCBVerts(data, face, positions);
    for (int k = 0; k < 3; ++k)
    {
        WaterPoint& point = PointOf(data, face, k);
        normals[k] = &point.GetSimNormal();
        colours[k] = &point.m_vColor;
    }
}

// The face lists take their vertex colours from the lighting data: lit water hands its pre-lit
// colours there too.
void FaceCBLightingDataPreLight(void* data, const void* face, const Vector3** positions, const Vector3** normals,
                                const Vector4** colours)
{
    FaceCBLightingData(data, face, positions, normals, colours);
    // Only the colours are replaced; the positions and normals stay as the plain callback set
    // them.
    for (int k = 0; k < 3; ++k)
        colours[k] = &PreLitColour(PointOf(data, face, k));
}

void FaceCBTexCoords(void* data, const void* face, const float** records)
{
    // Each vertex reads the texture record at its point's local index, the number AddToLocalList
    // gave it in this plane's drawing.
    for (int k = 0; k < 3; ++k)
        records[k] = Store(data).m_pTex[PointOf(data, face, k).m_iLocalIndex].m_af;
}

void FaceCBAutoTexCoords(void*, const void*, const Vector3**, const Vector3**)
{
    // Water supplies no automatic texture coordinates, so reaching this callback only raises an
    // assert dialog.
    AssertDialog("0", __FILE__, __LINE__);
}

// Water has no light maps; this callback too only raises an assert and returns false.
bool FaceCBLightMap(void*, const void*, Vector2*)
{
    AssertDialog("0", __FILE__, __LINE__);
    return false;
}

// The two sets differ only in their colour and lighting-data callbacks.
constexpr Transformer::FaceCBSet s_faceCBSet = {
    FaceCBFacePtr, FaceCBProjVerts, FaceCBColor, FaceCBLightingData,
    FaceCBTexCoords, FaceCBAutoTexCoords, FaceCBVerts, FaceCBLightMap,
};
constexpr Transformer::FaceCBSet s_faceCBSetPreLight = {
    FaceCBFacePtr, FaceCBProjVerts, FaceCBColorPreLight, FaceCBLightingDataPreLight,
    FaceCBTexCoords, FaceCBAutoTexCoords, FaceCBVerts, FaceCBLightMap,
};
}

void WaterPlane::RenderCBSet(bool preLit)
{
    // The choice stays in the renderer's global set until the next call, so it governs every face
    // list drawn meanwhile.
    Transformer::faceCBSet = preLit ? &s_faceCBSetPreLight : &s_faceCBSet;
}

u16 WaterPlane::AddToLocalList(WaterPoint* pPoint)
{
    // Local numbers run 0, 1, 2 and so on from the reset in Render: with m_nLocal 3, the point
    // gets 3 and m_nLocal becomes 4. When there is no store, or the store's point capacity is used
    // up, the point gets 0 and shares record 0.
    pPoint->m_iRenderStamp = m_iRenderIndex;
    pPoint->m_iLocalIndex = m_pGeom && m_nLocal < m_pGeom->m_zPoint ? m_nLocal++ : 0;
    return pPoint->m_iLocalIndex;
}

void WaterPlane::SetLocalTex(u16 local, const Vector2& uv, u8 layer)
{
    if (!m_pGeom || local >= m_pGeom->m_zPoint || layer >= WaterTexBlend::kLayers)
        return;
    // A record interleaves the layers. Layer 0's u and v sit at floats 0 and 1. Each later layer l
    // has its blend at 3l - 1 and its u and v at 3l and 3l + 1, so layer 1 uses floats 2, 3 and 4.
    f32* record = m_pGeom->m_pTex[local].m_af;
    record[3 * layer] = uv.x;
    record[3 * layer + 1] = uv.y;
}

void WaterPlane::SetLocalBlend(u16 local, f32 blend, u8 layer)
{
    // Layer 0 has no blend slot, so it is refused along with out-of-range records and layers.
    if (!m_pGeom || local >= m_pGeom->m_zPoint || layer < 1 || layer >= WaterTexBlend::kLayers)
        return;
    m_pGeom->m_pTex[local].m_af[3 * layer - 1] = blend;
}

void WaterPlane::PreRenderPass()
{
    VEK_ASSERT(TestFlags(PLANE_RENDERED));
    for (u8 m = 0; m < GetNumMesh(); ++m)
        if (WaterMesh* mesh = GetMesh(m))
            mesh->PreRenderPass();
}

void WaterPlane::Render(u16 index, u8 clipped)
{
    if (!VEK_ASSERT(TestFlags(PLANE_RENDERED)) || !m_pGeom)
        return;
    // AddToLocalList writes this index into each point it numbers. Because the index counts from
    // 1, the stamp 0 a point is made with differs from every drawing's index.
    m_iRenderIndex = index;
    // Each drawing refills the store's face array from zero and draws it before returning.
    m_pGeom->m_nFace = 0;
    m_nLocal = 0;
    u32 faces = 0;
    for (u8 m = 0; m < GetNumMesh(); ++m)
        if (const WaterMesh* mesh = GetMesh(m))
            faces += mesh->GetFaceNum();
    // Room is made for every face before any mesh appends one, plus a spare block: with capacity
    // 100 and 130 faces, 130 + iFaceAllocBlock are reserved.
    if (faces > m_pGeom->m_zFace)
        m_pGeom->ReserveFaces(faces + WaterGeometry::iFaceAllocBlock);
    for (u8 m = 0; m < GetNumMesh(); ++m)
        if (WaterMesh* mesh = GetMesh(m))
            mesh->Render();
    // The meshes must append exactly as many faces as they reported.
    VEK_ASSERT(m_pGeom->m_nFace == faces);
    for (u8 m = 0; WaterController::sm_bDebugRender && m < GetNumMesh(); ++m)
        if (WaterMesh* mesh = GetMesh(m))
            mesh->DebugRender();
    Transformer::EnableMaterialState(GetMaterialState(), true);
    Transformer::DisableEnvMap();
    if (clipped)
        Transformer::RenderFaceListClipped(m_pGeom, 0, int(m_pGeom->m_nFace));
    else
        FaceListFunctions::Render(m_pGeom, 0, int(m_pGeom->m_nFace));
}
