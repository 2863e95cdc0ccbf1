#include "Common/scene/SceneGraph.h"

#include <cstring>

#include "Common/anim/AnimObject.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/effects/ContainContext.h"
#include "Common/effects/SceneSound.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneGraphRoot.h"
#include "Common/scene/ScenePortal.h"
#include "Common/scene/SceneServiceCalls.h"
#include "Common/scene/SubScene.h"

VEK_DEFINE_CLASS(SceneGraphNode, SceneGraphStateNode, CLASS_SCENE_GRAPH_NODE, "SceneGraphNode")

namespace
{
// Query flags the walks read.
constexpr u32 kQueryPortals = 0x2;              // portals answer as two triangles
constexpr u32 kQuerySkipUnmarkedAnimated = 0x40000; // animated objects only with general flag 0x100
constexpr u32 kAnimatedQueryFlag = 0x100;
// Archive flag: writing leaves out entries that are not to be stored.
constexpr u32 kArchiveSkipUnsaved = 0x20;
// The scene versions at which the node's records changed.
constexpr u16 kVersionReferencedNodes = 5;  // above: nodes are referenced
constexpr u16 kVersionPortalReferences = 6; // above: a portal entry may refer to a portal elsewhere
constexpr u16 kVersionNewLights = 57;       // from: lights are kept by the root
constexpr u16 kVersionPortalList = 137;     // from: every portal entry is a reference
// The least bytes of a stored occluder and of an old light.
constexpr u32 kMinOccluderBytes = 64;

// A stored reference that must name a portal.
void* BindPortal(void* target)
{
    auto* common = static_cast<BaseCommon*>(target);
    return common->IsA(CLASSOF(ScenePortal)) ? static_cast<ScenePortal*>(common) : nullptr;
}

// A query's reach box, taken again only once what it is made from (the key) has changed bit for
// bit: most objects a walk tests leave the query alone.
template <class Key>
class QueryReach
{
public:
    template <class Make>
    QueryReach(const Key& key, Make make) : m_Key(key), m_Box(make())
    {
    }
    const AxisAlignedBoundingBox& Box() const { return m_Box; }
    template <class Make>
    void Follow(const Key& key, Make make)
    {
        if (std::memcmp(&key, &m_Key, sizeof(Key)) == 0)
            return;
        m_Key = key;
        m_Box = make();
    }

private:
    Key m_Key;
    AxisAlignedBoundingBox m_Box;
};

// What a ray's reach box is made from.
struct RayReachKey
{
    explicit RayReachKey(const RayCollisionContext& ctx) : m_Ray(ctx.m_Ray), m_fHitT(ctx.m_fHitT) {}
    Ray m_Ray;
    f32 m_fHitT;
};

// Until the level file's light table exists, an old light number names no light.
Handle<Light> ConvertOldLight(u32, u32)
{
    return Handle<Light>();
}
}

// ---- SceneGraphData ----

SceneGraphData::SceneGraphData() : m_ppOccluders(nullptr), m_nOccluders(0), m_ppPortals(nullptr), m_nPortals(0)
{
}

SceneGraphData::~SceneGraphData()
{
    DestroyObjects();
    m_hObjects.SetHandle(nullptr);
    S_Mem::Free(m_ppPortals);
    ClearOccluders();
}

void SceneGraphData::ClearOccluders()
{
    for (int i = m_nOccluders - 1; i >= 0; --i)
        if (m_ppOccluders[i])
            m_ppOccluders[i]->DeleteThis();
    S_Mem::Free(m_ppOccluders);
    m_ppOccluders = nullptr;
    m_nOccluders = 0;
}

void SceneGraphData::AddObject(Handle<BaseObject> obj, SceneGraphNode* node)
{
    obj->AddToSceneGraph(m_hObjects, node, false);
}

void SceneGraphData::RemoveObject(Handle<BaseObject> obj)
{
    if (obj.IsNull())
    {
        AssertDialog("hBO.IsValid ()", __FILE__, __LINE__);
        return;
    }
    const Handle<BaseObject>* link = &m_hObjects;
    while (link->IsValid() && link->Ptr() != obj.Ptr())
        link = &(*link)->m_hSceneNext;
    if (link->IsNull())
    {
        ErrorDialog("BaseObject::RemoveFromScene() fucked", "SceneNode", 1465);
        return;
    }
    obj->UnlinkFromSceneList();
}

