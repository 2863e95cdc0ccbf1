// Interruptions: the rules' records (every version gate from both sides), the tests each rule
// makes of an event, and the evaluation of a state's interruption lists: the state entered and its
// mirroring, the anchors tried, panics raised, buttons pressed together, and the events the damage
// system and the grapple raise.
#include <gtest/gtest.h>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/Interruption.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/actor/ActorTestSupport.h"
#include "tests/Common/anim/AnimTestSupport.h"
#include "tests/Common/scene/DamageTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/ProbeComponent.h"

using namespace actorfixture;
using namespace animtest;

namespace interruptiontest
{
using CLC = ComponentListContext;

enum : int
{
    kStand,
    kSource, // the state a rule names: its list leads to kHit
    kHit,
    kTwin,   // kSource's mirror twin, also leading to kHit
};

AnimStateTransition ToState(int iState)
{
    AnimStateTransition t;
    t.m_Flags = Flags(0);
    t.m_Anchors = Flags16(0xFFFF);
    t.m_nTargetState = s16(iState);
    t.m_fTransTime = 0.2f;
    return t;
}

// What the hit state's chain saw of one forced evaluation.
struct Seen
{
    int m_iAnchor;
    bool m_bMirrored; // the state context the list was evaluated from
    int m_iSource;    // the state whose list was evaluated
    s16 m_nAnim;      // the hit's animation
    f32 m_fTransTime;
    bool m_bNominated; // a data event of kind 11 heads the chain's data
};

// Skeleton: anchor points 0 (root), 1 and 2 (body); a loop of 1 s with anchor events on anchor 1
// at 0 and 0.5 (windows of 0.2 s split at 0.1 s) and a window event 3 from 0.6 to 0.8; the hit
// plays animation 1. The hit state's probe records what it sees and passes while m_bPass.
class Interruptions : public testing::Test
{
protected:
    void SetUp() override
    {
        m_skeleton.AddAnchorPoint(ActorSkeletonBuilder::kRoot, Vector3::Zero);
        m_skeleton.AddAnchorPoint(ActorSkeletonBuilder::kBody, Vector3::Zero);
        m_skeleton.AddAnchorPoint(ActorSkeletonBuilder::kBody, Vector3(0.0f, 0.0f, 10.0f));
        AnimDesc loop;
        loop.m_aEvents = {EventDesc{0.0f, EventClassID::kAnchor, 1, 3, 0.1f, 0.2f},
                          EventDesc{0.5f, EventClassID::kAnchor, 1, 3, 0.6f, 0.7f},
                          EventDesc{0.6f, EventClassID::kWindow}};
        m_skeleton.AddAnimation(loop);
        AnimDesc hit;
        hit.m_aEvents = {EventDesc{0.0f, EventClassID::kAnchor, 1, 3}, EventDesc{0.3f, EventClassID::kAnchor, 2, 3},
                         EventDesc{0.6f, EventClassID::kAnchor, 2, 3}};
        m_skeleton.AddAnimation(hit);
        StateDesc stand(0);
        StateDesc source(0);
        source.m_aTransitions = {ToState(kHit)};
        StateDesc anyAnchor(1);
        for (const StateDesc& s : {stand, source, anyAnchor, source})
            m_skeleton.AddState(s);
        ASSERT_TRUE(m_skeleton.Build());
        auto& window = static_cast<WindowEvent&>(*Animation0().m_apEvent[2]);
        window.m_fSecondTime = 0.8f;
        window.m_nWindow = 3;
        // Every anchor event of the hit may be entered (its anchors 1 and 2).
        Animation1().SetFlags(Animation::AllAnchorsEntry);
        auto* probe = new ProbeComponent;
        probe->m_evaluate = [this](CLC& clc) {
            const TransListContext& tlc = *clc.GetTLC();
            const ActorEventData* pData = tlc.m_pNewData;
            m_aSeen.push_back({tlc.m_iAnchor, clc.m_pFromASC->IsMirrored(), tlc.m_iState, clc.m_pToASC->m_pAC->mAnim,
                               clc.m_pTC->m_fTransTimeSet,
                               pData && pData->m_dwDataID == ActorEventData::DATA_ID_NOMINATED});
            if (m_onHit)
                m_onHit(clc);
            return m_bPass ? Component::NextComponent(clc) : EvalResult(0);
        };
        auto& list = Skeletons[0].AnimStates[kHit].m_apComponents;
        ASSERT_TRUE(list.Allocate(1));
        list[0] = probe;
        m_actor = MakeActor(0, kStand);
        m_actor->mMajorAnim.mTime = 0.3f; // in no anchor window
    }
    void TearDown() override
    {
        m_actor->Destroy();
        m_actor = Handle<FixtureActor>();
        Skeletons.Free();
        EXPECT_EQ(Actor::sm_pILC, nullptr);
    }
    static Animation& Animation0() { return *const_cast<Animation*>(Actor::LoadedAnimation(0, 0)); }
    static Animation& Animation1() { return *const_cast<Animation*>(Actor::LoadedAnimation(0, 1)); }

