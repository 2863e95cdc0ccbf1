// The span kernels built for AVX2 (this source alone is compiled with it), chosen at run time
// where the processor has it.

#include "Console/GX/GXSpanKernel.h"

GXSpanShader GXSpanShaderAVX2(const GXPixelState& pixel)
{
    return ChooseSpanShader(pixel);
}
