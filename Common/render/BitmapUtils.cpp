/*
 * Resamples an image of 8-bit channels to a new size by walking the destination while stepping
 * 16.16 fixed-point source positions. Each destination pixel maps to a footprint of source indices
 * given by Axis::Lo and Axis::Hi. Box averages that footprint, and Interpolate blends its corners
 * by the fractional position. The static point-sample switch is shared by every call.
 */
#include "Common/render/BitmapUtils.h"

#include "Common/base/Types.h"

namespace
{
bool sm_bPointSample = false;

constexpr int kMaxSourceSide = 32767;

// One axis of the walk: 16.16 positions that grow by the step; a footprint covers the source
// indices lo to hi, clamped to the last source index.
struct Axis
{
    s64 m_nStep;
    int m_nLast;

    // For example, 100 source pixels into 64 gives a step of 1.5625 x 65536 = 102400.
    Axis(int source, int dest) : m_nStep(s64(float(source) / float(dest) * 65536.0f)), m_nLast(source - 1) {}

    int Lo(s64 pos) const { return Clamp(pos >> 16); }
    // Spans the source pixels one step covers. With a step of 102400 at position 102400, Lo is 1
    // and Hi is 204799 >> 16 = 3.
    int Hi(s64 pos) const { return Clamp((pos + m_nStep - 1) >> 16); }
    // Clamps only the upper end; positions start at 0 and never go negative.
    int Clamp(s64 index) const { return index < m_nLast ? int(index) : m_nLast; }
};

struct Image
{
    const u8* m_pPixels;
    int m_nStride;
    int m_nBpp;

    // The offset is computed in 64 bits so row times stride cannot overflow int.
    const u8* At(int row, int column) const { return m_pPixels + s64(row) * m_nStride + s64(column) * m_nBpp; }
};

// The average of each channel over the footprint rectangle, rounded down.
void Box(const Image& src, int yLo, int yHi, int xLo, int xHi, u8* out)
{
    const u32 pixels = u32(yHi - yLo + 1) * u32(xHi - xLo + 1);
    for (int c = 0; c < src.m_nBpp; ++c)
    {
        u32 sum = 0;
        for (int y = yLo; y <= yHi; ++y)
            for (int x = xLo; x <= xHi; ++x)
                sum += src.At(y, x)[c];
        // Integer division, so an average of 2.5 becomes 2.
        out[c] = u8(sum / pixels);
    }
}

// Bilinear blend of the footprint's corners by the positions' fractions, truncated.
void Interpolate(const Image& src, int yLo, int yHi, int xLo, int xHi, s64 posY, s64 posX, u8* out)
{
    // The low 16 bits are the fraction. With a step of 49152 (3 into 4), x = 1 gives fx = 0.75
    // between source 0 and source 1.
    const float fx = float(posX & 0xFFFF) * (1.0f / 65536.0f);
    const float fy = float(posY & 0xFFFF) * (1.0f / 65536.0f);
    const float gx = 1.0f - fx;
    const float gy = 1.0f - fy;
    for (int c = 0; c < src.m_nBpp; ++c)
    {
        const float top = gx * float(src.At(yLo, xLo)[c]) + fx * float(src.At(yLo, xHi)[c]);
        const float bottom = gx * float(src.At(yHi, xLo)[c]) + fx * float(src.At(yHi, xHi)[c]);
        out[c] = u8(int(gy * top + fy * bottom));
    }
}
}

void Bitmap::SetPointSample(bool bOn)
{
    sm_bPointSample = bOn;
}

bool Bitmap::ScaleImage(const unsigned char* src, int srcWidth, int srcHeight, int srcStride, unsigned char* dst,
                        int dstWidth, int dstHeight, int dstStride, int bytesPerPixel)
{
    if (dstWidth <= 0 || dstHeight <= 0)
        return true;
    if (srcWidth < 1 || srcHeight < 1 || srcWidth > kMaxSourceSide || srcHeight > kMaxSourceSide ||
        bytesPerPixel < 1 || srcStride < srcWidth * bytesPerPixel || dstStride < dstWidth * bytesPerPixel)
        return false;
    const Axis ax(srcWidth, dstWidth);
    const Axis ay(srcHeight, dstHeight);
    // The step rounds down to 0 when the destination is over 65536 times the source, for example 1
    // into 70000.
    if (ax.m_nStep < 1 || ay.m_nStep < 1)
        return false;
    // A ratio of exactly 1 does not count as growing; Box then averages a one-pixel footprint,
    // which copies it.
    const bool bGrows = float(srcWidth) / float(dstWidth) < 1.0f && float(srcHeight) / float(dstHeight) < 1.0f;
    const Image image{src, srcStride, bytesPerPixel};
    s64 posY = 0;
    for (int y = 0; y < dstHeight; ++y, posY += ay.m_nStep)
    {
        // Bytes past dstWidth x bytesPerPixel in each row are left untouched.
        u8* out = dst + s64(y) * dstStride;
        s64 posX = 0;
        for (int x = 0; x < dstWidth; ++x, posX += ax.m_nStep, out += bytesPerPixel)
        {
            const int yLo = ay.Lo(posY), xLo = ax.Lo(posX);
            if (sm_bPointSample)
                Box(image, yLo, yLo, xLo, xLo, out);
            else if (bGrows)
                Interpolate(image, yLo, ay.Hi(posY), xLo, ax.Hi(posX), posY, posX, out);
            else
                Box(image, yLo, ay.Hi(posY), xLo, ax.Hi(posX), out);
        }
    }
    return true;
}
