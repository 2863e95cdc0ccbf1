/*
 * Forwards scene-side requests to the renderer's Transformer, Lighter and Primitives, and to the
 * global sound canvas. Activating lights also records the list and weight in static fields. These
 * mirror the last ActivateLightList call, and ClearActiveLights resets only the list pointer.
 */
#include "Common/scene/SceneServiceCalls.h"

#include "Common/effects/SceneSound.h"
#include "Common/effects/SoundCanvas.h"
#include "Common/object/BaseObject.h"
#include "Common/render/Lighter.h"
#include "Common/render/Primitives.h"
#include "Common/render/Transformer.h"

// Null until ActivateLightList runs. ForgetLightItem leaves this pointer unchanged, even when it
// forgets an item.
const LightListItem* SceneServiceCalls::sm_pActiveLights = nullptr;
f32 SceneServiceCalls::sm_fLightWeight = 0.0f;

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
    // The three extra Transformer flags are always passed as false.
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

void SceneServiceCalls::RenderModelQuad(const ResourceHandle& material, bool bDeferred, f32 alpha, const Matrix3* m,
                                        const Vector3* corners, const Vector2* uv, const Vector3* colours)
{
    MaterialState state;
    state.m_nMatCount = 1;
    state.SetMaterial(0, material);
    // Deferred quads are flagged for alpha sorting, while others keep the default flags.
    if (bDeferred)
        state.m_dwFlags = MaterialState::AlphaSorted;
    Primitives::SetModelPos(m);
    // The quad draws under the portal's own state.
    Primitives::sm_bMaterialBlanking = false;
    Transformer::EnableMaterialState(state, true);
    // The corners, uv and colours arrays must each hold four entries. For example, colours[2] =
    // (1,0,0) with alpha 0.5 gives (1,0,0,0.5).
    Vector4 c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = Vector4(colours[i].x, colours[i].y, colours[i].z, alpha);
    Primitives::RenderModelQuad(corners[0], corners[1], corners[2], corners[3], uv[0], uv[1], uv[2], uv[3], c[0], c[1],
                                c[2], c[3], ResourceHandle(), true, 0.0f, false);
    // Set to true after the draw, whatever its value was before the call.
    Primitives::sm_bMaterialBlanking = true;
}

void SceneServiceCalls::ConsiderSound(Handle<SceneSound> sound)
{
    // With no global canvas, the sound is dropped.
    if (GpSoundCanvas)
        GpSoundCanvas->Consider(sound);
}
