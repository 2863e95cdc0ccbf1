// The fight components in a small scene: the opponents gathered around an actor, the attack's
// sectors and its height check with the defence it calls for, the assaults an attack leaves
// (their message, ageing and record), the defence, the damage scale and the nomination; and the
// components' records at both sides of every version gate.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorAssault.h"
#include "Common/actor/ActorCapturedPose.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ComponentFight.h"
#include "Common/actor/ComponentFightAttack.h"
#include "Common/actor/Interruption.h"
#include "Common/actor/Opponents.h"
#include "Common/anim/Skeleton.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarObject.h"
#include "tests/Common/actor/FightWorldSupport.h"
#include "tests/Common/anim/AnimTestSupport.h"
#include "tests/Common/anim/SkeletonTestSupport.h"
#include "tests/support/ProbeComponent.h"

namespace fighttest
{
using namespace fightworld;
using namespace animtest;
using CLC = ComponentListContext;
using Sector = ComponentFightAttack::AttackSector;

enum : s16
{
    kIdleAnim,
    kStrikeAnim,
    kLungeAnim,
};
enum : int
{
    kStand,
    kStrike,
    kLunge,
};
constexpr int kOurs = 1;
constexpr int kTheirs = 2;
constexpr f32 kQuarter = 1.5707964f;

// Where something stands at the distance from the origin in the direction of the yaw.
Vector3 At(f32 fDistance, f32 fYaw)
{
    return Vector3(-std::sin(fYaw), -std::cos(fYaw), 0.0f) * fDistance;
}

Sector MakeSector(u8 flags, s8 count, f32 angle = 0.0f, f32 width = kQuarter, f32 maxRange = 200.0f, f32 minRange = 0.0f)
{
    Sector s;
    s.m_SectorFlags = Flags8(flags);
    s.m_nCount = count;
    s.m_fAngle = angle;
    s.m_fWidth = width;
    s.m_fMaxRange = maxRange;
    s.m_fMinRange = minRange;
    return s;
}

ComponentFightAttack* Attack(std::vector<std::vector<Sector>> moves, u8 flags = 0)
{
    auto* p = new ComponentFightAttack;
    p->m_AttackFlags = Flags8(flags);
    EXPECT_TRUE(p->m_aMoves.Resize(int(moves.size())));
    for (size_t m = 0; m < moves.size(); ++m)
    {
        EXPECT_TRUE(p->m_aMoves[int(m)].m_aSectors.Resize(int(moves[m].size())));
        for (size_t s = 0; s < moves[m].size(); ++s)
            p->m_aMoves[int(m)].m_aSectors[int(s)] = moves[m][s];
    }
    return p;
}

// Skeleton 0: anchor point 0 on the root; the idle (a loop of 1 s with transition points at 0 and
// 0.5), the strike (joined at its start, its next anchor event at 0.6) and the lunge (the same,
// its next anchor 100 ahead and 100 down). States: stand, strike, lunge.
class Fights : public testing::Test
{
protected:
    void SetUp() override
    {
        ActorSkeletonBuilder b;
        AnimDesc idle;
        idle.m_aEvents = {EventDesc{0.0f}, EventDesc{0.5f}};
        AnimDesc strike;
        strike.m_dwFlags = 0;
        strike.m_aEvents = {EventDesc{0.0f}, EventDesc{0.6f}};
        AnimDesc lunge = strike;
        lunge.m_aEvents[1].m_vAnchor = Vector3(0.0f, -100.0f, -100.0f);
        b.AddAnimation(idle);
        b.AddAnimation(strike);
        b.AddAnimation(lunge);
        b.AddState(StateDesc(kIdleAnim));
        b.AddState(StateDesc(kStrikeAnim));
        b.AddState(StateDesc(kLungeAnim));
        ASSERT_TRUE(b.Build(0));
        m_pWorld = std::make_unique<FightWorld>();
        m_attacker = m_pWorld->AddFighter(Vector3::Zero, 0.0f, kStand, kOurs);
    }
    void TearDown() override
    {
        m_attacker = Handle<Fighter>();
        m_pWorld.reset();
        Skeletons.Free();
    }

    // The chain (the components, then a probe) from the stand into the target state; true when it
    // built an action.
    bool Run(Fighter& actor, std::vector<Component*> components, int iTarget = kStrike, bool bMirrored = false,
             InterruptionListContext* pILC = nullptr)
    {
        return IsBuiltAction(m_chain.Evaluate(actor, std::move(components), kStand, iTarget, bMirrored, pILC));
    }
    Handle<Fighter> Foe(const Vector3& at, f32 yaw = VEK_PI) { return m_pWorld->AddFighter(at, yaw, kStand, kTheirs); }

