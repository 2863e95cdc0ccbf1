/*
 * Checks the entity's damage bookkeeping: strike records (DamageID, kept on m_pDamageID) and event
 * records (Damage, kept on m_pDamage), both in singly linked lists with the newest record first.
 * Most tests build a DamageWorld, give the fighter one or more Strike windows, place dummies whose
 * variable 0 is their health, and step the fighter's animation to a time. Then they read the
 * dummy's health, the two record lists and the material effect runs that the world's table
 * captured. Each test makes its own world, and several edit the Skeletons tables for their case.
 */
#include <gtest/gtest.h>

#include "tests/Common/scene/DamageTestSupport.h"

using namespace damagetest;

TEST(EntityDamage, RecordsAreFoundMadeAndDroppedByAnimation)
{
    DamageWorld w;
    Handle<Entity> e = w.Fighter();
    // Asking again with the same arguments returns the existing record rather than a second one. A
    // new record goes to the head of the list, which is why b is first.
    DamageID* a = e->AddFindDamageID(0, 1);
    DamageID* b = e->AddFindDamageID(1, 1);
    EXPECT_EQ(e->AddFindDamageID(0, 1), a);
    EXPECT_EQ(e->m_pDamageID, b) << "the newest first";
    // The expectations on d2 show that the second argument becomes m_nEvent and the third becomes
    // m_nBoneGroup. A fresh record has no previous box, so the first sweep has nothing to start
    // from.
    Damage* d0 = e->AddDamage(0, 2, 1, {});
    e->AddDamage(1, 0, 1, {});
    Damage* d2 = e->AddDamage(0, 3, 1, {});
    EXPECT_EQ(d2->m_nEvent, 3);
    EXPECT_EQ(d2->m_nBoneGroup, 1);
    EXPECT_FALSE(d2->m_Flags.TestFlag(Damage::PREV_BOX_VALID));

    // ValidateDamage(0) keeps only the records made with a first argument of 0. Here that is d0
    // and d2 of the events and a of the strikes. It unlinks the others without reordering what
    // stays.
    e->ValidateDamage(0);
    ASSERT_EQ(e->m_pDamage, d2);
    EXPECT_EQ(d2->m_pNext, d0) << "the rest keep their order";
    EXPECT_EQ(d0->m_pNext, nullptr);
    EXPECT_EQ(e->m_pDamageID, a);
    EXPECT_EQ(a->m_pNext, nullptr);

    // false drops only the event records. true also drops the strike records.
    e->RemoveAllDamage(false);
    EXPECT_EQ(e->m_pDamage, nullptr);
    EXPECT_EQ(e->m_pDamageID, a) << "strikes outlive their events";
    e->RemoveAllDamage(true);
    EXPECT_EQ(e->m_pDamageID, nullptr);
}

TEST(EntityDamage, TheWindowOpensAfterItsStartAndClosesAfterItsEnd)
{
    struct Case
    {
        f32 t;
        bool bOpen;
    };
    // Strike{} opens after 1.0 and closes after 2.0, so the window is start < t <= end. At exactly
    // 1.0 it is still shut and at exactly 2.0 it is still open. One open frame takes the default
    // 10 from 100.
    for (const Case c : {Case{0.5f, false}, Case{1.0f, false}, Case{1.001f, true}, Case{2.0f, true}, Case{2.001f, false}})
    {
        DamageWorld w;
        w.Animate({Strike{}});
        Handle<Entity> fighter = w.Fighter();
        Handle<Entity> dummy = w.Dummy();
        DamageWorld::Step(*fighter, c.t);
        EXPECT_EQ(DamageWorld::Count(fighter->m_pDamage), c.bOpen ? 1 : 0) << c.t;
        EXPECT_FLOAT_EQ(DamageWorld::Var(*dummy, 0), c.bOpen ? 90.0f : 100.0f) << c.t;
    }
}

