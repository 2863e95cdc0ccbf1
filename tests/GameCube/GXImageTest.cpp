// Frames drawn through the GX back end and the software graphics processor, compared with stored
// images pixel for pixel (VEK_UPDATE_IMAGES=1 stores them anew).

#include "tests/GameCube/GXBackEndTestSupport.h"

#include "Common/base/Archive.h"
#include "Common/base/DataPaths.h"
#include "Common/base/FileIO.h"
#include "Common/render/FaceList.h"
#include "Common/render/Material.h"
#include "Common/render/FacingLineContext.h"
#include "Common/render/Light.h"
#include "Common/render/Lighter.h"
#include "Common/render/MaterialState.h"
#include "Common/render/Primitives.h"
#include "Common/render/Texture.h"
#include "Common/render/Transformer.h"
#include "Common/resource/ResourceSystem.h"
#include "GameCube/GCFileSystem.h"
#include "GameCube/GXTexture.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/DiscFolder.h"
#include "tools/s3t/S3TWriter.h"
#include "tools/sampledata/SampleFont.h"

namespace
{
// A 64 x 64 texture of eight squares a side in two colours, a frame round it and a diagonal.
std::vector<std::uint8_t> Checker()
{
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const bool edge = x < 2 || y < 2 || x > 61 || y > 61 || x == y;
            const bool dark = ((x >> 3) ^ (y >> 3)) & 1;
            const std::uint8_t c = edge ? 0x20 : dark ? 0x60 : 0xF0;
            rgba.insert(rgba.end(), {c, std::uint8_t(edge ? 0xC0 : c), std::uint8_t(dark ? 0xFF : 0x40), 0xFF});
        }
    return rgba;
}

// A texture loaded from a texture file of image, as the resource system would load it.
void LoadTexture(GCRasterBackEnd& backEnd, GXTexture& texture, const std::vector<std::uint8_t>& rgba, int size)
{
    const std::vector<std::uint8_t> file = S3TWrite(rgba.data(), size, size, 1);
    MemoryReader reader(Bytes(file.begin(), file.end()));
    ASSERT_TRUE(reader.Open(Archive::Headerless, 0, nullptr));
    ASSERT_TRUE(backEnd.RastLoadTexture(&texture, *reader, "s3t"));
}
}

// A textured, vertex-coloured square leaning back in a perspective view, its far half behind a
// half-transparent square that blends over it.
TEST_F(GXBackEndTest, TexturedSquareInPerspective)
{
    GXTexture* texture = new GXTexture;
    texture->m_Flags.SetFlags(Resource::Dynamic);
    LoadTexture(m_BackEnd, *texture, Checker(), 64);
    RS::backColor = Vector3(0.1f, 0.2f, 0.3f);
    m_BackEnd.RastUpdateBackgroundColor();
    m_BackEnd.RastBegin();
    m_BackEnd.RastEnd(); // the frame starts on the background colour
    m_BackEnd.RastBegin();

    RS::matrices[RS::MatrixID_Projection] = PerspectiveProjection(10.0f, 1000.0f, 640.0f / 480.0f, 1.0f);
    m_BackEnd.RastSetMatrix(RS::MatrixID_Projection);
    Matrix4 model = Identity4(); // leaning back by about 50 degrees, 300 ahead
    model.m22 = 0.64f, model.m23 = -0.77f, model.m32 = 0.77f, model.m33 = 0.64f, model.m34 = 300;
    RS::matrices[RS::MatrixID_Model0] = model;
    m_BackEnd.RastSetMatrix(RS::MatrixID_Model0);
    RS::sm_hCurrTexture = ResourceHandle(texture);
    m_BackEnd.RastChangeTexture();
    const float s = 120;
    const PassVertex a{-s, s, 0, 0, 0, -1, 0xFFFFFFFF, 0, 0}, b{s, s, 0, 0, 0, -1, 0xFF8080FF, 2, 0},
        c{s, -s, 0, 0, 0, -1, 0x80FF80FF, 2, 2}, d{-s, -s, 0, 0, 0, -1, 0x8080FFFF, 0, 2};
    Send(RS::Fan, {a, b, c, d});

    RS::sm_hCurrTexture = ResourceHandle();
    m_BackEnd.RastChangeTexture();
    RS::blendOn = true, RS::currSrcBlend = RS::BlendMode_SrcAlpha, RS::currDestBlend = RS::BlendMode_OneMinusSrcAlpha;
    m_BackEnd.RastSetBlendMode();
    const PassVertex e{-60, 150, -20, 0, 0, -1, 0xFFFF0080}, f{60, 150, -20, 0, 0, -1, 0xFFFF0080},
        g{60, 30, -20, 0, 0, -1, 0xFFFF0080}, h{-60, 30, -20, 0, 0, -1, 0xFFFF0080};
    Send(RS::Strip, {e, f, h, g});
    ExpectFrameMatches("TexturedSquareInPerspective");
}

