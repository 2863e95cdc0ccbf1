/*
 * Implements the resource directory. It keeps one typed tree per resource class in the first
 * kResourceTypes slots of m_apResourceTree, with private trees appended after them. It mounts the
 * packs a configuration file lists, and turns a resource's resolved pack location or loose file
 * into an Archive to load from. Init must run first, since it sizes the typed slots and creates
 * the pending-load sentinel and the worker thread. Each Tick discards over-budget resources, takes
 * the worker's replies, then sends read packets for resources queued on the pending-load list;
 * each packet holds a reference to its resource until the packet is destroyed.
 */
#include "Common/resource/ResourceSystem.h"

#include <cstdio>
#include <string>
#include <unordered_set>

#include "Common/base/ArchiveStream.h"
#include "Common/base/GeneralLog.h"
#include "Common/base/StringCompare.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/FileArchiveStream.h"
#include "Common/base/FileIO.h"
#include "Common/base/ZLibArchiveStream.h"

ResourceDirectory G_ResourceDirectory;

namespace
{
// The directory follows the asset root wherever the paths are built.
void FollowAssetRoot(const char* root)
{
    G_ResourceDirectory.SetRoot(root);
}
// The comma expression calls SetAssetRootObserver during static initialisation and yields true, so
// the registration can initialise a namespace-scope constant.
[[maybe_unused]] const bool s_bFollowsAssetRoot = (SetAssetRootObserver(FollowAssetRoot), true);
}

namespace
{
// Every archive opened on resource bytes uses these flags, whether it reads a pack, a loose file
// or a finished read buffer.
constexpr u32 kPackedArchive = Archive::GameFormat | Archive::ResourceArchive | Archive::Headerless;
constexpr u32 kInflateBuffer = 8192;
constexpr int kMaxPacks = 0x10000; // a pack's number is 16 bits of a root ID
// Only this byte ends a configuration line; a carriage return is below 0x20 and is dropped by the
// character filter in the reading loop.
constexpr u8 kLineEnd = 0x0A;

// Half-open range: with the header's constants, classes 8000 to 8016 are resource classes and 8017
// is not.
bool IsResourceClass(u32 dwClassID)
{
    return dwClassID >= CLASS_RESOURCE_BASE && dwClassID < CLASS_RESOURCE_BASE_END;
}

// An empty circular list is a sentinel whose links point at itself; IssueRequests and Terminate
// test emptiness by comparing m_pNext with the head.
void LinkSelf(Resource* pHead)
{
    pHead->m_pPrev = pHead->m_pNext = pHead;
}

// Appends an object the array owns from now on; false (the object deleted) when there is no room.
template <class T>
bool AppendOwned(ReAllocPtrArray<T>& array, T* pObject)
{
    // Deleting null does nothing, so one branch covers both a failed allocation and a failed
    // Resize. After false the caller must not use pObject, because it has been deleted.
    if (!pObject || !array.Resize(array.Count() + 1))
    {
        delete pObject;
        return false;
    }
    array[array.Count() - 1] = pObject;
    return true;
}
}

// Background reads.

RequestThreadPacket::RequestThreadPacket(Resource* pResource, Archive* pArchive, void* pBuffer, u32 dwSize)
    : m_pResource(pResource), m_pArchive(pArchive), m_pBuffer(pBuffer), m_dwSize(dwSize)
{
}

// Releases the reference IssueRequests took for this packet and frees the archive GetLoadArchive
// made and the read buffer.
RequestThreadPacket::~RequestThreadPacket()
{
    delete m_pArchive;
    S_Mem::Free(m_pBuffer);
    m_pResource->ReleaseRef();
}

// Runs on the worker thread. Success is not returned here; ProcessReply judges the read by the
// archive's failed state.
void RequestThreadPacket::ProcessCommand()
{
    m_pArchive->Read(m_pBuffer, 1, m_dwSize);
}

void RequestThreadPacket::ProcessReply()
{
    // Loads only when the command ran and the read did not fail. The bytes already sit in the
    // buffer, so Load gets a fresh archive over a memory stream on them.
    if (m_bProcessed && !m_pArchive->IsFailed())
    {
        MemoryArchiveStream stream(m_pBuffer, m_dwSize);
        // When the archive does not open, it is deleted here and Load is not called.
        Archive* pArchive = new Archive;
        if (pArchive && pArchive->Open(&stream, kPackedArchive, 0, nullptr))
            m_pResource->Load(pArchive);
        else
            delete pArchive;
    }
    // Cleared on every reply, loaded or not, so the resource can be requested again.
    m_pResource->m_Flags.ClearFlags(Resource::Requested);
}

