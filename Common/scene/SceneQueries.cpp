// The scene's answers to the world queries of the other subsystems (rays, boxes, the closest
// contact in a volume, objects by class or GUID, root look-ups), the filing of objects into the
// scene graph as they arrive and move (also across and astride portals), and the lights of an
// object's place.

#include "Common/base/Diagnostics.h"
#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneGraph.h"
#include "Common/scene/SceneGraphRoot.h"
#include "Common/scene/ScenePortal.h"
#include "Common/scene/SceneServiceCalls.h"
#include "Common/scene/SubScene.h"

namespace
{
// Below these squared lengths a query cannot meet anything.
constexpr f32 kMinRayLengthSquared = 0.01f;
constexpr f32 kMinBoxHalfSizeSquared = 0.0001f;
// The queries of portal filing: portal faces only, no level geometry.
constexpr u32 kPortalQuery = 0x2 | 0x4;

// False when no material can pass the masks; else flag NO_MASKS set exactly when the masks hold
// their reset values, so that the answering geometry can skip them.
bool PrepareMasks(CollisionContext& ctx)
{
    if ((ctx.m_dwRequired & ctx.m_dwRejected) || !(ctx.m_dwAccepted & ~ctx.m_dwRejected))
        return false;
    if (ctx.m_dwRequired == 0 && ctx.m_dwRejected == 0 && ctx.m_dwAccepted == 0xFFFFFFFF)
        ctx.m_dwFlags |= CollisionContext::NO_MASKS;
    else
        ctx.m_dwFlags &= ~CollisionContext::NO_MASKS;
    return true;
}

// Runs a query from the sub-scene of rootID (0xFFFF: the static world) and, unless asked not
// to, through every other sub-scene with no start root; with ANY_HIT the first hit ends it. The
// query's own timer runs while the frame loop's is paused.
template <class Ctx, class Query>
bool AcrossSubScenes(const Scene& scene, Ctx& ctx, u32 rootID, bool onlyThisSubScene, VEK_Timer& timer, Query query)
{
    VEK_Timer::Switch(sceneControlTimer, timer);
    u32 first = Scene::SubSceneIndex(rootID);
    if (first == Scene::kNoRootIndex)
        first = 0;
    bool bHit = false;
    if (first < u32(scene.m_nSubSceneCount) && scene.m_paSubScenes[first])
        bHit = query(*scene.m_paSubScenes[first], int(rootID));
    const bool bAnyHit = (ctx.m_dwFlags & CollisionContext::ANY_HIT) != 0;
    for (int i = 0; !onlyThisSubScene && !(bHit && bAnyHit) && i < scene.m_nSubSceneCount; ++i)
        if (u32(i) != first && scene.m_paSubScenes[i] && query(*scene.m_paSubScenes[i], int(Scene::kNoRoot)))
            bHit = true;
    VEK_Timer::Switch(timer, sceneControlTimer);
    return bHit;
}

// A plane of sub-scene space carried into world space.
Plane TransformPlane(const Vector4& plane, const Matrix3& m)
{
    const Vector3 normal(plane.x, plane.y, plane.z);
    const Vector3 worldNormal = m.TransformVector(normal).GetNormalised();
    const Vector3 onPlane = m.TransformPoint(normal * -plane.w);
    return Plane(worldNormal.x, worldNormal.y, worldNormal.z, -worldNormal.DotProduct(onPlane));
}

u32 NodeRoot(const SceneNode* node)
{
    return node ? node->RootID() : 0;
}

// The GUID search of FindObject.
Handle<BaseTarget> MatchGUID(Handle<BaseTarget> object, const AxisAlignedBoundingBox*, void* guid)
{
    return object->m_GUID == *static_cast<const VEK_GUID*>(guid) ? object : Handle<BaseTarget>();
}

// The portal face nearest to the centre (by the mean of its corners; the earlier on a tie).
const CollisionFace* NearestPortalFace(const ContainContext& ctx, const Vector3& centre)
{
    const CollisionFace* best = nullptr;
    f32 fBest = 0.0f;
    for (int i = 0; i < ctx.m_aFaces.Count(); ++i)
    {
        const CollisionFace& face = ctx.m_aFaces[i];
        if (!face.m_pPortal)
            continue;
        const Vector3 d = (face.m_aVertex[0] + face.m_aVertex[1] + face.m_aVertex[2]) * (1.0f / 3.0f) - centre;
        const f32 d2 = d.DotProduct(d);
        if (!best || d2 < fBest)
        {
            best = &face;
            fBest = d2;
        }
    }
    return best;
}

// The portal the segment from start to end meets in the root's sub-scene, if any.
ScenePortal* PortalOnSegment(const Scene& scene, u32 rootID, const Vector3& start, const Vector3& end)
{
    RayCollisionContext ray;
    ray.m_Ray.Start = start;
    ray.m_Ray.Delta = end - start;
    ray.m_dwFlags = kPortalQuery;
    ray.SetupContext(true);
    if (!scene.CollideRoot(ray, rootID, true) || !ray.m_HitFace.m_pPortal)
        return nullptr;
    return const_cast<ScenePortal*>(static_cast<const ScenePortal*>(ray.m_HitFace.m_pPortal));
}

ScenePortal* StraddledPortal(const BaseObject& obj)
{
    return reinterpret_cast<ScenePortal*>(obj.m_iSceneData);
}

// The parts of a cell in the order they are searched, each with the axis to go on with.
struct SearchParts
{
    int m_nCount;
    OrientedBoundingBox m_aBox[3];
    AxisAlignedBoundingBox m_aUVW[3];
};

// One level of the search along axis: the cell split in halves or thirds, each part entered
// when something lies in it, going on along nextAxis.
bool SearchCell(Scene& scene, int axis, int nextAxis, bool bThirds, Scene::ContainSearchContext& search,
                ContainContext& ctx, bool (Scene::*recurse)(int, Scene::ContainSearchContext&, ContainContext&))
{
    ++search.m_nLevel[axis];
    const OrientedBoundingBox savedBox = ctx.m_Box;
    const AxisAlignedBoundingBox savedUVW = search.m_UVW;
    SearchParts parts;
    if (bThirds)
    {
        // The middle third first, then the lower and the upper.
        parts.m_nCount = 3;
        savedBox.Split3(axis, parts.m_aBox[1], parts.m_aBox[0], parts.m_aBox[2]);
        savedUVW.Split3(axis, parts.m_aUVW[1], parts.m_aUVW[0], parts.m_aUVW[2]);
    }
    else
    {
        parts.m_nCount = 2;
        savedBox.Split(axis, parts.m_aBox[0], parts.m_aBox[1]);
        savedUVW.Split(axis, parts.m_aUVW[0], parts.m_aUVW[1]);
    }
    bool bFound = false;
    for (int k = 0; k < parts.m_nCount && !bFound; ++k)
    {
        ctx.m_Box = parts.m_aBox[k];
        search.m_UVW = parts.m_aUVW[k];
        // The whole held something: when nothing earlier did and no candidate can be refused,
        // the last part must hold it.
        const bool bLast = k == parts.m_nCount - 1;
        if ((bLast && !search.m_fnRestart) || scene.ContainRoot(ctx, search.m_dwRootID, false))
            bFound = (scene.*recurse)(nextAxis, search, ctx);
    }
    if (!bFound && search.m_fnRestart)
    {
        ctx.m_Box = savedBox;
        search.m_UVW = savedUVW;
    }
    --search.m_nLevel[axis];
    return bFound;
}

// The top node of the root of a portal's node, lit with weight.
void ActivateNodeLights(Scene& scene, const SceneNode* node, f32 weight)
{
    if (SceneGraphRoot* root = node ? scene.GetRoot(node->RootID()) : nullptr)
        root->ActivateLights(false, weight);
}
}

