// What SecondaryController gives the drawing of its model: the simulated vertices rebuilt from
// the particles through the data's generation stream, the normals of particle grids, the line
// meshes as camera-facing strips, and the debug view.
//
// The generation stream holds, in vertex order, one entry per vertex of an interpolated or direct
// mesh: dimension + 2 little-endian floats for an interpolated mesh of dimension 0 to 2 (the first
// names the base particle, each further one a particle in its integer part and its weight in its
// fraction), nothing for dimension 3 (which repeats the last interpolated position), and one u16
// particle index for a direct mesh. Line meshes, MESH_NONE meshes and vertices of no mesh have no
// entry.

#include <cmath>
#include <cstring>

#include "Common/anim/AnimObject.h"
#include "Common/base/Diagnostics.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/geometry/SecondaryCollision.h"
#include "Common/geometry/SecondaryController.h"
#include "Common/geometry/SecondaryData.h"
#include "Common/geometry/SecondaryElements.h"
#include "Common/geometry/SecondarySprings.h"
#include "Common/geometry/SecondaryState.h"
#include "Common/math/Color.h"
#include "Common/render/FacingLineContext.h"
#include "Common/render/MaterialState.h"
#include "Common/render/Primitives.h"
#include "Common/render/Transformer.h"

// A read position in the generation stream. Reads past its end give 0 and leave it at the end;
// particle positions outside the state give the origin: the stream is data from a file.
class SecondaryStreamCursor
{
public:
    SecondaryStreamCursor(const SecondaryData& data, const SecondaryState& state)
        : m_pByte(data.m_pGenerate), m_pEnd(data.m_pGenerate + data.m_nGenerateSize), m_rState(state)
    {
    }

    f32 ReadFloat()
    {
        f32 f = 0.0f;
        if (Take(sizeof(f)))
            std::memcpy(&f, m_pByte - sizeof(f), sizeof(f));
        return f;
    }
    u16 ReadU16()
    {
        if (!Take(2))
            return 0;
        return u16(m_pByte[-2] | (m_pByte[-1] << 8));
    }
    void Skip(u32 nBytes) { Take(nBytes); }

    const Vector3& Position(u32 particle) const
    {
        return particle < m_rState.m_nSize ? m_rState.m_pPosition[particle] : Vector3::Zero;
    }
    // The particle a stream float names: its integer part, kept to 16 bits.
    static u16 Particle(f32 f) { return u16(s32(f)); }
    static f32 Weight(f32 f) { return f - std::trunc(f); }

private:
    bool Take(u32 nBytes)
    {
        if (u32(m_pEnd - m_pByte) < nBytes)
        {
            m_pByte = m_pEnd;
            return false;
        }
        m_pByte += nBytes;
        return true;
    }

    const u8* m_pByte;
    const u8* m_pEnd;
    const SecondaryState& m_rState;
};

namespace
{
// The most model vertices: the size of the model's vertex buffers and of the normal flags.
constexpr u16 kMaxVertices = GeometryModel::kMaxDeformedVertices;
constexpr u8 kKeepNormal = 0xFF;

u8 sNormalFlags[kMaxVertices];
// The last interpolated position: what a vertex of a dimension-3 mesh repeats.
Vector3 sLastInterpolated = Vector3::Zero;

// The stream bytes of one vertex of the mesh, as the vertex pass reads them.
u32 EntrySize(const SecondaryMesh& mesh)
{
    const int dimension = mesh.GetDimension();
    switch (mesh.GetMode())
    {
    case SecondaryMesh::MESH_INTERPOLATED:
        return dimension < 3 ? u32(dimension + 2) * 4u : 0u;
    case SecondaryMesh::MESH_DIRECT:
        return 2;
    default:
        return 0;
    }
}
} // namespace

const SecondaryMesh* SecondaryController::VertexMesh(u16 i) const
{
    const u8 m = i < m_pData->m_nVertCount ? m_pData->m_pVertMesh[i] : SecondaryData::VERT_NO_MESH;
    return m < m_pData->m_nMeshCount ? m_pData->m_pMesh[m] : nullptr;
}

Vector3 SecondaryController::GenerateLinear(int dimension, SecondaryStreamCursor& cursor) const
{
    if (dimension >= 3)
        return sLastInterpolated;
    const Vector3 base = cursor.Position(SecondaryStreamCursor::Particle(cursor.ReadFloat()));
    Vector3 p = base;
    for (int k = 0; k <= dimension; ++k)
    {
        const f32 f = cursor.ReadFloat();
        p += (cursor.Position(SecondaryStreamCursor::Particle(f)) - base) * SecondaryStreamCursor::Weight(f);
    }
    sLastInterpolated = p;
    return p;
}

