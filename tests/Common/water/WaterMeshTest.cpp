// Integer barycentrics, the node geometry, and the mesh trees of two water boxes side by side:
// points shared across edges, meshes and boxes, random splits and merges, teardown without
// cracks or leftovers, and the point store's limit.
#include <gtest/gtest.h>

#include <random>

#include "Common/water/IBar.h"
#include "Common/water/WaterMesh.h"
#include "Common/water/WaterNode.h"
#include "tests/Common/water/WaterTestSupport.h"

using namespace WaterTest;

TEST(IBar, LevelsEdgesAndCornersAreExact)
{
    const struct
    {
        IBar bar;
        u8 level, edge, edgeIndex, corner;
    } rows[] = {
        {IBar(0, 0, 0), 0, 2, 1, 0},          {IBar(4096, 0, 0), 0, 4, 2, 1},
        {IBar(0, 4096, 0), 0, 2, 1, 2},       {IBar(0, 0, 4096), 0, 2, 1, 4},
        {IBar(0, 2048, 2048), 1, 2, 1, 0},    {IBar(2048, 0, 2048), 1, 4, 2, 0},
        {IBar(2048, 2048, 0), 1, 1, 0, 0},    {IBar(1024, 1024, 2048), 2, 0, 255, 0},
        {IBar(4, 4088, 4), 10, 0, 255, 0},    {IBar(1366, 1365, 1365), 10, 0, 255, 0},
    };
    for (const auto& row : rows)
    {
        const IBar& b = row.bar;
        EXPECT_EQ(b.GetLevel(), row.level) << b[0] << " " << b[1] << " " << b[2];
        EXPECT_EQ(b.Edge(), row.edge) << b[0] << " " << b[1] << " " << b[2];
        EXPECT_EQ(b.EdgeIndex(), row.edgeIndex) << b[0] << " " << b[1] << " " << b[2];
        EXPECT_EQ(b.Corner(), row.corner) << b[0] << " " << b[1] << " " << b[2];
    }
}

TEST(IBar, BlendsTheCornersByTheirWeightsAndReportsWeightsThatAreNotUnit)
{
    DialogRecorder dialogs;
    const IBar b(1024, 1024, 2048);
    EXPECT_EQ(b.GenerateFloat(4.0f, 8.0f, 16.0f), 11.0f);
    const Vector3 v = b.GenerateVector3(Vector3(4, 0, 0), Vector3(0, 8, 0), Vector3(0, 0, 16));
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.z, 8.0f);
    const Vector2 uv = IBar(4096, 0, 0).GenerateVector2(Vector2(0.25f, 0.5f), Vector2(9, 9), Vector2(9, 9));
    EXPECT_EQ(uv.x, 0.25f);
    EXPECT_EQ(uv.y, 0.5f);
    EXPECT_TRUE(dialogs.Quiet());
    IBar(1, 2, 3).GenerateFloat(1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(dialogs.Saw("IsUnit()"));
}

TEST(WaterNodeGeometry, TheRootsCornersMidpointsAndChildren)
{
    const WaterNode root(IBar(0, 0, 0), nullptr, false, nullptr, nullptr, nullptr);
    const IBar corners[] = {IBar(4096, 0, 0), IBar(0, 4096, 0), IBar(0, 0, 4096)};
    const IBar inner[] = {IBar(0, 2048, 2048), IBar(2048, 0, 2048), IBar(2048, 2048, 0)};
    const IBar children[] = {IBar(2048, 0, 0), IBar(0, 2048, 0), IBar(0, 0, 2048), IBar(2048, 2048, 2048)};
    for (u8 k = 0; k < 3; ++k)
    {
        EXPECT_EQ(root.GetCornerBar(k), corners[k]) << int(k);
        EXPECT_EQ(root.GetInnerCornerBar(k), inner[k]) << int(k);
    }
    for (u8 i = 0; i < 4; ++i)
        EXPECT_EQ(root.GetChildBar(i), children[i]) << int(i);
    // Results are values: two of them side by side keep their own.
    EXPECT_FALSE(root.GetCornerBar(0) == root.GetCornerBar(1));
    EXPECT_FALSE(root.GetInnerCornerBar(0) == root.GetInnerCornerBar(2));

    // The inverted middle child's corners are the root's midpoints; it alone holds the centre.
    const WaterNode middle(children[3], nullptr, true, nullptr, nullptr, nullptr);
    EXPECT_EQ(middle.GetLevel(), 1);
    for (u8 k = 0; k < 3; ++k)
        EXPECT_EQ(middle.GetCornerBar(k), inner[k]) << int(k);
    EXPECT_EQ(middle.GetInnerCornerBar(0), IBar(2048, 1024, 1024));
}

