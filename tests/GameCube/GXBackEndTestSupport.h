#pragma once
// The GX back end over a reset graphics processor, for the platform's renderer tests: the back
// end installed, the renderer's cache set for a 640 x 480 view and put back afterwards, passes
// written directly, and the frame compared with stored images.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>

#include "Common/render/RendererSupport.h"
#include "Console/GX/GXHost.h"
#include "Console/PNGImage.h"
#include "GameCube/GCRasterBackEnd.h"
#include "tests/support/TestPaths.h"

using RS = RendererSupport;
using RGB = std::array<std::uint8_t, 3>;

// One 3-D vertex as the passes hold it.
struct PassVertex
{
    float x, y, z;
    float nx = 0, ny = 0, nz = 1;
    std::uint32_t rgba = 0xFFFFFFFF;
    float u = 0, v = 0;
};
static_assert(sizeof(PassVertex) == RS::kModelVertSize);

inline Matrix4 Identity4()
{
    Matrix4 m;
    m.Identity();
    return m;
}

// The renderer's orthographic projection of a view size wide (depth 0 at near, 1 at far).
inline Matrix4 OrthoProjection(float size, float aspect, float nearDist, float farDist)
{
    Matrix4 m{};
    m.m11 = 1.0f / size;
    m.m22 = aspect / size;
    m.m33 = 1.0f / (farDist - nearDist);
    m.m34 = -nearDist / (farDist - nearDist);
    m.m44 = 1.0f;
    return m;
}

// The renderer's perspective projection of a horizontal field of view (radians).
inline Matrix4 PerspectiveProjection(float nearDist, float farDist, float aspect, float fovX)
{
    const float a = fovX / 2, b = std::atan2(nearDist * std::tan(a) / aspect, nearDist);
    Matrix4 m{};
    m.m11 = std::cos(a) / std::sin(a);
    m.m22 = std::cos(b) / std::sin(b);
    m.m33 = farDist / (farDist - nearDist);
    m.m34 = -nearDist * farDist / (farDist - nearDist);
    m.m43 = 1.0f;
    return m;
}

class GXBackEndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_pPrevious = RasterBackEnd::Installed();
        RasterBackEnd::Install(&m_BackEnd);
        RS::viewX = RS::viewY = 0;
        RS::viewWidth = 640;
        RS::viewHeight = 480;
        for (Matrix4& m : RS::matrices)
            m.Identity();
        RS::blendOn = false, RS::currSrcBlend = RS::BlendMode_One, RS::currDestBlend = RS::BlendMode_Zero;
        RS::currTestFunc = RS::TestFunc_Always, RS::currTestValue = 0.0f;
        RS::ztest = RS::TestFunc_LessEqual, RS::zwrite = true, RS::cullMode = RS::CullMode_None;
        RS::bLighting = false, RS::bMaterialColor = false, RS::suppFlags = 0;
        RS::currTexGenMode = RS::TexGenMode_None, RS::currTexTransformMode = 0;
        RS::currTextureAddressMode = RS::TextureAddressMode_Wrap;
        RS::backColor = Vector3(0, 0, 0);
        Restart();
    }

    // A reset processor with the whole cached state sent again.
    void Restart()
    {
        GXHostReset();
        m_BackEnd.RastCreate();
        m_BackEnd.RastSetTexGen();
        m_BackEnd.RastInitSend();
    }

    void TearDown() override
    {
        RS::sm_hCurrTexture = ResourceHandle();
        m_Saved.Restore();
        RasterBackEnd::Install(m_pPrevious);
    }

    // The camera at the origin looking along +z, an orthographic view of 640 x 480 pixels, one
    // world unit a pixel, depth from 1 to 1001.
    void PixelView()
    {
        RS::matrices[RS::MatrixID_OrthoProjection] = OrthoProjection(320.0f, 640.0f / 480.0f, 1.0f, 1001.0f);
        m_BackEnd.RastSetMatrix(RS::MatrixID_OrthoProjection);
        m_BackEnd.RastSetMatrix(RS::MatrixID_Model0);
    }

    // Sends vertices as one pass of the type.
    void Send(RS::PrimitiveType type, const std::vector<PassVertex>& vertices, const std::vector<u16>& indices = {})
    {
        RS::RenderPass pass;
        std::memcpy(pass.m_paVerts, vertices.data(), vertices.size() * sizeof(PassVertex));
        if (!indices.empty())
            std::memcpy(pass.m_paIndices, indices.data(), indices.size() * sizeof(u16));
        pass.m_nPrimType = type;
        pass.m_nVertSendCount = int(vertices.size());
        pass.m_nIndexSendCount = int(indices.size());
        m_BackEnd.RastSendBuffer(pass);
    }

    // A rectangle of two triangles facing the camera at view depth z (world y up), colour and
    // texture coordinates 0..1 across it, the normal towards the camera.
    void Rect(float x0, float y0, float x1, float y1, float z, std::uint32_t rgba = 0xFFFFFFFF)
    {
        const PassVertex a{x0, y1, z, 0, 0, -1, rgba, 0, 0}, b{x1, y1, z, 0, 0, -1, rgba, 1, 0},
            c{x1, y0, z, 0, 0, -1, rgba, 1, 1}, d{x0, y0, z, 0, 0, -1, rgba, 0, 1};
        Send(RS::Tri, {a, b, c, a, c, d});
    }

    static RGB Pixel(int x, int y)
    {
        const std::uint8_t* p = GXHostColorBuffer() + (std::size_t(y) * 640 + std::size_t(x)) * 3;
        return {p[0], p[1], p[2]};
    }

    // Pixels of the frame whose colour is not black.
    static int CountLit()
    {
        int count = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                count += Pixel(x, y) != RGB{0, 0, 0};
        return count;
    }

    // The cache entries these tests change, put back when the test ends.
    struct SavedState
    {
        int viewX = RS::viewX, viewY = RS::viewY, viewWidth = RS::viewWidth, viewHeight = RS::viewHeight;
        bool blendOn = RS::blendOn, zwrite = RS::zwrite, bLighting = RS::bLighting, bMaterialColor = RS::bMaterialColor;
        RS::BlendMode src = RS::currSrcBlend, dest = RS::currDestBlend;
        RS::TestFunc testFunc = RS::currTestFunc, ztest = RS::ztest;
        float testValue = RS::currTestValue;
        RS::CullMode cullMode = RS::cullMode;
        RS::TextureAddressMode addressMode = RS::currTextureAddressMode;
        RS::TexGenMode texGen = RS::currTexGenMode;
        u32 texTransform = RS::currTexTransformMode, suppFlags = RS::suppFlags;
        Vector3 ambient = RS::ambient, backColor = RS::backColor;
        Vector4 diffuse = RS::lightMaterialDiff;
        std::array<Matrix4, RS::MatrixID_Count> matrices = ToArray();

        static std::array<Matrix4, RS::MatrixID_Count> ToArray()
        {
            std::array<Matrix4, RS::MatrixID_Count> out;
            std::memcpy(out.data(), RS::matrices, sizeof RS::matrices);
            return out;
        }
        void Restore() const
        {
            RS::viewX = viewX, RS::viewY = viewY, RS::viewWidth = viewWidth, RS::viewHeight = viewHeight;
            RS::blendOn = blendOn, RS::zwrite = zwrite, RS::bLighting = bLighting, RS::bMaterialColor = bMaterialColor;
            RS::currSrcBlend = src, RS::currDestBlend = dest, RS::currTestFunc = testFunc, RS::ztest = ztest;
            RS::currTestValue = testValue, RS::cullMode = cullMode, RS::currTextureAddressMode = addressMode;
            RS::currTexGenMode = texGen, RS::currTexTransformMode = texTransform, RS::suppFlags = suppFlags;
            RS::ambient = ambient, RS::backColor = backColor, RS::lightMaterialDiff = diffuse;
            std::memcpy(RS::matrices, matrices.data(), sizeof RS::matrices);
        }
    };

    SavedState m_Saved;
    GCRasterBackEnd m_BackEnd;
    RasterBackEnd* m_pPrevious = nullptr;
};

// The RGB bytes of a 640 x 480 PNG image; false when it cannot be read or has another size.
inline bool ReadFrameImage(const std::filesystem::path& path, std::vector<std::uint8_t>& rgb)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    if (image.width != 640u || image.height != 480u)
    {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    rgb.resize(640 * 480 * 3);
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

// Where the stored image name lies (tests/data/GameCube/<name>.png).
inline std::filesystem::path StoredImagePath(const std::string& name)
{
    return TestDataFolder() / "GameCube" / (name + ".png");
}

// The RGB bytes of the stored image name; false when it cannot be read.
inline bool ReadStoredImage(const std::string& name, std::vector<std::uint8_t>& rgb)
{
    return ReadFrameImage(StoredImagePath(name), rgb);
}

// The 640 x 480 RGB image compared with the stored image name, pixel for pixel. With
// VEK_UPDATE_IMAGES set the image is stored instead.
inline void ExpectImageMatches(const std::string& name, const std::uint8_t* rgb)
{
    const std::filesystem::path path = StoredImagePath(name);
    if (std::getenv("VEK_UPDATE_IMAGES"))
    {
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(PNGWriteRGB(path.c_str(), rgb, 640, 480));
        return;
    }
    std::vector<std::uint8_t> stored;
    ASSERT_TRUE(ReadFrameImage(path, stored)) << path;
    int differing = 0;
    for (std::size_t i = 0; i < stored.size(); i += 3)
        differing += std::memcmp(&stored[i], rgb + i, 3) != 0;
    EXPECT_EQ(differing, 0) << "pixels differ from " << path;
}

// The frame compared with the stored image name, as ExpectImageMatches does.
inline void ExpectFrameMatches(const std::string& name)
{
    ExpectImageMatches(name, GXHostColorBuffer());
}
