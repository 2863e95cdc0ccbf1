/*
 * Holds a list of material states compactly: each state becomes kEntriesPerState u16 entries (its
 * flags, the index of its first material and its material count) over one shared array of material
 * handles. The constructor builds both arrays from MaterialStates, Serialize writes or reads them,
 * and Get expands one state back. Allocate and Free pair the raw allocations with construction and
 * destruction of the handles. Read validates the loaded entries and leaves the array empty on any
 * failure.
 */
#include "Common/render/CompressedMaterialStateArray.h"

#include <new>

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/render/MaterialState.h"

namespace
{
// The level version whose arrays store u32 words in place of the materials.
constexpr u16 kWordMaterialsVersion = 24;
// Counts and first indices are stored in u16 fields, so neither may pass this.
constexpr int kMaxCount = 0xFFFF;
}

CompressedMaterialStateArray::CompressedMaterialStateArray()
    : m_paEntries(nullptr), m_paMaterials(nullptr), m_nEntryCount(0), m_nMaterialCount(0)
{
}

CompressedMaterialStateArray::CompressedMaterialStateArray(const MaterialState* states, int count)
    : CompressedMaterialStateArray()
{
    int materials = 0;
    for (int i = 0; i < count; ++i)
        materials += states[i].m_nMatCount;
    // Too many states or materials leaves the array empty after the error dialog.
    if (count < 0 || count * kEntriesPerState > kMaxCount || materials > kMaxCount)
    {
        ErrorDialog("Too many states for CompressedMaterialStateArray", __FILE__, __LINE__);
        return;
    }
    if (!Allocate(materials, count * kEntriesPerState))
        return;
    // Two states with 2 and 3 materials give the entries flags0, 0, 2, flags1, 2, 3 over 5
    // materials.
    int k = 0;
    for (int i = 0; i < count; ++i)
    {
        const MaterialState& state = states[i];
        u16* entry = m_paEntries + kEntriesPerState * i;
        entry[0] = state.m_dwFlags;
        entry[1] = u16(k);
        entry[2] = state.m_nMatCount;
        for (int j = 0; j < state.m_nMatCount; ++j)
            m_paMaterials[k++] = state.GetMaterial(j);
    }
}

CompressedMaterialStateArray::~CompressedMaterialStateArray()
{
    Free();
}

// On failure both blocks are released and false is returned with the counts untouched; on success
// each handle is constructed in the raw memory, and Free later destroys it.
bool CompressedMaterialStateArray::Allocate(int materials, int entries)
{
    if (entries > 0)
        m_paEntries = static_cast<u16*>(S_Mem::Alloc((unsigned long)entries * sizeof(u16), true));
    if (materials > 0)
        m_paMaterials = static_cast<ResourceHandle*>(S_Mem::Alloc((unsigned long)materials * sizeof(ResourceHandle), false));
    if ((!m_paEntries && entries > 0) || (!m_paMaterials && materials > 0))
    {
        S_Mem::Free(m_paEntries);
        S_Mem::Free(m_paMaterials);
        m_paEntries = nullptr;
        m_paMaterials = nullptr;
        return false;
    }
    for (int i = 0; i < materials; ++i)
        ::new (static_cast<void*>(m_paMaterials + i)) ResourceHandle;
    m_nEntryCount = u16(entries);
    m_nMaterialCount = u16(materials);
    return true;
}

// Handles are destroyed before their memory is freed; the array ends empty with both counts zero.
void CompressedMaterialStateArray::Free()
{
    S_Mem::Free(m_paEntries);
    m_paEntries = nullptr;
    if (m_paMaterials)
    {
        for (int i = 0; i < m_nMaterialCount; ++i)
            m_paMaterials[i].~ResourceHandle();
        S_Mem::Free(m_paMaterials);
        m_paMaterials = nullptr;
    }
    m_nEntryCount = 0;
    m_nMaterialCount = 0;
}

void CompressedMaterialStateArray::Serialize(Archive& ar)
{
    if (ar.IsLoading())
    {
        Read(ar);
        return;
    }
    // Materials are written first, then entries, which is the order Read expects.
    ar.Serialize(m_nMaterialCount);
    for (int i = 0; i < m_nMaterialCount; ++i)
        m_paMaterials[i].SerializeInClassTree(ar, CLASS_MATERIAL);
    ar.Serialize(m_nEntryCount);
    ar.Serialize(m_paEntries, sizeof(u16), m_nEntryCount);
}

void CompressedMaterialStateArray::Read(Archive& ar)
{
    Free();
    u16 materials = 0;
    ar.Serialize(materials);
    // Arrays of this version hold a u32 word per material, which is read and dropped, leaving that
    // handle default-constructed.
    const bool bWords = ar.Version() == kWordMaterialsVersion;
    if (!ar.CheckCount(materials, 4) || !Allocate(materials, 0))
        return;
    for (int i = 0; i < materials && !ar.IsFailed(); ++i)
    {
        u32 dwOldWord = 0;
        if (bWords)
            ar.Serialize(dwOldWord);
        else
            m_paMaterials[i].SerializeInClassTree(ar, CLASS_MATERIAL);
    }
    u16 entries = 0;
    ar.Serialize(entries);
    // Zero entries leaves m_paEntries null with a count of zero.
    if (entries > 0 && ar.CheckCount(entries, sizeof(u16)))
    {
        m_paEntries = static_cast<u16*>(S_Mem::Alloc((unsigned long)entries * sizeof(u16), true));
        if (!m_paEntries)
            ar.Fail();
        else
        {
            m_nEntryCount = entries;
            ar.Serialize(m_paEntries, sizeof(u16), entries);
        }
    }
    // Loaded entries are checked against the loaded materials before use, and any failure frees
    // everything.
    if (!ar.IsFailed() && !EntriesValid())
    {
        ErrorDialog("Corrupt entries in CompressedMaterialStateArray::Serialize()", __FILE__, __LINE__);
        ar.Fail();
    }
    if (ar.IsFailed())
        Free();
}

// With 5 materials, an entry starting at 3 with count 3 reaches 6 and fails; flags are not
// checked.
bool CompressedMaterialStateArray::EntriesValid() const
{
    if (m_nEntryCount % kEntriesPerState != 0)
        return false;
    for (int e = 0; e < m_nEntryCount; e += kEntriesPerState)
    {
        const int first = m_paEntries[e + 1];
        const int count = m_paEntries[e + 2];
        if (count > MaterialState::kMaxMaterials || first + count > m_nMaterialCount)
            return false;
    }
    return true;
}

void CompressedMaterialStateArray::Get(unsigned short index, MaterialState& state) const
{
    // An index past the end is reported and leaves state unchanged.
    if (index >= StateCount())
    {
        ErrorDialog("State index past the end in CompressedMaterialStateArray::Get()", __FILE__, __LINE__);
        return;
    }
    const u16* entry = m_paEntries + kEntriesPerState * index;
    state.m_dwFlags = entry[0];
    state.m_nMatCount = entry[2];
    for (int j = 0; j < entry[2]; ++j)
        state.SetMaterial(j, m_paMaterials[entry[1] + j]);
}
