/*
 * Checks how a manipulation's anim controller on a lever starts, plays and ends everybody taking
 * part. Each test builds a ManipulateWorld holding the lever and two fixture actors, sets a list
 * of manipulations with their slots, and offers them. It then takes actor a's ticket and starts
 * play through the ticket, the controller or the static script entry. Stepping the world delivers
 * posted messages. Assertions read what each object's recorder heard, the controller's tables,
 * slot flags and props, and each participant's animation state.
 */
#include <gtest/gtest.h>

#include "Common/manipulate/ManipulateTargetController.h"
#include "Common/manipulate/PlayerLockonController.h"
#include "Common/particles/ParticleSystem.h"
#include "Common/scene/Camera.h"
#include "tests/Common/manipulate/ManipulateTestSupport.h"

using namespace manipulatetest;

namespace
{
using MOC = ManipulateObjectController;
using MOD = ManipulateObjectData;
using MAC = ManipulateAnimController;
// Message IDs the recorders are queried by; the tests compare only which arrived, how often, from
// whom and with what parameter text.
enum : u32
{
    kStarted = 0x70004,
    kEnded = 0x70005,
    kOwnerEnded = 0x30007,
    kTakePose = 0x3000A,
    kHold = 0x3000B,
};
// Actor b starts here, away from the lever, so in the slot-flag cases it is not ready by approach;
// only its slot flags decide whether it joins.
const Vector3 kFar(-400.0f, 250.0f, 0.0f);

// The lever's manipulation 0: the lever's own animation (automatic; its associated animations
// are the table's props), actor a's left pull and actor b's right pull (its slot flags given).
class Playback : public ::testing::Test
{
protected:
    // Table 0 is the lever's own animation plus a's and b's pulls, each slot bound by GUID; only
    // b's flags vary, and leverAnim lets a test swap in a linking animation. Table 1 is props
    // only, playing kLeverPull. Table 2 is props only, on the camera skeleton. The offer comes
    // after setting the list so the lever offers these tables.
    void Offer(u8 bFlags, s16 leverAnim = kLeverPull)
    {
        m_World.SetManipulations({ManipulateWorld::Manipulation(
                                      {ManipulateWorld::ObjectSlot(m_Lever, leverAnim, MOD::SLOTF_AUTO),
                                       ManipulateWorld::Slot(kPullLeft, 0, kActorSkeleton, -1, m_hA->m_GUID),
                                       ManipulateWorld::Slot(kPullRight, bFlags, kActorSkeleton, -1, m_hB->m_GUID)}),
                                  ManipulateWorld::Manipulation({ManipulateWorld::PropsOnly(kLeverPull)}),
                                  ManipulateWorld::Manipulation({ManipulateWorld::PropsOnly(0, kCameraSkeleton)})});
        m_World.OfferFromStateMachine();
    }
    // Null once the lever has no anim controller, as after a props-only table has moved the
    // controller onto its first prop.
    MAC* LeverMAC() const
    {
        return static_cast<MAC*>(m_Lever.GetController(CLASS_MANIPULATE_ANIM_CONTROLLER).Ptr());
    }
    // The lever is stepped along with a and b.
    void Step() { m_World.Step({m_hA.Ptr(), m_hB.Ptr(), &m_Lever}); }
    // Flattens heard messages to their parameter strings, so one vector comparison checks both
    // their order and their count.
    static std::vector<std::string> Params(const std::vector<Recorder::Heard>& heard)
    {
        std::vector<std::string> out;
        for (const Recorder::Heard& h : heard)
            out.push_back(h.m_param);
        return out;
    }
    // The position must lie within 1e-3. The rotation test uses the absolute quaternion dot
    // product because q and -q are the same rotation; 0.9999 allows about 2·acos(0.9999) ≈ 0.028
    // rad of difference.
    static bool At(const AnimObject& o, const Pose& pose)
    {
        return (o.m_BasePose.Pos - pose.Pos).Length() < 1e-3f && std::fabs(o.m_BasePose.Qrot.DotProduct(pose.Qrot)) > 0.9999f;
    }

    // Members initialise in declaration order. m_Lever refers into m_World, so m_World must come
    // first. a starts at the lever plus kLeftStart, the approach point the tests treat as its
    // pull's start.
    ManipulateWorld m_World;
    Lever& m_Lever = *m_World.m_hLever;
    Handle<FixtureActor> m_hA = m_World.AddActor(m_Lever.m_BasePose.Pos + kLeftStart);
    Handle<FixtureActor> m_hB = m_World.AddActor(kFar);
};
} // namespace

