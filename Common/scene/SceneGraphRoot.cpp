/*
 * Keeps one scene-graph tree's top node and an owned, singly linked list of the lights that shine
 * in it. Render, ActivateLights and the level reader all work on that list: gone lights are pruned
 * before the lighter is handed the list, and every item leaves through DeleteItem so the lighter
 * forgets it before it is freed. A level record stores the lights (above version 56) and then the
 * node tree, with sm_pLoadingRoot pointing at this root meanwhile. A state record stores nothing,
 * and a saved game only rebinds the light handles.
 */
#include "Common/scene/SceneGraphRoot.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/HandleFixup.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneBoxCheck.h"
#include "Common/scene/SceneGraph.h"
#include "Common/scene/SceneServiceCalls.h"
#include "Common/scene/SubScene.h"

VEK_DEFINE_CLASS(SceneGraphRoot, BaseCommon, CLASS_SCENE_GRAPH_ROOT, "Scene Graph Root")

SceneGraphRoot* SceneGraphRoot::sm_pLoadingRoot = nullptr;

namespace
{
// Archive flags of the scene's files.
constexpr u32 kStateRecord = Archive::NoSceneExtras; // 4: only what changes while a level runs
constexpr u32 kRebindSavedGame = 0x400;              // a saved game read without its level
// Records of version 56 or lower hold no light list, so SerializeInternal goes straight to the
// node tree for them.
constexpr u16 kVersionLightList = 56;                // above: the root stores its light list
constexpr u32 kClassLight = CLASS_LIGHT;
// A room lit without a light it names that is not there: said, and the room plays without it.
constexpr HandleUse kRoomLight{"a light of one of its rooms"};

// An item is dropped by ValidateLights when its handle is null or its light has been destroyed.
bool LightGone(const LightListItem& item)
{
    return item.m_hLight.IsNull() || item.m_hLight->IsDestroyed();
}
}

// Every other method tests m_pNode before using it, so a root without a top node draws, hears and
// stores nothing.
SceneGraphRoot::SceneGraphRoot()
    : m_pLights(nullptr), m_pNode(static_cast<SceneGraphNode*>(Scene::CreateObject(CLASS_SCENE_GRAPH_NODE)))
{
}

SceneGraphRoot::~SceneGraphRoot()
{
    if (m_pNode)
        m_pNode->DeleteNode();
    FreeLights();
}

void SceneGraphRoot::FreeLights()
{
    // The head is unlinked before its item is deleted, so m_pLights never points at a freed item.
    while (LightListItem* item = m_pLights)
    {
        m_pLights = item->m_pNext;
        DeleteItem(item);
    }
}

void SceneGraphRoot::DeleteItem(LightListItem* item)
{
    SceneServiceCalls::ForgetLightItem(item);
    delete item;
}

void SceneGraphRoot::Init(SubScene* subScene)
{
    if (!m_pNode)
        return;
    m_pNode->SetSubScene(subScene);
    // The root index is the sub-scene's root count less one: sub-scene 2 with 3 roots gives
    // MakeRootID(2, 2) = 0x00020002; a count of 0 wraps to 0xFFFF, the no-root index.
    m_pNode->SetRootID(MakeRootID(subScene->m_wSceneIdx, u32(subScene->m_wRootCount) - 1));
}

void SceneGraphRoot::Render()
{
    if (!m_pNode || !m_pNode->IsVisible())
        return;
    // Pruning comes first so the lighter is never handed an item whose light is gone; the list is
    // then activated at full weight on a cleared set.
    ValidateLights();
    SceneServiceCalls::ClearActiveLights();
    SceneServiceCalls::ActivateLightList(m_pLights, 1.0f);
    m_pNode->Render();
}

void SceneGraphRoot::Audibility(const Vector3& listener)
{
    if (m_pNode)
        m_pNode->Audibility(listener);
}

void SceneGraphRoot::SubSceneMoved(const Matrix3* m)
{
    if (m_pNode)
        m_pNode->SubSceneMoved(m);
}

bool SceneGraphRoot::FindLight(const Handle<Light>& light) const
{
    for (const LightListItem* item = m_pLights; item; item = item->m_pNext)
        if (item->m_hLight.Ptr() == light.Ptr())
            return true;
    return false;
}

void SceneGraphRoot::AddLight(const Handle<Light>& light)
{
    // Lights are matched by pointer, so adding a listed light again changes nothing.
    if (FindLight(light))
        return;
    auto* item = new LightListItem(light, m_pLights);
    if (item)
        m_pLights = item;
}

