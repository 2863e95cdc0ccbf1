#pragma once
// Controller-map zones for the tests of the stick maps and of what uses them.

#include "Common/input/ControllerMap.h"

// A zone from its start angle and width (turns) and its ring (inner magnitude and width).
inline ControllerMap::Zone MakeZone(float angle, float size, float radius, float radiusSize)
{
    ControllerMap::Zone z;
    z.m_fAngle = angle;
    z.m_fAngleSize = size;
    z.m_fRadius = radius;
    z.m_fRadiusSize = radiusSize;
    return z;
}
