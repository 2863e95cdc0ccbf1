#include <gtest/gtest.h>

#include "Common/geometry/GeometryModelFaceCB.h"
#include "Common/math/CompressedNormal.h"
#include "tests/Common/geometry/GeometryModelTestSupport.h"

using namespace geomtest;
namespace Mask = GeometryModelFaceMask;

namespace
{
u32 Packed(u32 a, u32 b, u32 c)
{
    return a | (b << 10) | (c << 20);
}

// Five vertices on a line, texture coordinates 0..7, faces whose corners collapse in turn:
// vertex 4 into 3, 3 into 1; a context and mesh for drawing them.
class FaceCallbacks : public testing::Test
{
protected:
    void SetUp() override
    {
        CompressedNormal::Initialise();
        Fill(m_Model.Vertices, {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(3, 0, 0), Vector3(4, 0, 0)});
        Fill(m_Model.TexCoords, {Vector2(0, 0), Vector2(1, 0), Vector2(2, 0), Vector2(3, 0), Vector2(4, 0),
                                 Vector2(5, 0), Vector2(6, 0), Vector2(7, 0), Vector2(8, 0), Vector2(9, 0)});
        Fill(m_Model.MeshFaces, {Face(0, 1, 2, Packed(10, 11, 12), 0, 1, 2), Face(4, 3, 0, Packed(20, 21, 22), 5, 4, 0),
                                 Face(4, 2, 3, Packed(30, 31, 32), 6, 2, 3)});
        m_Model.Lod(3, {2, 5}, {1, 3});
        m_Model.Appearance({{0, 3, {Vector4(0.5f, 0.25f, 0.125f, 1.0f)}, {}}});
        m_Matrices[0] = Matrix3::I;
        m_Ctx.pMatrices = m_Matrices;
        m_Ctx.lodvertices = 5;
        m_Mesh.pModel = &m_Model;
        m_Mesh.pContext = &m_Ctx;
        m_Mesh.pVerts = &m_Model.Vertices[0];
        m_Mesh.pTexCoords = &m_Model.TexCoords[0];
        m_Mesh.pRenderState = &m_Model.GMAppearances[0].GMRenderStates[0];
        m_Mesh.pColour = &m_Mesh.pRenderState->m_aColours[0];
    }
    void TearDown() override { GeometryModel::NormalOverride = nullptr; }

    const Transformer::FaceCBSet& Set(u32 mask) { return *GeometryModelFaceCBSetArray[mask]; }
    // Face i through the set: FacePtr's answer, and the face.
    int Resolve(u32 mask, int i, const void*& face) { return Set(mask).FacePtr(&m_Mesh, 0, i, face); }

    TestModel m_Model;
    Matrix3 m_Matrices[2];
    GeometryModelContext m_Ctx;
    MeshGeometry m_Mesh;
};
}

TEST_F(FaceCallbacks, TheTableHoldsASetForEveryMaskThatCanOccur)
{
    for (int n = 0; n < Mask::kEntries; ++n)
    {
        const bool bRemapAlone = (n & (Mask::kNormalRemap | Mask::kTexRemap)) && !(n & Mask::kVertexRemap);
        EXPECT_EQ(GeometryModelFaceCBSetArray[size_t(n)] == nullptr, bRemapAlone || n == 64) << n;
    }
}

// Without features a face hands out its stored vertices, normals, texture coordinates and the
// state's one colour; it has no light map.
TEST_F(FaceCallbacks, MaskZeroReadsTheFaceAsStored)
{
    const void* face = nullptr;
    ASSERT_EQ(Resolve(0, 1, face), 0);
    EXPECT_EQ(face, &m_Model.MeshFaces[1]);
    const Vector3* p[3];
    const Vector3* n[3];
    const Vector4* c[3];
    Set(0).LightingData(&m_Mesh, face, p, n, c);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(p[k], &m_Model.Vertices[m_Model.MeshFaces[1].m_anVertex[k]]);
        EXPECT_EQ(n[k], &CompressedNormal::SimpleCubeTable[20 + k]);
        EXPECT_EQ(c[k], m_Mesh.pColour);
    }
    const float* uv[3];
    Set(0).TexCoords(&m_Mesh, face, uv);
    EXPECT_EQ(uv[0][0], 5.0f);
    EXPECT_EQ(uv[1][0], 4.0f);
    const ProjectedVertex* q[3];
    EXPECT_FALSE(Set(0).ProjVerts(&m_Mesh, face, q[0], q[1], q[2]));
    EXPECT_EQ(q[0], &Transformer::projBuff[4]);
    Vector2 lm[3];
    EXPECT_FALSE(Set(0).LightMap(&m_Mesh, face, lm));
}

