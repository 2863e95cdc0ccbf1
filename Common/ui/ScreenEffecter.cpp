#include "Common/ui/ScreenEffecter.h"

#include <cmath>

#include "Common/render/MaterialState.h"
#include "Common/render/Transformer.h"
#include "Common/ui/ScreenDrawState.h"

ScreenEffect ScreenEffecter::sm_Effect;
f32 ScreenEffecter::sm_fXAspect = 4.0f;
f32 ScreenEffecter::sm_fYAspect = 3.0f;
f32 ScreenEffecter::sm_fLeft = 0.0f;
f32 ScreenEffecter::sm_fRight = 0.0f;
f32 ScreenEffecter::sm_fTop = 0.0f;
f32 ScreenEffecter::sm_fBottom = 0.0f;

namespace
{
// A bar is drawn only when its viewport edge lies this far from the window's edge.
constexpr f32 kMinBar = 1.0f / 16.0f;
// Pixel centres: the window's first pixel is covered from -0.5 on.
constexpr f32 kEdge = -0.5f;
constexpr f32 kFull = 0.998f;
// The screen depth the rectangles are drawn at: well inside the depth range (the depth test is off
// while they are drawn). At depth 0, the near plane, the round trip through the camera's matrices
// can leave them just in front of it, and they were clipped away whole under some cameras.
constexpr f32 kDepth = 0.5f;
}

void ScreenEffecter::SetEffect(const ScreenEffect& effect)
{
    sm_Effect = effect;
}

void ScreenEffecter::Animate(float dt)
{
    if (sm_Effect.m_dwFlags == 0)
        return;
    sm_Effect.m_fProgress += dt / sm_Effect.m_fDuration;
    if (!(sm_Effect.m_fProgress <= 1.0f))
        sm_Effect.m_dwFlags = 0;
}

void ScreenEffecter::SetupViewport()
{
    const f32 W = f32(Transformer::windowWidth);
    const f32 H = f32(Transformer::windowHeight);
    f32 fov = Transformer::fovX;
    f32 left = kEdge, top = kEdge, width = W, height = H;
    const u32 select = sm_Effect.m_dwFlags & ScreenEffect::ASPECT_SELECT;
    const bool fits = select == 0 || select == 3;
    if (fits && (sm_Effect.m_dwFlags & ScreenEffect::ASPECT_FIT) && H > 0.0f)
    {
        const f32 a = sm_fXAspect / sm_fYAspect;
        if (W / H < a) // letterbox
        {
            height = W / a;
            top = 0.5f * (H - height);
        }
        else // pillarbox
        {
            width = H * a;
            left = 0.5f * (W - width);
            const f32 n = Transformer::nearDist;
            fov = 2.0f * std::atan2(n * std::tan(0.5f * fov) * W / width, n);
        }
    }
    sm_fLeft = left;
    sm_fTop = top;
    sm_fRight = left + width;
    sm_fBottom = top + height;
    Transformer::SetViewPort(int(left), int(top), int(width), int(height));
    Transformer::fovX = fov;
}

void ScreenEffecter::RenderRect(f32 x0, f32 y0, f32 x1, f32 y1, const Vector4& colour)
{
    const Vector4 a(x0, y0, kDepth, 1.0f), b(x1, y0, kDepth, 1.0f), c(x1, y1, kDepth, 1.0f), d(x0, y1, kDepth, 1.0f);
    const Vector2 uv = Vector2::Zero;
    // Wound to face the viewer: the plain-colour state is one-sided, so a back end that culls
    // back faces must keep them.
    Transformer::RenderUnClippedTri(a, d, c, uv, uv, uv, colour, colour, colour, false, true);
    Transformer::RenderUnClippedTri(a, c, b, uv, uv, uv, colour, colour, colour, false, true);
}

void ScreenEffecter::Render()
{
    const u32 mode = sm_Effect.m_dwFlags;
    if (mode == 0)
        return;
    const f32 W = f32(Transformer::windowWidth) - 0.5f;
    const f32 H = f32(Transformer::windowHeight) - 0.5f;
    const Vector3& rgb = sm_Effect.m_vColour;
    const ScreenDrawState over; // over all the scene drew, however near, and untinted by its fog
    Transformer::sm_bDeferNone = true;
    MaterialState state;
    state.m_nMatCount = 1;
    state.m_ahMat[0] = sm_Effect.m_hMaterial;
    state.m_dwFlags = MaterialState::AlphaSorted;
    Transformer::EnableMaterialState(state, true);
    if (mode & ScreenEffect::ASPECT_FIT)
    {
        const Vector4 bar(rgb.x, rgb.y, rgb.z, kFull);
        if (sm_fTop - kEdge >= kMinBar)
            RenderRect(kEdge, kEdge, W, sm_fTop, bar);
        if (sm_fLeft - kEdge >= kMinBar)
            RenderRect(kEdge, sm_fTop, sm_fLeft, sm_fBottom, bar);
        if (W - sm_fRight >= kMinBar)
            RenderRect(sm_fRight, sm_fTop, W, sm_fBottom, bar);
        if (H - sm_fBottom >= kMinBar)
            RenderRect(kEdge, sm_fBottom, W, H, bar);
    }
    if (mode & (ScreenEffect::FADE_IN | ScreenEffect::FADE_OUT))
    {
        const f32 p = sm_Effect.m_fProgress;
        const f32 alpha = (mode & ScreenEffect::FADE_IN) ? 1.0f - p : p;
        RenderRect(kEdge, kEdge, W, H, Vector4(rgb.x, rgb.y, rgb.z, kFull * alpha));
    }
    Transformer::sm_bDeferNone = false;
}