    // The skeleton's interruption lists; the stand state names them all, in order, unless
    // states are given.
    void SetLists(std::vector<std::vector<Interruption*>> lists, std::vector<s16> named = {})
    {
        Skeleton& s = Skeletons[0];
        s.m_aInterruptionList.Free();
        ASSERT_TRUE(s.m_aInterruptionList.Allocate(int(lists.size())));
        for (size_t l = 0; l < lists.size(); ++l)
        {
            auto& rules = s.m_aInterruptionList[int(l)].m_apInterruption;
            ASSERT_TRUE(rules.Allocate(int(lists[l].size())) || lists[l].empty());
            for (size_t r = 0; r < lists[l].size(); ++r)
                rules[int(r)] = lists[l][r];
            if (named.size() < lists.size())
                named.push_back(s16(l));
        }
        auto& indices = s.AnimStates[kStand].m_aInterruptionLists;
        indices.Free();
        ASSERT_TRUE(indices.Allocate(int(named.size())));
        for (size_t i = 0; i < named.size(); ++i)
            indices[int(i)] = named[i];
    }
    template <class R>
    static R* Rule(int iState, u16 wAnchors = 0x2, u16 wFlags = 0)
    {
        auto* r = new R;
        r->m_nState = s16(iState);
        r->m_AnchorMask = Flags16(wAnchors);
        r->m_wFlags = Flags16(wFlags);
        return r;
    }

    DialogRecorder m_dialogs;
    ActorSkeletonBuilder m_skeleton;
    Handle<FixtureActor> m_actor;
    std::vector<Seen> m_aSeen;
    bool m_bPass = true;
    std::function<void(CLC&)> m_onHit;
};

Rec Base(u16 flags = 0x21, u32 windows = 0x8, u16 anchors = 0x6, s16 state = 2)
{
    return Rec().U16(flags).U32(windows).U16(anchors).S16(state);
}
} // namespace interruptiontest

using namespace interruptiontest;

// Each rule's record at the project versions either side of each of its gates: the button's
// excluded buttons from 103, the damage filter from 102 and its ignored float of 101 to 147, the
// recoil filter from 147. Written and read back at the newest version, every field comes back.
TEST(InterruptionRecord, RecordsAtEachGate)
{
    const struct
    {
        const char* what;
        u32 classID;
        u16 version;
        Rec rec;
        u32 a, b; // the class's fields: buttons and excluded; filter and sides; reasons; kinds; filter
    } rows[] = {
        {"panic", 14000, 89, Base().U16(0x12), 0x12, 0},
        {"button 102", 14001, 102, Base().U32(0x30), 0x30, 0},
        {"button 103", 14001, 103, Base().U32(0x30).U32(0x1), 0x30, 0x1},
        {"damage 100", 14002, 100, Base().U32(0x6).U32(0x2).U32(0x4).U32(0x8), 1, 0x6},
        {"damage 101", 14002, 101, Base().U32(0x6).U32(0x2).U32(0x4).U32(0x8).F32(3.0f), 1, 0x6},
        {"damage 102", 14002, 102, Base().U8(0x12).U32(0x6).U32(0x2).U32(0x4).U32(0x8).F32(3.0f), 0x12, 0x6},
        {"damage 147", 14002, 147, Base().U8(0x12).U32(0x6).U32(0x2).U32(0x4).U32(0x8).F32(3.0f), 0x12, 0x6},
        {"damage 148", 14002, 148, Base().U8(0x12).U32(0x6).U32(0x2).U32(0x4).U32(0x8), 0x12, 0x6},
        {"collision", 14003, 157, Base(), 0, 0},
        {"actormation", 14004, 157, Base(), 0, 0},
        {"grapple", 14005, 157, Base().U32(0x9), 0x9, 0},
        {"recoil 146", 14006, 146, Base(), 0, 0},
        {"recoil 147", 14006, 147, Base().U32(0xC1), 0xC1, 0},
    };
    for (const auto& row : rows)
    {
        Interruption* pRule = Interruption::CreateInterruption(row.classID);
        ASSERT_NE(pRule, nullptr);
        EXPECT_TRUE(Exactly(ReadRecord(row.version, row.rec, [&](Archive& ar) { pRule->Serialize(ar); }))) << row.what;
        EXPECT_EQ(pRule->m_wFlags.m_dwFlags, 0x21) << row.what;
        EXPECT_EQ(pRule->m_dwWindowMask.m_dwFlags, 0x8u) << row.what;
        EXPECT_EQ(pRule->m_AnchorMask.m_dwFlags, 0x6) << row.what;
        EXPECT_EQ(pRule->m_nState, 2) << row.what;
        u32 a = 0, b = 0;
        if (auto* p = dynamic_cast<InterruptionPanic*>(pRule))
            a = p->m_Reasons.m_dwFlags;
        if (auto* p = dynamic_cast<InterruptionButton*>(pRule))
            a = p->m_dwButtons.m_dwFlags, b = p->m_dwExcludedButtons.m_dwFlags;
        if (auto* p = dynamic_cast<InterruptionDamage*>(pRule))
        {
            a = p->m_Filter.m_dwFlags, b = p->m_dwSides.m_dwFlags;
            EXPECT_EQ(p->m_dwKinds.m_dwFlags | p->m_dwAnyFlags.m_dwFlags << 4 | p->m_dwNoFlags.m_dwFlags << 8, 0x842u);
        }
        if (auto* p = dynamic_cast<InterruptionGrapple*>(pRule))
            a = p->m_dwKinds.m_dwFlags;
        if (auto* p = dynamic_cast<InterruptionRecoil*>(pRule))
            a = p->m_dwFilter.m_dwFlags;
        EXPECT_EQ(a, row.a) << row.what;
        EXPECT_EQ(b, row.b) << row.what;

        // Written at its version and at the newest, it round trips; a clone writes the same bytes.
        for (const u16 version : {row.version, u16(157)})
        {
            const Bytes written = WriteChunk(version, [&](Archive& ar) { pRule->Serialize(ar); });
            Interruption* pRead = Interruption::CreateInterruption(row.classID);
            EXPECT_TRUE(Exactly(ReadChunk(version, written, [&](Archive& ar) { pRead->Serialize(ar); }))) << row.what;
            EXPECT_EQ(WriteChunk(version, [&](Archive& ar) { pRead->Serialize(ar); }), written) << row.what;
            delete pRead;
        }
        const Bytes written = WriteChunk(157, [&](Archive& ar) { pRule->Serialize(ar); });
        Interruption* pClone = pRule->Clone();
        EXPECT_EQ(WriteChunk(157, [&](Archive& ar) { pClone->Serialize(ar); }), written) << row.what;
        delete pClone;
        delete pRule;
    }
    // A record cut short fails the archive.
    InterruptionDamage damage;
    EXPECT_TRUE(ReadRecord(148, Base().U8(0).U32(0), [&](Archive& ar) { damage.Serialize(ar); }).failed);
}

