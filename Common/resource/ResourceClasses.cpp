// Resource::Create and the makers of resource classes: each class's object comes from the maker a
// service above resources installed for it, else from the class registered with its ID.

#include "Common/base/Diagnostics.h"
#include "Common/resource/Resource.h"
#include "Common/resource/ResourceSystem.h"

namespace
{
// The makers installed by services above resources, by class.
Resource::Maker s_apfnMaker[CLASS_RESOURCE_BASE_END - CLASS_RESOURCE_BASE];

Resource* MakeResource(u32 dwClassID)
{
    const bool bResourceClass = dwClassID >= CLASS_RESOURCE_BASE && dwClassID < CLASS_RESOURCE_BASE_END;
    if (bResourceClass && s_apfnMaker[dwClassID - CLASS_RESOURCE_BASE])
        return s_apfnMaker[dwClassID - CLASS_RESOURCE_BASE]();
    const Class* pClass = bResourceClass ? Class::Find(dwClassID) : nullptr;
    if (pClass && pClass->m_pfnFactory && pClass->IsA(CLASSOF(Resource)))
        return static_cast<Resource*>(pClass->m_pfnFactory());
    return nullptr;
}
}

Resource::Maker Resource::InstallMaker(u32 dwClassID, Maker pfnMaker)
{
    if (!VEK_ASSERT(dwClassID >= CLASS_RESOURCE_BASE and dwClassID < CLASS_RESOURCE_BASE_END))
        return nullptr;
    const Maker pfnPrevious = s_apfnMaker[dwClassID - CLASS_RESOURCE_BASE];
    s_apfnMaker[dwClassID - CLASS_RESOURCE_BASE] = pfnMaker;
    return pfnPrevious;
}

Resource* Resource::Create(u32 dwClassID, ResourceTree* pResourceTree, const char* pszResourceName, u16 wFlags)
{
    Resource* pResource = MakeResource(dwClassID);
    if (!VEK_ASSERT(pResource and pResourceTree and pszResourceName))
    {
        delete pResource;
        return nullptr;
    }
    const char* pszPooled = G_ResourceDirectory.m_StringPool.Add(pszResourceName);
    if (!pszPooled)
    {
        delete pResource;
        return nullptr;
    }
    pResource->SetResourceTree(pResourceTree);
    if (pResource->m_pszName)
        G_ResourceDirectory.m_StringPool.Release(pResource->m_pszName);
    pResource->m_pszName = pszPooled;
    pResource->m_Flags.m_dwFlags = wFlags;
    return pResource;
}
