#pragma once
// GeometryModel: a model resource (class 8005) shown by entities at one level of detail of one
// mesh descriptor: its vertices, texture coordinates, faces, appearances (runs of faces with
// their material states), bounds, and for a progressive model the collapse table and texture
// substitutions by which it thins out.
// This is the form entities draw and collide through; the model file reader, skinning, morphs,
// secondary physics, lighting and the drawing of its faces come with the geometry models. Until
// then a model is built in memory, Render hands its own vertices on, and Draw draws nothing
// unless a derived model draws its faces. Kept in the scene library: the context it is drawn
// with names the entity.

#include "Common/base/Array.h"
#include "Common/math/Bounds.h"
#include "Common/render/MaterialState.h"
#include "Common/resource/Resource.h"
#include "Common/scene/GeometryModelContext.h"

// One triangle: three vertex indices, three texture-coordinate indices and three normals packed
// as 10-bit table indices (lowest first).
struct MeshFace
{
    u16 m_anVertex[3];
    u16 m_anTexCoord[3];
    u32 m_dwNormals;
};

struct MeshTexCoord
{
    f32 u, v;
};

// A run of faces drawn with one material state.
struct MeshRenderState
{
    u16 m_nFirstFace = 0;
    u16 m_nFaceCount = 0;
    MaterialState m_MaterialState;
};

struct MeshAppearance
{
    OneAllocArray<MeshRenderState> m_aStates;
};

// A texture-coordinate substitution of a collapsed vertex: a face corner using texture index
// m_nOld takes m_nNew.
struct MeshTexSubstitution
{
    u16 m_nOld;
    u16 m_nNew;
};

class GeometryModel : public Resource
{
    VEK_DECLARE_ABSTRACT_CLASS(GeometryModel)

    // The model a handle names, locked (loaded at once when needed); null when there is none, it
    // cannot be loaded or it is not a model of this form.
    static const GeometryModel* Lock(const ResourceHandle& h);

    // The model file reader is not built yet: reading fails the archive; nothing is written.
    void Serialize(Archive& ar) override;

    // Grows box by the model's bounds placed by its bone's matrix (matrix 0 when the bone is not
    // below nMatrices).
    virtual void AddBounds(AxisAlignedBoundingBox& box, const Matrix3* pBoneMatrices, int nMatrices) const;
    // Builds the instance's vertices into the context; with a collision request hands them to the
    // request's callback, else places the model, gives it the shadows cast onto its owner and
    // draws it (Draw).
    virtual void Render(GeometryModelContext& ctx) const;

    // A progressive model: it has a collapse table.
    bool IsProgressive() const { return m_anCollapse.Count() > 0; }
    int FullVertexCount() const { return m_avPositions.Count(); }
    // The appearance's render states; null for an appearance the model does not have.
    const MeshAppearance* Appearance(u32 i) const;
    // The substitution run of a vertex (count in n); null when it has none.
    const MeshTexSubstitution* Substitutions(u16 vertex, int& n) const;

    OneAllocArray<Vector3> m_avPositions;        // model (bone) space
    OneAllocArray<MeshTexCoord> m_aTexCoords;
    OneAllocArray<MeshFace> m_aFaces;
    OneAllocArray<MeshAppearance> m_aAppearances;
    OneAllocArray<u16> m_anCollapse;             // per vertex: the vertex it collapses into
    OneAllocArray<u16> m_anSubstStart;           // per vertex and one more: start of its run
    OneAllocArray<MeshTexSubstitution> m_aSubst; // the runs, each sorted by old index
    OneAllocArray<u8> m_anVertexBone;            // one bone per vertex; empty for a single bone
    AxisAlignedBoundingBox m_Bounds{};           // in the space of m_nBone
    s16 m_nBone = 0;                             // the bone the bounds are placed by

protected:
    // Draws the instance whose vertices the context holds, already placed (its dynamic layers
    // must stay: no model position may be set again); nothing here.
    virtual void Draw(const MeshGeometry& mesh) const {}

private:
    // The model position of the drawing: the bone's matrix, or the identity for vertices already
    // in world space. Clears the dynamic layers.
    static void Place(const GeometryModelContext& ctx);
    // The projected-shadow layers of the owner's scene for the owner's world box, the owner's
    // own shadow excepted; only while objects receive shadows and the owner is in the scene graph.
    static void ReceiveShadows(const GeometryModelContext& ctx);
    // The vertices in use at the context's blend: all of them, or for a progressive model the
    // blend's share (rounded up) of the full count.
    void GetVertices(GeometryModelContext& ctx) const;
};
