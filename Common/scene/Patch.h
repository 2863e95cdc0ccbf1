#pragma once
// Patch: the curved-surface level geometry (class 4007), bicubic Bezier patches whose 4 x 4
// control points are shared between neighbours. A geometry is a chain of layers: the base layer
// holds the coarse patches and the list of every drawable patch of every layer (the runs that
// scene-graph nodes name); each overlay refines quarters of patches of the layer above it, its
// control points stored as offsets in the frame of the parent surface. Patches draw nothing on
// this platform: the surface serves the ray and box queries (tessellated into a 9 x 9 grid a
// patch) and stores the lighting words of the level.
// The layer operations live in Patch.cpp, the surface evaluation in PatchSurface.cpp, the level
// record in PatchSerialize.cpp, tessellation and edge stitching in PatchTesselate.cpp and the
// queries in PatchQueries.cpp.
// Kept in the scene library: it is a SceneGeometry, and its queries take the effects library's
// contexts and the scene graph's current material state.

#include "Common/base/Types.h"
#include "Common/math/Vector.h"
#include "Common/scene/SceneGeometry.h"

class Archive;
class ResourceHandle;
class TexCoordSet;
class Patch;

// One control point: its computed position, and the offset stored with the level (added to the
// base position in the base layer, in the parent surface's frame in an overlay).
struct PatchControlPoint
{
    Vector3 m_vWorld;
    Vector3 m_vOffset;
};

// One entry of the base layer's drawable list: a layer and a patch index in it.
struct PatchRef
{
    Patch* m_pLayer;
    u32 m_nPatch;
};

// The number of an edge of a patch, 0 to 3.
typedef int PatchEdge;

// A vertex of the patch renderer. Only the edge parameter (0 at the start of an edge, 1 at its
// end, along the edge's own direction) is read here; the rest is the renderer's.
struct StoreVert
{
    StoreVert() {}
    Vector3 m_vPos;
    Vector4 m_vColor;
    f32 m_afData[10];
    f32 m_fExtra;
    f32 m_fEdge;
};

// The lighting set of a patch geometry: the words (48 a patch, patch order, layer after layer)
// in the set's first pointer and the number of patches they cover in its first count.
struct PatchLighting
{
    static u32* Words(const SceneGeometryLighting& set) { return static_cast<u32*>(set.m_pColors); }
    static u32 Patches(const SceneGeometryLighting& set) { return set.m_nPairs; }
    static void Set(SceneGeometryLighting& set, u32* words, u32 patches)
    {
        set.m_pColors = words;
        set.m_nPairs = patches;
    }
};

class Patch : public SceneGeometry
{
    VEK_DECLARE_CLASS(Patch)

    static constexpr int kLightingWords = 48; // lighting words a patch
    static constexpr int kEdgeVerts = 17;     // renderer vertices along an edge
    static constexpr int maxverts = 81;       // the renderer's shared vertex buffer
    static constexpr int kMaxSteps = 9;       // the query grid's side
    static constexpr int kMaxBlend = 3;       // blend weights a grid vertex holds

    // Patch flags.
    enum : u32
    {
        PATCH_HIDDEN = 0x10,  // not listed, not drawn, not queried, no stitching neighbour
        PATCH_UPPER_U = 0x20, // an overlay patch covers u >= 1/2 of its parent (else u <= 1/2)
        PATCH_UPPER_V = 0x40, // the same in v
        PATCH_EDGE_BACKWARDS = 1u << 20, // bit 20 + e: edge e's vertices run backwards
    };

