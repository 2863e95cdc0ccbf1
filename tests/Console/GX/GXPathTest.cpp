// The pixel paths: scenes drawn one pixel at a time by the reference path and in lanes (SSE2, and
// AVX2 and AVX-512 where the processor has them) on 1, 2 and 8 threads give the same colour, depth
// and counts, byte for byte; and a texture changed after its first use is sampled anew.

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/Console/GX/GXTestSupport.h"
#include "tools/cmpr/CMPREncoder.h"

namespace
{
// What a scene leaves: the frame buffer, the depth buffer and the counters.
struct Frame
{
    std::vector<std::uint8_t> m_aColor;
    std::vector<std::uint32_t> m_aDepth;
    GXHostCounters m_Counters;
};

Frame TakeFrame()
{
    Frame frame;
    frame.m_aColor.assign(GXHostColorBuffer(), GXHostColorBuffer() + 640 * 480 * 3);
    frame.m_aDepth.assign(GXHostDepthBuffer(), GXHostDepthBuffer() + 640 * 480);
    frame.m_Counters = GXHostGetCounters();
    return frame;
}

// Empty when the frames are the same, else where they first differ.
std::string Difference(const Frame& a, const Frame& b)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < a.m_aDepth.size() && out.tellp() == 0; ++i)
        if (std::memcmp(&a.m_aColor[i * 3], &b.m_aColor[i * 3], 3) != 0 || a.m_aDepth[i] != b.m_aDepth[i])
            out << "pixel " << i % 640 << ", " << i / 640 << ": " << int(a.m_aColor[i * 3]) << " " << int(a.m_aColor[i * 3 + 1])
                << " " << int(a.m_aColor[i * 3 + 2]) << " depth " << a.m_aDepth[i] << " against " << int(b.m_aColor[i * 3]) << " "
                << int(b.m_aColor[i * 3 + 1]) << " " << int(b.m_aColor[i * 3 + 2]) << " depth " << b.m_aDepth[i];
    const GXHostCounters& c = a.m_Counters;
    const GXHostCounters& d = b.m_Counters;
    if (c.m_nPixels != d.m_nPixels || c.m_nTriangles != d.m_nTriangles || c.m_nCopies != d.m_nCopies || c.m_nMisuses != d.m_nMisuses)
        out << " counters " << c.m_nPixels << "/" << c.m_nTriangles << "/" << c.m_nCopies << "/" << c.m_nMisuses << " against "
            << d.m_nPixels << "/" << d.m_nTriangles << "/" << d.m_nCopies << "/" << d.m_nMisuses;
    return out.str();
}

// An image of width x height RGBA8 texels of every hue, with alpha falling across it.
std::vector<std::uint8_t> Pattern(int width, int height)
{
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {std::uint8_t(x * 255 / width), std::uint8_t(y * 255 / height), std::uint8_t((x * 37 + y * 91) & 255),
                                     std::uint8_t(255 - (x + y) * 255 / (width + height))});
    return rgba;
}

// The pattern in the given format.
std::vector<std::uint8_t> Image(GXTexFmt format, int width, int height)
{
    const std::vector<std::uint8_t> rgba = Pattern(width, height);
    if (format == GX_TF_CMPR)
        return CMPREncode(rgba.data(), width, height, 1);
    if (format == GX_TF_RGBA8)
        return rgba;
    std::vector<std::uint8_t> rgb565;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
    {
        const unsigned value = unsigned(rgba[i] >> 3) << 11 | unsigned(rgba[i + 1] >> 2) << 5 | unsigned(rgba[i + 2] >> 3);
        rgb565.insert(rgb565.end(), {std::uint8_t(value >> 8), std::uint8_t(value)});
    }
    return rgb565;
}

class GXPaths;

struct PathScene
{
    const char* m_szName;
    void (*m_Draw)(GXPaths& scene);
};

