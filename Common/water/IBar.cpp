/*
 * Implements the integer barycentric queries: the grid depth a point lies on, the edge or corner
 * it sits on, and the blending of per-corner values by its weights. Edge, EdgeIndex and Corner
 * test the weights in the fixed order 0, 1, 2, so the first match wins.
 */
#include "Common/water/IBar.h"

#include "Common/base/Diagnostics.h"

namespace
{
// Turns a weight into a fraction of the unit: 2048 gives 0.5.
constexpr f32 kWeightScale = 1.0f / f32(IBar::kUnit);
// The finest grid: a node of level 10 has sides of 4 units.
constexpr int kFinestBit = 2;
constexpr int kUnitBit = 12;

// The blend of three values by the weights, weights of 0 left out.
f32 Blend(const IBar& bar, f32 f0, f32 f1, f32 f2)
{
    const f32 values[3] = {f0, f1, f2};
    f32 sum = 0.0f;
    for (int k = 0; k < 3; ++k)
        if (bar[k])
            sum += f32(bar[k]) * kWeightScale * values[k];
    return sum;
}
}

u8 IBar::GetLevel() const
{
    // OR-ing the weights and taking the lowest set bit from 2 upward finds the coarsest step all
    // three share: (1024, 3072, 0) ORs to bits 10 and 11, so bit 10 gives level 2; bits 0 and 1
    // are never tested.
    const u32 bits = u32(m_anWeight[0] | m_anWeight[1] | m_anWeight[2]);
    for (int k = kFinestBit; k <= kUnitBit; ++k)
        if (bits & (1u << k))
            return u8(kUnitBit - k);
    return 0;
}

u8 IBar::Edge() const
{
    // At a corner two weights are 0 and the first test decides: (4096, 0, 0) gives 4, the edge
    // where weight 1 is zero.
    if (m_anWeight[0] == 0)
        return 2;
    if (m_anWeight[1] == 0)
        return 4;
    if (m_anWeight[2] == 0)
        return 1;
    return 0;
}

u8 IBar::EdgeIndex() const
{
    if (m_anWeight[0] == 0)
        return 1;
    if (m_anWeight[1] == 0)
        return 2;
    if (m_anWeight[2] == 0)
        return 0;
    return 255;
}

u8 IBar::Corner() const
{
    if (m_anWeight[0] == kUnit)
        return 1;
    if (m_anWeight[1] == kUnit)
        return 2;
    if (m_anWeight[2] == kUnit)
        return 4;
    return 0;
}

f32 IBar::GenerateFloat(f32 f0, f32 f1, f32 f2) const
{
    VEK_ASSERT(IsUnit());
    return Blend(*this, f0, f1, f2);
}

Vector2 IBar::GenerateVector2(const Vector2& v0, const Vector2& v1, const Vector2& v2) const
{
    VEK_ASSERT(IsUnit());
    return Vector2(Blend(*this, v0.x, v1.x, v2.x), Blend(*this, v0.y, v1.y, v2.y));
}

Vector3 IBar::GenerateVector3(const Vector3& v0, const Vector3& v1, const Vector3& v2) const
{
    VEK_ASSERT(IsUnit());
    return Vector3(Blend(*this, v0.x, v1.x, v2.x), Blend(*this, v0.y, v1.y, v2.y), Blend(*this, v0.z, v1.z, v2.z));
}

Vector4 IBar::GenerateVector4(const Vector4& v0, const Vector4& v1, const Vector4& v2) const
{
    VEK_ASSERT(IsUnit());
    return Vector4(Blend(*this, v0.x, v1.x, v2.x), Blend(*this, v0.y, v1.y, v2.y), Blend(*this, v0.z, v1.z, v2.z),
                   Blend(*this, v0.w, v1.w, v2.w));
}