void SecondaryController::GenerateVerts(const Vector3* pSrc, Vector3* pDst, const Matrix3* pMat, u16 count)
{
    AnimObject* pOwner = GetEntity();
    if (IsDisabled() || !pOwner || !m_pData)
        return;
    const u32 frame = SceneFrame();
    const Vector3 centre = OwnerCentre();
    if (frame - m_nLastFrame > kMaxDrawGap &&
        (centre.x != m_vPrevCenter.x || centre.y != m_vPrevCenter.y || centre.z != m_vPrevCenter.z))
        m_flags.SetFlags(CONTROLLER_RESET);
    if (m_flags.TestFlags(CONTROLLER_RESET) && pOwner->Matrices())
    {
        SetMatStack(pOwner->Matrices(), pOwner->MatrixCount());
        RealReset();
    }
    const SecondaryState* pState = GetState();
    if (!pState)
        return;
    SecondaryStreamCursor cursor(*m_pData, *pState);
    for (u16 i = 0; i < count; ++i)
    {
        const SecondaryMesh* pMesh = VertexMesh(i);
        const u16 mode = pMesh ? pMesh->GetMode() : u16(SecondaryMesh::MESH_LINE);
        if (mode == SecondaryMesh::MESH_LINE)
            pDst[i] = pMat ? pMat->TransformPoint(pSrc[i]) : pSrc[i];
        else if (mode == SecondaryMesh::MESH_INTERPOLATED)
            pDst[i] = GenerateLinear(pMesh->GetDimension(), cursor);
        else if (mode == SecondaryMesh::MESH_DIRECT)
            pDst[i] = cursor.Position(cursor.ReadU16());
        // MESH_NONE: the destination keeps what it holds.
    }
    m_nLastFrame = frame;
}

void SecondaryController::CalcGridNormals(const SecondaryMesh& mesh, SecondaryState& state) const
{
    const u32 columns = mesh.m_nExtent[0];
    const u32 rows = mesh.m_nExtent[1];
    // Every cell needs a neighbour on each axis, inside the state.
    if (columns < 2 || rows < 2 || mesh.m_iFirstParticle + columns * rows > state.m_nSize)
        return;
    const Vector3* P = state.m_pPosition;
    for (u32 r = 0; r < rows; ++r)
        for (u32 c = 0; c < columns; ++c)
        {
            const u32 p = mesh.m_iFirstParticle + r * columns + c;
            const u32 a = mesh.m_iFirstParticle + r * columns + (c ? c - 1 : 1);
            const u32 b = mesh.m_iFirstParticle + (r ? r - 1 : 1) * columns + c;
            Vector3 n = (P[p] - P[a]).CrossProduct(P[p] - P[b]);
            n.Normalise();
            // On the first row or column exactly one neighbour lies on the other side.
            if ((c == 0) != (r == 0))
                n = -n;
            state.m_pAccum[p] = n;
        }
}

const u8* SecondaryController::GenerateNormals(Vector3* pNormals, u16 count)
{
    SecondaryState* pState = GetState();
    if (!m_pData || !pState)
        return nullptr;
    bool bAny = false;
    for (u8 m = 0; m < m_pData->m_nMeshCount; ++m)
        if (m_pData->m_pMesh[m]->TestFlags(SecondaryMesh::MESH_NORMALS))
        {
            bAny = true;
            CalcGridNormals(*m_pData->m_pMesh[m], *pState);
        }
    if (!bAny)
        return nullptr;
    SecondaryStreamCursor cursor(*m_pData, *pState);
    const u16 n = count < kMaxVertices ? count : kMaxVertices;
    for (u16 i = 0; i < n; ++i)
    {
        sNormalFlags[i] = kKeepNormal;
        const SecondaryMesh* pMesh = VertexMesh(i);
        if (pMesh && pMesh->TestFlags(SecondaryMesh::MESH_NORMALS) && VEK_ASSERT(pMesh->GetDimension() == 1) &&
            pMesh->GetMode() != SecondaryMesh::MESH_LINE && pMesh->GetMode() != SecondaryMesh::MESH_NONE)
        {
            sNormalFlags[i] = 0;
            pNormals[i] = GridNormal(*pMesh, cursor, *pState);
        }
        else if (pMesh)
            cursor.Skip(EntrySize(*pMesh)); // as the vertex pass reads it, whatever the dimension
    }
    return sNormalFlags;
}

Vector3 SecondaryController::GridNormal(const SecondaryMesh& mesh, SecondaryStreamCursor& cursor,
                                        const SecondaryState& state) const
{
    auto normal = [&](u32 particle) { return particle < state.m_nSize ? state.m_pAccum[particle] : Vector3::Zero; };
    Vector3 n = Vector3::Zero;
    if (mesh.GetMode() == SecondaryMesh::MESH_DIRECT)
        n = normal(cursor.ReadU16());
    else
        for (int k = 0; k < 3; ++k)
        {
            const f32 f = cursor.ReadFloat();
            n += normal(SecondaryStreamCursor::Particle(f)) * SecondaryStreamCursor::Weight(f);
        }
    return n.Normalise();
}