void PrintTo(const PathScene& scene, std::ostream* out)
{
    *out << scene.m_szName;
}

class GXPaths : public GXScene, public testing::WithParamInterface<PathScene>
{
public:
    using GXScene::Draw;
    using GXScene::Rect;
    using GXScene::SetDescriptor;
    using GXScene::UseTexture;

    // Images the scenes draw with; they stay while the test runs.
    std::uint8_t* Keep(std::vector<std::uint8_t> image)
    {
        m_aImages.push_back(std::move(image));
        return m_aImages.back().data();
    }

    // Loads the pattern in the format as the texture, with the wrap mode and filter.
    void Texture(GXTexFmt format, int width, int height, GXTexWrapMode wrap, GXTexFilter filter)
    {
        Texture(Keep(Image(format, width, height)), format, width, height, wrap, wrap, filter);
    }

    // Loads the image as the texture, with the wrap modes and filter.
    void Texture(const std::uint8_t* image, GXTexFmt format, int width, int height, GXTexWrapMode wrapS, GXTexWrapMode wrapT,
                 GXTexFilter filter)
    {
        GXTexObj object;
        GXInitTexObj(&object, image, std::uint16_t(width), std::uint16_t(height), format, wrapS, wrapT, false);
        UseTexture(object);
        GXInitTexObjLOD(&object, filter, filter, 0, 0, 0, false, false, GX_ANISO_1);
        GXLoadTexObj(&object, GX_TEXMAP0);
    }

    // A rectangle whose texture coordinates run from s0, t0 to s1, t1, its corners' colours given.
    void TexturedRect(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
                      std::uint32_t color0 = 0xFFFFFFFF, std::uint32_t color1 = 0xFFFFFFFF, float z = 0.5f)
    {
        Draw(GX_TRIANGLES, {{x0, y0, z, color0, s0, t0}, {x1, y0, z, color1, s1, t0}, {x1, y1, z, color0, s1, t1},
                            {x0, y0, z, color0, s0, t0}, {x1, y1, z, color0, s1, t1}, {x0, y1, z, color1, s0, t1}});
    }

    // Draws the scene by the path on the threads, from a reset processor.
    Frame DrawnBy(GXHostPixelPath path, int threads)
    {
        EXPECT_TRUE(GXHostSetPixelPath(path));
        GXHostSetThreads(threads);
        m_aImages.clear();
        GXScene::SetUp();
        GetParam().m_Draw(*this);
        return TakeFrame();
    }

protected:
    void TearDown() override
    {
        GXHostSetPixelPath(GXHostBestPixelPath());
        GXHostSetThreads(0);
    }

    std::vector<std::vector<std::uint8_t>> m_aImages;
};

TEST_P(GXPaths, EveryPathAndThreadCountDrawsTheReferenceFrame)
{
    const Frame reference = DrawnBy(GX_HOST_REFERENCE, 1);
    EXPECT_GT(reference.m_Counters.m_nPixels, 0u);
    for (const GXHostPixelPath path : {GX_HOST_SSE2, GX_HOST_AVX2, GX_HOST_AVX512})
    {
        if (!GXHostSetPixelPath(path))
            continue;
        for (const int threads : {1, 2, 8})
            EXPECT_EQ(Difference(DrawnBy(path, threads), reference), "") << "path " << int(path) << ", " << threads << " threads";
    }
}

