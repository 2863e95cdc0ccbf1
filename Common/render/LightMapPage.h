#pragma once
// LightMapPage: one 256 x 256 page of light-map texels (3 bytes a texel: R, G, B) in a dynamic
// texture. The page owns the image and the texture borrows it, so the texels are kept (and read
// and written) even where no back end can make the texture.

#include "Common/base/HeapObject.h"
#include "Common/base/Types.h"
#include "Common/resource/Resource.h"

class Archive;
class Texture;

class LightMapPage : public HeapObject
{
public:
    static constexpr int kSize = 256;
    static constexpr int kTexelBytes = 3;
    static constexpr int kRowBytes = kSize * kTexelBytes;

    // Makes the dynamic texture with its zeroed image.
    LightMapPage();
    // Frees the image and releases the texture.
    ~LightMapPage();
    LightMapPage(const LightMapPage&) = delete;
    LightMapPage& operator=(const LightMapPage&) = delete;

    // Reads or writes w x h texels at column x, row y: h rows of w x 3 bytes. A rectangle that
    // leaves the page fails the archive.
    void SerializeTile(Archive& ar, int x, int y, int w, int h);

    // The page's texture, or null where none could be made.
    Texture* GetTexture() const;
    // The image, rows of kRowBytes; null when it could not be had.
    u8* Image() const { return m_pImage; }

    ResourceHandle m_hTexture;

private:
    u8* m_pImage;
};
