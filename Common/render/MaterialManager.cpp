/*
 * Advances the material clock and animates each material resource marked loaded.
 */
#include "Common/render/MaterialManager.h"

#include "Common/render/Material.h"
#include "Common/resource/ResourceSystem.h"

f32 MaterialManager::sm_fAnimationTime = 0.0f;
f32 MaterialManager::sm_fAnimationStep = 0.0f;

namespace
{
bool AnimateLoaded(ResourceHandle h, void*)
{
    if (h.IsValid() && h->m_Flags.TestFlag(Resource::Loaded))
    {
        ResourcePtr<Material> material(h);
        if (material)
            material->Animate();
    }
    return false;
}
}

void MaterialManager::Animate(f32 dt)
{
    // Stored before the walk, because Material::Animate reads this step.
    sm_fAnimationStep = dt;
    sm_fAnimationTime += dt;
    G_ResourceDirectory.TypeEnum(Material::kClassID, AnimateLoaded, nullptr);
}