TEST(EntityDamage, WithoutAnAnimationOrASceneEveryRecordGoes)
{
    DamageWorld w;
    w.Animate({Strike{}});
    Handle<Entity> fighter = w.Fighter();
    struct Case
    {
        s16 nAnim;
        bool bInScene;
    };
    // The records belong to animation 0. An index of -1 (no animation), an index of 1 (another
    // animation) or leaving the scene each clear both lists on the next ProcessDamageEvents.
    for (const Case c : {Case{-1, true}, Case{1, true}, Case{0, false}})
    {
        fighter->AddFindDamageID(0, 0);
        fighter->AddDamage(0, 0, 1, {});
        if (!c.bInScene)
            fighter->RemoveFromScene(true);
        // The fields are time 1.5, the case's animation index and no flags. The time lies inside
        // the strike window, so the window alone would keep the records.
        fighter->mMajorAnim = AnimContext{1.5f, c.nAnim, Flags16(0)};
        fighter->ProcessDamageEvents();
        EXPECT_EQ(fighter->m_pDamage, nullptr) << c.nAnim;
        EXPECT_EQ(fighter->m_pDamageID, nullptr) << c.nAnim;
    }
}

TEST(EntityDamage, AnEventRecordLastsWhileItsWindowIsOpenAndSweepsFromTheLastFrame)
{
    DamageWorld w;
    w.Animate({Strike{}});
    Handle<Entity> fighter = w.Fighter();
    // At 1.2 the window is open, so the record exists. It stores the fist group's box as the
    // previous box; the next frame sweeps from that box.
    DamageWorld::Step(*fighter, 1.2f);
    Damage* d = fighter->m_pDamage;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_nBoneGroup, 1);
    EXPECT_TRUE(d->m_Flags.TestFlag(Damage::PREV_BOX_VALID));
    ExpectNear(d->m_PrevBox.m.GetTranslation(), Vector3(kFistReach, 0, 0));
    ExpectNear(d->m_PrevBox.size, Vector3(0.35f, 0.1f, 0.1f));
    DamageWorld::Step(*fighter, 1.4f);
    EXPECT_EQ(fighter->m_pDamage, d) << "the same event's record runs again";
    // At 2.5 the window has closed and the event record is dropped. The strike record stays,
    // because only a change of animation clears it.
    DamageWorld::Step(*fighter, 2.5f);
    EXPECT_EQ(fighter->m_pDamage, nullptr);
    EXPECT_NE(fighter->m_pDamageID, nullptr) << "the strike stays until the animation changes";
}

TEST(EntityDamage, AMirroredAnimationStrikesWithTheMirrorGroup)
{
    DamageWorld w;
    w.Animate({Strike{}});
    Handle<Entity> fighter = w.Fighter();
    Handle<Entity> left = w.Dummy();
    // A second dummy is placed at x = -1. The mirrored step strikes with group 2, which reaches
    // this one and leaves the usual target untouched.
    Handle<Entity> right = w.Place(CLASS_ENTITY, kDummy, -1.0f);
    DamageWorld::GiveVars(*right, {{0, 100.0f}});
    DamageWorld::Step(*fighter, 1.5f, AnimContext::Mirrored);
    ASSERT_NE(fighter->m_pDamage, nullptr);
    EXPECT_EQ(fighter->m_pDamage->m_nBoneGroup, 2);
    EXPECT_FLOAT_EQ(DamageWorld::Var(*left, 0), 100.0f);
    EXPECT_FLOAT_EQ(DamageWorld::Var(*right, 0), 90.0f);
}

TEST(EntityDamage, AStrikeDealsItsLargestShareOnceAcrossEventsAndFrames)
{
    DamageWorld w;
    // Two events with the same strike number, then one with another number.
    w.Animate({Strike{1.0f, 2.0f, 10.0f, 1, 4}, Strike{1.1f, 2.0f, 10.0f, 1, 4}, Strike{1.2f, 2.0f, 10.0f, 1, 5}});
    Handle<Entity> fighter = w.Fighter();
    Handle<Entity> dummy = w.Dummy();
    // At 1.05 only the first event is open and deals 10. At 1.15 the second event has the same
    // strike number 4. Its share of 10 is no larger than the 10 already dealt, so it adds 0. At
    // 1.25 strike 5 deals its own 10.
    DamageWorld::Step(*fighter, 1.05f);
    EXPECT_FLOAT_EQ(DamageWorld::Var(*dummy, 0), 90.0f);
    DamageWorld::Step(*fighter, 1.15f);
    EXPECT_FLOAT_EQ(DamageWorld::Var(*dummy, 0), 90.0f) << "the second event of the strike adds nothing";
    DamageWorld::Step(*fighter, 1.25f);
    EXPECT_FLOAT_EQ(DamageWorld::Var(*dummy, 0), 80.0f) << "another strike deals its own";
    DamageWorld::Step(*fighter, 1.5f);
    EXPECT_FLOAT_EQ(DamageWorld::Var(*dummy, 0), 80.0f);
    // There are three event records (one per event) but only two strike records (numbers 4 and 5).
    EXPECT_EQ(DamageWorld::Count(fighter->m_pDamage), 3);
    EXPECT_EQ(DamageWorld::Count(fighter->m_pDamageID), 2);
}

