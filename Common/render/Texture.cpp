#include "Common/render/Texture.h"

#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/render/RendererSupport.h"

// The descriptor carries the class ID, since the resource system keys its statistics and stored
// handles by it, but no factory: textures are the back end's and come from its maker below.
const Class Texture::StaticClass = {Texture::kClassID, "Texture", nullptr, sizeof(Texture), CLASSOF(Resource),
                                    nullptr, nullptr, nullptr};

bool Texture::sm_bMipMaps = true;

namespace
{
[[maybe_unused]] const bool s_bTextureMaker = (Resource::InstallMaker(Texture::kClassID, Texture::CreateTexture), true);
}

Resource* Texture::CreateTexture()
{
    return RendererSupport::RastCreateTexture();
}

Texture::Texture()
    : Flags8(0), m_pDynImage(nullptr), m_nDynWidth(0), m_nDynHeight(0), m_nDynBPP(0), m_nFrames(0), m_nCurrFrame(0)
{
}

// The back end's texture frees its hardware part in its own destructor, which has run by now.
Texture::~Texture()
{
    FreeDynamicImage();
}

void Texture::Serialize(Archive& ar)
{
    VEK_ASSERT(not IsDynamic() and m_pDynImage==0);
    RendererSupport::RastFreeTexture(this);
    if (!RendererSupport::LoadTexture(this, ar))
        m_Flags.SetFlags(LoadError);
}

void Texture::Discard()
{
    RendererSupport::RastFreeTexture(this);
    FreeDynamicImage();
    Resource::Discard();
}

void Texture::SetDynamicImageData(int width, int height, int bpp, void* pixels)
{
    VEK_ASSERT(IsDynamic());
    // The back end may draw straight from the image being replaced: its texture goes first, and
    // the new image reaches it with the next upload.
    if (m_pDynImage)
        RendererSupport::RastFreeTexture(this);
    FreeDynamicImage();
    m_pDynImage = static_cast<u8*>(pixels);
    m_nDynWidth = u16(width);
    m_nDynHeight = u16(height);
    m_nDynBPP = u8(bpp);
}

void Texture::DynamicUpload()
{
    if (!VEK_ASSERT(m_pDynImage))
        return;
    RendererSupport::RastInitDynamicTexture(this, m_pDynImage, m_nDynWidth, m_nDynHeight, m_nDynBPP == 4);
}

void Texture::CreateRenderTarget(int width, int height)
{
    RendererSupport::RastInitRenderTarget(this, width, height);
}

void Texture::GetTexel(f32 u, f32 v, Vector4& colour) const
{
    RendererSupport::RastGetTexel(this, u, v, colour);
}

void Texture::FreeDynamicImage()
{
    if (!TestFlags(BorrowedImage))
        S_Mem::Free(m_pDynImage);
    m_pDynImage = nullptr;
}
