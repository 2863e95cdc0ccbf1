// Two actors fight in a small scene, each running its own state machine in the scene's update:
// the attacker's transition is guarded by an attack, the victim's by a defence. The attack leaves
// an assault on the victim, the victim's AI hears of it with the defence it calls for, and the
// victim's next transition point chooses the defence; in either update order.
#include <gtest/gtest.h>

#include <memory>

#include "Common/actor/ActorAssault.h"
#include "Common/actor/ComponentFight.h"
#include "Common/actor/ComponentFightAttack.h"
#include "Common/anim/Skeleton.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarObject.h"
#include "tests/Common/actor/FightWorldSupport.h"

namespace actorfighttest
{
using namespace fightworld;

enum : s16
{
    kReadyAnim,
    kStrikeAnim,
    kGuardAnim,
    kParryAnim,
};
enum : int
{
    kReady,
    kStrike,
    kGuard,
    kParry,
};
constexpr f32 kStep = 0.1f;

AnimStateTransition To(int iState, u32 dwFlags = 0)
{
    AnimStateTransition t;
    t.m_Flags = Flags(dwFlags);
    t.m_Anchors = Flags16(0xFFFF);
    t.m_nTargetState = s16(iState);
    t.m_fTransTime = 0.2f;
    return t;
}

// A loop of 1 s whose one transition point lies at the time.
AnimDesc Loop(f32 fPoint)
{
    AnimDesc a;
    a.m_aEvents = {EventDesc{fPoint}};
    return a;
}

// A move played once: entered at its start, its next transition point at 0.6.
AnimDesc Once()
{
    AnimDesc a;
    a.m_dwFlags = 0;
    a.m_aEvents = {EventDesc{0.0f}, EventDesc{0.6f}};
    return a;
}

// The attacker stands ready (a loop with its transition point at 0.5) and strikes whatever foe is
// within 200 ahead in the lower band; the victim stands guard (a loop whose transition point the
// test sets) and parries an assault calling for the defence of that band. Both stay in their
// state otherwise.
class ActorFight : public testing::Test
{
protected:
    void Build(f32 fGuardPoint)
    {
        ActorSkeletonBuilder b;
        b.AddAnimation(Loop(0.5f));
        b.AddAnimation(Once());
        b.AddAnimation(Loop(fGuardPoint));
        b.AddAnimation(Once());
        StateDesc ready(kReadyAnim);
        ready.m_aTransitions = {To(kStrike), To(kReady, AnimStateTransition::kSameAnchorEvent)};
        StateDesc strike(kStrikeAnim);
        strike.m_aTransitions = {To(kReady)};
        StateDesc guard(kGuardAnim);
        guard.m_aTransitions = {To(kParry), To(kGuard, AnimStateTransition::kSameAnchorEvent)};
        StateDesc parry(kParryAnim);
        parry.m_aTransitions = {To(kGuard)};
        for (const StateDesc& s : {ready, strike, guard, parry})
            b.AddState(s);
        ASSERT_TRUE(b.Build(0));
        auto* pAttack = new ComponentFightAttack;
        ASSERT_TRUE(pAttack->m_aMoves.Resize(1));
        ASSERT_TRUE(pAttack->m_aMoves[0].m_aSectors.Resize(1));
        pAttack->m_aMoves[0].m_aSectors[0].m_SectorFlags = Flags8(ComponentFightAttack::AttackSector::LOWER_BAND);
        Give(kStrike, pAttack);
        Give(kParry, new ComponentFightDefend);
        m_pWorld = std::make_unique<FightWorld>();
        m_attacker = m_pWorld->AddFighter(Vector3::Zero, 0.0f, kReady, 1);
        m_victim = m_pWorld->AddFighter(Vector3(0.0f, -100.0f, 0.0f), VEK_PI, kGuard, 2);
        m_pHeard = &FightWorld::Listen(*m_victim);
    }
    void TearDown() override
    {
        m_attacker = m_victim = Handle<Fighter>();
        m_pWorld.reset();
        Skeletons.Free();
    }
    static void Give(int iState, Component* pComponent)
    {
        auto& list = Skeletons[0].AnimStates[iState].m_apComponents;
        ASSERT_TRUE(list.Allocate(1));
        list[0] = pComponent;
    }

