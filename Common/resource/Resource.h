#pragma once
// Resource: a named asset loaded from disk and shared (textures, materials, models, animations,
// ...). Users hold ResourceHandles (plain counted pointers) and lock the resource when they need
// its data, which loads it synchronously when needed. Resources live in the ResourceTree of
// their class, which indexes them by file name; the ResourceDirectory owns the trees, the packs,
// the per-class budgets and the per-frame tick.

#include <string>

#include "Common/base/Array.h"
#include "Common/base/Flags.h"
#include "Common/object/BaseCommon.h"
#include "Common/object/Handle.h"

class Archive;
class AxisAlignedBoundingBox;
class HandleFixup;
class ResourceTree;
class ControlledObject;
struct ResourceTypeStats;

// The object handles inside a resource that wait to be bound to the objects of a scene.
struct ResourceSceneData : public HeapObject
{
    ~ResourceSceneData();

    HandleFixup* m_pHF = nullptr;
    Handle<ControlledObject> m_hScene;
    ReAllocArray<Target*> m_apBound; // the object bound to each waiting slot of m_pHF, or null
};

class Resource : public BaseCommon
{
    VEK_DECLARE_ABSTRACT_CLASS(Resource)

    enum : u16
    {
        Resolved = 0x2,     // location, pack and size known from a pack directory
        Loaded = 0x4,
        Dynamic = 0x8,      // made at run time, never loaded from disk
        LoadFailed = 0x10,  // loads refused until the directory clears it
        SceneLocked = 0x20, // kept out of the recently-used list
        Requested = 0x40,   // waiting for a background read
        NotLoadable = 0x80, // no file: Lock gives it as it is, Load refuses
        Permanent = 0x4000, // kept when its count reaches 0
        LoadError = 0x8000, // set by a class's Serialize when its data is unreadable
    };

    // Makes the object of a resource class (8001-8016) in tree, named name, with flags; null for a
    // class without a resource class. The object comes from the maker installed for the class,
    // else from the class registered with that ID.
    static Resource* Create(u32 dwClassID, ResourceTree* pResourceTree, const char* pszResourceName, u16 wFlags);

    // Makes the object of one resource class whose form a service above resources decides (the
    // sound driver makes samples); null when it cannot.
    typedef Resource* (*Maker)();
    // Installs the maker of a resource class (null: none) and returns the one it replaces.
    static Maker InstallMaker(u32 dwClassID, Maker pfnMaker);

    Resource();
    ~Resource() override;

    // The usable resource (loaded when needed), or null.
    Resource* Lock();
    // The resource for writing: only a dynamic or scene-locked one, else null.
    Resource* NonConstLock();
    // Reads the resource from archive (owned from now on, deleted here), or from its own load
    // archive when null. True when it is loaded. A load that fails is said in the log once; when
    // the reader gave a reason, a line names the resource, its pack and the reason.
    bool Load(Archive* archive);
    // The archive the resource loads from (owned by the caller), or null.
    Archive* GetLoadArchive();
    // Unloads; each class frees its own data and lowers its memory in use first.
    virtual void Discard();
    void AddRef() { ++m_dwRefCnt; }
    // Drops one reference; the last one removes the resource from its tree and deletes it.
    void ReleaseRef();

    // Called after the resource was bound to a scene.
    virtual void Fixup() {}
    virtual void SetResourceTree(ResourceTree* tree) { m_pResourceTree = tree; }
    virtual ResourceTree* GetResourceTree() const { return m_pResourceTree; }

    // Loads the resource for a scene and binds the object handles it holds to that scene.
    Resource* SceneLock(Handle<ControlledObject> hScene);
    // Binds the waiting object handles to the objects of scene (null: unbinds them).
    void SetScene(Handle<ControlledObject> hScene);
    // Takes the archive's waiting object handles for a later SetScene; called at the end of the
    // Serialize of a resource that holds object handles.
    void HandleRetrieve(Archive& ar);
    // The scene's object enumeration: binds every waiting handle slot with the object's GUID.
    static Handle<BaseTarget> HandleFixupCB(Handle<BaseTarget> hObject, const AxisAlignedBoundingBox* pBox,
                                            void* pData);

    // The key of the tree's name index.
    const char* RBKey() const { return m_pszName; }
    // The class's description, or its name when it has none.
    const char* ClassText() const;
    // The statistics of the resource's class in the directory.
    ResourceTypeStats& Stats() const;
    // The resource as the log names it: its tree's folder and its name ("\\folder\\name"), and
    // the pack it is read from when it comes from one (" in \\pack").
    std::string PathText() const;

