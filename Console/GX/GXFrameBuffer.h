#pragma once
// The graphics processor's embedded frame buffer: 640 x 480 pixels of red, green and blue bytes,
// row by row from the top, and a 24-bit depth per pixel. It starts black at the deepest depth and
// changes only by drawing and by clearing copies.

#include <cstdint>
#include <vector>

#include "Console/GX/GX.h"

class GXFrameBuffer
{
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr std::uint32_t kDeepest = 0xFFFFFF;

    GXFrameBuffer();

    // Fills the part of the rectangle inside the buffer with the colour and depth.
    void Fill(int left, int top, int width, int height, GXColor color, std::uint32_t depth);
    // Writes the part of the rectangle at left, top that the buffer holds into an RGB565 image
    // (rows of imageWidth big-endian texels from the top), the rectangle's corner at texel 0, 0.
    void CopyToRGB565(int left, int top, int width, int height, std::uint8_t* image, int imageWidth) const;

    std::uint8_t* Color() { return m_aColor.data(); }
    const std::uint8_t* Color() const { return m_aColor.data(); }
    std::uint32_t* Depth() { return m_aDepth.data(); }
    const std::uint32_t* Depth() const { return m_aDepth.data(); }

private:
    std::vector<std::uint8_t> m_aColor;
    std::vector<std::uint32_t> m_aDepth;
};