namespace
{
// The renderer started on the GX back end over a disc that holds the sample font and a texture
// file, as the program starts it.
class GXRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::vector<std::uint8_t> font = SampleFont::File();
        m_Disc.File("Graphics/Textures/GC/font.s3t", std::string(font.begin(), font.end()));
        const std::vector<std::uint8_t> checker = Checker(), file = S3TWrite(checker.data(), 64, 64, 1);
        m_Disc.File("Graphics/Textures/GC/checker.s3t", std::string(file.begin(), file.end()));
        ASSERT_TRUE(m_Disc.Insert());
        ASSERT_EQ(FileIO::Init(new GCFileSystem), FS_OK);
        G_ResourceDirectory.Init();
        G_ResourceDirectory.SetRoot("");
        G_ResourceDirectory.NewResourceTree(Texture::kClassID, DataPaths::szTextureRelativePath, 0x418)->SetExtension("s3t");
        G_ResourceDirectory.NewResourceTree(Material::kClassID, "Graphics\\Materials", 0x28);
        GXHostReset();
        m_pPrevious = RasterBackEnd::Installed();
        RasterBackEnd::Install(&m_BackEnd);
        ASSERT_TRUE(RendererSupport::Init(0, 640, 480));
        ASSERT_TRUE(RendererSupport::fontMat.IsValid());
    }

    void TearDown() override
    {
        RendererSupport::Terminate();
        G_ResourceDirectory.Terminate();
        FileIO::Cleanup();
        RasterBackEnd::Install(m_pPrevious);
    }

    // The transformer started with a perspective view of the whole window from the origin.
    static void StartView()
    {
        Transformer::Init();
        Transformer::SetWindow(0, 0, 640, 480);
        Transformer::fovX = 1.2f, Transformer::nearDist = 10.0f, Transformer::farDist = 10000.0f;
        Transformer::SetView(nullptr);
        Transformer::SetPerspProjection();
    }
    // A new material showing the checker texture; null when it cannot be made.
    static ResourceHandle CheckerMaterial()
    {
        const ResourceHandle material = G_ResourceDirectory.NewDynamic(Material::kClassID, nullptr);
        NonConstResourcePtr<Material> m(material);
        if (!m)
            return ResourceHandle();
        m->Initialise();
        m->m_hTexture = G_ResourceDirectory.Add(Texture::kClassID, "checker.tga");
        return material;
    }

    // The checker material as the one material of a state.
    static MaterialState CheckerState()
    {
        MaterialState state;
        state.m_nMatCount = 1;
        state.SetMaterial(0, CheckerMaterial());
        return state;
    }
    // A frame cleared to the colour (the frame before it sets the clear colour).
    static void ClearedFrame(float r, float g, float b)
    {
        RendererSupport::SetBackgroundColor(r, g, b);
        RendererSupport::BeginFrame();
        RendererSupport::BeginScene();
        RendererSupport::EndScene();
        RendererSupport::BeginFrame();
        RendererSupport::BeginScene();
    }

    DiscFolder m_Disc;
    GCRasterBackEnd m_BackEnd;
    RasterBackEnd* m_pPrevious = nullptr;
};
}

// Lines of text in three colours over a frame, every printable character once.
TEST_F(GXRendererTest, LinesOfText)
{
    RendererSupport::SetBackgroundColor(0.0f, 0.0f, 0.25f);
    RendererSupport::BeginFrame();
    RendererSupport::BeginScene();
    RendererSupport::EndScene(); // the next frame starts on the background colour
    RendererSupport::BeginFrame();
    RendererSupport::BeginScene();
    RendererSupport::PrintString("Thanks for playing", 40, 40, Vector3(0.998f, 0.998f, 0.998f));
    RendererSupport::PrintString(" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNO", 8, 80, Vector3(0.998f, 0.8f, 0.2f));
    RendererSupport::PrintString("PQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", 8, 110, Vector3(0.3f, 0.998f, 0.5f));
    RendererSupport::PrintString("The quick brown fox jumps over the lazy dog.", 8, 470, Vector3(0.998f, 0.4f, 0.4f));
    ExpectFrameMatches("LinesOfText");
    RendererSupport::EndScene();
}