// Triangles of every shade and alpha, overlapping at several depths, some reaching far past the
// screen, slivers and ones smaller than a pixel.
void Shaded(GXPaths& s)
{
    GXSetZMode(true, GX_LEQUAL, true);
    s.Draw(GX_TRIANGLES, {{-300, -200, 0.9f, 0xFF0000FF}, {900, 50, 0.1f, 0x00FF0080}, {200, 700, 0.5f, 0x0000FF00}});
    s.Draw(GX_TRIANGLESTRIP, {{10, 10, 0.3f, 0x10203040}, {10, 400, 0.6f, 0xFFFFFFFF}, {630, 15, 0.2f, 0x80808080},
                              {600, 470, 0.7f, 0x00000000}, {320, 479.9f, 0.4f, 0xF0E0D0C0}});
    s.Draw(GX_TRIANGLEFAN, {{320, 240, 0.05f, 0xFFFF00FF}, {300, 100, 0.5f, 0xFF00FFFF}, {340, 100.3f, 0.5f, 0x00FFFFFF},
                            {341, 100.4f, 0.5f, 0x123456FF}, {500, 480, 0.9f, 0x654321FF}});
    for (int i = 0; i < 40; ++i)
    {
        const float x = 20.0f + float(i) * 15.3f, y = 300.0f + float(i % 7) * 9.7f;
        s.Draw(GX_TRIANGLES, {{x, y, 0.01f * float(i), 0xFF8040FF}, {x + 0.7f, y + 0.2f, 0.5f, 0x4080FFFF}, {x + 0.3f, y + 0.9f, 1.0f, 0x00FF00FF},
                              {x, y + 20, 0.0f, 0xFFFFFFFF}, {x + 300, y + 20.5f, 0.3f, 0x000000FF}, {x, y + 21, 0.8f, 0x808080FF}});
    }
}

