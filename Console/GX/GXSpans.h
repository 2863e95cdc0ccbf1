#pragma once
// The lane paths' pixel stage: a batch's pixel state as it was when the batch ended, and the span
// kernels that shade the covered pixels of one row of a triangle eight at a time. A kernel is
// chosen once per batch for its state (texture and filter, blending, alpha compare); its
// arithmetic is GXRaster::Shade's, lane by lane, so both give the same pixels bit for bit.

#include <cstdint>
#include <memory>

#include "Console/GX/GXFrameBuffer.h"
#include "Console/GX/GXHost.h"
#include "Console/GX/GXRaster.h"
#include "Console/GX/GXTexelCache.h"

struct GXBatch;

// The covered pixels of row y from first to last (exclusive), with the triangle's edge values at
// first's centre.
struct GXRowSpan
{
    int m_nY;
    int m_nFirst;
    int m_nLast;
    std::int64_t m_anW[3];
};

// Shades a row's span into the frame buffer; returns the pixels written.
using GXRowShader = std::uint32_t (*)(const GXBatch& batch, const GXTriangle& triangle, const GXRowSpan& span,
                                      GXFrameBuffer& frameBuffer);

struct GXBatch
{
    GXPixelState m_Pixel;
    std::shared_ptr<const GXTexels> m_pTexels;   // level 0 decoded, when the batch is textured
    GXRowShader m_pShadeRow;
};

// Whether this processor runs the path's instructions (the reference runs everywhere).
bool GXLanesSupported(GXHostPixelPath path);
// The kernel for the pixel state on a lane path.
GXRowShader GXChooseRowShader(const GXPixelState& pixel, GXHostPixelPath path);
// Each from the kernels built for one instruction set.
GXRowShader GXRowShaderSSE2(const GXPixelState& pixel);
GXRowShader GXRowShaderAVX2(const GXPixelState& pixel);
