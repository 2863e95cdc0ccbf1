#include "Common/resource/ResourceClasses.h"

#include "Common/base/Archive.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/base/Diagnostics.h"
#include "Common/resource/ResourceSystem.h"

namespace
{
constexpr u32 kTextureHeader = 16;

constexpr RawResource::Kind Raw(u32 id, const char* name, const char* description, RawResource::Form form,
                                u32 magic = 0, const u16* versions = nullptr, u32 gameMagic = 0)
{
    return {{id, name, description, sizeof(RawResource), CLASSOF(Resource), nullptr, nullptr, nullptr},
            form,
            magic,
            gameMagic,
            versions};
}

const RawResource::Kind s_aKinds[] = {
    Raw(8014, "AIResourceBrain", "AIBrain", RawResource::FORM_CHUNK, ArchiveMagic("BRN"), AIResourceBrainVersions),
};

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
    const RawResource::Kind* pKind = RawResource::FindKind(dwClassID);
    return pKind ? new RawResource(*pKind) : nullptr;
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

const RawResource::Kind* RawResource::FindKind(u32 dwClassID)
{
    for (const Kind& kind : s_aKinds)
        if (kind.m_Class.m_dwID == dwClassID)
            return &kind;
    return nullptr;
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

RawResource::~RawResource()
{
    Free();
}

void RawResource::Free()
{
    Stats().m_dwMemoryUsed -= m_dwDataSize;
    S_Mem::Free(m_pData);
    m_pData = nullptr;
    m_dwDataSize = 0;
}

void RawResource::Discard()
{
    Free();
    Resource::Discard();
}

void RawResource::Serialize(Archive& ar)
{
    Free();
    if (m_rKind.m_eForm == FORM_CHUNK)
        SerializeChunk(ar);
    else if (m_rKind.m_eForm == FORM_TEXTURE)
        SerializeTexture(ar);
}

void RawResource::SerializeChunk(Archive& ar)
{
    const bool bGame = m_rKind.m_dwGameMagic && ar.m_Flags.TestFlags(Archive::GameFormat);
    ArchiveChunk chunk(ar, bGame ? m_rKind.m_dwGameMagic : m_rKind.m_dwMagic, m_rKind.m_pVersions);
    if (!AcceptChunk(chunk.IsOpen()))
        return;
    // The oldest chunk form has no size, so its body cannot be kept without its reader.
    if (!AcceptChunk(ar.Format() != 0))
        return;
    Keep(ar, ar.ChunkHeader().m_dwChunkSize);
}

void RawResource::SerializeTexture(Archive& ar)
{
    u32 adwHeader[4] = {};
    ar.Read(adwHeader, 4, 4);
    const u32 dwSize = adwHeader[0];
    if (ar.IsFailed() || dwSize < kTextureHeader || (m_dwSize && dwSize > m_dwSize))
    {
        m_Flags.SetFlags(LoadError);
        return;
    }
    Keep(ar, dwSize - kTextureHeader);
}

bool RawResource::Keep(Archive& ar, u32 dwSize)
{
    if (!ar.CheckCount(dwSize, 1))
    {
        m_Flags.SetFlags(LoadError);
        return false;
    }
    m_pData = static_cast<u8*>(S_Mem::Alloc(dwSize, false));
    if (dwSize && !m_pData)
    {
        m_Flags.SetFlags(LoadError);
        return false;
    }
    ar.Read(m_pData, 1, dwSize);
    m_dwDataSize = dwSize;
    Stats().m_dwMemoryUsed += dwSize;
    return true;
}
