// The water controller over frames seen and unseen, the once-a-frame simulation, the water set's
// queues, morphs, and the box's drawing and teardown.
#include <gtest/gtest.h>

#include "Common/effects/RayCollisionContext.h"
#include "Common/scene/VolumeBoxMorph.h"
#include "Common/scene/WaterMorphHooks.h"
#include "tests/Common/scene/GeometryRecordSupport.h"
#include "tests/Common/water/WaterTestSupport.h"

using namespace WaterTest;

namespace
{
class WaterControllers : public testing::Test
{
protected:
    ~WaterControllers() override { EXPECT_TRUE(m_dialogs.Quiet()) << m_dialogs.Texts().front(); }

    static WaterController& C(const Handle<WaterVolumeBox>& box) { return *box->Controller(); }
    // Steps the boxes once in each frame from..to (one micro-step, the frame's last).
    void Frames(u32 from, u32 to, std::initializer_list<WaterVolumeBox*> boxes)
    {
        for (u32 n = from; n <= to; ++n)
            m_world.Step(n, true, boxes);
    }

    DialogRecorder m_dialogs;
    WaterWorld m_world;
};
}

TEST_F(WaterControllers, ABoxKeepsItsMeshesFiftyFramesUnseenAndItsPlanesUntilTheNextFiftiethAfterAHundred)
{
    const Handle<WaterVolumeBox> box = m_world.AddBox(0);
    EXPECT_EQ(C(box).m_pWaterSet, &m_world.Set());
    EXPECT_FALSE(C(box).IsConstructed());
    m_world.SeeInFrame(10, {box.Ptr()});
    EXPECT_TRUE(C(box).IsActive());
    EXPECT_TRUE(C(box).IsRendered());
    EXPECT_EQ(m_world.Set().m_nActive, 1);
    ASSERT_NE(C(box).GetPlane(5), nullptr);
    EXPECT_EQ(C(box).GetPlane(0), nullptr);
    EXPECT_TRUE(C(box).GetPlane(5)->IsRendered());

    Frames(11, 60, {box.Ptr()});
    EXPECT_TRUE(C(box).IsRendered());
    Frames(61, 61, {box.Ptr()});
    EXPECT_FALSE(C(box).IsRendered());
    EXPECT_TRUE(C(box).IsConstructed());
    EXPECT_FALSE(C(box).GetPlane(5)->IsRendered());
    Frames(62, 159, {box.Ptr()});
    EXPECT_TRUE(C(box).IsConstructed());
    Frames(160, 160, {box.Ptr()});
    EXPECT_FALSE(C(box).IsConstructed());
    EXPECT_EQ(C(box).GetPlane(5), nullptr);
    EXPECT_FALSE(C(box).IsActive());
    EXPECT_EQ(m_world.Set().m_nActive, 0);
    EXPECT_TRUE(box->mFlags.TestFlag(ControlledObject::LEAVE_ANIM_LIST));
    EXPECT_EQ(m_world.Store().m_nPoint, 0);

    // Seen again: everything is built anew.
    m_world.SeeInFrame(200, {box.Ptr()});
    EXPECT_TRUE(C(box).IsRendered());
    EXPECT_EQ(m_world.Set().m_nActive, 1);
    EXPECT_EQ(m_world.Store().m_nPoint, 4);
}

TEST_F(WaterControllers, ABoxWhoseNeighbourIsDrawnKeepsItsPlanesAndIsTestedAgainFiftyFramesLater)
{
    const Handle<WaterVolumeBox> a = m_world.AddBox(0), b = m_world.AddBox(1);
    WaterWorld::Link(a, b);
    m_world.SeeInFrame(10, {a.Ptr()});
    // Drawing a builds its neighbour's planes too, without drawing them.
    EXPECT_TRUE(C(b).IsConstructed());
    EXPECT_FALSE(C(b).IsRendered());
    for (u32 n = 10; n <= 160; ++n)
    {
        m_world.SeeInFrame(n, {b.Ptr()});
        m_world.Step(n, true, {b.Ptr(), a.Ptr()});
    }
    EXPECT_TRUE(C(a).IsConstructed()); // 150 frames unseen, but b is drawn
    Frames(161, 210, {b.Ptr(), a.Ptr()});
    EXPECT_TRUE(C(a).IsConstructed()); // b is still drawn: it was last seen 50 frames ago
    EXPECT_TRUE(C(b).IsRendered());
    Frames(211, 260, {b.Ptr(), a.Ptr()});
    EXPECT_FALSE(C(a).IsConstructed());
    EXPECT_TRUE(C(b).IsConstructed());
    Frames(261, 310, {b.Ptr(), a.Ptr()});
    EXPECT_FALSE(C(b).IsConstructed());
    EXPECT_EQ(m_world.Store().m_nPoint, 0);
}

