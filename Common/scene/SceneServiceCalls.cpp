#include "Common/scene/SceneServiceCalls.h"

#include <cmath>

#include "Common/object/BaseObject.h"
#include "Common/render/Primitives.h"
#include "Common/render/Transformer.h"

FrustumBounds SceneServiceCalls::sm_ViewFrustumNoNear{};
f32 SceneServiceCalls::sm_fFovX = 1.0f;
Matrix3 SceneServiceCalls::sm_ModelPos = Matrix3::I;
const LightListItem* SceneServiceCalls::sm_pActiveLights = nullptr;
f32 SceneServiceCalls::sm_fLightWeight = 0.0f;
int SceneServiceCalls::sm_nQuads = 0;
f32 SceneServiceCalls::sm_fLastQuadAlpha = 0.0f;
bool SceneServiceCalls::sm_bLastQuadDeferred = false;
int SceneServiceCalls::sm_nSoundsOffered = 0;

Vector3 SceneServiceCalls::ViewPos()
{
    return Transformer::viewPos;
}

void SceneServiceCalls::SetModelPos(const Matrix3* m)
{
    sm_ModelPos = m ? *m : Matrix3::I;
}

// Until the transformer projects, the area is that of the quad seen face on from the eye at unit
// distance scaled by the window, which keeps the order of sizes the visibility pass compares.
f32 SceneServiceCalls::QuadScreenArea(const Vector3* corners)
{
    const Vector3 a = corners[2] - corners[0];
    const Vector3 b = corners[3] - corners[1];
    const Vector3 n = a.CrossProduct(b);
    const Vector3 centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
    const Vector3 toEye = centre - Transformer::viewPos;
    const f32 d2 = toEye.DotProduct(toEye);
    const f32 area = 0.5f * std::sqrt(n.DotProduct(n));
    return d2 > 0.0f ? area / d2 * f32(Transformer::windowWidth * Transformer::windowHeight) : area;
}

void SceneServiceCalls::ClearActiveLights()
{
    sm_pActiveLights = nullptr;
}

void SceneServiceCalls::ActivateLightList(const LightListItem* list, f32 weight)
{
    sm_pActiveLights = list;
    sm_fLightWeight = weight;
}

void SceneServiceCalls::RenderModelQuad(const ResourceHandle&, bool bDeferred, f32 alpha, const Matrix3* m,
                                         const Vector3*, const Vector2*, const Vector3*)
{
    Primitives::SetModelPos(m);
    ++sm_nQuads;
    sm_fLastQuadAlpha = alpha;
    sm_bLastQuadDeferred = bDeferred;
}

void SceneServiceCalls::ConsiderSound(Handle<BaseObject>)
{
    ++sm_nSoundsOffered;
}
