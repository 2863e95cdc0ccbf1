#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Common/geometry/GeometryModelFaceCB.h"
#include "Common/geometry/GeometryModelWorld.h"
#include "Common/math/CompressedNormal.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/geometry/GeometryModelTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/support/DrawnPrimitives.h"

using namespace geomtest;
namespace Mask = GeometryModelFaceMask;

namespace
{
// A world that journals what the model asks of it.
class JournalWorld : public GeometryModelWorld
{
public:
    void ReceiveShadows(AnimObject& owner) override { m_aCalls.push_back("shadows"); }
    void LateSpawn(MeshGeometry& mesh) override
    {
        m_aCalls.push_back("spawn");
        m_pSpawnModel = mesh.pModel;
    }
    std::vector<std::string> m_aCalls;
    const GeometryModel* m_pSpawnModel = nullptr;
};

// An object of the actor's class ID.
class Swimmer : public AnimObject
{
public:
    static inline const Class StaticClass = TestClass(CLASS_ACTOR, "Swimmer", CLASSOF(AnimObject));
    const Class* DynamicClass() const override { return &StaticClass; }
};

// The collision request: remembers the mesh it was handed.
struct Request : MeshCollisionRequest
{
    static void Take(MeshGeometry* pMesh)
    {
        s_Mesh = *pMesh;
        ++s_nCalls;
    }
    static inline MeshGeometry s_Mesh;
    static inline int s_nCalls = 0;
};

// A started renderer recording what is drawn, a world journal, and a quad of four vertices on
// bone 1 drawn as two faces with one white colour.
class ModelDraw : public testing::Test
{
protected:
    void SetUp() override
    {
        CompressedNormal::Initialise();
        ASSERT_TRUE(m_Drawn.Start(m_BackEnd));
        m_pPrevious = GeometryModelWorld::Install(&m_World);
        Fill(m_Model.Vertices, {Vector3(-1, 10, -1), Vector3(1, 10, -1), Vector3(1, 10, 1), Vector3(-1, 10, 1)});
        Fill(m_Model.MeshFaces, {Face(0, 1, 2), Face(0, 2, 3)});
        m_Model.Appearance({{0, 2, {Vector4(0.998f, 0.998f, 0.998f, 0.998f)}, {}}});
        m_Matrices[0] = Matrix3::I;
        m_Matrices[1] = Matrix3::I;
        m_Matrices[1].Rotate(Z_AXIS, 0.25f);
        m_Matrices[1].SetTranslation(Vector3(0.5f, 2.0f, 0.25f));
        m_Ctx.pMatrices = m_Matrices;
        m_Ctx.pBones = m_Bones.data();
        m_Ctx.boneindex = 1;
        m_Ctx.pOwner = m_hOwner.Ptr();
    }
    void TearDown() override
    {
        m_hOwner->Destroy();
        GeometryModelWorld::Install(m_pPrevious);
        m_Drawn.Stop();
    }

    // The drawn triangles' corner positions, in the order drawn.
    std::vector<Vector3> Draw()
    {
        m_Model.Render(m_Ctx);
        std::vector<Vector3> out;
        for (const DrawnPrimitives::Vertex& v : m_Drawn.Collect().tris)
            out.push_back(v.pos);
        return out;
    }
    // The model's faces over the given positions, corner by corner.
    std::vector<Vector3> Expected(const std::vector<Vector3>& positions, int faces)
    {
        std::vector<Vector3> out;
        for (int f = 0; f < faces; ++f)
            for (int k = 0; k < 3; ++k)
                out.push_back(positions[m_Model.MeshFaces[f].m_anVertex[k]]);
        return out;
    }
    static void ExpectSame(const std::vector<Vector3>& got, const std::vector<Vector3>& want)
    {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            SCOPED_TRACE(i);
            mathtest::ExpectNear(got[i], want[i], 1e-4);
        }
    }
    std::vector<Vector3> Positions() const
    {
        return std::vector<Vector3>(&m_Model.Vertices[0], &m_Model.Vertices[0] + m_Model.Vertices.Count());
    }

    RecordingRasterBackEnd m_BackEnd;
    DrawnPrimitives m_Drawn;
    JournalWorld m_World;
    GeometryModelWorld* m_pPrevious = nullptr;
    TestModel m_Model;
    Matrix3 m_Matrices[2];
    std::vector<Bone> m_Bones = Bones({-1, 0});
    GeometryModelContext m_Ctx;
    Handle<MorphOwner> m_hOwner = BaseObject::Construct<MorphOwner>();
};
}