// A lit, textured grid through a perspective projection, tilted away from the eye.
void PerspectiveLitTextured(GXPaths& s)
{
    Mtx44 p = {};
    p[0][0] = 1, p[1][1] = 1.3f, p[2][2] = -0.01f, p[2][3] = -1.01f, p[3][2] = -1;
    GXSetProjection(p, GX_PERSPECTIVE);
    s.SetDescriptor(true, true, true);
    s.Texture(GX_TF_CMPR, 64, 64, GX_REPEAT, GX_LINEAR);
    GXLightObj light{};
    GXInitLightColor(&light, {220, 200, 180, 255});
    GXInitLightPos(&light, 0.5f, 2.0f, 1.0f);
    GXLoadLightObjImm(&light, GX_LIGHT0);
    GXSetChanAmbColor(GX_COLOR0, {40, 50, 60, 255});
    GXSetChanCtrl(GX_COLOR0, true, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
    GXSetZMode(true, GX_LEQUAL, true);
    for (int row = 0; row < 12; ++row)
        for (int column = 0; column < 12; ++column)
        {
            const auto vertex = [&](int i, int j) {
                TestVertex v{-3.0f + 0.5f * float(i), -1.0f, -1.5f - 0.6f * float(j), 0xFFFFFFFF, float(i) * 0.7f, float(j) * 0.9f};
                v.m_afNrm[0] = 0.1f * float(i - 6), v.m_afNrm[1] = 1.0f, v.m_afNrm[2] = 0.05f * float(j);
                return v;
            };
            s.Draw(GX_TRIANGLES, {vertex(column, row), vertex(column + 1, row), vertex(column + 1, row + 1), vertex(column, row),
                                  vertex(column + 1, row + 1), vertex(column, row + 1)});
        }
}

// Every source and destination factor, blended over a textured gradient with alpha across it.
void EveryBlendFactorPair(GXPaths& s)
{
    s.Texture(GX_TF_RGBA8, 16, 16, GX_REPEAT, GX_LINEAR);
    s.TexturedRect(0, 0, 640, 480, 0, 0, 5, 4, 0xFF8040FF, 0x4080FF80);
    for (int source = GX_BL_ZERO; source <= GX_BL_INVDSTALPHA; ++source)
        for (int destination = GX_BL_ZERO; destination <= GX_BL_INVDSTALPHA; ++destination)
        {
            GXSetBlendMode(GX_BM_BLEND, GXBlendFactor(source), GXBlendFactor(destination), GX_LO_COPY);
            const float x = float(destination * 80), y = float(source * 60);
            s.TexturedRect(x + 3, y + 3, x + 77, y + 57, 0.3f, 0.2f, 1.7f, 1.1f, 0xC0608020u + std::uint32_t(source * 16), 0x2090F0E0);
        }
}

// Both alpha comparisons with every function and operation, depth compared before or after.
void EveryAlphaCompare(GXPaths& s)
{
    s.Texture(GX_TF_RGBA8, 32, 8, GX_CLAMP, GX_LINEAR);
    GXSetZMode(true, GX_LESS, true);
    for (int function = GX_NEVER; function <= GX_ALWAYS; ++function)
        for (int op = GX_AOP_AND; op <= GX_AOP_XNOR; ++op)
        {
            GXSetZCompLoc(op % 2 == 0);
            GXSetAlphaCompare(GXCompare(function), 96, GXAlphaOp(op), GXCompare((function + op) % 8), 200);
            const float x = float(function * 80), y = float(op * 120);
            s.TexturedRect(x, y, x + 78, y + 110, 0, 0, 1, 1, 0xFFFFFFFF, 0xFFFFFF80, 0.1f * float(op));
        }
}

// Every depth function with the compare on and off, updating or not, before or after texturing.
void EveryDepthMode(GXPaths& s)
{
    s.Texture(GX_TF_RGB565, 8, 8, GX_REPEAT, GX_NEAR);
    GXSetZMode(true, GX_ALWAYS, true);
    s.TexturedRect(0, 0, 640, 480, 0, 0, 1, 1, 0x808080FF, 0x808080FF, 0.5f);
    for (int mode = 0; mode < 64; ++mode)
    {
        GXSetZMode(mode & 1, GXCompare(mode >> 3), mode & 2);
        GXSetZCompLoc(mode & 4);
        const float x = float(mode % 8 * 80), y = float(mode / 8 * 60);
        // Depth across the cell from in front of the first rectangle to behind it.
        s.Draw(GX_TRIANGLES, {{x, y, 0.2f, 0xFF0000FF, 0, 0}, {x + 80, y, 0.5f, 0x00FF00FF, 1, 0}, {x + 80, y + 60, 0.8f, 0x0000FFFF, 1, 1},
                              {x, y, 0.2f, 0xFF0000FF, 0, 0}, {x + 80, y + 60, 0.8f, 0x0000FFFF, 1, 1}, {x, y + 60, 0.5f, 0xFFFFFFFF, 0, 1}});
    }
}

// Every format, wrap mode and filter, at power-of-two sizes and others, coordinates well past 0..1.
void TextureFormatsAndWraps(GXPaths& s)
{
    int cell = 0;
    for (const GXTexFmt format : {GX_TF_CMPR, GX_TF_RGBA8, GX_TF_RGB565})
        for (const GXTexWrapMode wrap : {GX_CLAMP, GX_REPEAT, GX_MIRROR})
            for (const GXTexFilter filter : {GX_NEAR, GX_LINEAR})
                for (const int size : {16, 13})
                {
                    s.Texture(format, size, size == 16 ? 8 : 7, wrap, filter);
                    const float x = float(cell % 9 * 71), y = float(cell / 9 * 60);
                    s.TexturedRect(x, y, x + 70, y + 59, -1.3f, -0.8f, 2.7f, 2.2f, 0xFFFFFFFF, 0xF0A0C0FF);
                    ++cell;
                }
}

// Texture coordinates through matrices: a projected one (q per pixel) and ones from positions.
void GeneratedCoordinates(GXPaths& s)
{
    s.SetDescriptor(true, true, true);
    s.Texture(GX_TF_CMPR, 32, 32, GX_MIRROR, GX_LINEAR);
    const Mtx projected = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0.002f, 0.001f, 1, 0}};
    GXLoadTexMtxImm(projected, GX_TEXMTX0, GX_TG_MTX3x4);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_TEX0, GX_TEXMTX0, false, GX_PTIDENTITY);
    s.TexturedRect(0, 0, 640, 240, -2, -1, 3, 2);
    const Mtx fromPosition = {{0.01f, 0.002f, 0, 0.1f}, {0.001f, 0.013f, 0, 0}, {0, 0, 1, 0}};
    GXLoadTexMtxImm(fromPosition, GX_TEXMTX1, GX_TG_MTX2x4);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX1, false, GX_PTIDENTITY);
    s.TexturedRect(0, 240, 640, 480, 0, 0, 1, 1, 0xFFFFFFFF, 0x80FF80FF);
}

