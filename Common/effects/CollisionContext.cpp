/*
 * Sets up collision faces and query contexts, and decides whether a surface's material layers may
 * be hit under a context's masks. IsCollidable reads the shared material-effect table and each
 * loaded layer's material. A surface is not filtered when no table is loaded. Otherwise it fails
 * when its first layer is marked not-collidable, and it passes when the effect-class bits of its
 * layers meet the required, rejected and accepted masks.
 */
#include "Common/effects/CollisionContext.h"

#include "Common/effects/MaterialEffect.h"
#include "Common/render/Material.h"

CollisionFace::CollisionFace() : m_nKind(KIND_RAY), m_pPortal(nullptr), m_vExtra(Vector3::Zero), m_aafVertexData{},
      m_adwFaceID{0, 0}, m_dwRootID(0)
{
    for (Vector3& v : m_aVertex)
        v = Vector3::Zero;
}

CollisionContext::CollisionContext()
{
    // Calls this class's own Reset, since a derived override is not yet in place during
    // construction.
    CollisionContext::Reset();
}

void CollisionContext::Reset()
{
    m_dwFlags = 0;
    m_dwRequired = 0;
    // All bits are accepted by default, so with required and rejected at zero any counted layer
    // with a nonzero class flag passes.
    m_dwAccepted = 0xFFFFFFFF;
    m_dwRejected = 0;
}

bool CollisionContext::IsCollidable(const MaterialState& materials) const
{
    const ResourceHandle hTable = MaterialEffect::Get();
    const MaterialEffect* pTable =
        hTable.IsValid() ? dynamic_cast<const MaterialEffect*>(hTable.m_pResource->Lock()) : nullptr;
    if (!pTable)
        return true;

    const u32 dwNotCollidable =
        (m_dwFlags & ALT_NOT_COLLIDABLE) ? Material::NOT_COLLIDABLE_ALT : Material::NOT_COLLIDABLE;
    const int nLayers = materials.m_nMatCount < MaterialState::kMaxMaterials ? materials.m_nMatCount
                                                                              : MaterialState::kMaxMaterials;
    u32 dwBits = 0;
    bool bCounted = false;
    for (int i = 0; i < nLayers; ++i)
    {
        const ResourceHandle& hMaterial = materials.m_ahMat[i];
        const Material* pMaterial =
            hMaterial.IsValid() ? dynamic_cast<const Material*>(hMaterial.m_pResource->Lock()) : nullptr;
        if (!pMaterial)
            continue;
        if (pMaterial->TestFlags(dwNotCollidable))
        {
            // Only the first layer decides; a later one is left out.
            if (i == 0)
                return false;
            continue;
        }
        if (pMaterial->m_iEffectClass < pTable->m_aClasses.Count())
        {
            dwBits |= pTable->m_aClasses[pMaterial->m_iEffectClass].m_Flags.m_dwFlags;
            bCounted = true;
        }
    }
    // A surface none of whose loaded layers has an effect class within the table is not filtered.
    if ((m_dwFlags & NO_MASKS) || !bCounted)
        return true;
    // For example, bits 0x5 with required 0x1, rejected 0x2 and accepted all pass; bits 0x7 fail
    // on the rejected 0x2.
    return (dwBits & m_dwRequired) == m_dwRequired && !(dwBits & m_dwRejected) && (dwBits & m_dwAccepted);
}
