#include "Common/geometry/GeometryModelFaceCB.h"

#include <utility>

#include "Common/geometry/GeometryModel.h"
#include "Common/math/CompressedNormal.h"

namespace
{
using namespace GeometryModelFaceMask;

MeshGeometry& Mesh(void* context)
{
    return *static_cast<MeshGeometry*>(context);
}

const MeshFace& FaceOf(const void* face)
{
    return *static_cast<const MeshFace*>(face);
}

// The normal index of corner k in a packed word.
u32 NormalIndex(u32 packed, int k)
{
    return (packed >> (10 * k)) & 0x3FF;
}

// s R n of a bone matrix: a stored normal turned into world space at unit length.
void Turn(const Matrix3& m, const Vector3& n, Vector3& out)
{
    out = m.TransformVector(n) * m.ooScale;
}

Vector3* const kCornerNormals[3] = {&MeshFace::N0, &MeshFace::N1, &MeshFace::N2};

template <int N>
class GeometryModelFaceCB
{
public:
    // Corner k's vertex: the resolved one with kVertexRemap, else the stored one.
    static u16 Vertex(const MeshFace& face, int k) { return (N & kVertexRemap) ? MeshFace::remap[k] : face.m_anVertex[k]; }
    static u16 TexIndex(const MeshFace& face, int k)
    {
        return (N & kTexRemap) ? MeshFace::remapTex[k] : face.m_anTexCoord[k];
    }
    static u32 Normals(const MeshFace& face) { return (N & kNormalRemap) ? MeshFace::remapNorm : face.m_dwNormals; }

    // Carries corner k down the collapse chain, with the change lists the mask asks for.
    static void ResolveCorner(const MeshGeometry& mesh, const MeshFace& face, int k)
    {
        u16 tex = face.m_anTexCoord[k];
        u32 normal = NormalIndex(face.m_dwNormals, k);
        MeshFace::remap[k] = mesh.pModel->ResolveCorner(face.m_anVertex[k], (N & kTexRemap) ? &tex : nullptr,
                                                        (N & kNormalRemap) ? &normal : nullptr,
                                                        mesh.pContext->lodvertices);
        if (N & kTexRemap)
            MeshFace::remapTex[k] = tex;
        if (N & kNormalRemap)
            MeshFace::remapNorm = (MeshFace::remapNorm & ~(0x3FFu << (10 * k))) | ((normal & 0x3FF) << (10 * k));
    }

    static int FacePtr(void* context, int first, int index, const void*& face)
    {
        MeshGeometry& mesh = Mesh(context);
        const MeshFace& f = mesh.pModel->MeshFaces[first + index];
        face = &f;
        if (N & kIndexedColours)
            mesh.colourcursor = 3 * index;
        if (!(N & kVertexRemap))
            return 0;
        ResolveCorner(mesh, f, 0);
        ResolveCorner(mesh, f, 1);
        // Faces are stored in the order they vanish: the first whose collapsing pair meets ends
        // the list.
        if (MeshFace::remap[0] == MeshFace::remap[1])
            return 2;
        ResolveCorner(mesh, f, 2);
        return 0;
    }

    static bool ProjVerts(void*, const void* face, const ProjectedVertex*& p0, const ProjectedVertex*& p1,
                          const ProjectedVertex*& p2)
    {
        const MeshFace& f = FaceOf(face);
        // A vertex past the projection buffer was never projected.
        for (int k = 0; k < 3; ++k)
            if (Vertex(f, k) >= Transformer::kProjBuffSize)
                return true;
        p0 = &Transformer::projBuff[Vertex(f, 0)];
        p1 = &Transformer::projBuff[Vertex(f, 1)];
        p2 = &Transformer::projBuff[Vertex(f, 2)];
        return false;
    }

    static void Verts(void* context, const void* face, const Vector3** positions)
    {
        const Vector3* pVerts = Mesh(context).pVerts;
        for (int k = 0; k < 3; ++k)
            positions[k] = &pVerts[Vertex(FaceOf(face), k)];
    }