// A copy read back as a texture, then the source redrawn and copied again into the same image.
void RenderTargetCopies(GXPaths& s)
{
    std::uint8_t* target = s.Keep(std::vector<std::uint8_t>(64 * 48 * 2));
    GXSetTexCopySrc(0, 0, 64, 48);
    GXSetTexCopyDst(64, 48, GX_TF_RGB565, false);
    s.Draw(GX_TRIANGLES, {{0, 0, 0.5f, 0xFF0000FF}, {64, 0, 0.5f, 0x00FF00FF}, {0, 48, 0.5f, 0x0000FFFF}});
    GXCopyTex(target, true);
    GXTexObj object;
    GXInitTexObj(&object, target, 64, 48, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, false);
    s.UseTexture(object);
    s.TexturedRect(100, 100, 300, 250, 0, 0, 1, 1);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    s.TexturedRect(0, 0, 64, 48, 0, 0, 1, 1, 0xFFFF00FF, 0x00FFFFFF);
    GXCopyTex(target, true);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    GXInitTexObjLOD(&object, GX_LINEAR, GX_LINEAR, 0, 0, 0, false, false, GX_ANISO_1);
    GXLoadTexObj(&object, GX_TEXMAP0);
    s.TexturedRect(320, 100, 620, 400, -0.5f, -0.5f, 1.5f, 1.5f);
}

// Lines in every direction and points, textured and blended.
void LinesAndPoints(GXPaths& s)
{
    s.Texture(GX_TF_RGBA8, 8, 8, GX_REPEAT, GX_LINEAR);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
    std::vector<TestVertex> lines, points;
    for (int i = 0; i < 24; ++i)
    {
        const float angle = float(i) * 0.2618f;
        lines.push_back({320.3f, 240.6f, 0.5f, 0xFFFFFFFF, 0, 0});
        lines.push_back({320 + 330 * std::cos(angle), 240 + 260 * std::sin(angle), 0.5f, 0x00FF00C0, 2, 1});
        points.push_back({10.5f + float(i) * 26.1f, 470.2f - float(i) * 3.3f, 0.5f, 0xFF00FFFF, float(i) * 0.1f, 0.5f});
    }
    s.Draw(GX_LINES, lines);
    s.Draw(GX_POINTS, points);
}

// The shaded scene through a scissor and a viewport that does not fill the screen, back faces culled.
void ScissorAndViewport(GXPaths& s)
{
    GXSetScissor(37, 51, 411, 333);
    GXSetViewport(-20, 10, 700, 400, 0.2f, 0.9f);
    GXSetCullMode(GX_CULL_BACK);
    Shaded(s);
}

// An image changed between batches of one frame: after GXInvalidateTexAll and a load, and after a
// load alone.
void TextureChangedWithinAFrame(GXPaths& s)
{
    std::uint8_t* image = s.Keep(Pattern(8, 8));
    GXTexObj object;
    GXInitTexObj(&object, image, 8, 8, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, false);
    s.UseTexture(object);
    for (int step = 0; step < 3; ++step)
    {
        s.TexturedRect(float(step) * 210, 0, float(step) * 210 + 200, 200, 0, 0, 1, 1);
        for (int i = 0; i < 8 * 8 * 4; ++i)
            image[i] = std::uint8_t(image[i] * 3 + 17);
        if (step == 0)
            GXInvalidateTexAll();
        GXLoadTexObj(&object, GX_TEXMAP0);
    }
}