// A rigid model is drawn from its own positions, placed by the matrix of its bone, then offered
// to the owner's particle emitters.
TEST_F(ModelDraw, ARigidModelDrawsItsOwnPositionsWithItsBoneMatrix)
{
    ExpectSame(Draw(), Expected(Positions(), 2));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Transformer::model2world.a[i], m_Matrices[1].a[i]) << i;
    EXPECT_EQ(m_World.m_aCalls, (std::vector<std::string>{"shadows", "spawn"}));
    EXPECT_EQ(m_World.m_pSpawnModel, &m_Model);
    EXPECT_EQ(Transformer::faceCBSet, GeometryModelFaceCBSetArray[0]);
}

// A skinned model is drawn in world coordinates: each vertex by its bone, checked against the
// plain per-vertex transform.
TEST_F(ModelDraw, ASkinnedModelDrawsWorldPositionsFromItsBones)
{
    Fill(m_Model.SkinStream, {0, 1, 1, 9, 2, 0, 1, 1, 9, 2, 2, 3});
    Fill(m_Model.VertexBones, {0, 0, 1, 1});
    std::vector<Vector3> world = Positions();
    for (int v = 0; v < 4; ++v)
        world[size_t(v)] = m_Matrices[v < 2 ? 0 : 1].TransformPoint(world[size_t(v)]);
    ExpectSame(Draw(), Expected(world, 2));
    EXPECT_TRUE(Transformer::model2worldIdent);
    EXPECT_EQ(Transformer::faceCBSet, GeometryModelFaceCBSetArray[Mask::kSkinnedNormals]);
    EXPECT_EQ(MeshFace::pVertexBones, &m_Model.VertexBones[0]);
    EXPECT_EQ(MeshFace::pMatrices, m_Matrices);
}

// Morph weights from the owner move the drawn corners; the model matrix still places them.
TEST_F(ModelDraw, AMorphingModelDrawsItsWeightedPositions)
{
    m_Model.MorphTargets.Allocate(1);
    Fill(m_Model.MorphTargets[0].m_aDeltas, {MorphDelta{2, Vector3(0, 0, 2)}});
    m_Model.MorphTargets[0].m_nChannel = 4;
    m_hOwner->m_Weights = {{4, 0.5f}};
    std::vector<Vector3> morphed = Positions();
    morphed[2].z += 1.0f;
    ExpectSame(Draw(), Expected(morphed, 2));
    EXPECT_FALSE(Transformer::model2worldIdent);
}

// Below full detail the corners follow the collapse chain and the list ends at the first face
// that vanishes; at full detail the tables are not used.
TEST_F(ModelDraw, ALowerDetailDrawsCollapsedCornersUpToTheFirstVanishedFace)
{
    // Vertex 3 collapses into 2: face 1 (0, 2, 3) vanishes first, so it is stored first.
    Fill(m_Model.MeshFaces, {Face(3, 2, 0), Face(0, 1, 3)});
    m_Model.Lod(3, {3, 4}, {2});
    m_Ctx.lodfactor = 1.0f;
    ExpectSame(Draw(), Expected(Positions(), 2));
    EXPECT_EQ(Transformer::faceCBSet, GeometryModelFaceCBSetArray[0]);
    m_Ctx.lodfactor = 0.0f;
    const std::vector<Vector3> p = Positions();
    ExpectSame(Draw(), {});
    Fill(m_Model.MeshFaces, {Face(0, 1, 3), Face(3, 2, 0)});
    ExpectSame(Draw(), {p[0], p[1], p[2]});
    EXPECT_EQ(Transformer::faceCBSet, GeometryModelFaceCBSetArray[Mask::kVertexRemap]);
}