TEST_F(WaterControllers, TheWaterIsSimulatedOncePerFrameOnItsLastMicroStepByTheLastActiveBox)
{
    const Handle<WaterVolumeBox> a = m_world.AddBox(0), b = m_world.AddBox(1);
    ConstantHeight& effect = AddEffect(*a, new ConstantHeight(Vector3(0, 0, 1), 0.5f, 7.0f));
    m_world.SeeInFrame(1, {a.Ptr(), b.Ptr()});
    // One corner of a's plane is within reach.
    ASSERT_EQ(effect.m_nInits, 1);
    m_world.GetScene().m_fTotalTime = 0.25f;
    m_world.Step(1, false, {a.Ptr(), b.Ptr()});
    m_world.Step(1, false, {a.Ptr(), b.Ptr()});
    EXPECT_EQ(effect.m_nCalls, 0);
    m_world.Step(1, true, {a.Ptr()});
    EXPECT_EQ(effect.m_nCalls, 0);
    m_world.Step(1, true, {b.Ptr()});
    EXPECT_EQ(effect.m_nCalls, 1);
    EXPECT_EQ(effect.m_fLastTime, 0.25f);
    const WaterPoint& corner = *C(a).GetPlane(5)->GetCorner(0);
    EXPECT_EQ(corner.m_fHeight, 7.0f);
    f32 others = 0.0f;
    for (u16 i = 0; i < m_world.Store().m_nPoint; ++i)
        others += m_world.Store().m_pPoint[i] == &corner ? 0.0f : m_world.Store().m_pPoint[i]->m_fHeight;
    EXPECT_EQ(others, 0.0f);
}

TEST_F(WaterControllers, LitBoxesQueueAfterTheFirstInTheSceneGraphUnlitOnesInFront)
{
    const Handle<WaterVolumeBox> unlit = m_world.AddBox(0);
    const Handle<WaterVolumeBox> lit1 = m_world.AddBox(1, kTop, WaterVolumeBox::WATERBOX_LIT);
    const Handle<WaterVolumeBox> lit2 = m_world.AddBox(1, kSide, WaterVolumeBox::WATERBOX_LIT);
    // A lit box outside the scene graph.
    Handle<WaterVolumeBox> loose = BaseObject::Construct<WaterVolumeBox>();
    WaterSet& set = m_world.Set();
    set.RenderDefer(loose->Controller());
    set.RenderDefer(lit1->Controller());
    set.RenderDefer(unlit->Controller());
    set.RenderDefer(lit2->Controller());
    EXPECT_EQ(set.m_nDeferred, 4);
    EXPECT_EQ(set.m_pUnlitList, unlit->Controller());
    EXPECT_EQ(unlit->Controller()->m_pNext, nullptr);
    // The loose box leads and sets up its own lights; lit1, with no graph node listed before
    // it, is appended with a set-up of its own; lit2 follows lit1 with the lights then in force.
    EXPECT_EQ(set.m_pLitList, loose->Controller());
    EXPECT_EQ(loose->Controller()->m_pNext, lit1->Controller());
    EXPECT_EQ(lit1->Controller()->m_pNext, lit2->Controller());
    EXPECT_TRUE(loose->Controller()->TestState(WaterController::WC_LIGHT_PENDING));
    EXPECT_TRUE(lit1->Controller()->TestState(WaterController::WC_LIGHT_PENDING));
    EXPECT_FALSE(lit2->Controller()->TestState(WaterController::WC_LIGHT_PENDING));
    set.m_nDeferred = 0; // nothing of them is drawn here
    set.Render();
    EXPECT_EQ(set.m_pLitList, nullptr);
    loose->Destroy();
}

TEST_F(WaterControllers, AHiddenBoxIsNeitherDrawnNorCounted)
{
    const SavedView saved;
    LookAlongX(Vector3(-10, 0.5f, 0.5f));
    const Handle<WaterVolumeBox> box = m_world.AddBox(0);
    box->m_Flags.SetFlags(VolumeBox::MORPH_ENDED);
    box->Render();
    EXPECT_FALSE(C(box).IsActive());
    EXPECT_EQ(m_world.Set().m_nDeferred, 0);
    box->m_Flags.ClearFlags(VolumeBox::MORPH_ENDED);
    box->Render();
    EXPECT_TRUE(C(box).IsRendered());
    EXPECT_EQ(m_world.Set().m_nDeferred, 1);
    m_world.Set().m_nDeferred = 0;
    m_world.Set().m_pUnlitList = nullptr;
}

TEST_F(WaterControllers, BoxesWithoutBuiltPlanesAnswerNoRay)
{
    const Handle<WaterVolumeBox> box = m_world.AddBox(0);
    RayCollisionContext ctx;
    EXPECT_FALSE(box->Collide(ctx));
}

TEST_F(WaterControllers, DestroyingADrawnBoxFreesItsSurfacesBeforeItLetsGoOfItsEffects)
{
    const Handle<WaterVolumeBox> box = m_world.AddBox(0);
    AddEffect(*box, new ConstantHeight(Vector3(0, 0, 1), 5.0f, 1.0f));
    m_world.SeeInFrame(1, {box.Ptr()});
    EXPECT_EQ(C(box).GetPlane(5)->GetCorner(0)->GetEffectCount(), 1);
    box->Destroy(); // the box held the effect's last handle
    EXPECT_EQ(m_world.Set().m_nActive, 0);
    EXPECT_EQ(m_world.Store().m_nPoint, 0);
}

