#pragma once
// What a contact with a surface reads of one of the surface's materials: whether it is two-sided,
// whether it takes part in friction blending, whether queries pass through it, its effect class
// in the material-effect table and its friction angles. Read from the material itself, only while
// it is loaded.

#include "Common/base/Types.h"

class ResourceHandle;

struct ContactMaterial
{
    // The material the handle names, when it is loaded; false (out untouched) otherwise.
    static bool Read(const ResourceHandle& hMaterial, ContactMaterial& out);

    bool m_bTwoSided = false; // material flag 0x40
    bool m_bFriction = false; // material flag 0x10000: its friction angles blend into a contact's
    bool m_bNotCollidable = false; // material flag 0x200: rays and volumes pass through
    u16 m_iEffectClass = 0;
    f32 m_fStaticFrictionAngle = 0.0f; // radians
    f32 m_fDynamicFrictionAngle = 0.0f;
};
