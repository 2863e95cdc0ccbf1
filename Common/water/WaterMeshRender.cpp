// How a water mesh joins its neighbours and reaches the screen: a new mesh takes in the points its
// built neighbours have along their common edges; each drawn frame the mesh adds its leaves' face
// normals into their points, then writes its leaves as triangles of shared point indices into the
// plane's point store, filling in each point's colour, texture coordinates and layer blends the
// first time the plane's drawing meets it. Morphs re-place the points on the moved corners.

#include "Common/base/Diagnostics.h"
#include "Common/math/Color.h"
#include "Common/render/Primitives.h"
#include "Common/water/WaterGeometry.h"
#include "Common/water/WaterMesh.h"
#include "Common/water/WaterNode.h"
#include "Common/water/WaterPlane.h"
#include "Common/water/WaterPoint.h"

namespace
{
constexpr u8 kInner = 3;     // slots 3-5 hold the inner corners
constexpr int kMarkSize = 4; // debug marks, in pixels

u8 Mod3(int i)
{
    return u8(i % 3);
}

WaterMesh& Mesh()
{
    return *WaterMesh::GetCurrentMesh();
}

// The edge of the mesh across whose own mesh across is this one; 3 when none is.
u8 ReciprocalEdge(const WaterMesh& across, const WaterMesh* mesh)
{
    u8 r = 0;
    while (r < 3 && across.m_pPlane->GetAdjacentMesh(r, across.m_iMesh) != mesh)
        ++r;
    return r;
}
}

// ---- Stitching ----

void WaterMesh::Stitch()
{
    for (u8 e = 0; e < 3; ++e)
    {
        WaterMesh* across = m_pPlane->GetAdjacentMesh(e, m_iMesh);
        if (!across || !across->m_pRoot)
            continue;
        const u8 r = ReciprocalEdge(*across, this);
        if (r == 3)
        {
            AssertDialog("(pMesh == m_pPlane->GetAdjacentMesh(0, m_iMesh)) || (pMesh == m_pPlane->GetAdjacentMesh(1, "
                         "m_iMesh)) || (pMesh == m_pPlane->GetAdjacentMesh(2, m_iMesh))",
                         __FILE__, __LINE__);
            continue;
        }
        const CurrentMesh current(across);
        across->m_pRoot->StitchEdgeDown(r);
    }
}

// The midpoint of edge r is inner corner (r + 2) mod 3; the children along the edge are r and r + 1.
void WaterNode::StitchEdgeDown(u8 edge)
{
    const u8 j = Mod3(edge + 2);
    const IBar bar = GetInnerCornerBar(j);
    WaterPoint* point = IsParent() ? GetChild(kInner)->GetCornerRecursive(j) : GetInnerCorner(j);
    if (!point)
        return;
    if (IsParent() && !VEK_ASSERT(bar.Edge() && (edge == bar.EdgeIndex())))
        return;
    void* context = point;
    FindNodeUp(bar, this, InsertPointCB, &context);
    if (!IsParent())
        return;
    GetChild(edge)->StitchEdgeDown(edge);
    GetChild(Mod3(edge + 1))->StitchEdgeDown(edge);
}

// ---- Per-frame drawing ----

