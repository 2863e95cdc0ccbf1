// Actor anchors: placed from ray hits (the surface's material layers and their weights, links to
// the object hit, its carrier, a moving sub-scene's proxy or a skinned surface point), from other
// anchors and bare points; the velocity of a contact that follows its link; matching, attach
// requests, the stored record's layer count, and the material effects a new contact starts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/Evaluator.h"
#include "Common/effects/CollisionEffects.h"
#include "Common/effects/MaterialEffect.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/object/Inventory.h"
#include "Common/object/VarTypes.h"
#include "Common/render/Material.h"
#include "Common/scene/SubSceneProxy.h"
#include "tests/Common/actor/ActorTestSupport.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/Common/scene/EntityTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/ByteWriter.h"

namespace
{
using actortest::GiveVars;
using mathtest::ExpectNear;

// A material made in memory; every material set up in full takes part in friction.
ResourceHandle NewMaterial(bool bFriction, bool bTwoSided = false, u16 wEffectClass = 0)
{
    auto* m = new Material;
    m->Initialise();
    m->m_Flags.SetFlags(Resource::Dynamic);
    if (!bFriction)
        m->ClearFlags(Material::Initialised);
    if (bTwoSided)
        m->SetFlags(Material::DoubleSided);
    m->m_iEffectClass = wEffectClass;
    m->m_fStaticFrictionAngle = 0.5f;
    m->m_fDynamicFrictionAngle = 0.25f;
    return ResourceHandle(m);
}

// A ray straight down at the origin that hit a face at z = 0 (corners' weights 0.2, 0.3, 0.5),
// recording the query's flags.
RayCollisionContext Hit(u32 dwFlags)
{
    RayCollisionContext rcc;
    rcc.m_dwFlags = dwFlags;
    rcc.m_Ray.Start = Vector3(0.0f, 0.0f, 10.0f);
    rcc.m_Ray.Delta = Vector3(0.0f, 0.0f, -20.0f);
    rcc.m_fHitT = 0.5f;
    rcc.m_HitFace.m_aVertex[0] = Vector3(-1.0f, -1.0f, 0.0f);
    rcc.m_HitFace.m_aVertex[1] = Vector3(1.0f, -1.0f, 0.0f);
    rcc.m_HitFace.m_aVertex[2] = Vector3(0.0f, 1.0f, 0.0f);
    rcc.m_afBary[0] = 0.8f; // as the triangle test leaves them: u + v, u, v
    rcc.m_afBary[1] = 0.3f;
    rcc.m_afBary[2] = 0.5f;
    rcc.m_fInvDet = 1.0f;
    return rcc;
}


// A plain scene object that can be hit and carried.
Handle<Block> NewBlock()
{
    return BaseObject::Construct<Block>();
}
} // namespace

