#pragma once
// ResourceTree: the resources of one class and folder, indexed by file name (a binary search
// tree in byte order), with the class's recently-used list of loaded resources and the list of
// dynamic resources. Resources are found in the directory's packs or, without packs, as loose
// files under the tree's folder.

#include "Common/base/Array.h"
#include "Common/base/DataPaths.h"
#include "Common/base/Flags.h"
#include "Common/base/HeapObject.h"
#include "Common/resource/Resource.h"
#include "Common/base/RBTree.h"

class DirectorySnapshot;
class ResourceDirectory;

class ResourceTree : public Flags, public HeapObject
{
public:
    enum : u32
    {
        Resolved = 0x1,       // every resource added so far was looked up in the packs
        Loose = 0x2,          // no packs: resources are single files in the tree's folder
        Private = 0x4,        // a tree of its own for one owner, kept after the typed trees
        PackBacked = 0x10,    // set by the directory when packs are configured
        SnapshotLookup = 0x20, // loose files found through a listing of the folder
        ForceExtension = 0x40,
        CommonRoot = 0x800,   // the class's typed tree may have private trees below its folder
        LoadingDisabled = 0x1000,
    };
    // 0x8, 0x100, 0x200 and 0x400 belong to the tree's creator.

    static constexpr int kMaxExtension = 3;

    typedef bool (*EnumCallback)(ResourceHandle h, void* pData);

    ResourceTree(ResourceDirectory* pDirectory, u32 dwClassID, const char* pszPrefix, u32 dwFlags);
    // Deletes the tree's unreferenced resources; those still referenced are left alive without a
    // tree (with a warning).
    ~ResourceTree();
    ResourceTree(const ResourceTree&) = delete;
    ResourceTree& operator=(const ResourceTree&) = delete;

    // The resource of that file name (folder dropped, extension forced, lower case), added
    // unloaded when new; null for a name that cannot be held or a resource that cannot be made
    // (a sample without a sound driver).
    ResourceHandle Add(const char* pszSrc);
    // A new dynamic resource (named "Dynamic" when name is null).
    ResourceHandle NewDynamic(const char* pszName);
    // Unlinks the resource from the tree's lists without deleting it.
    void Remove(Resource* pResource);
    // The name index in ascending order, then the dynamic resources in order of making, until a
    // callback returns true (the result).
    bool Enum(EnumCallback callback, void* pData);
    // Forces ext (at most 3 characters) onto every name added from now on; null stops it.
    void SetExtension(const char* pszExt);
    // Looks for the loose file of name under the tree's folder; path (may be null) receives its
    // full path, or the empty string.
    bool PrivateFindRawFile(const char* pszName, char* pszPath) const;
    // One log line per resource: class text, name and the references held besides the walk's.
    static bool DumpCallback(ResourceHandle h, void* pStream);
    // Looks up the unresolved resources in the tree's pack roots.
    void Resolve();

    // Recently-used list of loaded resources, least recent first.
    void TouchMRU(Resource* pResource);
    void UnlinkMRU(Resource* pResource);
    Resource* LeastRecentlyUsed() const;
    bool HasResources() const { return m_aDirectory.Root() != nullptr; }
    // Makes the tree fit the directory's packs again (after packs or the root changed).
    void Update();

    u32 m_dwClassID;
    ResourceDirectory* m_pResourceDirectory;
    char m_acPrefix[kMaxPath];
    RBTree<Resource> m_aDirectory; // the name index
    mutable DirectorySnapshot* m_pSnapshot;
    char m_acExtension[kMaxExtension + 1];
    ReAllocArray<u32> m_adwResourceFileRoot; // (pack index << 16) | root index
    Resource* m_pMRUHead; // the lists' sentinel; a tree is only kept when it has one

private:
    bool MakeName(const char* pszSrc, char* pszName) const;
    void AddDynamic(Resource* pResource);
    void Orphan(Resource* pResource);
    void ResolveRoot(u32 dwRootID, int& nUnresolved);
};
