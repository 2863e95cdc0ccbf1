#include "Console/GX/GXSpans.h"

bool GXLanesSupported(GXHostPixelPath path)
{
    switch (path)
    {
    case GX_HOST_REFERENCE:
    case GX_HOST_SSE2:
        return true;
    case GX_HOST_AVX2:
        return __builtin_cpu_supports("avx2");
    default:
        return false;
    }
}

GXRowShader GXChooseRowShader(const GXPixelState& pixel, GXHostPixelPath path)
{
    return path == GX_HOST_AVX2 ? GXRowShaderAVX2(pixel) : GXRowShaderSSE2(pixel);
}
