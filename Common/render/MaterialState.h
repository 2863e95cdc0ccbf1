#pragma once
// A surface's render state: 16 flag bits and up to four materials, one per material layer. The
// state is what geometry enables before it draws a face list; levels, models and water boxes
// store it.

#include "Common/base/Flags.h"
#include "Common/resource/Resource.h"

class Archive;

// The class ID of the material resource; its tree holds every material by name.
constexpr u32 CLASS_MATERIAL = 8003;

class MaterialState : public Flags16
{
public:
    static constexpr int kMaxMaterials = 4;

    // Flag bits.
    enum : u16
    {
        AlphaSorted = 0x1,  // faces go to the deferred, depth-sorted alpha cache
        ObjectAlpha = 0x10, // the object's alpha scales the vertex alpha
    };

    MaterialState() : Flags16(0), m_nMatCount(0) {}

    // A counted copy of the material of slot (0 to 3; not tested).
    ResourceHandle GetMaterial(int slot) const { return m_ahMat[slot]; }
    // Puts handle's material into slot; nothing changes when the slot already holds it.
    void SetMaterial(int slot, const ResourceHandle& handle);

    // Reads or writes the state. Stored forms, v being the chunk's version:
    // - without force and v < 24 (reading only): one material name, then no flags before v 16
    //   and from 16 to 23 a u32 whose low 16 bits are added to the flags;
    // - otherwise a u16 count, then the materials and, without a table, the u16 flags.
    // Materials are stored as names in the material tree or, with a table, as u32 indices into
    // it (-1 for none; an index outside the table reads as an empty slot).
    // A stored count above four is reported: the first four materials are kept and the rest are
    // read and dropped. Writing stores at most four.
    void Serialize(Archive& ar, bool force, ResourceHandle* table, int tableSize);

    u16 m_nMatCount;
    ResourceHandle m_ahMat[kMaxMaterials];

private:
    // The count stored (the state keeps at most four of them).
    int SerializeCount(Archive& ar, bool bOldForm);
    void SerializeMaterial(Archive& ar, ResourceHandle& slot, ResourceHandle* table, int tableSize);
    void SerializeFlags(Archive& ar, bool bOldForm);
};
