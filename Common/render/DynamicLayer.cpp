// The dynamic-layer pool and its four groups, the light-map layer with its two alternating
// materials.
#include "Common/render/DynamicLayer.h"

#include <cstdint>

#include "Common/base/Diagnostics.h"
#include "Common/render/LightMapManager.h"
#include "Common/render/Material.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"

ReAllocArray<DynamicLayer> Transformer::sm_aDynamicLayerPool;
DynamicLayer* Transformer::sm_pDynamicLayer[DynamicLayer::GroupCount] = {};
int Transformer::sm_nDynamicLayerCount = 0;
ResourceHandle Transformer::sm_hCurrLightMapPage;
ResourceHandle Transformer::hLightMapMat[2];
int Transformer::lightMapNext = 0;

namespace
{
// Pool entry 0, the light-map layer's record (made when the pool is still empty).
DynamicLayer* LightMapLayer()
{
    ReAllocArray<DynamicLayer>& pool = Transformer::sm_aDynamicLayerPool;
    if (pool.Count() == 0 && !pool.Append())
        return nullptr;
    return &pool[0];
}

// A link into the pool's old block moved onto the new one; links elsewhere are kept.
void Rebase(DynamicLayer*& link, std::uintptr_t oldBase, int oldCapacity, DynamicLayer* newBase)
{
    if (!link)
        return;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(link);
    if (at < oldBase)
        return;
    const std::uintptr_t index = (at - oldBase) / sizeof(DynamicLayer);
    if (index < std::uintptr_t(oldCapacity))
        link = newBase + index;
}
}

int DynamicLayer::Group() const
{
    if (m_dwFlags & LightMap)
        return LightMapIdx;
    if (m_dwFlags & Projection)
        return ProjectionIdx;
    if (m_dwFlags & Shadow)
        return ShadowIdx;
    return PlainIdx;
}

DynamicLayer* Transformer::NewDynamicLayer()
{
    // Whether the block moves is read from the pool itself, so that layers taken and not yet
    // added cannot let it move unnoticed.
    ReAllocArray<DynamicLayer>& pool = sm_aDynamicLayerPool;
    const std::uintptr_t oldBase = reinterpret_cast<std::uintptr_t>(pool.Elements());
    const int oldCapacity = pool.m_nCapacity;
    DynamicLayer* layer = pool.Append();
    if (!layer || reinterpret_cast<std::uintptr_t>(pool.Elements()) == oldBase)
        return layer;
    // The block moved: every group link into it follows.
    for (DynamicLayer*& head : sm_pDynamicLayer)
    {
        Rebase(head, oldBase, oldCapacity, pool.Elements());
        for (DynamicLayer* l = head; l; l = l->m_pNext)
            Rebase(l->m_pNext, oldBase, oldCapacity, pool.Elements());
    }
    return layer;
}

void Transformer::AddDynamicLayer(DynamicLayer* layer)
{
    const int nGroup = layer->Group();
    if (nGroup == DynamicLayer::LightMapIdx && sm_pDynamicLayer[nGroup] != nullptr)
        AssertDialog("nGroup != DynamicLayer::LightMapIdx || sm_pDynamicLayer[nGroup] == 0", __FILE__, __LINE__);
    // A layer already at the head of its list (the light-map layer enabled twice) would link to
    // itself and its list would never end.
    if (layer == sm_pDynamicLayer[nGroup])
        return;
    layer->m_pNext = sm_pDynamicLayer[nGroup];
    sm_pDynamicLayer[nGroup] = layer;
    ++sm_nDynamicLayerCount;
}

void Transformer::ClearDynamicLayers()
{
    for (DynamicLayer*& head : sm_pDynamicLayer)
        head = nullptr;
    sm_aDynamicLayerPool.Clear();
    sm_aDynamicLayerPool.Append();
    sm_nDynamicLayerCount = 0;
    sm_hCurrLightMapPage = ResourceHandle();
}

void Transformer::LightMapEnable()
{
    if (!G_LightMapManager.m_bEnabled)
        return;
    DynamicLayer* layer = LightMapLayer();
    if (!layer)
        return;
    layer->m_dwFlags = DynamicLayer::LightMap;
    layer->m_TexMatrix.m_Flags = Flags(0);
    AddDynamicLayer(layer);
}

void Transformer::SetCurrentLightMap(const ResourceHandle& page)
{
    if (page == sm_hCurrLightMapPage)
        return;
    sm_hCurrLightMapPage = page;
    RendererSupport::Flush();
    DynamicLayer* layer = LightMapLayer();
    if (!layer)
        return;
    layer->m_hMaterial = LightMapMaterial(page);
    if (sm_nLightMapPass >= 0)
        RendererSupport::SetPassMaterial(sm_nLightMapPass, layer->m_hMaterial);
}

ResourceHandle Transformer::LightMapMaterial(const ResourceHandle& page)
{
    const ResourceHandle h = hLightMapMat[lightMapNext];
    lightMapNext ^= 1;
    NonConstResourcePtr<Material> mat(h);
    if (!mat)
        return ResourceHandle();
    mat->m_hTexture = page;
    return h;
}
