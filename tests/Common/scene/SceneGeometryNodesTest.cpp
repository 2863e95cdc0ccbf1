// Geometry roots, instances and the geometry nodes: their records read back through the level
// form, geometry kinds and references a level may not hold, the old instance record, and the
// queries carried below a leaf.
#include <gtest/gtest.h>

#include <vector>

#include "Common/effects/ContainContext.h"
#include "Common/effects/MaterialEffect.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/render/CompressedMaterialStateArray.h"
#include "Common/render/Material.h"
#include "Common/scene/SceneGeometryGraphRoot.h"
#include "Common/scene/SceneGeometryNodes.h"
#include "tests/Common/scene/GeometryRecordSupport.h"
#include "tests/Common/scene/PolyGeometryTestSupport.h"

namespace
{
constexpr u32 kGameLevelFlags = Archive::GameFormat | Archive::NoSceneExtras;
constexpr u32 kWhole = 0; // insets of a child as large as its parent

ScenePrimitiveNode* Primitive(u16 first, u16 count, u32 minInsets = kWhole)
{
    auto* node = new ScenePrimitiveNode;
    node->m_Primitive = {first, count};
    node->m_Box.m_dwMinInsets = minInsets;
    node->m_Box.m_dwMaxInsets = kWhole;
    return node;
}

// A root over three faces: branch 0 is a primitive node over faces 0 and 1, branch 1 a sort
// node of two states whose first child draws face 2 and whose second is empty.
SceneGeometryGraphRoot* MakeRoot()
{
    auto* root = new SceneGeometryGraphRoot;
    auto* geometry = new PolyGeometry;
    Mesh(*geometry, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
         {SameIndexFace(0, 1, 2), SameIndexFace(1, 3, 2), SameIndexFace(0, 1, 3)});
    root->m_pGeometry = geometry;
    root->m_Primitive = {0, 3};
    root->m_LocalBox = {Vector3(0, 0, -1), Vector3(1, 1, 1)};
    root->m_Branches.SetBranch(0, Primitive(0, 2, 5 | 6 << 10), root);
    auto* sort = new SceneGeometrySortNode;
    MaterialState states[2];
    states[0].m_dwFlags = 0x10;
    states[1].m_dwFlags = 0x1;
    sort->m_pStates = new CompressedMaterialStateArray(states, 2);
    sort->m_Children.Resize(2);
    sort->m_Children.m_ppBranch[0] = Primitive(2, 1);
    root->m_Branches.SetBranch(1, sort, root);
    return root;
}

// Reads what fn writes; fn(ar) both ways.
template <class Fn>
bool RoundTrip(Fn writeAndRead, u32 flags = kGameLevelFlags)
{
    const Bytes chunk = WriteLevel(flags, [&](Archive& ar) { writeAndRead(ar, true); });
    return ReadLevel(chunk, flags, [&](Archive& ar) { writeAndRead(ar, false); });
}
}

