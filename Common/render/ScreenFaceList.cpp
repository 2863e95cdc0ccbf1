/*
 * Rasterises a batch of faces on the processor. For each face index, Run asks the face callbacks
 * for the face and its projected vertices, divides by w, culls back faces, gathers texture rows,
 * environment and light-map coordinates and vertex colours into one ScreenFace, reserves room, and
 * writes three ScreenVertex records per render layer. Colours flow through m_apColours, which
 * points either at the callback's data or at the face's own slots after lighting, whitening or
 * object-alpha scaling. Each layer takes its slots from the alpha cache or from its pass, fills
 * colour and coordinates by its flags, then gets position and w.
 */
#include "Common/render/ScreenFaceList.h"

#include <bit>

#include "Common/render/FaceList.h"
#include "Common/render/FaceListSupport.h"
#include "Common/render/Lighter.h"

using namespace FaceListSupport;

namespace
{
typedef Transformer TF;

// The render-state bits that a fixed member takes from its N.
constexpr u32 kSelectorBits = TF::RS_AlphaSorted | TF::RS_TexCoords | TF::RS_VertexColours | TF::RS_LightMap |
                              TF::RS_TwoSided;
// A packed alpha byte as a float alpha: 255 reads as 0.998.
constexpr float kByteToAlpha = kFull / 255.0f;
// Pins the exact bit pattern of the constant, so a change to kFull or to the division shows up at
// compile time.
static_assert(std::bit_cast<u32>(kByteToAlpha) == 0x3B803EB6);

// The unprojected clip position, as the texture matrices and the layer projection take it when
// coordinates come from the position.
Vector4 Homogeneous(const ProjectedVertex& p)
{
    return Vector4(p.x, p.y, p.z, p.w);
}

// The inputs of one face, fetched once for all its layers.
struct ScreenFace
{
    // Opaque face handle from FacePtr, handed back to every later callback for this face.
    const void* m_pFace;
    // Filled by ProjVerts; their rhw turns x, y and z into screen values, and their w feeds the
    // alpha fade.
    const ProjectedVertex* m_apProj[3];
    // Screen positions.
    float m_afX[3], m_afY[3], m_afZ[3];
    // One float row per vertex: a layer's uv pair sits at its slot k and k + 1, and a per-vertex
    // alpha at k - 1.
    const float* m_apRows[3];  // with RS_TexCoords
    Vector2 m_avEnv[3];        // with m_bEnv
    Vector2 m_avLightMap[3];   // with m_bLightMap
    bool m_bEnv;
    // True only when RS_LightMap is on and the LightMap callback reported a tile for this face.
    bool m_bLightMap;
    bool m_bPacked;
    // The face colours: Vector4s, or packed words with m_bPacked; the geometry's own or the
    // slots.
    const void* m_apColours[3];
    // Owned storage for colours this code computes or changes; m_apColours then points here
    // instead of at callback data.
    Vector4 m_avFloatSlot[3];
    u32 m_adwPackedSlot[3];

    const Vector4& Float(int n) const { return *static_cast<const Vector4*>(m_apColours[n]); }
    u32 Packed(int n) const { return *static_cast<const u32*>(m_apColours[n]); }
    u32 Whole(int n) const { return m_bPacked ? Packed(n) : PackColour(Float(n)); }
    // Clears the alpha bits of a packed word, or packs the float colour without alpha, so a layer
    // can OR in its own alpha byte.
    u32 RGB(int n) const { return m_bPacked ? Packed(n) & ~kAlphaMask : PackRGB(Float(n)); }
    float Alpha(int n) const { return m_bPacked ? float(Packed(n) & kAlphaMask) * kByteToAlpha : Float(n).a; }
};

// The rasteriser body. Has<Bit> is the one test of a render-state bit: for a selector bit of a
// fixed member it is a constant from N.
template <int A, int N>
struct Raster
{
    template <u32 Bit>
    static bool Has()
    {
        // A fixed member folds the test to a constant, so the unused branches of the body drop
        // out; bits outside kSelectorBits, such as RS_EnvMap or RS_PackedColours, are read from
        // renderState in every member.
        if constexpr (A == 1 && (Bit & kSelectorBits) != 0)
            return (N & Bit) != 0;
        else
            return (TF::renderState & Bit) != 0;
    }

