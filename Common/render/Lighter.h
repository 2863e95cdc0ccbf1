#pragma once
// Per-object lighting: which lights reach each drawn object and how strongly, one prepared light
// (LightCalculator) per light for that object, the ambient colour it receives, the hardware
// light set, and the lighting of single vertices on the processor. It also keeps the scene
// ambient colour, the white-out mode of shadow casters and the object alpha that lighting writes
// into vertex colours. For now no light can be activated, so an object receives the scene
// ambient light only; activation, light selection and the projected-light, lock-on and caustic
// layers come with the lights.

#include "Common/base/Array.h"
#include "Common/math/Matrix.h"
#include "Common/math/Vector.h"
#include "Common/render/LightCalculator.h"

class AxisAlignedBoundingBox;
struct LightListItem;

class Lighter
{
public:
    // Start and stop with the scene system, and advance once a frame. Nothing is prepared or
    // animated yet: the light lists, their materials and the lock-on and caustic animation come
    // with the lighting.
    static void Init() {}
    static void Terminate() {}
    static void Animate(float dt) {}

    // calcFlags bits.
    enum : u32
    {
        CF_TwoSided = 0x1,      // a light behind a face lights it with the negated term
        CF_NoAmbient = 0x2,     // no ambient term in LightCalculate
        CF_FogAlpha = 0x10,     // the fog fraction goes into the specular alpha
        CF_NoProjected = 0x20,  // no projected-light layers
    };

    // Empties both active lists.
    static void ClearActiveLights();

    // Prepares the lighting of the object about to be drawn (model null: identity; centre and
    // bounds may be null): sends what is pending and builds a new hardware light set. With no
    // active light the object receives the scene ambient only and the set stays empty.
    static void LightSetup(const Matrix3* model, const Vector3* centre, bool perVertex,
                           const AxisAlignedBoundingBox* bounds);

    // The dominant light direction of the current object; false when it has none.
    static bool AverageDir(Vector3& out);

    // The object alpha, clamped to 0..0.998; alphaSet is true while it is below 0.998.
    static void SetAlpha(float alpha);

    // Lights one vertex (model space) with the ambient colour and the prepared lights, and writes
    // its non-null outputs; a vertex inside a darkness light keeps what it had before that light.
    // Diffuse r, g, b are the colour's channels times (E + (1 - E) L), E the emissive share and L
    // the received light clamped to 0..0.998; its alpha is the colour's alpha, times the object
    // alpha while one is set. During white-out the diffuse output is the white-out colour with the
    // colour's alpha times the object alpha. The specular output is the clamped highlight of shiny
    // materials, its alpha the fog fraction at that depth under CF_FogAlpha.
    static void LightCalculate(const Vector3* position, const Vector3* normal, const Vector4* colour, Vector4* diffuse,
                               Vector4* specular, float depth);

    // Lighting options of the enabled material state (CF_ bits).
    static u32 calcFlags;
    // The current object's model matrix (world from model), its uniform scale and reciprocal.
    static Matrix3 lightModelPos;
    static float lightScale;
    static float lightScaleRecip;
    // The scene ambient colour, set by the scene each frame.
    static Vector3 ambient;
    // The ambient colour the current object receives.
    static Vector3 activeAmbientColor;
    // 2 enables the per-vertex shadow ray test; the entity renderer sets 1 while it builds its
    // shadow cache.
    static s32 shadowMode;
    // Lights off.
    static bool allDisabled;
    // Adds the lock-on glow layer.
    static bool lockOnLight;
    // The per-vertex argument of the last LightSetup.
    static bool forcePerVertex;
    static float alphaComponent;
    static bool alphaSet;
    // Every lit colour becomes whiteOutColor (shadow casters drawn into a shadow texture).
    static bool whiteOut;
    static Vector3 whiteOutColor;
    // The active lists: darkness lights, all other lights, and a null end.
    static LightListItem* sm_pActive[3];
private:
    // Records the model matrix of the object being set up, its scale and the per-vertex choice.
    static void RecordModel(const Matrix3* model, bool perVertex);
    // Adds each prepared light's diffuse (and specular) term at one vertex; stops at a darkness light.
    static void SumLights(const Vector3* position, const Vector3* normal, bool diffuse, bool specular, Vector3& sum,
                          Vector3& specularSum);

public:
    // Casts a shadow ray from start (world space) along ray through the scene being lit; true when
    // something blocks it. The scene installs it, being above the renderer; null: nothing shadows.
    typedef bool (*ShadowRayFn)(const Vector3& start, const Vector3& ray);
    static ShadowRayFn sm_pfnShadowRay;
    // The prepared lights of the current object.
    static ReAllocArray<LightCalculator> sm_aLightCalcs;
    static Vector3 averageDir;
    static bool averageDirValid;
    // Specular colour, shininess and emissive share (0..0.998) of the enabled material state.
    static Vector3 sm_vSpecularColor;
    static float sm_fShiny;
    static float sm_fEmissive;
    // The fog range of the current object's setup and 1 / (far - near).
    static float fFogNearW;
    static float fFogFarW;
    static float fFogDepthRecipW;
};
