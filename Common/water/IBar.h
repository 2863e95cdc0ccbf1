#pragma once
// IBar: a position inside a water mesh triangle as three integer barycentric weights of its
// corners 0, 1 and 2, in units of 1/4096. Points on the surface have weights that sum to 4096
// ("unit"); a mesh node keeps the weights of one of its corners as its origin, which need not
// sum to it. The arithmetic is exact, so a point shared by several nodes is found by comparing
// weights.

#include "Common/base/Types.h"
#include "Common/math/Vector.h"

class IBar
{
public:
    static constexpr u16 kUnit = 4096;

    IBar() : m_anWeight{0, 0, 0} {}
    constexpr IBar(u16 b0, u16 b1, u16 b2) : m_anWeight{b0, b1, b2} {}

    u16 operator[](int k) const { return m_anWeight[k]; }
    u16& operator[](int k) { return m_anWeight[k]; }
    bool operator==(const IBar& o) const
    {
        return m_anWeight[0] == o.m_anWeight[0] && m_anWeight[1] == o.m_anWeight[1] && m_anWeight[2] == o.m_anWeight[2];
    }

    // The weights sum to 4096.
    bool IsUnit() const { return u32(m_anWeight[0]) + m_anWeight[1] + m_anWeight[2] == kUnit; }
    // The depth of the finest grid the weights lie on: 4096 gives 0, 2048 gives 1, 4 gives 10;
    // all weights 0 (or no bit from 2 to 12 set) gives 0.
    u8 GetLevel() const;
    // The mesh edge the point lies on as a bit: 2 when weight 0 is 0, else 4 when weight 1 is,
    // else 1 when weight 2 is; 0 inside.
    u8 Edge() const;
    // The same edge as its number (edge e runs from corner e to corner e + 1): 1, 2 or 0; 255
    // inside.
    u8 EdgeIndex() const;
    // A mesh corner as a bit: 1, 2 or 4 when weight 0, 1 or 2 is 4096; 0 otherwise.
    u8 Corner() const;

    // The values of the three corners blended by the weights (a weight of 0 leaves its value
    // out); the weights must be unit (reported otherwise).
    f32 GenerateFloat(f32 f0, f32 f1, f32 f2) const;
    Vector2 GenerateVector2(const Vector2& v0, const Vector2& v1, const Vector2& v2) const;
    Vector3 GenerateVector3(const Vector3& v0, const Vector3& v1, const Vector3& v2) const;
    Vector4 GenerateVector4(const Vector4& v0, const Vector4& v1, const Vector4& v2) const;

    u16 m_anWeight[3];
};
