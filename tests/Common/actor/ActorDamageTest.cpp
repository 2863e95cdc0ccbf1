// Damage between actors (interruptions, the damage message, recoils off level geometry) and
// strikes dealt with a held entity.
#include <gtest/gtest.h>

#include "Common/actor/Actor.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarObject.h"
#include "tests/Common/scene/DamageTestSupport.h"

using namespace damagetest;

namespace
{
// An actor whose interruptions the test decides, and which keeps what it was offered and sent.
class TestActor : public Actor
{
public:
    // One call of GenerateInterruptionDamage. The handles are kept as raw pointers and the side
    // flags as their bits, so a test can compare them directly with the actors it placed.
    struct Offer
    {
        Entity* pAttacker;
        Entity* pSource;
        f32 fAmount;
        u16 wSides;
        u32 dwGroups;
        u8 nKind;
        bool bTakenBefore;
        bool bFatal;
    };
    // One call of GenerateInterruptionRecoil. The level-geometry tests expect a null obstacle
    // here, where a blow between actors gives the victim.
    struct Recoil
    {
        BaseObject* pObstacle;
        bool bReduced;
    };

    // Each offer is recorded. It is taken only when m_fTakeWithScale is above 0, and then fScale
    // is set to that value. At 0 the offer is refused with false and fScale is left as the caller
    // passed it.
    bool GenerateInterruptionDamage(Handle<Entity> hAttacker, Handle<Entity> hSource, f32 fAmount, Flags16 sides,
                                    u32 dwGroups, u8 nKind, bool bTakenBefore, bool bFatal, f32& fScale) override
    {
        m_aOffers.push_back(Offer{hAttacker.Ptr(), hSource.Ptr(), fAmount, u16(sides.m_dwFlags), dwGroups, nKind,
                                  bTakenBefore, bFatal});
        if (m_fTakeWithScale > 0.0f)
            fScale = m_fTakeWithScale;
        return m_fTakeWithScale > 0.0f;
    }
    // Records the obstacle and whether the blow was reduced, then answers with m_bTakeRecoil. The
    // level-geometry cases show the contact's material effect plays only when this returns true.
    bool GenerateInterruptionRecoil(Handle<BaseObject> hObstacle, bool bReduced) override
    {
        m_aRecoils.push_back(Recoil{hObstacle.Ptr(), bReduced});
        return m_bTakeRecoil;
    }
    // The parameter array of 0x12000A is copied so its attacker GUID and amount can be checked
    // after the step. Every message still reaches Actor::MessageProc, so the base handling runs as
    // usual.
    bool MessageProc(const VarMessage& msg, Var*& result) override
    {
        if (u32(msg.m_nID) == 0x12000A)
            m_aDamaged.push_back(VarArray(*msg.m_pParam->As<VarArray>()));
        return Actor::MessageProc(msg, result);
    }

    f32 m_fTakeWithScale = 0.0f; // above 0: damage interruptions are taken and set this scale
    bool m_bTakeRecoil = false;
    std::vector<Offer> m_aOffers;
    std::vector<Recoil> m_aRecoils;
    std::vector<VarArray> m_aDamaged; // the parameters of 0x12000A
};

// The cast relies on Place handing back the TestActor it was given.
TestActor& PlaceActor(DamageWorld& w, int nSkeleton, f32 x)
{
    return static_cast<TestActor&>(*w.Place(BaseObject::Construct<TestActor>(), nSkeleton, x));
}
}

