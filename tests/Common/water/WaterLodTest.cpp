// The water meshes' level of detail: two boxes side by side seen from a camera that comes close,
// moves along and draws away; the resumable walk within its budget; the gradation between
// regions; boxes that keep their own surfaces whole; merges that wait for the points to fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Common/water/WaterMesh.h"
#include "Common/water/WaterNode.h"
#include "tests/Common/water/WaterTestSupport.h"
#include "tests/Common/water/WaterViewSupport.h"

using namespace WaterTest;

namespace
{
// The tops of two unit boxes side by side (x 0 to 2, y 0 to 1, z = 1), linked as neighbours, seen
// from above.
class WaterLod : public testing::Test
{
protected:
    explicit WaterLod(u8 flagsA = 0)
    {
        m_hA = m_world.AddBox(0, kTop, flagsA);
        m_hB = m_world.AddBox(1, kTop);
        WaterWorld::Link(m_hA, m_hB);
        EXPECT_TRUE(m_view.m_bStarted);
    }
    ~WaterLod() override { EXPECT_TRUE(m_dialogs.Quiet()) << m_dialogs.Texts().front(); }

    std::vector<WaterMesh*> Meshes() { return MeshesOf({m_hA.Ptr(), m_hB.Ptr()}); }

    // Frames as the game runs them, the camera at the eye: both boxes are drawn, then one
    // micro-step, the frame's last, runs their idle passes and the simulation.
    void Frames(int count, const Vector3& eye)
    {
        for (int i = 0; i < count; ++i)
        {
            ++m_nFrame;
            Overhead::LookDownFrom(eye);
            m_world.SeeInFrame(m_nFrame, {m_hA.Ptr(), m_hB.Ptr()});
            m_world.Step(m_nFrame, true, {m_hA.Ptr(), m_hB.Ptr()});
        }
    }

    // Every point fully real at once, no fade running.
    void AllPointsReal()
    {
        for (u16 i = 0; i < m_world.Store().m_nPoint; ++i)
        {
            WaterPoint& point = *m_world.Store().m_pPoint[i];
            point.m_iVirtualBlend = WaterPoint::iVirtualMax;
            point.ClearFlags(WaterPoint::POINT_PHASE_IN | WaterPoint::POINT_PHASE_OUT);
        }
    }

    int Leaves()
    {
        int n = 0;
        for (WaterMesh* mesh : Meshes())
            n += mesh->m_nNode;
        return n;
    }
    u8 DeepestLeaf()
    {
        u8 deepest = 0;
        for (WaterMesh* mesh : Meshes())
            for (u16 i = 0; i < mesh->m_nNode; ++i)
                deepest = std::max(deepest, mesh->GetNode(i)->GetLevel());
        return deepest;
    }

    // What the planes draw closes up: every edge between two points is drawn by two triangles,
    // once each way, unless it lies on the pool's outline, where one triangle draws it.
    void ExpectClosedSurface()
    {
        WaterTest::ExpectNoCracks(Meshes(), m_world.Store());
        m_world.Store().PreRenderPass();
        WaterPlane::RenderCBSet(false);
        std::map<std::pair<u16, u16>, int> edges;
        u16 index = 1;
        for (const Handle<WaterVolumeBox>& box : {m_hA, m_hB})
        {
            WaterPlane& plane = *box->Controller()->GetPlane(5);
            plane.Render(index++, 0);
            for (u32 f = 0; f < m_world.Store().m_nFace; ++f)
            {
                const u16* face = m_world.Store().m_pFace + 3 * f;
                for (int k = 0; k < 3; ++k)
                    ++edges[{face[k], face[(k + 1) % 3]}];
            }
        }
        const auto onOutline = [this](u16 i, u16 j) {
            const Vector3& a = m_world.Store().m_pPoint[i]->m_vPos;
            const Vector3& b = m_world.Store().m_pPoint[j]->m_vPos;
            return (a.x == 0 && b.x == 0) || (a.x == 2 && b.x == 2) || (a.y == 0 && b.y == 0) || (a.y == 1 && b.y == 1);
        };
        for (const auto& [edge, count] : edges)
        {
            const auto back = edges.find({edge.second, edge.first});
            const int backCount = back == edges.end() ? 0 : back->second;
            EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
            EXPECT_TRUE(backCount == 1 || onOutline(edge.first, edge.second)) << edge.first << "-" << edge.second;
        }
    }

