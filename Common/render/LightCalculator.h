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
        Range = 0x2,
        Spot = 0x4,
        Darkness = 0x200,
        SquareBeam = 0x400,
        Directional = 0x20000,
    };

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
};
