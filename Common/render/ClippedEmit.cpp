// Clipped polygon emission: the convex polygon the clipper left in clipList slots 0..n-1 is
// written once per render layer (layer p into pass p), each layer choosing its copy's colour and
// texture coordinates from its flags.
//
// In screen mode the copies are screen vertices. Otherwise the passes hold the 3-D layout: a
// copy's position is carried back through the inverse projection (model space in the passes,
// world space in the alpha cache), and a computed layer generates its coordinates from the
// model-space point, the space its matrix takes outside screen mode.

#include "Common/math/Color.h"
#include "Common/render/FaceListSupport.h"
#include "Common/render/ModelFaceList.h"
#include "Common/render/ScreenFaceList.h"

using namespace FaceListSupport;

namespace
{
using TF = Transformer;
using RS = RendererSupport;

// The clipper carries at most this many facing values per vertex.
constexpr int kMaxFacing = 8;

Vector4 DiffuseOf(const ClipVertex& v)
{
    return Vector4(v.afColor[0], v.afColor[1], v.afColor[2], v.afColor[3]);
}

Vector2 PairAt(const ClipVertex& v, int k)
{
    return Vector2(v.tex[k], v.tex[k + 1]);
}

// The point a computed layer's matrix takes: the homogeneous screen position in screen mode,
// the model-space point otherwise.
Vector4 LayerPoint(const ClipVertex& v)
{
    if (RS::bScreenMode)
        return v.pos;
    const Vector3 p = Unproject(TF::screen2model, v.pos);
    return Vector4(p.x, p.y, p.z, 1.0f);
}

// One layer's copy of a clip vertex.
struct LayerCopy
{
    f32 rhw;
    u32 colour;
    bool bUV;
    Vector2 uv;
};

// The walk over the render layers of one polygon: the first-colour flag (set until a material
// layer has been written) and the facing cursor (advanced by each facing-driven computed layer).
class LayerWalk
{
public:
    // A light-map layer while light maps are off draws nothing.
    static bool Skips(const TF::RenderLayer& layer)
    {
        return (layer.m_dwDynamicFlags & TF::DK_LightMap) && !(TF::renderState & TF::RS_LightMap);
    }

    LayerCopy Copy(const TF::RenderLayer& layer, const ClipVertex& v) const
    {
        LayerCopy c{v.rw, 0, false, Vector2(0.0f, 0.0f)};
        if (!(layer.m_dwFlags & TF::LF_Dynamic))
            MaterialCopy(layer, v, c);
        else if (layer.m_dwDynamicFlags & TF::DK_LightMap)
            LightMapCopy(v, c);
        else
            ComputedCopy(layer, v, c);
        return c;
    }

    void Next(const TF::RenderLayer& layer)
    {
        if (!(layer.m_dwFlags & TF::LF_Dynamic))
            m_bFirstColour = false;
        else if (layer.m_TexMatrix.Is(TextureMatrix::Facing))
            ++m_nFacing;
    }

private:
    void MaterialCopy(const TF::RenderLayer& layer, const ClipVertex& v, LayerCopy& c) const
    {
        const Vector4 diffuse = DiffuseOf(v);
        if (m_bFirstColour && !(layer.m_dwFlags & kAlphaModes))
            c.colour = PackColour(diffuse);
        else
        {
            const int k = layer.m_nTexCoordSlot;
            c.colour = PackRGB(diffuse) | ChannelByte(FadedAlpha(layer, k > 0 ? v.tex[k - 1] : diffuse.a, v.pos.w));
        }
        if (!(TF::renderState & TF::RS_TexCoords) || !(layer.m_dwFlags & TF::LF_Textured))
            return;
        // An environment-mapped material layer finds the sphere pair in its own slot, where the
        // clipped face lists put it; the separate environment-map pair exists only for layers
        // after the first.
        c.bUV = true;
        c.uv = PairAt(v, layer.m_nTexCoordSlot);
    }

