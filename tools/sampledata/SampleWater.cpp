// The sample level's pool: two water boxes side by side along x on the floor of room 0, just past
// the doorway on its south side, where the camera sees them through the doorway while the
// character stands at the start, south of the pad scripts' runs through the doorway. They are boxes of one volume-box group of their own,
// share their middle face and list each other as neighbours, so their surfaces meet along it.
// The water stands in the open like a tank: the top faces are water, and so are the sides that
// face the room (the front, toward the doorway, and each box's outer end), joined to the tops
// along their upper edges. Drawn with "water.mat" (a blended texture of ripples) modulated by
// corner colours, darker low down and far back; one texture repeat per 100 units. The water is
// lit: room 0 has no light of its own, so a cool lamp hangs over the pool, and the light on the
// surface follows the waves.
//
// Characters wade in it: a float volume of two boxes stands over it (SampleLevel.h).
//
// Two effects move it, listed by both boxes: a wave rolling along the pool (along x) and a slow
// noise that roughens it, both reaching all of it.
//
// Group, boxes and faces carry identities as the level editor makes them, for the handles between
// them (see SampleVolumes.cpp).

#include <cmath>
#include <initializer_list>
#include <new>

#include "Common/base/Memory.h"
#include "Common/render/Light.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/Scene.h"
#include "Common/scene/VolumeBoxGroup.h"
#include "Common/scene/VolumeFace.h"
#include "Common/water/WaterEffectKinds.h"
#include "Common/water/WaterVolumeBox.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
using namespace SampleLevel::Water;
using SampleLevel::Volumes::GridPoint;

constexpr u32 kRoom0 = 0; // sub-scene 0, root 0
constexpr u32 kWaterTag = 0x57415452; // "WATR"
constexpr u32 kFloatTag = 0x464C4F54; // "FLOT"
constexpr f32 kTexelsPerUnit = 1.0f / 100.0f;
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

// The wave: crests 160 units apart rolling along +x at 80 units a second, 10 units high at the
// centre. The noise: 8 units high, a lattice cell per 80 units, drifting through its field (time
// takes the place of z) at half a cell a second, in two octaves.
constexpr f32 kWaveLength = 160.0f;
constexpr f32 kWaveSpeed = 80.0f;
constexpr f32 kWaveHeight = 10.0f;
constexpr f32 kNoiseHeight = 8.0f;
constexpr f32 kNoiseScale = 1.0f / 80.0f;
constexpr f32 kNoiseSpeed = 0.5f;
// Identities of the effects after those of the group and its boxes.
constexpr u32 kFirstEffectIdentity = 100;

// The lamp over the pool: cool, under the ceiling above the pool's front edge, lighting the whole
// pool and fading out before the doorway.
const Vector3 kLampPosition(-250.0f, -150.0f, 300.0f);
const Vector3 kLampColour(0.6f, 0.75f, 0.998f);
constexpr f32 kLampRangeStart = 400.0f;
constexpr f32 kLampRangeEnd = 650.0f;
constexpr u32 kLampTag = 0x504F4F4C; // "POOL"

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
    box->m_WaterFlags.m_dwFlags = WaterVolumeBox::WATERBOX_LIT;
    box->m_fAmplitude = kAmplitude;
    box->m_vPosition = kPosition + GridPosition(i, 0, 0) + Vector3(0.5f * kBoxSize.x, 0.5f * kBoxSize.y, 0.5f * kBoxSize.z);
    for (int face = 0; face < VolumeBox::kFaces; ++face)
        if (box->HasWaterFace(face))
            box->m_apFace[face] = FaceData(face, gridOf);
    return box;
}

// A new array of the handles given.
template <class T>
T* HandleArray(std::initializer_list<T> handles)
{
    auto* array = static_cast<T*>(S_Mem::Alloc(u32(handles.size() * sizeof(T)), false));
    if (!array)
        return nullptr;
    T* next = array;
    for (const T& h : handles)
        new (next++) T(h);
    return array;
}

// Each box lists the other as its neighbour.
void Neighbours(WaterVolumeBox& box, const Handle<WaterVolumeBox>& other)
{
    if ((box.m_ahAdjacent = HandleArray({other})))
        box.m_nAdjacent = 1;
}

