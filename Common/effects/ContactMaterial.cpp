#include "Common/effects/ContactMaterial.h"

#include "Common/render/Material.h"

namespace
{
// The flag every material set up in full carries; contacts read it as taking part in friction.
constexpr u32 kFriction = Material::Initialised;
}

bool ContactMaterial::Read(const ResourceHandle& hMaterial, ContactMaterial& out)
{
    const Material* pMaterial =
        hMaterial.IsValid() ? dynamic_cast<const Material*>(hMaterial.m_pResource->Lock()) : nullptr;
    if (!pMaterial)
        return false;
    out.m_bTwoSided = pMaterial->TestFlags(Material::DoubleSided) != 0;
    out.m_bFriction = pMaterial->TestFlags(kFriction) != 0;
    out.m_bNotCollidable = pMaterial->TestFlags(Material::NOT_COLLIDABLE) != 0;
    out.m_iEffectClass = pMaterial->m_iEffectClass;
    out.m_fStaticFrictionAngle = pMaterial->m_fStaticFrictionAngle;
    out.m_fDynamicFrictionAngle = pMaterial->m_fDynamicFrictionAngle;
    return true;
}
