#pragma once
// The standard named colours, as Vector3 (red, green, blue) and, with the suffix Alpha, as
// Vector4 with alpha at full intensity. Full intensity is 0.998, not 1.0.

#include "Common/math/Vector.h"

class StdColor
{
public:
    static constexpr f32 kFull = 0.998f;

#define VEK_STD_COLOR(name) \
    static const Vector3 name; \
    static const Vector4 name##Alpha;
    VEK_STD_COLOR(Black)
    VEK_STD_COLOR(Blue)
    VEK_STD_COLOR(Green)
    VEK_STD_COLOR(Cyan)
    VEK_STD_COLOR(Red)
    VEK_STD_COLOR(Magenta)
    VEK_STD_COLOR(Yellow)
    VEK_STD_COLOR(White)
    VEK_STD_COLOR(LightGrey)
    VEK_STD_COLOR(LightGray)
    VEK_STD_COLOR(Grey)
    VEK_STD_COLOR(Gray)
    VEK_STD_COLOR(DarkGrey)
    VEK_STD_COLOR(DarkGray)
    VEK_STD_COLOR(Orange)
    VEK_STD_COLOR(DarkGreen)
    VEK_STD_COLOR(DarkRed)
    VEK_STD_COLOR(DarkBlue)
    VEK_STD_COLOR(Olive)
    VEK_STD_COLOR(Purple)
    VEK_STD_COLOR(Teal)
#undef VEK_STD_COLOR

    // Each component into [0, 0.998].
    static void Clamp(Vector4& c);
    static void Clamp(Vector3& c);
};
