#pragma once
// The world object: a level's sub-scenes, scene graph, camera and plug-ins, run in fixed
// micro-steps and drawn each frame. For now a scene holds one sub-scene with one root node that
// keeps its objects, and its two animation lists; each frame it takes one step of its clock,
// reads the controller, updates itself, its first list and its standard list, and runs its input
// hook, and it brackets the frame it draws. It has no view yet: nothing is culled, contributions
// are 0 and every point is in the farthest proximity class. Loading, micro-steps, portals,
// visibility and drawing come with the scene system.

#include "Common/base/Types.h"
#include "Common/effects/CollisionContext.h"
#include "Common/object/Handle.h"
#include "Common/object/SceneBase.h"
#include "Common/scene/ObjectAnimList.h"
#include "Common/scene/SceneGraph.h"

class Scene : public SceneBase
{
    VEK_DECLARE_CLASS(Scene)

public:
    // The proximity class of a point far from every proximity point (and of every point while the
    // scene has none).
    static constexpr u8 kFarthestProximity = 3;

    Scene();
    ~Scene() override;

    // A new empty scene.
    static Handle<Scene> Create();
    // Starts the scene system (profiling clock, renderer) for a screen of width x height pixels.
    // False when the renderer cannot draw; nothing is then left started.
    static bool Init(long hWindow, int width, int height);
    // Stops what Init started; nothing when the scene system is not running.
    static void Terminate();

    using ControlledObject::Animate;
    // One frame of the game, as a single step of the frame's time: the controller is read, the
    // scene's own controllers and messages run, then the input hook.
    virtual void Animate();
    // Chooses the sounds that can be heard this frame.
    virtual void Audibility();
    // Starts the frame (the buffer was cleared by the last present).
    void BeginFrame();
    // Draws the scene.
    virtual void Render();
    // Ends the frame and presents it.
    void EndFrame();

    // Reads (load) or writes a level file. No level format is read yet: the result is false.
    using ControlledObject::Serialize;
    virtual bool Serialize(const char* baseName, const char* fileName, bool load, bool gameFormat,
                           bool keepSkeletons, bool exportMode, bool* outFlag, bool delta, bool reloadBase);

    // Takes every object out of the scene graph and the animation lists, then destroys the
    // scene's own controllers.
    void Destroy() override;

    // The scene graph: objects join the root node of the one sub-scene.
    void SGAddBaseObject(Handle<BaseObject> obj, unsigned long rootID) override;
    // One node holds every object, so a move keeps the object where it is.
    void SGMoveBaseObject(Handle<BaseObject> obj, const Vector3& oldCentre, unsigned long rootID) override {}
    void SGRemoveBaseObject(Handle<BaseObject> obj) override {}
    void ActivateAnimatingObject(Handle<BaseObject> obj) override;

    // A scene without a view: nothing is culled (no plane crossed), nothing contributes.
    bool Cull_VOP(unsigned long rootID, const AxisAlignedBoundingBox& box, unsigned long* planes, bool portals,
                  unsigned long planeMask) override;
    float Contribution(const AxisAlignedBoundingBox& box) override { return 0.0f; }
    u8 Proximity(const Vector3& p) override { return kFarthestProximity; }
    void RenderBounds(const AxisAlignedBoundingBox& box, const Vector3& colour) override;

    // The ray query over the objects of the one root node: refused when it cannot hit anything,
    // the masks skipped (flag 0x400) when at their reset values, each object whose bounds the ray
    // reaches offered to the context (only with an object callback); true when one was hit.
    bool Collide(RayCollisionContext& ctx, Handle<BaseObject> h) override;

    Handle<BaseTarget> FindObject(const VEK_GUID& guid) override;
    Handle<BaseTarget> ContainObjects(const Class* filter, ContainCallback callback, void* pData,
                                      const AxisAlignedBoundingBox* pBox) override;

    // One micro-step of the objects: the listed objects are marked to be updated (those asked to
    // leave are dropped), then the scene updates itself, the first list (with the camera) and the
    // standard list.
    void UpdateObjects(float dt);

    void (*m_pfnProcessInput)();
    SubScene m_SubScene;
    ObjectAnimList m_FirstList;    // updated before the camera
    ObjectAnimList m_StandardList; // updated after it

    static bool sm_bSystemStarted;

private:
    void RemoveAllObjects();
    // The checks of every query before the walk: false when the query is too small or its masks
    // leave nothing to hit; else flag 0x400 set exactly when the masks hold their reset values.
    static bool StartQuery(CollisionContext& ctx, bool bLargeEnough);
};
