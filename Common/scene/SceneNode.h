#pragma once
// The nodes of the scene graph. Every tree of a sub-scene is made of SceneNodes: the inner box
// nodes (SceneGraphNode) and the geometry leaves. A node answers the per-frame walks (visibility,
// rendering, audibility) and the world queries (rays, boxes, object enumeration, filing); every
// operation has a harmless default so that each kind answers only what concerns it.
// SceneGraphStateNode adds what the visibility pass marks on a node, and the node's place: its
// root, parent and sub-scene. SceneGraphLeaf is the base of the geometry holders.

#include "Common/base/BitVector.h"
#include "Common/math/Bounds.h"
#include "Common/object/BaseCommon.h"
#include "Common/object/Handle.h"
#include "Common/object/SceneLookup.h"
#include "Common/render/MaterialState.h"

class BaseObject;
class ContainContext;
class OrientedBoundingBox;
class RayCollisionContext;
class Scene;
class SubScene;

// Root IDs name one scene-graph tree: the sub-scene index in the high 16 bits, the root index in
// the low 16 bits.
enum : u32
{
    kPortalRootIdx = 0xFFFE, // the root index of a sub-scene's portal root
    kNoRootIdx = 0xFFFF,     // no root
    kNoRootID = 0xFFFFFFFF,
};

// The class IDs of the scene-graph family, made by Scene::CreateObject.
enum SceneClassID : u32
{
    CLASS_SCENE_GRAPH_NODE = 4001,
    CLASS_SCENE_GEOMETRY_GRAPH_ROOT = 4002,
    CLASS_SCENE_INSTANCE = 4003,
    CLASS_SCENE_GEOMETRY_GRAPH_NODE = 4004,
    CLASS_SCENE_GEOMETRY_SORT_NODE = 4005,
    CLASS_SCENE_PRIMITIVE_NODE = 4006,
    CLASS_SCENE_PORTAL = 4011,
    CLASS_SCENE_OCCLUDER = 4012,
    CLASS_SUB_SCENE = 4016,
    CLASS_SCENE_GRAPH_ROOT = 4017,
};

inline u32 MakeRootID(u32 sceneIdx, u32 rootIdx)
{
    return sceneIdx << 16 | (rootIdx & 0xFFFF);
}

class SceneNode : public BaseCommon
{
    VEK_DECLARE_ABSTRACT_CLASS(SceneNode)

    typedef SceneLookup::ContainCallback ContainCallback;

    // Deletes the node (and what it owns).
    virtual void DeleteNode() = 0;
    // Whether the node is stored when writing with archive flag 0x20.
    virtual bool Serializeable(Archive& ar) { return true; }
    // The visibility walk, arriving from the node `from` (null at the eye) with the view planes
    // still to test in planeMask.
    virtual void Visibility(SceneNode* from, u32 planeMask) {}
    virtual void Audibility(const Vector3& listener) {}
    virtual void Render() {}
    virtual void RenderGeometry(u32 a, u32 b, DualModeBounds& bounds) {}
    // The ray query; alreadyInside when the caller has tested the node's box.
    virtual bool Collide(RayCollisionContext& ctx, bool alreadyInside) { return false; }
    virtual bool CollideGeometry(RayCollisionContext& ctx, AxisAlignedBoundingBox& box) { return false; }
    // The box query: worldBox is the query box in world space, localBounds the bounds of the
    // query box in sub-scene space.
    virtual bool Contain(ContainContext& ctx, const OrientedBoundingBox& worldBox,
                         const AxisAlignedBoundingBox& localBounds)
    {
        return false;
    }
    virtual bool ContainGeometry(ContainContext& ctx, const AxisAlignedBoundingBox& a, AxisAlignedBoundingBox& b,
                                 const Matrix3* m)
    {
        return false;
    }
    // The objects of the subtree of class cls (all for null) meeting the world box (all for
    // null), each passed to callback until one gives a non-null result, which is returned.
    virtual Handle<BaseTarget> ContainObjects(const Class* cls, ContainCallback callback, void* data,
                                              const AxisAlignedBoundingBox* box);
    // Files an object whose bounds (in the node's space) it can hold; `from` is the node the
    // search came from and is not searched again.
    virtual bool AddObject(SceneNode* from, Handle<BaseObject> obj, const AxisAlignedBoundingBox& bounds)
    {
        return false;
    }
    virtual void SetRootID(u32 rootID) {}
    virtual u32 RootID() const { return kNoRootID; }
    virtual u16 RootIdx() const { return kNoRootIdx; }
    virtual u16 SceneIdx() const { return kNoRootIdx; }
    virtual void SetRootIdx(u16 idx) {}
    virtual void SetSceneIdx(u16 idx) {}
    // The node's own part of the visibility walk, once the walk has found it in view.
    virtual void VisibilityCheck(SceneNode* from, u32 planeMask) {}

