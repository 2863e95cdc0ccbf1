#pragma once
// SceneGeometry: the interface through which the scene graph makes, reads, draws, queries and
// relights every kind of level geometry (polygon meshes, 4008; patch surfaces, 4007). A geometry
// root owns one geometry and its nodes name runs of its faces (ScenePrimitive); an instance
// carries its own lighting set (SceneGeometryLighting) that is swapped in while it is drawn.
// Kept in the scene library: the queries take the effects library's contexts and the geometry
// reads its light maps against the scene being loaded.

#include "Common/base/Types.h"
#include "Common/object/BaseCommon.h"
#include "Common/object/Handle.h"

class Archive;
class ContainContext;
class Matrix3;
class RayCollisionContext;
class Scene;

// A run of consecutive faces of a geometry: what one scene-graph node draws and tests.
struct ScenePrimitive
{
    u16 m_nFirst = 0;
    u16 m_nCount = 0;
};

// A lighting set of five words whose meaning is the geometry kind's: for polygon geometry the
// colours, their packed form, the colour-pair count, the light-map record count and the records.
struct SceneGeometryLighting
{
    void* m_pColors = nullptr;
    void* m_pPackedColors = nullptr;
    u32 m_nPairs = 0;
    u32 m_nLightMaps = 0;
    void* m_pLightMaps = nullptr;
};

class SceneGeometry : public BaseCommon
{
    VEK_DECLARE_ABSTRACT_CLASS(SceneGeometry)

    // Class IDs of the geometry kinds.
    enum : u32
    {
        CLASS_SCENE_GEOMETRY_PATCH = 4007,
        CLASS_SCENE_GEOMETRY_POLY = 4008,
    };

    // Fixes the vertices in use for the coming draws (all with full); the caller has set the
    // model transform.
    virtual void Project(const Matrix3* model, bool full) = 0;
    // True when the drawers may take packed colours.
    virtual bool PackedColors() const = 0;
    virtual void RenderPrimitive(ScenePrimitive& primitive) = 0;
    // Draws a run that crosses the clip planes of clipMask.
    virtual void RenderPrimitiveClipped(ScenePrimitive& primitive, u32 clipMask) {}
    virtual bool Collide(RayCollisionContext& ctx, ScenePrimitive& primitive) = 0;
    virtual bool Contain(ContainContext& ctx, ScenePrimitive& primitive, const Matrix3* toWorld) = 0;
    // The primitive record of a node below this geometry's root.
    virtual void SerializePrimitive(Archive& ar, ScenePrimitive& primitive) = 0;
    virtual void LightingSetup(const Matrix3* model) = 0;
    // The lighting pointers the geometry draws with now; nothing is copied.
    virtual void GetLighting(SceneGeometryLighting& set) = 0;
    // Draws with the set's arrays from now on; they stay the set holder's.
    virtual void SetLighting(SceneGeometryLighting& set) = 0;
    // Fills the set with a fresh copy of the current lighting.
    virtual void AllocLighting(SceneGeometryLighting& set) = 0;

    // A new geometry of a kind, or null for a kind not built (the patch surface) or unknown.
    static SceneGeometry* CreateType(u32 classID);
    // The kind's own release and record of a lighting set; other kinds do nothing.
    static void FreeLighting(u32 classID, SceneGeometryLighting& set, Handle<Scene> hScene);
    static void SerializeLighting(u32 classID, Archive& ar, SceneGeometryLighting& set);
};
