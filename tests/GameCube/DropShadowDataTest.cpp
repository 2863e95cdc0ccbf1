// The drop shadows' material in the sample data set: the scene system, started as the program
// starts it, finds "dropshadow.mat", drawn blended, whose texture is a round blob: covered at the
// centre, clear at the corners.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Common/render/Material.h"
#include "Common/render/Texture.h"
#include "tests/support/SampleDataEngine.h"

TEST(SampleDropShadow, TheSceneSystemFindsTheBlobMaterial)
{
    const std::filesystem::path data = std::filesystem::path(std::getenv("VEK_BINARY_DIR")) / "data";
    SampleDataEngine engine;
    Handle<Scene> none;
    ASSERT_TRUE(engine.Start(data.c_str()));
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
    engine.Stop(none);
}