    static void Run(void* context, int first, int count)
    {
        const TF::FaceCBSet& cb = *TF::faceCBSet;
        // Layer count and pass preparation are done once per batch, not per face.
        const int layers = LayerCount();
        PreparePasses();
        // One ScreenFace is reused for every face of the batch.
        ScreenFace f;
        for (int i = 0; i < count; ++i)
        {
            // A result of 2 ends the whole batch, any other nonzero value skips only this face;
            // ProjVerts is called only after a 0, and its nonzero result also skips the face.
            const int result = cb.FacePtr(context, first, i, f.m_pFace);
            if (result == 2)
                return;
            if (result != 0 || cb.ProjVerts(context, f.m_pFace, f.m_apProj[0], f.m_apProj[1], f.m_apProj[2]))
                continue;
            // Counts faces that got projected vertices, before back-face culling.
            ++totalConsideredTris;
            for (int n = 0; n < 3; ++n)
            {
                // Only x and y are needed for the cull test; z is divided later, so culled faces
                // never pay for it.
                f.m_afX[n] = f.m_apProj[n]->x * f.m_apProj[n]->rhw;
                f.m_afY[n] = f.m_apProj[n]->y * f.m_apProj[n]->rhw;
            }
            if (!Has<TF::RS_TwoSided>() && !FacesViewer(f))
                continue;
            FetchInputs(cb, context, f);
            FaceColours(cb, context, f);
            for (int n = 0; n < 3; ++n)
                f.m_afZ[n] = f.m_apProj[n]->z * f.m_apProj[n]->rhw;
            // A failed reservation drops this face only; the loop goes on to the next one.
            if (Reserve(f))
                DrawLayers(cb, context, f, layers);
        }
    }

    // Twice the signed screen area is negative for faces turned to the viewer; not a number
    // draws the face.
    static bool FacesViewer(const ScreenFace& f)
    {
        // Example: (0,1), (0,0), (1,0) gives 1·1 − 0·0 = 1 and is culled; swapping the first and
        // last vertex gives −1 and is drawn. Zero area is culled too.
        const float area = (f.m_afX[2] - f.m_afX[1]) * (f.m_afY[0] - f.m_afY[1]) - (f.m_afX[0] - f.m_afX[1]) * (f.m_afY[2] - f.m_afY[1]);
        return !(area >= 0.0f);
    }

    static void FetchInputs(const TF::FaceCBSet& cb, void* context, ScreenFace& f)
    {
        if (Has<TF::RS_TexCoords>())
            cb.TexCoords(context, f.m_pFace, f.m_apRows);
        f.m_bEnv = Has<TF::RS_EnvMap>();
        if (f.m_bEnv)
        {
            const Vector3* positions[3];
            const Vector3* normals[3];
            cb.AutoTexCoords(context, f.m_pFace, positions, normals);
            for (int n = 0; n < 3; ++n)
                TF::TexCoordEnvMap(*positions[n], *normals[n], f.m_avEnv[n]);
        }
        // Short-circuit: the LightMap callback runs only when the light-map bit is on.
        f.m_bLightMap = Has<TF::RS_LightMap>() && cb.LightMap(context, f.m_pFace, f.m_avLightMap);
    }

