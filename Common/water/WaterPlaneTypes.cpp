/*
 * Gives the two plane kinds their mesh layout and normals: which plane corners each triangle uses,
 * which mesh holds a plane edge or lies across a mesh edge, and how mesh and corner normals follow
 * from the corners. Both CalcMeshNormals refresh the split flag, read the corners' transformed
 * group positions and fill the normals through the static MeshNormals, then leave the base class
 * to turn and sum them. A WaterPlane4 also owns a centre point, made after the base finds the
 * corners and deleted after the base cleanup; its position, normal and render data come from the
 * corners.
 */
#include "Common/water/WaterPlaneTypes.h"

#include "Common/base/Diagnostics.h"
#include "Common/water/WaterPoint.h"
#include "Common/water/WaterVolumeBox.h"

namespace
{
// The normalised normal of the triangle (a, b, c).
Vector3 TriangleNormal(const Vector3& a, const Vector3& b, const Vector3& c)
{
    return a.CrossProduct(b, c).Normalise();
}
}

// ---- WaterPlane2 ----

WaterPlane2::WaterPlane2() : WaterPlane(PLANE_2), m_apMesh{}, m_aNormal{Vector3::Zero, Vector3::Zero} {}

u8 WaterPlane2::GetCornerIndex(u8 c, u8 m) const
{
    VEK_ASSERT(m < kMeshes);
    // Mesh m starts at corner 2m, or one further when flipped: mesh 1 with c 1 gives corner 3, or
    // corner 0 when flipped.
    return u8((2 * m + c + (IsFlipped() ? 1 : 0)) & 3);
}

void WaterPlane2::SetMesh(u8 m, WaterMesh* pMesh)
{
    if (VEK_ASSERT(m < kMeshes))
        m_apMesh[m] = pMesh;
}

WaterMesh* WaterPlane2::GetMeshByEdge(u8 e) const
{
    // Unflipped, edges 0 and 1 lie in mesh 0 and edges 2 and 3 in mesh 1. Flipped, the count
    // starts one edge on: edge 0 gives (0 - 1) & 3 = 3, and 3 >> 1 is mesh 1.
    return GetMesh(u8(((e - (IsFlipped() ? 1 : 0)) & 3) >> 1));
}

WaterMesh* WaterPlane2::GetAdjacentMesh(u8 e, u8 m) const
{
    // Mesh edge 2 runs from mesh corner 2 back to corner 0, the diagonal that the other mesh
    // shares. Edges 0 and 1 lie on the plane edge that starts at that mesh corner: mesh 1, edge 1,
    // unflipped is plane edge 3.
    if (e == 2)
        return GetMesh(m ^ 1);
    return MeshAcrossEdge(u8((2 * m + e + (IsFlipped() ? 1 : 0)) & 3));
}

Vector3 WaterPlane2::GetNormal(u8 m) const
{
    return VEK_ASSERT(m < kMeshes) ? m_aNormal[m] : Vector3::Zero;
}

void WaterPlane2::SetNormal(u8 m, const Vector3& n)
{
    if (VEK_ASSERT(m < kMeshes))
        m_aNormal[m] = n;
}

Vector3 WaterPlane2::GetNormalFromCorner(u8 i) const
{
    const u8 flipped = IsFlipped() ? 1 : 0;
    // Both meshes hold the diagonal's corners (0 and 2, or 1 and 3 when flipped), so these take
    // the plane's normal. Unflipped, corner 1 takes mesh 0's normal and corner 3 takes mesh 1's.
    if ((i & 1) == flipped)
        return m_vNormal;
    return m_aNormal[((i - flipped) & 3) >> 1];
}

void WaterPlane2::CalcMeshNormals()
{
    // The split flag is refreshed first, so the normals follow the face's current diagonal.
    UpdateSplitFlag();
    Vector3 corners[kCorners];
    for (int i = 0; i < kCorners; ++i)
        corners[i] = CornerPosition(i);
    MeshNormals(corners, IsFlipped(), m_vCentre, m_aNormal);
    WaterPlane::CalcMeshNormals();
}

