#include "Common/scene/Patch.h"

f32 Patch::Mb[16] = {};

void Patch::SystemInit()
{
    static constexpr f32 kBezier[16] = {-1, 3, -3, 1, 3, -6, 3, 0, -3, 3, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 16; ++i)
        Mb[i] = kBezier[i];
}

void Patch::SystemTerminate()
{
}