    // Lit colours, or the given ones whitened on a light-mapped face or with the object alpha.
    static void FaceColours(const TF::FaceCBSet& cb, void* context, ScreenFace& f)
    {
        const Vector3* positions[3];
        const Vector3* normals[3];
        const Vector4* given[3];
        // Without vertex colours each vertex is lit into a float slot, so these colours are never
        // packed.
        if (!Has<TF::RS_VertexColours>())
        {
            f.m_bPacked = false;
            cb.LightingData(context, f.m_pFace, positions, normals, given);
            for (int n = 0; n < 3; ++n)
            {
                Lighter::LightCalculate(positions[n], normals[n], given[n], &f.m_avFloatSlot[n], nullptr, 0.0f);
                f.m_apColours[n] = &f.m_avFloatSlot[n];
            }
            return;
        }
        f.m_bPacked = Has<TF::RS_PackedColours>();
        // Either callback fills given; the specular path reads the colours through LightingData.
        if (Has<TF::RS_Specular>())
            cb.LightingData(context, f.m_pFace, positions, normals, given);
        else
            cb.Colors(context, f.m_pFace, given);
        for (int n = 0; n < 3; ++n)
            f.m_apColours[n] = given[n];
        // A light-mapped face keeps only its alpha; otherwise object alpha scales float colours
        // only, and packed colours pass unchanged.
        if (Has<TF::RS_LightMap>() && f.m_bLightMap)
            Whiten(f);
        else if (TF::sm_CurMaterialState.TestFlag(MaterialState::ObjectAlpha) && !f.m_bPacked)
            for (int n = 0; n < 3; ++n)
            {
                // The given colours are const, so the scaling happens on a copy in the face's own
                // slot.
                f.m_avFloatSlot[n] = f.Float(n);
                f.m_avFloatSlot[n].a *= Lighter::alphaComponent;
                f.m_apColours[n] = &f.m_avFloatSlot[n];
            }
    }

    static void Whiten(ScreenFace& f)
    {
        for (int n = 0; n < 3; ++n)
        {
            if (f.m_bPacked)
            {
                // ORing the complement of kAlphaMask sets every colour bit and keeps the alpha
                // byte.
                f.m_adwPackedSlot[n] = f.Packed(n) | ~kAlphaMask;
                f.m_apColours[n] = &f.m_adwPackedSlot[n];
            }
            else
            {
                f.m_avFloatSlot[n] = Vector4(kFull, kFull, kFull, f.Float(n).a);
                f.m_apColours[n] = &f.m_avFloatSlot[n];
            }
        }
    }

    // Room on the passes, or the face's deferred primitive (recording no light-map page for a
    // face without a tile); false when the passes have no memory to write into.
    static bool Reserve(const ScreenFace& f)
    {
        // Unsorted faces need pass room; the sorted path always succeeds.
        if (!Has<TF::RS_AlphaSorted>())
            return ReservePassRoom();
        TF::AlphaCacheReserve(1, 3);
        if (Has<TF::RS_LightMap>() && !f.m_bLightMap)
        {
            // The bit is cleared only around StartPrim and set again at once, so later faces of
            // the batch still see it.
            TF::renderState &= ~TF::RS_LightMap;
            TF::AlphaCacheStartPrim(RendererSupport::Tri);
            TF::renderState |= TF::RS_LightMap;
        }
        else
            TF::AlphaCacheStartPrim(RendererSupport::Tri);
        return true;
    }