// The base test: the event's class, the windows that must all be open, and with 0x04 or 0x08 the
// part of the anchor window the time lies in at an anchor of the mask (mirrored with the
// animation; none at 16 and above).
TEST_F(Interruptions, TheBaseTestOfEveryRule)
{
    const struct
    {
        u16 flags;
        u32 windows;
        u16 anchors;
        u32 open;
        int inAnchor;
        bool firstPart;
        bool mirrored;
        bool accepted;
    } rows[] = {
        {0, 0, 0, 0, -1, false, false, true},       {0, 0x6, 0, 0x7, -1, false, false, true},
        {0, 0x6, 0, 0x4, -1, false, false, false},  {0x4, 0, 0x2, 0, -1, true, false, false},
        {0x4, 0, 0x2, 0, 1, true, false, true},     {0x4, 0, 0x2, 0, 1, false, false, false},
        {0x8, 0, 0x2, 0, 1, false, false, true},    {0xC, 0, 0x2, 0, 1, false, false, true},
        {0x4, 0, 0x2, 0, 2, true, false, false},    {0x4, 0, 0x4, 0, 1, true, true, true},
        {0x4, 0, 0xFFFF, 0, 16, true, false, false},
    };
    for (const auto& r : rows)
    {
        InterruptionCollision rule;
        rule.m_wFlags = Flags16(r.flags);
        rule.m_dwWindowMask = Flags(r.windows);
        rule.m_AnchorMask = Flags16(r.anchors);
        InterruptionContext ic;
        ic.m_dwWindows = r.open;
        ic.m_iInAnchor = r.inAnchor;
        ic.m_bFirstPart = r.firstPart;
        ic.m_bMirrored = r.mirrored;
        ic.m_iSkeleton = 0;
        const InterruptionEventCollision collision;
        EXPECT_EQ(rule.TestEvent(collision, ic), r.accepted) << r.flags << " " << r.windows << " " << r.inAnchor;
        EXPECT_FALSE(rule.TestEvent(InterruptionEventRecoil(), ic)) << "another class";
    }
}

// The context of the current animation: window events open at the time (wrapping over the end),
// the anchor event whose window holds it and which part.
TEST_F(Interruptions, TheContextOfTheCurrentAnimation)
{
    const struct
    {
        f32 time;
        u32 windows;
        int inAnchor;
        bool firstPart;
    } rows[] = {{0.05f, 0, 1, true}, {0.15f, 0, 1, false}, {0.3f, 0, -1, false}, {0.65f, 0x8, 1, false},
                {0.75f, 0x8, -1, false}};
    for (const auto& r : rows)
    {
        m_actor->mMajorAnim.mTime = r.time;
        InterruptionContext ic;
        ic.Init(Handle<Actor>(m_actor.Ptr()), m_actor->m_pCurrASC);
        EXPECT_EQ(ic.m_dwWindows, r.windows) << r.time;
        EXPECT_EQ(ic.m_iInAnchor, r.inAnchor) << r.time;
        if (r.inAnchor >= 0)
        {
            EXPECT_EQ(ic.m_bFirstPart != 0, r.firstPart) << r.time;
        }
    }
    InterruptionContext none;
    none.Init(Handle<Actor>(m_actor.Ptr()), nullptr);
    EXPECT_EQ(none.m_iInAnchor, -1);
    EXPECT_EQ(none.m_iSkeleton, -1);
}

