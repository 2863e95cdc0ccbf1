#include "tests/Common/scene/SceneGraphTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"

namespace
{
// The eye at the origin looking along +x (90 degrees); the top node holds a near child in view and
// a child behind the eye.
class SceneGraphNodeVisibilityTest : public SceneGraphTest
{
protected:
    SavedView m_SavedView; // the view LookAlongX sets does not outlive the test
    void SetUp() override
    {
        SceneGraphTest::SetUp();
        m_pAhead = Child(Top(), 0, Box(10, -5, -5, 20, 5, 5));
        m_pBehind = Child(Top(), 1, Box(-20, -5, -5, -10, 5, 5));
        LookAlongX(Vector3::Zero);
        m_dwSavedEye = Scene::sm_dwCurrentEyeRootID;
        Scene::sm_dwCurrentEyeRootID = Top()->RootID();
        SceneGraphStateNode::AdvancePass();
    }
    void TearDown() override
    {
        Scene::sm_dwCurrentEyeRootID = m_dwSavedEye;
        SceneGraphTest::TearDown();
    }
    static bool Occluded(const SceneGraphStateNode* node)
    {
        return node->m_dwVisStamp == SceneGraphStateNode::sm_dwOccludedState;
    }
    SceneGraphNode *m_pAhead = nullptr, *m_pBehind = nullptr;
    u32 m_dwSavedEye = 0;
};

TEST_F(SceneGraphNodeVisibilityTest, TheWalkSpreadsFromTheEyesNodeAndStopsAtWhatIsOutOfView)
{
    m_pAhead->Visibility(nullptr, 0x3F);
    EXPECT_TRUE(m_pAhead->IsVisible());
    EXPECT_TRUE(Top()->IsVisible()); // reached through the parent
    EXPECT_TRUE(Occluded(m_pBehind));
    EXPECT_FALSE(m_pAhead->m_wStateFlags & SceneGraphStateNode::STATE_VISITING);
}

// A node met again in the same pass keeps what its first view test found.
TEST_F(SceneGraphNodeVisibilityTest, ASecondVisitInThePassSkipsTheViewTest)
{
    Top()->Visibility(nullptr, 0x3F);
    ASSERT_TRUE(m_pAhead->IsVisible());
    m_pAhead->m_Box = Box(-20, -5, -5, -10, 5, 5); // now behind the eye
    Top()->Visibility(nullptr, 0x3F);
    EXPECT_TRUE(m_pAhead->IsVisible());
    SceneGraphStateNode::AdvancePass();
    Top()->Visibility(nullptr, 0x3F);
    EXPECT_TRUE(Occluded(m_pAhead));
}

// A portal looked through leads the walk into the node on its far side; one that is on but open in
// no direction leads nowhere.
TEST_F(SceneGraphNodeVisibilityTest, ThePortalsDirectionsDecideWhereTheWalkGoes)
{
    SubScene* other = MakeSubScene(2);
    other->AllocRoots(1);
    other->m_ppRoots[0] = NewRoot();
    other->m_ppRoots[0]->Init(other);
    SceneGraphNode* room = other->GetRoot(0)->m_pNode;
    room->m_Box = Box(30, -5, -5, 40, 5, 5);
    auto* portal = static_cast<ScenePortal*>(Scene::CreateObject(CLASS_SCENE_PORTAL));
    const Vector3 corners[4] = {Vector3(25, -4, -4), Vector3(25, 4, -4), Vector3(25, 4, 4), Vector3(25, -4, 4)};
    for (int i = 0; i < 4; ++i)
        portal->m_avCorners[i] = corners[i];
    portal->m_vPlane = Vector4(-1, 0, 0, 25); // the eye at the origin is in front
    portal->m_fLodNear = 0.8f;
    portal->m_fLodFar = 0.9f;
    portal->m_pNode[1] = room;
    m_pSubScene->AddPortal(portal);
    m_pAhead->m_ppPortals = static_cast<ScenePortal**>(S_Mem::Alloc(sizeof(ScenePortal*), true));
    m_pAhead->m_ppPortals[0] = portal;
    m_pAhead->m_nPortals = 1;
    Scene::sm_hCurrentVisibilityScene = m_hScene;
    for (const auto& [flags, reached] : {std::pair<u32, bool>{0x1, false}, {0x5, false}, {0x9, true}})
    {
        portal->m_dwFlags = flags;
        SceneGraphStateNode::AdvancePass();
        ++m_hScene->m_nVisibilityPass;
        m_pAhead->Visibility(nullptr, 0x3F);
        EXPECT_EQ(room->IsVisible(), reached) << flags;
        EXPECT_EQ(portal->m_dwVisStamp == SceneGraphStateNode::sm_dwVisibleState, flags != 0x1) << flags;
    }
    Scene::sm_hCurrentVisibilityScene = Handle<Scene>();
    delete other;
}
}
