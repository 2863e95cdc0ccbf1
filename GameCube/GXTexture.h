#pragma once
// The platform's texture: a texture resource with the graphics processor's texture object and
// the image it reads. The image comes from a texture file (CMPR levels), from a dynamic image
// (made RGBA8), or is the target of the end-of-frame copy (RGB565). Objects and images come from
// the operating system's heap 0.

#include "Common/base/Flags.h"
#include "Common/render/Texture.h"
#include "Console/GX/GX.h"

class Archive;

class GXTexture : public Texture
{
public:
    // m_GXFlags bits.
    enum : u32
    {
        kRenderTarget = 0x3,  // the target of the end-of-frame copy
        kFromFile = 0x4,      // loaded from a texture file; its size counts in the class's memory in use
        kBorrowedImage = 0x8, // the image is the dynamic image itself, which the texture owns, not this
    };
    // Texture flag: the texture object and image exist.
    static constexpr u8 kHardwareTexture = 0x08;
    // The largest side the graphics processor takes.
    static constexpr int kMaxSide = 1024;

    GXTexture();
    ~GXTexture() override;

    // Reads a texture file: the header, then the CMPR levels the header's size holds, up to its
    // mip-map count (the top level alone while Texture::sm_bMipMaps is off). False, with nothing kept, for a short file (the header or the image it
    // declares), a side outside 1..1024 or an image smaller than its top level.
    bool Load(Archive& ar);
    // Makes the texture from width x height texels of R, G, B (A with alpha) bytes: once, sides
    // brought to powers of two within 1..256 and 8:1, as RGBA8.
    void InitDynamic(unsigned char* data, int width, int height, bool alpha);
    // Makes the texture an RGB565 target of width x height texels for the end-of-frame copy.
    bool InitRenderTarget(int width, int height);
    // Drops the texture object and the image; the texture can be made again.
    void Free();

    // The size a dynamic image of width x height becomes.
    static void DynamicSize(int width, int height, int& outWidth, int& outHeight);
    // Bytes of one CMPR level of width x height texels (whole 8 x 8 tiles).
    static u32 CMPRLevelBytes(int width, int height);

    GXTexObj* gxTexObj;
    Flags m_GXFlags;
    int m_nWidth;
    int m_nHeight;
    int m_nBPP;
    int m_nSize;
    u8* m_pImage;

private:
    // A new texture object for the image, or false when none can be had.
    bool MakeTexObj(GXTexFmt format, GXTexWrapMode wrap, int mipLevels);
    // The levels of a width x height image that bytes holds, up to 1 + mips; 0 when it holds
    // not even the top level.
    static int LevelsHeld(int width, int height, u32 bytes, int mips, u32& usedBytes);
};