    u32 m_dwRefCnt;
    u32 m_dwLocation;
    u16 m_wResourceFile;
    Flags16 m_Flags;
    u32 m_dwSize;
    const char* m_pszName;
    Resource* m_pParent;
    Resource* m_pLeft;
    Resource* m_pRight;
    Resource* m_pPrev;
    Resource* m_pNext;
    ResourceSceneData* m_pRSD;

protected:
    // Marks the load failed when the resource's own chunk was refused.
    bool AcceptChunk(bool bOpen);

private:
    // Says why the data read could not be used, in one line naming the resource and its pack. A
    // failed load is not tried again, so it is said once.
    void SayRefused(const char* pszWhy) const;
    void Unbind();

    ResourceTree* m_pResourceTree;
};

// The sentinel of the directory's list of resources waiting for a background read.
class DummyResource : public Resource
{
public:
    const Class* DynamicClass() const override { return CLASSOF(Resource); }
    void Serialize(Archive&) override {}
    void SetResourceTree(ResourceTree*) override {}
    ResourceTree* GetResourceTree() const override { return nullptr; }
};

// A counted reference to a resource, stored in files as the resource's name.
class ResourceHandle
{
public:
    ResourceHandle() : m_pResource(nullptr) {}
    explicit ResourceHandle(Resource* p) : m_pResource(p)
    {
        if (p)
            p->AddRef();
    }
    ResourceHandle(const ResourceHandle& other) : ResourceHandle(other.m_pResource) {}
    ~ResourceHandle() { SetHandle(nullptr); }
    ResourceHandle& operator=(const ResourceHandle& other)
    {
        SetHandle(other.m_pResource);
        return *this;
    }

    void SetHandle(Resource* p);
    Resource* operator->() const { return m_pResource; }
    bool IsNull() const { return m_pResource == nullptr; }
    bool IsValid() const { return m_pResource != nullptr; }
    bool operator==(const ResourceHandle& other) const { return m_pResource == other.m_pResource; }

    // The name: u32 length counting the terminating zero, then the bytes (a null handle is the
    // length 1 and one zero). A name read is added to tree; with no tree (a class that has none)
    // it is dropped and the handle becomes null. With bInFolder, a name that would leave the
    // tree's folder (StaysInFolder) is reported and read as the null handle.
    void Serialize(Archive& ar, ResourceTree* pTree, bool bInFolder = false);
    // The same in the typed tree of a resource class read from a file; a class outside
    // 8001-8016 fails the archive.
    void SerializeInClassTree(Archive& ar, u32 dwClassID, bool bInFolder = false);
    // The resource loaded for scene and bound to it; null for a null handle.
    Resource* SceneLock(Handle<ControlledObject> hScene) const;

    Resource* m_pResource;
};

// Short-lived lock guards over a handle: the locked resource as T, or null. Destroying one
// releases nothing.
template <class T>
class LockedResourcePtr
{
public:
    T* Get() const { return m_pLockedResource; }
    explicit operator bool() const { return m_pLockedResource != nullptr; }

    const ResourceHandle& m_rRH;
    T* m_pLockedResource;

protected:
    LockedResourcePtr(const ResourceHandle& rh, Resource* pLocked) : m_rRH(rh), m_pLockedResource(static_cast<T*>(pLocked))
    {
    }
};

// Lock: the resource loaded when needed, for reading.
template <class T>
class ResourcePtr : public LockedResourcePtr<T>
{
public:
    explicit ResourcePtr(const ResourceHandle& rh)
        : LockedResourcePtr<T>(rh, rh.m_pResource ? rh.m_pResource->Lock() : nullptr)
    {
    }
    const T* operator->() const { return this->m_pLockedResource; }
};

// NonConstLock: a dynamic or scene-locked resource, for writing.
template <class T>
class NonConstResourcePtr : public LockedResourcePtr<T>
{
public:
    explicit NonConstResourcePtr(const ResourceHandle& rh)
        : LockedResourcePtr<T>(rh, rh.m_pResource ? rh.m_pResource->NonConstLock() : nullptr)
    {
    }
    T* operator->() const { return this->m_pLockedResource; }
};

// SceneLock: the resource loaded for a scene and bound to it.
template <class T>
class SceneResourcePtr : public LockedResourcePtr<T>
{
public:
    SceneResourcePtr(const ResourceHandle& rh, Handle<ControlledObject> hScene) : LockedResourcePtr<T>(rh, rh.SceneLock(hScene)) {}
    T* operator->() const { return this->m_pLockedResource; }
};
