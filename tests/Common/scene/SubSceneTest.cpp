/*
 * Tests sub-scenes: the splitter that divides items by a plane, the root tree built when a level
 * is read, eye lookup, object filing, world-space bounds, proxy binding, the portal list, render
 * order with lights, and queries through a moved sub-scene. PointSplitter drives the base
 * Splitter's SplitVariance and PlanePartition with plain points. RootTreeTest writes a sub-scene
 * to an archive and reads it back, because the tree exists only after a read. SubSceneRenderTest
 * adds a second root, a portal and journaling crates, and marks their nodes visible.
 * MovedSubSceneQueryTest shifts the sub-scene 1000 along x and checks that rays, boxes and
 * enumeration still meet objects in world space.
 */
#include "Common/scene/SceneServiceCalls.h"
#include "tests/Common/scene/SceneGraphTestSupport.h"

namespace
{
typedef std::vector<std::string> Names;

// ---- The root tree ----

// Items are points on the line; the plane is a threshold in x.
class PointSplitter : public Splitter
{
public:
    // Items are indices into m_points. Swap reorders them so that a partition can gather the front
    // items first.
    explicit PointSplitter(std::vector<Vector3> points) : m_points(std::move(points)) {}
    int Count() override { return int(m_points.size()); }
    Vector3 Center(int i) override { return m_points[size_t(i)]; }
    int Base() override { return 0; }
    int ClassifyMid() override { return 1; }
    // A point on the plane, at distance 0, counts as front.
    int Classify(const Plane& plane, int i) override { return plane.DistanceToPoint(m_points[size_t(i)]) >= 0.0f; }
    void Swap(int i, int j) override { std::swap(m_points[size_t(i)], m_points[size_t(j)]); }
    // Each side's range is stored as (start, count).
    void Set(bool front, int start, int count) override { (front ? m_front : m_back) = {start, count}; }

    std::vector<Vector3> m_points;
    std::pair<int, int> m_front, m_back;
};

TEST(SplitterTest, TheWidestAxisWinsAndTiesGoToTheLaterAxis)
{
    struct Case
    {
        const char* name;
        std::vector<Vector3> points;
        Vector3 normal;
    };
    // Each case makes one axis widest or ties axes. On a tie the later axis in x, y, z order gives
    // the normal, so an x and y tie yields y and a three-way tie yields z.
    const Case cases[] = {
        {"x widest", {Vector3(-4, 1, 1), Vector3(4, -1, -1)}, Vector3(1, 0, 0)},
        {"x and y tie", {Vector3(-2, -2, 0), Vector3(2, 2, 0)}, Vector3(0, 1, 0)},
        {"y and z tie", {Vector3(0, -2, -2), Vector3(0, 2, 2)}, Vector3(0, 0, 1)},
        {"all tie", {Vector3(-1, -1, -1), Vector3(1, 1, 1)}, Vector3(0, 0, 1)},
        {"y widest", {Vector3(0, -3, 1), Vector3(0, 3, -1)}, Vector3(0, 1, 0)},
    };
    for (const Case& c : cases)
    {
        PointSplitter splitter(c.points);
        Plane plane;
        // The centre argument is a point on the plane, so passing the origin gives w = 0.
        splitter.SplitVariance(Vector3::Zero, plane);
        EXPECT_EQ(XYZ(plane.Normal()), XYZ(c.normal)) << c.name;
        EXPECT_EQ(plane.w, 0.0f) << c.name;
    }
}

TEST(SplitterTest, PartitionPutsFrontItemsFirstAndReportsBothSides)
{
    PointSplitter through({Vector3(4, 1, 1), Vector3(6, 1, 1)});
    Plane plane;
    // The two points spread only in x, so the plane is x = 5 through the given centre, and (5,7,7)
    // lies on it.
    through.SplitVariance(Vector3(5, 1, 1), plane);
    EXPECT_EQ(plane.DistanceToPoint(Vector3(5, 7, 7)), 0.0f);
    PointSplitter splitter({Vector3(-1, 0, 0), Vector3(2, 0, 0), Vector3(-3, 0, 0), Vector3(4, 0, 0), Vector3(5, 0, 0)});
    // Against x ≥ 0, the points 2, 4 and 5 are front and -1 and -3 are back, so the front range is
    // (0,3) and the back range is (3,2).
    splitter.PlanePartition(Plane(1, 0, 0, 0));
    EXPECT_EQ(splitter.m_front, std::make_pair(0, 3));
    EXPECT_EQ(splitter.m_back, std::make_pair(3, 2));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(splitter.m_points[size_t(i)].x >= 0.0f, i < 3) << i;
}

class RootTreeTest : public SceneGraphTest
{
protected:
    // Replaces the roots by tops with the boxes and builds the tree as a level read does.
    void Roots(const std::vector<AxisAlignedBoundingBox>& boxes)
    {
        m_pSubScene->AllocRoots(int(boxes.size()));
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            // Whatever root the slot holds is deleted before a fresh one takes its place.
            delete m_pSubScene->m_ppRoots[i];
            m_pSubScene->m_ppRoots[i] = NewRoot();
            m_pSubScene->m_ppRoots[i]->m_pNode->m_Box = boxes[i];
            m_pSubScene->m_ppRoots[i]->m_pNode->SetSubScene(m_pSubScene);
            // Root IDs carry sub-scene index 1 in the high half and the root index in the low
            // half, for example 0x00010000 for root 0.
            m_pSubScene->m_ppRoots[i]->m_pNode->SetRootID(MakeRootID(1, u32(i)));
        }
        BuildTree();
    }
    void BuildTree()
    {
        // The tree is built when a level is read; a level of just these roots builds it.
        const Bytes level = WriteArchive(0, kMagic, kVersions, [&](Archive& ar) { m_pSubScene->Serialize(ar); });
        // The read goes into a new sub-scene 1, so any pointer kept into the old m_pSubScene is
        // stale afterwards.
        delete m_pSubScene;
        m_pSubScene = MakeSubScene(1);
        ASSERT_TRUE(ReadArchive(level, kMagic, kVersions, [&](Archive& ar) { m_pSubScene->Serialize(ar); }));
    }
    // The tree as text: leaves by root index, inner nodes as (front back).
    static std::string Shape(const SubScene::SubNode* node)
    {
        // A missing child prints as "-". A front pair of roots 0 and 2 over a back leaf 1 prints
        // "((0 2) 1)".
        if (!node)
            return "-";
        if (node->IsLeaf())
            return std::to_string(node->m_wRootIdx);
        return "(" + Shape(node->m_pFront) + " " + Shape(node->m_pBack) + ")";
    }
    static constexpr u32 kMagic = ArchiveMagic("SUBS");
    static constexpr u16 kVersions[] = {182, 0};
};

