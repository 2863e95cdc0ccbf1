/*
 * Lighting functions and attenuation tests for one prepared light, evaluated per vertex or once at
 * the object centre. Each test returns 1 when the light reaches and scales the factor, 0 when it
 * does not reach, and -1 when a darkness light reaches, so callers stop at the first result that
 * is not positive. PerVertexCalc chains facing, range, cone and shadow tests; the object-centre
 * functions reuse the centre attenuation stored in value. The functions read Lighter's statics
 * (calcFlags, lightScale, lightScaleRecip, lightModelPos, shadowMode, sm_pfnShadowRay, sm_fShiny),
 * so Lighter must record the model before any of them runs.
 */
#include "Common/render/LightCalculator.h"

#include <cmath>

#include "Common/render/Lighter.h"

namespace
{
// Below this lighting term the light is behind the face.
constexpr float kBehind = 0.01f;
// The vertex is moved this far along its normal before its shadow ray starts.
constexpr float kShadowLift = 0.5f;
// Length of the ray of a directional light that reaches behind its plane.
constexpr float kFarRay = 100000.0f;
}

bool LightCalculator::Facing(float& t) const
{
    // A term of 0.01 or more is lit as it is. A smaller one is behind the face and is lit only
    // through the global CF_TwoSided bit or the light's own TwoSided flag.
    if (t >= kBehind)
        return true;
    if (!(Lighter::calcFlags & Lighter::CF_TwoSided) && !TestFlags(TwoSided))
        return false;
    // Mirrored so a back face lit by a two-sided light gets the strength its front would get, e.g.
    // -0.5 becomes 0.5.
    t = -t;
    return true;
}

int LightCalculator::FallOff(float& value, float d, float start, float end, float recip) const
{
    // A darkness light returns -1 before any scaling, so its factor is never used. Example: start
    // 10, end 20, recip 0.1, d 15 gives value *= 1 - 0.1 * 5 = 0.5. Any d at or below start keeps
    // the full value.
    if (d > end)
        return 0;
    if (TestFlags(Darkness))
        return -1;
    if (d > start)
        value *= 1.0f - recip * (d - start);
    return 1;
}

int LightCalculator::FallOffRecip(float& value, float q, float startRecip, float endRecip, float start,
                                  float recip) const
{
    // q is 1 / d, so a larger q is closer and q < endRecip means d > end. The band is scaled in
    // plain distance through 1 / q: start 10, end 20, q 1/15 gives 1 - 0.1 * (15 - 10) = 0.5.
    if (q < endRecip)
        return 0;
    if (TestFlags(Darkness))
        return -1;
    if (q < startRecip)
        value *= 1.0f - recip * (1.0f / q - start);
    return 1;
}

int LightCalculator::RangeAttenuate(float& value, const Vector3& delta, float dist) const
{
    float d = dist * Lighter::lightScale;
    if (!IsPositional())
    {
        // Directional lights measure distance along their forward axis, so a negative d lies
        // behind the light's plane. With RangeBehind such a point reaches FallOff and is below
        // rangeStart, keeping full light.
        d = modelDir.DotProduct(delta) * Lighter::lightScale;
        if (d < 0.0f && !TestFlags(RangeBehind))
            return 0;
    }
    return FallOff(value, d, rangeStart, rangeEnd, rangeRecip);
}

int LightCalculator::RangeAttenuatePerVertex(float& value, const Vector3& delta, float recipDist) const
{
    // A directional light has no per-vertex reciprocal, so the plain form recomputes the distance
    // from delta; the 0 passed is ignored there.
    if (!IsPositional())
        return RangeAttenuate(value, delta, 0.0f);
    // recipDist is one over the model distance; lightScaleRecip turns it into one over the world
    // distance, matching the stored reciprocals.
    return FallOffRecip(value, recipDist * Lighter::lightScaleRecip, rangeStartRecip, rangeEndRecip, rangeStart,
                        rangeRecip);
}

int LightCalculator::SpotAttenuate(const Vector3& pos, float& value, const Vector3& delta, const Vector3& dir) const
{
    if (IsPositional())
    {
        // Cosines are compared first so acos runs only inside the fall-off band. A smaller cosine
        // is a wider angle from the axis.
        const float c = dir.DotProduct(modelDir);
        if (c < spotOuterCos)
            return 0;
        if (TestFlags(Darkness))
            return -1;
        if (c < spotInnerCos)
            value *= 1.0f - spotRecip * (std::acos(c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c)) - spotInner);
        return 1;
    }
    // modelPos + modelDir * (delta · modelDir) is the point on the beam axis level with pos, so v
    // runs from the vertex to the axis and its size is the beam radius.
    const Vector3 v = modelPos + modelDir * delta.DotProduct(modelDir) - pos;
    if (TestFlags(SquareBeam))
    {
        // The square beam uses |x| + |y| + |z| of that offset instead of its length.
        const float d = (std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z)) * Lighter::lightScale;
        return FallOff(value, d, spotInner, spotOuter, spotRecip);
    }
    // One over the world distance from the axis; a point on the axis gets infinity, full light.
    const float q = (1.0f / v.Length()) * Lighter::lightScaleRecip;
    return FallOffRecip(value, q, spotInnerRecip, spotOuterRecip, spotInner, spotRecip);
}

