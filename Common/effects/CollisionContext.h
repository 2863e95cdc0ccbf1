#pragma once
// Collision queries: a caller fills in a query context (a ray or an oriented box, flags, material
// filters and an object filter) and hands it to the scene, whose geometry and objects call back
// into the context's tests; the result stays in the context.
// Kept with the effects: the material filter reads the material-effect table's effect classes, so
// this is the lowest library that has the materials, the table and the objects.

#include "Common/base/Types.h"
#include "Common/math/Vector.h"
#include "Common/object/BaseObject.h"
#include "Common/object/Handle.h"
#include "Common/render/MaterialState.h"

// The filter of the objects a query reaches: false leaves the object untested.
typedef bool (*CollisionCallback)(Handle<BaseObject> hObject, void* pData);

// One triangle found by a query.
class CollisionFace
{
public:
    enum : u32
    {
        KIND_RAY = 0,         // recorded by a ray triangle test
        KIND_POLYGON = 1,     // polygon level geometry (which may add flag bits above these values)
        KIND_OBJECT_BOX = 2,  // a face of an object's bounding box
        KIND_PORTAL = 8,      // a portal's triangle (flag added to the kind)
        // Bits of an entity's mesh face, added to the kind.
        MESH_FACE = 0x2,      // the corners are valid
        BACK_HIT = 0x20,      // a ray hit the back side
        TWO_SIDED = 0x40,     // the material is two-sided
    };

    // Kind 0 at the origin, no materials, no object.
    CollisionFace();

    u32 m_nKind;
    // The corners in the space the triangle was tested in.
    Vector3 m_aVertex[3];
    MaterialState m_MaterialState;
    Handle<BaseObject> m_hObject;
    // The scene portal a portal face belongs to; null for other faces.
    const BaseCommon* m_pPortal;
    // Further data the answering geometry fills on request (query flags 0x10, 0x20, 0x40): one
    // vector and up to three floats per corner; the geometry decides the layout (an entity's mesh
    // face puts corner c's (u, v) at flat positions 2c and 2c + 1).
    Vector3 m_vExtra;
    f32 m_aafVertexData[3][3];
    // An entity's mesh face (query flag 0x8000): corner 0 | level << 16 | descriptor << 24, then
    // corner 1 << 16 | corner 2.
    u32 m_adwFaceID[2];
    // The owner's scene root ID (query flag 0x10000).
    u32 m_dwRootID;
};

class CollisionContext
{
public:
    // Query flags.
    enum : u32
    {
        ANY_HIT = 0x1,             // the first accepted triangle or face ends the query
        SKIP_INSTANCES = 0x4,      // rays skip scene instances
        FACE_MATERIALS = 0x8,      // containment faces receive their material
        FACE_DATA = 0x10 | 0x20 | 0x40, // containment faces receive further per-vertex data
        TOLERANT = 0x80,           // rays use the tolerant (back-face) triangle test
        TOLERANT_RECORDS = 0x100,  // ... which records the face it accepts
        NO_MASKS = 0x400,          // the material masks are not applied (set by the scene)
        OWNER_HANDLE = 0x4000,     // faces receive their owner's handle
        FACE_ID = 0x8000,          // faces receive their identity
        ROOT_ID = 0x10000,         // faces receive their owner's scene root ID
        HIT_NORMALS = 0x20000,     // rays receive the hit face's vertex normals
        ALT_NOT_COLLIDABLE = 0x40000, // the alternative not-collidable material flag applies
    };

    // Flags 0, required 0, accepted all, rejected 0.
    CollisionContext();
    virtual ~CollisionContext() = default;
    virtual void Reset();

    // A surface with these material layers may be hit: its first layer is not marked
    // not-collidable, and the collision bits of its layers' effect classes pass the masks.
    bool IsCollidable(const MaterialState& materials) const;

    u32 m_dwFlags;
    u32 m_dwRequired;
    u32 m_dwAccepted;
    u32 m_dwRejected;

protected:
    // Whether a query's filter lets the object be tested (a null filter tests no objects).
    static bool Admits(CollisionCallback pfnCallback, const Handle<BaseObject>& hObject, void* pData)
    {
        return pfnCallback && hObject.IsValid() && pfnCallback(hObject, pData);
    }
};