TEST_F(RootTreeTest, RootsAreSplitAcrossTheWidestSpreadOfTheirCentres)
{
    struct Case
    {
        const char* name;
        std::vector<AxisAlignedBoundingBox> boxes;
        std::string shape;
    };
    // Centres decide the split. In x, roots 0 and 2 (x 10.5 and 11.5) form the front before root 1
    // (x -9.5). In z, the +z roots 3 and 1 form the front. The nested boxes share one centre, so
    // the list is halved instead, giving (0 (1 2)).
    const Case cases[] = {
        {"one root", {Box(0, 0, 0, 1, 1, 1)}, "0"},
        {"two roots", {Box(0, 0, 0, 1, 1, 1), Box(5, 0, 0, 6, 1, 1)}, "(0 1)"},
        {"split in x",
         {Box(10, 0, 0, 11, 1, 1), Box(-10, 0, 0, -9, 1, 1), Box(11, 0, 0, 12, 1, 1)},
         "((0 2) 1)"},
        {"split in z",
         {Box(0, 0, -10, 1, 1, -9), Box(0, 0, 10, 1, 1, 11), Box(0, 0, -11, 1, 1, -10), Box(0, 0, 12, 1, 1, 13)},
         "((3 1) (2 0))"},
        {"all on one side: halves",
         {Box(-10, -10, -10, 10, 10, 10), Box(-9, -9, -9, 9, 9, 9), Box(-8, -8, -8, 8, 8, 8)},
         "(0 (1 2))"},
    };
    for (const Case& c : cases)
    {
        Roots(c.boxes);
        EXPECT_EQ(Shape(m_pSubScene->m_pRootTree), c.shape) << c.name;
        // The tree's top box must be the union of all the root boxes.
        AxisAlignedBoundingBox all = c.boxes[0];
        for (const AxisAlignedBoundingBox& b : c.boxes)
            all.Add(b);
        EXPECT_EQ(XYZ(m_pSubScene->m_pRootTree->m_Box.m_vecMin), XYZ(all.m_vecMin)) << c.name;
        EXPECT_EQ(XYZ(m_pSubScene->m_pRootTree->m_Box.m_vecMax), XYZ(all.m_vecMax)) << c.name;
    }
}

