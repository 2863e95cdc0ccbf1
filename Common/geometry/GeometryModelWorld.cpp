#include "Common/geometry/GeometryModelWorld.h"

#include "Common/anim/AnimObject.h"

GeometryModelWorld* GeometryModelWorld::sm_pWorld = nullptr;
GeometryModelWorld::UnderwaterTest GeometryModelWorld::sm_pfnUnderwater = nullptr;

GeometryModelWorld* GeometryModelWorld::Install(GeometryModelWorld* pWorld)
{
    GeometryModelWorld* pOld = sm_pWorld;
    sm_pWorld = pWorld;
    return pOld;
}

GeometryModelWorld::UnderwaterTest GeometryModelWorld::InstallUnderwaterTest(UnderwaterTest pfn)
{
    UnderwaterTest pOld = sm_pfnUnderwater;
    sm_pfnUnderwater = pfn;
    return pOld;
}

bool GeometryModelWorld::IsUnderwaterActor(const AnimObject& owner)
{
    // Exactly an actor: classes made from it answer no.
    return sm_pfnUnderwater && owner.DynamicClass()->m_dwID == CLASS_ACTOR && sm_pfnUnderwater(owner);
}
