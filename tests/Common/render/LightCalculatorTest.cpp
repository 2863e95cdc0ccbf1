// The lighting and attenuation functions of a prepared light, against values worked out from the
// geometry of each case: world distances, angles and beam radii with their linear fall-off.
#include <gtest/gtest.h>

#include <cmath>

#include "Common/render/Lighter.h"

namespace
{
using LC = LightCalculator;

constexpr float kPi = 3.14159265f;
constexpr float kRadians = kPi / 180.0f;

// Range 10..20 and cone 20..40 degrees (positional) or beam 2..4 (directional), at the model
// origin shining down -Y.
LC MakeLight(u32 flags)
{
    LC calc{};
    calc.m_dwFlags = flags;
    calc.m_Matrix.Identity();
    calc.rangeStart = 10.0f;
    calc.rangeEnd = 20.0f;
    calc.rangeRecip = 1.0f / 10.0f;
    calc.rangeStartRecip = 1.0f / 10.0f;
    calc.rangeEndRecip = 1.0f / 20.0f;
    const bool cone = flags & LC::Positional;
    calc.spotInner = cone ? 20.0f * kRadians : 2.0f;
    calc.spotOuter = cone ? 40.0f * kRadians : 4.0f;
    calc.spotInnerCos = std::cos(calc.spotInner);
    calc.spotOuterCos = std::cos(calc.spotOuter);
    calc.spotRecip = 1.0f / (calc.spotOuter - calc.spotInner);
    calc.spotInnerRecip = 1.0f / calc.spotInner;
    calc.spotOuterRecip = 1.0f / calc.spotOuter;
    calc.modelDir = Vector3(0.0f, -1.0f, 0.0f);
    calc.value = 1.0f;
    return calc;
}

class LightCalculatorTest : public ::testing::Test
{
protected:
    void SetUp() override { SetScale(1.0f); }
    void TearDown() override
    {
        SetScale(1.0f);
        Lighter::calcFlags = 0;
        Lighter::shadowMode = 0;
        Lighter::sm_fShiny = 0.0f;
        Lighter::sm_pfnShadowRay = nullptr;
        Lighter::lightModelPos.Identity();
    }
    static void SetScale(float scale)
    {
        Lighter::lightScale = scale;
        Lighter::lightScaleRecip = 1.0f / scale;
    }
    // Range attenuation at the centre and per vertex give the same result and factor.
    static void ExpectRange(const LC& calc, const Vector3& delta, float recipDist, int result, float factor)
    {
        float centre = 1.0f, vertex = 1.0f;
        EXPECT_EQ(calc.RangeAttenuate(centre, delta, delta.Length()), result);
        EXPECT_EQ(calc.RangeAttenuatePerVertex(vertex, delta, recipDist), result);
        EXPECT_NEAR(centre, factor, 1e-5f);
        EXPECT_NEAR(vertex, factor, 1e-5f);
    }
};

// A positional range light, at the centre and per vertex: full light to 10 world units, linear
// to 0 at 20, where it still passes; just beyond, nothing. Model units are scaled to world.
TEST_F(LightCalculatorTest, PositionalRangeFallsOffToItsEnd)
{
    struct Case
    {
        float scale, modelDist;
        int result;
        float factor;
    } cases[] = {
        {1.0f, 5.0f, 1, 1.0f},   {1.0f, 10.0f, 1, 1.0f}, {1.0f, 15.0f, 1, 0.5f}, {1.0f, 20.0f, 1, 0.0f},
        {1.0f, 20.05f, 0, 1.0f}, {2.0f, 7.5f, 1, 0.5f},  {2.0f, 10.1f, 0, 1.0f}, {0.5f, 30.0f, 1, 0.5f},
    };
    const LC calc = MakeLight(LC::Positional | LC::Range);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " distance " << c.modelDist);
        SetScale(c.scale);
        ExpectRange(calc, Vector3(0.0f, 0.0f, c.modelDist), 1.0f / c.modelDist, c.result, c.factor);
    }
}

