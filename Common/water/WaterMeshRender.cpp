#include "Common/base/Diagnostics.h"
#include "Common/water/WaterGeometry.h"
#include "Common/water/WaterMesh.h"
#include "Common/water/WaterNode.h"
#include "Common/water/WaterPlane.h"
#include "Common/water/WaterPoint.h"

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
        if (l > 0)
            m_pPlane->SetLocalBlend(local,
                                    bar.GenerateFloat(plane.GetBlend(corner[0], l), plane.GetBlend(corner[1], l),
                                                      plane.GetBlend(corner[2], l)),
                                    l);
    }
}

void WaterMesh::WriteLeafFaces(const WaterNode& leaf)
{
    WaterGeometry& store = *m_pPlane->m_pGeom;
    // The leaf's outline: C0, M2, C1, M0, C2, M1 (absent inner corners left out).
    WaterPoint* outline[6];
    int n = 0, start = -1;
    for (u8 k = 0; k < 3; ++k)
    {
        outline[n++] = leaf.GetCorner(k);
        if (WaterPoint* inner = leaf.GetInnerCorner(u8((k + 2) % 3)))
        {
            if (start < 0)
                start = n;
            outline[n++] = inner;
        }
    }
    start = start < 0 ? 0 : start;
    for (int t = 1; t + 1 < n; ++t)
    {
        WaterPoint* tri[3] = {outline[start], outline[(start + t) % n], outline[(start + t + 1) % n]};
        if (tri[0]->GetIndex() == WaterPoint::kNoIndex || tri[1]->GetIndex() == WaterPoint::kNoIndex ||
            tri[2]->GetIndex() == WaterPoint::kNoIndex || store.m_nFace >= store.m_zFace)
            continue;
        u16* face = store.m_pFace + 3 * store.m_nFace++;
        for (int k = 0; k < 3; ++k)
            face[k] = tri[k]->GetIndex();
    }
}

void WaterMesh::Render()
{
    const CurrentMesh current(this);
    for (u16 i = 0; i < m_nNode; ++i)
    {
        const WaterNode& leaf = *m_pNode[i];
        for (u8 k = 0; k < 3; ++k)
        {
            WaterPoint* corner = leaf.GetCorner(k);
            if (corner && corner->m_iRenderStamp != m_pPlane->m_iRenderIndex)
                WritePointData(*corner, leaf.GetCornerBar(k));
            WaterPoint* inner = leaf.GetInnerCorner(k);
            if (inner && inner->m_iRenderStamp != m_pPlane->m_iRenderIndex)
                WritePointData(*inner, leaf.GetInnerCornerBar(k));
        }
        WriteLeafFaces(leaf);
    }
}
