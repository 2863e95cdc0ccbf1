// Render layers: a material state turned into the frame of one draw (one render layer and one
// render pass per texture layer, then the dynamic layers of the current object), with the
// lighting material, specular, fog, culling and the clip-vertex layout it needs; and the
// per-vertex helpers of the software rasterisers.
#include <cfloat>
#include <cmath>

#include "Common/render/FaceList.h"
#include "Common/render/Lighter.h"
#include "Common/render/Material.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"

// The flags of the draw being set up. EnableMaterialState clears them and rebuilds them from the
// layers; while RS_Locked is set, EnableMaterialState returns without changing anything.
u32 Transformer::renderState = 0;
MaterialState Transformer::sm_CurMaterialState;
// Holds one render layer per pass; index p is both the layer and the RendererSupport pass it
// configures.
ReAllocArray<Transformer::RenderLayer> Transformer::sm_aRenderLayer;
// Holds one shared layer material per material slot. LayerMaterial overwrites its texture on each
// use, so the handle always carries the last texture assigned.
ResourceHandle Transformer::sm_hAutoEnvMapMat[kLayerMaterials];
ResourceHandle Transformer::sm_hDetailMat[kLayerMaterials];
// Is -1 unless a dynamic light-map layer was built for the current state; otherwise it holds the
// pass of the last such layer.
int Transformer::sm_nLightMapPass = -1;
bool Transformer::sm_bAllowSpecular = true;
bool Transformer::sm_bDeferAll = false;
// When both defer flags are set, sm_bDeferNone wins, because EnableMaterialState tests it first.
bool Transformer::sm_bDeferNone = false;

