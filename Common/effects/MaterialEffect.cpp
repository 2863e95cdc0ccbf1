#include "Common/effects/MaterialEffect.h"

#include "Common/effects/CollisionEffects.h"
#include "Common/resource/ResourceSystem.h"

namespace
{
constexpr u32 kMaterialEffectClass = 8012;
}

VEK_DEFINE_ABSTRACT_CLASS(MaterialEffect, Resource, "Material Effect")

ResourceHandle MaterialEffect::sm_hMaterialEffect;

void MaterialEffect::Serialize(Archive&)
{
    m_Flags.SetFlags(LoadError);
}

CollisionEffects* MaterialEffect::RunCollision(MaterialEffectContext&, CollisionEffects* pRunning)
{
    delete pRunning;
    return nullptr;
}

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
