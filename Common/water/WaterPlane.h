#pragma once
// WaterPlane: the water surface on one face of a water box. It shares its corner points with every
// other plane that uses the same point of the volume-box group, on the same box or a neighbouring
// one (each corner keeps a circular list, its corner loop, of the planes using it), and knows the
// plane across each of its four edges, so that the triangle meshes of neighbouring surfaces meet
// without cracks. It splits its face into triangle meshes, two in WaterPlane2 and four around a
// centre point in WaterPlane4, gives their normals and the blended normals at shared corners, the
// per-corner render data of the face and its material state, and makes and frees its meshes
// when its controller starts and stops drawing it.
//
// Corner i of a plane is face point i ^ (i >> 1) of its box face (face points 0, 1, 3, 2), so the
// corners run around the face; edge j joins corners j and j + 1 (mod 4).

#include "Common/base/HeapObject.h"
#include "Common/math/Vector.h"
#include "Common/object/Handle.h"
#include "Common/render/MaterialState.h"
#include "Common/water/WaterVolumeBox.h"

class RayCollisionContext;
class WaterGeometry;
class WaterMesh;
class WaterPoint;
struct WaterTrack;

class WaterPlane : public HeapObject
{
public:
    enum : u8
    {
        PLANE_2 = 0,
        PLANE_4 = 1,
        PLANE_TYPE_MASK = 0x0F,
        PLANE_RENDERED = 0x10, // the meshes exist
        PLANE_FLIPPED = 0x20,  // a two-triangle split runs along corners 1 to 3
    };
    static constexpr int kCorners = 4;

    // A WaterPlane2 (type 0) or a WaterPlane4 (type 1); null for any other type.
    static WaterPlane* CreateWaterPlane(u8 type);

    // Leaves the point store (the last plane frees its arrays) and releases the box.
    virtual ~WaterPlane();
    WaterPlane(const WaterPlane&) = delete;
    WaterPlane& operator=(const WaterPlane&) = delete;

    // Joins the scene's point store, the planes sharing its corners and the planes across its
    // edges, and makes the corner points nobody shares yet.
    void Create(Handle<WaterVolumeBox> hBox, u8 face);
    // Stops drawing, leaves its neighbours and corner loops (handing its points to the planes
    // that still use them) and deletes the points nobody uses. Called before deletion.
    virtual void Cleanup();
    // Makes (on) or deletes (off) the meshes.
    void StartRendering(bool on);
    // The meshes' level-of-detail upkeep while drawn.
    void IdleProcess(f32 f);
    // Ray test of the meshes while drawn, when the query accepts the face's material state.
    bool Collide(RayCollisionContext& ctx);
    // One pass (0-3) of a volume-box morph over the plane.
    virtual void Morph(u8 pass, u8 primary);

    // The edge j whose adjacent plane is p ("p is adjacent" asserted); 255 when none.
    u8 FindReciprocalPlaneIndex(const WaterPlane* p) const;
    WaterPlane* GetAdjacentPlane(u8 j) const { return j < kCorners ? m_pAdjacentPlane[j] : nullptr; }
    // Corner point i (a WaterPlane4's centre is corner 4).
    virtual WaterPoint* GetCorner(u8 i) const { return i < kCorners ? m_pCorner[i] : nullptr; }
    u8 GetNumCorner() const { return kCorners; }
    // The corner number of a corner point (the centre is 4); 255 (reported) for another point.
    virtual u8 FindCornerIndex(const WaterPoint* p) const;
    // The corner number of one of the four corner points; 255 (reported) for another point.
    u8 FindCornerLoopIndex(const WaterPoint* p) const;

    // Corner c (0-2) of mesh m, as a point and as a corner number.
    virtual WaterPoint* GetCornerFromMesh(u8 c, u8 m) const = 0;
    virtual u8 GetCornerIndex(u8 c, u8 m) const = 0;
    virtual u8 GetNumMesh() const = 0;
    virtual WaterMesh* GetMesh(u8 m) const = 0;
    virtual void SetMesh(u8 m, WaterMesh* pMesh) = 0;
    // The mesh that holds plane edge e.
    virtual WaterMesh* GetMeshByEdge(u8 e) const = 0;
    // The mesh across edge e of mesh m (in this plane or an adjacent one); null at an open edge.
    virtual WaterMesh* GetAdjacentMesh(u8 e, u8 m) const = 0;
    virtual Vector3 GetNormal(u8 m) const = 0;
    virtual void SetNormal(u8 m, const Vector3& n) = 0;
    // The normal of the surface at corner i, from the meshes that hold it.
    virtual Vector3 GetNormalFromCorner(u8 i) const = 0;
    // The meshes' normals and the centre, turned away from the box's inside point, and their
    // normalised sum.
    virtual void CalcMeshNormals();
    // Each corner point's rest normal, blended over every plane of its corner loop (all: every
    // corner; otherwise only the corners this plane owns).
    virtual void CalcCornerBlendingNormals(bool all);
    // Whether a plane of the type on the box's face, as the group's points now stand, would find
    // its first two meshes on one side of the box's inside point, as CalcMeshNormals requires:
    // a face folded over the inside point turns them to both sides.
    static bool FaceUnfolded(const WaterVolumeBox& box, u8 face, u8 type);

