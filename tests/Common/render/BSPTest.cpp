#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Common/render/BSP.h"
#include "Common/render/Transformer.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/DrawnPrimitives.h"

namespace
{
BSPPoly* Triangle(const Vector3& a, const Vector3& b, const Vector3& c, int plane, BSPPoly* next = nullptr)
{
    BSPPoly* p = new BSPPoly;
    p->Set(a, b, c, plane);
    p->next = next;
    return p;
}

// The plane through a, b, c as the tree is handed it.
Plane PlaneOf(const Vector3& a, const Vector3& b, const Vector3& c)
{
    Plane p;
    p.Set(a, b, c);
    return p;
}

int Depth(const BSPNode* n)
{
    return n ? 1 + std::max(Depth(n->front), Depth(n->back)) : 0;
}

int Nodes(const BSPNode* n)
{
    return n ? 1 + Nodes(n->front) + Nodes(n->back) : 0;
}

// The ground plane z = 0 facing up, and a triangle in it.
struct Ground
{
    BSPTree tree;
    Ground() { tree.SetPlane(0, Plane(0, 0, 1, 0)); }
    static BSPPoly* Tri(int plane = 0, f32 z0 = 0, f32 z1 = 0, f32 z2 = 0, BSPPoly* next = nullptr)
    {
        return Triangle(Vector3(0, 0, z0), Vector3(1, 0, z1), Vector3(0, 1, z2), plane, next);
    }
};
}

TEST(BSPTree, ClassifiesAgainstOneTriangle)
{
    BSPTree empty;
    EXPECT_EQ(empty.Classify(Vector3::Zero), -1);

    Ground g;
    g.tree.Build(Ground::Tri());
    EXPECT_EQ(Nodes(g.tree.head), 1);
    struct Case
    {
        f32 z;
        int side;
    };
    for (const Case& c : {Case{5, 1}, Case{-5, -1}, Case{0.02f, 1}, Case{-0.02f, -1}, Case{0.01f, 0},
                          Case{-0.009f, 0}, Case{0, 0}})
        EXPECT_EQ(g.tree.Classify(Vector3(40, -7, c.z)), c.side) << c.z;
}

TEST(BSPTree, FilingFollowsTheTolerance)
{
    {
        // A second triangle in the root's plane (within 0.01 at each vertex) adds nothing.
        Ground g;
        g.tree.SetPlane(1, Plane(0, 0, 1, 0));
        g.tree.Build(Ground::Tri(0, 0, 0, 0, Ground::Tri(1, 0.005f, -0.009f, 0.0f)));
        EXPECT_EQ(Nodes(g.tree.head), 1);
    }
    {
        // One vertex 0.005 in front and two behind: filed behind whole.
        Ground g;
        g.tree.SetPlane(1, Plane(1, 0, 0, 0));
        BSPPoly* behind = Triangle(Vector3(0, 0, 0.005f), Vector3(0, 0, -2), Vector3(0, 1, -2), 1);
        g.tree.Build(Ground::Tri(0, 0, 0, 0, behind));
        ASSERT_NE(g.tree.head->back, nullptr);
        EXPECT_EQ(g.tree.head->front, nullptr);
        EXPECT_EQ(g.tree.head->back->planeIdx, 1);
        EXPECT_EQ(g.tree.head->back->v[0].z, 0.005f); // its own vertices: not split
    }
    {
        // Vertices at +1, -1, -1: split into pieces in front and behind, each in the source plane.
        Ground g;
        g.tree.SetPlane(1, Plane(1, 0, 0, 0));
        BSPPoly* across = Triangle(Vector3(0, 0, 1), Vector3(0, 1, -1), Vector3(0, -1, -1), 1);
        g.tree.Build(Ground::Tri(0, 0, 0, 0, across));
        ASSERT_NE(g.tree.head->front, nullptr);
        ASSERT_NE(g.tree.head->back, nullptr);
        EXPECT_EQ(g.tree.head->front->planeIdx, 1);
        EXPECT_EQ(g.tree.head->back->planeIdx, 1);
    }
}

