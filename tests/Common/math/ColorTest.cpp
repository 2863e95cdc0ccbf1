/*
 * Checks the named colour constants and Clamp against a full intensity of 0.998 rather than 1, and
 * pins the single-precision value of the gravity constant. Each named colour must match its alpha
 * twin on red, green and blue, with alpha at full intensity.
 */
#include <gtest/gtest.h>

#include <bit>

#include "Common/math/Color.h"
#include "Common/math/PhysicalConstants.h"
#include "tests/Common/math/MathTestSupport.h"

using mathtest::ExpectNear;

TEST(StdColor, NamedColoursUseFullIntensity0998)
{
    struct Case
    {
        // References to the constants, so the test reads the library's own objects.
        const Vector3& rgb;
        const Vector4& rgba;
        Vector3 expected;
    };
    // The greys and half tones are fractions of 0.998: light grey 0.7485 is three quarters, grey
    // 0.499 a half, dark grey 0.2495 a quarter.
    const Case cases[] = {
        {StdColor::Black, StdColor::BlackAlpha, {0, 0, 0}},
        {StdColor::Blue, StdColor::BlueAlpha, {0, 0, 0.998f}},
        {StdColor::Green, StdColor::GreenAlpha, {0, 0.998f, 0}},
        {StdColor::Cyan, StdColor::CyanAlpha, {0, 0.998f, 0.998f}},
        {StdColor::Red, StdColor::RedAlpha, {0.998f, 0, 0}},
        {StdColor::Magenta, StdColor::MagentaAlpha, {0.998f, 0, 0.998f}},
        {StdColor::Yellow, StdColor::YellowAlpha, {0.998f, 0.998f, 0}},
        {StdColor::White, StdColor::WhiteAlpha, {0.998f, 0.998f, 0.998f}},
        {StdColor::LightGrey, StdColor::LightGreyAlpha, Vector3(0.7485f)},
        {StdColor::LightGray, StdColor::LightGrayAlpha, Vector3(0.7485f)},
        {StdColor::Grey, StdColor::GreyAlpha, Vector3(0.499f)},
        {StdColor::Gray, StdColor::GrayAlpha, Vector3(0.499f)},
        {StdColor::DarkGrey, StdColor::DarkGreyAlpha, Vector3(0.2495f)},
        {StdColor::DarkGray, StdColor::DarkGrayAlpha, Vector3(0.2495f)},
        {StdColor::Orange, StdColor::OrangeAlpha, {0.998f, 0.499f, 0}},
        {StdColor::DarkGreen, StdColor::DarkGreenAlpha, {0, 0.499f, 0}},
        {StdColor::DarkRed, StdColor::DarkRedAlpha, {0.499f, 0, 0}},
        {StdColor::DarkBlue, StdColor::DarkBlueAlpha, {0, 0, 0.499f}},
        {StdColor::Olive, StdColor::OliveAlpha, {0.499f, 0.499f, 0}},
        {StdColor::Purple, StdColor::PurpleAlpha, {0.499f, 0, 0.499f}},
        {StdColor::Teal, StdColor::TealAlpha, {0, 0.499f, 0.499f}},
    };
    for (const Case& c : cases)
    {
        ExpectNear(c.rgb, c.expected, 0);
        ExpectNear(Vector3(c.rgba.r, c.rgba.g, c.rgba.b), c.expected, 0);
        EXPECT_EQ(c.rgba.a, 0.998f);
    }
}

TEST(StdColor, ClampKeepsComponentsWithinFullIntensity)
{
    Vector4 c(1.2f, -0.1f, 0.5f, 1.0f);
    // Every component is clamped into [0, 0.998], alpha included: 1.2 and 1.0 drop to 0.998, -0.1
    // rises to 0, and 0.5 stays.
    StdColor::Clamp(c);
    EXPECT_EQ(c.x, 0.998f);
    EXPECT_EQ(c.y, 0.0f);
    EXPECT_EQ(c.z, 0.5f);
    EXPECT_EQ(c.w, 0.998f);
    // A value exactly at a limit stays; the three-component overload clamps the same way.
    Vector3 edge(0.998f, 0.0f, 3.0f);
    StdColor::Clamp(edge);
    ExpectNear(edge, Vector3(0.998f, 0, 0.998f), 0);
}

TEST(PhysicalConstants, GravityPointsDown)
{
    EXPECT_EQ(PhysicalConstants::Gravity.x, 0.0f);
    EXPECT_EQ(PhysicalConstants::Gravity.y, 0.0f);
    // The bit pattern pins the exact float, which the decimal comparison below spells out.
    EXPECT_EQ(std::bit_cast<u32>(PhysicalConstants::Gravity.z), 0xC4754001u);
    EXPECT_EQ(PhysicalConstants::Gravity.z, -981.00006f);
}
