#pragma once
// Stand-in for the console's graphics library: a software graphics processor that does exactly
// what the renderer's back end asks of it, into a 640 x 480 frame buffer of 8-bit red, green and
// blue with a 24-bit depth buffer (destination alpha reads as 1).
//
// Vertices are sent in batches: GXBegin names the primitive and the vertex count, each vertex is
// written attribute by attribute in descriptor order (position, normal, colour, texture
// coordinate) with the GXWrite* calls, and GXEnd closes the batch, which is then drawn whole.
// A batch goes through, in order: position and normal matrices, colour channel 0, texture
// coordinate generation, clipping in homogeneous space, culling, rasterisation (pixel centres,
// a top-left fill rule, perspective-correct attributes), one texture stage, alpha compare, depth
// compare and update, and blending.
//
// Misuse (a call the renderer never makes: a value outside the supported set, a wrong vertex
// count or attribute order, a state change inside a batch) is reported through OSReport; a batch
// it touches is dropped whole, and a refused setting leaves the state as it was. A primitive
// whose position is not finite, as sent or after clipping, is dropped too; damaged data may send
// such primitives every frame, so a frame's drops are reported in one line, with their count,
// when it is presented.
//
// Colour, blend and filter arithmetic are integer, and the pixels are the same bit for bit
// whichever pixel path and however many threads draw them (GXHost.h), so the same calls give the
// same pixels. Batches may be drawn by the processor's own workers after GXEnd returns; the frame
// is complete before a present, a texture copy or any look at the buffers.

#include <cstdint>

#include "Console/GX/MTX.h"

// A colour of four bytes.
struct GXColor
{
    std::uint8_t r, g, b, a;
};

// Vertex attributes.
enum GXAttr : std::uint8_t
{
    GX_VA_POS = 1,
    GX_VA_NRM = 2,
    GX_VA_CLR0 = 3,
    GX_VA_TEX0 = 4,
};

// How an attribute arrives: not at all, or written with the vertex.
enum GXAttrType : std::uint8_t
{
    GX_NONE = 0,
    GX_DIRECT = 1,
};

enum GXVtxFmt : std::uint8_t
{
    GX_VTXFMT0 = 0,
};

// Component counts and types of the attribute formats (the supported set: positions and normals
// of three floats, colours of four bytes, texture coordinates of two floats).
enum GXCompCnt : std::uint8_t
{
    GX_POS_XYZ = 1,
    GX_NRM_XYZ = 2,
    GX_CLR_RGBA = 3,
    GX_TEX_ST = 4,
};

enum GXCompType : std::uint8_t
{
    GX_F32 = 1,
    GX_RGBA8 = 2,
};

// Primitive types; 0 is no primitive.
enum GXPrimitive : std::uint8_t
{
    GX_TRIANGLES = 1,
    GX_TRIANGLESTRIP = 2,
    GX_TRIANGLEFAN = 3,
    GX_LINES = 4,
    GX_POINTS = 5,
};

enum GXProjectionType : std::uint8_t
{
    GX_PERSPECTIVE = 0,
    GX_ORTHOGRAPHIC = 1,
};

// Matrix slots: four position (and normal) matrices, eight texture matrices, and the identity
// for texture coordinate generation.
enum GXMtxSlot : std::uint8_t
{
    GX_PNMTX0 = 0,
    GX_PNMTX1 = 3,
    GX_PNMTX2 = 6,
    GX_PNMTX3 = 9,
    GX_TEXMTX0 = 30,
    GX_TEXMTX1 = 33,
    GX_TEXMTX2 = 36,
    GX_TEXMTX3 = 39,
    GX_TEXMTX4 = 42,
    GX_TEXMTX5 = 45,
    GX_TEXMTX6 = 48,
    GX_TEXMTX7 = 51,
    GX_IDENTITY = 60,
    GX_PTIDENTITY = 125,
};

// Texture-coordinate generation: the matrix shape and the source.
enum GXTexGenType : std::uint8_t
{
    GX_TG_MTX2x4 = 1,
    GX_TG_MTX3x4 = 2,
};

enum GXTexGenSrc : std::uint8_t
{
    GX_TG_POS = 1,
    GX_TG_NRM = 2,
    GX_TG_TEX0 = 3,
};

