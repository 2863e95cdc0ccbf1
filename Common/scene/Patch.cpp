/*
 * Manages the layers of a patch geometry: each layer's control-point, patch, lighting, texture and
 * tag stores, the chain of finer overlays, and the base layer's list of (layer, patch) entries
 * that layers append to and remove themselves from. It also holds statics shared by all patches:
 * the Bezier basis, the forward-difference step constants, the renderer's vertex buffer and one
 * cached query grid. The grid is forgotten when its layer's records are resized or freed.
 */
#include "Common/scene/Patch.h"

#include <algorithm>
#include <new>

#include "Common/base/LogStream.h"
#include "Common/base/Memory.h"
#include "Common/render/Transformer.h"
#include "Common/scene/TexCoordSet.h"

VEK_DEFINE_CLASS(Patch, SceneGeometry, 4007, "Patch")

namespace
{
// Resizes an engine array from oldCount to newCount entries, keeping the prefix and zeroing the
// new tail. On failure the old array stays and false is returned.
template <class T>
bool ResizeArray(T*& p, u32 oldCount, u32 newCount)
{
    if (newCount == 0)
    {
        S_Mem::Free(p);
        p = nullptr;
        return true;
    }
    T* block = static_cast<T*>(S_Mem::Realloc(p, (unsigned long)newCount * sizeof(T)));
    if (!block)
        return false;
    // When p was null, the realloc returns a fresh block and all of it is cleared. Example: going
    // from 4 to 6 entries keeps 4 and zeroes 2.
    const u32 kept = p ? std::min(oldCount, newCount) : 0;
    if (newCount > kept)
        S_Mem::Clear(block + kept, (unsigned long)(newCount - kept) * sizeof(T));
    p = block;
    return true;
}

template <class T>
void FreeArray(T*& p)
{
    S_Mem::Free(p);
    p = nullptr;
}
}

// The cubic Bezier basis matrix, row by row; SystemInit reloads it.
f32 Patch::Mb[16] = {-1, 3, -3, 1, 3, -6, 3, 0, -3, 3, 0, 0, 1, 0, 0, 0};
f32 Patch::Es[5] = {};
f32 Patch::nurecip = 0.125f;
int Patch::worldsteps = Patch::kMaxSteps;
int Patch::worldstepsReset = Patch::kMaxSteps;
Patch::GridVertex Patch::containData[kMaxSteps * kMaxSteps] = {};
const Patch* Patch::containPatch = nullptr;
// -1 together with a null containPatch means no grid is cached.
int Patch::containPatchID = -1;
int Patch::containBlend = 0;
StoreVert* Patch::verts = nullptr;
int Patch::vertcount = 0;
u32 Patch::indices[kStripTriangles * 6] = {};
int Patch::indexcount = 0;

// A new patch is its own root, that is, a base layer; NewOverlay points each overlay at the base.
// Each construction resets the shared step constants.
Patch::Patch()
    : m_pRoot(this), m_pParent(nullptr), m_pPrimitives(nullptr), m_pBasePositions(nullptr), m_pOverlay(nullptr),
      m_pControlPoints(nullptr), m_pPatches(nullptr), m_pLighting(nullptr), m_pTexCoords(nullptr),
      m_pPatchTags(nullptr), m_nDepth(0), m_nControlPoints(0), m_nPatches(0), m_nPrimitives(0),
      m_nPrimitiveCapacity(0)
{
    SetSteps(kMaxSteps);
}

Patch::~Patch()
{
    // Removed from the loader's pending fixups first, so no fixup runs on this layer after it is
    // gone.
    ForgetPendingFixup(this);
    LeaveList();
    // Only a base layer has a list. Freeing it before DeleteOverlay means each overlay's LeaveList
    // finds no list and returns at once.
    FreeArray(m_pPrimitives);
    SubFree();
    DeleteOverlay();
}

void Patch::DeleteOverlay()
{
    delete m_pOverlay;
    m_pOverlay = nullptr;
}