    std::unique_ptr<FightWorld> m_pWorld;
    Handle<Fighter> m_attacker;
    ChainRunner m_chain;
    std::vector<Seen>& m_aSeen = m_chain.m_aSeen;
    bool& m_bProbePasses = m_chain.m_bProbePasses;
    std::optional<Quat>& m_qDirection = m_chain.m_qDirection;
    Vector3& m_vVelocity = m_chain.m_vVelocity;
};

// The opponents: every entity whose reference point lies within the skeleton's radius of the
// actor's current anchor, but the actor itself and what it carries; nearest first, equal
// distances in the order the scene visits them; foes marked; gathered once per list.
TEST_F(Fights, OpponentsAroundTheActor)
{
    Skeletons[0].m_pSettings->m_fOpponentRange = 300.0f;
    Handle<Fighter> far = Foe(At(250.0f, 0.5f));
    Handle<Fighter> left = Foe(At(100.0f, kQuarter));
    Handle<Fighter> friendly = m_pWorld->AddFighter(At(100.0f, -kQuarter), 0.0f, kStand, kOurs);
    Foe(At(301.0f, 0.0f)); // beyond the radius
    Handle<Fighter> carried = Foe(Vector3(0.0f, 0.0f, 50.0f));
    carried->AttachMe(Handle<ControlledObject>(m_attacker), 0, nullptr);

    TransListContext tlc;
    tlc.m_hActor = Handle<Actor>(m_attacker);
    tlc.m_iSkeleton = 0;
    TransContext tc(&tlc);
    CLC clc(&tc);
    ActorAnchor active(0, 0);
    clc.m_pCAEAnchor = &active;
    ASSERT_TRUE(CalcOpponents(clc));
    const auto& o = tlc.m_aOpponents;
    ASSERT_EQ(o.Count(), 3);
    // Equal distances keep the order in which the scene visits them.
    std::vector<Entity*> visited;
    m_pWorld->m_World.m_hScene->ContainObjects(
        CLASSOF(Entity),
        [](Handle<BaseTarget> h, const AxisAlignedBoundingBox*, void* p) {
            static_cast<std::vector<Entity*>*>(p)->push_back(dynamic_cast<Entity*>(h.Ptr()));
            return Handle<BaseTarget>();
        },
        &visited, nullptr);
    const auto position = [&](Entity* e) { return std::find(visited.begin(), visited.end(), e) - visited.begin(); };
    const bool bLeftFirst = position(left.Ptr()) < position(friendly.Ptr());
    EXPECT_EQ(o[0].m_hObject.Ptr(), bLeftFirst ? left.Ptr() : friendly.Ptr());
    EXPECT_EQ(o[1].m_hObject.Ptr(), bLeftFirst ? friendly.Ptr() : left.Ptr());
    EXPECT_EQ(o[2].m_hObject.Ptr(), far.Ptr());
    const Opponent& l = o[bLeftFirst ? 0 : 1];
    const Opponent& f = o[bLeftFirst ? 1 : 0];
    EXPECT_NEAR(l.m_fDistance, 100.0f, 1e-3f);
    EXPECT_NEAR(l.m_fYaw, kQuarter, 1e-5f);
    EXPECT_NEAR(o[2].m_fYaw, 0.5f, 1e-5f);
    EXPECT_EQ(l.m_bFoe, 1);
    EXPECT_EQ(f.m_bFoe, 0) << "of the same side";
    EXPECT_EQ(l.m_iIndex, -1);
    EXPECT_TRUE(tlc.m_dwFlags & TransListContext::OPPONENTS_GATHERED);
    // Once per list: an opponent arriving later is not seen by the same evaluation.
    Foe(At(50.0f, 0.0f));
    EXPECT_TRUE(CalcOpponents(clc));
    EXPECT_EQ(o.Count(), 3);
    carried->UnAttachMe();
}

// The sectors of a move: the nearest foes in each, in range and within half the width of the
// centre (both ends inside), none taken twice by one move; bit 0x8 takes every one; a mirrored
// target mirrors the centre; the component's own filters.
TEST_F(Fights, SectorsChooseTheirOpponents)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<f32, f32>> foes; // distance, yaw
        std::vector<std::vector<Sector>> moves;
        u8 attackFlags;
        bool mirrored;
        std::vector<int> nominated; // foes, in the order chosen; empty: rejected
    } cases[] = {
        {"the nearer of two", {{150, 0}, {100, 0.1f}}, {{MakeSector(6, 1)}}, 0, false, {1}},
        {"both, nearest first", {{150, 0}, {100, 0.1f}}, {{MakeSector(6, 2)}}, 0, false, {1, 0}},
        {"too few", {{150, 0}}, {{MakeSector(6, 2)}}, 0, false, {}},
        {"every one", {{150, 0}, {100, 0.1f}, {120, -0.2f}}, {{MakeSector(6 | Sector::EVERY_ONE, 1)}}, 0, false, {1, 2, 0}},
        {"at the farthest range", {{200, 0}}, {{MakeSector(6, 1)}}, 0, false, {0}},
        {"beyond it", {{201, 0}}, {{MakeSector(6, 1)}}, 0, false, {}},
        {"nearer than the nearest range", {{40, 0}}, {{MakeSector(6, 1, 0, kQuarter, 200, 50)}}, 0, false, {}},
        {"at half the width", {{100, 0}}, {{MakeSector(6, 1, -0.7853982f)}}, 0, false, {0}},
        {"past it", {{100, 0}}, {{MakeSector(6, 1, -0.79f)}}, 0, false, {}},
        {"two sectors, one foe", {{100, 0}}, {{MakeSector(6, 1), MakeSector(6, 1)}}, 0, false, {}},
        {"two sectors, two foes", {{100, 0}, {150, 0.2f}}, {{MakeSector(6, 1), MakeSector(6, 1)}}, 0, false, {0, 1}},
        {"the second move", {{100, 1.0f}}, {{MakeSector(6, 1)}, {MakeSector(6, 1, -1.0f)}}, 0, false, {0}},
        {"a sector to the left", {{100, 1.0f}}, {{MakeSector(6, 1, -1.0f, 0.5f)}}, 0, false, {0}},
        {"mirrored: to the right", {{100, 1.0f}}, {{MakeSector(6, 1, -1.0f, 0.5f)}}, 0, true, {}},
        {"mirrored, to the right", {{100, -1.0f}}, {{MakeSector(6, 1, -1.0f, 0.5f)}}, 0, true, {0}},
        {"no index: skipped by flag 0x1", {{100, 0}}, {{MakeSector(6, 1)}}, ComponentFightAttack::SKIP_UNINDEXED, false, {}},
        {"kept by flag 0x2", {{100, 0}}, {{MakeSector(6, 1)}}, ComponentFightAttack::SKIP_INDEXED, false, {0}},
        {"actors skipped by the class filter", {{100, 0}}, {{MakeSector(6, 1)}}, 0x8 | 0x2, false, {}},
        {"the class filter keeps actors", {{100, 0}}, {{MakeSector(6, 1)}}, 0x8, false, {0}},
        {"lock-on only: none is the target", {{100, 0}}, {{MakeSector(6 | Sector::LOCKON_ONLY, 1)}}, 0, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_pWorld = std::make_unique<FightWorld>();
        m_attacker = m_pWorld->AddFighter(Vector3::Zero, 0.0f, kStand, kOurs);
        std::vector<Entity*> foes;
        for (const auto& [d, yaw] : c.foes)
            foes.push_back(Foe(At(d, yaw)).Ptr());
        m_aSeen.clear();
        EXPECT_EQ(Run(*m_attacker, {Attack(c.moves, c.attackFlags)}, kStrike, c.mirrored), !c.nominated.empty());
        if (c.nominated.empty())
            continue;
        ASSERT_EQ(m_aSeen.size(), 1u);
        std::vector<Entity*> expected;
        for (auto it = c.nominated.rbegin(); it != c.nominated.rend(); ++it)
            expected.push_back(foes[size_t(*it)]);
        EXPECT_EQ(m_aSeen[0].m_apNominated, expected) << "named at the head, newest first";
    }
}

