#pragma once
// A surface's material layers: 16 flag bits, the number of materials in use and up to four
// material handles. Every drawn surface carries one, and collision faces carry the one of the
// surface they were found on.

#include "Common/base/Flags.h"
#include "Common/resource/Resource.h"

class MaterialState : public Flags16
{
public:
    static constexpr int kMaxMaterials = 4;

    // Flags 0, no materials.
    MaterialState();

    // A counted handle to material i (null when none); i is not checked.
    ResourceHandle GetMaterial(int i) const { return m_ahMat[i]; }
    // Sets material i, giving back the reference of the handle it replaces.
    void SetMaterial(int i, const ResourceHandle& h) { m_ahMat[i] = h; }

    u16 m_nMatCount;
    ResourceHandle m_ahMat[kMaxMaterials];
};