// The classes' own tests: panic reasons; buttons all held and none excluded already used; damage
// by its two conditions, allegiances, side, kind and flags; grapple kinds; recoils by their
// source, allegiances and strength.
TEST_F(Interruptions, EachRuleTestsItsEvent)
{
    InterruptionContext ic;
    ic.m_hActor = Handle<Actor>(m_actor.Ptr());
    InterruptionPanic panic;
    panic.m_Reasons = Flags16(0x3);
    EXPECT_TRUE(panic.TestEvent(InterruptionEventPanic(2), ic));
    EXPECT_FALSE(panic.TestEvent(InterruptionEventPanic(16), ic));
    panic.m_Reasons = Flags16(0);
    EXPECT_TRUE(panic.TestEvent(InterruptionEventPanic(16), ic));

    InterruptionButton button;
    button.m_dwButtons = Flags(0x6);
    button.m_dwExcludedButtons = Flags(0x1);
    EXPECT_TRUE(button.TestEvent(InterruptionEventButton(0x7, 0x8), ic));
    EXPECT_FALSE(button.TestEvent(InterruptionEventButton(0x2, 0), ic));
    EXPECT_FALSE(button.TestEvent(InterruptionEventButton(0x6, 0x1), ic));

    InterruptionGrapple grapple;
    InterruptionEventGrapple held;
    held.m_nKind = 3;
    EXPECT_TRUE(grapple.TestEvent(held, ic));
    grapple.m_dwKinds = Flags(0x8);
    EXPECT_TRUE(grapple.TestEvent(held, ic));
    held.m_nKind = 35;
    EXPECT_FALSE(grapple.TestEvent(held, ic)) << "kinds of 32 and more never match";

    // Damage, from an attacker of allegiance 1 on an actor of allegiance 1.
    Handle<FixtureActor> attacker = MakeActor(0, kStand);
    actortest::GiveVars(*attacker, {{Actor::VAR_ALLEGIANCE, new VarInt(1)}});
    actortest::GiveVars(*m_actor, {{Actor::VAR_ALLEGIANCE, new VarInt(1)}});
    const struct
    {
        u8 filter;
        bool c1, c2;
        bool attacked; // by the attacker (else without one)
        u32 sides, kinds, any, no;
        bool accepted;
    } damages[] = {
        {1, false, true, true, 0, 0, 0, 0, true},     {1, true, false, true, 0, 0, 0, 0, false},
        {2, true, false, true, 0, 0, 0, 0, true},     {2, false, false, true, 0, 0, 0, 0, false},
        {3, true, false, true, 0, 0, 0, 0, false},    {8, false, true, true, 0, 0, 0, 0, true},
        {8, false, false, true, 0, 0, 0, 0, false},   {4, false, true, true, 0, 0, 0, 0, false},
        {12, false, false, true, 0, 0, 0, 0, true},   {0x10, true, true, true, 0, 0, 0, 0, true},
        {0x20, true, true, true, 0, 0, 0, 0, false},  {0x30, true, true, true, 0, 0, 0, 0, true},
        {0x20, true, true, false, 0, 0, 0, 0, true},  {0, true, true, true, 0x2, 0, 0, 0, true},
        {0, true, true, true, 0x4, 0, 0, 0, false},   {0, true, true, true, 0, 0x20, 0, 0, true},
        {0, true, true, true, 0, 0x10, 0, 0, false},  {0, true, true, true, 0, 0, 0x3, 0, true},
        {0, true, true, true, 0, 0, 0x4, 0, false},   {0, true, true, true, 0, 0, 0, 0x2, false},
    };
    for (const auto& d : damages)
    {
        InterruptionDamage rule;
        rule.m_Filter = Flags8(d.filter);
        rule.m_dwSides = Flags(d.sides);
        rule.m_dwKinds = Flags(d.kinds);
        rule.m_dwAnyFlags = Flags(d.any);
        rule.m_dwNoFlags = Flags(d.no);
        InterruptionEventDamage blow;
        if (d.attacked)
            blow.m_hAttacker = Handle<Actor>(attacker.Ptr());
        blow.m_bCondition1 = d.c1;
        blow.m_bCondition2 = d.c2;
        blow.m_wSide = 1;
        blow.m_nKind = 5;
        blow.m_dwDamageFlags = 0x3;
        EXPECT_EQ(rule.TestEvent(blow, ic), d.accepted)
            << int(d.filter) << " " << d.c1 << d.c2 << " " << d.sides << " " << d.kinds << " " << d.any << " " << d.no;
    }
    InterruptionDamage fresh;
    InterruptionEventDamage unconditioned;
    EXPECT_TRUE(fresh.TestEvent(unconditioned, ic)) << "filter 1 at creation: the first condition must be false";
    unconditioned.m_bCondition1 = true;
    EXPECT_FALSE(fresh.TestEvent(unconditioned, ic));

    // Recoils, from nothing, an actor (allegiance 1 or 2, or none), another entity.
    Handle<FixtureActor> foe = MakeActor(0, kStand);
    actortest::GiveVars(*foe, {{Actor::VAR_ALLEGIANCE, new VarInt(2)}});
    Handle<FixtureActor> stranger = MakeActor(0, kStand);
    Handle<Block> block = BaseObject::Construct<Block>();
    const Handle<BaseObject> sources[] = {Handle<BaseObject>(), Handle<BaseObject>(attacker.Ptr()),
                                          Handle<BaseObject>(foe.Ptr()), Handle<BaseObject>(stranger.Ptr()),
                                          Handle<BaseObject>(block.Ptr())};
    const struct
    {
        u32 filter;
        bool weak;
        bool accepted[5]; // per source
    } recoils[] = {
        {0x01, false, {false, true, true, true, true}},   {0x02, false, {true, false, false, false, true}},
        {0x04, false, {true, true, true, true, true}},    {0x10, false, {true, false, true, true, true}},
        {0x20, false, {true, true, false, true, true}},   {0x30, false, {true, false, false, true, true}},
        {0x40, true, {false, false, false, false, false}}, {0x40, false, {true, true, true, true, true}},
        {0x80, false, {false, false, false, false, false}},
    };
    for (const auto& r : recoils)
        for (int i = 0; i < 5; ++i)
        {
            InterruptionRecoil rule;
            rule.m_dwFilter = Flags(r.filter);
            InterruptionEventRecoil recoil;
            recoil.m_hSource = sources[i];
            recoil.m_bWeak = r.weak;
            EXPECT_EQ(rule.TestEvent(recoil, ic), r.accepted[i]) << r.filter << " source " << i;
        }
    for (Handle<FixtureActor> a : {attacker, foe, stranger})
        a->Destroy();
    block->Destroy();
}

