#pragma once
// The debug fly camera: a camera of its own for each level which, while it is the level's active
// camera, pans, turns and changes its field of view from pending inputs that are consumed each
// step. Nothing in the game makes it active or writes its inputs, so in play it exists without
// effect.

#include "Common/math/Vector.h"
#include "Common/object/Handle.h"

class Camera;
class Scene;

class CameraFly
{
public:
    // Resets the inputs and makes the level's fly camera (a field of view of 90 degrees, zoom 2),
    // neither in the scene nor active.
    static void Init(Handle<Scene> scene);
    // One step, from the start of every camera's update: nothing unless the fly camera is its
    // scene's active camera and not frozen. The pending move (in view space, at most a tenth of a
    // second's worth) pans it, the field of view is held to 5-175 degrees, the pending turns turn
    // it about the eye; the move and the turns are consumed.
    static void Update(f32 dt);
    // Lets the scene and the cameras go.
    static void Terminate();

    static Handle<Camera> sm_hCamera;
    static Handle<Camera> sm_hOtherCamera;
    static Handle<Scene> sm_hScene;
    static Vector3 sm_vMove;   // pending movement in view space
    static f32 sm_fMoveScale;
    static f32 sm_fFOV;        // degrees
    static f32 sm_fZDeg;       // pending turn about the world's Z axis, degrees
    static f32 sm_fYDeg;       // pending turn about the view's X axis, degrees
    static u8 sm_bFrozen;
};