    static void DrawLayers(const TF::FaceCBSet& cb, void* context, const ScreenFace& f, int layers)
    {
        // True until the first static layer is drawn; MaterialLayer keeps the whole colour only on
        // that layer.
        bool bFirst = true;
        for (int k = 0; k < layers; ++k)
        {
            const TF::RenderLayer& layer = TF::sm_aRenderLayer[k];
            ScreenVertex* v[3];
            if (Has<TF::RS_AlphaSorted>())
                for (int n = 0; n < 3; ++n)
                    v[n] = static_cast<ScreenVertex*>(TF::AlphaCacheNextScreenVertex());
            else
                TakePassSlots(k, v);
            // Starts as each vertex's rhw; ProjectedUV may replace it for a dividing layer.
            float w[3] = {f.m_apProj[0]->rhw, f.m_apProj[1]->rhw, f.m_apProj[2]->rhw};
            if (!(layer.m_dwFlags & TF::LF_Dynamic))
            {
                MaterialLayer(layer, f, v, bFirst);
                bFirst = false;
            }
            else if (Has<TF::RS_LightMap>() && (layer.m_dwDynamicFlags & TF::DK_LightMap))
            {
                // An unsorted pass drops the triangle and skips the position write below; a sorted
                // slot is already taken and must still get positions.
                if (!f.m_bLightMap && !Has<TF::RS_AlphaSorted>())
                {
                    DropPassTriangle();
                    continue;
                }
                // Without a tile the deferred slots get positions only: the flush skips them,
                // the depth sort averages them.
                if (f.m_bLightMap)
                    LightMapLayer(f, v);
            }
            else
                DynamicLayer(cb, context, layer, f, v, w);
            for (int n = 0; n < 3; ++n)
            {
                // Written after the layer so that a changed w reaches tex.w, since SetUV writes
                // only x, y and z of tex.
                v[n]->pos = Vector3(f.m_afX[n], f.m_afY[n], f.m_afZ[n]);
                v[n]->tex.w = w[n];
            }
        }
    }

    static void SetUV(ScreenVertex* v, const Vector2& uv)
    {
        v->tex.x = uv.x;
        v->tex.y = uv.y;
        // Zero third coordinate, so tex.w alone carries the per-vertex divisor.
        v->tex.z = 0.0f;
    }

    static void LightMapLayer(const ScreenFace& f, ScreenVertex** v)
    {
        for (int n = 0; n < 3; ++n)
        {
            // The whole colour, already whitened to full RGB when the face has vertex colours,
            // keeping its alpha.
            v[n]->diffuse = f.Whole(n);
            SetUV(v[n], f.m_avLightMap[n]);
        }
    }

    static void MaterialLayer(const TF::RenderLayer& layer, const ScreenFace& f, ScreenVertex** v, bool bFirst)
    {
        const u32 flags = layer.m_dwFlags;
        const bool bTextured = Has<TF::RS_TexCoords>() && (flags & TF::LF_Textured);
        // Untextured layers, and a first static layer with no kAlphaModes flag, take the whole
        // colour; other textured layers take RGB with the computed alpha.
        for (int n = 0; n < 3; ++n)
            v[n]->diffuse = !bTextured || (bFirst && !(flags & kAlphaModes))
                                ? f.Whole(n)
                                : f.RGB(n) | ChannelByte(ComputedAlpha(layer, f, n));
        if (bTextured)
            MaterialUV(layer, f, v);
    }

    static float ComputedAlpha(const TF::RenderLayer& layer, const ScreenFace& f, int n)
    {
        const int k = layer.m_nTexCoordSlot;
        // Called only for textured layers, so this face's rows were fetched. Slot 0 uses the
        // colour alpha; a slot above 0 reads the float just before its uv pair, then fades it by
        // the vertex's w.
        return FadedAlpha(layer, k > 0 ? f.m_apRows[n][k - 1] : f.Alpha(n), f.m_apProj[n]->w);
    }

    // A textured material layer's coordinates: its uv pair, the environment map or the
    // projected position, directly or through its texture matrix. A source the face lacks
    // leaves the coordinates unwritten.
    static void MaterialUV(const TF::RenderLayer& layer, const ScreenFace& f, ScreenVertex** v)
    {
        const u32 flags = layer.m_dwFlags;
        const TextureMatrix& tm = layer.m_TexMatrix;
        const int k = layer.m_nTexCoordSlot;
        if ((flags & TF::LF_EnvMap) && !f.m_bEnv)
            return;
        for (int n = 0; n < 3; ++n)
        {
            const Vector2 source = (flags & TF::LF_EnvMap) ? f.m_avEnv[n] : Vector2(f.m_apRows[n][k], f.m_apRows[n][k + 1]);
            Vector2 uv = source;
            // A position-driven matrix ignores the uv source and projects the clip position; any
            // other matrix transforms the source; no matrix keeps the source as is.
            if ((flags & TF::LF_TexMatrix) && !(flags & TF::LF_EnvMap) && (tm.Is(TextureMatrix::FromPosition)))
                tm.Project(Homogeneous(*f.m_apProj[n]), uv);
            else if (flags & TF::LF_TexMatrix)
                tm.Project(source, uv);
            SetUV(v[n], uv);
        }
    }