enum GXTexCoordID : std::uint8_t
{
    GX_TEXCOORD0 = 0,
    GX_TEXCOORD_NULL = 0xFF,
};

enum GXTexMapID : std::uint8_t
{
    GX_TEXMAP0 = 0,
    GX_TEXMAP_NULL = 0xFF,
};

// Colour channels.
enum GXChannelID : std::uint8_t
{
    GX_COLOR0 = 1,
    GX_COLOR0A0 = 2,
};

enum GXColorSrc : std::uint8_t
{
    GX_SRC_REG = 0,
    GX_SRC_VTX = 1,
};

enum GXDiffuseFn : std::uint8_t
{
    GX_DF_NONE = 0,
    GX_DF_CLAMP = 2,
};

enum GXAttnFn : std::uint8_t
{
    GX_AF_NONE = 2,
};

// Light numbers (bits, so a set of lights is their OR).
enum GXLightID : std::uint8_t
{
    GX_LIGHT0 = 1,
    GX_LIGHT1 = 2,
    GX_LIGHT2 = 4,
    GX_LIGHT3 = 8,
    GX_LIGHT4 = 16,
    GX_LIGHT5 = 32,
    GX_LIGHT6 = 64,
    GX_LIGHT7 = 128,
    GX_LIGHT_NULL = 0,
};

// Spot shapes (kept in the light object; the channel applies no attenuation).
enum GXSpotFn : std::uint8_t
{
    GX_SP_OFF = 0,
    GX_SP_FLAT = 1,
    GX_SP_COS = 2,
    GX_SP_COS2 = 3,
    GX_SP_SHARP = 4,
    GX_SP_RING1 = 5,
    GX_SP_RING2 = 6,
};

// Texture stage.
enum GXTevStageID : std::uint8_t
{
    GX_TEVSTAGE0 = 0,
};

enum GXTevMode : std::uint8_t
{
    GX_MODULATE = 1,
    GX_PASSCLR = 2,
};

// Comparisons, for alpha and depth.
enum GXCompare : std::uint8_t
{
    GX_NEVER = 0,
    GX_LESS = 1,
    GX_EQUAL = 2,
    GX_LEQUAL = 3,
    GX_GREATER = 4,
    GX_NEQUAL = 5,
    GX_GEQUAL = 6,
    GX_ALWAYS = 7,
};

// How the two alpha comparisons combine.
enum GXAlphaOp : std::uint8_t
{
    GX_AOP_AND = 0,
    GX_AOP_OR = 1,
    GX_AOP_XOR = 2,
    GX_AOP_XNOR = 3,
};

enum GXBlendMode : std::uint8_t
{
    GX_BM_NONE = 0,
    GX_BM_BLEND = 1,
};

// Blend factors. 2 and 3 read the other side's colour: the destination colour as a source
// factor, the source colour as a destination factor.
enum GXBlendFactor : std::uint8_t
{
    GX_BL_ZERO = 0,
    GX_BL_ONE = 1,
    GX_BL_SRCCLR = 2,
    GX_BL_DSTCLR = 2,
    GX_BL_INVSRCCLR = 3,
    GX_BL_INVDSTCLR = 3,
    GX_BL_SRCALPHA = 4,
    GX_BL_INVSRCALPHA = 5,
    GX_BL_DSTALPHA = 6,
    GX_BL_INVDSTALPHA = 7,
};

enum GXLogicOp : std::uint8_t
{
    GX_LO_COPY = 3,
};

// Which triangles are dropped: front ones are clockwise on the screen (y growing downward).
enum GXCullMode : std::uint8_t
{
    GX_CULL_NONE = 0,
    GX_CULL_FRONT = 1,
    GX_CULL_BACK = 2,
};

// Texture formats. CMPR: 8 x 8 tiles in row order, each four 4 x 4 blocks (top-left, top-right,
// bottom-left, bottom-right) of two big-endian RGB565 colours and four index bytes, one a row,
// the leftmost texel in the top bits; when the first colour is the greater, indices 2 and 3 are
// the colours 2/3 and 1/3 of the way from it to the second, otherwise index 2 is their midpoint
// and 3 transparent black; mip levels follow level 0, each padded to whole tiles.
// RGBA8: rows from the top of four bytes a texel: red, green, blue, alpha.
// RGB565: rows from the top of a big-endian 16-bit value a texel (red in the top five bits).
enum GXTexFmt : std::uint8_t
{
    GX_TF_RGB565 = 1,
    GX_TF_RGBA8 = 2,
    GX_TF_CMPR = 3,
};

