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
};

// The frame buffer: 640 x 480 pixels of red, green, blue bytes, rows from the top.
std::uint8_t* GXHostColorBuffer();
// The depth buffer: 640 x 480 values of 0 (near) to 0xFFFFFF (deepest), rows from the top.
const std::uint32_t* GXHostDepthBuffer();
GXHostCounters GXHostGetCounters();
// Every register to its power-on value, the frame buffer black at the deepest depth, an open
// batch forgotten and the counters zero.
void GXHostReset();
// The end of a presented frame: counts it and fills the frame buffer with the copy-clear
// colour and depth.
void GXHostFramePresented();
