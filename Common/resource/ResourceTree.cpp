/*
 * Implements ResourceTree, the resources of one class under one prefix. Named resources live in an
 * ordered directory keyed by lower-cased names, and dynamic ones in a circular list through
 * m_pLeft and m_pRight. A recency list runs through m_pPrev and m_pNext; both lists share the
 * sentinel m_pMRUHead. A pack-backed tree finds its resources' bytes with Resolve, which merges
 * its sorted names with each matching pack root's sorted directory. A loose tree searches the
 * directory's root plus its prefix. Update must follow any change of root or packs, since it
 * resets roots, loose mode and LoadFailed flags.
 */
#include "Common/resource/ResourceTree.h"

#include <cstdio>

#include "Common/base/GeneralLog.h"
#include "Common/base/StringCompare.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/FileIO.h"
#include "Common/resource/ResourceSystem.h"

namespace
{
void LowerCase(char* text)
{
    for (; *text; ++text)
        *text = LowerCaseAscii(*text);
}

// Links a resource into a circular list before the sentinel (at its tail).
template <Resource* Resource::*Prev, Resource* Resource::*Next>
void LinkTail(Resource* head, Resource* r)
{
    // The new node takes the old tail as its previous node and the sentinel as its next, so the
    // sentinel's previous node is always the newest.
    r->*Prev = head->*Prev;
    r->*Next = head;
    (head->*Prev)->*Next = r;
    head->*Prev = r;
}

template <Resource* Resource::*Prev, Resource* Resource::*Next>
void Unlink(Resource* r)
{
    // A node outside its list has a null previous link, so a second unlink does nothing.
    if (!(r->*Prev))
        return;
    (r->*Prev)->*Next = r->*Next;
    (r->*Next)->*Prev = r->*Prev;
    // Nulling both links is what makes the check above work next time.
    r->*Prev = r->*Next = nullptr;
}
}

ResourceTree::ResourceTree(ResourceDirectory* pDirectory, u32 dwClassID, const char* pszPrefix, u32 dwFlags)
    : Flags(dwFlags), m_dwClassID(dwClassID), m_pResourceDirectory(pDirectory), m_acPrefix{},
      m_pSnapshot(nullptr), m_acExtension{}, m_pMRUHead(new DummyResource)
{
    std::snprintf(m_acPrefix, sizeof m_acPrefix, "%s", pszPrefix);
    if (m_pMRUHead)
    {
        // The sentinel's name comes from the pool and is given back in the destructor.
        m_pMRUHead->m_pszName = pDirectory->m_StringPool.Add("MRU Head");
        m_pMRUHead->m_Flags.SetFlags(Resource::Dynamic);
        // Both lists start empty, with every link on the sentinel.
        m_pMRUHead->m_pPrev = m_pMRUHead->m_pNext = m_pMRUHead->m_pLeft = m_pMRUHead->m_pRight = m_pMRUHead;
    }
}

ResourceTree::~ResourceTree()
{
    if (WorkerThread* pWorker = m_pResourceDirectory->GetWorkerThread())
        pWorker->Flush(); // no packet may refer to the tree's resources
    // Orphan removes the root each time, so the loop ends when the directory is empty.
    while (Resource* pResource = m_aDirectory.Root())
        Orphan(pResource);
    // Removes dynamic resources until the list through m_pRight is empty.
    while (m_pMRUHead && m_pMRUHead->m_pRight != m_pMRUHead)
        Orphan(m_pMRUHead->m_pRight);
    if (m_pMRUHead)
    {
        m_pResourceDirectory->m_StringPool.Release(m_pMRUHead->m_pszName);
        m_pMRUHead->m_pszName = nullptr;
        delete m_pMRUHead;
    }
    delete m_pSnapshot;
}

// Takes a resource out of the tree. One still referenced stays alive without a tree until its
// last handle goes; any other is deleted.
void ResourceTree::Orphan(Resource* pResource)
{
    // Takes the resource out of its directory or dynamic list and out of the recency list.
    Remove(pResource);
    --m_pResourceDirectory->Stats(m_dwClassID).m_nResourcesReferenced;
    // A referenced resource loses only its tree pointer; its handles keep it alive.
    if (pResource->m_dwRefCnt > 0)
    {
        Common::M_Log << "Warning: Resource " << pResource->m_pszName << " destructing but still referenced ("
                      << pResource->m_dwRefCnt << ") !" << endl;
        pResource->SetResourceTree(nullptr);
        return;
    }
    pResource->m_dwRefCnt = 1; // the last reference, so that releasing it deletes the resource
    pResource->m_Flags.ClearFlags(Resource::Permanent);
    pResource->SetResourceTree(nullptr);
    pResource->ReleaseRef();
}