    static void LightMapCopy(const ClipVertex& v, LayerCopy& c)
    {
        c.colour = (TF::renderState & TF::RS_PackedColours) ? kWhite : PackColour(StdColor::WhiteAlpha);
        c.bUV = true;
        c.uv = PairAt(v, ClipVertex::sm_nLMIdx);
    }

    void ComputedCopy(const TF::RenderLayer& layer, const ClipVertex& v, LayerCopy& c) const
    {
        const TextureMatrix& tm = layer.m_TexMatrix;
        const Vector4 diffuse = DiffuseOf(v);
        if (!tm.Is(TextureMatrix::FromPosition))
        {
            if (!tm.Is(TextureMatrix::FromUV))
            {
                c.colour = PackColour(diffuse);
                return;
            }
            c.colour = PackRGB(diffuse) | kAlphaMask;
            c.bUV = true;
            tm.Project(PairAt(v, (layer.m_dwDynamicFlags & TF::DK_EnvMap) ? ClipVertex::sm_nEMIdx : layer.m_nTexCoordSlot),
                       c.uv);
            return;
        }
        Vector4 q;
        layer.m_ModelTexMatrix.Project(LayerPoint(v), q);
        c.bUV = true;
        c.uv = Vector2(q.x, q.y);
        if (tm.Is(TextureMatrix::Divide))
            c.rhw *= q.w;
        const float depthFade = 1.0f - q.z;
        const float facing = m_nFacing < kMaxFacing ? v.dot[m_nFacing] : 0.0f;
        if (layer.m_dwDynamicFlags & TF::DK_Colour)
        {
            const Vector4 own = layer.Colour();
            c.colour = tm.Is(TextureMatrix::DepthFade) ? PackRGB(own) | ChannelByte(ClampUnit(depthFade * own.a))
                                                       : PackColour(own);
        }
        else if (tm.Is(TextureMatrix::DepthFade))
            c.colour = PackRGB(diffuse) | ChannelByte(ClampUnit(depthFade));
        else if (tm.Is(TextureMatrix::NormalGrey))
        {
            const u32 grey = ChannelByte(ClampUnit(-facing));
            c.colour = grey << 24 | grey << 16 | grey << 8 | kAlphaMask;
        }
        else if (tm.Is(TextureMatrix::NormalAlpha))
            c.colour = PackRGB(diffuse) | ChannelByte(ClampUnit(-facing));
        else
            c.colour = PackRGB(diffuse) | kAlphaMask;
    }

