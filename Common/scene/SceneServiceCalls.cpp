#include "Common/scene/SceneServiceCalls.h"

#include "Common/object/BaseObject.h"
#include "Common/render/Lighter.h"
#include "Common/render/Primitives.h"
#include "Common/render/Transformer.h"

const LightListItem* SceneServiceCalls::sm_pActiveLights = nullptr;
f32 SceneServiceCalls::sm_fLightWeight = 0.0f;
int SceneServiceCalls::sm_nQuads = 0;
f32 SceneServiceCalls::sm_fLastQuadAlpha = 0.0f;
bool SceneServiceCalls::sm_bLastQuadDeferred = false;
const Vector3* SceneServiceCalls::sm_pLastQuadColours = nullptr;
int SceneServiceCalls::sm_nSoundsOffered = 0;

const FrustumBounds& SceneServiceCalls::ViewFrustumNoNear()
{
    return Transformer::viewFrustumNoNear;
}

Vector3 SceneServiceCalls::ViewPos()
{
    return Transformer::viewPos;
}

f32 SceneServiceCalls::FovX()
{
    return Transformer::fovX;
}

void SceneServiceCalls::SetModelPos(const Matrix3* m)
{
    Transformer::SetModelPos(m, false, false, false);
}

f32 SceneServiceCalls::QuadScreenArea(const Vector3* corners)
{
    return Transformer::QuadScreenArea(corners);
}

void SceneServiceCalls::ClearActiveLights()
{
    Lighter::ClearActiveLights();
    sm_pActiveLights = nullptr;
}

void SceneServiceCalls::ActivateLightList(LightListItem* list, f32 weight)
{
    Lighter::ActivateLightList(list, weight);
    sm_pActiveLights = list;
    sm_fLightWeight = weight;
}

void SceneServiceCalls::ForgetLightItem(const LightListItem* item)
{
    Lighter::ForgetItem(item);
}

// Primitives has no quad yet: the quad goes as its two triangles (0, 1, 2) and (0, 2, 3).
void SceneServiceCalls::RenderModelQuad(const ResourceHandle& material, bool bDeferred, f32 alpha, const Matrix3* m,
                                        const Vector3* corners, const Vector2* uv, const Vector3* colours)
{
    Primitives::SetModelPos(m);
    Vector4 c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = Vector4(colours[i].x, colours[i].y, colours[i].z, alpha);
    for (const int k : {1, 2})
        Primitives::RenderModelTri(corners[0], corners[k], corners[k + 1], uv[0], uv[k], uv[k + 1], c[0], c[k],
                                   c[k + 1], material, bDeferred, 0.0f, true);
    ++sm_nQuads;
    sm_fLastQuadAlpha = alpha;
    sm_bLastQuadDeferred = bDeferred;
    sm_pLastQuadColours = colours;
}

void SceneServiceCalls::ConsiderSound(Handle<BaseObject>)
{
    ++sm_nSoundsOffered;
}
