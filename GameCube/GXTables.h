#pragma once
// The renderer's enumerations in the graphics processor's terms: comparisons, light numbers,
// primitives, cull modes, blend factors, wrap modes, matrix slots and texture-coordinate sources,
// each indexed by the renderer's value.

#include <cstdint>

#include "Console/GX/GX.h"

namespace GXTables
{
// TestFunc: Never, Always, Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual.
inline constexpr GXCompare testMap[8] = {GX_NEVER,   GX_ALWAYS, GX_LESS,  GX_LEQUAL,
                                         GX_GREATER, GX_GEQUAL, GX_EQUAL, GX_NEQUAL};

// Light number 0..7.
inline constexpr GXLightID s_aLightID[8] = {GX_LIGHT0, GX_LIGHT1, GX_LIGHT2, GX_LIGHT3,
                                            GX_LIGHT4, GX_LIGHT5, GX_LIGHT6, GX_LIGHT7};

// PrimitiveType: None, Tri, Strip, Fan, LineList, PointList, IndexedPrims, IndexedTri, IndexedLine
// (0: nothing is drawn).
inline constexpr std::uint8_t s_aPrimType[9] = {0, GX_TRIANGLES, GX_TRIANGLESTRIP, GX_TRIANGLEFAN, GX_LINES,
                                                GX_POINTS, 0, GX_TRIANGLES, GX_LINES};

// CullMode: None, CW, CCW.
inline constexpr GXCullMode s_aMode[3] = {GX_CULL_NONE, GX_CULL_FRONT, GX_CULL_BACK};

// BlendMode as the source factor: Zero, One, DestColor, SrcColor, OneMinusDestColor,
// OneMinusSrcColor, DestAlpha, SrcAlpha, OneMinusDestAlpha, OneMinusSrcAlpha, SrcAlphaSaturate.
// The colour factors 2 and 3 read the destination's colour on this side, so the destination
// colour and its inverse are what they give (a multiplying material draws its product, not
// black); SrcColor keeps the same value, the only colour factor the source side has.
inline constexpr GXBlendFactor s_aSrcBlend[11] = {
    GX_BL_ZERO,     GX_BL_ONE,         GX_BL_DSTCLR,   GX_BL_DSTCLR,      GX_BL_INVDSTCLR,  GX_BL_INVDSTCLR,
    GX_BL_DSTALPHA, GX_BL_SRCALPHA,    GX_BL_INVDSTALPHA, GX_BL_INVSRCALPHA, GX_BL_SRCALPHA};
// BlendMode as the destination factor: here 2 and 3 read the source's colour, and the
// destination's own colour has no factor (Zero).
inline constexpr GXBlendFactor s_aDestBlend[11] = {
    GX_BL_ZERO,     GX_BL_ONE,         GX_BL_ZERO,     GX_BL_SRCCLR,      GX_BL_ZERO,       GX_BL_INVSRCCLR,
    GX_BL_DSTALPHA, GX_BL_SRCALPHA,    GX_BL_INVDSTALPHA, GX_BL_INVSRCALPHA, GX_BL_SRCALPHA};

// TextureAddressMode: Wrap, Mirror, Clamp, Border.
inline constexpr GXTexWrapMode s_aWrap[4] = {GX_REPEAT, GX_MIRROR, GX_CLAMP, GX_CLAMP};

// MatrixID: Camera, Projection, OrthoProjection, Model0..3, Texture0..7.
inline constexpr std::uint32_t s_aID[15] = {0,          GX_PERSPECTIVE, GX_ORTHOGRAPHIC, GX_PNMTX0,  GX_PNMTX1,
                                            GX_PNMTX2,  GX_PNMTX3,      GX_TEXMTX0,      GX_TEXMTX1, GX_TEXMTX2,
                                            GX_TEXMTX3, GX_TEXMTX4,     GX_TEXMTX5,      GX_TEXMTX6, GX_TEXMTX7};

// TexGenMode: None, CameraNormal, CameraPosition, CameraSpaceReflectionVector.
inline constexpr GXTexGenSrc s_aTexGenSrc[4] = {GX_TG_TEX0, GX_TG_NRM, GX_TG_POS, GX_TG_NRM};
}