// A first sector with bit 0x1 aims the move: the actor turns so that the sector's centre points
// exactly at the nearest foe in it; a move that aims at nothing is not tried. When the rest of the
// chain rejects, the direction is as before and the next move is tried.
TEST_F(Fights, AMoveAimsAndGivesWayToTheNext)
{
    Entity* pLeft = Foe(At(100.0f, 0.3f)).Ptr();
    Entity* pRight = Foe(At(150.0f, -0.4f)).Ptr();
    const Sector aimLeft = MakeSector(Sector::AIM | 6, 1, 0.1f, 1.0f);
    ASSERT_TRUE(Run(*m_attacker, {Attack({{aimLeft}})}));
    ASSERT_EQ(m_aSeen.size(), 1u);
    EXPECT_NEAR(m_aSeen[0].m_fYaw, 0.4f, 1e-5f) << "the centre, 0.1 from the facing, on the foe at 0.3";

    // Move 0 aims at the left foe, move 1 at the right one; the chain rejects the left.
    m_aSeen.clear();
    ComponentFightAttack* pAttack = Attack({{aimLeft}, {MakeSector(Sector::AIM | 6, 1, 0.0f, 1.0f, 200.0f, 120.0f)}});
    auto* pVeto = new ProbeComponent;
    pVeto->m_evaluate = [&](CLC& clc) {
        const AEDataHandle* pItem = static_cast<AEDataHandle*>(GetAEData(clc.m_pData, ActorEventData::DATA_ID_NOMINATED));
        return pItem->m_hObject.Ptr() == pLeft ? EvalResult(EVAL_REJECTED) : Component::NextComponent(clc);
    };
    ASSERT_TRUE(Run(*m_attacker, {pAttack, pVeto}));
    ASSERT_EQ(m_aSeen.size(), 1u);
    EXPECT_EQ(m_aSeen[0].m_apNominated, std::vector<Entity*>{pRight});
    EXPECT_NEAR(m_aSeen[0].m_fYaw, -0.4f, 1e-5f);

    // A move whose aiming sector holds nobody is skipped without looking at its other sectors.
    m_aSeen.clear();
    m_bProbePasses = false;
    EXPECT_FALSE(Run(*m_attacker, {Attack({{MakeSector(Sector::AIM | 6, 1, 2.0f, 0.2f), MakeSector(6, 1)}})}));
    EXPECT_TRUE(m_aSeen.empty());
    // With no opponent in range at all the attack rejects.
    m_pWorld = std::make_unique<FightWorld>();
    m_attacker = m_pWorld->AddFighter(Vector3::Zero, 0.0f, kStand, kOurs);
    EXPECT_FALSE(Run(*m_attacker, {Attack({{MakeSector(6, 1)}})}));
}

