#include "tests/Common/geometry/SecondaryControllerTestSupport.h"
#include "tests/support/DrawnPrimitives.h"

using namespace sctest;

namespace
{
constexpr u16 kDim1 = 1;
constexpr u16 kLine = SecondaryMesh::MESH_LINE;
constexpr u16 kDirect = SecondaryMesh::MESH_DIRECT;
constexpr u16 kNoneMode = SecondaryMesh::MESH_NONE;
constexpr u16 kNormals = SecondaryMesh::MESH_NORMALS;
constexpr u8 kNoMesh = SecondaryData::VERT_NO_MESH;

// n fixed particles, all of mesh 0, at rest on the root bone.
SecondaryBlockBytes FixedParticles(int n)
{
    SecondaryBlockBytes b;
    for (int i = 0; i < n; ++i)
        b.Particle(kFixed, {0, 0, 0});
    return b;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    ByteWriter w;
    for (const Bytes& p : parts)
        w.Raw(p);
    return w.bytes;
}

Bytes Direct(u16 particle)
{
    return ByteWriter().U16(particle).bytes;
}

// A position per particle no other particle shares.
Vector3 Spot(int i)
{
    return Vector3(f32(i), f32(i % 7) * 3.0f, 1.0f - f32(i % 5));
}

const Vector3 kSentinel(-7, -7, -7);
} // namespace

struct SecondaryVerts : SecondaryFixture
{
    // Binds, resets, then places every particle at its spot.
    void BindAt(const SecondaryBlockBytes& b, int nVerts)
    {
        Bind(b, nVerts);
        Reset();
        for (int i = 0; i < State().m_nSize; ++i)
            P(i) = Spot(i);
    }
    std::vector<Vector3> Generate(const std::vector<Vector3>& src, u16 count, const Matrix3* pMat)
    {
        std::vector<Vector3> dst(src.size(), kSentinel);
        m_hController->GenerateVerts(src.data(), dst.data(), pMat, count);
        return dst;
    }
};

// Every kind of vertex entry: an interpolated vertex of dimension 1 and one of dimension 0, a
// direct vertex, a MESH_NONE vertex, a line-mesh vertex and a vertex of no mesh.
TEST_F(SecondaryVerts, EachVertexComesFromItsMeshsEntry)
{
    SecondaryBlockBytes b = FixedParticles(300);
    PlainMesh(b, kDim1, 0, 300);
    PlainMesh(b, 0, 0, 300);
    PlainMesh(b, kDirect, 0, 300);
    PlainMesh(b, kNoneMode, 0, 300);
    PlainMesh(b, kLine, 0, 300);
    b.Vertices({0, 1, 2, 3, 4, kNoMesh},
               Concat({StreamFloats({5.0f, 7.25f, 9.5f}), StreamFloats({3.0f, 4.75f}),
                       ByteWriter().U8(0x2A).U8(0x01).bytes}));
    BindAt(b, 6);
    const std::vector<Vector3> src = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 0, 0}, {6, 0, 0}};
    Matrix3 m = Matrix3::I;
    m.SetTranslation(Vector3(100, 0, 0));
    const std::vector<Vector3> dst = Generate(src, 6, &m);
    ExpectNear(dst[0], Spot(5) + (Spot(7) - Spot(5)) * 0.25f + (Spot(9) - Spot(5)) * 0.5f);
    ExpectNear(dst[1], Spot(3) + (Spot(4) - Spot(3)) * 0.75f);
    ExpectNear(dst[2], Spot(298));
    ExpectNear(dst[3], kSentinel);
    ExpectNear(dst[4], Vector3(105, 0, 0));
    ExpectNear(dst[5], Vector3(106, 0, 0));
    // Without a matrix the model's positions are taken as they are.
    ExpectNear(Generate(src, 6, nullptr)[5], src[5]);
}

