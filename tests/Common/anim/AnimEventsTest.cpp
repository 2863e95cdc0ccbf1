/*
 * Tests how animation events fire and what each kind asks of the systems above the animation
 * library. Fakes installed in place of the event and manipulation services record their calls. A
 * Performer records every event fired at it and what reaches it as an actor, and an OfferingScene
 * records the containment query the link search makes. The AnimEvents fixture gives skeleton 0 two
 * two-second animations and a performer, installs the fakes in SetUp and puts the previous
 * services back in TearDown. SoundEvents builds on it with a moved, turned performer and a box as
 * the sound made.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/actor/Actor.h"
#include "Common/anim/AnimEventServices.h"
#include "Common/anim/AnimObject.h"
#include "Common/anim/ManipulationServices.h"
#include "Common/player/InventoryControllers.h"
#include "tests/Common/anim/AnimationTestSupport.h"
#include "tests/Common/object/SceneTestSupport.h"

using namespace animtest;

namespace
{
// What the events asked of the systems above the animation library, as lines.
class FakeEventServices : public AnimEventServices
{
public:
    // Records its name, the material's resource and the pose, then returns m_hSound; tests set
    // that to a box, or leave it null to model no sound being made.
    Handle<BaseObject> PlaySound(const ResourceHandle& hMaterial, Handle<SceneBase> scene, u32 dwRootID,
                                 const Pose& pose) const override
    {
        Note("PlaySound");
        m_pMaterial = hMaterial.m_pResource;
        m_Pose = pose;
        return m_hSound;
    }
    void SyncTime(Handle<SceneBase> scene, Handle<BaseObject> sound) const override { Note("SyncTime"); }
    void SetPortalMark(BaseObject& obj, bool bOn) const override { Note(bOn ? "PortalOn" : "PortalOff"); }
    void MoveToNextSubtitle(Handle<SceneBase> scene) const override { Note("NextSubtitle"); }
    // Shares m_pMaterial with PlaySound, so after particle events that field holds the particle
    // system's resource.
    void StartEmitter(AnimObject& emitter, const ResourceHandle& hSystem) const override
    {
        Note("StartEmitter");
        m_pMaterial = hSystem.m_pResource;
    }
    void StopEmitter(AnimObject& emitter) const override { Note("StopEmitter"); }
    // Answers m_nVocalSet for any object; the default -1 is the vocal test's case of an object
    // with no vocal set.
    int VocalSet(const AnimObject& obj) const override { return m_nVocalSet; }

    // Const because the overrides are const, which is why every field it and they write is
    // mutable.
    void Note(const char* what) const { m_calls.push_back(what); }

    mutable std::vector<std::string> m_calls;
    mutable const Resource* m_pMaterial = nullptr;
    mutable Pose m_Pose = Pose::I;
    Handle<BaseObject> m_hSound;
    int m_nVocalSet = -1;
};

// The manipulation partner a manipulate-anim controller names.
class FakeManipulation : public ManipulationServices
{
public:
    // Ignores the target and answers m_hMAC, which is null unless a test sets it.
    Handle<BaseController> GetMAC(Handle<BaseController> target) const override { return m_hMAC; }
    Handle<BaseObject> GetManipObject(Handle<BaseController> manip) const override { return m_hManipulated; }
    // Records each skeleton and animation asked for, and answers the partner only when the
    // controller handle given is valid, so an invalid controller finds nothing.
    Handle<AnimObject> FindObject(Handle<BaseController> mac, int nSkeleton, int nAnim) const override
    {
        m_asked.push_back({nSkeleton, nAnim});
        return mac.IsValid() ? m_hPartner : Handle<AnimObject>();
    }

    Handle<BaseController> m_hMAC;
    Handle<BaseObject> m_hManipulated;
    Handle<AnimObject> m_hPartner;
    mutable std::vector<std::pair<int, int>> m_asked;
};

// An animated object that notes the events handed to it and what reaches it as an actor.
class Performer : public AnimObject
{
public:
    // DynamicClass answers m_pClass, so a test can make this one object report itself as an Actor,
    // an Actor subclass or an emitter without building another.
    static inline const Class StaticClass = TestClass(2947, "Performer", CLASSOF(AnimObject));
    const Class* DynamicClass() const override { return m_pClass; }

    // Records every event with its elapsed time; with m_bCarryOut false the base handling is
    // skipped, so span tests see what fires without running cutbacks or other effects.
    void HandleEvent(const Event& e, f32 elapsed) override
    {
        m_fired.push_back({&e, elapsed});
        if (m_bCarryOut)
            AnimObject::HandleEvent(e, elapsed);
    }
    // Each hand-off records its kind and index; m_handed is exactly what reached the object as an
    // actor.
    void OnAnchorEvent(const AnchorEvent& e, int index) override { m_handed.push_back("anchor " + std::to_string(index)); }
    void OnCutsceneAnchorEvent(const CutsceneAnchorEvent& e, int index) override
    {
        m_handed.push_back("cutscene " + std::to_string(index));
    }
    void OnWindowEvent(const WindowEvent& e, int index) override { m_handed.push_back("window " + std::to_string(index)); }
    // Returns m_Box, which the link search test sets to check the box the scene is asked with.
    AxisAlignedBoundingBox CalculateBounds() override { return m_Box; }

    const Class* m_pClass = &StaticClass;
    bool m_bCarryOut = true;
    std::vector<std::pair<const Event*, f32>> m_fired;
    std::vector<std::string> m_handed;
    AxisAlignedBoundingBox m_Box{Vector3(-1.0f), Vector3(1.0f)};
};

// Derives from Actor but is not Actor itself; the anchor test expects such a class to receive
// window events only.
const Class kActorKind = TestClass(2948, "ActorKind", CLASSOF(Actor));
// These use the library's class ID constants, so code that tests class IDs treats them as an
// emitter and the three manipulation controllers.
const Class kEmitter = TestClass(CLASS_PARTICLE_EMITTER, "Emitter", CLASSOF(AnimObject));
const Class kTargetController = TestClass(CLASS_MANIPULATE_TARGET_CONTROLLER, "Target", CLASSOF(BaseController));
const Class kManipController = TestClass(CLASS_MANIPULATE_OBJECT_CONTROLLER, "Manip", CLASSOF(BaseController));
const Class kAnimController = TestClass(CLASS_MANIPULATE_ANIM_CONTROLLER, "MAC", CLASSOF(BaseController));

// A scene whose containment query offers its candidates in order and notes what it was asked.
class OfferingScene : public TestScene
{
public:
    // Records the filter and box (a zero box when none is given), offers the candidates to the
    // callback in order and returns the first one it takes; an empty handle when none is taken.
    Handle<BaseTarget> ContainObjects(const Class* filter, ContainCallback callback, void* pData,
                                      const AxisAlignedBoundingBox* pBox) override
    {
        m_pFilter = filter;
        m_Box = pBox ? *pBox : AxisAlignedBoundingBox{Vector3::Zero, Vector3::Zero};
        for (Handle<BaseTarget>& candidate : m_candidates)
            if (Handle<BaseTarget> taken = callback(candidate, pBox, pData); taken.IsValid())
                return taken;
        return {};
    }

    const Class* m_pFilter = nullptr;
    AxisAlignedBoundingBox m_Box{Vector3::Zero, Vector3::Zero};
    std::vector<Handle<BaseTarget>> m_candidates;
};

// Skeleton 0 with animation 0, whose events the test gives, and animation 1 without events; a
// performer playing skeleton 0. Events and sounds go to the fakes while the test runs.
class AnimEvents : public SceneObjectTest
{
protected:
    // Animations are flagged Dynamic, which lets them be locked without a file; the
    // missing-animation test clears that flag to make animation 0 unlockable. The fakes are
    // installed after the skeletons exist and the old services are kept for TearDown.
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        FillSkeletons();
        ASSERT_TRUE(Skeletons[0].Animations.Allocate(2));
        for (int i = 0; i < 2; ++i)
        {
            m_apAnim[i] = new Animation;
            m_apAnim[i]->m_Flags.SetFlags(Resource::Dynamic);
            m_apAnim[i]->mDuration = 2.0f;
            Skeletons[0].Animations[i] = ResourceHandle(m_apAnim[i]);
        }
        m_pOldEvents = AnimEventServices::Install(&m_Services);
        m_pOldManip = ManipulationServices::Install(&m_Manip);
        m_hPerformer = MakePerformer();
    }
    // Services are put back first, then the fakes' handles are dropped (m_hSound nulled, m_Manip
    // reset to a fresh value) so nothing they name outlives the objects destroyed below; offering
    // scenes are cleared before they are destroyed.
    void TearDown() override
    {
        AnimEventServices::Install(m_pOldEvents);
        ManipulationServices::Install(m_pOldManip);
        m_Services.m_hSound = Handle<BaseObject>();
        m_Manip = FakeManipulation();
        for (Handle<OfferingScene>& scene : m_offering)
        {
            scene->Clear();
            scene->Destroy();
        }
        for (Handle<Performer>& p : m_performers)
            p->Destroy();
        m_performers.clear();
        Skeletons.Free();
        SceneObjectTest::TearDown();
    }

    // Every performer plays skeleton 0 and is kept so TearDown destroys it.
    Handle<Performer> MakePerformer()
    {
        m_performers.push_back(BaseObject::Construct<Performer>());
        m_performers.back()->mSkel = 0;
        return m_performers.back();
    }
    // Gives animation i events of the classes at the times, in list order.
    std::vector<Event*> SetEvents(int i, std::initializer_list<std::pair<u32, f32>> events)
    {
        // Allocates the animation's event array to the list's length; Only relies on this to give
        // animation 0 just its one event.
        std::vector<Event*> made;
        EXPECT_TRUE(m_apAnim[i]->m_apEvent.Allocate(int(events.size())));
        for (const auto& [classID, time] : events)
        {
            // The slot is made.size(), so slot order and the returned order both match the list.
            Event* e = Event::NewEvent(classID);
            e->m_fTime = time;
            m_apAnim[i]->m_apEvent[int(made.size())] = e;
            made.push_back(e);
        }
        return made;
    }
    // Fires one event on the performer, carried out.
    template <class E>
    E& Only(u32 classID)
    {
        // One event at 0.5 in animation 0, cast to E; the caller must pass a class ID whose event
        // is an E.
        return *static_cast<E*>(SetEvents(0, {{classID, 0.5f}})[0]);
    }
    // Calls HandleEvent directly with elapsed 0; m_bCarryOut is true unless a test cleared it, so
    // the event is carried out.
    void Fire(const Event& e) { m_hPerformer->HandleEvent(e, 0.0f); }
    OfferingScene* MakeOfferingScene()
    {
        // The fixture owns the scene; TearDown clears and destroys it.
        m_offering.emplace_back(new OfferingScene);
        return m_offering.back().Ptr();
    }

    Animation* m_apAnim[2] = {};
    FakeEventServices m_Services;
    FakeManipulation m_Manip;
    const AnimEventServices* m_pOldEvents = nullptr;
    const ManipulationServices* m_pOldManip = nullptr;
    std::vector<Handle<Performer>> m_performers;
    std::vector<Handle<OfferingScene>> m_offering;
    Handle<Performer> m_hPerformer;
};

// Reduces fired events to event time and elapsed pairs so cases can compare them by value.
std::vector<std::pair<f32, f32>> TimesOf(const std::vector<std::pair<const Event*, f32>>& fired)
{
    std::vector<std::pair<f32, f32>> times;
    for (const auto& [e, elapsed] : fired)
        times.push_back({e->m_fTime, elapsed});
    return times;
}
}

// The cases show a span from `from` up to but not including `to`, with elapsed measured as to
// minus the event time: 1.0 to 1.5 fires 1.0 (0.5) and 1.2 (0.3) but not 1.5. Only bThroughEnd
// adds the event at the end, 2.0 with elapsed 0. An empty or reversed span fires nothing, even
// through the end, and a span between events (1.21 to 1.49) fires nothing.
TEST_F(AnimEvents, ASpanFiresTheEventsFromItsStartUpToItsEnd)
{
    SetEvents(0, {{EventClassID::kCutback, 0.0f}, {EventClassID::kCutback, 1.0f}, {EventClassID::kCutback, 1.2f},
                  {EventClassID::kCutback, 1.5f}, {EventClassID::kCutback, 2.0f}});
    struct Case
    {
        f32 from, to;
        bool bThroughEnd;
        std::vector<std::pair<f32, f32>> fired; // time, elapsed
    } const cases[] = {
        {1.0f, 1.5f, false, {{1.0f, 0.5f}, {1.2f, 1.5f - 1.2f}}},
        {1.5f, 1.5f, false, {}},
        {1.5f, 1.0f, false, {}},
        {1.5f, 1.5f, true, {}},
        {1.2f, 2.0f, false, {{1.2f, 2.0f - 1.2f}, {1.5f, 0.5f}}},
        {1.2f, 2.0f, true, {{1.2f, 2.0f - 1.2f}, {1.5f, 0.5f}, {2.0f, 0.0f}}},
        {0.0f, 0.25f, false, {{0.0f, 0.25f}}},
        {1.21f, 1.49f, false, {}},
    };
    for (const Case& c : cases)
    {
        // Each case starts from an empty record, and events are only recorded so that cutbacks do
        // not act on the performer.
        m_hPerformer->m_fired.clear();
        m_hPerformer->m_bCarryOut = false;
        m_hPerformer->ProcessAnimEvents(0, c.from, c.to, c.bThroughEnd);
        EXPECT_EQ(TimesOf(m_hPerformer->m_fired), c.fired)
            << c.from << " to " << c.to << (c.bThroughEnd ? " ending the animation" : "");
    }
}

// Compared by pointer, so the check is of which event fired in which order, not just of their
// times.
TEST_F(AnimEvents, EventsAtOneTimeFireInListOrder)
{
    const std::vector<Event*> events =
        SetEvents(0, {{EventClassID::kCutback, 0.5f}, {EventClassID::kTimeBlock, 0.5f}, {EventClassID::kDamage, 0.5f}});
    m_hPerformer->m_bCarryOut = false;
    m_hPerformer->ProcessAnimEvents(0, 0.0f, 1.0f);
    ASSERT_EQ(m_hPerformer->m_fired.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(m_hPerformer->m_fired[i].first, events[i]);
}

// Animation 2 (past the two allocated), -1, an animation that cannot be locked and an object with
// no skeleton must each fire nothing.
TEST_F(AnimEvents, AnAnimationThatIsMissingOrCannotBeLockedFiresNothing)
{
    SetEvents(0, {{EventClassID::kCutback, 0.5f}});
    m_hPerformer->m_bCarryOut = false;
    m_hPerformer->ProcessAnimEvents(2, 0.0f, 1.0f);
    m_hPerformer->ProcessAnimEvents(-1, 0.0f, 1.0f);
    m_apAnim[0]->m_Flags.ClearFlags(Resource::Dynamic); // no file to load it from
    m_hPerformer->ProcessAnimEvents(0, 0.0f, 1.0f);
    m_hPerformer->mSkel = AnimObject::kNoSkeleton;
    m_hPerformer->ProcessAnimEvents(0, 0.0f, 1.0f);
    EXPECT_TRUE(m_hPerformer->m_fired.empty());
    // Restores the flag so the animation is left as SetUp made it.
    m_apAnim[0]->m_Flags.SetFlags(Resource::Dynamic);
}

// Animation 0's events reach an Actor with their list positions as indices; animation 1's anchor,
// not being the major animation's, arrives with index -1. An Actor subclass receives only the
// window and the Performer's own class nothing.
TEST_F(AnimEvents, AnchorsReachOnlyActorsAndWindowsEveryKindOfActor)
{
    const std::vector<Event*> events = SetEvents(0, {{EventClassID::kAnchor, 0.1f},
                                                     {EventClassID::kCutsceneAnchor, 0.2f},
                                                     {EventClassID::kWindow, 0.3f}});
    SetEvents(1, {{EventClassID::kAnchor, 0.1f}}); // an overlay's anchor: not in the major animation
    struct Case
    {
        const Class* pClass;
        std::vector<std::string> handed;
    } const cases[] = {
        {CLASSOF(Actor), {"anchor 0", "cutscene 1", "window 2", "anchor -1"}},
        {&kActorKind, {"window 2"}},
        {&Performer::StaticClass, {}},
    };
    for (const Case& c : cases)
    {
        m_hPerformer->m_pClass = c.pClass;
        m_hPerformer->m_handed.clear();
        // Reset each case because the major animation decides which anchors count as its own.
        m_hPerformer->mMajorAnim.mAnim = 0;
        m_hPerformer->ProcessAnimEvents(0, 0.0f, 1.0f);
        m_hPerformer->ProcessAnimEvents(1, 0.0f, 1.0f);
        EXPECT_EQ(m_hPerformer->m_handed, c.handed) << c.pClass->m_pszName;
    }
}

// With no major animation the anchor is fired but not handed on, and the library raises its
// pAnim.IsValid() assertion dialog.
TEST_F(AnimEvents, WithoutALockableMajorAnimationNothingIsHandedToTheActor)
{
    const Event& anchor = Only<AnchorEvent>(EventClassID::kAnchor);
    m_hPerformer->m_pClass = CLASSOF(Actor);
    m_hPerformer->mMajorAnim.mAnim = -1;
    DialogRecorder dialogs;
    Fire(anchor);
    EXPECT_TRUE(m_hPerformer->m_handed.empty());
    EXPECT_TRUE(dialogs.Saw("pAnim.IsValid()"));
    // Clears the recorded texts so the expected assertion does not linger in the recorder.
    DialogRecorder::Texts().clear();
}

// Both particle events are ignored until the performer reports the emitter class; then setup
// starts the emitter with the event's particle system and stop stops it.
TEST_F(AnimEvents, ParticleEventsReachOnlyEmitters)
{
    const std::vector<Event*> events =
        SetEvents(0, {{EventClassID::kParticleSetup, 0.1f}, {EventClassID::kParticleStop, 0.2f}});
    const ResourceHandle system(new Animation); // any resource stands for the particle system
    static_cast<ParticleSetupEvent*>(events[0])->m_hParticleSystem = system;
    m_hPerformer->ProcessAnimEvents(0, 0.0f, 1.0f);
    EXPECT_TRUE(m_Services.m_calls.empty()) << "not an emitter";
    m_hPerformer->m_pClass = &kEmitter;
    m_hPerformer->ProcessAnimEvents(0, 0.0f, 1.0f);
    EXPECT_EQ(m_Services.m_calls, (std::vector<std::string>{"StartEmitter", "StopEmitter"}));
    EXPECT_EQ(m_Services.m_pMaterial, system.m_pResource);
}

// No call is made outside a scene, nor while m_iSceneData is 0. With it set to 1, the event with
// flag bit 1 clear turns the mark on and with the bit set turns it off.
TEST_F(AnimEvents, PortalEventsMarkThePortalOnlyWhileTheObjectCrossesOne)
{
    PortalEvent& portal = Only<PortalEvent>(EventClassID::kPortal);
    TestScene* scene = MakeScene();
    Fire(portal);
    EXPECT_TRUE(m_Services.m_calls.empty()) << "in no scene";
    m_hPerformer->AddToScene(Handle<SceneBase>(scene), 0x0000FFFE);
    Fire(portal);
    EXPECT_TRUE(m_Services.m_calls.empty()) << "on the portal's node without a portal";
    m_hPerformer->m_iSceneData = 1;
    Fire(portal);
    portal.m_PortalFlags.SetFlags(1);
    Fire(portal);
    EXPECT_EQ(m_Services.m_calls, (std::vector<std::string>{"PortalOn", "PortalOff"}));
    // Reset so the performer leaves the scene as it entered.
    m_hPerformer->m_iSceneData = 0;
}

// A text advance steps the subtitle; a script message with its ID reaches the probe owned by the
// performer, as the journal entry shows.
TEST_F(AnimEvents, TextAdvanceStepsTheSubtitleAndScriptMessagesRunOnTheObject)
{
    Only<TextAdvanceEvent>(EventClassID::kTextAdvance);
    m_hPerformer->ProcessAnimEvents(0, 0.0f, 1.0f);
    EXPECT_EQ(m_Services.m_calls, std::vector<std::string>{"NextSubtitle"});

    VarMessageEvent& message = Only<VarMessageEvent>(EventClassID::kVarMessage);
    message.m_Message.m_nID = 0x123456;
    Handle<Probe> probe = MakeProbe("probe");
    probe->SetOwner(Handle<ControlledObject>(m_hPerformer), 0x100);
    Fire(message);
    EXPECT_EQ(JournalOf("Msg 123456"), std::vector<std::string>{"probe.Msg 123456"});
}

// A negative link bone detaches from the current parent, and the scene is never queried since its
// filter stays null.
TEST_F(AnimEvents, ALinkEventWithANegativeBoneDetachesAndSearchesNothing)
{
    Handle<Performer> parent = MakePerformer();
    OfferingScene* scene = MakeOfferingScene();
    m_hPerformer->AddToScene(Handle<SceneBase>(scene), 0);
    m_hPerformer->AttachMe(parent, 1, nullptr);
    ASSERT_TRUE(m_hPerformer->GetParent() == parent);
    LinkControllerEvent& link = Only<LinkControllerEvent>(EventClassID::kLinkController);
    link.m_nLinkBone = -1;
    Fire(link);
    EXPECT_TRUE(m_hPerformer->GetParent().IsNull());
    EXPECT_EQ(scene->m_pFilter, nullptr) << "no search";
}

namespace
{
// The bone and offset a child is attached at.
std::pair<int, Pose> AttachedAt(const ControlledObject& child)
{
    // Finds the child's link controller and reads its bone and offset; -2 and the identity pose
    // when there is none, so an absent link never matches a real bone.
    auto* link = static_cast<InventoryChildController*>(child.GetControllerIsA(CLASSOF(InventoryChildLink)).Ptr());
    return link ? std::pair<int, Pose>{link->m_nBone, link->m_OffsetPose} : std::pair<int, Pose>{-2, Pose::I};
}
}

// The parent already plays the event's skeleton 0 animation 1, so the child is reattached to it at
// bone 3 with offset (0, 0, 2) and the scene is not queried.
TEST_F(AnimEvents, ALinkEventToTheAnimationTheParentPlaysReattachesWithoutASearch)
{
    Handle<Performer> parent = MakePerformer();
    parent->mMajorAnim.mAnim = 1;
    OfferingScene* scene = MakeOfferingScene();
    m_hPerformer->AddToScene(Handle<SceneBase>(scene), 0);
    m_hPerformer->AttachMe(parent, 1, nullptr);
    LinkControllerEvent& link = Only<LinkControllerEvent>(EventClassID::kLinkController);
    link.m_nLinkBone = 3;
    link.m_nSkeleton = 0;
    link.m_nAnim = 1;
    link.m_Offset = Pose(Vector3(0, 0, 2), Quat::I);
    Fire(link);
    EXPECT_TRUE(m_hPerformer->GetParent() == parent);
    EXPECT_EQ(AttachedAt(*m_hPerformer).first, 3);
    EXPECT_EQ(XYZ(AttachedAt(*m_hPerformer).second.Pos), XYZ(Vector3(0, 0, 2)));
    EXPECT_EQ(scene->m_pFilter, nullptr) << "no search";
}

// The query asks for AnimObjects in the performer's bounds grown by 100 on every side: min (1, 2,
// 3) becomes (-99, -98, -97) and max (4, 5, 6) becomes (104, 105, 106). The unanimated box and the
// performer playing animation 0 are passed over, and the first playing animation 1 wins over the
// second.
TEST_F(AnimEvents, TheLinkSearchTakesTheFirstNearbyObjectPlayingTheEventsAnimation)
{
    OfferingScene* scene = MakeOfferingScene();
    m_hPerformer->m_Box = AxisAlignedBoundingBox{Vector3(1, 2, 3), Vector3(4, 5, 6)};
    m_hPerformer->AddToScene(Handle<SceneBase>(scene), 0);
    Handle<Performer> otherAnim = MakePerformer(), first = MakePerformer(), second = MakePerformer();
    otherAnim->mMajorAnim.mAnim = 0;
    first->mMajorAnim.mAnim = 1;
    second->mMajorAnim.mAnim = 1;
    Box* notAnimated = MakeBox();
    scene->m_candidates = {Handle<BaseTarget>(notAnimated), Handle<BaseTarget>(otherAnim), Handle<BaseTarget>(first),
                           Handle<BaseTarget>(second)};
    LinkControllerEvent& link = Only<LinkControllerEvent>(EventClassID::kLinkController);
    link.m_nLinkBone = 2;
    link.m_nSkeleton = 0;
    link.m_nAnim = 1;
    Fire(link);
    EXPECT_EQ(scene->m_pFilter, CLASSOF(AnimObject));
    EXPECT_EQ(XYZ(scene->m_Box.m_vecMin), XYZ(Vector3(-99, -98, -97)));
    EXPECT_EQ(XYZ(scene->m_Box.m_vecMax), XYZ(Vector3(104, 105, 106)));
    EXPECT_TRUE(m_hPerformer->GetParent() == first);
    EXPECT_EQ(AttachedAt(*m_hPerformer).first, 2);

    // With only a performer playing another animation offered, the search finds nothing and the
    // child stays unattached.
    m_hPerformer->UnAttachMe();
    scene->m_candidates = {Handle<BaseTarget>(otherAnim)};
    Fire(link);
    EXPECT_TRUE(m_hPerformer->GetParent().IsNull()) << "nothing found: nothing attached";
}

// While a manipulation controller is found, the partner comes from FindObject and the bystander
// the scene offers, which plays the right animation, is never chosen.
TEST_F(AnimEvents, AManipulationNamesTheLinkPartnerInsteadOfTheScene)
{
    OfferingScene* scene = MakeOfferingScene();
    m_hPerformer->AddToScene(Handle<SceneBase>(scene), 0);
    Handle<Performer> partner = MakePerformer(), bystander = MakePerformer();
    bystander->mMajorAnim.mAnim = 1;
    scene->m_candidates = {Handle<BaseTarget>(bystander)};
    Handle<Probe> mac = MakeProbe("mac");
    mac->m_pClass = &kAnimController;
    m_Manip.m_hPartner = partner;
    LinkControllerEvent& link = Only<LinkControllerEvent>(EventClassID::kLinkController);
    link.m_nLinkBone = 1;
    link.m_nSkeleton = 0;
    link.m_nAnim = 1;

    // An actor manipulating an object asks the object's manipulate-anim controller.
    Handle<Box> manipulated(MakeBox());
    // The manipulate-anim probe is owned by the manipulated box, which FindObject's path reaches
    // through GetManipObject.
    mac->SetOwner(Handle<ControlledObject>(manipulated), 0x100);
    Handle<Probe> manip = MakeProbe("manip");
    manip->m_pClass = &kManipController;
    manip->SetOwner(Handle<ControlledObject>(m_hPerformer), 0x100);
    m_Manip.m_hManipulated = manipulated;
    Fire(link);
    EXPECT_TRUE(m_hPerformer->GetParent() == partner);
    // FindObject was asked once, for the event's skeleton 0 and animation 1.
    EXPECT_EQ(m_Manip.m_asked, (std::vector<std::pair<int, int>>{{0, 1}}));

    // Without a controller on the manipulated object nothing is found, and the scene is not asked.
    m_hPerformer->UnAttachMe();
    // With the manipulated object's controller gone nothing is found, and the scene is still not
    // asked.
    mac->Destroy();
    Fire(link);
    EXPECT_TRUE(m_hPerformer->GetParent().IsNull());
    EXPECT_EQ(scene->m_pFilter, nullptr);

    // A manipulate-target controller goes to its manipulate-anim controller.
    Handle<Probe> target = MakeProbe("target");
    target->m_pClass = &kTargetController;
    target->SetOwner(Handle<ControlledObject>(m_hPerformer), 0x200);
    m_Manip.m_hMAC = MakeProbe("mac2");
    Fire(link);
    EXPECT_TRUE(m_hPerformer->GetParent() == partner);
    EXPECT_EQ(scene->m_pFilter, nullptr);
    // Dropped so the fake holds no handle to a probe when TearDown runs.
    m_Manip.m_hMAC = Handle<BaseController>();
}

namespace
{
// Animation events that play sounds: the performer stands turned and moved; the sound the fake
// makes is a box.
class SoundEvents : public AnimEvents
{
protected:
    // The performer stands at x = 10 turned a quarter turn about z, so bone poses differ from
    // their unmoved values and the pose checks mean something.
    void SetUp() override
    {
        AnimEvents::SetUp();
        m_hSound = Handle<BaseObject>(MakeBox("sound"));
        m_Services.m_hSound = m_hSound;
        m_hPerformer->SetTransform(Pose(Vector3(10, 0, 0), kQuarterTurn), true);
    }
    // The pose of a point in the bone's space as the object stands now.
    Pose Expected(int nBone, const Vector3& offset)
    {
        // The bone matrix carries the offset into place and supplies the rotation, which is the
        // pose the sound should be given.
        const Matrix3& m = m_hPerformer->Matrices()[nBone];
        return Pose(m.TransformPoint(offset), m.GetRotation());
    }
    void ExpectPose(const Pose& pose, const Pose& expected)
    {
        EXPECT_EQ(XYZ(pose.Pos), XYZ(expected.Pos));
        ExpectQuat(pose.Qrot, expected.Qrot, "sound rotation");
    }

    static inline const Quat kQuarterTurn{0.0f, 0.0f, 0.70710678f, 0.70710678f};
    Handle<BaseObject> m_hSound;
};
}

// Flags 0 to 3 all play the sound, but only exactly 1 also syncs the scene's time; 3, which
// includes bit 1, does not.
TEST_F(SoundEvents, ASampleSoundsAtTheLookAtPointAndOnlyFlagOneSetsTheScenesPace)
{
    Skeletons[0].nLookAtBone = 2;
    Skeletons[0].vLookAtOffset = Vector3(0, 0, 1);
    SampleEvent& sample = Only<SampleEvent>(EventClassID::kSample);
    const ResourceHandle material(new Animation); // any resource stands for the sound material
    sample.m_hSoundMaterial = material;
    const struct
    {
        u16 flags;
        bool bSync;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, false}};
    for (const auto& c : cases)
    {
        m_Services.m_calls.clear();
        // Detached each case because playing the sample attaches it to the performer.
        m_hSound->UnAttachMe();
        sample.m_SampleFlags = Flags16(c.flags);
        Fire(sample);
        const std::vector<std::string> expected =
            c.bSync ? std::vector<std::string>{"PlaySound", "SyncTime"} : std::vector<std::string>{"PlaySound"};
        EXPECT_EQ(m_Services.m_calls, expected) << "flags " << c.flags;
    }
    EXPECT_EQ(m_Services.m_pMaterial, material.m_pResource);
    // The last pose given is the look-at point: bone 2 with offset (0, 0, 1).
    ExpectPose(m_Services.m_Pose, Expected(2, Vector3(0, 0, 1)));
    EXPECT_TRUE(m_hSound->GetParent() == m_hPerformer);
    EXPECT_EQ(AttachedAt(*m_hSound).first, 2);

    // With no sound made the sync step is skipped even with flag 1.
    m_Services.m_hSound = Handle<BaseObject>();
    m_Services.m_calls.clear();
    sample.m_SampleFlags = Flags16(1);
    Fire(sample);
    EXPECT_EQ(m_Services.m_calls, std::vector<std::string>{"PlaySound"}) << "no sound: no pace";
}

// Only set 1, entry 1 holds a sound; each case names a set or entry outside the tables and must
// not play, and the last plays it.
TEST_F(SoundEvents, AVocalOutsideTheSkeletonsTablesIsIgnored)
{
    Skeleton& skel = Skeletons[0];
    ASSERT_TRUE(skel.m_aVocalSet.Allocate(2));
    ASSERT_TRUE(skel.m_aVocalSet[1].m_aVocal.Allocate(2));
    const ResourceHandle material(new Animation);
    skel.m_aVocalSet[1].m_aVocal[1] = material;
    VocalEvent& vocal = Only<VocalEvent>(EventClassID::kVocal);
    vocal.m_nBone = 3;
    const struct
    {
        int set;
        u32 vocal;
        bool bPlays;
    } cases[] = {
        {-1, 1, false},         // the object has no vocal set (or is no entity)
        {1, 0xFFFFFFFF, false}, // the event names none
        {2, 0, false},          // a set the skeleton lacks
        {1, 2, false},          // an entry the set lacks
        {0, 0, false},          // a set without entries
        {1, 1, true},
    };
    for (const auto& c : cases)
    {
        m_Services.m_calls.clear();
        m_Services.m_nVocalSet = c.set;
        vocal.m_nVocal = c.vocal;
        Fire(vocal);
        EXPECT_EQ(m_Services.m_calls.size(), c.bPlays ? 1u : 0u) << "set " << c.set << " vocal " << c.vocal;
    }
    // The one case that plays passes the entry's material, at bone 3 with no offset, and attaches
    // the sound there.
    EXPECT_EQ(m_Services.m_pMaterial, material.m_pResource);
    ExpectPose(m_Services.m_Pose, Expected(3, Vector3::Zero));
    EXPECT_EQ(AttachedAt(*m_hSound).first, 3);

    m_Services.m_calls.clear();
    vocal.m_nBone = 4; // the skeleton has four bones
    Fire(vocal);
    EXPECT_TRUE(m_Services.m_calls.empty());
}