TEST_F(RootTreeTest, ALevelWithoutRootsHasOneEmptyRootAndNoTree)
{
    m_pSubScene->AllocRoots(0);
    BuildTree();
    // A level with no roots still reads back as one root with ID 0x00010000 and no tree, and its
    // portal root takes the low half 0xFFFE.
    EXPECT_EQ(m_pSubScene->m_wRootCount, 1);
    EXPECT_EQ(m_pSubScene->m_pRootTree, nullptr);
    ASSERT_NE(m_pSubScene->GetRoot(0), nullptr);
    EXPECT_EQ(m_pSubScene->GetRoot(0)->m_pNode->RootID(), 0x00010000u);
    EXPECT_EQ(m_pSubScene->PortalRoot()->m_pNode->RootID(), 0x0001FFFEu);
}

// ---- Eye, filing, bounds, proxy ----

TEST_F(SceneGraphTest, FindEyeLooksInTheChosenRootAndFallsBackToItsTop)
{
    // The left half of the top node, so an eye at x = -5 falls in it.
    SceneGraphNode* left = Child(Top(), 0, Box(-100, -100, -100, 0, 100, 100));
    EXPECT_EQ(m_pSubScene->FindEye(Vector3(-5, 0, 0), 0), left);
    // A point outside every box, with root index 0xFFFE, yields Top() rather than null.
    EXPECT_EQ(m_pSubScene->FindEye(Vector3(500, 0, 0), 0xFFFE), Top());
    EXPECT_FALSE(m_pSubScene->m_dwFlags & SubScene::INNER_EYE);
    Matrix3 m = Matrix3::I;
    m.SetTranslation(Vector3(50, 0, 0));
    m_pSubScene->SetTransform(&m);
    // World (45, 0, 0) lies at -5 in the sub-scene.
    EXPECT_EQ(m_pSubScene->FindEye(Vector3(45, 0, 0), 0), left);
}

TEST_F(SceneGraphTest, ObjectsOfferedToASubSceneWithoutRootsMakeRootZero)
{
    SubScene* empty = MakeSubScene(2);
    Crate* crate = MakeCrate("a", Vector3(1000, 0, 0));
    // Sub-scene 2 has no roots, so the offered object creates root 0 and gets ID 0x00020000 in
    // place of the asked 0x0002FFFF.
    empty->AddObject(Handle<BaseObject>(crate), nullptr, 0x0002FFFF, crate->m_Bounds);
    ASSERT_EQ(empty->m_wRootCount, 1);
    EXPECT_EQ(crate->SceneRootID(), 0x00020000u);
    EXPECT_EQ(Listed(empty->GetRoot(0)->m_pNode), Names{"a"});
    crate->Destroy();
    delete empty;
}

TEST_F(SceneGraphTest, FilingStartsAtTheHintOnlyWhenItIsInTheChosenRoot)
{
    SceneGraphNode* left = Child(Top(), 0, Box(-100, -100, -100, 0, 100, 100));
    SceneGraphNode* leftLow = Child(left, 0, Box(-100, -100, -100, 0, 0, 100));
    Crate* crate = MakeCrate("a", Vector3(-50, -50, 0));
    // The hint leftLow lies in root 0, the chosen root, so filing starts there and the crate stays
    // there.
    m_pSubScene->AddObject(Handle<BaseObject>(crate), leftLow, 0x00010000, crate->m_Bounds);
    EXPECT_EQ(crate->m_pSceneGraphNode, static_cast<SceneGraphNodeBase*>(leftLow));
    Crate* far = MakeCrate("far", Vector3(5000, 0, 0));
    // Here the chosen root is the portal root, so the hint in root 0 is ignored.
    m_pSubScene->AddObject(Handle<BaseObject>(far), leftLow, 0x0001FFFE, far->m_Bounds);
    EXPECT_EQ(far->SceneRootID(), 0x0001FFFEu); // no node holds it: the portal root's top keeps it
}