// Corners follow the collapse chain below the instance's vertex count; the first face whose
// first two corners meet ends the list, a face whose corners 0 and 2 meet is still drawn.
TEST_F(FaceCallbacks, CollapsedCornersFollowTheChainAndTheFirstVanishedFaceEndsTheList)
{
    const void* face = nullptr;
    struct Row
    {
        int lodvertices;
        int face;
        int result;
        u16 corners[3];
    };
    const Row rows[] = {
        {4, 1, 2, {3, 3, 0}}, // 4 -> 3 meets corner 1: the list ends
        {4, 2, 0, {3, 2, 3}}, // corners 0 and 2 meet: a degenerate face, drawn
        {3, 1, 2, {1, 1, 0}}, // 4 -> 3 -> 1 and 3 -> 1: the pair meets, the list ends
        {0, 0, 2, {0, 0, 0}}, // nothing kept: the first face ends the list
        {5, 1, 0, {4, 3, 0}}, // full detail: as stored
    };
    for (const Row& row : rows)
    {
        m_Ctx.lodvertices = row.lodvertices;
        const int result = Resolve(Mask::kVertexRemap, row.face, face);
        EXPECT_EQ(result, row.result) << row.lodvertices << " face " << row.face;
        for (int k = 0; k < (row.result == 2 ? 2 : 3); ++k)
            EXPECT_EQ(MeshFace::remap[k], row.corners[k]) << row.lodvertices << " face " << row.face << " corner " << k;
    }
    m_Ctx.lodvertices = 4;
    ASSERT_EQ(Resolve(Mask::kVertexRemap, 2, face), 0);
    const Vector3* p[3];
    Set(Mask::kVertexRemap).Verts(&m_Mesh, face, p);
    EXPECT_EQ(p[0], &m_Model.Vertices[3]);
    EXPECT_EQ(p[2], &m_Model.Vertices[3]);
}

// A collapsing vertex's change list (3, 7), (5, 9) turns texture index 5 into 9 and leaves 4
// and 6; normal indices follow their own lists and are packed like the stored ones.
TEST_F(FaceCallbacks, ChangeListsOfPassedVerticesApplyToTextureAndNormalIndices)
{
    Fill(m_Model.MeshFaces, {Face(4, 0, 1, Packed(5, 4, 6), 5, 4, 6), Face(0, 4, 1, Packed(6, 5, 4), 6, 5, 4)});
    m_Model.TexChanges({{}, {3, 7, 5, 9}});
    m_Model.NormalChanges({{}, {4, 40, 6, 60}});
    m_Ctx.lodvertices = 4;
    const u32 mask = Mask::kVertexRemap | Mask::kTexRemap | Mask::kNormalRemap;
    const void* face = nullptr;
    ASSERT_EQ(Resolve(mask, 0, face), 0);
    EXPECT_EQ(MeshFace::remap[0], 3);
    EXPECT_EQ(MeshFace::remapTex[0], 9);
    EXPECT_EQ(MeshFace::remapTex[1], 4) << "only collapsing corners change";
    EXPECT_EQ(MeshFace::remapNorm, Packed(5, 4, 6)) << "5 is not in vertex 4's normal list";
    ASSERT_EQ(Resolve(mask, 1, face), 0);
    EXPECT_EQ(MeshFace::remapTex[1], 9);
    EXPECT_EQ(MeshFace::remapNorm, Packed(6, 5, 4));
    const float* uv[3];
    Set(mask).TexCoords(&m_Mesh, face, uv);
    EXPECT_EQ(uv[1][0], 9.0f);
    Fill(m_Model.MeshFaces, {Face(0, 4, 1, 0, 0, 6, 0), Face(0, 4, 1, Packed(0, 4, 0), 0, 4, 0)});
    ASSERT_EQ(Resolve(mask, 0, face), 0);
    EXPECT_EQ(MeshFace::remapTex[1], 6);
    ASSERT_EQ(Resolve(mask, 1, face), 0);
    EXPECT_EQ(MeshFace::remapTex[1], 4);
    EXPECT_EQ(MeshFace::remapNorm, Packed(0, 40, 0));
    const Vector3* p[3];
    const Vector3* n[3];
    Set(mask).AutoTexCoords(&m_Mesh, face, p, n);
    EXPECT_EQ(n[1], &CompressedNormal::SimpleCubeTable[40]);
}