    // One patch of a layer.
    struct PatchData
    {
        PatchData() {}
        u32 m_dwFlags;
        Patch* m_apControlLayer[16]; // per control point k = 4i + j: the layer holding it
        u16 m_anControlIndex[16];    // ... and its index there
        u16 m_anTexCoord[4];         // texture records of the corners (0,0), (0,1), (1,0), (1,1)
        u32 m_dwRenderID;            // the scene's render ID when the renderer last drew it
        Patch* m_apNeighbour[4];     // per edge: the layer of the patch across it, or null
        u16 m_anNeighbourPatch[4];   // ... that patch's index
        u8 m_anNeighbourEdge[4];     // ... and its edge touching this one
        StoreVert m_aEdgeVerts[4][kEdgeVerts];
        u8 m_anEdgeSteps[4];         // vertices in use in m_aEdgeVerts
        Patch* m_pParentLayer;       // overlay patches: the layer of the parent patch
        u32 m_nParentPatch;          // ... and its index there
        Vector3 m_vCentre;           // cull sphere and normal cone
        Vector3 m_vNormal;
        f32 m_fConeSine;
        f32 m_fRadius;
        u32 m_adwWords[4];           // stored with the level, the renderer's
    };

    // A vertex of the query grid: position, then up to three blend weights.
    struct GridVertex
    {
        f32 m_afPos[3];
        f32 m_afBlend[kMaxBlend];
    };

    // The tessellation callback: per coordinate a stepper (value, first, second, third
    // difference), per blend weight a (value, delta) pair.
    typedef void (*GridCallback)(f32* position, f32* steppers, int blendCount, int steps, int row, int column);

    // An empty base layer; sets the step constants for 9 vertices a side.
    Patch();
    // Leaves the base layer's list, frees the stores and the finer layers.
    ~Patch() override;
    Patch(const Patch&) = delete;
    Patch& operator=(const Patch&) = delete;

    // ---- Layers (Patch.cpp) ----

    // Sizes the layer's stores, keeping what fits; keepStores leaves the lighting words and the
    // texture set to the caller.
    virtual void SubAlloc(int controlPointCount, int patchCount, bool keepStores);
    // Frees every store of the layer.
    virtual void SubFree();
    // Makes the next finer layer unless there is one.
    virtual void NewOverlay();
    // Patches of this layer and of every finer one.
    int CountPatches() const;
    // Appends the visible patches of this layer and every finer one to the base layer's list.
    void FeatureRebuildList();
    // Adds room for more entries to the base layer's list.
    void GrowList(int more);
    // Removes this layer's entries from the base layer's list, the last entry filling each gap.
    void LeaveList();

    void Project(const Matrix3*, bool) override {}
    bool PackedColors() const override { return false; }
    void RenderPrimitive(ScenePrimitive& primitive) override;
    void RenderPrimitiveClipped(ScenePrimitive& primitive, u32 clipMask) override;
    // Draws one patch: nothing on this platform.
    virtual void RenderPatch(PatchData*, int, u32) {}
    void LightingSetup(const Matrix3* model) override;
    void GetLighting(SceneGeometryLighting& set) override;
    void SetLighting(SceneGeometryLighting& set) override;
    // A fresh copy of the words of every layer, in chain order.
    void AllocLighting(SceneGeometryLighting& set) override;
    // Frees the set's words.
    static void FreeLighting(SceneGeometryLighting& set, Handle<Scene> hScene);

    // Fills the basis and the renderer's vertex buffer; clears the tessellation cache.
    static void SystemInit();
    static void SystemTerminate();
    // Sets nurecip and Es for a grid of steps vertices a side (at least 2).
    static void SetSteps(int steps);

    // ---- Surface evaluation (PatchSurface.cpp) ----

    // The surface frame at (u, v): tangent along u, binormal, normal as the columns; the point
    // as the translation when withPosition.
    void ReferenceAt(const PatchData* d, f32 u, f32 v, Matrix3& m, bool withPosition) const;
    // Control point (i, j) of the quarter of the parent patch that overlay patch d covers.
    Vector3 OverlayControlCalculate(const PatchData* d, int i, int j) const;
    // The parent surface's frame at the parameter of overlay control point (i, j).
    void ParentReferenceAt(const PatchData* d, int i, int j, Matrix3& m, bool withPosition) const;
    // Places every control point of the layer (and of the finer layers when recurse).
    void Stamp(bool recurse);
    // The cull data of one patch, of every patch of the layer and the finer layers.
    void InitCullData(PatchData* d);
    virtual void InitCullData();
    // The position of control point k of a patch.
    static const Vector3& Control(const PatchData* d, int k);

    // ---- The level record (PatchSerialize.cpp) ----

