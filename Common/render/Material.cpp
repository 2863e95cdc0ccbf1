#include "Common/render/Material.h"

VEK_DEFINE_ABSTRACT_CLASS(Material, Resource, "Material")

Material::Material() : Flags(0), m_iEffectClass(0) {}

void Material::Serialize(Archive&)
{
    m_Flags.SetFlags(LoadError);
}
