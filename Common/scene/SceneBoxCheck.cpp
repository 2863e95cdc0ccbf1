#include "Common/scene/SceneBoxCheck.h"

#include <cmath>

#include "Common/math/MathFunctions.h"
#include "Common/scene/PolyGeometry.h"
#include "Common/scene/SceneGeometryGraphRoot.h"
#include "Common/scene/SceneGeometryNodes.h"
#include "Common/scene/SceneGraph.h"

namespace
{
constexpr f32 kLargest = 3.4028235e38f;

// The box a node is made with: it bounds nothing.
bool IsEmptyBox(const AxisAlignedBoundingBox& b)
{
    const Vector3& lo = b.m_vecMin;
    const Vector3& hi = b.m_vecMax;
    return lo.x == kLargest && lo.y == kLargest && lo.z == kLargest && hi.x == -kLargest && hi.y == -kLargest &&
           hi.z == -kLargest;
}

// A minimum above its maximum on an axis: the box holds no point.
bool IsInsideOut(const AxisAlignedBoundingBox& b)
{
    return b.m_vecMin.x > b.m_vecMax.x || b.m_vecMin.y > b.m_vecMax.y || b.m_vecMin.z > b.m_vecMax.z;
}

bool IsUsableBox(const AxisAlignedBoundingBox& b)
{
    return IsEmptyBox(b) || (InReach(b.m_vecMin) && InReach(b.m_vecMax));
}

// How far a point may stand outside a box it is bounded by: a step of the box's insets (1/1023 of
// its extent, the most a builder's rounding of them moves a side) and the float rounding of its
// coordinates.
f32 Slack(const AxisAlignedBoundingBox& b, int axis)
{
    const f32 lo = b.m_vecMin[axis];
    const f32 hi = b.m_vecMax[axis];
    return std::fabs(hi - lo) / f32(ParentBoxSplitter::kInsetSteps) + 1.0e-5f * (std::fabs(lo) + std::fabs(hi)) +
           1.0e-3f;
}

bool Holds(const AxisAlignedBoundingBox& b, const Vector3& p)
{
    if (IsEmptyBox(b))
        return false;
    for (int k = 0; k < 3; ++k)
    {
        const f32 slack = Slack(b, k);
        if (!(p[k] >= b.m_vecMin[k] - slack && p[k] <= b.m_vecMax[k] + slack))
            return false;
    }
    return true;
}

// A box that holds no point asks nothing of the box around it; what it should hold is its own
// to answer for.
bool Holds(const AxisAlignedBoundingBox& b, const AxisAlignedBoundingBox& inner)
{
    return IsInsideOut(inner) || (Holds(b, inner.m_vecMin) && Holds(b, inner.m_vecMax));
}

const PolyGeometry* PolyOf(const SceneGeometry* geometry)
{
    if (!geometry || geometry->DynamicClass()->m_dwID != SceneGeometry::CLASS_SCENE_GEOMETRY_POLY)
        return nullptr;
    return static_cast<const PolyGeometry*>(geometry);
}

// Whether the box holds the corners of faces [first, first + count) of the polygon geometry
// (the readers have checked that the run and the faces' vertex indices lie within it).
bool HoldsFaces(const AxisAlignedBoundingBox& b, const PolyGeometry& poly, u32 first, u32 count)
{
    for (u32 f = first; f < first + count && f < poly.m_nFaces; ++f)
        for (const u16 v : poly.m_pFaces[f].m_anVert)
            if (v < poly.m_nVerts && !Holds(b, poly.m_pVerts[v]))
                return false;
    return true;
}

// The children of a geometry node (count of them).
SceneNode* const* Branches(const SceneGeometryNode& node, int& count)
{
    count = 2;
    if (node.IsA(CLASSOF(ScenePrimitiveNode)))
        return static_cast<const ScenePrimitiveNode&>(node).m_Branches.m_pBranch;
    if (node.IsA(CLASSOF(SceneGeometrySortNode)))
    {
        const SceneNaryBranch& children = static_cast<const SceneGeometrySortNode&>(node).m_Children;
        count = children.m_nBranches;
        return children.m_ppBranch;
    }
    return static_cast<const SceneGeometryGraphNode&>(node).m_Branches.m_pBranch;
}

// Whether the box holds every face drawn below the geometry node: a primitive node's run covers
// its whole subtree, so the walk stops at the first primitive node of each branch.
bool HoldsSubtree(const AxisAlignedBoundingBox& b, const SceneGeometryNode& node, const PolyGeometry& poly)
{
    if (node.IsA(CLASSOF(ScenePrimitiveNode)))
    {
        const ScenePrimitive& run = static_cast<const ScenePrimitiveNode&>(node).m_Primitive;
        return HoldsFaces(b, poly, run.m_nFirst, run.m_nCount);
    }
    int count = 0;
    SceneNode* const* branches = Branches(node, count);
    for (int i = 0; i < count; ++i)
        if (branches[i] && branches[i]->IsA(CLASSOF(SceneGeometryNode)) &&
            !HoldsSubtree(b, static_cast<const SceneGeometryNode&>(*branches[i]), poly))
            return false;
    return true;
}

// The walk over one tree, numbering its nodes in the order the level stores them (0 the top
// node); it stops at the first node whose box cannot be used.
class BoxWalk
{
public:
    explicit BoxWalk(u32 rootID) : m_dwRootID(rootID) {}