    // The material state of the geometry group being drawn or queried.
    static MaterialState sm_CurrentMaterialState;
    // The instance transform while an instance is drawn or queried; null otherwise.
    static const Matrix3* sm_pCurrentTransform;
};

class SceneGraphStateNode : public SceneNode
{
    VEK_DECLARE_ABSTRACT_CLASS(SceneGraphStateNode)

    enum : u16
    {
        STATE_VISITING = 0x1, // the node's Visibility is running
    };

    SceneGraphStateNode();

    void Visibility(SceneNode* from, u32 planeMask) override;
    void SetRootID(u32 rootID) override { m_dwRootID = rootID; }
    u32 RootID() const override { return m_dwRootID; }
    u16 RootIdx() const override { return u16(m_dwRootID); }
    u16 SceneIdx() const override { return u16(m_dwRootID >> 16); }
    void SetRootIdx(u16 idx) override { m_dwRootID = (m_dwRootID & 0xFFFF0000u) | idx; }
    void SetSceneIdx(u16 idx) override { m_dwRootID = u32(idx) << 16 | (m_dwRootID & 0xFFFF); }

    // The node's bounds in world space, for culling.
    virtual void CalculateBounds(DualModeBounds& out) const = 0;
    // The node's bounds through the current instance transform.
    virtual void CalculateBounds(AxisAlignedBoundingBox& out) const = 0;

    SceneNode* GetParent() const { return m_pParent; }
    void SetParent(SceneNode* parent) { m_pParent = parent; }
    SubScene* GetSubScene() const { return m_pSubScene; }
    void SetSubScene(SubScene* subScene) { m_pSubScene = subScene; }
    // The scene of the node's sub-scene; null without one.
    Scene* GetScene() const;
    // The sub-scene's transform, or null while it is at identity (or without a sub-scene).
    const Matrix3* Transform() const;
    // A local box as culling bounds: moved by the sub-scene's transform when there is one.
    void SubSceneBounds(const AxisAlignedBoundingBox& local, DualModeBounds& out) const;
    bool InPortalRoot() const { return RootIdx() == kPortalRootIdx; }
    bool IsVisible() const { return m_dwVisStamp == sm_dwVisibleState; }

    // Starts a new visibility pass: every stamp of earlier passes becomes stale.
    static void AdvancePass();

    u32 m_dwVisStamp;
    u16 m_wPlaneMask;
    u16 m_wStateFlags;
    u32 m_dwRootID;
    SceneNode* m_pParent;   // not owned
    SubScene* m_pSubScene;  // not owned

    static u32 sm_dwInViewState;
    static u32 sm_dwVisibleState;
    static u32 sm_dwOccludedState;
};

class SceneGraphLeaf : public SceneGraphStateNode
{
    VEK_DECLARE_ABSTRACT_CLASS(SceneGraphLeaf)

    SceneGraphLeaf();
    ~SceneGraphLeaf() override;

    void CalculateBounds(DualModeBounds& out) const override;
    void CalculateBounds(AxisAlignedBoundingBox& out) const override;
    void VisibilityCheck(SceneNode* from, u32 planeMask) override;
    // The geometry the leaf holds.
    virtual BaseCommon* GetGeometry() = 0;

    AxisAlignedBoundingBox m_LocalBox;
    BitVector* m_pPortalBits; // the portals through which the leaf was seen this pass; owned
};
