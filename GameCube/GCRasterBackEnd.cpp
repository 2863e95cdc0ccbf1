/*
 * Turns RendererSupport's cached state into GX calls, one Rast operation at a time. A frame runs
 * RastBegin, then RastInitSend to fix the vertex format and colour channel, then RastSendBuffer
 * per pass, then RastEnd, which either copies the view into a render target or presents the frame.
 * Each vertex is written directly in immediate mode, in an order that must match SetVertexFormat.
 * Lights are gathered between RastBeginEnableLight and RastEndEnableLight into LaLights, counted
 * by LnLightEnable. SendChannel reads that same count. Textures go through GXTexture, and any
 * resource that is not one is ignored.
 */
#include "GameCube/GCRasterBackEnd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "Common/render/LightCalculator.h"
#include "GameCube/GXTables.h"
#include "GameCube/GXTexture.h"
#include "GameCube/GXTransforms.h"
#include "Console/DEMO.h"
#include "Console/GX/GXTextureSampler.h"

namespace
{
using RS = RendererSupport;
using namespace GXTables;

// The depth value written by the copy clear in RastUpdateBackgroundColor.
constexpr u32 kDeepest = 0xFFFFFF;
// A directional light is placed this far back along its direction, so its rays arrive nearly
// parallel.
constexpr float kDirectionalDistance = 1000000.0f;
// Converts the spot cone angle from radians into the degrees that GXInitLightSpot takes.
constexpr float kDegreesPerRadian = 180.0f / 3.14159265358979f;

// A table's entry for a cached value; the first entry for a value the table does not have.
template <typename T, std::size_t N>
T At(const T (&table)[N], unsigned index)
{
    // An out-of-range index falls back to entry 0. For example, cull mode 5 on the three-entry
    // s_aMode gives GX_CULL_NONE, and primitive type 12 gives 0, which draws nothing.
    return table[index < N ? index : 0];
}

// The platform's part of a texture; null for a texture this back end did not make (or any other
// resource), which the texture operations leave alone.
GXTexture* AsGX(Resource* texture)
{
    return dynamic_cast<GXTexture*>(texture);
}

// The texture a handle locks to, or null.
GXTexture* Locked(const ResourceHandle& handle)
{
    return handle.IsValid() ? AsGX(handle->Lock()) : nullptr;
}

// A 0..1 channel as a byte: times 255, truncated, held within 0..255.
u8 ToByte(float value)
{
    // For example, 0.5 gives 127, 1.2 gives 255, and -0.3 or NaN give 0, because NaN fails the
    // comparison.
    return value > 0.0f ? u8(std::min(value, 1.0f) * 255.0f) : 0;
}

GXColor ToColor(float r, float g, float b)
{
    return {ToByte(r), ToByte(g), ToByte(b), 0xFF};
}

// Uses memcpy so that a float at any byte offset of the vertex buffer can be read without
// alignment or aliasing trouble.
float ReadF32(const char* at)
{
    float value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

u32 ReadU32(const char* at)
{
    u32 value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Every attribute is direct, so WriteVertex must send position, then normal (except in screen
// mode), then colour, then texture coordinate. Any other order or set would mis-feed the
// processor.
void SetVertexFormat()
{
    GXClearVtxDesc();
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    if (!RS::bScreenMode)
    {
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
        GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
    }
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
}

// Screen mode: unlit vertex colours, texture coordinates as given, pixels as positions.
void SendScreenState()
{
    GXSetChanCtrl(GX_COLOR0, false, GX_SRC_VTX, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, false, GX_PTIDENTITY);
    Mtx44 ortho;
    // The argument order is top, bottom, left, right, near, far. Pixel row 0 is therefore the top,
    // and for a 640-wide view x = 639 is the right edge.
    MTXOrtho(ortho, 0.0f, float(RS::viewHeight - 1), 0.0f, float(RS::viewWidth - 1), 0.0f, -1.0f);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    Mtx identity;
    MTXIdentity(identity);
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
}
}

GCRasterBackEnd::GCRasterBackEnd() : LnLightEnable(0), LaLights{}
{
}

bool GCRasterBackEnd::RastCreate()
{
    // Re-sends all cached state through the Rast operations, so a newly created back end matches
    // the cache.
    RS::ReinitRastLayer();
    return true;
}

void GCRasterBackEnd::RastScreenMode()
{
    if (RS::bScreenMode)
        SendScreenState();
}

bool GCRasterBackEnd::RastBegin()
{
    DEMOBeforeRender();
    GXSetViewport(float(RS::viewX), float(RS::viewY), float(RS::viewWidth), float(RS::viewHeight), 0.0f, 1.0f);
    // Negative view values are clamped to 0 before the unsigned conversion, which would otherwise
    // wrap them into huge sizes.
    GXSetScissor(u32(std::max(RS::viewX, 0)), u32(std::max(RS::viewY, 0)), u32(std::max(RS::viewWidth, 0)),
                 u32(std::max(RS::viewHeight, 0)));
    if (RS::bScreenMode)
        SendScreenState();
    return true;
}

void GCRasterBackEnd::RastEnd()
{
    // The copy happens only for a GXTexture that has an image and is flagged kRenderTarget; any
    // other handle falls through and presents the frame.
    GXTexture* texture = Locked(LhRenderTargetTexture);
    if (texture && texture->m_pImage && texture->m_GXFlags.TestFlags(GXTexture::kRenderTarget))
    {
        GXSetTexCopySrc(u16(RS::viewX), u16(RS::viewY), u16(RS::viewWidth), u16(RS::viewHeight));
        GXSetTexCopyDst(u16(texture->m_nWidth), u16(texture->m_nHeight), GX_TF_RGB565, false);
        // Copies the view rectangle as RGB565 into the texture's image. DEMODoneRender is skipped,
        // so this frame is not presented.
        GXCopyTex(texture->m_pImage, true);
        LhRenderTargetTexture = ResourceHandle();
        GXPixModeSync();
        return;
    }
    // The handle is cleared on both paths, so a render target lasts one frame and must be set
    // again each time.
    LhRenderTargetTexture = ResourceHandle();
    DEMODoneRender();
}

void GCRasterBackEnd::RastInitRenderTarget(Texture* texture, int width, int height)
{
    if (GXTexture* gxTexture = AsGX(texture))
        gxTexture->InitRenderTarget(width, height);
}

void GCRasterBackEnd::RastSetRenderTarget(ResourceHandle texture, int)
{
    LhRenderTargetTexture = texture;
}

void GCRasterBackEnd::RastInitSend()
{
    SetVertexFormat();
    SendChannel();
}

// Stride and offsets are in bytes. In screen mode, the texture coordinate is at 12 and 16 and the
// colour at 28. Otherwise, the normal is at 12 to 20, the colour at 24 and the texture coordinate
// at 28 and 32.
void GCRasterBackEnd::WriteVertex(const char* v)
{
    GXWritePosition(ReadF32(v), ReadF32(v + 4), ReadF32(v + 8));
    if (RS::bScreenMode)
    {
        GXWriteColor(ReadU32(v + 28));
        GXWriteTexCoord(ReadF32(v + 12), ReadF32(v + 16));
        return;
    }
    GXWriteNormal(ReadF32(v + 12), ReadF32(v + 16), ReadF32(v + 20));
    GXWriteColor(ReadU32(v + 24));
    GXWriteTexCoord(ReadF32(v + 28), ReadF32(v + 32));
}

void GCRasterBackEnd::RastSendBuffer(RenderPass& pass)
{
    // The send count is capped by the buffer count, so a send larger than the buffer reads no
    // further than the buffer holds.
    const int vertices = std::min(pass.m_nVertSendCount, pass.m_nVertBufferCount);
    const auto type = GXPrimitive(At(s_aPrimType, pass.m_nPrimType));
    // Type 0 covers None and IndexedPrims, as well as any out-of-range value mapped to entry 0.
    if (vertices <= 0 || !pass.m_paVerts || type == 0)
        return;
    const char* base = static_cast<const char*>(pass.m_paVerts);
    // Types up to IndexedPrims are unindexed and are written in buffer order, m_nVertSize bytes
    // apart.
    if (pass.m_nPrimType <= RS::IndexedPrims)
    {
        GXBegin(type, GX_VTXFMT0, u16(vertices));
        for (int i = 0; i < vertices; ++i)
            WriteVertex(base + std::size_t(i) * std::size_t(pass.m_nVertSize));
        GXEnd();
        return;
    }
    // Every index must name a vertex written in this batch.
    const int indices = std::min(pass.m_nIndexSendCount, pass.m_nIndexBufferCount);
    // A single bad index drops the whole batch before GXBegin, so the processor never receives a
    // partial primitive count. Each index writes its vertex again in full, since the format is
    // direct.
    if (indices <= 0 || !pass.m_paIndices ||
        std::any_of(pass.m_paIndices, pass.m_paIndices + indices, [&](u16 index) { return index >= vertices; }))
        return;
    GXBegin(type, GX_VTXFMT0, u16(indices));
    for (int i = 0; i < indices; ++i)
        WriteVertex(base + std::size_t(pass.m_paIndices[i]) * std::size_t(pass.m_nVertSize));
    GXEnd();
}

void GCRasterBackEnd::RastSetMatrix(MatrixID id)
{
    // Screen mode keeps the orthographic set-up from SendScreenState. The camera matrix and
    // anything below it is never loaded on its own, and ids past the table are ignored.
    if (RS::bScreenMode || id <= RS::MatrixID_Camera || id >= RS::MatrixID_Count)
        return;
    const Matrix4& stored = RS::matrices[id];
    if (id == RS::MatrixID_Projection || id == RS::MatrixID_OrthoProjection)
    {
        Mtx44 projection;
        GXTransforms::Projection(stored, projection);
        // For these ids, s_aID holds the projection type, GX_PERSPECTIVE or GX_ORTHOGRAPHIC,
        // rather than a slot.
        GXSetProjection(projection, GXProjectionType(s_aID[id]));
        return;
    }
    // For model matrices, the camera is folded in at load time. A camera change therefore reaches
    // the processor only when a model matrix is set again.
    if (id < RS::MatrixID_Texture0)
    {
        Mtx position, normal;
        GXTransforms::PositionMatrix(GXTransforms::EyeFromWorld(RS::matrices[RS::MatrixID_Camera]), stored, position);
        GXTransforms::NormalMatrix(position, normal);
        GXLoadPosMtxImm(position, s_aID[id]);
        GXLoadNrmMtxImm(normal, s_aID[id]);
        GXSetCurrentMtx(s_aID[id]);
        return;
    }
    // When bit 0x100 of the texture transform mode is set, the matrix is loaded as 3x4; otherwise
    // it is loaded as 2x4. The texture-coordinate generation uses the same type.
    const GXTexGenType type = RS::currTexTransformMode & 0x100 ? GX_TG_MTX3x4 : GX_TG_MTX2x4;
    Mtx texture;
    GXTransforms::ToMtx(stored, texture);
    GXLoadTexMtxImm(texture, s_aID[id], type);
    // The generation source comes from the current mode. For example, CameraNormal gives
    // GX_TG_NRM, and an unknown mode gives GX_TG_TEX0.
    GXSetTexCoordGen2(GX_TEXCOORD0, type, At(s_aTexGenSrc, RS::currTexGenMode), s_aID[id], false, GX_PTIDENTITY);
}

void GCRasterBackEnd::RastSetTexGen()
{
    // Only None is sent here. The other modes take effect when a texture matrix is next set.
    if (RS::currTexGenMode == RS::TexGenMode_None)
        GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, false, GX_PTIDENTITY);
}

void GCRasterBackEnd::SendBlendMode()
{
    // Used by both the blend switch and the factor changes, so either one re-sends all three
    // values together.
    GXSetBlendMode(RS::blendOn ? GX_BM_BLEND : GX_BM_NONE, At(s_aSrcBlend, RS::currSrcBlend),
                   At(s_aDestBlend, RS::currDestBlend), GX_LO_COPY);
}

void GCRasterBackEnd::RastSetBlend()
{
    SendBlendMode();
}

void GCRasterBackEnd::RastSetBlendMode()
{
    SendBlendMode();
}

void GCRasterBackEnd::RastSetBlendTest()
{
    // The second comparison is GX_ALWAYS joined with AND, so only the first comparison, against
    // the byte form of the test value, decides.
    GXSetAlphaCompare(At(testMap, RS::currTestFunc), ToByte(RS::currTestValue), GX_AOP_AND, GX_ALWAYS, 0);
    // The depth comparison runs before texturing only when the alpha test cannot discard pixels.
    GXSetZCompLoc(RS::currTestFunc == RS::TestFunc_Always);
}

void GCRasterBackEnd::SendZMode()
{
    // The depth test is turned off entirely for Always; the write switch is still honoured.
    GXSetZMode(RS::ztest != RS::TestFunc_Always, At(testMap, RS::ztest), RS::zwrite);
}

void GCRasterBackEnd::RastSetZTest()
{
    SendZMode();
}

void GCRasterBackEnd::RastSetZWrite()
{
    SendZMode();
}

void GCRasterBackEnd::RastCullMode()
{
    GXSetCullMode(At(s_aMode, RS::cullMode));
}

void GCRasterBackEnd::RastUpdateBackgroundColor()
{
    GXSetCopyClear(ToColor(RS::backColor.x, RS::backColor.y, RS::backColor.z), kDeepest);
}

void GCRasterBackEnd::RastBeginEnableLight()
{
    // Resets the count. LaLights is refilled from slot 0 by the RastEnableLight calls that follow.
    LnLightEnable = 0;
}

void GCRasterBackEnd::RastEnableLight(const LightCalculator& calc)
{
    const u32 flags = calc.TestFlags(0xFFFFFFFF);
    const bool directional = !calc.IsPositional();
    // The light is dropped when all kMaxLights slots are used, when it is a directional spot, or
    // when it has a square beam. Dropped lights take no slot.
    if (LnLightEnable == kMaxLights || (directional && (flags & LightCalculator::Spot)) || (flags & LightCalculator::SquareBeam))
        return;
    GXLightObj& light = LaLights[LnLightEnable];
    light = GXLightObj{};
    Vector3 color = calc.dynamicColor;
    const float brightest = std::max({color.x, color.y, color.z});
    float attenuation = 1.0f;
    if (brightest > 1.0f)
    {
        // The colour is scaled so its brightest channel is 1. For example, (2, 1, 0.5) becomes (1,
        // 0.5, 0.25) with attenuation 2, and the 2 goes into the constant angle term below.
        color = Vector3(color.x / brightest, color.y / brightest, color.z / brightest);
        attenuation = brightest;
    }
    GXInitLightColor(&light, ToColor(color.x, color.y, color.z));
    // The processor lights in eye space: the light goes through the camera too.
    const Matrix4 eye = GXTransforms::EyeFromWorld(RS::matrices[RS::MatrixID_Camera]);
    const Vector3& dir = calc.worldDir;
    // With direction (0, 0, 1), the light sits 1000000 units toward -z from worldPos.
    const Vector3 world = directional ? Vector3(calc.worldPos.x - kDirectionalDistance * dir.x,
                                                calc.worldPos.y - kDirectionalDistance * dir.y,
                                                calc.worldPos.z - kDirectionalDistance * dir.z)
                                      : calc.worldPos;
    const Vector3 position = GXTransforms::EyePoint(eye, world), direction = GXTransforms::EyeDirection(eye, dir);
    GXInitLightPos(&light, position.x, position.y, position.z);
    GXInitLightDir(&light, direction.x, direction.y, direction.z);
    // A light counts as ranged only when it has the Range flag and its range spans at least 1
    // unit. For example, start 10 and end 10.5 is not ranged.
    const bool ranged = (flags & LightCalculator::Range) && std::fabs(calc.rangeStart - calc.rangeEnd) - 1.0f >= 0.0f;
    // Ranged lights fall off linearly with distance (k1 = 1); other lights keep a constant factor
    // of 1.
    GXInitLightAttnK(&light, ranged ? 0.0f : 1.0f, ranged ? 1.0f : 0.0f, 0.0f);
    if (flags & LightCalculator::Spot)
        GXInitLightSpot(&light, calc.spotOuter * kDegreesPerRadian, GX_SP_COS2);
    else
        GXInitLightAttnA(&light, attenuation, 0.0f, 0.0f);
    // The light goes into the hardware slot matching its index in the set. The count only advances
    // after that.
    GXLoadLightObjImm(&light, s_aLightID[LnLightEnable]);
    ++LnLightEnable;
}

void GCRasterBackEnd::SendChannel() const
{
    GXSetNumChans(1);
    // Material colour comes from the register set by RastSetLightMaterial when bMaterialColor is
    // on, and from vertex colours otherwise.
    const GXColorSrc material = RS::bMaterialColor ? GX_SRC_REG : GX_SRC_VTX;
    if (RS::bScreenMode || !RS::bLighting)
    {
        GXSetChanCtrl(GX_COLOR0, false, GX_SRC_VTX, material, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
        return;
    }
    u32 lights = 0;
    // Builds the mask from the lights gathered so far. For example, three lights give GX_LIGHT0 |
    // GX_LIGHT1 | GX_LIGHT2.
    for (int i = 0; i < LnLightEnable; ++i)
        lights |= s_aLightID[i];
    // Ambient colour comes from the register set by RastSetAmbient. Diffuse results are clamped at
    // zero.
    GXSetChanCtrl(GX_COLOR0, true, GX_SRC_REG, material, lights, GX_DF_CLAMP, GX_AF_NONE);
}

void GCRasterBackEnd::RastEndEnableLight()
{
    SendChannel();
}

void GCRasterBackEnd::RastSetLightMaterial()
{
    const Vector4& diffuse = RS::lightMaterialDiff;
    GXSetChanMatColor(GX_COLOR0, ToColor(diffuse.x, diffuse.y, diffuse.z));
}

void GCRasterBackEnd::RastSetAmbient()
{
    GXSetChanAmbColor(GX_COLOR0, ToColor(RS::ambient.x, RS::ambient.y, RS::ambient.z));
}

Texture* GCRasterBackEnd::RastCreateTexture()
{
    return new GXTexture;
}

bool GCRasterBackEnd::RastLoadTexture(Texture* texture, Archive& ar, const char* extension)
{
    GXTexture* gxTexture = AsGX(texture);
    // Only the "s3t" extension is accepted, in any letter case, such as "S3T". The old image is
    // freed before the new one is read.
    if (!gxTexture || !extension || strcasecmp(extension, "s3t") != 0)
        return false;
    gxTexture->Free();
    return gxTexture->Load(ar);
}

void GCRasterBackEnd::RastInitDynamicTexture(Texture* texture, unsigned char* data, int width, int height, bool alpha)
{
    if (GXTexture* gxTexture = AsGX(texture))
        gxTexture->InitDynamic(data, width, height, alpha);
}

void GCRasterBackEnd::RastFreeTexture(Texture* texture)
{
    if (GXTexture* gxTexture = AsGX(texture))
        gxTexture->Free();
}

void GCRasterBackEnd::RastGetTexel(const Texture* texture, float u, float v, Vector4& colour)
{
    const auto* gxTexture = dynamic_cast<const GXTexture*>(texture);
    // When there is no image to sample, colour is left exactly as the caller passed it.
    if (!gxTexture || !gxTexture->gxTexObj || !gxTexture->gxTexObj->m_pImage)
        return;
    const GXTextureSampler::Texel texel = GXTextureSampler(*gxTexture->gxTexObj).Sample(u, v);
    constexpr float kScale = 1.0f / 255.0f;
    // Converts each byte channel to 0..1. For example, 255 gives 1.0 and 128 gives about 0.502.
    colour = Vector4(texel.m_abyC[0] * kScale, texel.m_abyC[1] * kScale, texel.m_abyC[2] * kScale,
                     texel.m_abyC[3] * kScale);
}

GXTexObj* GCRasterBackEnd::BoundTexObj()
{
    // When the no-texture support flag is set, every texture operation behaves as if none were
    // bound.
    if (RS::GetSupportFlag(RS::SF_NoTexture))
        return nullptr;
    GXTexture* texture = Locked(RS::sm_hCurrTexture);
    return texture ? texture->gxTexObj : nullptr;
}

void GCRasterBackEnd::RastChangeTexture()
{
    // The texture cache is invalidated before any load, so texels from an image changed in memory
    // are not reused.
    GXInvalidateTexAll();
    if (GXTexObj* object = BoundTexObj())
    {
        GXLoadTexObj(object, GX_TEXMAP0);
        GXSetNumTexGens(1);
        GXSetNumTevStages(1);
        // Modulate multiplies the texel by the channel colour. Without a texture, the single stage
        // passes the channel colour through.
        GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        return;
    }
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
}

void GCRasterBackEnd::RastSetTextureAddressMode()
{
    GXTexObj* object = BoundTexObj();
    if (!object)
        return;
    const GXTexWrapMode wrap = At(s_aWrap, RS::currTextureAddressMode);
    GXInitTexObjWrapMode(object, wrap, wrap);
    // Loaded again, so the pass that changed the mode draws with it.
    GXLoadTexObj(object, GX_TEXMAP0);
}

void GCRasterBackEnd::RastClipMask(unsigned long& mask)
{
    // In screen mode the mask is 0x3F; otherwise it is 0.
    mask = RS::bScreenMode ? 0x3F : 0;
}
