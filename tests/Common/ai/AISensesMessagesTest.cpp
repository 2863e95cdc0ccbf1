// The senses' messages: the per-frame reports of each known object, the object report, and the
// events and queries of group 0x12 the controller hands them.
#include "Common/ai/AISenses.h"
#include "Common/ai/AIUtils.h"
#include "Common/math/MathFunctions.h"
#include "tests/Common/ai/AITestSupport.h"

using namespace aitest;

namespace
{
class AIReports : public AIWorld
{
public:
    void SetUp() override
    {
        AIWorld::SetUp();
        Activate();
        m_pJournal = &Journal();
    }
    AISenses& Senses() { return *m_hAI->GetSenses(); }
    Handle<Entity> Ent(int i) { return Handle<Entity>(m_ahActor[i].Ptr()); }
    void Side(int i, int side) { actortest::GiveVars(*m_ahActor[i], {{kAllegianceVar, new VarInt(side)}}); }
    // The senses know only the entity, with the flags.
    void Know(Handle<Entity> entity, u16 flags)
    {
        Senses().Init(Handle<Actor>(m_ahActor[C].Ptr()), m_hAI);
        Senses().m_aKnownObjects.Clear();
        KnownObjectInfo& record = *Senses().m_aKnownObjects.Append();
        record.m_hEntity = entity;
        record.m_wFlags = flags;
    }
    // The reports of one frame.
    std::vector<u32> Frame(bool bChanged)
    {
        m_pJournal->m_aHeard.clear();
        Senses().SendOutMessages(bChanged);
        return m_pJournal->Reports();
    }

    JournalGen* m_pJournal = nullptr;
};

constexpr u16 V = KnownObjectInfo::VISIBLE, N = KnownObjectInfo::NEW;
}

// The reports of one known object, by what it is to the owner and its flags.
TEST_F(AIReports, TheReportsOfAKnownObject)
{
    Crate& crate = AddCrate(Box3(280, -1020, 0, 320, -980, 180));
    const int kCrate = 9, kNothing = -1;
    const struct
    {
        const char* what;
        int who, side;
        u16 flags;
        bool target, changed;
        std::vector<u32> reports;
    } rows[] = {
        {"nothing known, no target", kNothing, 0, 0, false, false, {0x15000D}},
        {"the new target, changed, in view", B, 2, V | N, true, true, {0x15000C, 0x150008, 0x150009, 0x150013}},
        {"the target in view", B, 2, V, true, false, {0x150008, 0x150009}},
        {"the target hidden", B, 2, N, true, true, {0x15000C, 0x15000E, 0x15000F}},
        {"an opponent in view, new", B, 2, V | N, false, false, {0x15000D, 0x150009, 0x150013}},
        {"an opponent hidden", B, 2, 0, false, true, {0x15000D, 0x15000F}},
        {"an ally in view", B, 1, V | N, false, false, {0x15000D, 0x15000A}},
        {"an ally hidden", B, 1, 0, false, false, {0x15000D, 0x150010}},
        {"an actor of no side", B, -1, V, false, false, {0x15000D}},
        {"something in view, new", kCrate, 0, V | N, false, false, {0x15000D, 0x15000B, 0x150012}},
        {"something hidden", kCrate, 0, N, false, false, {0x15000D, 0x150011}},
    };
    actortest::GiveVars(*m_ahActor[C], {{kAllegianceVar, new VarInt(1)}});
    for (const auto& row : rows)
    {
        const Handle<Entity> entity = row.who == kCrate ? Handle<Entity>(&crate) : row.who >= 0 ? Ent(row.who) : Handle<Entity>();
        if (row.who >= 0 && row.who != kCrate)
        {
            if (row.side >= 0)
                Side(row.who, row.side);
            else
                actortest::GiveVars(*m_ahActor[row.who], {{kAttractionVar, new VarFloat(1)}});
        }
        Know(entity, row.flags);
        if (entity.IsNull())
            Senses().m_aKnownObjects.Clear();
        Senses().m_hTarget = row.target ? entity : Handle<Entity>();
        EXPECT_EQ(Frame(row.changed), row.reports) << row.what;
    }
    // The owner of no side reports no actor.
    actortest::GiveVars(*m_ahActor[C], {{kAttractionVar, new VarFloat(1)}});
    Side(B, 2);
    Know(Ent(B), V);
    EXPECT_EQ(Frame(false), std::vector<u32>{0x15000D});
    // A target taken from an ordered fight that no scan met: no target report at all.
    Know(Ent(B), V);
    Senses().m_aKnownObjects.Clear();
    Senses().m_hTarget = Ent(O);
    EXPECT_TRUE(Frame(true).empty());
}