// The height check after the chain has passed: the opponent's bounds are sampled at 25% and 50%
// of their diagonal against the bands (lower -25 to 75, upper 75 to 200 above the next anchor);
// a sector that reaches neither sample vetoes; a hit calls for a defence, which the assault the
// attack builds carries and the attacked actor hears of.
TEST_F(Fights, TheHeightCheckAndTheDefenceItCallsFor)
{
    struct Case
    {
        f32 low, high; // the opponent's bounds above its base
        u8 sectorFlags;
        bool passes;
        u8 strategy;
    } cases[] = {
        {0, 180, 6, true, 3},      // 45 lower, 90 upper
        {0, 180, 4, true, 2},      //   reached in the lower band only
        {0, 180, 2, true, 1},      //   reached in the upper band only
        {100, 180, 2, true, 3},    // both samples upper
        {100, 180, 4, false, 0},   //   the lower band reaches neither
        {0, 100, 6, true, 3},      // both lower
        {0, 100, 2, false, 0},
        {-300, 300, 6, true, 1},   // below both, lower
        {-200, 400, 6, true, 1},   // below both, upper
        {50, 450, 6, true, 2},     // upper, above both
        {-100, 600, 6, true, 2},   // lower (at its top), above both
        {-600, -400, 6, false, 0}, // below everything
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " flags " << int(c.sectorFlags));
        m_pWorld = std::make_unique<FightWorld>();
        m_attacker = m_pWorld->AddFighter(Vector3::Zero, 0.0f, kStand, kOurs);
        Handle<Fighter> foe = Foe(At(100.0f, 0.0f));
        foe->m_vLow.z = c.low;
        foe->m_vHigh.z = c.high;
        foe->ForceValidate();
        Listener& heard = FightWorld::Listen(*foe);
        EXPECT_EQ(Run(*m_attacker, {Attack({{MakeSector(c.sectorFlags, 1)}})}), c.passes);
        ASSERT_EQ(foe->m_apAssaults.Count(), c.passes ? 1 : 0);
        if (!c.passes)
            continue;
        const ActorAssault& assault = *foe->m_apAssaults[0];
        EXPECT_EQ(assault.m_AssaultFlags.m_dwFlags, c.strategy);
        EXPECT_EQ(assault.m_hActor.Ptr(), m_attacker.Ptr());
        EXPECT_NEAR(assault.m_fTime, 0.8f, 1e-5f) << "the transition time and on to the next anchor event";
        FightWorld::Step(*foe, 0.0f);
        const std::vector<VarMessage> assaults = heard.Heard(Actor::MSG_ASSAULTED);
        ASSERT_EQ(assaults.size(), 1u);
        const VarMessage& msg = assaults[0];
        const VarArray* pParam = msg.m_pParam ? msg.m_pParam->As<VarArray>() : nullptr;
        ASSERT_TRUE(pParam && pParam->Count() == 2);
        EXPECT_EQ(pParam->Element(0)->As<VarGUID>()->m_GUID, m_attacker->m_GUID);
        EXPECT_EQ(pParam->Element(1)->As<VarInt>()->m_nInt, c.strategy);
    }
}

// An entity that is not an actor can be chosen (a foe by its flag alone) and named to the rest of
// the chain; the attack gives it no assault.
TEST_F(Fights, AnEntityIsChosenButKeepsNoAssault)
{
    Handle<Entity> block;
    block = BaseObject::Create(CLASS_ENTITY);
    ASSERT_TRUE(block.IsValid());
    block->mSkel = 0xFFFF;
    block->SetTransform(Pose(At(100.0f, 0.0f), Quat::I), false);
    actortest::GiveVars(*block, {{kVarFlags, new VarFlags(kFoe)}});
    block->AddToScene(m_pWorld->m_World.m_hScene, 0);
    block->ForceValidate();
    m_pWorld->m_World.m_objects.push_back(Handle<BaseObject>(block.Ptr()));
    EXPECT_TRUE(Run(*m_attacker, {Attack({{MakeSector(6, 1)}})}));
    ASSERT_EQ(m_aSeen.size(), 1u);
    EXPECT_EQ(m_aSeen[0].m_apNominated, std::vector<Entity*>{block.Ptr()});
}

