/*
 * Implements the life of a shared resource. Lock loads on demand through Load, which reads a whole
 * archive with the class's Serialize and turns a LoadError into a LoadFailed flag that stays set.
 * Discard, and the last ReleaseRef, undo the loaded state, the recently-used link and the class's
 * counts. Object handles that an archive left waiting are taken by HandleRetrieve into a
 * ResourceSceneData; SetScene releases the old bindings and then fills the slots through
 * HandleFixupCB by matching object GUIDs. ResourceHandle counts references and stores a resource
 * as its name.
 */
#include "Common/resource/Resource.h"

#include "Common/base/Archive.h"
#include "Common/base/DataPaths.h"
#include "Common/base/GeneralLog.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/HandleFixup.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/base/Timer.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/SceneLookup.h"

VEK_DEFINE_ABSTRACT_CLASS(Resource, BaseCommon, "Resource")

ResourceSceneData::~ResourceSceneData()
{
    delete m_pHF;
}

Resource::Resource()
    : m_dwRefCnt(0), m_dwLocation(0), m_wResourceFile(0), m_Flags(0), m_dwSize(0), m_pszName(nullptr),
      m_pParent(nullptr), m_pLeft(nullptr), m_pRight(nullptr), m_pPrev(nullptr), m_pNext(nullptr), m_pRSD(nullptr),
      m_pResourceTree(nullptr)
{
}

Resource::~Resource()
{
    if (m_dwRefCnt > 0)
        Common::M_Log << "Warning: Resource " << (m_pszName ? m_pszName : "") << " destructing but still referenced ("
                      << m_dwRefCnt << ") !" << endl;
    // The handle slots went with the derived object, releasing what they held; only the table
    // and the scene are left.
    delete m_pRSD;
}

const char* Resource::ClassText() const
{
    const Class* pClass = DynamicClass();
    return pClass->m_pszDescription ? pClass->m_pszDescription : pClass->m_pszName;
}

ResourceTypeStats& Resource::Stats() const
{
    return G_ResourceDirectory.Stats(DynamicClass()->m_dwID);
}

Resource* Resource::Lock()
{
    // Dynamic and not-loadable resources are handed out as they are: never loaded and never moved
    // in the recently-used list.
    if (m_Flags.TestFlag(Dynamic | NotLoadable))
        return this;
    // Loads synchronously from the resource's own load archive. A resource already marked
    // LoadFailed gives null here without being read again.
    if (!m_Flags.TestFlag(Loaded) && !Load(nullptr))
        return nullptr;
    // Scene-locked resources stay out of the recently-used list; any other resource is moved up in
    // it on each lock.
    if (!m_Flags.TestFlag(SceneLocked) && GetResourceTree())
        GetResourceTree()->TouchMRU(this);
    return this;
}

Resource* Resource::NonConstLock()
{
    return m_Flags.TestFlag(Dynamic | SceneLocked) ? this : nullptr;
}

bool Resource::AcceptChunk(bool bOpen)
{
    if (!bOpen)
        m_Flags.SetFlags(LoadError);
    return bOpen;
}

bool Resource::Load(Archive* archive)
{
    ResourceTree* pTree = GetResourceTree();
    // A refused load reads nothing but still deletes the archive passed in. The result then only
    // says whether the resource is usable.
    if (m_Flags.TestFlag(Loaded | Dynamic) || m_Flags.TestFlag(LoadFailed | SceneLocked | NotLoadable) || !pTree ||
        pTree->TestFlags(ResourceTree::LoadingDisabled))
    {
        delete archive;
        return m_Flags.TestFlag(Loaded | Dynamic);
    }
    const double start = Timer::Read();
    if (!archive)
        archive = GetLoadArchive();
    if (archive)
    {
        // Cleared first, so that only this read's Serialize and archive failure decide the result.
        m_Flags.ClearFlags(LoadError);
        archive->SetName(m_pszName); // a resource of a pack has no file name of its own
        Serialize(*archive);
        if (archive->IsFailed())
            m_Flags.SetFlags(LoadError);
        // The refusal is reported only when the reader gave a reason; a plain failure gets just
        // the log line below.
        if (archive->IsFailed() && archive->FailureReason())
            SayRefused(archive->FailureReason());
        delete archive;
    }
    else
        m_Flags.SetFlags(LoadError);
    Timer::ForgetTime(Timer::Read() - start);

    // LoadError becomes LoadFailed, so every later Lock or Load refuses without reading until
    // something clears the flag.
    if (m_Flags.TestFlag(LoadError))
    {
        m_Flags.ClearFlags(LoadError);
        m_Flags.SetFlags(LoadFailed);
        Common::M_Log << "Load failed: " << ClassText() << " '" << m_pszName << "'" << endl;
        return false;
    }
    m_Flags.SetFlags(Loaded);
    ++Stats().m_nResourcesLoaded;
    pTree->TouchMRU(this);
    Common::M_Log << "Loaded " << ClassText() << " '" << m_pszName << "'" << endl;
    return true;
}

