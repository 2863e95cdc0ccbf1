// The GX calls: each checks its arguments against what the software graphics processor
// supports, leaves any open batch (reporting and dropping it), and sets its registers; GXEnd
// draws a complete batch.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Console/GX/GX.h"
#include "Console/GX/GXDrawing.h"
#include "Console/GX/GXState.h"

namespace
{
// Bounds both texture dimensions in GXInitTexObj: each must be 1 to 1024 texels.
constexpr int kMaxTextureSize = 1024;

GXState& State()
{
    return GXGetState();
}

// Every misuse goes through here with the calling function's name, so each report names the GX
// call that was refused.
void Report(const char* call, const char* what)
{
    GXReportMisuse(State(), call, what);
}

// False, with a report, when the condition fails: the call is then ignored.
bool Check(bool condition, const char* call, const char* what)
{
    if (!condition)
        Report(call, what);
    return condition;
}

// Ends the batch, whether it was drawn or dropped: the next GXBegin starts from empty flags and an
// empty vertex list. clear() keeps the vector's capacity for the next batch.
void CloseBatch()
{
    GXState& state = State();
    state.m_bInBatch = false;
    state.m_bDropping = false;
    state.m_aVertices.clear();
}

// A call that belongs outside a batch: an open batch is reported and dropped first.
void LeaveBatch(const char* call)
{
    // Without an open batch there is nothing to close, and most setters start here, so they cost
    // nothing outside a batch.
    if (!State().m_bInBatch)
        return;
    // A batch already being dropped was reported when it started dropping, so it is closed without
    // a second report.
    if (!State().m_bDropping)
        Report(call, "called inside a batch; the batch is dropped");
    CloseBatch();
}

// Misuse inside a batch: the rest of the batch is ignored and nothing of it is drawn.
void DropBatch(const char* call, const char* what)
{
    // The batch stays open: later writes are ignored without a report until GXEnd, or any call
    // that leaves the batch, closes it.
    Report(call, what);
    State().m_bDropping = true;
}

std::uint8_t FirstAttr(std::uint8_t desc)
{
    // Keeps only the lowest set bit of the descriptor, the attribute a vertex starts with: 0b0110
    // gives 0b0010, and 0 gives 0.
    return std::uint8_t(desc & -desc);
}

int PosSlot(std::uint32_t slot)
{
    // Position matrix slots are the multiples of 3 up to GX_PNMTX3, and each maps to an array
    // index by dividing by 3: slot 6 gives index 2, and slot 4 gives -1.
    return slot <= GX_PNMTX3 && slot % 3 == 0 ? int(slot / 3) : -1;
}

int TexSlot(std::uint32_t slot)
{
    // The same rule counted from GX_TEXMTX0: GX_TEXMTX0 + 3 gives index 1, and GX_TEXMTX0 + 1
    // gives -1.
    return slot >= GX_TEXMTX0 && slot <= GX_TEXMTX7 && (slot - GX_TEXMTX0) % 3 == 0 ? int((slot - GX_TEXMTX0) / 3) : -1;
}

bool ValidCompare(GXCompare compare)
{
    return compare <= GX_ALWAYS;
}

bool ValidWrap(GXTexWrapMode mode)
{
    return mode <= GX_MIRROR;
}

bool ValidTexType(GXTexGenType type)
{
    return type == GX_TG_MTX2x4 || type == GX_TG_MTX3x4;
}

bool ValidColorSource(GXColorSrc source)
{
    return source == GX_SRC_REG || source == GX_SRC_VTX;
}

bool FinitePair(float a, float b)
{
    return std::isfinite(a) && std::isfinite(b);
}

// A level of detail in sixteenths of a level, held within what the object can store.
std::int16_t ToSixteenths(float level)
{
    // The clamp keeps the product within int16: -128 gives -2048 and 127 gives 2032. The cast
    // truncates toward zero, so 10.0 gives 160 and -0.03 gives 0. A NaN or infinity gives 0.
    return std::isfinite(level) ? std::int16_t(std::clamp(level, -128.0f, 127.0f) * 16.0f) : 0;
}

void CopyMtx(const Mtx from, Mtx to)
{
    // The arguments run source then destination, the reverse of memcpy's order.
    std::memcpy(to, from, sizeof(Mtx));
}

bool BatchCountFits(GXPrimitive primitive, std::uint16_t count)
{
    // A batch must hold whole primitives: 6 triangles vertices fit, and 7 do not. A strip or fan
    // needs three vertices at least, lines need an even count of two or more, and every other
    // primitive needs at least one. A count of 0 never fits.
    switch (primitive)
    {
    case GX_TRIANGLES:
        return count >= 3 && count % 3 == 0;
    case GX_TRIANGLESTRIP:
    case GX_TRIANGLEFAN:
        return count >= 3;
    case GX_LINES:
        return count >= 2 && count % 2 == 0;
    default:
        return count >= 1;
    }
}

// The batch's vertices written in full (the last one may be under way).
std::size_t CompleteVertices(const GXState& state)
{
    // When the next expected attribute is not the descriptor's first, the last vertex is only
    // partly written. With a descriptor of position and colour, three vertices stored and only a
    // position in the third, the next attribute is colour and 2 is returned.
    const bool open = state.m_byNextAttr != FirstAttr(state.m_byDesc);
    return state.m_aVertices.size() - (open ? 1 : 0);
}

// Takes one attribute of the current vertex, in descriptor order.
template <typename Store>
void WriteAttr(std::uint8_t attr, const char* call, Store store)
{
    // Call order matters: position, then normal, colour and texture coordinate in bit order, for
    // only the attributes in the descriptor, one vertex after another.
    GXState& state = State();
    if (!state.m_bInBatch)
    {
        Report(call, "called outside a batch");
        return;
    }
    // A dropping batch takes writes silently, because the drop was reported once already.
    if (state.m_bDropping)
        return;
    const bool starts = state.m_byNextAttr == FirstAttr(state.m_byDesc);
    // A new vertex when the list already holds the count given to GXBegin would exceed the
    // reserved batch, so the batch is dropped.
    if (starts && state.m_aVertices.size() == std::size_t(state.m_nBatchCount))
        return DropBatch(call, "more vertices than GXBegin gave; the batch is dropped");
    // An attribute that is not in the descriptor never equals the expected bit, so writing it
    // drops the batch too.
    if (attr != state.m_byNextAttr)
        return DropBatch(call, "attribute out of the vertex descriptor's order; the batch is dropped");
    if (starts)
        state.m_aVertices.emplace_back();
    store(state.m_aVertices.back());
    // ((attr << 1) - 1) masks attr and every lower bit, leaving the descriptor bits above attr.
    // With descriptor 0b0101 after attr 0b0001, later is 0b0100, the next attribute expected.
    // After 0b0100 later is 0, so the expected attribute returns to the first and the next write
    // starts a new vertex.
    const std::uint8_t later = std::uint8_t(state.m_byDesc & ~((attr << 1) - 1));
    state.m_byNextAttr = later ? FirstAttr(later) : FirstAttr(state.m_byDesc);
}
}