// A textured floor drawn as a face list through the default face callbacks, the render layers
// and the passes, in a perspective view.
TEST_F(GXRendererTest, TexturedFaceList)
{
    StartView();
    const MaterialState state = CheckerState();
    ASSERT_TRUE(state.GetMaterial(0).IsValid());

    // The camera looks along -y with z up (x to its left): a floor 80 below it, from 150 to 700
    // ahead, its faces turned to the camera.
    const Vector3 positions[4] = {{-200, -150, -80}, {200, -150, -80}, {200, -700, -80}, {-200, -700, -80}};
    const Vector3 normals[1] = {{0, 0, 1}};
    const Vector4 colours[4] = {{0.998f, 0.998f, 0.998f, 0.998f}, {0.998f, 0.5f, 0.5f, 0.998f},
                                {0.5f, 0.998f, 0.5f, 0.998f}, {0.5f, 0.5f, 0.998f, 0.998f}};
    const float texCoords[8] = {0, 3, 3, 3, 3, 0, 0, 0};
    const u16 faces[24] = {0, 2, 1, 0, 0, 0, 0, 2, 1, 0, 2, 1, 0, 3, 2, 0, 0, 0, 0, 3, 2, 0, 3, 2};
    Transformer::DefaultFaceContext context = {positions, normals, colours, texCoords, faces};

    ClearedFrame(0.2f, 0.2f, 0.2f);
    Transformer::SetModelPos(nullptr, false, false, false);
    Transformer::ProjectVertices(positions, 4);
    Transformer::EnableMaterialState(state, true);
    Transformer::faceCBSet = &Transformer::defaultFaceCBSet;
    FaceListFunctions::Render(&context, 0, 2);
    RendererSupport::SendBuffer();
    ExpectFrameMatches("TexturedFaceList");
    RendererSupport::EndScene();
    Transformer::Terminate();
}

// Immediate primitives (a wire box, a sphere, a cone, a circle), a textured billboard, triangle
// billboard and cross planes, a camera-facing strip and, in the screen-render mode, a textured screen quad with a caption.
TEST_F(GXRendererTest, PrimitivesAndBillboards)
{
    Transformer::SetViewPort(0, 0, 640, 480);
    StartView();
    const ResourceHandle material = CheckerMaterial();
    ASSERT_TRUE(material.IsValid());

    RendererSupport::SetBackgroundColor(0.15f, 0.15f, 0.2f);
    RendererSupport::BeginFrame();
    RendererSupport::BeginScene();
    RendererSupport::EndScene();
    RendererSupport::BeginFrame();
    RendererSupport::BeginScene();
    // The camera looks along -y with z up and x to its left.
    Primitives::IdentityModelPos();
    Primitives::RenderMinMaxBox(Vector3(60, -300, -40), Vector3(140, -380, 40), Vector4(0.998f, 0.3f, 0.3f, 0.998f), 1,
                                false);
    Primitives::RenderSphere(Vector3(-110, -400, -20), 50.0f, 6, Vector4(0.3f, 0.8f, 0.3f, 0.998f), false, false);
    Primitives::RenderSphere(Vector3(-110, -400, -20), 50.5f, 6, Vector4(0.1f, 0.3f, 0.1f, 0.998f), true, false);
    Primitives::RenderCylinder(Vector3(0, -500, -150), Vector3(0, -500, -60), 40.0f, 0.0f,
                               Vector4(0.9f, 0.8f, 0.2f, 0.998f), false, false, 16, 1, 1);
    Primitives::RenderCircle(Vector3(0, -500, -150), Vector3(0, 0, 1), 60.0f, Vector4(0.998f, 0.998f, 0.998f, 0.998f),
                             true, 24);

    Primitives::EnableMaterialState(material, false);
    Transformer::RenderBillboard(Vector3(0, -350, 70), 90.0f, false, 0.4f, Vector4(0.998f, 0.998f, 0.998f, 0.998f),
                                 1.0f, 0, 0, -1.0f);
    Transformer::RenderTriBillboard(Vector3(-150, -350, 90), 50.0f, false, 0.0f,
                                    Vector4(0.998f, 0.7f, 0.7f, 0.998f), 1.0f, 0, 0, false, -1.0f);
    Transformer::RenderCrossPlanes(Vector3(200, -500, 80), Vector3(60, 60, 60), 0.5f,
                                   Vector4(0.7f, 0.998f, 0.998f, 0.998f), 1.0f, 0, 0);
    Primitives::EnableMaterialState(ResourceHandle(), false);
    FacingLineContext strip;
    strip.m_fStartWidth = strip.m_fEndWidth = 6.0f;
    strip.m_vStartColour = Vector4(0.2f, 0.6f, 0.998f, 0.998f);
    strip.m_vEndColour = Vector4(0.998f, 0.2f, 0.6f, 0.998f);
    Vector2 joint[2];
    strip.m_pEndOffset = &joint[0];
    strip.m_bNewEndOffset = true;
    Transformer::RenderFacingLineEx(Vector3(150, -450, -120), Vector3(60, -450, -60), strip);
    strip.m_pStartOffset = &joint[1];
    joint[1] = joint[0];
    std::swap(strip.m_vStartColour, strip.m_vEndColour);
    Transformer::RenderFacingLineEx(Vector3(60, -450, -60), Vector3(150, -450, 0), strip);

    Transformer::AlphaCacheSort();
    Transformer::AlphaCacheFlushToDepth(0.0f, false, true);
    Primitives::BeginScreenRender(0, 0);
    // Wound as the texture viewer winds its quad, facing the viewer.
    Primitives::RenderScreenQuad(Vector3(20.5f, 340.5f, 0.0f), Vector3(20.5f, 468.5f, 0.0f),
                                 Vector3(148.5f, 468.5f, 0.0f), Vector3(148.5f, 340.5f, 0.0f),
                                 Vector4(0.998f, 0.998f, 0.998f, 0.998f), material, false, false);
    Primitives::PrintString("Primitives", Vector3(0.998f, 0.998f, 0.5f), 20, 320);
    Primitives::EndScreenRender();
    RendererSupport::SendBuffer();
    ExpectFrameMatches("PrimitivesAndBillboards");
    RendererSupport::EndScene();
    Transformer::Terminate();
}