// The object report: the entity, its centre, the distance (between nearest anchors for actors,
// centres otherwise), the bearing and the zone; at distance 0 the bearing and zone are 0.
TEST_F(AIReports, TheObjectReport)
{
    Place(A, Vector3(-300, 0, 0)); // to the right
    Senses().Init(Handle<Actor>(m_ahActor[C].Ptr()), m_hAI);
    Senses().OutputMsg(AISenses::MSG_OPPONENT_VISIBLE, Ent(A));
    const VarMessage* pMsg = m_pJournal->Last(AISenses::MSG_OPPONENT_VISIBLE);
    ASSERT_NE(pMsg, nullptr);
    const auto& report = *pMsg->m_pParam->As<VarArray>();
    ASSERT_EQ(report.Count(), 5);
    EXPECT_EQ(report.Element(0)->As<VarGUID>()->m_hBT, Handle<BaseTarget>(m_ahActor[A].Ptr()));
    EXPECT_EQ((report.Element(1)->As<VarVector3>()->m_vValue - m_ahActor[A]->Center()).Length(), 0.0f);
    EXPECT_FLOAT_EQ(report.Element(2)->As<VarFloat>()->m_fFloat,
                    CalcNearestDist(Handle<Actor>(m_ahActor[C].Ptr()), Handle<Actor>(m_ahActor[A].Ptr()), AIUtils_Dim_All));
    EXPECT_NEAR(report.Element(3)->As<VarFloat>()->m_fFloat, VEK_PI / 2, 1e-4f);
    EXPECT_EQ(report.Element(4)->As<VarInt>()->m_nInt, 1);
    // A crate on the owner's own centre.
    const Vector3 c = m_ahActor[C]->Center();
    Crate& crate = AddCrate(Box3(c.x - 5, c.y - 5, c.z - 5, c.x + 5, c.y + 5, c.z + 5));
    Senses().OutputMsg(AISenses::MSG_OTHER_VISIBLE, Handle<Entity>(&crate));
    const auto& mine = *m_pJournal->Last(AISenses::MSG_OTHER_VISIBLE)->m_pParam->As<VarArray>();
    EXPECT_EQ(mine.Element(2)->As<VarFloat>()->m_fFloat, 0.0f);
    EXPECT_EQ(mine.Element(3)->As<VarFloat>()->m_fFloat, 0.0f);
    EXPECT_EQ(mine.Element(4)->As<VarInt>()->m_nInt, 0);
    // A mention is the entity alone.
    Senses().OutputMsg(AISenses::MSG_OTHER_HIDDEN, Handle<Entity>(&crate));
    EXPECT_EQ(m_pJournal->Last(AISenses::MSG_OTHER_HIDDEN)->m_pParam->As<VarGUID>()->m_hBT, Handle<BaseTarget>(&crate));
}

