/*
 * Chooses a lane path and its span kernel: GXBestLanes tries AVX-512, then AVX2, and falls back to
 * SSE2, and GXChooseSpanShader hands the pixel state to that path's kernel factory.
 */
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
    case GX_HOST_AVX512:
        // AVX-512 counts only when all four subsets are present, not the foundation alone.
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    default:
        return false;
    }
}

GXHostPixelPath GXBestLanes()
{
    for (const GXHostPixelPath path : {GX_HOST_AVX512, GX_HOST_AVX2})
        if (GXLanesSupported(path))
            return path;
    return GX_HOST_SSE2;
}

GXSpanShader GXChooseSpanShader(const GXPixelState& pixel, GXHostPixelPath path)
{
    switch (path)
    {
    case GX_HOST_AVX512:
        return GXSpanShaderAVX512(pixel);
    case GX_HOST_AVX2:
        return GXSpanShaderAVX2(pixel);
    // Reference, SSE2 and any other path get the SSE2 kernel.
    default:
        return GXSpanShaderSSE2(pixel);
    }
}