// A rule that accepts evaluates its state's list as if the actor stood in it: mirrored by the
// rule's flags (0x02 absolute, else 0x01 flips the current mirroring; a mirror twin entered
// unmirrored instead); the anchors of its mask are tried from the lowest (the highest with 0x20),
// each forced transition leaving the actor as it was when it fails.
TEST_F(Interruptions, TheRulesStateAnchorsAndMirroring)
{
    m_bPass = false;
    const struct
    {
        u16 flags;
        bool current;
        int source;
        bool mirrored;
    } rows[] = {{0, false, kSource, false}, {0, true, kSource, true},  {1, false, kSource, true},
                {1, true, kSource, false},  {2, true, kSource, false}, {3, false, kSource, true}};
    for (const auto& r : rows)
    {
        SetLists({{Rule<InterruptionCollision>(kSource, 0x2, r.flags)}});
        m_actor->InitialiseState(kStand);
        m_actor->mMajorAnim.mTime = 0.3f;
        if (r.current)
            m_actor->m_pCurrASC->m_Flags.SetFlags(AnimStateContext::Mirrored);
        m_aSeen.clear();
        InterruptionEventCollision event;
        EXPECT_FALSE(m_actor->OfferInterruption(event));
        ASSERT_EQ(m_aSeen.size(), 1u) << r.flags;
        EXPECT_EQ(m_aSeen[0].m_bMirrored, r.mirrored) << r.flags << " " << r.current;
        EXPECT_EQ(m_aSeen[0].m_iSource, r.source);
        EXPECT_EQ(m_actor->GetAnimState(), kStand);
        EXPECT_EQ(m_actor->m_pCurrASC->IsMirrored(), r.current);
        EXPECT_EQ(m_actor->mMajorAnim.mTime, 0.3f);
        EXPECT_EQ(m_actor->m_pNextAnchor, nullptr);
    }
    // A mirrored entry into a state with a twin enters the twin unmirrored.
    Skeletons[0].AnimStates[kSource].m_nMirrorState = kTwin;
    SetLists({{Rule<InterruptionCollision>(kSource, 0x2, 0x3)}});
    m_aSeen.clear();
    InterruptionEventCollision event;
    m_actor->OfferInterruption(event);
    ASSERT_EQ(m_aSeen.size(), 1u);
    EXPECT_EQ(m_aSeen[0].m_iSource, kTwin);
    EXPECT_FALSE(m_aSeen[0].m_bMirrored);

    for (const u16 flags : {u16(0), u16(0x20)})
    {
        SetLists({{Rule<InterruptionCollision>(kSource, 0x6, flags)}});
        m_aSeen.clear();
        m_actor->OfferInterruption(event);
        std::vector<int> anchors;
        for (const auto& s : m_aSeen)
            anchors.push_back(s.m_iAnchor);
        EXPECT_EQ(anchors, (flags ? std::vector<int>{2, 1} : std::vector<int>{1, 2}));
    }
}

