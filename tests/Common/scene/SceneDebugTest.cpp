// The texture viewer: switched by pad commands, stepping through the texture tree, drawing its
// texture in the screen-render mode and letting go of its material on release.

#include <gtest/gtest.h>

#include <string>

#include "Common/input/InputDevice.h"
#include "Common/input/InputManager.h"
#include "Common/render/Material.h"
#include "Common/render/Texture.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/SceneDebug.h"
#include "tests/support/DrawnPrimitives.h"

namespace
{
class Pad : public InputDevice
{
public:
    bool IsValid() const override { return true; }
};

// A back end that notes the text it is asked to print.
class TextBackEnd : public RecordingRasterBackEnd
{
public:
    void RastPrintString(const char* text, int, int, const Vector3&) override { m_text = text; }
    std::string m_text;
};

// Every texture of the tree, in the order the tree gives them.
std::vector<ResourceHandle> TreeOrder()
{
    std::vector<ResourceHandle> all;
    G_ResourceDirectory.TypeEnum(
        Texture::kClassID,
        [](ResourceHandle h, void* data) {
            static_cast<std::vector<ResourceHandle>*>(data)->push_back(h);
            return false;
        },
        &all);
    return all;
}

// A started renderer (which makes textures of its own), three textures "a", "b", "c" in the
// texture tree and a pad.
class TextureViewer : public testing::Test
{
protected:
    void SetUp() override
    {
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(Texture::kClassID, "Textures", 0);
        G_ResourceDirectory.NewResourceTree(Material::kClassID, "Materials", 0);
        ASSERT_TRUE(m_Drawn.Start(m_BackEnd));
        for (const char* name : {"a", "b", "c"})
            m_ahMine.push_back(G_ResourceDirectory.NewDynamic(Texture::kClassID, name));
        m_ahTextures = TreeOrder();
        ASSERT_GE(m_ahTextures.size(), 3u);
        InputManager::sm_pCurrentDevice = &m_Pad;
        SceneDebug::sm_bActive = false;
    }
    void TearDown() override
    {
        SceneDebug::ShowTextures(true);
        InputManager::sm_pCurrentDevice = nullptr;
        m_Drawn.Stop();
        m_ahTextures.clear();
        m_ahMine.clear();
        G_ResourceDirectory.Terminate();
    }

    // One frame with the commands pressed (held and changed) and those only held.
    void Frame(u32 pressed, u32 held = 0)
    {
        m_Pad.m_commandButtons.m_dwFlags = pressed | held;
        m_Pad.m_commandChanges.m_dwFlags = pressed;
        SceneDebug::ShowTextures(false);
    }
    ResourceHandle Shown() const
    {
        ResourcePtr<Material> mat(SceneDebug::sm_hMaterial);
        return mat ? mat->m_hTexture : ResourceHandle();
    }

    Pad m_Pad;
    TextBackEnd m_BackEnd;
    DrawnPrimitives m_Drawn;
    std::vector<ResourceHandle> m_ahMine;
    std::vector<ResourceHandle> m_ahTextures; // the tree's order
};
}

TEST_F(TextureViewer, OnlyAPressSwitchesItOn)
{
    Frame(0, SceneDebug::kCmdOn);
    EXPECT_FALSE(SceneDebug::sm_bActive);
    EXPECT_TRUE(SceneDebug::sm_hMaterial.IsNull());
    EXPECT_EQ(m_Drawn.Collect().Tris(), 0);

    Frame(SceneDebug::kCmdOn);
    EXPECT_TRUE(SceneDebug::sm_bActive);
    ResourcePtr<Material> mat(SceneDebug::sm_hMaterial);
    ASSERT_TRUE(mat);
    EXPECT_TRUE(mat->TestFlags(Material::Initialised));
    EXPECT_EQ(mat->textureAddr, RendererSupport::TextureAddressMode_Clamp);
}

TEST_F(TextureViewer, DrawsAQuadInScreenRenderModeAndRestoresTheView)
{
    const Matrix4 view = Transformer::world2viewPreFlip;
    const float nearDist = Transformer::nearDist;
    Frame(SceneDebug::kCmdOn);
    EXPECT_EQ(m_Drawn.Collect().Tris(), 2);
    EXPECT_TRUE(m_BackEnd.m_text.empty()); // no texture, no name
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Transformer::world2viewPreFlip.a[i], view.a[i]) << i;
    EXPECT_EQ(Transformer::nearDist, nearDist);
    EXPECT_FALSE(Transformer::ortho);

    Frame(SceneDebug::kCmdForward);
    EXPECT_EQ(m_BackEnd.m_text, m_ahTextures[0]->m_pszName);
    EXPECT_EQ(m_Drawn.Collect().Tris(), 2);
}

TEST_F(TextureViewer, StepsThroughTheTextureTree)
{
    Frame(SceneDebug::kCmdOn);
    const int last = int(m_ahTextures.size()) - 1;
    const struct
    {
        u32 command;
        int shown; // index in the tree's order, -1 for none
    } steps[] = {
        {SceneDebug::kCmdBack, -1},   // nothing lies before no texture
        {SceneDebug::kCmdForward, 0}, // forward from none: the first
        {SceneDebug::kCmdForward, 1}, {SceneDebug::kCmdBack, 0},
        {SceneDebug::kCmdBack, -1},   // back from the first: none
        {0, -1},
    };
    int n = 0;
    for (const auto& step : steps)
    {
        Frame(step.command);
        const ResourceHandle expected = step.shown < 0 ? ResourceHandle() : m_ahTextures[size_t(step.shown)];
        EXPECT_TRUE(Shown() == expected) << "step " << n;
        ++n;
    }
    // Forward through every texture, then past the last: none.
    for (int i = 0; i <= last; ++i)
    {
        Frame(SceneDebug::kCmdForward);
        EXPECT_TRUE(Shown() == m_ahTextures[size_t(i)]) << i;
    }
    Frame(SceneDebug::kCmdBack);
    EXPECT_TRUE(Shown() == m_ahTextures[size_t(last - 1)]);
    Frame(SceneDebug::kCmdForward);
    Frame(SceneDebug::kCmdForward);
    EXPECT_TRUE(Shown().IsNull());
    // A command only held steps nothing.
    Frame(SceneDebug::kCmdForward);
    Frame(0, SceneDebug::kCmdForward);
    EXPECT_TRUE(Shown() == m_ahTextures[0]);
}

TEST_F(TextureViewer, SwitchedOffItDrawsNothing)
{
    Frame(SceneDebug::kCmdOn);
    m_Drawn.Collect();
    Frame(SceneDebug::kCmdOff);
    EXPECT_FALSE(SceneDebug::sm_bActive);
    EXPECT_EQ(m_Drawn.Collect().Tris(), 0);
    Frame(SceneDebug::kCmdForward);
    EXPECT_EQ(m_Drawn.Collect().Tris(), 0);
    EXPECT_TRUE(Shown().IsNull());
}

TEST_F(TextureViewer, ReleaseLetsGoOfTheMaterialOnly)
{
    Frame(SceneDebug::kCmdOn);
    Frame(SceneDebug::kCmdForward);
    m_Drawn.Collect();
    const ResourceHandle kept = SceneDebug::sm_hMaterial;
    const u32 before = kept->m_dwRefCnt;
    SceneDebug::ShowTextures(true);
    EXPECT_TRUE(SceneDebug::sm_hMaterial.IsNull());
    EXPECT_EQ(kept->m_dwRefCnt, before - 1);
    EXPECT_TRUE(SceneDebug::sm_bActive);
    EXPECT_EQ(m_Drawn.Collect().Tris(), 0);
}