    // A dynamic layer other than the light map: coordinates and colour by its texture-matrix
    // flags.
    static void DynamicLayer(const TF::FaceCBSet& cb, void* context, const TF::RenderLayer& layer,
                             const ScreenFace& f, ScreenVertex** v, float* w)
    {
        // The texture-matrix flags pick both the coordinate source and the colour rule below.
        const u32 tm = layer.m_TexMatrix.m_Flags.m_dwFlags;
        float depth[3] = {0.0f, 0.0f, 0.0f};
        if (tm & TextureMatrix::FromPosition)
            ProjectedUV(layer, f, v, w, depth);
        else if (tm & TextureMatrix::FromUV)
            TransformedUV(layer, f, v);
        if (!(tm & TextureMatrix::FromPosition))
        {
            // FromUV layers get the RGB with every alpha bit set; layers with neither source get
            // the whole colour.
            for (int n = 0; n < 3; ++n)
                v[n]->diffuse = (tm & TextureMatrix::FromUV) ? f.RGB(n) | kAlphaMask : f.Whole(n);
            return;
        }
        if (layer.m_dwDynamicFlags & TF::DK_Colour)
            ConstantColour(layer, v, depth);
        else if ((tm & (TextureMatrix::NormalGrey | TextureMatrix::NormalAlpha)) && !(tm & TextureMatrix::DepthFade))
            NormalDotColour(cb, context, layer, f, v);
        else
            for (int n = 0; n < 3; ++n)
                v[n]->diffuse = f.RGB(n) | ((tm & TextureMatrix::DepthFade) ? ChannelByte(ClampUnit(1.0f - depth[n]))
                                                                              : kAlphaMask);
    }

    // Projected coordinates through the layer's projection; the third component is the depth
    // of the depth fade. A layer of environment-map kind has no projection filled: it gets no
    // coordinates and the depth 0.
    static void ProjectedUV(const TF::RenderLayer& layer, const ScreenFace& f, ScreenVertex** v, float* w,
                            float* depth)
    {
        if (layer.m_dwDynamicFlags & TF::DK_EnvMap)
            return;
        for (int n = 0; n < 3; ++n)
        {
            Vector4 q;
            layer.m_ModelTexMatrix.Project(Homogeneous(*f.m_apProj[n]), q);
            SetUV(v[n], Vector2(q.x, q.y));
            if (layer.m_TexMatrix.Is(TextureMatrix::Divide))
                w[n] = f.m_apProj[n]->rhw * q.w;
            depth[n] = q.z;
        }
    }

    // The environment-map coordinates or the uv pair through the texture matrix, when the face
    // has them.
    static void TransformedUV(const TF::RenderLayer& layer, const ScreenFace& f, ScreenVertex** v)
    {
        const bool bEnv = layer.m_dwDynamicFlags & TF::DK_EnvMap;
        // Environment layers need the face's environment coordinates, others need the texture
        // rows; lacking them, the slots keep unwritten coordinates.
        if (bEnv ? !f.m_bEnv : !Has<TF::RS_TexCoords>())
            return;
        const int k = layer.m_nTexCoordSlot;
        for (int n = 0; n < 3; ++n)
        {
            Vector2 uv;
            layer.m_TexMatrix.Project(bEnv ? f.m_avEnv[n] : Vector2(f.m_apRows[n][k], f.m_apRows[n][k + 1]), uv);
            SetUV(v[n], uv);
        }
    }

