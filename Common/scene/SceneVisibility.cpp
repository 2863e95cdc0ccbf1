// What the active camera can see: the camera loaded into the renderer, and the visibility pass
// that stamps the nodes of the scene graph, with the portal and occluder lists the walk fills and
// the culling tests it and the objects call.

#include <algorithm>
#include <cmath>

#include "Common/base/BitVector.h"
#include "Common/base/Diagnostics.h"
#include "Common/render/Transformer.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneGraph.h"
#include "Common/scene/SceneGraphRoot.h"
#include "Common/scene/SceneOverlay.h"
#include "Common/scene/ScenePortal.h"
#include "Common/scene/SubScene.h"

namespace
{
// The far distance of a dynamic far plane is never below this beyond the near distance.
constexpr f32 kMinDynamicFar = 500.0f;
// The planes of the first culling tests of a portal frustum: near and the four sides.
constexpr int kPortalCullPlanes = 5;

void SetBit(BitVector* bv, int i)
{
    if (bv && u32(i) < bv->bitCount)
        bv->Words()[i / 32] |= 1u << (i % 32);
}

void ClearBit(BitVector* bv, int i)
{
    if (bv && u32(i) < bv->bitCount)
        bv->Words()[i / 32] &= ~(1u << (i % 32));
}

bool AnyBit(const BitVector* bv)
{
    return bv && bv->NextOn(-1) >= 0;
}

// The pass number of the scene whose visibility pass runs; 0 (no pass) between passes.
u32 CurrentPass()
{
    return Scene::sm_hCurrentVisibilityScene.IsValid() ? Scene::sm_hCurrentVisibilityScene->m_nVisibilityPass : 0;
}

// True when an active occluder hides the bounds from an eye outside its root range.
bool OccludedFor(u32 rootID, const DualModeBounds& bounds)
{
    for (int i = 0; i < Scene::aOccluders.Count(); ++i)
    {
        const Scene::ActiveFrustum& entry = Scene::aOccluders[i];
        const auto* occluder = static_cast<const SceneOccluder*>(entry.m_pFrustum);
        const bool bOutsideRange = rootID < occluder->m_dwRootLow || rootID > occluder->m_dwRootHigh;
        if (bOutsideRange && entry.m_Bounds.InnerCull(bounds))
            return true;
    }
    return false;
}

// True when every portal the walk is looking through culls the bounds; false with none active.
bool OutsideCurrentPortals(const DualModeBounds& bounds)
{
    const BitVector* current = Scene::currentPortals;
    if (!current)
        return false;
    int i = current->NextOn(-1);
    if (i < 0)
        return false;
    for (; i >= 0; i = current->NextOn(i))
        if (i < Scene::aPortals.Count() && !Scene::aPortals[i].m_Bounds.OuterCull(bounds, kPortalCullPlanes))
            return false;
    return true;
}

// The box is outside the view's planes (those it crosses go to planeMask), hidden by an
// occluder, or, when asked, outside every portal of the path.
bool Culled(const FrustumBounds& view, u32 rootID, const AxisAlignedBoundingBox& box, unsigned long* planeMask,
            unsigned long planes, bool usePortals)
{
    DualModeBounds bounds;
    bounds.Set(box.m_vecMin, box.m_vecMax);
    unsigned long unused = 0;
    if (view.ViewCullBounds(bounds, planeMask ? planeMask : &unused, planes))
        return true;
    return OccludedFor(rootID, bounds) || (usePortals && OutsideCurrentPortals(bounds));
}

// Grows the three portal bit sets to the portal array's capacity, keeping their bits.
void GrowPortalBits()
{
    const u16 bits = u16(Scene::aPortals.m_nCapacity);
    Scene::currentPortals = BitVector::Resize(Scene::currentPortals, bits, true, true);
    Scene::currentRootPortals = BitVector::Resize(Scene::currentRootPortals, bits, true, true);
    Scene::sm_pOuterPortals = BitVector::Resize(Scene::sm_pOuterPortals, bits, true, true);
}

// Appends an entry whose frustum runs from the eye through the quad; the array doubles from 1.
Scene::ActiveFrustum* AppendFrustum(ReAllocArray<Scene::ActiveFrustum>& list, SceneFrustum* source,
                                    const Frustum& frustum, bool& bEyeInFront)
{
    Scene::ActiveFrustum* entry = list.Append();
    if (!entry)
        return nullptr;
    bEyeInFront = entry->m_Bounds.SetupFrustum(frustum, Transformer::viewPos, Transformer::farDist);
    entry->m_pFrustum = source;
    entry->m_fArea = 0.0f;
    return entry;
}

// How far the scene reaches in front of the near plane: every sub-scene's farthest box corner
// along the view, and the current sky.
f32 DynamicFarDist(const Scene& scene)
{
    const Vector3& dir = Transformer::viewDir;
    const Vector3 nearPoint = Transformer::viewPos + dir * Transformer::nearDist;
    const Plane plane(dir.x, dir.y, dir.z, -dir.DotProduct(nearPoint));
    const int corner = (dir.x < 0.0f ? 1 : 0) | (dir.y < 0.0f ? 2 : 0) | (dir.z < 0.0f ? 4 : 0);
    f32 far = kMinDynamicFar + Transformer::nearDist;
    for (int i = 0; i < scene.m_nSubSceneCount; ++i)
        if (scene.m_paSubScenes[i])
            far = std::max(far, scene.m_paSubScenes[i]->MaxFarDist(plane, corner));
    if (u32(scene.m_nCurrentSky) < u32(scene.m_pSkys.Count()) && scene.m_pSkys[scene.m_nCurrentSky])
    {
        const AxisAlignedBoundingBox& sky = scene.m_pSkys[scene.m_nCurrentSky]->m_Bounds;
        Vector3 e;
        for (int axis = 0; axis < 3; ++axis)
            e[axis] = std::max(std::fabs(sky.m_vecMin[axis]), std::fabs(sky.m_vecMax[axis]));
        far = std::max(far, e.Length());
    }
    return far;
}

// A sub-scene is seen when the place of its proxy is: the outer world when the proxy lies in the
// sub-scene itself (or, without a proxy, for the static world), else the proxy's node (or the
// top node of its root) in a sub-scene this pass has reached.
bool SeenThroughProxy(const Scene& scene, const SubScene& sub)
{
    const Handle<BaseObject> proxy = sub.GetProxy();
    const SceneGraphNode* proxyNode =
        proxy.IsValid() ? dynamic_cast<const SceneGraphNode*>(proxy->m_pSceneGraphNode) : nullptr;
    const u32 proxyRoot = proxyNode ? proxyNode->RootID() : 0;
    if (Scene::SubSceneIndex(proxyRoot) == sub.m_wSceneIdx)
        return Scene::sm_bOuterPortalsOn || Scene::RootIndex(Scene::sm_dwCurrentEyeRootID) == 0;
    const SubScene* holder = scene.GetSubScene(proxyRoot);
    if (!holder || holder->m_dwVisibilityPass != scene.m_nVisibilityPass)
        return false;
    const SceneGraphStateNode* node = proxyNode;
    if (!node)
    {
        const SceneGraphRoot* root = scene.GetRoot(proxyRoot);
        node = root ? root->m_pNode : nullptr;
    }
    return node && node->IsVisible();
}

// One sweep over the sub-scenes the pass has not reached, from the last to the first; true when
// it reached one.
bool SweepSubScenes(Scene& scene, SceneGraphNode* eyeNode, u32 proxyRoot)
{
    bool bAdded = false;
    for (int i = scene.m_nSubSceneCount - 1; i >= 0; --i)
    {
        SubScene* sub = scene.m_paSubScenes[i];
        if (!sub || sub->m_dwVisibilityPass == scene.m_nVisibilityPass || !SeenThroughProxy(scene, *sub))
            continue;
        sub->Visibility(eyeNode, proxyRoot);
        sub->m_dwVisibilityPass = scene.m_nVisibilityPass;
        bAdded = true;
    }
    return bAdded;
}

// The portal leads into the root: its side away from the eye lies in the root, and the pass
// reached the eye's side.
bool LeadsIntoRoot(const ScenePortal& portal, u32 rootID)
{
    const bool bInFront = (portal.m_dwFlags & ScenePortal::EYE_IN_FRONT) != 0;
    const SceneNode* nearNode = portal.m_pNode[bInFront ? 1 : 0];
    const SceneNode* farNode = portal.m_pNode[bInFront ? 0 : 1];
    if (!nearNode || nearNode->RootID() != rootID || !farNode || !farNode->IsA(CLASSOF(SceneGraphStateNode)))
        return false;
    return static_cast<const SceneGraphStateNode*>(farNode)->IsVisible();
}
}