// Building draws nothing unless the debug picture is switched on: a tree is rebuilt while the
// scene animates, outside any frame's drawing. Switched on, each node draws its normal, a polygon
// in the node's plane its fan and a line, and each piece of a split polygon its fan.
TEST(BSPTree, DrawsItsDebugPictureOnlyWhenSwitchedOn)
{
    RecordingRasterBackEnd backEnd;
    DrawnPrimitives drawn;
    ASSERT_TRUE(drawn.Start(backEnd));
    for (const bool on : {false, true})
    {
        BSPTree::sm_bDebugRender = on;
        Ground g;
        g.tree.SetPlane(1, Plane(0, 0, 1, 0));
        g.tree.SetPlane(2, Plane(1, 0, 0, 0));
        // Across the root's plane, one vertex in front: a triangle in front and a quad behind.
        BSPPoly* across = Triangle(Vector3(0, 0, 1), Vector3(0, 1, -1), Vector3(0, -1, -1), 2);
        g.tree.Build(Ground::Tri(0, 0, 0, 0, Ground::Tri(1, 0, 0, 0, across)));
        const DrawnPrimitives::Tally t = drawn.Collect();
        EXPECT_EQ(t.Lines(), on ? 3 + 1 : 0) << on; // three nodes, one polygon in the root's plane
        EXPECT_EQ(t.Tris(), on ? 1 + 1 + 2 : 0) << on;
    }
    BSPTree::sm_bDebugRender = false;
    drawn.Stop();
}

TEST(BSPPoly, ClipKeepsTheNonNegativeSide)
{
    BSPPoly tri;
    tri.Set(Vector3(0, 0, 1), Vector3(0, 1, -1), Vector3(0, -1, -1), 7);
    struct Case
    {
        Plane plane;
        int count; // 0: no piece
        const char* what;
    };
    const Case cases[] = {
        {{0, 0, 1, 0}, 3, "one vertex in front: a triangle"},
        {{0, 0, -1, 0}, 4, "two in front: a quadrilateral"},
        {{0, 0, 1, 5}, 3, "wholly in front: the same triangle"},
        {{0, 0, 1, -5}, 0, "wholly behind: nothing"},
        {{0, 0, 1, 1}, 3, "two vertices on the plane count as in front"},
        {{0, 0, -1, -1}, 0, "touching at one vertex: too few vertices"},
    };
    for (const Case& c : cases)
    {
        BSPPoly* piece = reinterpret_cast<BSPPoly*>(1);
        tri.Clip(c.plane, piece);
        if (c.count == 0)
        {
            EXPECT_EQ(piece, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(piece, nullptr) << c.what;
        EXPECT_EQ(piece->count, c.count) << c.what;
        EXPECT_EQ(piece->GetPlane(), 7) << c.what;
        for (int i = 0; i < piece->count; ++i)
            EXPECT_GE(c.plane.DistanceToPoint(piece->v[i]), -1e-5f) << c.what;
        delete piece;
    }
    EXPECT_EQ(Transformer::sm_dwClipPlaneMask, 0u); // the planes are cleared after use
}

TEST(BSPPoly, ClipDropsRepeatedVertices)
{
    BSPPoly quad;
    quad.Set(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), 2);
    // Make it a quadrilateral with a repeated corner.
    BSPPoly* piece = nullptr;
    quad.Clip(Plane(0, 0, 1, 1), piece);
    ASSERT_NE(piece, nullptr);
    BSPPoly repeated;
    repeated.Set(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 0), 2);
    BSPPoly* none = reinterpret_cast<BSPPoly*>(1);
    repeated.Clip(Plane(0, 0, 1, 1), none);
    EXPECT_EQ(none, nullptr); // only two distinct vertices
    delete piece;
}

