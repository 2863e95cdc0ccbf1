/*
 * Tests for the scene system's shared culling state and for whole visibility passes. CullingState
 * clears the static portal and occluder arrays, the three portal bit vectors and the root and eye
 * switches, both before and after each test. StartPass marks a pass of the world's scene as
 * running, which AddPortal and PortalIsOn then check against. The standalone tests exercise
 * AddPortal, RemovePortal, PortalCull, OccluderCull, root portals and outer portals directly.
 * VisibilityPass builds three rooms joined by portals, with an active camera in room A, and runs
 * Scene::Visibility over them. The last tests check camera setup with its dynamic far distance,
 * and the numbering of portals across sub-scenes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Common/base/BitVector.h"
#include "Common/scene/Camera.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"

namespace
{
// Every open portal in these tests carries these flags, and setting m_dwFlags to 0 closes a portal
// for the walk.
constexpr u32 kOpenPortal = ScenePortal::PORTAL_ON | ScenePortal::PASS_BEHIND | ScenePortal::PASS_IN_FRONT;

// The culling state of the scene system is shared by every scene: each test starts it empty.
class CullingState : public testing::Test
{
protected:
    // Members are built before the constructor body runs, so m_world already exists here.
    CullingState() { ResetStatics(); }
    ~CullingState() override
    {
        // The destructor body runs before the members are destroyed, so the statics are cleared
        // while m_world still exists.
        ResetStatics();
        EXPECT_TRUE(m_dialogs.Quiet()) << m_dialogs.Texts().front();
    }
    static void ResetStatics()
    {
        Scene::aPortals.Clear();
        Scene::aOccluders.Clear();
        // The vectors are cleared but not freed, so their size carries over from one test to the
        // next.
        for (BitVector* bv : {Scene::currentPortals, Scene::currentRootPortals, Scene::sm_pOuterPortals})
            if (bv)
                bv->Clear();
        Scene::sm_nSmallestPortal = -1;
        Scene::sm_dwCurrentRootPortalsID = Scene::kNoRoot;
        Scene::sm_hCurrentVisibilityScene = Handle<Scene>();
        Scene::sm_bRootPortaling = false;
        Scene::sm_bInnerEyeCurrent = false;
        Scene::sm_bOuterPortalsOn = false;
    }
    // Pretends that a pass of the world's scene runs, with the eye at the origin looking along +x.
    void StartPass(u32 pass)
    {
        // PortalIsOn compares a portal's stored pass with this number, so changing it turns every
        // earlier portal off.
        m_world.m_hScene->m_nVisibilityPass = pass;
        Scene::sm_hCurrentVisibilityScene = m_world.m_hScene;
        LookAlongX(Vector3::Zero);
    }
    // A portal in the plane x = x0 over y, z in [lo, hi], made active for the pass.
    static bool Activate(ScenePortal& portal, f32 area, int& previous)
    {
        // The frustum is built from the portal's own quad. previous is written by AddPortal and is
        // later handed to RemovePortal. The return value is AddPortal's: it is false here whenever
        // the eye is at the origin and the portal is ahead of it.
        Frustum frustum = portal.GetFrustum(nullptr);
        return Scene::AddPortal(&portal, area, frustum, previous);
    }
    static DualModeBounds Bounds(const AxisAlignedBoundingBox& box)
    {
        DualModeBounds b;
        b.Set(box.m_vecMin, box.m_vecMax);
        return b;
    }
    // A vector that was never allocated reads as all bits off.
    static bool Bit(const BitVector* bv, int i) { return bv && bv->Test(u32(i)); }

    SavedView m_view;
    DialogRecorder m_dialogs;
    World m_world;
};

ScenePortal& FreePortal(std::vector<std::unique_ptr<ScenePortal>>& keep, f32 x0, f32 lo, f32 hi)
{
    // Each portal lives on the heap, so the reference returned stays valid when the vector grows
    // later.
    keep.push_back(std::make_unique<ScenePortal>());
    // The quad lies in the plane x = x0, with y and z both in [lo, hi]; the area passed to
    // AddPortal is chosen apart from this geometry.
    World::SetQuadX(*keep.back(), x0, Box3(0, lo, lo, 0, hi, hi));
    keep.back()->m_dwFlags = kOpenPortal;
    return *keep.back();
}
}

TEST_F(CullingState, APortalMetTwiceInAPassKeepsItsFirstEntry)
{
    StartPass(7);
    std::vector<std::unique_ptr<ScenePortal>> keep;
    ScenePortal& a = FreePortal(keep, 10, -2, 2);
    ScenePortal& b = FreePortal(keep, 20, -1, 1);

    int previous = 99;
    EXPECT_FALSE(Activate(a, 100.0f, previous)) << "the eye is behind the plane";
    // previous goes from -1 to 0 as the smallest portal moves from none to portal 0.
    EXPECT_EQ(previous, -1);
    EXPECT_EQ(a.m_dwIndex, 0u);
    EXPECT_EQ(a.m_dwPass, 7u);
    EXPECT_EQ(Scene::sm_nSmallestPortal, 0);
    EXPECT_TRUE(Scene::PortalIsOn(&a));

    EXPECT_FALSE(Activate(b, 50.0f, previous));
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(b.m_dwIndex, 1u);
    EXPECT_EQ(Scene::sm_nSmallestPortal, 1) << "the smaller area";

    Scene::RemovePortal(&a, previous);
    EXPECT_FALSE(Scene::PortalIsOn(&a));
    EXPECT_TRUE(Scene::PortalIsOn(&b));

    // Met again through another quad: the first index, frustum and area stay; only its bit and
    // its side are taken again.
    a.m_dwFlags |= ScenePortal::EYE_IN_FRONT;
    ScenePortal elsewhere;
    World::SetQuadX(elsewhere, -30, Box3(0, -9, -9, 0, 9, 9));
    Frustum other = elsewhere.GetFrustum(nullptr);
    // Re-adding the portal in the same pass 7 finds its first entry, so the count stays 2 and the
    // area stays 100 even though this frustum is much wider.
    EXPECT_TRUE(Scene::AddPortal(&a, 1.0f, other, previous)) << "the side stored at the first meeting";
    EXPECT_EQ(Scene::aPortals.Count(), 2);
    EXPECT_EQ(a.m_dwIndex, 0u);
    EXPECT_EQ(Scene::aPortals[0].m_fArea, 100.0f);
    EXPECT_TRUE(Scene::PortalIsOn(&a));

    // The next pass forgets it.
    m_world.m_hScene->m_nVisibilityPass = 8;
    EXPECT_FALSE(Scene::PortalIsOn(&a));
}

TEST_F(CullingState, ThePortalBitsGrowWithThePortalArrayAndKeepTheirBits)
{
    StartPass(1);
    std::vector<std::unique_ptr<ScenePortal>> keep;
    int previous = 0;
    for (int i = 0; i < 5; ++i)
        Activate(FreePortal(keep, 10.0f + f32(i), -2, 2), 10.0f, previous);
    ASSERT_EQ(Scene::aPortals.m_nCapacity, 8);
    for (BitVector* bv : {Scene::currentPortals, Scene::currentRootPortals, Scene::sm_pOuterPortals})
    {
        ASSERT_NE(bv, nullptr);
        EXPECT_GE(bv->bitCount, 8);
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Bit(Scene::currentPortals, i)) << i;
    EXPECT_FALSE(Bit(Scene::currentPortals, 5));
}

TEST_F(CullingState, PortalCullingUsesOnlyThePortalsOfThePath)
{
    StartPass(3);
    std::vector<std::unique_ptr<ScenePortal>> keep;
    ScenePortal& narrow = FreePortal(keep, 10, -1, 1);
    // Seen from the origin, the portal's half-width of 1 at x = 10 widens to 3 at x = 30. The
    // ahead box, at y in [-1, 1], falls inside that cone; the aside box, at y in [20, 22], falls
    // outside it.
    const AxisAlignedBoundingBox ahead = Box3(30, -1, -1, 31, 1, 1);
    const AxisAlignedBoundingBox aside = Box3(30, 20, -1, 31, 22, 1);
    unsigned long planes = 0;

    EXPECT_FALSE(Scene::PortalCull(Bounds(aside))) << "no portal active";
    // The fourth argument asks for portal culling, and with no portal active it culls nothing.
    EXPECT_FALSE(m_world.m_hScene->Cull_VOP(0, aside, &planes, true, 0x3F));

    int previous = 0;
    Activate(narrow, 4.0f, previous);
    EXPECT_FALSE(Scene::PortalCull(Bounds(ahead)));
    EXPECT_TRUE(Scene::PortalCull(Bounds(aside)));
    EXPECT_TRUE(m_world.m_hScene->Cull_VOP(0, aside, &planes, true, 0x3F));
    EXPECT_FALSE(m_world.m_hScene->Cull_VOP(0, aside, &planes, false, 0x3F)) << "portals not asked for";

    // A second, wide portal on the path: culled only when outside every one.
    ScenePortal& wide = FreePortal(keep, 10, -10, 10);
    // The wide portal's half-width of 10 at x = 10 becomes 30 to 31 over x in [30, 31], which
    // takes in y in [20, 22].
    Activate(wide, 400.0f, previous);
    EXPECT_FALSE(Scene::PortalCull(Bounds(aside)));
    Scene::RemovePortal(&wide, previous);
    EXPECT_TRUE(Scene::PortalCull(Bounds(aside)));

    // The view frustum comes first: behind the eye is culled with or without portals.
    EXPECT_TRUE(m_world.m_hScene->Cull_VOP(0, Box3(-30, -1, -1, -29, 1, 1), &planes, false, 0x3F));
}

TEST_F(CullingState, AnOccluderHidesFromEyesOutsideItsRootRange)
{
    StartPass(4);
    SubScene& sub = m_world.AddSubScene();
    SceneGraphNode& room = m_world.AddRoot(sub, Box3(-50, -50, -50, 50, 50, 50));
    // The wall at x = 10 spans y and z in [-5, 5], and its root range runs from 2 to 4 inclusive.
    SceneOccluder& wall = World::AddOccluder(room, 10, Box3(0, -5, -5, 0, 5, 5), 0x00000002, 0x00000004);
    EXPECT_TRUE(Scene::OccluderNeedsSetup(&wall));
    Frustum frustum = wall.GetFrustum(nullptr);
    Scene::AddOccluder(&wall, frustum);
    // AddOccluder records the occluder for this pass 4, so it needs no setup again in the same
    // pass.
    EXPECT_FALSE(Scene::OccluderNeedsSetup(&wall));

    const struct
    {
        const char* what;
        AxisAlignedBoundingBox box;
        u32 rootID;
        bool hidden;
    } cases[] = {
        {"wholly behind the wall", Box3(20, -1, -1, 21, 1, 1), 0x00000000, true},
        {"behind it, root below the range", Box3(20, -1, -1, 21, 1, 1), 0x00000001, true},
        {"behind it, lowest root of the range", Box3(20, -1, -1, 21, 1, 1), 0x00000002, false},
        {"behind it, highest root of the range", Box3(20, -1, -1, 21, 1, 1), 0x00000004, false},
        {"behind it, root above the range", Box3(20, -1, -1, 21, 1, 1), 0x00000005, true},
        {"behind it, same root in another sub-scene", Box3(20, -1, -1, 21, 1, 1), 0x00010003, true},
        {"reaching out past its edge", Box3(20, -1, -1, 21, 30, 1), 0x00000000, false},
        {"in front of it", Box3(5, -1, -1, 6, 1, 1), 0x00000000, false},
    };
    unsigned long planes = 0;
    for (const auto& c : cases)
    {
        // A root ID of 2 or 4 lies in the range, so the box is not hidden; IDs 0, 1 and 5 and
        // 0x00010003 fall outside it.
        EXPECT_EQ(Scene::OccluderCull(c.rootID, Bounds(c.box)), c.hidden) << c.what;
        EXPECT_EQ(m_world.m_hScene->Cull_VOP(c.rootID, c.box, &planes, false, 0x3F), c.hidden) << c.what;
    }
}

TEST_F(CullingState, RootPortalsAreThoseLeadingIntoTheRootFromAVisibleNode)
{
    StartPass(5);
    SubScene& sub = m_world.AddSubScene();
    SceneGraphNode& r0 = m_world.AddRoot(sub, Box3(-50, -50, -50, 10, 50, 50));
    SceneGraphNode& r1 = m_world.AddRoot(sub, Box3(10, -50, -50, 60, 50, 50));
    SceneGraphNode& r2 = m_world.AddRoot(sub, Box3(60, -50, -50, 90, 50, 50));
    // The eye, at the origin in root 0, is behind all three: portal 0 leads from root 0 into
    // root 1, portal 1 from root 1 into root 2, portal 2 from root 0 into root 2.
    ScenePortal& p0 = World::AddPortal(sub, r0, 10, Box3(0, -2, -2, 0, 2, 2), &r1, &r0, kOpenPortal);
    ScenePortal& p1 = World::AddPortal(sub, r1, 60, Box3(0, -2, -2, 0, 2, 2), &r2, &r1, kOpenPortal);
    ScenePortal& p2 = World::AddPortal(sub, r0, 80, Box3(0, -2, -2, 0, 2, 2), &r2, &r0, kOpenPortal);
    int previous = 0;
    for (ScenePortal* p : {&p0, &p1, &p2})
        Activate(*p, 1.0f, previous);
    // r0 is stamped visible, r1 only in view, and r2 is left unstamped.
    r0.m_dwVisStamp = SceneGraphStateNode::sm_dwVisibleState;
    r1.m_dwVisStamp = SceneGraphStateNode::sm_dwInViewState;
    const auto active = [] {
        std::vector<int> bits;
        // NextOn(-1) gives the first set bit, and a result of -1 ends the walk.
        for (int i = Scene::currentPortals->NextOn(-1); i >= 0; i = Scene::currentPortals->NextOn(i))
            bits.push_back(i);
        return bits;
    };

    Scene::sm_bRootPortaling = false;
    Scene::ActivateRootPortals(r1.RootID());
    EXPECT_TRUE(active().empty()) << "without root portaling no portal culls";

    Scene::sm_bRootPortaling = true;
    // Portal 0 is the only portal that leads into root 1, and it comes from r0, which is visible.
    Scene::ActivateRootPortals(r1.RootID());
    EXPECT_EQ(active(), std::vector<int>{0});
    EXPECT_FALSE(Scene::portalsOff);
    EXPECT_EQ(Scene::sm_dwCurrentRootPortalsID, r1.RootID());
    Scene::ActivateRootPortals(r2.RootID());
    EXPECT_EQ(active(), std::vector<int>{2}) << "root 1, on the eye's side of portal 1, was only in view";
    // No portal leads into root 0, so nothing is active and portalsOff is set.
    Scene::ActivateRootPortals(r0.RootID());
    EXPECT_TRUE(active().empty());
    EXPECT_TRUE(Scene::portalsOff);

    // The selection is kept for its root until another root asks.
    r1.m_dwVisStamp = SceneGraphStateNode::sm_dwVisibleState;
    p0.m_dwFlags |= ScenePortal::EYE_IN_FRONT;
    // Root 0 was also the last root asked, so the earlier empty selection stays even though r1 and
    // p0 have changed.
    Scene::ActivateRootPortals(r0.RootID());
    EXPECT_TRUE(active().empty());
    Scene::ActivateRootPortals(r2.RootID());
    // Now that r1 is visible, portal 1 from root 1 joins portal 2 from root 0.
    EXPECT_EQ(active(), (std::vector<int>{1, 2}));
    // An eye in front of portal 0 sees root 0 through it.
    Scene::ActivateRootPortals(r0.RootID());
    EXPECT_EQ(active(), std::vector<int>{0});
}

TEST_F(CullingState, OuterPortalsCollectTheSmallestPortalOfAnInnerEye)
{
    StartPass(2);
    std::vector<std::unique_ptr<ScenePortal>> keep;
    int previous = 0;
    Activate(FreePortal(keep, 10, -4, 4), 64.0f, previous);
    // The second portal, with area 4, is the smallest, so sm_nSmallestPortal becomes 1.
    Activate(FreePortal(keep, 20, -1, 1), 4.0f, previous);
    Scene::AccumulateOuterPortals();
    EXPECT_EQ(Scene::sm_pOuterPortals->NextOn(-1), -1) << "the eye is in the outer world";
    Scene::sm_bInnerEyeCurrent = true;
    // With an inner eye, only the smallest portal, index 1, is collected; the one with area 64 is
    // not.
    Scene::AccumulateOuterPortals();
    EXPECT_EQ(Scene::sm_pOuterPortals->NextOn(-1), 1);
    EXPECT_EQ(Scene::sm_pOuterPortals->NextOn(1), -1);
}

namespace
{
// Three rooms of the static world along x: A (root 0, the outer world, with the eye at the
// origin), B through a portal at x = 10 ahead and C through a portal at x = -20 behind.
class VisibilityPass : public CullingState
{
protected:
    // Members are initialized in declaration order, so m_sub exists before Link uses it and the
    // rooms exist before they are linked. The portal into C actually sits at x = -60, where A and
    // C meet.
    VisibilityPass()
        : m_sub(m_world.AddSubScene()), m_A(m_world.AddRoot(m_sub, Box3(-60, -20, -20, 10, 20, 20))),
          m_B(m_world.AddRoot(m_sub, Box3(10, -20, -20, 60, 20, 20))),
          m_C(m_world.AddRoot(m_sub, Box3(-100, -20, -20, -60, 20, 20))),
          m_AB(Link(10, Box3(0, -4, -4, 0, 4, 4), m_B, m_A)), m_CA(Link(-60, Box3(0, -4, -4, 0, 4, 4), m_A, m_C))
    {
        m_hCamera = BaseObject::Construct<Camera>();
        // The camera is placed in room A's node, which gives the walk its starting node and the
        // eye's root.
        m_A.SceneGraphData::AddObject(m_hCamera, &m_A);
        m_world.m_hScene->SetActiveCamera(m_hCamera);
        LookAlongX(Vector3::Zero);
    }
    // This body runs before CullingState's destructor, so the camera is destroyed while the world
    // still exists.
    ~VisibilityPass() override { m_hCamera->Destroy(); }

    // A walkable portal in the plane x = x0 between first (+x side) and second, listed in both.
    ScenePortal& Link(f32 x0, const AxisAlignedBoundingBox& span, SceneGraphNode& first, SceneGraphNode& second)
    {
        // The portal goes into first's list through AddPortal and into second's list through Grow.
        ScenePortal& portal = World::AddPortal(m_sub, first, x0, span, &first, &second, kOpenPortal);
        Grow(second, portal);
        // The near and far values set the ramp that the shrinking-portal test follows.
        portal.m_fLodNear = 0.8f;
        portal.m_fLodFar = 0.9f;
        return portal;
    }
    static void Grow(SceneGraphNode& node, ScenePortal& portal)
    {
        // The list grows by one pointer per call, and the new portal takes the last slot.
        node.m_ppPortals = static_cast<ScenePortal**>(S_Mem::Realloc(node.m_ppPortals, (node.m_nPortals + 1) * sizeof(void*)));
        node.m_ppPortals[node.m_nPortals++] = &portal;
    }
    // Moves the eye (and the camera's node stays room A).
    static void EyeAt(f32 x) { LookAlongX(Vector3(x, 0, 0)); }

    SubScene& m_sub;
    SceneGraphNode& m_A;
    SceneGraphNode& m_B;
    SceneGraphNode& m_C;
    ScenePortal& m_AB;
    ScenePortal& m_CA;
    Handle<Camera> m_hCamera;
};
}

TEST_F(VisibilityPass, TheWalkLooksThroughThePortalsInView)
{
    Scene& scene = *m_world.m_hScene;
    const u32 occluded = SceneGraphStateNode::sm_dwOccludedState;
    scene.m_nFrame = 12;
    // Frame 12 should be copied into m_nVisibilityFrame by this pass.
    scene.Visibility();

    EXPECT_EQ(scene.m_nVisibilityPass, 1u) << "the first pass of a scene";
    EXPECT_EQ(scene.m_nVisibilityFrame, 12u);
    // After one pass, the three stamps sit 3, 4 and 5 above the occluded stamp read before it.
    EXPECT_EQ(SceneGraphStateNode::sm_dwOccludedState, occluded + 3);
    EXPECT_EQ(SceneGraphStateNode::sm_dwInViewState, occluded + 4);
    EXPECT_EQ(SceneGraphStateNode::sm_dwVisibleState, occluded + 5);
    EXPECT_EQ(m_sub.m_dwVisibilityPass, 1u);
    EXPECT_EQ(Scene::sm_dwCurrentEyeRootID, m_A.RootID());

    EXPECT_TRUE(m_A.IsVisible());
    EXPECT_TRUE(m_B.IsVisible()) << "through the portal ahead";
    // The portal into C lies at x = -60, behind an eye at the origin that looks along +x.
    EXPECT_FALSE(m_C.IsVisible()) << "its portal is behind the eye";
    EXPECT_EQ(m_AB.m_dwVisStamp, SceneGraphStateNode::sm_dwVisibleState);
    ASSERT_EQ(Scene::aPortals.Count(), 1);
    EXPECT_EQ(Scene::aPortals[0].m_pFrustum, &m_AB);
    EXPECT_FALSE(Scene::PortalIsOn(&m_AB)) << "the pass ends looking through nothing";
    EXPECT_FALSE(Scene::sm_hCurrentVisibilityScene.IsValid());

    // A second pass raises the pass number to 2 and reaches B again.
    scene.Visibility();
    EXPECT_EQ(scene.m_nVisibilityPass, 2u);
    EXPECT_TRUE(m_B.IsVisible());
}

TEST_F(VisibilityPass, APortalShrinkingOnScreenClosesAlongItsRamp)
{
    const struct
    {
        f32 eyeX;
        bool open;
        f32 lodMin, lodMax;
    } cases[] = {
        {0.0f, true, -2.0f, 0.0f},   // large on screen: open
        {-15.0f, true, 0.0f, 1.0f},  // fading, still looked through
        {-40.0f, false, 1.0f, 2.0f}, // small: closed
    };
    for (const auto& c : cases)
    {
        EyeAt(c.eyeX);
        m_world.m_hScene->Visibility();
        EXPECT_EQ(m_B.IsVisible(), c.open) << c.eyeX;
        EXPECT_GE(m_AB.m_fLod, c.lodMin) << c.eyeX;
        EXPECT_LT(m_AB.m_fLod, c.lodMax) << c.eyeX;
        EXPECT_EQ(m_AB.m_dwVisStamp, SceneGraphStateNode::sm_dwVisibleState) << "stamped either way";
        // The eye stays on the minus-x side, in A, while first, which is B, is the plus-x side.
        EXPECT_FALSE(m_AB.m_dwFlags & ScenePortal::EYE_IN_FRONT) << c.eyeX;
    }
}

TEST_F(VisibilityPass, AnOccluderHidesTheRoomBehindItUnlessTheEyeIsInItsRange)
{
    // The occluder at x = 5 spans y and z in [-30, 30], which covers the ±4 portal. The eye's root
    // 0 lies outside the range [1, 2], so the occluder is used.
    World::AddOccluder(m_A, 5, Box3(0, -30, -30, 0, 30, 30), 0x00000001, 0x00000002);
    m_world.m_hScene->Visibility();
    EXPECT_FALSE(m_B.IsVisible()) << "the eye's root 0 is outside the range";
    EXPECT_EQ(Scene::aOccluders.Count(), 1);

    World::AddOccluder(m_A, 6, Box3(0, -30, -30, 0, 30, 30), 0x00000000, 0x00000001);
    // The first occluder's range now also starts at 0; with the eye's root inside both ranges,
    // neither occluder is kept.
    m_A.m_ppOccluders[0]->m_dwRootLow = 0;
    m_world.m_hScene->Visibility();
    EXPECT_TRUE(m_B.IsVisible()) << "both ranges hold the eye's root";
    EXPECT_EQ(Scene::aOccluders.Count(), 0);
}

TEST_F(VisibilityPass, ANodeMetTwiceGoesOnIntoWhatTheSecondPortalShows)
{
    // Room B gets a second portal from A and a corner node seen only through that one. The walk
    // takes A's portals from the last to the first, so the lower portal leads in first.
    m_AB.m_dwFlags = 0;
    ScenePortal& upper = Link(10, Box3(0, 2, -2, 0, 8, 2), m_B, m_A);
    ScenePortal& lower = Link(10, Box3(0, -8, -2, 0, -2, 2), m_B, m_A);
    // From the origin, the upper portal's span of y in [2, 8] at x = 10 widens to [8, 32] at x =
    // 40 and [10, 40] at x = 50, so it covers the corner's y in [12, 20]. The lower portal's cone
    // stays at negative y.
    SceneGraphNode& corner = World::AddChild(m_B, 0, Box3(40, 12, -2, 50, 20, 2));
    m_world.m_hScene->Visibility();
    EXPECT_TRUE(m_B.IsVisible());
    EXPECT_TRUE(corner.IsVisible());
    EXPECT_EQ(lower.m_dwIndex, 0u);
    EXPECT_EQ(upper.m_dwIndex, 1u);

    // Through the lower portal alone the corner is only in view.
    upper.m_dwFlags = 0;
    m_world.m_hScene->Visibility();
    EXPECT_TRUE(m_B.IsVisible());
    EXPECT_FALSE(corner.IsVisible());
    // The corner is still stamped in view, but nothing marks it visible.
    EXPECT_EQ(corner.m_dwVisStamp, SceneGraphStateNode::sm_dwInViewState);
}

TEST_F(VisibilityPass, TheSkyFollowsTheSkyLimitingSwitch)
{
    m_world.m_hScene->m_bSkyOn = 0;
    m_world.m_hScene->m_bSkyLimiting = 1;
    m_world.m_hScene->Visibility();
    // With limiting on, this pass turns the sky on from 0.
    EXPECT_EQ(m_world.m_hScene->m_bSkyOn, 1);
    m_world.m_hScene->m_bSkyLimiting = 0;
    m_world.m_hScene->Visibility();
    EXPECT_EQ(m_world.m_hScene->m_bSkyOn, 0) << "no leaf of the outer world was reached";
}

TEST_F(VisibilityPass, OtherSubScenesAreReachedThroughTheirProxies)
{
    // Sub-scene 1 is carried by a block in room B, sub-scene 2 by a block in itself, sub-scene 3
    // has no proxy; each has one root in view ahead.
    SubScene* subs[3];
    SceneGraphNode* tops[3];
    for (int i = 0; i < 3; ++i)
    {
        subs[i] = &m_world.AddSubScene();
        // Every sub-scene's root lies at x in [20, 30], ahead of the eye inside B.
        tops[i] = &m_world.AddRoot(*subs[i], Box3(20, -5, -5, 30, 5, 5));
    }
    Block& carrier = m_world.AddBlock(Box3(30, -1, -1, 31, 1, 1), m_B.RootID());
    Block& self = m_world.AddBlock(Box3(25, -1, -1, 26, 1, 1), tops[1]->RootID());
    // AddBlock attaches the carrier to room B's node.
    ASSERT_EQ(carrier.m_pSceneGraphNode, static_cast<SceneGraphNodeBase*>(&m_B));
    subs[0]->SetProxy(Handle<BaseObject>(&carrier));
    subs[1]->SetProxy(Handle<BaseObject>(&self));

    m_world.m_hScene->Visibility();
    // A sub-scene whose m_dwVisibilityPass equals the scene's pass number was reached in that
    // pass.
    const u32 pass = m_world.m_hScene->m_nVisibilityPass;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(subs[i]->m_dwVisibilityPass, pass) << i + 1;
        EXPECT_TRUE(tops[i]->IsVisible()) << i + 1;
    }

    // With the portal closed room B is not reached, nor is what its block carries.
    m_AB.m_dwFlags = 0;
    m_world.m_hScene->Visibility();
    EXPECT_NE(subs[0]->m_dwVisibilityPass, m_world.m_hScene->m_nVisibilityPass);
    EXPECT_EQ(subs[1]->m_dwVisibilityPass, m_world.m_hScene->m_nVisibilityPass) << "the eye is in the outer world";
    EXPECT_EQ(subs[2]->m_dwVisibilityPass, m_world.m_hScene->m_nVisibilityPass) << "room A holds root 0";
}

TEST_F(VisibilityPass, NoPassWithoutACameraInTheGraph)
{
    Scene& scene = *m_world.m_hScene;
    m_hCamera->RemoveFromScene(true);
    scene.Visibility();
    // With the camera out of the graph, Visibility runs no pass and the pass number stays 0.
    EXPECT_EQ(scene.m_nVisibilityPass, 0u);

    scene.SetActiveCamera(Handle<Camera>());
    scene.Visibility();
    EXPECT_EQ(scene.m_nVisibilityPass, 0u);
}

TEST_F(VisibilityPass, ACameraOfAnotherSceneIsReportedAndStillUsed)
{
    World other;
    SceneGraphNode& room = other.AddRoot(other.AddSubScene(), Box3(-60, -20, -20, 10, 20, 20));
    m_hCamera->RemoveFromScene(true);
    room.SceneGraphData::AddObject(m_hCamera, &room);
    m_world.m_hScene->Visibility();
    // The pass reports the camera's scene mismatch once through a dialog but still runs.
    ASSERT_EQ(m_dialogs.Texts().size(), 1u);
    EXPECT_EQ(m_dialogs.Texts().front(), "m_hCamera->GetScene () == this");
    // The recorded text is cleared so that the fixture's final quiet check passes.
    m_dialogs.Texts().clear();
    EXPECT_EQ(m_world.m_hScene->m_nVisibilityPass, 1u);
    // The camera leaves the other world's graph here, before that local world is destroyed at the
    // end of the test.
    m_hCamera->RemoveFromScene(true);
}

TEST_F(VisibilityPass, TheActiveCamera)
{
    Scene& scene = *m_world.m_hScene;
    EXPECT_TRUE(m_hCamera->TestFlags(Camera::ACTIVE));
    EXPECT_EQ(scene.m_aProximals.Count(), 1);

    Handle<Camera> second = BaseObject::Construct<Camera>();
    scene.SetActiveCamera(second);
    EXPECT_FALSE(m_hCamera->TestFlags(Camera::ACTIVE));
    EXPECT_TRUE(second->TestFlags(Camera::ACTIVE));
    // Switching cameras clears the old camera's flag and leaves just one proximity entry, for the
    // new camera.
    ASSERT_EQ(scene.m_aProximals.Count(), 1);
    EXPECT_EQ(scene.m_aProximals[0].m_hObject.Ptr(), second.Ptr());

    Handle<Camera> gone = BaseObject::Construct<Camera>();
    gone->Destroy();
    scene.SetActiveCamera(gone);
    EXPECT_TRUE(scene.GetActiveCamera().IsNull()) << "a destroyed camera leaves none";
    EXPECT_FALSE(second->TestFlags(Camera::ACTIVE));
    EXPECT_EQ(scene.m_aProximals.Count(), 0);
    second->Destroy();
}

TEST_F(CullingState, TheCameraLoadsTheViewAndADynamicFarDistance)
{
    // The camera looks along -y from (0, 100, 0): its look-at point is the origin, 100 back.
    Handle<Camera> camera = BaseObject::Construct<Camera>();
    camera->m_fNearPlane = 10.0f;
    camera->m_fFarPlane = 40000.0f;
    camera->m_CurPose.m_TargetPose.Qrot = Quat::I; // mode 0 looks down its fixed angle: level instead
    camera->SetFOV(1.2f);
    camera->SetZoom(100.0f, false);
    Scene& scene = *m_world.m_hScene;
    scene.SetActiveCamera(camera);
    SubScene& sub = m_world.AddSubScene();
    SceneGraphNode& room = m_world.AddRoot(sub, Box3(-1, 99, -1, 1, 101, 1));

    scene.SetupCamera(false);
    // Without the dynamic switch, the far distance is the camera's own 40000.
    EXPECT_EQ(scene.m_bDynamicFar, 0);
    EXPECT_EQ(Transformer::fovX, 1.2f);
    EXPECT_EQ(Transformer::nearDist, 10.0f);
    EXPECT_EQ(Transformer::farDist, 40000.0f);
    EXPECT_EQ(Transformer::orthoSize, 100.0f);
    EXPECT_FALSE(Transformer::ortho);
    ASSERT_NEAR(Transformer::viewPos.y, 100.0f, 1e-3f);
    ASSERT_NEAR(Transformer::viewDir.y, -1.0f, 1e-5f);

    const struct
    {
        const char* what;
        AxisAlignedBoundingBox room;
        int sky; // -1 none
        f32 far;
    } cases[] = {
        {"a world about the eye: never below 500 past the near plane", Box3(-1, 99, -1, 1, 101, 1), -1, 510.0f},
        {"a world reaching 3000 ahead", Box3(-10, -3000, -10, 10, 200, 10), -1, 3090.0f},
        {"a world reaching 3000 behind", Box3(-10, 0, -10, 10, 3000, 10), -1, 510.0f},
        {"the sky reaches farther", Box3(-10, -3000, -10, 10, 200, 10), 0, 7141.428f}, // |(5000, 1000, 5000)|
    };
    auto* sky = new SceneMaterialGeometry;
    sky->m_Bounds = Box3(-5000, -1000, -2000, 4000, 1000, 5000);
    *scene.m_pSkys.Append() = sky;
    for (const auto& c : cases)
    {
        room.m_Box = c.room;
        scene.m_nCurrentSky = c.sky;
        scene.SetupCamera(true);
        EXPECT_EQ(scene.m_bDynamicFar, 1) << c.what;
        EXPECT_NEAR(Transformer::farDist, c.far, 1e-2f) << c.what;
    }

    camera->SetFlags(Camera::ORTHOGRAPHIC);
    scene.SetupCamera(false);
    EXPECT_TRUE(Transformer::ortho);
    // The camera is made inactive before it is destroyed.
    scene.SetActiveCamera(Handle<Camera>());
    camera->Destroy();
}

TEST_F(CullingState, PortalsAreNumberedAcrossTheSubScenesInOrder)
{
    SubScene& s0 = m_world.AddSubScene();
    SceneGraphNode& hall = m_world.AddRoot(s0, Box3(-50, -50, -50, 50, 50, 50));
    ScenePortal& p0 = World::AddPortal(s0, hall, 10, Box3(0, -2, -2, 0, 2, 2), &hall, &hall, kOpenPortal);
    ScenePortal& p1 = World::AddPortal(s0, hall, 20, Box3(0, -2, -2, 0, 2, 2), &hall, &hall, kOpenPortal);
    SubScene& s1 = m_world.AddSubScene();
    SceneGraphNode& deck = m_world.AddRoot(s1, Box3(-50, -50, -50, 50, 50, 50));
    ScenePortal& q0 = World::AddPortal(s1, deck, 30, Box3(0, -2, -2, 0, 2, 2), &deck, &deck, kOpenPortal);
    Scene& scene = *m_world.m_hScene;
    // Numbering runs over s0's portals first and then continues with s1's.
    scene.EnumeratePortals();
    // A node numbers its portals from the last entry to the first.
    EXPECT_EQ(p1.m_dwIndex, 0u);
    EXPECT_EQ(p0.m_dwIndex, 1u);
    EXPECT_EQ(q0.m_dwIndex, 2u);
    // FindPortal takes the index over all sub-scenes, so 3 is past the last portal and gives null.
    EXPECT_EQ(scene.FindPortal(2), &q0);
    EXPECT_EQ(scene.FindPortal(0), &p1);
    EXPECT_EQ(scene.FindPortal(3), nullptr);
    EXPECT_EQ(scene.GetPortal(0x00000000, 1), &p1) << "by the sub-scene's own list";
    // In these cases, the upper 16 bits of the first argument pick the sub-scene, and the second
    // argument indexes that sub-scene's portals in the order they were added. The lower value 5
    // does not change the result, and s1 has only one portal while there is no third sub-scene.
    EXPECT_EQ(scene.GetPortal(0x00010005, 0), &q0);
    EXPECT_EQ(scene.GetPortal(0x00010000, 1), nullptr);
    EXPECT_EQ(scene.GetPortal(0x00020000, 0), nullptr);
}