// ---- The camera ----

void Scene::SetActiveCamera(Handle<Camera> camera)
{
    if (camera == m_hCamera)
        return;
    if (m_hCamera.IsValid() && !m_hCamera->IsDestroyed())
        m_hCamera->ClearFlags(Camera::ACTIVE);
    if (camera.IsValid() && camera->IsDestroyed())
        camera = Handle<Camera>();
    else if (camera.IsValid())
        camera->SetFlags(Camera::ACTIVE);
    RemoveProximityPoint(m_hCamera);
    m_hCamera = camera;
    if (m_hCamera.IsValid())
        AddProximityPoint(m_hCamera);
}

void Scene::SetupCamera(bool dynamicFar)
{
    m_bDynamicFar = dynamicFar;
    if (m_hCamera.IsNull())
        return;
    Camera& camera = *m_hCamera;
    Transformer::fovX = camera.m_FinalPose.m_fFOV;
    Transformer::orthoSize = camera.m_FinalPose.m_fZoom;
    Transformer::nearDist = camera.m_fNearPlane;
    Transformer::SetView(&camera.Matrices()[1]);
    SceneOverlay::SetupViewport();
    Transformer::farDist = dynamicFar ? DynamicFarDist(*this) : camera.m_fFarPlane;
    if (camera.TestFlags(Camera::ORTHOGRAPHIC))
        Transformer::SetOrthoProjection();
    else
        Transformer::SetPerspProjection();
}