namespace
{
using RS = RendererSupport;

// Caps the environment-map blend level. An emissive level above it makes the whole state unlit.
constexpr float kFull = 0.998f;
// Limits how many facing-driven layers are counted into ClipVertex::sm_nDCount.
constexpr int kMaxFacing = 8;

enum class LayerKind
{
    Env,
    Base,
    Detail
};

// What the material layers leave for the lighting setup.
struct LayerTotals
{
    float maxEmissive = 0.0f;
    Vector3 specular{1.0f, 1.0f, 1.0f};
    // FLT_MAX means that no layer is shiny; specular stays off while minShiny keeps this value.
    float minShiny = FLT_MAX;
};

Matrix4 Identity4()
{
    return Matrix4(Matrix3::I);
}

void SetPassTexture(int p, const Matrix4& m, u32 transform, RS::TexGenMode gen)
{
    RS::RenderPass& pass = RS::sm_paRenderPass[p];
    pass.m_Matrix = m;
    pass.m_TexTransform = transform;
    pass.m_TexGen = gen;
}

// The layers of a material in pass order; their number.
int LayerOrder(const Material* mat, LayerKind* out)
{
    // Gives at most three entries, so out needs room for three. With an environment map, the order
    // is Env, Base, Detail, or Base, Env, Detail when EnvMapAfter is set; without one, it is Base,
    // then Detail if present.
    const bool env = mat->GetAutoEnvMap().IsValid();
    const bool detail = mat->GetDetailTexture().IsValid();
    int n = 0;
    if (env && !mat->TestFlags(Material::EnvMapAfter))
        out[n++] = LayerKind::Env;
    out[n++] = LayerKind::Base;
    if (env && mat->TestFlags(Material::EnvMapAfter))
        out[n++] = LayerKind::Env;
    if (detail)
        out[n++] = LayerKind::Detail;
    return n;
}

// One of the layer materials (environment map or detail) with its texture set to tex.
ResourceHandle LayerMaterial(const ResourceHandle& h, const ResourceHandle& tex)
{
    // Changes the shared material in place. A handle that does not resolve is returned unchanged
    // with no texture set.
    NonConstResourcePtr<Material> m(h);
    if (m)
        m->m_hTexture = tex;
    return h;
}

// The scroll-and-rotate (or world-projected) texture matrix of a material.
Matrix4 MaterialTexMatrix(const Material& mat, u32& kind)
{
    Matrix4 m = Identity4();
    kind = TextureMatrix::FromUV;
    // A projected material starts from its world matrix and is marked as reading positions instead
    // of texture coordinates.
    if (mat.TestFlags(Material::Projected))
    {
        Matrix3 world;
        mat.GetWorldMatrix(world);
        m = Matrix4(world);
        kind = TextureMatrix::FromPosition;
    }
    if (mat.TestFlags(Material::Animated))
    {
        Matrix4 rot = Identity4();
        // Places the rotation by rotCurr in the upper-left 2 x 2 block.
        const float c = std::cos(mat.rotCurr);
        const float s = std::sin(mat.rotCurr);
        rot.m11 = c;
        rot.m12 = -s;
        rot.m21 = s;
        rot.m22 = c;
        if (RS::bScreenMode)
        {
            // The software rasterisers read (u, v, 0, 1): the offset goes first, in the fourth column.
            Matrix4 scroll = Identity4();
            scroll.m14 = mat.uvcurr.x;
            scroll.m24 = mat.uvcurr.y;
            return Transformer::Multiply(m, Transformer::Multiply(rot, scroll));
        }
        // The back end reads (u, v, 1): the offset lies in the third column.
        m = Transformer::Multiply(m, rot);
        // For example, with no projection, rotCurr 0 and uvcurr (0.25, 0), (u, v, 1) maps to (u +
        // 0.25, v, 1).
        m.m13 = mat.uvcurr.x;
        m.m23 = mat.uvcurr.y;
    }
    return m;
}

// The pass's texture-coordinate generation for a textured layer material.
void ChooseTexGen(const Material& mat, Transformer::RenderLayer& layer, int p, bool base)
{
    const u32 flags = mat.m_dwFlags;
    // Camera-normal generation applies only when the material is environment-mapped and not
    // projected; a projected material takes the matrix path below.
    if ((flags & (Material::EnvMapped | Material::Projected)) == Material::EnvMapped)
    {
        layer.m_dwFlags |= Transformer::LF_EnvMap;
        // RS_EnvMapLayer is raised only for the separate layer materials, never for a base layer.
        Transformer::renderState |= Transformer::RS_EnvMap | (base ? 0u : u32(Transformer::RS_EnvMapLayer));
        SetPassTexture(p, Transformer::view2world, 2, RS::TexGenMode_CameraNormal);
        return;
    }
    if (flags & (Material::Animated | Material::Projected))
    {
        layer.m_dwFlags |= Transformer::LF_TexMatrix;
        u32 kind = 0;
        Matrix4 m = MaterialTexMatrix(mat, kind);
        const bool world = flags & Material::Projected;
        // Composes the matrix with the screen-to-world or view-to-world matrix, so the generated
        // camera or screen positions are taken into world space first.
        if (world)
            m = Transformer::Multiply(m, RS::bScreenMode ? Transformer::screen2world : Transformer::view2world);
        layer.m_TexMatrix.m_Flags = Flags(kind);
        layer.m_TexMatrix.m_Matrix = m;
        SetPassTexture(p, m, 2, world ? RS::TexGenMode_CameraPosition : RS::TexGenMode_None);
        return;
    }
    SetPassTexture(p, Identity4(), 0, RS::TexGenMode_None);
}

// Fills pass p's layer k of material i; src is the state's own material.
void MaterialLayer(int i, const Material& src, LayerKind kind, bool envFirst, int p, LayerTotals& totals)
{
    // Every field starts at zero so that what a layer does not use never carries old values.
    Transformer::RenderLayer& layer = Transformer::sm_aRenderLayer[p];
    layer = Transformer::RenderLayer{};
    ResourceHandle h;
    switch (kind)
    {
    case LayerKind::Env:
        h = LayerMaterial(Transformer::sm_hAutoEnvMapMat[i], src.GetAutoEnvMap());
        if (!envFirst)
        {
            const float level = src.m_fAutoEnvMapLevel;
            // Clamps the level into 0..0.998: for example, 1.2 gives 0.998 and -0.1 gives 0.
            layer.m_fBlendLevel = level < 0.0f ? 0.0f : (level > kFull ? kFull : level);
            layer.m_dwFlags |= Transformer::LF_AlphaScale;
        }
        break;
    case LayerKind::Detail:
        h = LayerMaterial(Transformer::sm_hDetailMat[i], src.GetDetailTexture());
        layer.m_fDetailNear = src.m_fDetailNear;
        layer.m_fDetailFar = src.m_fDetailFar;
        layer.m_fDetailLevel = src.m_fDetailLevel;
        // For example, near 10 and far 50 give a scale of 1/40; DetailAlphaCalc then reaches full
        // fade at distance 50.
        layer.m_fDetailScale = 1.0f / (src.m_fDetailFar - src.m_fDetailNear);
        layer.m_dwFlags |= Transformer::LF_DetailFade;
        break;
    case LayerKind::Base:
        // The base layer uses the state's own slot handle, not a shared layer material.
        h = Transformer::sm_CurMaterialState.m_ahMat[i];
        if (envFirst)
        {
            // When the environment map comes first, the base layer is blended over it at 1 minus
            // the level: a level of 0.3 leaves the base at 0.7.
            layer.m_fBlendLevel = 1.0f - src.m_fAutoEnvMapLevel;
            layer.m_dwFlags |= Transformer::LF_AlphaScale;
        }
        layer.m_dwFlags |= Transformer::LF_Base;
        break;
    }
    // The macro fade never applies to the first material slot.
    if (i > 0 && src.TestFlags(Material::MacroFade))
    {
        layer.m_fMacroNear = src.m_fMacroNear;
        layer.m_fMacroFar = src.m_fMacroFar;
        layer.m_fMacroScale = 1.0f / (src.m_fMacroFar - src.m_fMacroNear);
        layer.m_dwFlags |= Transformer::LF_MacroFade;
    }
    // The pass material is set even when h does not resolve, so the pass never keeps an old
    // material.
    RS::SetPassMaterial(p, h);
    ResourcePtr<Material> mat(h);
    if (!mat)
    {
        SetPassTexture(p, Identity4(), 0, RS::TexGenMode_None);
        return;
    }
    if (mat->TestFlags(Material::DoubleSided))
        Transformer::renderState |= Transformer::RS_TwoSided;
    if (mat->m_fEmissive > totals.maxEmissive)
        totals.maxEmissive = mat->m_fEmissive;
    if (mat->m_hTexture.IsValid())
    {
        layer.m_dwFlags |= Transformer::LF_Textured;
        // Texture-coordinate slots step by three per material slot: slot 0 reads from 0 and slot 2
        // reads from 6.
        layer.m_nTexCoordSlot = 3 * i;
        Transformer::renderState |= Transformer::RS_TexCoords;
        ChooseTexGen(*mat.Get(), layer, p, kind == LayerKind::Base);
    }
    if (mat->TestFlags(Material::Transparent))
        Transformer::renderState |= Transformer::RS_AlphaSorted;
    if (mat->TestFlags(Material::LightCalcFlag))
        Lighter::calcFlags |= Lighter::CF_TwoSided;
    // Shininess is floored, so 0.9 counts as not shiny. The specular colours of shiny layers
    // multiply together, and the smallest shininess wins.
    const float shiny = std::floor(mat->m_fShiny);
    if (shiny > 0.0f)
    {
        totals.specular = Vector3(totals.specular.x * mat->m_vSpecular.x, totals.specular.y * mat->m_vSpecular.y,
                                  totals.specular.z * mat->m_vSpecular.z);
        totals.minShiny = shiny < totals.minShiny ? shiny : totals.minShiny;
    }
}

// The material layers from pass 0; the next pass.
int MaterialLayers(LayerTotals& totals)
{
    int p = 0;
    const MaterialState& state = Transformer::sm_CurMaterialState;
    // Builds one pass for each empty slot and LayerOrder's count for each filled slot. This must
    // match the count in EnableMaterialState, which sized sm_aRenderLayer.
    for (int i = 0; i < state.m_nMatCount; ++i)
    {
        ResourcePtr<Material> src(state.m_ahMat[i]);
        if (!src)
        {
            // An empty slot: one layer without material.
            Transformer::RenderLayer& layer = Transformer::sm_aRenderLayer[p];
            layer = Transformer::RenderLayer{};
            layer.m_dwFlags = Transformer::LF_Base;
            RS::SetPassMaterial(p, ResourceHandle());
            SetPassTexture(p, Identity4(), 0, RS::TexGenMode_None);
            ++p;
            continue;
        }
        LayerKind kinds[3];
        const int n = LayerOrder(src.Get(), kinds);
        for (int k = 0; k < n; ++k)
            MaterialLayer(i, *src.Get(), kinds[k], kinds[0] == LayerKind::Env, p++, totals);
    }
    return p;
}

// The render layer and pass of one dynamic layer; true when it reads a facing value.
bool DynamicRenderLayer(const DynamicLayer& dl, int p)
{
    Transformer::RenderLayer& layer = Transformer::sm_aRenderLayer[p];
    layer = Transformer::RenderLayer{};
    layer.m_TexMatrix.m_Flags = dl.m_TexMatrix.m_Flags;
    layer.m_TexMatrix.m_Matrix = dl.m_TexMatrix.m_Matrix;
    // A dynamic layer stores its direction and colour in the blend, detail and macro fields, so
    // for such a layer those fields do not mean fades.
    layer.SetDirection(dl.m_vDirection);
    layer.m_nTexCoordSlot = dl.m_nTexCoordSlot;
    layer.SetColour(dl.m_vColour);
    layer.m_dwFlags = Transformer::LF_TexMatrix | Transformer::LF_Dynamic;
    layer.m_dwDynamicFlags = dl.m_dwFlags;
    RS::SetPassMaterial(p, dl.m_hMaterial);
    if (dl.m_dwFlags & DynamicLayer::LightMap)
    {
        // A light-map layer gets no texture generation and is never counted as facing-driven.
        Transformer::sm_nLightMapPass = p;
        Transformer::renderState |= Transformer::RS_LightMap;
        SetPassTexture(p, Identity4(), 0, RS::TexGenMode_None);
        return false;
    }
    const bool facing = layer.m_TexMatrix.Is(TextureMatrix::Facing);
    if (dl.m_dwFlags & DynamicLayer::EnvMap)
    {
        Transformer::renderState |= Transformer::RS_EnvMap | Transformer::RS_EnvMapLayer;
        layer.m_dwFlags |= Transformer::LF_EnvMap;
        SetPassTexture(p, Transformer::view2world, 2, RS::TexGenMode_CameraNormal);
        return facing;
    }
    // Appends the model-to-world matrix, or screen-to-world in screen mode, so the layer's
    // world-space texture matrix applies to positions in the space being drawn.
    const Matrix4 model = RS::bScreenMode ? Transformer::screen2world : Matrix4(Transformer::model2world);
    layer.m_ModelTexMatrix.m_Flags = layer.m_TexMatrix.m_Flags;
    layer.m_ModelTexMatrix.m_Matrix = Transformer::Multiply(layer.m_TexMatrix.m_Matrix, model);
    const Matrix4& mt = layer.m_ModelTexMatrix.m_Matrix;
    if (RS::bScreenMode)
        SetPassTexture(p, Identity4(), 0, RS::TexGenMode_None);
    else if (layer.m_TexMatrix.Is(TextureMatrix::Divide))
    {
        // Rows u, v and q as the three rows of a 3 x 4 texture matrix.
        Matrix4 m = Identity4();
        // Copies the u, v and q rows, skipping the third row of the full matrix, so q lands in the
        // third row the back end reads.
        for (int c = 0; c < 4; ++c)
        {
            m.m[0][c] = mt.m[0][c];
            m.m[1][c] = mt.m[1][c];
            m.m[2][c] = mt.m[3][c];
        }
        SetPassTexture(p, m, 0x103, RS::TexGenMode_CameraPosition);
    }
    else
        SetPassTexture(p, mt, 2, RS::TexGenMode_CameraPosition);
    return facing;
}

// The dynamic layers from pass p in group order; the number of facing-driven layers.
int DynamicLayers(int p, bool noShadows)
{
    int facing = 0;
    for (int g = 0; g < DynamicLayer::GroupCount; ++g)
    {
        // Skips the shadow group when any material of the state has NoShadows; the counting loop
        // in EnableMaterialState uses the same rule.
        if (g == DynamicLayer::ShadowIdx && noShadows)
            continue;
        for (const DynamicLayer* dl = Transformer::sm_pDynamicLayer[g]; dl; dl = dl->m_pNext)
            facing += DynamicRenderLayer(*dl, p++) ? 1 : 0;
    }
    return facing;
}

int ListLength(const DynamicLayer* head)
{
    int n = 0;
    for (; head; head = head->m_pNext)
        ++n;
    return n;
}

void SetSpecular(bool on)
{
    RS::ChangeState(RS::sm_bSpecular, on, RS::RastUpdateSpecular);
}

void SetCull(RS::CullMode mode)
{
    RS::ChangeState(RS::cullMode, mode, RS::RastCullMode);
}

// The lighting material and the back end's lighting; colourCount floats per clip vertex.
void LightingMaterial(bool unlit, const LayerTotals& totals)
{
    // Handles three cases. White-out lights with the white-out colour as diffuse. Unlit, all
    // lights disabled or emissive above kFull draw vertex colours with white emissive. Otherwise
    // emissive e splits the light: e = 0.25 gives diffuse 0.75 and emissive 0.25.
    u32& rs = Transformer::renderState;
    Vector4 diffuse(1.0f, 1.0f, 1.0f, 1.0f);
    Vector4 emissive(0.0f, 0.0f, 0.0f, 0.0f);
    bool lit = true;
    const float e = totals.maxEmissive;
    if (Lighter::whiteOut)
    {
        rs |= Transformer::RS_VertexColours;
        const Vector3& w = Lighter::whiteOutColor;
        diffuse = Vector4(w.x, w.y, w.z, 1.0f);
    }
    else if (unlit || Lighter::allDisabled || e > kFull)
    {
        rs |= Transformer::RS_VertexColours;
        lit = false;
        diffuse = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        emissive = Vector4(1.0f, 1.0f, 1.0f, 1.0f);
    }
    else
    {
        if (e > 0.0f)
        {
            diffuse = Vector4(1.0f - e, 1.0f - e, 1.0f - e, 1.0f);
            emissive = Vector4(e, e, e, 1.0f);
        }
        Lighter::sm_fEmissive = e;
    }

    const bool specular = Transformer::sm_bAllowSpecular && totals.minShiny < FLT_MAX;
    Lighter::sm_fShiny = specular ? totals.minShiny : 0.0f;
    Lighter::sm_vSpecularColor = specular ? totals.specular : Vector3(0.0f, 0.0f, 0.0f);
    if (specular)
        rs |= Transformer::RS_Specular;
    SetSpecular(specular);
    // Gives 4 colour floats, or 7 with specular; fog makes it 8 whether or not specular is on.
    int colourCount = specular ? 7 : 4;

    if (RS::fogOn)
    {
        rs |= Transformer::RS_Fog;
        colourCount = 8;
        Lighter::calcFlags |= Lighter::CF_FogAlpha;
        // Fog needs multiple passes only when a light-map layer was built.
        RS::fogMultiPass = (rs & Transformer::RS_LightMap) != 0;
    }
    else
        RS::fogMultiPass = false;
    ClipVertex::sm_nCCount = colourCount;

    // Screen mode leaves the back end's lighting alone; the clip-vertex colour count above is
    // still set.
    if (RS::bScreenMode)
        return;
    if (specular || lit)
    {
        const Vector3& s = Lighter::sm_vSpecularColor;
        RS::SetLighting(true);
        RS::SetLightMaterial(diffuse, diffuse, Vector4(s.x, s.y, s.z, 1.0f), Lighter::sm_fShiny, emissive);
        RS::SetMaterialColor(Lighter::whiteOut);
    }
    else
        RS::SetLighting(false);
}

// Where the environment-map and light-map pairs lie among a clip vertex's texture floats.
void ClipVertexSlots()
{
    const u32 rs = Transformer::renderState;
    ClipVertex::sm_nTCount = 0;
    if (!(rs & (Transformer::RS_TexCoords | Transformer::RS_LightMap | Transformer::RS_EnvMapLayer)))
        return;
    // For example, with two material slots and texture coordinates, base is 3 x 1 + 2 = 5. An
    // environment-map layer then gets 5, a light map gets 7, and sm_nTCount becomes 9.
    const int base = (rs & Transformer::RS_TexCoords) ? 3 * (Transformer::sm_CurMaterialState.m_nMatCount - 1) + 2 : 0;
    const bool lightMap = rs & Transformer::RS_LightMap;
    const bool envMap = rs & Transformer::RS_EnvMapLayer;
    int next = base;
    if (envMap)
    {
        ClipVertex::sm_nEMIdx = next;
        next += 2;
    }
    if (lightMap)
    {
        ClipVertex::sm_nLMIdx = next;
        next += 2;
    }
    ClipVertex::sm_nTCount = next;
}
}

