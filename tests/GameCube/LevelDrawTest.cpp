// The sample level as its builder makes it in memory, drawn by the scene through the GX back end
// over the sample data set's pack, compared with its stored image.

#include "tests/GameCube/GXBackEndTestSupport.h"

#include <string>

#include "Common/base/DataPaths.h"
#include "Common/base/FileIO.h"
#include "Common/render/Material.h"
#include "Common/render/Texture.h"
#include "Common/render/Transformer.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"
#include "Common/scene/Scene.h"
#include "Console/DVD.h"
#include "GameCube/GCFileSystem.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
// The scene system on the GX back end, its resources from the sample data set as the program
// mounts them.
class SampleLevelScene : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string data = std::string(std::getenv("VEK_BINARY_DIR")) + "/data";
        ASSERT_TRUE(DVDSetRoot(data.c_str()));
        ASSERT_EQ(FileIO::Init(new GCFileSystem), FS_OK);
        MakeAllAssetPaths("");
        G_ResourceDirectory.Init();
        G_ResourceDirectory.SetRoot("");
        char config[kMaxPath];
        ConcatenatePath(config, szResourcePath, "GameCube.cfg");
        G_ResourceDirectory.AddResourceFilesFromConfig(config);
        G_ResourceDirectory.NewResourceTree(Texture::kClassID, DataPaths::szTextureRelativePath, 0x418)->SetExtension("s3t");
        G_ResourceDirectory.NewResourceTree(Material::kClassID, DataPaths::szMaterialRelativePath, 0x28);
        GXHostReset();
        m_pPrevious = RasterBackEnd::Installed();
        RasterBackEnd::Install(&m_BackEnd);
        ASSERT_TRUE(Scene::Init(0, 640, 480));
        Transformer::SetWindow(0, 0, 640, 480);
    }
    void TearDown() override
    {
        if (m_hScene.IsValid())
            m_hScene->Destroy();
        m_hScene = Handle<Scene>();
        Scene::Terminate();
        G_ResourceDirectory.Terminate();
        FileIO::Cleanup();
        RasterBackEnd::Install(m_pPrevious);
    }
    // One frame of the scene: its view, visibility and drawing.
    void DrawFrame()
    {
        m_hScene->SetupCamera(false);
        m_hScene->Visibility();
        m_hScene->BeginFrame();
        m_hScene->Render();
    }

    GCRasterBackEnd m_BackEnd;
    RasterBackEnd* m_pPrevious = nullptr;
    Handle<Scene> m_hScene;
};
}

TEST_F(SampleLevelScene, TheLevelMadeInMemoryIsDrawnThroughTheDoorway)
{
    m_hScene = SampleLevel::Build();
    ASSERT_TRUE(m_hScene.IsValid());
    DrawFrame();
    ExpectFrameMatches("SampleLevelInMemory");
    m_hScene->EndFrame();
}
