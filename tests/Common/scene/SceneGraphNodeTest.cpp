#include <algorithm>
#include <bit>
#include <map>
#include <random>
#include <type_traits>
#include <utility>

#include "Common/effects/SceneSound.h"
#include "Common/effects/SoundCanvas.h"
#include "Common/scene/SceneServiceCalls.h"
#include "tests/Common/effects/RayTestSupport.h"
#include "tests/Common/scene/SceneGraphTestSupport.h"

namespace
{
typedef std::vector<std::string> Names;

// The top node split in two halves along x, the left half split again along y.
class SceneGraphFilingTest : public SceneGraphTest
{
protected:
    void SetUp() override
    {
        SceneGraphTest::SetUp();
        m_pLeft = Child(Top(), 0, Box(-100, -100, -100, 0, 100, 100));
        m_pRight = Child(Top(), 1, Box(0, -100, -100, 100, 100, 100));
        m_pLeftLow = Child(m_pLeft, 0, Box(-100, -100, -100, 0, 0, 100));
        m_pLeftHigh = Child(m_pLeft, 1, Box(-100, 0, -100, 0, 100, 100));
    }
    // Files the crate from the node, as the scene does, with its world bounds.
    bool File(SceneNode* from, Crate* crate) { return from->AddObject(nullptr, Handle<BaseObject>(crate), crate->m_Bounds); }
    // Three crates a query may meet under the top node, the middle one passed by.
    void FileCratesOneToPassBy()
    {
        for (const char* name : {"a", "passed", "b"})
        {
            Crate* crate = MakeCrate(name, Vector3(50, 50, 0));
            crate->m_bHit = true;
            crate->m_bPassedBy = std::string(name) == "passed";
            File(Top(), crate);
        }
    }