// Everybody's animation starts in the same update: the starter's through the posted 0x3000A, the
// others' paused by the sent 0x3000A and released by the posted 0x3000B.
TEST_F(Playback, EveryParticipantStartsInTheSameUpdateWithThePropsAndTheCamera)
{
    Offer(MOD::SLOTF_AUTO);
    Handle<Camera> camera;
    camera = BaseObject::Create(CLASS_CAMERA);
    camera->AddToScene(m_World.m_World.m_hScene, 0);
    camera->AddTarget(Handle<BaseObject>(m_hA));
    m_World.Listen(*camera);
    // The lever is turned before the start, so placing b at `centre` checks that the lever's full
    // pose is used, rotation included, while a keeps Quat::I.
    m_Lever.SetBaseRotation(actortest::Yaw(0.3f));
    const Handle<MOC> a = ManipulateWorld::Ticket(*m_hA, m_Lever);
    ASSERT_TRUE(a.IsValid());
    MAC* mac = LeverMAC();
    const Pose centre = m_Lever.m_BasePose;

    a->SetCurrent(true);
    // The start happens inside this call: the controller is playing and the other participants are
    // already told before any step.
    a->Manipulate();
    ASSERT_TRUE(mac->m_Flags.TestFlags(MAC::MACF_PLAYING));
    EXPECT_EQ(mac->m_nPlayTable, 0);
    // The lever and b are sent their take-pose at once, while a's is only posted. The assertions
    // after the step show b held until the posted kHold arrives.
    EXPECT_EQ(Params(ManipulateWorld::RecorderOf(m_Lever).Of(kTakePose)), std::vector<std::string>{"Var Array (2 Var Anim 1 0, Var Bool true)"});
    EXPECT_EQ(Params(ManipulateWorld::RecorderOf(*m_hB).Of(kTakePose)), std::vector<std::string>{"Var Array (2 Var Anim 0 2, Var Bool true)"});
    EXPECT_TRUE(ManipulateWorld::RecorderOf(*m_hA).Of(kTakePose).empty()) << "the starter's comes in its update";
    EXPECT_TRUE(At(*m_hA, Pose(centre.Pos + kLeftStart, Quat::I))) << "the actor starting from its approach stays";
    EXPECT_TRUE(At(*m_hB, centre)) << "an automatic actor is placed";
    EXPECT_EQ(AnimObject::GetInternalState(static_cast<VarArray*>(
                  static_cast<VarController&>(*m_Lever.GetController(CLASS_VAR_CONTROLLER)).Find(2))),
              3)
        << "the lever enters the manipulation's state";
    // b had no ticket, so the start made one for it, current and playing b's slot animation.
    const Handle<BaseController> bTicket = m_hB->GetController(CLASS_MANIPULATE_OBJECT_CONTROLLER);
    ASSERT_TRUE(bTicket.IsValid()) << "a participant without a ticket is given one";
    EXPECT_TRUE(static_cast<MOC&>(*bTicket).IsCurrent());
    EXPECT_EQ(static_cast<MOC&>(*bTicket).m_nAnim, kPullRight);
    // All three slots of table 0 are marked started, the lever's own slot included.
    for (int j = 0; j < 3; ++j)
        EXPECT_TRUE(mac->m_aTables[0].m_aData[j].m_Flags.TestFlags(MOD::MODF_STARTED)) << j;

    // The prop of the lever's animation, not the camera's nor the pull a participant plays.
    ASSERT_EQ(mac->m_aTables[0].m_aProps.Count(), 1);
    // The single prop is the one made for the lever's animation; the camera's table and the
    // actors' pulls add none here.
    const Handle<BaseObject> prop = mac->m_aTables[0].m_aProps[0].m_hAO;
    ASSERT_TRUE(prop.IsValid() && prop->IsA(CLASSOF(AnimObject)));
    EXPECT_EQ(prop->DynamicClass()->m_dwID, kPropClass);
    EXPECT_EQ(static_cast<AnimObject&>(*prop).mSkel, kPropSkeleton);
    EXPECT_TRUE(At(static_cast<AnimObject&>(*prop), centre));
    // The prop's swing is posted rather than played at once, so FindObject cannot find it yet. The
    // props-only test finds it after that prop steps.
    EXPECT_EQ(mac->FindObject(kPropSkeleton, kPropSwing).Ptr(), nullptr) << "its animation is posted";

    Step();
    // The camera steps separately, after the participants, so the mode change sent during their
    // update reaches it.
    m_World.Step({camera.Ptr()});
    EXPECT_EQ(Params(ManipulateWorld::RecorderOf(*m_hA).Of(kTakePose)), std::vector<std::string>{"Var Array (2 Var Anim 0 1, Var Bool false)"});
    for (AnimObject* p : {static_cast<AnimObject*>(m_hA.Ptr()), static_cast<AnimObject*>(m_hB.Ptr()),
                          static_cast<AnimObject*>(&m_Lever)})
    {
        const Recorder& heard = ManipulateWorld::RecorderOf(*p);
        EXPECT_EQ(heard.Of(kStarted).size(), 1u);
        EXPECT_EQ(heard.Of(kStarted)[0].m_dwSender, m_Lever.m_GUID.Data1);
        // Equal mTime values below, with nobody held, show that all three animations began in the
        // same update.
        EXPECT_FALSE(p->mMajorAnim.mFlags.TestFlags(AnimContext::Held)) << "all running from this update on";
        EXPECT_TRUE(p->mGeneralFlags.TestFlags(AnimObject::GF_STATE_ANIM));
    }
    EXPECT_EQ(Params(ManipulateWorld::RecorderOf(*m_hB).Of(kHold)), std::vector<std::string>{"Var Bool false"});
    EXPECT_EQ(m_hA->mMajorAnim.mAnim, kPullLeft);
    EXPECT_EQ(m_hB->mMajorAnim.mAnim, kPullRight);
    EXPECT_EQ(m_Lever.mMajorAnim.mAnim, kLeverPull);
    EXPECT_EQ(m_hA->mMajorAnim.mTime, m_hB->mMajorAnim.mTime);
    EXPECT_EQ(m_hA->mMajorAnim.mTime, m_Lever.mMajorAnim.mTime);
    EXPECT_EQ(camera->m_nMode, Camera::MODE_ANIMATION) << "the participant's camera plays the animation";
    // The camera's mode change comes from a, the camera's target and the starter.
    EXPECT_EQ(ManipulateWorld::RecorderOf(*camera).Of(Camera::MSG_SET_MODE)[0].m_dwSender, m_hA->m_GUID.Data1);
    EXPECT_EQ(mac->FindObject(kActorSkeleton, kPullRight).Ptr(), m_hB.Ptr());

    // Playing is once: a later start changes nothing.
    EXPECT_TRUE(mac->PlayManipulate(Handle<Actor>(m_hB), 0, false));
    Step();
    EXPECT_EQ(ManipulateWorld::RecorderOf(*m_hB).Of(kTakePose).size(), 1u);
    EXPECT_EQ(ManipulateWorld::RecorderOf(*m_hB).Of(kStarted).size(), 1u);
    camera->Destroy();
}