void WaterPlane2::MeshNormals(const Vector3 corners[kCorners], bool bFlipped, Vector3& centre, Vector3 normals[kMeshes])
{
    const int s = bFlipped ? 1 : 0;
    // Rotating the corners by one when flipped keeps the diagonal at c[0]-c[2]. The centre is that
    // diagonal's midpoint, not the mean of all four corners.
    const Vector3 c[4] = {corners[s], corners[(s + 1) & 3], corners[(s + 2) & 3], corners[(s + 3) & 3]};
    centre = (c[0] + c[2]) * 0.5f;
    normals[0] = TriangleNormal(c[0], c[1], c[2]);
    normals[1] = TriangleNormal(c[0], c[2], c[3]);
}

// ---- WaterPlane4 ----

WaterPlane4::WaterPlane4()
    : WaterPlane(PLANE_4), m_pCentre(nullptr), m_apMesh{}, m_vCentreColor(Vector4::Zero), m_afCentreBlend{}
{
    for (Vector3& n : m_aNormal)
        n = Vector3::Zero;
    for (Vector2& uv : m_avCentreTex)
        uv = Vector2::Zero;
}

void WaterPlane4::FindPlanesAndPoints()
{
    WaterPlane::FindPlanesAndPoints();
    // The centre is made after the base call has found the corners. It has no parents, so it
    // starts fully real and gathers the box's effects in its constructor.
    m_pCentre = new WaterPoint(this, m_vCentre, nullptr, nullptr);
}

void WaterPlane4::Cleanup()
{
    WaterPlane::Cleanup();
    delete m_pCentre;
    m_pCentre = nullptr;
}

u8 WaterPlane4::FindCornerIndex(const WaterPoint* p) const
{
    // A null point is not matched against an unset centre; it is passed to the base.
    return p && p == m_pCentre ? kCentre : WaterPlane::FindCornerIndex(p);
}

void WaterPlane4::SetMesh(u8 m, WaterMesh* pMesh)
{
    if (VEK_ASSERT(m < kMeshes))
        m_apMesh[m] = pMesh;
}

WaterMesh* WaterPlane4::GetAdjacentMesh(u8 e, u8 m) const
{
    // Mesh m runs corner m, corner m + 1, centre. Edge 0 is plane edge m, edge 1 is shared with
    // mesh m + 1 and edge 2 with mesh m - 1, so mesh 0's edge 2 meets mesh 3.
    switch (e)
    {
    case 0:
        return MeshAcrossEdge(m);
    case 1:
        return GetMesh(u8((m + 1) & 3));
    default:
        return GetMesh(u8((m + 3) & 3));
    }
}

void WaterPlane4::SetNormal(u8 m, const Vector3& n)
{
    if (VEK_ASSERT(m < kMeshes))
        m_aNormal[m] = n;
}

Vector3 WaterPlane4::GetNormalFromCorner(u8 i) const
{
    if (i >= kCentre)
        return m_vNormal;
    // Corner i lies in meshes i and i - 1, so corner 0 sums meshes 0 and 3.
    return (m_aNormal[i] + m_aNormal[(i + 3) & 3]).Normalise();
}

// The flip bit is kept as for two-triangle planes, though four-triangle planes do not use it.
void WaterPlane4::CalcMeshNormals()
{
    UpdateSplitFlag();
    Vector3 corners[kCorners];
    for (int i = 0; i < kCorners; ++i)
        corners[i] = CornerPosition(i);
    MeshNormals(corners, m_vCentre, m_aNormal);
    WaterPlane::CalcMeshNormals();
}

void WaterPlane4::MeshNormals(const Vector3 corners[kCorners], Vector3& centre, Vector3 normals[kMeshes])
{
    // The centre is the mean of the four corners, and every triangle is wound centre, m, m + 1.
    centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
    for (u8 m = 0; m < kMeshes; ++m)
        normals[m] = TriangleNormal(centre, corners[m], corners[(m + 1) & 3]);
}

