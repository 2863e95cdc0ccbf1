#pragma once
// What the owner of a model instance hands to the geometry model for one mesh, and what the model
// hands back: the per-instance context (the caller fills the first ten fields, the model the
// rest), and the face-callback context of one drawn or collided instance.

#include "Common/base/Types.h"
#include "Common/math/Vector.h"

class AnimObject;
class GeometryModel;
class Matrix3;
struct Bone;
struct GMRenderState;
struct MeshGeometry;
struct MeshRenderState;
struct MeshTexCoord;

// A collision request riding on a model context: instead of drawing, the model hands the prepared
// instance to the callback. Whoever asks puts this first in its own context (the entity's
// collision context does).
struct MeshCollisionRequest
{
    typedef void (*Callback)(MeshGeometry* pMesh);
    Callback m_pfnCallback = nullptr;
};

struct GeometryModelContext
{
    // Filled by the caller.
    s32 meshindex = 0;                  // position of the mesh in its mesh set (for the caller's callbacks)
    u32 lod = 0;                        // the owner's level-of-detail slot (for the caller's callbacks)
    const Matrix3* pMatrices = nullptr; // the owner's bone matrices, world space
    const Bone* pBones = nullptr;       // the skeleton's bones (only their parents are read)
    AnimObject* pOwner = nullptr;       // the animated object showing the model
    MeshCollisionRequest* pECC = nullptr; // null when drawing; the collision request when testing
    u32 appearanceindex = 0;            // which appearance is drawn
    s32 boneindex = 0;                  // the matrix that places the model
    u32 clipflags = 0;                  // frustum planes the instance crosses; non-zero draws clipped
    f32 lodfactor = 1.0f;               // detail wanted, 0 (least) to 1 (full)

    // Filled by the model.
    s32 lodvertices = 0;                // vertices in use at this detail
    const Vector3* pVertices = nullptr; // the prepared positions
    u8 bModelVerts = 0;                 // pVertices is the model's own array, untouched
    u8 bWorldVerts = 0;                 // positions already in world space: no model matrix applies
    u8 bWorldLight = 0;                 // light in world space at the model's position
    u8 bSecondary = 0;                  // secondary physics moved the vertices
};

// The face-callback context of one instance: what the face callbacks, the collision callbacks and
// particle spawning read of the model being drawn or tested.
struct MeshGeometry
{
    const GeometryModel* pModel = nullptr;
    const GMRenderState* pRenderState = nullptr; // the state being drawn; the first one for collision
    GeometryModelContext* pContext = nullptr;
    const Vector3* pVerts = nullptr;             // the model's vertices, or the shared deformed buffer
    const Vector2* pTexCoords = nullptr;         // the model's texture coordinates, or kNoTexCoord
    const Vector4* pColour = nullptr;            // the only colour of the current state, when it has one
    s32 colourcursor = 0;                        // three times the face's index within its state

    // Test-side model form the entity code still reads; goes with it.
    const MeshRenderState* m_pStates = nullptr;
    int m_nStates = 0;
    const MeshTexCoord* m_pTexCoords = nullptr;

    // Stands in for the texture coordinates of a model that has none.
    static const Vector2 kNoTexCoord;
};