bool ResourceTree::MakeName(const char* pszSrc, char* pszName) const
{
    char acStripped[kMaxPath];
    // Long source names are refused before any copy into the fixed-size buffers.
    if (!VEK_ASSERT(std::strlen(pszSrc) < kMaxPath))
        return false;
    GetStrippedFilename(acStripped, pszSrc, false);
    if (TestFlags(ForceExtension))
    {
        // The 1 counts the dot placed before the forced extension.
        if (!VEK_ASSERT(std::strlen(acStripped) + 1 + std::strlen(m_acExtension) < kMaxPath))
            return false;
        GetFilenameWithNewExtension(pszName, acStripped, m_acExtension);
    }
    else
        std::strcpy(pszName, acStripped);
    LowerCase(pszName);
    // An empty name is refused, so Add never files a resource under "".
    return pszName[0] != 0;
}

ResourceHandle ResourceTree::Add(const char* pszSrc)
{
    char acName[kMaxPath];
    if (!VEK_ASSERT(pszSrc) || !MakeName(pszSrc, acName))
        return ResourceHandle();
    // A name already present returns the same resource, so every Add of one name shares it.
    Resource* pResource = m_aDirectory.Find(acName);
    if (!pResource)
    {
        // A new name makes a pack-backed tree unresolved again, and the directory is flagged to
        // resolve trees.
        if (!TestFlags(Loose))
        {
            ClearFlags(Resolved);
            m_pResourceDirectory->SetFlags(ResourceDirectory::TreesToResolve);
        }
        m_pResourceDirectory->SetFlags(ResourceDirectory::NewResources);
        pResource = Resource::Create(m_dwClassID, this, acName, 0);
        if (!pResource)
            return ResourceHandle();
        ++m_pResourceDirectory->Stats(m_dwClassID).m_nResourcesReferenced;
        m_aDirectory.Insert(pResource);
    }
    return ResourceHandle(pResource);
}

ResourceHandle ResourceTree::NewDynamic(const char* pszName)
{
    // Dynamic resources are never filed in the directory or resolved, so several may share a name.
    Resource* pResource = Resource::Create(m_dwClassID, this, pszName ? pszName : "Dynamic", Resource::Dynamic);
    if (!pResource)
        return ResourceHandle();
    ++m_pResourceDirectory->Stats(m_dwClassID).m_nResourcesReferenced;
    LinkTail<&Resource::m_pLeft, &Resource::m_pRight>(m_pMRUHead, pResource);
    return ResourceHandle(pResource);
}

void ResourceTree::Remove(Resource* pResource)
{
    if (pResource->m_Flags.TestFlag(Resource::Dynamic))
        Unlink<&Resource::m_pLeft, &Resource::m_pRight>(pResource);
    else if (m_aDirectory.Find(pResource->m_pszName) == pResource)
        m_aDirectory.Remove(pResource);
    UnlinkMRU(pResource);
}

void ResourceTree::TouchMRU(Resource* pResource)
{
    // Unlinking then linking at the tail makes this the most recent entry; the oldest is at the
    // head.
    UnlinkMRU(pResource);
    LinkTail<&Resource::m_pPrev, &Resource::m_pNext>(m_pMRUHead, pResource);
}

void ResourceTree::UnlinkMRU(Resource* pResource)
{
    Unlink<&Resource::m_pPrev, &Resource::m_pNext>(pResource);
}

Resource* ResourceTree::LeastRecentlyUsed() const
{
    // Null when nothing is in the recency list.
    return m_pMRUHead->m_pNext != m_pMRUHead ? m_pMRUHead->m_pNext : nullptr;
}

bool ResourceTree::Enum(EnumCallback callback, void* pData)
{
    // The handle passed holds the resource during its call; the next one is found before.
    for (Resource* pResource = m_aDirectory.First(); pResource;)
    {
        Resource* pNext = RBTree<Resource>::Next(pResource);
        if (callback(ResourceHandle(pResource), pData))
            return true;
        pResource = pNext;
    }
    // Dynamic resources come after the named ones.
    for (Resource* pResource = m_pMRUHead->m_pRight; pResource != m_pMRUHead;)
    {
        Resource* pNext = pResource->m_pRight;
        if (callback(ResourceHandle(pResource), pData))
            return true;
        pResource = pNext;
    }
    return false;
}

bool ResourceTree::DumpCallback(ResourceHandle h, void* pStream)
{
    *static_cast<OutputStream*>(pStream) << h->ClassText() << " '" << h->m_pszName << "' ("
                                         << int(h->m_dwRefCnt) - 1 << ")" << endl;
    // False keeps the enumeration going over every resource.
    return false;
}

void ResourceTree::SetExtension(const char* pszExt)
{
    if (!pszExt)
    {
        // A null extension stops forcing one; the stored text is left as it was.
        ClearFlags(ForceExtension);
        return;
    }
    // The extension and its terminator must fit m_acExtension.
    if (!VEK_ASSERT(std::strlen(pszExt) < kMaxExtension + 1))
        return;
    std::strcpy(m_acExtension, pszExt);
    SetFlags(ForceExtension);
}