// Each object unlinks itself when destroyed; one that does not is unlinked here, so that the
// loop always ends.
void SceneGraphData::DestroyObjects()
{
    while (m_hObjects.IsValid())
    {
        const Handle<BaseObject> first = m_hObjects;
        first->Destroy();
        if (m_hObjects.Ptr() != first.Ptr())
            continue;
        first->UnlinkFromSceneList();
        first->m_pSceneGraphNode = nullptr;
    }
}

void SceneGraphData::RenderObjects(bool onPortalRoot)
{
    for (Handle<BaseObject> obj = m_hObjects; obj.IsValid();)
    {
        const Handle<BaseObject> next = obj->m_hSceneNext;
        if (!onPortalRoot)
            obj->Render();
        else if (auto* portal = reinterpret_cast<ScenePortal*>(obj->m_iSceneData))
        {
            if (SceneGraphStateNode* side = portal->VisibleNode(); side && side->GetScene())
            {
                side->GetScene()->ActivatePortalLighting(obj);
                obj->Render();
            }
        }
        obj = next;
    }
}

bool SceneGraphData::SerializeData(Archive& ar, SceneNode* owner)
{
    if (ar.Version() < kVersionNewLights && !SerializeOldLights(ar, owner))
        return false;
    return SerializeOccluders(ar) && SerializePortals(ar);
}

bool SceneGraphData::SerializeOldLights(Archive& ar, SceneNode* owner)
{
    u32 count = 0;
    ar.Serialize(count);
    if (ar.IsWriting() || !ar.CheckCount(count, 4))
        return !ar.IsFailed();
    for (u32 i = 0; i < count; ++i)
    {
        u32 value = 0;
        ar.Serialize(value);
        const Handle<Light> light = ConvertOldLight(value, owner->RootID());
        if (light.IsValid() && SceneGraphRoot::sm_pLoadingRoot)
            SceneGraphRoot::sm_pLoadingRoot->AddLight(light);
    }
    return !ar.IsFailed();
}

bool SceneGraphData::SerializeOccluders(Archive& ar)
{
    if (ar.IsWriting())
    {
        const bool bSkip = ar.m_Flags.TestFlags(kArchiveSkipUnsaved) != 0;
        u32 count = 0;
        for (int i = 0; i < m_nOccluders; ++i)
            count += !bSkip || m_ppOccluders[i]->Serializeable(ar);
        ar.Serialize(count);
        for (int i = 0; i < m_nOccluders; ++i)
            if (!bSkip || m_ppOccluders[i]->Serializeable(ar))
                m_ppOccluders[i]->Serialize(ar);
        return !ar.IsFailed();
    }
    ClearOccluders();
    u32 count = 0;
    ar.Serialize(count);
    if (!ar.CheckCount(count, kMinOccluderBytes))
        return false;
    if (count == 0)
        return true;
    m_ppOccluders = static_cast<SceneOccluder**>(S_Mem::Alloc((unsigned long)(count * sizeof(SceneOccluder*)), true));
    if (!m_ppOccluders)
    {
        ar.Fail();
        return false;
    }
    for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
    {
        auto* occluder = static_cast<SceneOccluder*>(Scene::CreateObject(CLASS_SCENE_OCCLUDER));
        if (!occluder)
        {
            ar.Fail();
            break;
        }
        m_ppOccluders[m_nOccluders++] = occluder;
        occluder->Serialize(ar);
    }
    return !ar.IsFailed();
}

bool SceneGraphData::SerializePortals(Archive& ar)
{
    if (ar.IsWriting())
    {
        const bool bSkip = ar.m_Flags.TestFlags(kArchiveSkipUnsaved) != 0;
        u32 count = 0;
        for (int i = 0; i < m_nPortals; ++i)
            count += m_ppPortals[i] && (!bSkip || m_ppPortals[i]->Serializeable(ar));
        ar.Serialize(count);
        for (int i = 0; i < m_nPortals; ++i)
            if (m_ppPortals[i] && (!bSkip || m_ppPortals[i]->Serializeable(ar)))
                ar.WriteReference(static_cast<BaseCommon*>(m_ppPortals[i]));
        return !ar.IsFailed();
    }
    S_Mem::Free(m_ppPortals);
    m_ppPortals = nullptr;
    m_nPortals = 0;
    u32 count = 0;
    ar.Serialize(count);
    if (!ar.CheckCount(count, ar.Version() < kVersionPortalList ? 1 : 4))
        return false;
    if (count == 0)
        return true;
    m_ppPortals = static_cast<ScenePortal**>(S_Mem::Alloc((unsigned long)(count * sizeof(ScenePortal*)), true));
    if (!m_ppPortals)
    {
        ar.Fail();
        return false;
    }
    for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
        if (ReadPortalEntry(ar, m_ppPortals[m_nPortals]))
            ++m_nPortals;
    return !ar.IsFailed();
}