void Patch::LeaveList()
{
    Patch* root = m_pRoot;
    if (!root || !root->m_pPrimitives)
        return;
    const u16 before = root->m_nPrimitives;
    // Walking from the end means the entry moved into a gap has already been checked. Example:
    // removing A from A, B, A leaves B.
    for (int i = int(root->m_nPrimitives) - 1; i >= 0; --i)
        if (root->m_pPrimitives[i].m_pLayer == this)
            root->m_pPrimitives[i] = root->m_pPrimitives[--root->m_nPrimitives];
    // A layer that held no entry leaves the list where it is: a list being read has entries the
    // archive has yet to bind in place. Shrinking keeps the larger block when a new one is refused.
    if (root->m_nPrimitives == before)
        return;
    // Example: 5 entries left in a capacity of 8 shrink the block to 5; zero entries free it.
    ResizeArray(root->m_pPrimitives, root->m_nPrimitiveCapacity, root->m_nPrimitives);
    root->m_nPrimitiveCapacity = root->m_nPrimitives;
}

void Patch::SubAlloc(int controlPointCount, int patchCount, bool keepStores)
{
    if (controlPointCount != m_nControlPoints)
    {
        const u32 n = u32(controlPointCount);
        // Only the base layer has base positions. If a resize fails, the count stays and the patch
        // records are not touched.
        if ((m_nDepth == 0 && !ResizeArray(m_pBasePositions, m_nControlPoints, n)) ||
            !ResizeArray(m_pControlPoints, m_nControlPoints, n))
            return;
        m_nControlPoints = u16(controlPointCount);
    }
    if (patchCount == m_nPatches)
        return;
    const int old = m_nPatches;
    const int kept = std::min(old, patchCount);
    // Allocated separately and then copied, so a failed allocation leaves the old records in
    // place.
    PatchData* patches = patchCount ? new (std::nothrow) PatchData[patchCount] : nullptr;
    if (patchCount && !patches)
        return;
    std::copy(m_pPatches, m_pPatches + kept, patches);
    delete[] m_pPatches;
    m_pPatches = patches;
    m_nPatches = u16(patchCount);
    // The cached grid refers to this layer's records, which have just moved.
    if (containPatch == this)
        ClearContainCache();
    if (!keepStores)
    {
        // Example: going from 2 to 5 patches resizes the lighting from 96 to 240 words and makes a
        // 20-record texture set with the first 8 records copied.
        ResizeArray(m_pLighting, u32(old) * kLightingWords, u32(patchCount) * kLightingWords);
        auto* set = new TexCoordSet;
        if (set && set->Alloc(4 * patchCount) && old && m_pTexCoords)
            set->Copy(0, m_pTexCoords, 0, 4 * kept);
        delete m_pTexCoords;
        m_pTexCoords = set;
    }
    ResizeArray(m_pPatchTags, u32(old), u32(patchCount));
    // New records are zero and their tags all ones; existing tags are kept.
    for (int p = old; p < patchCount; ++p)
    {
        // Patch records are plain data: a new one is all zeros.
        std::memset(static_cast<void*>(&m_pPatches[p]), 0, sizeof(PatchData));
        if (m_pPatchTags)
            m_pPatchTags[p] = 0xFFFFFFFF;
    }
}

void Patch::SubFree()
{
    if (containPatch == this)
        ClearContainCache();
    delete[] m_pPatches;
    m_pPatches = nullptr;
    delete m_pTexCoords;
    m_pTexCoords = nullptr;
    FreeArray(m_pPatchTags);
    FreeArray(m_pLighting);
    FreeArray(m_pControlPoints);
    FreeArray(m_pBasePositions);
    m_nControlPoints = 0;
    m_nPatches = 0;
}

void Patch::NewOverlay()
{
    if (m_pOverlay)
        return;
    Patch* overlay = new Patch;
    if (!overlay)
        return;
    overlay->m_nDepth = u16(m_nDepth + 1);
    overlay->m_pParent = this;
    overlay->m_pRoot = m_pRoot;
    m_pOverlay = overlay;
}

int Patch::CountPatches() const
{
    int count = 0;
    for (const Patch* layer = this; layer; layer = layer->m_pOverlay)
        count += layer->m_nPatches;
    return count;
}

void Patch::GrowList(int more)
{
    Patch* root = m_pRoot;
    // The capacity is a u16, so it stops at 0xFFFF. A refused block leaves the capacity unchanged.
    const u32 capacity = std::min<u32>(u32(root->m_nPrimitiveCapacity) + u32(more), 0xFFFF);
    if (ResizeArray(root->m_pPrimitives, root->m_nPrimitiveCapacity, capacity))
        root->m_nPrimitiveCapacity = u16(capacity);
}