// With bit 0x8 a miss vetoes only when too few opponents of the sector can still be hit: the
// strategy stays per sector, the last one checked deciding it.
TEST_F(Fights, EveryOneInTheSectorAndMisses)
{
    Handle<Fighter> low = Foe(At(100.0f, 0.0f));
    Handle<Fighter> high = Foe(At(120.0f, 0.1f));
    high->m_vLow.z = 100.0f; // both samples upper: missed by a lower sector
    high->ForceValidate();
    EXPECT_TRUE(Run(*m_attacker, {Attack({{MakeSector(4 | Sector::EVERY_ONE, 1)}})}));
    EXPECT_EQ(low->m_apAssaults.Count(), 1);
    EXPECT_EQ(high->m_apAssaults.Count(), 1) << "chosen, so assaulted, though missed";
    EXPECT_EQ(low->m_apAssaults[0]->m_AssaultFlags.m_dwFlags, 0) << "the last one checked missed";
    EXPECT_FALSE(Run(*m_attacker, {Attack({{MakeSector(4 | Sector::EVERY_ONE, 2)}})})) << "two needed, one hit";
}

// An attack whose next anchor lies ahead and below tilts the bands across its way: an opponent
// lying along that way can be reached in the upper band at 25% and the lower one at 50%. That
// case calls for both defences.
TEST_F(Fights, AnAttackReachingBothBandsCallsForBothDefences)
{
    Handle<Fighter> foe = Foe(At(100.0f, 0.0f));
    // The bands' up direction n (across the way to the next anchor B, in the vertical plane),
    // and the bounds whose samples lie 90 and about 15.8 above B along n.
    const Vector3 n = Vector3(0.0f, -1.0f, 1.0f).GetNormalised();
    const Vector3 b(0.0f, -100.0f, -100.0f);
    const Vector3 size(40.0f, 600.0f, 180.0f);
    const f32 h0 = 90.0f - 0.25f * n.DotProduct(size);
    const Vector3 low = b + n * h0 + Vector3(-20.0f, 300.0f, 300.0f) - foe->m_BasePose.Pos;
    foe->m_vLow = low;
    foe->m_vHigh = low + size;
    foe->ForceValidate();
    ASSERT_TRUE(Run(*m_attacker, {Attack({{MakeSector(6, 1)}})}, kLunge));
    ASSERT_EQ(foe->m_apAssaults.Count(), 1);
    EXPECT_EQ(foe->m_apAssaults[0]->m_AssaultFlags.m_dwFlags, 3);
}

// The assaults an actor keeps: aged by every step, gone in the step whose time exceeds what is
// left (several in one step); saved with their attacker and time but not their defences.
TEST_F(Fights, AssaultsAgeAndAreStored)
{
    Handle<Fighter> foe = Foe(At(100.0f, 0.0f));
    foe->AddAssault(Handle<Actor>(m_attacker), 0.25f, Flags8(1));
    foe->AddAssault(Handle<Actor>(m_attacker), 0.15f, Flags8(2));
    foe->AddAssault(Handle<Actor>(m_attacker), 0.12f, Flags8(0xFF));
    FightWorld::Step(*foe, 0.1f);
    ASSERT_EQ(foe->m_apAssaults.Count(), 3);
    EXPECT_NEAR(foe->m_apAssaults[0]->m_fTime, 0.15f, 1e-6f);
    FightWorld::Step(*foe, 0.1f);
    ASSERT_EQ(foe->m_apAssaults.Count(), 1) << "both short ones go in the same step";
    EXPECT_NEAR(foe->m_apAssaults[0]->m_fTime, 0.05f, 1e-6f);
    FightWorld::Step(*foe, 0.1f);
    EXPECT_EQ(foe->m_apAssaults.Count(), 0);

    // The record: the attacker's handle and the time left.
    Handle<Actor> gone = BaseObject::Construct<Actor>();
    for (Actor* pAttacker : {static_cast<Actor*>(m_attacker.Ptr()), gone.Ptr()})
    {
        ActorAssault assault;
        assault.m_AssaultFlags = Flags8(3);
        assault.m_hActor = Handle<Actor>(pAttacker);
        assault.m_fTime = 0.5f;
        if (pAttacker == gone.Ptr())
            gone->Destroy();
        VEK_GUID guid = m_attacker->m_GUID;
        const Bytes bytes = WriteChunk(180, [&](Archive& ar) {
            ar.RegisterHandled(CLASS_ACTOR, guid, m_attacker.Ptr());
            assault.Serialize(ar);
        });
        ActorAssault read;
        read.m_AssaultFlags = Flags8(3);
        EXPECT_TRUE(Exactly(ReadChunk(180, bytes, [&](Archive& ar) {
            ar.RegisterHandled(CLASS_ACTOR, guid, m_attacker.Ptr());
            read.Serialize(ar);
        })));
        EXPECT_EQ(read.m_hActor.Ptr(), pAttacker == gone.Ptr() ? nullptr : m_attacker.Ptr())
            << "a destroyed attacker is stored as none";
        EXPECT_EQ(read.m_fTime, 0.5f);
        EXPECT_EQ(read.m_AssaultFlags.m_dwFlags, 0) << "the defences are not stored";
    }
}