TEST(EntityDamage, AStrikeIsUsedUpUntilTheAnimationChanges)
{
    // Played again without a change of index (a loop), the animation keeps its used strike; a
    // change of animation starts afresh.
    DamageWorld w;
    w.Animate({Strike{}}, 2);
    Handle<Entity> fighter = w.Fighter();
    Handle<Entity> dummy = w.Dummy();
    DamageWorld::Step(*fighter, 1.5f);
    // Stepping back before the window drops the event record but keeps the used strike. Returning
    // to 1.5 makes a new event record that hits group 0 yet takes no health.
    DamageWorld::Step(*fighter, 0.5f);
    EXPECT_EQ(fighter->m_pDamage, nullptr);
    DamageWorld::Step(*fighter, 1.5f);
    EXPECT_FLOAT_EQ(DamageWorld::Var(*dummy, 0), 90.0f);
    EXPECT_EQ(fighter->m_pDamage->m_dwHitGroups, 0x1u) << "a new event record";
    // The step is at animation index 1. The new index replaces the strike record, so the strike
    // deals 10 again: 90 becomes 80.
    DamageWorld::Step(*fighter, 1.5f, 0, 1);
    EXPECT_FLOAT_EQ(DamageWorld::Var(*dummy, 0), 80.0f);
    EXPECT_EQ(DamageWorld::Count(fighter->m_pDamage), 1);
    ASSERT_EQ(DamageWorld::Count(fighter->m_pDamageID), 1);
    EXPECT_EQ(fighter->m_pDamageID->m_nAnim, 1);
}

TEST(EntityDamage, TwoVictimsInOneSweepShareTheStrikeAndItsHitGroups)
{
    // One victim is hit on group 0 (factor 1), the other on groups 0 and 1 (factor 1.5 on 1). The
    // scene lists the newest object first. Met second, the two-group victim takes only what
    // group 1's factor adds; met first, it takes the whole share and the other victim, whose
    // group 0 was hit already, takes nothing.
    struct Case
    {
        bool bTwoGroupsFirst;
        f32 fOne, fTwo; // health after
    };
    // The strike's largest share is 10 × 1.5 = 15. Met second, the two-group dummy takes 15 − 10 =
    // 5 and ends at 95. Met first, it takes all 15 and ends at 85, and the one-group dummy gets 0
    // because group 0 is already in the hit mask.
    for (const Case c : {Case{false, 90.0f, 95.0f}, Case{true, 100.0f, 85.0f}})
    {
        DamageWorld w;
        w.Animate({Strike{}});
        Skeletons[kDummy].m_aDamageSet[1].m_aGroupDamage[1].m_fIn = 1.5f;
        Handle<Entity> fighter = w.Fighter();
        Handle<Entity> one, two;
        // The dummy placed later is met first, so the two-group dummy is placed second when it
        // must come first.
        for (const bool bTwo : {!c.bTwoGroupsFirst, c.bTwoGroupsFirst}) // the later placed is met first
            (bTwo ? two : one) = w.Dummy(100.0f, -1.0f, bTwo ? 0.2f : -0.2f);
        // Mesh set 1 and damage set 1 give this dummy its second group, whose incoming factor was
        // set to 1.5 above.
        two->mMeshSet = 1;
        two->m_nDamageSet = 1;
        DamageWorld::Step(*fighter, 1.5f);
        EXPECT_FLOAT_EQ(DamageWorld::Var(*one, 0), c.fOne) << c.bTwoGroupsFirst;
        EXPECT_FLOAT_EQ(DamageWorld::Var(*two, 0), c.fTwo) << c.bTwoGroupsFirst;
        EXPECT_EQ(fighter->m_pDamage->m_dwHitGroups, 0x3u);
        EXPECT_FLOAT_EQ(fighter->m_pDamageID->m_fDealt, 15.0f);
    }
}