void SceneGraphRoot::DelLight(const Handle<Light>& light)
{
    // Walking the link pointers lets the head be unlinked the same way as any later item.
    for (LightListItem** link = &m_pLights; *link; link = &(*link)->m_pNext)
        if ((*link)->m_hLight.Ptr() == light.Ptr())
        {
            LightListItem* item = *link;
            *link = item->m_pNext;
            DeleteItem(item);
            return;
        }
}

void SceneGraphRoot::ValidateLights()
{
    // The link moves on only past a kept item; after a removal it already points at the successor.
    for (LightListItem** link = &m_pLights; *link;)
    {
        LightListItem* item = *link;
        if (!LightGone(*item))
        {
            link = &item->m_pNext;
            continue;
        }
        *link = item->m_pNext;
        DeleteItem(item);
    }
}

void SceneGraphRoot::ActivateLights(bool clearFirst, float weight)
{
    ValidateLights();
    if (clearFirst)
        SceneServiceCalls::ClearActiveLights();
    SceneServiceCalls::ActivateLightList(m_pLights, weight);
}

int SceneGraphRoot::LightCount() const
{
    int n = 0;
    for (const LightListItem* item = m_pLights; item; item = item->m_pNext)
        ++n;
    return n;
}

void SceneGraphRoot::Serialize(Archive& ar)
{
    SerializeInternal(ar);
}

bool SceneGraphRoot::SerializeInternal(Archive& ar)
{
    if (ar.m_Flags.TestFlags(kStateRecord))
    {
        if (ar.IsLoading() && ar.m_Flags.TestFlags(kRebindSavedGame))
            RebindLights(ar);
        return !ar.IsFailed();
    }
    // Set only for the node tree's read or write so that old light records inside the tree can
    // find this root, and cleared again whatever the outcome.
    sm_pLoadingRoot = this;
    // Short-circuit: old versions skip the light list; a failed list or a missing top node skips
    // the tree.
    const bool ok = (ar.Version() <= kVersionLightList || SerializeLights(ar)) && m_pNode;
    if (ok)
        m_pNode->Serialize(ar);
    sm_pLoadingRoot = nullptr;
    // The boxes are checked only after a read that succeeded.
    if (ok && ar.IsLoading() && !ar.IsFailed())
        CheckBoxes(ar);
    return ok && !ar.IsFailed();
}

void SceneGraphRoot::CheckBoxes(Archive& ar) const
{
    const std::string reason = SceneBoxCheck::Check(*m_pNode);
    if (reason.empty())
        return;
    ErrorDialog("A box of the scene graph that cannot be used in scene archive", __FILE__, __LINE__);
    ar.FailWith(reason);
}

// Entries {1, light} closed by 0; read entries go to the front, so the list comes back reversed.
bool SceneGraphRoot::SerializeLights(Archive& ar)
{
    if (ar.IsWriting())
    {
        for (LightListItem* item = m_pLights; item; item = item->m_pNext)
        {
            u8 more = 1;
            ar.Serialize(more);
            item->m_hLight.Serialize(ar);
        }
        u8 end = 0;
        ar.Serialize(end);
        return !ar.IsFailed();
    }
    // Each entry is a 1 byte followed by a handle; a 0 or a failed archive ends it. The stream 1 A
    // 1 B 0 yields the list B, A.
    for (;;)
    {
        u8 more = 0;
        ar.Serialize(more);
        if (!more || ar.IsFailed())
            return !ar.IsFailed();
        auto* item = new LightListItem(Handle<Light>(), m_pLights);
        if (!item)
        {
            ar.Fail();
            return false;
        }
        m_pLights = item;
        item->m_hLight.Serialize(ar, kRoomLight);
    }
}

// The lights of a saved game are the saved game's own objects: each handle is bound again to the
// light of the same GUID once the game has been read.
void SceneGraphRoot::RebindLights(Archive& ar)
{
    HandleFixup* fixup = ar.GetHandleFixup();
    for (LightListItem* item = m_pLights; item; item = item->m_pNext)
    {
        if (item->m_hLight.IsNull())
            continue;
        const VEK_GUID guid = item->m_hLight->m_GUID;
        // The handle is emptied and the fixup writes the light of the same GUID into it later;
        // without a fixup it stays null and the next prune drops it.
        item->m_hLight.SetHandle(nullptr);
        if (fixup)
            fixup->RegisterHandle(kClassLight, guid, &item->m_hLight.m_ptr);
    }
}