TEST_F(Playback, RequiredOptionalAndOpenSlotsAtTheStart)
{
    // Only b's slot flags change. A required slot that is not ready blocks the start. An optional
    // one lets the start go on without b. An automatic one starts b and sends it its animation.
    const struct
    {
        const char* name;
        u8 bFlags;
        bool bStarts;
        bool bAnimates; // b is sent its animation
    } cases[] = {
        {"a required actor not ready", 0, false, false},
        {"an optional actor not ready", MOD::SLOTF_OPTIONAL, true, false},
        {"an automatic actor", MOD::SLOTF_AUTO, true, true},
    };
    for (const auto& c : cases)
    {
        Offer(c.bFlags);
        Handle<MOC> a = ManipulateWorld::Ticket(*m_hA, m_Lever);
        ASSERT_TRUE(a.IsValid()) << c.name;
        a->SetCurrent(true);
        MAC* mac = LeverMAC();
        // With the final argument true, Manipulate returns whether the table started.
        EXPECT_EQ(mac->Manipulate(Handle<Actor>(m_hA), 0, true), c.bStarts) << c.name;
        Step();
        const Recorder& b = ManipulateWorld::RecorderOf(*m_hB);
        EXPECT_EQ(b.Of(kStarted).size(), c.bStarts ? 1u : 0u) << c.name;
        EXPECT_EQ(b.Of(kTakePose).size(), c.bAnimates ? 1u : 0u) << c.name;
        EXPECT_EQ(mac->m_aTables[0].m_aData[2].m_Flags.TestFlags(MOD::MODF_STARTED) != 0, c.bStarts) << c.name;
        // Each case destroys the controller, a's ticket and any ticket b was given, then clears
        // b's recorder, so the next Offer starts from scratch in the shared fixture.
        mac->Destroy();
        a->Destroy();
        if (Handle<BaseController> t = m_hB->GetController(CLASS_MANIPULATE_OBJECT_CONTROLLER); t.IsValid())
            t->Destroy();
        ManipulateWorld::RecorderOf(*m_hB).m_aHeard.clear();
    }
}