TEST_F(SecondaryVerts, ALowerDetailGeneratesOnlyItsFirstVertices)
{
    SecondaryBlockBytes b = FixedParticles(4);
    PlainMesh(b, kDirect, 0, 4);
    b.Vertices({0, 0, 0}, Concat({Direct(3), Direct(1), Direct(2)}));
    BindAt(b, 3);
    const std::vector<Vector3> dst = Generate({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 2, nullptr);
    ExpectNear(dst[0], Spot(3));
    ExpectNear(dst[1], Spot(1));
    ExpectNear(dst[2], kSentinel);
}

// An owner that moved while nobody drew it for more than two frames is reset, not dragged.
TEST_F(SecondaryVerts, AMovedOwnerLeftUndrawnIsResetBeforeItsVertices)
{
    for (const u32 gap : {2u, 3u})
    {
        m_World.m_nFrame = 10;
        MoveOwner(Vector3::Zero);
        SecondaryBlockBytes b = FixedParticles(1);
        PlainMesh(b, kDirect, 0, 1);
        b.Vertices({0}, Direct(0));
        Bind(b, 1);
        Reset();
        MoveOwner({0, 40, 0});
        m_World.m_nFrame = 10 + gap;
        const std::vector<Vector3> dst = Generate({{0, 0, 0}}, 1, nullptr);
        SCOPED_TRACE(gap);
        ExpectNear(dst[0], gap > 2 ? Vector3(0, 40, 0) : Vector3::Zero);
        EXPECT_EQ(m_hController->m_nLastFrame, 10 + gap);
        m_hController->Destroy();
    }
}

struct SecondaryNormals : SecondaryVerts
{
    // A 2x2 grid (particle r x 2 + c) lying in the XY plane, or along one line.
    void Grid(const SecondaryBlockBytes& b, int nVerts, bool bFlat)
    {
        BindAt(b, nVerts);
        for (int i = 0; i < 4; ++i)
            P(i) = bFlat ? Vector3(f32(i % 2), f32(i / 2), 0) : Vector3(f32(i), 0, 0);
    }
    const u8* Normals(std::vector<Vector3>& normals)
    {
        return m_hController->GenerateNormals(normals.data(), u16(normals.size()));
    }
};

TEST_F(SecondaryNormals, WithoutAGridTheModelKeepsItsNormals)
{
    SecondaryBlockBytes b = FixedParticles(4);
    PlainMesh(b, kDim1 | kDirect, 0, 4);
    b.Vertices({0}, Direct(1));
    BindAt(b, 1);
    std::vector<Vector3> normals(1, kSentinel);
    EXPECT_EQ(Normals(normals), nullptr);
    ExpectNear(normals[0], kSentinel);
}

// The vertex of a dimension-0 mesh before the grid's vertices has its entry skipped exactly as the
// vertex pass reads it, so the grid's vertices read their own entries.
TEST_F(SecondaryNormals, GridVerticesTakeTheSheetsNormalPastOtherMeshesEntries)
{
    SecondaryBlockBytes b = FixedParticles(4);
    b.Mesh(kNormals | kDirect | kDim1, 0, 2, 2, 1);
    b.Mesh(kNormals | kDim1, 0, 2, 2, 1);
    PlainMesh(b, 0, 0, 4);
    b.Vertices({2, 0, 1, kNoMesh, 2},
               Concat({StreamFloats({0.0f, 1.5f}), Direct(3), StreamFloats({0.0f, 1.5f, 2.5f}),
                       StreamFloats({2.0f, 3.25f})}));
    Grid(b, 5, true);
    std::vector<Vector3> normals(5, kSentinel);
    const u8* flags = Normals(normals);
    ASSERT_NE(flags, nullptr);
    const u8 expected[] = {0xFF, 0, 0, 0xFF, 0xFF};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(flags[i], expected[i]) << i;
    ExpectNear(normals[1], Vector3(0, 0, 1));
    ExpectNear(normals[2], Vector3(0, 0, 1));
    ExpectNear(normals[0], kSentinel);
}

TEST_F(SecondaryNormals, ADegenerateGridGivesZeroNormals)
{
    SecondaryBlockBytes b = FixedParticles(4);
    b.Mesh(kNormals | kDirect | kDim1, 0, 2, 2, 1);
    b.Vertices({0, 0}, Concat({Direct(0), Direct(3)}));
    Grid(b, 2, false);
    std::vector<Vector3> normals(2, kSentinel);
    ASSERT_NE(Normals(normals), nullptr);
    ExpectNear(normals[0], Vector3::Zero);
    ExpectNear(normals[1], Vector3::Zero);
}

// Line meshes are drawn as one camera-facing strip through their particles, a quad per segment.
TEST_F(SecondaryVerts, LineMeshesDrawOneSegmentBetweenEachTwoParticles)
{
    struct
    {
        u16 nParticles;
        int nSegments;
    } const cases[] = {{5, 4}, {1, 0}};
    RecordingRasterBackEnd backEnd;
    DrawnPrimitives drawn;
    ASSERT_TRUE(drawn.Start(backEnd));
    for (const auto& c : cases)
    {
        SecondaryBlockBytes b;
        for (u16 i = 0; i < c.nParticles; ++i)
            b.Particle(kFixed, {f32(i), 0, 0}, 0, 0, 0, 0, 0, 0.5f);
        PlainMesh(b, kLine, 0, c.nParticles);
        MoveOwner({-2, 30, 0});
        BindAt(b, 0);
        for (u16 i = 0; i < c.nParticles; ++i)
            P(i) = Vector3(f32(i) - 2.0f, 30.0f, 0.0f);
        m_hController->RenderDirect();
        EXPECT_EQ(drawn.Collect().Tris(), 2 * c.nSegments) << c.nParticles;
        m_hController->Destroy();
    }
    drawn.Stop();
}

// The debug view draws only behind its switch: particles, two-particle springs, shapes and bounds.
TEST_F(SecondaryVerts, TheDebugViewDrawsOnlyWhenSwitchedOn)
{
    SecondaryBlockBytes b = FixedParticles(2);
    b.SpringType(SecondarySpringType::SEPARATING, 1.0f).Spring(0, 0, 1, 1.0f);
    b.Collision(SecondaryCollision::SPHERE, 20.0f, 1.0f, 0.5f, {FootingLocal(0, {0, 0, 0})});
    PlainMesh(b, 0, 0, 2);
    MoveOwner({0, 30, 0});
    BindAt(b, 0);
    m_hController->PostAnimate(0.01f);
    RecordingRasterBackEnd backEnd;
    DrawnPrimitives drawn;
    ASSERT_TRUE(drawn.Start(backEnd));
    for (const bool bOn : {false, true})
    {
        SecondaryController::sm_bDebugRender = bOn;
        m_hController->DebugRender();
        const DrawnPrimitives::Tally t = drawn.Collect();
        EXPECT_EQ(t.Lines() + t.Tris() > 0, bOn);
    }
    SecondaryController::sm_bDebugRender = false;
    drawn.Stop();
}
