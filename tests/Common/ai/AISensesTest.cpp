// The senses: scans of the scene around the owner, sight through the view cone and past walls,
// the choice of target and the flocking vector.
#include <algorithm>

#include "Common/ai/AISenses.h"
#include "Common/ai/AITaskFight.h"
#include "Common/ai/AIUtils.h"
#include "Common/ai/GroupControllers.h"
#include "Common/anim/AnimState.h"
#include "Common/math/MathFunctions.h"
#include "tests/Common/ai/AITestSupport.h"

using namespace aitest;

namespace
{
class AISensing : public AIWorld
{
public:
    void SetUp() override
    {
        AIWorld::SetUp();
        Activate();
        Skeletons[0].AnimStates[1].m_Flags.SetFlags(AnimState::Dead);
        Skeletons[0].nLookAtBone = 1; // the body, 100 above the base
        Senses().Init(Handle<Actor>(m_ahActor[C].Ptr()), m_hAI);
    }
    AISenses& Senses() { return *m_hAI->GetSenses(); }
    Handle<Entity> Ent(int i) { return Handle<Entity>(m_ahActor[i].Ptr()); }
    // The actor's side and attraction (the newest variables answer for all the actor's variables).
    void Side(int i, int side, f32 attraction = 1.0f)
    {
        actortest::GiveVars(*m_ahActor[i], {{kAllegianceVar, new VarInt(side)}, {kAttractionVar, new VarFloat(attraction)}});
    }
    // Runs the senses until a scan has run.
    void Scan()
    {
        Senses().m_fTimeSinceScan = 1.0f;
        Senses().Animate(0.0f);
    }
    // The known entities, by actor index (-1 for another), in the order of their indices (the
    // list keeps the scene's order).
    std::vector<int> Known()
    {
        std::vector<int> known;
        for (int i = 0; i < Senses().m_aKnownObjects.Count(); ++i)
        {
            int who = -1;
            for (int a = 0; a < 4; ++a)
                if (Senses().m_aKnownObjects[i].m_hEntity == Ent(a))
                    who = a;
            known.push_back(who);
        }
        std::sort(known.begin(), known.end());
        return known;
    }
    u16 Flags(int i) { return Senses().GetEntityKnowledgeInfo(Ent(i))->m_wFlags; }
    // Wider senses: ranges and angle of the one skeleton set.
    AISkeletonSetInfo& Set()
    {
        if (!Skeletons[0].m_pAIStateInfoGroup)
            AddAISection();
        return Skeletons[0].m_pAIStateInfoGroup->m_aSAAIS[0];
    }
};
}

// The first update scans; then a scan runs once more than half a second has gathered, and the
// count starts again at 0 whatever the excess.
TEST_F(AISensing, ScansEveryHalfSecond)
{
    Senses().Animate(0.1f);
    EXPECT_EQ(Known(), (std::vector<int>{A, B, O}));
    EXPECT_EQ(Senses().m_fTimeSinceScan, 0.0f);
    Place(A, Vector3(100, 5000, 0)); // now out of range
    Side(A, 2);
    Senses().Animate(0.25f);
    Senses().Animate(0.25f);
    EXPECT_EQ(Senses().m_fTimeSinceScan, 0.5f) << "exactly half a second scans nothing";
    EXPECT_TRUE(Senses().GetTarget().IsNull());
    Senses().Animate(0.3f);
    EXPECT_EQ(Senses().m_fTimeSinceScan, 0.0f);
    EXPECT_EQ(Senses().GetTarget(), Ent(A)) << "out of range, it keeps its record and may be chosen";
    EXPECT_EQ(Flags(A), KnownObjectInfo::VISIBLE | KnownObjectInfo::NEW) << "its last flags";
}

