/*
 * Exercises the scene's spatial services on worlds built with World. It covers resolving root IDs
 * to sub-scenes and roots, box and ray queries and the cases refused before any search, finding
 * objects by GUID, and filing objects into the deepest node that holds them. It also covers
 * crossing a portal between two rooms, the lights of an object's place, queries through a moved
 * sub-scene, and the closest-contact search. QueriesTest gives each test a scene with no sub-scene
 * and fails the test if any dialog is still recorded at the end. PortalFiling adds two rooms
 * joined by a walkable portal, and ClosestContact adds one large root with a search that starts at
 * root 0 and measures depth along x.
 */
#include <gtest/gtest.h>

#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/object/VarObject.h"
#include "Common/scene/SceneServiceCalls.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"
#include "tests/Common/effects/RayTestSupport.h"

namespace
{
// On and passable in both directions, so filing and queries can cross it either way.
constexpr u32 kWalkable = ScenePortal::PORTAL_ON | ScenePortal::PASS_BEHIND | ScenePortal::PASS_IN_FRONT;

class QueriesTest : public testing::Test
{
protected:
    // Checked when the fixture is torn down, so a dialog raised and not cleared by the test fails
    // it; FilingWhileDrawingIsReportedAndDone clears the one it expects.
    ~QueriesTest() override { EXPECT_TRUE(m_dialogs.Quiet()) << m_dialogs.Texts().front(); }

    Scene& TheScene() { return *m_world.m_hScene; }
    // A box query of every object about centre with the half sizes.
    static ContainContext BoxQuery(const Vector3& centre, const Vector3& half)
    {
        ContainContext ctx;
        // The query volume is given as an axis-aligned box and converted to an oriented one.
        ctx.m_Box = OrientedBoundingBox(AxisAlignedBoundingBox{centre - half, centre + half});
        ctx.m_pfnCallback = &RayCollisionContext::AllObjectCallback;
        return ctx;
    }
    static RayCollisionContext Ray(const Vector3& start, const Vector3& delta, u32 flags)
    {
        return RayFrom(start, delta, flags);
    }

    DialogRecorder m_dialogs;
    World m_world;
};

// Two rooms of the static world along x with a portal between them at x = 10 over y and z in
// [-2, 2]; room B (root 1, on its +x side) is its first node, room A (root 0) its second.
class PortalFiling : public QueriesTest
{
protected:
    // The portal is filed under room A at x = 10; its box gives only its extent in y and z, [-2,
    // 2] each.
    PortalFiling()
        : m_sub(m_world.AddSubScene()), m_A(m_world.AddRoot(m_sub, Box3(-50, -10, -10, 10, 10, 10))),
          m_B(m_world.AddRoot(m_sub, Box3(10, -10, -10, 50, 10, 10))),
          m_portal(World::AddPortal(m_sub, m_A, 10, Box3(0, -2, -2, 0, 2, 2), &m_B, &m_A, kWalkable))
    {
    }
    // A cube of half size half about (x, y, 0); a half size of 0 gives a point, which
    // APointIsNeverFiledAstride uses.
    static AxisAlignedBoundingBox CubeAt(f32 x, f32 y = 0.0f, f32 half = 1.0f)
    {
        return Box3(x - half, y - half, -half, x + half, y + half, half);
    }

    SubScene& m_sub;
    SceneGraphNode& m_A;
    SceneGraphNode& m_B;
    ScenePortal& m_portal;
};
}

