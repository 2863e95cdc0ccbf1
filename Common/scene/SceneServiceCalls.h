#pragma once
// The calls of the scene graph, portals and sub-scenes into the renderer and the sound canvas, in
// one place. Each is the one call its name says. The light list and weight last activated are
// noted as well.

#include "Common/math/Frustum.h"
#include "Common/math/Matrix.h"
#include "Common/math/Vector.h"
#include "Common/object/Handle.h"

class BaseObject;
struct LightListItem;
class ResourceHandle;
class SceneSound;

class SceneServiceCalls
{
public:
    // Transformer::viewFrustumNoNear, viewPos and fovX.
    static const FrustumBounds& ViewFrustumNoNear();
    static Vector3 ViewPos();
    static f32 FovX();
    // Transformer::SetModelPos(m, false, false, false): the model matrix of what follows (null:
    // identity).
    static void SetModelPos(const Matrix3* m);
    // Transformer::QuadScreenArea: the screen area of a quad in model space.
    static f32 QuadScreenArea(const Vector3* corners);
    // Lighter::ClearActiveLights and Lighter::ActivateLightList.
    static void ClearActiveLights();
    static void ActivateLightList(LightListItem* list, f32 weight);
    // Lighter::ForgetItem: a root is about to free a light item.
    static void ForgetLightItem(const LightListItem* item);
    // A portal's closed quad through Primitives under a state of the material (to the
    // depth-sorted alpha cache when deferred), unlit: the model matrix m, the corners with their
    // texture coordinates and colours (each with the alpha).
    static void RenderModelQuad(const ResourceHandle& material, bool bDeferred, f32 alpha, const Matrix3* m,
                                const Vector3* corners, const Vector2* uv, const Vector3* colours);
    // SoundCanvas::Consider on the global canvas (when there is one): a scene sound near the
    // listener.
    static void ConsiderSound(Handle<SceneSound> sound);

    // What the stand-ins note.
    static const LightListItem* sm_pActiveLights;
    static f32 sm_fLightWeight;
};