    SceneGraphNode *m_pLeft = nullptr, *m_pRight = nullptr, *m_pLeftLow = nullptr, *m_pLeftHigh = nullptr;
};

TEST_F(SceneGraphFilingTest, AnObjectGoesToTheDeepestNodeHoldingItsBox)
{
    struct Case
    {
        const char* name;
        Vector3 at;
        f32 half;
        int node; // 0 top, 1 left, 2 right, 3 left-low, 4 left-high
    };
    const Case cases[] = {
        {"deep", Vector3(-50, -50, 0), 1.0f, 3},
        {"straddles the left children", Vector3(-50, 0, 0), 1.0f, 1},
        {"straddles the halves", Vector3(0, 50, 0), 1.0f, 0},
        {"right", Vector3(50, 0, 0), 1.0f, 2},
        {"on the edge", Vector3(-99, -99, 0), 1.0f, 3},
    };
    SceneGraphNode* nodes[] = {Top(), m_pLeft, m_pRight, m_pLeftLow, m_pLeftHigh};
    for (const Case& c : cases)
    {
        Crate* crate = MakeCrate(c.name, c.at, c.half);
        EXPECT_TRUE(File(Top(), crate)) << c.name;
        EXPECT_EQ(crate->m_pSceneGraphNode, static_cast<SceneGraphNodeBase*>(nodes[c.node])) << c.name;
    }
    EXPECT_EQ(Listed(Top()), Names{"straddles the halves"});
    EXPECT_EQ(Listed(m_pLeftLow), (Names{"on the edge", "deep"})); // new objects go to the front
}

TEST_F(SceneGraphFilingTest, TheSearchClimbsFromAStartingNodeThatDoesNotHoldTheBox)
{
    Crate* crate = MakeCrate("a", Vector3(50, 50, 0));
    EXPECT_TRUE(File(m_pLeftLow, crate));
    EXPECT_EQ(crate->m_pSceneGraphNode, static_cast<SceneGraphNodeBase*>(m_pRight));
    Crate* outside = MakeCrate("outside", Vector3(500, 0, 0));
    EXPECT_FALSE(File(m_pLeftLow, outside));
    EXPECT_EQ(outside->m_pSceneGraphNode, nullptr);
}

TEST_F(SceneGraphFilingTest, MovingAcrossNodesLeavesTheOldList)
{
    Crate* crate = MakeCrate("a", Vector3(-50, -50, 0));
    File(Top(), crate);
    crate->m_vPosition = Vector3(50, 50, 0);
    crate->m_Bounds = crate->CalculateBounds();
    File(m_pLeftLow, crate);
    EXPECT_TRUE(Listed(m_pLeftLow).empty());
    EXPECT_EQ(Listed(m_pRight), Names{"a"});
    EXPECT_EQ(crate->SceneRootID(), 0x00010000u);
    EXPECT_EQ(crate->GetScene().Ptr(), m_hScene.Ptr());
}

// An object leaves its list from any place in it, the others keeping their order; filed again, it
// goes to the front; and the list stays sound for every later leave.
TEST_F(SceneGraphFilingTest, AnObjectLeavesFromAnyPlaceInItsList)
{
    struct Case
    {
        const char* leaving;
        Names left;
    };
    const Case cases[] = {
        {"d", {"c", "b", "a"}}, // the front
        {"b", {"d", "c", "a"}},
        {"a", {"d", "c", "b"}}, // the end
    };
    for (const Case& c : cases)
    {
        std::map<std::string, Crate*> crates;
        for (const char* name : {"a", "b", "c", "d"})
            File(Top(), crates[name] = MakeCrate(name, Vector3(-50, -50, 0)));
        crates[c.leaving]->RemoveFromScene(true);
        EXPECT_EQ(Listed(m_pLeftLow), c.left) << c.leaving;
        EXPECT_EQ(crates[c.leaving]->m_pSceneGraphNode, nullptr) << c.leaving;
        File(Top(), crates[c.leaving]);
        Names refiled{c.leaving};
        refiled.insert(refiled.end(), c.left.begin(), c.left.end());
        EXPECT_EQ(Listed(m_pLeftLow), refiled) << c.leaving;
        for (const char* name : {"c", "a", "d", "b"})
            crates[name]->RemoveFromScene(true);
        EXPECT_TRUE(Listed(m_pLeftLow).empty()) << c.leaving;
    }
    EXPECT_TRUE(m_dialogs.Texts().empty());
}

TEST_F(SceneGraphFilingTest, ANewNodeHoldsNothingUntilItHasABox)
{
    auto* fresh = static_cast<SceneGraphNode*>(Scene::CreateObject(CLASS_SCENE_GRAPH_NODE));
    Crate* crate = MakeCrate("a", Vector3::Zero);
    EXPECT_FALSE(fresh->AddObject(nullptr, Handle<BaseObject>(crate), crate->m_Bounds));
    EXPECT_TRUE(fresh->ContainObjects(nullptr, [](Handle<BaseTarget> o, const AxisAlignedBoundingBox*, void*) { return o; },
                                      nullptr, &crate->m_Bounds)
                    .IsNull());
    fresh->DeleteNode();
}

TEST_F(SceneGraphFilingTest, ContainPointFindsTheDeepestNodeAndTheTopAnswersForOutside)
{
    EXPECT_EQ(Top()->ContainPoint(Vector3(-50, 50, 0)), m_pLeftHigh);
    EXPECT_EQ(Top()->ContainPoint(Vector3(50, 50, 0)), m_pRight);
    EXPECT_EQ(Top()->ContainPoint(Vector3(500, 0, 0)), Top());
    EXPECT_EQ(m_pLeft->ContainPoint(Vector3(500, 0, 0)), nullptr);
}

TEST_F(SceneGraphFilingTest, ChildrenTakeTheirOwnersPlace)
{
    EXPECT_EQ(m_pLeftLow->GetParent(), m_pLeft);
    EXPECT_EQ(m_pLeftLow->GetSubScene(), m_pSubScene);
    EXPECT_EQ(m_pLeftLow->RootID(), Top()->RootID());
    EXPECT_EQ(m_pLeftLow->GetScene(), m_hScene.Ptr());
}

TEST_F(SceneGraphFilingTest, EnumerationFiltersByClassAndBoxAndStopsAtTheFirstAnswer)
{
    Crate* a = MakeCrate("a", Vector3(-50, -50, 0));
    Crate* b = MakeCrate("b", Vector3(50, 50, 0));
    File(Top(), a);
    File(Top(), b);
    std::vector<std::string> seen;
    const auto collect = [](Handle<BaseTarget> o, const AxisAlignedBoundingBox*, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(static_cast<Crate*>(o.Ptr())->m_name);
        return Handle<BaseTarget>();
    };
    const AxisAlignedBoundingBox right = Box(10, 10, -10, 90, 90, 10);
    Top()->ContainObjects(CLASSOF(Crate), collect, &seen, &right);
    EXPECT_EQ(seen, Names{"b"});
    seen.clear();
    Top()->ContainObjects(CLASSOF(Crate), collect, &seen, nullptr);
    EXPECT_EQ(seen, (Names{"a", "b"}));
    const auto first = [](Handle<BaseTarget> o, const AxisAlignedBoundingBox*, void*) { return o; };
    EXPECT_EQ(Top()->ContainObjects(nullptr, first, nullptr, nullptr).Ptr(), static_cast<BaseTarget*>(a));
}

// A callback may take the object it is given off the list: the walk goes on from the object that
// followed it, past those the filter passes over.
TEST_F(SceneGraphFilingTest, TheEnumerationGoesOnPastObjectsItsCallbackRemoves)
{
    for (const char* name : {"a", "b", "far", "c"})
        File(Top(), MakeCrate(name, std::string(name) == "far" ? Vector3(0, 90, 0) : Vector3(0, 0, 0)));
    struct Walk
    {
        SceneGraphNode* node;
        std::vector<std::string> seen;
    } walk{Top(), {}};
    const auto take = [](Handle<BaseTarget> o, const AxisAlignedBoundingBox*, void* data) {
        auto& w = *static_cast<Walk*>(data);
        w.seen.push_back(static_cast<Crate*>(o.Ptr())->m_name);
        w.node->SceneGraphData::RemoveObject(Handle<BaseObject>(static_cast<Crate*>(o.Ptr())));
        return Handle<BaseTarget>();
    };
    const AxisAlignedBoundingBox middle = Box(-10, -10, -10, 10, 10, 10);
    Top()->ContainObjects(CLASSOF(Crate), take, &walk, &middle);
    EXPECT_EQ(walk.seen, (Names{"c", "b", "a"}));
    EXPECT_EQ(Listed(Top()), Names{"far"});
}

// The filter that notes the names of the objects it is asked about.
bool NoteAsked(Handle<BaseObject> o, void* data)
{
    static_cast<Names*>(data)->push_back(static_cast<Crate*>(o.Ptr())->m_name);
    return true;
}

// A box query of side 4 around the crates at (50, 50, 0) whose filter is callback.
ContainContext BoxAroundCrates(CollisionCallback callback, void* data)
{
    ContainContext ctx;
    ctx.m_Box.m = Matrix3::I;
    ctx.m_Box.m.SetTranslation(Vector3(50, 50, 0));
    ctx.m_Box.size = Vector3(2.0f);
    ctx.m_pfnCallback = callback;
    ctx.m_pCallbackData = data;
    return ctx;
}

// The filter of a ray query is asked only about the objects the ray may hit.
TEST_F(SceneGraphFilingTest, ARayAsksItsFilterOnlyAboutObjectsItMayHit)
{
    FileCratesOneToPassBy();
    Names asked;
    RayCollisionContext ctx;
    ctx.m_Ray.Start = Vector3(50, 50, 10);
    ctx.m_Ray.Delta = Vector3(0, 0, -20);
    ctx.SetupContext(true);
    ctx.m_pfnCallback = NoteAsked;
    ctx.m_pCallbackData = &asked;
    EXPECT_TRUE(Top()->Collide(ctx, false));
    EXPECT_EQ(asked, (Names{"b", "a"}));
}

// The filter of a box query is asked only about the objects the box may meet, unless the query
// asks it about them all; the answer is the same.
TEST_F(SceneGraphFilingTest, ABoxAsksItsFilterAboutObjectsItMayMeetUnlessToldToAskOfAll)
{
    FileCratesOneToPassBy();
    for (const bool bAll : {false, true})
    {
        Names asked;
        ContainContext ctx = BoxAroundCrates(NoteAsked, &asked);
        ctx.m_bAskFilterOfAll = bAll;
        const AxisAlignedBoundingBox bounds = Box(48, 48, -2, 52, 52, 2);
        EXPECT_TRUE(Top()->Contain(ctx, ctx.m_Box, bounds)) << bAll;
        EXPECT_EQ(asked, bAll ? (Names{"b", "passed", "a"}) : (Names{"b", "a"})) << bAll;
        EXPECT_EQ(ctx.m_aFaces.Count(), 0) << bAll;
    }
}

// A crate that, as an entity, no query meets outside its bounds, and that counts the calls asking
// it so; a ray's hit on it narrows the ray.
class BoundedCrate : public Crate
{
public:
    bool Collide(RayCollisionContext& ctx) override
    {
        if (!Crate::Collide(ctx))
            return false;
        ctx.m_fHitT *= 0.75f;
        return true;
    }
    bool RayPassesBy(RayCollisionContext& ctx) override
    {
        ++m_nAsked;
        return !(ctx.*ctx.m_pfnBoxTest)(m_Bounds);
    }
    bool ContainPassesBy(ContainContext& ctx) override
    {
        ++m_nAsked;
        return !ctx.m_Box.Intersect(m_Bounds);
    }
    int m_nAsked = 0;
};

// Seeded rays (general, straight down, level, along an axis) and turned boxes through a graph of
// crates met only within their bounds, the crates moving between them: passing them by on their
// bounds, without asking, the queries ask their filters about the same crates in the same order
// and end with the same answers as when every crate is asked.
TEST_F(SceneGraphFilingTest, QueriesPassingByOnBoundsMeetTheSameObjectsInTheSameOrder)
{
    std::mt19937 rng(71);
    const auto uniform = [&rng](f32 lo, f32 hi) { return std::uniform_real_distribution<f32>(lo, hi)(rng); };
    const auto point = [&](f32 r) { return Vector3(uniform(-r, r), uniform(-r, r), uniform(-r, r)); };
    std::vector<BoundedCrate*> crates;
    std::vector<Vector3> starts;
    for (int i = 0; i < 80; ++i)
    {
        const Handle<BoundedCrate> made = BaseObject::Construct<BoundedCrate>();
        m_crates.push_back(Handle<Crate>(made.Ptr()));
        BoundedCrate* crate = made.Ptr();
        crate->m_name = "c" + std::to_string(i);
        crate->m_fHalf = uniform(2.0f, 20.0f);
        crate->m_bHit = true;
        crates.push_back(crate);
        starts.push_back(point(95.0f));
    }
    const auto run = [&](bool bOnBounds) {
        // Filed afresh in the same order, so that both runs walk the same lists.
        for (size_t i = 0; i < crates.size(); ++i)
        {
            crates[i]->m_bMetWithinBounds = bOnBounds;
            crates[i]->m_vPosition = starts[i];
            crates[i]->m_Bounds = crates[i]->CalculateBounds();
            File(Top(), crates[i]);
        }
        rng.seed(5);
        Names log;
        for (int q = 0; q < 600; ++q)
        {
            if (q % 50 == 49)
                for (int k = 0; k < 10; ++k)
                    crates[size_t(uniform(0.0f, 79.99f))]->SetPosition(point(95.0f));
            Vector3 delta = point(150.0f);
            if (q % 4 == 1)
                delta = Vector3(0.0f, 0.0f, delta.z);
            else if (q % 4 == 2)
                delta.z = 0.0f;
            else if (q % 4 == 3)
                delta = Vector3(delta.x, 0.0f, 0.0f);
            RayCollisionContext ray = RayFrom(point(110.0f), delta, q % 3 ? 0u : u32(CollisionContext::ANY_HIT));
            ray.m_pfnCallback = NoteAsked;
            ray.m_pCallbackData = &log;
            log.push_back(Top()->Collide(ray, false) ? "ray hit" : "ray missed");
            log.push_back(std::to_string(std::bit_cast<u32>(ray.m_fHitT)));

            ContainContext box;
            box.m_Box.m = Matrix3::I;
            box.m_Box.m.SetRotation(point(3.2f));
            box.m_Box.m.SetTranslation(point(110.0f));
            box.m_Box.size = Vector3(uniform(0.5f, 15.0f), uniform(0.5f, 15.0f), uniform(0.5f, 15.0f));
            box.m_dwFlags = q % 3 ? 0u : u32(CollisionContext::ANY_HIT);
            box.m_pfnCallback = NoteAsked;
            box.m_pCallbackData = &log;
            AxisAlignedBoundingBox bounds;
            bounds.Set(box.m_Box);
            log.push_back(Top()->Contain(box, box.m_Box, bounds) ? "box met" : "box missed");
        }
        int nAsked = 0;
        for (BoundedCrate* crate : crates)
            nAsked += std::exchange(crate->m_nAsked, 0);
        return std::make_pair(log, nAsked);
    };
    const auto [asked, nAskedEach] = run(false);
    const auto [onBounds, nAskedOnBounds] = run(true);
    EXPECT_EQ(onBounds, asked);
    EXPECT_GT(std::count_if(asked.begin(), asked.end(), [](const std::string& s) { return s[0] == 'c'; }), 200);
    EXPECT_LT(nAskedOnBounds * 10, nAskedEach);
}

// A filter may change the list it is asked from: the walk goes on from the object that came
// after the one asked about, as it does along the list. Taken out, or moved to the front, that
// object is still asked about and the walk ends after it; one filed anew goes in front, where
// the walk has been.
TEST_F(SceneGraphFilingTest, AQueryWhoseFilterChangesTheListGoesOnFromTheObjectThatCameNext)
{
    using Self = std::remove_pointer_t<decltype(this)>;
    struct Walk
    {
        Self* test;
        std::string change; // done when the filter is asked about b: "unlink c", "file e", "move d"
        std::map<std::string, Crate*> named;
        Names asked;
    };
    const auto askAndChange = [](Handle<BaseObject> o, void* data) {
        Walk& w = *static_cast<Walk*>(data);
        w.asked.push_back(static_cast<Crate*>(o.Ptr())->m_name);
        if (w.asked.back() == "b" && w.change == "unlink c")
            w.test->m_pRight->SceneGraphData::RemoveObject(Handle<BaseObject>(w.named["c"]));
        else if (w.asked.back() == "b" && w.change == "file e")
            w.test->File(w.test->Top(), w.test->MakeCrate("e", Vector3(50, 50, 0)));
        else if (w.asked.back() == "b" && w.change == "move d")
            w.test->File(w.test->Top(), w.named["d"]);
        return true;
    };
    struct Case
    {
        const char* change;
        Names asked;
    };
    const Case cases[] = {
        {"unlink c", {"a", "b", "c"}},
        {"file e", {"a", "b", "c", "d"}},
        {"move d", {"a", "b", "c"}},
    };
    for (const Case& c : cases)
        for (const bool bRay : {true, false})
        {
            Walk walk{this, c.change, {}, {}};
            for (const char* name : {"d", "c", "b", "a"})
            {
                Crate* crate = walk.named[name] = MakeCrate(name, Vector3(50, 50, 0));
                crate->m_bHit = true;
                crate->m_bMetWithinBounds = true;
                File(Top(), crate);
            }
            if (bRay)
            {
                RayCollisionContext ray = RayFrom(Vector3(50, 50, 10), Vector3(0, 0, -20));
                ray.m_pfnCallback = askAndChange;
                ray.m_pCallbackData = &walk;
                Top()->Collide(ray, false);
            }
            else
            {
                ContainContext box = BoxAroundCrates(askAndChange, &walk);
                Top()->Contain(box, box.m_Box, Box(48, 48, -2, 52, 52, 2));
            }
            EXPECT_EQ(walk.asked, c.asked) << c.change << (bRay ? " (ray)" : " (box)");
            EXPECT_EQ(Listed(m_pRight).size(), c.change == std::string("unlink c") ? 3u : c.change == std::string("file e") ? 5u : 4u);
            Top()->ClearObjects();
        }
}

TEST_F(SceneGraphFilingTest, ClearingDestroysTheObjectsOfEveryNode)
{
    Crate* a = MakeCrate("a", Vector3(-50, -50, 0));
    Crate* b = MakeCrate("b", Vector3(0, 0, 0));
    File(Top(), a);
    File(Top(), b);
    Top()->ClearObjects();
    EXPECT_TRUE(a->IsDestroyed());
    EXPECT_TRUE(b->IsDestroyed());
    EXPECT_TRUE(Listed(Top()).empty() && Listed(m_pLeftLow).empty());
}

TEST_F(SceneGraphFilingTest, ASubSceneDeletedWithObjectsDestroysThem)
{
    Crate* a = MakeCrate("a", Vector3(-50, -50, 0));
    Crate* b = MakeCrate("b", Vector3(0, 0, 0));
    File(Top(), a);
    File(Top(), b);
    delete m_pSubScene;
    m_pSubScene = MakeSubScene(1);
    EXPECT_TRUE(a->IsDestroyed() && b->IsDestroyed());
    EXPECT_EQ(a->m_pSceneGraphNode, nullptr);
}

TEST_F(SceneGraphFilingTest, RemovingAnObjectNotListedIsReportedAndChangesNothing)
{
    Crate* a = MakeCrate("a", Vector3(-50, -50, 0));
    Crate* b = MakeCrate("b", Vector3(50, 50, 0));
    File(Top(), a);
    m_pRight->SceneGraphData::RemoveObject(Handle<BaseObject>(a));
    EXPECT_TRUE(m_dialogs.Saw("BaseObject::RemoveFromScene() fucked"));
    m_pRight->SceneGraphData::RemoveObject(Handle<BaseObject>());
    EXPECT_TRUE(m_dialogs.Saw("hBO.IsValid ()"));
    EXPECT_EQ(Listed(m_pLeftLow), Names{"a"});
    (void)b;
    m_dialogs.Texts().clear();
}

// ---- Walks ----

class SceneGraphWalkTest : public SceneGraphFilingTest
{
protected:
    static void Stamp(SceneGraphStateNode* node) { node->m_dwVisStamp = SceneGraphStateNode::sm_dwVisibleState; }
};

TEST_F(SceneGraphWalkTest, OnlyVisibleNodesDrawTheirObjects)
{
    File(Top(), MakeCrate("low", Vector3(-50, -50, 0)));
    File(Top(), MakeCrate("high", Vector3(-50, 50, 0)));
    File(Top(), MakeCrate("top", Vector3(0, 50, 0)));
    SceneGraphStateNode::AdvancePass();
    for (SceneGraphStateNode* node : {static_cast<SceneGraphStateNode*>(Top()), static_cast<SceneGraphStateNode*>(m_pLeft),
                                      static_cast<SceneGraphStateNode*>(m_pLeftHigh)})
        Stamp(node);
    Top()->Render();
    EXPECT_EQ(Journal(), (Names{"top.Render", "high.Render"}));
}

TEST_F(SceneGraphWalkTest, ForceVisibleStampsTheWayUp)
{
    SceneGraphStateNode::AdvancePass();
    m_pLeftLow->ForceVisible();
    EXPECT_TRUE(m_pLeftLow->IsVisible() && m_pLeft->IsVisible() && Top()->IsVisible());
    EXPECT_FALSE(m_pRight->IsVisible() || m_pLeftHigh->IsVisible());
    SceneGraphStateNode::AdvancePass();
    EXPECT_FALSE(Top()->IsVisible());
}

// Objects on a portal are drawn only when a node on one side of their portal was reached.
TEST_F(SceneGraphWalkTest, APortalRootDrawsAnObjectOnlyThroughAVisibleSide)
{
    SceneGraphNode* portalTop = m_pSubScene->PortalRoot()->m_pNode;
    auto* portal = static_cast<ScenePortal*>(Scene::CreateObject(CLASS_SCENE_PORTAL));
    portal->m_pNode[0] = m_pLeft;
    portal->m_pNode[1] = m_pRight;
    m_pSubScene->AddPortal(portal);
    Crate* onPortal = MakeCrate("on", Vector3::Zero);
    Crate* loose = MakeCrate("loose", Vector3::Zero);
    onPortal->m_iSceneData = reinterpret_cast<intptr_t>(portal);
    portalTop->SceneGraphData::AddObject(Handle<BaseObject>(loose), portalTop);
    portalTop->SceneGraphData::AddObject(Handle<BaseObject>(onPortal), portalTop);
    EXPECT_EQ(onPortal->SceneRootID(), 0x0001FFFEu);

    SceneGraphStateNode::AdvancePass();
    Stamp(portalTop);
    portalTop->Render();
    EXPECT_TRUE(Journal().empty());
    Stamp(m_pRight);
    portalTop->Render();
    EXPECT_EQ(Journal(), Names{"on.Render"});
    onPortal->m_iSceneData = 0;
}

TEST_F(SceneGraphWalkTest, EnumeratingPortalsNumbersFromTheLastEntryAndCountsEmptyOnes)
{
    ScenePortal* portals[2] = {static_cast<ScenePortal*>(Scene::CreateObject(CLASS_SCENE_PORTAL)),
                               static_cast<ScenePortal*>(Scene::CreateObject(CLASS_SCENE_PORTAL))};
    for (ScenePortal* p : portals)
        m_pSubScene->AddPortal(p);
    m_pLeft->m_ppPortals = static_cast<ScenePortal**>(S_Mem::Alloc(3 * sizeof(ScenePortal*), true));
    m_pLeft->m_nPortals = 3;
    m_pLeft->m_ppPortals[0] = portals[0];
    m_pLeft->m_ppPortals[2] = portals[1];
    int counter = 5;
    m_pSubScene->EnumeratePortals(counter);
    EXPECT_EQ(counter, 8);
    EXPECT_EQ(portals[1]->m_dwIndex, 5u);
    EXPECT_EQ(portals[0]->m_dwIndex, 7u);
    EXPECT_EQ(m_pSubScene->FindPortal(7), portals[0]);
    EXPECT_EQ(m_pSubScene->FindPortal(6), nullptr);
    EXPECT_TRUE(m_dialogs.Saw("resize == 0"));
    m_dialogs.Texts().clear();
}

TEST_F(SceneGraphWalkTest, MovingTheSubSceneTellsEveryObject)
{
    File(Top(), MakeCrate("a", Vector3(-50, -50, 0)));
    File(Top(), MakeCrate("b", Vector3(0, 0, 0)));
    Matrix3 m = Matrix3::I;
    m.SetTranslation(Vector3(10, 0, 0));
    m_pSubScene->SetTransform(&m);
    EXPECT_EQ(Journal(), (Names{"b.Moved", "a.Moved"}));
    Journal().clear();
    m_pSubScene->SetTransform(nullptr);
    EXPECT_EQ(Journal(), (Names{"b.Reset", "a.Reset"}));
    EXPECT_TRUE(m_pSubScene->IsIdentity());
}

// ---- Lights ----

TEST_F(SceneGraphTest, TheLightListKeepsEachLightOnceAndDropsDestroyedOnes)
{
    SceneGraphRoot* root = m_pSubScene->GetRoot(0);
    const Handle<Light> a = BaseObject::Construct<Light>();
    const Handle<Light> b = BaseObject::Construct<Light>();
    root->AddLight(a);
    root->AddLight(b);
    root->AddLight(a);
    EXPECT_EQ(root->LightCount(), 2);
    EXPECT_EQ(root->m_pLights->m_hLight.Ptr(), b.Ptr());
    b->Destroy();
    root->ValidateLights();
    EXPECT_EQ(root->LightCount(), 1);
    EXPECT_FALSE(root->FindLight(b));
    root->DelLight(b);
    root->DelLight(a);
    EXPECT_EQ(root->LightCount(), 0);
}

// ---- Audibility ----

class Chime : public SceneSound
{
public:
    static inline const Class StaticClass = TestClass(2971, "Chime", CLASSOF(SceneSound));
    const Class* DynamicClass() const override { return &StaticClass; }
    AxisAlignedBoundingBox CalculateBounds() override { return Box(-1, -1, -1, 1, 1, 1); }
};

// Far from the listener a node is visited once in a hundred frames; a portal root and the top of
// a moving sub-scene always.
TEST_F(SceneGraphFilingTest, SoundsAreOfferedFromNodesNearTheListener)
{
    Handle<Chime> chime = BaseObject::Construct<Chime>();
    m_pRight->SceneGraphData::AddObject(Handle<BaseObject>(chime), m_pRight);
    File(Top(), MakeCrate("not a sound", Vector3(50, 50, 0)));
    struct Case
    {
        const char* what;
        int frame;
        Vector3 listener;
        int offered;
    };
    const Case cases[] = {
        {"near", 7, Vector3(50, 0, 0), 1},
        {"far, another frame", 7, Vector3(-50, 0, 0), 0},
        {"far, the hundredth frame", 0, Vector3(-50, 0, 0), 1},
    };
    SoundCanvas canvas;
    SoundCanvas* const previous = GpSoundCanvas;
    GpSoundCanvas = &canvas;
    for (const Case& c : cases)
    {
        Scene::sm_nAudibilityFrame = c.frame;
        m_pSubScene->Audibility(c.listener);
        EXPECT_EQ(canvas.m_ahConsider.Count(), c.offered) << c.what;
        canvas.m_ahConsider.Clear();
    }
    GpSoundCanvas = previous;
    Scene::sm_nAudibilityFrame = 0;
    chime->Destroy();
}

// ---- Leaves ----

class TestLeaf : public SceneGraphLeaf
{
public:
    static inline const Class StaticClass = TestClass(2972, "TestLeaf", CLASSOF(SceneGraphLeaf));
    const Class* DynamicClass() const override { return &StaticClass; }
    void DeleteNode() override { delete this; }
    BaseCommon* GetGeometry() override { return nullptr; }
};

// A leaf seen through a portal from another root keeps that portal's bit, however many portals
// the pass has made active.
TEST_F(SceneGraphTest, ALeafRemembersThePortalItWasSeenThrough)
{
    TestLeaf leaf;
    leaf.SetRootID(0x00010001);
    leaf.SetSubScene(m_pSubScene);
    const u32 savedEye = Scene::sm_dwCurrentEyeRootID;
    const s32 savedSmallest = Scene::sm_nSmallestPortal;
    Scene::sm_dwCurrentEyeRootID = 0x00010000;
    SceneGraphStateNode::AdvancePass();
    Scene::sm_nSmallestPortal = 40;
    leaf.VisibilityCheck(nullptr, 0x3F);
    EXPECT_TRUE(leaf.IsVisible());
    ASSERT_GE(leaf.m_pPortalBits->bitCount, 41);
    EXPECT_EQ(leaf.m_pPortalBits->NextOn(-1), 40);
    Scene::sm_nSmallestPortal = 3;
    leaf.VisibilityCheck(nullptr, 0x3F);
    EXPECT_EQ(leaf.m_pPortalBits->NextOn(-1), 3);
    EXPECT_EQ(leaf.m_pPortalBits->NextOn(3), 40); // both kept in the same pass
    SceneGraphStateNode::AdvancePass();
    Scene::sm_dwCurrentEyeRootID = 0x00010001; // the eye's own root: no portal recorded
    leaf.VisibilityCheck(nullptr, 0x3F);
    EXPECT_EQ(leaf.m_pPortalBits->NextOn(-1), -1);
    Scene::sm_dwCurrentEyeRootID = savedEye;
    Scene::sm_nSmallestPortal = savedSmallest;
}

// ---- Light records ----

// Lights are stored as handles; read back they come in the reverse order of the file.
TEST_F(SceneGraphTest, ALightListReadFromALevelComesBackReversed)
{
    constexpr u32 kMagic = ArchiveMagic("SUBS");
    constexpr u16 kVersions[] = {182, 0};
    const Handle<Light> lights[2] = {BaseObject::Construct<Light>(), BaseObject::Construct<Light>()};
    SceneGraphRoot* root = m_pSubScene->GetRoot(0);
    root->AddLight(lights[0]);
    root->AddLight(lights[1]); // listed l1, l0
    const auto identities = [&](Archive& ar) {
        for (const Handle<Light>& light : lights)
            ar.RegisterHandled(CLASS_LIGHT, light->m_GUID, light.Ptr());
    };
    const Bytes level = WriteArchive(0, kMagic, kVersions, [&](Archive& ar) {
        identities(ar);
        root->Serialize(ar);
    });
    auto* copy = static_cast<SceneGraphRoot*>(Scene::CreateObject(CLASS_SCENE_GRAPH_ROOT));
    ASSERT_TRUE(ReadArchive(level, kMagic, kVersions, [&](Archive& ar) {
        identities(ar);
        copy->Serialize(ar);
    }));
    ASSERT_EQ(copy->LightCount(), 2);
    EXPECT_EQ(copy->m_pLights->m_hLight.Ptr(), lights[0].Ptr());
    EXPECT_EQ(copy->m_pLights->m_pNext->m_hLight.Ptr(), lights[1].Ptr());
    delete copy;
}

// A saved game read without reloading its level binds each light of a root again, by its GUID, to
// the light object the saved game holds.
TEST_F(SceneGraphTest, ASavedGameBindsTheRootsLightsToItsOwnLights)
{
    constexpr u32 kMagic = ArchiveMagic("SAVE");
    constexpr u16 kVersions[] = {182, 0};
    constexpr u32 kStateRecord = 0x4, kWithoutLevel = 0x400;
    const Handle<Light> levelLight = BaseObject::Construct<Light>();
    const Handle<Light> savedLight = BaseObject::Construct<Light>();
    savedLight->m_GUID = levelLight->m_GUID;
    SceneGraphRoot* root = m_pSubScene->GetRoot(0);
    root->AddLight(levelLight);
    const auto identity = [&](Archive& ar) { ar.RegisterHandled(CLASS_LIGHT, savedLight->m_GUID, savedLight.Ptr()); };
    const Bytes saved = WriteArchive(kStateRecord, kMagic, kVersions, [&](Archive& ar) {
        identity(ar);
        root->Serialize(ar);
    });
    ASSERT_TRUE(ReadArchive(
        saved, kMagic, kVersions,
        [&](Archive& ar) {
            identity(ar);
            root->Serialize(ar);
        },
        kStateRecord | kWithoutLevel));
    ASSERT_EQ(root->LightCount(), 1);
    EXPECT_EQ(root->m_pLights->m_hLight.Ptr(), savedLight.Ptr());
}
}
