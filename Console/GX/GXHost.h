#pragma once
// Host-side hooks into the software graphics processor, for the demo layer and for tests: what
// the console program itself never calls.

#include <cstdint>

#include "Console/GX/GX.h"

// What the graphics processor has done since the last reset.
struct GXHostCounters
{
    std::uint64_t m_nTriangles;   // triangles that reached the rasteriser (after clipping and culling)
    std::uint64_t m_nPixels;      // pixels written to the frame buffer
    std::uint32_t m_nCopies;      // texture copies
    std::uint32_t m_nFrames;      // frames presented
    std::uint32_t m_nMisuses;     // calls reported as misuse
    std::uint64_t m_nDropped;     // primitives dropped for a position that is not finite
    std::uint32_t m_nDroppingFrames; // presented frames that dropped any
};

// The frame buffer: 640 x 480 pixels of red, green, blue bytes, rows from the top.
std::uint8_t* GXHostColorBuffer();
// The depth buffer: 640 x 480 values of 0 (near) to 0xFFFFFF (deepest), rows from the top.
const std::uint32_t* GXHostDepthBuffer();
GXHostCounters GXHostGetCounters();
// Every register to its power-on value, the frame buffer black at the deepest depth, an open
// batch forgotten and the counters zero.
void GXHostReset();
// The end of a presented frame: counts it and its primitives dropped for a position that is not
// finite, and fills the frame buffer with the copy-clear colour and depth. The first frame since
// the reset that dropped any says so in one line; damaged data may send such primitives every
// frame, so the others only count, and GXHostReportDropped says the total.
void GXHostFramePresented();
// The end of a run: one line with how many primitives were dropped for a position that is not
// finite since the reset, and in how many frames (nothing when none).
void GXHostReportDropped();

// How pixels are drawn. The reference draws them one at a time on the calling thread: the
// processor as first built, kept to check the others against. The lane paths shade four pixels
// of a span at once with SSE2 instructions, eight with AVX2 or sixteen with AVX-512 and are drawn
// by the band workers; all give the same pixels bit for bit. The best path the processor runs is
// chosen at start.
enum GXHostPixelPath : std::uint8_t
{
    GX_HOST_REFERENCE = 0,
    GX_HOST_SSE2 = 1,
    GX_HOST_AVX2 = 2,
    GX_HOST_AVX512 = 3,
};
// False, the path unchanged, when this processor lacks its instructions.
bool GXHostSetPixelPath(GXHostPixelPath path);
GXHostPixelPath GXHostGetPixelPath();
// The best lane path this processor runs: the one chosen at start.
GXHostPixelPath GXHostBestPixelPath();
// The band workers of the lane paths: 1 draws on the calling thread; 0 chooses the default, the
// environment variable VEK_GX_THREADS or else one a processor this process may run on (its
// affinity and CPU quota). Anything drawn is finished first.
void GXHostSetThreads(int threads);
int GXHostGetThreads();
