/*
 * Fills and reads rectangles of the colour and depth arrays, each first cut to the buffer by Span,
 * so a rectangle may overhang the buffer or lie wholly outside it. Colour is three bytes a pixel
 * and depth one value a pixel, both row by row from the top.
 */
#include "Console/GX/GXFrameBuffer.h"

#include <algorithm>

namespace
{
// The rows and columns of a rectangle that lie inside the buffer.
struct Span
{
    int m_nX0, m_nX1, m_nY0, m_nY1;

    // Half-open ranges x0..x1 and y0..y1; for example left -10 with width 30 gives columns 0..20,
    // and an off-buffer rectangle leaves x0 >= x1 or y0 >= y1.
    Span(int left, int top, int width, int height)
        : m_nX0(std::max(left, 0)), m_nX1(std::min(left + width, GXFrameBuffer::kWidth)), m_nY0(std::max(top, 0)),
          m_nY1(std::min(top + height, GXFrameBuffer::kHeight))
    {
    }
};
}

GXFrameBuffer::GXFrameBuffer()
    : m_aColor(std::size_t(kWidth) * kHeight * 3, 0), m_aDepth(std::size_t(kWidth) * kHeight, kDeepest)
{
}

void GXFrameBuffer::Fill(int left, int top, int width, int height, GXColor color, std::uint32_t depth)
{
    const Span span(left, top, width, height);
    // Needed before count is taken: a negative width cast to size_t would wrap to a huge count.
    if (span.m_nX0 >= span.m_nX1 || span.m_nY0 >= span.m_nY1)
        return;
    // The first row pixel by pixel, the others copied from it.
    const std::size_t first = std::size_t(span.m_nY0) * kWidth + std::size_t(span.m_nX0);
    const std::size_t count = std::size_t(span.m_nX1 - span.m_nX0);
    for (std::size_t i = 0; i < count; ++i)
    {
        m_aColor[(first + i) * 3] = color.r;
        m_aColor[(first + i) * 3 + 1] = color.g;
        m_aColor[(first + i) * 3 + 2] = color.b;
    }
    for (int y = span.m_nY0; y < span.m_nY1; ++y)
    {
        const std::size_t at = std::size_t(y) * kWidth + std::size_t(span.m_nX0);
        // The first row already holds the colour, so only the other rows are copied from it.
        if (at != first)
            std::copy_n(&m_aColor[first * 3], count * 3, &m_aColor[at * 3]);
        std::fill_n(&m_aDepth[at], count, depth);
    }
}

void GXFrameBuffer::CopyToRGB565(int left, int top, int width, int height, std::uint8_t* image, int imageWidth) const
{
    const Span span(left, top, width, height);
    for (int y = span.m_nY0; y < span.m_nY1; ++y)
        for (int x = span.m_nX0; x < span.m_nX1; ++x)
        {
            const std::uint8_t* pixel = &m_aColor[(std::size_t(y) * kWidth + std::size_t(x)) * 3];
            // Five bits of red, six of green and five of blue; for example 255, 128, 0 gives 31 <<
            // 11 | 32 << 5 = 0xFC00.
            const unsigned texel = unsigned(pixel[0] >> 3) << 11 | unsigned(pixel[1] >> 2) << 5 | unsigned(pixel[2] >> 3);
            // Offsets are from the rectangle's own corner, not the span's, so texels for
            // clipped-off pixels are left unwritten.
            std::uint8_t* out = image + (std::size_t(y - top) * std::size_t(imageWidth) + std::size_t(x - left)) * 2;
            out[0] = std::uint8_t(texel >> 8);
            out[1] = std::uint8_t(texel);
        }
}
