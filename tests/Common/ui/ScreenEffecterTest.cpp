// The screen effect: the viewport and field of view it lays out for 4:3, wide and tall windows,
// the bars it draws around a fitted viewport, and fades by their progress.

#include <gtest/gtest.h>

#include <cmath>

#include "Common/render/FaceListSupport.h"
#include "Common/render/Transformer.h"
#include "Common/ui/ScreenEffecter.h"
#include "tests/support/DrawnPrimitives.h"

namespace
{
constexpr f32 kFov = 1.2f;

class ScreenEffecterTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Drawn.Start(m_BackEnd)); }
    void TearDown() override
    {
        ScreenEffecter::SetEffect(ScreenEffect());
        ScreenEffecter::sm_fXAspect = 4.0f;
        ScreenEffecter::sm_fYAspect = 3.0f;
        m_Drawn.Stop();
    }
    // The window W x H with the effect of mode, laid out with the test's field of view.
    static void Layout(int w, int h, u32 mode)
    {
        Transformer::SetWindow(0, 0, w, h);
        ScreenEffect effect;
        effect.m_dwFlags = mode;
        ScreenEffecter::SetEffect(effect);
        Transformer::fovX = kFov;
        ScreenEffecter::SetupViewport();
        Transformer::SetPerspProjection();
        Transformer::SetModelPos(nullptr, false, false, false);
    }
    // The window pixel a drawn vertex lands on.
    static Vector2 Pixel(const Vector3& p)
    {
        const Matrix4& m = Transformer::world2screen;
        const f32 w = m.m41 * p.x + m.m42 * p.y + m.m43 * p.z + m.m44;
        return Vector2((m.m11 * p.x + m.m12 * p.y + m.m13 * p.z + m.m14) / w,
                       (m.m21 * p.x + m.m22 * p.y + m.m23 * p.z + m.m24) / w);
    }

    // The screen depth of a drawn vertex.
    static f32 Depth(const Vector3& p)
    {
        const Matrix4& m = Transformer::world2screen;
        return (m.m31 * p.x + m.m32 * p.y + m.m33 * p.z + m.m34) / (m.m41 * p.x + m.m42 * p.y + m.m43 * p.z + m.m44);
    }

    RecordingRasterBackEnd m_BackEnd;
    DrawnPrimitives m_Drawn;
};

// W, H and mode give the viewport (x, y, width, height) and the field of view.
TEST_F(ScreenEffecterTest, TheViewportFitsTheAspectWithItsFieldOfView)
{
    const f32 wide = 2.0f * std::atan(std::tan(0.5f * kFov) * 640.0f / (448.0f * 4.0f / 3.0f));
    const struct
    {
        int w, h;
        u32 mode;
        int x, y, vw, vh;
        f32 fov;
        f32 left, top;
    } cases[] = {
        {640, 480, 0, 0, 0, 640, 480, kFov, -0.5f, -0.5f},                      // no effect
        {640, 480, ScreenEffect::FADE_IN, 0, 0, 640, 480, kFov, -0.5f, -0.5f},  // a fade alone
        {640, 448, ScreenEffect::ASPECT_FIT, 21, 0, 597, 448, wide, 21.333334f, -0.5f}, // pillarbox
        {640, 512, ScreenEffect::ASPECT_FIT, 0, 16, 640, 480, kFov, -0.5f, 16.0f},      // letterbox
        {640, 480, ScreenEffect::ASPECT_FIT, 0, 0, 640, 480, kFov, 0.0f, -0.5f},        // 4:3 already
        {640, 448, ScreenEffect::ASPECT_FIT | 1, 0, 0, 640, 448, kFov, -0.5f, -0.5f},   // no layout
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " mode " << c.mode);
        Layout(c.w, c.h, c.mode);
        EXPECT_EQ(Transformer::viewX, c.x);
        EXPECT_EQ(Transformer::viewY, c.y);
        EXPECT_EQ(Transformer::viewWidth, c.vw);
        EXPECT_EQ(Transformer::viewHeight, c.vh);
        EXPECT_NEAR(Transformer::fovX, c.fov, 1e-6f);
        EXPECT_NEAR(ScreenEffecter::sm_fLeft, c.left, 1e-4f);
        EXPECT_NEAR(ScreenEffecter::sm_fTop, c.top, 1e-4f);
    }
}

// A target taller than wide pillarboxes a 4:3 window too: the viewport never grows past it.
TEST_F(ScreenEffecterTest, ATallTargetFitsInsideTheWindow)
{
    ScreenEffecter::sm_fXAspect = 3.0f;
    ScreenEffecter::sm_fYAspect = 4.0f;
    Layout(640, 480, ScreenEffect::ASPECT_FIT);
    EXPECT_EQ(Transformer::viewX, 140);
    EXPECT_EQ(Transformer::viewWidth, 360);
    EXPECT_EQ(Transformer::viewHeight, 480);
}

