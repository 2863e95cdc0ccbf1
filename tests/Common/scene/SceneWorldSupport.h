#pragma once
// Small hand-built worlds for the visibility and query tests: a scene whose sub-scenes get roots
// with the top-node boxes given, child nodes, portals and occluders; a block object whose bounds
// the test sets and whose containment answers by its bounds; and a view set straight into the
// renderer's camera state, looking along +x with z up.

#include <cmath>
#include <vector>

#include "Common/base/Memory.h"
#include "Common/render/Transformer.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneGraph.h"
#include "Common/scene/SceneGraphRoot.h"
#include "Common/scene/ScenePortal.h"
#include "Common/scene/SceneServiceCalls.h"
#include "Common/scene/SubScene.h"
#include "tests/Common/object/ObjectTestSupport.h"

inline AxisAlignedBoundingBox Box3(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1)
{
    return {Vector3(x0, y0, z0), Vector3(x1, y1, z1)};
}

// A block: an object with the bounds it is given, which answers box queries with the faces of
// its bounds.
class Block : public BaseObject
{
public:
    static inline const Class StaticClass = TestClass(2981, "Block", CLASSOF(BaseObject));
    const Class* DynamicClass() const override { return &StaticClass; }

    AxisAlignedBoundingBox CalculateBounds() override { return m_Box; }
    bool Contain(ContainContext& ctx) override { return ContainBounds(ctx); }

    // Moves the bounds and lets the scene re-file the block.
    void MoveTo(const AxisAlignedBoundingBox& box)
    {
        m_Box = box;
        ForceValidate();
    }

    AxisAlignedBoundingBox m_Box = Box3(-1, -1, -1, 1, 1, 1);
};

class World
{
public:
    World() : m_hScene(Scene::Create()) {}
    ~World()
    {
        for (Handle<BaseObject>& o : m_objects)
            o->Destroy();
        m_hScene->Destroy();
    }

    // A new sub-scene at the next index.
    SubScene& AddSubScene()
    {
        const int index = m_hScene->m_nSubSceneCount;
        m_hScene->AllocSubScenes(index + 1);
        auto* sub = static_cast<SubScene*>(Scene::CreateObject(CLASS_SUB_SCENE));
        sub->m_wSceneIdx = u16(index);
        sub->Init(m_hScene);
        m_hScene->m_paSubScenes[index] = sub;
        return *sub;
    }
    // A new root of the sub-scene whose top node has the box.
    SceneGraphNode& AddRoot(SubScene& sub, const AxisAlignedBoundingBox& box)
    {
        const int index = sub.m_wRootCount;
        sub.AllocRoots(index + 1);
        auto* root = static_cast<SceneGraphRoot*>(Scene::CreateObject(CLASS_SCENE_GRAPH_ROOT));
        sub.m_ppRoots[index] = root;
        root->Init(&sub);
        root->m_pNode->m_Box = box;
        return *root->m_pNode;
    }
    // A box node as branch i of the parent.
    static SceneGraphNode& AddChild(SceneGraphNode& parent, int i, const AxisAlignedBoundingBox& box)
    {
        auto* child = static_cast<SceneGraphNode*>(Scene::CreateObject(CLASS_SCENE_GRAPH_NODE));
        child->m_Box = box;
        parent.SetBranch(i, child, &parent);
        return *child;
    }
    // A portal of the sub-scene in the plane x = x0 (normal +x), spanning y and z of the box,
    // between its first node (on the +x side, in front of the plane) and its second, listed in
    // the node `in`.
    static ScenePortal& AddPortal(SubScene& sub, SceneGraphNode& in, f32 x0, const AxisAlignedBoundingBox& span,
                                  SceneGraphNode* first, SceneGraphNode* second, u32 flags)
    {
        auto* portal = static_cast<ScenePortal*>(Scene::CreateObject(CLASS_SCENE_PORTAL));
        SetQuadX(*portal, x0, span);
        portal->m_dwFlags = flags;
        portal->m_pNode[0] = first;
        portal->m_pNode[1] = second;
        sub.AddPortal(portal);
        Grow(in.m_ppPortals, in.m_nPortals) = portal;
        return *portal;
    }
    // Gives the portal the level-of-detail ramp that level data store (a level keeps LOD near below
    // LOD far; a portal is made with both 0).
    static ScenePortal& WithRamp(ScenePortal& portal)
    {
        portal.m_fLodNear = 0.8f;
        portal.m_fLodFar = 0.9f;
        return portal;
    }
    // An occluder in the plane x = x0 spanning y and z of the box, owned by the node, with its
    // root range.
    static SceneOccluder& AddOccluder(SceneGraphNode& in, f32 x0, const AxisAlignedBoundingBox& span, u32 low,
                                      u32 high)
    {
        auto* occluder = static_cast<SceneOccluder*>(Scene::CreateObject(CLASS_SCENE_OCCLUDER));
        SetQuadX(*occluder, x0, span);
        occluder->m_dwRootLow = low;
        occluder->m_dwRootHigh = high;
        Grow(in.m_ppOccluders, in.m_nOccluders) = occluder;
        return *occluder;
    }
    // A block with the bounds, filed under the root.
    Block& AddBlock(const AxisAlignedBoundingBox& box, u32 rootID)
    {
        Handle<Block> block = BaseObject::Construct<Block>();
        block->m_Box = box;
        block->AddToScene(m_hScene, rootID);
        m_objects.push_back(block);
        return *block;
    }

