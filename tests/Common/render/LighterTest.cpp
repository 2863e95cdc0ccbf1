// Lighting single vertices: the ambient colour, the prepared lights' diffuse and specular terms,
// darkness, white-out, object alpha and the fog fraction, against sums worked out by hand.
#include <gtest/gtest.h>

#include "Common/render/Lighter.h"

namespace
{
using LC = LightCalculator;

class LighterTest : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        Lighter::lightScale = Lighter::lightScaleRecip = 1.0f;
        Lighter::sm_aLightCalcs.Clear();
        Lighter::activeAmbientColor = Vector3::Zero;
        Lighter::calcFlags = 0;
        Lighter::allDisabled = false;
        Lighter::whiteOut = false;
        Lighter::sm_fShiny = 0.0f;
        Lighter::sm_fEmissive = 0.0f;
        Lighter::sm_vSpecularColor = Vector3(1.0f, 1.0f, 1.0f);
        Lighter::fFogNearW = 0.0f;
        Lighter::fFogDepthRecipW = 3.402823e38f;
        Lighter::SetAlpha(1.0f);
    }
    // A light that reaches every vertex with factor value (facing ignored) and a highlight of
    // halfway facing up.
    static void AddLight(Vector3 colour, float value, u32 flags = LC::FaceIgnore)
    {
        LC& calc = *Lighter::sm_aLightCalcs.Append();
        calc = LC{};
        calc.m_dwFlags = flags;
        calc.dynamicColor = colour;
        calc.value = value;
        calc.halfway = Vector3(0.0f, -1.0f, 0.0f);
        calc.calcFn = flags & LC::Darkness ? &LC::PerVertexCalc : &LC::ObjectCenterFaceIgnoreCalc;
        calc.calcSpecFn = &LC::SpecularObjectCenterCalc;
    }
    static void Light(Vector4* diffuse, Vector4* specular, float depth = 0.0f)
    {
        const Vector3 pos(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
        const Vector4 colour(0.5f, 1.0f, 0.8f, 0.5f);
        Lighter::LightCalculate(&pos, &up, &colour, diffuse, specular, depth);
    }
};

// Ambient plus each light's colour x factor, clamped below 0.998, scales the vertex colour; a
// darkness light ends the sum, so lights after it add nothing.
TEST_F(LighterTest, DiffuseSumsAmbientAndLightsUpToDarkness)
{
    struct Case
    {
        const char* name;
        u32 calcFlags;
        bool allDisabled, darkness;
        Vector3 expected; // received light per channel
    } cases[] = {
        {"ambient and two lights", 0, false, false, {0.1f + 0.2f + 0.3f, 0.2f + 0.1f, 0.3f + 0.4f}},
        {"no ambient", Lighter::CF_NoAmbient, false, false, {0.2f + 0.3f, 0.1f, 0.4f}},
        {"lights off", 0, true, false, {0.998f, 0.998f, 0.998f}},
        {"darkness first", 0, false, true, {0.1f, 0.2f, 0.3f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Lighter::sm_aLightCalcs.Clear();
        Lighter::activeAmbientColor = Vector3(0.1f, 0.2f, 0.3f);
        Lighter::calcFlags = c.calcFlags;
        Lighter::allDisabled = c.allDisabled;
        if (c.darkness)
        {
            // A positional darkness light right above the vertex, reaching it.
            AddLight(Vector3(1.0f, 1.0f, 1.0f), 1.0f, LC::Darkness | LC::Positional | LC::Range);
            LC& dark = Lighter::sm_aLightCalcs[0];
            dark.modelPos = Vector3(0.0f, 1.0f, 0.0f);
            dark.rangeEnd = dark.rangeStart = 10.0f;
            dark.rangeEndRecip = dark.rangeStartRecip = 0.1f;
        }
        AddLight(Vector3(0.4f, 0.2f, 0.0f), 0.5f);
        AddLight(Vector3(0.3f, 0.0f, 0.4f), 1.0f);
        Vector4 diffuse;
        Light(&diffuse, nullptr);
        EXPECT_NEAR(diffuse.x, 0.5f * c.expected.x, 1e-5f);
        EXPECT_NEAR(diffuse.y, 1.0f * c.expected.y, 1e-5f);
        EXPECT_NEAR(diffuse.z, 0.8f * c.expected.z, 1e-5f);
        EXPECT_EQ(diffuse.w, 0.5f);
    }
}

// The highlight is the specular function's factor x light colour x material specular colour;
// only shiny materials have one. Under CF_FogAlpha its alpha is 0.998 less the fog fraction.
TEST_F(LighterTest, SpecularAndFogAlpha)
{
    Lighter::sm_vSpecularColor = Vector3(1.0f, 0.5f, 0.25f);
    AddLight(Vector3(0.8f, 0.8f, 0.8f), 0.5f);
    Vector4 specular;
    Light(nullptr, &specular);
    EXPECT_EQ(specular.x, 0.0f);

    Lighter::sm_fShiny = 1.0f; // factor = t = 0.5
    Lighter::calcFlags = Lighter::CF_FogAlpha;
    Lighter::fFogNearW = 100.0f;
    Lighter::fFogDepthRecipW = 1.0f / 200.0f;
    struct Case
    {
        float depth, alpha;
    } cases[] = {{50.0f, 0.998f}, {200.0f, 0.498f}, {300.0f, 0.0f}, {400.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depth);
        Light(nullptr, &specular, c.depth);
        EXPECT_NEAR(specular.x, 0.4f, 1e-6f);
        EXPECT_NEAR(specular.y, 0.2f, 1e-6f);
        EXPECT_NEAR(specular.z, 0.1f, 1e-6f);
        EXPECT_NEAR(specular.w, c.alpha, 1e-5f);
    }
}

// White-out gives its colour with the colour's alpha times the object alpha, lights or not.
TEST_F(LighterTest, WhiteOutIgnoresTheLights)
{
    AddLight(Vector3(0.8f, 0.8f, 0.8f), 1.0f);
    Lighter::whiteOut = true;
    Lighter::whiteOutColor = Vector3(0.25f, 0.5f, 0.75f);
    Lighter::SetAlpha(0.5f);
    Vector4 diffuse, specular(1.0f, 1.0f, 1.0f, 1.0f);
    Light(&diffuse, &specular);
    EXPECT_EQ(diffuse.x, 0.25f);
    EXPECT_EQ(diffuse.z, 0.75f);
    EXPECT_EQ(diffuse.w, 0.25f);
    EXPECT_EQ(specular.w, 0.0f);
    Lighter::SetAlpha(1.0f);
    Light(&diffuse, nullptr);
    EXPECT_NEAR(diffuse.w, 0.5f * 0.998f, 1e-7f);
}

// The object alpha is clamped to 0..0.998 and counts as set only below 0.998.
TEST_F(LighterTest, ObjectAlphaClamps)
{
    struct Case
    {
        float in, stored;
        bool set;
    } cases[] = {{1.0f, 0.998f, false}, {0.998f, 0.998f, false}, {0.5f, 0.5f, true}, {-1.0f, 0.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        Lighter::SetAlpha(c.in);
        EXPECT_EQ(Lighter::alphaComponent, c.stored);
        EXPECT_EQ(Lighter::alphaSet, c.set);
    }
}
}