void GXSetViewport(float left, float top, float width, float height, float nearZ, float farZ)
{
    LeaveBatch(__func__);
    // Only finiteness is checked: a negative width or a near plane beyond the far one is stored as
    // given.
    if (!Check(FinitePair(left, top) && FinitePair(width, height) && FinitePair(nearZ, farZ), __func__, "not a finite viewport"))
        return;
    State().m_Viewport = {left, top, width, height, nearZ, farZ};
}

void GXSetScissor(std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height)
{
    LeaveBatch(__func__);
    int* scissor = State().m_Pixel.m_nScissor;
    // The scissor is held as left, top, right and bottom edges, each clamped to the frame buffer.
    // Adding in 64 bits keeps left + width from wrapping: 0xFFFFFFFF + 2 would give 1 in 32 bits,
    // but here it clamps to kWidth.
    scissor[0] = int(std::min<std::uint64_t>(left, GXFrameBuffer::kWidth));
    scissor[1] = int(std::min<std::uint64_t>(top, GXFrameBuffer::kHeight));
    scissor[2] = int(std::min<std::uint64_t>(std::uint64_t(left) + width, GXFrameBuffer::kWidth));
    scissor[3] = int(std::min<std::uint64_t>(std::uint64_t(top) + height, GXFrameBuffer::kHeight));
}

void GXClearVtxDesc()
{
    LeaveBatch(__func__);
    State().m_byDesc = 0;
}

