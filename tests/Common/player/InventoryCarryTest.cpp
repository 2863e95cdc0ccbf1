#include <functional>

#include <gtest/gtest.h>

#include "Common/player/InventoryControllers.h"
#include "tests/Common/scene/EntityTestSupport.h"

namespace
{
// A quarter turn about z taking x to y.
constexpr f32 kQuarterTurn = -1.5707964f;

Quat TurnZ(f32 angle)
{
    Quat q = Quat::I;
    q.Rotate(Z_AXIS, angle);
    return q;
}

// A carrier of three bones in a row along x, 10 apart (bone i the child of bone i - 1), whose mesh
// set 0 has one descriptor on bone 0 showing a skinned model of three vertices: vertex 0 on bone 1
// at (0, 4, 0) of it, vertices 1 and 2 on bone 2 at (0, -4, 0) and (6, 0, 0).
class InventoryCarryTest : public ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        m_pModel = BuildModel({Vector3(0, 4, 0), Vector3(0, -4, 0), Vector3(6, 0, 0)}, {}, {}, {});
        m_pModel->VertexBones.Allocate(3);
        m_pModel->VertexBones[0] = 1;
        m_pModel->VertexBones[1] = 2;
        m_pModel->VertexBones[2] = 2;
        TestSkeleton::Show(0, m_pModel);
        m_hCarrier = MakeEntity();
        m_hItem = MakeEntity();
    }
    void TearDown() override
    {
        m_hItem->Destroy();
        m_hCarrier->Destroy();
        ObjectTest::TearDown();
    }

    // The carrier's bone turns about z; its matrices are built again, which places the item.
    void Bend(int bone, f32 angle)
    {
        Skeletons[0].BoneSets[0].Poses[bone].Qrot = TurnZ(angle);
        m_hCarrier->mGeneralFlags.ClearFlags(AnimObject::GF_MATRICES_VALID);
        m_hCarrier->Matrices();
    }
    // The item on the carrier's bone 2, one along the bone's x: the surface point at the
    // weights 0.5, 0.25, 0.25 of the vertices with skin-weight codes 7, 3, 7.
    InventoryChildSurfaceController& CarryOnSurface()
    {
        InventoryAttachRequester req;
        req.m_bSurface = true;
        req.m_nBone = 2;
        const Pose offset(Vector3(1, 0, 0), Quat::I);
        req.m_pPose = &offset;
        req.m_nMeshSet = 0;
        req.m_nMesh = 0;
        req.m_nLOD = 0;
        const u16 vertices[3] = {0, 1, 2};
        const f32 weights[3] = {0.5f, 0.25f, 0.25f};
        const u8 codes[3] = {7, 3, 7};
        for (int i = 0; i < 3; ++i)
        {
            req.m_anVertex[i] = vertices[i];
            req.m_afBary[i] = weights[i];
            req.m_anSkinWeight[i] = codes[i];
        }
        m_hItem->AttachMe(Handle<ControlledObject>(m_hCarrier), req);
        return Link<InventoryChildSurfaceController>();
    }
    template <class T>
    T& Link() const
    {
        return static_cast<T&>(*m_hItem->GetControllerIsA(CLASSOF(InventoryChildController)));
    }

    TestSkeleton m_Skeleton{3, {1}, 10.0f};
    RecordingModel* m_pModel = nullptr;
    Handle<Entity> m_hCarrier;
    Handle<Entity> m_hItem;
};
}

TEST_F(InventoryCarryTest, TheItemHangsFromItsBoneAndFollowsIt)
{
    m_hCarrier->SetBasePosition(Vector3(100, 0, 0));
    // Attached without a pose, the item stays where it is: its offset from bone 2 (at 120, 0, 0).
    m_hItem->SetBasePosition(Vector3(150, 5, 0));
    m_hItem->AttachMe(Handle<ControlledObject>(m_hCarrier), 2, nullptr);
    mathtest::ExpectNear(m_hItem->Transform().Pos, Vector3(150, 5, 0));
    mathtest::ExpectNear(Link<InventoryChildController>().m_OffsetPose.Pos, Vector3(30, 5, 0));

    m_hCarrier->SetBasePosition(Vector3(200, 0, 0));
    mathtest::ExpectNear(m_hItem->Transform().Pos, Vector3(250, 5, 0));
    // The bone turns a quarter about z: the item turns about the bone with it.
    Bend(2, kQuarterTurn);
    mathtest::ExpectNear(m_hItem->Transform().Pos, Vector3(215, 30, 0));
    mathtest::ExpectNear(m_hItem->Transform().Qrot, TurnZ(kQuarterTurn));

    // With a pose, the pose is the offset from the bone at once.
    const Pose onTop(Vector3(0, 0, 3), Quat::I);
    m_hItem->AttachMe(Handle<ControlledObject>(m_hCarrier), 1, &onTop);
    mathtest::ExpectNear(m_hItem->Transform().Pos, Vector3(210, 0, 3));
}