// A directional range light measures along its axis; behind its plane it reaches only with
// RangeBehind.
TEST_F(LightCalculatorTest, DirectionalRangeMeasuresAlongTheAxis)
{
    struct Case
    {
        u32 flags;
        Vector3 delta;
        int result;
        float factor;
    } cases[] = {
        {0, {30.0f, -15.0f, 0.0f}, 1, 0.5f},
        {0, {0.0f, -25.0f, 0.0f}, 0, 1.0f},
        {0, {0.0f, 5.0f, 0.0f}, 0, 1.0f},
        {LC::RangeBehind, {0.0f, 5.0f, 0.0f}, 1, 1.0f},
        {LC::RangeBehind, {0.0f, -25.0f, 0.0f}, 0, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " delta y " << c.delta.y);
        ExpectRange(MakeLight(LC::Range | c.flags), c.delta, 0.0f, c.result, c.factor);
    }
}

// A cone of 20..40 degrees: full light inside 20, half at 30, nothing past 40; exactly at the
// outer cosine the light passes with factor 0.
TEST_F(LightCalculatorTest, ConeFallsOffBetweenItsAngles)
{
    struct Case
    {
        float degrees;
        int result;
        float factor;
    } cases[] = {{0.0f, 1, 1.0f}, {20.0f, 1, 1.0f}, {30.0f, 1, 0.5f}, {40.0f, 1, 0.0f}, {45.0f, 0, 1.0f}};
    const LC calc = MakeLight(LC::Positional | LC::Spot);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees");
        const float a = c.degrees * kRadians;
        // At 40 degrees the cosine is the calculator's own, so the boundary is met exactly.
        const float cosA = c.degrees == 40.0f ? calc.spotOuterCos : std::cos(a);
        const Vector3 dir(std::sin(a), -cosA, 0.0f);
        float value = 1.0f;
        EXPECT_EQ(calc.SpotAttenuate(dir * 10.0f, value, dir * 10.0f, dir), c.result);
        EXPECT_NEAR(value, c.factor, 1e-4f);
    }
}

// A beam of radius 2..4 world units around the light's axis, round or square, at model scales
// 1 and 2. The square beam measures |x| + |y| + |z| from the axis.
TEST_F(LightCalculatorTest, BeamFallsOffWithDistanceFromTheAxis)
{
    struct Case
    {
        u32 flags;
        float scale;
        Vector3 pos;
        int result;
        float factor;
    } cases[] = {
        {0, 1.0f, {0.0f, -50.0f, 0.0f}, 1, 1.0f},
        {0, 1.0f, {3.0f, -50.0f, 0.0f}, 1, 0.5f},
        {0, 2.0f, {1.5f, -50.0f, 0.0f}, 1, 0.5f},
        {0, 1.0f, {2.0f, -50.0f, 1.0f}, 1, 1.0f - (std::sqrt(5.0f) - 2.0f) / 2.0f},
        {0, 1.0f, {4.05f, -50.0f, 0.0f}, 0, 1.0f},
        {LC::SquareBeam, 1.0f, {2.0f, -50.0f, 1.0f}, 1, 0.5f},
        {LC::SquareBeam, 1.0f, {4.0f, -50.0f, 0.0f}, 1, 0.0f},
        {LC::SquareBeam, 2.0f, {1.0f, -50.0f, 1.0f}, 1, 0.0f},
        {LC::SquareBeam, 1.0f, {3.0f, -50.0f, 1.5f}, 0, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " scale " << c.scale << " x " << c.pos.x);
        SetScale(c.scale);
        const LC calc = MakeLight(LC::Spot | c.flags);
        float value = 1.0f;
        EXPECT_EQ(calc.SpotAttenuate(c.pos, value, c.pos - calc.modelPos, calc.modelDir), c.result);
        EXPECT_NEAR(value, c.factor, 1e-5f);
    }
}

