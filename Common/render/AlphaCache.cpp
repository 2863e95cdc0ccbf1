// The alpha cache: the deferred primitives of alpha-sorted faces and their vertices, which wait
// there until the end of the scene, are sorted by depth and drawn back to front.
#include <cstring>

#include "Common/base/Diagnostics.h"
#include "Common/render/Material.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"

// The shared store: primitives, their vertex records, per-pass materials, and the sorted order
// with each primitive's depth.
ReAllocArray<Transformer::DeferredPrim> Transformer::sm_aDeferredPrims;
ReAllocArray<Transformer::DeferredVertex> Transformer::sm_aDeferredVerts;
ReAllocArray<ResourceHandle> Transformer::sm_aDeferredMats;
ReAllocArray<u32> Transformer::sm_aDeferredIndices;
ReAllocArray<float> Transformer::sm_aDeferredDepth;
// Vertex records stored so far; each new record is appended to the newest primitive.
int Transformer::sm_nDeferredVerts = 0;
// Primitives covered by the last sort; any added after it are not drawn by a flush.
int Transformer::sm_nDeferredTailBase = 0;
// Position in the sorted order where the next flush resumes.
int Transformer::sm_nDeferredNextFlush = 0;

namespace
{
// Room for more elements: each store grows to the larger of twice its capacity and the need.
template <class T>
void Grow(ReAllocArray<T>& store, int more)
{
    // For example, with capacity 8 and count 7, three more give need 10 and capacity 16, while
    // twenty more give need 27 and capacity 27.
    const int need = store.Count() + more;
    if (need > store.m_nCapacity)
        store.ReAlloc(need > 2 * store.m_nCapacity ? need : 2 * store.m_nCapacity, sizeof(T));
}

// The layer drawn with the light-map page, or -1.
int LightMapPass()
{
    // The first layer flagged both dynamic and light-map wins, and its index serves as the pass
    // number.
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
    const int cap = sm_aDeferredPrims.m_nCapacity;
    // Indices and depths are reserved to the primitive capacity so that the sort's resizing fits.
    sm_aDeferredIndices.Reserve(cap, sizeof(u32));
    sm_aDeferredDepth.Reserve(cap, sizeof(float));
    // Each primitive stores one block of vertex records per pass, so the vertex need is multiplied
    // by the pass count.
    Grow(sm_aDeferredVerts, vertsPerPass * RendererSupport::sm_nPassCount);
}

void Transformer::AlphaCacheStartPrim(unsigned char type, bool bPassZeroOnly)
{
    if (type != RendererSupport::Tri && type != RendererSupport::Fan && type != RendererSupport::Strip)
    {
        AssertDialog("type == Tri || type == Fan || type == Strip", __FILE__, __LINE__);
        return;
    }
    DeferredPrim* prim = sm_aDeferredPrims.Append();
    if (!prim)
        return;
    // A pass-zero-only primitive drawn while several passes are set up gets one pass, no pre or
    // post passes and no light-map pass.
    const bool bSingle = bPassZeroOnly && RendererSupport::sm_nPassCount > 1;
    const int passes = bSingle ? 1 : RendererSupport::sm_nPassCount;
    prim->m_MaterialState = sm_CurMaterialState;
    // The vertex range starts empty at the current vertex count and grows as AlphaCacheExtend
    // appends records.
    prim->m_nStart = prim->m_nEnd = sm_nDeferredVerts;
    prim->m_nFirstMat = sm_aDeferredMats.Count();
    prim->m_nPassCount = u8(passes);
    prim->m_nPreCount = u8(bSingle ? 0 : RendererSupport::sm_nPreCount);
    prim->m_nPostCount = u8(bSingle ? 0 : RendererSupport::sm_nPostCount);
    prim->m_nLightMapPass = bSingle ? -1 : LightMapPass();
    prim->m_nType = type;
    prim->m_bLightMapTexture = prim->m_nLightMapPass >= 0 && (renderState & RS_LightMap) != 0;
    // One material per pass is recorded from m_nFirstMat onward; on the light-map pass the
    // material's texture is kept, so drawing can rebuild that material.
    for (int p = 0; p < passes; ++p)
    {
        ResourceHandle* slot = sm_aDeferredMats.Append();
        if (!slot)
            return;
        *slot = RendererSupport::PassMaterial(p);
        if (p == prim->m_nLightMapPass && prim->m_bLightMapTexture)
            if (ResourcePtr<Material> mat(*slot); mat)
                prim->m_hLightMapTexture = mat->GetTexture();
    }
}

void* Transformer::AlphaCacheExtend()
{
    // There is no primitive to extend; the dialog reports the broken requirement and no record is
    // made.
    if (sm_aDeferredPrims.Count() == 0)
    {
        AssertDialog("rPrim.m_nEnd == sm_nDeferredVerts", __FILE__, __LINE__);
        return nullptr;
    }
    DeferredPrim& rPrim = sm_aDeferredPrims[sm_aDeferredPrims.Count() - 1];
    // Records must stay contiguous with the newest primitive: its range has to end exactly at the
    // vertex count.
    if (!VEK_ASSERT(rPrim.m_nEnd == sm_nDeferredVerts))
        return nullptr;
    Grow(sm_aDeferredVerts, 1);
    if (!sm_aDeferredVerts.Resize(sm_nDeferredVerts + 1))
        return nullptr;
    ++rPrim.m_nEnd;
    return &sm_aDeferredVerts[sm_nDeferredVerts++];
}

// World and screen vertices share the same store; RecordDepth tells them apart by the screen-mode
// flag.
void* Transformer::AlphaCacheNextVertex()
{
    return AlphaCacheExtend();
}

void* Transformer::AlphaCacheNextScreenVertex()
{
    return AlphaCacheExtend();
}

namespace
{
// View depth of a stored vertex: the clip w of a world position, or a screen vertex's z.
float RecordDepth(const Transformer::DeferredVertex& record)
{
    float xyz[3];
    // The first three floats of a record are read as its position.
    std::memcpy(xyz, record.m_ab, sizeof(xyz));
    if (RendererSupport::bScreenMode)
        return xyz[2];
    const Matrix4& m = Transformer::world2screen;
    // The fourth row of world2screen applied to (x, y, z, 1) gives the clip w.
    return m.m41 * xyz[0] + m.m42 * xyz[1] + m.m43 * xyz[2] + m.m44;
}

// Mean view depth over all of prim's records.
float PrimDepth(const Transformer::DeferredPrim& prim)
{
    float sum = 0.0f;
    for (int v = prim.m_nStart; v < prim.m_nEnd; ++v)
        sum += RecordDepth(Transformer::sm_aDeferredVerts[v]);
    // The mean runs over every record, across all passes' blocks; a primitive with no records gets
    // depth 0.
    return prim.m_nEnd > prim.m_nStart ? sum / float(prim.m_nEnd - prim.m_nStart) : 0.0f;
}

// Depth writes on or off, sending what was written under the other setting first.
void SetZWrite(bool on)
{
    RendererSupport::ChangeState(RendererSupport::zwrite, on, &RendererSupport::RastSetZWrite);
}

// Copies count records of the store into pass p: record first + pick(k) for the k-th vertex.
template <class Pick>
void CopyRecords(int p, int first, int count, Pick pick)
{
    // Each copy takes the pass's vertex size from the start of a record.
    const int size = RendererSupport::sm_paRenderPass[p].m_nVertSize;
    u8* dst = RendererSupport::TakeVerts(p, count);
    for (int k = 0; k < count; ++k, dst += size)
        std::memcpy(dst, Transformer::sm_aDeferredVerts[first + pick(k)].m_ab, size_t(size));
}
}

void Transformer::AlphaCacheSort()
{
    sm_nDeferredNextFlush = 0;
    sm_nDeferredTailBase = sm_aDeferredPrims.Count();
    const int count = sm_nDeferredTailBase;
    // With no primitives, or when the index or depth store cannot be resized, the covered count
    // becomes 0, so a flush draws nothing.
    if (count == 0 || !sm_aDeferredIndices.Resize(count) || !sm_aDeferredDepth.Resize(count))
    {
        sm_nDeferredTailBase = 0;
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        sm_aDeferredIndices[i] = u32(i);
        // Depths are stored by primitive index, not by sorted position; the sort permutes only the
        // indices.
        sm_aDeferredDepth[i] = PrimDepth(sm_aDeferredPrims[i]);
    }
    DepthSort(sm_aDeferredDepth.Elements(), sm_aDeferredIndices.Elements(), 0, count - 1);
}

void Transformer::DepthSort(const float* depth, u32* index, int lo, int hi)
{
    // Each side moves past entries on the correct side of the pivot, so deeper entries go first:
    // depths 2, 9 and 5 come out in the order 9, 5, 2, drawing back to front.
    const float pivot = depth[index[(lo + hi) / 2]];
    int i = lo;
    int j = hi;
    do
    {
        while (depth[index[i]] > pivot && i < hi)
            ++i;
        while (pivot > depth[index[j]] && j > lo)
            --j;
        if (i <= j)
        {
            const u32 t = index[i];
            index[i] = index[j];
            index[j] = t;
            ++i;
            --j;
        }
    } while (i <= j);
    if (lo < j)
        DepthSort(depth, index, lo, j);
    if (i < hi)
        DepthSort(depth, index, i, hi);
}

void Transformer::AlphaCacheFlushToDepth(float depth, bool keepZWrite, bool all)
{
    // Every primitive covered by the sort has already been drawn.
    if (sm_nDeferredNextFlush >= sm_nDeferredTailBase)
        return;
    if (!keepZWrite)
        SetZWrite(false);
    for (int k = sm_nDeferredNextFlush; k < sm_nDeferredTailBase; ++k)
    {
        const u32 i = sm_aDeferredIndices[k];
        // The first primitive nearer than depth stops the flush, which resumes there next time;
        // with all set, every remaining primitive is drawn. With sorted depths 9, 5, 2 and depth
        // 4, the primitives at 9 and 5 are drawn and the flush resumes at the one at 2.
        if (!all && sm_aDeferredDepth[int(i)] < depth)
        {
            sm_nDeferredNextFlush = k;
            if (!keepZWrite)
                SetZWrite(true);
            return;
        }
        AlphaCacheDraw(sm_aDeferredPrims[int(i)]);
    }
    // Once everything covered is drawn, the whole store is emptied, including primitives added
    // after the sort.
    AlphaCacheClear();
    if (!keepZWrite)
        SetZWrite(true);
}

void Transformer::AlphaCacheDraw(const DeferredPrim& prim)
{
    const int passes = prim.m_nPassCount;
    // The records are split evenly between the passes: with two passes and eight records, n is 4
    // and pass 1's records start at m_nStart + 4.
    const int n = passes > 0 ? (prim.m_nEnd - prim.m_nStart) / passes : 0;
    // Primitives with fewer than three vertices per pass are skipped.
    if (n < 3)
        return;
    // The material state recorded when the primitive was started is restored before its passes are
    // set up.
    sm_CurMaterialState = prim.m_MaterialState;
    RendererSupport::ChangeMaterialState(sm_CurMaterialState, passes, prim.m_nPreCount, prim.m_nPostCount);
    for (int p = 0; p < passes; ++p)
        RendererSupport::SetPassMaterial(p, p == prim.m_nLightMapPass ? LightMapMaterial(prim.m_hLightMapTexture)
                                                                      : sm_aDeferredMats[prim.m_nFirstMat + p]);
    // A fan reaches the passes as a list of triangles sharing its first vertex.
    const bool bStrip = prim.m_nType == RendererSupport::Strip;
    // Triangles and fans both take the list path, as n - 2 triangles.
    const int tris = bStrip ? 1 : n - 2;
    const int verts = bStrip ? n : 3 * tris;
    RendererSupport::SetPrimType(bStrip ? RendererSupport::Strip : RendererSupport::Tri);
    if (!RendererSupport::ReserveVerts(verts))
        return;
    for (int p = 0; p < passes; ++p)
    {
        RendererSupport::RenderPass& pass = RendererSupport::sm_paRenderPass[p];
        // The count grows by tris - 1: by 0 for a strip, by 2 for a five-vertex fan.
        pass.m_nPrimCount += tris - 1;
        if (p == prim.m_nLightMapPass && !prim.m_bLightMapTexture)
        {
            // A light-map pass with no texture takes back tris, ending one below where it started,
            // and copies no vertices.
            pass.m_nPrimCount -= tris;
            continue;
        }
        const int first = prim.m_nStart + p * n;
        if (bStrip)
            CopyRecords(p, first, n, [](int k) { return k; });
        else // triangle t is (0, t + 1, t + 2)
            CopyRecords(p, first, verts, [](int k) { return k % 3 == 0 ? 0 : k / 3 + k % 3; });
    }
}

void Transformer::AlphaCacheClear()
{
    sm_aDeferredPrims.Clear();
    sm_aDeferredVerts.Clear();
    sm_aDeferredMats.Clear();
    sm_aDeferredIndices.Clear();
    sm_aDeferredDepth.Clear();
    // The counters reset with the stores, so the next sort and flush start from empty.
    sm_nDeferredVerts = 0;
    sm_nDeferredTailBase = 0;
    sm_nDeferredNextFlush = 0;
}
