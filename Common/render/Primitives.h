#pragma once
// Immediate-mode debug drawing. For now the model-space line and triangle with their final
// signatures; they draw nothing until the renderer's primitives exist.

#include "Common/math/Vector.h"
#include "Common/resource/Resource.h"

class Primitives
{
public:
    // A line from a to b in model space, its colour running from colourA to colourB.
    static void RenderModelLine(const Vector3& a, const Vector3& b, const Vector4& colourA, const Vector4& colourB,
                                f32 depthOffset, bool bAlphaSorted);
    // A triangle in model space with a colour and texture coordinates per corner; a null material
    // draws colour only.
    static void RenderModelTri(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector2& uv0,
                               const Vector2& uv1, const Vector2& uv2, const Vector4& c0, const Vector4& c1,
                               const Vector4& c2, const ResourceHandle& material, bool bAlphaSorted, f32 depthOffset,
                               bool bClip);
    // The untextured triangle: no material, texture coordinates (0, 0), no depth offset.
    static void RenderModelTri(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector4& c0,
                               const Vector4& c1, const Vector4& c2, bool bAlphaSorted, bool bClip);
};
