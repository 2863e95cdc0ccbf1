/*
 * Draws a screen bar in pixels. Render builds four corners around m_vPos; RenderCounter fills a
 * band out to m_iValue, and RenderBorder adds a textured frame, a grey window behind it and a text
 * label. The two materials, the message table and the three bar slots are static and shared by
 * every bar, and Cleanup releases the slots and the materials.
 */
#include "Common/ui/CounterBar.h"

#include "Common/math/Color.h"
#include "Common/render/Primitives.h"
#include "Common/ui/UIClassIDs.h"

VEK_DEFINE_CLASS(CounterBar, ScreenItem, CLASS_COUNTER_BAR, "CounterBar")

ResourceHandle CounterBar::m_hBorderMaterial;
ResourceHandle CounterBar::m_hWinMaterial;

TextBlock CounterBar::m_TextBlock;
CounterBar* CounterBar::m_pLoadBar = nullptr;
CounterBar* CounterBar::m_pHealthBar = nullptr;
CounterBar* CounterBar::m_pOxygenBar = nullptr;

namespace
{
constexpr f32 kShade = 0.09f;     // the band's edges are this much darker than its middle
constexpr f32 kFillNearer = 0.05f; // the end of the fill lies this much nearer the viewer
constexpr f32 kGap = 1.8f;        // between the bar and the frame
constexpr f32 kFrame = 2.2f;      // the frame's width
constexpr f32 kTextureSize = 40.0f; // pixels per repeat of the frame's texture
// A positive z offset, the opposite sign to kFillNearer, so the window lies farther from the
// viewer than the frame.
constexpr f32 kWindowBehind = 0.1f;
// Added to the outer frame edge on the c1 side to place the label.
constexpr f32 kLabelBelow = 10.0f;

Vector3 Plus(const Vector3& v, f32 dx, f32 dy, f32 dz = 0.0f)
{
    return Vector3(v.x + dx, v.y + dy, v.z + dz);
}

Vector3 Mid(const Vector3& a, const Vector3& b)
{
    return Vector3(0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 0.5f * (a.z + b.z));
}
}

void CounterBar::Render()
{
    const Vector3& p = m_vPos;
    // The corners come in the order the two passes expect: m_vPos (10,50,0), width 100 and height
    // 20 give (10,40), (10,60), (110,40) and (110,60).
    const Vector3 corners[4] = {Vector3(p.x, p.y - 0.5f * m_fHeight, p.z), Vector3(p.x, p.y + 0.5f * m_fHeight, p.z),
                                Vector3(p.x + m_fWidth, p.y - 0.5f * m_fHeight, p.z),
                                Vector3(p.x + m_fWidth, p.y + 0.5f * m_fHeight, p.z)};
    // Both parts share one screen-render pass, band first.
    Primitives::BeginScreenRender(0, 0);
    RenderCounter(corners);
    RenderBorder(corners);
    Primitives::EndScreenRender();
}

void CounterBar::RenderCounter(const Vector3* c) const
{
    const Vector3& C = m_vColour;
    // D is the edge colour: with C = (0.5,0.5,0.5) the edges are (0.41,0.41,0.41), while the
    // middle line keeps C, so each half shades from edge to middle.
    const Vector3 D(C.x - kShade, C.y - kShade, C.z - kShade);
    // The fill ends m_iValue pixels along x from the left end, not at a fraction of m_fWidth, so a
    // value of 0 draws a band of no length.
    const Vector3 F0 = Plus(c[0], f32(m_iValue), 0.0f, -kFillNearer);
    const Vector3 F1 = Plus(c[1], f32(m_iValue), 0.0f, -kFillNearer);
    const Vector3 ML = Mid(c[0], c[1]);
    const Vector3 MF = Mid(F0, F1);
    const Vector2 uv = Vector2::Zero;
    auto tri = [&](const Vector3& a, const Vector3& ca, const Vector3& b, const Vector3& cb, const Vector3& d,
                   const Vector3& cd) { Primitives::RenderScreenTri(a, b, d, uv, uv, uv, ca, cb, cd, ResourceHandle(), 0.0f, true); };
    // Two triangles cover the half between c0 and the middle line and two cover the half up to c1;
    // the middle-line vertices carry C and the outer ones D.
    tri(c[0], D, ML, C, MF, C);
    tri(c[0], D, MF, C, F0, D);
    tri(ML, C, c[1], D, F1, D);
    tri(ML, C, F1, D, MF, C);
}

