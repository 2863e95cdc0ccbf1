// The sample character: its skinned model, the mesh set that shows it, and the actor that the
// sample level places (SampleCharacter.h).

#include "tools/sampledata/SampleCharacter.h"

#include <iterator>
#include <utility>

#include "Common/actor/Actor.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/DataPaths.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/math/CompressedNormal.h"
#include "Common/object/VarController.h"
#include "Common/object/VarTypes.h"
#include "Common/render/Material.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/Scene.h"
#include "Common/ui/HealthBar.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr u32 kGeometryModelClass = 8005;
constexpr u32 kMeshTreeFlags = 0x0C; // the skeleton's private mesh tree
constexpr u16 kOwnMatrix = 5;        // skin blend kind: the bone's own matrix, unmixed
// The model's colour, which the lights and the texture shade: near white, the texture's own.
const Vector4 kColour(0.95f, 0.95f, 0.95f, 1.0f);
constexpr u32 kCharacterRoom = 1; // sub-scene 0, root 1

// One box per bone, in the bone's space (y runs up the bone chain, +z is the front): legs below
// the root at the hips, the body above them, the head on top.
struct BoxOnBone
{
    Vector3 m_vMin, m_vMax;
    int m_iFront; // the texture's part its front shows
};
// The texture's parts (SampleCharacter.h): the cloth every side but a front shows, the face and
// the chest.
enum TexturePart
{
    kCloth,
    kFace,
    kChest,
    kTextureParts
};
const BoxOnBone kBoxes[SampleCharacter::kBoxes] = {
    {Vector3(-15.0f, -SampleAnimProject::kCentreHeight, -10.0f), Vector3(15.0f, 0.0f, 10.0f), kCloth},
    {Vector3(-20.0f, 0.0f, -12.0f), Vector3(20.0f, SampleAnimProject::kBodyLength, 12.0f), kChest},
    {Vector3(-12.0f, 0.0f, -12.0f), Vector3(12.0f, 30.0f, 12.0f), kFace},
};
// Where each part lies in the texture: its corner texture coordinates, in the order of a side's
// corners below.
const Vector2 kPartCorners[kTextureParts][4] = {
    {Vector2(0.0f, 1.0f), Vector2(0.5f, 1.0f), Vector2(0.5f, 0.0f), Vector2(0.0f, 0.0f)},
    {Vector2(0.5f, 0.5f), Vector2(1.0f, 0.5f), Vector2(1.0f, 0.0f), Vector2(0.5f, 0.0f)},
    {Vector2(0.5f, 1.0f), Vector2(1.0f, 1.0f), Vector2(1.0f, 0.5f), Vector2(0.5f, 0.5f)},
};

// The six sides of a box as corner numbers (bit 0 x, bit 1 y, bit 2 z set: the maximum), each
// wound counter-clockwise seen from outside, with its outward normal; the corners of a wall side
// go bottom left, bottom right, top right, top left seen from outside.
struct Side
{
    u16 m_anCorner[4];
    Vector3 m_vNormal;
};
constexpr int kFrontSide = 5;
const Side kSides[6] = {
    {{0, 4, 6, 2}, Vector3(-1, 0, 0)}, {{5, 1, 3, 7}, Vector3(1, 0, 0)}, {{0, 1, 5, 4}, Vector3(0, -1, 0)},
    {{2, 6, 7, 3}, Vector3(0, 1, 0)},  {{1, 0, 2, 3}, Vector3(0, 0, -1)}, {{4, 5, 7, 6}, Vector3(0, 0, 1)},
};

void AddBox(GeometryModel& m, int bone)
{
    const BoxOnBone& box = kBoxes[bone];
    const u16 first = u16(bone * SampleCharacter::kVerticesPerBox);
    for (int c = 0; c < SampleCharacter::kVerticesPerBox; ++c)
        m.Vertices[first + c] = Vector3(c & 1 ? box.m_vMax.x : box.m_vMin.x, c & 2 ? box.m_vMax.y : box.m_vMin.y,
                                        c & 4 ? box.m_vMax.z : box.m_vMin.z);
    for (int s = 0; s < 6; ++s)
    {
        const u32 n = CompressedNormal::GetIndex(kSides[s].m_vNormal);
        const u16* q = kSides[s].m_anCorner;
        const u16 uv = u16(4 * (s == kFrontSide ? box.m_iFront : kCloth));
        MeshFace* pFace = &m.MeshFaces[bone * SampleCharacter::kFacesPerBox + 2 * s];
        pFace[0] = MeshFace{{u16(first + q[0]), u16(first + q[1]), u16(first + q[2])},
                            {uv, u16(uv + 1), u16(uv + 2)},
                            n | n << 10 | n << 20};
        pFace[1] = MeshFace{{u16(first + q[0]), u16(first + q[2]), u16(first + q[3])},
                            {uv, u16(uv + 2), u16(uv + 3)},
                            n | n << 10 | n << 20};
    }
    m.GeometryBounds[bone] = GeometryBound{AxisAlignedBoundingBox{box.m_vMin, box.m_vMax}, u32(bone)};
}