TEST(EntityDamage, TheFactorsOfAttackerSourceAndVictimMultiply)
{
    struct Case
    {
        f32 fAttack, fReceived, fOut, fIn, fLoss;
    };
    // The loss is 10 × attack (fighter var 23) × received (dummy var 24) × the fist group's out
    // factor × the body group's in factor. For example 10 × 2 × 0.5 × 3 × 0.5 = 15. A zero factor
    // gives no loss, and a negative out factor gives no loss either instead of healing.
    for (const Case c : {Case{1, 1, 1, 1, 10}, Case{2, 1, 1, 1, 20}, Case{1, 0.5f, 1, 1, 5}, Case{1, 1, 3, 1, 30},
                         Case{1, 1, 1, 0.25f, 2.5f}, Case{2, 0.5f, 3, 0.5f, 15}, Case{0, 1, 1, 1, 0},
                         Case{1, 1, -2, 1, 0}})
    {
        DamageWorld w;
        w.Animate({Strike{}});
        Skeletons[kFighter].m_aDamageSet[0].m_aGroupDamage[1].m_fOut = c.fOut;
        Skeletons[kDummy].m_aDamageSet[0].m_aGroupDamage[0].m_fIn = c.fIn;
        Handle<Entity> fighter = w.Fighter();
        DamageWorld::GiveVars(*fighter, {{23, c.fAttack}});
        Handle<Entity> dummy = w.Dummy();
        DamageWorld::GiveVars(*dummy, {{0, 100.0f}, {24, c.fReceived}});
        DamageWorld::Step(*fighter, 1.5f);
        EXPECT_FLOAT_EQ(DamageWorld::Var(*dummy, 0), 100.0f - c.fLoss)
            << c.fAttack << " " << c.fReceived << " " << c.fOut << " " << c.fIn;
    }
}

TEST(EntityDamage, HealthStaysWithinZeroAndTheMaximum)
{
    struct Case
    {
        f32 fHealth, fMax, fAmount, fAfter;
    };
    // Health is clamped to [0, max]. 5 − 10 ends at 0, and 150 − 10 = 140 ends at the maximum 120.
    // With a maximum of −1 the cap is 100, so 150 ends at 100 and 50 ends at 40.
    for (const Case c : {Case{5, 50, 10, 0}, Case{150, 120, 10, 120}, Case{150, -1, 10, 100}, Case{50, -1, 10, 40}})
    {
        DamageWorld w;
        w.Animate({Strike{1.0f, 2.0f, c.fAmount}});
        Handle<Entity> fighter = w.Fighter();
        Handle<Entity> dummy = w.Dummy(c.fHealth, c.fMax);
        DamageWorld::Step(*fighter, 1.5f);
        EXPECT_FLOAT_EQ(DamageWorld::Var(*dummy, 0), c.fAfter) << c.fHealth << " " << c.fMax;
    }
}

TEST(EntityDamage, AVictimWithoutHealthOrOutOfReachIsUntouched)
{
    DamageWorld w;
    w.Animate({Strike{}});
    Handle<Entity> fighter = w.Fighter();
    // This dummy has no health variable, and it gains none from being hit. The next dummy stands
    // at x = 2, beyond the fist's reach.
    Handle<Entity> bare = w.Place(CLASS_ENTITY, kDummy, kFistReach);
    Handle<Entity> far = w.Dummy(100.0f, -1.0f, 2.0f);
    DamageWorld::Step(*fighter, 1.5f);
    EXPECT_FALSE(bare->HasVar(0));
    EXPECT_FLOAT_EQ(DamageWorld::Var(*far, 0), 100.0f);
}

