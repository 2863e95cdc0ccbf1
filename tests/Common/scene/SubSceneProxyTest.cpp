/*
 * Tests a proxy entity that carries another sub-scene and places it at its skeleton's last bone.
 * The fixture builds a world in which sub-scene 0 has one large root and sub-scene 1 has one root
 * boxed (0,0,0)-(1,2,3). It then makes the proxy with mSkel 0. Carry names sub-scene 1, files the
 * proxy in sub-scene 0 and sets its pose, and a later Matrices call moves the carried sub-scene.
 * The dialog recorder catches reported assertions, and the tests check it for silence or for a
 * given message.
 */
#include <gtest/gtest.h>

#include "Common/effects/RayCollisionContext.h"
#include "Common/scene/SubSceneProxy.h"
#include "tests/Common/scene/EntityTestSupport.h"
#include "tests/Common/scene/GeometryRecordSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"

namespace
{
class SubSceneProxyTest : public testing::Test
{
protected:
    SubSceneProxyTest()
    {
        m_World.AddRoot(m_Static, Box3(-100, -100, -100, 100, 100, 100));
        m_World.AddRoot(m_Carried, Box3(0, 0, 0, 1, 2, 3));
        m_hProxy->mSkel = 0;
    }
    ~SubSceneProxyTest() override { m_hProxy->Destroy(); }

    // The proxy carrying sub-scene 1 at the pose, filed in sub-scene 0.
    void Carry(const Pose& pose)
    {
        // The high 16 bits select the sub-scene: 0x10000 is index 1, the carried one, and 0x20000
        // below is index 2.
        m_hProxy->m_dwSubSceneID = 0x10000;
        m_hProxy->AddToScene(m_World.m_hScene, 0);
        m_hProxy->SetTransform(pose, true);
    }
    static Handle<SubSceneProxy> MakeProxy()
    {
        Handle<SubSceneProxy> h;
        h = BaseObject::Create(CLASS_SUB_SCENE_PROXY);
        return h;
    }

    DialogRecorder m_dialogs;
    TestSkeleton m_Skeleton{3, {1}, 1.0f};
    // Declared before the two sub-scene references, which are bound from it in declaration order,
    // so m_Static gets index 0 and m_Carried index 1. The constructor body runs after all of them.
    World m_World;
    SubScene& m_Static = m_World.AddSubScene();
    SubScene& m_Carried = m_World.AddSubScene();
    Handle<SubSceneProxy> m_hProxy = MakeProxy();
};
}

TEST_F(SubSceneProxyTest, TheLastBoneWithoutScalePlacesTheCarriedSubScene)
{
    // Scale 2 doubles the bone steps (10 + 2 × 2 = 14), but the checks below show that it is not
    // passed to the carried sub-scene's matrix.
    m_hProxy->SetScale(2.0f);
    Carry(Pose(Vector3(10, 0, 0), Quat::I));
    m_hProxy->Matrices();
    EXPECT_EQ(m_Carried.GetProxy().Ptr(), m_hProxy.Ptr());
    ASSERT_NE(m_Carried.Transform(), nullptr);
    ExpectNear(m_Carried.Transform()->GetTranslation(), Vector3(14, 0, 0)); // two bone steps of 2
    EXPECT_EQ(m_Carried.Transform()->m11, 1.0f);
    EXPECT_EQ(m_Carried.Transform()->ooScale, 1.0f);
    // Its bounds are the carried part's, moved.
    const AxisAlignedBoundingBox box = m_hProxy->CalculateBounds();
    // The carried root box (0..1, 0..2, 0..3) is shifted by 14 in x and not scaled, giving
    // (14,0,0)-(15,2,3).
    ExpectNear(box.m_vecMin, Vector3(14, 0, 0));
    ExpectNear(box.m_vecMax, Vector3(15, 2, 3));
    // A move moves the sub-scene with the next matrices.
    m_hProxy->SetTransform(Pose(Vector3(20, 0, 0), Quat::I), true);
    // 20 + 2 × 2 = 24: the new pose reaches the sub-scene only through this second Matrices call.
    m_hProxy->Matrices();
    ExpectNear(m_Carried.Transform()->GetTranslation(), Vector3(24, 0, 0));
    // Destroyed, the proxy lets go; the sub-scene keeps its place.
    m_hProxy->Destroy();
    EXPECT_TRUE(m_Carried.GetProxy().IsNull());
    ExpectNear(m_Carried.Transform()->GetTranslation(), Vector3(24, 0, 0));
    EXPECT_TRUE(m_dialogs.Quiet());
}

TEST_F(SubSceneProxyTest, AProxyCarryingNothingIsAPlainInvisibleEntity)
{
    m_hProxy->SetTransform(Pose(Vector3(7, 0, 0), Quat::I), true);
    m_hProxy->AddToScene(m_World.m_hScene, 0);
    ExpectNear(m_hProxy->CalculateBounds().m_vecMax, Vector3(7, 0, 0));
    EXPECT_TRUE(m_Carried.IsIdentity());
    EXPECT_FALSE(m_hProxy->StandardAnimationList());
    RayCollisionContext ray;
    EXPECT_FALSE(m_hProxy->Collide(ray));
}