// Indexed colours: each face's three indices from three times its place in its render state.
TEST_F(FaceCallbacks, IndexedColoursFollowTheColourCursor)
{
    m_Model.Appearance({{1, 2, {Vector4(1, 0, 0, 1), Vector4(0, 1, 0, 1), Vector4(0, 0, 1, 1)}, {0, 1, 2, 2, 2, 1}}});
    m_Mesh.pRenderState = &m_Model.GMAppearances[0].GMRenderStates[0];
    const void* face = nullptr;
    ASSERT_EQ(Set(Mask::kIndexedColours).FacePtr(&m_Mesh, 1, 1, face), 0);
    EXPECT_EQ(face, &m_Model.MeshFaces[2]);
    EXPECT_EQ(m_Mesh.colourcursor, 3);
    const Vector4* c[3];
    Set(Mask::kIndexedColours).Colors(&m_Mesh, face, c);
    EXPECT_EQ(c[0], &m_Mesh.pRenderState->m_aColours[2]);
    EXPECT_EQ(c[2], &m_Mesh.pRenderState->m_aColours[1]);
}

// Skinned normals turn by each vertex's bone matrix at unit length; with secondary normals a
// marked corner takes the made normal and the others turn as before. On a model without a skin
// the kept normals turn by the instance's model matrix, never by matrices another draw left.
TEST_F(FaceCallbacks, CornerNormalsTurnByTheirBoneOrTakeSecondaryNormals)
{
    const u32 up = CompressedNormal::GetIndex(Vector3(0, 0, 1));
    Fill(m_Model.MeshFaces, {Face(0, 1, 2, Packed(up, up, up))});
    // Bone 1: a quarter turn about X, scaled by 2.
    Matrix3 turn = Matrix3::I;
    turn.Rotate(X_AXIS, 1.5707964f);
    turn.Scale(2.0f);
    m_Matrices[1] = turn;
    const u8 bones[5] = {0, 1, 1, 0, 0};
    const Vector3 expected = turn.TransformVector(Vector3(0, 0, 1)) * 0.5f;
    u8 marks[5] = {255, 0, 255, 255, 255};
    GeometryModel::NormalBuffer[1] = Vector3(1, 0, 0);

    struct Row
    {
        u32 mask;
        const Matrix3* pLeftOver; // what the statics hold from another draw
        Vector3 n0, n1, n2;
    };
    Matrix3 stray = Matrix3::I;
    stray.Rotate(Y_AXIS, 1.0f);
    const Vector3 stored = CompressedNormal::GetNormal(up);
    const Vector3 byModel = turn.TransformVector(stored) * 0.5f;
    const Row rows[] = {
        {Mask::kSkinnedNormals, m_Matrices, stored, expected, expected},
        {Mask::kSkinnedNormals | Mask::kNormalOverride, m_Matrices, stored, Vector3(1, 0, 0), expected},
        {Mask::kNormalOverride, &stray, byModel, Vector3(1, 0, 0), byModel},
    };
    for (const Row& row : rows)
    {
        MeshFace::pVertexBones = (row.mask & Mask::kSkinnedNormals) ? bones : nullptr;
        MeshFace::pMatrices = row.pLeftOver;
        GeometryModel::NormalOverride = (row.mask & Mask::kNormalOverride) ? marks : nullptr;
        m_Ctx.boneindex = 1;
        const void* face = nullptr;
        ASSERT_EQ(Resolve(row.mask, 0, face), 0);
        const Vector3* p[3];
        const Vector3* n[3];
        const Vector4* c[3];
        Set(row.mask).LightingData(&m_Mesh, face, p, n, c);
        const Vector3 want[3] = {row.n0, row.n1, row.n2};
        for (int k = 0; k < 3; ++k)
            for (int e = 0; e < 3; ++e)
                EXPECT_NEAR((&n[k]->x)[e], (&want[k].x)[e], 1e-5f) << "mask " << row.mask << " corner " << k;
    }
}
