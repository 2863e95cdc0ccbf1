#pragma once
// PolyGeometry: polygon level geometry (class 4008): the mesh of a GeometryGroup seen through the
// SceneGeometry interface, with progressive level-of-detail tables read from game-format levels
// and the lighting sets that let instances of one mesh carry their own lighting. Drawing goes
// through the face-callback sets of PolyGeometryFaceCB, which apply the vertex collapses below
// the current vertex limit; the ray and box queries use the faces as stored.
// Kept in the scene library with its group: the queries take the effects library's contexts
// and the light-map records read against the scene being loaded.

#include "Common/render/Transformer.h"
#include "Common/scene/GeometryGroup.h"
#include "Common/scene/SceneGeometry.h"

class CollisionFace;
class Material;

class PolyGeometry : public GeometryGroup, public SceneGeometry
{
    VEK_DECLARE_CLASS(PolyGeometry)

    PolyGeometry();
    ~PolyGeometry() override;

    // The material list (editor format, or game format before 15), the group, and in game-format
    // levels from 51 the level-of-detail tables; reading checks the tables against the mesh.
    void Serialize(Archive& ar) override;

    void Project(const Matrix3* model, bool full) override;
    bool PackedColors() const override { return m_pPackedColors != nullptr; }
    void RenderPrimitive(ScenePrimitive& primitive) override;
    void RenderPrimitiveClipped(ScenePrimitive& primitive, u32 clipMask) override;
    bool Collide(RayCollisionContext& ctx, ScenePrimitive& primitive) override;
    bool Contain(ContainContext& ctx, ScenePrimitive& primitive, const Matrix3* toWorld) override;
    // u16 first face, u16 face count; reading refuses a run past the faces.
    void SerializePrimitive(Archive& ar, ScenePrimitive& primitive) override;
    void LightingSetup(const Matrix3* model) override;
    void GetLighting(SceneGeometryLighting& set) override;
    void SetLighting(SceneGeometryLighting& set) override;
    void AllocLighting(SceneGeometryLighting& set) override;
    // Whether the set covers every colour and face index of the mesh (a set read for an instance
    // may come from a file that does not match it).
    bool LightingFits(const SceneGeometryLighting& set) const;

    // A lighting set's record: its colours (packed ones derived) and light-map records; every
    // version is read, the newest written. Counts the record cannot hold fail the archive.
    static void SerializeLighting(Archive& ar, SceneGeometryLighting& set);
    // Releases the set's three arrays; the counts stay.
    static void FreeLighting(SceneGeometryLighting& set, Handle<Scene> hScene);

    // The face-callback set the tables and the vertex limit call for (1, 3, 5 or 7 with
    // collapses, else 0).
    int FaceCBSetIndex() const;
    // The vertex count at relative detail t (0 to 1) by the level-of-detail table; the full
    // count without one.
    u32 LodVertices(f32 t) const;
    bool HasLod() const { return m_pLodVertexCounts != nullptr; }

    u16 m_nLodBase;              // the first vertex the remap tables cover
    u16 m_nLodLevels;            // entries of m_pLodVertexCounts less one
    u16* m_pLodVertexCounts;     // vertex counts, least detailed first
    u16* m_pLodVertexRemap;      // per vertex from m_nLodBase: the vertex it collapses into
    u16* m_pLodTexRemap;         // per vertex: start of its texture-index change list (pairs)
    u16* m_pLodNormalRemap;      // per vertex: start of its normal-index change list (pairs)
    u16 m_nLodVertexRemap;       // entries of each table
    u16 m_nLodTexRemap;
    u16 m_nLodNormalRemap;

    // The vertex limit of the geometry being drawn.
    static s32 sm_nMaxVert;

private:
    void FreeLod();
    void SerializeMaterialList(Archive& ar, ResourceHandle*& pMaterials, u32& nMaterials);
    bool ReadLod(Archive& ar);
    bool LodValid() const;
    bool ChangeListsValid(const u16* table, u16 count) const;
    // Selects the texture records for the enabled material state's layer count.
    void SelectTexCoords() const;
    // Layer count of the query's current material state (at least 1).
    static int QueryLayers();
    // The texture record of a corner under n layers, or null outside the set.
    const f32* TexRecord(u16 index, int layers) const;
    // Query extras of a gathered or hit face: material, layer values and (u, v) per corner.
    void FillFaceData(CollisionFace& out, const u16* texIndices, u32 queryFlags) const;
    bool AlphaPasses(RayCollisionContext& ctx, const Material& m, const u16* texIndices) const;
};
