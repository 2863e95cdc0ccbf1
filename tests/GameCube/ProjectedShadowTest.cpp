// A caster's projected shadow: the sample level made in memory, its first room lit from above by a
// steep directional light, and a block floating above that room's floor near the doorway, drawn
// through the GX back end. The frame must be the stored image "ProjectedShadow" pixel for pixel;
// `VEK_UPDATE_IMAGES=1` stores it anew (look at it: the block's shadow lies on the floor below it,
// fading towards the side away from the block's top).

#include "tests/GameCube/GXBackEndTestSupport.h"
#include "tests/support/TestPaths.h"

#include <vector>

#include "Common/anim/AnimObject.h"
#include "Common/render/Light.h"
#include "Common/render/Lighter.h"
#include "Common/render/Texture.h"
#include "Common/render/Transformer.h"
#include "Common/scene/SceneGraphRoot.h"
#include "Common/scene/ShadowVolume.h"
#include "Common/scene/SubScene.h"
#include "tests/Common/object/ObjectTestSupport.h"
#include "tests/support/SampleDataEngine.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
namespace fs = std::filesystem;

constexpr u32 kRoom0 = 0; // sub-scene 0, root 0: the room the camera looks from

// A lit block: an animated object drawing its box as twelve triangles, its colours from the
// lighter as a model's would be (so that a shadow texture receives it as a flat silhouette).
class LitBlock : public AnimObject
{
public:
    static inline const Class StaticClass = TestClass(2953, "LitBlock", CLASSOF(AnimObject));
    const Class* DynamicClass() const override { return &StaticClass; }
    AxisAlignedBoundingBox CalculateBounds() override { return m_Box; }

    void Render() override
    {
        const Vector3 centre = (m_Box.m_vecMin + m_Box.m_vecMax) * 0.5f;
        if (!Lighter::whiteOut)
        {
            if (auto* scene = dynamic_cast<Scene*>(GetScene().Ptr()))
                scene->ActivateObjectLighting(Handle<BaseObject>(this));
            Lighter::LightSetup(nullptr, &centre, false, nullptr);
        }
        Transformer::SetModelPos(nullptr, false, false, false);
        MaterialState state;
        state.m_nMatCount = 1;
        Transformer::EnableMaterialState(state, true);
        const Vector3& a = m_Box.m_vecMin;
        const Vector3& b = m_Box.m_vecMax;
        Vector3 corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = Vector3(i & 1 ? a.x : b.x, i & 2 ? a.y : b.y, i & 4 ? a.z : b.z);
        const Vector4 colour(0.6f, 0.5f, 0.3f, 0.998f);
        for (int t = 0; t < 12; ++t)
        {
            const int* f = &AxisAlignedBoundingBox::sm_FaceVertIndices[3 * t];
            const Vector3& p0 = corners[f[0]];
            const Vector3& p1 = corners[f[1]];
            const Vector3& p2 = corners[f[2]];
            const Vector3 n = (p1 - p0).CrossProduct(p2 - p0).GetNormalised();
            Vector4 c[3];
            for (int k = 0; k < 3; ++k)
                Lighter::LightCalculate(&corners[f[k]], &n, &colour, &c[k], nullptr, 0.0f);
            Transformer::RenderTri(p0, p1, p2, Vector2::Zero, Vector2::Zero, Vector2::Zero, c[0], c[1], c[2], false);
        }
    }

    AxisAlignedBoundingBox m_Box;
};

class ProjectedShadow : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Engine.Start(SampleDataFolder().c_str()));
        m_hScene = SampleLevel::Build();
        ASSERT_TRUE(m_hScene.IsValid());
        SampleDataEngine::LookThroughTheDoorway(*m_hScene);
        m_hLight = BaseObject::Construct<Light>();
        m_hLight->flags.m_dwFlags = Light::Directional;
        m_hLight->colour = Vector3(0.8f, 0.8f, 0.8f);
        m_hLight->m_BasePose.Qrot.FromVectorVector(Vector3(0, -1, 0), Vector3(0.25f, 0.1f, -1.0f).GetNormalised());
        m_hLight->Update();
        m_hScene->m_paSubScenes[0]->m_ppRoots[kRoom0]->AddLight(m_hLight);
        m_hBlock = BaseObject::Construct<LitBlock>();
        m_hBlock->m_Box = {Vector3(-90, 40, 25), Vector3(-70, 60, 45)};
        m_hBlock->mGeneralFlags.SetFlags(0x80);
        m_hBlock->AddToScene(Handle<SceneBase>(m_hScene.Ptr()), kRoom0);
    }
    void TearDown() override
    {
        m_hLight->Destroy();
        m_hBlock->Destroy();
        m_hBlock = Handle<LitBlock>();
        m_Engine.Stop(m_hScene);
    }

    SampleDataEngine m_Engine;
    Handle<Scene> m_hScene;
    Handle<LitBlock> m_hBlock;
    Handle<Light> m_hLight;
};
}

TEST_F(ProjectedShadow, TheBlocksShadowFallsOnTheFloorBelowIt)
{
    SampleDataEngine::DrawFrame(*m_hScene);
    ASSERT_NE(m_hScene->m_pShadows, nullptr) << "the block casts";
    ExpectFrameMatches("ProjectedShadow");
    m_hScene->EndFrame();

    // The shadow texture holds the silhouette in its middle and is black along its border, so
    // nothing outside the silhouette is darkened.
    ResourcePtr<Texture> texture(Scene::saTextures[0]);
    ASSERT_TRUE(texture);
    Vector4 middle(0, 0, 0, 0);
    texture->GetTexel(0.5f, 0.5f, middle);
    EXPECT_GT(middle.x + middle.y + middle.z, 0.5f);
    const f32 edge = 0.5f / f32(g_ShadowSize);
    for (int i = 0; i <= 16; ++i)
    {
        const f32 s = edge + (1.0f - 2.0f * edge) * f32(i) / 16.0f;
        for (const Vector2& uv : {Vector2(s, edge), Vector2(s, 1.0f - edge), Vector2(edge, s), Vector2(1.0f - edge, s)})
        {
            Vector4 c(1, 1, 1, 1);
            texture->GetTexel(uv.x, uv.y, c);
            EXPECT_EQ(c.x + c.y + c.z, 0.0f) << uv.x << ", " << uv.y;
        }
    }
}
