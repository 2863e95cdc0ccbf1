// The menu's icon skeleton, its gem model and its in and out animations, and the brass material
// the gem and the title boxes' frames are drawn with (SampleMenu.h).

#include <string>
#include <utility>

#include "Common/anim/Animation.h"
#include "Common/anim/DOFcompositor.h"
#include "Common/anim/Skeleton.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/math/CompressedNormal.h"
#include "Common/render/Material.h"
#include "Common/resource/ResourceSystem.h"
#include "tools/sampledata/ArchiveBytes.h"
#include "tools/sampledata/SampleLevel.h"
#include "tools/sampledata/SampleMenu.h"

namespace
{
// The class IDs the skeleton's two private resource trees are made with in BuildIconSkeleton, one
// for the animations and one for the gem model.
constexpr u32 kAnimationClass = 8006;
constexpr u32 kGeometryModelClass = 8005;
constexpr u32 kAnimTreeFlags = 0x30C; // the skeleton's private animation tree
constexpr u32 kMeshTreeFlags = 0x0C;  // the skeleton's private mesh tree
// The single colour of the gem's one render state, a warm gold to go with the brass material.
const Vector4 kGemColour(0.95f, 0.8f, 0.45f, 1.0f);

// The same string names the animation tree in BuildIconSkeleton and the pack root in
// AddIconResources, so the names Added to the tree match the entries packed under it.
std::string AnimationFolder()
{
    return std::string(DataPaths::szAnimationResourceRelativePath) + "\\" + SampleMenu::kIconSkeletonName;
}

std::string MeshFolder()
{
    return std::string(DataPaths::szMeshResourceRelativePath) + "\\" + SampleMenu::kIconSkeletonName;
}

// The gem: an octahedron about the bone, its corners on the axes, each face flat.
void WriteModel(Archive& ar)
{
    // Must run before the GetIndex calls below turn each face normal into an index.
    CompressedNormal::Initialise();
    GeometryModel model;
    const f32 r = SampleMenu::kIconRadius;
    // Vertex 2 * axis + side is the corner on that axis, the positive one first: 0 +x, 1 -x, 2 +y,
    // 3 -y, 4 +z, 5 -z.
    model.Vertices.Allocate(6);
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
        {
            Vector3 corner = Vector3::Zero;
            corner[axis] = side ? -r : r;
            model.Vertices[2 * axis + side] = corner;
        }
    // Every face uses these three coordinates in order, so each face shows the same triangle of
    // the texture.
    model.TexCoords.Allocate(3);
    model.TexCoords[0] = Vector2(0.5f, 0.0f);
    model.TexCoords[1] = Vector2(0.0f, 1.0f);
    model.TexCoords[2] = Vector2(1.0f, 1.0f);
    model.MeshFaces.Allocate(8);
    for (int f = 0; f < 8; ++f)
    {
        // Face f takes the corner on each axis whose sign bit f holds, wound counter-clockwise
        // seen from outside.
        const int sx = f & 1, sy = (f >> 1) & 1, sz = (f >> 2) & 1;
        // For f = 0 the face is 0, 2, 4, the corners +x, +y, +z. Its outward normal is (1,1,1),
        // and the winding is counter-clockwise from outside. Each negative axis mirrors the face
        // and reverses its winding, so an odd count of them swaps two corners. For f = 1 that
        // gives 1, 4, 2.
        u16 x = u16(sx), y = u16(2 + sy), z = u16(4 + sz);
        if ((sx + sy + sz) & 1)
            std::swap(y, z);
        const Vector3 normal = Vector3(sx ? -1.0f : 1.0f, sy ? -1.0f : 1.0f, sz ? -1.0f : 1.0f).GetNormalised();
        // The same normal index goes in each of the three 10-bit fields, one per corner, so each
        // face shades flat.
        const u32 n = CompressedNormal::GetIndex(normal);
        model.MeshFaces[f] = MeshFace{{x, y, z}, {0, 1, 2}, n | n << 10 | n << 20};
    }
    // The box is ±r on every axis, so the octahedron's six corners lie on its faces.
    model.GeometryBounds.Allocate(1);
    model.GeometryBounds[0] = GeometryBound{AxisAlignedBoundingBox{Vector3(-r, -r, -r), Vector3(r, r, r)}, 0};
    model.GMAppearances.Allocate(1);
    model.GMAppearances[0].GMRenderStates.Allocate(1);
    GMRenderState& state = model.GMAppearances[0].GMRenderStates[0];
    // One render state draws all eight faces with the brass material and the gem colour.
    state.m_nFaceCount = u16(model.MeshFaces.Count());
    state.m_MaterialState.SetMaterial(0, G_ResourceDirectory.Add(Material::kClassID, SampleMenu::kBrassMaterial));
    state.m_MaterialState.m_nMatCount = 1;
    state.m_aColours.Allocate(1);
    state.m_aColours[0] = kGemColour;
    model.Serialize(ar);
}

// The bone moving from one place to another over the icon's move time.
void WriteMove(Archive& ar, const Vector3& from, const Vector3& to)
{
    Animation move;
    move.Init();
    // The duration equals the second key's time, so the move ends exactly at the last key.
    move.mDuration = SampleMenu::kIconMoveTime;
    move.mSkeleton = SampleMenu::kIconSkeleton;
    move.pTracks = static_cast<Track*>(S_Mem::Alloc(sizeof(Track), true));
    move.nTrack = 1;
    Track& track = move.pTracks[0];
    // Target 0 is the skeleton's only bone. Its two linear position keys carry it from `from` at
    // time 0 to `to` at kIconMoveTime.
    track.m_nTarget = 0;
    track.m_nKeyType = Track::KEY_VECTOR_LINEAR;
    track.m_nType = DOFKind::kPosition;
    track.m_nKeys = 2;
    auto* pKeys = static_cast<Track::VectorKey*>(S_Mem::Alloc(2 * sizeof(Track::VectorKey), false));
    pKeys[0] = {0.0f, from};
    pKeys[1] = {SampleMenu::kIconMoveTime, to};
    track.m_pKeys = pKeys;
    move.Serialize(ar);
}

SampleLevel::Texel BrassTexel(int x, int y)
{
    // Brushed brass: fine streaks along x over a slow shading down the texture.
    const int streak = (x * 37 + y * 3) & 15;
    // The streak runs from 0 to 15, and the shade adds 0 to 47 down the texture. The shade
    // therefore stays between 161 and 223 and fits a byte. At (0, 0) the shade is 176, which gives
    // (176, 132, 58).
    const int shade = 0xB0 + (y * 48) / SampleLevel::kTextureSize - streak;
    return {std::uint8_t(shade), std::uint8_t(shade * 3 / 4), std::uint8_t(shade / 3)};
}
}

