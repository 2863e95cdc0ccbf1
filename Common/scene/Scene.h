#pragma once
// The world object: a level's sub-scenes, scene graph, camera and plug-ins, run in fixed
// micro-steps and drawn each frame. For now a scene holds no objects: each frame it takes one
// step of its clock, reads the controller, updates itself and runs its input hook, and it brackets
// the frame it draws; loading, micro-steps, objects, visibility and drawing come with the scene
// system.

#include "Common/base/Types.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/Handle.h"
#include "Common/object/SceneLookup.h"

class AxisAlignedBoundingBox;

class Scene : public ControlledObject
{
    VEK_DECLARE_CLASS(Scene)

public:
    Scene();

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
    // Starts the frame (the frame buffer is cleared).
    void BeginFrame();
    // Draws the scene.
    virtual void Render();
    // Ends the frame and presents it.
    void EndFrame();

    // Reads (load) or writes a level file. No level format is read yet: the result is false.
    using ControlledObject::Serialize;
    virtual bool Serialize(const char* baseName, const char* fileName, bool load, bool gameFormat,
                           bool keepSkeletons, bool exportMode, bool* outFlag, bool delta, bool reloadBase);

    // Called for each object by ContainObjects; a non-null result ends the walk.
    typedef SceneLookup::ContainCallback ContainCallback;
    // Calls callback(object, box, data) for each object of the class filter (all for null) near
    // box (all for null) until a callback gives a non-null handle, which is returned; null when
    // the walk ends. A scene holds no objects yet, so the walk ends at once.
    virtual Handle<BaseTarget> ContainObjects(const Class* filter, ContainCallback callback, void* pData,
                                              const AxisAlignedBoundingBox* pBox);

    f32 m_fTotalTime;
    void (*m_pfnProcessInput)();

    static bool sm_bSystemStarted;

    // What the object model asks of scenes (their objects); installed while the system runs.
    static const SceneLookup& Lookup();
};