TEST(ActorDamage, TheVictimIsOfferedTheBlowTheAttackerARecoilAndTheVictimHearsOfIt)
{
    DamageWorld w;
    struct Case
    {
        f32 fTakeWithScale; // 0: not taken
        f32 fDealt;
        u32 dwEffectKind;
    };
    // fDealt is what reaches health: the full 10 when the offer is refused or taken at scale 1,
    // and 5 at scale 0.5. Only the halved blow counts as reduced and plays effect kind 0x7 instead
    // of 0x105.
    for (const Case c : {Case{0.0f, 10.0f, 0x105}, Case{1.0f, 10.0f, 0x105}, Case{0.5f, 5.0f, 0x7}})
    {
        // Each case builds its own world, so offers, recoils and effect runs from one case never
        // reach the next.
        DamageWorld w;
        w.m_aEntities.swap(w.m_aEntities);
        w.Animate({Strike{}});
        TestActor& attacker = PlaceActor(w, kFighter, 0.0f);
        TestActor& victim = PlaceActor(w, kDummy, kFistReach);
        DamageWorld::GiveVars(victim, {{0, 100.0f}});
        victim.m_fTakeWithScale = c.fTakeWithScale;
        // Stepping 1.5 s plays the whole strike, and the fist meets the victim placed at
        // kFistReach.
        DamageWorld::Step(attacker, 1.5f);

        ASSERT_EQ(victim.m_aOffers.size(), 1u) << c.fTakeWithScale;
        const TestActor::Offer& o = victim.m_aOffers[0];
        EXPECT_EQ(o.pAttacker, &attacker);
        EXPECT_EQ(o.pSource, nullptr);
        EXPECT_FLOAT_EQ(o.fAmount, 10.0f);
        EXPECT_EQ(o.wSides, DamageEvent::SideA);
        EXPECT_EQ(o.dwGroups, 0x1u);
        EXPECT_EQ(o.nKind, 0x05) << "the low byte of the kind";
        EXPECT_FALSE(o.bTakenBefore);
        EXPECT_FALSE(o.bFatal);
        // The attacker's DamageID is marked TAKEN exactly when the victim accepted the
        // interruption.
        EXPECT_EQ(attacker.m_pDamageID->m_Flags.TestFlag(DamageID::TAKEN), c.fTakeWithScale > 0.0f);

        ASSERT_EQ(attacker.m_aRecoils.size(), 1u);
        EXPECT_EQ(attacker.m_aRecoils[0].pObstacle, &victim);
        // The recoil is reduced only when less than the full 10 was dealt, which here means the
        // scale 0.5 case.
        EXPECT_EQ(attacker.m_aRecoils[0].bReduced, c.fDealt < 10.0f);

        ASSERT_EQ(victim.m_aDamaged.size(), 1u);
        const VarArray& param = victim.m_aDamaged[0];
        ASSERT_EQ(param.Count(), 2);
        EXPECT_EQ(param.Element(0)->As<VarGUID>()->m_GUID, attacker.m_GUID);
        EXPECT_FLOAT_EQ(param.Element(1)->As<VarFloat>()->m_fFloat, c.fDealt);
        // Health in var 0 starts at 100 and drops by the dealt amount: 90 for a full blow, 95 for
        // a halved one.
        EXPECT_FLOAT_EQ(DamageWorld::Var(victim, 0), 100.0f - c.fDealt);
        ASSERT_EQ(w.m_pTable->m_aRuns.size(), 1u);
        EXPECT_EQ(u32(w.m_pTable->m_aRuns[0].m_nKind), c.dwEffectKind) << "a reduced blow plays the reduced kind";
    }
}

TEST(ActorDamage, ABlowThatEmptiesTheHealthIsOfferedOnceMoreAsFatal)
{
    struct Case
    {
        f32 fHealth;
        f32 fTakeWithScale;
        size_t nOffers;
    };
    // A blow of 10 against health 5 empties it, so a second, fatal offer follows whether or not
    // the first was taken. Health 50 survives with a single offer.
    for (const Case c : {Case{5.0f, 0.0f, 2}, Case{5.0f, 1.0f, 2}, Case{50.0f, 1.0f, 1}})
    {
        DamageWorld w;
        w.Animate({Strike{}});
        TestActor& attacker = PlaceActor(w, kFighter, 0.0f);
        TestActor& victim = PlaceActor(w, kDummy, kFistReach);
        DamageWorld::GiveVars(victim, {{0, c.fHealth}});
        victim.m_fTakeWithScale = c.fTakeWithScale;
        DamageWorld::Step(attacker, 1.5f);
        ASSERT_EQ(victim.m_aOffers.size(), c.nOffers) << c.fHealth << " " << c.fTakeWithScale;
        if (c.nOffers < 2)
            continue;
        // Health stops at 0 rather than going on to -5.
        EXPECT_FLOAT_EQ(DamageWorld::Var(victim, 0), 0.0f);
        EXPECT_TRUE(victim.m_aOffers[1].bFatal);
        // On the fatal offer, bTakenBefore repeats whether the first offer was accepted.
        EXPECT_EQ(victim.m_aOffers[1].bTakenBefore, c.fTakeWithScale > 0.0f) << "the earlier blow is read again";
        EXPECT_FLOAT_EQ(victim.m_aOffers[1].fAmount, 10.0f);
    }
}

