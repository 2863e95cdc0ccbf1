// The sample level's volume boxes: one group of two boxes standing side by side along x on the
// floor of room 1 and sharing their middle face, placed in the room by the group's pose. A morph
// raises the far top edge of the second box over the level's first seconds; when it ends it flags
// the box it reshaped and leaves the scene's morph list. Volume boxes draw nothing.
//
// The boxes, their faces and the group are handle targets of one another and of the morph, so
// each carries an identity as the level editor makes them: run-time identities (which objects
// made while a level loads take) would meet the stored ones and leave handles unbound.

#include <new>

#include "Common/base/Memory.h"
#include "Common/scene/Scene.h"
#include "Common/scene/VolumeBoxGroup.h"
#include "Common/scene/VolumeBoxMorph.h"
#include "Common/scene/VolumeFace.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
using namespace SampleLevel::Volumes;

constexpr u32 kRoom1 = 1; // sub-scene 0, root 1
constexpr u32 kVolumesTag = 0x564F4C53; // "VOLS"

// The morph's keys: the raised points' heights above their start, at the key times.
constexpr u32 kKeys = 3;
constexpr f32 kKeyTime[kKeys] = {0.0f, 0.5f * kMorphTime, kMorphTime};
constexpr f32 kKeyRise[kKeys] = {0.0f, 0.5f * kRise, kRise};
// Per key: ease-out of the interval ending there, ease-in of the one starting there. The edge
// starts gently and arrives gently.
constexpr f32 kEase[2 * kKeys] = {0.0f, 0.5f, 0.0f, 0.0f, 0.5f, 0.0f};

// The local position of grid point (x, y, z).
Vector3 GridPosition(int x, int y, int z)
{
    return Vector3(f32(x) * kBoxSize.x, f32(y) * kBoxSize.y, f32(z) * kBoxSize.z);
}

Handle<VolumeBox> AddBox(Handle<VolumeBoxGroup> group, int i)
{
    Handle<VolumeBox> box;
    box = BaseObject::Create(CLASS_VOLUME_BOX);
    if (box.IsValid())
        SampleLevel::JoinGridGroup(*box, group, i, kVolumesTag);
    return box;
}

template <class T>
T* NewArray(u32 count)
{
    return static_cast<T*>(S_Mem::Alloc((unsigned long)count * sizeof(T), true));
}

// Fills the morph of the raised edge, which reshapes the box; false when memory runs out.
bool FillMorph(VolumeBoxMorph& morph, Handle<VolumeBox> box)
{
    morph.m_Flags.m_dwFlags = VolumeBoxMorph::Running | VolumeBoxMorph::FlagBoxesOnEnd | VolumeBoxMorph::RemoveOnEnd;
    morph.m_pEase = NewArray<f32>(2 * kKeys);
    morph.m_pPoints = NewArray<VolumeBoxMorph::Point>(kRaisedPoints);
    morph.m_ahBoxes = NewArray<Handle<VolumeBox>>(1);
    if (!morph.m_pEase || !morph.m_pPoints || !morph.m_ahBoxes)
        return false;
    morph.m_nKeys = kKeys;
    for (u32 i = 0; i < 2 * kKeys; ++i)
        morph.m_pEase[i] = kEase[i];
    new (&morph.m_ahBoxes[0]) Handle<VolumeBox>(box);
    morph.m_nBoxes = 1;
    for (int p = 0; p < kRaisedPoints; ++p)
    {
        MorphPointInfo* keys = NewArray<MorphPointInfo>(kKeys);
        if (!keys)
            return false;
        morph.m_pPoints[p] = VolumeBoxMorph::Point{keys, RaisedPoint(p)};
        morph.m_nPoints = u32(p + 1);
        const Vector3 start = GridPosition(2, p, 1);
        for (u32 k = 0; k < kKeys; ++k)
            keys[k] = MorphPointInfo{start + Vector3(0.0f, 0.0f, kKeyRise[k]), kKeyTime[k]};
    }
    return true;
}

// The morph joins the scene's morph list as it is made; one that cannot be filled leaves it.
void AddMorph(Handle<Scene> scene, Handle<VolumeBox> box)
{
    VolumeBoxMorphList* list = CurVBoxMorphs(scene);
    if (!list)
        return;
    auto* morph = new VolumeBoxMorph(scene);
    if (morph && !FillMorph(*morph, box))
        list->Remove(morph);
}
}

Handle<VolumeBoxGroup> SampleLevel::MakeGridGroup(const Vector3& boxSize, u32 dwFeatureTag)
{
    Handle<VolumeBoxGroup> group;
    group = BaseObject::Create(CLASS_VOLUME_BOX_GROUP);
    if (group.IsNull())
        return group;
    if (!group->m_Points.Alloc(kPoints))
    {
        group->Destroy();
        return Handle<VolumeBoxGroup>();
    }
    SetIdentity(*group, dwFeatureTag, 0);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                group->SetPointPosition(GridPoint(x, y, z), Vector3(f32(x) * boxSize.x, f32(y) * boxSize.y, f32(z) * boxSize.z));
    return group;
}

void SampleLevel::JoinGridGroup(VolumeBox& box, Handle<VolumeBoxGroup> group, int i, u32 dwFeatureTag)
{
    for (int k = 0; k < VolumeBox::kCorners; ++k)
        box.m_anCorner[k] = GridPoint(i + (k & 1), (k >> 1) & 1, (k >> 2) & 1);
    box.m_hGroup = group;
    box.CreateNewFaces();
    // Identity 0 is the group's; each box and its faces follow.
    const u32 first = 1 + u32(i) * (1 + VolumeBox::kFaces);
    SetIdentity(box, dwFeatureTag, first);
    for (int f = 0; f < VolumeBox::kFaces; ++f)
        if (box.m_ahFaces[f].IsValid())
            SetIdentity(*box.m_ahFaces[f], dwFeatureTag, first + 1 + u32(f));
    group->AddGroupItem(Handle<VolumeBox>(&box));
}

void SampleLevel::AddVolumes(Builder& level)
{
    const Handle<VolumeBoxGroup> group = MakeGridGroup(kBoxSize, kVolumesTag);
    if (group.IsNull())
        return;
    Handle<VolumeBox> boxes[kBoxes];
    for (int i = 0; i < kBoxes; ++i)
        boxes[i] = AddBox(group, i);
    // The points placed by the pose, the boxes' trees and bounds from there.
    group->SetTransform(Pose(kPosition, Quat::I), false);
    group->AddToScene(level.m_hScene, kRoom1);
    for (const Handle<VolumeBox>& box : boxes)
        if (box.IsValid())
            box->AddToScene(level.m_hScene, kRoom1);
    AddMorph(level.m_hScene, boxes[kBoxes - 1]);
}