// A start by script (no actor) places every participant at the centre, actors included; a slot
// nobody took is passed over.
TEST_F(Playback, AScriptedStartPlacesEverybodyAndPassesOverOpenSlots)
{
    // b's slot names no GUID, so nobody takes it. The lever's slot is last here and has no
    // automatic flag.
    m_World.SetManipulations({ManipulateWorld::Manipulation(
        {ManipulateWorld::Slot(kPullLeft, MOD::SLOTF_AUTO, kActorSkeleton, -1, m_hA->m_GUID),
         ManipulateWorld::Slot(kPullRight, MOD::SLOTF_AUTO), ManipulateWorld::ObjectSlot(m_Lever, kLeverPull)})});
    m_Lever.SetBaseRotation(actortest::Yaw(-0.7f));
    // The static entry makes the lever's controller and plays table 0 with loop count 3; with no
    // starting actor, m_nState stays -1.
    ManipulateAnimController::PlayManipulate(Handle<BaseObject>(m_World.m_hLever), 0, 3);
    MAC* mac = LeverMAC();
    ASSERT_TRUE(mac);
    EXPECT_EQ(mac->m_nState, -1);
    EXPECT_EQ(mac->m_aTables[0].m_nLoop, 3);
    ASSERT_TRUE(mac->m_Flags.TestFlags(MAC::MACF_PLAYING));
    // Unlike a start by an actor, a is moved to the lever's pose, rotation included.
    EXPECT_TRUE(At(*m_hA, m_Lever.m_BasePose));
    EXPECT_FALSE(mac->m_aTables[0].m_aData[1].m_Flags.TestFlags(MOD::MODF_STARTED)) << "nobody took it";
    EXPECT_TRUE(m_hA->GetController(CLASS_MANIPULATE_OBJECT_CONTROLLER).IsValid());
    Step();
    EXPECT_EQ(ManipulateWorld::RecorderOf(*m_hA).Of(kTakePose).size(), 1u);

    // Starting it again by number finds its table; another number adds a table.
    mac->PlayManipulate(0, 1);
    EXPECT_EQ(mac->m_aTables.Count(), 1);
    mac->PlayManipulate(1, 1);
    EXPECT_EQ(mac->m_aTables.Count(), 2);
}

