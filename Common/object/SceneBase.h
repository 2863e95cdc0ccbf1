#pragma once
// SceneBase: what the object model asks of the scene that holds its objects. The scene system's
// Scene implements it; the objects reach their scene through it (scene-graph insertion and moves,
// the animation lists, visibility, lookup by GUID, the scene clock) without knowing the scene
// system. SceneGraphNodeBase is the same for the scene-graph node whose object list holds an
// object.

#include "Common/math/Bounds.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/SceneLookup.h"

class BaseObject;
class RayCollisionContext;
class SceneBase;

class SceneGraphNodeBase
{
public:
    virtual ~SceneGraphNodeBase() = default;

    // The node's root ID: the scene-graph root in the high 16 bits; low 16 bits 0xFFFE mark a
    // node of a portal crossing.
    virtual u32 RootID() const = 0;
    // The scene that owns the node's sub-scene.
    virtual Handle<SceneBase> Parent() const = 0;
    // Unlinks the object from the node's object list.
    virtual void RemoveObject(BaseObject& object) = 0;
};

class SceneBase : public ControlledObject
{
    VEK_DECLARE_ABSTRACT_CLASS(SceneBase)

    SceneBase();

    // Inserts the object into the scene graph under the root with its current bounds; the graph
    // links it into a node through BaseObject::AddToSceneGraph.
    virtual void SGAddBaseObject(Handle<BaseObject> obj, unsigned long rootID) = 0;
    // Re-places the object after its bounds changed (oldCentre: the centre of the old bounds).
    virtual void SGMoveBaseObject(Handle<BaseObject> obj, const Vector3& oldCentre, unsigned long rootID) = 0;
    // Told when an object leaves the scene graph.
    virtual void SGRemoveBaseObject(Handle<BaseObject> obj) = 0;
    // Puts the object on an animation list (unless listed) and clears its LEAVE_ANIM_LIST.
    virtual void ActivateAnimatingObject(Handle<BaseObject> obj) = 0;

    // True when the world box is culled for the current view: outside the frustum planes of
    // planeMask (the bits of the planes it crosses go to *planes), hidden by an occluder outside
    // the root's sub-scenes, or, with portals, outside every current portal.
    virtual bool Cull_VOP(unsigned long rootID, const AxisAlignedBoundingBox& box, unsigned long* planes, bool portals,
                          unsigned long planeMask) = 0;
    // The box's share of the view (0 nothing, about 1 the whole view).
    virtual float Contribution(const AxisAlignedBoundingBox& box) = 0;
    // The proximity class of a world point.
    virtual u8 Proximity(const Vector3& p) = 0;
    // Draws an object's bounds for debugging, in the colour.
    virtual void RenderBounds(const AxisAlignedBoundingBox& box, const Vector3& colour) = 0;

    // The ray query the caller has set up, from the scene-graph root of h's node (every root when
    // h is null or in no node); true when a hit was recorded in the context. A scene without
    // geometry or objects hits nothing.
    virtual bool Collide(RayCollisionContext& ctx, Handle<BaseObject> h);

    // The object of the scene whose GUID is guid; null when there is none. Changes nothing.
    virtual Handle<BaseTarget> FindObject(const VEK_GUID& guid) = 0;
    // Called for each object of a scene walk; a non-null result ends the walk.
    typedef SceneLookup::ContainCallback ContainCallback;
    // Calls callback(object, box, data) for each object of the class filter (all for null) near
    // box (all for null) until a callback gives a non-null handle, which is returned; null when
    // the walk ends.
    virtual Handle<BaseTarget> ContainObjects(const Class* filter, ContainCallback callback, void* pData,
                                              const AxisAlignedBoundingBox* pBox) = 0;

    // A scene is its own scene.
    Handle<SceneBase> FindScene() override;

    bool m_bFirstListAnimate; // true while the scene updates its first animation list and camera
    f32 m_fTotalTime;         // the scene's simulated time in seconds
    f32 m_fDeltaTime;         // the scaled time of the present frame
};