// The directory.

ResourceDirectory::ResourceDirectory()
    : Flags(NoPacks), m_szRoot{}, m_aTypeStats{}, m_dwCurTick(1), m_pWorkerThread(nullptr), m_pAsyncLoadHead(nullptr)
{
}

ResourceDirectory::~ResourceDirectory()
{
    // The trees go before the name pool that their resources' names come from.
    m_apResourceTree.Clear();
    // The abandoned trees hold resources whose names also come from the pool, so they go before it
    // as well.
    m_apAbandonedTree.Clear();
}

void ResourceDirectory::Init()
{
    // A second Init without Terminate would find the typed slots already made.
    if (!VEK_ASSERT(m_apResourceTree.Count() == 0))
        return;
    // One slot per class, indexed by class minus CLASS_RESOURCE_BASE; for example, class 8003 uses
    // slot 3.
    m_apResourceTree.Resize(kResourceTypes);
    for (ResourceTypeStats& stats : m_aTypeStats)
        stats = {0, 0, 0, 0, kDefaultBudget};
    // Until a configuration file is read, trees use loose files.
    SetFlags(NoPacks);
    m_dwCurTick = 1;
    // If this allocation fails, the head stays null, and IssueRequests and Terminate check for
    // that.
    m_pAsyncLoadHead = new DummyResource;
    if (m_pAsyncLoadHead)
        LinkSelf(m_pAsyncLoadHead);
    m_pWorkerThread = new WorkerThread(kQueueSize);
}

ResourceTree* ResourceDirectory::GetResourceTree(u32 dwClassID) const
{
    // Unsigned subtraction: a class below the base wraps to a large value, but IsResourceClass
    // rejects it before i is used.
    const u32 i = dwClassID - CLASS_RESOURCE_BASE;
    // Before Init the array is empty, so every class gets null.
    return IsResourceClass(dwClassID) && int(i) < m_apResourceTree.Count() ? m_apResourceTree[int(i)] : nullptr;
}

ResourceTree* ResourceDirectory::NewResourceTree(u32 dwClassID, const char* pszPrefix, u32 dwFlags)
{
    // A typed-slot count below kResourceTypes means Init has not run.
    if (!VEK_ASSERT(dwClassID>=CLASS_RESOURCE_BASE and dwClassID<CLASS_RESOURCE_BASE_END) ||
        !VEK_ASSERT(pszPrefix && std::strlen(pszPrefix) < kMaxPath) || m_apResourceTree.Count() < kResourceTypes)
        return nullptr;
    ResourceTree* pBaseTree = GetResourceTree(dwClassID);
    // A class gets a second tree only as a private tree made under a typed tree that is marked
    // CommonRoot.
    if (!VEK_ASSERT(pBaseTree==0 or (pBaseTree->TestFlags(ResourceTree::CommonRoot) and (dwFlags&ResourceTree::Private))))
        return nullptr;
    // A tree of the class with the same prefix, compared without letter case, is reused instead of
    // duplicated.
    ResourceTree* pTree = ResourceTreeEnum(dwClassID, [](ResourceTree* t, void* prefix) {
        return S_Gen::StriCmp(t->m_acPrefix, static_cast<const char*>(prefix)) == 0;
    }, const_cast<char*>(pszPrefix));
    if (!pTree)
    {
        // With packs mounted, the tree is pack backed and not loose; without packs, it reads loose
        // files.
        const u32 dwTreeFlags = HasPacks() ? (dwFlags & ~u32(ResourceTree::Loose | 0x8)) | ResourceTree::PackBacked
                                           : dwFlags | ResourceTree::Loose;
        const char* pszPCR = pBaseTree ? pBaseTree->m_acPrefix : nullptr;
        // A private tree's prefix must be relative to its base tree's prefix, as
        // GetRootRelativeName judges it.
        if (pBaseTree && !VEK_ASSERT(pszPCR and GetRootRelativeName(pszPrefix,pszPCR)))
            return nullptr;
        pTree = new ResourceTree(this, dwClassID, pszPrefix, dwTreeFlags);
        // A null sentinel means the tree's constructor could not allocate its list head.
        if (!pTree || !pTree->m_pMRUHead)
        {
            delete pTree;
            return nullptr;
        }
        if (pBaseTree)
        {
            // A private tree takes its base tree's LoadingDisabled state.
            pTree->SetFlags(pBaseTree->TestFlags(ResourceTree::LoadingDisabled));
            // Private trees go after the typed slots; on failure AppendOwned has already deleted
            // the tree.
            if (!AppendOwned(m_apResourceTree, pTree))
                return nullptr;
        }
        else
            m_apResourceTree[int(dwClassID - CLASS_RESOURCE_BASE)] = pTree;
    }
    // Also runs for a reused tree, so it picks up the current pack roots or loose mode.
    pTree->Update();
    return pTree;
}

