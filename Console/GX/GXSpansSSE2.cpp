// The span kernels built for SSE2, which every 64-bit x86 processor runs.

#include "Console/GX/GXSpanKernel.h"

GXSpanShader GXSpanShaderSSE2(const GXPixelState& pixel)
{
    return ChooseSpanShader(pixel);
}