TEST_F(WaterControllers, PointsHandedToANeighbourTakeTheNeighboursEffects)
{
    const Handle<WaterVolumeBox> a = m_world.AddBox(0), b = m_world.AddBox(1);
    WaterWorld::Link(a, b);
    AddEffect(*a, new ConstantHeight(Vector3(0, 0, 1), 5.0f, 1.0f));
    ConstantHeight& own = AddEffect(*b, new ConstantHeight(Vector3(2, 0, 1), 0.5f, 1.0f));
    m_world.SeeInFrame(1, {a.Ptr(), b.Ptr()});
    WaterPoint* shared = C(a).GetPlane(5)->GetCorner(1);
    ASSERT_EQ(shared, C(b).GetPlane(5)->GetCorner(0));
    EXPECT_EQ(shared->GetEffectCount(), 1); // a built it: a's effect
    EXPECT_EQ(m_world.Set().m_nActive, 2);
    a->Destroy(); // a held its effect's last handle
    EXPECT_EQ(m_world.Set().m_nActive, 1);
    EXPECT_EQ(shared->GetPlane(), C(b).GetPlane(5));
    EXPECT_EQ(shared->GetEffectCount(), 0); // b's effect does not reach it
    EXPECT_EQ(own.m_nInits, 1);
    EXPECT_EQ(C(b).GetPlane(5)->GetAdjacentPlane(3), nullptr);
    EXPECT_EQ(m_world.Store().m_nPoint, 4);
}

TEST_F(WaterControllers, MorphsRunTheirPlanesPassesAndLetGoOfThemWhenTheyEnd)
{
    const Handle<WaterVolumeBox> box = m_world.AddBox(0, kTop, WaterVolumeBox::WATERBOX_PLANE4);
    m_world.SeeInFrame(1, {box.Ptr()});
    WaterPlane& plane = *C(box).GetPlane(5);
    VolumeBoxMorph morph{Handle<Scene>()};
    morph.m_pWaterPlanes = new MorphWaterPlane;
    *morph.m_pWaterPlanes = {{}, MorphWaterPlane::MORPH_PRIMARY, nullptr, &plane};
    plane.m_iMorph = 1;
    EXPECT_FALSE(C(box).IsSafeToDestroyAllPlanes());
    // The group's top corner moves up: pass 0 re-places the plane's points on it.
    m_world.m_hGroup->SetPointPosition(VolumeBoxTest::GridPoint(0, 0, 1), Vector3(0, 0, 3));
    m_world.m_hGroup->CalculateTransformedPoints(true);
    WaterMorphHooks::Morph(&morph);
    EXPECT_EQ(plane.GetCorner(0)->m_vPos.z, 3.0f);
    EXPECT_EQ(plane.GetCorner(4)->m_vPos.z, 1.5f);
    WaterMorphHooks::EndMorph(&morph);
    EXPECT_EQ(morph.m_pWaterPlanes, nullptr);
    EXPECT_EQ(plane.m_iMorph, 0);
    EXPECT_TRUE(C(box).IsSafeToDestroyAllPlanes());
}

TEST(WaterControllerRecord, LevelsStoreNoControllerAndOldOnesCarryTheirBoxAlong)
{
    DialogRecorder dialogs;
    Handle<BaseController> controller = BaseController::Create(CLASS_WATER_CONTROLLER);
    // The base record, then (below 25) a water box's old record: no box record, the flags, the
    // inside point, the mask, a dropped name, a dropped byte, the amplitude, one neighbour (bound
    // when the chunk ends: the box must still be there), a dropped byte, no effects.
    ByteWriter w;
    w.U32(CLASS_WATER_CONTROLLER).U32(1).U32(2).U32(3).U32(4).U32(0).U32(0x10000);
    w.U8(0x40).F32(1).F32(2).F32(3).U8(kTop).Zeros(260).U8(0).F32(9).U16(1).U16(1);
    w.U32(CLASS_WATER_VOLUME_BOX).U32(7).U32(7).U32(7).U32(7).U8(0).U16(0).U8(0x5A);
    u8 marker = 0;
    ASSERT_TRUE(ReadLevel(LevelChunk(24, w.bytes), 0, [&](Archive& ar) {
        controller->Serialize(ar);
        ar.Serialize(marker);
    }));
    EXPECT_EQ(marker, 0x5A);
    EXPECT_TRUE(dialogs.Quiet()) << dialogs.Texts().front();
    controller->Destroy();

    // From version 34 a controller record is reported.
    Handle<BaseController> current = BaseController::Create(CLASS_WATER_CONTROLLER);
    WriteLevel(0, [&](Archive& ar) { current->Serialize(ar); });
    EXPECT_TRUE(dialogs.Saw("WaterController::Serialize - shouldn't be called!"));
    current->Destroy();
}
