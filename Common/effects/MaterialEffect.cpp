#include "Common/effects/MaterialEffect.h"

#include "Common/resource/ResourceSystem.h"

namespace
{
constexpr u32 kMaterialEffectClass = 8012;
}

ResourceHandle MaterialEffect::sm_hMaterialEffect;

void MaterialEffect::PreInitialise()
{
    sm_hMaterialEffect = G_ResourceDirectory.Add(kMaterialEffectClass, "MaterialEffects.mes");
}

void MaterialEffect::Cleanup()
{
    sm_hMaterialEffect.SetHandle(nullptr);
}

ResourceHandle MaterialEffect::Get()
{
    return sm_hMaterialEffect;
}