// A list index outside the skeleton's lists or an empty list ends the evaluation; a rule whose
// state is out of range skips the rest of its list (the next list is still tried); a rule with
// 0x04 or 0x08 tries only the anchor whose window the time lies in, and none outside one.
TEST_F(Interruptions, ListsEndsAndWindows)
{
    InterruptionEventCollision event;
    const struct
    {
        const char* what;
        std::vector<std::vector<Interruption*>> lists;
        std::vector<s16> named;
        size_t tried;
        bool taken;
    } rows[] = {
        {"one rule", {{Rule<InterruptionCollision>(kSource)}}, {}, 1, true},
        {"bad index", {{Rule<InterruptionCollision>(kSource)}}, {1, 0}, 0, false},
        {"empty list", {{}, {Rule<InterruptionCollision>(kSource)}}, {}, 0, false},
        {"state out of range",
         {{Rule<InterruptionCollision>(40), Rule<InterruptionCollision>(kSource)}, {Rule<InterruptionCollision>(kSource)}},
         {},
         1,
         true},
        {"twin out of range", {{Rule<InterruptionCollision>(kTwin, 0x2, 0x3)}}, {}, 0, false},
        {"window, outside", {{Rule<InterruptionCollision>(kSource, 0x6, 0x4)}}, {}, 0, false},
    };
    Skeletons[0].AnimStates[kTwin].m_nMirrorState = 40;
    for (const auto& r : rows)
    {
        SetLists(r.lists, r.named);
        m_actor->InitialiseState(kStand);
        m_actor->mMajorAnim.mTime = 0.3f;
        m_aSeen.clear();
        EXPECT_EQ(m_actor->OfferInterruption(event), r.taken) << r.what;
        EXPECT_EQ(m_aSeen.size(), r.tried) << r.what;
    }
    SetLists({{Rule<InterruptionCollision>(kSource, 0x6, 0x4)}});
    m_actor->InitialiseState(kStand);
    m_actor->mMajorAnim.mTime = 0.55f; // in the first part of the window of the anchor event on anchor 1
    m_bPass = false;
    m_aSeen.clear();
    EXPECT_FALSE(m_actor->OfferInterruption(event));
    ASSERT_EQ(m_aSeen.size(), 1u);
    EXPECT_EQ(m_aSeen[0].m_iAnchor, 1);
}

// A taken interruption installs the forced transition's chain from the actor's situation now;
// the rule's event overrides what it names: an actormation its animation and transition time; a
// blow or a grapple nominates its attacker (a data event of kind 11 at the head of the chain's
// data); a grapple without its no-override bit its transition time. The blow's result goes back
// to the damage system only when the blow was taken.
TEST_F(Interruptions, EventsAndTheirOverrides)
{
    Handle<FixtureActor> attacker = MakeActor(0, kStand);
    SetLists({{Rule<InterruptionActormation>(kSource), Rule<InterruptionDamage>(kSource),
               Rule<InterruptionGrapple>(kSource), Rule<InterruptionRecoil>(kSource)}});
    static_cast<InterruptionDamage*>(Skeletons[0].m_aInterruptionList[0].m_apInterruption[1])->m_Filter = Flags8(0);

    InterruptionEventActormation script;
    script.m_iAnim = 1;
    script.m_fTransTime = 0.7f;
    EXPECT_TRUE(m_actor->OfferInterruption(script));
    ASSERT_EQ(m_aSeen.size(), 1u);
    EXPECT_EQ(m_aSeen[0].m_nAnim, 1);
    EXPECT_EQ(m_aSeen[0].m_fTransTime, 0.7f);
    EXPECT_FALSE(m_aSeen[0].m_bNominated);
    ASSERT_NE(m_actor->m_pAction, nullptr);
    EXPECT_EQ(m_actor->m_pAction->GetClass(), u32(ActorEventClassID::kTransition));
    EXPECT_EQ(m_actor->GetAnimState(), kStand) << "the state changes when the transition starts";

    m_aSeen.clear();
    f32 fResult = 2.0f;
    m_onHit = [](CLC&) { static_cast<InterruptionEventDamage*>(Actor::sm_pILC->m_pEvent)->m_fResult = 0.25f; };
    EXPECT_TRUE(m_actor->GenerateInterruptionDamage(Handle<Entity>(attacker.Ptr()), Handle<Entity>(), 5.0f,
                                                    Flags16(1), 0, 0, false, false, fResult));
    EXPECT_EQ(fResult, 0.25f);
    ASSERT_EQ(m_aSeen.size(), 1u);
    EXPECT_TRUE(m_aSeen[0].m_bNominated);
    EXPECT_EQ(m_aSeen[0].m_fTransTime, 0.2f);
    m_bPass = false;
    fResult = 2.0f;
    EXPECT_FALSE(m_actor->GenerateInterruptionDamage(Handle<Entity>(attacker.Ptr()), Handle<Entity>(), 5.0f,
                                                     Flags16(1), 0, 0, false, false, fResult));
    EXPECT_EQ(fResult, 2.0f) << "not taken: left as it was";
    m_onHit = nullptr;
    m_bPass = true;

    for (const u8 noOverride : {u8(0), u8(1)})
    {
        m_aSeen.clear();
        EXPECT_TRUE(m_actor->GenerateInterruptionGrapple(Handle<Actor>(attacker.Ptr()), noOverride, 0, nullptr,
                                                         Pose::I, 0.9f, nullptr));
        ASSERT_EQ(m_aSeen.size(), 1u);
        EXPECT_TRUE(m_aSeen[0].m_bNominated);
        EXPECT_EQ(m_aSeen[0].m_fTransTime, noOverride ? 0.2f : 0.9f);
    }
    m_aSeen.clear();
    EXPECT_TRUE(m_actor->GenerateInterruptionRecoil(Handle<BaseObject>(), true));
    ASSERT_EQ(m_aSeen.size(), 1u);
    EXPECT_FALSE(m_aSeen[0].m_bNominated) << "a recoil without a source nominates nothing";
    attacker->Destroy();
}

