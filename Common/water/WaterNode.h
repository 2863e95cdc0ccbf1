#pragma once
// WaterNode: one triangle of a water mesh's refinement tree. A node splits 1 -> 4 by halving its
// edges into three corner children and an inverted middle child. A leaf holds its three corner
// points and, where a finer neighbour has split the edge between them, the point that halves it
// (an inner corner). A parent holds its four children. Positions are IBars relative to the mesh's
// corners: an upright node's origin is its minimum corner, an inverted node's its maximum one.
//
// Every point that halves an edge is counted (WaterPoint::GetRef) by the nodes that hold it as an
// edge midpoint, at most two: the parent whose edge it halves and the node across that edge. The
// last to let go deletes it. Nodes hold no mesh pointer: every operation runs with its mesh as
// the current mesh (WaterMesh::GetCurrentMesh).

#include "Common/base/HeapObject.h"
#include "Common/math/Vector.h"
#include "Common/water/IBar.h"

class WaterMesh;
class WaterPoint;

class WaterNode : public HeapObject
{
public:
    enum : u8
    {
        NODE_INNER_MASK = 0x03, // a leaf's inner-corner count
        NODE_PARENT = 0x04,
        NODE_INVERTED = 0x80,
    };
    static constexpr u16 kNotListed = 0xFFFF;
    // The finest level a node splits at: its children would be finer than an IBar resolves.
    static constexpr u8 kMaxLevel = 10;

    // A search's callback: the node found (or null), the position sought and the caller's data.
    typedef void (*Callback)(WaterNode* pNode, const IBar& bar, void** ppContext);

    // A leaf with the origin, corners and inversion given, no inner corners, all five level
    // bytes at its own level, not listed.
    WaterNode(const IBar& origin, WaterNode* pParent, bool inverted, WaterPoint* c0, WaterPoint* c1, WaterPoint* c2);

    u8 GetLevel() const { return m_iBar.GetLevel(); }
    bool IsParent() const { return (m_Flags & NODE_PARENT) != 0; }
    bool IsInverted() const { return (m_Flags & NODE_INVERTED) != 0; }
    // The number of inner corners of a leaf (0 to 3).
    u8 IsChild123() const { return m_Flags & NODE_INNER_MASK; }
    u16 GetIndex() const { return m_iIndex; }

    // A leaf's corner point i and inner corner point i (null when absent); a parent's child i.
    WaterPoint* GetCorner(u8 i) const { return m_aSlot[i].m_pPoint; }
    WaterPoint* GetInnerCorner(u8 i) const { return m_aSlot[3 + i].m_pPoint; }
    WaterNode* GetChild(u8 i) const { return m_aSlot[i].m_pNode; }

    // Corner k: the origin with weight k replaced by 4096 minus the other two.
    IBar GetCornerBar(u8 k) const;
    // The midpoint of the edge opposite corner k (on the node's edge k + 1).
    IBar GetInnerCornerBar(u8 k) const;
    // The origin of child i (3: the middle child).
    IBar GetChildBar(u8 i) const;
    // The children that contain bar, in child order, into out; their count.
    u8 GetContainChild(const IBar& bar, u8* out) const;
    // Corner i of a leaf; of a parent, the same corner of child i.
    WaterPoint* GetCornerRecursive(u8 i) const;
    // This node or the nearest ancestor at the level.
    WaterNode* GetParentRecursive(u8 level);

    // The leaf below this node that holds bar, or the parent at one of whose edge midpoints it
    // lies; null when none does. The callback, when given, is told of the node stopped at.
    WaterNode* FindNodeDown(const IBar& bar, Callback callback, void** ppContext);
    // The node on the other side of an edge point bar, across nodes and across meshes; null when
    // there is none (a mesh corner, an open mesh edge).
    WaterNode* FindNodeUp(const IBar& bar, WaterNode* pFrom, Callback callback, void** ppContext);

    // The point at bar inside the node, or null, into the context.
    static void FindPointCB(WaterNode* pNode, const IBar& bar, void** ppContext);
    // Gives the node the point of the context at bar, splitting where needed.
    static void InsertPointCB(WaterNode* pNode, const IBar& bar, void** ppContext);
    // Takes the inner corner at bar out of the node, and out of the node across when it is held
    // there too; the last holder deletes it.
    static void RemovePointCB(WaterNode* pNode, const IBar& bar, void** ppContext);
    // Splits a leaf that has inner corners.
    static void DevirtualizeCB(WaterNode* pNode, const IBar& bar, void** ppContext);

