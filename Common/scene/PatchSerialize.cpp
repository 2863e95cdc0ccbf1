// The level record of a patch geometry: the entry, one record per layer with its patches, the
// primitive and instance lighting records, every version gate; and the fixup that places the
// control points once the archive has bound every reference. Everything a reference, count or
// index could make the queries reach is checked before the surface is placed.
#include <algorithm>

#include "Common/base/Array.h"
#include "Common/render/MaterialState.h"
#include "Common/resource/Resource.h"
#include "Common/scene/GeometryRecordSupport.h"
#include "Common/scene/Patch.h"
#include "Common/scene/TexCoordSet.h"

namespace
{
// Level versions that change the record.
constexpr u16 kLightingGameVersion = 12;   // game format: layer lighting words from it (else per patch)
constexpr u16 kLightingEditorVersion = 28; // editor format: layer lighting words from it
constexpr u16 kFirstAssertVersion = 9;     // 9 to 11: neither lighting block nor patch words
constexpr u16 kListVersion = 18;           // the stored primitive list from it (else rebuilt)
constexpr u16 kTexCoordVersion = 24;       // texture-coordinate sets from it (else corner (u, v))
constexpr u16 kGameWordsGapEnd = 25;       // game format 24 and 25: no patch words
constexpr u16 kTagVersion = 27;            // patch tags from it
constexpr u16 kOldInstanceListEnd = 98;    // instance lighting 27 to 98: an old list follows

constexpr int kMaxDepth = 32;             // layers a chain may hold
constexpr u32 kMinPatchBytes = 4 + 16 * 6 + 4 * 7 + 8;
constexpr u32 kOldTexCoordPatches = 0x4000; // corner records 4p + c must fit in 16 bits

// A bad reference found after binding: reported, the caller fails the archive.
bool Report(const char* text)
{
    ErrorDialog(text, __FILE__, __LINE__);
    return false;
}

bool IsGameFormat(const Archive& ar)
{
    return ar.m_Flags.TestFlags(Archive::GameFormat) != 0;
}

void* BindLayer(void* target)
{
    auto* common = static_cast<BaseCommon*>(target);
    return common->IsA(CLASSOF(Patch)) ? static_cast<Patch*>(common) : nullptr;
}

void SerializeLayerRef(Archive& ar, Patch*& layer)
{
    if (ar.IsWriting())
        ar.WriteReference(layer ? static_cast<const BaseCommon*>(layer) : nullptr);
    else
        ar.ReadReference(&layer, &BindLayer);
}

// Reads and drops count u32 words.
void SkipWords(Archive& ar, u32 count)
{
    u32 word = 0;
    for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
        ar.Serialize(word);
}

// A layer whose references the archive binds when its chunk ends: the fixup runs then, unless
// the layer is gone by that time.
struct PendingFixup
{
    Patch* m_pLayer;
    Archive* m_pArchive;
};
ReAllocArray<PendingFixup> s_aPending;

int FindPending(const Patch* layer)
{
    for (int i = 0; i < s_aPending.Count(); ++i)
        if (s_aPending[i].m_pLayer == layer)
            return i;
    return -1;
}
}

void Patch::ForgetPendingFixup(const Patch* layer)
{
    const int i = FindPending(layer);
    if (i < 0)
        return;
    s_aPending[i] = s_aPending[s_aPending.Count() - 1];
    s_aPending.Resize(s_aPending.Count() - 1);
}

void Patch::Serialize(Archive& ar)
{
    const bool game = IsGameFormat(ar);
    const u16 v = ar.Version();
    if (ar.IsLoading())
    {
        // A layer read again answers to the archive reading it now.
        const int known = FindPending(this);
        PendingFixup* pending = known >= 0 ? &s_aPending[known] : s_aPending.Append();
        if (pending)
            *pending = {this, &ar};
        ar.RegisterReferenceCallback(&SerializeCallback, this);
    }
    // The old material list: read and dropped; an editor-format writer stores it empty.
    u32 materials = 0;
    if (!game || v < kTexCoordVersion)
    {
        ar.Serialize(materials);
        if (ar.IsLoading() && !ar.CheckCount(materials, sizeof(u32)))
            return;
        for (u32 i = 0; ar.IsLoading() && i < materials && !ar.IsFailed(); ++i)
            ResourceHandle().SerializeInClassTree(ar, CLASS_MATERIAL);
    }
    if (ar.IsFailed())
        return;
    SerializeLevel(ar, nullptr, int(materials));
    if (ar.IsLoading() && !ar.IsFailed() && v < kListVersion)
        RebuildList();
}