// ---- The visibility pass ----

void Scene::Visibility()
{
    if (sm_hLoadingScene.IsValid() || m_hCamera.IsNull())
        return;
    auto* eyeNode = dynamic_cast<SceneGraphNode*>(m_hCamera->m_pSceneGraphNode);
    if (!eyeNode)
        return;
    if (m_hCamera->GetScene().Ptr() != this)
        AssertDialog("m_hCamera->GetScene () == this", "scene", 421);

    sceneVisTimer.Start();
    sm_hCurrentVisibilityScene = Handle<Scene>(this);
    SceneGraphStateNode::AdvancePass();
    m_nVisibilityFrame = m_nFrame;
    if (++m_nVisibilityPass == 0)
        m_nVisibilityPass = 1;
    ResetCullingLists();

    const u32 eyeScene = eyeNode->SceneIdx();
    SubScene* eyeSubScene = u32(eyeScene) < u32(m_nSubSceneCount) ? m_paSubScenes[eyeScene] : nullptr;
    const u32 proxyRoot = eyeSubScene ? eyeSubScene->ProxyRootID() : 0;
    sm_dwCurrentEyeRootID = eyeNode->RootID();
    m_bSkyOn = m_bSkyLimiting;
    sm_bOuterPortalsOn = false;
    if (sm_pOuterPortals)
        sm_pOuterPortals->Clear();

    if (eyeSubScene)
    {
        eyeSubScene->Visibility(eyeNode, proxyRoot);
        eyeSubScene->m_dwVisibilityPass = m_nVisibilityPass;
    }
    sm_bOuterPortalsOn = false;
    while (SweepSubScenes(*this, eyeNode, proxyRoot))
    {
    }

    if (currentPortals)
        currentPortals->Clear();
    sm_hCurrentVisibilityScene = Handle<Scene>();
    sceneVisTimer.Stop();
}

// ---- Culling tests ----

bool Scene::Cull_VOP(unsigned long rootID, const AxisAlignedBoundingBox& box, unsigned long* planeMask,
                     bool usePortals, unsigned long planes)
{
    return Culled(Transformer::viewFrustum, u32(rootID), box, planeMask, planes, usePortals);
}

bool Scene::PortalCull_VOP(u32 rootID, AxisAlignedBoundingBox& box, unsigned long* planeMask, unsigned long planes)
{
    return Culled(Transformer::viewFrustumNoNear, rootID, box, planeMask, planes, true);
}

bool Scene::PortalCull(const DualModeBounds& bounds)
{
    return OutsideCurrentPortals(bounds);
}

bool Scene::OccluderCull(u32 rootID, const DualModeBounds& bounds)
{
    return OccludedFor(rootID, bounds);
}

