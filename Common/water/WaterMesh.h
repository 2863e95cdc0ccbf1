#pragma once
// WaterMesh: one triangle of a water plane (two or four per plane), refined adaptively by a tree
// of WaterNodes. Positions inside it are IBars relative to its three corner points, the plane's
// corners of this triangle. Every vertex is a shared WaterPoint: a point on an edge between two
// nodes, whether of this mesh, another mesh of the plane or a mesh of an adjacent plane, is one
// point, so the surface has no cracks.
//
// The leaf array lists every leaf once (parents are not listed); per-frame passes walk it instead
// of the tree. Nodes reach their mesh through the current mesh, which every mesh operation that
// walks nodes sets for its duration (CurrentMesh); a walk into an adjacent mesh switches it.

#include "Common/base/HeapObject.h"
#include "Common/water/IBar.h"

class RayCollisionContext;
class WaterNode;
class WaterPlane;
class WaterPoint;

class WaterMesh : public HeapObject
{
public:
    static constexpr u16 kNodeAllocBlock = 8;

    // An empty mesh of the plane; Create builds it.
    WaterMesh(WaterPlane* pPlane, u8 mesh);
    // Tears the tree down (handing shared edge points on) and frees the leaf array.
    ~WaterMesh();
    WaterMesh(const WaterMesh&) = delete;
    WaterMesh& operator=(const WaterMesh&) = delete;

    // Takes the plane's corner points of this triangle and makes the root leaf.
    void Create();
    // The triangles the leaves draw: one per leaf and one more per inner corner.
    u32 GetFaceNum() const;
    // A point on edge e in the frame of the mesh across that edge.
    IBar IBarTranslation(const IBar& bar, u8 edge) const;

    // Writes the leaves' triangles into the point store's face array and, for each point met for
    // the first time in the plane's drawing, its unlit colour and texture record.
    void Render();

    // The per-frame passes that the level of detail, the lit drawing, the ray queries and the
    // morphs build on. Here the tree only changes through its node operations: the idle pass
    // splits nothing, no mesh is hit, and the pre-render and morph passes have nothing to add.
    void IdleProcess(f32 f) {}
    void PreRenderPass() {}
    bool Collide(RayCollisionContext&) { return false; }
    void Morph(u8 primary) {}

    // The leaf array.
    void AddNode(WaterNode* pNode);
    void RemoveNode(WaterNode* pNode);

    WaterPoint* GetCorner(u8 i) const { return i < 3 ? m_pCorner[i] : nullptr; }
    WaterNode* GetNode(u16 i) const { return i < m_nNode ? m_pNode[i] : nullptr; }

    static WaterMesh* GetCurrentMesh() { return sm_pMesh; }
    static void SetCurrentMesh(WaterMesh* pMesh) { sm_pMesh = pMesh; }

    WaterPlane* m_pPlane;
    u8 m_iMesh;
    u16 m_nNode; // listed leaves
    u16 m_zNode; // leaf array capacity
    WaterNode** m_pNode;
    WaterNode* m_pRoot;
    WaterPoint* m_pCorner[3];
    u8 m_aiIdleChild[10];
    u8 m_iIdleLevel;

private:
    // The unlit colour and texture record of a point at bar, from the plane's corner data.
    void WritePointData(WaterPoint& point, const IBar& bar);
    // The leaf's one to four triangles: a fan from its first inner corner.
    void WriteLeafFaces(const WaterNode& leaf);

    static WaterMesh* sm_pMesh;
};

// The current mesh for a scope: the one current before (none, or the mesh a walk crosses from)
// is put aside and comes back when the scope ends.
class CurrentMesh
{
public:
    explicit CurrentMesh(WaterMesh* pMesh);
    ~CurrentMesh();
    CurrentMesh(const CurrentMesh&) = delete;
    CurrentMesh& operator=(const CurrentMesh&) = delete;

private:
    WaterMesh* m_pMesh;
    WaterMesh* m_pSaved;
};