TEST(WaterNodeGeometry, ChildrenContainingAPoint)
{
    WaterNode root(IBar(0, 0, 0), nullptr, false, nullptr, nullptr, nullptr);
    u8 out[4];
    ASSERT_EQ(root.GetContainChild(IBar(1366, 1365, 1365), out), 1);
    EXPECT_EQ(out[0], 3);
    // A point between two children, and a midpoint of the root's edges (a middle-child corner).
    ASSERT_EQ(root.GetContainChild(IBar(2048, 1024, 1024), out), 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 3);
    ASSERT_EQ(root.GetContainChild(IBar(0, 2048, 2048), out), 3);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 3);
}

namespace
{
// Two boxes side by side, top faces water, linked as neighbours, both drawn: four meshes, the
// two planes' meshes meeting along the shared edge x = 1.
class WaterMeshes : public testing::Test
{
protected:
    explicit WaterMeshes(u8 waterFlags = 0)
    {
        m_hA = m_world.AddBox(0, kTop, waterFlags);
        m_hB = m_world.AddBox(1, kTop, waterFlags);
        WaterWorld::Link(m_hA, m_hB);
        m_world.SeeInFrame(1, {m_hA.Ptr(), m_hB.Ptr()});
    }
    ~WaterMeshes() override { EXPECT_TRUE(m_dialogs.Quiet()) << m_dialogs.Texts().front(); }

    WaterPlane& Plane(const Handle<WaterVolumeBox>& box) { return *box->Controller()->GetPlane(5); }
    std::vector<WaterMesh*> Meshes() { return MeshesOf({m_hA.Ptr(), m_hB.Ptr()}); }
    // Splits leaf i of the mesh; false when the split is refused.
    static bool Split(WaterMesh& mesh, u16 i)
    {
        const CurrentMesh current(&mesh);
        return mesh.GetNode(i)->ConstructChildren(0);
    }
    void ExpectNoCracks() { WaterTest::ExpectNoCracks(Meshes(), m_world.Store()); }

    // Random splits of leaves below level 6 and merges of parents whose children are plain
    // leaves, over every mesh of both planes; then the invariants, and the teardown leaves only
    // the planes' own points, then nothing.
    void RandomSplitsAndMerges(u32 seed)
    {
        const u16 planePoints = m_world.Store().m_nPoint;
        std::mt19937 random(seed);
        int splits = 0, merges = 0;
        for (int step = 0; step < 400; ++step)
        {
            const std::vector<WaterMesh*> meshes = Meshes();
            WaterMesh& mesh = *meshes[random() % meshes.size()];
            WaterNode& leaf = *mesh.GetNode(u16(random() % mesh.m_nNode));
            WaterNode* parent = leaf.m_pParent;
            bool mergeable = parent && random() % 3 == 0;
            for (u8 i = 0; mergeable && i < 4; ++i)
                mergeable = !parent->GetChild(i)->IsParent() && !parent->GetChild(i)->IsChild123();
            const CurrentMesh current(&mesh);
            if (mergeable)
            {
                parent->DestroyChildren();
                ++merges;
            }
            else if (leaf.GetLevel() < 6 && leaf.ConstructChildren(0))
                ++splits;
        }
        EXPECT_GT(splits, 100);
        EXPECT_GT(merges, 10);
        ExpectNoCracks();
        for (const Handle<WaterVolumeBox>& box : {m_hA, m_hB})
            box->Controller()->StartRendering(false);
        EXPECT_EQ(m_world.Store().m_nPoint, planePoints);
        for (const Handle<WaterVolumeBox>& box : {m_hA, m_hB})
            box->Controller()->DestroyAllPlanes();
        EXPECT_EQ(m_world.Store().m_nPoint, 0);
        EXPECT_EQ(m_world.Store().m_nPlane, 0);
    }

    DialogRecorder m_dialogs;
    WaterWorld m_world;
    Handle<WaterVolumeBox> m_hA, m_hB;
};
}

TEST_F(WaterMeshes, EachMeshStartsAsOneLeafOnThePlanesCorners)
{
    EXPECT_EQ(m_world.Store().m_nPoint, 6); // 4 + 4 corners, 2 of them shared
    for (WaterMesh* mesh : Meshes())
    {
        ASSERT_EQ(mesh->m_nNode, 1);
        EXPECT_EQ(mesh->GetNode(0), mesh->m_pRoot);
        EXPECT_EQ(mesh->GetFaceNum(), 1u);
        for (u8 c = 0; c < 3; ++c)
            EXPECT_EQ(mesh->GetCorner(c), mesh->m_pPlane->GetCornerFromMesh(c, mesh->m_iMesh));
    }
}