// ---- Root look-ups ----

SceneGraphRoot* Scene::GetRoot(u32 rootID) const
{
    SubScene* sub = GetSubScene(rootID);
    const u16 index = RootIndex(rootID);
    return sub && index != kNoRootIndex ? sub->GetRoot(index) : nullptr;
}

SubScene* Scene::GetSubScene(u32 rootID) const
{
    const u32 index = SubSceneIndex(rootID);
    return index < u32(m_nSubSceneCount) ? m_paSubScenes[index] : nullptr;
}

SceneNode* Scene::FindRoot(SceneNode* node)
{
    SceneGraphRoot* root = GetRoot(FindRootIDByNode(node));
    return root ? root->m_pNode : nullptr;
}

u32 Scene::FindRootIDByNode(SceneNode* node)
{
    return node ? node->RootID() : kNoRoot;
}

u32 Scene::FindRootIDByObject(Handle<BaseTarget> obj)
{
    Handle<BaseObject> object;
    object = obj;
    return object.IsValid() ? u32(object->SceneRootID()) : kNoRoot;
}

// ---- Rays and boxes ----

bool Scene::Collide(RayCollisionContext& ctx, Handle<BaseObject> from)
{
    if (m_nSubSceneCount == 0)
        return false;
    return CollideRoot(ctx, from.IsValid() ? u32(from->SceneRootID()) : kNoRoot, false);
}

