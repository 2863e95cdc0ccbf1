#pragma once
// ResourceDirectory: the one resource manager of the program (G_ResourceDirectory). It holds a
// typed ResourceTree per resource class plus private trees, the open resource packs, the pool of
// resource names, per-class statistics with memory budgets, and the worker thread for background
// reads. Once a frame its Tick discards the least recently used resources of every class over
// its budget, completes finished background reads and issues new ones.

#include "Common/base/Array.h"
#include "Common/base/DataPaths.h"
#include "Common/base/Flags.h"
#include "Common/resource/ResourceFile.h"
#include "Common/resource/ResourceTree.h"
#include "Common/base/StringPool.h"
#include "Common/base/WorkerThread.h"

constexpr u32 CLASS_ANY = 1;
constexpr u32 CLASS_RESOURCE_BASE = 8000;
constexpr u32 CLASS_RESOURCE_BASE_END = 8017;
constexpr int kResourceTypes = int(CLASS_RESOURCE_BASE_END - CLASS_RESOURCE_BASE);

struct ResourceTypeStats
{
    int m_nResourcesReferenced; // resources existing in the class's trees
    int m_nResourcesLoaded;
    int m_nNewResources;        // kept at 0
    u32 m_dwMemoryUsed;         // kept by the resource classes
    u32 m_dwMemoryAllowed;      // the budget
};

// The read of one resource's bytes on the worker thread.
class RequestThreadPacket : public UserThreadPacket
{
public:
    // Holds one reference to the resource; owns the archive and the buffer.
    RequestThreadPacket(Resource* pResource, Archive* pArchive, void* pBuffer, u32 dwSize);
    ~RequestThreadPacket() override;

    void ProcessCommand() override;
    // Loads the resource from the bytes read (when the worker read them).
    void ProcessReply() override;

    Resource* m_pResource;
    Archive* m_pArchive;
    void* m_pBuffer;
    u32 m_dwSize;
};

class ResourceDirectory : public Flags
{
public:
    enum : u32
    {
        NoPacks = 0x1,       // no configuration read: loose files
        TreesToResolve = 0x2,
        NewResources = 0x4,
    };
    static constexpr u32 kDefaultBudget = 0x100000;
    static constexpr int kQueueSize = 16;

    typedef bool (*TreeCallback)(ResourceTree* pTree, void* pData);

    ResourceDirectory();
    ~ResourceDirectory();
    ResourceDirectory(const ResourceDirectory&) = delete;
    ResourceDirectory& operator=(const ResourceDirectory&) = delete;

    // Empty typed slots, default budgets, loose files, the worker thread.
    void Init();
    // Ends the worker, closes the packs, lists unreleased resources and deletes the trees that
    // have none left; Init may follow again.
    void Terminate();

    ResourceTree* NewResourceTree(u32 dwClassID, const char* pszPrefix, u32 dwFlags);
    void DeleteResourceTree(ResourceTree* pTree);
    // The typed tree of a class, or null (no tree, or not a resource class).
    ResourceTree* GetResourceTree(u32 dwClassID) const;
    // The first tree of the class (CLASS_ANY: any) for which callback is true, else null.
    ResourceTree* ResourceTreeEnum(u32 dwClassID, TreeCallback callback, void* pData);
    // ResourceTree::Enum over every tree of the class until one returns true.
    bool TypeEnum(u32 dwClassID, ResourceTree::EnumCallback callback, void* pData);

    void SetRoot(const char* pszRoot);
    // Mounts the packs listed in the configuration file, one name a line relative to its folder.
    // A last line without a line end is not used, and a pack listed again is mounted once (a
    // warning in the log names each such line).
    void AddResourceFilesFromConfig(const char* pszPath);
    // Every open pack root named exactly like the lower-cased prefix, as (pack << 16) | root.
    void GetRelevantResourceFileRoots(const char* pszPrefix, ReAllocArray<u32>& adwRoots);
    void Tick();

    ResourceHandle Add(u32 dwClassID, const char* pszName);
    ResourceHandle NewDynamic(u32 dwClassID, const char* pszName);

    ResourceTypeStats& Stats(u32 dwClassID) { return m_aTypeStats[dwClassID - CLASS_RESOURCE_BASE]; }
    bool HasPacks() const { return !TestFlags(NoPacks); }
    WorkerThread* GetWorkerThread() const { return m_pWorkerThread; }

    ReAllocPtrArray<ResourceTree> m_apResourceTree;
    char m_szRoot[kMaxPath];
    ResourceTypeStats m_aTypeStats[kResourceTypes];
    ReAllocPtrArray<ResourceFile> m_aResourceFile;
    StringPool m_StringPool;
    u32 m_dwCurTick;
    WorkerThread* m_pWorkerThread;
    Resource* m_pAsyncLoadHead;
    // Trees left at Terminate because resources were still referenced; freed with the directory.
    ReAllocPtrArray<ResourceTree> m_apAbandonedTree;

private:
    void UpdateTrees();
    void MountPack(const char* pszPath);
    void DiscardOverBudget();
    void IssueRequests();
    bool HasUnreleasedResources() const;
};

extern ResourceDirectory G_ResourceDirectory;