bool ResourceTree::PrivateFindRawFile(const char* pszName, char* pszPath) const
{
    char acFolder[kMaxPath];
    bool bFound = false;
    if (pszPath)
        pszPath[0] = 0;
    // The folder is root, backslash, prefix; if that is too long, the file counts as not found.
    if (std::snprintf(acFolder, sizeof acFolder, "%s\\%s", m_pResourceDirectory->m_szRoot, m_acPrefix) >= kMaxPath)
        return false;
    if (TestFlags(SnapshotLookup))
    {
        // One directory scan is reused for every lookup until Update drops the snapshot.
        if (!m_pSnapshot && (m_pSnapshot = new DirectorySnapshot))
            DirectorySnapshot::Build(m_pSnapshot, acFolder, nullptr, nullptr, true);
        char acFixed[kMaxPath];
        // The file system fixes up the name before the snapshot is searched.
        FileIO::pFileSystem->FixupFilename(acFixed, pszName);
        const DirectorySnapshot* pNode = m_pSnapshot ? m_pSnapshot->FindFile(acFixed) : nullptr;
        bFound = pNode != nullptr;
        if (pNode && pszPath)
            pNode->GetPathAndFile(pszPath);
    }
    else
    {
        char* pszFound = nullptr;
        // DirectoryFindFile allocates the found path; it is freed after the copy. A path too long
        // for the caller counts as not found.
        bFound = DirectoryFindFile(acFolder, pszName, pszFound) && std::strlen(pszFound) < kMaxPath;
        if (bFound && pszPath)
            std::strcpy(pszPath, pszFound);
        S_Mem::Free(pszFound);
    }
    return bFound;
}

void ResourceTree::Update()
{
    // Dropping the snapshot makes the next lookup rescan the possibly new folder.
    delete m_pSnapshot;
    m_pSnapshot = nullptr;
    if (m_pResourceDirectory->HasPacks())
    {
        // The tree's Resolved flag is cleared, so the next load resolves against the roots fetched
        // here.
        ClearFlags(Loose | Resolved);
        m_pResourceDirectory->GetRelevantResourceFileRoots(m_acPrefix, m_adwResourceFileRoot);
    }
    else
        SetFlags(Loose);
    // Clearing LoadFailed lets loads that failed before be tried again.
    for (Resource* pResource = m_aDirectory.First(); pResource; pResource = RBTree<Resource>::Next(pResource))
        pResource->m_Flags.ClearFlags(Resource::LoadFailed);
}

void ResourceTree::Resolve()
{
    if (TestFlags(Resolved | Loose))
        return;
    int nUnresolved = 0;
    // The count lets the root loop stop as soon as every named resource has been found.
    for (Resource* pResource = m_aDirectory.First(); pResource; pResource = RBTree<Resource>::Next(pResource))
        if (!pResource->m_Flags.TestFlag(Resource::Resolved) && pResource->m_pszName[0])
            ++nUnresolved;
    for (int i = 0; i < m_adwResourceFileRoot.Count() && nUnresolved > 0; ++i)
        ResolveRoot(m_adwResourceFileRoot[i], nUnresolved);
    // Set even if some names were found in no root; they stay unresolved until an Add or Update
    // clears the flag.
    SetFlags(Resolved);
    Common::M_Log << "ResourceTree for prefix " << m_acPrefix << " is completely resolved." << endl;
}

// Merges the tree's names (ascending) with one root's directory (ascending).
void ResourceTree::ResolveRoot(u32 dwRootID, int& nUnresolved)
{
    const int iPack = int(dwRootID >> 16);
    if (iPack >= m_pResourceDirectory->m_aResourceFile.Count())
        return;
    ResourceFile& rRF = *m_pResourceDirectory->m_aResourceFile[iPack];
    // The low 16 bits select the root within the pack.
    if (!VEK_ASSERT(rRF.BeginFileEnumeration(int(dwRootID & 0xffff))))
        return;
    char acName[kMaxPath];
    u32 dwLocation = 0, dwSize = 0;
    bool bEntry = rRF.NextFile(acName, dwLocation, dwSize);
    // Both sides ascend by byte order. With names "a" and "c" and entries "a", "b", "c": "a"
    // matches and the next entry is read; for "c", "b" is skipped and "c" matches.
    for (Resource* pResource = m_aDirectory.First(); pResource && bEntry; pResource = RBTree<Resource>::Next(pResource))
    {
        // A name resolved by an earlier root keeps that location, so earlier roots in the list
        // take precedence.
        if (pResource->m_Flags.TestFlag(Resource::Resolved) || !pResource->m_pszName[0])
            continue;
        int nOrder = std::strcmp(acName, pResource->m_pszName);
        while (bEntry && nOrder < 0)
        {
            bEntry = rRF.NextFile(acName, dwLocation, dwSize);
            nOrder = std::strcmp(acName, pResource->m_pszName);
        }
        if (bEntry && nOrder == 0)
        {
            pResource->m_dwLocation = dwLocation;
            pResource->m_dwSize = dwSize;
            // kMaxPacks keeps a pack's index within 16 bits.
            pResource->m_wResourceFile = u16(iPack);
            pResource->m_Flags.SetFlags(Resource::Resolved);
            --nUnresolved;
            bEntry = rRF.NextFile(acName, dwLocation, dwSize);
        }
    }
}