// Layers over the whole screen, each a batch of its own, large enough to go to the workers while
// the next is sent, blended over each other with the texture and filter changed between them:
// every pixel shows their order.
void BlendedLayers(GXPaths& s)
{
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
    for (int layer = 0; layer < 12; ++layer)
    {
        s.Texture(layer % 2 ? GX_TF_RGBA8 : GX_TF_CMPR, 16 + layer, 16, GX_REPEAT, layer % 3 ? GX_LINEAR : GX_NEAR);
        const float shift = float(layer) * 0.37f;
        s.TexturedRect(0, 0, 640, 480, shift, -shift, shift + 3, 2 - shift, 0xFF804080u ^ std::uint32_t(layer) * 0x10203000u, 0x40C0FFA0);
    }
}

// One image drawn in one frame by one mode after another, the bilinear filter under repeat neither
// first nor last, each layer a batch over the whole screen that goes to the workers while the next
// is sent: its quads are built while the layers before are drawn without them.
void OneImageByEachMode(GXPaths& s)
{
    const std::uint8_t* image = s.Keep(Image(GX_TF_RGBA8, 24, 16));
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
    const struct
    {
        GXTexWrapMode m_WrapS, m_WrapT;
        GXTexFilter m_Filter;
    } modes[] = {{GX_CLAMP, GX_CLAMP, GX_LINEAR},  {GX_REPEAT, GX_REPEAT, GX_NEAR},  {GX_REPEAT, GX_MIRROR, GX_LINEAR},
                 {GX_REPEAT, GX_REPEAT, GX_LINEAR}, {GX_MIRROR, GX_MIRROR, GX_LINEAR}, {GX_REPEAT, GX_REPEAT, GX_LINEAR}};
    for (std::uint32_t layer = 0; layer < std::size(modes); ++layer)
    {
        s.Texture(image, GX_TF_RGBA8, 24, 16, modes[layer].m_WrapS, modes[layer].m_WrapT, modes[layer].m_Filter);
        const float shift = float(layer) * 0.29f;
        s.TexturedRect(0, 0, 640, 480, -shift, shift, 2.5f - shift, 1.7f + shift, 0xFF804080u ^ layer * 0x20104000u, 0x40C0FFA0);
    }
}

