#pragma once
// BSP trees over a closed polyhedron of up to twelve planes: Classify tells on which side of the
// surface a point lies. Volume boxes build one over the twelve triangles of their faces and test
// points against it. The build takes each node's splitter in list order, splits polygons with the
// renderer's clipper and, while BSPTree::sm_bDebugRender is set, draws what it files as a debug
// picture. Kept with the renderer: the split uses its polygon clipper and the picture its primitives.

#include "Common/base/HeapObject.h"
#include "Common/base/Types.h"
#include "Common/math/Plane.h"
#include "Common/math/Vector.h"

class BSPTree;

// A convex polygon of a build list, lying in one of the tree's planes.
class BSPPoly : public HeapObject
{
public:
    BSPPoly();
    ~BSPPoly();
    BSPPoly(const BSPPoly&) = delete;
    BSPPoly& operator=(const BSPPoly&) = delete;

    // Becomes the triangle a, b, c in plane planeIdx.
    void Set(const Vector3& a, const Vector3& b, const Vector3& c, int planeIdx);
    int GetPlane() const { return planeIdx; }
    // out = a new polygon holding the part on the non-negative side of plane (n.p + d >= 0), in
    // this polygon's plane, duplicate vertices dropped; null when fewer than three remain.
    void Clip(const Plane& plane, BSPPoly*& out) const;

    BSPPoly* next;
    Vector3* v;
    int count;
    u8 planeIdx;

private:
    // Room for n vertices, none in use; false when there is no memory.
    bool Reserve(int n);
};

class BSPNode : public HeapObject
{
public:
    BSPNode();
    // Deletes the front subtree, then the back subtree.
    ~BSPNode();
    BSPNode(const BSPNode&) = delete;
    BSPNode& operator=(const BSPNode&) = delete;

    // Builds this node and its subtrees from list, taking every polygon of it: the first is the
    // splitter, the rest are filed in front, behind or split across; each child list is built
    // by pushing at its head.
    void Build(const BSPTree& tree, BSPPoly* list);
    // +1 in front, -1 behind, 0 within the tolerance of a splitting plane met on the way down.
    int Classify(const BSPTree& tree, const Vector3& p) const;

    Vector3 v[3]; // the splitter's first three vertices, for the debug picture
    BSPNode* front;
    BSPNode* back;
    u8 planeIdx;

private:
    // Files one polygon that lies across the node's plane: both pieces pushed, the polygon deleted.
    void Split(const BSPTree& tree, BSPPoly* poly, BSPPoly*& frontList, BSPPoly*& backList) const;
};

class BSPTree
{
public:
    static constexpr int kPlanes = 12;
    // Points closer to a plane than this lie on it.
    static constexpr f32 kTolerance = 0.01f;

    BSPTree();
    ~BSPTree();
    BSPTree(const BSPTree&) = delete;
    BSPTree& operator=(const BSPTree&) = delete;

    // i from 0 to 11.
    void SetPlane(int i, const Plane& p) { planes[i] = p; }
    const Plane& GetPlane(int i) const { return planes[i]; }
    // Builds the tree once from list, taking every polygon of it.
    void Build(BSPPoly* list);
    // -1 while the tree has no root.
    int Classify(const Vector3& p) const;

    // +1, -1 or 0: the side of p against plane i, with the tolerance.
    int Side(int i, const Vector3& p) const;

    Plane planes[kPlanes];
    BSPNode* head;

    // Draw the debug picture while building. Off: builds run while the scene animates, outside
    // any frame's drawing, and the picture would land in the game's frame (a volume box that
    // reshapes would show as black and magenta where nothing is drawn).
    static bool sm_bDebugRender;
};