// The defence: only while an assault of a kind it reacts to comes from within its opening (the
// body's facing, or the wanted direction, turned by its angle); the oldest assault alone unless
// bit 0x8. It names the attacker to the rest of the chain, which it tries once.
TEST_F(Fights, TheDefenceAnswersAnAssault)
{
    Handle<Fighter> victim = Foe(At(100.0f, 0.0f), VEK_PI); // facing the attacker
    Handle<Fighter> behind = m_pWorld->AddFighter(At(200.0f, 0.0f), 0.0f, kStand, kOurs);
    auto defend = [](u8 flags, f32 angle = 0.0f) {
        auto* p = new ComponentFightDefend;
        p->m_DefendFlags = Flags8(flags);
        p->m_fAngle = angle;
        return p;
    };
    EXPECT_FALSE(Run(*victim, {defend(0x13)})) << "no assault";
    victim->AddAssault(Handle<Actor>(behind), 1.0f, Flags8(2));
    victim->AddAssault(Handle<Actor>(m_attacker), 1.0f, Flags8(1));
    struct Case
    {
        const char* what;
        u8 flags;
        f32 angle;
        Actor* nominated; // null: rejected
    } cases[] = {
        {"the oldest assault, from behind", 0x13, 0.0f, nullptr},
        {"turned to look behind", 0x13, VEK_PI, behind.Ptr()},
        {"another kind", 0x11, VEK_PI, nullptr},
        {"every assault: the second, in front", 0x19, 0.0f, m_attacker.Ptr()},
        {"every assault, kind 2 only, behind", 0x1A, 0.0f, nullptr},
    };
    for (const Case& c : cases)
    {
        m_aSeen.clear();
        EXPECT_EQ(Run(*victim, {defend(c.flags, c.angle)}), c.nominated != nullptr) << c.what;
        if (c.nominated)
        {
            ASSERT_EQ(m_aSeen.size(), 1u) << c.what;
            EXPECT_EQ(m_aSeen[0].m_apNominated, std::vector<Entity*>{c.nominated}) << c.what;
        }
    }
    // Without bits 0x30 the facing is the wanted direction: turned away, the attacker is behind.
    m_qDirection = actortest::Yaw(0.0f);
    EXPECT_FALSE(Run(*victim, {defend(0x09)}));
    EXPECT_TRUE(Run(*victim, {defend(0x19)})) << "the body still faces it";
    // A loaded assault calls for no defence.
    for (int i = 0; i < victim->m_apAssaults.Count(); ++i)
        victim->m_apAssaults[i]->m_AssaultFlags = Flags8(0);
    EXPECT_FALSE(Run(*victim, {defend(0x1B)}));
}

// The damage scale answers the blow being reacted to: it multiplies what the interruption hands
// back to the damage system (two on a chain multiply); outside an interruption it does nothing.
TEST_F(Fights, TheDamageScaleOfAReaction)
{
    auto scale = [](f32 f) {
        auto* p = new ComponentFightDamage;
        p->m_fDamageScale = f;
        return p;
    };
    EXPECT_TRUE(Run(*m_attacker, {scale(0.5f)})) << "it never rejects";
    // A blow the actor's rule answers by the reaction state, whose chain scales it twice.
    Skeleton& s = Skeletons[0];
    auto& reaction = s.AnimStates[kStrike];
    ASSERT_TRUE(reaction.m_apComponents.Allocate(2));
    reaction.m_apComponents[0] = scale(0.5f);
    reaction.m_apComponents[1] = scale(0.5f);
    AnimStateTransition t;
    t.m_Flags = Flags(0);
    t.m_Anchors = Flags16(0xFFFF);
    t.m_nTargetState = kStrike;
    t.m_fTransTime = 0.2f;
    ASSERT_TRUE(s.AnimStates[kLunge].m_aTransitions.Allocate(1));
    s.AnimStates[kLunge].m_aTransitions[0] = t;
    ASSERT_TRUE(s.m_aInterruptionList.Allocate(1));
    ASSERT_TRUE(s.m_aInterruptionList[0].m_apInterruption.Allocate(1));
    auto* pRule = new InterruptionDamage;
    pRule->m_nState = kLunge;
    pRule->m_AnchorMask = Flags16(0x1);
    s.m_aInterruptionList[0].m_apInterruption[0] = pRule;
    ASSERT_TRUE(s.AnimStates[kStand].m_aInterruptionLists.Allocate(1));
    s.AnimStates[kStand].m_aInterruptionLists[0] = 0;
    f32 fResult = 2.0f;
    EXPECT_TRUE(m_attacker->GenerateInterruptionDamage(Handle<Entity>(), Handle<Entity>(), 10.0f, Flags16(0), 0, 0, false,
                                                       false, fResult));
    EXPECT_FLOAT_EQ(fResult, 0.5f);
}