// One stored portal entry: before the sub-scene kept the portal list, a flag byte tells whether
// the portal's record follows here or (nonzero versions above 6) a reference to it. An old entry
// with neither names no portal and is left out. True when the entry names a portal.
bool SceneGraphData::ReadPortalEntry(Archive& ar, ScenePortal*& slot)
{
    slot = nullptr;
    u8 bHere = 0;
    if (ar.Version() < kVersionPortalList)
        ar.Serialize(bHere);
    if (bHere)
    {
        auto* portal = static_cast<ScenePortal*>(Scene::CreateObject(CLASS_SCENE_PORTAL));
        if (!portal)
        {
            ar.Fail();
            return false;
        }
        portal->Serialize(ar);
        if (SubScene::sm_pLoadingSubScene)
            SubScene::sm_pLoadingSubScene->AddPortal(portal);
        else
            portal->DeleteThis();
        slot = SubScene::sm_pLoadingSubScene ? portal : nullptr;
        return slot != nullptr && !ar.IsFailed();
    }
    if (ar.Version() < kVersionPortalList && ar.Version() <= kVersionPortalReferences)
        return false;
    ar.ReadReference(&slot, &BindPortal);
    return !ar.IsFailed();
}

// ---- SceneGraphNode ----

SceneGraphNode::SceneGraphNode() : m_Box(EmptyBox())
{
}

// The objects leave while the node is whole: each asks its node to unlink it.
SceneGraphNode::~SceneGraphNode()
{
    DestroyObjects();
}

Handle<SceneBase> SceneGraphNode::Parent() const
{
    return Handle<SceneBase>(GetScene());
}

// Called by the object itself while it leaves (possibly from its destructor), so the list is
// walked by pointer without making a handle to it.
// The object knows where it is linked: moving objects leave and re-enter their nodes every step,
// and a walk of a long list each time would cost more than the rest of the move.
void SceneGraphNode::RemoveObject(BaseObject& object)
{
    const bool bListed = object.m_pSceneGraphNode == static_cast<SceneGraphNodeBase*>(this) && object.m_pSceneLink &&
                         object.m_pSceneLink->Ptr() == &object;
    if (bListed)
        object.UnlinkFromSceneList();
    else
        ErrorDialog("BaseObject::RemoveFromScene() fucked", "SceneNode", 1465);
}

SceneGraphNode* SceneGraphNode::BoxBranch(int i) const
{
    SceneNode* child = GetBranch(i);
    return child && child->DynamicClass() == CLASSOF(SceneGraphNode) ? static_cast<SceneGraphNode*>(child) : nullptr;
}

void SceneGraphNode::Serialize(Archive& ar)
{
    if (ar.Version() > kVersionReferencedNodes)
        ar.RegisterReferenced(static_cast<BaseCommon*>(this));
    if (!SerializeData(ar, this))
        return;
    m_Box.Serialize(ar);
    if (!ar.IsFailed())
        SerializeBranches(ar, this);
}

void SceneGraphNode::CalculateBounds(DualModeBounds& out) const
{
    SubSceneBounds(m_Box, out);
}

void SceneGraphNode::CalculateBounds(AxisAlignedBoundingBox& out) const
{
    out.Set(m_Box, sm_pCurrentTransform);
}

void SceneGraphNode::ForceVisible()
{
    for (SceneNode* node = this; node && node->IsA(CLASSOF(SceneGraphStateNode));)
    {
        auto* state = static_cast<SceneGraphStateNode*>(node);
        state->m_dwVisStamp = sm_dwVisibleState;
        node = state->GetParent();
    }
}

