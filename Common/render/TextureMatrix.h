#pragma once
// A render layer's texture matrix: a kind word and a row-major 4x4 matrix whose first row gives
// u, the second v, the third a third component and the fourth the homogeneous q. The kind says
// where the coordinates come from and how the product is finished.

#include "Common/base/Flags.h"
#include "Common/math/Matrix.h"

class TextureMatrix
{
public:
    // Kind bits.
    enum : u32
    {
        FromPosition = 0x1, // coordinates generated from the vertex position
        FromUV = 0x2,       // the vertex's own coordinate pair passed through the matrix
        Divide = 0x4,       // projective: divide by q
        Sphere = 0x8,       // sphere correction from the third component
        DepthFade = 0x10,   // alpha from 1 - r
        NormalAlpha = 0x20, // alpha from the vertex's next facing value
        NormalGrey = 0x40,  // grey level from the vertex's next facing value
        // Kinds that read a per-vertex facing value (the clipper carries at most eight).
        Facing = NormalAlpha | NormalGrey,
    };

    // The point (in.x, in.y, 0, 1) to (u, v), divided by q with Divide; with Sphere the
    // undivided product is sphere-corrected instead.
    void Project(const Vector2& in, Vector2& out) const;
    // The same for the point (in.x, in.y, in.z, in.w).
    void Project(const Vector4& in, Vector2& out) const;
    // All four components; Divide multiplies the first three by 1 / q and keeps q; Sphere
    // corrects the first two (already divided) from the third.
    void Project(const Vector4& in, Vector4& out) const;

    bool Is(u32 kind) const { return m_Flags.TestFlags(kind) != 0; }

    Flags m_Flags;
    Matrix4 m_Matrix;

private:
    float Row(int r, const Vector4& p) const
    {
        return m_Matrix.m[r][0] * p.x + m_Matrix.m[r][1] * p.y + m_Matrix.m[r][2] * p.z + m_Matrix.m[r][3] * p.w;
    }
    void Finish(const Vector4& p, Vector2& out) const;
    // The sphere correction of (u, v) for a third component r.
    static void SphereCorrect(float r, float& u, float& v);
};
