/*
 * Holds three kinds of console texture: CMPR images read from files, RGBA8 images built from
 * caller pixels, and RGB565 render targets. Each path allocates its image from heap 0 and then
 * calls MakeTexObj to describe it with a GXTexObj. Free undoes every path, guided by m_GXFlags.
 * kFromFile returns the image's bytes to the texture class's memory count, and kBorrowedImage
 * leaves a caller's pixels unfreed. kHardwareTexture marks a texture that already has an object,
 * which InitDynamic refuses to replace.
 */
#include "GameCube/GXTexture.h"

#include <algorithm>

#include "Common/base/Archive.h"
#include "Common/render/BitmapUtils.h"
#include "Common/resource/ResourceSystem.h"
#include "Console/OS.h"

namespace
{
constexpr u32 kFileHeaderBytes = 16;
constexpr int kMaxDynamicLog = 8;  // dynamic sides up to 256
constexpr int kMaxAspectLog = 3;   // at most 8:1

u8* AllocImage(std::size_t bytes)
{
    // Returns null for zero bytes or for a size above what OSAllocFromHeap's u32 size can hold.
    return bytes && bytes <= 0xFFFFFFFFu ? static_cast<u8*>(OSAllocFromHeap(0, u32(bytes))) : nullptr;
}

// The texture class's memory in use (textures are of the class whatever their descriptor says).
u32& MemoryInUse()
{
    return G_ResourceDirectory.Stats(Texture::kClassID).m_dwMemoryUsed;
}

// floor(log2 size) within 0..kMaxDynamicLog.
int SideLog(int size)
{
    int log = 0;
    // For example, 100 gives 6 (64), 300 stops at 8 (256), and 0 or 1 give 0.
    while (log < kMaxDynamicLog && (2 << log) <= size)
        ++log;
    return log;
}

// RGB texels as RGBA8 texels of full alpha, in the same order.
void RGBToRGBA(const u8* rgb, std::size_t texels, u8* rgba)
{
    for (std::size_t i = 0; i < texels; ++i, rgb += 3, rgba += 4)
    {
        rgba[0] = rgb[0];
        rgba[1] = rgb[1];
        rgba[2] = rgb[2];
        rgba[3] = 0xFF;
    }
}
}

GXTexture::GXTexture() : gxTexObj(nullptr), m_GXFlags(0), m_nWidth(0), m_nHeight(0), m_nBPP(0), m_nSize(0), m_pImage(nullptr)
{
}

GXTexture::~GXTexture()
{
    Free();
}

u32 GXTexture::CMPRLevelBytes(int width, int height)
{
    // CMPR stores 8x8 texel blocks of 32 bytes, rounding each side up. For example, 100x60 gives
    // 13 * 8 * 32 = 3328 bytes.
    return u32((width + 7) / 8) * u32((height + 7) / 8) * 32;
}