TEST(BSPPoly, ClipRefusesPolygonsBeyondTheClipList)
{
    // More vertices than the clipper's list holds besides its working slots: no piece, reported.
    const int n = Transformer::kMaxClipPolygon;
    BSPPoly big;
    big.v = static_cast<Vector3*>(S_Mem::Alloc(n * sizeof(Vector3), false));
    big.count = n;
    for (int i = 0; i < n; ++i)
        big.v[i] = Vector3(std::cos(f32(i)), std::sin(f32(i)), 0);
    DialogRecorder dialogs;
    BSPPoly* none = reinterpret_cast<BSPPoly*>(1);
    big.Clip(Plane(1, 0, 0, 0), none);
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(dialogs.Quiet());
}

TEST(BSPTree, ShapeFollowsTheListOrder)
{
    // A = z = 0 up; B and C lie in front of it.
    BSPTree tree;
    tree.SetPlane(0, Plane(0, 0, 1, 0));
    tree.SetPlane(1, Plane(1, 0, 0, -5));
    tree.SetPlane(2, Plane(0, 1, 0, -5));
    BSPPoly* c = Triangle(Vector3(0, 5, 1), Vector3(1, 5, 1), Vector3(0, 5, 2), 2);
    BSPPoly* b = Triangle(Vector3(5, 0, 1), Vector3(5, 1, 1), Vector3(5, 0, 2), 1, c);
    BSPPoly* a = Ground::Tri(0, 0, 0, 0, b);
    tree.Build(a);
    ASSERT_NE(tree.head->front, nullptr);
    EXPECT_EQ(tree.head->planeIdx, 0);
    EXPECT_EQ(tree.head->front->planeIdx, 2); // the last filed in front splits next
    EXPECT_EQ(Depth(tree.head), 3);
}

TEST(BSPTree, VolumeBoxClassifiesInsideAndOutside)
{
    // A turned box's twelve face triangles with inward planes, pushed at the head as a volume
    // box hands them over.
    const Vector3 centre(3, -2, 1), half(2, 1, 0.5f);
    const f32 c = std::cos(0.6f), s = std::sin(0.6f);
    auto world = [&](const Vector3& l) {
        return centre + Vector3(c * l.x - s * l.y, s * l.x + c * l.y, l.z);
    };
    static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4},
                                     {1, 5, 7, 3}};
    Vector3 corner[8];
    for (int i = 0; i < 8; ++i)
        corner[i] = world(Vector3(i & 1 ? -half.x : half.x, i & 2 ? -half.y : half.y, i & 4 ? -half.z : half.z));
    BSPTree tree;
    BSPPoly* list = nullptr;
    int plane = 0;
    for (const auto& f : kFaces)
    {
        for (int t = 0; t < 2; ++t)
        {
            const Vector3& p0 = corner[f[0]];
            const Vector3& p1 = corner[f[t + 1]];
            const Vector3& p2 = corner[f[t + 2]];
            Plane inward = PlaneOf(p0, p2, p1);
            if (inward.DistanceToPoint(centre) < 0)
                inward = Plane(-inward.x, -inward.y, -inward.z, -inward.w);
            tree.SetPlane(plane, inward);
            list = Triangle(p0, p1, p2, plane++, list);
        }
    }
    tree.Build(list);
    EXPECT_EQ(Nodes(tree.head), 6); // one node a face: the second triangle of each is coplanar

    std::mt19937 rng(3);
    std::uniform_real_distribution<f32> u(-1.5f, 1.5f);
    for (int n = 0; n < 2000; ++n)
    {
        const Vector3 l(u(rng) * half.x, u(rng) * half.y, u(rng) * half.z);
        const f32 gaps[3] = {half.x - std::fabs(l.x), half.y - std::fabs(l.y), half.z - std::fabs(l.z)};
        if (std::fabs(gaps[0]) < 0.02f || std::fabs(gaps[1]) < 0.02f || std::fabs(gaps[2]) < 0.02f)
            continue; // near a face's plane, where the tree may answer 0
        const f32 margin = std::min({gaps[0], gaps[1], gaps[2]});
        EXPECT_EQ(tree.Classify(world(l)), margin > 0 ? 1 : -1) << n;
    }
}