// When the victim is a plain Entity rather than an actor, the full 10 still lands (100 to 90) and
// the attacker records no recoil.
TEST(ActorDamage, AnEntityVictimOfAnActorIsOfferedNothing)
{
    DamageWorld w;
    w.Animate({Strike{}});
    TestActor& attacker = PlaceActor(w, kFighter, 0.0f);
    Handle<Entity> dummy = w.Dummy();
    DamageWorld::Step(attacker, 1.5f);
    EXPECT_FLOAT_EQ(DamageWorld::Var(*dummy, 0), 90.0f);
    EXPECT_TRUE(attacker.m_aRecoils.empty());
}

TEST(ActorDamage, AStrikeOnLevelGeometryRecoilsAndPlaysTheContactWhenTaken)
{
    struct Case
    {
        bool bTake;
        s32 nFistClass;
        bool bEffect;
    };
    // The contact effect plays only when the recoil is taken and the fist has an effect class. A
    // class of -1 plays nothing even when the recoil is taken.
    for (const Case c : {Case{true, 11, true}, Case{false, 11, false}, Case{true, -1, false}})
    {
        DamageWorld w;
        w.Animate({Strike{}});
        // Slot 1 of the fighter's first material-effect set holds the fist's class, which comes
        // back as m_nFirstEffectClass.
        Skeletons[kFighter].m_aMaterialEffectSet[0].m_aEffect[1] = c.nFistClass;
        ResourceHandle hStone = TestMaterial(false);
        static_cast<Material*>(hStone.m_pResource)->m_iEffectClass = 3;
        // The wall spans x 1.1 to 1.3, so the contact is expected at its middle, 1.2.
        Wall& wall = w.AddWall(Box3(1.1f, -0.05f, -0.05f, 1.3f, 0.05f, 0.05f));
        wall.m_Materials.SetMaterial(0, hStone);
        wall.m_Materials.m_nMatCount = 1;
        TestActor& attacker = PlaceActor(w, kFighter, 0.0f);
        attacker.m_bTakeRecoil = c.bTake;
        DamageWorld::Step(attacker, 1.5f);

        ASSERT_EQ(attacker.m_aRecoils.size(), 1u);
        // Level geometry gives a null obstacle, and the recoil is never reduced.
        EXPECT_EQ(attacker.m_aRecoils[0].pObstacle, nullptr);
        EXPECT_FALSE(attacker.m_aRecoils[0].bReduced);
        ASSERT_EQ(w.m_pTable->m_aRuns.size(), c.bEffect ? 1u : 0u) << c.bTake << " " << c.nFistClass;
        if (!c.bEffect)
            continue;
        const MaterialEffectContext& ctx = w.m_pTable->m_aRuns[0];
        EXPECT_EQ(ctx.m_hObject.Ptr(), &attacker);
        EXPECT_EQ(ctx.m_nKind, 0x105);
        EXPECT_EQ(ctx.m_nFirstEffectClass, 11);
        ASSERT_EQ(ctx.m_nLayers, 1);
        EXPECT_EQ(ctx.m_aLayers[0].m_nEffectClass, 3);
        EXPECT_FLOAT_EQ(ctx.m_aLayers[0].m_fWeight, 1.0f);
        EXPECT_EQ(ctx.m_nBone, 1) << "the fist group's bone";
        ExpectNear(ctx.m_vPosition, Vector3(1.2f, 0, 0));
    }
}

TEST(ActorDamage, AContactPointOutsideTheBoxIsMovedOntoIt)
{
    DamageWorld w;
    // The wall's corners average past the fist's box: the contact is its closest point.
    w.Animate({Strike{}});
    // Averaging this wall's face would put the contact off the fist's box. The expected point
    // (1.6, 0.1, 0) is where that average is clamped onto the box.
    w.AddWall(Box3(1.5f, 0.05f, -0.05f, 1.9f, 0.35f, 0.05f));
    TestActor& attacker = PlaceActor(w, kFighter, 0.0f);
    attacker.m_bTakeRecoil = true;
    DamageWorld::Step(attacker, 1.5f);
    ASSERT_EQ(w.m_pTable->m_aRuns.size(), 1u);
    ExpectNear(w.m_pTable->m_aRuns[0].m_vPosition, Vector3(1.6f, 0.1f, 0.0f));
}