TEST(SceneGeometryRecords, RootsNodesAndInstancesReadBack)
{
    SceneGeometryGraphRoot* written = MakeRoot();
    SceneInstance writtenInstance;
    writtenInstance.m_pRoot = written;
    writtenInstance.m_Transform.SetTranslation(Vector3(5, 6, 7));
    writtenInstance.m_LocalBox = {Vector3(5, 6, 6), Vector3(6, 7, 8)};
    written->m_pGeometry->AllocLighting(writtenInstance.m_Lighting);
    writtenInstance.m_dwGeometryClass = SceneGeometry::CLASS_SCENE_GEOMETRY_POLY;

    auto* root = new SceneGeometryGraphRoot;
    SceneInstance instance;
    ASSERT_TRUE(RoundTrip([&](Archive& ar, bool writing) {
        (writing ? *written : *root).Serialize(ar);
        (writing ? writtenInstance : instance).Serialize(ar);
    }));
    ASSERT_NE(root->m_pGeometry, nullptr);
    EXPECT_EQ(root->m_pGeometry->DynamicClass()->m_dwID, 4008u);
    EXPECT_EQ(static_cast<PolyGeometry*>(root->m_pGeometry)->m_nFaces, 3);
    EXPECT_EQ(root->m_Primitive.m_nCount, 3);
    EXPECT_EQ(root->m_LocalBox.m_vecMin.z, -1.0f);

    auto* branch0 = root->m_Branches.GetBranch(0);
    ASSERT_NE(branch0, nullptr);
    ASSERT_EQ(branch0->DynamicClass()->m_dwID, 4006u);
    const auto* primitive = static_cast<ScenePrimitiveNode*>(branch0);
    EXPECT_EQ(primitive->m_Primitive.m_nCount, 2);
    EXPECT_EQ(primitive->m_Box.m_dwMinInsets, u32(5 | 6 << 10));

    auto* branch1 = root->m_Branches.GetBranch(1);
    ASSERT_NE(branch1, nullptr);
    ASSERT_EQ(branch1->DynamicClass()->m_dwID, 4005u);
    const auto* sort = static_cast<SceneGeometrySortNode*>(branch1);
    ASSERT_EQ(sort->m_Children.m_nBranches, 2);
    ASSERT_NE(sort->m_Children.m_ppBranch[0], nullptr);
    EXPECT_EQ(static_cast<ScenePrimitiveNode*>(sort->m_Children.m_ppBranch[0])->m_Primitive.m_nFirst, 2);
    EXPECT_EQ(sort->m_Children.m_ppBranch[1], nullptr);
    MaterialState state;
    sort->m_pStates->Get(1, state);
    EXPECT_EQ(state.m_dwFlags, 0x1);

    EXPECT_EQ(instance.m_pRoot, root);
    EXPECT_EQ(instance.m_Transform.GetTranslation().y, 6.0f);
    EXPECT_EQ(instance.m_LocalBox.m_vecMax.z, 8.0f);
    EXPECT_EQ(instance.m_dwGeometryClass, 4008u);
    EXPECT_EQ(instance.m_Lighting.m_nPairs, 4u);
    EXPECT_EQ(instance.m_Lighting.m_nLightMaps, 3u);
    EXPECT_EQ(SceneNode::sm_pCurrentGeometry, nullptr);

    written->DeleteNode();
    root->DeleteNode();
}

// What a level may not hold: geometry kinds this program cannot make, a primitive node outside a
// geometry root, a sort node with more children than states, an instance of something that is
// not a geometry root.
TEST(SceneGeometryRecords, RecordsThatCannotBeUsedFailTheRead)
{
    // The root's reference index, then its geometry kind.
    const auto rootOfKind = [](u32 kind) { return ByteWriter().U32(0).U32(kind).Zeros(64).bytes; };
    const struct
    {
        const char* what;
        Bytes body;
        const char* report;
    } roots[] = {
        {"no geometry", rootOfKind(0), "Scene geometry of an unknown class in archive"},
        {"an unknown kind", rootOfKind(99), "Scene geometry of an unknown class in archive"},
        {"a kind that wraps", rootOfKind(0xFFFFFFFF), "Scene geometry of an unknown class in archive"},
    };
    for (const auto& c : roots)
    {
        DialogRecorder dialogs;
        SceneGeometryGraphRoot root;
        EXPECT_FALSE(ReadLevel(LevelChunk(182, c.body), kGameLevelFlags, [&](Archive& ar) { root.Serialize(ar); })) << c.what;
        EXPECT_TRUE(dialogs.Saw(c.report)) << c.what;
        EXPECT_EQ(root.m_pGeometry, nullptr) << c.what;
    }

    {
        DialogRecorder dialogs;
        ScenePrimitiveNode node;
        EXPECT_FALSE(ReadLevel(LevelChunk(182, Bytes(20, 0)), kGameLevelFlags, [&](Archive& ar) { node.Serialize(ar); }));
        EXPECT_TRUE(dialogs.Saw("Primitive node outside a geometry root"));
    }
    {
        DialogRecorder dialogs;
        SceneGeometrySortNode written, back;
        MaterialState state;
        written.m_pStates = new CompressedMaterialStateArray(&state, 1);
        written.m_Children.Resize(2);
        EXPECT_FALSE(RoundTrip([&](Archive& ar, bool writing) { (writing ? written : back).Serialize(ar); }));
        EXPECT_TRUE(dialogs.Saw("Sort node with more children than material states"));
    }
    {
        // The reader finds a sort node registered where the writer had a root.
        DialogRecorder dialogs;
        SceneGeometryGraphRoot root;
        SceneGeometrySortNode notARoot;
        SceneInstance written, back;
        written.m_pRoot = &root;
        const Bytes chunk = WriteLevel(kGameLevelFlags, [&](Archive& ar) {
            ar.RegisterReferenced(static_cast<BaseCommon*>(&root));
            written.Serialize(ar);
        });
        EXPECT_FALSE(ReadLevel(chunk, kGameLevelFlags, [&](Archive& ar) {
            ar.RegisterReferenced(static_cast<BaseCommon*>(&notARoot));
            back.Serialize(ar);
        }));
        EXPECT_EQ(back.m_pRoot, nullptr);
        EXPECT_FALSE(dialogs.Quiet());
    }
    {
        DialogRecorder dialogs;
        SceneInstance back;
        const Bytes body = ByteWriter().Zeros(52).U32(0xFFFFFFFF).U32(4009).Zeros(24).bytes;
        EXPECT_FALSE(ReadLevel(LevelChunk(182, body), kGameLevelFlags, [&](Archive& ar) { back.Serialize(ar); }));
        EXPECT_TRUE(dialogs.Saw("Instance lighting of a geometry class that cannot be read"));
    }
}

