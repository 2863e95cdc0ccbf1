/*
 * Defines every standard colour twice from one macro line, as a Vector3 and as a Vector4 whose
 * alpha is full intensity, using four shared levels; Clamp bounds each component to [0, kFull] in
 * place.
 */
#include "Common/math/Color.h"

namespace
{
constexpr f32 F = StdColor::kFull; // 0.998
constexpr f32 H = 0.499f;          // half intensity
constexpr f32 L = 0.7485f;         // three quarters
constexpr f32 D = 0.2495f;         // one quarter

f32 ClampComponent(f32 v)
{
    // A NaN fails both comparisons and comes back unchanged.
    return v < 0.0f ? 0.0f : (v > StdColor::kFull ? StdColor::kFull : v);
}
}

// One line gives both definitions, so a colour's two forms cannot drift apart; Grey and Gray, with
// their light and dark forms, hold the same values.
#define VEK_STD_COLOR(name, r, g, b) \
    const Vector3 StdColor::name(r, g, b); \
    const Vector4 StdColor::name##Alpha(r, g, b, F);
VEK_STD_COLOR(Black, 0, 0, 0)
VEK_STD_COLOR(Blue, 0, 0, F)
VEK_STD_COLOR(Green, 0, F, 0)
VEK_STD_COLOR(Cyan, 0, F, F)
VEK_STD_COLOR(Red, F, 0, 0)
VEK_STD_COLOR(Magenta, F, 0, F)
VEK_STD_COLOR(Yellow, F, F, 0)
VEK_STD_COLOR(White, F, F, F)
VEK_STD_COLOR(LightGrey, L, L, L)
VEK_STD_COLOR(LightGray, L, L, L)
VEK_STD_COLOR(Grey, H, H, H)
VEK_STD_COLOR(Gray, H, H, H)
VEK_STD_COLOR(DarkGrey, D, D, D)
VEK_STD_COLOR(DarkGray, D, D, D)
VEK_STD_COLOR(Orange, F, H, 0)
VEK_STD_COLOR(DarkGreen, 0, H, 0)
VEK_STD_COLOR(DarkRed, H, 0, 0)
VEK_STD_COLOR(DarkBlue, 0, 0, H)
VEK_STD_COLOR(Olive, H, H, 0)
VEK_STD_COLOR(Purple, H, 0, H)
VEK_STD_COLOR(Teal, 0, H, H)
#undef VEK_STD_COLOR

void StdColor::Clamp(Vector4& c)
{
    c = Vector4(ClampComponent(c.x), ClampComponent(c.y), ClampComponent(c.z), ClampComponent(c.w));
}

void StdColor::Clamp(Vector3& c)
{
    c = Vector3(ClampComponent(c.x), ClampComponent(c.y), ClampComponent(c.z));
}