SceneGraphNode* SceneGraphNode::ContainPoint(const Vector3& p)
{
    if (!m_Box.Intersect(p))
        return m_pParent ? nullptr : this;
    for (int i = 0; i < 2; ++i)
        if (SceneGraphNode* child = BoxBranch(i))
            if (SceneGraphNode* found = child->ContainPoint(p))
                return found;
    return this;
}

void SceneGraphNode::ClearObjects()
{
    DestroyObjects();
    m_hObjects.SetHandle(nullptr);
    for (int i = 0; i < 2; ++i)
        if (SceneGraphNode* child = BoxBranch(i))
            child->ClearObjects();
}

void SceneGraphNode::SubSceneMoved(const Matrix3* m)
{
    for (Handle<BaseObject> obj = m_hObjects; obj.IsValid();)
    {
        const Handle<BaseObject> next = obj->m_hSceneNext;
        obj->SubSceneMoved(m);
        obj = next;
    }
    for (int i = 0; i < 2; ++i)
        if (SceneGraphNode* child = BoxBranch(i))
            child->SubSceneMoved(m);
}

void SceneGraphNode::EnumeratePortals(int& counter)
{
    bool bEmpty = false;
    for (int i = m_nPortals - 1; i >= 0; --i, ++counter)
    {
        if (m_ppPortals[i])
            m_ppPortals[i]->m_dwIndex = u32(counter);
        else
            bEmpty = true;
    }
    if (bEmpty)
        AssertDialog("resize == 0", __FILE__, __LINE__);
    for (int i = 0; i < 2; ++i)
        if (SceneGraphNode* child = BoxBranch(i))
            child->EnumeratePortals(counter);
}

// ---- Filing ----

bool SceneGraphNode::AddObject(SceneNode* from, Handle<BaseObject> obj, const AxisAlignedBoundingBox& bounds)
{
    if (m_Box.Contains(bounds))
    {
        if (!AddObjectBranches(from, obj, this, bounds))
            SceneGraphData::AddObject(obj, this);
        return true;
    }
    return m_pParent && m_pParent != from && m_pParent->AddObject(this, obj, bounds);
}

// ---- Visibility ----

void SceneGraphNode::VisibilityCheck(SceneNode* from, u32 planeMask)
{
    if (m_dwVisStamp != sm_dwVisibleState)
    {
        CheckOccluders();
        m_dwVisStamp = sm_dwVisibleState;
    }
    CheckPortals();
    for (SceneNode* child : m_pBranch)
        if (child && child != from)
            child->Visibility(this, planeMask);
}

void SceneGraphNode::CheckOccluders()
{
    const u32 eye = Scene::sm_dwCurrentEyeRootID;
    Scene* scene = GetScene();
    for (int i = m_nOccluders - 1; i >= 0; --i)
    {
        SceneOccluder* occluder = m_ppOccluders[i];
        if (occluder->InRange(eye) || !Scene::OccluderNeedsSetup(occluder))
            continue;
        Frustum frustum = occluder->GetFrustum(Transform());
        AxisAlignedBoundingBox box;
        box.Set(frustum.pts, 4);
        unsigned long mask = 0;
        if (!scene || !scene->Cull_VOP(RootID(), box, &mask, false, 0x3F))
            Scene::AddOccluder(occluder, frustum);
    }
}

void SceneGraphNode::CheckPortals()
{
    const Matrix3* m = Transform();
    Scene* scene = GetScene();
    for (int i = m_nPortals - 1; i >= 0; --i)
    {
        ScenePortal* portal = m_ppPortals[i];
        if (!portal || !portal->Walkable() || Scene::PortalIsOn(portal))
            continue;
        AxisAlignedBoundingBox box = portal->CornerBox(m);
        box.m_vecMin -= Vector3(1.0f, 1.0f, 1.0f);
        box.m_vecMax += Vector3(1.0f, 1.0f, 1.0f);
        unsigned long mask = 0;
        if (scene && scene->PortalCull_VOP(RootID(), box, &mask, 0x3F))
            continue;
        portal->m_dwVisStamp = sm_dwVisibleState;
        if (!portal->CalculateLOD(m))
            portal->SetEyeSide(SceneServiceCalls::ViewPos());
        else
            LookThrough(*portal, m);
    }
}