TEST_F(SceneGraphTest, BoundsAndFarDistanceAreInWorldSpace)
{
    // A top box of -1..1 in x, moved by 10, gives world x 9..11.
    Top()->m_Box = Box(-1, -2, -3, 1, 2, 3);
    Matrix3 m = Matrix3::I;
    m.SetTranslation(Vector3(10, 0, 0));
    m_pSubScene->SetTransform(&m);
    AxisAlignedBoundingBox bounds;
    m_pSubScene->GetBounds(bounds);
    EXPECT_EQ(XYZ(bounds.m_vecMin), XYZ(Vector3(9, -2, -3)));
    EXPECT_EQ(XYZ(bounds.m_vecMax), XYZ(Vector3(11, 2, 3)));
    // Corner 0 is the maximum corner, corner 7 the minimum.
    EXPECT_EQ(m_pSubScene->MaxFarDist(Plane(1, 0, 0, 0), 0), 11.0f);
    // Plane x = 0 at the maximum corner x = 11 gives 11, and plane x − 1 = 0 at the minimum corner
    // x = 9 gives 8.
    EXPECT_EQ(m_pSubScene->MaxFarDist(Plane(1, 0, 0, -1), 7), 8.0f);
}

TEST_F(SceneGraphTest, SubSceneZeroNeverMovesButTellsItsObjects)
{
    SubScene* world = MakeSubScene(0);
    Crate* crate = MakeCrate("a", Vector3::Zero);
    world->AddObject(Handle<BaseObject>(crate), nullptr, 0, crate->m_Bounds);
    Matrix3 m = Matrix3::I;
    m.SetTranslation(Vector3(10, 0, 0));
    // Sub-scene 0 keeps the identity despite the translation, yet its object is still told that it
    // moved, and it refuses any proxy.
    world->SetTransform(&m);
    EXPECT_TRUE(world->IsIdentity());
    EXPECT_EQ(Journal(), Names{"a.Moved"});
    EXPECT_FALSE(world->SetProxy(Handle<BaseObject>(crate)));
    crate->Destroy();
    delete world;
}

TEST_F(SceneGraphTest, AProxyIsBoundOnceAndClearedOnlyByItself)
{
    Crate* a = MakeCrate("a", Vector3::Zero);
    Crate* b = MakeCrate("b", Vector3::Zero);
    // ProxyRootID is 0 until the proxy is filed, and afterwards it is the root that the proxy was
    // filed under.
    EXPECT_EQ(m_pSubScene->ProxyRootID(), 0u);
    EXPECT_TRUE(m_pSubScene->SetProxy(Handle<BaseObject>(a)));
    EXPECT_TRUE(m_dialogs.Quiet());
    m_pSubScene->AddObject(Handle<BaseObject>(a), nullptr, 0x00010000, a->m_Bounds);
    EXPECT_EQ(m_pSubScene->ProxyRootID(), 0x00010000u);
    // A second proxy still replaces the first, as the later GetProxy shows, but the claim is
    // reported as an assertion.
    EXPECT_TRUE(m_pSubScene->SetProxy(Handle<BaseObject>(b)));
    EXPECT_TRUE(m_dialogs.Saw("m_hProxy.IsNull () || m_hProxy == hProxy"));
    // Clearing by a proxy that is not the current one leaves the current proxy in place.
    m_pSubScene->ClearProxy(Handle<BaseObject>(a));
    EXPECT_EQ(m_pSubScene->GetProxy().Ptr(), static_cast<BaseObject*>(b));
    m_pSubScene->ClearProxy(Handle<BaseObject>(b));
    EXPECT_TRUE(m_pSubScene->GetProxy().IsNull());
    m_dialogs.Texts().clear();
}

TEST_F(SceneGraphTest, PortalsAreListedOnceAndLookedUpSafely)
{
    auto* portal = static_cast<ScenePortal*>(Scene::CreateObject(CLASS_SCENE_PORTAL));
    m_pSubScene->AddPortal(portal);
    // The second add of the same portal is ignored.
    m_pSubScene->AddPortal(portal);
    EXPECT_EQ(m_pSubScene->PortalCount(), 1);
    EXPECT_EQ(m_pSubScene->GetPortal(0), portal);
    // Indices out of range on either side give null, and a null portal has index -1.
    EXPECT_EQ(m_pSubScene->GetPortal(-1), nullptr);
    EXPECT_EQ(m_pSubScene->GetPortal(1), nullptr);
    EXPECT_EQ(m_pSubScene->GetPortalIdx(nullptr), -1);
}

// ---- Rendering order ----