TEST_F(InventoryCarryTest, TheItemFollowsTheSkinnedSurfaceWithTheBonesOrientation)
{
    // Right after the attachment the item is at its attachment frame: 1 along bone 2 (at 20).
    InventoryChildSurfaceController& link = CarryOnSurface();
    mathtest::ExpectNear(m_hItem->Transform().Pos, Vector3(21, 0, 0));
    // The surface point, skinned by hand: 0.5 (10, 4, 0) + 0.25 (20, -4, 0) + 0.25 (26, 0, 0).
    mathtest::ExpectNear(link.m_vSurfaceOffset, Vector3(16.5f, 1, 0) - Vector3(21, 0, 0));

    // Bone 2 turns a quarter about z. Vertex 1, half bone 2's, turns by the blend of bone 1's
    // rotation (none) and bone 2's: (0, -4, 0) goes to 0.5 ((0, -4, 0) + (4, 0, 0)); vertex 2 goes
    // to (0, 6, 0) of bone 2. The point: 0.5 (10, 4, 0) + 0.25 (22, -2, 0) + 0.25 (20, 6, 0).
    Bend(2, kQuarterTurn);
    const Vector3 point(15.5f, 3, 0);
    const Vector3 frame(20, 1, 0); // the attachment frame: 1 along bone 2's turned x
    mathtest::ExpectNear(m_hItem->Transform().Pos, frame + (point - frame - link.m_vSurfaceOffset));
    mathtest::ExpectNear(m_hItem->Transform().Pos, Vector3(20, 2, 0));
    mathtest::ExpectNear(m_hItem->Transform().Qrot, TurnZ(kQuarterTurn));
}

TEST_F(InventoryCarryTest, IndicesOutOfRangeFallBackToTheBoneReportedOnce)
{
    struct Case
    {
        const char* name;
        std::function<void(InventoryChildSurfaceController&, RecordingModel&)> spoil;
        Vector3 at; // where the item is left after the bone turned
    };
    const Vector3 boneFrame(20, 1, 0); // the attachment frame on bone 2 turned a quarter
    const Case cases[] = {
        {"bone", [](auto& l, auto&) { l.m_nBone = 3; }, Vector3(21, 0, 0)}, // stays where it was
        {"mesh set", [](auto& l, auto&) { l.m_nMeshSet = 1; }, boneFrame},
        {"mesh", [](auto& l, auto&) { l.m_nMesh = 1; }, boneFrame},
        {"level of detail", [](auto& l, auto&) { l.m_nLOD = 4; }, boneFrame},
        {"vertex", [](auto& l, auto&) { l.m_anVertex[1] = 3; }, boneFrame},
        {"vertex's bone", [](auto&, auto& m) { m.VertexBones[2] = 3; }, boneFrame},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bend(2, 0.0f);
        InventoryChildSurfaceController& link = CarryOnSurface();
        c.spoil(link, *m_pModel);
        Bend(2, kQuarterTurn);
        Bend(2, kQuarterTurn); // built twice, reported once
        mathtest::ExpectNear(m_hItem->Transform().Pos, c.at);
        EXPECT_EQ(TakeReports().size(), 1u);
        m_pModel->VertexBones[2] = 2;
    }
}

TEST_F(InventoryCarryTest, AMissingModelMakesTheOriginTheSurfacePoint)
{
    InventoryChildSurfaceController& link = CarryOnSurface();
    for (ResourceHandle& h : TestSkeleton::Descriptor(0, 0).ahGeometryModel)
        h = ResourceHandle();
    Vector3 point(1, 1, 1);
    EXPECT_TRUE(link.CalcAnchorPos(m_hCarrier->Matrices(), point));
    mathtest::ExpectNear(point, Vector3::Zero);
}

TEST_F(InventoryCarryTest, TheSurfaceRecordRoundTripsWithoutItsOffset)
{
    InventoryChildSurfaceController& link = CarryOnSurface();
    const Bytes bytes = WriteGameChunk([&](Archive& ar) {
        m_hCarrier->BaseTarget::Serialize(ar);
        link.Serialize(ar);
    });
    Handle<Entity> reread = MakeEntity();
    Handle<BaseController> back = BaseController::Create(CLASS_INVENTORY_CHILD_SURFACE_CONTROLLER);
    ASSERT_TRUE(ReadGameChunk(bytes, [&](Archive& ar) {
        reread->BaseTarget::Serialize(ar);
        back->Serialize(ar);
    }));
    auto& read = static_cast<InventoryChildSurfaceController&>(*back);
    EXPECT_EQ(read.GetParent().Ptr(), reread.Ptr());
    EXPECT_EQ(read.m_nBone, 2);
    mathtest::ExpectNear(read.m_OffsetPose.Pos, Vector3(1, 0, 0));
    EXPECT_EQ(read.m_nMeshSet, 0);
    EXPECT_EQ(read.m_anVertex[2], 2);
    EXPECT_EQ(read.m_afBary[0], 0.5f);
    EXPECT_EQ(read.m_anSkinWeight[1], 3);
    mathtest::ExpectNear(read.m_vSurfaceOffset, Vector3::Zero);
    read.Destroy();
    reread->Destroy();
}