TEST_F(WaterMeshes, ASplitHandsItsEdgeMidpointsToTheMeshesAcrossInThisPlaneAndTheNext)
{
    // The unflipped split of box A's plane: mesh 1 (corners 2, 3, 0) ... the default split is
    // along corners 1-3: mesh 0 holds corners 1, 2, 3, and plane edge 1 (corners 1, 2) lies on x = 1.
    WaterPlane& a = Plane(m_hA);
    ASSERT_TRUE(a.TestFlags(WaterPlane::PLANE_FLIPPED));
    WaterMesh& mesh = *a.GetMesh(0);
    ASSERT_TRUE(Split(mesh, 0));
    EXPECT_EQ(mesh.m_nNode, 4);
    EXPECT_EQ(mesh.GetFaceNum(), 4u);
    EXPECT_EQ(m_world.Store().m_nPoint, 9);
    // Mesh edge 0 (plane corners 1, 2) runs along box B's plane edge 3.
    WaterPoint* shared = mesh.m_pRoot->GetChild(3)->GetCorner(2);
    WaterMesh& acrossBox = *Plane(m_hB).GetMesh(1);
    ASSERT_EQ(acrossBox.m_nNode, 1);
    const WaterNode& leaf = *acrossBox.GetNode(0);
    EXPECT_EQ(leaf.IsChild123(), 1);
    int held = 0;
    for (u8 k = 0; k < 3; ++k)
        held += leaf.GetInnerCorner(k) == shared;
    EXPECT_EQ(held, 1);
    EXPECT_EQ(shared->GetRef(), 2);
    EXPECT_TRUE(shared->IsVirtual());
    // The midpoint of the diagonal went to mesh 1 of the same plane.
    EXPECT_EQ(a.GetMesh(1)->GetNode(0)->IsChild123(), 1);
    ExpectNoCracks();
}

TEST_F(WaterMeshes, AWeightOnASharedEdgeTranslatesWithItsWeightsSwapped)
{
    WaterMesh& mesh = *Plane(m_hA).GetMesh(0);
    WaterMesh* across = Plane(m_hA).GetAdjacentMesh(0, 0);
    ASSERT_EQ(across, Plane(m_hB).GetMesh(1));
    const IBar out = mesh.IBarTranslation(IBar(1024, 3072, 0), 0);
    EXPECT_TRUE(out.IsUnit());
    // The edge runs the other way across: the weight of mesh corner 0 lands on the corner that
    // is the same point.
    for (u8 r = 0; r < 3; ++r)
    {
        const u16 expected = across->GetCorner(r) == mesh.GetCorner(0)   ? 1024
                             : across->GetCorner(r) == mesh.GetCorner(1) ? 3072
                                                                         : 0;
        EXPECT_EQ(out[r], expected) << int(r);
    }
    // A mesh corner has nothing across it.
    const CurrentMesh current(&mesh);
    EXPECT_EQ(mesh.m_pRoot->FindNodeUp(IBar(4096, 0, 0), mesh.m_pRoot, nullptr, nullptr), nullptr);
}

TEST_F(WaterMeshes, MergingFourLeavesLeavesALeafWithItsThreeMidpoints)
{
    WaterMesh& mesh = *Plane(m_hA).GetMesh(0);
    ASSERT_TRUE(Split(mesh, 0));
    WaterPoint* m0 = mesh.m_pRoot->GetChild(3)->GetCorner(0);
    {
        const CurrentMesh current(&mesh);
        mesh.m_pRoot->DestroyChildren();
    }
    ASSERT_EQ(mesh.m_nNode, 1);
    EXPECT_FALSE(mesh.m_pRoot->IsParent());
    EXPECT_EQ(mesh.m_pRoot->IsChild123(), 3);
    EXPECT_EQ(mesh.m_pRoot->GetInnerCorner(0), m0);
    EXPECT_EQ(mesh.GetFaceNum(), 4u);
    ExpectNoCracks();
    // Splitting again takes the midpoints over unchanged.
    ASSERT_TRUE(Split(mesh, 0));
    EXPECT_EQ(mesh.m_pRoot->GetChild(3)->GetCorner(0), m0);
    EXPECT_EQ(m_world.Store().m_nPoint, 9);
}

