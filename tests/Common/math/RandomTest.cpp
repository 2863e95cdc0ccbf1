/*
 * Pins the behaviour of RandomNumberGenerator and RandomBlendNormal with exact-value tests. The
 * generator advances its state by a multiply-add step modulo 2^32, and each raw draw is the new
 * state. StateBefore inverts that step, so a test can force a chosen draw. Most tests copy a
 * seeded generator into a twin and replay on the twin the draws a method should use. Comparing the
 * two states then checks both the values and how many draws each call consumes. The blend-normal
 * tests predict their targets from such a twin.
 */
#include <gtest/gtest.h>

#include "Common/math/Matrix.h"
#include "Common/math/Random.h"
#include "Common/math/RandomBlendNormal.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/Common/base/ArchiveTestSupport.h"

using namespace mathtest;

namespace
{
// The state whose next state is `next` (the step inverted with the multiplier's inverse).
u32 StateBefore(u32 next)
{
    constexpr u32 kInverse = 4005161829u; // 1103515245 * kInverse = 1 modulo 2^32
    static_assert(u32(1103515245u * kInverse) == 1u);
    // Subtracting the increment undoes the add, and multiplying by the inverse undoes the
    // multiply; u32 wraparound keeps both modulo 2^32. Example: next = 12345 gives 0 * kInverse =
    // 0, which matches the zero-seeded draw checked below.
    return (next - 12345u) * kInverse;
}

// Construct with 0, then call Seed() with no argument, which sets the standard state checked in
// the first test.
RandomNumberGenerator Seeded()
{
    RandomNumberGenerator rng(0);
    rng.Seed();
    return rng;
}
}

TEST(RandomNumberGenerator, SequenceOfTheStandardSeed)
{
    RandomNumberGenerator rng = Seeded();
    EXPECT_EQ(rng.m_dwState, 0x12345678u);
    const u32 expected[] = {0x0B719151, 0x6F47BDB6, 0x2E1D6AB7, 0x99946224, 0xA5ECF18D};
    for (u32 value : expected)
        EXPECT_EQ(rng.GenerateUInt32(), value);
    RandomNumberGenerator byDefault;
    // A default-constructed generator starts from the same standard seed, so its first draw equals
    // the seeded one's.
    EXPECT_EQ(byDefault.GenerateUInt32(), 0x0B719151u);
    RandomNumberGenerator zero(0);
    // From state 0 the first output is just the increment, 12345, which shows that a draw returns
    // the new state itself.
    EXPECT_EQ(zero.GenerateUInt32(), 12345u);
}

TEST(RandomNumberGenerator, UnitIntervalEnds)
{
    struct Case
    {
        u32 next;
        f64 asDouble;
        f32 asFloat;
    };
    // Each case forces the next raw draw to `next`. The double is next / 2^32 and so stays below
    // 1. The float crosses over between 0xFFFFFF7F (largest float below 1) and 0xFFFFFF80 (exactly
    // 1.0f).
    const Case cases[] = {
        {0, 0.0, 0.0f},
        {0xFFFFFFFF, 4294967295.0 / 4294967296.0, 1.0f}, // rounds up to 1 in single precision
        {0xFFFFFF80, 4294967168.0 / 4294967296.0, 1.0f},
        {0xFFFFFF7F, 4294967167.0 / 4294967296.0, std::nextafter(1.0f, 0.0f)},
        {0x80000000, 0.5, 0.5f},
    };
    for (const Case& c : cases)
    {
        RandomNumberGenerator rng(StateBefore(c.next));
        EXPECT_EQ(rng.GenerateDouble(), c.asDouble);
        // Resetting the state, rather than building a new generator, lets Float see the same
        // forced draw.
        rng.m_dwState = StateBefore(c.next);
        EXPECT_EQ(rng.Float(), c.asFloat);
    }
}

TEST(RandomNumberGenerator, RangesDrawOnceAndStayInside)
{
    RandomNumberGenerator rng = Seeded();
    bool seen[7] = {};
    for (int i = 0; i < 400; ++i)
    {
        // The upper bound is exclusive, so 7 never appears; with this seed, 400 draws reach all
        // four values 3 to 6.
        const u32 v = rng.UInt32Range(3, 7);
        ASSERT_GE(v, 3u);
        ASSERT_LT(v, 7u);
        seen[v] = true;
    }
    EXPECT_TRUE(seen[3] && seen[4] && seen[5] && seen[6]);

    // The twin checks that the empty range (5, 5) still consumes exactly one draw and returns its
    // minimum.
    RandomNumberGenerator twin = rng;
    EXPECT_EQ(rng.UInt32Range(5, 5), 5u);
    twin.GenerateUInt32();
    EXPECT_EQ(rng.m_dwState, twin.m_dwState);

    // FloatRange maps one Float draw linearly as min + (max - min) * u, here -2 + 8u, compared
    // exactly.
    const f32 u = twin.Float();
    EXPECT_EQ(rng.FloatRange(-2.0f, 6.0f), -2.0f + 8.0f * u);
}

TEST(RandomNumberGenerator, ReversedRangesAreReportedAndStillDraw)
{
    // Captures the report texts that the range methods raise, so they can be checked below.
    DialogRecorder dialogs;
    RandomNumberGenerator rng = Seeded();
    RandomNumberGenerator twin = rng;
    // Reversed bounds are reported with the text of the failed condition, yet each call still
    // consumes one draw, as the twin's two draws confirm.
    rng.FloatRange(2.0f, 1.0f);
    rng.UInt32Range(7, 3);
    twin.GenerateUInt32();
    twin.GenerateUInt32();
    EXPECT_EQ(rng.m_dwState, twin.m_dwState);
    ASSERT_EQ(DialogRecorder::Texts().size(), 2u);
    EXPECT_EQ(DialogRecorder::Texts()[0], "fMin<=fMax");
    EXPECT_EQ(DialogRecorder::Texts()[1], "dwMin<=dwMax");
}