int GXTexture::LevelsHeld(int width, int height, u32 bytes, int mips, u32& usedBytes)
{
    // mips counts extra levels, so at most mips + 1 levels are held, stopping early at 1x1. For
    // example, 16x16 with 4 extra levels and 200 bytes holds 128 + 32 + 32 bytes, which is 3
    // levels and 192 bytes used.
    usedBytes = 0;
    int levels = 0;
    for (; levels <= mips; ++levels)
    {
        const u32 level = CMPRLevelBytes(width, height);
        // usedBytes never exceeds bytes, so the subtraction cannot wrap.
        if (level > bytes - usedBytes)
            break;
        usedBytes += level;
        if (width == 1 && height == 1)
            return levels + 1;
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    return levels;
}

bool GXTexture::MakeTexObj(GXTexFmt format, GXTexWrapMode wrap, int mipLevels)
{
    gxTexObj = static_cast<GXTexObj*>(OSAllocFromHeap(0, sizeof(GXTexObj)));
    if (!gxTexObj)
        return false;
    const bool mipMapped = mipLevels > 1;
    GXInitTexObj(gxTexObj, m_pImage, u16(m_nWidth), u16(m_nHeight), format, wrap, wrap, mipMapped);
    if (mipMapped)
        GXInitTexObjLOD(gxTexObj, GX_LIN_MIP_LIN, GX_LINEAR, 0.0f, float(mipLevels - 1), 0.0f, true, false, GX_ANISO_1);
    else
        GXInitTexObjLOD(gxTexObj, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, false, false, GX_ANISO_1);
    SetFlags(kHardwareTexture);
    return true;
}

bool GXTexture::Load(Archive& ar)
{
    u32 total = 0, width = 0, height = 0, mipWord = 0;
    ar.Serialize(total);
    ar.Serialize(width);
    ar.Serialize(height);
    ar.Serialize(mipWord);
    // The header is four u32 values: the total size including the 16-byte header, width, height,
    // and a word whose upper 16 bits give the extra mip levels.
    if (ar.IsFailed() || total < kFileHeaderBytes || width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
        return false;
    // The file must hold the image its header declares; of it, the levels that fit are used.
    u32 used = 0;
    // With mipmaps off, only the top level is read and described.
    const int mips = Texture::sm_bMipMaps ? int(mipWord >> 16) : 0;
    const int levels = LevelsHeld(int(width), int(height), total - kFileHeaderBytes, mips, used);
    // A result of zero levels means even the top level does not fit in the declared bytes.
    if (levels == 0 || !ar.CheckCount(total - kFileHeaderBytes, 1))
        return false;
    m_pImage = AllocImage(used);
    if (!m_pImage)
        return false;
    ar.Read(m_pImage, 1, used);
    m_nWidth = int(width), m_nHeight = int(height), m_nBPP = int(mipWord), m_nSize = int(used);
    if (ar.IsFailed() || !MakeTexObj(GX_TF_CMPR, GX_REPEAT, levels))
    {
        Free();
        return false;
    }
    // Flushes the data cache so the processor reads the image from memory, not stale cache lines.
    DCFlushRange(m_pImage, used);
    m_GXFlags.SetFlags(kFromFile);
    // Only file textures are counted here, which is why Free subtracts only when kFromFile is set.
    MemoryInUse() += used;
    return true;
}

void GXTexture::DynamicSize(int width, int height, int& outWidth, int& outHeight)
{
    // For example, 300x20 gives logs 8 and 4. That is wider than 8:1, so the height becomes 2^5
    // and the result is 256x32.
    int lw = SideLog(width), lh = SideLog(height);
    const int larger = std::max(lw, lh);
    if (lw - lh > kMaxAspectLog)
        lh = larger - kMaxAspectLog;
    else if (lh - lw > kMaxAspectLog)
        lw = larger - kMaxAspectLog;
    outWidth = 1 << lw;
    outHeight = 1 << lh;
}

void GXTexture::InitDynamic(unsigned char* data, int width, int height, bool alpha)
{
    if (TestFlags(kHardwareTexture) || !data || width < 1 || height < 1)
        return;
    int w = 0, h = 0;
    DynamicSize(width, height, w, h);
    const int bpp = alpha ? 4 : 3;
    const std::size_t texels = std::size_t(w) * std::size_t(h);
    u8* source = data;
    u8* resampled = nullptr;
    // Resampling happens whenever a side is not already the chosen power of two.
    if (w != width || h != height)
    {
        resampled = AllocImage(texels * std::size_t(bpp));
        if (!resampled || !Bitmap::ScaleImage(data, width, height, width * bpp, resampled, w, h, w * bpp, bpp))
        {
            OSFreeToHeap(0, resampled);
            return;
        }
        source = resampled;
    }
    // When no resample happened, the image is the caller's own buffer. That case is marked
    // kBorrowedImage below, so Free leaves the buffer alone.
    if (alpha)
        m_pImage = source; // RGBA texels are the graphics processor's RGBA8 already
    else
    {
        m_pImage = AllocImage(texels * 4);
        if (m_pImage)
            RGBToRGBA(source, texels, m_pImage);
        // The RGB path always ends up owning a fresh RGBA8 buffer, so the temporary resample is
        // released here.
        OSFreeToHeap(0, resampled);
    }
    if (source == data && alpha)
        m_GXFlags.SetFlags(kBorrowedImage);
    // m_nSize counts RGBA8 bytes, 4 per texel, even for RGB input.
    m_nWidth = w, m_nHeight = h, m_nBPP = bpp, m_nSize = int(texels * 4);
    if (!m_pImage || !MakeTexObj(GX_TF_RGBA8, GX_REPEAT, 1))
        Free();
}

bool GXTexture::InitRenderTarget(int width, int height)
{
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
        return false;
    Free();
    // RGB565 uses 2 bytes per texel, which is the format RastEnd copies into.
    m_pImage = AllocImage(std::size_t(width) * std::size_t(height) * 2);
    m_nWidth = width, m_nHeight = height, m_nSize = width * height * 2;
    // The flags are replaced outright, so kFromFile and kBorrowedImage from earlier use cannot
    // linger. RastEnd checks for kRenderTarget.
    m_GXFlags.m_dwFlags = kRenderTarget;
    if (m_pImage && MakeTexObj(GX_TF_RGB565, GX_CLAMP, 1))
        return true;
    Free();
    return false;
}

void GXTexture::Free()
{
    ClearFlags(kHardwareTexture);
    if (m_GXFlags.TestFlags(kFromFile))
    {
        u32& used = MemoryInUse();
        // The subtraction is clamped so the shared count cannot wrap below zero.
        used -= std::min(used, u32(m_nSize));
    }
    OSFreeToHeap(0, gxTexObj);
    if (!m_GXFlags.TestFlags(kBorrowedImage))
        OSFreeToHeap(0, m_pImage);
    gxTexObj = nullptr;
    m_pImage = nullptr;
    m_nSize = 0;
    // All flags are cleared, so a freed texture can be loaded or initialised again from scratch.
    m_GXFlags.m_dwFlags = 0;
}