    bool GraphNode(const SceneGraphNode& node);
    const std::string& Reason() const { return m_sReason; }

private:
    bool Child(const SceneNode& child, const SceneGraphNode& parent, int index);
    bool GeometryRoot(const SceneGeometryGraphRoot& root, int index);
    bool GeometryBranches(SceneNode* const* branches, int count, const AxisAlignedBoundingBox& parent,
                          const PolyGeometry* poly);
    bool GeometryNode(const SceneGeometryNode& node, const AxisAlignedBoundingBox& parent, const PolyGeometry* poly);
    bool Refuse(const SceneNode& node, int index, const std::string& what);
    bool RefuseUnusable(const SceneNode& node, int index);
    std::string Name(const SceneNode& node, int index) const;

    u32 m_dwRootID;
    int m_nNext = 0;
    std::string m_sReason;
};

std::string BoxWalk::Name(const SceneNode& node, int index) const
{
    return std::string(node.DynamicClass()->m_pszName) + " " + std::to_string(index) + " of scene-graph root " +
           std::to_string(m_dwRootID & 0xFFFF) + " of sub-scene " + std::to_string(m_dwRootID >> 16);
}

bool BoxWalk::Refuse(const SceneNode& node, int index, const std::string& what)
{
    m_sReason = "the box of " + Name(node, index) + " " + what;
    return false;
}

bool BoxWalk::RefuseUnusable(const SceneNode& node, int index)
{
    return Refuse(node, index, "is not finite or out of range");
}

bool BoxWalk::GraphNode(const SceneGraphNode& node)
{
    const int index = m_nNext++;
    if (!IsUsableBox(node.m_Box))
        return RefuseUnusable(node, index);
    for (const SceneNode* child : node.m_pBranch)
        if (child && !Child(*child, node, index))
            return false;
    return true;
}

// A branch of box node `index`: its own boxes checked, then held by the node's box.
bool BoxWalk::Child(const SceneNode& child, const SceneGraphNode& parent, int index)
{
    const int childIndex = m_nNext;
    const AxisAlignedBoundingBox* box = nullptr;
    if (child.IsA(CLASSOF(SceneGraphNode)))
    {
        const auto& node = static_cast<const SceneGraphNode&>(child);
        if (!GraphNode(node))
            return false;
        box = &node.m_Box;
    }
    else if (child.IsA(CLASSOF(SceneGeometryGraphRoot)))
    {
        const auto& root = static_cast<const SceneGeometryGraphRoot&>(child);
        if (!GeometryRoot(root, m_nNext++))
            return false;
        box = &root.m_LocalBox;
    }
    else if (child.IsA(CLASSOF(SceneGraphLeaf)))
    {
        // An instance draws another root's geometry inside its box.
        const auto& leaf = static_cast<const SceneGraphLeaf&>(child);
        if (!IsUsableBox(leaf.m_LocalBox))
            return RefuseUnusable(child, m_nNext);
        if (IsInsideOut(leaf.m_LocalBox))
            return Refuse(child, m_nNext, "is inside out");
        ++m_nNext;
        box = &leaf.m_LocalBox;
    }
    if (box && !Holds(parent.m_Box, *box))
    {
        m_sReason = "the box of " + Name(parent, index) + " does not hold that of its branch " + Name(child, childIndex);
        return false;
    }
    return true;
}

bool BoxWalk::GeometryRoot(const SceneGeometryGraphRoot& root, int index)
{
    const AxisAlignedBoundingBox& box = root.m_LocalBox;
    if (!IsUsableBox(box))
        return RefuseUnusable(root, index);
    const PolyGeometry* poly = PolyOf(root.m_pGeometry);
    if (poly && !HoldsFaces(box, *poly, 0, poly->m_nFaces))
        return Refuse(root, index, "does not hold its geometry");
    return GeometryBranches(root.m_Branches.m_pBranch, 2, box, poly);
}

bool BoxWalk::GeometryBranches(SceneNode* const* branches, int count, const AxisAlignedBoundingBox& parent,
                               const PolyGeometry* poly)
{
    for (int i = 0; i < count; ++i)
    {
        const SceneNode* child = branches[i];
        if (child && child->IsA(CLASSOF(SceneGeometryNode)) &&
            !GeometryNode(static_cast<const SceneGeometryNode&>(*child), parent, poly))
            return false;
    }
    return true;
}

bool BoxWalk::GeometryNode(const SceneGeometryNode& node, const AxisAlignedBoundingBox& parent, const PolyGeometry* poly)
{
    const int index = m_nNext++;
    AxisAlignedBoundingBox box;
    node.m_Box.SplitParentBounds(parent, box);
    if (poly && !HoldsSubtree(box, node, *poly))
        return Refuse(node, index, "does not hold its faces");
    int count = 0;
    SceneNode* const* branches = Branches(node, count);
    return GeometryBranches(branches, count, box, poly);
}
} // namespace

std::string SceneBoxCheck::Check(const SceneGraphNode& top)
{
    BoxWalk walk(top.RootID());
    walk.GraphNode(top);
    return walk.Reason();
}