void ResourceDirectory::DeleteResourceTree(ResourceTree* pTree)
{
    int i = 0;
    while (i < m_apResourceTree.Count() && m_apResourceTree[i] != pTree)
        ++i;
    if (!pTree || i == m_apResourceTree.Count())
    {
        ErrorDialog("Hey, you tried to delete a ResourceTree that wasn't in the ResourceDirectory!", __FILE__, __LINE__);
        return;
    }
    // A typed slot is only emptied, which keeps the index equal to class minus base. Private
    // entries shift down: with 19 entries and index 17 removed, entry 18 moves to 17 and the array
    // shrinks to 18.
    if (i < kResourceTypes)
        m_apResourceTree[i] = nullptr;
    else
    {
        for (; i + 1 < m_apResourceTree.Count(); ++i)
            m_apResourceTree[i] = m_apResourceTree[i + 1];
        m_apResourceTree[i] = nullptr;
        m_apResourceTree.Resize(i);
    }
    // The tree's destructor orphans its resources.
    delete pTree;
}

ResourceTree* ResourceDirectory::ResourceTreeEnum(u32 dwClassID, TreeCallback callback, void* pData)
{
    if (!VEK_ASSERT((dwClassID==CLASS_ANY) or (dwClassID>=CLASS_RESOURCE_BASE and dwClassID<CLASS_RESOURCE_BASE_END)))
        return nullptr;
    for (int i = 0; i < m_apResourceTree.Count(); ++i)
    {
        ResourceTree* pTree = m_apResourceTree[i];
        // Null slots are skipped. The first match in array order wins, so typed trees come before
        // private ones.
        if (pTree && (dwClassID == CLASS_ANY || pTree->m_dwClassID == dwClassID) && callback(pTree, pData))
            return pTree;
    }
    return nullptr;
}

bool ResourceDirectory::TypeEnum(u32 dwClassID, ResourceTree::EnumCallback callback, void* pData)
{
    // A captureless lambda can convert to TreeCallback but cannot capture, so the callback and its
    // data travel through the void pointer in this struct.
    struct Walk
    {
        ResourceTree::EnumCallback callback;
        void* pData;
    } walk{callback, pData};
    // Stops at the first tree whose Enum returns true.
    return ResourceTreeEnum(dwClassID, [](ResourceTree* pTree, void* p) {
        const Walk& w = *static_cast<Walk*>(p);
        return pTree->Enum(w.callback, w.pData);
    }, &walk) != nullptr;
}

ResourceHandle ResourceDirectory::Add(u32 dwClassID, const char* pszName)
{
    ResourceTree* pTree = GetResourceTree(dwClassID);
    // Only the class's typed tree is used, never a private one; an empty handle means no such
    // tree.
    return pTree ? pTree->Add(pszName) : ResourceHandle();
}

ResourceHandle ResourceDirectory::NewDynamic(u32 dwClassID, const char* pszName)
{
    ResourceTree* pTree = GetResourceTree(dwClassID);
    return pTree ? pTree->NewDynamic(pszName) : ResourceHandle();
}

void ResourceDirectory::SetRoot(const char* pszRoot)
{
    // A null root becomes empty, and a longer root is cut to kMaxPath - 1 characters. UpdateTrees
    // then drops each tree's snapshot, so lookups use the new folder.
    std::snprintf(m_szRoot, sizeof m_szRoot, "%s", pszRoot ? pszRoot : "");
    UpdateTrees();
}

void ResourceDirectory::UpdateTrees()
{
    for (int i = 0; i < m_apResourceTree.Count(); ++i)
        if (m_apResourceTree[i])
            m_apResourceTree[i]->Update();
}

