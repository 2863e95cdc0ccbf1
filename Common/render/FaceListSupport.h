#pragma once
// What the model-space and screen-space face-list routines share: colour words from float
// colours, and the render passes' preparation, room and vertex slots.

#include "Common/math/Matrix.h"
#include "Common/math/Vector.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"

namespace FaceListSupport
{
// Full intensity of computed colours: packs to 254.
constexpr float kFull = 0.998f;
constexpr u32 kWhite = 0xFFFFFFFF;
constexpr u32 kAlphaMask = 0xFF;

// The layer flags that give a material layer's copy an alpha of its own.
constexpr u32 kAlphaModes = Transformer::LF_AlphaScale | Transformer::LF_DetailFade | Transformer::LF_MacroFade;

// A value into 0..kFull; not a number gives 0.
inline float ClampUnit(float v)
{
    return v > kFull ? kFull : (v > 0.0f ? v : 0.0f);
}

// A material layer's alpha with its blend level and its detail and macro fades at view depth.
inline float FadedAlpha(const Transformer::RenderLayer& layer, float alpha, float depth)
{
    if (layer.m_dwFlags & Transformer::LF_AlphaScale)
        alpha *= layer.m_fBlendLevel;
    if (layer.m_dwFlags & Transformer::LF_DetailFade)
        Transformer::DetailAlphaCalc(alpha, depth, &layer);
    if (layer.m_dwFlags & Transformer::LF_MacroFade)
        Transformer::MacroAlphaCalc(alpha, depth, &layer);
    return alpha;
}

// The coordinates a texture matrix makes for a vertex: generated from its homogeneous
// position, or its own pair passed through the matrix.
inline Vector2 TexMatrixUV(const TextureMatrix& tm, const Vector2& uv, const Vector4& pos)
{
    Vector2 out;
    if (tm.Is(TextureMatrix::FromPosition))
        tm.Project(pos, out);
    else
        tm.Project(uv, out);
    return out;
}

// A float channel as a byte: 255 x v truncated toward zero, saturated to 0..255; not a number
// gives 0.
inline u32 ChannelByte(float v)
{
    const float f = v * 255.0f;
    const float low = f > 0.0f ? f : 0.0f;
    return u32(low < 255.0f ? low : 255.0f);
}

// The colour word of a float colour without its alpha (alpha byte 0).
inline u32 PackRGB(const Vector4& c)
{
    return ChannelByte(c.r) << 24 | ChannelByte(c.g) << 16 | ChannelByte(c.b) << 8;
}

inline u32 PackColour(const Vector4& c)
{
    return PackRGB(c) | ChannelByte(c.a);
}

// m p for a homogeneous point.
inline Vector4 Transform4(const Matrix4& m, const Vector4& p)
{
    return Vector4(m.m11 * p.x + m.m12 * p.y + m.m13 * p.z + m.m14 * p.w, m.m21 * p.x + m.m22 * p.y + m.m23 * p.z + m.m24 * p.w,
                   m.m31 * p.x + m.m32 * p.y + m.m33 * p.z + m.m34 * p.w, m.m41 * p.x + m.m42 * p.y + m.m43 * p.z + m.m44 * p.w);
}

// A homogeneous screen position carried back through an inverse projection (screen2model or
// screen2world) to the 3-D point the hardware projects onto the same pixel and depth.
inline Vector3 Unproject(const Matrix4& unproject, const Vector4& p)
{
    const Vector4 q = Transform4(unproject, p);
    const f32 rq = 1.0f / q.w;
    return Vector3(q.x * rq, q.y * rq, q.z * rq);
}

// Each pass in use becomes a triangle list; pending vertices of another type are sent first.
inline void PreparePasses()
{
    RendererSupport::SetPrimType(RendererSupport::Tri);
}

// Makes room for one triangle on every pass before any vertex of it is written; false when there
// is no pass memory to write into.
inline bool ReservePassRoom()
{
    return RendererSupport::ReserveVerts(3);
}

// The three vertex slots of a triangle on pass j, which becomes the current pass.
template <class Vertex>
inline void TakePassSlots(int j, Vertex** slots)
{
    u8* first = RendererSupport::TakeVerts(j, 3);
    const int size = RendererSupport::sm_paRenderPass[j].m_nVertSize;
    for (int n = 0; n < 3; ++n)
        slots[n] = reinterpret_cast<Vertex*>(first + n * size);
}

// Takes the triangle of the current pass out again.
inline void DropPassTriangle()
{
    RendererSupport::RenderPass& pass = *RendererSupport::sm_pCurrPass;
    pass.m_pNextVert -= 3 * pass.m_nVertSize;
    --pass.m_nPrimCount;
}

// The number of layers a routine draws, layer k into pass k.
inline int LayerCount()
{
    const int layers = Transformer::sm_aRenderLayer.Count();
    return layers < RendererSupport::sm_nPassCount ? layers : RendererSupport::sm_nPassCount;
}
}