// The nomination: the nearest opponent actor of no index whose centre lies in a path box placed
// in the frame of the source centre (mode 0), the wanted direction (1) or the velocity (2), and
// stretched along the velocity; modes 3 to 15 name no frame and reject, as does a box the
// skeleton does not have.
TEST_F(Fights, TheNominationBox)
{
    Skeleton& s = Skeletons[0];
    ASSERT_TRUE(s.m_aPathBoxSet.Allocate(1));
    s.m_aPathBoxSet[0].m_Pose = Pose(Vector3(0.0f, -50.0f, 0.0f), Quat::I);
    s.m_aPathBoxSet[0].m_vSize = Vector3(30.0f, 30.0f, 200.0f);
    Entity* pAhead = Foe(At(60.0f, 0.0f)).Ptr();
    Entity* pBehind = Foe(At(60.0f, VEK_PI)).Ptr();
    Foe(At(150.0f, 0.0f)); // ahead, beyond the box
    auto nominate = [](u8 flags, u32 box = 0) {
        auto* p = new ComponentNominate;
        p->m_NominateFlags = Flags8(flags);
        p->m_nPathBox = box;
        return p;
    };
    struct Case
    {
        const char* what;
        u8 flags;
        u32 box;
        Quat direction;
        Vector3 velocity;
        Entity* nominated; // null: rejected
    } cases[] = {
        {"ahead of the body", 0, 0, Quat::I, Vector3::Zero, pAhead},
        {"no such box", 0, 1, Quat::I, Vector3::Zero, nullptr},
        {"the default box: none", 0, 0xFFFFFFFF, Quat::I, Vector3::Zero, nullptr},
        {"the wanted direction, turned", 1, 0, actortest::Yaw(VEK_PI), Vector3::Zero, pBehind},
        {"along the velocity", 2, 0, Quat::I, Vector3(0.0f, 300.0f, 0.0f), pBehind},
        {"mode 3", 3, 0, Quat::I, Vector3::Zero, nullptr},
        {"mode 15", 15, 0, Quat::I, Vector3::Zero, nullptr},
    };
    for (const Case& c : cases)
    {
        m_aSeen.clear();
        m_qDirection = c.direction;
        m_vVelocity = c.velocity;
        EXPECT_EQ(Run(*m_attacker, {nominate(c.flags, c.box)}), c.nominated != nullptr) << c.what;
        if (c.nominated)
        {
            EXPECT_EQ(m_aSeen.at(0).m_apNominated, std::vector<Entity*>{c.nominated}) << c.what;
        }
    }
    // The stretch, 300 for half a second, grows the box both ways along its y: with the one ahead
    // gone, the one behind is in it.
    m_qDirection.reset();
    m_vVelocity = Vector3(0.0f, -300.0f, 0.0f);
    pAhead->SetBasePosition(At(1000.0f, 0.0f));
    pAhead->ForceValidate();
    m_aSeen.clear();
    EXPECT_FALSE(Run(*m_attacker, {nominate(0)}));
    EXPECT_TRUE(Run(*m_attacker, {nominate(ComponentNominate::STRETCH_Y)}));
    EXPECT_EQ(m_aSeen.at(0).m_apNominated, std::vector<Entity*>{pBehind});
}

