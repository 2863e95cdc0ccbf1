#pragma once
// Light: the scene object (class 1010) that lights other objects. It is placed and stored in a
// level like any object and may be animated: a light skeleton's tracks drive its colour,
// intensity, cone and range. It registers with the scene-graph root it belongs to, whose light
// chain the Lighter activates before drawing; it may draw a lens flare with an occlusion test,
// cast shadow rays for entity shadows, and project a texture instead of lighting vertices. A
// light shines along its -Y axis.
//
// It lives in the renderer's library (which stands on the animation library for its base) because
// the Lighter reads it. What it needs of the scene system above (its root's light chain and ray
// queries) goes through LightSceneLinks, which the scene installs at start-up.

#include "Common/anim/AnimObject.h"
#include "Common/base/Array.h"
#include "Common/base/Flags.h"
#include "Common/base/HeapObject.h"
#include "Common/math/Matrix.h"
#include "Common/math/Vector.h"
#include "Common/resource/Resource.h"

class Light;

// One link of a scene-graph root's light chain. The root owns the items; the Lighter threads the
// items of the lights it activates into its active lists through m_pActiveNext.
struct LightListItem : public HeapObject
{
    LightListItem(Handle<Light> light, LightListItem* next);

    Handle<Light> m_hLight;
    LightListItem* m_pNext;       // the root's chain
    LightListItem* m_pActiveNext; // the Lighter's active list; null at its end
};

// What a light asks of the scene it is placed in.
class LightSceneLinks
{
public:
    virtual ~LightSceneLinks() = default;
    // Adds the light to the light chain of the scene-graph root it is filed under, or removes it
    // from the chain of the root given; nothing when that root does not exist.
    virtual void AddToRoot(Light& light) const = 0;
    virtual void DelFromRoot(Light& light, u32 rootID) const = 0;
    // The flare test: true when a ray from the light's position to the point hits level geometry
    // or an object, starting in the light's own root and stopping at the first hit. A light in
    // no scene is never blocked.
    virtual bool FlareBlocked(Light& light, const Vector3& to) const = 0;
    // The shadow test: true when the ray from start along ray hits something of the light's scene
    // (every root; animated objects only when marked), stopping at the first hit.
    virtual bool ShadowBlocked(Light& light, const Vector3& start, const Vector3& ray) const = 0;

    // Installs the links (null: a light is in no scene) and returns the ones replaced.
    static const LightSceneLinks* Install(const LightSceneLinks* links);
    static const LightSceneLinks* Get() { return sm_pLinks; }

private:
    static const LightSceneLinks* sm_pLinks;
};

class Light : public AnimObject
{
    VEK_DECLARE_CLASS(Light)

public:
    // Light flags.
    enum : u32
    {
        CastsShadows = 0x1,        // entity shadow tests cast rays towards the light
        Range = 0x2,               // attenuated between rangeStart and rangeEnd
        Spot = 0x4,                // cone (positional) or beam around the axis (directional)
        NotCopied = 0x8,           // not copied into light calculators
        IntensityAnimated = 0x10,  // such a light with intensity exactly 0 is not activated
        AlwaysPerVertex = 0x20,    // always lit per vertex, never at the object centre
        Off = 0x40,                // never activated
        PerVertexOnly = 0x80,      // only for surfaces lit per vertex (water)
        RangeBehind = 0x100,       // a directional light that also lights behind its own plane
        Darkness = 0x200,          // inside its range or cone an object gets ambient light only
        SquareBeam = 0x400,        // beam distance: the sum of the absolute axis offsets
        FaceIgnore = 0x800,        // ignores face orientation
        Flare = 0x1000,            // draws a flare
        FlareOccluded = 0x2000,    // set by the flare test
        TwoSided = 0x4000,         // lights back faces
        Shadowed = 0x8000,         // shadowed for the entity being drawn
        Directional = 0x20000,
        Positional = 0x40000,      // point or cone; otherwise directional
        OldLevelBit = 0x200000,    // cleared when a level older than version 93 is read
        CentreCleared = 0x400000,  // cleared in calculators for object-centre lighting
        Ambient = 0x800000,        // its colour x intensity is the ambient of what it reaches
        NotPerVertex = 0x1000000,  // not for surfaces lit per vertex
        Projected = 0x20000000,    // adds a projected texture layer instead of lighting
        NoSkeleton = 0x40000000,   // no light skeleton found yet (run time only)
    };

    Light();
    ~Light() override;

    // Derives the reciprocals and cosines of the range and cone values.
    void Update();
    // The light record, for every level version (see Light.cpp).
    void Serialize(Archive& ar) override;
    // AnimObject::Destroy, then the projection and flare materials go.
    void Destroy() override;
    // Finds the light skeleton when it was missing; animates colour, intensity, cone and range
    // through the skeleton's light tracks.
    void Animate(float dt) override;
    // The flare, with its occlusion test every eleventh frame and its fade.
    void Render() override;
    // The point box at the light's position.
    AxisAlignedBoundingBox CalculateBounds() override;
    // Registration with the root's light chain while in a scene: a light moved into another room
    // lights that room and no longer the one it left.
    void SceneAdd() override;
    void SceneDel() override;
    void SceneRootChanged(u32 dwOldRootID) override;
    // A light is hit by no ray and contains nothing.
    bool Collide(RayCollisionContext&) override { return false; }
    bool Contain(ContainContext&) override { return false; }
    bool Serializeable() const { return true; }

    // True when a ray from p towards the light hits scene geometry.
    bool ShadowAttenuate(const Vector3& p);

    // The bone matrices (world from bone); matrix 0 is the light's world transform. Built from
    // the pose, as bone poses are not sampled yet.
    const Matrix3* Matrices();
    int MatrixCount() const { return m_aMatrices.Count(); }
    // The translation of the bone matrix and the direction the light shines (its -Y axis).
    Vector3 Position();
    Vector3 Forward();
    bool IsPositional() const { return flags.TestFlags(Positional) != 0; }

    Flags flags;
    Vector3 colour;
    f32 intensity;
    f32 rangeStart;
    f32 rangeEnd;
    f32 spotInner;        // cone angle in radians (positional) or beam radius (directional)
    f32 spotOuter;
    ResourceHandle projectionMat;
    ResourceHandle flareMat;
    f32 flareSize;
    f32 flareMaxAlpha;    // largest flare alpha; also sets the fade speed
    f32 flareAlpha;       // negative: always drawn in full without an occlusion test
    f32 flareAngle;
    s32 flareCheck;       // frames until the next flare occlusion test
    f32 shadowFactor;     // share of the shadow rays that reach the light
    f32 weight;           // activation weight
    f32 rangeRecip;
    f32 rangeEndRecip;
    f32 rangeStartRecip;
    f32 spotInnerCos;
    f32 spotOuterCos;
    f32 spotRecip;
    f32 spotOuterRecip;
    f32 spotInnerRecip;

private:
    // Adopts the skeleton registered for lights, when there is one: its index, the flag cleared
    // and one bone matrix per bone. False when there is none.
    bool AdoptSkeleton();
    // The light skeleton's tracks: the flags they imply and the bone whose values they drive.
    int ScanTracks();
    // Reads the six animated values of the type bone from the current animation.
    void AnimateValues(int typeBone);
    // One fade step of the flare from the occlusion test.
    void FadeFlare();
    void DrawFlare(bool fading);

    ReAllocArray<Matrix3> m_aMatrices;
};