void SecondaryController::RenderDirect()
{
    if (!m_pData || !GetState())
        return;
    for (u8 m = 0; m < m_pData->m_nMeshCount; ++m)
        if (m_pData->m_pMesh[m]->GetMode() == SecondaryMesh::MESH_LINE)
            RenderFacingLine(m_pData->m_pMesh[m]);
}

void SecondaryController::RenderFacingLine(SecondaryMesh* pMesh)
{
    const SecondaryState& state = *GetState();
    const u32 first = pMesh->m_iFirstParticle;
    const u32 n = pMesh->ParticleCount();
    if (n < 2 || first + n > state.m_nSize)
        return;
    MaterialState material;
    material.SetMaterial(0, pMesh->GetMat());
    material.m_nMatCount = 1;
    Transformer::SetModelPos(nullptr, false, false, false);
    Transformer::EnableMaterialState(material, true);

    // Set up once; every strip changes only what is its own.
    static FacingLineContext sContext = [] {
        FacingLineContext c;
        c.m_fStartWidth = c.m_fEndWidth = 1.0f;
        c.m_vStartColour = c.m_vEndColour = StdColor::WhiteAlpha;
        c.m_fFrameSize = 1.0f;
        c.m_fDepth = -1.0f;
        return c;
    }();
    const f32 s = GetScale();
    Vector2 joint(0.0f, 0.0f);
    f32 u = 0.0f;
    sContext.m_fRepeatLength = pMesh->m_fTextureLength * s;
    sContext.m_bLit = true;
    sContext.m_bNewEndOffset = true;
    sContext.m_pStartOffset = nullptr;
    sContext.m_bContinueColour = false;
    sContext.m_pEndOffset = &joint;
    sContext.m_pRunningU = &u;
    sContext.m_fStartWidth = m_pData->m_pParticle[first]->m_fWidth * s;
    for (u32 i = first + 1; i < first + n; ++i)
    {
        sContext.m_fEndWidth = m_pData->m_pParticle[i]->m_fWidth * s;
        Transformer::RenderFacingLineClippedEx(state.m_pPosition[i - 1], state.m_pPosition[i], sContext);
        // The next segment starts at this one's end joint, with its lit colour and width.
        sContext.m_pStartOffset = &joint;
        sContext.m_bContinueColour = true;
        sContext.m_fStartWidth = sContext.m_fEndWidth;
    }
    // The joint and running texture coordinate live on this stack only.
    sContext.m_pStartOffset = sContext.m_pEndOffset = nullptr;
    sContext.m_pRunningU = nullptr;
}

void SecondaryController::DebugRender()
{
    const SecondaryState* pState = GetState();
    if (!sm_bDebugRender || !pState || !m_pData)
        return;
    Primitives::IdentityModelPos();
    for (u16 i = 0; i < pState->m_nSize; ++i)
        Primitives::RenderPoint(pState->m_pPosition[i], 3.0f, StdColor::White, 0.0f);
    for (u16 s = 0; s < m_pData->m_nSpringCount; ++s)
    {
        const SecondarySpring& spring = *m_pData->m_pSpring[s];
        if (SecondarySpringType::GetNumParticle(m_pData->m_pSpringType[spring.GetTypeIndex()]->GetKind()) != 2)
            continue;
        const u16 a = spring.GetIndex(0), b = spring.GetIndex(1);
        if (a < pState->m_nSize && b < pState->m_nSize)
            Primitives::RenderModelLine(pState->m_pPosition[a], pState->m_pPosition[b], StdColor::WhiteAlpha,
                                        StdColor::WhiteAlpha, 0.0f, false);
    }
    for (u8 k = 0; k < m_pData->m_nCollisionCount; ++k)
        DebugRenderShape(*m_pData->m_pCollision[k], StdColor::CyanAlpha);
    Primitives::RenderAABB(m_Bounds, StdColor::Red, Primitives::BoxWire);
}

void SecondaryController::DebugRenderShape(const SecondaryCollision& shape, const Vector4& colour) const
{
    for (u8 i = 0; i < shape.GetNumFooting(); ++i)
        if (!shape.GetFooting(i))
            return;
    const Vector3& p0 = shape.GetFooting(0)->GetPosition();
    switch (shape.GetKind())
    {
    case SecondaryCollision::SPHERE:
        Primitives::RenderSphere(p0, shape.m_fRadius, 4, colour, true, false);
        break;
    case SecondaryCollision::CYLINDER:
        Primitives::RenderCylinder(p0, shape.GetFooting(1)->GetPosition(), shape.m_fRadius, shape.m_fRadius, colour,
                                   false, true, 8, 1, 4);
        break;
    default:
        Primitives::RenderCircle(p0, shape.GetFooting(1)->GetPosition() - p0, shape.m_fRadius, colour, true, 16);
        break;
    }
}