enum GXTexWrapMode : std::uint8_t
{
    GX_CLAMP = 0,
    GX_REPEAT = 1,
    GX_MIRROR = 2,
};

// Texture filters. Only mip level 0 is sampled, always with the magnification filter (nearest
// or bilinear): no level is chosen from the pixel's footprint; the other settings are kept.
enum GXTexFilter : std::uint8_t
{
    GX_NEAR = 0,
    GX_LINEAR = 1,
    GX_NEAR_MIP_NEAR = 2,
    GX_LIN_MIP_NEAR = 3,
    GX_NEAR_MIP_LIN = 4,
    GX_LIN_MIP_LIN = 5,
};

enum GXAnisotropy : std::uint8_t
{
    GX_ANISO_1 = 0,
};

// A texture description of 32 bytes: what GXInitTexObj* set, read when the object is loaded.
struct GXTexObj
{
    const void* m_pImage;
    std::uint16_t m_wWidth;
    std::uint16_t m_wHeight;
    std::uint8_t m_byFormat;
    std::uint8_t m_byWrapS;
    std::uint8_t m_byWrapT;
    std::uint8_t m_byMipMap;
    std::uint8_t m_byMinFilter;
    std::uint8_t m_byMagFilter;
    std::uint8_t m_byBiasClamp;
    std::uint8_t m_byEdgeLOD;
    std::int16_t m_nMinLOD;     // levels in 1/16
    std::int16_t m_nMaxLOD;
    std::int16_t m_nLODBias;
    std::uint8_t m_byAnisotropy;
    std::uint8_t m_byValid;
    std::uint8_t m_abyPad[4];
};
static_assert(sizeof(GXTexObj) == 32, "a texture object is 32 bytes");

// A light's settings, filled by GXInitLight* and loaded into one of the eight lights. The
// position is in eye space. Attenuation and spot settings are kept; the channel does not use them.
struct GXLightObj
{
    GXColor m_Color;
    float m_afPos[3];
    float m_afDir[3];
    float m_afAttnK[3];
    float m_afAttnA[3];
    float m_fSpotCutoff;
    std::uint8_t m_bySpotFn;
};

// Viewport and scissor. The viewport maps clip x -1..1 to left..left + width, clip y 1..-1 to
// top..top + height (window y grows downward), and depth 0..1 to nearZ..farZ.
void GXSetViewport(float left, float top, float width, float height, float nearZ, float farZ);
void GXSetScissor(std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height);

// Vertex layout.
void GXClearVtxDesc();
void GXSetVtxDesc(GXAttr attr, GXAttrType type);
void GXSetVtxAttrFmt(GXVtxFmt format, GXAttr attr, GXCompCnt count, GXCompType type, std::uint8_t fraction);

// Batches: count vertices of the primitive follow, then GXEnd.
void GXBegin(GXPrimitive primitive, GXVtxFmt format, std::uint16_t count);
void GXWritePosition(float x, float y, float z);
void GXWriteNormal(float x, float y, float z);
// A packed colour: red in the top byte, then green, blue and alpha.
void GXWriteColor(std::uint32_t rgba);
void GXWriteTexCoord(float s, float t);
void GXEnd();

// Matrices. A position matrix slot holds a position matrix (model to eye space) and a normal
// matrix (its upper 3 x 3 part; the identity until loaded).
void GXSetProjection(const Mtx44 m, GXProjectionType type);
void GXLoadPosMtxImm(const Mtx m, std::uint32_t slot);
void GXLoadNrmMtxImm(const Mtx m, std::uint32_t slot);
void GXSetCurrentMtx(std::uint32_t slot);
void GXLoadTexMtxImm(const Mtx m, std::uint32_t slot, GXTexGenType type);
// Texture coordinate 0 from a source through a matrix slot (GX_IDENTITY or a texture matrix).
// With GX_TG_MTX3x4 the third row gives q, which divides s and t per pixel. Normalisation and
// the post-transform matrix are not supported (false and GX_PTIDENTITY).
void GXSetTexCoordGen2(GXTexCoordID coord, GXTexGenType type, GXTexGenSrc source, std::uint32_t slot,
                       bool normalise, std::uint32_t postSlot);