// Each render state draws with the set of its colours: one colour the mask's set, indexed
// colours the next one.
TEST_F(ModelDraw, EachRenderStateTakesTheSetOfItsColours)
{
    const Vector4 white(0.998f, 0.998f, 0.998f, 0.998f);
    m_Model.Appearance({{0, 1, {white, white}, {0, 1, 1}}, {1, 1, {white}, {}}});
    ExpectSame(Draw(), Expected(Positions(), 2));
    EXPECT_EQ(Transformer::faceCBSet, GeometryModelFaceCBSetArray[0]);
    m_Model.Appearance({{0, 1, {white}, {}}, {1, 1, {white, white}, {0, 1, 1}}});
    ExpectSame(Draw(), Expected(Positions(), 2));
    EXPECT_EQ(Transformer::faceCBSet, GeometryModelFaceCBSetArray[Mask::kIndexedColours]);
}

// A collision request receives the prepared mesh and nothing is drawn, lit or spawned.
TEST_F(ModelDraw, ACollisionRequestTakesThePreparedMeshInsteadOfADraw)
{
    Request request;
    request.m_pfnCallback = &Request::Take;
    m_Ctx.pECC = &request;
    Request::s_nCalls = 0;
    ExpectSame(Draw(), {});
    EXPECT_EQ(Request::s_nCalls, 1);
    EXPECT_EQ(Request::s_Mesh.pModel, &m_Model);
    EXPECT_EQ(Request::s_Mesh.pRenderState, &m_Model.GMAppearances[0].GMRenderStates[0]);
    EXPECT_EQ(Request::s_Mesh.pVerts, &m_Model.Vertices[0]);
    EXPECT_EQ(Request::s_Mesh.pTexCoords, &MeshGeometry::kNoTexCoord);
    EXPECT_TRUE(m_World.m_aCalls.empty());
}

// An appearance the model lacks, or one without render states, is reported and not drawn.
TEST_F(ModelDraw, AnAppearanceOutOfRangeOrEmptyIsReported)
{
    DialogRecorder log;
    m_Ctx.appearanceindex = 1;
    ExpectSame(Draw(), {});
    EXPECT_TRUE(log.Saw("rGMC.appearanceindex<GMAppearances.Count()"));
    m_Ctx.appearanceindex = 0;
    m_Model.Appearance({});
    ExpectSame(Draw(), {});
    EXPECT_TRUE(log.Saw("GMAppearances[rGMC.appearanceindex].GMRenderStates.Count()"));
}

// Only an owner of exactly the actor class that the installed test finds under water gets the
// caustic layer: the test is asked of nothing else.
TEST_F(ModelDraw, OnlyActorsAreAskedWhetherTheyAreUnderwater)
{
    static int s_nAsked = 0;
    s_nAsked = 0;
    const auto previous = GeometryModelWorld::InstallUnderwaterTest([](const AnimObject&) {
        ++s_nAsked;
        return true;
    });
    Draw();
    EXPECT_EQ(s_nAsked, 0);
    EXPECT_FALSE(GeometryModelWorld::IsUnderwaterActor(*m_hOwner));
    Handle<Swimmer> swimmer = BaseObject::Construct<Swimmer>();
    EXPECT_TRUE(GeometryModelWorld::IsUnderwaterActor(*swimmer));
    EXPECT_EQ(s_nAsked, 1);
    swimmer->Destroy();
    GeometryModelWorld::InstallUnderwaterTest(previous);
}

// With the bounds switch on, each bound is drawn as a box in its bone's space after the faces.
TEST_F(ModelDraw, TheBoundsSwitchDrawsEachBoundInItsBonesSpace)
{
    m_Model.GeometryBounds.Allocate(1);
    m_Model.GeometryBounds[0].m_Box = AxisAlignedBoundingBox(Vector3(-1, 9, -1), Vector3(1, 11, 1));
    m_Model.GeometryBounds[0].m_dwBone = 1;
    m_Model.Render(m_Ctx);
    EXPECT_EQ(m_Drawn.Collect().Lines(), 0);
    BaseObject::sm_bRenderBounds = true;
    m_Model.Render(m_Ctx);
    BaseObject::sm_bRenderBounds = false;
    const DrawnPrimitives::Tally drawn = m_Drawn.Collect();
    EXPECT_EQ(drawn.Lines(), 12);
    for (const DrawnPrimitives::Vertex& v : drawn.lines)
        EXPECT_TRUE(std::fabs(v.pos.x) == 1.0f && (v.pos.y == 9.0f || v.pos.y == 11.0f) && std::fabs(v.pos.z) == 1.0f);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Transformer::model2world.a[i], m_Matrices[1].a[i]) << i;
}