void GXSetVtxDesc(GXAttr attr, GXAttrType type)
{
    LeaveBatch(__func__);
    if (!Check(attr >= GX_VA_POS && attr <= GX_VA_TEX0 && type <= GX_DIRECT, __func__, "unsupported attribute or type"))
        return;
    // Each attribute owns bit attr - 1 of the descriptor, so the accepted attributes fill the low
    // bits in order. GX_DIRECT sets the bit, and any smaller accepted type clears it.
    const std::uint8_t bit = std::uint8_t(1u << (attr - 1));
    State().m_byDesc = std::uint8_t(type == GX_DIRECT ? State().m_byDesc | bit : State().m_byDesc & ~bit);
}

void GXSetVtxAttrFmt(GXVtxFmt format, GXAttr attr, GXCompCnt count, GXCompType type, std::uint8_t fraction)
{
    LeaveBatch(__func__);
    static const struct
    {
        GXAttr m_Attr;
        GXCompCnt m_Count;
        GXCompType m_Type;
    } kSupported[] = {
        {GX_VA_POS, GX_POS_XYZ, GX_F32}, {GX_VA_NRM, GX_NRM_XYZ, GX_F32},
        {GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8}, {GX_VA_TEX0, GX_TEX_ST, GX_F32}};
    if (!Check(format == GX_VTXFMT0 && attr >= GX_VA_POS && attr <= GX_VA_TEX0, __func__, "unsupported format or attribute"))
        return;
    // The table is indexed by attr - 1, so its rows must stay in attribute order.
    const auto& supported = kSupported[attr - 1];
    const std::uint8_t bit = std::uint8_t(1u << (attr - 1));
    const bool fits = count == supported.m_Count && type == supported.m_Type && fraction == 0;
    // Only the exact supported format sets the attribute's bit. A mismatch clears it, so GXBegin
    // drops any batch whose descriptor includes that attribute, until a supported format is set
    // again.
    State().m_byFormatSet = std::uint8_t(fits ? State().m_byFormatSet | bit : State().m_byFormatSet & ~bit);
    Check(fits, __func__, "unsupported component count, type or fraction");
}

void GXBegin(GXPrimitive primitive, GXVtxFmt format, std::uint16_t count)
{
    LeaveBatch(__func__);
    GXState& state = State();
    // The batch is opened before the checks below, so even a refused batch stays open: its writes
    // are taken silently, and GXEnd closes it.
    state.m_bInBatch = true;
    state.m_bDropping = false;
    state.m_byPrimitive = primitive;
    state.m_nBatchCount = count;
    state.m_byNextAttr = FirstAttr(state.m_byDesc);
    if (primitive < GX_TRIANGLES || primitive > GX_POINTS || format != GX_VTXFMT0)
        return DropBatch(__func__, "unsupported primitive or vertex format; the batch is dropped");
    // desc & ~formatSet is non-zero when an attribute in the descriptor lacks a supported format.
    if (!(state.m_byDesc & kAttrPos) || (state.m_byDesc & ~state.m_byFormatSet))
        return DropBatch(__func__, "the vertex descriptor lacks a position or an attribute format; the batch is dropped");
    if (!BatchCountFits(primitive, count))
        return DropBatch(__func__, "a vertex count that does not fit the primitive; the batch is dropped");
    // Reserving the whole count up front keeps the vertex list from reallocating while the batch
    // is written.
    state.m_aVertices.reserve(count);
}

void GXWritePosition(float x, float y, float z)
{
    WriteAttr(kAttrPos, __func__, [&](GXVertexIn& v) { v.m_afPos[0] = x, v.m_afPos[1] = y, v.m_afPos[2] = z; });
}

void GXWriteNormal(float x, float y, float z)
{
    WriteAttr(kAttrNrm, __func__, [&](GXVertexIn& v) { v.m_afNrm[0] = x, v.m_afNrm[1] = y, v.m_afNrm[2] = z; });
}

void GXWriteColor(std::uint32_t rgba)
{
    WriteAttr(kAttrClr, __func__, [&](GXVertexIn& v) { v.m_dwColor = rgba; });
}

void GXWriteTexCoord(float s, float t)
{
    WriteAttr(kAttrTex, __func__, [&](GXVertexIn& v) { v.m_afTex[0] = s, v.m_afTex[1] = t; });
}

