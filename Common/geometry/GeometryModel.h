#pragma once
// GeometryModel: the mesh resource of characters and objects (class 8005): triangles over one
// vertex array, texture coordinates, packed normals, morph targets, per-bone boxes, a skin stream,
// appearances with their render states and colours, progressive level-of-detail tables and
// optional secondary-physics data. Shared by every instance; what varies per instance comes in a
// GeometryModelContext. Below the scene: what a draw needs of the owner's world (shadows cast on
// it) reaches the scene through GeometryModelWorld, which the scene installs.

#include "Common/base/Array.h"
#include "Common/geometry/GeometryModelContext.h"
#include "Common/math/Bounds.h"
#include "Common/object/Handle.h"
#include "Common/render/MaterialState.h"
#include "Common/resource/Resource.h"

class SecondaryData;
class SecondaryController;

// One triangle: three vertex indices, three texture-coordinate indices and three normals packed
// as 10-bit table indices (corner k in bits 10k to 10k+9). The statics are the face callbacks'
// scratch for the face last resolved (entity collision resolves faces into them too).
struct MeshFace
{
    u16 m_anVertex[3];
    u16 m_anTexCoord[3];
    u32 m_dwNormals;

    static u16 remap[3];     // corner vertices after collapse
    static u16 remapTex[3];  // corner texture-coordinate indices after collapse
    static u32 remapNorm;    // corner normal indices after collapse, packed as m_dwNormals
    static const u8* pVertexBones;  // the skinned model drawn: its per-vertex bones
    static const Matrix3* pMatrices; // the skinned model drawn: the instance's bone matrices
    static Vector3 N0, N1, N2;       // the corner normals worked out for the current face
};

// One drawn part of an appearance: a run of faces with its material state and vertex colours
// (one colour for every corner, or three colour indices per face counted from the first face).
struct GMRenderState
{
    u16 m_nFirstFace = 0;
    u16 m_nFaceCount = 0;
    OneAllocArray<u16> m_anColourIndices;
    OneAllocArray<Vector4> m_aColours;
    MaterialState m_MaterialState;

    // One render-state record (versions 3 and 4); the model is not used.
    void Serialize(Archive& ar, GeometryModel* pModel);
};

// A named part set of the model; an instance draws exactly one (the name is not kept).
struct GMAppearance
{
    OneAllocArray<GMRenderState> GMRenderStates;
};

struct MorphDelta
{
    u32 m_dwVertex;
    Vector3 m_vOffset;
};

// A morph target: offsets weighted by the float channel whose DOF id has m_nChannel in its upper half.
struct MorphTarget
{
    OneAllocArray<MorphDelta> m_aDeltas;
    u16 m_nChannel = 0;
};

// A box in the space of one bone of the instance.
struct GeometryBound
{
    AxisAlignedBoundingBox m_Box{};
    u32 m_dwBone = 0;
};

class GeometryModel : public Resource
{
    VEK_DECLARE_CLASS(GeometryModel)

    GeometryModel() = default;
    ~GeometryModel() override;

    // The model a handle names, locked (loaded at once when needed); null when there is none, it
    // cannot be loaded or it is not a model.
    static const GeometryModel* Lock(const ResourceHandle& h);

    // The "gm_g"/"gm_e" chunk, both ways; reading starts from an empty model.
    void Serialize(Archive& ar) override;
    // The level-of-detail section at the end of the chunk.
    void SerializeLod(Archive& ar);
    // Frees the model's data and gives its size back to the class budget; bKeepSkin keeps the
    // vertex bones and skin stream.
    void Destroy(bool bKeepSkin);
    // Unloads the model when the resource system evicts it.
    void Discard() override;
    // The object's own size, or with bDeep its heap data too (what the class budget counts).
    u32 GetSizeof(bool bDeep) const;

    // Prepares the instance's vertices into the context (level of detail, morphs, skinning,
    // secondary physics).
    void GetVertices(GeometryModelContext& ctx) const;
    // Adds the weighted morph deltas into VertexBuffer; true when any weight was not 0.
    bool Morph(const f32* pWeights) const;
    // Writes the skinned positions into VertexBuffer.
    void Skin(const GeometryModelContext& ctx) const;
    // Lets the owner's secondary-physics controller move the vertices; true when it did.
    bool Physics(GeometryModelContext& ctx) const;
    // Grows box by each bound moved by its bone's matrix.
    void AddBounds(AxisAlignedBoundingBox& box, const Matrix3* pBoneMatrices) const;
    // Draws the instance, or hands it to the context's collision request.
    virtual void Render(GeometryModelContext& ctx) const;

