// The check of a scene-graph tree's boxes as a level is read: a room whose box is not finite, lies
// out of range or does not hold what it bounds is named; sound trees, a builder's rounding of the
// insets and the empty box a node is made with pass.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "Common/scene/SceneBoxCheck.h"
#include "Common/scene/SceneGeometryGraphRoot.h"
#include "Common/scene/SceneGeometryNodes.h"
#include "Common/scene/SceneGraph.h"
#include "tests/Common/scene/PolyGeometryTestSupport.h"

namespace
{
constexpr f32 kInfinity = std::numeric_limits<f32>::infinity();
constexpr f32 kLargest = std::numeric_limits<f32>::max();

// Root 1 of sub-scene 2: a top node (0) of box [-10, 10]^3 whose branch 0 is a geometry root (1)
// over a square at z = 0 in [0, 8]^2, its local box [0, 8] x [0, 8] x [-1, 1]. Below the root a
// sort node (2) with one primitive node (3) over both faces; branch 1 of the top node is a box
// node (4) of box [-10, 0]^3 holding nothing.
class BoxTree
{
public:
    BoxTree()
    {
        m_Top.SetRootID(0x00020001);
        m_Top.m_Box = {Vector3(-10, -10, -10), Vector3(10, 10, 10)};
        m_pRoot = new SceneGeometryGraphRoot;
        auto* geometry = new PolyGeometry;
        Mesh(*geometry, {{0, 0, 0}, {8, 0, 0}, {0, 8, 0}, {8, 8, 0}}, {SameIndexFace(0, 1, 2), SameIndexFace(1, 3, 2)});
        m_pRoot->m_pGeometry = geometry;
        m_pRoot->m_Primitive = {0, 2};
        m_pRoot->m_LocalBox = {Vector3(0, 0, -1), Vector3(8, 8, 1)};
        m_pSort = new SceneGeometrySortNode;
        m_pSort->m_Children.Resize(1);
        m_pRun = new ScenePrimitiveNode;
        m_pRun->m_Primitive = {0, 2};
        m_pSort->m_Children.m_ppBranch[0] = m_pRun;
        m_pRoot->m_Branches.SetBranch(0, m_pSort, m_pRoot);
        m_Top.SetBranch(0, m_pRoot, &m_Top);
        m_pEmpty = new SceneGraphNode;
        m_pEmpty->m_Box = {Vector3(-10, -10, -10), Vector3(0, 0, 0)};
        m_Top.SetBranch(1, m_pEmpty, &m_Top);
    }

    SceneGraphNode m_Top;
    SceneGeometryGraphRoot* m_pRoot;
    SceneGeometrySortNode* m_pSort;
    ScenePrimitiveNode* m_pRun;
    SceneGraphNode* m_pEmpty;
};

// Insets of one side of one axis (0 x, 1 y, 2 z).
u32 Inset(int axis, u32 steps)
{
    return steps << (10 * axis);
}
} // namespace

TEST(SceneBoxCheck, NamesTheFirstNodeWhoseBoxCannotBeUsed)
{
    const std::string top = "the box of SceneGraphNode 0 of scene-graph root 1 of sub-scene 2 ";
    const std::string root = "the box of SceneGeometryGraphRoot 1 of scene-graph root 1 of sub-scene 2 ";
    struct Case
    {
        const char* name;
        std::function<void(BoxTree&)> damage;
        std::string reason; // empty: sound
    } cases[] = {
        {"sound", [](BoxTree&) {}, ""},
        {"a node made empty, holding nothing",
         [](BoxTree& t) { t.m_pEmpty->m_Box = {Vector3(kLargest, kLargest, kLargest), Vector3(-kLargest, -kLargest, -kLargest)}; },
         ""},
        {"an empty node's box turned inside out", [](BoxTree& t) { t.m_pEmpty->m_Box.m_vecMax.x = -20.0f; }, ""},
        {"a side half a step of the insets short", [](BoxTree& t) { t.m_pRoot->m_LocalBox.m_vecMax.x = 8.0f - 4.0f / 1023.0f; }, ""},
        {"a box grown beyond its geometry", [](BoxTree& t) { t.m_pRoot->m_LocalBox.m_vecMin.x = -1.0f; }, ""},
        {"the top's maximum infinite", [](BoxTree& t) { t.m_Top.m_Box.m_vecMax.x = kInfinity; },
         top + "is not finite or out of range"},
        {"the top's minimum not a number",
         [](BoxTree& t) { t.m_Top.m_Box.m_vecMin.y = std::numeric_limits<f32>::quiet_NaN(); },
         top + "is not finite or out of range"},
        {"the top's minimum far out", [](BoxTree& t) { t.m_Top.m_Box.m_vecMin.z = -1.0e30f; },
         top + "is not finite or out of range"},
        {"the top shrunk off its room", [](BoxTree& t) { t.m_Top.m_Box.m_vecMax.x = 4.0f; },
         top + "does not hold that of its branch SceneGeometryGraphRoot 1 of scene-graph root 1 of sub-scene 2"},
        {"the top made empty over its room",
         [](BoxTree& t) { t.m_Top.m_Box = {Vector3(kLargest, kLargest, kLargest), Vector3(-kLargest, -kLargest, -kLargest)}; },
         top + "does not hold that of its branch SceneGeometryGraphRoot 1 of scene-graph root 1 of sub-scene 2"},
        {"the room's box at minus infinity", [](BoxTree& t) { t.m_pRoot->m_LocalBox.m_vecMax.y = -kInfinity; },
         root + "is not finite or out of range"},
        {"the room's box short of its geometry", [](BoxTree& t) { t.m_pRoot->m_LocalBox.m_vecMax.x = 0.0f; },
         root + "does not hold its geometry"},
        {"the box node's box far out", [](BoxTree& t) { t.m_pEmpty->m_Box.m_vecMin.x = -1.0e30f; },
         "the box of SceneGraphNode 4 of scene-graph root 1 of sub-scene 2 is not finite or out of range"},
        {"the sort node's insets over the faces",
         [](BoxTree& t) { t.m_pSort->m_Box.m_dwMaxInsets = Inset(1, 600); },
         "the box of SceneGeometrySortNode 2 of scene-graph root 1 of sub-scene 2 does not hold its faces"},
        {"the primitive node's insets over its faces",
         [](BoxTree& t) { t.m_pRun->m_Box.m_dwMinInsets = Inset(0, 1023); },
         "the box of ScenePrimitiveNode 3 of scene-graph root 1 of sub-scene 2 does not hold its faces"},
        {"the primitive node's sides crossed",
         [](BoxTree& t) { t.m_pRun->m_Box.m_dwMinInsets = Inset(2, 700), t.m_pRun->m_Box.m_dwMaxInsets = Inset(2, 700); },
         "the box of ScenePrimitiveNode 3 of scene-graph root 1 of sub-scene 2 does not hold its faces"},
        {"the primitive node a step in from its faces", [](BoxTree& t) { t.m_pRun->m_Box.m_dwMinInsets = Inset(0, 1); }, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BoxTree tree;
        c.damage(tree);
        EXPECT_EQ(SceneBoxCheck::Check(tree.m_Top), c.reason);
    }
}