void GXEnd()
{
    GXState& state = State();
    if (!state.m_bInBatch)
        return Report(__func__, "called without GXBegin");
    // Extra vertices are refused while they are written, so the only mismatch left here is too
    // few. A partly written last vertex is not counted. A batch that was dropping reaches neither
    // branch, because its drop was already reported.
    if (!state.m_bDropping && CompleteVertices(state) != std::size_t(state.m_nBatchCount))
        Report(__func__, "fewer vertices than GXBegin gave; the batch is dropped");
    else if (!state.m_bDropping)
        GXNoteDropped(state, GXGetDrawing().DrawBatch(state));
    CloseBatch();
}

void GXSetProjection(const Mtx44 m, GXProjectionType type)
{
    LeaveBatch(__func__);
    if (Check(type == GX_PERSPECTIVE || type == GX_ORTHOGRAPHIC, __func__, "unsupported projection type"))
        std::memcpy(State().m_mProjection, m, sizeof(Mtx44));
}

void GXLoadPosMtxImm(const Mtx m, std::uint32_t slot)
{
    LeaveBatch(__func__);
    if (Check(PosSlot(slot) >= 0, __func__, "not a position matrix slot"))
        CopyMtx(m, State().m_amPos[PosSlot(slot)]);
}

void GXLoadNrmMtxImm(const Mtx m, std::uint32_t slot)
{
    LeaveBatch(__func__);
    if (Check(PosSlot(slot) >= 0, __func__, "not a position matrix slot"))
        CopyMtx(m, State().m_amNrm[PosSlot(slot)]);
}

void GXSetCurrentMtx(std::uint32_t slot)
{
    LeaveBatch(__func__);
    if (Check(PosSlot(slot) >= 0, __func__, "not a position matrix slot"))
        State().m_nCurrentMtx = PosSlot(slot);
}

void GXLoadTexMtxImm(const Mtx m, std::uint32_t slot, GXTexGenType type)
{
    LeaveBatch(__func__);
    if (Check(TexSlot(slot) >= 0 && ValidTexType(type), __func__, "not a texture matrix slot or type"))
        CopyMtx(m, State().m_amTex[TexSlot(slot)]);
}

void GXSetTexCoordGen2(GXTexCoordID coord, GXTexGenType type, GXTexGenSrc source, std::uint32_t slot, bool normalise,
                       std::uint32_t postSlot)
{
    LeaveBatch(__func__);
    // The slot is stored as given, GX_IDENTITY or a raw texture slot, unlike GXLoadTexMtxImm,
    // which stores by index. Only coordinate 0, no normalising and an identity post-transform are
    // accepted.
    const bool slotFits = slot == GX_IDENTITY || TexSlot(slot) >= 0;
    if (!Check(coord == GX_TEXCOORD0 && ValidTexType(type) && source >= GX_TG_POS && source <= GX_TG_TEX0 && slotFits &&
                   !normalise && postSlot == GX_PTIDENTITY,
               __func__, "unsupported coordinate, type, source or matrix"))
        return;
    GXTexGenState& gen = State().m_TexGen;
    gen.m_byType = type;
    gen.m_bySource = source;
    gen.m_bySlot = std::uint8_t(slot);
}

void GXSetNumTexGens(std::uint8_t count)
{
    LeaveBatch(__func__);
    // 0 turns texture coordinate generation off, and 1 is the most that is supported.
    if (Check(count <= 1, __func__, "more than one texture coordinate"))
        State().m_TexGen.m_byCount = count;
}

void GXSetNumChans(std::uint8_t count)
{
    LeaveBatch(__func__);
    if (Check(count <= 1, __func__, "more than one colour channel"))
        State().m_Channel.m_byCount = count;
}

void GXSetChanCtrl(GXChannelID channel, bool lit, GXColorSrc ambientSource, GXColorSrc materialSource,
                   std::uint32_t lightMask, GXDiffuseFn diffuse, GXAttnFn attenuation)
{
    LeaveBatch(__func__);
    // The light mask must fit the eight bits it is stored in, and attenuation must be GX_AF_NONE,
    // so the attenuation function is not stored.
    if (!Check(channel == GX_COLOR0 && ValidColorSource(ambientSource) && ValidColorSource(materialSource) &&
                   lightMask <= 0xFF && (diffuse == GX_DF_NONE || diffuse == GX_DF_CLAMP) && attenuation == GX_AF_NONE,
               __func__, "unsupported channel, source, light mask or function"))
        return;
    GXChannelState& state = State().m_Channel;
    state.m_bLit = lit;
    state.m_byAmbientSource = ambientSource;
    state.m_byMaterialSource = materialSource;
    state.m_byLightMask = std::uint8_t(lightMask);
    state.m_byDiffuse = diffuse;
}

