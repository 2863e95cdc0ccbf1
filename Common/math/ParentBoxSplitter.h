#pragma once
// The bounds of a geometry-tree node stored relative to its parent's bounds: each side of the
// parent's box moves inward by a 10-bit fraction (k/1023) of the parent's extent on that axis.
// Eight bytes instead of a box, and a child's bounds follow from its parent's with a few
// multiply-adds while the tree is walked, in world space or in the parent's oriented form.
// The insets of an axis are not checked against each other: when they add up to more than 1023
// the child's minimum lies above its maximum and is used as it is.

#include "Common/base/Types.h"

class Archive;
class AxisAlignedBoundingBox;
class DualModeBounds;

class ParentBoxSplitter
{
public:
    // x in bits 0 to 9, y in bits 10 to 19, z in bits 20 to 29; bits 30 and 31 are not read.
    u32 m_dwMinInsets;
    u32 m_dwMaxInsets;

    static constexpr u32 kInsetSteps = 1023;

    void SplitParentBounds(const AxisAlignedBoundingBox& parent, AxisAlignedBoundingBox& child) const;
    // The child in the parent's mode; an oriented child moves its corners along the parent's edges.
    void SplitParentBounds(const DualModeBounds& parent, DualModeBounds& child) const;

    // The minimum insets, then the maximum insets, one 32-bit word each.
    void Serialize(Archive& ar);

    // The inset field of axis k (0 to 2) of a word.
    static u32 Inset(u32 dwInsets, int axis) { return (dwInsets >> (10 * axis)) & 0x3FF; }
};