TEST_F(Playback, ATableOfPropsOnlyEndsWithItsFirstProp)
{
    Offer(0);
    DialogRecorder dialogs;
    // Table 1 has no object slot, so the controller moves off the lever onto the first prop it
    // makes.
    ManipulateAnimController::PlayManipulate(Handle<BaseObject>(m_World.m_hLever), 1, 1);
    ASSERT_TRUE(LeverMAC() == nullptr) << "moved onto the first prop";
    // The props: one playing the table's own animation, the swing and (no slot plays it) the
    // actor's pull; the camera's animation makes none.
    Handle<BaseTarget> first = m_World.m_World.m_hScene->ContainObjects(
        CLASSOF(AnimObject),
        [](Handle<BaseTarget> o, const AxisAlignedBoundingBox*, void*) {
            return static_cast<AnimObject&>(*o).GetController(CLASS_MANIPULATE_ANIM_CONTROLLER).IsValid() ? o
                                                                                                            : Handle<BaseTarget>();
        },
        nullptr, nullptr);
    ASSERT_TRUE(first.IsValid());
    MAC* mac = static_cast<MAC*>(static_cast<AnimObject&>(*first).GetController(CLASS_MANIPULATE_ANIM_CONTROLLER).Ptr());
    const ReAllocArray<MAC::Prop>& props = mac->m_aTables[0].m_aProps;
    // Three props: the table's own animation, the swing, and an actor for the pull that no slot
    // plays.
    ASSERT_EQ(props.Count(), 3);
    EXPECT_EQ(props[0].m_hAO.Ptr(), first.Ptr());
    EXPECT_EQ(static_cast<AnimObject&>(*props[0].m_hAO).mSkel, kObjectSkeleton);
    EXPECT_EQ(static_cast<AnimObject&>(*props[1].m_hAO).mSkel, kPropSkeleton);
    EXPECT_TRUE(props[2].m_hAO->IsA(CLASSOF(Actor)));
    EXPECT_TRUE(dialogs.Quiet());
    // Stepping the swing prop plays its posted animation, after which FindObject finds it.
    m_World.Step({static_cast<AnimObject*>(props[1].m_hAO.Ptr())});
    EXPECT_EQ(mac->FindObject(kPropSkeleton, kPropSwing).Ptr(), props[1].m_hAO.Ptr());

    // Ending it destroys the props.
    std::vector<Handle<BaseObject>> made;
    // The handles are copied first because the props array belongs to the controller that AnimEnd
    // ends.
    for (int i = 0; i < props.Count(); ++i)
        made.push_back(props[i].m_hAO);
    mac->AnimEnd();
    for (const Handle<BaseObject>& o : made)
        EXPECT_TRUE(o->IsDestroyed());

    // No prop comes of the camera's animation: reported, and the controller stays on its owner.
    ManipulateAnimController::PlayManipulate(Handle<BaseObject>(m_World.m_hLever), 2, 1);
    EXPECT_TRUE(dialogs.Saw("!bAttach"));
    ASSERT_TRUE(LeverMAC());
    EXPECT_EQ(LeverMAC()->m_aTables[0].m_aProps.Count(), 0);
}

// The end: the owner is told, every participant told of the start is told of the end (in place
// unless it re-entered dynamic movement), link helpers go and the controller ends; an emitter
// among the props is stopped rather than destroyed.
TEST_F(Playback, TheEndTellsEverybodyAndEndsTheController)
{
    // kLeverLinked links other objects, so the start also adds a target controller pointing back
    // at this anim controller.
    Offer(MOD::SLOTF_AUTO, kLeverLinked);
    const Handle<MOC> a = ManipulateWorld::Ticket(*m_hA, m_Lever);
    ASSERT_TRUE(a.IsValid());
    a->SetCurrent(true);
    a->Manipulate();
    MAC* mac = LeverMAC();
    ASSERT_TRUE(mac->m_Flags.TestFlags(MAC::MACF_PLAYING));
    const Handle<BaseController> target = m_Lever.GetController(CLASS_MANIPULATE_TARGET_CONTROLLER);
    ASSERT_TRUE(target.IsValid()) << "the lever's animation links other objects";
    EXPECT_EQ(static_cast<ManipulateTargetController&>(*target).GetMAC().Ptr(), mac);
    Handle<ParticleEmitter> emitter;
    emitter = BaseObject::Create(CLASS_PARTICLE_EMITTER);
    emitter->Init(ResourceHandle(), 1.0f, 1.0f, false);
    // An emitter is added by hand as a prop to show that the end stops emitters instead of
    // destroying them.
    mac->m_aTables[0].m_aProps.Append()->m_hAO = emitter;
    Step();
    // Setting this general flag on b alone is what makes b's end parameter differ from a's below.
    m_hB->mGeneralFlags.SetFlags(0x10);

    // Holding a handle keeps the controller reachable, so IsDestroyed can still be asked after
    // AnimEnd.
    const Handle<BaseController> keep(mac);
    mac->AnimEnd();
    // The owner hears kOwnerEnded at once. The participants' kEnded messages arrive only after the
    // next step.
    EXPECT_EQ(ManipulateWorld::RecorderOf(m_Lever).Of(kOwnerEnded).size(), 1u);
    EXPECT_TRUE(mac->IsDestroyed());
    EXPECT_TRUE(target->IsDestroyed());
    EXPECT_FALSE(emitter->IsDestroyed());
    EXPECT_TRUE(emitter->NextSystem({})->m_Flags.TestFlags(ParticleSystem::PS_STOP_REQUESTED |
                                                           ParticleSystem::PS_DESTROY_OWNER));
    Step();
    EXPECT_EQ(Params(ManipulateWorld::RecorderOf(*m_hA).Of(kEnded)), std::vector<std::string>{"Var Bool true"});
    EXPECT_EQ(Params(ManipulateWorld::RecorderOf(*m_hB).Of(kEnded)), std::vector<std::string>{"Var Bool false"});
    EXPECT_EQ(ManipulateWorld::RecorderOf(m_Lever).Of(kEnded).size(), 1u);
    emitter->Destroy();
}