// A darkness light that reaches answers -1 from every attenuation before any fall-off.
TEST_F(LightCalculatorTest, DarknessThatReachesAnswersMinusOne)
{
    const LC point = MakeLight(LC::Positional | LC::Darkness);
    const LC beam = MakeLight(LC::Darkness);
    const LC square = MakeLight(LC::Darkness | LC::SquareBeam);
    const Vector3 far(0.0f, 0.0f, 15.0f), cone(std::sin(30.0f * kRadians), -std::cos(30.0f * kRadians), 0.0f);
    const Vector3 side(3.0f, -50.0f, 0.0f);
    float values[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(point.RangeAttenuate(values[0], far, 15.0f), -1);
    EXPECT_EQ(point.RangeAttenuatePerVertex(values[1], far, 1.0f / 15.0f), -1);
    EXPECT_EQ(beam.RangeAttenuate(values[2], Vector3(0.0f, -15.0f, 0.0f), 15.0f), -1);
    EXPECT_EQ(point.SpotAttenuate(cone, values[3], cone, cone), -1);
    EXPECT_EQ(beam.SpotAttenuate(side, values[4], side, beam.modelDir), -1);
    EXPECT_EQ(square.SpotAttenuate(side, values[5], side, beam.modelDir), -1);
    for (float v : values)
        EXPECT_EQ(v, 1.0f);
}

// Object-centre lighting: the centre's attenuation times the facing; a face turned away (term
// below 0.01) is lit with the negated term only by a two-sided material or light.
TEST_F(LightCalculatorTest, ObjectCentreFacingAndTheTwoSidedRule)
{
    struct Case
    {
        u32 lightFlags, calcFlags;
        Vector3 normal;
        int result;
        float out;
    } cases[] = {
        {0, 0, {0.0f, 1.0f, 0.0f}, 1, 0.8f},
        {0, 0, {0.6f, 0.8f, 0.0f}, 1, 0.64f},
        {0, 0, {0.0f, -1.0f, 0.0f}, 0, 0.0f},
        {0, 0, {1.0f, 0.01f, 0.0f}, 0, 0.0f},
        {0, Lighter::CF_TwoSided, {0.0f, -1.0f, 0.0f}, 1, 0.8f},
        {LC::TwoSided, 0, {0.0f, -1.0f, 0.0f}, 1, 0.8f},
        {LC::TwoSided, 0, {1.0f, 0.01f, 0.0f}, 1, -0.008f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << c.lightFlags << "/" << c.calcFlags << " normal y " << c.normal.y);
        Lighter::calcFlags = c.calcFlags;
        LC calc = MakeLight(c.lightFlags);
        calc.value = 0.8f;
        calc.modelPosNorm = calc.modelDir;
        float dir = 0.0f, point = 0.0f;
        EXPECT_EQ(calc.ObjectCenterDirCalc(Vector3::Zero, c.normal, dir), c.result);
        EXPECT_EQ(calc.ObjectCenterPointCalc(Vector3::Zero, c.normal, point), c.result);
        if (c.result)
        {
            EXPECT_NEAR(dir, c.out, 1e-6f);
            EXPECT_NEAR(point, c.out, 1e-6f);
        }
        float ignore = 0.0f;
        EXPECT_EQ(calc.ObjectCenterFaceIgnoreCalc(Vector3::Zero, c.normal, ignore), 1);
        EXPECT_EQ(ignore, 0.8f);
    }
}

// The highlight is t raised to about the shininess: unchanged at shininess 1, 1 at t = 1.
TEST_F(LightCalculatorTest, SpecularFollowsTheShininess)
{
    struct Case
    {
        float value, shiny;
        Vector3 normal;
        int result;
        float out;
    } cases[] = {
        {0.3f, 1.0f, {0.0f, 1.0f, 0.0f}, 1, 0.3f},    {1.0f, 8.0f, {0.0f, 1.0f, 0.0f}, 1, 1.0f},
        {0.5f, 3.0f, {0.0f, 1.0f, 0.0f}, 1, 0.25f},   {1.0f, 1.0f, {0.0f, -1.0f, 0.0f}, 0, 0.0f},
        {0.5f, 0.0f, {0.0f, 1.0f, 0.0f}, 1, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "t " << c.value << " shininess " << c.shiny);
        Lighter::sm_fShiny = c.shiny;
        LC calc = MakeLight(0);
        calc.value = c.value;
        calc.halfway = Vector3(0.0f, -1.0f, 0.0f);
        float out = 0.0f;
        EXPECT_EQ(calc.SpecularObjectCenterCalc(Vector3::Zero, c.normal, out), c.result);
        if (c.result)
        {
            EXPECT_NEAR(out, c.out, 1e-6f);
        }
    }
}

// Per vertex, a light is positional exactly when it has the positional bit, whatever else it
// carries: one with both type bits lights from its position, one with neither along its axis.
TEST_F(LightCalculatorTest, PerVertexTellsTheKindByThePositionalBit)
{
    struct Case
    {
        u32 flags;
        Vector3 pos, normal;
        int result;
        float out;
    } cases[] = {
        // Light at (0, 10, 0) whose axis points along +X: only a positional light lights the
        // upward face below it.
        {LC::Positional | LC::Directional, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 1, 1.0f},
        {LC::Positional, {10.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 1, std::sqrt(0.5f)},
        {LC::Directional, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0, 0.0f},
        {0, {0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 1, 1.0f},
        // Range 10..20 from the light: 15 below it, half light.
        {LC::Positional | LC::Range, {0.0f, -5.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 1, 0.5f},
        {LC::Positional | LC::Range, {0.0f, -15.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0, 0.0f},
        // The facing is ignored by face-ignoring and darkness lights.
        {LC::Positional | LC::FaceIgnore, {0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 1, 1.0f},
        {LC::Positional | LC::Darkness | LC::Range, {0.0f, -5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, -1, 1.0f},
        {LC::Positional | LC::Darkness | LC::Range, {0.0f, -15.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0, 0.0f},
        {LC::Positional | LC::Darkness, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " at " << c.pos.x << "," << c.pos.y);
        LC calc = MakeLight(c.flags);
        calc.modelPos = Vector3(0.0f, 10.0f, 0.0f);
        calc.modelDir = Vector3(1.0f, 0.0f, 0.0f);
        float out = 0.0f;
        EXPECT_EQ(calc.PerVertexCalc(c.pos, c.normal, out), c.result);
        if (c.result)
        {
            EXPECT_NEAR(out, c.out, 1e-5f);
        }
    }
}

struct RayRecord
{
    static inline Vector3 start, ray;
    static inline bool hit = false;
    static bool Cast(const Vector3& s, const Vector3& r)
    {
        start = s;
        ray = r;
        return hit;
    }
};

// The shadow ray starts at the vertex in world space and runs to the light (positional) or back
// along the light's axis (directional); a hit darkens the vertex. Without a scene nothing shadows.
TEST_F(LightCalculatorTest, ShadowRayRunsFromTheVertexToTheLight)
{
    Lighter::lightModelPos.Identity();
    Lighter::lightModelPos.SetTranslation(Vector3(100.0f, 0.0f, 0.0f));
    LC point = MakeLight(LC::Positional | LC::Shadow);
    point.worldPos = Vector3(100.0f, 10.0f, 0.0f);
    point.modelPos = Vector3(0.0f, 10.0f, 0.0f);
    float value = 0.7f;
    EXPECT_FALSE(point.ShadowAttenuateSoft(value, Vector3::Zero, -point.modelPos, -point.modelDir, 0.1f));
    EXPECT_EQ(value, 0.7f);

    Lighter::sm_pfnShadowRay = &RayRecord::Cast;
    RayRecord::hit = false;
    EXPECT_FALSE(point.ShadowAttenuateSoft(value, Vector3(1.0f, 0.0f, 0.0f), -point.modelPos, -point.modelDir, 0.1f));
    EXPECT_EQ(RayRecord::start.x, 101.0f);
    EXPECT_EQ(RayRecord::ray.x, -1.0f);
    EXPECT_EQ(RayRecord::ray.y, 10.0f);
    EXPECT_EQ(value, 0.7f);

    RayRecord::hit = true;
    const LC beam = MakeLight(LC::Shadow);
    EXPECT_TRUE(beam.ShadowAttenuateSoft(value, Vector3(0.0f, -30.0f, 0.0f), Vector3(0.0f, -30.0f, 0.0f),
                                         beam.modelDir, 0.0f));
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(RayRecord::ray.y, 30.0f);
    value = 0.7f;
    EXPECT_FALSE(beam.ShadowAttenuateSoft(value, Vector3(0.0f, 5.0f, 0.0f), Vector3(0.0f, 5.0f, 0.0f), beam.modelDir,
                                          0.0f));
    EXPECT_EQ(value, 0.7f);

    // Per vertex the ray is cast only in shadow mode 2, from the vertex lifted off its face.
    Lighter::lightModelPos.Identity();
    float out = 0.0f;
    EXPECT_EQ(point.PerVertexCalc(Vector3::Zero, Vector3(0.0f, 1.0f, 0.0f), out), 1);
    Lighter::shadowMode = 2;
    EXPECT_EQ(point.PerVertexCalc(Vector3::Zero, Vector3(0.0f, 1.0f, 0.0f), out), 0);
    EXPECT_EQ(RayRecord::start.y, 0.5f);
}
}
