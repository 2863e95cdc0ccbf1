#pragma once
// The one full-screen effect drawn over everything else: a fade from or to a colour, and an aspect
// fit that shrinks the 3D viewport to a fixed aspect (4:3) and covers the uncovered edges with
// bars. The scene calls SetupViewport whenever it sets up its camera, Animate once a frame after
// its micro-steps and Render last of all, after the screen items. Main thread only.

#include "Common/base/Types.h"
#include "Common/math/Vector.h"
#include "Common/resource/Resource.h"

struct ScreenEffect
{
    // Bits of the mode.
    enum : u32
    {
        ASPECT_SELECT = 0x3, // 1 and 2 lay out no viewport: the full window is used
        FADE_IN = 0x4,       // the colour covers the screen and clears
        FADE_OUT = 0x8,      // the colour grows over the screen
        ASPECT_FIT = 0x20,   // the viewport keeps the target aspect, with bars around it
    };

    u32 m_dwFlags = 0; // the mode; 0: no effect
    f32 m_afParam[4] = {0.0f, 0.0f, 1.0f, 0.0f}; // kept with the effect; nothing reads them
    f32 m_fProgress = 0.0f; // 0 to 1
    f32 m_fDuration = 1.0f; // seconds
    Vector3 m_vColour = Vector3::Zero;
    ResourceHandle m_hMaterial; // empty: the colour alone
};

class ScreenEffecter
{
public:
    // Makes a copy of effect the current effect; it starts at the record's progress.
    static void SetEffect(const ScreenEffect& effect);
    // Advances the progress by dt over the duration; past 1 the effect ends (mode 0).
    static void Animate(float dt);
    // Lays out the viewport in the window (the aspect fit, or the whole window) and widens the
    // horizontal field of view so that a pillarboxed viewport still shows the camera's.
    static void SetupViewport();
    // The bars and the fade, in window pixels; nothing without an effect.
    static void Render();

    static ScreenEffect sm_Effect;
    static f32 sm_fXAspect; // the target aspect, 4:3
    static f32 sm_fYAspect;
    // The last viewport's edges in window pixels.
    static f32 sm_fLeft, sm_fRight, sm_fTop, sm_fBottom;

private:
    // The rectangle from (x0, y0) to (x1, y1) as two triangles in colour.
    static void RenderRect(f32 x0, f32 y0, f32 x1, f32 y1, const Vector4& colour);
};