// The scan box reaches 100 times the owner's wider extent (at least 4000) across: with senses of
// a long range, an entity 4530 away is met only by a wide owner.
TEST_F(AISensing, TheScanBoxGrowsWithTheOwner)
{
    Set().m_fSensesMaxHorizRange = 100000.0f;
    Place(A, Vector3(4530, 0, 0));
    const struct
    {
        Vector3 low, high;
        bool met;
    } rows[] = {
        {{-5, -10, 0}, {5, 10, 180}, false},  // 10 x 20: half-extents 4000
        {{-15, -25, 0}, {15, 25, 180}, true}, // 30 x 50: half-extents 5000
    };
    for (const auto& row : rows)
    {
        m_ahActor[C]->m_vLow = row.low;
        m_ahActor[C]->m_vHigh = row.high;
        m_ahActor[C]->ForceValidate();
        Senses().m_aKnownObjects.Clear();
        Scan();
        EXPECT_EQ(Senses().GetEntityKnowledgeInfo(Ent(A)) != nullptr, row.met) << row.high.y;
    }
}

// Who gets a record: never the owner, an inactive entity or a dead actor; within both ranges,
// strictly. An actor that dies after it was recorded is dropped at the next scan.
TEST_F(AISensing, RecordsOfTheEntitiesWithinRange)
{
    Set().m_fSensesMaxHorizRange = 1000.0f;
    Set().m_fSensesMaxVertRange = 200.0f;
    const struct
    {
        const char* what;
        Vector3 at;
        bool active, dead, known;
    } rows[] = {
        {"inside", {999, 0, 0}, true, false, true},
        {"at the horizontal range", {1000, 0, 0}, true, false, false},
        {"at the vertical range", {0, 300, 200}, true, false, false},
        {"just below it", {0, 300, 199}, true, false, true},
        {"inactive", {100, 0, 0}, false, false, false},
        {"dead", {100, 0, 0}, true, true, false},
    };
    for (const auto& row : rows)
    {
        Place(A, row.at);
        m_ahActor[A]->InitialiseState(row.dead ? 1 : 0);
        if (row.active)
            m_ahActor[A]->mFlags.SetFlags(ControlledObject::IN_ANIM_LIST);
        else
            m_ahActor[A]->mFlags.ClearFlags(ControlledObject::IN_ANIM_LIST);
        Senses().m_aKnownObjects.Clear();
        Scan();
        EXPECT_EQ(Senses().GetEntityKnowledgeInfo(Ent(A)) != nullptr, row.known) << row.what;
        EXPECT_EQ(Senses().GetEntityKnowledgeInfo(Ent(C)), nullptr) << row.what;
    }
    Place(A, Vector3(100, 0, 0));
    m_ahActor[A]->InitialiseState(0);
    m_ahActor[A]->mFlags.SetFlags(ControlledObject::IN_ANIM_LIST);
    Scan();
    ASSERT_NE(Senses().GetEntityKnowledgeInfo(Ent(A)), nullptr);
    m_ahActor[A]->InitialiseState(1);
    Scan();
    EXPECT_EQ(Senses().GetEntityKnowledgeInfo(Ent(A)), nullptr);
}

// The view cone of 3pi/2: its edge at 3pi/4 either side is in view, straight behind is not unless
// the owner is locked on. A wall hides a crate's centre, and with it the crate; an actor behind the
// same wall whose eyes are in view is seen.
TEST_F(AISensing, SightThroughTheConeAndPastWalls)
{
    Set().m_fSensesAngle = 3.0f * VEK_PI / 2.0f;
    const struct
    {
        f32 bearing;
        bool seen;
    } rows[] = {{0.0f, true}, {3 * VEK_PI / 4 - 1e-3f, true}, {VEK_PI, false}, {5 * VEK_PI / 4 + 1e-3f, true}};
    for (const auto& row : rows)
    {
        // Bearing b lies toward (-sin b, -cos b) of an owner facing -y.
        Place(A, Vector3(-500 * std::sin(row.bearing), -500 * std::cos(row.bearing), 0));
        EXPECT_EQ(Senses().CanSeeObject(Ent(A)), row.seen) << row.bearing;
    }
    LockOnToTarget(Handle<Actor>(m_ahActor[C].Ptr()), Ent(A));
    EXPECT_TRUE(Senses().CanSeeObject(Ent(A))) << "locked on, seen behind";
    EndLockOnToTarget(Handle<Actor>(m_ahActor[C].Ptr()), Ent(A));

    // A low wall across the line ahead, at y -900: up to 95 high, below both pairs of eyes (100).
    Place(A, Vector3(0, -1000, 0));
    Crate& crate = AddCrate(Box3(280, -1020, 0, 320, -980, 180));
    EXPECT_TRUE(Senses().CanSeeObject(Handle<Entity>(&crate)));
    AddSightWall(Box3(-200, -905, 0, 400, -895, 95));
    EXPECT_FALSE(Senses().CanSeeObject(Handle<Entity>(&crate)));
    EXPECT_TRUE(Senses().CanSeeObject(Ent(A)));
    // Taller, it hides the actor's eyes too.
    AddSightWall(Box3(-200, -925, 0, 400, -915, 150));
    EXPECT_FALSE(Senses().CanSeeObject(Ent(A)));
    Scan();
    EXPECT_EQ(Flags(A), KnownObjectInfo::NEW) << "recorded unseen";
}