// A rule with 0x10 whose anchors give no transition offers a panic (reason 2) to the lists, which
// a panic rule may take. A panic rule asking the same finds no anchor either: while a panic is
// being evaluated it raises none, so the offer ends instead of repeating without end.
TEST_F(Interruptions, PanicsRaisedByRules)
{
    auto* recover = Rule<InterruptionPanic>(kSource);
    recover->m_Reasons = Flags16(InterruptionEventPanic::REASON_NO_ANCHOR);
    SetLists({{Rule<InterruptionCollision>(kStand, 0x2, 0x10), recover}});
    InterruptionEventCollision event;
    EXPECT_TRUE(m_actor->OfferInterruption(event));
    ASSERT_EQ(m_aSeen.size(), 1u);
    EXPECT_EQ(m_aSeen[0].m_iSource, kSource);

    m_bPass = false;
    SetLists({{Rule<InterruptionPanic>(kSource, 0x2, 0x10)}});
    m_aSeen.clear();
    InterruptionEventPanic panic(InterruptionEventPanic::REASON_NO_TRANSITION);
    EXPECT_FALSE(m_actor->OfferInterruption(panic));
    EXPECT_EQ(m_aSeen.size(), 1u);
}

// After the step's time advance, health of exactly 0 outside a dead state offers a panic
// (reason 16), every step while it lasts; health above 0, none at all or a dead state offer
// none. A rule that takes it installs the forced transition, and the step's time advances once
// more by the whole step: the transition starts where the first advance left the animation and
// runs the whole step into the hit state.
TEST_F(Interruptions, HealthOfExactlyZeroPanicsAndTheStepAdvancesAgain)
{
    auto* rule = Rule<InterruptionPanic>(kSource);
    rule->m_Reasons = Flags16(InterruptionEventPanic::REASON_NO_HEALTH);
    SetLists({{rule}});
    const f32 dt = 0.1f;
    const struct
    {
        const char* what;
        f32 health; // negative: the actor has no health
        bool dead;
        bool taken;
    } rows[] = {
        {"exactly 0", 0.0f, false, true},
        {"a little left", 0.01f, false, false},
        {"no health", -1.0f, false, false},
        {"dead already", 0.0f, true, false},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        Skeletons[0].AnimStates[kStand].m_Flags = Flags16(r.dead ? AnimState::Dead : 0);
        m_actor->InitialiseState(kStand);
        m_actor->mMajorAnim.mTime = 0.3f;
        for (Handle<BaseController> c = m_actor->GetController(CLASS_VAR_CONTROLLER); c.IsValid();
             c = m_actor->GetController(CLASS_VAR_CONTROLLER))
            c->Destroy();
        if (r.health >= 0.0f)
            actortest::GiveVars(*m_actor, {{Actor::VAR_HEALTH, new VarFloat(r.health)}});
        m_aSeen.clear();
        m_actor->Animate(dt);
        EXPECT_EQ(m_aSeen.size(), r.taken ? 1u : 0u);
        if (!r.taken)
        {
            EXPECT_EQ(m_actor->GetAnimState(), kStand);
            EXPECT_NEAR(m_actor->mMajorAnim.mTime, 0.3f + dt, 1e-6f);
            continue;
        }
        EXPECT_EQ(m_aSeen[0].m_iSource, kSource);
        ASSERT_NE(m_actor->m_pAction, nullptr);
        EXPECT_EQ(m_actor->m_pAction->GetClass(), u32(ActorEventClassID::kTransition));
        EXPECT_TRUE(m_actor->m_pAction->IsStarted());
        EXPECT_NEAR(m_actor->m_pAction->m_fStartTime, 0.3f + dt, 1e-6f);
        EXPECT_NEAR(m_actor->m_pAction->m_fElapsed, dt, 1e-6f);
        EXPECT_EQ(m_actor->GetAnimState(), kHit);
        // Still at 0 in the hit state, which names the same list: the next step panics again.
        auto& named = Skeletons[0].AnimStates[kHit].m_aInterruptionLists;
        ASSERT_TRUE(named.Count() == 1 || named.Allocate(1));
        named[0] = 0;
        m_aSeen.clear();
        m_actor->Animate(dt);
        EXPECT_EQ(m_aSeen.size(), 1u);
    }
}

