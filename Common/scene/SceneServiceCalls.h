#pragma once
// The calls of the scene graph, portals and sub-scenes into the renderer and the sound canvas, in
// one place. Each is the one call its name says; those the renderer does not offer yet keep the
// little state the scene needs of them here (the view frustum without its near plane, the
// horizontal field of view), and the portal quad, the light activation and the sounds offered to
// the canvas are noted rather than drawn or played.

#include "Common/math/Frustum.h"
#include "Common/math/Matrix.h"
#include "Common/math/Vector.h"

#include "Common/object/Handle.h"

class BaseObject;
struct LightListItem;
class ResourceHandle;

class SceneServiceCalls
{
public:
    // Transformer::viewFrustumNoNear: the view frustum whose near plane is pushed to the eye.
    static const FrustumBounds& ViewFrustumNoNear() { return sm_ViewFrustumNoNear; }
    // Transformer::viewPos.
    static Vector3 ViewPos();
    // Transformer::fovX.
    static f32 FovX() { return sm_fFovX; }
    // Transformer::SetModelPos(m, false, false, false): the model matrix of what follows (null:
    // identity).
    static void SetModelPos(const Matrix3* m);
    // Transformer::QuadScreenArea: the screen area of a quad, square pixels.
    static f32 QuadScreenArea(const Vector3* corners);
    // Lighter::ClearActiveLights and Lighter::ActivateLightList.
    static void ClearActiveLights();
    static void ActivateLightList(const LightListItem* list, f32 weight);
    // A portal's closed quad through Primitives: the material state from the material (deferred
    // and with the alpha when asked), the model matrix m, the corners with their texture
    // coordinates and colours (each with the alpha).
    static void RenderModelQuad(const ResourceHandle& material, bool bDeferred, f32 alpha, const Matrix3* m,
                                const Vector3* corners, const Vector2* uv, const Vector3* colours);

    // SoundCanvas::Consider on the global canvas: a scene sound near the listener.
    static void ConsiderSound(Handle<BaseObject> sound);

    static FrustumBounds sm_ViewFrustumNoNear;
    static f32 sm_fFovX;
    // What the stand-ins note: the model matrix last set, the lights last activated, the quads
    // asked for and the last one's alpha and deferral.
    static Matrix3 sm_ModelPos;
    static const LightListItem* sm_pActiveLights;
    static f32 sm_fLightWeight;
    static int sm_nQuads;
    static f32 sm_fLastQuadAlpha;
    static bool sm_bLastQuadDeferred;
    static int sm_nSoundsOffered;
};