// N = (C2 - C0) x (C1 - C0), turned like the plane's mesh normals, is added into each real
// corner's simulated normal; the first face of a frame starts from zero unless the simulation
// has already marked the normal dirty, in which case it adds to last frame's normal.
void WaterMesh::PreRenderPass()
{
    const bool outward = m_pPlane->m_bNormalsFlipped != 0;
    for (u16 i = 0; i < m_nNode; ++i)
    {
        const WaterNode& leaf = *m_pNode[i];
        WaterPoint* c[3] = {leaf.GetCorner(0), leaf.GetCorner(1), leaf.GetCorner(2)};
        if (c[0]->IsVirtual() && c[1]->IsVirtual() && c[2]->IsVirtual())
            continue;
        const Vector3& p0 = c[0]->GetBlendSimPosition();
        Vector3 normal = (c[2]->GetBlendSimPosition() - p0).CrossProduct(c[1]->GetBlendSimPosition() - p0);
        if (!outward)
            normal = -normal;
        normal.Normalise();
        for (WaterPoint* corner : c)
        {
            if (corner->IsVirtual())
                continue;
            if (!corner->TestFlags(WaterPoint::POINT_SIM_NORMAL_DIRTY))
                corner->m_vSimNormal = Vector3::Zero;
            corner->SetFlags(WaterPoint::POINT_SIM_NORMAL_DIRTY);
            corner->m_vSimNormal += normal;
        }
    }
}

void WaterMesh::Render()
{
    const CurrentMesh current(this);
    for (u16 i = 0; i < m_nNode; ++i)
        m_pNode[i]->Render();
}

void WaterMesh::WritePointData(WaterPoint& point, const IBar& bar)
{
    const WaterPlane& plane = *m_pPlane;
    u8 corner[3];
    for (u8 c = 0; c < 3; ++c)
        corner[c] = plane.GetCornerIndex(c, m_iMesh);
    const u16 local = m_pPlane->AddToLocalList(&point);
    point.m_vColor = bar.GenerateVector4(plane.GetColor(corner[0]), plane.GetColor(corner[1]), plane.GetColor(corner[2]));
    point.SetFlags(WaterPoint::POINT_PRELIGHT_DIRTY);
    const u8 layers = plane.GetNumMatLayer();
    for (u8 l = 0; l < layers && l < WaterTexBlend::kLayers; ++l)
    {
        if (l > 0)
            m_pPlane->SetLocalBlend(local,
                                    bar.GenerateFloat(plane.GetBlend(corner[0], l), plane.GetBlend(corner[1], l),
                                                      plane.GetBlend(corner[2], l)),
                                    l);
        if (plane.IsMatLayerWaterMapped(l))
        {
            if (point.TestFlags(WaterPoint::POINT_ENV_TEX_DIRTY))
                point.CalcBlendTexture();
            m_pPlane->SetLocalTex(local, point.m_vTex, l);
        }
        else
            m_pPlane->SetLocalTex(local,
                                  bar.GenerateVector2(plane.GetTex(corner[0], l), plane.GetTex(corner[1], l),
                                                      plane.GetTex(corner[2], l)),
                                  l);
    }
}

// Corners C0-C2 in slots 0-2; M_k, opposite C_k, in slot 3 + k. Every triangle keeps the winding
// of (C0, C1, C2).
int WaterNode::Triangles(u8 (&slots)[4][3]) const
{
    const auto C = [](int k) { return Mod3(k); };
    const auto M = [](int k) { return u8(kInner + Mod3(k)); };
    const auto Set = [&slots](int t, u8 a, u8 b, u8 c) {
        slots[t][0] = a;
        slots[t][1] = b;
        slots[t][2] = c;
    };
    u8 k = 0;
    switch (IsChild123())
    {
    case 0:
        Set(0, C(0), C(1), C(2));
        return 1;
    case 1:
        VEK_ASSERT((IsChild123() == 1) || (IsChild123() == 2));
        VEK_ASSERT(GetInnerCorner(0) || GetInnerCorner(1) || GetInnerCorner(2));
        while (k < 2 && !GetInnerCorner(k))
            ++k;
        Set(0, C(k), C(k + 1), M(k));
        Set(1, C(k), M(k), C(k + 2));
        return 2;
    case 2:
        VEK_ASSERT((IsChild123() == 1) || (IsChild123() == 2));
        VEK_ASSERT(!GetInnerCorner(0) || !GetInnerCorner(1) || !GetInnerCorner(2));
        while (k < 2 && GetInnerCorner(k))
            ++k;
        Set(0, C(k), M(k + 2), M(k + 1));
        Set(1, C(k + 1), C(k + 2), M(k + 2));
        Set(2, C(k + 2), M(k + 1), M(k + 2));
        return 3;
    default:
        Set(0, C(0), M(2), M(1));
        Set(1, C(1), M(0), M(2));
        Set(2, C(2), M(1), M(0));
        Set(3, M(0), M(1), M(2));
        return 4;
    }
}