// Hundreds of triangles from a fixed seed, most small, some long and thin, some reaching past the
// screen, at positions between pixels, blended so that a pixel covered twice or missed shows; a
// fan whose triangles share edges; then triangles through a perspective projection.
void RandomTriangles(GXPaths& s)
{
    std::mt19937 random(71);
    const auto uniform = [&](float low, float high) { return low + (high - low) * float(random() >> 8) / float(1 << 24); };
    const auto color = [&] { return std::uint32_t(random()) | 0x20; };
    s.Texture(GX_TF_RGBA8, 16, 16, GX_REPEAT, GX_LINEAR);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_COPY);
    GXSetZMode(true, GX_LEQUAL, true);
    std::vector<TestVertex> triangles;
    for (int i = 0; i < 600; ++i)
    {
        const float size = i % 10 == 0 ? 400.0f : i % 3 == 0 ? 40.0f : 5.0f;
        const float x = uniform(-50, 690), y = uniform(-50, 530);
        const bool thin = i % 7 == 0;
        for (int k = 0; k < 3; ++k)
        {
            const float dx = uniform(-size, size);
            triangles.push_back({x + dx, y + (thin ? dx * 0.01f + uniform(0, 0.5f) : uniform(-size, size)), uniform(0, 1), color(),
                                 uniform(-3, 3), uniform(-3, 3)});
        }
    }
    s.Draw(GX_TRIANGLES, triangles);
    std::vector<TestVertex> fan = {{320.3f, 240.7f, 0.5f, color(), 0.5f, 0.5f}};
    for (int i = 0; i <= 48; ++i)
    {
        const float angle = float(i % 48) * 0.1309f, radius = uniform(20, 300);
        fan.push_back({320.3f + radius * std::cos(angle), 240.7f + radius * std::sin(angle), uniform(0, 1), color(), uniform(-1, 2), uniform(-1, 2)});
    }
    fan.back() = fan[1];
    s.Draw(GX_TRIANGLEFAN, fan);
    Mtx44 p = {};
    p[0][0] = 1, p[1][1] = 1.3f, p[2][2] = -0.01f, p[2][3] = -1.01f, p[3][2] = -1;
    GXSetProjection(p, GX_PERSPECTIVE);
    triangles.clear();
    for (int i = 0; i < 200; ++i)
    {
        const float x = uniform(-4, 4), y = uniform(-3, 3), z = uniform(-8, -1.5f), size = i % 5 == 0 ? 3.0f : 0.4f;
        for (int k = 0; k < 3; ++k)
            triangles.push_back({x + uniform(-size, size), y + uniform(-size, size), z + uniform(-size, size), color(), uniform(-3, 3),
                                 uniform(-3, 3)});
    }
    s.Draw(GX_TRIANGLES, triangles);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, GXPaths,
    testing::Values(PathScene{"Shaded", Shaded}, PathScene{"PerspectiveLitTextured", PerspectiveLitTextured},
                    PathScene{"EveryBlendFactorPair", EveryBlendFactorPair}, PathScene{"EveryAlphaCompare", EveryAlphaCompare},
                    PathScene{"EveryDepthMode", EveryDepthMode}, PathScene{"TextureFormatsAndWraps", TextureFormatsAndWraps},
                    PathScene{"GeneratedCoordinates", GeneratedCoordinates}, PathScene{"RenderTargetCopies", RenderTargetCopies},
                    PathScene{"LinesAndPoints", LinesAndPoints}, PathScene{"ScissorAndViewport", ScissorAndViewport},
                    PathScene{"TextureChangedWithinAFrame", TextureChangedWithinAFrame},
                    PathScene{"BlendedLayers", BlendedLayers}, PathScene{"OneImageByEachMode", OneImageByEachMode},
                    PathScene{"RandomTriangles", RandomTriangles}),
    [](const testing::TestParamInfo<PathScene>& info) { return std::string(info.param.m_szName); });

constexpr std::uint32_t kRed = 0xFF0000FF;

class GXTextureChange;

// A texture of 4 x 4 texels of one colour, changed after its first use.
struct TextureChange
{
    const char* m_szName;
    // Makes the image a red texture and loads it.
    void (*m_MakeRed)(GXTextureChange& scene, std::vector<std::uint8_t>& image);
    // Turns it green as the case says.
    void (*m_MakeGreen)(GXTextureChange& scene, std::vector<std::uint8_t>& image);
};

void PrintTo(const TextureChange& change, std::ostream* out)
{
    *out << change.m_szName;
}

class GXTextureChange : public GXScene, public testing::WithParamInterface<TextureChange>
{
public:
    using GXScene::Rect;
    using GXScene::UseTexture;

protected:
    void TearDown() override { GXHostSetThreads(0); }
};

void FillRGBA8(std::vector<std::uint8_t>& image, std::uint32_t color)
{
    image.resize(4 * 4 * 4);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = std::uint8_t(color >> (24 - 8 * (i % 4)));
}

GXTexObj Object(std::vector<std::uint8_t>& image, GXTexFmt format)
{
    GXTexObj object;
    GXInitTexObj(&object, image.data(), 4, 4, format, GX_CLAMP, GX_CLAMP, false);
    return object;
}

