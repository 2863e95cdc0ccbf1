#pragma once
// Per-vertex lighting on the processor and the object alpha. For now no light can be prepared
// for an object, so a vertex receives the ambient light and its material's emissive share only;
// light selection, light-map pages and projected lights come with the rest of the renderer.

#include "Common/math/Vector.h"

class Lighter
{
public:
    // Start and stop with the scene system, and advance once a frame. Nothing is prepared or
    // animated yet: the light lists, their materials and the lock-on and caustic animation come
    // with the lighting.
    static void Init() {}
    static void Terminate() {}
    static void Animate(float dt) {}

    // The object alpha, clamped to 0..0.998; alphaSet is true while it is below 0.998.
    static void SetAlpha(float alpha);

    // Lights one vertex and writes its non-null outputs. Diffuse r, g, b are the colour's
    // channels times (E + (1 - E) L), E the emissive share and L the received light (ambient)
    // clamped to 0..0.998; its alpha is the colour's alpha, times the object alpha while one is
    // set. During white-out the diffuse output is the white-out colour with that alpha. The
    // specular output (no lights, so no highlight) is black.
    static void LightCalculate(const Vector3* position, const Vector3* normal, const Vector4* colour, Vector4* diffuse,
                               Vector4* specular, float depth);

    static float alphaComponent;
    static bool alphaSet;
    static bool whiteOut;
    static Vector3 sm_vWhiteOutColour;
    // The light every vertex receives before any prepared light.
    static Vector3 sm_vAmbient;
    // The emissive share of the enabled material state, 0..0.998.
    static float sm_fEmissive;
};
