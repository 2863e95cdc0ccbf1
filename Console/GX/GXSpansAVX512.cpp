// The span kernels built for AVX-512 (this source alone is compiled with it), chosen at run time
// where the processor has it.

#include "Console/GX/GXSpanKernel.h"

GXSpanShader GXSpanShaderAVX512(const GXPixelState& pixel)
{
    return ChooseSpanShader(pixel);
}