void Transformer::EnableMaterialState(const MaterialState& state, bool unlit)
{
    // While locked, the current state and every derived setting stay as they are.
    if (renderState & RS_Locked)
        return;
    sm_CurMaterialState.m_dwFlags = state.m_dwFlags;
    sm_CurMaterialState.m_nMatCount = state.m_nMatCount;
    for (int i = 0; i < MaterialState::kMaxMaterials; ++i)
        sm_CurMaterialState.m_ahMat[i] = state.m_ahMat[i];
    // Object alpha comes from either the lighter or the state, and it forces alpha sorting below
    // unless sm_bDeferNone is set.
    const bool alpha = Lighter::alphaSet || state.TestFlag(MaterialState::ObjectAlpha);
    if (alpha)
        sm_CurMaterialState.SetFlags(MaterialState::ObjectAlpha);

    int layerCount = 0;
    bool noShadows = false;
    // This count must equal the passes that MaterialLayers and DynamicLayers fill, because
    // sm_aRenderLayer is resized to it.
    for (int i = 0; i < state.m_nMatCount; ++i)
    {
        ResourcePtr<Material> mat(state.m_ahMat[i]);
        LayerKind kinds[3];
        layerCount += mat ? LayerOrder(mat.Get(), kinds) : 1;
        noShadows = noShadows || (mat && mat->TestFlags(Material::NoShadows));
    }
    int dynamicCount = 0;
    // When sm_nDynamicLayerCount is 0, no dynamic layer is counted or built, whatever the group
    // lists hold.
    if (sm_nDynamicLayerCount != 0)
        for (int g = 0; g < DynamicLayer::GroupCount; ++g)
            if (g != DynamicLayer::ShadowIdx || !noShadows)
                dynamicCount += ListLength(sm_pDynamicLayer[g]);
    layerCount += dynamicCount;

    // The order matters: count, hand the count to RendererSupport, clear the flags, resize, then
    // fill, so that the layer builders start from empty renderState and calcFlags.
    RendererSupport::ChangeMaterialState(sm_CurMaterialState, layerCount, 0, dynamicCount);
    Lighter::calcFlags = 0;
    renderState = 0;
    sm_aRenderLayer.Resize(layerCount);

    LayerTotals totals;
    const int p = MaterialLayers(totals);
    // Reset only after the material layers, which never set it, so that only this state's dynamic
    // light map can set it.
    sm_nLightMapPass = -1;
    const int facing = sm_nDynamicLayerCount != 0 ? DynamicLayers(p, noShadows) : 0;

    // sm_bDeferNone clears sorting even for transparent materials; otherwise defer-all, object
    // alpha or the state's flag turns it on.
    if (sm_bDeferNone)
        renderState &= ~RS_AlphaSorted;
    else if (sm_bDeferAll || alpha || state.TestFlag(MaterialState::AlphaSorted))
        renderState |= RS_AlphaSorted;
    if (unlit)
        renderState |= RS_Unlit;
    // For example, ten facing-driven layers give 8.
    ClipVertex::sm_nDCount = facing < kMaxFacing ? facing : kMaxFacing;

    LightingMaterial(unlit, totals);
    // Culling is off in screen mode or for any double-sided layer material; otherwise clockwise
    // faces are culled.
    SetCull(RendererSupport::bScreenMode || (renderState & RS_TwoSided) ? RendererSupport::CullMode_None
                                                                          : RendererSupport::CullMode_CW);
    // These run last, once renderState and the clip-vertex counts are final.
    ClipVertexSlots();
    ClipVertex::sm_bScreenClip = true;
    ChooseOutcodeFunc();
    FaceListFunctions::Select();
}