// Packs.

void ResourceDirectory::AddResourceFilesFromConfig(const char* pszPath)
{
    // The size bounds the byte loop below.
    const unsigned long dwSize = pszPath ? FileSize(pszPath) : 0;
    Archive ar;
    // On any failure here NoPacks stays set and trees stay loose.
    if (!pszPath || std::strlen(pszPath) >= kMaxPath ||
        !ar.Open(pszPath, Archive::Headerless | Archive::ResourceArchive, 0, nullptr))
    {
        ErrorDialog("Can't read resource configuration file", __FILE__, __LINE__);
        return;
    }
    // From here trees become pack backed, even if no listed pack opens.
    ClearFlags(NoPacks);
    // Each line is a name relative to the configuration file's folder.
    char acLine[kMaxPath];
    // The buffer starts with the configuration file's folder and a backslash, and each line's
    // characters are appended after it. For example, folder "data" and line "a.rsc" give
    // "data\a.rsc".
    GetPath(acLine, pszPath);
    int nFolder = int(std::strlen(acLine));
    // The backslash is added only when it still leaves room for the terminator.
    if (nFolder < kMaxPath - 1)
        acLine[nFolder++] = '\\';
    int nLength = nFolder;
    int nListed = 0;
    int nLine = 1;
    // The packs mounted, by their names in lower case (the disc ignores letter case): a pack
    // listed again is mounted once, so a long list of one pack opens one file.
    std::unordered_set<std::string> mounted;
    // Reads one byte per file byte and stops early if the archive fails.
    for (unsigned long i = 0; i < dwSize && !ar.IsFailed(); ++i)
    {
        u8 c = 0;
        ar.Serialize(c);
        if (c == kLineEnd)
        {
            acLine[nLength] = 0;
            // A line adding nothing to the folder is empty; it is skipped and not counted.
            if (nLength > nFolder)
            {
                std::string key(acLine);
                for (char& k : key)
                    k = LowerCaseAscii(k);
                // insert reports false for a key already present, which is how a repeated pack is
                // detected.
                if (mounted.insert(key).second)
                    MountPack(acLine);
                else
                    Common::M_Log << "Warning: " << pszPath << " line " << nLine << " lists " << acLine
                                  << " again: it is mounted once" << endl;
                // Repeated lines count too, so the warning below appears only when no line names a
                // pack.
                ++nListed;
            }
            nLength = nFolder;
            ++nLine;
        }
        else if (c >= 0x20 && c < 0x80 && nLength < kMaxPath - 1)
            acLine[nLength++] = char(c);
    }
    // Characters left after the last line end are in the buffer but were never mounted.
    if (nLength > nFolder)
    {
        acLine[nLength] = 0;
        Common::M_Log << "Warning: the last line of " << pszPath << " has no line end; \"" << acLine + nFolder
                      << "\" is not used" << endl;
    }
    // Without a pack every resource the game asks for is missing: the cause is named here.
    if (nListed == 0)
        Common::M_Log << "Warning: " << pszPath << " lists no resource pack" << endl;
    ar.Close(true);
    // Existing trees fetch their roots from the newly mounted packs.
    UpdateTrees();
}

void ResourceDirectory::MountPack(const char* pszPath)
{
    // A pack that does not open stays in the list with no roots, keeping the numbers of the others.
    ResourceFile* pPack = m_aResourceFile.Count() < kMaxPacks ? new ResourceFile : nullptr;
    // Open runs only after the pack is in the list, so a pack that fails to open still takes its
    // number.
    const bool bOpen = AppendOwned(m_aResourceFile, pPack) && pPack->Open(pszPath);
    Common::M_Log << "Adding resource file " << pszPath << (bOpen ? " ... OK" : " ... Failed") << endl;
}

void ResourceDirectory::GetRelevantResourceFileRoots(const char* pszPrefix, ReAllocArray<u32>& adwRoots)
{
    char acLower[kMaxPath];
    std::snprintf(acLower, sizeof acLower, "%s", pszPrefix);
    // The comparison is exact bytewise, so only pack roots stored in lower case can match.
    for (char* p = acLower; *p; ++p)
        *p = LowerCaseAscii(*p);
    adwRoots.Clear();
    for (int i = 0; i < m_aResourceFile.Count(); ++i)
        for (int j = 0; j < m_aResourceFile[i]->NumRoots(); ++j)
            if (std::strcmp(m_aResourceFile[i]->GetRoot(j), acLower) == 0)
                if (u32* pRoot = adwRoots.Append())
                    *pRoot = u32(i) << 16 | u32(j);
}

