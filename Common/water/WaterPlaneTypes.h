#pragma once
// The two kinds of water plane: WaterPlane2 splits its face into two triangles along a diagonal,
// WaterPlane4 into four around a centre point of its own.
//
// Mesh corners:         mesh 0       mesh 1       meshes 2, 3
//   WaterPlane2         0, 1, 2      2, 3, 0      -
//   ... flipped         1, 2, 3      3, 0, 1      -
//   WaterPlane4 (m)     m, m+1, centre (corner 4)

#include "Common/water/WaterGeometry.h"
#include "Common/water/WaterPlane.h"

class WaterPlane2 : public WaterPlane
{
public:
    static constexpr u8 kMeshes = 2;

    WaterPlane2();

    WaterPoint* GetCornerFromMesh(u8 c, u8 m) const override { return m_pCorner[GetCornerIndex(c, m)]; }
    u8 GetCornerIndex(u8 c, u8 m) const override;
    u8 GetNumMesh() const override { return kMeshes; }
    WaterMesh* GetMesh(u8 m) const override { return m < kMeshes ? m_apMesh[m] : nullptr; }
    void SetMesh(u8 m, WaterMesh* pMesh) override;
    WaterMesh* GetMeshByEdge(u8 e) const override;
    WaterMesh* GetAdjacentMesh(u8 e, u8 m) const override;
    Vector3 GetNormal(u8 m) const override;
    void SetNormal(u8 m, const Vector3& n) override;
    // The plane's normal on the diagonal; the normal of the one mesh holding any other corner.
    Vector3 GetNormalFromCorner(u8 i) const override;
    void CalcMeshNormals() override;
    // The centre and the two meshes' normals of a face with these corners, split along corners 1
    // to 3 when flipped (the normals not yet turned away from the water's inside point).
    static void MeshNormals(const Vector3 corners[kCorners], bool bFlipped, Vector3& centre, Vector3 normals[kMeshes]);

    WaterMesh* m_apMesh[kMeshes];
    Vector3 m_aNormal[kMeshes];

private:
    bool IsFlipped() const { return TestFlags(PLANE_FLIPPED); }
};

class WaterPlane4 : public WaterPlane
{
public:
    static constexpr u8 kMeshes = 4;
    static constexpr u8 kCentre = 4;

    WaterPlane4();

    // Then deletes the centre point.
    void Cleanup() override;
    // Pass 0 re-places the points on the morphed corners, pass 2 the centre's normal.
    void Morph(u8 pass, u8 primary) override;

    WaterPoint* GetCorner(u8 i) const override { return i == kCentre ? m_pCentre : WaterPlane::GetCorner(i); }
    u8 FindCornerIndex(const WaterPoint* p) const override;
    u8 GetNumCorners() const { return kCentre + 1; }
    WaterPoint* GetCornerFromMesh(u8 c, u8 m) const override { return GetCorner(GetCornerIndex(c, m)); }
    u8 GetCornerIndex(u8 c, u8 m) const override { return c == 2 ? kCentre : u8((m + c) & 3); }
    u8 GetNumMesh() const override { return kMeshes; }
    WaterMesh* GetMesh(u8 m) const override { return m < kMeshes ? m_apMesh[m] : nullptr; }
    void SetMesh(u8 m, WaterMesh* pMesh) override;
    WaterMesh* GetMeshByEdge(u8 e) const override { return GetMesh(e); }
    WaterMesh* GetAdjacentMesh(u8 e, u8 m) const override;
    Vector3 GetNormal(u8 m) const override { return m < kMeshes ? m_aNormal[m] : Vector3::Zero; }
    void SetNormal(u8 m, const Vector3& n) override;
    // The centre: the plane's normal; a corner: the mean of the two meshes that hold it.
    Vector3 GetNormalFromCorner(u8 i) const override;
    void CalcMeshNormals() override;
    // The centre and the four meshes' normals of a face with these corners (not yet turned away
    // from the water's inside point).
    static void MeshNormals(const Vector3 corners[kCorners], Vector3& centre, Vector3 normals[kMeshes]);
    // Then the centre point's normal from the corners' (all).
    void CalcCornerBlendingNormals(bool all) override;

    Vector2 GetTex(int k, int l) const override;
    f32 GetBlend(int k, int l) const override;
    Vector4 GetColor(int k) const override;
    // The centre's render data: the mean of the corners'.
    void RenderStateUpdate() override;

    WaterPoint* m_pCentre; // owned
    WaterMesh* m_apMesh[kMeshes];
    Vector3 m_aNormal[kMeshes];
    Vector4 m_vCentreColor;
    Vector2 m_avCentreTex[WaterTexBlend::kLayers];
    f32 m_afCentreBlend[WaterTexBlend::kLayers];

protected:
    // Then the centre point.
    void FindPlanesAndPoints() override;

private:
    // The centre point's normal: the normalised sum of the corner points' normals.
    void CentreNormalFromCorners();
};
