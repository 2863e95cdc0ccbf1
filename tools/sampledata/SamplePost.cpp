// The post the player may lock onto and the prop the character carries: the animation project's
// "Post" skeleton with their two models (the post of the ceiling's planks, the prop of the menu's
// brass), the post standing in room 1 with its state machine,
// manipulation and object flags, and the prop hung from the character's body bone
// (SampleLevel.h).

#include <string>

#include "Common/actor/Actor.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/DataPaths.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/math/CompressedNormal.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarController.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "Common/render/Material.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/Entity.h"
#include "Common/scene/Scene.h"
#include "tools/sampledata/ArchiveBytes.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleLevel.h"
#include "tools/sampledata/SampleMenu.h"

namespace
{
using namespace SampleLevel::Post;

constexpr u32 kGeometryModelClass = 8005;
constexpr u32 kMeshTreeFlags = 0x0C; // the skeleton's private mesh tree
constexpr u32 kRoom1 = 1;            // sub-scene 0, root 1
constexpr s16 kMachineVar = 2;
constexpr s16 kManipulationVar = 15;
constexpr s16 kObjectFlagsVar = 20;
constexpr int kThreeStateTwoWay = 5; // the built-in machine whose state 2 may offer a manipulation
constexpr int kOfferingState = 2;

std::string MeshFolder()
{
    return std::string(DataPaths::szMeshResourceRelativePath) + "\\" + kSkeletonName;
}

// A box on the bone from min to max, its sides wound counter-clockwise seen from outside, drawn
// in one colour with the material.
void WriteBox(Archive& ar, const Vector3& min, const Vector3& max, const Vector4& colour, const char* material)
{
    // Corner c has bit 0 x, bit 1 y, bit 2 z set: the maximum.
    static const u16 kSides[6][4] = {{0, 4, 6, 2}, {5, 1, 3, 7}, {0, 1, 5, 4}, {2, 6, 7, 3}, {1, 0, 2, 3}, {4, 5, 7, 6}};
    static const Vector3 kNormals[6] = {Vector3(-1, 0, 0), Vector3(1, 0, 0),  Vector3(0, -1, 0),
                                        Vector3(0, 1, 0),  Vector3(0, 0, -1), Vector3(0, 0, 1)};
    CompressedNormal::Initialise();
    GeometryModel model;
    model.Vertices.Allocate(8);
    for (int c = 0; c < 8; ++c)
        model.Vertices[c] = Vector3(c & 1 ? max.x : min.x, c & 2 ? max.y : min.y, c & 4 ? max.z : min.z);
    model.TexCoords.Allocate(4);
    model.TexCoords[0] = Vector2(0.0f, 1.0f);
    model.TexCoords[1] = Vector2(1.0f, 1.0f);
    model.TexCoords[2] = Vector2(1.0f, 0.0f);
    model.TexCoords[3] = Vector2(0.0f, 0.0f);
    model.MeshFaces.Allocate(12);
    for (int s = 0; s < 6; ++s)
    {
        const u32 n = CompressedNormal::GetIndex(kNormals[s]);
        const u16* q = kSides[s];
        model.MeshFaces[2 * s] = MeshFace{{q[0], q[1], q[2]}, {0, 1, 2}, n | n << 10 | n << 20};
        model.MeshFaces[2 * s + 1] = MeshFace{{q[0], q[2], q[3]}, {0, 2, 3}, n | n << 10 | n << 20};
    }
    model.GeometryBounds.Allocate(1);
    model.GeometryBounds[0] = GeometryBound{AxisAlignedBoundingBox{min, max}, 0};
    model.GMAppearances.Allocate(1);
    model.GMAppearances[0].GMRenderStates.Allocate(1);
    GMRenderState& state = model.GMAppearances[0].GMRenderStates[0];
    state.m_nFaceCount = u16(model.MeshFaces.Count());
    state.m_MaterialState.SetMaterial(0, G_ResourceDirectory.Add(Material::kClassID, material));
    state.m_MaterialState.m_nMatCount = 1;
    state.m_aColours.Allocate(1);
    state.m_aColours[0] = colour;
    model.Serialize(ar);
}

// An entity of the post skeleton showing the mesh set, with the feature's identity 0.
Handle<Entity> MakeEntity(u32 dwFeatureTag, int meshSet, const Pose& pose)
{
    Handle<Entity> entity;
    entity = BaseObject::Create(CLASS_ENTITY);
    if (entity.IsNull())
        return entity;
    SampleLevel::SetIdentity(*entity, dwFeatureTag, 0);
    entity->mSkel = kSkeleton;
    entity->mMeshSet = u16(meshSet);
    entity->SetTransform(pose, false);
    return entity;
}

VarArray* MakeArray(std::initializer_list<Var*> elements)
{
    auto* array = new VarArray;
    array->m_apVars.Resize(int(elements.size()));
    int i = 0;
    for (Var* e : elements)
        array->m_apVars[i++] = e;
    return array;
}

// The post's variables: the built-in machine in its offering state, one manipulation of one slot
// any actor of the sample skeleton fills playing its idle, and the flag that lets the player lock
// onto it.
void GiveVariables(Entity& post)
{
    Handle<BaseController> made = BaseController::Create(CLASS_VAR_CONTROLLER);
    auto* vars = static_cast<VarController*>(made.Ptr());
    if (!vars)
        return;
    vars->Init(Handle<ControlledObject>(&post));
    SampleLevel::SetIdentity(*vars, kTag, 1);
    auto* match = new VarAttribute;
    match->m_nSkel = 0;
    const s16 idle = SampleAnimProject::kIdleAnim;
    VarArray* slot = MakeArray({match, new VarGUID, new VarAnim(0, idle), new VarAnim(0, idle), new VarAnim(0, -1),
                                new VarAnim(0, -1), new VarInt(0)});
    VarArray* machine = MakeArray({new VarInt(kThreeStateTwoWay), new VarInt(kOfferingState),
                                   MakeArray({nullptr, nullptr, nullptr, MakeArray({new VarInt(1), new VarInt(0)}), nullptr}),
                                   new VarArray});
    vars->m_aVars.Allocate(3);
    vars->m_aVars[0] = {kMachineVar, machine};
    vars->m_aVars[1] = {kManipulationVar, MakeArray({MakeArray({MakeArray({slot})})})};
    vars->m_aVars[2] = {kObjectFlagsVar, new VarFlags(kLockable)};
}
}

