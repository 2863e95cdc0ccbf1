/*
 * Writes each face the face callbacks accept into the render passes as one triangle of ModelVertex
 * records per render layer, or into the alpha cache when RS_AlphaSorted is set.
 * RenderFaceListModel walks the faces. FetchFace gathers and adjusts a face's positions, normals,
 * colours, texture rows and light-map coordinates once into a ModelFace. WriteFace then picks a
 * ModelCase for each layer through DynamicCase or MaterialCase and fills geometry and layer data.
 * Transformer::renderState decides which inputs are fetched, and the same bits are tested again
 * when writing, so a field that was not fetched is not read.
 */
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
    const void* m_pFace;
    const float* m_apRows[3];
    Vector2 m_avLightMap[3];
    bool m_bLightMap;
    const Vector3* m_apPositions[3];
    const Vector3* m_apNormals[3];
    const Vector4* m_apColours[3];
    Vector4 m_avReplaced[3];
    // Per vertex the colour word and its RGB with alpha byte 0.
    u32 m_adwColour[3];
    u32 m_adwRGB[3];
};

// Fills f for the face in f.m_pFace. Colours that need changing are copied into m_avReplaced and
// the colour pointers are redirected there, so the packing below and WriteGeometry's callers see
// the changed values.
void FetchFace(const Transformer::FaceCBSet& cb, void* context, ModelFace& f)
{
    const u32 rs = Transformer::renderState;
    if (rs & Transformer::RS_TexCoords)
        cb.TexCoords(context, f.m_pFace, f.m_apRows);
    // True only when light-mapping is on and the callback supplied coordinates for this face.
    // Otherwise m_avLightMap is left unread, because only LightMapped reads it.
    f.m_bLightMap = (rs & Transformer::RS_LightMap) && cb.LightMap(context, f.m_pFace, f.m_avLightMap);
    cb.LightingData(context, f.m_pFace, f.m_apPositions, f.m_apNormals, f.m_apColours);
    const u32* packed[3] = {};
    if (rs & Transformer::RS_PackedColours)
        cb.Colors(context, f.m_pFace, reinterpret_cast<const Vector4**>(packed));

    // A light-mapped face without packed colours keeps only its alpha, with its RGB set to kFull.
    const bool bWhiten = f.m_bLightMap && !(rs & Transformer::RS_PackedColours);
    // Object alpha scales the float alpha by Lighter::alphaComponent; for example, alpha 1.0 with
    // a component of 0.5 gives 0.5.
    const bool bObjectAlpha = Transformer::sm_CurMaterialState.TestFlag(MaterialState::ObjectAlpha);
    for (int n = 0; n < 3; ++n)
    {
        if (bWhiten || bObjectAlpha)
        {
            const Vector4& c = *f.m_apColours[n];
            f.m_avReplaced[n] = bWhiten ? Vector4(kFull, kFull, kFull, c.a) : c;
            if (bObjectAlpha)
                f.m_avReplaced[n].a *= Lighter::alphaComponent;
            f.m_apColours[n] = &f.m_avReplaced[n];
        }
        if (rs & Transformer::RS_PackedColours)
        {
            // With a light-map tile, ORing ~kAlphaMask sets every bit outside the alpha byte, so
            // the RGB becomes full and only the packed alpha is kept.
            const u32 word = f.m_bLightMap ? *packed[n] | ~kAlphaMask : *packed[n];
            f.m_adwColour[n] = word;
            f.m_adwRGB[n] = word & ~kAlphaMask;
        }
        else
        {
            // Float path: the RGB is packed from the colour, and the alpha byte comes from its a
            // through ChannelByte.
            f.m_adwRGB[n] = PackRGB(*f.m_apColours[n]);
            f.m_adwColour[n] = f.m_adwRGB[n] | ChannelByte(f.m_apColours[n]->a);
        }
    }
}

// Tests in a fixed order: a light-map layer wins over any texture-matrix flag, and FromPosition
// wins over FromUV. A light-map layer only counts while RS_LightMap is on.
ModelCase DynamicCase(const Transformer::RenderLayer& layer, bool bLightMap)
{
    const u32 tm = layer.m_TexMatrix.m_Flags.m_dwFlags;
    if ((Transformer::renderState & Transformer::RS_LightMap) && (layer.m_dwDynamicFlags & Transformer::DK_LightMap))
        return bLightMap ? LightMapped : LightMapDropped;
    if (tm & TextureMatrix::FromPosition)
        return (layer.m_dwDynamicFlags & Transformer::DK_Colour) ? LayerColour : ProjectedWhite;
    return (tm & TextureMatrix::FromUV) ? TransformedUV : PlainDynamic;
}