    DialogRecorder m_dialogs;
    Overhead m_view;
    WaterWorld m_world;
    Handle<WaterVolumeBox> m_hA, m_hB;
    u32 m_nFrame = 0;
};
}

// Close up the surfaces split down to where a child edge stays over 64 pixels of the 640 across
// and come closer together than 3 levels; moving along, the split region follows the camera;
// far away everything merges back to the planes' own triangles, and no crack opens on the way.
TEST_F(WaterLod, ACameraPathSplitsNearMergesFarAndLeavesNoCracks)
{
    EXPECT_EQ(Transformer::viewWidth, 640);
    Frames(1, Vector3(1.0f, 0.5f, 60.0f));
    EXPECT_EQ(Leaves(), 4);
    EXPECT_EQ(m_world.Store().m_nPoint, 6);

    Frames(400, Vector3(1.0f, 0.5f, 1.4f));
    const int nearLeaves = Leaves();
    EXPECT_GT(nearLeaves, 40);
    EXPECT_GE(DeepestLeaf(), 3);
    EXPECT_LE(DeepestLeaf(), 8);
    ExpectClosedSurface();

    // Along the pool, low over its left end, then its right end.
    for (int step = 0; step <= 8; ++step)
    {
        Frames(40, Vector3(0.25f * f32(step), 0.5f, 1.4f));
        ExpectClosedSurface();
    }
    const auto deepestAt = [this](f32 x0, f32 x1) {
        u8 deepest = 0;
        for (WaterMesh* mesh : Meshes())
            for (u16 i = 0; i < mesh->m_nNode; ++i)
            {
                const WaterNode& leaf = *mesh->GetNode(i);
                const f32 x = leaf.GetCorner(0)->m_vPos.x;
                if (x >= x0 && x <= x1)
                    deepest = std::max(deepest, leaf.GetLevel());
            }
        return deepest;
    };
    EXPECT_GT(deepestAt(1.6f, 2.0f), deepestAt(0.0f, 0.4f));

    Frames(1500, Vector3(1.0f, 0.5f, 60.0f));
    EXPECT_EQ(Leaves(), 4);
    EXPECT_EQ(m_world.Store().m_nPoint, 6);
    ExpectClosedSurface();
}

// With a budget of 2 a call visits one node: the first call the root, each later one the next
// leaf, retracing the path down from the root without spending budget; after the last leaf the
// walk starts again at the root.
TEST_F(WaterLod, TheWalkVisitsOneNodePerCallWithABudgetOfTwoAndResumes)
{
    Frames(1, Vector3(1.0f, 0.5f, 60.0f));
    WaterMesh& mesh = *Meshes()[0];
    {
        const CurrentMesh current(&mesh);
        ASSERT_TRUE(mesh.m_pRoot->ConstructChildren(0));
    }
    // Real midpoints, with no simulation to fade them: the tree stays as it is.
    AllPointsReal();
    const struct
    {
        u8 level, child;
    } stops[] = {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {0, 0}, {1, 0}};
    for (const auto& stop : stops)
    {
        mesh.IdleProcess(0.05f);
        EXPECT_EQ(mesh.m_iIdleLevel, stop.level);
        EXPECT_EQ(mesh.m_aiIdleChild[0], stop.child);
    }
    EXPECT_TRUE(mesh.m_pRoot->IsParent());
    EXPECT_EQ(mesh.m_nNode, 4);
}