TEST(ActorDamage, LevelGeometryAfterTwoVictimsCountsInBothPasses)
{
    DamageWorld w;
    // The scene lists its objects newest first: the near wall, the two victims, the far wall.
    // The recoil is taken at the near wall; the far wall's face is met in both victims' passes.
    w.Animate({Strike{}});
    w.AddWall(Box3(1.4f, -0.05f, -0.05f, 1.5f, 0.05f, 0.05f));
    w.Dummy(100.0f, -1.0f, -0.2f);
    w.Dummy(100.0f, -1.0f, 0.2f);
    w.AddWall(Box3(0.95f, -0.05f, -0.05f, 1.05f, 0.05f, 0.05f));
    TestActor& attacker = PlaceActor(w, kFighter, 0.0f);
    attacker.m_bTakeRecoil = true;
    DamageWorld::Step(attacker, 1.5f);
    ASSERT_EQ(attacker.m_aRecoils.size(), 1u);
    const auto& runs = w.m_pTable->m_aRuns;
    ASSERT_FALSE(runs.empty());
    const MaterialEffectContext& contact = runs.back();
    EXPECT_EQ(contact.m_hObject.Ptr(), &attacker);
    // The near wall's centre 1.0 counts once and the far wall's 1.45 counts twice, once in each
    // victim's pass: (1.0 + 2.9) / 3 = 1.3.
    ExpectNear(contact.m_vPosition, Vector3((1.0f + 2.0f * 1.45f) / 3.0f, 0, 0));
}

TEST(ActorDamage, AHeldEntityStrikesWithItsOwnGroupFactorsAndEffects)
{
    struct Case
    {
        int nHangBone;
        u16 wMirrored;
        bool bStrikes;
    };
    // A club hung on bone 1 strikes. Hung on bone 2 it strikes only when the holder's animation
    // plays mirrored.
    for (const Case c : {Case{1, 0, true}, Case{2, 0, false}, Case{2, AnimContext::Mirrored, true}})
    {
        DamageWorld w;
        Strike s;
        s.m_nSkeleton = kFighter;
        s.m_nBone = 1;
        w.Animate({s});
        // Group 1's out factor of 1.5, together with the club's var 23 set to 2.0, makes a strike
        // take the dummy from 100 to 70 rather than the plain 90.
        Skeletons[kFighter].m_aDamageSet[0].m_aGroupDamage[1].m_fOut = 1.5f;
        Handle<Entity> holder = w.Fighter(-10.0f);
        Handle<Entity> club = w.Fighter(0.0f);
        club->AttachMe(Handle<ControlledObject>(holder.Ptr()), c.nHangBone, nullptr);
        ASSERT_EQ(club->GetParent().Ptr(), holder.Ptr());
        DamageWorld::GiveVars(*club, {{23, 2.0f}});
        Handle<Entity> dummy = w.Dummy();
        Handle<BaseObject> hHolder(holder.Ptr());
        // With the holder as data, the callback returns false for the club, so the holder's own
        // attached entity is left out of its targets.
        EXPECT_FALSE(NoEntityChildrenCB(Handle<BaseObject>(club.Ptr()), &hHolder)) << "the held entity is spared";

        DamageWorld::Step(*holder, 1.5f, c.wMirrored);
        EXPECT_FLOAT_EQ(DamageWorld::Var(*dummy, 0), c.bStrikes ? 70.0f : 100.0f) << c.nHangBone << " " << c.wMirrored;
        if (!c.bStrikes)
            continue;
        ASSERT_NE(holder->m_pDamage, nullptr);
        // The damage record names the club as its source. Its hit groups hold only the dummy's
        // group, bit 0x1.
        EXPECT_EQ(holder->m_pDamage->m_hSource.Ptr(), club.Ptr());
        EXPECT_EQ(holder->m_pDamage->m_dwHitGroups, 0x1u) << "only the dummy's group";
        ASSERT_EQ(w.m_pTable->m_aRuns.size(), 1u);
        EXPECT_EQ(w.m_pTable->m_aRuns[0].m_nFirstEffectClass, 11);
        // The club is detached before the world of this case is torn down.
        club->UnAttachMe();
    }
}
