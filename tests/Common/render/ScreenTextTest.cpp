// Screen text: the font material, and what a line of text sends to the back end and leaves
// behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/render/Material.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Texture.h"
#include "Common/render/Transformer.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/RecordingRasterBackEnd.h"

namespace
{
typedef RendererSupport RS;

// A back end whose textures load from any file, noting whether mip maps were wanted.
struct FontBackEnd : RecordingRasterBackEnd
{
    // Each created texture is a plain Texture, and the call is logged so the recorded calls show
    // when the font's texture is made.
    Texture* RastCreateTexture() override
    {
        Log("RastCreateTexture");
        return new Texture;
    }
    bool RastLoadTexture(Texture*, Archive&, const char* extension) override
    {
        Log("RastLoadTexture");
        // Copies the global mip-map flag at the moment of loading, which lets the font test see it
        // off during the load and on again afterwards.
        m_bMipMapsAtLoad = Texture::sm_bMipMaps;
        // Loading succeeds only for the extension "s3t", whatever the archive holds.
        return std::strcmp(extension, "s3t") == 0;
    }
    // Starts true, so the font test fails if no load ever happens.
    bool m_bMipMapsAtLoad = true;
};

// The 3-D vertex of the passes.
struct Vertex
{
    // SentVertices copies the sent bytes straight into these records, so their field order and
    // sizes must match the vertex the text code sends.
    Vector3 pos;
    Vector3 norm;
    u32 diffuse;
    Vector2 tex;
};

struct ScreenTextTest : testing::Test
{
    DiscFolder disc;
    LogRecorder* log = nullptr;
    FontBackEnd backEnd;

    void SetUp() override
    {
        log = LogRecorder::Install();
        // The disc holds one file, the font texture in the GC texture folder; this back end never
        // looks at its contents.
        disc.File("Graphics/Textures/GC/font.s3t", std::string(32, '\0'));
        ASSERT_TRUE(disc.Insert());
        G_ResourceDirectory.Init();
        G_ResourceDirectory.SetRoot("");
        // Textures get the extension s3t, and that is how the font asked for as font.tga is found
        // as font.s3t.
        G_ResourceDirectory.NewResourceTree(Texture::kClassID, "Graphics\\Textures\\GC", 0x418)->SetExtension("s3t");
        G_ResourceDirectory.NewResourceTree(Material::kClassID, "Graphics\\Materials", 0x28);
        RasterBackEnd::Install(&backEnd);
        // Init comes after the back end is installed, and TearDown undoes the steps in reverse
        // order: Terminate, uninstall, then the resource directory.
        ASSERT_TRUE(RS::Init(0, 640, 480));
    }
    void TearDown() override
    {
        RS::Terminate();
        RasterBackEnd::Install(nullptr);
        G_ResourceDirectory.Terminate();
        FileIO::Cleanup();
    }

    void LoadFont()
    {
        // Loads the font only when none is held, then clears the recorded calls so that a test
        // sees only what its own text sends.
        if (RS::fontMat.IsNull())
            RS::LoadFont("font.tga");
        ASSERT_TRUE(RS::fontMat.IsValid());
        backEnd.Clear();
    }
    // The vertices of every send, in order.
    std::vector<Vertex> SentVertices() const
    {
        std::vector<Vertex> out;
        for (const RecordingRasterBackEnd::Sent& sent : backEnd.m_aSent)
        {
            // Integer division keeps whole vertices only, so any bytes left after the last whole
            // Vertex of a send are dropped.
            const size_t n = sent.bytes.size() / sizeof(Vertex);
            const size_t first = out.size();
            out.resize(first + n);
            std::memcpy(out.data() + first, sent.bytes.data(), n * sizeof(Vertex));
        }
        return out;
    }
    // The left pixel of every glyph sent (each glyph is six vertices, its first at the left).
    std::vector<f32> GlyphLefts() const
    {
        std::vector<f32> out;
        const std::vector<Vertex> v = SentVertices();
        // A trailing group of fewer than six vertices is not counted as a glyph.
        for (size_t i = 0; i + 6 <= v.size(); i += 6)
            out.push_back(v[i].pos.x);
        return out;
    }
};

TEST_F(ScreenTextTest, TheFontMaterialDrawsTheFontTextureWithItsOwnBlending)
{
    // Dropping the handle forces a fresh load, so the default-font message is logged exactly once
    // for this call.
    RS::fontMat.SetHandle(nullptr);
    log->Clear();
    RS::LoadFont("font.tga");
    EXPECT_EQ(log->Count("Using default font support"), 1);
    ResourcePtr<Material> font(RS::fontMat);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->TestFlags(Material::OwnBlending));
    EXPECT_STREQ(font->GetTexture()->m_pszName, "font.s3t");
    EXPECT_EQ(font->m_hTexture->m_dwRefCnt, 1u) << "only the material holds the texture";
    EXPECT_EQ(font->blendSrc, RS::BlendMode_SrcAlpha);
    EXPECT_EQ(font->blendDest, RS::BlendMode_OneMinusSrcAlpha);
    EXPECT_EQ(font->testFunc, RS::TestFunc_Greater);
    EXPECT_EQ(font->testVal, 0.0f);
    EXPECT_EQ(font->textureAddr, RS::TextureAddressMode_Clamp);
    EXPECT_EQ(font->textureApply, RS::TextureMode_Modulate);
    // The back end saw mip maps off while the font loaded, and the flag is back on once loading is
    // done.
    EXPECT_FALSE(backEnd.m_bMipMapsAtLoad);
    EXPECT_TRUE(Texture::sm_bMipMaps);
}