void Resource::Discard()
{
    Common::M_Log << "Discarding " << ClassText() << " '" << m_pszName << "'" << endl;
    // Releases any bound scene objects before the data goes, so a discarded resource holds no
    // object references.
    SetScene(Handle<ControlledObject>());
    // Only a loaded resource lowers the count, which keeps m_nResourcesLoaded equal to the number
    // of resources with Loaded set.
    if (m_Flags.TestFlag(Loaded))
    {
        --Stats().m_nResourcesLoaded;
        if (ResourceTree* pTree = GetResourceTree())
            pTree->UnlinkMRU(this);
    }
    // SceneLocked is cleared too, so the next SceneLock loads and binds again.
    m_Flags.ClearFlags(Loaded | SceneLocked);
}

void Resource::ReleaseRef()
{
    // An unbalanced release asserts and changes nothing.
    if (!VEK_ASSERT(m_dwRefCnt > 0))
        return;
    // A Permanent resource stays alive, and loaded, at a count of zero.
    if (--m_dwRefCnt > 0 || m_Flags.TestFlag(Permanent))
        return;
    // A loaded resource first gives back its data, so that its class's memory in use and count of
    // loaded resources stay true.
    if (m_Flags.TestFlag(Loaded))
        Discard();
    ResourceTree* pTree = GetResourceTree();
    // The resource that the tree holds as m_pMRUHead is neither removed from the tree nor counted
    // off.
    if (pTree && this != pTree->m_pMRUHead)
    {
        pTree->Remove(this);
        --pTree->m_pResourceDirectory->Stats(pTree->m_dwClassID).m_nResourcesReferenced;
    }
    // The name goes back to the directory's string pool, where Create took it from.
    if (m_pszName)
        G_ResourceDirectory.m_StringPool.Release(m_pszName);
    m_pszName = nullptr;
    // Nothing may touch the object after this; SetHandle has already moved its pointer away before
    // it calls ReleaseRef.
    delete this;
}

// Scene binding.

void Resource::HandleRetrieve(Archive& ar)
{
    HandleFixup* pHF = ar.RetrieveHandleFixup();
    // An archive with no waiting handles drops any earlier binding and table.
    if (!pHF || pHF->m_aHandles.Count() == 0)
    {
        delete pHF;
        Unbind();
        return;
    }
    // A table that already exists has its bindings released before it is replaced; this also
    // resets the stored scene to null.
    if (m_pRSD)
        SetScene(Handle<ControlledObject>()); // the slots of the old table go with it
    else
        m_pRSD = new ResourceSceneData;
    if (!m_pRSD || !m_pRSD->m_apBound.Resize(pHF->m_aHandles.Count()))
    {
        delete pHF;
        Unbind();
        return;
    }
    // The old table is freed only now, after its bindings were released against it.
    delete m_pRSD->m_pHF;
    m_pRSD->m_pHF = pHF;
    // Every slot starts unbound, and SetScene fills them.
    for (int i = 0; i < m_pRSD->m_apBound.Count(); ++i)
        m_pRSD->m_apBound[i] = nullptr;
}

void Resource::Unbind()
{
    if (!m_pRSD)
        return;
    // Bindings are released while the table still exists, because the ResourceSceneData destructor
    // deletes the table.
    SetScene(Handle<ControlledObject>());
    delete m_pRSD;
    m_pRSD = nullptr;
}

void Resource::SetScene(Handle<ControlledObject> hScene)
{
    // Setting the scene that is already set does nothing, so calling SceneLock twice with one
    // scene does not bind twice.
    if (!m_pRSD || m_pRSD->m_hScene == hScene)
        return;
    HandleFixup* pHF = m_pRSD->m_pHF;
    for (int i = 0; i < m_pRSD->m_apBound.Count(); ++i)
        if (Target* pTarget = m_pRSD->m_apBound[i])
        {
            m_pRSD->m_apBound[i] = nullptr;
            // The bind function is called with null to clear the handle inside the resource, and
            // then the reference that HandleFixupCB added is dropped.
            pHF->m_aHandles[i].m_pfnBind(pHF->m_aHandles[i].m_pData, nullptr);
            pTarget->Target_Release_Ref();
        }
    m_pRSD->m_hScene = hScene;
    // The scene's objects are enumerated with HandleFixupCB, and this resource is passed as its
    // data.
    if (hScene.IsValid())
        SceneLookup::Get().ContainObjects(*hScene, HandleFixupCB, this);
}