    bool m_bFirstColour = true;
    int m_nFacing = 0;
};

// Writes a copy: a screen vertex in screen mode, otherwise a 3-D vertex at the point unproject
// carries the clip vertex back to (its normal zero: the colour is final).
void WriteCopy(void* slot, const ClipVertex& v, const LayerCopy& c, const Matrix4& unproject)
{
    if (!RS::bScreenMode)
    {
        ModelVertex& m = *static_cast<ModelVertex*>(slot);
        m.pos = Unproject(unproject, v.pos);
        m.norm = Vector3(0.0f, 0.0f, 0.0f);
        m.diffuse = c.colour;
        if (c.bUV)
            m.tex = c.uv;
        return;
    }
    ScreenVertex& s = *static_cast<ScreenVertex*>(slot);
    s.pos = Vector3(v.pos.x * v.rw, v.pos.y * v.rw, v.pos.z * v.rw);
    s.tex.w = c.rhw;
    if (c.bUV)
    {
        s.tex.x = c.uv.x;
        s.tex.y = c.uv.y;
        s.tex.z = 0.0f;
    }
    s.diffuse = c.colour;
}

bool EmittablePolygon(int n)
{
    return n >= 3 && n <= TF::kMaxClipPolygon;
}

// Vertex numbers the 16-bit indices can reach.
constexpr int kIndexRange = 0x10000;

// Room on every pass for n vertices and the fan's 3 (n - 2) indices, tested once so that the
// polygon never spans two fills: the passes are locked, or all sent and relocked when one lacks
// room (also when the vertex numbers would pass what an index holds); then every pass counts
// the fan's triangles. False, with nothing counted, when a pass has
// no memory to write into.
bool ReserveFan(int n)
{
    const int indices = 3 * (n - 2);
    if (RS::sm_nPassCount > 0 && !RS::sm_paRenderPass[0].m_paVerts)
        RS::LockPasses();
    for (int p = 0; p < RS::sm_nPassCount; ++p)
    {
        const RS::RenderPass& pass = RS::sm_paRenderPass[p];
        if (!pass.m_paVerts || !pass.m_paIndices || n > pass.m_nVertBufferCount || indices > pass.m_nIndexBufferCount)
            return false;
    }
    for (int p = 0; p < RS::sm_nPassCount; ++p)
    {
        const RS::RenderPass& pass = RS::sm_paRenderPass[p];
        if (!pass.HasRoomFor(n) || pass.m_pIndexLimit - pass.m_pNextIndex < indices || pass.m_nNextVertIndex + n > kIndexRange)
        {
            RS::SendBuffer();
            RS::LockPasses();
            break;
        }
    }
    for (int p = 0; p < RS::sm_nPassCount; ++p)
        RS::sm_paRenderPass[p].m_nPrimCount += n - 2;
    RS::sm_bSent = false;
    return true;
}

// Layer p's n copies into its pass, then the fan around the first as indexed triangles.
void EmitLayer(RS::RenderPass& pass, const TF::RenderLayer& layer, const LayerWalk& walk, int n)
{
    const int first = pass.m_nNextVertIndex;
    for (int i = 0; i < n; ++i)
    {
        void* slot = pass.m_pNextVert;
        pass.m_pNextVert += pass.m_nVertSize;
        ++pass.m_nNextVertIndex;
        WriteCopy(slot, TF::clipList[i], walk.Copy(layer, TF::clipList[i]), TF::screen2model);
    }
    for (int k = 1; k + 1 < n; ++k)
    {
        *pass.m_pNextIndex++ = u16(first);
        *pass.m_pNextIndex++ = u16(first + k);
        *pass.m_pNextIndex++ = u16(first + k + 1);
    }
}
}

void Transformer::ClippedTri_Emit(int n)
{
    if (!EmittablePolygon(n) || !ReserveFan(n))
        return;
    LayerWalk walk;
    const int layers = LayerCount();
    for (int p = 0; p < layers; ++p)
    {
        const RenderLayer& layer = sm_aRenderLayer[p];
        RS::RenderPass& pass = RS::sm_paRenderPass[p];
        RS::sm_pCurrPass = &pass;
        if (LayerWalk::Skips(layer))
            pass.m_nPrimCount -= n - 2;
        else
            EmitLayer(pass, layer, walk, n);
        walk.Next(layer);
    }
}

void Transformer::ClippedTri_EmitDeferred(int n)
{
    if (!EmittablePolygon(n))
        return;
    AlphaCacheReserve(1, n);
    AlphaCacheStartPrim(RS::Fan);
    LayerWalk walk;
    const int layers = LayerCount();
    for (int p = 0; p < layers; ++p)
    {
        const RenderLayer& layer = sm_aRenderLayer[p];
        // A skipped light-map layer keeps its block so that every layer's block starts at a
        // multiple of n; its copies carry positions only, which the depth sort averages.
        const bool bSkipped = LayerWalk::Skips(layer);
        for (int i = 0; i < n; ++i)
        {
            void* slot = RS::bScreenMode ? AlphaCacheNextScreenVertex() : AlphaCacheNextVertex();
            if (!slot)
                return;
            const LayerCopy c = bSkipped ? LayerCopy{clipList[i].rw, 0, false, Vector2(0.0f, 0.0f)}
                                         : walk.Copy(layer, clipList[i]);
            WriteCopy(slot, clipList[i], c, screen2world);
        }
        walk.Next(layer);
    }
}