// Layer k of the hit covers the layers below by its weight at the hit (its friction weight only
// when its material takes part in friction); the base layer weighs 1 with a material, 0 without.
TEST(ActorAnchor, TheHitsMaterialLayersShareTheContact)
{
    struct Row
    {
        const char* what;
        std::vector<ResourceHandle> materials;
        f32 upperWeight; // at every corner
        std::vector<std::pair<f32, f32>> layers; // effect, friction
        bool twoSided;
    };
    const Row rows[] = {
        {"one material", {NewMaterial(true)}, 0.0f, {{1.0f, 1.0f}}, false},
        {"no material", {ResourceHandle()}, 0.0f, {{0.0f, 0.0f}}, false},
        {"two-sided", {NewMaterial(true, true)}, 0.0f, {{1.0f, 1.0f}}, true},
        {"an upper layer all over", {NewMaterial(true), NewMaterial(true)}, 1.0f, {{0.0f, 0.0f}, {1.0f, 1.0f}}, false},
        {"an upper layer without friction", {NewMaterial(true), NewMaterial(false)}, 1.0f,
         {{0.0f, 1.0f}, {1.0f, 0.0f}}, false},
        {"an upper layer in part", {NewMaterial(true), NewMaterial(true)}, 0.25f,
         {{0.75f, 0.75f}, {0.25f, 0.25f}}, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        RayCollisionContext rcc = Hit(0);
        for (size_t k = 0; k < row.materials.size(); ++k)
            rcc.m_HitFace.m_MaterialState.m_ahMat[k] = row.materials[k];
        rcc.m_HitFace.m_MaterialState.m_nMatCount = u16(row.materials.size());
        for (auto& corner : rcc.m_HitFace.m_aafVertexData)
            corner[0] = row.upperWeight;
        ActorAnchor anchor(3, 7);
        anchor.m_iCollisionType = 2;
        anchor.Init(rcc);
        EXPECT_EQ(anchor.m_dwStage, 1u);
        EXPECT_EQ(anchor.m_iAnchor, 3);
        EXPECT_EQ(anchor.m_iEvent, 7);
        EXPECT_EQ(anchor.m_iCollisionType, 2);
        ExpectNear(anchor.m_Pos.m_vWorld, Vector3::Zero);
        ExpectNear(anchor.m_Normal.m_vWorld, Vector3(0.0f, 0.0f, 1.0f));
        EXPECT_EQ(anchor.m_Flags.TestFlag(ActorAnchor::TWO_SIDED), row.twoSided);
        ASSERT_EQ(anchor.m_aLayers.Count(), int(row.layers.size()));
        for (int k = 0; k < anchor.m_aLayers.Count(); ++k)
        {
            EXPECT_NEAR(anchor.m_aLayers[k].m_fEffectWeight, row.layers[k].first, 1e-6f) << k;
            EXPECT_NEAR(anchor.m_aLayers[k].m_fFrictionWeight, row.layers[k].second, 1e-6f) << k;
        }
        EXPECT_EQ(anchor.m_hLink.IsNull(), true);
    }
}

// A contact on a moving object follows it through link matrices: its displacement becomes a
// velocity, taken whole from rest and averaged with the old one afterwards; a step of no time
// keeps the velocity and forgets the displacement.
TEST(ActorAnchor, AContactFollowsItsLinkAndMeasuresItsVelocity)
{
    ActorAnchor anchor(0, -1);
    Matrix3 link = Matrix3::I;
    anchor.m_Pos.m_pLink = &link;
    anchor.m_Normal.m_pLink = &link;
    anchor.Init(Vector3(1.0f, 2.0f, 0.0f), false, Vector3(0.0f, 0.0f, 1.0f), false);
    anchor.m_pNext = new ActorAnchor(1, -1); // a chained anchor follows too
    anchor.m_pNext->m_Pos.SetWorld(Vector3::Zero);
    const f32 dt = 0.5f;
    link.SetTranslation(Vector3(5.0f, 0.0f, 0.0f));
    anchor.UpdateLinkTransform(&link, true);
    ExpectNear(anchor.m_Pos.m_vWorld, Vector3(6.0f, 2.0f, 0.0f));
    ExpectNear(anchor.m_pNext->m_Pos.m_vWorld, Vector3(5.0f, 0.0f, 0.0f));
    anchor.CalcVelocity(dt);
    ExpectNear(anchor.m_vVelocity, Vector3(10.0f, 0.0f, 0.0f));
    ExpectNear(anchor.m_pNext->m_vVelocity, Vector3(10.0f, 0.0f, 0.0f));
    link.SetTranslation(Vector3(5.0f, 5.0f, 0.0f));
    anchor.UpdateLinkTransform(&link, true);
    anchor.CalcVelocity(dt);
    ExpectNear(anchor.m_vVelocity, Vector3(5.0f, 5.0f, 0.0f));
    link.SetTranslation(Vector3(9.0f, 5.0f, 0.0f));
    anchor.UpdateLinkTransform(&link, true);
    anchor.CalcVelocity(0.0f);
    ExpectNear(anchor.m_vVelocity, Vector3(5.0f, 5.0f, 0.0f));
    ExpectNear(anchor.m_vDisplacement, Vector3::Zero);
    // Without bToWorld the local point is taken from where the contact stands.
    link.SetTranslation(Vector3::Zero);
    anchor.UpdateLinkTransform(&link, false);
    ExpectNear(anchor.m_Pos.m_vLocal, anchor.m_Pos.m_vWorld);
}

TEST(ActorAnchor, ContactsMatchWhenTheyMoveTogether)
{
    Handle<Block> a = NewBlock(), b = NewBlock();
    const auto Linked = [](ActorAnchor& anchor, Handle<Block> h, int bone, bool skin) {
        anchor.m_hLink = Handle<BaseObject>(h);
        anchor.m_iBone = bone;
        anchor.m_Flags = Flags16(u16(ActorAnchor::LINKED | (skin ? ActorAnchor::SKIN_POINT : 0)));
    };
    struct Row
    {
        const char* what;
        Handle<Block> first, second;
        int firstBone, secondBone;
        bool skin, match;
    };
    const Row rows[] = {
        {"both unlinked", {}, {}, 0, 0, false, true},
        {"same object and bone", a, a, 2, 2, false, true},
        {"same object, other bone", a, a, 2, 3, false, false},
        {"other objects", a, b, 0, 0, false, false},
        {"on a deforming surface", a, a, 2, 2, true, false},
        {"one linked", a, {}, 0, 0, false, false},
    };
    for (const Row& row : rows)
    {
        ActorAnchor x(0, -1), y(0, -1);
        if (row.first.IsValid())
            Linked(x, row.first, row.firstBone, row.skin);
        if (row.second.IsValid())
            Linked(y, row.second, row.secondBone, false);
        EXPECT_EQ(x.CheckMovableMatch(y), row.match) << row.what;
        EXPECT_EQ(y.CheckMovableMatch(x), row.match) << row.what;
    }
    a->Destroy();
    b->Destroy();
}

// A hit recorded with its object and face links the contact to the object hit; an object whose
// variable 20 has 0x10 passes it on to its carrier (on the bone it hangs from), or to none; static
// geometry of a moving sub-scene links to the sub-scene's proxy.
TEST(ActorAnchor, AHitLinksTheContactToWhatMovesIt)
{
    DialogRecorder dialogs;
    TestSkeleton skeleton(3);
    World world;
    SubScene& ground = world.AddSubScene();
    SubScene& carried = world.AddSubScene();
    world.AddRoot(ground, Box3(-100, -100, -100, 100, 100, 100));
    world.AddRoot(carried, Box3(0, 0, 0, 1, 2, 3));
    Handle<SubSceneProxy> proxy;
    proxy = BaseObject::Create(CLASS_SUB_SCENE_PROXY);
    proxy->mSkel = 0;
    proxy->m_dwSubSceneID = 0x10000;
    proxy->AddToScene(world.m_hScene, 0);
    proxy->SetTransform(Pose::I, true);
    proxy->Matrices();
    ASSERT_EQ(carried.GetProxy().Ptr(), proxy.Ptr());
    Handle<Block> box = NewBlock(), carrier = NewBlock();

    const auto Place = [&](u32 dwFlags, Handle<BaseObject> hit, u32 dwRoot) {
        RayCollisionContext rcc = Hit(dwFlags);
        rcc.m_HitFace.m_hObject = hit;
        rcc.m_HitFace.m_dwRootID = dwRoot;
        auto* anchor = new ActorAnchor(0, -1);
        anchor->Init(rcc, world.m_hScene);
        return anchor;
    };
    const u32 dwLink = ActorAnchor::kLinkQueryFlags;
    std::unique_ptr<ActorAnchor> a(Place(dwLink, Handle<BaseObject>(box), 0));
    EXPECT_EQ(a->m_hLink.Ptr(), box.Ptr());
    EXPECT_TRUE(a->m_Flags.TestFlag(ActorAnchor::LINKED));
    EXPECT_EQ(a->m_dwSceneRoot, 0u);
    a.reset(Place(dwLink & ~CollisionContext::FACE_ID, Handle<BaseObject>(box), 0));
    EXPECT_TRUE(a->m_hLink.IsNull()) << "a query without the face links nothing";
    EXPECT_FALSE(a->m_Flags.TestFlag(ActorAnchor::LINKED));

    GiveVars(*box, {{20, new VarFlags(0x10)}});
    a.reset(Place(dwLink, Handle<BaseObject>(box), 0));
    EXPECT_TRUE(a->m_hLink.IsNull()) << "passed on to a carrier it does not have";
    box->AttachMe(Handle<ControlledObject>(carrier), 2, nullptr);
    a.reset(Place(dwLink, Handle<BaseObject>(box), 0));
    EXPECT_EQ(a->m_hLink.Ptr(), carrier.Ptr());
    EXPECT_EQ(a->m_iBone, 2);
    EXPECT_FALSE(a->m_Flags.TestFlag(ActorAnchor::SKIN_POINT));

    a.reset(Place(dwLink, Handle<BaseObject>(), 0x10000));
    EXPECT_EQ(a->m_hLink.Ptr(), proxy.Ptr());
    EXPECT_EQ(a->m_iBone, 0);
    a.reset(Place(dwLink, Handle<BaseObject>(), 0xFFFF));
    EXPECT_TRUE(a->m_hLink.IsNull()) << "a scene root of 0xFFFF or below is no sub-scene";
    a.reset();

    box->UnAttachMe();
    box->Destroy();
    carrier->Destroy();
    proxy->Destroy();
    EXPECT_TRUE(dialogs.Quiet());
}

// On a deforming surface the contact keeps its skinned-surface point and rides the bone that
// weighs most under it (the vertices' bones by their skin weights, their parents by the rest); a
// vertex whose bone the skeleton lacks leaves the mesh's bone, reported.
TEST(ActorAnchor, ASkinnedSurfaceGivesTheBoneThatWeighsMost)
{
    actorfixture::ActorSkeletonBuilder builder;
    ASSERT_TRUE(builder.Build(0));
    Skeleton& s = Skeletons[0];
    auto* model = new GeometryModel;
    model->m_Flags.SetFlags(Resource::Dynamic);
    // Bones 0 and 1: vertex 2 with code 5 (weight 1) on bone 0, vertices 0 and 1 with code 4
    // (0.75) on bone 1.
    const u16 stream[] = {0, 1, 1, 5, 1, 2, 1, 4, 2, 0, 1};
    ASSERT_TRUE(model->SkinStream.Allocate(int(std::size(stream))));
    for (int i = 0; i < int(std::size(stream)); ++i)
        model->SkinStream[i] = stream[i];
    ASSERT_TRUE(model->VertexBones.Allocate(3));
    model->VertexBones[0] = model->VertexBones[1] = 1;
    model->VertexBones[2] = 0;
    ASSERT_TRUE(s.MeshSets.Allocate(1) && s.MeshSets[0].MeshDescriptors.Allocate(1));
    s.MeshSets[0].MeshDescriptors[0].ahGeometryModel[2] = ResourceHandle(model);
    Handle<Entity> entity = BaseObject::Construct<Entity>();
    entity->mSkel = 0;
    entity->mMeshSet = 0;

    const auto Place = [&]() {
        RayCollisionContext rcc = Hit(ActorAnchor::kLinkQueryFlags);
        rcc.m_afBary[0] = 0.8f; // weights 0.2, 0.4, 0.4
        rcc.m_afBary[1] = 0.4f;
        rcc.m_afBary[2] = 0.4f;
        rcc.m_HitFace.m_hObject = Handle<BaseObject>(entity);
        rcc.m_HitFace.m_adwFaceID[0] = 0u | (2u << 16) | (0u << 24); // vertex 0, detail 2, mesh 0
        rcc.m_HitFace.m_adwFaceID[1] = (1u << 16) | 2u;
        ActorAnchor anchor(0, -1);
        anchor.Init(rcc, Handle<Scene>());
        return std::make_tuple(anchor.m_iBone, anchor.m_Flags.TestFlag(ActorAnchor::SKIN_POINT),
                               anchor.m_anSkinWeight[0], anchor.m_anSkinWeight[2], anchor.m_nLOD);
    };
    DialogRecorder dialogs;
    // Bone 1: 0.75 x 0.6 = 0.45; bone 0: 0.25 x 0.6 + 0.4 = 0.55.
    EXPECT_EQ(Place(), std::make_tuple(0, true, u8(4), u8(5), u8(2)));
    model->SkinStream[3] = 3; // vertex 2 weighs 0.5 on bone 0 (it has no parent): bone 0 has 0.35

    EXPECT_EQ(std::get<0>(Place()), 1);
    EXPECT_TRUE(dialogs.Quiet());
    model->VertexBones[2] = 7;
    s.MeshSets[0].MeshDescriptors[0].mBone = 1;
    EXPECT_EQ(std::get<0>(Place()), 1);
    EXPECT_EQ(dialogs.Texts().size(), 1u);
    entity->Destroy();
    Skeletons.Free();
}

TEST(ActorAnchor, DecodeWeightsFindsTheThreeVerticesCodes)
{
    const u16 verts[3] = {4, 9, 2};
    const u16 stream[] = {3, 4, 2, 1, 2, 4, 5, 2, 1, 2, /* bone 4 */ 1, 3, 1, 9};
    u8 codes[3] = {7, 7, 7};
    EXPECT_TRUE(DecodeWeights(stream, int(std::size(stream)), verts, codes));
    EXPECT_EQ(codes[0], 1);
    EXPECT_EQ(codes[1], 3);
    EXPECT_EQ(codes[2], 2);
    // A stream that ends first (or is cut short by its count) leaves the codes not found.
    codes[1] = 7;
    EXPECT_FALSE(DecodeWeights(stream, 10, verts, codes));
    EXPECT_EQ(codes[1], 7);
    // A vertex met twice is reported.
    DialogRecorder dialogs;
    const u16 twice[] = {0, 0, 1, 0, 4, 4, 4, 9, 2};
    EXPECT_TRUE(DecodeWeights(twice, int(std::size(twice)), verts, codes));
    EXPECT_TRUE(dialogs.Saw("!(nFound & 1<<i)"));
    const f32 weights[] = {0.125f, 0.25f, 0.375f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (u8 code = 0; code < 7; ++code)
        EXPECT_EQ(SkinWeightToFloat(code), weights[code]);
}

// Copies and partial copies of a placement; an attach request from a contact.
TEST(ActorAnchor, PlacementsCopyWhatTheySay)
{
    Handle<Block> box = NewBlock();
    ActorAnchor src(1, 2);
    src.Init(Vector3(1.0f, 2.0f, 3.0f), true, Vector3(1.0f, 0.0f, 0.0f), true);
    ASSERT_TRUE(src.m_aLayers.Resize(2));
    src.m_aLayers[1].m_fEffectWeight = 0.5f;
    src.m_Flags.SetFlags(ActorAnchor::LINKED | ActorAnchor::SKIN_POINT | ActorAnchor::EFFECT_CREATED);
    src.m_hLink = Handle<BaseObject>(box);
    src.m_iBone = 4;
    src.m_nMeshSet = 1;
    src.m_anVert[2] = 11;
    src.m_afBary[1] = 0.25f;
    src.m_iCollisionType = 3;

    ActorAnchor copy(5, 6);
    copy.Init(src);
    EXPECT_EQ(copy.m_iAnchor, 5);
    EXPECT_EQ(copy.m_Flags.m_dwFlags, u16(0x0603));
    EXPECT_EQ(copy.m_aLayers.Count(), 2);
    EXPECT_EQ(copy.m_aLayers[1].m_fEffectWeight, 0.5f);
    EXPECT_EQ(copy.m_iCollisionType, -1);
    EXPECT_EQ(copy.m_hLink.Ptr(), box.Ptr());
    EXPECT_EQ(copy.m_anVert[2], 11);
    ExpectNear(copy.m_Pos.m_vWorld, Vector3(1.0f, 2.0f, 3.0f));

    ActorAnchor linked(0, -1);
    linked.InitLink(src);
    EXPECT_EQ(linked.m_Flags.m_dwFlags, u16(ActorAnchor::LINKED | ActorAnchor::SKIN_POINT));
    EXPECT_EQ(linked.m_iBone, 4);
    EXPECT_EQ(linked.m_afBary[1], 0.25f);
    ActorAnchor surface(0, -1);
    surface.InitMatNorm(src);
    EXPECT_EQ(surface.m_Flags.m_dwFlags, u16(ActorAnchor::UNSUPPORTED | ActorAnchor::TWO_SIDED));
    ExpectNear(surface.m_Normal.m_vWorld, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(surface.m_aLayers.Count(), 2);

    InventoryAttachRequester iar;
    src.PrepareIAR(iar);
    EXPECT_TRUE(iar.m_bSurface);
    EXPECT_EQ(iar.m_nBone, 4);
    EXPECT_EQ(iar.m_nMeshSet, 1);
    EXPECT_EQ(iar.m_anVertex[2], 11);
    InventoryAttachRequester plain;
    linked.m_Flags.ClearFlags(ActorAnchor::SKIN_POINT);
    linked.PrepareIAR(plain);
    EXPECT_FALSE(plain.m_bSurface);
    EXPECT_EQ(plain.m_nBone, 4);
    box->Destroy();
}

// The layers are not stored, only their count: read back they are empty. A count beyond what the
// chunk holds is refused.
TEST(ActorAnchor, TheRecordKeepsTheLayerCountOnly)
{
    auto* anchor = new ActorAnchor(2, 5);
    ASSERT_TRUE(anchor->m_aLayers.Resize(3));
    anchor->m_aLayers[0].m_hMaterial = NewMaterial(true);
    anchor->m_aLayers[0].m_fEffectWeight = 1.0f;
    const Bytes bytes = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { ActorAnchor::SerializePtr(anchor, ar); });
    delete anchor;
    ActorAnchor* read = nullptr;
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(Archive::Headerless, 0, nullptr));
    ActorAnchor::SerializePtr(read, *reader);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_aLayers.Count(), 3);
    EXPECT_TRUE(read->m_aLayers[0].m_hMaterial.IsNull());
    EXPECT_EQ(read->m_aLayers[0].m_fEffectWeight, 0.0f);
    delete read;
    read = nullptr;

    // The layer count (after presence, anchor, stage, flags, tuples, velocity, displacement and
    // event) claims more layers than there are bytes left.
    Bytes bad = bytes;
    const size_t at = 1 + 4 + 4 + 2 + 4 * 12 + 4 * 6 + 4;
    bad[at] = bad[at + 1] = bad[at + 2] = 0xFF;
    bad[at + 3] = 0x0F;
    DialogRecorder dialogs;
    MemoryReader badReader(bad);
    ASSERT_TRUE(badReader.Open(Archive::Headerless, 0, nullptr));
    ActorAnchor::SerializePtr(read, *badReader);
    badReader->Close();
    EXPECT_EQ(read, nullptr);
    EXPECT_TRUE(dialogs.Saw("Count in archive larger than the data left"));
}