TEST(EntityDamage, CornerBonesOutsideTheirTablesAddNoGroup)
{
    DamageWorld w;
    // Bone 7 is not a bone of the dummy; bone 2's group is 40, past the bits of a mask: only
    // corner bones with groups below 32 are damaged.
    w.Animate({Strike{}});
    Skeletons[kDummy].Bones[2].nGroup = 40;
    Skeletons[kDummy].MeshSets[0].MeshDescriptors[0].ahGeometryModel[0] = ResourceHandle(SquareModel({7, 2, 7}));
    Handle<Entity> fighter = w.Fighter();
    Handle<Entity> dummy = w.Dummy();
    DamageWorld::Step(*fighter, 1.5f);
    EXPECT_FLOAT_EQ(DamageWorld::Var(*dummy, 0), 100.0f);
    // Neither corner bone yields a group, so the mask stays 0 and no damage is dealt.
    EXPECT_EQ(fighter->m_pDamage->m_dwHitGroups, 0u);
}

TEST(EntityDamage, TheVictimsHitGroupsPlayTheirEffectsInsideTheBox)
{
    DamageWorld w;
    w.Animate({Strike{}});
    Handle<Entity> fighter = w.Fighter();
    Handle<Entity> dummy = w.Dummy();
    DamageWorld::Step(*fighter, 1.5f);
    // Exactly one effect run is recorded for the one hit on the one group.
    ASSERT_EQ(w.m_pTable->m_aRuns.size(), 1u);
    const MaterialEffectContext& ctx = w.m_pTable->m_aRuns[0];
    EXPECT_EQ(ctx.m_nKind, 0x105);
    // The first class comes from the striking group's material effect set and the layer class from
    // the victim's. The whole face is one layer, so it weighs 1.
    EXPECT_EQ(ctx.m_nFirstEffectClass, 11) << "the fist's class";
    ASSERT_EQ(ctx.m_nLayers, 1);
    EXPECT_EQ(ctx.m_aLayers[0].m_nEffectClass, 10) << "the body's class";
    EXPECT_FLOAT_EQ(ctx.m_aLayers[0].m_fWeight, 1.0f);
    EXPECT_EQ(ctx.m_nBone, 0);
    EXPECT_EQ(ctx.m_hObject.Ptr(), dummy.Ptr());
    ExpectNear(ctx.m_vPosition, Vector3(kFistReach, 0, 0));
    EXPECT_FLOAT_EQ(ctx.m_fAngle, 0.0f);
    Matrix3 turn = Matrix3::I;
    turn.SetRotation(ctx.m_qOrientation);
    ExpectNear(turn.GetColumn(2), Vector3(1, 0, 0)); // local z along the box's first axis
    EXPECT_NE(fighter->m_pDamage->m_pEffects, nullptr) << "the record keeps the running effects";
}

TEST(EntityDamage, NoEffectPlaysWithoutClassesOnBothSides)
{
    struct Case
    {
        s32 nSourceClass, nVictimSet;
    };
    // A source class of −1 means the fist has no class. A victim set of 5 finds no class. Either
    // way health still drops by 10, but no run is recorded.
    for (const Case c : {Case{-1, 0}, Case{11, 5}})
    {
        DamageWorld w;
        w.Animate({Strike{}});
        Skeletons[kFighter].m_aMaterialEffectSet[0].m_aEffect[1] = c.nSourceClass;
        Handle<Entity> fighter = w.Fighter();
        Handle<Entity> dummy = w.Dummy();
        dummy->m_iMaterialEffectSet = c.nVictimSet;
        DamageWorld::Step(*fighter, 1.5f);
        EXPECT_FLOAT_EQ(DamageWorld::Var(*dummy, 0), 90.0f);
        EXPECT_TRUE(w.m_pTable->m_aRuns.empty()) << c.nSourceClass << " " << c.nVictimSet;
    }
}

