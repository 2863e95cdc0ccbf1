/*
 * Derives a child box from its parent's box and the two packed inset words, one step being 1/1023
 * of the parent's extent on an axis. The world-box form moves the minimum and maximum along each
 * axis, while the oriented form moves the corners along the parent's edge vectors.
 */
#include "Common/math/ParentBoxSplitter.h"

#include "Common/base/Archive.h"
#include "Common/math/Bounds.h"

namespace
{
constexpr f32 kStep = 1.0f / f32(ParentBoxSplitter::kInsetSteps);
}

void ParentBoxSplitter::SplitParentBounds(const AxisAlignedBoundingBox& parent, AxisAlignedBoundingBox& child) const
{
    // Copying the parent first lets child and parent be the same object.
    const AxisAlignedBoundingBox p = parent;
    child = p;
    for (int k = 0; k < 3; ++k)
    {
        const f32 lo = child.m_vecMin[k];
        const f32 hi = child.m_vecMax[k];
        const f32 unit = (hi - lo) * kStep;
        const u32 f = Inset(m_dwMinInsets, k);
        const u32 g = Inset(m_dwMaxInsets, k);
        // A zero inset keeps the parent's side as it is. Example: x from 0 to 1023 with insets 10
        // and 100 gives a child from 10 to 923.
        if (f != 0)
            child.m_vecMin[k] = lo + f32(f) * unit;
        if (g != 0)
            child.m_vecMax[k] = hi - f32(g) * unit;
    }
}

void ParentBoxSplitter::SplitParentBounds(const DualModeBounds& parent, DualModeBounds& child) const
{
    if (parent.m_bIsAxisAligned)
    {
        AxisAlignedBoundingBox box;
        // Corner 7 holds the minimum and corner 0 the maximum.
        box.m_vecMin = parent.m_aVertex[7];
        box.m_vecMax = parent.m_aVertex[0];
        SplitParentBounds(box, box);
        child.Set(box.m_vecMin, box.m_vecMax);
        return;
    }
    // The parent's edge vectors, taken before any corner moves (child may be parent).
    const Vector3 edge[3] = {(parent.m_aVertex[6] - parent.m_aVertex[7]) * kStep,
                             (parent.m_aVertex[5] - parent.m_aVertex[7]) * kStep,
                             (parent.m_aVertex[3] - parent.m_aVertex[7]) * kStep};
    child = parent;
    child.m_bIsAxisAligned = 0;
    // Minimum sides move the corners that take the minimum on the axis, maximum sides the others.
    for (int side = 0; side < 2; ++side)
    {
        const u32 dwInsets = side == 0 ? m_dwMinInsets : m_dwMaxInsets;
        for (int k = 0; k < 3; ++k)
        {
            const u32 inset = Inset(dwInsets, k);
            if (inset == 0)
                continue;
            const Vector3 move = edge[k] * f32(inset);
            for (int i = 0; i < 8; ++i)
            {
                // Corner 7 is the minimum and clearing bit k walks an edge toward the maximum
                // side, so a set bit k marks a corner on the minimum side of axis k.
                const bool bMinCorner = (i >> k) & 1;
                if (side == 0 && bMinCorner)
                    child.m_aVertex[i] += move;
                else if (side == 1 && !bMinCorner)
                    child.m_aVertex[i] -= move;
            }
        }
    }
}

void ParentBoxSplitter::Serialize(Archive& ar)
{
    ar.Serialize(m_dwMinInsets);
    ar.Serialize(m_dwMaxInsets);
}