// An effect of the kind over the pool, its record filled by fill.
template <class Record, class Fill>
Handle<WaterEffect> AddEffect(SampleLevel::Builder& level, u8 kind, u32 n, Fill fill)
{
    Handle<WaterEffect> effect;
    effect = BaseObject::Create(CLASS_WATER_EFFECT);
    if (effect.IsNull())
        return effect;
    SampleLevel::SetIdentity(*effect, kWaterTag, kFirstEffectIdentity + n);
    effect->m_iType = kind;
    effect->m_fRadius = kEffectRadius;
    if (!effect->CreateData())
        return Handle<WaterEffect>();
    fill(*static_cast<Record*>(effect->m_pData));
    effect->SetTransform(Pose(kEffectCentre, Quat::I), false);
    effect->AddToScene(level.m_hScene, kRoom0);
    return effect;
}

// The float volume over the pool.
void AddFloatVolume(SampleLevel::Builder& level)
{
    const Handle<VolumeBoxGroup> group = SampleLevel::MakeGridGroup(kFloatBoxSize, kFloatTag);
    if (group.IsNull())
        return;
    Handle<VolumeBox> boxes[kBoxes];
    for (int i = 0; i < kBoxes; ++i)
    {
        boxes[i] = BaseObject::Create(CLASS_VOLUME_BOX);
        if (boxes[i].IsNull())
            continue;
        SampleLevel::JoinGridGroup(*boxes[i], group, i, kFloatTag);
        boxes[i]->m_Flags = Flags(VolumeBox::FLOAT_VOLUME);
    }
    group->SetTransform(Pose(kFloatPosition, Quat::I), false);
    group->AddToScene(level.m_hScene, kRoom0);
    for (const Handle<VolumeBox>& box : boxes)
        if (box.IsValid())
            box->AddToScene(level.m_hScene, kRoom0);
}

void AddLamp(SampleLevel::Builder& level)
{
    Handle<Light> lamp;
    lamp = BaseObject::Create(CLASS_LIGHT);
    if (lamp.IsNull())
        return;
    SampleLevel::SetIdentity(*lamp, kLampTag, 0);
    lamp->flags.m_dwFlags = Light::Positional | Light::Range;
    lamp->colour = kLampColour;
    lamp->rangeStart = kLampRangeStart;
    lamp->rangeEnd = kLampRangeEnd;
    lamp->Update();
    lamp->SetTransform(Pose(kLampPosition, Quat::I), false);
    lamp->AddToScene(level.m_hScene, kRoom0);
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
    const Handle<WaterEffect> wave =
        AddEffect<WaterEffectWaveData>(level, WaterEffect::KIND_WAVE, 0, [](WaterEffectWaveData& r) {
            r.m_vDirection = Vector3(1.0f, 0.0f, 0.0f);
            r.m_fWaveLength = kWaveLength;
            r.m_fSpeed = kWaveSpeed;
            r.m_fAmplitude = kWaveHeight;
        });
    const Handle<WaterEffect> noise =
        AddEffect<WaterEffectNoiseData>(level, WaterEffect::KIND_NOISE, 1, [](WaterEffectNoiseData& r) {
            r.m_iAxis = 2;
            r.m_fSpeed = kNoiseSpeed;
            r.m_fScale = kNoiseScale;
            r.m_fAmplitude = kNoiseHeight;
            r.m_iOctaves = 2;
            r.m_fPersistence = 0.5f;
        });
    for (const Handle<WaterVolumeBox>& box : boxes)
        if (box.IsValid() && wave.IsValid() && noise.IsValid() &&
            (box->m_ahEffect = HandleArray({wave, noise})))
            box->m_nEffect = kEffects;
    AddLamp(level);
    group->SetTransform(Pose(kPosition, Quat::I), false);
    group->AddToScene(level.m_hScene, kRoom0);
    for (const Handle<WaterVolumeBox>& box : boxes)
        if (box.IsValid())
            box->AddToScene(level.m_hScene, kRoom0);
    AddFloatVolume(level);
}