void CounterBar::RenderBorder(const Vector3* c) const
{
    // B is the frame's inner edge, each corner pushed kGap outward in x and y; O pushes it a
    // further kFrame, so the outer edge lies 4 pixels beyond the bar's corners.
    const Vector3 B[4] = {Plus(c[0], -kGap, -kGap), Plus(c[1], -kGap, kGap), Plus(c[2], kGap, -kGap),
                          Plus(c[3], kGap, kGap)};
    const Vector3 O[4] = {Plus(B[0], -kFrame, -kFrame), Plus(B[1], -kFrame, kFrame), Plus(B[2], kFrame, -kFrame),
                          Plus(B[3], kFrame, kFrame)};
    // Texture coordinates count repeats of the tile: a 200 by 20 bar gives us = 5 and vs = 0.5.
    const f32 us = m_fWidth / kTextureSize, vs = m_fHeight / kTextureSize;
    const Vector4 white(StdColor::kFull, StdColor::kFull, StdColor::kFull, StdColor::kFull);
    struct Tri
    {
        const Vector3* p[3];
        Vector2 uv[3];
    };
    auto draw = [](const Tri& t, const Vector4& colour, const ResourceHandle& material) {
        Primitives::RenderScreenTri(*t.p[0], *t.p[1], *t.p[2], t.uv[0], t.uv[1], t.uv[2], colour, colour, colour,
                                    material, 0.0f, true, true);
    };
    // Two triangles per side, eight in all, fill the ring between the inner corners B and the
    // outer corners O.
    const Tri frame[] = {
        {{&B[0], &O[0], &O[1]}, {Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(0, vs)}},
        {{&B[0], &O[1], &B[1]}, {Vector2(0.5f, 0.5f), Vector2(0, vs), Vector2(0.5f, vs - 0.5f)}},
        {{&O[2], &O[0], &B[0]}, {Vector2(us, 0), Vector2(0, 0), Vector2(0.5f, 0.5f)}},
        {{&O[2], &B[0], &B[2]}, {Vector2(us, 0), Vector2(0.5f, 0.5f), Vector2(us - 0.5f, 0.5f)}},
        {{&O[3], &O[2], &B[3]}, {Vector2(0.5f, vs), Vector2(0.5f, 0), Vector2(0, vs - 0.5f)}},
        {{&O[2], &B[2], &B[3]}, {Vector2(0.5f, 0), Vector2(0, 0.5f), Vector2(0, vs - 0.5f)}},
        {{&B[1], &O[1], &B[3]}, {Vector2(0.5f, 0), Vector2(0, 0.5f), Vector2(us - 0.5f, 0)}},
        {{&B[3], &O[1], &O[3]}, {Vector2(us - 0.5f, 0), Vector2(0, 0.5f), Vector2(us, 0.5f)}},
    };
    for (const Tri& t : frame)
        draw(t, white, m_hBorderMaterial);

    // The window is the inner rectangle B set back along z, textured once from 0 to 1 whatever the
    // bar's size.
    const Vector3 W[4] = {Plus(B[0], 0, 0, kWindowBehind), Plus(B[1], 0, 0, kWindowBehind),
                          Plus(B[2], 0, 0, kWindowBehind), Plus(B[3], 0, 0, kWindowBehind)};
    const Vector4 grey(0.5f, 0.5f, 0.5f, 0.5f);
    draw({{&W[0], &W[1], &W[3]}, {Vector2(0, 0), Vector2(0, 1), Vector2(1, 1)}}, grey, m_hWinMaterial);
    draw({{&W[0], &W[3], &W[2]}, {Vector2(0, 0), Vector2(1, 1), Vector2(1, 0)}}, grey, m_hWinMaterial);

    // The label sits at the frame's outer left x, kLabelBelow beyond the outer edge on the c1
    // side.
    m_TextBlock.RenderName(m_iLabel, Vector2(O[0].x, O[1].y + kLabelBelow), StdColor::White);
}

void CounterBar::Show()
{
    ScreenItems::AddItem(Handle<ScreenItem>(this));
}

void CounterBar::Hide()
{
    ScreenItems::RemoveItem(Handle<ScreenItem>(this));
}

void CounterBar::Cleanup()
{
    // Each bar is released once and its slot cleared, so a second call finds every slot empty and
    // releases nothing.
    for (CounterBar** slot : {&m_pOxygenBar, &m_pHealthBar, &m_pLoadBar})
    {
        // A bar slot holds the bar's one reference.
        if (*slot)
            static_cast<Target*>(*slot)->Target_Release_Ref();
        *slot = nullptr;
    }
    // The materials go back to empty handles; bars drawn afterwards have none until a creator sets
    // them again.
    m_hBorderMaterial = ResourceHandle();
    m_hWinMaterial = ResourceHandle();
}

bool CounterBar::SerializeText(bool write)
{
    return m_TextBlock.SerializeText(kTextName, write);
}

void CounterBar::CleanupText()
{
    m_TextBlock.CleanupText();
}