    void Serialize(Archive& ar) override;
    void SerializeLevel(Archive& ar, ResourceHandle* materials, int materialCount);
    static void SerializeCallback(void* layer);
    // Base layer: places the control points and computes the cull data of every layer.
    virtual void PostSerializeFixup();
    // u16 first, u16 count of the base layer's list; reading refuses a run past it.
    void SerializePrimitive(Archive& ar, ScenePrimitive& primitive) override;
    static void SerializeLighting(Archive& ar, SceneGeometryLighting& set);

    // ---- Tessellation and stitching (PatchTesselate.cpp) ----

    static void BasisFwdDiffMultiplyBezier3(f32* out, const Vector3* control, int coordinate);
    static void WorldFwdDiff(f32* matrices, const f32* corners, int blendCount, GridCallback callback, int steps);
    static void WorldFwdDiffCurve(f32* matrices, f32* steppers, int blendCount, GridCallback callback, int steps,
                                  int row);
    static void ContainVert(f32* position, f32* steppers, int blendCount, int steps, int row, int column);
    // Tessellates patch d (index patchIndex of this layer) into containData with blendCount
    // weights from this layer's texture set, unless the grid holds it already.
    void WorldTesselatePatch(const PatchData* d, int patchIndex, int blendCount);
    // Triangle 0 or 1 of grid cell (i, j) with the first blendCount weights of its corners.
    static void ContainGetTri(int i, int j, int triangle, Vector3& a, Vector3& b, Vector3& c, f32* wa, f32* wb,
                              f32* wc, int blendCount);
    // Forgets the cached grid.
    static void ClearContainCache();
    virtual void RenderStitch(PatchData* d);
    // The drawn neighbour across edge e (at most one an edge), or null.
    PatchData* NeighborEdgeData(PatchData* d, PatchEdge e, PatchEdge ne, int& first, int& steps, f32& iterator);
    // Joins two edge rows by triangles into indices.
    virtual void RenderStrip(StoreVert* a, int countA, int directionA, StoreVert* b, int countB, int directionB,
                             u32 clipMask, bool flag);

    // ---- Queries (PatchQueries.cpp) ----

    bool Collide(RayCollisionContext& ctx, ScenePrimitive& primitive) override;
    bool Contain(ContainContext& ctx, ScenePrimitive& primitive, const Matrix3* toWorld) override;

    Patch* m_pRoot;
    Patch* m_pParent;
    PatchRef* m_pPrimitives;
    Vector3* m_pBasePositions;
    Patch* m_pOverlay;
    PatchControlPoint* m_pControlPoints;
    PatchData* m_pPatches;
    u32* m_pLighting;
    TexCoordSet* m_pTexCoords;
    u32* m_pPatchTags;
    u16 m_nDepth;
    u16 m_nControlPoints;
    u16 m_nPatches;
    u16 m_nPrimitives;
    u16 m_nPrimitiveCapacity;

    static f32 Mb[16];
    static f32 Es[5];
    static f32 nurecip;
    static int worldsteps;
    static int worldstepsReset;
    static GridVertex containData[kMaxSteps * kMaxSteps];
    static const Patch* containPatch;
    static int containPatchID;
    static int containBlend; // the blend weights containData holds
    static StoreVert* verts;
    static int vertcount;
    // The triangle list RenderStrip builds: (row, index) per corner; room for two 17-vertex edges.
    static constexpr int kStripTriangles = 2 * (kEdgeVerts - 1);
    static u32 indices[kStripTriangles * 6];
    static int indexcount; // triangles in indices

private:
    bool SerializePatchRecord(Archive& ar, int p);
    bool SerializeLayerLighting(Archive& ar);
    bool SerializeTexCoords(Archive& ar);
    bool SerializeList(Archive& ar);
    void RebuildList();
    bool ChainValid() const;
    bool LayerValid() const;
    bool OwnsLayer(const Patch* layer) const;
    // The loading archive's fixups still to run; a layer destroyed first leaves the list.
    static void ForgetPendingFixup(const Patch* layer);
    void AppendVisible();
    void DeleteOverlay();
};