void Patch::RebuildList()
{
    m_nPrimitives = 0;
    FeatureRebuildList();
}

void Patch::SerializeLevel(Archive& ar, ResourceHandle* materials, int materialCount)
{
    ar.RegisterReferenced(static_cast<BaseCommon*>(this));
    u16 depth = m_nDepth, controlPoints = m_nControlPoints, patches = m_nPatches;
    ar.Serialize(depth);
    ar.Serialize(controlPoints);
    ar.Serialize(patches);
    if (ar.IsLoading())
    {
        if (ar.IsFailed())
            return;
        if (depth != (m_pParent ? m_pParent->m_nDepth + 1 : 0) || depth >= kMaxDepth)
        {
            RefuseRecord(ar, "Patch layer at the wrong depth in geometry");
            return;
        }
        if (!ar.CheckCount(controlPoints, depth == 0 ? 24 : 12) || !ar.CheckCount(patches, kMinPatchBytes))
            return;
        if (ar.Version() < kTexCoordVersion && patches > kOldTexCoordPatches)
        {
            RefuseRecord(ar, "Too many patches for their texture records in geometry");
            return;
        }
        DeleteOverlay();
        LeaveList();
        SubFree();
        SubAlloc(controlPoints, patches, true);
        if (m_nControlPoints != controlPoints || m_nPatches != patches)
        {
            RefuseRecord(ar, "Out of memory for patch geometry");
            return;
        }
    }
    if (m_nDepth == 0)
        ar.Serialize(m_pBasePositions, sizeof(f32), 3u * m_nControlPoints);
    bool bInReach = m_nDepth != 0 || CheckCoordinates(ar, reinterpret_cast<const f32*>(m_pBasePositions), 3u * m_nControlPoints);
    for (int c = 0; c < m_nControlPoints; ++c)
    {
        m_pControlPoints[c].m_vOffset.Serialize(ar);
        bInReach = bInReach && CheckCoordinates(ar, &m_pControlPoints[c].m_vOffset.x, 3);
    }
    if (!bInReach || !SerializeLayerLighting(ar) || !SerializeTexCoords(ar))
        return;
    if (ar.Version() >= kTagVersion)
    {
        // The stored count is not used: the tags follow the patch count.
        u16 tags = m_nPatches;
        ar.Serialize(tags);
        if (ar.IsLoading() && m_nPatches && !m_pPatchTags)
        {
            RefuseRecord(ar, "Out of memory for patch geometry");
            return;
        }
        ar.Serialize(m_pPatchTags, sizeof(u32), m_nPatches);
    }
    for (int p = 0; p < m_nPatches; ++p)
        if (!SerializePatchRecord(ar, p))
            return;
    if (!SerializeList(ar))
        return;

    u8 hasOverlay = m_pOverlay ? 1 : 0;
    ar.Serialize(hasOverlay);
    if (ar.IsLoading() && hasOverlay && !ar.IsFailed())
    {
        NewOverlay();
        if (!m_pOverlay)
        {
            RefuseRecord(ar, "Out of memory for patch geometry");
            return;
        }
    }
    if (hasOverlay && m_pOverlay)
        m_pOverlay->SerializeLevel(ar, materials, materialCount);
}

// The layer's lighting word count and words (from 12 in game format, from 28 in editor
// format); game-format records before 12 carry the words in each patch, for which a store of
// 48 words a patch is made here.
bool Patch::SerializeLayerLighting(Archive& ar)
{
    const u16 v = ar.Version();
    const bool game = IsGameFormat(ar);
    if (ar.IsLoading() && v >= kFirstAssertVersion && v < kLightingGameVersion)
        AssertDialog("0", "patch", 657);
    if (game && v < kLightingGameVersion)
    {
        m_pLighting = NewGeometryArray<u32>(u32(m_nPatches) * kLightingWords);
        return !m_nPatches || m_pLighting || RefuseRecord(ar, "Out of memory for patch geometry");
    }
    if (v < kLightingEditorVersion && !(game && v >= kLightingGameVersion))
        return true;
    u32 words = m_pLighting ? u32(m_nPatches) * kLightingWords : 0;
    ar.Serialize(words);
    if (ar.IsLoading())
    {
        if (!ar.CheckCount(words, sizeof(u32)))
            return false;
        if (words && words < u32(m_nPatches) * kLightingWords)
            return RefuseRecord(ar, "Patch lighting shorter than its patches in geometry");
        m_pLighting = NewGeometryArray<u32>(words);
        if (words && !m_pLighting)
            return RefuseRecord(ar, "Out of memory for patch geometry");
    }
    ar.Serialize(m_pLighting, sizeof(u32), words);
    return !ar.IsFailed();
}