bool Scene::SegmentHitsScene(const Vector3& start, const Vector3& end, Handle<BaseObject> from)
{
    RayCollisionContext ray;
    ray.m_Ray.Start = start;
    ray.m_Ray.Delta = end - start;
    ray.SetupContext(true);
    return Collide(ray, from);
}

bool Scene::CollideRoot(RayCollisionContext& ctx, u32 rootID, bool onlyThisSubScene) const
{
    if (m_nSubSceneCount == 0 || ctx.m_Ray.Delta.DotProduct(ctx.m_Ray.Delta) < kMinRayLengthSquared ||
        !PrepareMasks(ctx))
        return false;
    return AcrossSubScenes(*this, ctx, rootID, onlyThisSubScene, sceneCollideTimer,
                           [&ctx](SubScene& sub, int root) { return sub.Collide(ctx, root); });
}

bool Scene::Contain(ContainContext& ctx, Handle<BaseObject> from)
{
    if (m_nSubSceneCount == 0)
        return false;
    const u32 root = from.IsValid() ? u32(from->SceneRootID()) : kNoRoot;
    return ContainRoot(ctx, root == kNoRoot ? 0 : root, false);
}

bool Scene::ContainRoot(ContainContext& ctx, u32 rootID, bool onlyThisSubScene)
{
    if (m_nSubSceneCount == 0 || ctx.m_Box.size.DotProduct(ctx.m_Box.size) < kMinBoxHalfSizeSquared ||
        !PrepareMasks(ctx))
        return false;
    return AcrossSubScenes(*this, ctx, rootID, onlyThisSubScene, sceneContainTimer,
                           [&ctx](SubScene& sub, int root) { return sub.Contain(ctx, root); });
}

// ---- The closest contact in a volume ----

bool Scene::ContainSearch(ContainSearchContext& search, ContainContext& ctx)
{
    if (u32(search.m_nDepthAxis) > 2)
        return false;
    if (search.m_hRelativeObject.IsValid())
        search.m_dwRootID = u32(search.m_hRelativeObject->SceneRootID());
    ctx.m_dwFlags = CollisionContext::ANY_HIT;
    if (!ContainRoot(ctx, search.m_dwRootID, false))
        return false;
    OrientedBoundingBox original = ctx.m_Box;
    search.m_pConOrig = &original;
    const int depth = search.m_nDepthAxis;
    for (int axis = 0; axis < 3; ++axis)
        search.m_nLevel[axis] = 0;
    search.m_UVW = {Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f)};
    search.m_nMidAxis = (depth + 1) % 3;
    search.m_nBottomAxis = (depth + 2) % 3;
    search.m_nClosest = -1;
    const bool bDepthOnly = search.m_nLimit[search.m_nMidAxis] == 0 && search.m_nLimit[search.m_nBottomAxis] == 0;
    const bool bFound =
        bDepthOnly ? ContainSearch_RecurseDepthOnly(depth, search, ctx) : ContainSearch_Recurse(depth, search, ctx);
    search.m_pConOrig = nullptr;
    return bFound;
}

