#pragma once
// Tiny scenes for the software graphics processor's tests: a reset processor in screen mode
// (an orthographic projection where vertex x, y are window pixels and z is depth), vertices
// written in descriptor order, and pixel and depth readers.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "Console/GX/GX.h"
#include "Console/GX/GXHost.h"

struct TestVertex
{
    float m_fX, m_fY, m_fZ;
    std::uint32_t m_dwColor = 0xFFFFFFFF;
    float m_fS = 0, m_fT = 0;
    float m_afNrm[3] = {0, 0, 1};
};

using RGB = std::array<std::uint8_t, 3>;

// Opaque red and green, as red, green, blue and alpha bytes.
constexpr std::uint32_t kRed = 0xFF0000FF;
constexpr std::uint32_t kGreen = 0x00FF00FF;

class GXScene : public testing::Test
{
protected:
    void SetUp() override
    {
        GXHostReset();
        SetDescriptor(false, true, false);
        Mtx44 ortho;
        MTXOrtho(ortho, 0, 480, 0, 640, 0, -1);
        GXSetProjection(ortho, GX_ORTHOGRAPHIC);
        GXSetViewport(0, 0, 640, 480, 0, 1);
        GXSetScissor(0, 0, 640, 480);
        GXSetChanCtrl(GX_COLOR0, false, GX_SRC_VTX, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
        GXSetZMode(false, GX_ALWAYS, false);
    }

    // Which attributes follow the position; the formats are the supported ones.
    void SetDescriptor(bool normal, bool color, bool texture)
    {
        m_bNormal = normal, m_bColor = color, m_bTexture = texture;
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        if (normal)
            GXSetVtxDesc(GX_VA_NRM, GX_DIRECT), GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
        if (color)
            GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT), GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        if (texture)
            GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT), GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    }

    // Draws with texture coordinate 0 through the identity into one modulating stage of the
    // texture (nearest texels, the object's wrap modes).
    void UseTexture(GXTexObj object)
    {
        SetDescriptor(m_bNormal, true, true);
        GXInitTexObjLOD(&object, GX_NEAR, GX_NEAR, 0, 0, 0, false, false, GX_ANISO_1);
        GXLoadTexObj(&object, GX_TEXMAP0);
        GXSetNumTexGens(1);
        GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, false, GX_PTIDENTITY);
        GXSetNumTevStages(1);
        GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    }

    void Draw(GXPrimitive primitive, const std::vector<TestVertex>& vertices)
    {
        GXBegin(primitive, GX_VTXFMT0, std::uint16_t(vertices.size()));
        for (const TestVertex& v : vertices)
        {
            GXWritePosition(v.m_fX, v.m_fY, v.m_fZ);
            if (m_bNormal)
                GXWriteNormal(v.m_afNrm[0], v.m_afNrm[1], v.m_afNrm[2]);
            if (m_bColor)
                GXWriteColor(v.m_dwColor);
            if (m_bTexture)
                GXWriteTexCoord(v.m_fS, v.m_fT);
        }
        GXEnd();
    }

    // A rectangle of two triangles, corners x0, y0 to x1, y1, one colour, at depth z; texture
    // coordinates run 0..1 across it.
    void Rect(float x0, float y0, float x1, float y1, std::uint32_t color, float z = 0.5f)
    {
        Draw(GX_TRIANGLES, {{x0, y0, z, color, 0, 0}, {x1, y0, z, color, 1, 0}, {x1, y1, z, color, 1, 1},
                            {x0, y0, z, color, 0, 0}, {x1, y1, z, color, 1, 1}, {x0, y1, z, color, 0, 1}});
    }

    // Adds every drawn colour to the frame buffer, so a pixel hit twice shows it.
    static void AddBlend()
    {
        GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
    }

    static RGB Pixel(int x, int y)
    {
        const std::uint8_t* p = GXHostColorBuffer() + (std::size_t(y) * 640 + std::size_t(x)) * 3;
        return {p[0], p[1], p[2]};
    }

    static std::uint32_t Depth(int x, int y)
    {
        return GXHostDepthBuffer()[std::size_t(y) * 640 + std::size_t(x)];
    }

    // The pixels of the rectangle whose colour is not black.
    static int CountLit(int x0, int y0, int x1, int y1)
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += Pixel(x, y) != RGB{0, 0, 0};
        return count;
    }

    bool m_bNormal = false, m_bColor = true, m_bTexture = false;
};