std::string Resource::PathText() const
{
    const ResourceTree* pTree = GetResourceTree();
    // For example, prefix "tex" and name "wall.tga" give "\tex\wall.tga".
    std::string text = std::string("\\") + (pTree ? pTree->m_acPrefix : "") + "\\" + (m_pszName ? m_pszName : "");
    // The pack's name is added only for a resolved resource of a pack-backed tree whose pack index
    // is in range.
    if (!pTree || pTree->TestFlags(ResourceTree::Loose) || !m_Flags.TestFlag(Resolved))
        return text;
    const ResourceDirectory& rDir = *pTree->m_pResourceDirectory;
    if (m_wResourceFile < rDir.m_aResourceFile.Count())
        text += std::string(" in ") + rDir.m_aResourceFile[m_wResourceFile]->Name();
    return text;
}

void Resource::SayRefused(const char* pszWhy) const
{
    Common::M_Log << ClassText() << ' ' << PathText().c_str() << " could not be used: " << pszWhy << endl;
}

// The caller owns the returned archive. Null means there is nothing to read.
Archive* Resource::GetLoadArchive()
{
    ResourceTree* pTree = GetResourceTree();
    if (!pTree)
        return nullptr;
    if (!pTree->TestFlags(ResourceTree::Loose))
    {
        // Resolution happens on demand and covers the whole tree in one pass.
        if (!m_Flags.TestFlag(Resolved))
            pTree->Resolve();
        ResourceDirectory& rDir = *pTree->m_pResourceDirectory;
        // Still unresolved after Resolve means no root of the tree listed the name.
        if (!m_Flags.TestFlag(Resolved) || m_wResourceFile >= rDir.m_aResourceFile.Count() ||
            !rDir.m_aResourceFile[m_wResourceFile]->IsOpen())
            return nullptr;
        ResourceFile& rPack = *rDir.m_aResourceFile[m_wResourceFile];
        // Every archive made here uses the pack's shared payload stream and seeks to its own
        // location.
        Archive* pArchive = new Archive;
        if (!pArchive || !pArchive->Open(rPack.GetArchiveStream(), kPackedArchive, 0, nullptr) ||
            !pArchive->Seek(m_dwLocation))
        {
            delete pArchive;
            return nullptr;
        }
        // For a compressed pack, reads pass through an inflating stream with an 8192-byte buffer.
        if (rPack.IsCompressed())
            pArchive->PushStream(new ZLibArchiveStream(false, kInflateBuffer));
        return pArchive;
    }
    char acPath[kMaxPath];
    // A NotLoadable resource or a file not found under the root and prefix gives null.
    if (m_Flags.TestFlag(NotLoadable) || !pTree->PrivateFindRawFile(m_pszName, acPath))
        return nullptr;
    FileArchiveStream* pStream = new FileArchiveStream(acPath, false, Archive::FileBlockSize);
    if (!pStream || !pStream->IsValid())
    {
        delete pStream;
        return nullptr;
    }
    // The size is taken from the file, so IssueRequests can size its buffer.
    m_dwSize = u32(FileSize(acPath));
    Archive* pArchive = new Archive;
    // With OwnStream the archive takes the stream; since this Open failed, both are deleted here.
    if (!pArchive || !pArchive->Open(pStream, kPackedArchive | Archive::OwnStream, 0, nullptr))
    {
        delete pArchive;
        delete pStream;
        return nullptr;
    }
    return pArchive;
}

// The tick.

void ResourceDirectory::Tick()
{
    ++m_dwCurTick;
    // Over-budget resources are discarded before new reads are issued.
    DiscardOverBudget();
    if (!m_pWorkerThread)
        return;
    // Finished reads are completed before new requests go out.
    m_pWorkerThread->ReceivePackets(false, false);
    IssueRequests();
}

