// What a water mesh answers of ray queries and of the surface tracking of floating actors: a ray
// against its surface (its whole triangle at rest, or every leaf at its simulated height), the
// collision face of a hit, a world position as weights over the mesh, and the surface, now or
// predicted, at given weights.

#include <cmath>

#include "Common/base/Diagnostics.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/render/Material.h"
#include "Common/resource/Resource.h"
#include "Common/water/WaterMesh.h"
#include "Common/water/WaterNode.h"
#include "Common/water/WaterPlane.h"
#include "Common/water/WaterPoint.h"
#include "Common/water/WaterVolumeBox.h"

namespace
{
// Query flags only the water answers.
constexpr u32 kFaceBlends = 0x10;  // the hit face receives its corners' layer blends
constexpr u32 kCoarse = 0x2000;    // only the whole mesh triangle, at rest

const IBar kMeshCorners[3] = {IBar(IBar::kUnit, 0, 0), IBar(0, IBar::kUnit, 0), IBar(0, 0, IBar::kUnit)};

// Rays hit water from below too when the face's first material is two-sided.
bool TwoSided(const WaterPlane& plane)
{
    const MaterialState& state = plane.GetMaterialState();
    if (!(state.m_nMatCount & 0xFF))
        return false;
    const ResourcePtr<Material> material(state.GetMaterial(0));
    return material && material->TestFlags(Material::DoubleSided);
}

// One triangle of a mesh under test: its corners' points and their IBars, in the order tested.
struct Triangle
{
    WaterPoint* points[3];
    IBar bars[3];

    // The triangle again the other way round, (0, 2, 1), as a back face is tested.
    Triangle Reversed() const { return {{points[0], points[2], points[1]}, {bars[0], bars[2], bars[1]}}; }
};

// The ray against the triangle at the positions given, then against its back when two-sided;
// the triangle as it was hit goes to hit.
bool TestTriangle(RayCollisionContext& ctx, const Triangle& tri, const Vector3 (&at)[3], bool twoSided,
                  CollisionFace*& face, bool& back, Triangle& hit)
{
    back = false;
    hit = tri;
    if ((ctx.*ctx.m_pfnTriTest)(at[0], at[1], at[2], &face))
        return true;
    if (!twoSided || !(ctx.*ctx.m_pfnTriTest)(at[0], at[2], at[1], &face))
        return false;
    back = true;
    hit = tri.Reversed();
    return true;
}
}

// ---- Rays ----

bool WaterMesh::Collide(RayCollisionContext& ctx)
{
    const bool twoSided = TwoSided(*m_pPlane);
    const bool coarse = (ctx.m_dwFlags & kCoarse) != 0;
    bool hitAny = false;
    for (u16 i = 0; i < (coarse ? 1 : m_nNode); ++i)
    {
        Triangle tri{{m_pCorner[0], m_pCorner[1], m_pCorner[2]}, {kMeshCorners[0], kMeshCorners[1], kMeshCorners[2]}};
        if (!coarse)
        {
            // Each leaf as its one triangle; inner corners are left out.
            const WaterNode& leaf = *m_pNode[i];
            for (u8 k = 0; k < 3; ++k)
            {
                tri.points[k] = leaf.GetCorner(k);
                tri.bars[k] = leaf.GetCornerBar(k);
            }
        }
        Vector3 at[3];
        for (int k = 0; k < 3; ++k)
            at[k] = coarse ? tri.points[k]->m_vPos : tri.points[k]->GetBlendSimPosition();
        CollisionFace* face = nullptr;
        bool back = false;
        Triangle hit;
        if (!TestTriangle(ctx, tri, at, twoSided, face, back, hit))
            continue;
        if (ctx.m_dwFlags & CollisionContext::HIT_NORMALS)
            for (int k = 0; k < 3; ++k)
                ctx.m_avVertexNormal[k] = coarse ? hit.points[k]->m_vNormal : hit.points[k]->GetSimNormal();
        if (ctx.m_dwFlags & CollisionContext::ANY_HIT)
            return true;
        HitFace(ctx, face, twoSided, back, hit.bars);
        hitAny = true;
    }
    return hitAny;
}