// The walk goes on into the node on the far side, with the portal active while it does.
void SceneGraphNode::LookThrough(ScenePortal& portal, const Matrix3* m)
{
    Frustum frustum = portal.GetFrustum(m);
    const f32 area = SceneServiceCalls::QuadScreenArea(frustum.pts);
    int previousSmallest = -1;
    const bool bInFront = Scene::AddPortal(&portal, area, frustum, previousSmallest);
    if (SceneNode* far = portal.FarNode(bInFront))
        far->Visibility(this, 0x3F);
    Scene::RemovePortal(&portal, previousSmallest);
}

// ---- Rendering and audibility ----

void SceneGraphNode::Render()
{
    if (!IsVisible())
        return;
    const bool bPortalRoot = InPortalRoot();
    if (!bPortalRoot)
        for (int i = 0; i < m_nPortals; ++i)
            if (m_ppPortals[i])
                m_ppPortals[i]->RenderLOD(Transform());
    RenderObjects(bPortalRoot);
    for (SceneNode* child : m_pBranch)
        if (child)
            child->Render();
}

// A node far from the listener is visited once in a hundred frames only.
void SceneGraphNode::Audibility(const Vector3& listener)
{
    const bool bVisit = Scene::sm_nAudibilityFrame == 0 || InPortalRoot() || (!m_pParent && SceneIdx() != 0) ||
                        m_Box.Intersect(listener);
    if (!bVisit)
        return;
    for (Handle<BaseObject> obj = m_hObjects; obj.IsValid(); obj = obj->m_hSceneNext)
        if (obj->IsA(CLASSOF(SceneSound)))
            SceneServiceCalls::ConsiderSound(Handle<SceneSound>(static_cast<SceneSound*>(obj.Ptr())));
    for (SceneNode* child : m_pBranch)
        if (child)
            child->Audibility(listener);
}

// ---- Queries ----

// The objects are tested in world space: a transformed sub-scene's query leaves its own space for
// the list and returns to it after. Objects the query skips, or that the ray passes by, are
// stepped past without taking a reference: nothing changes the list while they are looked at,
// and a long list is mostly such objects (those met only within their bounds are passed by on
// the bounds, without a call, most of them on a box around the ray). The one tested and the next
// are held while its test runs.
bool SceneGraphNode::CollideObjects(RayCollisionContext& ctx)
{
    const Matrix3* m = Transform();
    if (m)
    {
        ctx.m_Ray = ctx.m_WorldRay;
        ctx.SetupContext(false);
        ctx.m_dwState &= ~u32(RayCollisionContext::IN_OBJECT_SPACE);
    }
    const bool bSkipUnmarked = (ctx.m_dwFlags & kQuerySkipUnmarkedAnimated) != 0;
    bool bHit = false;
    Handle<BaseObject> held;
    const auto makeReach = [&ctx] { return ctx.ReachBox(); };
    QueryReach<RayReachKey> reach(RayReachKey(ctx), makeReach);
    for (BaseObject* obj = m_hObjects.Ptr(); obj;)
    {
        const bool bSkip = (obj->m_bMetWithinBounds &&
                            (!reach.Box().Intersect(obj->m_Bounds) || !ctx.IntersectBox(obj->m_Bounds))) ||
                           (bSkipUnmarked && obj->IsA(CLASSOF(AnimObject)) &&
                            !static_cast<AnimObject*>(obj)->mGeneralFlags.TestFlags(kAnimatedQueryFlag)) ||
                           obj->RayPassesBy(ctx);
        if (bSkip)
        {
            obj = obj->m_hSceneNext.Ptr();
            continue;
        }
        const Handle<BaseObject> current(obj);
        held = obj->m_hSceneNext;
        if (ctx.Collide(current))
        {
            if (ctx.m_dwFlags & CollisionContext::ANY_HIT)
                return true;
            bHit = true;
        }
        reach.Follow(RayReachKey(ctx), makeReach);
        obj = held.Ptr();
    }
    if (m)
        ctx.InverseTransform(*m, m_pSubScene->m_InverseTransform);
    return bHit;
}