// The records at both sides of their version gates, read to their ends; written back unchanged;
// clones keep every field.
TEST(FightRecords, FieldsAtTheirGates)
{
    const auto base = [](u16 v) { return v >= 105 ? Rec().U8(0).U8(13).U32(0xFFFFFFFF) : Rec().U8(0).U8(13); };
    const auto sector = [](Rec r) { return r.U8(0x1F).U8(2).F32(0.5f).F32(1.0f).F32(300.0f).F32(10.0f); };
    {
        ComponentFightAttack before, moves, sectors, flags;
        EXPECT_TRUE(Exactly(ReadRecord(90, base(90), [&](Archive& ar) { before.Serialize(ar); })));
        EXPECT_EQ(before.m_aMoves.Count(), 0);
        EXPECT_TRUE(Exactly(ReadRecord(91, base(91).U32(1).U32(7).U32(8), [&](Archive& ar) { moves.Serialize(ar); })));
        ASSERT_EQ(moves.m_aMoves.Count(), 1);
        EXPECT_EQ(moves.m_aMoves[0].m_aSectors.Count(), 0) << "an old move: two words dropped";
        EXPECT_TRUE(Exactly(ReadRecord(141, base(141).U32(1).U32(7).U32(8).U8(3), [&](Archive& ar) { sectors.Serialize(ar); })));
        EXPECT_EQ(sectors.m_AttackFlags.m_dwFlags, 3);
        EXPECT_TRUE(Exactly(ReadRecord(142, sector(base(142).U32(2).U32(1)).U32(0).U8(1), [&](Archive& ar) { flags.Serialize(ar); })));
        ASSERT_EQ(flags.m_aMoves.Count(), 2);
        ASSERT_EQ(flags.m_aMoves[0].m_aSectors.Count(), 1);
        const Sector& s = flags.m_aMoves[0].m_aSectors[0];
        EXPECT_EQ(s.m_SectorFlags.m_dwFlags, 0x1F);
        EXPECT_EQ(s.m_nCount, 2);
        EXPECT_EQ(s.m_fMaxRange, 300.0f);
        EXPECT_EQ(s.m_fMinRange, 10.0f);
        EXPECT_EQ(flags.m_aMoves[1].m_aSectors.Count(), 0);
        EXPECT_TRUE(ReadRecord(142, base(142).U32(1000), [&](Archive& ar) { ComponentFightAttack().Serialize(ar); }).failed)
            << "a count beyond the record";
        const Bytes written = WriteChunk(157, [&](Archive& ar) { flags.Serialize(ar); });
        std::unique_ptr<Component> copy(flags.Clone());
        EXPECT_EQ(WriteChunk(157, [&](Archive& ar) { copy->Serialize(ar); }), written);
        EXPECT_EQ(ComponentFightAttack().m_Flags.m_dwFlags, 13) << "first segment only, never nested";
    }
    {
        ComponentFightDefend old, listed, fields;
        EXPECT_TRUE(Exactly(ReadRecord(97, base(97), [&](Archive& ar) { old.Serialize(ar); })));
        EXPECT_EQ(old.m_DefendFlags.m_dwFlags, 0x13);
        EXPECT_TRUE(Exactly(ReadRecord(143, base(143).U32(0), [&](Archive& ar) { listed.Serialize(ar); })));
        EXPECT_TRUE(Exactly(ReadRecord(144, base(144).U8(0x19).F32(0.5f).F32(2.0f), [&](Archive& ar) { fields.Serialize(ar); })));
        EXPECT_EQ(fields.m_DefendFlags.m_dwFlags, 0x19);
        EXPECT_EQ(fields.m_fWidth, 2.0f);
    }
    {
        ComponentFightDamage damage;
        EXPECT_TRUE(Exactly(ReadRecord(106, base(106).F32(0.25f), [&](Archive& ar) { damage.Serialize(ar); })));
        EXPECT_EQ(damage.m_fDamageScale, 0.25f);
        ComponentNominate before, box, stretch;
        EXPECT_TRUE(Exactly(ReadRecord(135, base(135).U8(0x12), [&](Archive& ar) { before.Serialize(ar); })));
        EXPECT_EQ(before.m_nPathBox, 0xFFFFFFFFu);
        EXPECT_TRUE(Exactly(ReadRecord(136, base(136).U8(1).U32(4), [&](Archive& ar) { box.Serialize(ar); })));
        EXPECT_EQ(box.m_nPathBox, 4u);
        EXPECT_EQ(box.m_fStretch, 0.5f);
        EXPECT_TRUE(Exactly(ReadRecord(153, base(153).U8(1).U32(4).F32(2.0f), [&](Archive& ar) { stretch.Serialize(ar); })));
        EXPECT_EQ(stretch.m_fStretch, 2.0f);
    }
}

// A defence of projects 98 to 143 whose obsolete word is not 0 cannot be read on: the project
// load fails, naming the record.
TEST(FightRecords, AnObsoleteDefenceListFailsTheLoad)
{
    DialogRecorder dialogs;
    ComponentFightDefend defend;
    EXPECT_TRUE(ReadRecord(120, Rec().U8(0).U8(13).U32(0xFFFFFFFF).U32(2), [&](Archive& ar) { defend.Serialize(ar); }).failed);
    EXPECT_TRUE(dialogs.Saw("!nElements"));
    DialogRecorder project;
    SkeletonArray read;
    const Knobs knobs{.component = ComponentClassID::kFightDefend, .componentBody = Rec().U8(0).U8(13).U32(0xFFFFFFFF).U32(1)};
    EXPECT_TRUE(ReadRecord(120, OneHero(120, knobs), [&](Archive& ar) { read.Serialize(ar); }).failed);
    EXPECT_TRUE(project.Saw("Skeleton::Serialize: skeleton 'Hero' state 0: component 0 (class 9040) cannot be read; "
                            "the project cannot be read past it"));
}
} // namespace fighttest
