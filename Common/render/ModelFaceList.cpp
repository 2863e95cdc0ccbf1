#include "Common/render/ModelFaceList.h"

#include "Common/render/FaceListSupport.h"
#include "Common/render/Lighter.h"

using namespace FaceListSupport;

namespace
{
// What a render layer writes for a face (see WriteLayer).
enum ModelCase
{
    LightMapDropped, // light-map layer, face without a tile: the layer draws nothing
    LightMapped,     // light-map layer: vertex colour, light-map coordinates
    LayerColour,     // projected constant-colour layer
    ProjectedWhite,  // projected layer: white or vertex RGB opaque
    TransformedUV,   // uv-transformed dynamic layer: vertex RGB opaque, its uv pair
    PlainDynamic,    // other dynamic layer: vertex colour
    FirstTextured,   // first textured material layer without alpha modes: vertex colour, uv
    Textured,        // other textured material layer: vertex RGB with alpha 0, uv
    Untextured,      // untextured material layer: vertex colour
};

// The inputs of one accepted face, fetched once for all its layers.
struct ModelFace
{
    const void* face;
    const float* rows[3];
    Vector2 lightMap[3];
    bool bLightMap;
    const Vector3* positions[3];
    const Vector3* normals[3];
    const Vector4* colours[3];
    Vector4 replaced[3];
    // Per vertex the colour word and its RGB with alpha byte 0.
    u32 colour[3];
    u32 rgb[3];
};

void FetchFace(const Transformer::FaceCBSet& cb, void* context, ModelFace& f)
{
    const u32 rs = Transformer::renderState;
    if (rs & Transformer::RS_TexCoords)
        cb.TexCoords(context, f.face, f.rows);
    f.bLightMap = (rs & Transformer::RS_LightMap) && cb.LightMap(context, f.face, f.lightMap);
    cb.LightingData(context, f.face, f.positions, f.normals, f.colours);
    const u32* packed[3] = {};
    if (rs & Transformer::RS_PackedColours)
        cb.Color(context, f.face, reinterpret_cast<const Vector4**>(packed));

    const bool bWhiten = f.bLightMap && !(rs & Transformer::RS_PackedColours);
    const bool bObjectAlpha = Transformer::sm_CurMaterialState.TestFlag(MaterialState::ObjectAlpha);
    for (int n = 0; n < 3; ++n)
    {
        if (bWhiten || bObjectAlpha)
        {
            const Vector4& c = *f.colours[n];
            f.replaced[n] = bWhiten ? Vector4(kFull, kFull, kFull, c.a) : c;
            if (bObjectAlpha)
                f.replaced[n].a *= Lighter::alphaComponent;
            f.colours[n] = &f.replaced[n];
        }
        if (rs & Transformer::RS_PackedColours)
        {
            const u32 word = f.bLightMap ? *packed[n] | ~kAlphaMask : *packed[n];
            f.colour[n] = word;
            f.rgb[n] = word & ~kAlphaMask;
        }
        else
        {
            f.rgb[n] = PackRGB(*f.colours[n]);
            f.colour[n] = f.rgb[n] | ChannelByte(f.colours[n]->a);
        }
    }
}

ModelCase DynamicCase(const Transformer::RenderLayer& layer, bool bLightMap)
{
    const u32 tm = layer.m_TexMatrix.m_Flags;
    if ((Transformer::renderState & Transformer::RS_LightMap) && (layer.m_dwDynamicKind & Transformer::DK_LightMap))
        return bLightMap ? LightMapped : LightMapDropped;
    if (tm & TextureMatrix::FromPosition)
        return (layer.m_dwDynamicKind & Transformer::DK_Colour) ? LayerColour : ProjectedWhite;
    return (tm & TextureMatrix::FromUV) ? TransformedUV : PlainDynamic;
}

ModelCase MaterialCase(const Transformer::RenderLayer& layer, bool bFirst)
{
    if (!(layer.m_dwLayerFlags & Transformer::LF_Textured) || !(Transformer::renderState & Transformer::RS_TexCoords))
        return Untextured;
    const u32 alphaModes = Transformer::LF_AlphaScale | Transformer::LF_DetailFade | Transformer::LF_MacroFade;
    return bFirst && !(layer.m_dwLayerFlags & alphaModes) ? FirstTextured : Textured;
}

void WriteUV(ModelVertex** v, const float* const* rows, int k)
{
    for (int n = 0; n < 3; ++n)
        v[n]->tex = Vector2(rows[n][k], rows[n][k + 1]);
}

void WriteColours(ModelVertex** v, const u32* words, u32 orMask)
{
    for (int n = 0; n < 3; ++n)
        v[n]->diffuse = words[n] | orMask;
}

// Colour and texture coordinates of one layer's three vertices.
void WriteLayer(ModelCase c, const Transformer::RenderLayer& layer, const ModelFace& f, ModelVertex** v)
{
    const u32 tm = layer.m_TexMatrix.m_Flags;
    switch (c)
    {
    case LightMapDropped:
        break;
    case LightMapped:
        WriteColours(v, f.colour, 0);
        for (int n = 0; n < 3; ++n)
            v[n]->tex = f.lightMap[n];
        break;
    case LayerColour:
        for (int n = 0; n < 3; ++n)
            v[n]->diffuse = (tm & TextureMatrix::DepthFade) ? PackColour(layer.m_vColour) : kWhite;
        break;
    case ProjectedWhite:
        if (tm & (TextureMatrix::DepthFade | TextureMatrix::NormalAlpha | TextureMatrix::NormalGrey))
            WriteColours(v, f.colour, kWhite);
        else
            WriteColours(v, f.rgb, kAlphaMask);
        break;
    case TransformedUV:
        WriteColours(v, f.rgb, kAlphaMask);
        if (Transformer::renderState & Transformer::RS_TexCoords)
            WriteUV(v, f.rows, layer.m_nTexCoordIndex);
        break;
    case PlainDynamic:
    case Untextured:
        WriteColours(v, f.colour, 0);
        break;
    case FirstTextured:
        WriteColours(v, f.colour, 0);
        WriteUV(v, f.rows, layer.m_nTexCoordIndex);
        break;
    case Textured:
        WriteColours(v, f.rgb, 0);
        WriteUV(v, f.rows, layer.m_nTexCoordIndex);
        break;
    }
}

// Positions (into world space in the alpha cache) and normals.
void WriteGeometry(const ModelFace& f, ModelVertex** v, bool bWorld)
{
    for (int n = 0; n < 3; ++n)
    {
        v[n]->pos = bWorld ? Transformer::model2world.TransformPoint(*f.positions[n]) : *f.positions[n];
        v[n]->norm = *f.normals[n];
    }
}

// Opens the face's deferred primitive; a face without a light-map tile records no page.
void StartDeferredFace(bool bLightMap)
{
    Transformer::AlphaCacheReserve(1, 3);
    const u32 masked = bLightMap ? 0 : Transformer::renderState & Transformer::RS_LightMap;
    Transformer::renderState &= ~masked;
    Transformer::AlphaCacheStartPrim(RendererSupport::Tri);
    Transformer::renderState |= masked;
}

void WriteFace(const ModelFace& f, int layers)
{
    const bool bDeferred = Transformer::renderState & Transformer::RS_AlphaSorted;
    const bool bWorld = bDeferred && !Transformer::model2worldIdent;
    if (bDeferred)
        StartDeferredFace(f.bLightMap);
    else
        ReservePassRoom();
    bool bFirst = true;
    for (int j = 0; j < layers; ++j)
    {
        const Transformer::RenderLayer& layer = Transformer::sm_aRenderLayer[j];
        const bool bDynamic = layer.m_dwLayerFlags & Transformer::LF_Dynamic;
        const ModelCase c = bDynamic ? DynamicCase(layer, f.bLightMap) : MaterialCase(layer, bFirst);
        bFirst = bFirst && bDynamic;
        ModelVertex* v[3];
        if (bDeferred)
            for (int n = 0; n < 3; ++n)
                v[n] = static_cast<ModelVertex*>(Transformer::AlphaCacheNextVertex());
        else
        {
            TakePassSlots(j, v);
            if (c == LightMapDropped)
            {
                DropPassTriangle();
                continue;
            }
        }
        WriteGeometry(f, v, bWorld);
        WriteLayer(c, layer, f, v);
    }
}
}

void RenderFaceListModel(void* context, int first, int count)
{
    const Transformer::FaceCBSet& cb = *Transformer::faceCBSet;
    const int layers = LayerCount();
    PreparePasses();
    ModelFace f;
    for (int i = 0; i < count; ++i)
    {
        const int result = cb.FacePtr(context, first, i, f.face);
        if (result == 2)
            return;
        if (result != 0)
            continue;
        ++totalConsideredTris;
        FetchFace(cb, context, f);
        WriteFace(f, layers);
    }
}