    // The model has progressive level-of-detail tables.
    bool HasLod() const { return m_pLodVertexRemap != nullptr; }
    // Carries face corner v down its collapse chain until it is below lodvertices, applying the
    // texture change list of every vertex it passes to *pTex and the normal change list to *pNorm
    // (a 10-bit normal index) when they are given and the model has those tables. lodvertices 0
    // gives vertex 0 and leaves the indices as they are. The tables were checked at load: every
    // step goes lower, so the chain ends.
    u16 ResolveCorner(u16 v, u16* pTex, u32* pNorm, int lodvertices) const;
    int VertexCount() const { return Vertices.Count(); }
    // How many bone matrices an instance needs: past the skin stream's last bone and every bound's.
    int BonesNeeded() const;

    // Level-of-detail tables (stored element i describes vertex m_nLodBase + i).
    u16 m_nLodBase = 0;
    u16 m_nLodLevels = 0;
    u16* m_pLodVertexCounts = nullptr;   // m_nLodLevels + 1 counts, lowest detail first
    u16* m_pLodVertexRemap = nullptr;    // per collapsing vertex: the vertex it collapses into
    u16* m_pLodTexRemap = nullptr;       // per collapsing vertex: its texture change list; may be null
    u16* m_pLodNormalRemap = nullptr;    // per collapsing vertex: its normal change list; may be null
    OneAllocArray<MeshFace> MeshFaces;
    OneAllocArray<Vector3> Vertices;     // in the space of the model's bone
    OneAllocArray<Vector2> TexCoords;
    OneAllocArray<MorphTarget> MorphTargets;
    OneAllocArray<GMAppearance> GMAppearances;
    OneAllocArray<GeometryBound> GeometryBounds;
    OneAllocArray<u8> VertexBones;       // per vertex its matrix; only with a skin stream
    OneAllocArray<u16> SkinStream;       // empty for a rigid model
    SecondaryData* m_pSecondary = nullptr;
    u16 m_nReserved = 0xFFFF;            // stored with the model, read by nothing
    u8 m_nReserved1 = 0;
    u8 m_nReserved2 = 0;
    u8 m_bHasSecondary = 0;
    u32 m_dwAccounted = 0;               // what the last read added to the class budget

    // Shared by all models: the last prepared instance's deformed positions, the normals secondary
    // physics made for it, and its per-vertex normal map (255 keeps the model's normal), or null.
    static constexpr int kMaxDeformedVertices = 4096;
    static constexpr int kMaxMorphTargets = 32;
    static Vector3 VertexBuffer[kMaxDeformedVertices];
    static Vector3 NormalBuffer[kMaxDeformedVertices];
    static const u8* NormalOverride;

private:
    void SerializeBody(Archive& ar, u16 wVersion);
    void SerializeAppearances(Archive& ar);
    void SerializeSkin(Archive& ar);
    void SerializeSecondary(Archive& ar);
    void DeleteSecondary();
    u32 SecondarySize() const;
    // Checks every count, index and coordinate read from the file: null when the model can be used,
    // else why it cannot (the first fault found), which refuses it.
    const char* Fault() const;
    // Every position, offset, bound and texture coordinate is finite and within reach.
    const char* CoordinateFault() const;
    const char* FaceFault() const;
    const char* AppearanceFault() const;
    const char* SkinStreamFault() const;
    // Texture-coordinate indices go below this (a model without coordinates uses index 0 only).
    int TexCoordLimit() const { return TexCoords.Count() > 0 ? TexCoords.Count() : 1; }
    // The stored lengths of the level-of-detail tables.
    struct LodTableCounts
    {
        u16 m_wVertexCounts, m_wVertexRemap, m_wTexRemap, m_wNormalRemap;
    };
    LodTableCounts LodCounts() const;
    u16 ChangeTableLength(const u16* pTable) const;
    // Said of level-of-detail tables that do not fit the mesh, which refuse the model.
    static constexpr const char* kBadLodTables = "Bad level-of-detail tables in GeometryModel::Serialize()";
    bool ValidateLod(const LodTableCounts& counts) const;
    bool ValidateChanges(const u16* pTable, u16 wLength, int nIndexLimit) const;
    // The heap data the class budget counts.
    u32 HeapSize() const;
};

// The secondary-physics controller that produced the current deformed vertices; null between draws.
extern Handle<SecondaryController> hCurSC;