TEST_F(ScreenTextTest, WithoutAFontTextureThereIsNoFontAndTextGoesToTheBackEnd)
{
    RS::fontMat.SetHandle(nullptr);
    log->Clear();
    RS::LoadFont("missing.tga");
    EXPECT_TRUE(RS::fontMat.IsNull());
    EXPECT_EQ(log->Count("Using default font support"), 0);
    backEnd.Clear();
    // With no font material the text is not built from glyphs, and the whole string goes over as a
    // single back-end print call.
    RS::PrintString("hello", 10, 20, Vector3(1, 1, 1));
    EXPECT_EQ(backEnd.m_aCalls, std::vector<std::string>{"RastPrintString"});
}

// A, space, B: two glyphs 24 pixels apart, each two triangles of 16 x 16 pixels from y - 9.
TEST_F(ScreenTextTest, AGlyphIsTwoTrianglesOfItsCell)
{
    LoadFont();
    // Top is 50 - 9 = 41 and bottom is 41 + 16 = 57, and the right side is 100 + 16 = 116.
    RS::PrintString("A B", 100, 50, Vector3(1.0f, 0.5f, 0.0f));
    const std::vector<Vertex> v = SentVertices();
    ASSERT_EQ(v.size(), 12u);
    ASSERT_EQ(backEnd.m_aSent.size(), 1u);
    EXPECT_EQ(backEnd.m_aSent[0].nPrimType, RS::Tri);
    EXPECT_EQ(backEnd.m_aSent[0].nPass, 0);
    // The font grid is 16 cells across and 8 down, so a cell spans 1/16 in u and 0.125 in v, and
    // row 4 starts at v = 4/8.
    const f32 u = 1.0f / 16.0f, cv = 4.0f / 8.0f; // 'A' = 0x41: column 1, row 4
    // The first triangle is top-left, top-right, bottom-left, and the second is bottom-left,
    // bottom-right, top-right.
    const struct
    {
        f32 x, y, u, v;
    } corner[6] = {{100, 41, u, cv}, {116, 41, 2 * u, cv}, {100, 57, u, cv + 0.125f},
                   {100, 57, u, cv + 0.125f}, {116, 57, 2 * u, cv + 0.125f}, {116, 41, 2 * u, cv}};
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].pos.x, corner[i].x);
        EXPECT_EQ(v[i].pos.y, corner[i].y);
        EXPECT_EQ(v[i].pos.z, 0.0f);
        EXPECT_EQ(v[i].norm.z, -1.0f);
        EXPECT_EQ(v[i].tex.x, corner[i].u);
        EXPECT_EQ(v[i].tex.y, corner[i].v);
        EXPECT_EQ(v[i].diffuse, 0xFF7F00FEu);
    }
    // B starts at 124 because A and the space each advance 12 pixels from 100, and the space sends
    // no vertices.
    EXPECT_EQ(v[6].pos.x, 124.0f);
    EXPECT_EQ(v[6].tex.x, 2.0f / 16.0f); // 'B' = 0x42
}