void GXSetChanMatColor(GXChannelID channel, GXColor color)
{
    LeaveBatch(__func__);
    if (Check(channel == GX_COLOR0, __func__, "unsupported channel"))
        State().m_Channel.m_Material = color;
}

void GXSetChanAmbColor(GXChannelID channel, GXColor color)
{
    LeaveBatch(__func__);
    if (Check(channel == GX_COLOR0, __func__, "unsupported channel"))
        State().m_Channel.m_Ambient = color;
}

void GXInitLightColor(GXLightObj* light, GXColor color)
{
    // The light setters change only the caller's object and not the GX state, so they leave an
    // open batch alone.
    if (Check(light != nullptr, __func__, "no light object"))
        light->m_Color = color;
}

void GXInitLightPos(GXLightObj* light, float x, float y, float z)
{
    if (Check(light != nullptr, __func__, "no light object"))
        light->m_afPos[0] = x, light->m_afPos[1] = y, light->m_afPos[2] = z;
}

void GXInitLightDir(GXLightObj* light, float x, float y, float z)
{
    if (Check(light != nullptr, __func__, "no light object"))
        light->m_afDir[0] = x, light->m_afDir[1] = y, light->m_afDir[2] = z;
}

void GXInitLightAttnK(GXLightObj* light, float k0, float k1, float k2)
{
    if (Check(light != nullptr, __func__, "no light object"))
        light->m_afAttnK[0] = k0, light->m_afAttnK[1] = k1, light->m_afAttnK[2] = k2;
}

void GXInitLightAttnA(GXLightObj* light, float a0, float a1, float a2)
{
    if (Check(light != nullptr, __func__, "no light object"))
        light->m_afAttnA[0] = a0, light->m_afAttnA[1] = a1, light->m_afAttnA[2] = a2;
}

void GXInitLightSpot(GXLightObj* light, float cutoffDegrees, GXSpotFn spot)
{
    if (Check(light != nullptr && spot <= GX_SP_RING2, __func__, "no light object or an unsupported spot function"))
        light->m_fSpotCutoff = cutoffDegrees, light->m_bySpotFn = spot;
}

void GXLoadLightObjImm(const GXLightObj* light, std::uint32_t lightID)
{
    LeaveBatch(__func__);
    // A non-zero power of two up to GX_LIGHT7 has exactly one bit set. 0b0110, or 0, is refused.
    const bool oneLight = lightID != 0 && lightID <= GX_LIGHT7 && (lightID & (lightID - 1)) == 0;
    if (!Check(light != nullptr && oneLight, __func__, "no light object or not one light number"))
        return;
    int index = 0;
    // The loop stops at the set bit, which the check above guarantees: 0b0100 gives index 2.
    while (!(lightID & (1u << index)))
        ++index;
    // The light is copied by value, so later changes to the caller's object have no effect until
    // it is loaded again.
    State().m_aLights[index] = *light;
}

void GXInitTexObj(GXTexObj* object, const void* image, std::uint16_t width, std::uint16_t height, GXTexFmt format,
                  GXTexWrapMode wrapS, GXTexWrapMode wrapT, bool mipMap)
{
    if (!Check(object != nullptr && image != nullptr, __func__, "no texture object or image"))
        return;
    // The object is zeroed before the size check, so a refused object keeps m_byValid at 0 and
    // GXLoadTexObj rejects it.
    std::memset(object, 0, sizeof *object);
    if (!Check(width >= 1 && width <= kMaxTextureSize && height >= 1 && height <= kMaxTextureSize &&
                   format >= GX_TF_RGB565 && format <= GX_TF_CMPR && ValidWrap(wrapS) && ValidWrap(wrapT),
               __func__, "unsupported size, format or wrap mode; the object is left unusable"))
        return;
    // Only the image pointer is stored, not the pixels, so the image must outlive the object's
    // use.
    object->m_pImage = image;
    object->m_wWidth = width;
    object->m_wHeight = height;
    object->m_byFormat = format;
    object->m_byWrapS = wrapS;
    object->m_byWrapT = wrapT;
    object->m_byMipMap = mipMap;
    // A mip-mapped texture gets trilinear minification and a maximum level of detail of 10, stored
    // as 160 sixteenths. Otherwise both filters are linear and the maximum is 0.
    object->m_byMinFilter = mipMap ? GX_LIN_MIP_LIN : GX_LINEAR;
    object->m_byMagFilter = GX_LINEAR;
    object->m_nMaxLOD = mipMap ? ToSixteenths(10.0f) : 0;
    object->m_byValid = 1;
}