void Transformer::LockMaterialState(bool lock)
{
    if (lock)
        renderState |= RS_Locked;
    else
        renderState &= ~RS_Locked;
}

void Transformer::DisableEnvMap()
{
    // Clears only the environment-map flags; RS_EnvMapLayer and each pass's texture generation are
    // kept.
    for (int k = 0; k < sm_aRenderLayer.Count(); ++k)
        sm_aRenderLayer[k].m_dwFlags &= ~LF_EnvMap;
    renderState &= ~RS_EnvMap;
    FaceListFunctions::Select();
}

void Transformer::TexCoordEnvMap(const Vector3& pos, const Vector3& normal, Vector2& uv)
{
    // e runs from the viewer to the point, and r reflects it about the normal. Dividing by n·n
    // means the normal need not be unit length. The squared mapping sends r.x = 1 to 1, -1 to 0
    // and 0 to 0.5.
    const Vector3 e = (pos - viewPos).Normalise();
    const Vector3 r = normal * (2.0f * e.DotProduct(normal) / normal.DotProduct(normal)) - e;
    uv = Vector2(0.5f * r.x * std::fabs(r.x) + 0.5f, 0.5f * r.y * std::fabs(r.y) + 0.5f);
}

void Transformer::DetailAlphaCalc(float& alpha, float dist, const RenderLayer* layer)
{
    // The detail layer keeps its full level up to near, fades linearly to 0 at far, and is zero
    // beyond. For example, near 10, far 50, level 0.8 and distance 30 give t 0.5 and multiply
    // alpha by 0.4.
    const float t = layer->m_fDetailScale * (dist - layer->m_fDetailNear);
    if (t <= 0.0f)
        alpha *= layer->m_fDetailLevel;
    else if (t < 1.0f)
        alpha *= layer->m_fDetailLevel * (1.0f - t);
    else
        alpha = 0.0f;
}

void Transformer::MacroAlphaCalc(float& alpha, float dist, const RenderLayer* layer)
{
    // Alpha is untouched before the macro near distance, fades linearly to 0 at the far distance,
    // and is zero beyond.
    const float t = layer->m_fMacroScale * (dist - layer->m_fMacroNear);
    if (t >= 1.0f)
        alpha = 0.0f;
    else if (t > 0.0f)
        alpha *= 1.0f - t;
}

void Transformer::RenderLayer::SetDirection(const Vector3& d)
{
    // Stores the direction of a dynamic layer in the blend and detail-distance fields.
    m_fBlendLevel = d.x;
    m_fDetailNear = d.y;
    m_fDetailFar = d.z;
}

void Transformer::RenderLayer::SetColour(const Vector4& c)
{
    // Stores the colour of a dynamic layer in the detail level, detail scale and macro distance
    // fields.
    m_fDetailLevel = c.x;
    m_fDetailScale = c.y;
    m_fMacroNear = c.z;
    m_fMacroFar = c.w;
}