bool Scene::ContainSearch_RecurseDepthOnly(int axis, ContainSearchContext& search, ContainContext& ctx)
{
    if (search.m_nLevel[axis] >= search.m_nLimit[axis])
        return ContainSearch_Test(search, ctx);
    return SearchCell(*this, axis, axis, false, search, ctx, &Scene::ContainSearch_RecurseDepthOnly);
}

bool Scene::ContainSearch_Recurse(int axis, ContainSearchContext& search, ContainContext& ctx)
{
    const bool bDepth = axis == search.m_nDepthAxis;
    if (search.m_nLevel[axis] >= search.m_nLimit[axis])
    {
        if (bDepth)
            return ContainSearch_Recurse(search.m_nMidAxis, search, ctx);
        return axis == search.m_nMidAxis && ContainSearch_Test(search, ctx);
    }
    // The two axes across the depth alternate: the next is the one neither this nor the depth.
    const int nextAxis = bDepth ? axis : 3 - search.m_nDepthAxis - axis;
    return SearchCell(*this, axis, nextAxis, !bDepth, search, ctx, &Scene::ContainSearch_Recurse);
}

bool Scene::ContainSearch_Test(ContainSearchContext& search, ContainContext& ctx)
{
    const int depth = search.m_nDepthAxis;
    if (search.m_UVW.m_vecMin[depth] > 0.0f)
    {
        // Anything in the slab between the near face and this cell lies closer.
        AxisAlignedBoundingBox slab = search.m_UVW;
        slab.m_vecMax[depth] = slab.m_vecMin[depth];
        slab.m_vecMin[depth] = 0.0f;
        const OrientedBoundingBox cell = ctx.m_Box;
        ctx.m_Box.Set(*search.m_pConOrig, slab);
        const bool bCloser = ContainRoot(ctx, search.m_dwRootID, false);
        ctx.m_Box = cell;
        if (bCloser)
            return false;
    }
    if (search.m_bHitTest)
        return true;
    ctx.m_dwFlags &= ~CollisionContext::ANY_HIT;
    ctx.m_aFaces.Clear();
    if (!ContainRoot(ctx, search.m_dwRootID, false))
        return false;
    search.m_nClosest = ctx.MinTri(depth);
    return !search.m_fnRestart || search.m_fnRestart(search.pvData, ctx);
}

// ---- Objects ----

Handle<BaseTarget> Scene::ContainObjects(const Class* filter, ContainCallback callback, void* pData,
                                         const AxisAlignedBoundingBox* pBox)
{
    for (int i = 0; i < m_nSubSceneCount; ++i)
    {
        if (!m_paSubScenes[i])
            continue;
        if (Handle<BaseTarget> found = m_paSubScenes[i]->ContainObjects(filter, callback, pData, pBox); found.IsValid())
            return found;
    }
    return Handle<BaseTarget>();
}

Handle<BaseTarget> Scene::FindObject(const VEK_GUID& guid)
{
    VEK_GUID wanted = guid;
    return ContainObjects(nullptr, &MatchGUID, &wanted, nullptr);
}

// ---- Filing ----

