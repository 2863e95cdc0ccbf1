// The alpha cache's store: the deferred primitives of alpha-sorted faces and their vertices,
// which wait there for the depth sort and the flush.
#include "Common/base/Diagnostics.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"

ReAllocArray<Transformer::DeferredPrim> Transformer::sm_aDeferredPrims;
ReAllocArray<Transformer::DeferredVertex> Transformer::sm_aDeferredVerts;
int Transformer::sm_nDeferredVerts = 0;

namespace
{
// Room for more elements: each store grows to the larger of twice its capacity and the need.
template <class T>
void Grow(ReAllocArray<T>& store, int more)
{
    const int need = store.Count() + more;
    if (need > store.m_nCapacity)
        store.ReAlloc(need > 2 * store.m_nCapacity ? need : 2 * store.m_nCapacity, sizeof(T));
}

// The layer drawn with the light-map page, or -1.
int LightMapPass()
{
    for (int k = 0; k < Transformer::sm_aRenderLayer.Count(); ++k)
    {
        const Transformer::RenderLayer& layer = Transformer::sm_aRenderLayer[k];
        if ((layer.m_dwFlags & Transformer::LF_Dynamic) && (layer.m_dwDynamicFlags & Transformer::DK_LightMap))
            return k;
    }
    return -1;
}
}

void Transformer::AlphaCacheReserve(int prims, int vertsPerPass)
{
    Grow(sm_aDeferredPrims, prims);
    Grow(sm_aDeferredVerts, vertsPerPass * RendererSupport::sm_nPassCount);
}

void Transformer::AlphaCacheStartPrim(unsigned char type)
{
    if (type != RendererSupport::Tri && type != RendererSupport::Fan && type != RendererSupport::Strip)
    {
        AssertDialog("type == Tri || type == Fan || type == Strip", __FILE__, __LINE__);
        return;
    }
    DeferredPrim* prim = sm_aDeferredPrims.Append();
    if (!prim)
        return;
    *prim = DeferredPrim{sm_nDeferredVerts, sm_nDeferredVerts, RendererSupport::sm_nPassCount, LightMapPass(), type,
                         (renderState & RS_LightMap) != 0};
}

void* Transformer::AlphaCacheExtend()
{
    if (sm_aDeferredPrims.Count() == 0)
    {
        AssertDialog("rPrim.m_nEnd == sm_nDeferredVerts", __FILE__, __LINE__);
        return nullptr;
    }
    DeferredPrim& rPrim = sm_aDeferredPrims[sm_aDeferredPrims.Count() - 1];
    if (!VEK_ASSERT(rPrim.m_nEnd == sm_nDeferredVerts))
        return nullptr;
    Grow(sm_aDeferredVerts, 1);
    if (!sm_aDeferredVerts.Resize(sm_nDeferredVerts + 1))
        return nullptr;
    ++rPrim.m_nEnd;
    return &sm_aDeferredVerts[sm_nDeferredVerts++];
}

void* Transformer::AlphaCacheNextVertex()
{
    return AlphaCacheExtend();
}

void* Transformer::AlphaCacheNextScreenVertex()
{
    return AlphaCacheExtend();
}

void Transformer::AlphaCacheClear()
{
    sm_aDeferredPrims.Clear();
    sm_aDeferredVerts.Clear();
    sm_nDeferredVerts = 0;
}