void GXInitTexObjLOD(GXTexObj* object, GXTexFilter minFilter, GXTexFilter magFilter, float minLOD, float maxLOD,
                     float bias, bool biasClamp, bool edgeLOD, GXAnisotropy anisotropy)
{
    if (!Check(object != nullptr && minFilter <= GX_LIN_MIP_LIN && magFilter <= GX_LINEAR && anisotropy == GX_ANISO_1,
               __func__, "no texture object or an unsupported filter"))
        return;
    object->m_byMinFilter = minFilter;
    object->m_byMagFilter = magFilter;
    // Each level of detail is stored in sixteenths, so a bias of -0.5 gives -8. m_byValid is not
    // touched: this call neither makes a refused object usable nor makes a usable one unusable.
    object->m_nMinLOD = ToSixteenths(minLOD);
    object->m_nMaxLOD = ToSixteenths(maxLOD);
    object->m_nLODBias = ToSixteenths(bias);
    object->m_byBiasClamp = biasClamp;
    object->m_byEdgeLOD = edgeLOD;
    object->m_byAnisotropy = anisotropy;
}

void GXInitTexObjWrapMode(GXTexObj* object, GXTexWrapMode wrapS, GXTexWrapMode wrapT)
{
    if (!Check(object != nullptr && ValidWrap(wrapS) && ValidWrap(wrapT), __func__, "no texture object or an unsupported wrap mode"))
        return;
    object->m_byWrapS = wrapS;
    object->m_byWrapT = wrapT;
}

void GXLoadTexObj(const GXTexObj* object, GXTexMapID map)
{
    LeaveBatch(__func__);
    if (!Check(object != nullptr && object->m_byValid && map == GX_TEXMAP0, __func__, "no usable texture object or not map 0"))
        return;
    // The object is copied by value, so later changes to it take effect only when it is loaded
    // again.
    State().m_Pixel.m_Texture = *object;
    State().m_Pixel.m_bTextureLoaded = true;
    // The texel cache is told about this image, so a batch drawn afterwards does not keep the
    // texels decoded before this load.
    GXGetDrawing().Texels().Invalidate(object->m_pImage);
}

void GXInvalidateTexAll()
{
    LeaveBatch(__func__);
    GXGetDrawing().Texels().InvalidateAll();
}

void GXSetNumTevStages(std::uint8_t count)
{
    LeaveBatch(__func__);
    // Only one stage is accepted, so the count given must be exactly 1.
    if (Check(count == 1, __func__, "only one texture stage is supported"))
        State().m_Pixel.m_byTevStages = count;
}

void GXSetTevOp(GXTevStageID stage, GXTevMode mode)
{
    LeaveBatch(__func__);
    if (Check(stage == GX_TEVSTAGE0 && (mode == GX_MODULATE || mode == GX_PASSCLR), __func__, "unsupported stage or mode"))
        State().m_Pixel.m_byTevMode = mode;
}

void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, GXTexMapID map, GXChannelID color)
{
    LeaveBatch(__func__);
    // The colour must be GX_COLOR0A0, and it is not stored. The coordinate and map may each be 0
    // or null.
    if (!Check(stage == GX_TEVSTAGE0 && (coord == GX_TEXCOORD0 || coord == GX_TEXCOORD_NULL) &&
                   (map == GX_TEXMAP0 || map == GX_TEXMAP_NULL) && color == GX_COLOR0A0,
               __func__, "unsupported stage, coordinate, map or colour"))
        return;
    State().m_Pixel.m_byTevCoord = coord;
    State().m_Pixel.m_byTevMap = map;
}

void GXSetAlphaCompare(GXCompare compare0, std::uint8_t ref0, GXAlphaOp op, GXCompare compare1, std::uint8_t ref1)
{
    LeaveBatch(__func__);
    if (!Check(ValidCompare(compare0) && ValidCompare(compare1) && op <= GX_AOP_XNOR, __func__, "unsupported comparison or operation"))
        return;
    GXPixelState& pixel = State().m_Pixel;
    // Two comparisons against their own reference values, combined by op.
    pixel.m_abyAlphaCompare[0] = compare0;
    pixel.m_abyAlphaCompare[1] = compare1;
    pixel.m_abyAlphaRef[0] = ref0;
    pixel.m_abyAlphaRef[1] = ref1;
    pixel.m_byAlphaOp = op;
}

