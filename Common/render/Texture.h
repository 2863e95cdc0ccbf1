#pragma once
// The texture resource (class 8002) behind every material texture, environment map, detail
// texture and light-map page. This portable part holds the resource bookkeeping and an optional
// dynamic image (pixels supplied at run time instead of a file); the pixel storage, the file
// loading and the hardware texture belong to the graphics back end, whose texture derives from
// this one and is made by RendererSupport::RastCreateTexture.

#include "Common/base/Flags.h"
#include "Common/math/Vector.h"
#include "Common/object/Class.h"
#include "Common/resource/Resource.h"

class Texture : public Resource, public Flags8
{
    VEK_DECLARE_ABSTRACT_CLASS(Texture)

    static constexpr u32 kClassID = 8002;

    // Flag bits of the flag byte.
    enum : u8
    {
        BorrowedImage = 0x2, // the dynamic image belongs to someone else and is never freed here
    };

    // The resource system's maker of class 8002: the back end's texture, or null when there is
    // no back end (or it cannot make one).
    static Resource* CreateTexture();

    // No image, size 0 x 0, no frames, flag byte 0.
    Texture();
    // Frees the dynamic image (unless borrowed); the back end's texture frees its own part first.
    ~Texture() override;

    const Class* DynamicClass() const override { return &StaticClass; }
    // Loads a file texture through the back end (RendererSupport::LoadTexture); a failed load
    // marks the resource LoadError. A dynamic texture is reported and loaded all the same.
    void Serialize(Archive& ar) override;
    // Frees the dynamic image (unless borrowed) and the back end's texture, then unloads.
    void Discard() override;

    // Gives a dynamic texture its image: width x height texels of bpp bytes (3: R, G, B; 4: R,
    // G, B, A), from S_Mem::Alloc. The texture owns it unless BorrowedImage is set; the image it
    // held before is freed the same way. A file texture is reported and given the image anyway.
    void SetDynamicImageData(int width, int height, int bpp, void* pixels);
    // Makes the back end's texture from the dynamic image; without one (after Discard) it is
    // reported and nothing is sent.
    void DynamicUpload();
    // Makes the texture a render target of width x height that the end of a frame copies into.
    void CreateRenderTarget(int width, int height);
    // Samples the texture at (u, v) into colour; a back end that cannot leaves it unchanged.
    void GetTexel(f32 u, f32 v, Vector4& colour) const;

    bool IsDynamic() const { return m_Flags.TestFlag(Dynamic); }

    // Whether loaded textures keep their mip maps; switched off around loads that want the top
    // level only (the font).
    static bool sm_bMipMaps;

    u8* m_pDynImage;  // the dynamic image, or null
    u16 m_nDynWidth;  // its size in texels
    u16 m_nDynHeight;
    u8 m_nDynBPP;     // bytes per texel: 3 or 4
    u8 m_nFrames;     // frame count of an animated texture
    u8 m_nCurrFrame;

private:
    void FreeDynamicImage();
};