// The layer's texture-coordinate set from 24; before it a flat one-layer set of four records a
// patch, filled by the patch records' corner (u, v).
bool Patch::SerializeTexCoords(Archive& ar)
{
    if (ar.IsLoading())
    {
        m_pTexCoords = new TexCoordSet;
        if (!m_pTexCoords)
            return RefuseRecord(ar, "Out of memory for patch geometry");
        if (ar.Version() < kTexCoordVersion)
            return m_pTexCoords->Alloc(4 * m_nPatches) || RefuseRecord(ar, "Out of memory for patch geometry");
        m_pTexCoords->Serialize(ar);
        return !ar.IsFailed();
    }
    if (m_pTexCoords)
        m_pTexCoords->Serialize(ar);
    else
        TexCoordSet().Serialize(ar);
    return !ar.IsFailed();
}

bool Patch::SerializePatchRecord(Archive& ar, int p)
{
    const u16 v = ar.Version();
    const bool game = IsGameFormat(ar);
    PatchData& d = m_pPatches[p];
    ar.Serialize(d.m_dwFlags);
    for (int k = 0; k < 16; ++k)
    {
        SerializeLayerRef(ar, d.m_apControlLayer[k]);
        ar.Serialize(d.m_anControlIndex[k]);
    }
    if (v < kTexCoordVersion)
    {
        if (game)
            SkipWords(ar, 1);
        for (int c = 0; c < 4; ++c)
        {
            d.m_anTexCoord[c] = u16(4 * p + c);
            f32* record = m_pTexCoords->Record(4 * p + c);
            ar.Serialize(record, sizeof(f32), 2);
        }
    }
    else
        ar.Serialize(d.m_anTexCoord, sizeof(u16), 4);
    const bool noWords = (v >= kFirstAssertVersion && v < kLightingGameVersion) ||
                         (game && v >= kTexCoordVersion && v <= kGameWordsGapEnd);
    if (!noWords)
        ar.Serialize(d.m_adwWords, sizeof(u32), 4);
    for (int e = 0; e < 4; ++e)
    {
        SerializeLayerRef(ar, d.m_apNeighbour[e]);
        ar.Serialize(d.m_anNeighbourPatch[e]);
        ar.Serialize(d.m_anNeighbourEdge[e]);
        if (ar.IsLoading() && d.m_anNeighbourEdge[e] > 3)
            return RefuseRecord(ar, "Patch neighbour edge out of range in geometry");
    }
    SerializeLayerRef(ar, d.m_pParentLayer);
    ar.Serialize(d.m_nParentPatch);
    if (game && v < kLightingGameVersion)
        ar.Serialize(m_pLighting + p * kLightingWords, sizeof(u32), kLightingWords);
    return !ar.IsFailed();
}

// The old primitive list before 18 (read and dropped); the base layer's primitive list from 18.
bool Patch::SerializeList(Archive& ar)
{
    if (ar.Version() < kListVersion)
    {
        u16 count = 0;
        ar.Serialize(count);
        if (!ar.CheckCount(count, 8))
            return false;
        SkipWords(ar, 2u * count);
        m_nPrimitives = 0;
        return !ar.IsFailed();
    }
    if (m_nDepth != 0)
        return true;
    ar.Serialize(m_nPrimitiveCapacity);
    ar.Serialize(m_nPrimitives);
    if (ar.IsLoading())
    {
        if (ar.IsFailed())
            return false;
        if (m_nPrimitives > m_nPrimitiveCapacity)
        {
            m_nPrimitives = m_nPrimitiveCapacity = 0;
            return RefuseRecord(ar, "Patch list longer than its capacity in geometry");
        }
        if (!ar.CheckCount(m_nPrimitives, 8))
            return false;
        S_Mem::Free(m_pPrimitives);
        m_pPrimitives = NewGeometryArray<PatchRef>(m_nPrimitiveCapacity);
        if (m_nPrimitiveCapacity && !m_pPrimitives)
        {
            m_nPrimitives = m_nPrimitiveCapacity = 0;
            return RefuseRecord(ar, "Out of memory for patch geometry");
        }
    }
    for (int i = 0; i < m_nPrimitives; ++i)
    {
        SerializeLayerRef(ar, m_pPrimitives[i].m_pLayer);
        ar.Serialize(m_pPrimitives[i].m_nPatch);
    }
    return !ar.IsFailed();
}

