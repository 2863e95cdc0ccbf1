#pragma once
// Resampling of images of 8-bit channels to another size, for the dynamic-texture upload that
// brings texture sides to powers of two. Shrinking (or keeping the size) on either axis averages
// each destination pixel's footprint; growing on both axes interpolates between the four nearest
// source pixels; the point-sample switch copies the footprint's first source pixel instead.

class Bitmap
{
public:
    // Scales src (srcWidth x srcHeight pixels, rows srcStride bytes apart) into dst (dstWidth x
    // dstHeight, rows dstStride apart); both have bytesPerPixel channels a pixel. Destination
    // bytes past each row's pixels are not written, and no source byte outside the image is
    // read. A destination side of 0 or less writes nothing. False, writing nothing, for sizes
    // it cannot scale: a source side below 1 or above 32767, bytes per pixel below 1, a stride
    // shorter than its row, or a destination side more than 65536 times the source side.
    static bool ScaleImage(const unsigned char* src, int srcWidth, int srcHeight, int srcStride, unsigned char* dst,
                           int dstWidth, int dstHeight, int dstStride, int bytesPerPixel);

    // Point sampling instead of filtering (a debugging aid; off at start).
    static void SetPointSample(bool bOn);
};
