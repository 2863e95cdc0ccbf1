#pragma once
// The material resource (class 8003): how a surface is textured, blended and lit, and the
// collision side of a surface: its flag word marks materials that queries pass through, and its
// effect class picks the collision bits and contact effects of the material-effect table.
// For now it holds only those two; the ".mat" reader and the drawing state come with the
// renderer's materials, and until then ".mat" files are kept as raw resources.

#include "Common/base/Flags.h"
#include "Common/object/Class.h"
#include "Common/resource/Resource.h"

class Material : public Resource, public Flags
{
    VEK_DECLARE_ABSTRACT_CLASS(Material)

    enum : u32
    {
        NOT_COLLIDABLE = 0x200,         // rays and volumes pass through
        NOT_COLLIDABLE_ALT = 0x100000,  // queries with the alternative flag pass through
    };

    // Flags 0, effect class 0.
    Material();

    const Class* DynamicClass() const override { return &StaticClass; }
    // The "MATL" reader is the renderer's; a material made here holds what it was given.
    void Serialize(Archive& ar) override;

    // Index into the material-effect table's effect classes.
    u16 m_iEffectClass;
};