// The boxes' bones, from 0 up, each one group of its own eight vertices under its own matrix.
void AddSkin(GeometryModel& m)
{
    const int nBones = SampleCharacter::kBoxes;
    m.SkinStream.Allocate(2 + nBones * (1 + 2 + SampleCharacter::kVerticesPerBox));
    m.VertexBones.Allocate(m.Vertices.Count());
    int p = 0;
    m.SkinStream[p++] = 0;
    m.SkinStream[p++] = u16(nBones - 1);
    for (int b = 0; b < nBones; ++b)
    {
        m.SkinStream[p++] = 1;
        m.SkinStream[p++] = kOwnMatrix;
        m.SkinStream[p++] = SampleCharacter::kVerticesPerBox;
        for (int v = 0; v < SampleCharacter::kVerticesPerBox; ++v)
        {
            m.VertexBones[b * SampleCharacter::kVerticesPerBox + v] = u8(b);
            m.SkinStream[p++] = u16(b * SampleCharacter::kVerticesPerBox + v);
        }
    }
}

void AddAppearance(GeometryModel& m)
{
    m.GMAppearances.Allocate(1);
    m.GMAppearances[0].GMRenderStates.Allocate(1);
    GMRenderState& state = m.GMAppearances[0].GMRenderStates[0];
    state.m_nFirstFace = 0;
    state.m_nFaceCount = u16(m.MeshFaces.Count());
    state.m_MaterialState.SetMaterial(0, G_ResourceDirectory.Add(Material::kClassID, SampleCharacter::kMaterialName));
    state.m_MaterialState.m_nMatCount = 1;
    state.m_aColours.Allocate(1);
    state.m_aColours[0] = kColour;
}
} // namespace

namespace
{
using Texel = SampleLevel::Texel;

// The cloth: a blue twill, a darker diagonal rib every four texels.
Texel ClothTexel(int x, int y)
{
    return ((x + y) & 3) == 0 ? Texel{0x38, 0x68, 0xA8} : Texel{0x50, 0x90, 0xE0};
}

// The face, in a 32 x 32 square: skin, two dark eyes and a mouth, each on whole 4 x 4 blocks of
// the compressed texture.
Texel FaceTexel(int x, int y)
{
    const bool eye = y >= 8 && y < 16 && ((x >= 8 && x < 12) || (x >= 20 && x < 24));
    const bool mouth = y >= 20 && y < 24 && x >= 12 && x < 20;
    if (eye)
        return {0x18, 0x10, 0x10};
    if (mouth)
        return {0x90, 0x30, 0x28};
    return {0xE8, 0xBC, 0x94};
}

// The chest, in a 32 x 32 square: lighter cloth with a gold square badge in the middle and a
// brown belt at the bottom.
Texel ChestTexel(int x, int y)
{
    if (y >= 28)
        return {0x60, 0x38, 0x18};
    if (x >= 12 && x < 20 && y >= 8 && y < 16)
        return {0xF0, 0xC8, 0x30};
    return {0x80, 0xB8, 0xF0};
}

// The texture's parts as the model's texture coordinates place them (kPartCorners): the cloth
// the left half, the face the top right quarter, the chest the bottom right quarter.
Texel CharacterTexel(int x, int y)
{
    constexpr int half = SampleLevel::kTextureSize / 2;
    if (x < half)
        return ClothTexel(x, y);
    return y < half ? FaceTexel(x - half, y) : ChestTexel(x - half, y - half);
}

constexpr SampleLevel::Look kLook = {SampleCharacter::kMaterialName, SampleCharacter::kTextureName, CharacterTexel, 0};
} // namespace

bool SampleCharacter::AddResources(std::vector<PackEntry>& materials, std::vector<PackEntry>& textures)
{
    return SampleLevel::AddLook(kLook, materials, textures);
}

std::string SampleCharacter::MeshFolder()
{
    return std::string(DataPaths::szMeshResourceRelativePath) + "\\" + SampleAnimProject::kSkeletonName;
}

bool SampleCharacter::AddMeshSet(Skeleton& s)
{
    s.m_pGeomResourceTree = G_ResourceDirectory.NewResourceTree(kGeometryModelClass, MeshFolder().c_str(), kMeshTreeFlags);
    if (!s.m_pGeomResourceTree || !s.MeshSets.Allocate(1) || !s.MeshSets[0].MeshDescriptors.Allocate(1))
        return false;
    MeshDescriptor& desc = s.MeshSets[0].MeshDescriptors[0];
    desc.mBone = 0;
    for (ResourceHandle& h : desc.ahGeometryModel)
        h = s.m_pGeomResourceTree->Add(kModelName);
    return desc.ahGeometryModel[0].IsValid();
}

