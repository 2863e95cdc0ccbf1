#pragma once
// The lane paths' pixel stage: a batch's pixel state as it was when the batch ended, and the span
// kernels that shade the covered pixels of a triangle's rows four (SSE2), eight (AVX2) or sixteen
// (AVX-512) at a time. A kernel is chosen once per batch for its state (texture and filter,
// blending, alpha compare); its arithmetic is GXRaster::Shade's, lane by lane, so both give the
// same pixels bit for bit.

#include <cstdint>
#include <memory>

#include "Console/GX/GXFrameBuffer.h"
#include "Console/GX/GXHost.h"
#include "Console/GX/GXRaster.h"
#include "Console/GX/GXTexelCache.h"

struct GXBatch;

// Shades the pixels a triangle covers in rows first to last (exclusive) into the frame buffer;
// returns the pixels written.
using GXSpanShader = std::uint32_t (*)(const GXBatch& batch, const GXTriangle& triangle, int first, int last,
                                      GXFrameBuffer& frameBuffer);

struct GXBatch
{
    GXPixelState m_Pixel;
    std::shared_ptr<const GXTexels> m_pTexels;   // level 0 decoded, when the batch is textured
    GXSpanShader m_pShadeRows;
};

// Whether this processor runs the path's instructions (the reference runs everywhere).
bool GXLanesSupported(GXHostPixelPath path);
// The widest lane path this processor runs.
GXHostPixelPath GXBestLanes();
// The kernel for the pixel state on a lane path.
GXSpanShader GXChooseSpanShader(const GXPixelState& pixel, GXHostPixelPath path);
// Each from the kernels built for one instruction set.
GXSpanShader GXSpanShaderSSE2(const GXPixelState& pixel);
GXSpanShader GXSpanShaderAVX2(const GXPixelState& pixel);
GXSpanShader GXSpanShaderAVX512(const GXPixelState& pixel);
