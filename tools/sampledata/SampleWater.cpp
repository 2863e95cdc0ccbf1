// The sample level's pool: two water boxes side by side along x on the floor of room 0, by the
// far wall, where the camera sees them through the doorway while the character stands at the
// start, away from the pad scripts' runs. They are boxes of one volume-box group of their own,
// share their middle face and list each other as neighbours, so their surfaces meet along it.
// The water stands in the open like a tank: the top faces are water, and so are the sides that
// face the room (the front, toward the doorway, and each box's outer end), joined to the tops
// along their upper edges. Unlit, drawn with "water.mat" (a blended texture of ripples) modulated
// by corner colours, darker low down and far back; one texture repeat per 30 units.
//
// Group, boxes and faces carry identities as the level editor makes them, for the handles between
// them (see SampleVolumes.cpp).

#include <cmath>
#include <new>

#include "Common/base/Memory.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/Scene.h"
#include "Common/scene/VolumeBoxGroup.h"
#include "Common/scene/VolumeFace.h"
#include "Common/water/WaterVolumeBox.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
using namespace SampleLevel::Water;
using SampleLevel::Volumes::GridPoint;

constexpr u32 kRoom0 = 0; // sub-scene 0, root 0
constexpr u32 kWaterTag = 0x57415452; // "WATR"
constexpr f32 kTexelsPerUnit = 1.0f / 30.0f;
// The faces facing the room: the front (y = 1, toward the doorway) and the outer ends.
constexpr int kFrontFace = 3;
constexpr int kOuterEnd[2] = {4, 2}; // box 0's x = 0 side, box 1's x = 1 side
// Deep blue-green, lighter toward the doorway, a little translucent.
const Vector4 kDeep(0.25f, 0.45f, 0.6f, 0.75f);
const Vector4 kShallow(0.45f, 0.7f, 0.8f, 0.75f);

SampleLevel::Texel WaterTexel(int x, int y)
{
    // Soft diagonal ripples over a blue ground.
    const f32 wave = std::sin(f32(x + y) * 0.39f) + 0.5f * std::sin(f32(x - 2 * y) * 0.29f);
    const int light = int(24.0f * wave);
    return {std::uint8_t(0x50 + light / 2), std::uint8_t(0x90 + light), std::uint8_t(0xC8 + light / 2)};
}

const SampleLevel::Look kWaterLook = {kMaterial, kTexture, WaterTexel, SampleLevel::kBlended};

Vector3 GridPosition(int x, int y, int z)
{
    return Vector3(f32(x) * kBoxSize.x, f32(y) * kBoxSize.y, f32(z) * kBoxSize.z);
}

// A water face's data: the material, and per plane corner (face point k ^ (k >> 1) of the box)
// its colour, deep where the corner is low or far back, and the texture coordinates of its place
// across the face's two axes.
WaterFaceInfo* FaceData(int face, const int (&gridOf)[VolumeBox::kCorners][3])
{
    auto* info = new WaterFaceInfo;
    if (!info)
        return nullptr;
    info->m_MatState.SetMaterial(0, G_ResourceDirectory.Add(CLASS_MATERIAL, kMaterial));
    info->m_MatState.m_nMatCount = 1;
    // The axis the face is square to; its two others carry u and v.
    const int across = face == kTopFace ? 2 : (face == kFrontFace ? 1 : 0);
    for (int k = 0; k < WaterFaceInfo::kCorners; ++k)
    {
        const int* g = gridOf[VolumeBox::anFacePoint[face][k ^ (k >> 1)]];
        const Vector3 at = kPosition + GridPosition(g[0], g[1], g[2]);
        info->m_aCorner[k].m_af[0] = at[(across + 1) % 3] * kTexelsPerUnit;
        info->m_aCorner[k].m_af[1] = at[(across + 2) % 3] * kTexelsPerUnit;
        info->m_aColor[k] = g[1] && g[2] ? kShallow : kDeep;
    }
    return info;
}

// Box i of the grid group, water on its top, front and outer end.
Handle<WaterVolumeBox> AddBox(Handle<VolumeBoxGroup> group, int i)
{
    Handle<WaterVolumeBox> box;
    box = BaseObject::Create(CLASS_WATER_VOLUME_BOX);
    if (box.IsNull())
        return box;
    SampleLevel::JoinGridGroup(*box, group, i, kWaterTag);
    int gridOf[VolumeBox::kCorners][3];
    for (int k = 0; k < VolumeBox::kCorners; ++k)
    {
        gridOf[k][0] = i + (k & 1);
        gridOf[k][1] = (k >> 1) & 1;
        gridOf[k][2] = (k >> 2) & 1;
    }
    box->m_iFaceMask = u8(1 << kTopFace | 1 << kFrontFace | 1 << kOuterEnd[i]);
    box->m_WaterFlags.m_dwFlags = 0;
    box->m_fAmplitude = kAmplitude;
    box->m_vPosition = kPosition + GridPosition(i, 0, 0) + Vector3(0.5f * kBoxSize.x, 0.5f * kBoxSize.y, 0.5f * kBoxSize.z);
    for (int face = 0; face < VolumeBox::kFaces; ++face)
        if (box->HasWaterFace(face))
            box->m_apFace[face] = FaceData(face, gridOf);
    return box;
}

// Each box lists the other as its neighbour.
void Neighbours(WaterVolumeBox& box, const Handle<WaterVolumeBox>& other)
{
    box.m_ahAdjacent = static_cast<Handle<WaterVolumeBox>*>(S_Mem::Alloc(sizeof(Handle<WaterVolumeBox>), false));
    if (!box.m_ahAdjacent)
        return;
    new (box.m_ahAdjacent) Handle<WaterVolumeBox>(other);
    box.m_nAdjacent = 1;
}
}

bool SampleLevel::AddWaterLook(std::vector<PackEntry>& materials, std::vector<PackEntry>& textures)
{
    return AddLook(kWaterLook, materials, textures);
}

void SampleLevel::AddWater(Builder& level)
{
    const Handle<VolumeBoxGroup> group = SampleLevel::MakeGridGroup(kBoxSize, kWaterTag);
    if (group.IsNull())
        return;
    Handle<WaterVolumeBox> boxes[kBoxes];
    for (int i = 0; i < kBoxes; ++i)
        boxes[i] = AddBox(group, i);
    if (boxes[0].IsValid() && boxes[1].IsValid())
    {
        Neighbours(*boxes[0], boxes[1]);
        Neighbours(*boxes[1], boxes[0]);
    }
    group->SetTransform(Pose(kPosition, Quat::I), false);
    group->AddToScene(level.m_hScene, kRoom0);
    for (const Handle<WaterVolumeBox>& box : boxes)
        if (box.IsValid())
            box->AddToScene(level.m_hScene, kRoom0);
}
