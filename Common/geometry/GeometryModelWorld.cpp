/*
 * Keeps the one installed world answer; Install swaps it and returns the previous one.
 */
#include "Common/geometry/GeometryModelWorld.h"

GeometryModelWorld* GeometryModelWorld::sm_pWorld = nullptr;

GeometryModelWorld* GeometryModelWorld::Install(GeometryModelWorld* pWorld)
{
    GeometryModelWorld* pOld = sm_pWorld;
    sm_pWorld = pWorld;
    return pOld;
}