class SubSceneRenderTest : public SceneGraphTest
{
protected:
    void SetUp() override
    {
        SceneGraphTest::SetUp();
        // Two roots, with root 1's top spanning x 200..400, apart from root 0's.
        m_pSubScene->AllocRoots(2);
        m_pSubScene->m_ppRoots[1] = NewRoot();
        m_pSubScene->m_ppRoots[1]->Init(m_pSubScene);
        Top(1)->m_Box = Box(200, -100, -100, 400, 100, 100);
        SceneGraphNode* portalTop = m_pSubScene->PortalRoot()->m_pNode;
        // One crate per top is filed straight into the node data, so the journal shows which root
        // Render drew when.
        Top(0)->SceneGraphData::AddObject(Handle<BaseObject>(MakeCrate("root0", Vector3::Zero)), Top(0));
        Top(1)->SceneGraphData::AddObject(Handle<BaseObject>(MakeCrate("root1", Vector3(300, 0, 0))), Top(1));
        m_pPortal = static_cast<ScenePortal*>(Scene::CreateObject(CLASS_SCENE_PORTAL));
        m_pPortal->m_pNode[0] = Top(0);
        m_pSubScene->AddPortal(m_pPortal);
        Crate* onPortal = MakeCrate("portal", Vector3(150, 0, 0));
        // The crate on the portal root holds the portal pointer in m_iSceneData. TearDown zeroes
        // this field on every crate before the base teardown runs.
        onPortal->m_iSceneData = reinterpret_cast<intptr_t>(m_pPortal);
        portalTop->SceneGraphData::AddObject(Handle<BaseObject>(onPortal), portalTop);
        // A new pass begins, then each top is stamped with the current visible state so that
        // Render treats all three as visible.
        SceneGraphStateNode::AdvancePass();
        for (SceneGraphStateNode* node : {static_cast<SceneGraphStateNode*>(Top(0)), static_cast<SceneGraphStateNode*>(Top(1)),
                                          static_cast<SceneGraphStateNode*>(portalTop)})
            node->m_dwVisStamp = SceneGraphStateNode::sm_dwVisibleState;
    }
    void TearDown() override
    {
        for (Handle<Crate>& crate : m_crates)
            crate->m_iSceneData = 0;
        SceneGraphTest::TearDown();
    }
    ScenePortal* m_pPortal = nullptr;
};

TEST_F(SubSceneRenderTest, TheEyesRootIsDrawnFirstThenTheOthersInOrder)
{
    struct Case
    {
        u16 eye;
        Names order;
    };
    // The eye's root draws first, then the others by index, with the portal root last unless it
    // holds the eye. Eye index 0xFFFF draws nothing.
    const Case cases[] = {
        {1, {"root1.Render", "root0.Render", "portal.Render"}},
        {0, {"root0.Render", "root1.Render", "portal.Render"}},
        // An eye on a portal: the portal root is the eye's root.
        {0xFFFE, {"portal.Render", "root0.Render", "root1.Render"}},
        {0xFFFF, {}},
    };
    for (const Case& c : cases)
    {
        Journal().clear();
        m_pSubScene->m_wEyeRootIdx = c.eye;
        m_pSubScene->Render();
        EXPECT_EQ(Journal(), c.order) << c.eye;
    }
}

TEST_F(SubSceneRenderTest, RootsAreDrawnWithTheirOwnLights)
{
    // Only root 1 has a light.
    m_pSubScene->GetRoot(1)->AddLight(BaseObject::Construct<Light>());
    m_pSubScene->m_wEyeRootIdx = 0;
    m_pSubScene->Render();
    // The portal root is drawn last, with its empty list.
    EXPECT_EQ(SceneServiceCalls::sm_pActiveLights, nullptr);
    // With the eye on the portal root, root 1 draws last, so its light list is still active after
    // Render.
    m_pSubScene->m_wEyeRootIdx = 0xFFFE;
    m_pSubScene->Render();
    EXPECT_EQ(SceneServiceCalls::sm_pActiveLights, m_pSubScene->GetRoot(1)->m_pLights);
}
}

