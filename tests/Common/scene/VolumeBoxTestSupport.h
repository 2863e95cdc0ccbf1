#pragma once
// Volume-box groups made in memory for the tests: a row of unit boxes along x that share their
// side faces, the points numbered x + 3 * (y + 2 * z) over the grid x 0-2, y 0-1, z 0-1.

#include <vector>

#include "Common/scene/VolumeBoxGroup.h"
#include "Common/scene/VolumeFace.h"

namespace VolumeBoxTest
{
// The grid point at (x, y, z).
inline int GridPoint(int x, int y, int z)
{
    return x + 3 * (y + 2 * z);
}

// A group holding the points, with no boxes yet.
inline Handle<VolumeBoxGroup> MakeGroup(const std::vector<Vector3>& points)
{
    Handle<VolumeBoxGroup> group;
    group = BaseObject::Create(CLASS_VOLUME_BOX_GROUP);
    group->m_Points.Alloc(u32(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        group->m_Points.m_paElement[i] = {points[i], points[i]};
    return group;
}

// The 3 x 2 x 2 grid of unit steps.
inline std::vector<Vector3> Grid()
{
    std::vector<Vector3> points(12);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                points[GridPoint(x, y, z)] = Vector3(f32(x), f32(y), f32(z));
    return points;
}

// A box of the group with its faces, not yet in the group's list.
inline Handle<VolumeBox> MakeBox(Handle<VolumeBoxGroup> group, const s32 (&corners)[8])
{
    Handle<VolumeBox> box;
    box = BaseObject::Create(CLASS_VOLUME_BOX);
    for (int k = 0; k < 8; ++k)
        box->m_anCorner[k] = corners[k];
    box->m_hGroup = group;
    box->CreateNewFaces();
    return box;
}

// The same box joined to the group as a level's fixup joins it.
inline Handle<VolumeBox> AddBox(Handle<VolumeBoxGroup> group, const s32 (&corners)[8])
{
    Handle<VolumeBox> box = MakeBox(group, corners);
    group->AddGroupItem(box);
    return box;
}

// Corner k of the unit box at x0 is grid point (x0 + bit 0, bit 1, bit 2) of k.
inline void UnitBoxCorners(int x0, s32 (&corners)[8])
{
    for (int k = 0; k < 8; ++k)
        corners[k] = GridPoint(x0 + (k & 1), (k >> 1) & 1, (k >> 2) & 1);
}

inline Handle<VolumeBox> AddUnitBox(Handle<VolumeBoxGroup> group, int x0)
{
    s32 corners[8];
    UnitBoxCorners(x0, corners);
    return AddBox(group, corners);
}

// The group placed by its pose, its boxes' trees built and their bounds taken.
inline void Settle(Handle<VolumeBoxGroup> group)
{
    group->FixupForVBoxBug();
}

// A settled group of one box spanning the axis-aligned box; its box.
inline Handle<VolumeBox> SpanningBox(const AxisAlignedBoundingBox& span, Handle<VolumeBoxGroup>& group)
{
    std::vector<Vector3> corners(8);
    for (int k = 0; k < 8; ++k)
        corners[size_t(k)] = Vector3(k & 1 ? span.m_vecMax.x : span.m_vecMin.x, k & 2 ? span.m_vecMax.y : span.m_vecMin.y,
                                     k & 4 ? span.m_vecMax.z : span.m_vecMin.z);
    group = MakeGroup(corners);
    Handle<VolumeBox> box = AddBox(group, {0, 1, 2, 3, 4, 5, 6, 7});
    Settle(group);
    return box;
}
}