    // A leaf takes a virtual point at one of its edge midpoints, and the first holder passes it
    // to the node across the edge.
    void AddInnerCorner(const IBar& bar, WaterPoint* pPoint);
    // Splits a leaf into four: the edge midpoints are taken over, found across the edges or
    // made; bit k of mask phases midpoint k in at once. False (nothing changes) when the node is
    // at the finest level or the point store has no room for the midpoints.
    bool ConstructChildren(u8 mask);
    // Merges the four leaf children of a parent back into it; it keeps its midpoints as inner
    // corners.
    void DestroyChildren();
    // Tears the subtree down with its mesh, handing shared edge points to the planes across.
    void Destroy();

    // ---- Level of detail (WaterMeshLod.cpp) ----

    // Visits the subtree within the budget (one node per unit), resuming along the path recorded
    // in the mesh when resume is set, and stopping there (resume set) when the budget runs out:
    // leaves split where their edges look long on screen or finer regions lie too close, and
    // merge once their points have faded out. Returns the subtree's finest known level.
    u8 IdleProcess(u8 nearLevel, u8& budget, bool& resume);
    // The screen test of an edge midpoint: the child edge through it projects to at least
    // sm_fLodBias x 0.1 x the view's width, on screen, and it is not too fine.
    static bool ExamineBar(const IBar& bar);
    // A leaf splits where its midpoints pass the screen test; otherwise it drops the inner
    // corners nobody across needs.
    void ExaminePotentialCorners();
    // Whether a leaf's corner point at bar must stay (or become) real.
    bool ExamineCorner(const IBar& bar, WaterPoint* pPoint);
    // The finest level the node knows of around it: the most its children and its parent told it.
    u8 FinestLevel() const;
    // The finest level its children reported (its own level, or one more after a split).
    u8 ChildLevel() const;

    // ---- Stitching, drawing and morphs (WaterMeshRender.cpp) ----

    // Pushes this subtree's points along edge r into the new mesh across it.
    void StitchEdgeDown(u8 edge);
    // The leaf's triangles: each vertex registered for the plane's drawing, then the triangle
    // appended to the store's face array.
    void Render();
    // Registers the point of slot 0-2 (corner) or 3-5 (inner corner) once per plane drawing.
    void RenderPoint(u8 slot);
    void DebugRender();
    void Morph(u8 full);

    // ---- Surface queries (WaterMeshCollide.cpp) ----

    // The surface at bar, given its float weights, from the node's corners now or at a time.
    Vector3 GetSurfacePosition(const IBar& bar, const f32* weights);
    Vector3 GetPredictPosition(const IBar& bar, const f32* weights, f32 time);

    u8 m_Flags;
    IBar m_iBar; // the origin
    WaterNode* m_pParent;
    union Slot
    {
        WaterPoint* m_pPoint;
        WaterNode* m_pNode;
    };
    Slot m_aSlot[6];
    u8 m_aiChildLevel[4]; // the finest level each child reported in the last idle pass
    u8 m_iNearLevel;      // the finest neighbourhood level the parent handed down
    u16 m_iIndex;         // position in the mesh's leaf array

private:
    // True when the child with this origin and inversion contains bar.
    static bool ChildContains(const IBar& origin, bool inverted, const IBar& bar);
    void SetLevelBytes(u8 level);
    void SetInnerCount(u8 n) { m_Flags = u8((m_Flags & ~NODE_INNER_MASK) | (n & NODE_INNER_MASK)); }
    // Releases one hold on an edge midpoint of edge i (handed to the plane across first).
    void ReleaseEdgePoint(WaterPoint* pPoint, u8 edge);
    // Midpoint k for a split: taken over, found across the edge or made; counted.
    WaterPoint* TakeMidpoint(u8 k);
    // Drops the inner corner k: cleared, and released by this node (and by the node across when
    // it holds it too); the last hold deletes it.
    void DropInnerCorner(u8 k);
    // The idle pass's work on this node as a leaf, and as a parent over its children.
    u8 IdleLeaf();
    u8 IdleChildren(u8& budget, bool& resume);
    // A neighbourhood more than 3 levels finer: a leaf splits, a parent makes its corners real.
    void Grade();
    // All three corner points are virtual.
    bool CornersVirtual() const;
    // The node's local weights of bar: 1 at its corner k, 0 on the opposite edge.
    void LocalWeights(const f32* weights, f32* local) const;
    // The slots of each triangle of the leaf's triangulation; their count.
    int Triangles(u8 (&slots)[4][3]) const;
};