// Events become reports: copies, the event reports about another object (none when it names
// nothing), the bridge's macro state; queries are answered; IDs past the group's are not taken.
TEST_F(AIReports, EventsAndQueries)
{
    Senses().Init(Handle<Actor>(m_ahActor[C].Ptr()), m_hAI);
    Place(A, Vector3(0, 300, 0)); // behind
    auto aggressor = [&] {
        auto* p = new VarGUID;
        p->m_hBT = m_ahActor[A];
        return p;
    };
    Send(A, AISenses::MSG_ASSAULT, MakeArray({aggressor(), new VarInt(1)}));
    const VarMessage* pAssault = m_pJournal->Last(AISenses::MSG_ASSAULTED);
    ASSERT_NE(pAssault, nullptr);
    const auto& report = *pAssault->m_pParam->As<VarArray>();
    ASSERT_EQ(report.Count(), 5);
    EXPECT_EQ(report.Element(0)->As<VarGUID>()->m_hBT, Handle<BaseTarget>(m_ahActor[A].Ptr()));
    EXPECT_EQ(report.Element(1)->As<VarInt>()->m_nInt, 2);
    EXPECT_FLOAT_EQ(report.Element(2)->As<VarFloat>()->m_fFloat, 300.0f);
    EXPECT_EQ(report.Element(3)->As<VarInt>()->m_nInt, 1);
    EXPECT_EQ(report.Element(4)->As<VarInt>()->m_nInt, 10);
    Send(A, AISenses::MSG_DAMAGE, MakeArray({aggressor(), new VarFloat(12.7f)}));
    const auto& damage = *m_pJournal->Last(AISenses::MSG_DAMAGED)->m_pParam->As<VarArray>();
    ASSERT_EQ(damage.Count(), 4);
    EXPECT_EQ(damage.Element(3)->As<VarInt>()->m_nInt, 12);
    // About nothing: no report.
    m_pJournal->m_aHeard.clear();
    Send(A, AISenses::MSG_DATA, MakeArray({new VarGUID, new VarInt(3)}));
    EXPECT_EQ(m_pJournal->Last(AISenses::MSG_DATA_EVENT), nullptr);
    // Copies.
    Send(A, 0x12000D, new VarInt(4));
    EXPECT_EQ(m_pJournal->Last(AISenses::MSG_ANIMATION_ENDED)->m_pParam->As<VarInt>()->m_nInt, 4);
    Send(A, AISenses::MSG_HELD_AT_END);
    ASSERT_NE(m_pJournal->Last(AISenses::MSG_ANIMATION_HELD), nullptr);
    EXPECT_EQ(m_pJournal->Last(AISenses::MSG_ANIMATION_HELD)->m_pParam, nullptr);
    // The bridge: nothing without AI state info, the macro state with it.
    Send(A, AISenses::MSG_BRIDGE, new VarInt(0));
    EXPECT_EQ(m_pJournal->Last(AISenses::MSG_MACRO_STATE), nullptr);
    AddAISection();
    Send(A, AISenses::MSG_BRIDGE, new VarInt(0));
    ASSERT_NE(m_pJournal->Last(AISenses::MSG_MACRO_STATE), nullptr);
    EXPECT_EQ(m_pJournal->Last(AISenses::MSG_MACRO_STATE)->m_pParam->As<VarInt>()->m_nInt, 1);
    // Queries without a target, then with one.
    EXPECT_EQ(Send(A, AISenses::MSG_ASK_TARGET_DISTANCE)->As<VarFloat>()->m_fFloat, 100000000.0f);
    EXPECT_EQ(Send(A, AISenses::MSG_ASK_HAS_TARGET)->As<VarBool>()->m_bBool, 0);
    EXPECT_TRUE(Send(A, AISenses::MSG_ASK_TARGET)->As<VarGUID>()->m_hBT.IsNull());
    Senses().m_hTarget = Ent(A);
    EXPECT_EQ(Send(A, AISenses::MSG_ASK_HAS_TARGET)->As<VarBool>()->m_bBool, 1);
    EXPECT_EQ(Send(A, AISenses::MSG_ASK_TARGET)->As<VarGUID>()->m_hBT, Handle<BaseTarget>(m_ahActor[A].Ptr()));
    Var* result = nullptr;
    for (const u32 id : {0x120000u, 0x120012u})
        EXPECT_FALSE(Senses().MessageProc(VarMessage(Handle<ControlledObject>(), id, nullptr, 0, 0.0f), result));
}