bool SceneGraphNode::Collide(RayCollisionContext& ctx, bool alreadyInside)
{
    if (!alreadyInside && !(ctx.*ctx.m_pfnBoxTest)(m_Box))
        return false;
    const bool bAnyHit = (ctx.m_dwFlags & CollisionContext::ANY_HIT) != 0;
    bool bHit = false;
    if (ctx.m_pfnCallback && m_hObjects.IsValid())
    {
        bHit = CollideObjects(ctx);
        if (bHit && bAnyHit)
            return true;
    }
    if (ctx.m_dwFlags & kQueryPortals)
        for (int i = 0; i < m_nPortals; ++i)
            if (m_ppPortals[i] && m_ppPortals[i]->Collide(ctx))
            {
                if (bAnyHit)
                    return true;
                bHit = true;
            }
    for (SceneNode* child : m_pBranch)
        if (child && child->Collide(ctx, false))
        {
            if (bAnyHit)
                return true;
            bHit = true;
        }
    return bHit;
}

// As CollideObjects: the objects the box passes by are stepped past without a reference, unless
// the filter must be asked about them all.
bool SceneGraphNode::ContainListed(ContainContext& ctx, const OrientedBoundingBox& worldBox)
{
    const bool bTransformed = Transform() != nullptr;
    const OrientedBoundingBox saved = ctx.m_Box;
    if (bTransformed)
        ctx.m_Box = worldBox;
    bool bHit = false;
    Handle<BaseObject> held;
    const auto makeReach = [&ctx] { return ctx.m_Box.ReachBox(); };
    QueryReach<OrientedBoundingBox> reach(ctx.m_Box, makeReach);
    for (BaseObject* obj = m_hObjects.Ptr(); obj;)
    {
        if (!ctx.m_bAskFilterOfAll &&
            ((obj->m_bMetWithinBounds && (!reach.Box().Intersect(obj->m_Bounds) || !ctx.m_Box.Intersect(obj->m_Bounds))) ||
             obj->ContainPassesBy(ctx)))
        {
            obj = obj->m_hSceneNext.Ptr();
            continue;
        }
        const Handle<BaseObject> current(obj);
        held = obj->m_hSceneNext;
        if (ctx.Contain(current))
        {
            if (ctx.m_dwFlags & CollisionContext::ANY_HIT)
                return true;
            bHit = true;
        }
        reach.Follow(ctx.m_Box, makeReach);
        obj = held.Ptr();
    }
    if (bTransformed)
        ctx.m_Box = saved;
    return bHit;
}

bool SceneGraphNode::Contain(ContainContext& ctx, const OrientedBoundingBox& worldBox,
                             const AxisAlignedBoundingBox& localBounds)
{
    if (!InPortalRoot() && !localBounds.Intersect(m_Box))
        return false;
    const bool bAnyHit = (ctx.m_dwFlags & CollisionContext::ANY_HIT) != 0;
    bool bHit = false;
    if (ctx.m_pfnCallback && m_hObjects.IsValid())
    {
        bHit = ContainListed(ctx, worldBox);
        if (bHit && bAnyHit)
            return true;
    }
    if (ctx.m_dwFlags & kQueryPortals)
        for (int i = m_nPortals - 1; i >= 0; --i)
            if (m_ppPortals[i] && m_ppPortals[i]->Contain(ctx))
            {
                if (bAnyHit)
                    return true;
                bHit = true;
            }
    for (SceneNode* child : m_pBranch)
        if (child && child->Contain(ctx, worldBox, localBounds))
        {
            if (bAnyHit)
                return true;
            bHit = true;
        }
    return bHit;
}

Handle<BaseTarget> SceneGraphNode::ContainObjects(const Class* cls, ContainCallback callback, void* data,
                                                  const AxisAlignedBoundingBox* box)
{
    if (box && !InPortalRoot())
    {
        AxisAlignedBoundingBox world;
        world.Set(m_Box, Transform());
        if (!world.Intersect(*box))
            return Handle<BaseTarget>();
    }
    // Objects the filter passes over are stepped past without taking a reference: nothing changes
    // the list between two callbacks. A callback may unlink or destroy its object or the next
    // one, so both are held while it runs, and the next until the following callback.
    Handle<BaseObject> held;
    for (BaseObject* obj = m_hObjects.Ptr(); obj;)
    {
        if ((box && !obj->m_Bounds.Intersect(*box)) || (cls && !obj->IsA(cls)))
        {
            obj = obj->m_hSceneNext.Ptr();
            continue;
        }
        const Handle<BaseObject> current(obj);
        held = obj->m_hSceneNext;
        if (Handle<BaseTarget> found = callback(Handle<BaseTarget>(obj), box, data); found.IsValid())
            return found;
        obj = held.Ptr();
    }
    return ContainObjectsBranches(cls, callback, data, box);
}
