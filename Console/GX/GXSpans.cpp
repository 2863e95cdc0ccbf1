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

GXSpanShader GXChooseSpanShader(const GXPixelState& pixel, GXHostPixelPath path)
{
    return path == GX_HOST_AVX2 ? GXSpanShaderAVX2(pixel) : GXSpanShaderSSE2(pixel);
}