namespace
{
// ---- Queries through a moved sub-scene ----

// The sub-scene moved 1000 along x: its top node (-100..100) lies about world x = 1000, where a
// crate stands (objects keep world bounds).
class MovedSubSceneQueryTest : public SceneGraphTest
{
protected:
    void SetUp() override
    {
        SceneGraphTest::SetUp();
        Matrix3 m = Matrix3::I;
        m.SetTranslation(Vector3(1000, 0, 0));
        m_pSubScene->SetTransform(&m);
        m_pCrate = MakeCrate("a", Vector3(1000, 0, 0));
        // The hit flag makes the crate report a hit when it is asked.
        m_pCrate->m_bHit = true;
        m_pSubScene->AddObject(Handle<BaseObject>(m_pCrate), nullptr, 0x00010000, Box(-1, -1, -1, 1, 1, 1));
    }
    RayCollisionContext Ray(u32 flags) const
    {
        RayCollisionContext ctx;
        // A ray from (1000, -50, 0) running 100 units along +y passes through the crate at x =
        // 1000.
        ctx.m_Ray.Start = Vector3(1000, -50, 0);
        ctx.m_Ray.Delta = Vector3(0, 100, 0);
        ctx.m_dwFlags = flags;
        ctx.SetupContext(true);
        ctx.CollideAllObjects();
        return ctx;
    }
    Crate* m_pCrate = nullptr;
};

TEST_F(MovedSubSceneQueryTest, RaysReachObjectsInWorldSpaceAndEndThere)
{
    for (const u32 flags : {0u, u32(CollisionContext::ANY_HIT)})
    {
        RayCollisionContext ctx = Ray(flags);
        EXPECT_TRUE(m_pSubScene->Collide(ctx, 0)) << flags;
        // The crate is asked with the world start. On return the ray is back in world space and is
        // not flagged as object space, with or without ANY_HIT.
        EXPECT_EQ(XYZ(m_pCrate->m_vRayStartAsked), XYZ(Vector3(1000, -50, 0))) << flags;
        EXPECT_EQ(XYZ(ctx.m_Ray.Start), XYZ(Vector3(1000, -50, 0))) << flags;
        EXPECT_FALSE(ctx.m_dwState & RayCollisionContext::IN_OBJECT_SPACE) << flags;
    }
}

TEST_F(MovedSubSceneQueryTest, ARayPastTheMovedBoxesHitsNothing)
{
    RayCollisionContext ctx = Ray(0);
    // x = 0 lies within the top box's unmoved extent but not its world place around 1000, so
    // nothing is hit and the start is left alone.
    ctx.m_Ray.Start = Vector3(0, -50, 0);
    ctx.SetupContext(true);
    EXPECT_FALSE(m_pSubScene->Collide(ctx, 0));
    EXPECT_EQ(XYZ(ctx.m_Ray.Start), XYZ(Vector3(0, -50, 0)));
}

TEST_F(MovedSubSceneQueryTest, BoxesReachObjectsInWorldSpaceAndAreGivenBack)
{
    for (const u32 flags : {0u, u32(CollisionContext::ANY_HIT)})
    {
        ContainContext ctx;
        // A 10-unit box centred on the crate at world (1000,0,0).
        ctx.m_Box = OrientedBoundingBox(Box(995, -5, -5, 1005, 5, 5));
        ctx.m_dwFlags = flags;
        ctx.m_pfnCallback = &RayCollisionContext::AllObjectCallback;
        EXPECT_TRUE(m_pSubScene->Contain(ctx, 0)) << flags;
        // The crate sees the world centre, and the box's translation is in world space again after
        // the call.
        EXPECT_EQ(XYZ(m_pCrate->m_vBoxCentreAsked), XYZ(Vector3(1000, 0, 0))) << flags;
        EXPECT_EQ(XYZ(ctx.m_Box.m.GetTranslation()), XYZ(Vector3(1000, 0, 0))) << flags;
    }
}

TEST_F(MovedSubSceneQueryTest, EnumerationComparesWorldBoxes)
{
    // The callback returns the object it is handed, so ContainObjects gives back the matching
    // object, or null when none matches.
    const auto first = [](Handle<BaseTarget> o, const AxisAlignedBoundingBox*, void*) { return o; };
    const AxisAlignedBoundingBox near = Box(990, -10, -10, 1010, 10, 10);
    // This box overlaps the top node's unmoved extent but not its world place, so nothing is
    // found.
    const AxisAlignedBoundingBox origin = Box(-10, -10, -10, 10, 10, 10);
    EXPECT_EQ(m_pSubScene->ContainObjects(nullptr, first, nullptr, &near).Ptr(), static_cast<BaseTarget*>(m_pCrate));
    EXPECT_TRUE(m_pSubScene->ContainObjects(nullptr, first, nullptr, &origin).IsNull());
}
}
