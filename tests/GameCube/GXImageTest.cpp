// Frames drawn through the GX back end and the software graphics processor, compared with stored
// images pixel for pixel (VEK_UPDATE_IMAGES=1 stores them anew).

#include "tests/GameCube/GXBackEndTestSupport.h"

#include "Common/base/Archive.h"
#include "GameCube/GXTexture.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tools/s3t/S3TWriter.h"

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
