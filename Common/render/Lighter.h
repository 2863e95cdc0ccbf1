#pragma once
// Per-object lighting: which lights reach each drawn object and how strongly, one prepared light
// (LightCalculator) per light for that object, the ambient colour it receives, the hardware
// light set, and the lighting of single vertices on the processor. It also keeps the scene
// ambient colour, the white-out mode of shadow casters and the object alpha that lighting writes
// into vertex colours, the animated underwater caustic layer and the lock-on glow's wobble.
// Everything is static: one object is set up at a time.

#include "Common/base/Array.h"
#include "Common/math/Matrix.h"
#include "Common/math/RandomBlendNormal.h"
#include "Common/math/Vector.h"
#include "Common/object/Handle.h"
#include "Common/object/SceneBase.h"
#include "Common/render/LightCalculator.h"
#include "Common/resource/Resource.h"

class AxisAlignedBoundingBox;
class Light;
class Quat;
struct LightListItem;

class Lighter
{
public:
    // Starts with the scene system: the light lists emptied and the flare, lock-on and caustic
    // materials added (the flare material and its texture loaded now, without mip maps).
    static void Init();
    // Releases what Init and the last setup hold, and empties the lists and calculators.
    static void Terminate();
    // Once a frame: the lock-on glow's wandering direction and the caustic clock.
    static void Animate(float dt);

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
    // Activates a root's light chain with a weight: darkness lights join list 0, the others list
    // 1, each once; a light already active keeps its place and takes the larger weight.
    static void ActivateLightList(LightListItem* chain, float weight);
    // False for a light that is off, or whose animated intensity is exactly 0.
    static bool ActiveLight(const Handle<Light>& light);
    // True when an item of either active list holds the light.
    static bool IsActiveLight(const Handle<Light>& light);
    // The ordinary active lights (list 1) that are not only for per-vertex surfaces: their number
    // and the i-th of them (null beyond).
    static int ActiveLightCount();
    static Handle<Light> GetActiveLight(int i);
    // Every light of list 1 is no longer shadowed, with shadow factor and weight 1.
    static void ClearShadowing();
    // Told when a root frees a light item: when the item is in an active list, the lists are
    // emptied, so that no walk reaches freed memory.
    static void ForgetItem(const LightListItem* item);
    // Copies a light's flags (without NotCopied), range and cone values and bone matrix.
    static void SetCalculator(LightCalculator& calc, const Handle<Light>& light);
    // The caustic layer for the current object (not during white-out).
    static void EnableCaustic();
    // The scene of the last light that received a calculator.
    static Handle<SceneBase> LightSetupScene();

    // Prepares the lighting of the object about to be drawn (model null: identity; centre and
    // bounds may be null): sends what is pending, chooses and attenuates the active lights,
    // builds one calculator per light that reaches the object, its ambient colour and dominant
    // direction, the hardware light set and the projected-light layers. With no active light the
    // object receives the scene ambient only and the set stays empty.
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
    // The ambient light chosen for the current object.
    static Handle<Light> activeAmbient;
    // Materials of the flare and default projection ("light.mat"), the lock-on glow
    // ("lockondyn.mat") and the caustic ("caustic.mat").
    static ResourceHandle sm_hCircleMat;
    static ResourceHandle sm_hLockOnMat;
    static ResourceHandle sm_hCausticMat;
    // The caustic clock in seconds, and the wandering direction of the lock-on glow.
    static float fCausticTime;
    static RandomBlendNormal vLockOnVec;
    // The scene of the last light that received a calculator (the shadow ray tests use it).
    static Handle<SceneBase> sm_hSetupScene;

private:
    // Records the model matrix of the object being set up, its scale and the per-vertex choice;
    // inverse becomes the inverse model matrix (identity without a model).
    static void RecordModel(const Matrix3* model, bool perVertex, Matrix3& inverse);
    // Appends an item at the end of an active list.
    static void AppendActive(int list, LightListItem* item);
    // Walks the active lights for the current object; false when one puts it inside a darkness light.
    static bool ChooseLights(const Matrix3* model, const Matrix3& inverse, const Vector3* centre, bool perVertex,
                             const AxisAlignedBoundingBox* bounds);
    // Makes the calculator of one light; false when a darkness light reaches the object.
    static bool AddCalculator(const Handle<Light>& light, const Vector3& colour, const Matrix3* model,
                              const Matrix3& inverse, const Vector3* centre);
    // Attenuation at the object centre and the lighting functions of an object-centre calculator:
    // 1 kept, 0 not reached (dropped), -1 inside a darkness light (dropped).
    static int PrepareCentre(LightCalculator& calc, const Matrix3* model, const Vector3& centre, const Vector3& forward);
    // Per-vertex calculators carry no value at the centre and take no part in the dominant direction.
    static bool IsPerVertex(const LightCalculator& calc);
    static void ChooseDominantDirection();
    // One projection layer: the texture matrix seen from position and rotation (perspective with
    // size as the field of view, else orthographic), colour and direction when given.
    static void AddProjectionLayer(u32 flags, u32 kind, const ResourceHandle& material, const Vector3& position,
                                   const Quat& rotation, float nearDist, float farDist, float size, bool perspective,
                                   const Vector4* colour, const Vector3* direction);
    // The projected-light and lock-on layers.
    static void AddProjectedLayer(Light& light, const Vector3& colour);
    static void AddLockOnLayer(const Matrix3* model, const Vector3* centre);
    // Hands the first lights to the hardware light set with the ambient colour.
    static void SendHardwareLights();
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