// Up to version 10 an instance has no lighting of its own.
TEST(SceneGeometryRecords, OldInstancesCarryNoLighting)
{
    const Bytes body = ByteWriter().F32(1).Zeros(16).F32(1).Zeros(16).F32(1).F32(9).F32(1).U32(0xFFFFFFFF)
                           .F32(0).F32(0).F32(0).F32(1).F32(2).F32(3).bytes;
    SceneInstance back;
    ASSERT_TRUE(ReadLevel(LevelChunk(10, body), kGameLevelFlags, [&](Archive& ar) { back.Serialize(ar); }));
    EXPECT_EQ(back.m_Transform.GetTranslation().z, 9.0f);
    EXPECT_EQ(back.m_pRoot, nullptr);
    EXPECT_EQ(back.m_dwGeometryClass, 0u);
    EXPECT_EQ(back.m_LocalBox.m_vecMax.z, 3.0f);
}

// Rays and boxes go down through the node boxes to the faces; the geometry root gives its root
// ID to the hit, and the instance answers in its own space.
TEST(SceneGeometryQueries, RaysAndBoxesBelowRootsAndInstances)
{
    SceneGeometryGraphRoot* root = MakeRoot();
    root->SetRootID(MakeRootID(1, 2));

    RayCollisionContext ray;
    ray.m_Ray.Start = Vector3(0.75f, 0.75f, 5);
    ray.m_Ray.Delta = Vector3(0, 0, -10);
    ray.SetupContext(true);
    EXPECT_TRUE(root->Collide(ray, false));
    EXPECT_EQ(SceneNode::sm_dwCurrentRootID, MakeRootID(1, 2));
    EXPECT_NEAR(ray.m_fHitT, 0.5f, 1e-6f);

    // Below the primitive node's box (its insets take 6/1023 off the low y side).
    RayCollisionContext outside;
    outside.m_Ray.Start = Vector3(0.01f, 0.001f, 5);
    outside.m_Ray.Delta = Vector3(0, 0, -10);
    outside.SetupContext(true);
    outside.m_dwFlags = 0;
    EXPECT_TRUE(root->Collide(outside, false)); // face 2 in the sort node covers the corner
    outside.m_dwFlags = 0x4;
    EXPECT_FALSE(root->Collide(outside, false));

    SceneInstance instance;
    instance.m_pRoot = root;
    instance.m_Transform.SetTranslation(Vector3(10, 0, 0));
    instance.m_LocalBox = {Vector3(10, 0, -1), Vector3(11, 1, 1)};
    RayCollisionContext moved;
    moved.m_Ray.Start = Vector3(10.75f, 0.75f, 5);
    moved.m_Ray.Delta = Vector3(0, 0, -10);
    moved.SetupContext(true);
    EXPECT_TRUE(instance.Collide(moved, false));
    EXPECT_EQ(moved.m_Ray.Start.x, 10.75f); // back in the caller's space
    EXPECT_NEAR(moved.m_fHitT, 0.5f, 1e-6f);

    ContainContext box;
    box.m_Box = OrientedBoundingBox(AxisAlignedBoundingBox{Vector3(10.6f, 0.6f, -0.5f), Vector3(10.9f, 0.9f, 0.5f)});
    AxisAlignedBoundingBox bounds;
    bounds.Set(box.m_Box);
    EXPECT_TRUE(instance.Contain(box, box.m_Box, bounds));
    ASSERT_GT(box.m_aFaces.Count(), 0);
    for (int i = 0; i < box.m_aFaces.Count(); ++i)
        EXPECT_GE(box.m_aFaces[i].m_aVertex[0].x, 10.0f) << i; // moved into world space
    EXPECT_NEAR(box.m_Box.m.GetTranslation().x, 10.75f, 1e-5f); // the caller's box again
    root->DeleteNode();
}

