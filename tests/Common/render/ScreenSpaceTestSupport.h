#pragma once
// The harness of the screen-space drawing tests: the face-list harness with a projection, a clip
// rectangle and helpers that fill clip-list slots.

#include "tests/Common/render/FaceListTestSupport.h"

// Screen-space drawing: a projection with w = z (the near plane at z = 1) and its inverse, the
// clip rectangle 640 x 480, the general outcode function and screen clipping.
class ScreenSpaceTest : public FaceListTest
{
protected:
    void SetUp() override
    {
        FaceListTest::SetUp();
        m_SavedToScreen = Transformer::model2screen;
        m_SavedToModel = Transformer::screen2model;
        m_SavedToWorld = Transformer::screen2world;
        Matrix4& m = Transformer::model2screen;
        const f32 rows[16] = {100, 0, 50, 0, 0, 100, 40, 0, 0, 0, 1, -1, 0, 0, 1, 0};
        for (int i = 0; i < 16; ++i)
            m.a[i] = rows[i];
        ASSERT_TRUE(Transformer::Matrix4Invert(Transformer::screen2model, m));
        Transformer::screen2world = Transformer::screen2model;
        m_SavedMin = Transformer::clipMin;
        m_SavedMax = Transformer::clipMax;
        Transformer::clipMin = Vector2(0.0f, 0.0f);
        Transformer::clipMax = Vector2(640.0f, 480.0f);
        Transformer::outcodeFunc = &Transformer::ClipOutcodes_General;
        ClipVertex::sm_bScreenClip = true;
        ClipVertex::sm_nCCount = 4;
        ClipVertex::sm_nTCount = 2;
    }
    void TearDown() override
    {
        Transformer::model2screen = m_SavedToScreen;
        Transformer::screen2model = m_SavedToModel;
        Transformer::screen2world = m_SavedToWorld;
        Transformer::clipMin = m_SavedMin;
        Transformer::clipMax = m_SavedMax;
        Transformer::ChooseOutcodeFunc();
        ClipVertex::sm_bScreenClip = false;
        FaceListTest::TearDown();
    }
    static Vector4 ToScreen(const Vector3& p)
    {
        const Matrix4& m = Transformer::model2screen;
        return Vector4(m.m11 * p.x + m.m12 * p.y + m.m13 * p.z + m.m14, m.m21 * p.x + m.m22 * p.y + m.m23 * p.z + m.m24,
                       m.m31 * p.x + m.m32 * p.y + m.m33 * p.z + m.m34, m.m41 * p.x + m.m42 * p.y + m.m43 * p.z + m.m44);
    }
    static void ExpectNear(const Vector3& a, const Vector3& b)
    {
        EXPECT_NEAR(a.x, b.x, 1e-4f);
        EXPECT_NEAR(a.y, b.y, 1e-4f);
        EXPECT_NEAR(a.z, b.z, 1e-4f);
    }
    static void ExpectPair(const Vector2& a, const Vector2& b)
    {
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
    }
    // Fills clip-list slot i with a screen point, colour and first pair.
    static void Slot(int i, const Vector4& p, const Vector4& c, const Vector2& uv)
    {
        ClipVertex& v = Transformer::clipList[i];
        v.pos = p;
        v.rw = 1.0f / p.w;
        v.afColor[0] = c.r;
        v.afColor[1] = c.g;
        v.afColor[2] = c.b;
        v.afColor[3] = c.a;
        v.tex[0] = uv.x;
        v.tex[1] = uv.y;
    }
    Matrix4 m_SavedToScreen, m_SavedToModel, m_SavedToWorld;
    Vector2 m_SavedMin, m_SavedMax;
};