// A textured pyramid pointing at the camera over a floor, lit by the hardware lights the Lighter
// sets up: a warm point light above and to the left, a cool directional light from the right and
// a dark ambient colour.
TEST_F(GXRendererTest, LitMesh)
{
    StartView();
    const MaterialState state = CheckerState();
    ASSERT_TRUE(state.GetMaterial(0).IsValid());

    Handle<Light> warm = BaseObject::Construct<Light>(), cool = BaseObject::Construct<Light>();
    warm->flags.m_dwFlags = Light::Positional;
    warm->m_BasePose.Pos = Vector3(250, -250, 200);
    warm->colour = Vector3(0.998f, 0.6f, 0.3f);
    cool->flags.m_dwFlags = Light::Directional;
    cool->m_BasePose.Qrot.FromVectorVector(Vector3(0, -1, 0), Vector3(0.7f, -0.2f, -0.5f).GetNormalised());
    cool->colour = Vector3(0.3f, 0.5f, 0.998f);
    LightListItem second(cool, nullptr), first(warm, &second);
    Lighter::ambient = Vector3(0.15f, 0.15f, 0.2f);
    Lighter::ClearActiveLights();
    Lighter::ActivateLightList(&first, 1.0f);

    // The camera looks along -y with z up (x to its left). The pyramid's base is a square 400
    // ahead, its apex 100 nearer; the floor lies 150 below the camera.
    const Vector3 positions[9] = {{-120, -400, -120}, {120, -400, -120}, {120, -400, 120}, {-120, -400, 120},
                                  {0, -300, 0},        {-400, -200, -150}, {400, -200, -150}, {400, -900, -150},
                                  {-400, -900, -150}};
    const float k = 0.7071068f;
    const Vector3 normals[5] = {{0, k, -k}, {k, k, 0}, {0, k, k}, {-k, k, 0}, {0, 0, 1}};
    const Vector4 white(0.998f, 0.998f, 0.998f, 0.998f);
    const Vector4 colours[1] = {white};
    const float texCoords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    // Per face: positions, normals, texture coordinates, colours.
    const u16 faces[6 * 12] = {
        0, 4, 1, 0, 0, 0, 0, 2, 1, 0, 0, 0, // bottom side
        1, 4, 2, 1, 1, 1, 0, 2, 1, 0, 0, 0, // left side (x > 0)
        2, 4, 3, 2, 2, 2, 0, 2, 1, 0, 0, 0, // top side
        3, 4, 0, 3, 3, 3, 0, 2, 1, 0, 0, 0, // right side
        5, 7, 6, 4, 4, 4, 0, 2, 1, 0, 0, 0, // floor
        5, 8, 7, 4, 4, 4, 0, 3, 2, 0, 0, 0,
    };
    Transformer::DefaultFaceContext context = {positions, normals, colours, texCoords, faces};

    ClearedFrame(0.05f, 0.05f, 0.05f);
    Transformer::SetModelPos(nullptr, false, false, true);
    EXPECT_EQ(Lighter::sm_aLightCalcs.Count(), 2);
    Transformer::ProjectVertices(positions, 9);
    Transformer::EnableMaterialState(state, false);
    Transformer::faceCBSet = &Transformer::defaultFaceCBSet;
    FaceListFunctions::Render(&context, 0, 6);
    RendererSupport::SendBuffer();
    ExpectFrameMatches("LitMesh");
    RendererSupport::EndScene();
    Lighter::ClearActiveLights();
    Lighter::sm_aLightCalcs.Free();
    Lighter::ambient = Vector3::Zero;
    Transformer::Terminate();
}
