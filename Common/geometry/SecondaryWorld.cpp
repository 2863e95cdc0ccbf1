/*
 * Holds the single installed SecondaryWorld answer; Install swaps it and returns the previous one.
 */
#include "Common/geometry/SecondaryWorld.h"

SecondaryWorld* SecondaryWorld::sm_pWorld = nullptr;

SecondaryWorld* SecondaryWorld::Install(SecondaryWorld* pWorld)
{
    SecondaryWorld* pOld = sm_pWorld;
    sm_pWorld = pWorld;
    return pOld;
}