TEST(EntityDamage, RunningEffectsAreHandedBackAndEndWithTheirRecord)
{
    DamageWorld w;
    Handle<Entity> fighter = w.Fighter();
    Damage* d = fighter->AddDamage(0, 0, 1, {});
    const int nLive = TestEffects::sm_nLive;
    // The first call stores the running effects in the record. The second call hands those earlier
    // effects back to the table before starting new ones.
    fighter->DamageEffect(d, 1, 11, 10, Vector3::Zero, Vector3::AxisX, Vector3::AxisX, 0, nullptr);
    CollisionEffects* pFirst = d->m_pEffects;
    ASSERT_NE(pFirst, nullptr);
    fighter->DamageEffect(d, 1, 11, 10, Vector3::Zero, Vector3::AxisX, Vector3::AxisX, 0, nullptr);
    EXPECT_EQ(w.m_pTable->m_apHanded[1], pFirst);
    fighter->DamageEffect(d, 1, -1, 10, Vector3::Zero, Vector3::AxisX, Vector3::AxisX, 0, nullptr);
    EXPECT_EQ(w.m_pTable->m_aRuns.size(), 2u) << "no effect without a striking class";
    // Removing the records ends their running effects, so the live count returns to its starting
    // value.
    fighter->RemoveAllDamage(true);
    EXPECT_EQ(TestEffects::sm_nLive, nLive);

    // Without the table nothing runs and the running effects end.
    d = fighter->AddDamage(0, 0, 1, {});
    d->m_pEffects = new TestEffects;
    // An empty handle removes the effect table, so DamageEffect runs nothing and ends what the
    // record held.
    MaterialEffect::sm_hMaterialEffect = ResourceHandle();
    fighter->DamageEffect(d, 1, 11, 10, Vector3::Zero, Vector3::AxisX, Vector3::AxisX, 0, nullptr);
    EXPECT_EQ(d->m_pEffects, nullptr);
    EXPECT_EQ(TestEffects::sm_nLive, nLive);
}

TEST(EntityDamage, AFacesLayersAreWeighedByTheirCornerWeights)
{
    DamageWorld w;
    // Layer 1 covers 0.5 of the face and layer 3 0.25; with layer 2 missing, it weighs 0 and
    // scales nothing.
    auto material = [](u16 nClass) {
        ResourceHandle h = TestMaterial(false);
        static_cast<Material*>(h.m_pResource)->m_iEffectClass = nClass;
        return h;
    };
    CollisionFace face;
    face.m_MaterialState.SetMaterial(0, material(3));
    face.m_MaterialState.SetMaterial(1, material(4));
    face.m_MaterialState.SetMaterial(3, material(6));
    face.m_MaterialState.m_nMatCount = 4;
    for (int k = 0; k < 3; ++k)
    {
        // The layers are weighed from the top down: each layer takes its mean cover of what the
        // layers above it left. Layer 3 takes 0.25 and leaves 0.75. Layer 2 has no material, so it
        // takes 0. Layer 1 takes 0.5 × 0.75 = 0.375, and the base keeps the remaining 0.375.
        face.m_aafVertexData[k][0] = 0.25f * f32(k + 1); // mean 0.5
        face.m_aafVertexData[k][1] = 0.9f;
        face.m_aafVertexData[k][2] = k == 0 ? 0.75f : 0.0f; // mean 0.25
    }
    Handle<Entity> fighter = w.Fighter();
    Damage* d = fighter->AddDamage(0, 0, 1, {});
    fighter->DamageEffect(d, 2, 11, -1, Vector3::Zero, Vector3::AxisX, Vector3::AxisX, 3, &face);
    // The call with a face but no target class still makes a run from the face's layers. The call
    // with neither makes none.
    fighter->DamageEffect(d, 2, 11, -1, Vector3::Zero, Vector3::AxisX, Vector3::AxisX, 3, nullptr);
    ASSERT_EQ(w.m_pTable->m_aRuns.size(), 1u) << "no layers without a face or a target class";
    const MaterialEffectContext& ctx = w.m_pTable->m_aRuns[0];
    ASSERT_EQ(ctx.m_nLayers, 4);
    // The missing layer reports class 0 and weight 0, but it still counts among the four layers.
    const u16 anClass[4] = {3, 4, 0, 6};
    const f32 afWeight[4] = {0.375f, 0.375f, 0.0f, 0.25f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(ctx.m_aLayers[i].m_nEffectClass, anClass[i]) << i;
        EXPECT_FLOAT_EQ(ctx.m_aLayers[i].m_fWeight, afWeight[i]) << i;
    }
    EXPECT_EQ(ctx.m_nBone, 3);
    EXPECT_EQ(ctx.m_nFirstEffectClass, 11);
}

