#pragma once
// What an entity hands to a geometry model for one mesh descriptor, and what the model hands
// back: the per-instance drawing context (the entity fills the first ten fields, the model the
// vertex fields), and the vertices a model built for a collision request instead of drawing them.

#include "Common/base/Types.h"
#include "Common/math/Vector.h"

class Entity;
class GeometryModel;
class Matrix3;
struct Bone;
struct EntityCollisionContext;
struct MeshRenderState;
struct MeshTexCoord;

struct GeometryModelContext
{
    // Filled by the entity.
    u32 m_nIndex = 0;                        // position of the descriptor in the mesh set
    u32 m_nLOD = 0;                          // the entity's whole level of detail
    const Matrix3* m_pBoneMatrices = nullptr; // the entity's bone matrices
    const Bone* m_pBones = nullptr;          // the skeleton's bones
    Entity* m_pOwner = nullptr;              // the entity drawn or tested
    EntityCollisionContext* pECC = nullptr;  // null when drawing; the collision request when testing
    u32 m_nAppearance = 0;                   // the model's appearance for this level
    s32 m_nBone = 0;                         // the bone the model hangs on
    u32 m_dwClipFlags = 0;                   // frustum planes the world box crosses; non-zero draws clipped
    f32 m_fLODBlend = 1.0f;                  // place in a run of levels sharing one progressive model

    // Filled by the model.
    u32 m_nVertexCount = 0;                  // vertices in use at the blend
    const Vector3* m_pVertices = nullptr;
    u8 m_bOwnVertices = 0;                   // the vertices are the model's own array
    u8 m_bWorldSpace = 0;                    // the vertices are in world space (skinned or moved)
    u8 m_bSkinned = 0;
    u8 m_bPhysics = 0;                       // moved by secondary physics
};

// The vertices of one model instance, as the collision callbacks receive them.
struct MeshGeometry
{
    const GeometryModel* m_pModel = nullptr;
    const MeshRenderState* m_pStates = nullptr; // the render states of the context's appearance
    int m_nStates = 0;
    GeometryModelContext* m_pContext = nullptr;
    const Vector3* m_pPositions = nullptr;      // model space, or world space when the context says so
    const MeshTexCoord* m_pTexCoords = nullptr;
};