bool SampleLevel::Post::BuildSkeleton(Skeleton& s)
{
    if (!s.SetName(kSkeletonName) || !s.Bones.Allocate(1) || !s.BoneSets.Allocate(1) ||
        !s.BoneSets[0].Poses.Allocate(1) || !s.MeshSets.Allocate(kMeshSets))
        return false;
    s.m_dwClassID = CLASS_ENTITY;
    s.Bones[0] = Bone{0, -1, -1, -1, 0, 0, Flags16(0), -1};
    s.BoneSets[0].Poses[0] = Pose::I;
    s.m_pSettings = new SkeletonSettings;
    s.m_pGeomResourceTree = G_ResourceDirectory.NewResourceTree(kGeometryModelClass, MeshFolder().c_str(), kMeshTreeFlags);
    if (!s.m_pGeomResourceTree)
        return false;
    const char* const models[kMeshSets] = {kPostModel, kPropModel};
    for (int i = 0; i < kMeshSets; ++i)
    {
        if (!s.MeshSets[i].MeshDescriptors.Allocate(1))
            return false;
        for (ResourceHandle& h : s.MeshSets[i].MeshDescriptors[0].ahGeometryModel)
            h = s.m_pGeomResourceTree->Add(models[i]);
    }
    return true;
}

bool SampleLevel::Post::AddResources(std::vector<PackRoot>& roots)
{
    // The post of the ceiling's planks, the prop of the menu's brass.
    const char* planks = MaterialName(kCeiling);
    const std::string post = SampleData::ArchiveBytes(
        [&](Archive& ar) { WriteBox(ar, kPostMin, kPostMax, Vector4(0.95f, 0.95f, 0.95f, 1.0f), planks); },
        Archive::GameFormat);
    const std::string prop = SampleData::ArchiveBytes(
        [&](Archive& ar) { WriteBox(ar, kPropMin, kPropMax, Vector4(0.95f, 0.95f, 0.95f, 1.0f), SampleMenu::kBrassMaterial); },
        Archive::GameFormat);
    if (post.empty() || prop.empty())
        return false;
    roots.push_back({MeshFolder(), {{kPostModel, post}, {kPropModel, prop}}});
    return true;
}

void SampleLevel::AddPost(Builder& level)
{
    const Handle<Entity> post = MakeEntity(kTag, kPostMeshSet, Pose(kPosition, Quat::I));
    if (post.IsNull())
        return;
    GiveVariables(*post);
    post->AddToScene(level.m_hScene, kRoom1);
}

void SampleLevel::AddProp(Builder& level)
{
    Handle<BaseObject> character = level.m_hCharacter;
    if (character.IsNull())
        return;
    const Handle<Entity> prop = MakeEntity(kPropTag, kPropMeshSet, character->Transform());
    if (prop.IsNull())
        return;
    prop->AddToScene(level.m_hScene, kRoom1);
    prop->AttachMe(Handle<ControlledObject>(character), kPropBone, &kPropOffset);
    // The link's controllers are stored with the level: editor-made identities.
    const Handle<BaseController> parentLink = character->GetController(CLASS_INVENTORY_PARENT_CONTROLLER);
    const Handle<BaseController> childLink = prop->GetController(CLASS_INVENTORY_CHILD_CONTROLLER);
    if (parentLink.IsValid())
        SetIdentity(*parentLink, kPropTag, 1);
    if (childLink.IsValid())
        SetIdentity(*childLink, kPropTag, 2);
}
