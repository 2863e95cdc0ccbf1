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
#include "Common/math/Vector.h"
#include "Common/water/IBar.h"

class CollisionFace;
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

    // Takes the plane's corner points of this triangle and makes the root leaf, then takes in the
    // points along each edge that a built mesh across already has there (stitching), splitting
    // as far as needed, so that both sides start with the same vertices.
    void Create();
    // The triangles the leaves draw: one per leaf and one more per inner corner.
    u32 GetFaceNum() const;
    // A point on edge e in the frame of the mesh across that edge.
    IBar IBarTranslation(const IBar& bar, u8 edge) const;
    // The position at bar over the corner points' rest positions.
    Vector3 RestPosition(const IBar& bar) const;

    // ---- Level of detail (WaterMeshLod.cpp) ----

    // One budgeted step of the level-of-detail walk: about fraction x leaves are visited, and the
    // walk resumes where it stopped at the next call.
    void IdleProcess(f32 fraction);
    // One end (direction +1 or -1) of the edge of the next coarser level that bar halves, at rest.
    Vector3 IBarToParent(const IBar& bar, int direction) const;
    // The box of the plane is never split by its own screen test.
    bool HasNoLod() const;

    // ---- Drawing and morphs (WaterMeshRender.cpp) ----

    // Adds each leaf's face normal into its real corners' simulated normals.
    void PreRenderPass();
    // Writes the leaves' triangles into the point store's face array and, for each point met for
    // the first time in the plane's drawing, its unlit colour and texture record.
    void Render();
    // Marks each leaf corner at its simulated position: real ones by their blend, virtual ones red.
    void DebugRender();
    // Re-places the leaf corners the plane owns on the morphed corners (full) or recomputes only
    // their rest normals.
    void Morph(u8 full);
    // The unlit colour and texture record of a point at bar, from the plane's corner data.
    void WritePointData(WaterPoint& point, const IBar& bar);

    // ---- Ray and surface queries (WaterMeshCollide.cpp) ----

    // The ray against the mesh: its whole triangle at rest (query flag 0x2000) or every leaf
    // triangle at its simulated position; two-sided materials are hit from below too.
    bool Collide(RayCollisionContext& ctx);
    // Fills the recorded face of a hit as the query asks; bars are the hit triangle's corners.
    void HitFace(RayCollisionContext& ctx, CollisionFace* face, bool twoSided, bool backFace,
                 const IBar (&bars)[3]) const;
    // The unsigned area weights of a position over the corners at rest, summing to 1; false (the
    // weights untouched) for a triangle without area.
    bool WSToFBar(const Vector3& position, f32* weights) const;
    // The surface at bar (with its float weights), now or at a given time.
    Vector3 IBarToActiveSurface(const IBar& bar, const f32* weights);
    Vector3 IBarToPredictSurface(const IBar& bar, const f32* weights, f32 time);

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
    // Takes in the edge points of the built meshes across each edge.
    void Stitch();
    // The node the surface query at bar stops at (the root when no node qualifies).
    WaterNode* SurfaceNode(const IBar& bar);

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