// Any failed allocation returns false at once, leaving the skeleton only partly filled.
bool SampleMenu::BuildIconSkeleton(Skeleton& s)
{
    if (!s.SetName(kIconSkeletonName) || !s.Bones.Allocate(1) || !s.BoneSets.Allocate(1) ||
        !s.BoneSets[0].Poses.Allocate(1) || !s.MeshSets.Allocate(kIconMeshSets) || !s.Animations.Allocate(2))
        return false;
    s.m_dwClassID = kIconClassID;
    // The bone's position and rotation are marked animated. The in and out animations move its
    // position.
    s.Bones[0] = Bone{0, -1, -1, -1, 0, 0, Flags16(Bone::PositionAnimated | Bone::RotationAnimated), -1};
    s.BoneSets[0].Poses[0] = Pose(Vector3::Zero, Quat::I);
    s.m_pSettings = new SkeletonSettings;
    // Both trees are made under the skeleton's name. AddIconResources packs the model and
    // animations under the same folders.
    s.m_pAnimResourceTree = G_ResourceDirectory.NewResourceTree(kAnimationClass, AnimationFolder().c_str(), kAnimTreeFlags);
    s.m_pGeomResourceTree = G_ResourceDirectory.NewResourceTree(kGeometryModelClass, MeshFolder().c_str(), kMeshTreeFlags);
    if (!s.m_pAnimResourceTree || !s.m_pGeomResourceTree)
        return false;
    // The handles go at kInAnimation and kOutAnimation, the indices the menu's code uses to play
    // them.
    s.Animations[kInAnimation] = s.m_pAnimResourceTree->Add(kInName);
    s.Animations[kOutAnimation] = s.m_pAnimResourceTree->Add(kOutName);
    for (int i = 0; i < kIconMeshSets; ++i)
    {
        if (!s.MeshSets[i].MeshDescriptors.Allocate(1))
            return false;
        // Every geometry-model handle of every mesh set names the one gem model, so all twelve
        // mesh sets show the gem.
        for (ResourceHandle& h : s.MeshSets[i].MeshDescriptors[0].ahGeometryModel)
            h = s.m_pGeomResourceTree->Add(kIconModelName);
    }
    // Success is judged by the out animation's handle being valid.
    return s.Animations[kOutAnimation].IsValid();
}

bool SampleMenu::AddIconResources(std::vector<PackRoot>& roots, std::vector<PackEntry>& materials,
                                  std::vector<PackEntry>& textures)
{
    // The in move goes from 60 units below up to the bone's place, and the out move goes back
    // down.
    const Vector3 below(0.0f, 0.0f, -kIconDrop);
    // The model is written in game format and the animations with flags 0. An empty string means
    // writing failed.
    const std::string model = SampleData::ArchiveBytes(WriteModel, Archive::GameFormat);
    const std::string in = SampleData::ArchiveBytes([&](Archive& ar) { WriteMove(ar, below, Vector3::Zero); }, 0);
    const std::string out = SampleData::ArchiveBytes([&](Archive& ar) { WriteMove(ar, Vector3::Zero, below); }, 0);
    if (model.empty() || in.empty() || out.empty())
        return false;
    roots.push_back({MeshFolder(), {{kIconModelName, model}}});
    roots.push_back({AnimationFolder(), {{kInName, in}, {kOutName, out}}});
    // The brass look has no flags, unlike the sparks' blended look. Its material name is the one
    // the gem's render state and the post's prop refer to.
    const SampleLevel::Look brass = {kBrassMaterial, kBrassTexture, BrassTexel, 0};
    return SampleLevel::AddLook(brass, materials, textures);
}