TEST_F(QueriesTest, RootIDsResolveToSubScenesAndRoots)
{
    SubScene& s0 = m_world.AddSubScene();
    SceneGraphNode& r0 = m_world.AddRoot(s0, Box3(-10, -10, -10, 10, 10, 10));
    SceneGraphNode& r1 = m_world.AddRoot(s0, Box3(10, -10, -10, 20, 10, 10));
    SubScene& s1 = m_world.AddSubScene();
    SceneGraphNode& t0 = m_world.AddRoot(s1, Box3(0, 0, 0, 1, 1, 1));
    SceneGraphNode& deep = World::AddChild(World::AddChild(r1, 1, Box3(10, 0, 0, 20, 10, 10)), 0,
                                           Box3(10, 0, 0, 15, 5, 5));
    // A root ID holds the sub-scene index in its upper 16 bits and the root index in its lower 16:
    // 0x00010000 is root 0 of sub-scene 1. Index 0xFFFE names the sub-scene's portal root. 0xFFFF,
    // or an index past the roots, resolves the sub-scene but no root. A sub-scene index past the
    // count resolves neither.
    const struct
    {
        u32 rootID;
        const SubScene* sub;
        const SceneGraphNode* top;
    } cases[] = {
        {0x00000000, &s0, &r0},
        {0x00000001, &s0, &r1},
        {0x0000FFFE, &s0, s0.PortalRoot()->m_pNode},
        {0x0000FFFF, &s0, nullptr},
        {0x00000002, &s0, nullptr},
        {0x00010000, &s1, &t0},
        {0x0001FFFE, &s1, s1.PortalRoot()->m_pNode},
        {0x00020000, nullptr, nullptr},
        {0xFFFFFFFF, nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(TheScene().GetSubScene(c.rootID), c.sub) << std::hex << c.rootID;
        const SceneGraphRoot* root = TheScene().GetRoot(c.rootID);
        EXPECT_EQ(root ? root->m_pNode : nullptr, c.top) << std::hex << c.rootID;
    }
    // A node deep under root 1 resolves to root 1, the root whose tree holds it; a null node gives
    // kNoRoot and no root.
    EXPECT_EQ(TheScene().FindRootIDByNode(&deep), 0x00000001u);
    EXPECT_EQ(TheScene().FindRoot(&deep), &r1);
    EXPECT_EQ(TheScene().FindRootIDByNode(nullptr), Scene::kNoRoot);
    EXPECT_EQ(TheScene().FindRoot(nullptr), nullptr);

    // Filed with root ID 1, the block lands in deep, the deepest node whose box holds it.
    Block& placed = m_world.AddBlock(Box3(11, 1, 1, 12, 2, 2), 0x00000001);
    EXPECT_EQ(placed.m_pSceneGraphNode, static_cast<SceneGraphNodeBase*>(&deep));
    EXPECT_EQ(TheScene().FindRootIDByObject(Handle<BaseTarget>(&placed)), 0x00000001u);
    EXPECT_EQ(TheScene().FindRootID(Handle<BaseTarget>(&placed)), 0x00000001u);
    Handle<Block> loose = BaseObject::Construct<Block>();
    // An object in no scene and a null handle both give kNoRoot.
    EXPECT_EQ(TheScene().FindRootIDByObject(loose), Scene::kNoRoot);
    EXPECT_EQ(TheScene().FindRootIDByObject(Handle<BaseTarget>()), Scene::kNoRoot);
}

TEST_F(QueriesTest, QueriesThatCannotMeetAnythingAreRefused)
{
    // No sub-scene yet: nothing to search.
    ContainContext empty = BoxQuery(Vector3::Zero, Vector3(1, 1, 1));
    // With no sub-scene there is no root 0, so both queries return false.
    EXPECT_FALSE(TheScene().ContainRoot(empty, 0, false));
    RayCollisionContext noWorld = Ray(Vector3(0, 0, 5), Vector3(0, 0, -10), 0);
    EXPECT_FALSE(TheScene().CollideRoot(noWorld, 0, false));

    m_world.AddRoot(m_world.AddSubScene(), Box3(-10, -10, -10, 10, 10, 10));
    m_world.AddBlock(Box3(-1, -1, -1, 1, 1, 1), 0);
    // Queries at the block's top face.
    const struct
    {
        const char* what;
        Vector3 half;
        // Each case sets the three masks of the query; noMasks records whether the query marked
        // itself NO_MASKS.
        u32 required, accepted, rejected;
        bool found;
        bool noMasks;
    } cases[] = {
        {"a box about the block", {2, 2, 2}, 0, ~0u, 0, true, true},
        {"half sizes 0.005: too small", {0.005f, 0.005f, 0.005f}, 0, ~0u, 0, false, false},
        {"one half size 0.01 is enough", {0.01f, 0, 0}, 0, ~0u, 0, true, true},
        {"required and rejected share a bit", {2, 2, 2}, 1, ~0u, 1, false, false},
        {"everything accepted is rejected", {2, 2, 2}, 0, 6, 7, false, false},
        {"masks that admit: not skipped", {2, 2, 2}, 2, ~0u, 0, true, false},
    };
    for (const auto& c : cases)
    {
        ContainContext ctx = BoxQuery(Vector3(0, 0, 1), c.half);
        ctx.m_dwRequired = c.required;
        ctx.m_dwAccepted = c.accepted;
        ctx.m_dwRejected = c.rejected;
        // NO_MASKS is set only when the masks filter nothing (required 0, all accepted, none
        // rejected) and the query is not refused first. All half sizes 0.005 are refused before
        // that, while one half size of 0.01 is enough. Required and rejected sharing a bit, or
        // accepted 6 with rejected 7 (every accepted bit rejected), can match nothing and are
        // refused.
        EXPECT_EQ(TheScene().ContainRoot(ctx, 0, false), c.found) << c.what;
        EXPECT_EQ((ctx.m_dwFlags & CollisionContext::NO_MASKS) != 0, c.noMasks) << c.what;
    }
    // A ray of length 0.09 (squared 0.0081) meets nothing.
    RayCollisionContext shortRay = Ray(Vector3(0, 0, 5), Vector3(0, 0, -0.09f), 0);
    // The collide timer's count shows whether the query got past the early refusal; it must not
    // move.
    const u32 before = sceneCollideTimer.m_dwCount;
    EXPECT_FALSE(TheScene().CollideRoot(shortRay, 0, false));
    EXPECT_EQ(sceneCollideTimer.m_dwCount, before) << "refused before the query is counted";
}

TEST_F(QueriesTest, ContainFromAnObjectOrFromNowhere)
{
    SubScene& s0 = m_world.AddSubScene();
    m_world.AddRoot(s0, Box3(-10, -10, -10, 10, 10, 10));
    Block& block = m_world.AddBlock(Box3(-1, -1, -1, 1, 1, 1), 0);
    Handle<Block> loose = BaseObject::Construct<Block>();
    // The answer is the same whether the query comes from nowhere, from a placed block or from a
    // block in no scene.
    for (Handle<BaseObject> from : {Handle<BaseObject>(), Handle<BaseObject>(&block), Handle<BaseObject>(loose)})
    {
        ContainContext ctx = BoxQuery(Vector3(0, 0, 0), Vector3(2, 2, 2));
        EXPECT_TRUE(TheScene().Contain(ctx, from));
        EXPECT_EQ(ctx.m_aFaces.Count(), 12) << "the block's twelve box triangles";
    }
    // A ContainRoot that is not refused adds exactly one to the contain timer's count.
    const u32 before = sceneContainTimer.m_dwCount;
    ContainContext ctx = BoxQuery(Vector3(0, 0, 0), Vector3(2, 2, 2));
    TheScene().ContainRoot(ctx, 0, false);
    EXPECT_EQ(sceneContainTimer.m_dwCount, before + 1);
}

TEST_F(QueriesTest, FindObjectByGUID)
{
    SubScene& s0 = m_world.AddSubScene();
    m_world.AddRoot(s0, Box3(-10, -10, -10, 10, 10, 10));
    SubScene& s1 = m_world.AddSubScene();
    m_world.AddRoot(s1, Box3(-10, -10, -10, 10, 10, 10));
    Block& a = m_world.AddBlock(Box3(-1, -1, -1, 1, 1, 1), 0x00000000);
    Block& b = m_world.AddBlock(Box3(-1, -1, -1, 1, 1, 1), 0x00010000);
    // FindObject matches the null GUID like any other value and finds the block that carries it.
    Block& unnamed = m_world.AddBlock(Box3(2, 2, 2, 3, 3, 3), 0x00010000);
    unnamed.m_GUID = VEK_GUID::Null;
    // A GUID that no placed block carries.
    const VEK_GUID elsewhere(false, false);
    EXPECT_EQ(TheScene().FindObject(b.m_GUID).Ptr(), &b) << "found in sub-scene 1";
    EXPECT_EQ(TheScene().FindObject(a.m_GUID).Ptr(), &a);
    EXPECT_FALSE(TheScene().FindObject(elsewhere).IsValid());
    EXPECT_EQ(TheScene().FindObject(VEK_GUID::Null).Ptr(), &unnamed);
}

// The object model and its values reach the scene only through the scene's interface: a GUID
// value held by an object of one sub-scene binds to an object of another, or to the scene.
TEST_F(QueriesTest, AValueBindsByGUIDThroughTheScene)
{
    m_world.AddRoot(m_world.AddSubScene(), Box3(-10, -10, -10, 10, 10, 10));
    m_world.AddRoot(m_world.AddSubScene(), Box3(-10, -10, -10, 10, 10, 10));
    Block& here = m_world.AddBlock(Box3(-1, -1, -1, 1, 1, 1), 0x00010000);
    Block& there = m_world.AddBlock(Box3(-1, -1, -1, 1, 1, 1), 0x00000000);
    VarGUID value;
    value.m_GUID = there.m_GUID;
    // The value is held by a block of sub-scene 1 and names one in sub-scene 0; SetImplicit binds
    // it through the scene, across sub-scenes.
    value.SetImplicit(Handle<BaseTarget>(&here));
    EXPECT_EQ(value.m_hBT.Ptr(), &there);
    // Once the scene has a GUID of its own, it can itself be what a value binds to.
    TheScene().m_GUID = VEK_GUID(false, false);
    value.m_GUID = TheScene().m_GUID;
    value.SetImplicit(Handle<BaseTarget>(&here));
    EXPECT_EQ(value.m_hBT.Ptr(), &TheScene());
    // After removal the scene no longer finds the block, so the value binds to nothing.
    there.RemoveFromScene(false);
    value.m_GUID = there.m_GUID;
    value.SetImplicit(Handle<BaseTarget>(&here));
    EXPECT_TRUE(value.m_hBT.IsNull()) << "no longer in the scene";
}

TEST_F(QueriesTest, ObjectsAreFiledByTheirRootIDAndRefiledWhereTheyAre)
{
    SubScene& s0 = m_world.AddSubScene();
    SceneGraphNode& world = m_world.AddRoot(s0, Box3(-100, -100, -100, 100, 100, 100));
    SceneGraphNode& shed = m_world.AddRoot(s0, Box3(200, -10, -10, 220, 10, 10));
    SubScene& s1 = m_world.AddSubScene();
    SceneGraphNode& deck = m_world.AddRoot(s1, Box3(-100, -100, -100, 100, 100, 100));
    SceneGraphNode& cabin = World::AddChild(deck, 1, Box3(0, 0, 0, 50, 50, 50));
    const AxisAlignedBoundingBox inShed = Box3(205, 1, 1, 206, 2, 2), inCabin = Box3(10, 10, 10, 20, 20, 20);
    // A root ID whose sub-scene does not exist falls back to sub-scene 0 with the same root index.
    // One whose root does not exist falls back to root 0, and so does all ones. world's top node
    // then keeps a box that lies outside it, since inShed is at x 205 against world's 100.
    const struct
    {
        const char* what;
        AxisAlignedBoundingBox box;
        u32 rootID;
        const SceneGraphNode* node;
    } cases[] = {
        {"root 1 of the static world", inShed, 0x00000001, &shed},
        {"down into sub-scene 1", inCabin, 0x00010000, &cabin},
        {"no such sub-scene: the static world", inShed, 0x00050001, &shed},
        {"no such root: root 0, whose top keeps it", inShed, 0x00000009, &world},
        {"no root at all: root 0", inShed, 0xFFFFFFFF, &world},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_world.AddBlock(c.box, c.rootID).m_pSceneGraphNode, static_cast<const SceneGraphNodeBase*>(c.node))
            << c.what;

    // A move stays in the root and sub-scene of the object, searching from its node.
    Block& mover = m_world.AddBlock(Box3(-20, -1, -1, -10, 1, 1), 0x00010000);
    // Outside cabin's box, the block stays in deck's top node.
    EXPECT_EQ(mover.m_pSceneGraphNode, static_cast<SceneGraphNodeBase*>(&deck));
    // A move into cabin's box refiles the block one level down, in the same sub-scene.
    mover.MoveTo(Box3(10, 10, 10, 20, 20, 20));
    EXPECT_EQ(mover.m_pSceneGraphNode, static_cast<SceneGraphNodeBase*>(&cabin));
    // This box would fit shed in sub-scene 0, yet the block stays in deck, because a move does not
    // leave the object's root and sub-scene.
    mover.MoveTo(Box3(205, 1, 1, 206, 2, 2));
    EXPECT_EQ(mover.m_pSceneGraphNode, static_cast<SceneGraphNodeBase*>(&deck)) << "the top keeps what no node holds";
}

TEST_F(QueriesTest, AnObjectArrivingInAnEmptySceneMakesTheStaticWorld)
{
    // Filed under any root ID in a scene with no sub-scene, the block makes sub-scene 0 with one
    // root and is filed at root ID 0.
    Block& block = m_world.AddBlock(Box3(-1, -1, -1, 1, 1, 1), 0x00030005);
    ASSERT_EQ(TheScene().m_nSubSceneCount, 1);
    EXPECT_EQ(TheScene().m_paSubScenes[0]->m_wRootCount, 1);
    EXPECT_EQ(block.SceneRootID(), 0u);
    EXPECT_EQ(block.GetScene().Ptr(), &TheScene());
}

TEST_F(QueriesTest, FilingWhileDrawingIsReportedAndDone)
{
    // Filing during the render phase raises the !InRenderPhase() dialog but still files the block;
    // the text is cleared so that the fixture's quiet check passes.
    Scene::sm_bInRenderPhase = true;
    Block& block = m_world.AddBlock(Box3(-1, -1, -1, 1, 1, 1), 0);
    Scene::sm_bInRenderPhase = false;
    EXPECT_TRUE(m_dialogs.Saw("!InRenderPhase()"));
    m_dialogs.Texts().clear();
    EXPECT_NE(block.m_pSceneGraphNode, nullptr);
}

TEST_F(PortalFiling, AnObjectMovesAcrossAndAstrideThePortal)
{
    Block& block = m_world.AddBlock(CubeAt(0), m_A.RootID());
    ASSERT_EQ(block.SceneRootID(), m_A.RootID());
    // Root index 0xFFFE of sub-scene 0: an object astride a portal is filed under the portal root.
    const u32 portalRoot = 0x0000FFFE;
    const struct
    {
        const char* what;
        AxisAlignedBoundingBox box;
        u32 root;
        bool portalSide;
    } moves[] = {
        {"astride the portal, centre on B's side", CubeAt(10.5f), portalRoot, true},
        {"still astride, centre on A's side", CubeAt(9.5f), portalRoot, false},
        {"off the portal into B", CubeAt(20), 0x00000001, false},
        {"through the portal back into A", CubeAt(0), 0x00000000, false},
        {"through the wall beside the portal: no way into B", CubeAt(20, 8), 0x00000000, false},
        {"back into A", CubeAt(0), 0x00000000, false},
        {"astride, centre on A's side", CubeAt(9.5f), portalRoot, false},
        {"off the portal into A", CubeAt(0), 0x00000000, false},
    };
    // Moves apply in order, each starting where the last left the block. While the block is
    // astride, m_iSceneData holds the portal's address and PORTAL_SIDE is set when the centre is
    // on B's side, past x = 10. The cube at y = 8 spans y 7 to 9, so it crosses x = 10 beside the
    // portal's [-2, 2] and stays in A.
    for (const auto& m : moves)
    {
        block.MoveTo(m.box);
        EXPECT_EQ(block.SceneRootID(), m.root) << m.what;
        // Only moves that end under the portal root have a portal and a side to check.
        if (m.root != portalRoot)
            continue;
        EXPECT_TRUE(block.CrossingAPortal()) << m.what;
        EXPECT_EQ(block.m_iSceneData, reinterpret_cast<intptr_t>(&m_portal)) << m.what;
        EXPECT_EQ(block.mFlags.TestFlag(Scene::PORTAL_SIDE), m.portalSide) << m.what;
    }
}

// A move far from every portal asks the scene no portal query; one that comes near asks both.
TEST_F(PortalFiling, OnlyAMoveNearAPortalAsksForPortals)
{
    Block& block = m_world.AddBlock(CubeAt(-40), m_A.RootID());
    const struct
    {
        const char* what;
        AxisAlignedBoundingBox box;
        // CubeAt(7.9f) reaches x 8.9, more than a unit short of the portal at 10, and asks
        // nothing; CubeAt(9.2f, 0, 0.5f) reaches 9.7 and asks both kinds, yet stays in A.
        u32 queries;
    } moves[] = {
        {"far from the portal", CubeAt(-30), 0},
        {"towards it, still a unit and more away", CubeAt(7.9f), 0},
        {"up to it", CubeAt(9.2f, 0.0f, 0.5f), 2},
    };
    for (const auto& m : moves)
    {
        // The two timers count collide and contain queries, so their sum taken before and after a
        // move gives the queries that move asked.
        const u32 before = sceneCollideTimer.m_dwCount + sceneContainTimer.m_dwCount;
        block.MoveTo(m.box);
        EXPECT_EQ(sceneCollideTimer.m_dwCount + sceneContainTimer.m_dwCount - before, m.queries) << m.what;
        EXPECT_EQ(block.SceneRootID(), m_A.RootID()) << m.what;
    }
}

TEST_F(PortalFiling, APointIsNeverFiledAstride)
{
    Block& block = m_world.AddBlock(CubeAt(0), m_A.RootID());
    // A half size of 0 makes a point at x = 10 on the portal's plane; its root index is checked
    // against the portal root index.
    block.MoveTo(CubeAt(10.0f, 0.0f, 0.0f));
    EXPECT_NE(u16(block.SceneRootID()), Scene::kPortalRootIndex);
}

TEST_F(PortalFiling, AnObjectWhosePortalHasGoneFallsBackToRootZero)
{
    Block& block = m_world.AddBlock(CubeAt(0), m_A.RootID());
    block.MoveTo(CubeAt(10.5f));
    ASSERT_TRUE(block.CrossingAPortal());
    // Clearing m_iSceneData leaves the astride block with no portal to go by, so the next move
    // files it at root ID 0 even though x = 30 lies in B.
    block.m_iSceneData = 0;
    block.MoveTo(CubeAt(30));
    EXPECT_EQ(block.SceneRootID(), 0u);
}

TEST_F(PortalFiling, TheCrossingCheckTakesThePortalNearestTheCentre)
{
    // A second portal in the same plane just above the first.
    ScenePortal& upper = World::AddPortal(m_sub, m_A, 10, Box3(0, -2, 2, 0, 2, 6), &m_B, &m_A, kWalkable);
    const struct
    {
        const char* what;
        AxisAlignedBoundingBox box;
        const ScenePortal* portal;
    } cases[] = {
        {"touching the lower only", Box3(9, -1, -1, 11, 1, 1), &m_portal},
        {"touching both, centred low", Box3(9, -1, -1, 11, 1, 2.5f), &m_portal},
        {"touching both, centred high", Box3(9, -1, 1.5f, 11, 1, 5), &upper},
        {"touching neither", Box3(12, -1, -1, 14, 1, 1), nullptr},
    };
    // Of the portals the box touches, the one nearest its centre wins: z from -1 to 2.5 centres at
    // 0.75, nearer the lower portal (centre 0), and z from 1.5 to 5 centres at 3.25, nearer the
    // upper (centre 4). A found portal sets root to 0xFFFE; otherwise the root passed in is left
    // unchanged.
    for (const auto& c : cases)
    {
        ScenePortal* portal = nullptr;
        u32 root = 0x00000001;
        EXPECT_EQ(TheScene().CrossingCheck(0x00000001, c.box, portal, root), c.portal != nullptr) << c.what;
        EXPECT_EQ(portal, c.portal) << c.what;
        EXPECT_EQ(root, c.portal ? 0x0000FFFEu : 0x00000001u) << c.what;
    }
}

TEST_F(PortalFiling, LightsOfAnObjectsPlace)
{
    Handle<Light> lampA = BaseObject::Construct<Light>(), lampB = BaseObject::Construct<Light>();
    // Each room's root gets one light, so the active chain shows which place an object was lit
    // from.
    m_sub.GetRoot(0)->AddLight(lampA);
    m_sub.GetRoot(1)->AddLight(lampB);
    Block& inB = m_world.AddBlock(CubeAt(20), m_B.RootID());
    EXPECT_TRUE(TheScene().ActivateObjectLighting(Handle<BaseObject>(&inB)));
    // A block in B makes root 1's chain the active lights.
    EXPECT_EQ(SceneServiceCalls::sm_pActiveLights, m_sub.GetRoot(1)->m_pLights);

    Block& astride = m_world.AddBlock(CubeAt(0), m_A.RootID());
    astride.MoveTo(CubeAt(10.5f));
    ASSERT_TRUE(astride.CrossingAPortal());
    EXPECT_FALSE(TheScene().ActivateObjectLighting(Handle<BaseObject>(&astride))) << "neither side was seen";
    // Marking B visible in the current pass gives the astride block a side that was seen.
    m_B.m_dwVisStamp = SceneGraphStateNode::sm_dwVisibleState;
    EXPECT_TRUE(TheScene().ActivateObjectLighting(Handle<BaseObject>(&astride)));
    // On B's side: B's lights at full weight, then A's at none.
    EXPECT_EQ(SceneServiceCalls::sm_pActiveLights, m_sub.GetRoot(0)->m_pLights);
    EXPECT_EQ(SceneServiceCalls::sm_fLightWeight, 0.0f);

    Handle<Block> loose = BaseObject::Construct<Block>();
    // An object in no scene has no place to be lit from.
    EXPECT_FALSE(TheScene().ActivateObjectLighting(loose));
}

TEST_F(PortalFiling, QueriesThroughAMovedSubScene)
{
    // Sub-scene 1 holds a copy of the two rooms, moved 100 along y.
    SubScene& moved = m_world.AddSubScene();
    SceneGraphNode& a = m_world.AddRoot(moved, Box3(-50, -10, -10, 10, 10, 10));
    SceneGraphNode& b = m_world.AddRoot(moved, Box3(10, -10, -10, 50, 10, 10));
    ScenePortal& portal = World::AddPortal(moved, a, 10, Box3(0, -2, -2, 0, 2, 2), &b, &a, kWalkable);
    Matrix3 m = Matrix3::I;
    m.SetTranslation(Vector3(0, 100, 0));
    // The translation moves sub-scene 1's rooms and portal 100 along y in world space.
    moved.SetTransform(&m);

    // The portal is met where the move puts it, and the context comes back in world space.
    RayCollisionContext ray = Ray(Vector3(0, 100, 0), Vector3(20, 0, 0), 0x2 | 0x4);
    // With true, only sub-scene 1 is asked, and the ray meets its portal at world (10, 100, 0).
    EXPECT_TRUE(TheScene().CollideRoot(ray, 0x00010000, true));
    EXPECT_EQ(ray.m_HitFace.m_pPortal, &portal);
    ray.CalcHitPoint();
    EXPECT_NEAR(ray.m_vHitPoint.x, 10.0f, 1e-4f);
    EXPECT_NEAR(ray.m_vHitPoint.y, 100.0f, 1e-4f);
    // After the query, the ray's start is in world space again.
    EXPECT_EQ(ray.m_Ray.Start.y, 100.0f);
    RayCollisionContext unmoved = Ray(Vector3(0, 0, 0), Vector3(20, 0, 0), 0x2 | 0x4);
    // The same ray at y = 0 passes where the unmoved portal would be and meets nothing.
    EXPECT_FALSE(TheScene().CollideRoot(unmoved, 0x00010000, true));

    // Its side is told in world space.
    EXPECT_TRUE(TheScene().PortalSide(&portal, Vector3(11, 100, 0)));
    EXPECT_FALSE(TheScene().PortalSide(&portal, Vector3(9, 100, 0)));
    m.SetTranslation(Vector3(-5, 100, 0));
    moved.SetTransform(&m);
    EXPECT_TRUE(TheScene().PortalSide(&portal, Vector3(6, 100, 0)));

    // A box query from sub-scene 0 reaches it only when the other sub-scenes are asked too.
    ContainContext box = BoxQuery(Vector3(5, 100, 0), Vector3(1, 1, 1));
    box.m_dwFlags = 0x2 | 0x4;
    EXPECT_FALSE(TheScene().ContainRoot(box, 0x00000000, true));
    EXPECT_TRUE(TheScene().ContainRoot(box, 0x00000000, false));
    // The portal now lies at world x = 5, inside the box about (5, 100, 0), and the box meets its
    // two triangles.
    ASSERT_EQ(box.m_aFaces.Count(), 2);
    EXPECT_EQ(box.m_aFaces[0].m_pPortal, &portal);
    EXPECT_EQ(box.m_Box.m.GetTranslation().y, 100.0f) << "the query box is world space again";
}

namespace
{
// Blocks along x inside a query volume from x = 0 to 100 (y and z within 10).
class ClosestContact : public QueriesTest
{
protected:
    ClosestContact() : m_sub(m_world.AddSubScene())
    {
        // One root large enough for every block; the search starts at root ID 0 and uses x, axis
        // 0, as its depth axis.
        m_world.AddRoot(m_sub, Box3(-200, -200, -200, 200, 200, 200));
        m_search.m_dwRootID = 0;
        m_search.m_nDepthAxis = 0;
    }
    ContainContext Volume() { return BoxQuery(Vector3(50, 0, 0), Vector3(50, 10, 10)); }
    // The x of the chosen triangle's first corner.
    static f32 ClosestX(const Scene::ContainSearchContext& search, const ContainContext& ctx)
    {
        // m_nClosest indexes the gathered faces and is -1 when no face was chosen, which this
        // helper reports as -1.0.
        return search.m_nClosest >= 0 ? ctx.m_aFaces[search.m_nClosest].m_aVertex[0].x : -1.0f;
    }

    SubScene& m_sub;
    Scene::ContainSearchContext m_search;
};

// Counts how many times the restart callback is offered a contact.
int g_offers = 0;
bool RefuseAll(void*, ContainContext&)
{
    ++g_offers;
    return false;
}
bool AcceptAll(void*, ContainContext&)
{
    ++g_offers;
    return true;
}
}

TEST_F(ClosestContact, TheSearchFindsTheNearestContactAlongTheDepthAxis)
{
    // Blocks at x 20 and x 70 both lie in the volume; whatever the limits, the one at 20, nearer
    // along x, is expected.
    m_world.AddBlock(Box3(70, -1, -1, 72, 1, 1), 0);
    m_world.AddBlock(Box3(20, -1, -1, 22, 1, 1), 0);
    const struct
    {
        const char* what;
        s32 limit[3];
    } cases[] = {
        {"all limits 0: a plain test of the volume", {0, 0, 0}},
        {"halves along the depth only", {3, 0, 0}},
        {"halves and thirds across", {2, 2, 2}},
    };
    for (const auto& c : cases)
    {
        ContainContext ctx = Volume();
        for (int axis = 0; axis < 3; ++axis)
            m_search.m_nLimit[axis] = c.limit[axis];
        ASSERT_TRUE(TheScene().ContainSearch(m_search, ctx)) << c.what;
        EXPECT_EQ(ClosestX(m_search, ctx), 20.0f) << c.what;
        // The search leaves m_pConOrig null when it is done.
        EXPECT_EQ(m_search.m_pConOrig, nullptr) << c.what;
    }
}

TEST_F(ClosestContact, AHitTestGathersNothingAndAnEmptyVolumeFindsNothing)
{
    ContainContext empty = Volume();
    // With no block, the volume has no contact and the search fails.
    EXPECT_FALSE(TheScene().ContainSearch(m_search, empty));

    m_world.AddBlock(Box3(20, -1, -1, 22, 1, 1), 0);
    // In hit-test mode the search reports that something is there but chooses no face, so
    // m_nClosest stays -1.
    m_search.m_bHitTest = 1;
    m_search.m_nLimit[0] = 3;
    ContainContext ctx = Volume();
    EXPECT_TRUE(TheScene().ContainSearch(m_search, ctx));
    EXPECT_EQ(m_search.m_nClosest, -1);
}

TEST_F(ClosestContact, TheRestartCallbackHasTheLastWord)
{
    m_world.AddBlock(Box3(20, -1, -1, 22, 1, 1), 0);
    m_world.AddBlock(Box3(70, -1, -1, 72, 1, 1), 0);
    m_search.m_nLimit[0] = 3;
    // The callback is offered the nearest contact once, and accepting it keeps the block at x 20.
    m_search.m_fnRestart = &AcceptAll;
    g_offers = 0;
    ContainContext ctx = Volume();
    EXPECT_TRUE(TheScene().ContainSearch(m_search, ctx));
    EXPECT_EQ(g_offers, 1);
    EXPECT_EQ(ClosestX(m_search, ctx), 20.0f);

    // Refusing the nearest block does not give the farther one: it lies behind the refused one.
    m_search.m_fnRestart = &RefuseAll;
    g_offers = 0;
    ContainContext refused = Volume();
    EXPECT_FALSE(TheScene().ContainSearch(m_search, refused));
    EXPECT_EQ(g_offers, 1);
}

TEST_F(ClosestContact, TheSearchStartsInTheRootOfItsObject)
{
    SceneGraphNode& other = m_world.AddRoot(m_sub, Box3(-200, -200, -200, 200, 200, 200));
    Block& near = m_world.AddBlock(Box3(20, -1, -1, 22, 1, 1), other.RootID());
    // The search replaces its starting root ID with the root of the relative object and writes it
    // back into m_dwRootID.
    m_search.m_hRelativeObject = Handle<BaseObject>(&near);
    m_search.m_dwRootID = 0;
    ContainContext ctx = Volume();
    EXPECT_TRUE(TheScene().ContainSearch(m_search, ctx));
    EXPECT_EQ(m_search.m_dwRootID, other.RootID());
}