// A material layer counts as textured only when it has LF_Textured and texture rows were fetched.
// Only the first material layer, if textured and free of kAlphaModes, writes the full colour word;
// the others write RGB with alpha 0.
ModelCase MaterialCase(const Transformer::RenderLayer& layer, bool bFirst)
{
    if (!(layer.m_dwFlags & Transformer::LF_Textured) || !(Transformer::renderState & Transformer::RS_TexCoords))
        return Untextured;
    return bFirst && !(layer.m_dwFlags & kAlphaModes) ? FirstTextured : Textured;
}

// Reads floats k and k+1 of each vertex's row, so m_nTexCoordSlot indexes floats, not pairs; for
// example, slot 2 reads floats 2 and 3.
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
    const u32 tm = layer.m_TexMatrix.m_Flags.m_dwFlags;
    switch (c)
    {
    case LightMapDropped:
        break;
    case LightMapped:
        WriteColours(v, f.m_adwColour, 0);
        for (int n = 0; n < 3; ++n)
            v[n]->tex = f.m_avLightMap[n];
        break;
    case LayerColour:
        for (int n = 0; n < 3; ++n)
            v[n]->diffuse = (tm & TextureMatrix::DepthFade) ? PackColour(layer.Colour()) : kWhite;
        break;
    case ProjectedWhite:
        // With any of these flags the full colour word is ORed with kWhite; otherwise the RGB is
        // kept and the alpha byte is set through kAlphaMask.
        if (tm & (TextureMatrix::DepthFade | TextureMatrix::NormalAlpha | TextureMatrix::NormalGrey))
            WriteColours(v, f.m_adwColour, kWhite);
        else
            WriteColours(v, f.m_adwRGB, kAlphaMask);
        break;
    case TransformedUV:
        WriteColours(v, f.m_adwRGB, kAlphaMask);
        if (Transformer::renderState & Transformer::RS_TexCoords)
            WriteUV(v, f.m_apRows, layer.m_nTexCoordSlot);
        break;
    case PlainDynamic:
    case Untextured:
        WriteColours(v, f.m_adwColour, 0);
        break;
    case FirstTextured:
        WriteColours(v, f.m_adwColour, 0);
        WriteUV(v, f.m_apRows, layer.m_nTexCoordSlot);
        break;
    case Textured:
        WriteColours(v, f.m_adwRGB, 0);
        WriteUV(v, f.m_apRows, layer.m_nTexCoordSlot);
        break;
    }
}

// Positions (into world space in the alpha cache) and normals.
void WriteGeometry(const ModelFace& f, ModelVertex** v, bool bWorld)
{
    for (int n = 0; n < 3; ++n)
    {
        v[n]->pos = bWorld ? Transformer::model2world.TransformPoint(*f.m_apPositions[n]) : *f.m_apPositions[n];
        v[n]->norm = *f.m_apNormals[n];
    }
}

// Opens the face's deferred primitive; a face without a light-map tile records no page.
void StartDeferredFace(bool bLightMap)
{
    Transformer::AlphaCacheReserve(1, 3);
    // masked is RS_LightMap only when light-mapping is on and the face has no tile. Clearing it
    // around AlphaCacheStartPrim keeps the primitive from recording a page, and ORing it back
    // restores renderState exactly.
    const u32 masked = bLightMap ? 0 : Transformer::renderState & Transformer::RS_LightMap;
    Transformer::renderState &= ~masked;
    Transformer::AlphaCacheStartPrim(RendererSupport::Tri);
    Transformer::renderState |= masked;
}

void WriteFace(const ModelFace& f, int layers)
{
    const bool bDeferred = Transformer::renderState & Transformer::RS_AlphaSorted;
    // Alpha-cache positions go to world space unless model2world is the identity; pass vertices
    // stay in model space.
    const bool bWorld = bDeferred && !Transformer::model2worldIdent;
    if (bDeferred)
        StartDeferredFace(f.m_bLightMap);
    else if (!ReservePassRoom())
        return;
    bool bFirst = true;
    for (int j = 0; j < layers; ++j)
    {
        const Transformer::RenderLayer& layer = Transformer::sm_aRenderLayer[j];
        const bool bDynamic = layer.m_dwFlags & Transformer::LF_Dynamic;
        const ModelCase c = bDynamic ? DynamicCase(layer, f.m_bLightMap) : MaterialCase(layer, bFirst);
        // bFirst stays true only until the first material layer, so dynamic layers ahead of it do
        // not use it up.
        bFirst = bFirst && bDynamic;
        ModelVertex* v[3];
        // Deferred faces take three cache vertices for every layer, LightMapDropped ones included,
        // and those keep only geometry. The passes drop that triangle instead.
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
        // A result of 2 ends the whole list, any other nonzero result skips just this face, and 0
        // accepts it. Only accepted faces count in totalConsideredTris.
        const int result = cb.FacePtr(context, first, i, f.m_pFace);
        if (result == 2)
            return;
        if (result != 0)
            continue;
        ++totalConsideredTris;
        FetchFace(cb, context, f);
        WriteFace(f, layers);
    }
}
