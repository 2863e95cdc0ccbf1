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
const Vector4 kColour(0.75f, 0.55f, 0.4f, 1.0f);
constexpr u32 kCharacterRoom = 1; // sub-scene 0, root 1

// One box per bone, in the bone's space (y runs up the bone chain): legs, body, head.
struct BoxOnBone
{
    Vector3 m_vMin, m_vMax;
};
const BoxOnBone kBoxes[SampleAnimProject::kBones] = {
    {Vector3(-15.0f, 0.0f, -10.0f), Vector3(15.0f, 90.0f, 10.0f)},
    {Vector3(-20.0f, 0.0f, -12.0f), Vector3(20.0f, 60.0f, 12.0f)},
    {Vector3(-12.0f, 0.0f, -12.0f), Vector3(12.0f, 30.0f, 12.0f)},
};

// The six sides of a box as corner numbers (bit 0 x, bit 1 y, bit 2 z set: the maximum), each
// wound counter-clockwise seen from outside, with its outward normal.
struct Side
{
    u16 m_anCorner[4];
    Vector3 m_vNormal;
};
const Side kSides[6] = {
    {{0, 4, 6, 2}, Vector3(-1, 0, 0)}, {{1, 3, 7, 5}, Vector3(1, 0, 0)}, {{0, 1, 5, 4}, Vector3(0, -1, 0)},
    {{2, 6, 7, 3}, Vector3(0, 1, 0)},  {{0, 2, 3, 1}, Vector3(0, 0, -1)}, {{4, 5, 7, 6}, Vector3(0, 0, 1)},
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
        MeshFace* pFace = &m.MeshFaces[bone * SampleCharacter::kFacesPerBox + 2 * s];
        pFace[0] = MeshFace{{u16(first + q[0]), u16(first + q[1]), u16(first + q[2])}, {0, 1, 2}, n | n << 10 | n << 20};
        pFace[1] = MeshFace{{u16(first + q[0]), u16(first + q[2]), u16(first + q[3])}, {0, 2, 3}, n | n << 10 | n << 20};
    }
    m.GeometryBounds[bone] = GeometryBound{AxisAlignedBoundingBox{box.m_vMin, box.m_vMax}, u32(bone)};
}

// Bones 0 to the last, each one group of its own eight vertices under its own matrix.
void AddSkin(GeometryModel& m)
{
    const int nBones = SampleAnimProject::kBones;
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
    state.m_MaterialState.SetMaterial(0, G_ResourceDirectory.Add(Material::kClassID, SampleLevel::MaterialName(SampleLevel::kWall)));
    state.m_MaterialState.m_nMatCount = 1;
    state.m_aColours.Allocate(1);
    state.m_aColours[0] = kColour;
}
} // namespace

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
    const int nBones = SampleAnimProject::kBones;
    model.Vertices.Allocate(nBones * kVerticesPerBox);
    model.MeshFaces.Allocate(nBones * kFacesPerBox);
    model.GeometryBounds.Allocate(nBones);
    model.TexCoords.Allocate(4);
    model.TexCoords[0] = Vector2(0.0f, 0.0f);
    model.TexCoords[1] = Vector2(1.0f, 0.0f);
    model.TexCoords[2] = Vector2(1.0f, 1.0f);
    model.TexCoords[3] = Vector2(0.0f, 1.0f);
    for (int b = 0; b < nBones; ++b)
        AddBox(model, b);
    AddSkin(model);
    AddAppearance(model);
    model.Serialize(ar);
}

namespace
{
// The actor's life and air, stored in the level by its variable controller.
void GiveLifeAndAir(Actor& actor)
{
    Handle<BaseController> made = BaseController::Create(CLASS_VAR_CONTROLLER);
    auto* vars = static_cast<VarController*>(made.Ptr());
    if (!vars)
        return;
    vars->Init(Handle<ControlledObject>(&actor));
    SampleLevel::SetIdentity(*vars, 0x43485253, 2); // "CHRS", after the player's controller
    const std::pair<s16, f32> values[] = {{s16(Actor::VAR_HEALTH), SampleCharacter::kLife},
                                          {s16(HealthBar::kVarMaxLife), SampleCharacter::kMaxLife},
                                          {s16(Actor::VAR_AIR), SampleCharacter::kAir},
                                          {s16(Actor::VAR_MAX_AIR), SampleCharacter::kMaxAir}};
    vars->m_aVars.Allocate(int(std::size(values)));
    for (int i = 0; i < int(std::size(values)); ++i)
        vars->m_aVars[i] = {values[i].first, new VarFloat(values[i].second)};
}
}

void SampleLevel::AddCharacter(Builder& level)
{
    Handle<Actor> actor;
    actor = BaseObject::Create(CLASS_ACTOR);
    if (actor.IsNull())
        return;
    SetIdentity(*actor, 0x43485253, 0); // "CHRS"
    actor->mSkel = 0;
    actor->mMeshSet = 0;
    actor->mMajorAnim.mAnim = SampleAnimProject::kIdleAnim;
    actor->SetTransform(Pose(SampleCharacter::kPosition, Quat::I), false);
    // In "stand", facing the way it stands (without the project the actor shows the idle alone).
    actor->InitialiseState(SampleAnimProject::kStandState);
    // Steered by the pad: the level stores the player's controller on it, with an identity of
    // the feature's own.
    actor->SetPlayerController(true);
    const Handle<BaseController> player = actor->GetController(Actor::kPlayerControllerClassID);
    if (player.IsValid())
        SetIdentity(*player, 0x43485253, 1);
    GiveLifeAndAir(*actor);
    actor->AddToScene(level.m_hScene, kCharacterRoom);
    // On the scene's animation list, so that it steps: the level stores the object flag that says
    // so, and loading puts the actor back on the list.
    actor->Activate();
    level.m_hCharacter = Handle<BaseObject>(actor);
}
