// A model with secondary data prepared for its owner: the controller it makes on the first draw,
// and the positions collision queries see before that.

#include "Common/geometry/GeometryModelFaceCB.h"
#include "tests/Common/geometry/GeometryModelTestSupport.h"
#include "tests/Common/geometry/SecondaryControllerTestSupport.h"
#include "tests/support/DrawnPrimitives.h"

using namespace sctest;

namespace
{
struct ModelPhysics : SecondaryFixture
{
    void SetUp() override
    {
        SecondaryFixture::SetUp();
        ASSERT_TRUE(ReadSecondaryBlock(Sheet().Build(), m_Data, 4));
        m_Data.m_pGeometryModel = m_pModel;
        m_pModel->Vertices.Allocate(4);
        for (int v = 0; v < 4; ++v)
            m_pModel->Vertices[v] = Vector3(f32(v), 0, 0);
        m_pModel->m_pSecondary = &m_Data;
        m_pModel->m_bHasSecondary = 1;
        m_Ctx.pOwner = m_hOwner.Ptr();
        m_Ctx.pMatrices = m_hOwner->Matrices();
        m_Ctx.pBones = &Skeletons[0].Bones[0];
    }
    void TearDown() override
    {
        m_pModel->m_pSecondary = nullptr;
        hCurSC = Handle<SecondaryController>();
        SecondaryFixture::TearDown();
    }

    // The owner's secondary controllers.
    std::vector<SecondaryController*> Controllers() const
    {
        std::vector<SecondaryController*> out;
        for (Handle<BaseController> c = m_hOwner->GetFirstController(); c.IsValid(); c = c->GetNext())
            if (c->IsA(CLASSOF(SecondaryController)))
                out.push_back(static_cast<SecondaryController*>(c.Ptr()));
        return out;
    }

    GeometryModelContext m_Ctx;
};
}

// A collision query before the first draw uses the model's own positions and makes nothing.
TEST_F(ModelPhysics, ACollisionQueryNeverMakesTheController)
{
    MeshCollisionRequest request;
    m_Ctx.pECC = &request;
    m_pModel->GetVertices(m_Ctx);
    EXPECT_EQ(m_Ctx.bSecondary, 0);
    EXPECT_EQ(m_Ctx.bModelVerts, 1);
    EXPECT_TRUE(Controllers().empty());
}

// The first draw makes one controller on the owner, bound to the model's data and marked used;
// later draws and queries reuse it.
TEST_F(ModelPhysics, TheFirstDrawMakesTheControllerLaterOnesReuseIt)
{
    m_pModel->GetVertices(m_Ctx);
    const std::vector<SecondaryController*> made = Controllers();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->GetData(), &m_Data);
    EXPECT_TRUE(made[0]->m_flags.TestFlags(SecondaryController::CONTROLLER_USED));
    EXPECT_EQ(hCurSC.Ptr(), made[0]);
    EXPECT_EQ(m_Ctx.bSecondary, 1);
    EXPECT_EQ(m_Ctx.bWorldVerts, 1);
    EXPECT_EQ(m_Ctx.bModelVerts, 0);
    EXPECT_EQ(m_Ctx.pVertices, GeometryModel::VertexBuffer);

    made[0]->m_flags.ClearFlags(SecondaryController::CONTROLLER_USED);
    MeshCollisionRequest request;
    m_Ctx.pECC = &request;
    m_pModel->GetVertices(m_Ctx);
    EXPECT_EQ(Controllers(), made);
    EXPECT_EQ(m_Ctx.bSecondary, 1);
    EXPECT_TRUE(made[0]->m_flags.TestFlags(SecondaryController::CONTROLLER_USED));
}

// Data a controller refuses to bind leaves no controller behind, and the model is drawn from the
// positions prepared before the physics step, draw after draw.
TEST_F(ModelPhysics, DataTheControllerRefusesIsDrawnAsPrepared)
{
    for (const u8 flags : {u8(0), u8(SecondaryData::SECONDARY_MESH | 1)})
    {
        m_Data.m_dwFlags = flags;
        for (int draw = 0; draw < 2; ++draw)
        {
            DialogRecorder dialogs;
            m_pModel->GetVertices(m_Ctx);
            EXPECT_FALSE(dialogs.Quiet()) << int(flags);
            EXPECT_TRUE(Controllers().empty()) << int(flags);
            EXPECT_EQ(m_Ctx.bSecondary, 0) << int(flags);
            EXPECT_EQ(m_Ctx.bModelVerts, 1) << int(flags);
            EXPECT_EQ(m_Ctx.pVertices, &m_pModel->Vertices[0]) << int(flags);
            EXPECT_TRUE(hCurSC.IsNull()) << int(flags);
        }
    }
}

// Drawn, the sheet's grid normals replace the model's where the sheet makes them: the instance is
// lit in world space and its faces take the normal-override set; the controller is let go after.
TEST_F(ModelPhysics, ADrawTakesTheSheetsNormalsAndLetsTheControllerGo)
{
    RecordingRasterBackEnd backEnd;
    DrawnPrimitives drawn;
    ASSERT_TRUE(drawn.Start(backEnd));
    geomtest::Fill(m_pModel->MeshFaces, {geomtest::Face(0, 1, 3)});
    m_pModel->GMAppearances.Allocate(1);
    OneAllocArray<GMRenderState>& states = m_pModel->GMAppearances[0].GMRenderStates;
    states.Allocate(1);
    states[0].m_nFaceCount = 1;
    geomtest::Fill(states[0].m_aColours, {Vector4(0.5f, 0.5f, 0.5f, 0.998f)});
    states[0].m_MaterialState.SetMaterial(0, geomtest::PlainMaterial());
    states[0].m_MaterialState.m_nMatCount = 1;
    m_pModel->Render(m_Ctx);
    EXPECT_EQ(m_Ctx.bSecondary, 1);
    EXPECT_EQ(m_Ctx.bWorldLight, 1);
    EXPECT_NE(GeometryModel::NormalOverride, nullptr);
    EXPECT_EQ(Transformer::faceCBSet, GeometryModelFaceCBSetArray[GeometryModelFaceMask::kNormalOverride]);
    EXPECT_TRUE(hCurSC.IsNull());
    EXPECT_EQ(drawn.Collect().Tris(), 1);
    drawn.Stop();
}