    static void TexCoords(void* context, const void* face, const float** uv)
    {
        const MeshGeometry& mesh = Mesh(context);
        for (int k = 0; k < 3; ++k)
            uv[k] = &mesh.pTexCoords[TexIndex(FaceOf(face), k)].x;
    }

    static void Colors(void* context, const void*, const Vector4** colours)
    {
        const MeshGeometry& mesh = Mesh(context);
        for (int k = 0; k < 3; ++k)
            colours[k] = (N & kIndexedColours)
                             ? &mesh.pRenderState->m_aColours[mesh.pRenderState->m_anColourIndices[mesh.colourcursor + k]]
                             : mesh.pColour;
    }

    // The corner normals: stored, turned by the bone matrices of skinned vertices, or taken from
    // secondary physics where it made them.
    static void CornerNormals(const MeshGeometry& mesh, const MeshFace& face, const Vector3** normals)
    {
        CompressedNormal::GetNormalPtrs(Normals(face), normals[0], normals[1], normals[2]);
        if (!(N & (kSkinnedNormals | kNormalOverride)))
            return;
        for (int k = 0; k < 3; ++k)
        {
            const u16 v = Vertex(face, k);
            if ((N & kNormalOverride) && GeometryModel::NormalOverride[v] != 0xFF)
            {
                normals[k] = &GeometryModel::NormalBuffer[v];
                continue;
            }
            Turn(KeptNormalMatrix(mesh, v), *normals[k], *kCornerNormals[k]);
            normals[k] = kCornerNormals[k];
        }
    }

    // What turns a kept normal: the vertex's bone matrix for a skinned model, else (normals from
    // secondary physics on a rigid model, lit in world space) the instance's model matrix.
    static const Matrix3& KeptNormalMatrix(const MeshGeometry& mesh, u16 v)
    {
        if (N & kSkinnedNormals)
            return MeshFace::pMatrices[MeshFace::pVertexBones[v]];
        const GeometryModelContext& ctx = *mesh.pContext;
        return ctx.pMatrices ? ctx.pMatrices[ctx.boneindex] : Matrix3::I;
    }

    static void AutoTexCoords(void* context, const void* face, const Vector3** positions, const Vector3** normals)
    {
        Verts(context, face, positions);
        CornerNormals(Mesh(context), FaceOf(face), normals);
    }

    static void LightingData(void* context, const void* face, const Vector3** positions, const Vector3** normals,
                             const Vector4** colours)
    {
        AutoTexCoords(context, face, positions, normals);
        Colors(context, face, colours);
    }

    // Geometry models carry no light maps.
    static bool LightMap(void*, const void*, Vector2*) { return false; }
};

template <int N>
struct GeometryModelFaceCBSet
{
    using CB = GeometryModelFaceCB<N>;
    static constexpr Transformer::FaceCBSet sm_faceCBSet = {
        CB::FacePtr, CB::ProjVerts, CB::Colors, CB::LightingData, CB::TexCoords, CB::AutoTexCoords, CB::Verts, CB::LightMap,
    };
};

// The set of mask N; none for a remap bit without kVertexRemap.
template <int N>
constexpr const Transformer::FaceCBSet* SetOf()
{
    if constexpr ((N & (kNormalRemap | kTexRemap)) && !(N & kVertexRemap))
        return nullptr;
    else
        return &GeometryModelFaceCBSet<N>::sm_faceCBSet;
}

template <int... N>
constexpr auto MakeTable(std::integer_sequence<int, N...>)
{
    return std::array<const Transformer::FaceCBSet*, kEntries>{SetOf<N>()..., nullptr};
}
} // namespace

const std::array<const Transformer::FaceCBSet*, GeometryModelFaceMask::kEntries> GeometryModelFaceCBSetArray =
    MakeTable(std::make_integer_sequence<int, GeometryModelFaceMask::kEntries - 1>());