void WaterPlane4::CentreNormalFromCorners()
{
    Vector3 sum = Vector3::Zero;
    // Missing corners are skipped, and the sum is normalised rather than divided.
    for (const WaterPoint* corner : m_pCorner)
        if (corner)
            sum += corner->m_vNormal;
    if (m_pCentre)
        m_pCentre->m_vNormal = sum.Normalise();
}

void WaterPlane4::CalcCornerBlendingNormals(bool all)
{
    WaterPlane::CalcCornerBlendingNormals(all);
    // Otherwise only the owned corners changed, and the centre's normal is left as it was.
    if (all)
        CentreNormalFromCorners();
}

void WaterPlane4::Morph(u8 pass, u8 primary)
{
    if (pass == 2)
        return CentreNormalFromCorners();
    if (pass != 0)
        return WaterPlane::Morph(pass, primary);
    VEK_ASSERT(primary);
    // The normals come first because this also sets m_vCentre, where the centre point goes.
    CalcMeshNormals();
    for (int i = 0; i < kCorners; ++i)
    {
        WaterPoint* corner = m_pCorner[i];
        // Only the plane that owns a shared point moves it.
        if (!corner || corner->GetPlane() != this)
            continue;
        corner->m_vPos = CornerPosition(i);
        // Effects depend on position, and CalcEffects needs an empty list, so they are freed and
        // then gathered again.
        corner->FreeEffects();
        corner->CalcEffects();
    }
    if (!m_pCentre)
        return;
    m_pCentre->m_vPos = m_vCentre;
    m_pCentre->FreeEffects();
    m_pCentre->CalcEffects();
}

Vector2 WaterPlane4::GetTex(int k, int l) const
{
    if (k != kCentre)
        return WaterPlane::GetTex(k, l);
    return l >= 0 && l < WaterTexBlend::kLayers ? m_avCentreTex[l] : Vector2::Zero;
}

f32 WaterPlane4::GetBlend(int k, int l) const
{
    if (k != kCentre)
        return WaterPlane::GetBlend(k, l);
    return l >= 0 && l < WaterTexBlend::kLayers ? m_afCentreBlend[l] : 0.0f;
}

Vector4 WaterPlane4::GetColor(int k) const
{
    return k == kCentre ? m_vCentreColor : WaterPlane::GetColor(k);
}

// Layer 0 has no blend factor: its centre blend is never used.
void WaterPlane4::RenderStateUpdate()
{
    Vector4 colour = Vector4::Zero;
    for (int k = 0; k < kCorners; ++k)
    {
        const Vector4 c = GetColor(k);
        colour = Vector4(colour.x + c.x, colour.y + c.y, colour.z + c.z, colour.w + c.w);
    }
    m_vCentreColor = Vector4(colour.x * 0.25f, colour.y * 0.25f, colour.z * 0.25f, colour.w * 0.25f);
    // Only the layers that both the material and the records have are averaged.
    const int layers = GetNumMatLayer() < WaterTexBlend::kLayers ? GetNumMatLayer() : WaterTexBlend::kLayers;
    for (int l = 0; l < layers; ++l)
    {
        f32 blend = 0.0f;
        Vector2 uv = Vector2::Zero;
        for (int k = 0; k < kCorners; ++k)
        {
            // For example, corner blends of 0.2, 0.4, 0.6 and 0.8 give a centre blend of 0.5.
            blend += GetBlend(k, l);
            const Vector2 t = GetTex(k, l);
            uv = Vector2(uv.x + t.x, uv.y + t.y);
        }
        m_afCentreBlend[l] = blend * 0.25f;
        // A water-mapped layer keeps its centre coordinates, because its coordinates come from
        // environment mapping, not from the corners.
        if (!IsMatLayerWaterMapped(l))
            m_avCentreTex[l] = Vector2(uv.x * 0.25f, uv.y * 0.25f);
    }
}