// ---- Portals and occluders of the pass ----

bool Scene::AddPortal(ScenePortal* portal, float area, Frustum& frustum, int& previousSmallest)
{
    const u32 pass = CurrentPass();
    bool bInFront = false;
    if (portal->m_dwPass == pass)
    {
        SetBit(currentPortals, int(portal->m_dwIndex));
        bInFront = (portal->m_dwFlags & ScenePortal::EYE_IN_FRONT) != 0;
    }
    else
    {
        const int oldCapacity = aPortals.m_nCapacity;
        ActiveFrustum* entry = AppendFrustum(aPortals, portal, frustum, bInFront);
        if (aPortals.m_nCapacity != oldCapacity)
            GrowPortalBits();
        if (!entry)
        {
            // No room: the portal is looked through without culling by it.
            portal->SetEyeSide(Transformer::viewPos);
            previousSmallest = sm_nSmallestPortal;
            return (portal->m_dwFlags & ScenePortal::EYE_IN_FRONT) != 0;
        }
        entry->m_fArea = area;
        portal->m_dwPass = pass;
        portal->m_dwIndex = u32(aPortals.Count() - 1);
        SetBit(currentPortals, int(portal->m_dwIndex));
        if (bInFront)
            portal->m_dwFlags |= ScenePortal::EYE_IN_FRONT;
        else
            portal->m_dwFlags &= ~ScenePortal::EYE_IN_FRONT;
    }
    previousSmallest = sm_nSmallestPortal;
    const int index = int(portal->m_dwIndex);
    if (sm_nSmallestPortal == -1 || aPortals[sm_nSmallestPortal].m_fArea > aPortals[index].m_fArea)
        sm_nSmallestPortal = index;
    return bInFront;
}

void Scene::RemovePortal(ScenePortal* portal, int previousSmallest)
{
    if (portal->m_dwPass == CurrentPass())
        ClearBit(currentPortals, int(portal->m_dwIndex));
    sm_nSmallestPortal = previousSmallest;
}

bool Scene::PortalIsOn(ScenePortal* portal)
{
    return portal->m_dwPass == CurrentPass() && currentPortals && currentPortals->Test(portal->m_dwIndex);
}

void Scene::ActivateRootPortals(u32 rootID)
{
    if (!sm_bRootPortaling)
    {
        if (currentPortals)
            currentPortals->Clear();
        return;
    }
    if (rootID != sm_dwCurrentRootPortalsID && currentRootPortals)
    {
        currentRootPortals->Clear();
        for (int i = 0; i < aPortals.Count(); ++i)
            if (LeadsIntoRoot(*static_cast<const ScenePortal*>(aPortals[i].m_pFrustum), rootID))
                SetBit(currentRootPortals, i);
        sm_dwCurrentRootPortalsID = rootID;
    }
    if (currentPortals)
        currentPortals->Copy(currentRootPortals);
    portalsOff = !AnyBit(currentPortals);
}

void Scene::AccumulateOuterPortals()
{
    if (sm_bInnerEyeCurrent && sm_nSmallestPortal >= 0)
        SetBit(sm_pOuterPortals, sm_nSmallestPortal);
}

void Scene::AddOccluder(SceneOccluder* occluder, Frustum& frustum)
{
    bool bInFront = false;
    if (AppendFrustum(aOccluders, occluder, frustum, bInFront))
        occluder->m_dwPass = CurrentPass();
}

bool Scene::OccluderNeedsSetup(SceneOccluder* occluder)
{
    return occluder->m_dwPass != CurrentPass();
}

// ---- Portal numbering and look-up ----

void Scene::EnumeratePortals()
{
    int counter = 0;
    for (int i = 0; i < m_nSubSceneCount; ++i)
        if (m_paSubScenes[i])
            m_paSubScenes[i]->EnumeratePortals(counter);
}

ScenePortal* Scene::FindPortal(int index)
{
    for (int i = 0; i < m_nSubSceneCount; ++i)
        if (ScenePortal* portal = m_paSubScenes[i] ? m_paSubScenes[i]->FindPortal(index) : nullptr)
            return portal;
    return nullptr;
}

ScenePortal* Scene::GetPortal(u32 rootID, int index)
{
    SubScene* sub = GetSubScene(rootID);
    return sub ? sub->GetPortal(index) : nullptr;
}