// The last actor to leave ends the manipulation, unless its owner takes part and plays on.
TEST_F(Playback, TheLastActorToQuitEndsItUnlessTheOwnerPlaysOn)
{
    // Pass one removes the lever from slot 0, so only actors take part. Pass two starts play with
    // the lever's own animation running.
    for (const bool bOwnerPlays : {false, true})
    {
        Offer(MOD::SLOTF_AUTO);
        Handle<MOC> a = ManipulateWorld::Ticket(*m_hA, m_Lever);
        ASSERT_TRUE(a.IsValid());
        a->SetCurrent(true);
        MAC* mac = LeverMAC();
        const Handle<BaseController> keep(mac);
        if (bOwnerPlays)
            a->Manipulate();
        else
            mac->m_aTables[0].m_aData[0].m_hAO.SetHandle(nullptr);
        // Destroying a's ticket marks its slot quit, but b still holds the manipulation.
        a->Destroy();
        EXPECT_TRUE(mac->m_aTables[0].m_aData[1].m_Flags.TestFlags(MOD::MODF_QUIT));
        EXPECT_FALSE(mac->IsDestroyed()) << "b remains";
        // If b has no ticket, its quit is reported to the controller directly.
        if (Handle<BaseController> b = m_hB->GetController(CLASS_MANIPULATE_OBJECT_CONTROLLER); b.IsValid())
            b->Destroy();
        else
            mac->ActorQuit(0, Handle<Actor>(m_hB));
        // The last actor's quit ends the controller only when the owner is not playing on;
        // otherwise AnimEnd is still needed.
        EXPECT_EQ(mac->IsDestroyed(), !bOwnerPlays) << bOwnerPlays;
        if (bOwnerPlays)
        {
            mac->AnimEnd();
            EXPECT_TRUE(mac->IsDestroyed());
        }
    }
}

// A lead actor with the player's lock-on is pointed back at the object when the manipulation ends,
// keeping its lock-on; the start switched the lock-on's effect off.
TEST_F(Playback, ALeadActorsLockOnIsTurnedBackToTheObject)
{
    m_World.SetManipulations({ManipulateWorld::Manipulation(
        {ManipulateWorld::Slot(kPullLeft, MOD::SLOTF_LEAD, kActorSkeleton, -1, m_hA->m_GUID),
         ManipulateWorld::ObjectSlot(m_Lever, kLeverPull, MOD::SLOTF_AUTO)})});
    m_World.OfferFromStateMachine();
    Handle<PlayerLockonController> lockon;
    lockon = BaseController::Create(CLASS_PLAYER_LOCKON_CONTROLLER);
    lockon->Init(Handle<Actor>(m_hA));
    const Handle<MOC> a = ManipulateWorld::Ticket(*m_hA, m_Lever);
    ASSERT_TRUE(a.IsValid());
    // The lock-on is tied to a's ticket before the start. a's slot is the lead.
    lockon->SetManipulate(Handle<ManipulateController>(a), false);
    a->SetCurrent(true);
    a->Manipulate();
    MAC* mac = LeverMAC();
    ASSERT_TRUE(mac->m_Flags.TestFlags(MAC::MACF_PLAYING));

    // Ending play early marks the lead's ticket to keep its lock-on, so destroying the ticket
    // leaves the lock-on alive.
    mac->Destroy();
    EXPECT_TRUE(a->m_Flags.TestFlags(MOC::MOCF_KEEPLOCKON));
    a->Destroy();
    EXPECT_FALSE(lockon->IsDestroyed()) << "kept";
    // After the lever offers again, one step of a re-attaches the lock-on to the lever and makes
    // it the chosen target.
    m_World.OfferFromStateMachine(); // the lever offers its manipulation again
    m_World.Step({m_hA.Ptr()});
    EXPECT_TRUE(lockon->GetManipulate().IsValid()) << "locked onto the lever again";
    EXPECT_EQ(lockon->GetTarget().Ptr(), &m_Lever);
    EXPECT_EQ(lockon->m_hTarget.Ptr(), &m_Lever) << "and chosen";
    lockon->Destroy();
}