namespace
{
// A material-effect table that notes the context of every contact it is asked to play.
class RecordingEffects : public MaterialEffect
{
public:
    CollisionEffects* RunCollision(MaterialEffectContext& ctx, CollisionEffects* pRunning) override
    {
        m_Last = ctx;
        m_pRenewed = pRunning;
        ++m_nRuns;
        return pRunning ? pRunning : new CollisionEffects;
    }

    MaterialEffectContext m_Last;
    CollisionEffects* m_pRenewed = nullptr;
    int m_nRuns = 0;
};
} // namespace

// A new contact starts the effects of its loaded layers once: the effect of the actor's set for
// the anchor point, blended over the transition that makes it; the effects of a previous contact
// that hands them over are renewed.
TEST(ActorAnchor, ANewContactStartsItsEffectsOnce)
{
    actorfixture::ActorSkeletonBuilder builder;
    builder.AddAnimation(actorfixture::AnimDesc());
    builder.AddState(actorfixture::StateDesc(0));
    builder.AddAnchorPoint(0, Vector3::Zero);
    builder.AddAnchorPoint(1, Vector3::Zero);
    ASSERT_TRUE(builder.Build(0));
    Skeleton& s = Skeletons[0];
    s.AnchorPoints[1].m_MaterialEffect = 1;
    ASSERT_TRUE(s.m_aMaterialEffectSet.Allocate(1) && s.m_aMaterialEffectSet[0].m_aEffect.Allocate(2));
    s.m_aMaterialEffectSet[0].m_aEffect[1] = 42;
    auto* table = new RecordingEffects;
    table->m_Flags.SetFlags(Resource::Dynamic);
    MaterialEffect::sm_hMaterialEffect = ResourceHandle(table);
    Handle<actorfixture::FixtureActor> actor = actorfixture::MakeActor(0, 0);
    actor->m_iMaterialEffectSet = 0;
    auto* transition = new ActorEventActionTransition;
    transition->Init(0, 0.0f, 0.6f, 0.0f, 0.0f);
    actor->m_pAction = transition;
    actor->m_pCurrASC->m_fSpeed = 2.0f;

    ActorAnchor bare(1, -1);
    actor->CreateMaterialEffect(&bare, nullptr);
    EXPECT_TRUE(bare.m_Flags.TestFlag(ActorAnchor::EFFECT_CREATED));
    EXPECT_EQ(table->m_nRuns, 0) << "a contact without layers only notes it";

    ActorAnchor previous(0, -1);
    previous.m_pCollisionEffects = new CollisionEffects;
    CollisionEffects* pHanded = previous.m_pCollisionEffects;
    previous.m_Flags.SetFlags(ActorAnchor::HAND_OVER_EFFECTS);
    ActorAnchor contact(1, -1);
    contact.Init(Vector3(3.0f, 0.0f, 0.0f), false, Vector3(0.0f, 0.0f, 1.0f), false);
    ASSERT_TRUE(contact.m_aLayers.Resize(2));
    contact.m_aLayers[0].m_hMaterial = NewMaterial(true, false, 6);
    contact.m_aLayers[0].m_fEffectWeight = 0.25f;
    contact.m_iCollisionType = 1;
    actor->CreateMaterialEffect(&contact, &previous);
    ASSERT_EQ(table->m_nRuns, 1);
    const MaterialEffectContext& ctx = table->m_Last;
    EXPECT_EQ(ctx.m_nKind, 1);
    EXPECT_EQ(ctx.m_hObject.Ptr(), actor.Ptr());
    ExpectNear(ctx.m_vPosition, Vector3(3.0f, 0.0f, 0.0f));
    ASSERT_EQ(ctx.m_nLayers, 1) << "the layer without a material adds nothing";
    EXPECT_EQ(ctx.m_aLayers[0].m_nEffectClass, 6);
    EXPECT_EQ(ctx.m_aLayers[0].m_fWeight, 0.25f);
    EXPECT_EQ(ctx.m_nFirstEffectClass, 42);
    EXPECT_EQ(ctx.m_nBone, 1);
    EXPECT_NEAR(ctx.m_fFinal, 0.3f, 1e-6f);
    EXPECT_EQ(table->m_pRenewed, pHanded);
    EXPECT_EQ(previous.m_pCollisionEffects, nullptr);
    EXPECT_EQ(contact.m_pCollisionEffects, pHanded);
    actor->CreateMaterialEffect(&contact, nullptr);
    EXPECT_EQ(table->m_nRuns, 1) << "started once";

    actor->Destroy();
    MaterialEffect::Cleanup();
    Skeletons.Free();
}