void SampleCharacter::WriteModel(Archive& ar)
{
    CompressedNormal::Initialise();
    GeometryModel model;
    const int nBones = kBoxes;
    model.Vertices.Allocate(nBones * kVerticesPerBox);
    model.MeshFaces.Allocate(nBones * kFacesPerBox);
    model.GeometryBounds.Allocate(nBones);
    model.TexCoords.Allocate(4 * kTextureParts);
    for (int part = 0; part < kTextureParts; ++part)
        for (int c = 0; c < 4; ++c)
            model.TexCoords[4 * part + c] = kPartCorners[part][c];
    for (int b = 0; b < nBones; ++b)
        AddBox(model, b);
    AddSkin(model);
    AddAppearance(model);
    model.Serialize(ar);
}

namespace
{
// The actor's life and air, stored in the level by its variable controller.
void GiveLifeAndAir(Actor& actor, u32 dwFeatureTag)
{
    Handle<BaseController> made = BaseController::Create(CLASS_VAR_CONTROLLER);
    auto* vars = static_cast<VarController*>(made.Ptr());
    if (!vars)
        return;
    vars->Init(Handle<ControlledObject>(&actor));
    SampleLevel::SetIdentity(*vars, dwFeatureTag, 2); // after the actor's controller
    const std::pair<s16, f32> values[] = {{s16(Actor::VAR_HEALTH), SampleCharacter::kLife},
                                          {s16(HealthBar::kVarMaxLife), SampleCharacter::kMaxLife},
                                          {s16(Actor::VAR_AIR), SampleCharacter::kAir},
                                          {s16(Actor::VAR_MAX_AIR), SampleCharacter::kMaxAir}};
    vars->m_aVars.Allocate(int(std::size(values)));
    for (int i = 0; i < int(std::size(values)); ++i)
        vars->m_aVars[i] = {values[i].first, new VarFloat(values[i].second)};
}
}

namespace
{
// An actor of the sample skeleton in the room at the position, in "stand" facing the way it stands,
// dropping its blob shadow, on the scene's animation list (the level stores the object flag that
// says so, and loading puts the actor back on the list), with life and air. Steered by the pad
// (bPlayer) or by an AI controller: the level stores the controller. Its identities are the
// feature's: 0 the actor, 1 its controller, 2 its variables.
Handle<Actor> PlaceActor(SampleLevel::Builder& level, u32 dwFeatureTag, const Vector3& at, bool bPlayer,
                         u32 dwRoom = kCharacterRoom)
{
    Handle<Actor> actor;
    actor = BaseObject::Create(CLASS_ACTOR);
    if (actor.IsNull())
        return actor;
    SampleLevel::SetIdentity(*actor, dwFeatureTag, 0);
    actor->mSkel = 0;
    actor->mMeshSet = 0;
    actor->mMajorAnim.mAnim = SampleAnimProject::kIdleAnim;
    actor->SetTransform(Pose(at, Quat::I), false);
    actor->mGeneralFlags.SetFlags(Entity::GF_DROP_SHADOW);
    // Without the project the actor shows the idle alone.
    actor->InitialiseState(SampleAnimProject::kStandState);
    actor->SetPlayerController(bPlayer);
    const Handle<BaseController> controller =
        actor->GetController(bPlayer ? Actor::kPlayerControllerClassID : Actor::kAIControllerClassID);
    if (controller.IsValid())
        SampleLevel::SetIdentity(*controller, dwFeatureTag, 1);
    GiveLifeAndAir(*actor, dwFeatureTag);
    actor->AddToScene(level.m_hScene, dwRoom);
    actor->Activate();
    return actor;
}
}

void SampleLevel::AddCharacter(Builder& level)
{
    const Handle<Actor> actor = PlaceActor(level, kCharacterTag, SampleCharacter::kPosition, true);
    if (actor.IsValid())
        level.m_hCharacter = Handle<BaseObject>(actor);
}

Handle<Actor> SampleLevel::PlaceAIActor(Builder& level, u32 dwFeatureTag, const Vector3& at, u32 dwRoom)
{
    return PlaceActor(level, dwFeatureTag, at, false, dwRoom);
}

void SampleLevel::AddCompanion(Builder& level)
{
    const Handle<Actor> actor = PlaceAIActor(level, kCompanionTag, kCompanionPosition, kCharacterRoom);
    if (actor.IsValid())
        level.m_hCompanion = Handle<BaseObject>(actor);
}