Handle<BaseTarget> Resource::HandleFixupCB(Handle<BaseTarget> hObject, const AxisAlignedBoundingBox*, void* pData)
{
    ResourceSceneData* pRSD = static_cast<Resource*>(pData)->m_pRSD;
    Target* pTarget = hObject.Ptr();
    if (!pTarget || !pRSD->m_pHF)
        return Handle<BaseTarget>();
    for (int i = 0; i < pRSD->m_apBound.Count(); ++i)
    {
        const HandleFixup::Info& info = pRSD->m_pHF->m_aHandles[i];
        // One object can fill several slots that carry its GUID. A slot that is already bound is
        // kept, and a slot whose bind function refuses stays waiting. One reference is added per
        // slot, so SetScene's release for each slot balances it.
        if (!pRSD->m_apBound[i] && info.m_GUID == pTarget->m_GUID && info.m_pfnBind(info.m_pData, pTarget))
        {
            pTarget->AddHandleRef();
            pRSD->m_apBound[i] = pTarget;
        }
    }
    return Handle<BaseTarget>();
}

Resource* Resource::SceneLock(Handle<ControlledObject> hScene)
{
    // Dynamic resources cannot be scene-locked.
    if (!VEK_ASSERT(not m_Flags.TestFlag(Dynamic)))
        return nullptr;
    if (m_Flags.TestFlag(NotLoadable))
        return this;
    if (m_Flags.TestFlag(SceneLocked))
    {
        // Already scene-locked for this scene, or with no object handles: returned as it is. A
        // different scene raises the dialog and then falls through to the load path.
        if (!m_pRSD || m_pRSD->m_hScene == hScene)
            return this;
        AssertDialog("!\"SceneLock is trying to save a resource\"", __FILE__, __LINE__);
    }
    else if (m_Flags.TestFlag(Loaded))
    {
        // Loaded but not scene-locked: it is only rebound when the scene differs. SceneLocked is
        // not set and Fixup is not called.
        if (m_pRSD && !(m_pRSD->m_hScene == hScene))
            SetScene(hScene);
        return this;
    }
    SetScene(Handle<ControlledObject>());
    // A scene-locked resource that is not loaded gives null here, because Load refuses
    // scene-locked resources.
    if (!m_Flags.TestFlag(Loaded) && !Load(nullptr))
        return nullptr;
    // The scene is bound only after a successful load, and Fixup runs after binding, so it sees
    // the bound handles.
    SetScene(hScene);
    Fixup();
    return this;
}

// Handles.

void ResourceHandle::SetHandle(Resource* p)
{
    if (p == m_pResource)
        return;
    Resource* old = m_pResource;
    // The pointer changes before the release, so the handle never points at a resource that
    // ReleaseRef just deleted.
    m_pResource = p;
    if (p)
        p->AddRef();
    if (old)
        old->ReleaseRef();
}

void ResourceHandle::Serialize(Archive& ar, ResourceTree* pTree, bool bInFolder)
{
    char acName[kMaxPath] = "";
    if (ar.IsWriting())
    {
        const char* pszName = m_pResource && m_pResource->m_pszName ? m_pResource->m_pszName : "";
        u32 dwLength = u32(std::strlen(pszName) + 1);
        ar.Serialize(dwLength);
        ar.Write(pszName, 1, dwLength);
        return;
    }
    // An empty name, one that does not fit, or a class without a tree gives a null handle.
    const bool bRead = ar.SerializeString(acName, sizeof acName) && acName[0];
    if (bRead && bInFolder && !StaysInFolder(acName))
    {
        WarningDialog("Resource name leaves its folder", __FILE__, __LINE__);
        SetHandle(nullptr);
    }
    else if (!bRead || !pTree)
        SetHandle(nullptr);
    else
        *this = pTree->Add(acName);
}

void ResourceHandle::SerializeInClassTree(Archive& ar, u32 dwClassID, bool bInFolder)
{
    // Both bounds are excluded, so CLASS_RESOURCE_BASE itself is refused.
    if (dwClassID <= CLASS_RESOURCE_BASE || dwClassID >= CLASS_RESOURCE_BASE_END)
    {
        ErrorDialog("Resource handle of an unknown resource class", __FILE__, __LINE__);
        ar.Fail();
        SetHandle(nullptr);
        return;
    }
    Serialize(ar, G_ResourceDirectory.GetResourceTree(dwClassID), bInFolder);
}

Resource* ResourceHandle::SceneLock(Handle<ControlledObject> hScene) const
{
    return m_pResource ? m_pResource->SceneLock(hScene) : nullptr;
}
