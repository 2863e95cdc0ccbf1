#pragma once
// Stand-in for the console's demo layer: starts the machine's services and holds the render mode.

#include <cstdint>

// The video mode: frame-buffer width and the embedded and external frame-buffer heights.
struct GXRenderModeObj
{
    std::uint16_t fbWidth;
    std::uint16_t efbHeight;
    std::uint16_t xfbHeight;
};

// Starts the operating system, graphics, video and disc with the given mode (null: the standard
// 640 x 480 mode). Called once at start-up.
void DEMOInit(const GXRenderModeObj* mode);
// The render mode DEMOInit chose; null before DEMOInit.
const GXRenderModeObj* DEMOGetRenderModeObj();