void Patch::AppendVisible()
{
    GrowList(m_nPatches);
    Patch* root = m_pRoot;
    // Stops when the list is full, which happens when GrowList was clamped or refused.
    for (int i = 0; i < m_nPatches && root->m_nPrimitives < root->m_nPrimitiveCapacity; ++i)
        if (!(m_pPatches[i].m_dwFlags & PATCH_HIDDEN))
            root->m_pPrimitives[root->m_nPrimitives++] = {this, u32(i)};
}

void Patch::FeatureRebuildList()
{
    for (Patch* layer = this; layer; layer = layer->m_pOverlay)
        layer->AppendVisible();
}

// ---- Drawing: the surface draws nothing on this platform ----

void Patch::RenderPrimitive(ScenePrimitive& primitive)
{
    RenderPrimitiveClipped(primitive, 0);
}

void Patch::RenderPrimitiveClipped(ScenePrimitive& primitive, u32 clipMask)
{
    // The run is cut at the list's end. Example: first 10 and count 5 with 12 entries draws
    // entries 10 and 11.
    const u32 end = std::min<u32>(u32(primitive.m_nFirst) + primitive.m_nCount, m_nPrimitives);
    for (u32 i = primitive.m_nFirst; i < end; ++i)
    {
        const PatchRef& entry = m_pPrimitives[i];
        entry.m_pLayer->RenderPatch(&entry.m_pLayer->m_pPatches[entry.m_nPatch], int(entry.m_nPatch), clipMask);
    }
}

void Patch::LightingSetup(const Matrix3* model)
{
    Transformer::SetModelPos(model, true, true, true);
}

// ---- Lighting ----

void Patch::GetLighting(SceneGeometryLighting& set)
{
    set.m_pColors = m_pLighting;
}

void Patch::SetLighting(SceneGeometryLighting& set)
{
    // The set's word pointer becomes this layer's store, without a copy.
    m_pLighting = PatchLighting::Words(set);
}

void Patch::AllocLighting(SceneGeometryLighting& set)
{
    // Example: a base of 3 patches and an overlay of 2 give 240 words, with the base's 144 first.
    const u32 patches = u32(CountPatches());
    auto* words = static_cast<u32*>(S_Mem::Alloc((unsigned long)patches * kLightingWords * sizeof(u32), true));
    // On failure the set is left empty. With no patches, the set takes whatever the allocation
    // returned, with a count of 0.
    if (patches && !words)
    {
        PatchLighting::Set(set, nullptr, 0);
        return;
    }
    // Each layer holds the words of its own patches only.
    u32* out = words;
    for (const Patch* layer = this; layer; layer = layer->m_pOverlay)
    {
        const unsigned long n = (unsigned long)layer->m_nPatches * kLightingWords;
        // Layers read without lighting (old editor levels, or no words stored) light as black.
        if (layer->m_pLighting)
            S_Mem::Copy(out, layer->m_pLighting, n * sizeof(u32));
        else
            S_Mem::Clear(out, n * sizeof(u32));
        out += n;
    }
    PatchLighting::Set(set, words, patches);
}

void Patch::FreeLighting(SceneGeometryLighting& set, Handle<Scene>)
{
    // The set's patch count is left as it was.
    S_Mem::Free(PatchLighting::Words(set));
    set.m_pColors = nullptr;
}

// ---- Module statics ----

void Patch::SystemInit()
{
    static constexpr f32 kBezier[16] = {-1, 3, -3, 1, 3, -6, 3, 0, -3, 3, 0, 0, 1, 0, 0, 0};
    std::copy(kBezier, kBezier + 16, Mb);
    // The buffer is made only once; a failed nothrow allocation leaves it null.
    if (!verts)
        verts = new (std::nothrow) StoreVert[maxverts];
    vertcount = 0;
    ClearContainCache();
}

void Patch::SystemTerminate()
{
    delete[] verts;
    verts = nullptr;
    vertcount = 0;
    ClearContainCache();
}

void Patch::SetSteps(int steps)
{
    // Steps are clamped to at least 2, so d is at most 1. Es holds d cubed, d squared, d, 6 d
    // cubed and 2 d squared, the forward-difference terms of a cubic. Example: 9 steps give d =
    // 0.125.
    const f32 d = 1.0f / (std::max(f32(steps), 2.0f) - 1.0f);
    nurecip = d;
    Es[0] = d * d * d;
    Es[1] = d * d;
    Es[2] = d;
    Es[3] = 6.0f * d * d * d;
    Es[4] = 2.0f * d * d;
}

void Patch::ClearContainCache()
{
    containPatch = nullptr;
    containPatchID = -1;
    containBlend = 0;
}