TEST(RandomNumberGenerator, RandomDirections)
{
    RandomNumberGenerator rng = Seeded();
    ExpectNear(rng.MakeVector3(1, 1), Vector3(0, 0, 1), 0);
    // A third argument fixes the azimuth as a fraction of a full turn: 0.25 gives pi/2, so at
    // height 0 the result is (cos, sin, 0) = (0, 1, 0).
    ExpectNear(rng.MakeVector3(0, 0, 0.25f), Vector3(0, 1, 0), 1e-7);

    // Draws consumed: two for a random azimuth (height first), one otherwise.
    RandomNumberGenerator twin = rng;
    // The expected value rebuilds the formula. Height z is drawn first, then azimuth a = 2*pi*u.
    // The horizontal radius sqrt(1 - z*z) keeps the result unit length.
    const Vector3 v = rng.MakeVector3(-0.5f, 0.8f);
    const f32 z = twin.FloatRange(-0.5f, 0.8f);
    const f32 a = 6.2831855f * twin.Float();
    ExpectNear(v, Vector3(std::sqrt(1 - z * z) * std::cos(a), std::sqrt(1 - z * z) * std::sin(a), z), 0);
    EXPECT_EQ(rng.m_dwState, twin.m_dwState);
    // With the azimuth fixed, only the height is drawn, so one draw.
    rng.MakeVector3(-1, 1, 0.3f);
    twin.GenerateUInt32();
    EXPECT_EQ(rng.m_dwState, twin.m_dwState);
    // MakeVector2 takes one draw and returns the unit vector at angle 2*pi*u.
    const Vector2 flat = rng.MakeVector2();
    const f32 b = 6.2831855f * twin.Float();
    EXPECT_EQ(flat.x, std::cos(b));
    EXPECT_EQ(flat.y, std::sin(b));

    for (int i = 0; i < 50; ++i)
    {
        const Vector3 d = rng.MakeVector3(-0.25f, 0.5f);
        EXPECT_NEAR(d.Length(), 1.0f, 1e-6f);
        EXPECT_GE(d.z, -0.25f);
        EXPECT_LE(d.z, 0.5f);
    }
}

TEST(RandomBlendNormal, ShortPeriodsJumpToAFreshTarget)
{
    RandomNumberGenerator rng = Seeded();
    RandomNumberGenerator twin = rng;
    RandomBlendNormal n;
    n.Init();
    for (int i = 0; i < 3; ++i)
    {
        // The second argument is the period and the first the step. A period of 0.005 is shorter
        // than the 0.1 step, so every call sets the normal straight to a fresh target and resets
        // m_fTime to 0. Each target equals the twin's next MakeVector3 over the same height range.
        EXPECT_TRUE(n.Animate(0.1f, 0.005f, rng, -0.5f, 0.5f, nullptr));
        ExpectNear(n.m_vecNormal, twin.MakeVector3(-0.5f, 0.5f), 0);
        EXPECT_EQ(n.m_fTime, 0.0f);
    }
    // Targets are drawn in the frame's space: at height 1 a target is its third column.
    const Matrix3 frame = MatrixOf(QuatOfEuler(0.4f, 0.2f, -1.0f));
    // With both height bounds at 1 the local target is the up axis, which the frame maps to its
    // third column.
    n.Animate(0.1f, 0.005f, rng, 1.0f, 1.0f, &frame);
    ExpectNear(n.m_vecNormal, frame.GetColumn(2), 1e-6);
}

TEST(RandomBlendNormal, TurnsTowardItsTargetOverOnePeriod)
{
    RandomNumberGenerator rng = Seeded();
    RandomNumberGenerator twin = rng;
    RandomBlendNormal n;
    n.Init();
    ExpectNear(n.m_vecNormal, Vector3::AxisZ, 0);
    // The first call picks a target and leaves m_fTime at 0, yet the normal has already turned a
    // quarter of the angle: a 0.5 step over a 2.0 period. Three more steps take m_fTime to 1.5 and
    // the normal onto the target.
    n.Animate(0.5f, 2.0f, rng, -1.0f, 1.0f, nullptr);
    const Vector3 target = twin.MakeVector3(-1.0f, 1.0f);
    EXPECT_EQ(n.m_fTime, 0.0f);
    const f32 angle = Vector3::AxisZ.AngleWith(target);
    EXPECT_NEAR(n.m_fAngle, angle, 1e-5f);
    // A quarter of the way after a quarter of the period.
    EXPECT_NEAR(Vector3::AxisZ.AngleWith(n.m_vecNormal), angle * 0.25f, 1e-5f);
    EXPECT_NEAR(n.m_vecNormal.AngleWith(target), angle * 0.75f, 1e-5f);
    for (int i = 0; i < 3; ++i)
    {
        n.Animate(0.5f, 2.0f, rng, -1.0f, 1.0f, nullptr);
        EXPECT_EQ(n.m_fTime, 0.5f * f32(i + 1));
    }
    ExpectNear(n.m_vecNormal, target, 1e-5);
    EXPECT_EQ(rng.m_dwState, twin.m_dwState); // no new target before the period has passed
}
