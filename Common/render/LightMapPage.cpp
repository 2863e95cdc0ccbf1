/*
 * Creates, tears down and streams one light-map page. The constructor pairs a new dynamic texture
 * with a zeroed image and attaches the image only when both exist. The destructor detaches the
 * image from the texture before freeing it. SerializeTile moves a rectangle through the archive
 * one row at a time.
 */
#include "Common/render/LightMapPage.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/render/Texture.h"
#include "Common/resource/ResourceSystem.h"

namespace
{
// The texture flags a page sets: 0x2 keeps the image the page's.
constexpr u8 kPageTextureFlags = 0x7;
}

LightMapPage::LightMapPage()
    : m_hTexture(G_ResourceDirectory.NewDynamic(Texture::kClassID, nullptr)),
      m_pImage(static_cast<u8*>(S_Mem::Alloc(kSize * kRowBytes, true)))
{
    Texture* texture = GetTexture();
    if (texture && m_pImage)
    {
        texture->SetFlags(kPageTextureFlags);
        texture->SetDynamicImageData(kSize, kSize, kTexelBytes, m_pImage);
    }
}

LightMapPage::~LightMapPage()
{
    // The texture lets go of the image first, so it never points at freed memory.
    if (Texture* texture = GetTexture())
        texture->SetDynamicImageData(0, 0, kTexelBytes, nullptr);
    S_Mem::Free(m_pImage);
    m_hTexture.SetHandle(nullptr);
}

Texture* LightMapPage::GetTexture() const
{
    return m_hTexture.IsValid() ? dynamic_cast<Texture*>(m_hTexture.operator->()) : nullptr;
}

void LightMapPage::SerializeTile(Archive& ar, int x, int y, int w, int h)
{
    // A rectangle leaving the page fails, e.g. x 250 with w 10 reaches 260 > 256. A zero width or
    // height passes and moves nothing.
    if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > kSize || y + h > kSize || !m_pImage)
    {
        ErrorDialog("Light-map tile outside its page", __FILE__, __LINE__);
        ar.Fail();
        return;
    }
    for (int row = 0; row < h; ++row)
        ar.Serialize(m_pImage + (y + row) * kRowBytes + x * kTexelBytes, 1, u32(w * kTexelBytes));
}