    static void ConstantColour(const TF::RenderLayer& layer, ScreenVertex** v, const float* depth)
    {
        const Vector4 c = layer.Colour();
        for (int n = 0; n < 3; ++n)
            v[n]->diffuse = (layer.m_TexMatrix.Is(TextureMatrix::DepthFade))
                                ? PackRGB(c) | ChannelByte(ClampUnit((1.0f - depth[n]) * c.a))
                                : PackColour(c);
    }

    // Grey (NormalGrey) or alpha (NormalAlpha) from the normals against the layer's direction.
    static void NormalDotColour(const TF::FaceCBSet& cb, void* context, const TF::RenderLayer& layer,
                                const ScreenFace& f, ScreenVertex** v)
    {
        const Vector3 dir = layer.Direction();
        const Matrix3& m = TF::world2model;
        // The direction is taken into model space, where the normals are, unless model and world
        // coincide.
        const Vector3 d = TF::model2worldIdent ? dir : m.TransformVector(dir) * m.ooScale;
        const Vector3* positions[3];
        const Vector3* normals[3];
        // Fetches the normals through the same callback as the environment map.
        cb.AutoTexCoords(context, f.m_pFace, positions, normals);
        for (int n = 0; n < 3; ++n)
        {
            // The negated dot product makes normals pointing against the direction bright; with a
            // unit direction, a normal of −d gives 1.
            const float g = ClampUnit(-d.DotProduct(*normals[n]));
            const u32 grey = ChannelByte(g);
            v[n]->diffuse = (layer.m_TexMatrix.Is(TextureMatrix::NormalGrey))
                                ? grey << 24 | grey << 16 | grey << 8 | kAlphaMask
                                : f.RGB(n) | ChannelByte(g);
        }
    }
};
}

// Taking the members' addresses below instantiates this template in this file.
template <int A, int N>
void RenderSelect<A, N>::Fn(void* context, int first, int count)
{
    Raster<A, N>::Run(context, first, count);
}

const FaceListFn FaceListFunctions::sm_pVerboseFn = &RenderSelect<0, 0>::Fn;

// Slot index bits map to N: bit 0 adds 512, bit 1 adds 4, bit 2 adds 32, bit 3 adds 1, bit 4 adds
// 2; for example, slot 7 is 512 + 4 + 32 = 548. Slots with bit 2 set and bit 1 clear hold no
// function.
const FaceListFn FaceListFunctions::sm_aFaceListFns[kSlots] = {
    &RenderSelect<1, 0>::Fn,   &RenderSelect<1, 512>::Fn, &RenderSelect<1, 4>::Fn,   &RenderSelect<1, 516>::Fn,
    nullptr,                   nullptr,                   &RenderSelect<1, 36>::Fn,  &RenderSelect<1, 548>::Fn,
    &RenderSelect<1, 1>::Fn,   &RenderSelect<1, 513>::Fn, &RenderSelect<1, 5>::Fn,   &RenderSelect<1, 517>::Fn,
    nullptr,                   nullptr,                   &RenderSelect<1, 37>::Fn,  &RenderSelect<1, 549>::Fn,
    &RenderSelect<1, 2>::Fn,   &RenderSelect<1, 514>::Fn, &RenderSelect<1, 6>::Fn,   &RenderSelect<1, 518>::Fn,
    nullptr,                   nullptr,                   &RenderSelect<1, 38>::Fn,  &RenderSelect<1, 550>::Fn,
    &RenderSelect<1, 3>::Fn,   &RenderSelect<1, 515>::Fn, &RenderSelect<1, 7>::Fn,   &RenderSelect<1, 519>::Fn,
    nullptr,                   nullptr,                   &RenderSelect<1, 39>::Fn,  &RenderSelect<1, 551>::Fn,
};