// Buttons pressed in the same step are offered from the lowest bit; a press not taken counts as
// used for the next; once one is taken, the others are only recorded as used.
TEST_F(Interruptions, ButtonsPressedTogether)
{
    const struct
    {
        u32 buttons, excluded;
        size_t tried;
        bool taken;
    } rows[] = {{0x4, 0, 1, true}, {0x4, 0x2, 0, false}, {0, 0, 1, true}};
    for (const auto& r : rows)
    {
        auto* rule = Rule<InterruptionButton>(kSource);
        rule->m_dwButtons = Flags(r.buttons);
        rule->m_dwExcludedButtons = Flags(r.excluded);
        SetLists({{rule}});
        m_actor->InitialiseState(kStand);
        m_actor->mMajorAnim.mTime = 0.3f;
        m_aSeen.clear();
        Handle<ScriptedInput> input = ScriptedInput::AttachTo(Handle<Actor>(m_actor), {{0.0f, 0.0f, 0x6}});
        input->Animate(0.1f);
        m_actor->CheckForButtonInterruptions(0.1f);
        EXPECT_EQ(m_aSeen.size(), r.tried) << r.buttons << " " << r.excluded;
        EXPECT_EQ(m_actor->m_pAction != nullptr, r.taken);
        EXPECT_EQ(m_actor->m_dwUserInterruptButtons.m_dwFlags, 0x6u);
        input->Destroy();
    }
}

// The entity damage system's interruptions reach the actor's rules: a strike that meets level
// geometry before its victims offers the attacker a recoil, which its recoil rule takes (a forced
// transition into the recoiling state). From then on the geometry's faces make the contact point,
// and a face of no object met again in the second victim's pass counts again, as the damage
// system counts them once per victim pass.
TEST(InterruptionDamage, TheDamageSystemsRecoilReachesTheRules)
{
    using namespace damagetest;
    DamageWorld w;
    w.Animate({Strike{}}, 2);
    Skeleton& s = Skeletons[kFighter];
    AnimDesc recoiling;
    recoiling.m_aEvents = {EventDesc{0.0f, EventClassID::kAnchor, 0, 3}, EventDesc{0.5f, EventClassID::kAnchor, 0, 3}};
    s.Animations[1] = ResourceHandle(ActorSkeletonBuilder::MakeAnimation(recoiling, s16(kFighter)));
    s.AnchorPoints.Free();
    ASSERT_TRUE(s.AnchorPoints.Allocate(1));
    s.AnchorPoints[0].mBone = 0;
    s.AnimStates.Free();
    ASSERT_TRUE(s.AnimStates.Allocate(3));
    const s16 anAnim[] = {0, 0, 1};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(s.AnimStates[i].m_aAttribAnims.Allocate(1));
        s.AnimStates[i].m_aAttribAnims[0].Attributes.SetIdx(0);
        s.AnimStates[i].m_aAttribAnims[0].m_nAnim = anAnim[i];
    }
    ASSERT_TRUE(s.AnimStates[1].m_aTransitions.Allocate(1));
    s.AnimStates[1].m_aTransitions[0] = ToState(2);
    ASSERT_TRUE(s.AnimStates[0].m_aInterruptionLists.Allocate(1));
    s.AnimStates[0].m_aInterruptionLists[0] = 0;
    s.m_aInterruptionList.Free();
    ASSERT_TRUE(s.m_aInterruptionList.Allocate(1));
    ASSERT_TRUE(s.m_aInterruptionList[0].m_apInterruption.Allocate(1));
    auto* recoil = new InterruptionRecoil;
    recoil->m_nState = 1;
    recoil->m_AnchorMask = Flags16(0x1);
    s.m_aInterruptionList[0].m_apInterruption[0] = recoil;

    // As in the damage tests: the near wall, the two victims, the far wall.
    w.AddWall(Box3(1.4f, -0.05f, -0.05f, 1.5f, 0.05f, 0.05f));
    w.Dummy(100.0f, -1.0f, -0.2f);
    w.Dummy(100.0f, -1.0f, 0.2f);
    w.AddWall(Box3(0.95f, -0.05f, -0.05f, 1.05f, 0.05f, 0.05f));
    Handle<Actor> attacker = BaseObject::Construct<Actor>();
    w.Place(Handle<Entity>(attacker.Ptr()), kFighter, 0.0f);
    attacker->InitialiseState(0);
    DamageWorld::Step(*attacker, 1.5f);
    ASSERT_NE(attacker->m_pAction, nullptr) << "the recoil was taken";
    EXPECT_EQ(attacker->m_pAction->GetClass(), u32(ActorEventClassID::kTransition));
    const auto& runs = w.m_pTable->m_aRuns;
    ASSERT_FALSE(runs.empty());
    ExpectNear(runs.back().m_vPosition, Vector3((1.0f + 2.0f * 1.45f) / 3.0f, 0, 0));
}