// A triangle whose points the store could not index (a full store) is left out.
void WaterNode::Render()
{
    if (!VEK_ASSERT(!IsParent()))
        return;
    WaterGeometry& store = *Mesh().m_pPlane->m_pGeom;
    u8 slots[4][3];
    const int n = Triangles(slots);
    for (int t = 0; t < n; ++t)
    {
        bool drawable = store.m_nFace < store.m_zFace;
        for (const u8 slot : slots[t])
        {
            RenderPoint(slot);
            const WaterPoint* point = m_aSlot[slot].m_pPoint;
            drawable = drawable && point && point->GetIndex() != WaterPoint::kNoIndex;
        }
        if (!drawable)
            continue;
        u16* face = store.m_pFace + 3 * store.m_nFace++;
        for (int v = 0; v < 3; ++v)
            face[v] = m_aSlot[slots[t][v]].m_pPoint->GetIndex();
    }
}

void WaterNode::RenderPoint(u8 slot)
{
    WaterPoint* point = m_aSlot[slot].m_pPoint;
    WaterMesh& mesh = Mesh();
    if (!point || point->m_iRenderStamp == mesh.m_pPlane->m_iRenderIndex)
        return;
    const IBar bar = slot < kInner ? GetCornerBar(slot) : GetInnerCornerBar(u8(slot - kInner));
    if (VEK_ASSERT(bar.IsUnit()))
        mesh.WritePointData(*point, bar);
}

// ---- Debug views ----

// The marks are drawn in a blank colour-only state of their own.
void WaterMesh::DebugRender()
{
    Primitives::EnableMaterialState(ResourceHandle(), false);
    for (u16 i = 0; i < m_nNode; ++i)
        m_pNode[i]->DebugRender();
}

void WaterNode::DebugRender()
{
    for (u8 i = 0; i < 3; ++i)
    {
        WaterPoint& point = *GetCorner(i);
        const Vector3& at = point.GetBlendSimPosition();
        if (point.IsVirtual())
        {
            Primitives::RenderDiamond(at, kMarkSize, StdColor::Red, 0.0f);
            continue;
        }
        const f32 real = f32(point.m_iVirtualBlend) / f32(WaterPoint::iVirtualMax);
        Primitives::RenderSquare(at, kMarkSize, StdColor::Green * real + StdColor::Red * (1.0f - real), 0.0f);
    }
}

// ---- Morphs ----

void WaterMesh::Morph(u8 full)
{
    const CurrentMesh current(this);
    for (u16 i = 0; i < m_nNode; ++i)
        m_pNode[i]->Morph(full);
}

// Inner corners are not visited: each is a corner of the finer leaves across, or belongs to a
// plane that re-places it.
void WaterNode::Morph(u8 full)
{
    const WaterMesh& mesh = Mesh();
    WaterPoint* const* c = mesh.m_pCorner;
    for (u8 i = 0; i < 3; ++i)
    {
        WaterPoint* point = GetCorner(i);
        if (point->GetPlane() != mesh.m_pPlane)
            continue;
        const IBar bar = GetCornerBar(i);
        if (full)
            point->m_vPos = mesh.RestPosition(bar);
        point->m_vNormal = bar.GenerateVector3(c[0]->m_vNormal, c[1]->m_vNormal, c[2]->m_vNormal).Normalise();
        if (full && !point->IsVirtual())
        {
            point->FreeEffects();
            point->CalcEffects();
        }
    }
}