// Draws the frame's top-left 4 x 4 pixels in the colour and copies them into the image.
void CopyColor(GXTextureChange& scene, std::vector<std::uint8_t>& image, std::uint32_t color)
{
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    scene.Rect(0, 0, 4, 4, color);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    image.resize(4 * 4 * 2);
    GXSetTexCopySrc(0, 0, 4, 4);
    GXSetTexCopyDst(4, 4, GX_TF_RGB565, false);
    GXCopyTex(image.data(), true);
}

// Both rectangles are drawn in one frame, by the band workers when it is read.
TEST_P(GXTextureChange, IsSampledAnew)
{
    GXHostSetThreads(8);
    std::vector<std::uint8_t> image;
    GetParam().m_MakeRed(*this, image);
    Rect(100, 100, 140, 140, 0xFFFFFFFF);
    GetParam().m_MakeGreen(*this, image);
    Rect(200, 100, 240, 140, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(120, 120), (RGB{255, 0, 0}));
    EXPECT_EQ(Pixel(220, 120), (RGB{0, 255, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, GXTextureChange,
    testing::Values(
        TextureChange{"DynamicImageUpdated",
                      [](GXTextureChange& scene, std::vector<std::uint8_t>& image) { FillRGBA8(image, kRed), scene.UseTexture(Object(image, GX_TF_RGBA8)); },
                      [](GXTextureChange&, std::vector<std::uint8_t>& image) {
                          FillRGBA8(image, kGreen);
                          GXInvalidateTexAll();
                          const GXTexObj object = Object(image, GX_TF_RGBA8);
                          GXLoadTexObj(&object, GX_TEXMAP0);
                      }},
        TextureChange{"ObjectLoadedAgain",
                      [](GXTextureChange& scene, std::vector<std::uint8_t>& image) { FillRGBA8(image, kRed), scene.UseTexture(Object(image, GX_TF_RGBA8)); },
                      [](GXTextureChange&, std::vector<std::uint8_t>& image) {
                          FillRGBA8(image, kGreen);
                          const GXTexObj object = Object(image, GX_TF_RGBA8);
                          GXLoadTexObj(&object, GX_TEXMAP0);
                      }},
        TextureChange{"RenderTargetRedrawn",
                      [](GXTextureChange& scene, std::vector<std::uint8_t>& image) {
                          CopyColor(scene, image, kRed);
                          scene.UseTexture(Object(image, GX_TF_RGB565));
                      },
                      [](GXTextureChange& scene, std::vector<std::uint8_t>& image) { CopyColor(scene, image, kGreen); }}),
    [](const testing::TestParamInfo<TextureChange>& info) { return std::string(info.param.m_szName); });

TEST(GXThreads, TheDefaultCountComesFromVekGXThreadsElseTheUsableProcessors)
{
    setenv("VEK_GX_THREADS", "3", 1);
    GXHostSetThreads(0);
    EXPECT_EQ(GXHostGetThreads(), 3);
    setenv("VEK_GX_THREADS", "many", 1);
    GXHostSetThreads(0);
    EXPECT_GE(GXHostGetThreads(), 1);
    EXPECT_LE(GXHostGetThreads(), std::clamp(int(std::thread::hardware_concurrency()), 1, 64));
    unsetenv("VEK_GX_THREADS");
    GXHostSetThreads(0);
}

// Run as "taskset -c 3" would run it, on one or two of the machine's processors, the default is
// one thread a processor the process may use, not one a processor of the machine.
TEST(GXThreads, TheDefaultCountIsTheProcessorsTheProcessMayRunOn)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all))
            allowed.push_back(cpu);
    for (const std::size_t n : {std::size_t(1), std::size_t(2)})
    {
        if (allowed.size() < n)
            continue;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t i = 0; i < n; ++i)
            CPU_SET(allowed[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        GXHostSetThreads(0);
        // A CPU quota may grant less than two, never less than one.
        EXPECT_LE(GXHostGetThreads(), int(n)) << n << " processors";
        EXPECT_GE(GXHostGetThreads(), 1) << n << " processors";
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    GXHostSetThreads(0);
}
}