bool LightCalculator::ShadowAttenuateSoft(float& value, const Vector3& pos, const Vector3& delta, const Vector3&,
                                          float) const
{
    // With no registered ray function nothing casts a shadow and value is left unchanged.
    if (!Lighter::sm_pfnShadowRay)
        return false;
    // The test runs in world space: the lifted model-space point goes through the model matrix and
    // the ray aims at the light's world position.
    const Vector3 start = Lighter::lightModelPos.TransformPoint(pos);
    Vector3 ray = worldPos - start;
    if (!IsPositional())
    {
        // A directional light casts along its own +Y column, back towards the light. The length is
        // the point's distance in front of the light's plane, or kFarRay when RangeBehind lets it
        // reach behind; a point behind the plane without that flag is not shadowed.
        float t = kFarRay;
        if (!TestFlags(RangeBehind))
        {
            t = modelDir.DotProduct(delta);
            if (t < 0.0f)
                return false;
        }
        ray = m_Matrix.GetColumn(1) * t;
    }
    // A true result from the callback means the ray was blocked, and the light is cut off
    // completely.
    if (!Lighter::sm_pfnShadowRay(start, ray))
        return false;
    value = 0.0f;
    return true;
}

int LightCalculator::PerVertexCalc(const Vector3& pos, const Vector3& normal, float& out) const
{
    // delta and dir are model-space vectors from the light towards the vertex; a directional light
    // keeps its fixed forward direction.
    const Vector3 delta = pos - modelPos;
    Vector3 dir = modelDir;
    float recipDist = 0.0f;
    if (IsPositional())
    {
        recipDist = 1.0f / delta.Length();
        dir = delta * recipDist;
    }
    // A FaceIgnore or darkness light skips the facing test and starts the attenuations from 1.
    out = 1.0f;
    if (!TestFlags(FaceIgnore | Darkness))
    {
        // Negated because dir points from the light to the vertex, while a lit normal points back
        // towards the light.
        out = -dir.DotProduct(normal);
        if (!Facing(out))
            return 0;
    }
    return PerVertexAttenuate(pos, normal, delta, dir, recipDist, out);
}

int LightCalculator::PerVertexAttenuate(const Vector3& pos, const Vector3& normal, const Vector3& delta,
                                        const Vector3& dir, float recipDist, float& out) const
{
    // Range, then cone, then shadow: the first 0 or -1 result is returned unchanged, so a darkness
    // light is reported as soon as one of its tests reaches.
    if (TestFlags(Range))
    {
        const int r = RangeAttenuatePerVertex(out, delta, recipDist);
        if (r <= 0)
            return r;
    }
    if (TestFlags(Spot))
    {
        const int r = SpotAttenuate(pos, out, delta, dir);
        if (r <= 0)
            return r;
    }
    // Only shadow mode 2 traces rays per vertex. The ray starts kShadowLift along the normal, off
    // the vertex's own surface.
    if (Lighter::shadowMode == 2 && TestFlags(Shadow) &&
        ShadowAttenuateSoft(out, pos + normal * kShadowLift, delta, dir, recipDist))
        return 0;
    // A darkness light that reaches this point without a range or cone test yields 0, not -1, so
    // it adds nothing.
    return TestFlags(Darkness) ? 0 : 1;
}

int LightCalculator::ObjectCenterDirCalc(const Vector3&, const Vector3& normal, float& out) const
{
    // The facing uses the light's fixed forward direction for every vertex; only the normal
    // varies.
    out = value * -modelDir.DotProduct(normal);
    return Facing(out) ? 1 : 0;
}

int LightCalculator::ObjectCenterPointCalc(const Vector3&, const Vector3& normal, float& out) const
{
    // modelPosNorm is the direction from the light to the object centre, used for every vertex
    // instead of each vertex's own direction.
    out = value * -modelPosNorm.DotProduct(normal);
    return Facing(out) ? 1 : 0;
}

int LightCalculator::ObjectCenterFaceIgnoreCalc(const Vector3&, const Vector3&, float& out) const
{
    out = value;
    return 1;
}

int LightCalculator::SpecularObjectCenterCalc(const Vector3&, const Vector3& normal, float& out) const
{
    float t = value * -halfway.DotProduct(normal);
    if (!Facing(t))
        return 0;
    // Example with shiny 10: t 0.5 gives 0.5 / (0.5 * 10 + 0.5) ≈ 0.09, and t 1 gives 1, so the
    // highlight narrows as shininess grows.
    out = t / ((1.0f - t) * Lighter::sm_fShiny + t);
    return 1;
}