// A query leaves its root's geometry current for the nodes below; once the root is gone, a node
// read or drawn later finds no geometry instead of the freed one.
TEST(SceneGeometryQueries, ADeletedRootLeavesNoCurrentGeometry)
{
    SceneGeometryGraphRoot* root = MakeRoot();
    RayCollisionContext ray;
    ray.m_Ray.Start = Vector3(0.75f, 0.75f, 5);
    ray.m_Ray.Delta = Vector3(0, 0, -10);
    ray.SetupContext(true);
    ASSERT_TRUE(root->Collide(ray, false));
    ASSERT_EQ(SceneNode::sm_pCurrentGeometry, root->m_pGeometry);
    root->DeleteNode();
    EXPECT_EQ(SceneNode::sm_pCurrentGeometry, nullptr);
}

// A sort node tests a child only under a material state the query may hit.
TEST(SceneGeometryQueries, SortNodesSkipChildrenOfMaterialsTheQueryPasses)
{
    MaterialEffect* table = new MaterialEffect;
    table->m_Flags.SetFlags(Resource::Dynamic);
    MaterialEffect::sm_hMaterialEffect = ResourceHandle(table);
    for (const bool collidable : {true, false})
    {
        SceneGeometryGraphRoot* root = MakeRoot();
        auto* sort = static_cast<SceneGeometrySortNode*>(root->m_Branches.GetBranch(1));
        Material* material = new Material;
        material->m_Flags.SetFlags(Resource::Dynamic);
        material->SetFlags(collidable ? 0u : u32(Material::NOT_COLLIDABLE));
        MaterialState states[2];
        states[0].SetMaterial(0, ResourceHandle(material));
        states[0].m_nMatCount = 1;
        delete sort->m_pStates;
        sort->m_pStates = new CompressedMaterialStateArray(states, 2);
        // Only face 2, below the sort node, lies under this ray.
        RayCollisionContext ray;
        ray.m_Ray.Start = Vector3(0.01f, 0.001f, 5);
        ray.m_Ray.Delta = Vector3(0, 0, -10);
        ray.SetupContext(true);
        EXPECT_EQ(root->Collide(ray, false), collidable);
        root->DeleteNode();
    }
    SceneNode::sm_CurrentMaterialState = MaterialState();
    MaterialEffect::Cleanup();
}

// Without a level-of-detail table, or with the bias at 0, a geometry is drawn whole; every
// choice is counted.
TEST(SceneGeometryLod, TheFullCountWithoutTableOrBias)
{
    SceneGeometryGraphRoot* root = MakeRoot();
    auto* poly = static_cast<PolyGeometry*>(root->m_pGeometry);
    const u32 objects = SceneGeometryGraphRoot::sm_nLodObj;
    const u32 drawn = SceneGeometryGraphRoot::sm_nLodVertPost;
    EXPECT_EQ(root->CalcLod(root->m_LocalBox, nullptr), 4u);
    poly->m_nLodLevels = 1;
    poly->m_pLodVertexCounts = EngineArray<u16>({3, 4});
    const f32 bias = SceneGeometryGraphRoot::sm_fLodBias;
    SceneGeometryGraphRoot::sm_fLodBias = 0.0f;
    EXPECT_TRUE(root->ChooseLod(root->m_LocalBox, nullptr));
    EXPECT_EQ(PolyGeometry::sm_nMaxVert, 4);
    SceneGeometryGraphRoot::sm_fLodBias = bias;
    EXPECT_EQ(SceneGeometryGraphRoot::sm_nLodObj, objects + 2);
    EXPECT_EQ(SceneGeometryGraphRoot::sm_nLodVertPost, drawn + 8);
    root->DeleteNode();
}
