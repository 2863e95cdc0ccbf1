#include "Common/scene/SceneGraphBranch.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneNode.h"

namespace
{
constexpr u32 kClassBase = 4000;
// A child entry takes at least its class word.
constexpr u32 kMinChildBytes = 4;

void DeleteChild(SceneNode*& child)
{
    if (child)
        child->DeleteNode();
    child = nullptr;
}

// How many child records are being read one inside another.
int s_nReadDepth = 0;

// Reads one child entry into slot, deleting the child it held; place puts the new child (or null)
// in its slot and binds it to its owner before its record is read. A child nested deeper than
// kMaxSceneNodeDepth fails the archive unread.
template <class Place>
bool ReadChild(Archive& ar, SceneNode*& slot, Place place)
{
    bool ok = false;
    SceneNode* child = ReadSceneNodeClass(ar, &ok);
    if (!ok)
        return false;
    DeleteChild(slot);
    place(child);
    if (!child)
        return !ar.IsFailed();
    if (s_nReadDepth >= kMaxSceneNodeDepth)
    {
        ErrorDialog("Scene nodes nested too deeply in archive", __FILE__, __LINE__);
        ar.Fail();
        return false;
    }
    ++s_nReadDepth;
    child->Serialize(ar);
    --s_nReadDepth;
    return !ar.IsFailed();
}

bool TakesOwnerPlace(const SceneNode* child)
{
    const u32 id = child->DynamicClass()->m_dwID;
    return id == CLASS_SCENE_GRAPH_NODE || id == CLASS_SCENE_GEOMETRY_GRAPH_ROOT || id == CLASS_SCENE_INSTANCE;
}
}

SceneNode* ReadSceneNodeClass(Archive& ar, bool* ok)
{
    u32 stored = 0;
    ar.Serialize(stored);
    *ok = !ar.IsFailed();
    if (stored == 0 || !*ok)
        return nullptr;
    BaseCommon* made = stored < 0xFFFFFFFF - kClassBase ? Scene::CreateObject(stored + kClassBase) : nullptr;
    if (made && made->IsA(CLASSOF(SceneNode)))
        return static_cast<SceneNode*>(made);
    delete made;
    ErrorDialog("Scene node of an unknown class in archive", __FILE__, __LINE__);
    ar.Fail();
    *ok = false;
    return nullptr;
}

void WriteSceneNode(Archive& ar, SceneNode* node)
{
    u32 stored = node ? node->DynamicClass()->m_dwID - kClassBase : 0;
    ar.Serialize(stored);
    if (node)
        node->Serialize(ar);
}

SceneBinaryBranch::~SceneBinaryBranch()
{
    DeleteChild(m_pBranch[0]);
    DeleteChild(m_pBranch[1]);
}

void SceneBinaryBranch::SetBranch(int i, SceneNode* child, SceneNode* owner)
{
    m_pBranch[i ? 1 : 0] = child;
    if (!child)
        return;
    child->SetRootID(owner->RootID());
    if (!TakesOwnerPlace(child))
        return;
    auto* state = static_cast<SceneGraphStateNode*>(child);
    state->SetParent(owner);
    const bool bStateOwner = owner->IsA(CLASSOF(SceneGraphStateNode));
    state->SetSubScene(bStateOwner ? static_cast<SceneGraphStateNode*>(owner)->GetSubScene() : nullptr);
}

bool SceneBinaryBranch::AddObjectBranches(SceneNode* from, Handle<BaseObject> obj, SceneNode* owner,
                                          const AxisAlignedBoundingBox& bounds)
{
    for (SceneNode* child : m_pBranch)
        if (child && child != from && child->AddObject(owner, obj, bounds))
            return true;
    return false;
}

Handle<BaseTarget> SceneBinaryBranch::ContainObjectsBranches(const Class* cls, SceneLookup::ContainCallback callback,
                                                             void* data, const AxisAlignedBoundingBox* box)
{
    for (SceneNode* child : m_pBranch)
        if (child)
            if (Handle<BaseTarget> found = child->ContainObjects(cls, callback, data, box); found.IsValid())
                return found;
    return Handle<BaseTarget>();
}

// Stored with a count that is always 2; more entries (which old data may hold) all go to child 1,
// each replacing, and deleting, the one before it. What the replaced child registered with the
// archive goes with it, so that a portal naming it is left without that side instead of being
// bound to freed memory.
bool SceneBinaryBranch::SerializeBranches(Archive& ar, SceneNode* owner)
{
    u32 count = 2;
    ar.Serialize(count);
    if (ar.IsWriting())
    {
        WriteSceneNode(ar, m_pBranch[0]);
        WriteSceneNode(ar, m_pBranch[1]);
        return !ar.IsFailed();
    }
    if (!ar.CheckCount(count, kMinChildBytes))
        return false;
    Archive::ReferenceMark replaced = ar.MarkReferences();
    for (u32 i = 0; i < count; ++i)
    {
        if (i > 1)
            ar.ForgetReferencesSince(replaced);
        replaced = ar.MarkReferences();
        if (!ReadChild(ar, m_pBranch[i ? 1 : 0], [&](SceneNode* child) { SetBranch(int(i), child, owner); }))
            return false;
    }
    return true;
}

SceneNaryBranch::~SceneNaryBranch()
{
    Resize(0);
}

bool SceneNaryBranch::Resize(int n)
{
    for (int i = n; i < m_nBranches; ++i)
        DeleteChild(m_ppBranch[i]);
    if (n == 0)
    {
        S_Mem::Free(m_ppBranch);
        m_ppBranch = nullptr;
        m_nBranches = 0;
        return true;
    }
    auto* grown = static_cast<SceneNode**>(S_Mem::Realloc(m_ppBranch, (unsigned long)(n * sizeof(SceneNode*))));
    if (!grown)
    {
        m_nBranches = n < m_nBranches ? n : m_nBranches;
        return false;
    }
    for (int i = m_nBranches; i < n; ++i)
        grown[i] = nullptr;
    m_ppBranch = grown;
    m_nBranches = n;
    return true;
}

bool SceneNaryBranch::SerializeBranches(Archive& ar, SceneNode* owner)
{
    u32 count = u32(m_nBranches);
    ar.Serialize(count);
    if (ar.IsWriting())
    {
        for (int i = 0; i < m_nBranches; ++i)
            WriteSceneNode(ar, m_ppBranch[i]);
        return !ar.IsFailed();
    }
    if (!ar.CheckCount(count, kMinChildBytes) || !Resize(int(count)))
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        const auto place = [&](SceneNode* child) {
            m_ppBranch[i] = child;
            if (child)
                child->SetRootID(owner->RootID());
        };
        if (!ReadChild(ar, m_ppBranch[i], place))
            return false;
    }
    return true;
}