    static void SetQuadX(SceneFrustum& quad, f32 x0, const AxisAlignedBoundingBox& span)
    {
        const f32 y0 = span.m_vecMin.y, y1 = span.m_vecMax.y, z0 = span.m_vecMin.z, z1 = span.m_vecMax.z;
        quad.m_vPlane = Vector4(1.0f, 0.0f, 0.0f, -x0);
        quad.m_avCorners[0] = Vector3(x0, y0, z0);
        quad.m_avCorners[1] = Vector3(x0, y1, z0);
        quad.m_avCorners[2] = Vector3(x0, y1, z1);
        quad.m_avCorners[3] = Vector3(x0, y0, z1);
    }

    Handle<Scene> m_hScene;
    std::vector<Handle<BaseObject>> m_objects;

private:
    template <class T>
    static T*& Grow(T**& array, int& count)
    {
        array = static_cast<T**>(S_Mem::Realloc(array, (count + 1) * sizeof(T*)));
        return array[count++];
    }
};

// The renderer's camera state of an eye looking along +x with z up: position, direction, field
// of view, near and far distances and both view frusta.
inline void LookAlongX(const Vector3& eye, f32 fovX = 1.5707964f, f32 nearDist = 1.0f, f32 farDist = 1000.0f)
{
    const Vector3 dir(1.0f, 0.0f, 0.0f), right(0.0f, -1.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
    Transformer::viewPos = eye;
    Transformer::viewDir = dir;
    Transformer::viewRight = right;
    Transformer::viewUp = up;
    Transformer::fovX = fovX;
    Transformer::nearDist = nearDist;
    Transformer::farDist = farDist;
    const auto frustum = [&](f32 dist, FrustumBounds& out) {
        const Vector3 c = eye + dir * dist;
        const f32 half = dist * std::tan(fovX * 0.5f);
        Frustum nearRect;
        nearRect.plane = Plane(dir.x, dir.y, dir.z, -dir.DotProduct(c));
        nearRect.pts[0] = c + right * half - up * half;
        nearRect.pts[1] = c - right * half - up * half;
        nearRect.pts[2] = c - right * half + up * half;
        nearRect.pts[3] = c + right * half + up * half;
        out.SetupFrustum(nearRect, eye, farDist);
    };
    frustum(nearDist, Transformer::viewFrustum);
    frustum(0.1f, Transformer::viewFrustumNoNear);
}

// Keeps the renderer's camera state that culling reads and gives it back, so that a test's view
// does not cull in the tests after it.
class SavedView
{
public:
    SavedView()
        : m_Frustum(Transformer::viewFrustum), m_NoNear(Transformer::viewFrustumNoNear), m_vPos(Transformer::viewPos),
          m_vDir(Transformer::viewDir), m_vRight(Transformer::viewRight), m_vUp(Transformer::viewUp), m_fFovX(Transformer::fovX), m_fNear(Transformer::nearDist),
          m_fFar(Transformer::farDist), m_fOrthoSize(Transformer::orthoSize)
    {
    }
    ~SavedView()
    {
        Transformer::viewFrustum = m_Frustum;
        Transformer::viewFrustumNoNear = m_NoNear;
        Transformer::viewPos = m_vPos;
        Transformer::viewDir = m_vDir;
        Transformer::viewRight = m_vRight;
        Transformer::viewUp = m_vUp;
        Transformer::fovX = m_fFovX;
        Transformer::nearDist = m_fNear;
        Transformer::farDist = m_fFar;
        Transformer::orthoSize = m_fOrthoSize;
    }

private:
    FrustumBounds m_Frustum, m_NoNear;
    Vector3 m_vPos, m_vDir, m_vRight, m_vUp;
    f32 m_fFovX, m_fNear, m_fFar, m_fOrthoSize;
};