void GXSetZCompLoc(bool beforeTexture)
{
    LeaveBatch(__func__);
    State().m_Pixel.m_bZBeforeTexture = beforeTexture;
}

void GXSetZMode(bool compare, GXCompare function, bool update)
{
    LeaveBatch(__func__);
    if (!Check(ValidCompare(function), __func__, "unsupported comparison"))
        return;
    GXPixelState& pixel = State().m_Pixel;
    pixel.m_bZCompare = compare;
    pixel.m_byZFunction = function;
    pixel.m_bZUpdate = update;
}

void GXSetBlendMode(GXBlendMode mode, GXBlendFactor source, GXBlendFactor destination, GXLogicOp op)
{
    LeaveBatch(__func__);
    if (!Check(mode <= GX_BM_BLEND && source <= GX_BL_INVDSTALPHA && destination <= GX_BL_INVDSTALPHA && op == GX_LO_COPY,
               __func__, "unsupported mode, factor or logic operation"))
        return;
    GXPixelState& pixel = State().m_Pixel;
    // Every accepted mode other than GX_BM_BLEND turns blending off, and the logic operation must
    // be GX_LO_COPY.
    pixel.m_bBlend = mode == GX_BM_BLEND;
    pixel.m_byBlendSource = source;
    pixel.m_byBlendDestination = destination;
}

void GXSetCullMode(GXCullMode mode)
{
    LeaveBatch(__func__);
    if (Check(mode <= GX_CULL_BACK, __func__, "unsupported cull mode"))
        State().m_byCull = mode;
}

void GXSetCopyClear(GXColor color, std::uint32_t depth)
{
    LeaveBatch(__func__);
    if (!Check(depth <= GXFrameBuffer::kDeepest, __func__, "a depth beyond 24 bits"))
        return;
    State().m_CopyClearColor = color;
    State().m_dwCopyClearDepth = depth;
}

void GXSetTexCopySrc(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height)
{
    LeaveBatch(__func__);
    int* source = State().m_anCopySrc;
    // The copy source is stored as given, with no clamp to the frame buffer.
    source[0] = left, source[1] = top, source[2] = width, source[3] = height;
}

void GXSetTexCopyDst(std::uint16_t width, std::uint16_t height, GXTexFmt format, bool mipMap)
{
    LeaveBatch(__func__);
    if (!Check(format == GX_TF_RGB565 && !mipMap, __func__, "only RGB565 copies without mip maps are supported"))
        return;
    State().m_anCopyDst[0] = width;
    State().m_anCopyDst[1] = height;
}

void GXCopyTex(void* image, bool clear)
{
    LeaveBatch(__func__);
    if (!Check(image != nullptr, __func__, "no destination image"))
        return;
    // The state is taken from GXFinishedState rather than State for this copy out of the frame
    // buffer.
    GXState& state = GXFinishedState();
    const int* source = state.m_anCopySrc;
    const int* destination = state.m_anCopyDst;
    Check(source[2] == destination[0] && source[3] == destination[1], __func__,
          "source and destination sizes differ; the part they share is copied");
    GXFrameBuffer& frameBuffer = GXGetFrameBuffer();
    // Only the area the two sizes share is copied, with rows spaced at the destination width. A
    // 64x32 source into a 32x32 destination copies 32x32 and reports the mismatch.
    frameBuffer.CopyToRGB565(source[0], source[1], std::min(source[2], destination[0]), std::min(source[3], destination[1]),
                             static_cast<std::uint8_t*>(image), destination[0]);
    // RGB565 uses two bytes a texel, so a 32x32 destination marks 2048 bytes written. The casts to
    // size_t keep the product from overflowing int.
    GXGetDrawing().Texels().Written(image, std::size_t(destination[0]) * std::size_t(destination[1]) * 2);
    if (clear)
        frameBuffer.Fill(source[0], source[1], source[2], source[3], state.m_CopyClearColor, state.m_dwCopyClearDepth);
    ++state.m_Counters.m_nCopies;
}

void GXPixModeSync()
{
    // Its only effect is to leave an open batch, dropping it.
    LeaveBatch(__func__);
}