TEST_F(ScreenTextTest, CodesAboveSevenBitsUseTheCellsBelowAndControlCodesDraw)
{
    LoadFont();
    // 0xC1 with its top bit dropped is 0x41, the cell of A, while 0x01 is column 1 of row 0 and is
    // drawn like any other glyph.
    const char text[] = {char(0xC1), char(0x01), 0};
    // At y = 9 the top edge of the glyphs is row 0 of the screen.
    RS::PrintString(text, 0, 9, Vector3(1, 1, 1));
    const std::vector<Vertex> v = SentVertices();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0].tex.x, 1.0f / 16.0f);
    EXPECT_EQ(v[0].tex.y, 0.5f); // as 0x41
    EXPECT_EQ(v[6].tex.x, 1.0f / 16.0f);
    EXPECT_EQ(v[6].tex.y, 0.0f); // row 0
}

// The line stops after the first glyph that passes the right edge; spaces never stop it.
TEST_F(ScreenTextTest, TextIsCutAfterTheFirstGlyphBeyondTheRightEdge)
{
    LoadFont();
    const struct
    {
        const char* text;
        int x;
        std::vector<f32> lefts;
    } cases[] = {
        {"  AB", 700, {724}},
        {"ABCD", 610, {610, 622, 634}},
        {"A  B", 0, {0, 36}},
    };
    // Glyphs advance 12 pixels. For "  AB" at 700, both spaces lie beyond 640 yet do not stop the
    // line, and A at 724 is drawn and ends it. For "ABCD" at 610, C at 634 reaches 650, past 640,
    // so D is not sent. For "A  B" at 0, the spaces take 12 and 24 and B lands at 36.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Clears before each case so that GlyphLefts reads only that case's sends.
        backEnd.Clear();
        RS::PrintString(c.text, c.x, 20, Vector3(1, 1, 1));
        EXPECT_EQ(GlyphLefts(), c.lefts);
    }
}

// Everything text borrows is given back; pass 0 keeps the font material and the triangle type.
TEST_F(ScreenTextTest, TheStateIsRestoredAfterTheText)
{
    LoadFont();
    MaterialState state;
    state.m_nMatCount = 3;
    // The expectations below read this state back after each line: three passes, a post count of 1
    // and the multi-pass dynamic send function.
    RS::ChangeMaterialState(state, 3, 0, 1);
    Matrix4 camera;
    camera.Identity();
    // An offset of 5 in m14 marks this camera so that its return can be checked.
    camera.m14 = 5.0f;
    RS::matrices[RS::MatrixID_Camera] = camera;
    RS::cullMode = RS::CullMode_CCW;
    RS::bLighting = true;
    for (const bool fill : {true, false})
    {
        SCOPED_TRACE(fill);
        if (fill)
            RS::suppFlags |= RS::SF_FillMode;
        else
            RS::suppFlags &= ~u32(RS::SF_FillMode);
        backEnd.Clear();
        // An empty line still borrows and returns the state, and only the send is skipped.
        RS::PrintString("", 0, 20, Vector3(1, 1, 1));
        EXPECT_EQ(backEnd.Count("RastSendBuffer"), 0) << "nothing to send";
        // Fill mode is changed and changed back only when the support flag is set, which makes two
        // calls; without the flag there are none.
        EXPECT_EQ(backEnd.Count("RastFillMode"), fill ? 2 : 0);
        EXPECT_EQ(RS::GetSupportFlag(RS::SF_FillMode), fill);
        EXPECT_EQ(RS::sm_nPassCount, 3);
        EXPECT_EQ(RS::sm_nPostCount, 1);
        EXPECT_EQ(RS::sm_fnSendBuffer, &RS::SendBufferMultiPassDynamic);
        EXPECT_EQ(RS::currMaterialState.m_nMatCount, 3);
        EXPECT_EQ(RS::matrices[RS::MatrixID_Camera].m14, 5.0f);
        EXPECT_EQ(RS::cullMode, RS::CullMode_CCW);
        EXPECT_TRUE(RS::bLighting);
        EXPECT_TRUE(RS::PassMaterial(0) == RS::fontMat);
        EXPECT_EQ(RS::sm_paRenderPass[0].m_nPrimType, RS::Tri);
    }
    // Camera, ortho projection and model for the text, then camera, model and the projection in use.
    EXPECT_EQ(backEnd.m_aMatrixIDs, (std::vector<int>{RS::MatrixID_Camera, RS::MatrixID_OrthoProjection,
                                                      RS::MatrixID_Model0, RS::MatrixID_Camera, RS::MatrixID_Model0,
                                                      Transformer::ortho ? RS::MatrixID_OrthoProjection
                                                                         : RS::MatrixID_Projection}));
}
}