TEST(EntityDamage, ANonActorsStrikeOnLevelGeometryDoesNothing)
{
    DamageWorld w;
    w.Animate({Strike{}});
    // The wall stands where the fist passes. The fighter is no actor, so meeting level geometry
    // plays no effect.
    w.AddWall(Box3(1.2f, -0.05f, -0.05f, 1.3f, 0.05f, 0.05f));
    Handle<Entity> fighter = w.Fighter();
    DamageWorld::Step(*fighter, 1.5f);
    EXPECT_TRUE(w.m_pTable->m_aRuns.empty());
}

TEST(EntityDamage, TheStrikeFilterSparesTheAttacker)
{
    DamageWorld w;
    Handle<Entity> fighter = w.Fighter();
    Handle<Entity> other = w.Dummy();
    Handle<BaseObject> hAttacker(fighter.Ptr());
    // The filter rejects the object named in its data, so the attacker never meets its own strike.
    // It passes every other object.
    EXPECT_FALSE(NoEntityChildrenCB(hAttacker, &hAttacker));
    EXPECT_TRUE(NoEntityChildrenCB(Handle<BaseObject>(other.Ptr()), &hAttacker));
}

TEST(EntityDamage, ABoneGroupsBoxCoversTheBoundsOfItsBones)
{
    DamageWorld w;
    // The fighter is placed at x = 2. Group 1's box spans the fist bones, centred kFistReach ahead
    // of the fighter. Group 2's box sits at x = 1.
    Handle<Entity> fighter = w.Fighter(2.0f);
    OrientedBoundingBox box;
    ASSERT_TRUE(fighter->GetBoneGroupBounds(1, box));
    ExpectNear(box.m.GetTranslation(), Vector3(2.0f + kFistReach, 0, 0));
    ExpectNear(box.size, Vector3(0.35f, 0.1f, 0.1f));
    ASSERT_TRUE(fighter->GetBoneGroupBounds(2, box));
    ExpectNear(box.m.GetTranslation(), Vector3(1.0f, 0, 0));
    ExpectNear(box.size, Vector3(0.1f, 0.1f, 0.1f));

    // The parent bone without bounds adds nothing: the knuckles alone.
    Skeletons[kFighter].MeshSets[0].MeshDescriptors[1].ahGeometryModel[0] = ResourceHandle();
    Skeletons[kFighter].MeshSets[0].MeshDescriptors[0].ahGeometryModel[0] = ResourceHandle();
    ASSERT_TRUE(fighter->GetBoneGroupBounds(1, box));
    ExpectNear(box.m.GetTranslation(), Vector3(3.5f, 0, 0));
    ExpectNear(box.size, Vector3(0.1f, 0.1f, 0.1f));
}

TEST(EntityDamage, ABoneGroupWithoutBoxOrOutsideItsTablesHasNoBox)
{
    DamageWorld w;
    Handle<Entity> fighter = w.Fighter();
    // The table is rebuilt with five groups. Indices −1 and 5 fall outside it, group 2's bone has
    // lost its model, group 3 names bone 9, which is not in the table, and group 4 names no bone.
    OneAllocArray<BoneGroup>& groups = Skeletons[kFighter].m_aBoneGroup;
    groups.Free();
    groups.Allocate(5);
    for (s16 g = 0; g < 3; ++g)
        groups[g] = MakeBoneGroup(u16(g), g);
    groups[3] = MakeBoneGroup(0, 9);  // its bone is not in the table
    groups[4] = MakeBoneGroup(0, -1); // no bone
    Skeletons[kFighter].MeshSets[0].MeshDescriptors[2].ahGeometryModel[0] = ResourceHandle();
    Skeletons[kFighter].MeshSets[0].MeshDescriptors[0].ahGeometryModel[0] = ResourceHandle();
    OrientedBoundingBox box;
    box.size = Vector3(7.0f);
    for (const int g : {-1, 2, 3, 4, 5})
        EXPECT_FALSE(fighter->GetBoneGroupBounds(g, box)) << g;
    // A failed lookup leaves the caller's box as it was.
    ExpectNear(box.size, Vector3(7.0f));
}