// A leaf whose sibling's subtree reaches 5 levels deeper inherits a neighbourhood 4 deeper and is
// split, small on screen as it is.
TEST_F(WaterLod, ALeafBesideAMuchFinerRegionIsSplit)
{
    Frames(1, Vector3(1.0f, 0.5f, 60.0f));
    WaterMesh& mesh = *Meshes()[0];
    {
        const CurrentMesh current(&mesh);
        WaterNode* node = mesh.m_pRoot;
        for (int level = 0; level < 6; ++level)
        {
            ASSERT_TRUE(node->ConstructChildren(0));
            node = node->GetChild(0);
        }
    }
    AllPointsReal();
    const WaterNode& sibling = *mesh.m_pRoot->GetChild(1);
    ASSERT_FALSE(sibling.IsParent());
    for (int call = 0; call < 100 && !sibling.IsParent(); ++call)
        mesh.IdleProcess(0.05f);
    EXPECT_TRUE(sibling.IsParent());
    WaterTest::ExpectNoCracks(Meshes(), m_world.Store());
}

// Told to fade out, the midpoints of a split take their 63 simulation steps before the four
// children merge.
TEST_F(WaterLod, ChildrenMergeOnlyOnceTheirPointsHaveFadedOut)
{
    Frames(1, Vector3(1.0f, 0.5f, 60.0f));
    WaterMesh& mesh = *Meshes()[0];
    {
        const CurrentMesh current(&mesh);
        ASSERT_TRUE(mesh.m_pRoot->ConstructChildren(7));
    }
    AllPointsReal();
    Frames(62, Vector3(1.0f, 0.5f, 60.0f));
    EXPECT_TRUE(mesh.m_pRoot->IsParent());
    Frames(60, Vector3(1.0f, 0.5f, 60.0f));
    EXPECT_FALSE(mesh.m_pRoot->IsParent());
}

namespace
{
class WaterLodNoLod : public WaterLod
{
protected:
    WaterLodNoLod() : WaterLod(WaterVolumeBox::WATERBOX_NO_LOD) {}
};
}

// Box A never splits by its own screen test. Close over the shared edge, box B refines: A takes
// B's edge points into its leaves and keeps its points on the shared edge real where B splits
// there.
TEST_F(WaterLodNoLod, ABoxWithoutLevelOfDetailKeepsItsEdgeRealWhereTheBoxAcrossRefines)
{
    Frames(400, Vector3(1.0f, 0.5f, 1.4f));
    const std::vector<WaterMesh*> own = MeshesOf({m_hA.Ptr()});
    const std::vector<WaterMesh*> across = MeshesOf({m_hB.Ptr()});
    int leavesA = 0, leavesB = 0;
    for (WaterMesh* mesh : own)
        leavesA += mesh->m_nNode;
    for (WaterMesh* mesh : across)
        leavesB += mesh->m_nNode;
    EXPECT_GT(leavesB, 20);
    EXPECT_LT(leavesA, leavesB);
    // A's leaf corners on x = 1, the shared edge, are real.
    int onEdge = 0;
    for (WaterMesh* mesh : own)
        for (u16 i = 0; i < mesh->m_nNode; ++i)
            for (u8 k = 0; k < 3; ++k)
            {
                const WaterPoint& corner = *mesh->GetNode(i)->GetCorner(k);
                if (corner.m_vPos.x != 1.0f || !corner.GetParent(0))
                    continue;
                ++onEdge;
                EXPECT_FALSE(corner.IsVirtual()) << corner.m_vPos.y;
            }
    EXPECT_GT(onEdge, 0);
    ExpectClosedSurface();

    // Alone, with the camera as close, A stays whole.
    WaterWorld alone;
    const Handle<WaterVolumeBox> box = alone.AddBox(0, kTop, WaterVolumeBox::WATERBOX_NO_LOD);
    for (u32 n = 1; n <= 100; ++n)
    {
        Overhead::LookDownFrom(Vector3(0.5f, 0.5f, 1.4f));
        alone.SeeInFrame(n, {box.Ptr()});
        alone.Step(n, true, {box.Ptr()});
    }
    for (WaterMesh* mesh : MeshesOf({box.Ptr()}))
        EXPECT_EQ(mesh->m_nNode, 1);
}

// Water behind the camera does not split, however long its edges would look projected through
// it: the screen test clips by the view's near plane.
TEST_F(WaterLod, WaterBehindTheCameraDoesNotSplit)
{
    Frames(200, Vector3(1.0f, 0.5f, 0.9f));
    EXPECT_EQ(Leaves(), 4);
}