    // What a run showed, by step (counted from 1; -1 never).
    struct Outcome
    {
        int m_iAttack = -1;  // the attack was evaluated: the victim holds an assault
        int m_iStrike = -1;  // the attacker's strike started
        int m_iHeard = -1;   // the victim's controllers heard of the assault
        int m_iParry = -1;   // the victim entered its parry
        f32 m_fLeft = -1.0f; // the assault's time left after the victim's last step before the parry
        int m_nHeard = 0;
        s32 m_iDefence = -1; // what the message called for
    };
    Outcome Play(bool bAttackerFirst, int nSteps)
    {
        Outcome o;
        for (int i = 1; i <= nSteps; ++i)
        {
            Fighter& first = bAttackerFirst ? *m_attacker : *m_victim;
            Fighter& second = bAttackerFirst ? *m_victim : *m_attacker;
            FightWorld::Step(first, kStep);
            FightWorld::Step(second, kStep);
            if (o.m_iAttack < 0 && m_victim->m_apAssaults.Count() > 0)
                o.m_iAttack = i;
            if (o.m_iStrike < 0 && m_attacker->GetAnimState() == kStrike)
                o.m_iStrike = i;
            if (o.m_iParry < 0 && m_victim->GetAnimState() == kParry)
                o.m_iParry = i;
            const std::vector<VarMessage> heard = m_pHeard->Heard(Actor::MSG_ASSAULTED);
            if (o.m_iHeard < 0 && !heard.empty())
            {
                o.m_iHeard = i;
                const VarArray& param = *heard[0].m_pParam->As<VarArray>();
                EXPECT_EQ(param.Element(0)->As<VarGUID>()->m_GUID, m_attacker->m_GUID);
                o.m_iDefence = param.Element(1)->As<VarInt>()->m_nInt;
                // Left for the AI: the actor itself does not take it.
                Var* pResult = nullptr;
                EXPECT_FALSE(m_victim->MessageProc(heard[0], pResult));
            }
            o.m_nHeard = int(heard.size());
            if (o.m_iParry < 0 && m_victim->m_apAssaults.Count() > 0)
                o.m_fLeft = m_victim->m_apAssaults[0]->m_fTime;
        }
        return o;
    }

    std::unique_ptr<FightWorld> m_pWorld;
    Handle<Fighter> m_attacker;
    Handle<Fighter> m_victim;
    Listener* m_pHeard = nullptr;
};
} // namespace actorfighttest

namespace actorfighttest
{
// The attack at the attacker's transition point (0.5 s) leaves an assault lasting to the
// attacker's next anchor event (0.8 s on); the victim hears of it in its own next update (the
// same step when the attacker updates first, the next one otherwise) and parries at its
// transition point (0.8 s), the assault still running. Only the ageing differs: an assault added
// before the victim's update is aged in that step already.
TEST_F(ActorFight, TheAttackIsParriedInEitherOrder)
{
    for (const bool bAttackerFirst : {true, false})
    {
        SCOPED_TRACE(bAttackerFirst ? "the attacker first" : "the victim first");
        Build(0.8f);
        const Outcome o = Play(bAttackerFirst, 10);
        EXPECT_EQ(o.m_iAttack, 5) << "at the attacker's transition point";
        EXPECT_EQ(o.m_iStrike, 6) << "its transition starts in the next step";
        EXPECT_EQ(o.m_iHeard, bAttackerFirst ? o.m_iAttack : o.m_iAttack + 1);
        EXPECT_EQ(o.m_nHeard, 1);
        EXPECT_EQ(o.m_iDefence, 2) << "the lower band's defence";
        EXPECT_EQ(m_victim->m_iLastTransition, 0) << "the parry, at the victim's transition point";
        EXPECT_EQ(o.m_iParry, 8);
        // Aged from the step of the attack on, or from the next one.
        const int nAgeings = 7 - o.m_iAttack + (bAttackerFirst ? 1 : 0);
        EXPECT_NEAR(o.m_fLeft, 0.8f - kStep * f32(nAgeings), 1e-4f);
        TearDown();
    }
}

// When the victim's transition point falls in the step of the attack, the order decides: the
// victim updating after the attacker parries at once; updating before it, the victim has already
// stayed on guard, and the assault ends before its next transition point.
TEST_F(ActorFight, AnAttackInTheStepOfTheVictimsTransitionPoint)
{
    for (const bool bAttackerFirst : {true, false})
    {
        SCOPED_TRACE(bAttackerFirst ? "the attacker first" : "the victim first");
        Build(0.5f);
        const Outcome o = Play(bAttackerFirst, 18);
        EXPECT_EQ(o.m_iAttack, 5);
        EXPECT_EQ(o.m_iParry < 0, !bAttackerFirst);
        EXPECT_EQ(m_victim->m_apAssaults.Count(), 0) << "aged out";
        TearDown();
    }
}
} // namespace actorfighttest