void Patch::SerializeCallback(void* layer)
{
    auto* patch = static_cast<Patch*>(layer);
    const int i = FindPending(patch);
    if (i < 0)
        return; // destroyed before its chunk ended
    Archive* ar = s_aPending[i].m_pArchive;
    ForgetPendingFixup(patch);
    if (ar->IsFailed())
        return;
    if (!patch->ChainValid())
    {
        ar->Fail();
        return;
    }
    patch->PostSerializeFixup();
}

void Patch::PostSerializeFixup()
{
    if (m_nDepth != 0)
        return;
    Stamp(true);
    InitCullData();
}

// ---- Checks of the bound references ----

bool Patch::OwnsLayer(const Patch* layer) const
{
    for (const Patch* l = m_pRoot; l; l = l->m_pOverlay)
        if (l == layer)
            return true;
    return false;
}

// Every reference of every layer names a layer of this chain and a patch or control point
// inside it; the primitive list names patches only.
bool Patch::ChainValid() const
{
    for (const Patch* layer = this; layer; layer = layer->m_pOverlay)
        if (!layer->LayerValid())
            return false;
    for (int i = 0; i < m_nPrimitives; ++i)
    {
        const PatchRef& entry = m_pPrimitives[i];
        if (!OwnsLayer(entry.m_pLayer) || entry.m_nPatch >= entry.m_pLayer->m_nPatches)
            return Report("Patch list entry outside its layer in geometry");
    }
    return true;
}

bool Patch::LayerValid() const
{
    for (int p = 0; p < m_nPatches; ++p)
    {
        const PatchData& d = m_pPatches[p];
        for (int k = 0; k < 16; ++k)
        {
            // Base points take the base positions of the base layer; overlay points may be shared
            // with coarser layers, which are placed first.
            const Patch* owner = d.m_apControlLayer[k];
            if (!OwnsLayer(owner) || d.m_anControlIndex[k] >= owner->m_nControlPoints || owner->m_nDepth > m_nDepth)
                return Report("Patch control point outside its layer in geometry");
        }
        for (int e = 0; e < 4; ++e)
        {
            const Patch* n = d.m_apNeighbour[e];
            if (n && (!OwnsLayer(n) || d.m_anNeighbourPatch[e] >= n->m_nPatches))
                return Report("Patch neighbour outside its layer in geometry");
        }
        const Patch* parent = d.m_pParentLayer;
        if (m_nDepth != 0 &&
            (!OwnsLayer(parent) || parent->m_nDepth >= m_nDepth || d.m_nParentPatch >= parent->m_nPatches))
            return Report("Patch parent outside its layer in geometry");
    }
    return true;
}

void Patch::SerializePrimitive(Archive& ar, ScenePrimitive& primitive)
{
    ar.Serialize(primitive.m_nFirst);
    ar.Serialize(primitive.m_nCount);
    if (ar.IsLoading() && !ar.IsFailed() && u32(primitive.m_nFirst) + primitive.m_nCount > m_nPrimitives)
    {
        primitive = ScenePrimitive();
        RefuseRecord(ar, "Geometry primitive beyond its patch list");
    }
}

void Patch::SerializeLighting(Archive& ar, SceneGeometryLighting& set)
{
    const u16 v = ar.Version();
    if (v < kLightingGameVersion)
        return;
    u32* words = PatchLighting::Words(set);
    u32 count = words ? PatchLighting::Patches(set) * kLightingWords : 0;
    ar.Serialize(count);
    if (ar.IsLoading())
    {
        if (!ar.CheckCount(count, sizeof(u32)))
            return;
        words = NewGeometryArray<u32>(count);
        if (count && !words)
        {
            RefuseRecord(ar, "Out of memory for patch lighting");
            return;
        }
        PatchLighting::Set(set, words, count / kLightingWords);
    }
    ar.Serialize(words, sizeof(u32), count);
    if (v >= kTagVersion && v <= kOldInstanceListEnd)
    {
        u32 old = 0;
        ar.Serialize(old);
        if (ar.IsLoading() && ar.CheckCount(old, sizeof(u32)))
            SkipWords(ar, old);
    }
}