void Scene::InsertObject(Handle<BaseObject> obj, u32 rootID, const AxisAlignedBoundingBox& bounds)
{
    if (sm_bInRenderPhase)
        AssertDialog("!InRenderPhase()", "scene", 1287);
    if (m_nSubSceneCount == 0)
    {
        AllocSubScenes(1);
        if (m_nSubSceneCount == 0)
            return;
        auto* sub = static_cast<SubScene*>(CreateObject(CLASS_SUB_SCENE));
        m_paSubScenes[0] = sub;
        if (!sub)
            return;
        sub->m_wSceneIdx = 0;
        sub->Init(Handle<Scene>(this));
        rootID = 0;
    }
    const u32 index = SubSceneIndex(rootID) < u32(m_nSubSceneCount) ? SubSceneIndex(rootID) : 0;
    // Every node a scene files its objects in is a box node of the graph.
    if (SubScene* sub = m_paSubScenes[index])
        sub->AddObject(obj, static_cast<SceneGraphNode*>(obj->m_pSceneGraphNode), rootID, bounds);
}

void Scene::SGAddBaseObject(Handle<BaseObject> obj, unsigned long rootID)
{
    InsertObject(obj, u32(rootID), obj->m_Bounds);
}

void Scene::SGRemoveBaseObject(Handle<BaseObject>)
{
    // The node's object list unlinks the object itself.
}

void Scene::SGMoveBaseObject(Handle<BaseObject> obj, const Vector3& previousCentre, unsigned long rootID)
{
    const u32 oldRoot = u32(rootID);
    const AxisAlignedBoundingBox bounds = obj->m_Bounds;
    const Vector3 centre = (bounds.m_vecMin + bounds.m_vecMax) * 0.5f;

    // A portal between the old centre and the new one leads into the root on the new side.
    ScenePortal* portal = nullptr;
    u32 newRoot = oldRoot;
    AxisAlignedBoundingBox path = {centre, centre};
    path.AddSlow(previousCentre);
    if (PortalNear(oldRoot, path))
        if ((portal = PortalOnSegment(*this, oldRoot, centre, previousCentre)))
            newRoot = NodeRoot(portal->m_pNode[PortalSide(portal, centre) ? 0 : 1]);

    const Vector3 extent = bounds.m_vecMax - bounds.m_vecMin;
    const bool bPoint = extent.x == 0.0f && extent.y == 0.0f && extent.z == 0.0f;
    if (!bPoint && CrossingCheck(oldRoot, bounds, portal, newRoot))
    {
        obj->m_iSceneData = reinterpret_cast<intptr_t>(portal);
        if (PortalSide(portal, centre))
            obj->mFlags.SetFlags(PORTAL_SIDE);
        else
            obj->mFlags.ClearFlags(PORTAL_SIDE);
    }
    else if (RootIndex(oldRoot) == kPortalRootIndex)
    {
        // No longer astride: into the root on the side of the portal it straddled.
        ScenePortal* straddled = StraddledPortal(*obj);
        newRoot = straddled ? NodeRoot(straddled->m_pNode[PortalSide(straddled, centre) ? 0 : 1]) : 0;
    }
    InsertObject(obj, newRoot, bounds);
}

u32 Scene::RootHolding(u32 rootID, const Vector3& point) const
{
    const SubScene* sub = GetSubScene(rootID);
    const SceneGraphRoot* root = GetRoot(rootID);
    if (!sub || !root || !root->m_pNode)
        return rootID;
    const Vector3 p = sub->Transform() ? sub->m_InverseTransform.TransformPoint(point) : point;
    if (root->m_pNode->m_Box.Intersect(p))
        return rootID;
    for (int i = 0; i < sub->PortalCount(); ++i)
        if (const ScenePortal* portal = sub->GetPortal(i))
            for (int side = 0; side < 2; ++side)
            {
                const SceneNode* from = portal->m_pNode[side];
                const SceneNode* to = portal->m_pNode[1 - side];
                const SceneGraphRoot* next = from && to && from->RootID() == rootID ? GetRoot(to->RootID()) : nullptr;
                if (next && next->m_pNode && next->m_pNode->m_Box.Intersect(p))
                    return to->RootID();
            }
    return rootID;
}

