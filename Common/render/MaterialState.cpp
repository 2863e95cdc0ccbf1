/*
 * Reads and writes a MaterialState in a fixed order: the count, each stored material, then the
 * flags. Materials are either names in the material tree or indices into a caller's table, and
 * with a table no flags are stored.
 */
#include "Common/render/MaterialState.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"

namespace
{
// The version from which stored states carry their own count and a 16-bit flag word.
constexpr u16 kCountedVersion = 24;
// The version from which the old form stores flags at all.
constexpr u16 kOldFlagsVersion = 16;
constexpr u32 kNoIndex = 0xFFFFFFFF;
}

void MaterialState::SetMaterial(int slot, const ResourceHandle& handle)
{
    if (!(m_ahMat[slot] == handle))
        m_ahMat[slot] = handle;
}

void MaterialState::Serialize(Archive& ar, bool force, ResourceHandle* table, int tableSize)
{
    // The one-material old form is used only unforced below version 24. Writing it fails the
    // assertion and stores nothing.
    const bool bOldForm = !force && ar.Version() < kCountedVersion;
    if (bOldForm && !VEK_ASSERT(ar.IsLoading()))
        return;
    const int nStored = SerializeCount(ar, bOldForm);
    // The loop runs over the stored count, so entries past four are read into hDropped and
    // discarded. It stops once the archive fails.
    for (int i = 0; i < nStored && !ar.IsFailed(); ++i)
    {
        ResourceHandle hDropped;
        SerializeMaterial(ar, i < kMaxMaterials ? m_ahMat[i] : hDropped, table, tableSize);
    }
    if (!table)
        SerializeFlags(ar, bOldForm);
}

int MaterialState::SerializeCount(Archive& ar, bool bOldForm)
{
    if (bOldForm)
    {
        m_nMatCount = 1;
        return 1;
    }
    // A stored 6 is reported: four materials are kept, and 6 is returned so every entry is still
    // read.
    u16 wStored = m_nMatCount < kMaxMaterials ? m_nMatCount : u16(kMaxMaterials);
    ar.Serialize(wStored);
    if (wStored > kMaxMaterials)
        ErrorDialog("MaterialState with more than four materials", __FILE__, __LINE__);
    m_nMatCount = wStored < kMaxMaterials ? wStored : u16(kMaxMaterials);
    return wStored;
}

void MaterialState::SerializeMaterial(Archive& ar, ResourceHandle& slot, ResourceHandle* table, int tableSize)
{
    if (!table)
    {
        slot.SerializeInClassTree(ar, CLASS_MATERIAL);
        return;
    }
    u32 dwIndex = kNoIndex;
    if (ar.IsWriting())
    {
        // The first matching table entry is written, or 0xFFFFFFFF when none matches.
        for (int i = 0; i < tableSize && dwIndex == kNoIndex; ++i)
            if (table[i] == slot)
                dwIndex = u32(i);
        ar.Serialize(dwIndex);
        return;
    }
    ar.Serialize(dwIndex);
    // An empty table or an out-of-range index, 0xFFFFFFFF included, gives an empty slot.
    slot = tableSize > 0 && dwIndex < u32(tableSize) ? table[dwIndex] : ResourceHandle();
}

void MaterialState::SerializeFlags(Archive& ar, bool bOldForm)
{
    if (!bOldForm)
    {
        ar.Serialize(m_dwFlags);
        return;
    }
    // Before 16 the flags are zeroed. From 16 the low 16 bits are added to the existing flags
    // without clearing them.
    if (ar.Version() < kOldFlagsVersion)
    {
        m_dwFlags = 0;
        return;
    }
    u32 dwFlags = 0;
    ar.Serialize(dwFlags);
    SetFlags(u16(dwFlags));
}
