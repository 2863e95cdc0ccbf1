#include <gtest/gtest.h>

#include <cmath>

#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/scene/EntityTestSupport.h"

namespace
{
class EntityTest : public testing::Test
{
protected:
    void TearDown() override { m_hEntity->Destroy(); }

    bool Send(u32 id, Var* param)
    {
        VarMessage msg(Handle<ControlledObject>(), id, param, 0, 0.0f);
        Var* result = nullptr;
        const bool handled = m_hEntity->MessageProc(msg, result);
        delete result;
        return handled;
    }
    bool MatricesValid() const { return m_hEntity->mGeneralFlags.TestFlags(AnimObject::GF_MATRICES_VALID) != 0; }

    TestSkeleton m_Skeleton{3, {1, 2}, 1.0f};
    Handle<Entity> m_hEntity = MakeEntity();
};
}

TEST_F(EntityTest, AMeshSetChangeAppliesOnlyToTheEntitysSkeletonAndAnExistingSet)
{
    struct Row
    {
        u32 param;
        u16 skeleton;
        u16 expected;
        bool cleared;
    };
    const Row rows[] = {
        {0x00010000, 0, 1, true},  // set 1 of skeleton 0
        {0x00000000, 0, 0, true},  // the current set still makes the matrices out of date
        {0x00010001, 0, 0, false}, // another skeleton
        {0x00020000, 0, 0, false}, // no set 2
        {0xFFFF0000, 0, 0, false}, // a negative set compares unsigned
        {0x00010000, 5, 0, false}, // the entity's skeleton is not in the table
    };
    for (const Row& row : rows)
    {
        m_hEntity->mSkel = row.skeleton;
        m_hEntity->mMeshSet = 0;
        m_hEntity->Matrices();
        // An entity whose skeleton is not in the table builds no bones.
        ASSERT_EQ(MatricesValid(), row.skeleton == 0);
        EXPECT_TRUE(Send(Entity::MSG_SET_MESH_SET, new VarInt(s32(row.param)))) << std::hex << row.param;
        EXPECT_EQ(m_hEntity->mMeshSet, row.expected) << std::hex << row.param;
        EXPECT_EQ(!MatricesValid(), row.cleared || row.skeleton != 0) << std::hex << row.param;
    }
}

TEST_F(EntityTest, HidingTakesTheAlphaToZeroWhateverTheAnimationSays)
{
    EXPECT_EQ(m_hEntity->CalculateAlpha(), 1.0f);
    Handle<AlphaController> c = BaseController::Construct<AlphaController>();
    c->SetOwner(Handle<ControlledObject>(m_hEntity.Ptr()), 0);
    EXPECT_FLOAT_EQ(m_hEntity->CalculateAlpha(), 0.4f);
    EXPECT_TRUE(Send(Entity::MSG_HIDE, new VarBool(true)));
    EXPECT_TRUE(m_hEntity->IsHidden());
    EXPECT_EQ(m_hEntity->CalculateAlpha(), 0.0f);
    EXPECT_TRUE(Send(Entity::MSG_HIDE, new VarBool(false)));
    EXPECT_FLOAT_EQ(m_hEntity->CalculateAlpha(), 0.4f);
}

TEST_F(EntityTest, BoundsComeFromTheFinestModelsPlacedByTheirBones)
{
    m_hEntity->SetTransform(Pose(Vector3(10.0f, 0.0f, 0.0f), Quat::I), true);
    // Without models: the point of bone matrix 0.
    AxisAlignedBoundingBox box = m_hEntity->CalculateBounds();
    ExpectNear(box.m_vecMin, Vector3(10.0f, 0.0f, 0.0f));
    ExpectNear(box.m_vecMax, Vector3(10.0f, 0.0f, 0.0f));

    RecordingModel* fine = BuildModel({{0, 0, 0}, {1, 1, 1}}, {}, {}, {});
    fine->GeometryBounds[0].m_dwBone = 2; // two steps of 1 along x, scaled by 2
    RecordingModel* coarse = BuildModel({{0, 0, 0}, {9, 9, 9}}, {}, {}, {});
    MeshDescriptor& d = TestSkeleton::Descriptor(0, 0);
    d.ahGeometryModel[0] = ResourceHandle(fine);
    for (int lod = 1; lod < 4; ++lod)
        d.ahGeometryModel[lod] = ResourceHandle(coarse);
    m_hEntity->SetScale(2.0f);
    m_hEntity->m_iMeshLOD = 3;
    box = m_hEntity->CalculateBounds();
    ExpectNear(box.m_vecMin, Vector3(14.0f, 0.0f, 0.0f));
    ExpectNear(box.m_vecMax, Vector3(16.0f, 2.0f, 2.0f));
}

TEST_F(EntityTest, ScaleScalesTheBoneMatrices)
{
    m_hEntity->Matrices();
    m_hEntity->SetScale(3.0f);
    EXPECT_FALSE(MatricesValid());
    EXPECT_EQ(m_hEntity->Scale(), 3.0f);
    ExpectNear(m_hEntity->Matrices()[2].GetTranslation(), Vector3(6.0f, 0.0f, 0.0f));
}

// The level of detail from the screen contribution, frame after frame: coarser only 0.1 past the
// boundary, finer at once.
TEST_F(EntityTest, TheLevelOfDetailFollowsTheContributionWithHysteresis)
{
    // The contribution whose level is f at bias 1.
    const auto at = [](f32 f) { return std::exp(-2.0f * (f + 0.75f)); };
    struct Row
    {
        f32 c;
        f32 lod;
        u8 level;
    };
    const Row rows[] = {
        {0.0f, 4.999f, 4},        // nothing on screen: not drawn
        {1e9f, 0.0f, 0},          // filling the screen many times
        {at(1.95f), 1.95f, 1},
        {at(2.05f), 1.999f, 1},   // just past the boundary: kept
        {at(2.2f), 2.2f, 2},      // well past: coarser
        {at(1.3f), 1.3f, 1},      // back: finer at once
        {at(3.05f), 3.05f, 3},    // two levels at once is more than 0.1 past the next boundary
    };
    m_hEntity->m_fMeshLOD = 1.95f;
    m_hEntity->m_iMeshLOD = 1;
    for (const Row& row : rows)
    {
        m_hEntity->ChooseLOD(row.c);
        EXPECT_NEAR(m_hEntity->m_fMeshLOD, row.lod, 1e-4f) << row.c;
        EXPECT_EQ(m_hEntity->m_iMeshLOD, row.level) << row.c;
    }
}

TEST_F(EntityTest, ABiasOfZeroForcesLevelZero)
{
    const f32 saved = Entity::sm_fLodBias;
    Entity::sm_fLodBias = 0.0f;
    for (f32 c : {0.0f, 1e-6f, 1.0f})
    {
        m_hEntity->m_fMeshLOD = 3.5f;
        m_hEntity->m_iMeshLOD = 3;
        m_hEntity->ChooseLOD(c);
        EXPECT_EQ(m_hEntity->m_fMeshLOD, 0.0f) << c;
        EXPECT_EQ(m_hEntity->m_iMeshLOD, 0) << c;
    }
    Entity::sm_fLodBias = saved;
}