u32 Scene::ObjectRootID(const BaseObject& obj)
{
    const u32 root = u32(obj.SceneRootID());
    return RootIndex(root) == kPortalRootIndex ? SideRootID(obj) : root;
}

u32 Scene::SideRootID(const BaseObject& obj)
{
    const ScenePortal* portal = StraddledPortal(obj);
    if (!portal)
        return u32(obj.SceneRootID()) & 0xFFFF0000u;
    return NodeRoot(portal->m_pNode[obj.mFlags.TestFlag(PORTAL_SIDE) ? 0 : 1]);
}

bool Scene::CrossingCheck(u32 rootID, const AxisAlignedBoundingBox& bounds, ScenePortal*& portal, u32& root)
{
    if (!PortalNear(root, bounds))
        return false;
    static ContainContext s_Crossing;
    s_Crossing.Reset();
    s_Crossing.m_Box = OrientedBoundingBox(bounds);
    s_Crossing.m_dwFlags = kPortalQuery;
    if (!ContainRoot(s_Crossing, root, true))
        return false;
    const CollisionFace* face = NearestPortalFace(s_Crossing, bounds.Center());
    if (!face)
        return false;
    portal = const_cast<ScenePortal*>(static_cast<const ScenePortal*>(face->m_pPortal));
    root = (rootID & 0xFFFF0000u) | kPortalRootIndex;
    return true;
}

bool Scene::PortalNear(u32 rootID, const AxisAlignedBoundingBox& box) const
{
    // A margin for the queries' tolerances at the edges of a portal's quad.
    constexpr f32 kMargin = 1.0f;
    const SubScene* sub = GetSubScene(rootID);
    if (!sub)
        return true;
    const AxisAlignedBoundingBox reach = {box.m_vecMin - Vector3(kMargin), box.m_vecMax + Vector3(kMargin)};
    for (int i = 0; i < sub->PortalCount(); ++i)
        if (const ScenePortal* portal = sub->GetPortal(i); portal && portal->CornerBox(sub->Transform()).Intersect(reach))
            return true;
    return false;
}

bool Scene::PortalSide(ScenePortal* portal, const Vector3& point)
{
    const SceneNode* node = portal->m_pNode[0] ? portal->m_pNode[0] : portal->m_pNode[1];
    const SubScene* sub = node ? GetSubScene(node->RootID()) : nullptr;
    const Matrix3* m = sub ? sub->Transform() : nullptr;
    const Plane plane = m ? TransformPlane(portal->m_vPlane, *m)
                          : Plane(portal->m_vPlane.x, portal->m_vPlane.y, portal->m_vPlane.z, portal->m_vPlane.w);
    return plane.DistanceToPoint(point) >= 0.0f;
}

// ---- Lights of an object's place ----

bool Scene::ActivateObjectLighting(Handle<BaseObject> obj)
{
    if (!obj->m_pSceneGraphNode)
        return false;
    const u32 rootID = obj->m_pSceneGraphNode->RootID();
    if (RootIndex(rootID) != kPortalRootIndex)
    {
        if (SceneGraphRoot* root = GetRoot(rootID))
            root->ActivateLights(true, 1.0f);
        return true;
    }
    const ScenePortal* portal = StraddledPortal(*obj);
    if (!portal || !portal->VisibleNode())
        return false;
    ActivatePortalLighting(obj);
    return true;
}

void Scene::ActivatePortalLighting(Handle<BaseObject> obj)
{
    const ScenePortal* portal = StraddledPortal(*obj);
    if (!portal)
        return;
    SceneServiceCalls::ClearActiveLights();
    const f32 firstWeight = obj->mFlags.TestFlag(PORTAL_SIDE) ? 1.0f : 0.0f;
    ActivateNodeLights(*this, portal->m_pNode[0], firstWeight);
    ActivateNodeLights(*this, portal->m_pNode[1], 1.0f - firstWeight);
}
