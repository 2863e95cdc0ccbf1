#pragma once
// One light prepared for one drawn object: the Lighter fills one per light that reaches the
// object, from the light's values and the object's model matrix. It carries what the hardware
// light needs (position, direction, range, cone and colour) and what lighting a vertex on the
// processor needs (the light in model space, its attenuation at the object centre and the chosen
// lighting functions). A light shines along its -Y axis.

#include "Common/base/Flags.h"
#include "Common/math/Matrix.h"
#include "Common/math/Vector.h"

class LightCalculator : public Flags
{
public:
    // Light flags read here and by the back end.
    enum : u32
    {
        Shadow = 0x1,
        Range = 0x2,
        Spot = 0x4,
        RangeBehind = 0x100,     // a directional range light also reaches behind its plane
        Darkness = 0x200,
        SquareBeam = 0x400,
        FaceIgnore = 0x800,      // the light ignores the facing of the surface
        TwoSided = 0x4000,       // the light also lights faces turned away from it
        Directional = 0x20000,   // set by the light's animation on lights that are not positional
        Positional = 0x40000,    // the light has a position; without it the light is directional
    };

    // The one test of a light's kind: positional when it has a position, else directional.
    bool IsPositional() const { return TestFlags(Positional) != 0; }

    // A lighting function: for a vertex position and normal in model space, 1 when the light
    // lights it with factor out, 0 when it does not, -1 inside a darkness light.
    typedef int (LightCalculator::*CalcFn)(const Vector3& pos, const Vector3& normal, float& out) const;

    // The light's flags (without 0x8) are in the base word.
    Vector3 worldPos;        // translation of the light's bone matrix
    Vector3 worldDir;        // direction of the light at the object, world space
    f32 rangeStart;          // where the range fall-off begins
    f32 rangeEnd;            // where the light ends
    f32 rangeRecip;          // 1 / (rangeEnd - rangeStart)
    f32 rangeEndRecip;
    f32 rangeStartRecip;
    f32 spotInner;           // cone angle (positional) or beam radius (directional) where the fall-off begins
    f32 spotOuter;           // and where the light ends
    f32 spotInnerCos;
    f32 spotOuterCos;
    f32 spotRecip;           // 1 / (spotOuter - spotInner)
    f32 spotOuterRecip;
    f32 spotInnerRecip;
    Vector3 dynamicColor;    // colour x intensity x shadow factor x activation weight
    f32 modelRange;          // light to object centre, model units
    f32 value;               // attenuation at the object centre, 0..1
    Vector3 modelPos;
    Vector3 modelPosNorm;    // light to object centre, normalised, model space
    Vector3 modelDir;        // forward direction in model space, unit length
    Vector3 halfway;         // negated half vector between eye and light directions
    Matrix3 m_Matrix;        // the light's bone matrix (world from light)
    CalcFn calcFn;
    CalcFn calcSpecFn;       // or null

    // Lighting functions. Per-vertex: the light's direction, range, cone and shadow at the vertex.
    int PerVertexCalc(const Vector3& pos, const Vector3& normal, float& out) const;
    // Object centre: the attenuation at the centre (value) times the facing of the vertex, for a
    // directional and a positional light; the facing is ignored for lights with FaceIgnore.
    int ObjectCenterDirCalc(const Vector3& pos, const Vector3& normal, float& out) const;
    int ObjectCenterPointCalc(const Vector3& pos, const Vector3& normal, float& out) const;
    int ObjectCenterFaceIgnoreCalc(const Vector3& pos, const Vector3& normal, float& out) const;
    // The highlight at the object centre: t = value x facing to the halfway vector, raised to about
    // the shininess as t / ((1 - t) shiny + t).
    int SpecularObjectCenterCalc(const Vector3& pos, const Vector3& normal, float& out) const;

    // Attenuations: 1 when the light reaches (value times the fall-off), 0 when it does not, -1
    // when a darkness light reaches. delta is the point minus modelPos. Distances in model units
    // become world units through Lighter::lightScale; the per-vertex forms compare reciprocals.
    int RangeAttenuate(float& value, const Vector3& delta, float dist) const;
    int RangeAttenuatePerVertex(float& value, const Vector3& delta, float recipDist) const;
    // dir: the normalised direction from the light to the point (positional lights).
    int SpotAttenuate(const Vector3& pos, float& value, const Vector3& delta, const Vector3& dir) const;
    // Casts a ray from pos towards the light through the scene; a hit zeroes value and gives true.
    bool ShadowAttenuateSoft(float& value, const Vector3& pos, const Vector3& delta, const Vector3& dir,
                             float recipDist) const;

private:
    // A linear fall-off from start to end of a distance d, and the same for q = 1 / d compared with
    // the reciprocals; the attenuation result.
    int FallOff(float& value, float d, float start, float end, float recip) const;
    int FallOffRecip(float& value, float q, float startRecip, float endRecip, float start, float recip) const;
    // The lighting term t of a face: below 0.01 the light is behind it, and it is lit (with -t)
    // only by a two-sided light or material. False when the face stays unlit.
    bool Facing(float& t) const;
    // Applies the range, cone and shadow tests of a per-vertex light; the function result.
    int PerVertexAttenuate(const Vector3& pos, const Vector3& normal, const Vector3& delta, const Vector3& dir,
                           float recipDist, float& out) const;
};
