#pragma once
// SphereObject: a positional object with a radius, the base of round objects. It is never made
// on its own, so it has no class of its own.

#include "Common/object/PositionalObjects.h"

class SphereObject : public P_Object
{
public:
    // The position record, then the radius (f32).
    void Serialize(Archive& ar) override;
    // The cube that encloses the sphere.
    AxisAlignedBoundingBox CalculateBounds() override;

    f32 m_fRadius = 1.0f;
};