    // The face's render data at corner k (a WaterPlane4's centre is corner 4): layer l's texture
    // coordinates, layer l's blend factor (l >= 1), the colour.
    virtual Vector2 GetTex(int k, int l) const;
    virtual f32 GetBlend(int k, int l) const;
    virtual Vector4 GetColor(int k) const;
    // Derived render data (a WaterPlane4's centre).
    virtual void RenderStateUpdate() {}

    // The face's material state and its number of material layers.
    const MaterialState& GetMaterialState() const;
    u8 GetNumMatLayer() const { return u8(GetMaterialState().m_nMatCount & 0xFF); }
    // True when the layer's material takes its texture coordinates from the points' environment
    // mapping (material flag 0x800); a missing material is not.
    bool IsMatLayerWaterMapped(int layer) const;

    // Drawing, once per drawn frame: the meshes' pre-render pass, then the plane's faces (index:
    // the plane's place in the frame's drawing, from 1; clipped: the box crosses a view plane).
    void PreRenderPass();
    void Render(u16 index, u8 clipped);
    // Makes the pre-lit or the plain face callbacks the renderer's current ones.
    static void RenderCBSet(bool preLit);
    // A point met for the first time in this plane's drawing gets the next texture record.
    u16 AddToLocalList(WaterPoint* pPoint);
    void SetLocalTex(u16 local, const Vector2& uv, u8 layer);
    void SetLocalBlend(u16 local, f32 blend, u8 layer);

    // Surface tracking: fixes a world position on mesh m as weights over its triangle; then the
    // surface at a track, now (predictTime 0) or predictTime seconds ahead of the scene's time.
    // Both are false, leaving their output alone, while the plane has no such mesh.
    bool GetTrackData(u8 mesh, const Vector3& pos, WaterTrack& track) const;
    bool GetTrackSurface(const WaterTrack& track, Vector3& out, f32 predictTime) const;

    u8 GetType() const { return m_Flags & PLANE_TYPE_MASK; }
    bool TestFlags(u8 flags) const { return (m_Flags & flags) != 0; }
    bool IsRendered() const { return TestFlags(PLANE_RENDERED); }
    // A counted copy of the box handle.
    Handle<WaterVolumeBox> GetParent() const { return m_hBox; }
    WaterVolumeBox* Box() const { return m_hBox.Ptr(); }

    u8 m_Flags;
    Handle<WaterVolumeBox> m_hBox;
    u8 m_iFace;
    WaterPoint* m_pCorner[kCorners];
    WaterPlane* m_pCornerLoop[kCorners];    // per corner: the next plane using that point
    WaterPlane* m_pAdjacentPlane[kCorners]; // per edge: the plane across it
    Vector3 m_vCentre;
    Vector3 m_vNormal; // normalised sum of the mesh normals
    u8 m_iMorph;       // running morphs holding the plane
    u8 m_bNormalsFlipped;
    u16 m_iRenderIndex;
    u16 m_nLocal;
    WaterGeometry* m_pGeom; // the scene's point store

protected:
    explicit WaterPlane(u8 type);
    // The points and neighbours; a WaterPlane4 then makes its centre point.
    virtual void FindPlanesAndPoints();
    // The group point index of corner i (of the box's face); -1 when the box has none.
    int CornerPointIndex(const WaterVolumeBox& box, int i) const;
    static int CornerPointIndex(const WaterVolumeBox& box, u8 face, int i);
    // The transformed position of the group point of corner i (of the box's face).
    Vector3 CornerPosition(int i) const;
    static Vector3 CornerPosition(const WaterVolumeBox& box, u8 face, int i);
    // The face's render data; null when the box has none for the face.
    const WaterFaceInfo* FaceInfo() const;
    // PLANE_FLIPPED unless the face's VolumeFace asks for the corner 0 to 2 diagonal.
    void UpdateSplitFlag();
    static bool SplitFlipped(const WaterVolumeBox& box, u8 face);
    // The mesh across plane edge e: the adjacent plane's mesh on its matching edge.
    WaterMesh* MeshAcrossEdge(u8 e) const;

private:
    // Shares corner points with the planes of box and links planes adjacent along an edge.
    void SearchForSharedAndAdjacent(WaterVolumeBox& box);
    void LinkIntoCornerLoop(int i);
    void RemoveFromCornerLoop(int i);
    // The next plane in the corner loop of point p (p is a corner of this plane).
    WaterPlane* NextInLoop(const WaterPoint* p) const;
};