void WaterMesh::HitFace(RayCollisionContext& ctx, CollisionFace* face, bool twoSided, bool backFace,
                        const IBar (&bars)[3]) const
{
    if (!face)
        return;
    const u32 flags = ctx.m_dwFlags;
    const WaterPlane& plane = *m_pPlane;
    face->m_nKind &= ~u32(CollisionFace::TWO_SIDED);
    face->m_nKind |= (twoSided ? u32(CollisionFace::TWO_SIDED) : 0u) | (backFace ? u32(CollisionFace::BACK_HIT) : 0u);
    if (flags & CollisionContext::FACE_MATERIALS)
        face->m_MaterialState = plane.GetMaterialState();
    if (flags & kFaceBlends)
    {
        // Each corner of the hit triangle takes the blends of its own place on the face.
        const int layers = plane.GetNumMatLayer() < MaterialState::kMaxMaterials ? plane.GetNumMatLayer()
                                                                                 : MaterialState::kMaxMaterials;
        u8 corner[3];
        for (u8 c = 0; c < 3; ++c)
            corner[c] = plane.GetCornerIndex(c, m_iMesh);
        for (int i = 0; i < 3; ++i)
            for (int l = 1; l < layers; ++l)
                face->m_aafVertexData[i][l - 1] = bars[i].GenerateFloat(
                    plane.GetBlend(corner[0], l), plane.GetBlend(corner[1], l), plane.GetBlend(corner[2], l));
    }
    WaterVolumeBox* box = plane.Box();
    if (flags & CollisionContext::OWNER_HANDLE)
        face->m_hObject = Handle<BaseObject>(box);
    if (flags & CollisionContext::FACE_ID)
    {
        face->m_adwFaceID[0] = (u32(plane.m_iFace) << 16) | m_iMesh;
        face->m_adwFaceID[1] = 0;
    }
    if ((flags & CollisionContext::ROOT_ID) && box)
        face->m_dwRootID = u32(box->SceneRootID());
}

// ---- Positions and the surface ----

bool WaterMesh::WSToFBar(const Vector3& position, f32* weights) const
{
    const Vector3& c0 = m_pCorner[0]->m_vPos;
    const Vector3& c1 = m_pCorner[1]->m_vPos;
    const Vector3& c2 = m_pCorner[2]->m_vPos;
    if (!((c1 - c0).CrossProduct(c2 - c0).Length() > 0.0f))
        return false;
    const f32 w[3] = {(c2 - c1).CrossProduct(position - c1).Length(), (c0 - c2).CrossProduct(position - c2).Length(),
                      (c1 - c0).CrossProduct(position - c0).Length()};
    const f32 sum = w[0] + w[1] + w[2];
    if (!(sum > 0.0f) || !std::isfinite(sum))
        return false;
    const f32 scale = 1.0f / sum;
    for (int k = 0; k < 3; ++k)
        weights[k] = w[k] * scale;
    return true;
}

WaterNode* WaterMesh::SurfaceNode(const IBar& bar)
{
    WaterNode* node = m_pRoot->FindNodeDown(bar, nullptr, nullptr);
    return node ? node : m_pRoot;
}

Vector3 WaterMesh::IBarToActiveSurface(const IBar& bar, const f32* weights)
{
    if (!m_pRoot)
        return RestPosition(kMeshCorners[0]);
    const CurrentMesh current(this);
    return SurfaceNode(bar)->GetSurfacePosition(bar, weights);
}

Vector3 WaterMesh::IBarToPredictSurface(const IBar& bar, const f32* weights, f32 time)
{
    if (!m_pRoot)
        return RestPosition(kMeshCorners[0]);
    const CurrentMesh current(this);
    return SurfaceNode(bar)->GetPredictPosition(bar, weights, time);
}

void WaterNode::LocalWeights(const f32* weights, f32* local) const
{
    const f32 scale = f32(1u << GetLevel());
    constexpr f32 kPerUnit = 1.0f / f32(IBar::kUnit);
    for (int k = 0; k < 3; ++k)
    {
        const f32 origin = f32(m_iBar[k]) * kPerUnit;
        local[k] = scale * (IsInverted() ? origin - weights[k] : weights[k] - origin);
    }
}

Vector3 WaterNode::GetSurfacePosition(const IBar&, const f32* weights)
{
    f32 local[3];
    LocalWeights(weights, local);
    Vector3 sum = Vector3::Zero;
    for (u8 k = 0; k < 3; ++k)
        sum += GetCornerRecursive(k)->GetBlendSimPosition() * local[k];
    return sum;
}

Vector3 WaterNode::GetPredictPosition(const IBar&, const f32* weights, f32 time)
{
    f32 local[3];
    LocalWeights(weights, local);
    Vector3 sum = Vector3::Zero;
    for (u8 k = 0; k < 3; ++k)
        sum += GetCornerRecursive(k)->GetPredictSimPosition(time) * local[k];
    return sum;
}
