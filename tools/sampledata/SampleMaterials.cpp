// The sample level's materials and textures: a tiled floor, a brick wall and a plank ceiling,
// each a 64 x 64 CMPR texture without mip maps under a material that modulates it with the
// vertex colours; and glass, untextured, double-sided, drawn deferred and blended by its vertex
// colours' alpha, of the glass effect class (the others of the solid one).
// Then the materials the engine itself loads by name (AddDropShadow, AddLighterMaterials).

#include <cstdint>

#include "Common/base/Archive.h"
#include "Common/base/ArchiveStream.h"
#include "Common/render/Material.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Texture.h"
#include "Common/resource/ResourceSystem.h"
#include "tools/s3t/S3TWriter.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
using Rgb = SampleLevel::Texel;

// The texel at (x, y) of each texture.
Rgb FloorTexel(int x, int y)
{
    const bool grout = (x & 31) < 2 || (y & 31) < 2;
    const bool dark = ((x >> 5) ^ (y >> 5)) & 1;
    if (grout)
        return {0x50, 0x48, 0x40};
    return dark ? Rgb{0x90, 0x60, 0x38} : Rgb{0xE0, 0xC8, 0xA0};
}

Rgb WallTexel(int x, int y)
{
    const int row = y / 16;
    const int shifted = (x + (row & 1) * 16) & 31;
    if ((y & 15) < 2 || shifted < 2)
        return {0xC0, 0xB8, 0xA8};
    const std::uint8_t shade = std::uint8_t(0xA0 + ((x * 7 + row * 13) & 0x1F));
    return {shade, std::uint8_t(shade / 2), std::uint8_t(shade / 3)};
}

Rgb CeilingTexel(int x, int y)
{
    if ((x & 15) == 0)
        return {0x30, 0x20, 0x10};
    const std::uint8_t grain = std::uint8_t(0x70 + ((y * 3 + (x >> 4) * 29) & 0x0F));
    return {grain, std::uint8_t(grain * 3 / 4), std::uint8_t(grain / 2)};
}

// The slope's: pale ice, streaked along the slide.
Rgb SlopeTexel(int x, int y)
{
    const int streak = ((x * 5 + y) >> 3) & 7;
    const std::uint8_t shade = std::uint8_t(0xC8 + streak * 4);
    return {std::uint8_t(shade - 0x20), std::uint8_t(shade - 0x08), shade};
}

using SurfaceLook = SampleLevel::Look;

using SampleLevel::kBlended;

constexpr SurfaceLook kLooks[SampleLevel::kMaterials] = {
    {"sample_floor.mat", "sample_floor.s3t", FloorTexel, 0},
    {"sample_wall.mat", "sample_wall.s3t", WallTexel, 0},
    {"sample_ceiling.mat", "sample_ceiling.s3t", CeilingTexel, 0},
    {"sample_glass.mat", nullptr, nullptr, kBlended | Material::DoubleSided}, // a pane seen from both rooms
    {"sample_slope.mat", "sample_slope.s3t", SlopeTexel, 0, SampleLevel::Slope::kFriction}, // slick
};

std::vector<std::uint8_t> TextureFile(const SurfaceLook& look)
{
    std::vector<std::uint8_t> rgba;
    constexpr int kSize = SampleLevel::kTextureSize;
    rgba.reserve(kSize * kSize * 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const Rgb c = look.m_pfnTexel(x, y);
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
    return S3TWrite(rgba.data(), kSize, kSize, 1);
}

// The effect class of each material of kLooks: the glass has its own.
constexpr u16 kLookEffectClass[SampleLevel::kMaterials] = {SampleLevel::kSolidClass, SampleLevel::kSolidClass,
                                                         SampleLevel::kSolidClass, SampleLevel::kGlassClass,
                                                         SampleLevel::kSolidClass};

// The material file: its "MATL" chunk as the material writes it, naming the texture.
std::string MaterialFile(const SurfaceLook& look, u16 effectClass)
{
    Material material;
    material.Initialise();
    material.m_iEffectClass = effectClass;
    if (look.m_szTexture)
        material.m_hTexture = G_ResourceDirectory.Add(Texture::kClassID, look.m_szTexture);
    material.SetFlags(look.m_dwFlags);
    if (look.m_fFriction >= 0.0f)
        material.m_fStaticFrictionAngle = material.m_fDynamicFrictionAngle = look.m_fFriction;
    // A projected light is drawn over the surface in a pass of its own, which keeps the
    // material's blending: it adds to what is there, its black adding nothing.
    if (look.m_eProjected != SampleLevel::Projected::kNo)
    {
        material.SetFlags(Material::OwnBlending);
        material.blendSrc = RendererSupport::BlendMode_One;
        material.blendDest = RendererSupport::BlendMode_One;
        if (look.m_eProjected == SampleLevel::Projected::kLight)
            material.textureAddr = RendererSupport::TextureAddressMode_Clamp;
    }
    std::string bytes(4096, '\0');
    MemoryArchiveStream stream(bytes.data(), u32(bytes.size()));
    Archive ar;
    if (!ar.Open(&stream, Archive::Writing | Archive::Headerless, 0, nullptr))
        return {};
    material.Serialize(ar);
    const u32 size = ar.m_dwBytesSoFar;
    if (!ar.Close())
        return {};
    bytes.resize(size);
    return bytes;
}
}

const char* SampleLevel::MaterialName(int index)
{
    return kLooks[index].m_szMaterial;
}

bool SampleLevel::AddLook(const Look& look, std::vector<PackEntry>& materials, std::vector<PackEntry>& textures,
                          u16 effectClass)
{
    const std::string material = MaterialFile(look, effectClass);
    if (material.empty())
        return false;
    materials.push_back({look.m_szMaterial, material});
    if (!look.m_szTexture)
        return true;
    const std::vector<std::uint8_t> texture = TextureFile(look);
    if (texture.empty())
        return false;
    textures.push_back({look.m_szTexture, std::string(texture.begin(), texture.end())});
    return true;
}

bool SampleLevel::Resources(std::vector<PackEntry>& materials, std::vector<PackEntry>& textures)
{
    for (int i = 0; i < kMaterials; ++i)
        if (!AddLook(kLooks[i], materials, textures, kLookEffectClass[i]))
            return false;
    return AddDropShadow(materials, textures) && AddLighterMaterials(materials, textures) &&
           AddWaterLook(materials, textures);
}