// The target: the opposing actor of the greatest pull; the first one met even when its pull is
// negative; an equal pull never replaces it; it stays when it dies (dropped from the list) until a
// stronger pull comes. An ordered fight's opponent is the target whatever the list holds.
TEST_F(AISensing, TheTargetIsTheStrongestPullOrTheOrderedOpponent)
{
    Side(B, 1); // an ally
    Side(A, 2);
    Side(O, 2);
    Set().m_fSensesMaxHorizRange = 400.0f;
    Place(O, Vector3(300, 0, 0));
    Scan(); // A at 100 (pull 300) and O at 300 (pull 100): A
    EXPECT_EQ(Senses().GetTarget(), Ent(A));
    EXPECT_FLOAT_EQ(Senses().m_fTargetPull, 300.0f);
    // O drawing harder: attraction 4, pull 400.
    Side(O, 2, 4.0f);
    bool changed = false;
    Senses().DetermineCurrentTarget(changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(Senses().GetTarget(), Ent(O));
    // A as strong as O does not take it back.
    Side(A, 2, 4.0f / 3.0f);
    changed = false;
    Senses().DetermineCurrentTarget(changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(Senses().GetTarget(), Ent(O));
    // O dies: dropped from the list, still the target until A pulls harder than its last pull.
    m_ahActor[O]->InitialiseState(1);
    Senses().DetermineCurrentTarget(changed);
    EXPECT_EQ(Known(), (std::vector<int>{A, B}));
    EXPECT_EQ(Senses().GetTarget(), Ent(O));
    Side(A, 2, 2.0f);
    Senses().DetermineCurrentTarget(changed);
    EXPECT_EQ(Senses().GetTarget(), Ent(A));

    // With no target, the first opponent met is taken, its pull negative.
    m_ahActor[A]->InitialiseState(1);
    m_ahActor[O]->InitialiseState(0);
    Place(O, Vector3(0, -140, 0));
    Set().m_fSensesMaxHorizRange = 150.0f;
    Scan();
    Senses().m_hTarget = Handle<Entity>();
    Set().m_fSensesMaxHorizRange = 50.0f;
    Senses().DetermineCurrentTarget(changed);
    EXPECT_EQ(Senses().GetTarget(), Ent(O));
    EXPECT_FLOAT_EQ(Senses().m_fTargetPull, 4.0f * (50.0f - 140.0f));

    // A fight somebody else ordered: its opponent, the dead kept in the list.
    Set().m_fSensesMaxHorizRange = 1000.0f;
    m_ahActor[A]->InitialiseState(0);
    Scan();
    m_ahActor[A]->InitialiseState(1);
    auto* pFight = new AITaskFight;
    pFight->AITask::Init(Handle<Actor>(m_ahActor[C].Ptr()), Handle<ControlledObject>(m_ahActor[B].Ptr()), 5);
    pFight->m_hOpponent = Ent(B);
    m_hAI->m_pTask = pFight;
    changed = false;
    Senses().DetermineCurrentTarget(changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(Senses().GetTarget(), Ent(B));
    EXPECT_NE(Senses().GetEntityKnowledgeInfo(Ent(A)), nullptr);
    // Ordered by the owner itself, the list decides again.
    pFight->m_hTaskOrigin = Handle<ControlledObject>(m_ahActor[C].Ptr());
    Senses().DetermineCurrentTarget(changed);
    EXPECT_EQ(Senses().GetEntityKnowledgeInfo(Ent(A)), nullptr);
}

// Flocking: toward the actors ahead within the fight range, straight ahead weighing 1 and square
// to the side 0, averaged over those counted; the owner's own party leader and actors at or beyond
// the range are left out; one coming against the owner's heading counts as it comes.
TEST_F(AISensing, TheFlockingVector)
{
    Place(A, Vector3(0, -100, 0));   // straight ahead
    Place(B, Vector3(-100, 0, 0));   // square to the right: bearing pi/2, not ahead
    Place(O, Vector3(0, -700, 0));   // beyond the fight range (600)
    Scan();
    Vector3 sum = Vector3::Zero;
    Senses().CalcFlockingVector(sum);
    EXPECT_NEAR((sum - Vector3(0, -600, 0)).Length(), 0.0f, 1e-3f);
    // B moves in ahead at 45 degrees: two counted, B weighing half.
    Place(B, Vector3(-100, -100, 0));
    sum = Vector3::Zero;
    Senses().CalcFlockingVector(sum);
    const Vector3 toB = Vector3(-1, -1, 0).GetNormalised() * (600.0f * 0.5f);
    EXPECT_NEAR((sum - (Vector3(0, -600, 0) + toB) * 0.5f).Length(), 0.0f, 1e-2f);
    // B leads the owner's party: left out.
    Handle<BaseController> leader = BaseController::Create(CLASS_GROUP_LEADER_CONTROLLER);
    leader->SetOwner(Handle<ControlledObject>(m_ahActor[B].Ptr()), BaseController::kDefaultPriority);
    auto hMember = HandleAs<GroupMemberController>(BaseController::Create(CLASS_GROUP_MEMBER_CONTROLLER));
    hMember->Init(Handle<ControlledObject>(m_ahActor[C].Ptr()), HandleAs<GroupLeaderController>(leader));
    sum = Vector3::Zero;
    Senses().CalcFlockingVector(sum);
    EXPECT_NEAR((sum - Vector3(0, -600, 0)).Length(), 0.0f, 1e-3f);
    // A walks straight at the owner (against its heading, k 1), then away (nothing added).
    m_ahActor[A]->m_vVelocity = Vector3(0, 100, 0);
    sum = Vector3::Zero;
    Senses().CalcFlockingVector(sum);
    EXPECT_NEAR((sum - Vector3(0, -600, 0)).Length(), 0.0f, 1e-3f);
    m_ahActor[A]->m_vVelocity = Vector3(0, -100, 0);
    sum = Vector3(0, 0, 12);
    Senses().CalcFlockingVector(sum);
    EXPECT_NEAR((sum - Vector3(0, 0, 12)).Length(), 0.0f, 1e-5f) << "counted, nothing added";
    // An actor at the owner's very centre gives no direction (and no NaN).
    m_ahActor[A]->m_vVelocity = Vector3::Zero;
    Place(A, Vector3::Zero);
    sum = Vector3::Zero;
    Senses().CalcFlockingVector(sum);
    EXPECT_EQ(sum.Length(), 0.0f);
}

// An actor ahead moving exactly along the owner's heading, whatever that heading: the cosine of
// the two directions may round past 1, which is still the parallel (nothing added, nothing
// reported).
TEST_F(AISensing, AParallelMoverIsNoErrorAtAnyHeading)
{
    DialogRecorder dialogs;
    Place(B, Vector3(5000, 0, 0));
    Place(O, Vector3(-5000, 0, 0));
    for (int i = 0; i < 64; ++i)
    {
        Quat heading;
        heading.FromEuler(Vector3(0.0f, 0.0f, f32(i) * 0.0981748f));
        m_ahActor[C]->m_qDirection = heading;
        const Vector3 along = heading.GetHeadingDirection().GetNormalised();
        Place(A, along * 100.0f);
        m_ahActor[A]->m_vVelocity = along * 400.0f;
        Scan();
        Vector3 sum = Vector3::Zero;
        Senses().CalcFlockingVector(sum);
        EXPECT_EQ(sum.Length(), 0.0f) << i;
    }
    EXPECT_TRUE(dialogs.Quiet()) << (dialogs.Quiet() ? "" : DialogRecorder::Texts()[0]);
}
