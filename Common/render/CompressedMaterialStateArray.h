#pragma once
// Many material states in two flat lists: three u16 entries per state (flags, index of its
// first material in the table, material count) and one table of the materials of all states,
// state after state. Sorted scene geometry keeps its per-branch states this way in levels and
// expands one state at a time when it draws or answers queries.

#include "Common/base/Types.h"

class Archive;
class MaterialState;
class ResourceHandle;

class CompressedMaterialStateArray
{
public:
    static constexpr int kEntriesPerState = 3;

    // Empty: the form that is read into.
    CompressedMaterialStateArray();
    // The count states from states on. More states or materials than the 16-bit counts hold
    // are reported and give an empty array.
    CompressedMaterialStateArray(const MaterialState* states, int count);
    ~CompressedMaterialStateArray();
    CompressedMaterialStateArray(const CompressedMaterialStateArray&) = delete;
    CompressedMaterialStateArray& operator=(const CompressedMaterialStateArray&) = delete;

    // u16 material count, the materials as names in the material tree (level version 24: u32
    // words, read as empty materials), u16 entry count, the entries. Reading replaces what the
    // array held; entries that do not describe states of at most four materials inside the
    // table are reported, fail the archive and leave the array empty.
    void Serialize(Archive& ar);

    // Writes state index into state: its flags, count and materials; slots past the count keep
    // what they held. An index past the last state is reported and changes nothing.
    void Get(unsigned short index, MaterialState& state) const;

    int StateCount() const { return m_nEntryCount / kEntriesPerState; }

    u16* m_paEntries;
    ResourceHandle* m_paMaterials;
    u16 m_nEntryCount;
    u16 m_nMaterialCount;

private:
    bool Allocate(int materials, int entries);
    void Free();
    void Read(Archive& ar);
    bool EntriesValid() const;
};