void GXSetNumTexGens(std::uint8_t count);

// Colour channel 0. Unlit, the colour is the material source. Lit, it is
// clamp(ambient + sum of light colour x max(0, N . L)) x material, N the normal through the normal
// matrix, L the direction from the vertex to the light's position, both in eye space. Alpha is
// the vertex alpha. Colours are quantised to bytes per vertex.
void GXSetNumChans(std::uint8_t count);
void GXSetChanCtrl(GXChannelID channel, bool lit, GXColorSrc ambientSource, GXColorSrc materialSource,
                   std::uint32_t lightMask, GXDiffuseFn diffuse, GXAttnFn attenuation);
void GXSetChanMatColor(GXChannelID channel, GXColor color);
void GXSetChanAmbColor(GXChannelID channel, GXColor color);

// Lights.
void GXInitLightColor(GXLightObj* light, GXColor color);
void GXInitLightPos(GXLightObj* light, float x, float y, float z);
void GXInitLightDir(GXLightObj* light, float x, float y, float z);
void GXInitLightAttnK(GXLightObj* light, float k0, float k1, float k2);
void GXInitLightAttnA(GXLightObj* light, float a0, float a1, float a2);
void GXInitLightSpot(GXLightObj* light, float cutoffDegrees, GXSpotFn spot);
void GXLoadLightObjImm(const GXLightObj* light, std::uint32_t lightID);

// Textures. The object is copied when loaded. Level 0 of its image is decoded when a batch first
// samples it and read again, if its bytes changed, after GXInvalidateTexAll, after the object is
// loaded again and after a texture copy writes into it; a batch keeps the texels it was drawn with.
void GXInitTexObj(GXTexObj* object, const void* image, std::uint16_t width, std::uint16_t height, GXTexFmt format,
                  GXTexWrapMode wrapS, GXTexWrapMode wrapT, bool mipMap);
void GXInitTexObjLOD(GXTexObj* object, GXTexFilter minFilter, GXTexFilter magFilter, float minLOD, float maxLOD,
                     float bias, bool biasClamp, bool edgeLOD, GXAnisotropy anisotropy);
void GXInitTexObjWrapMode(GXTexObj* object, GXTexWrapMode wrapS, GXTexWrapMode wrapT);
void GXLoadTexObj(const GXTexObj* object, GXTexMapID map);
void GXInvalidateTexAll();

// The texture stage: MODULATE multiplies texel and colour (red, green, blue and alpha),
// PASSCLR passes the colour on.
void GXSetNumTevStages(std::uint8_t count);
void GXSetTevOp(GXTevStageID stage, GXTevMode mode);
void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, GXTexMapID map, GXChannelID color);

// Pixel tests and blending. The alpha compare passes when (alpha compare0 ref0) op (alpha
// compare1 ref1). With the depth compare before texturing, depth is tested and written before
// the alpha compare; otherwise after it.
void GXSetAlphaCompare(GXCompare compare0, std::uint8_t ref0, GXAlphaOp op, GXCompare compare1, std::uint8_t ref1);
void GXSetZCompLoc(bool beforeTexture);
void GXSetZMode(bool compare, GXCompare function, bool update);
void GXSetBlendMode(GXBlendMode mode, GXBlendFactor source, GXBlendFactor destination, GXLogicOp op);
void GXSetCullMode(GXCullMode mode);

// Copies. The copy-clear colour and depth (0 to 0xFFFFFF) fill the frame buffer after each
// presented frame and, with clear, the rectangle a texture copy read.
void GXSetCopyClear(GXColor color, std::uint32_t depth);
void GXSetTexCopySrc(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height);
void GXSetTexCopyDst(std::uint16_t width, std::uint16_t height, GXTexFmt format, bool mipMap);
// Writes the source rectangle into image as an RGB565 texture of the destination size (the part
// both sizes share; a size that differs is reported).
void GXCopyTex(void* image, bool clear);
// Waits until the copies are done (they are done at once here).
void GXPixModeSync();