TEST_F(WaterMeshes, LeavesAtTheFinestLevelTheBarsResolveAreNotSplit)
{
    WaterMesh& mesh = *Plane(m_hA).GetMesh(0);
    const CurrentMesh current(&mesh);
    // Down the leaves holding a point near corner 0.
    WaterNode* leaf = mesh.m_pRoot;
    for (int level = 0; level < WaterNode::kMaxLevel; ++level)
    {
        ASSERT_TRUE(leaf->ConstructChildren(0)) << level;
        leaf = leaf->GetChild(0);
    }
    EXPECT_EQ(leaf->GetLevel(), WaterNode::kMaxLevel);
    EXPECT_FALSE(leaf->ConstructChildren(0));
    EXPECT_FALSE(leaf->IsParent());
}

TEST_F(WaterMeshes, StoppingOneBoxHandsItsSharedEdgePointsToTheOtherBoxsPlane)
{
    WaterMesh& mesh = *Plane(m_hA).GetMesh(0);
    ASSERT_TRUE(Split(mesh, 0));
    WaterPoint* shared = mesh.m_pRoot->GetChild(3)->GetCorner(2);
    Plane(m_hA).StartRendering(false);
    EXPECT_EQ(shared->GetPlane(), &Plane(m_hB));
    EXPECT_EQ(shared->GetRef(), 1);
    // The other points of A's tree are gone; B's leaf still holds the shared one.
    EXPECT_EQ(m_world.Store().m_nPoint, 7);
    Plane(m_hB).StartRendering(false);
    EXPECT_EQ(m_world.Store().m_nPoint, 6);
}

TEST_F(WaterMeshes, RandomSplitsAndMergesKeepEveryEdgePointSharedAndLeaveNothingBehind)
{
    RandomSplitsAndMerges(51);
}

namespace
{
class WaterMeshes4 : public WaterMeshes
{
protected:
    WaterMeshes4() : WaterMeshes(WaterVolumeBox::WATERBOX_PLANE4) {}
};
}

TEST_F(WaterMeshes4, RandomSplitsAndMergesOfFourTrianglePlanesKeepEveryEdgePointShared)
{
    EXPECT_EQ(m_world.Store().m_nPoint, 8); // 6 corners and 2 centres
    RandomSplitsAndMerges(4);
}

TEST(WaterMeshLimit, AStoreAtItsLimitRefusesFurtherRefinementReportedOnceAndKeepsItsSurface)
{
    DialogRecorder dialogs;
    WaterWorld world;
    const Handle<WaterVolumeBox> box = world.AddBox(0);
    world.SeeInFrame(1, {box.Ptr()});
    WaterGeometry& store = world.Store();
    // Points without a plane fill the store up to two short of its limit.
    std::vector<WaterPoint*> fillers;
    while (store.m_nPoint + 2u < WaterGeometry::kMaxPoints)
    {
        fillers.push_back(new WaterPoint(nullptr, Vector3::Zero, nullptr, nullptr));
        ASSERT_TRUE(store.AddPoint(fillers.back()));
    }
    WaterPlane& plane = *box->Controller()->GetPlane(5);
    WaterMesh& mesh = *plane.GetMesh(0);
    {
        const CurrentMesh current(&mesh);
        EXPECT_FALSE(mesh.m_pRoot->ConstructChildren(0));
        EXPECT_FALSE(mesh.m_pRoot->ConstructChildren(0));
    }
    EXPECT_EQ(mesh.m_nNode, 1);
    EXPECT_EQ(mesh.GetFaceNum(), 1u);
    EXPECT_EQ(std::count(dialogs.Texts().begin(), dialogs.Texts().end(),
                         std::string("Water point store is full: water surfaces are not refined further")),
              1);
    WaterPoint extra(nullptr, Vector3::Zero, nullptr, nullptr);
    EXPECT_TRUE(store.AddPoint(&extra));
    WaterPoint last(nullptr, Vector3::Zero, nullptr, nullptr);
    EXPECT_TRUE(store.AddPoint(&last));
    WaterPoint beyond(nullptr, Vector3::Zero, nullptr, nullptr);
    EXPECT_FALSE(store.AddPoint(&beyond));
    EXPECT_EQ(beyond.GetIndex(), WaterPoint::kNoIndex);
    EXPECT_EQ(store.m_nPoint, WaterGeometry::kMaxPoints);
    store.RemovePoint(&last);
    store.RemovePoint(&extra);
    for (WaterPoint* p : fillers)
    {
        store.RemovePoint(p);
        delete p;
    }
}
