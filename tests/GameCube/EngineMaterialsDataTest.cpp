// The materials the engine loads by name from the sample data set, when the scene system starts
// as the program starts it: "dropshadow.mat", drawn blended, whose texture is a round blob
// (covered at the centre, clear at the corners); and the lighter's projected pool, lock-on ring
// and caustics.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Common/render/Lighter.h"
#include "Common/render/Material.h"
#include "Common/render/RendererSupport.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/render/Texture.h"
#include "tests/support/SampleDataTest.h"

namespace
{
using SampleEngineMaterials = SampleDataTest;

// The texture's brightness at (u, v).
f32 Brightness(const ResourcePtr<Texture>& texture, f32 u, f32 v)
{
    Vector4 colour(-1, -1, -1, -1);
    texture->GetTexel(u, v, colour);
    return colour.x;
}
}

TEST_F(SampleEngineMaterials, TheSceneSystemFindsTheBlobMaterial)
{
    {
        ResourcePtr<Material> material(Scene::sm_shadowMat);
        ASSERT_TRUE(material);
        EXPECT_TRUE(material->TestFlags(Material::Transparent));
        ResourcePtr<Texture> texture(material->m_hTexture);
        ASSERT_TRUE(texture);
        struct Probe
        {
            f32 u, v;
            f32 alpha;
        };
        const Probe probes[] = {{0.5f, 0.5f, 1.0f}, {0.4f, 0.6f, 1.0f}, {0.01f, 0.01f, 0.0f}, {0.99f, 0.5f, 0.0f}};
        for (const Probe& p : probes)
        {
            Vector4 colour(-1, -1, -1, -1);
            texture->GetTexel(p.u, p.v, colour);
            EXPECT_NEAR(colour.w, p.alpha, 0.01f) << p.u << ", " << p.v;
        }
    }
}

// Each projected material loads with its texture: the pool bright at its centre and dark at the
// rim, the ring dark at its centre and bright on the ring, the caustics lit somewhere and dark
// somewhere.
TEST_F(SampleEngineMaterials, TheLighterFindsItsProjectedMaterials)
{
    struct Case
    {
        const ResourceHandle* m_pMaterial;
        f32 m_afBright[2]; // (u, v) of a bright texel
        f32 m_afDark[2];   // and of a dark one
    };
    const Case cases[] = {
        {&Lighter::sm_hCircleMat, {0.5f, 0.5f}, {0.99f, 0.5f}},
        {&Lighter::sm_hLockOnMat, {0.9f, 0.5f}, {0.5f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        ResourcePtr<Material> material(*c.m_pMaterial);
        ASSERT_TRUE(material);
        ResourcePtr<Texture> texture(material->m_hTexture);
        ASSERT_TRUE(texture);
        EXPECT_GT(Brightness(texture, c.m_afBright[0], c.m_afBright[1]), 0.75f);
        EXPECT_LT(Brightness(texture, c.m_afDark[0], c.m_afDark[1]), 0.25f);
    }
    ResourcePtr<Material> caustic(Lighter::sm_hCausticMat);
    ASSERT_TRUE(caustic);
    ResourcePtr<Texture> texture(caustic->m_hTexture);
    ASSERT_TRUE(texture);
    f32 lo = 1.0f, hi = 0.0f;
    for (int i = 0; i < 64; ++i)
    {
        const f32 b = Brightness(texture, (f32(i) + 0.5f) / 64.0f, (f32(i * 7 % 64) + 0.5f) / 64.0f);
        lo = std::min(lo, b);
        hi = std::max(hi, b);
    }
    EXPECT_LT(lo, 0.25f);
    EXPECT_GT(hi, 0.75f);
}

// A projected material is drawn over the surfaces it falls on in a pass that keeps its own
// blending: each adds its light (one and one), so that its black adds nothing, and all but the
// caustics clamp their textures, falling once about the point they are projected at. The land
// marker's ring, loaded as the lock-on starts, is one of them.
TEST_F(SampleEngineMaterials, ProjectedMaterialsAddTheirLight)
{
    const ResourceHandle target = G_ResourceDirectory.Add(Material::kClassID, "target.mat");
    struct Case
    {
        const ResourceHandle* m_pMaterial;
        u8 m_nAddressing;
    };
    const Case cases[] = {
        {&Lighter::sm_hCircleMat, RendererSupport::TextureAddressMode_Clamp},
        {&Lighter::sm_hLockOnMat, RendererSupport::TextureAddressMode_Clamp},
        {&target, RendererSupport::TextureAddressMode_Clamp},
        {&Lighter::sm_hCausticMat, RendererSupport::TextureAddressMode_Wrap},
    };
    for (const Case& c : cases)
    {
        ResourcePtr<Material> material(*c.m_pMaterial);
        ASSERT_TRUE(material);
        EXPECT_TRUE(material->TestFlags(Material::OwnBlending));
        EXPECT_EQ(material->blendSrc, RendererSupport::BlendMode_One);
        EXPECT_EQ(material->blendDest, RendererSupport::BlendMode_One);
        EXPECT_EQ(material->textureAddr, c.m_nAddressing);
    }
}