TEST_F(SubSceneProxyTest, ACarriedSubSceneWithoutExtentGivesTheEntitysBounds)
{
    SubScene& empty = m_World.AddSubScene();
    // 0x20000 names the third sub-scene, just added with no roots, so the bounds fall back to the
    // entity's own point at x = 3.
    m_hProxy->m_dwSubSceneID = 0x20000;
    m_hProxy->AddToScene(m_World.m_hScene, 0);
    m_hProxy->SetTransform(Pose(Vector3(3, 0, 0), Quat::I), true);
    ExpectNear(m_hProxy->CalculateBounds().m_vecMin, Vector3(3, 0, 0));
    EXPECT_EQ(empty.GetProxy().Ptr(), m_hProxy.Ptr());
}

TEST_F(SubSceneProxyTest, TheRecordCarriesTheSubSceneFromVersionTwo)
{
    Carry(Pose(Vector3(1, 0, 0), Quat::I));
    const Bytes chunk = WriteLevel(0, [&](Archive& ar) { m_hProxy->Serialize(ar); });
    Handle<SubSceneProxy> read = MakeProxy();
    ASSERT_TRUE(ReadLevel(chunk, 0, [&](Archive& ar) { read->Serialize(ar); }));
    EXPECT_EQ(read->m_dwSubSceneID, 0x10000u);
    // Version 1: the entity record alone, and nothing carried.
    Bytes body = BodyOf(chunk);
    // This is the version-2 body without its last four bytes, the carried sub-scene ID, and with
    // its leading version byte set to 1.
    body.resize(body.size() - 4);
    body[0] = 1;
    // The nonzero preset shows that a version-1 read clears the ID rather than leaving it as it
    // was.
    read->m_dwSubSceneID = 0x30000;
    ASSERT_TRUE(ReadLevel(LevelChunk(SceneVersions[0], body), 0, [&](Archive& ar) { read->Serialize(ar); }));
    EXPECT_EQ(read->m_dwSubSceneID, 0u);
    // Another version fails the level.
    body[0] = 3;
    EXPECT_FALSE(ReadLevel(LevelChunk(SceneVersions[0], body), 0, [&](Archive& ar) { read->Serialize(ar); }));
    EXPECT_TRUE(m_dialogs.Saw("Unknown Version in SubSceneProxy::Serialize()"));
    read->Destroy();
}

// At fixup a sub-scene outside the loading scene is dropped; one inside is placed at once.
TEST_F(SubSceneProxyTest, FixupKeepsOnlySubScenesOfTheLoadingScene)
{
    // Fixup consults the loading scene, which is reset at the end so that later tests do not see
    // it.
    Scene::sm_hLoadingScene = m_World.m_hScene;
    Archive ar;
    m_hProxy->SetTransform(Pose(Vector3(5, 0, 0), Quat::I), true);
    // This fixture has only sub-scenes 0 and 1, so index 2 lies outside the loading scene and the
    // ID is zeroed.
    m_hProxy->m_dwSubSceneID = 0x20000;
    m_hProxy->Fixup(ar);
    EXPECT_EQ(m_hProxy->m_dwSubSceneID, 0u);
    EXPECT_TRUE(m_Carried.IsIdentity());
    // Sub-scene 1, root 1: the ID is kept, and the sub-scene is placed at 5 + 2 = 7 without any
    // Matrices call.
    m_hProxy->m_dwSubSceneID = 0x10001;
    m_hProxy->Fixup(ar);
    EXPECT_EQ(m_hProxy->m_dwSubSceneID, 0x10001u);
    ASSERT_NE(m_Carried.Transform(), nullptr);
    ExpectNear(m_Carried.Transform()->GetTranslation(), Vector3(7, 0, 0));
    Scene::sm_hLoadingScene.SetHandle(nullptr);
}

// A second proxy claiming a carried sub-scene is reported and moves nothing.
TEST_F(SubSceneProxyTest, ASecondProxyDoesNotTakeACarriedSubScene)
{
    Carry(Pose(Vector3(1, 0, 0), Quat::I));
    m_hProxy->Matrices();
    Handle<SubSceneProxy> other = MakeProxy();
    other->mSkel = 0;
    other->m_dwSubSceneID = 0x10000;
    other->AddToScene(m_World.m_hScene, 0);
    other->SetTransform(Pose(Vector3(50, 0, 0), Quat::I), true);
    other->Matrices();
    EXPECT_TRUE(m_dialogs.Saw("pSubScene->GetProxy () == this"));
    EXPECT_EQ(m_Carried.GetProxy().Ptr(), m_hProxy.Ptr());
    // This is the carrier's place, 1 + 2, and not the second proxy's.
    ExpectNear(m_Carried.Transform()->GetTranslation(), Vector3(3, 0, 0));
    other->Destroy();
    EXPECT_EQ(m_Carried.GetProxy().Ptr(), m_hProxy.Ptr()) << "only the carrier releases it";
}