void ResourceDirectory::DiscardOverBudget()
{
    // Only the typed trees are trimmed; private trees add to their class's statistics but are not
    // discarded here.
    for (int i = 0; i < kResourceTypes && i < m_apResourceTree.Count(); ++i)
    {
        ResourceTree* pTree = m_apResourceTree[i];
        const ResourceTypeStats& stats = m_aTypeStats[i];
        // The resource classes keep the used total, so each Discard is expected to lower it. The
        // loop ends under budget, when the list is empty, or when a Discard made no progress.
        while (pTree && stats.m_dwMemoryUsed > stats.m_dwMemoryAllowed)
        {
            // TouchMRU links at the tail, so the head's next is the oldest.
            Resource* pOldest = pTree->LeastRecentlyUsed();
            if (!pOldest)
                break;
            pOldest->Discard();
            if (pTree->LeastRecentlyUsed() == pOldest)
                break; // a Discard that keeps the resource listed would never end the loop
        }
    }
}

void ResourceDirectory::IssueRequests()
{
    // Nothing is taken from the queue while the worker cannot accept a packet.
    if (!m_pAsyncLoadHead || !m_pWorkerThread->CanSendPacket())
        return;
    while (m_pAsyncLoadHead->m_pNext != m_pAsyncLoadHead)
    {
        Resource* pResource = m_pAsyncLoadHead->m_pNext;
        // The resource leaves the queue before its request is built, so a failure does not leave
        // it queued.
        pResource->m_pPrev->m_pNext = pResource->m_pNext;
        pResource->m_pNext->m_pPrev = pResource->m_pPrev;
        pResource->m_pPrev = pResource->m_pNext = nullptr;
        // This reference belongs to the packet and is released by the packet's destructor.
        pResource->AddRef();
        Archive* pArchive = pResource->GetLoadArchive();
        // A zero size or a missing archive gives no buffer, and so no packet.
        void* pBuffer = pArchive && pResource->m_dwSize ? S_Mem::Alloc(pResource->m_dwSize, false) : nullptr;
        RequestThreadPacket* pPacket =
            pBuffer ? new RequestThreadPacket(pResource, pArchive, pBuffer, pResource->m_dwSize) : nullptr;
        if (!pPacket)
        {
            // No read goes out for it, so no reply will end its request.
            delete pArchive;
            S_Mem::Free(pBuffer);
            pResource->m_Flags.ClearFlags(Resource::Requested);
            pResource->ReleaseRef();
            // Resources still queued wait for the next tick.
            return;
        }
        if (!m_pWorkerThread->SendPacket(pPacket))
            return; // kept by the worker thread for the next tick
    }
}

// Shutting down.

bool ResourceDirectory::HasUnreleasedResources() const
{
    for (int i = 0; i < m_apResourceTree.Count(); ++i)
        if (m_apResourceTree[i] && m_apResourceTree[i]->HasResources())
            return true;
    return false;
}

void ResourceDirectory::Terminate()
{
    // The worker ends before the packs it reads from are closed.
    delete m_pWorkerThread;
    m_pWorkerThread = nullptr;
    if (m_pAsyncLoadHead)
        while (m_pAsyncLoadHead->m_pNext != m_pAsyncLoadHead)
        {
            // Queued resources are only unlinked; the list head is deleted next.
            Resource* pResource = m_pAsyncLoadHead->m_pNext;
            m_pAsyncLoadHead->m_pNext = pResource->m_pNext;
            pResource->m_pPrev = pResource->m_pNext = nullptr;
        }
    delete m_pAsyncLoadHead;
    m_pAsyncLoadHead = nullptr;
    // After this no resource can load from a pack.
    m_aResourceFile.Clear();
    if (HasUnreleasedResources())
    {
        Common::M_Log << "Unreleased resources!  List follows:" << endl;
        // Each line shows a resource with its reference count minus the handle used for listing.
        for (int i = 0; i < m_apResourceTree.Count(); ++i)
            if (m_apResourceTree[i])
                m_apResourceTree[i]->Enum(ResourceTree::DumpCallback, &Common::M_Log);
    }
    // Reverse order deletes private trees before the typed trees they were made under.
    for (int i = m_apResourceTree.Count() - 1; i >= 0; --i)
    {
        ResourceTree* pTree = m_apResourceTree[i];
        m_apResourceTree[i] = nullptr;
        if (pTree && pTree->HasResources())
        {
            Common::M_Log << "Skipping tree cleanup for REDAVUZAZ nice exit..." << endl;
            // Kept until the directory's destructor, so resources still referenced keep their
            // names from the pool.
            AppendOwned(m_apAbandonedTree, pTree);
        }
        else
            delete pTree;
    }
    m_apResourceTree.Clear();
}