// Bars cover the edges outside the fitted viewport, left and right or top and bottom, in the
// effect's colour; an edge within 1/16 pixel of the window's gets none.
TEST_F(ScreenEffecterTest, BarsCoverTheEdgesOutsideTheViewport)
{
    const struct
    {
        int w, h;
        int tris;
        f32 barEnd; // the first bar's inner edge: x for pillars, y for letterbox bars
    } cases[] = {{640, 448, 4, 21.333334f}, {640, 512, 4, 16.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        Layout(c.w, c.h, ScreenEffect::ASPECT_FIT);
        ScreenEffecter::sm_Effect.m_vColour = Vector3(0.5f, 0.0f, 0.0f);
        ScreenEffecter::Render();
        const DrawnPrimitives::Tally drawn = m_Drawn.Collect();
        ASSERT_EQ(drawn.Tris(), c.tris);
        EXPECT_EQ(drawn.tris[0].colour, FaceListSupport::PackColour(Vector4(0.5f, 0.0f, 0.0f, 0.998f)));
        const Vector2 far = Pixel(drawn.tris[2].pos); // the first bar's (x1, y1)
        EXPECT_NEAR(c.h == 448 ? far.x : far.y, c.barEnd, 1e-2f) << far.x << ", " << far.y;
    }
}

// A fade in over two seconds from black: three quarters covered at half a second, nothing once
// its time is over. A fade out grows with its progress. A zero duration ends at once.
TEST_F(ScreenEffecterTest, FadesFollowTheirProgress)
{
    Layout(640, 480, 0);
    ScreenEffect fade;
    fade.m_dwFlags = ScreenEffect::FADE_IN;
    fade.m_fDuration = 2.0f;
    ScreenEffecter::SetEffect(fade);
    ScreenEffecter::Animate(0.5f);
    ScreenEffecter::Render();
    DrawnPrimitives::Tally drawn = m_Drawn.Collect();
    ASSERT_EQ(drawn.Tris(), 2);
    EXPECT_EQ(drawn.tris[0].colour, FaceListSupport::PackColour(Vector4(0.0f, 0.0f, 0.0f, 0.998f * 0.75f)));
    const Vector2 a = Pixel(drawn.tris[0].pos), c = Pixel(drawn.tris[2].pos);
    EXPECT_NEAR(a.x, -0.5f, 1e-2f);
    EXPECT_NEAR(a.y, -0.5f, 1e-2f);
    EXPECT_NEAR(c.x, 639.5f, 1e-2f);
    EXPECT_NEAR(c.y, 479.5f, 1e-2f);
    // Both triangles face the viewer (the engine's back-face test), so a back end culling
    // back faces keeps them.
    for (int t = 0; t < 2; ++t)
    {
        const Vector2 p0 = Pixel(drawn.tris[3 * t].pos), p1 = Pixel(drawn.tris[3 * t + 1].pos),
                      p2 = Pixel(drawn.tris[3 * t + 2].pos);
        EXPECT_LT((p2.x - p1.x) * (p0.y - p1.y) - (p0.x - p1.x) * (p2.y - p1.y), 0.0f) << t;
    }
    // Well inside the depth range, so no camera's near plane clips them away.
    for (const DrawnPrimitives::Vertex& v : drawn.tris)
    {
        const f32 depth = Depth(v.pos);
        EXPECT_GT(depth, 0.25f);
        EXPECT_LT(depth, 0.75f);
    }
    ScreenEffecter::Animate(1.5f);
    EXPECT_EQ(ScreenEffecter::sm_Effect.m_dwFlags, ScreenEffect::FADE_IN); // exactly at its end
    ScreenEffecter::Animate(0.01f);
    EXPECT_EQ(ScreenEffecter::sm_Effect.m_dwFlags, 0u);
    ScreenEffecter::Render();
    EXPECT_EQ(m_Drawn.Collect().Tris(), 0);

    fade.m_dwFlags = ScreenEffect::FADE_OUT;
    fade.m_vColour = Vector3(0.998f, 0.998f, 0.998f);
    ScreenEffecter::SetEffect(fade);
    ScreenEffecter::Animate(0.5f);
    ScreenEffecter::Render();
    drawn = m_Drawn.Collect();
    ASSERT_EQ(drawn.Tris(), 2);
    EXPECT_EQ(drawn.tris[0].colour, FaceListSupport::PackColour(Vector4(0.998f, 0.998f, 0.998f, 0.998f * 0.25f)));

    fade.m_fDuration = 0.0f;
    ScreenEffecter::SetEffect(fade);
    ScreenEffecter::Animate(0.0f);
    EXPECT_EQ(ScreenEffecter::sm_Effect.m_dwFlags, 0u);
}
}
