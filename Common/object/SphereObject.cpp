/*
 * Stores a sphere as its position record followed by its radius, and bounds it with a cube around
 * its position.
 */
#include "Common/object/SphereObject.h"

#include "Common/base/Archive.h"

void SphereObject::Serialize(Archive& ar)
{
    P_Object::Serialize(ar);
    ar.Serialize(m_fRadius);
}

AxisAlignedBoundingBox SphereObject::CalculateBounds()
{
    AxisAlignedBoundingBox box;
    box.Set(m_vPosition, m_fRadius);
    return box;
}
