/*
 * Tests how ManipulateAnimController builds tables from the lever's manipulation list and then
 * uses them, run in a ManipulateWorld that holds one lever. Each test writes the lever's list with
 * SetManipulations and then builds a controller with MakeMAC, which adds table i from manipulation
 * i. The tests then check how tables are filled, which participants match a slot, how
 * FindAnimation claims slots and picks the nearest start, how Ready sends transitions, and how a
 * table's centre pose is derived. LogLines and DialogRecorder capture what the code reports, so
 * tests can assert that an error was or was not raised.
 */
#include <gtest/gtest.h>

#include "Common/manipulate/TargetLockonController.h"
#include "tests/Common/manipulate/ManipulateTestSupport.h"
#include "tests/support/LogLines.h"

using namespace manipulatetest;

namespace
{
using MOD = ManipulateObjectData;
// Message id counted through Recorder::Of in the Ready test; the value is compared as given and is
// not interpreted here.
constexpr u32 kMsgTransition = 0xA0005;

// Members are initialised in declaration order, so m_World must stay declared before m_Lever,
// which dereferences the world's lever handle.
class Tables : public ::testing::Test
{
protected:
    ManipulateWorld m_World;
    // Bound to the lever made in ManipulateWorld's constructor; it is valid only while m_World
    // lives.
    Lever& m_Lever = *m_World.m_hLever;
    DialogRecorder m_Dialogs;
};

// Adds the offset to the lever's base position and ignores its rotation; with the base at (100, 0,
// 0), an offset of (0, 5, 0) gives (100, 5, 0).
Vector3 Start(const Lever& lever, const Vector3& offset)
{
    return lever.m_BasePose.Pos + offset;
}
} // namespace

// The list has three manipulations: a lead actor slot that needs attribute 3 plus the lever's own
// slot, a single slot with an explicit centre, and a description of props only. Each table must
// mirror its manipulation.
TEST_F(Tables, ATableIsFilledFromTheManipulationList)
{
    Handle<Lever> centre = m_World.Add<Lever>(Vector3(0.0f, 300.0f, 0.0f));
    m_World.SetManipulations({ManipulateWorld::Manipulation({ManipulateWorld::Slot(kPullLeft, MOD::SLOTF_LEAD, kActorSkeleton, 3),
                                                             ManipulateWorld::ObjectSlot(m_Lever, kLeverPull, MOD::SLOTF_AUTO)}),
                              ManipulateWorld::Manipulation({ManipulateWorld::Slot(kPullRight)}, centre.Ptr()),
                              ManipulateWorld::Manipulation({ManipulateWorld::PropsOnly(kLeverPull)})});
    // Three tables come from manipulations 0 to 2, with state 7.
    const Handle<ManipulateAnimController> mac = m_World.MakeMAC(3, 7);
    ASSERT_EQ(mac->m_aTables.Count(), 3);
    EXPECT_EQ(mac->m_nState, 7);
    EXPECT_EQ(mac->m_Priority, u32(BaseController::PRIORITY_COMMON));
    EXPECT_EQ(mac->GetOwner().Ptr(), &m_Lever);

    const ManipulateAnimController::Table& pull = mac->m_aTables[0];
    EXPECT_EQ(pull.m_nManip, 0);
    EXPECT_EQ(pull.m_nLoop, 1);
    EXPECT_EQ(pull.m_hCenter.Ptr(), &m_Lever) << "no centre given: the owner";
    EXPECT_EQ(pull.m_nAnim, kPullLeft);
    EXPECT_EQ(pull.m_nSkel, kActorSkeleton);
    ASSERT_EQ(pull.m_aData.Count(), 2);
    const MOD& open = pull.m_aData[0];
    // An actor slot described by skeleton and attributes starts empty, with no object and no GUID
    // until an actor claims it.
    EXPECT_TRUE(open.m_hAO.IsNull());
    EXPECT_TRUE(open.m_GUID.IsNull());
    EXPECT_EQ(open.m_nSkel, kActorSkeleton);
    EXPECT_TRUE(open.m_Attribs.TestIdx(3));
    EXPECT_EQ(open.m_nAnim, kPullLeft);
    EXPECT_EQ(open.m_nIdleAnim, kIdle);
    EXPECT_EQ(open.m_SlotFlags.m_dwFlags, MOD::SLOTF_LEAD);
    EXPECT_FALSE(open.m_Flags.TestFlags(MOD::MODF_POSITION)) << "nobody to place yet";
    const MOD& own = pull.m_aData[1];
    EXPECT_EQ(own.m_hAO.Ptr(), &m_Lever) << "a slot named by GUID holds its object";
    EXPECT_EQ(own.m_GUID, m_Lever.m_GUID);
    EXPECT_EQ(own.m_SlotFlags.m_dwFlags, MOD::SLOTF_AUTO);

    EXPECT_EQ(mac->m_aTables[1].m_hCenter.Ptr(), centre.Ptr());
    const ManipulateAnimController::Table& props = mac->m_aTables[2];
    EXPECT_EQ(props.m_aData.Count(), 0) << "a single description of props only gives no slot";
    EXPECT_EQ(props.m_nAnim, kLeverPull);
    EXPECT_EQ(props.m_nSkel, kObjectSkeleton);
    // Table 2 was added for manipulation 2, so FindManip maps 2 to 2; manipulation 3 has no table
    // and gives -1.
    EXPECT_EQ(mac->FindManip(2), 2);
    EXPECT_EQ(mac->FindManip(3), -1);
    EXPECT_TRUE(m_Dialogs.Quiet());
}

// For every malformed list, AddManip must leave m_nManip at -1 with no slots. FindAnimation must
// then find nothing, and the last log line must name the missing manipulation.
TEST_F(Tables, ListsOfAnotherShapeMakeNoTableAndAreReported)
{
    struct Case
    {
        const char* name;
        Var* list; // null: no variable 15
        int manip;
    } const cases[] = {
        {"no list", nullptr, 0},
        {"not an array", new VarInt(3), 0},
        {"past the list", MakeArray({ManipulateWorld::Manipulation({ManipulateWorld::Slot(kPullLeft)})}), 1},
        {"a negative number", MakeArray({ManipulateWorld::Manipulation({ManipulateWorld::Slot(kPullLeft)})}), -1},
        {"a manipulation that is no array", MakeArray({new VarInt(1)}), 0},
        {"slots that are no array", MakeArray({MakeArray({new VarInt(1)})}), 0},
    };
    for (const Case& c : cases)
    {
        // This first write replaces the previous case's list; the no-list case then sets the
        // variable to null.
        ManipulateWorld::SetVar(m_Lever, s16(ManipulateAnimController::kManipulationListVar),
                                c.list ? c.list : new VarArray);
        if (!c.list)
            ManipulateWorld::SetVar(m_Lever, s16(ManipulateAnimController::kManipulationListVar), nullptr);
        // Created before MakeMAC so that the report from AddManip is captured.
        LogLines log;
        Handle<ManipulateAnimController> mac = m_World.MakeMAC(1);
        mac->AddManip(0, c.manip, 1);
        EXPECT_EQ(mac->m_aTables[0].m_nManip, -1) << c.name;
        EXPECT_EQ(mac->m_aTables[0].m_aData.Count(), 0) << c.name;
        u16 table = 0;
        Handle<FixtureActor> actor = m_World.AddActor(Vector3::Zero);
        EXPECT_EQ(mac->FindAnimation(Handle<AnimObject>(actor), table, Vector3::Zero), -1) << c.name;
        // 0xFFFF is -1 seen as a u16, the table index reported when no table matched.
        EXPECT_EQ(table, 0xFFFF) << c.name;
        const std::vector<std::string> lines = log.Lines();
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_NE(lines.back().find("is not in the object's manipulation list"), std::string::npos) << c.name;
        // Each pass destroys its controller, and the next pass makes a new one.
        mac->Destroy();
    }
}

// A null GUID matches any actor of the slot's skeleton that holds at least the slot's attributes.
// A set GUID matches only that object, whatever its skeleton or attributes. A null participant
// matches nothing.
TEST_F(Tables, SlotsMatchTheirObjectOrAnActorOfTheirSkeletonWithTheirAttributes)
{
    Handle<FixtureActor> plain = m_World.AddActor(Vector3::Zero);
    Handle<FixtureActor> skilled = m_World.AddActor(Vector3::Zero);
    // Attributes 3 and 9: a slot that needs only 3 must still match.
    skilled->m_Attribs.SetIdx(3);
    skilled->m_Attribs.SetIdx(9);
    Handle<FixtureActor> other = m_World.AddActor(Vector3::Zero);
    // The prop skeleton makes this actor fail on skeleton alone.
    other->mSkel = u16(kPropSkeleton);
    Attributes three;
    three.SetIdx(3);
    const struct
    {
        const char* name;
        VEK_GUID guid;
        u16 skeleton;
        Attributes attribs;
        Handle<AnimObject> participant;
        bool match;
    } cases[] = {
        {"any actor of the skeleton", VEK_GUID::Null, kActorSkeleton, {}, Handle<AnimObject>(plain), true},
        {"attributes it lacks", VEK_GUID::Null, kActorSkeleton, three, Handle<AnimObject>(plain), false},
        {"attributes it has among others", VEK_GUID::Null, kActorSkeleton, three, Handle<AnimObject>(skilled), true},
        {"another skeleton", VEK_GUID::Null, kActorSkeleton, {}, Handle<AnimObject>(other), false},
        {"not an actor", VEK_GUID::Null, kObjectSkeleton, {}, Handle<AnimObject>(m_World.m_hLever), false},
        {"its object", m_Lever.m_GUID, kActorSkeleton, three, Handle<AnimObject>(m_World.m_hLever), true},
        {"another object", m_Lever.m_GUID, kActorSkeleton, {}, Handle<AnimObject>(skilled), false},
        {"nobody", VEK_GUID::Null, kActorSkeleton, {}, Handle<AnimObject>(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ManipulateAnimController::MatchSlot(c.guid, c.skeleton, c.attribs, c.participant), c.match) << c.name;
}

// Two tables each hold one open actor slot. FindAnimation claims the open slot in every table the
// actor matches, but returns the animation of the table whose start lies nearest the given point.
TEST_F(Tables, AnActorClaimsOpenSlotsAndIsGivenTheNearestStart)
{
    m_World.SetManipulations({ManipulateWorld::Manipulation({ManipulateWorld::Slot(kPullLeft)}),
                              ManipulateWorld::Manipulation({ManipulateWorld::Slot(kPullRight)})});
    Handle<ManipulateAnimController> mac = m_World.MakeMAC(2);
    Handle<FixtureActor> first = m_World.AddActor(Vector3::Zero);
    Handle<FixtureActor> second = m_World.AddActor(Vector3::Zero);
    u16 table = 0;

    // The point is 5 units from the right start, so table 1 and kPullRight win.
    EXPECT_EQ(mac->FindAnimation(Handle<AnimObject>(first), table, Start(m_Lever, kRightStart) + Vector3(0, 5, 0)),
              kPullRight);
    EXPECT_EQ(table, 1);
    // The slots of both tables are claimed, and each is given a position and kPullAnchor, although
    // only table 1 was chosen.
    for (int t = 0; t < 2; ++t)
    {
        const MOD& slot = mac->m_aTables[t].m_aData[0];
        EXPECT_EQ(slot.m_hAO.Ptr(), first.Ptr()) << "claimed in table " << t;
        EXPECT_TRUE(slot.m_Flags.TestFlags(MOD::MODF_POSITION)) << t;
        EXPECT_EQ(slot.m_nAnchor, kPullAnchor) << t;
    }
    u32 anchor = 0;
    Vector3 at;
    // Table 0's position is still its own left start, offset from the lever's base.
    ASSERT_TRUE(mac->GetPosition(0, Handle<Actor>(first), anchor, at));
    ExpectNearVector(at, Start(m_Lever, kLeftStart));

    // Halfway between the starts the first table wins.
    EXPECT_EQ(mac->FindAnimation(Handle<AnimObject>(first), table, m_Lever.m_BasePose.Pos), kPullLeft);
    EXPECT_EQ(table, 0);

    // A second actor matching a held slot is given it, without claiming it.
    EXPECT_EQ(mac->FindAnimation(Handle<AnimObject>(second), table, Start(m_Lever, kRightStart)), kPullRight);
    EXPECT_EQ(table, 1);
    EXPECT_EQ(mac->m_aTables[1].m_aData[0].m_hAO.Ptr(), first.Ptr());
    // The second actor is handed the animation but holds no slot, so it has no position and
    // GetAnimation gives it -1.
    EXPECT_FALSE(mac->GetPosition(1, Handle<Actor>(second), anchor, at));
    EXPECT_EQ(mac->GetAnimation(Handle<AnimObject>(second), 1), -1);
    EXPECT_EQ(mac->GetAnimation(Handle<AnimObject>(first), 1), kPullRight);
}

// Using the kNoAnchors animation, FindAnimation still returns it, but it logs exactly one error
// and leaves the slot without a position.
TEST_F(Tables, AnAnimationWithoutAPlacedAnchorIsReportedAndLeavesTheSlotUnplaced)
{
    m_World.SetManipulations({ManipulateWorld::Manipulation({ManipulateWorld::Slot(kNoAnchors)})});
    Handle<ManipulateAnimController> mac = m_World.MakeMAC(1);
    Handle<FixtureActor> actor = m_World.AddActor(Vector3::Zero);
    LogLines log;
    u16 table = 0;
    EXPECT_EQ(mac->FindAnimation(Handle<AnimObject>(actor), table, Vector3::Zero), kNoAnchors);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 tests for a prefix: the line must begin with this text.
    EXPECT_EQ(lines[0].rfind("Error: Manipulate animation (", 0), 0u);
    EXPECT_NE(lines[0].find(") found without anchors..."), std::string::npos);
    u32 anchor = 0;
    Vector3 at;
    EXPECT_FALSE(mac->GetPosition(0, Handle<Actor>(actor), anchor, at));
}

// FindMatchSlot is checked in two forms: the member searches the built tables, and the static one
// reads the object's list through a BaseObject handle.
TEST_F(Tables, TheObjectsStateMachineAsksAboutSlotsWithOrWithoutATable)
{
    Handle<FixtureActor> lead = m_World.AddActor(Vector3::Zero);
    Handle<FixtureActor> stranger = m_World.AddActor(Vector3::Zero);
    stranger->mSkel = u16(kPropSkeleton);
    // Manipulation 0 holds the lead actor's own slot, automatic and leading, plus the lever's
    // slot. Manipulation 1 holds an open actor slot that is not automatic, plus the lever's slot.
    m_World.SetManipulations(
        {ManipulateWorld::Manipulation({ManipulateWorld::Slot(kPullLeft, MOD::SLOTF_AUTO | MOD::SLOTF_LEAD, kActorSkeleton,
                                                              -1, lead->m_GUID),
                                        ManipulateWorld::ObjectSlot(m_Lever, kLeverPull)}),
         ManipulateWorld::Manipulation({ManipulateWorld::Slot(kPullLeft), ManipulateWorld::ObjectSlot(m_Lever, kLeverPull)})});
    Handle<ManipulateAnimController> mac = m_World.MakeMAC(2);
    const Handle<BaseObject> lever(m_World.m_hLever);
    // The table skips a slot nobody holds; the list tests every description of an actor skeleton.
    const struct
    {
        const char* name;
        int manip;
        Handle<AnimObject> who;
        bool bAuto;
        bool inTable, inList;
        BaseObject* lead;
    } cases[] = {
        {"its actor", 0, Handle<AnimObject>(lead), false, true, true, nullptr},
        {"another skeleton", 1, Handle<AnimObject>(stranger), false, false, false, nullptr},
        {"automatic actor slots", 0, Handle<AnimObject>(), true, true, true, lead.Ptr()},
        {"an open actor slot that is not automatic", 1, Handle<AnimObject>(), true, true, false, nullptr},
    };
    for (const auto& c : cases)
    {
        Handle<Actor> found;
        // When an automatic slot held by an actor matches, that actor is returned in found;
        // otherwise found stays null.
        EXPECT_EQ(mac->FindMatchSlot(c.who, c.manip, c.bAuto, found), c.inTable) << c.name << " (table)";
        EXPECT_EQ(found.Ptr(), c.lead) << c.name << " (table)";
        Handle<Actor> listed;
        EXPECT_EQ(ManipulateAnimController::FindMatchSlot(lever, c.who, c.manip, c.bAuto, listed), c.inList)
            << c.name << " (list)";
        EXPECT_EQ(listed.Ptr(), c.lead) << c.name << " (list)";
    }
    // Held by an actor, the slot that is not automatic refuses an automatic start.
    mac->m_aTables[1].m_aData[0].m_hAO = Handle<AnimObject>(lead);
    Handle<Actor> found;
    EXPECT_FALSE(mac->FindMatchSlot(Handle<AnimObject>(), 1, true, found));
    Handle<Actor> none;
    // Manipulation 5 is not in the list, so nothing can match.
    EXPECT_FALSE(ManipulateAnimController::FindMatchSlot(lever, Handle<AnimObject>(lead), 5, true, none)) << "no such";
}

// a and b are named by GUID and stand at their starts. Ready marks a slot ready, and only when
// every slot is ready does it set MACF_ALLREADY and send the waiting actors their transitions,
// once.
TEST_F(Tables, SlotsBecomeReadyAndTheActorsAreSentTheirTransitionsOnce)
{
    Handle<FixtureActor> a = m_World.AddActor(Start(m_Lever, kLeftStart));
    Handle<FixtureActor> b = m_World.AddActor(Start(m_Lever, kRightStart));
    m_World.SetManipulations({ManipulateWorld::Manipulation(
        {ManipulateWorld::Slot(kPullLeft, 0, kActorSkeleton, -1, a->m_GUID),
         ManipulateWorld::Slot(kPullRight, 0, kActorSkeleton, -1, b->m_GUID), ManipulateWorld::ObjectSlot(m_Lever, kLeverPull)})});
    Handle<ManipulateAnimController> mac = m_World.MakeMAC(1);
    const Handle<BaseController> controller(mac);
    // Steps the actor once and then returns every transition it has recorded so far, so the counts
    // below are cumulative.
    const auto transitions = [&](FixtureActor& actor) {
        m_World.Step({&actor});
        return ManipulateWorld::RecorderOf(actor).Of(kMsgTransition);
    };

    EXPECT_FALSE(mac->Ready(Handle<Actor>(a), 0, controller, true)) << "b is not ready";
    ASSERT_EQ(transitions(*a).size(), 1u);
    // The sender is the lever's GUID Data1.
    EXPECT_EQ(ManipulateWorld::RecorderOf(*a).Of(kMsgTransition)[0].m_dwSender, m_Lever.m_GUID.Data1);
    EXPECT_TRUE(mac->m_aTables[0].m_aData[0].m_Flags.TestFlags(MOD::MODF_READY));
    EXPECT_EQ(mac->m_aTables[0].m_aData[0].m_hMOC.Ptr(), nullptr) << "not a manipulate-object controller";
    EXPECT_FALSE(mac->Ready(Handle<Actor>(a), 0, controller, true));
    EXPECT_EQ(transitions(*a).size(), 1u) << "already ready: no second transition";

    // With false as the last argument, b is readied without being sent its own transition.
    EXPECT_TRUE(mac->Ready(Handle<Actor>(b), 0, controller, false));
    EXPECT_TRUE(mac->m_Flags.TestFlags(ManipulateAnimController::MACF_ALLREADY));
    EXPECT_EQ(transitions(*b).size(), 0u) << "readied without its own transition";
    // a had one transition from its own Ready; the all-ready step sends it a second.
    EXPECT_EQ(transitions(*a).size(), 2u) << "all ready: the other actor is sent its transition";
    EXPECT_TRUE(mac->Ready(Handle<Actor>(b), 0, controller, true));
    EXPECT_EQ(transitions(*a).size(), 2u) << "all ready only once";
    EXPECT_EQ(transitions(*b).size(), 0u);

    Handle<FixtureActor> stranger = m_World.AddActor(Vector3::Zero);
    // The stranger matches no slot of the table, so it cannot be readied.
    EXPECT_FALSE(mac->Ready(Handle<Actor>(stranger), 0, controller, true)) << "no slot of its own";
}

// A table with an explicit centre uses that object's base pose. The lever's own table uses R P^-1
// instead, R being its first bone and P the start pose of its slot animation. Both rotations are
// non-zero, so the rotation terms are checked too.
TEST_F(Tables, TheCentreIsTheObjectsPoseOrItsBoneBeforeItsOwnAnimationStarts)
{
    m_Lever.SetBaseRotation(actortest::Yaw(0.5f));
    Handle<Lever> plain = m_World.Add<Lever>(Vector3(10.0f, 20.0f, 0.0f));
    plain->SetBaseRotation(actortest::Yaw(-1.0f));
    m_World.SetManipulations({ManipulateWorld::Manipulation({ManipulateWorld::Slot(kPullLeft)}, plain.Ptr()),
                              ManipulateWorld::Manipulation({ManipulateWorld::Slot(kPullLeft), ManipulateWorld::ObjectSlot(m_Lever, kLeverPull)})});
    // The lever's own slot animation starts with its root away from the base.
    Animation& own = *static_cast<Animation*>(Skeletons[kObjectSkeleton].Animations[kLeverPull].m_pResource);
    // Moves the first key of the first track so that P is not the identity and the correction
    // shows.
    static_cast<Track::VectorKey*>(own.pTracks[0].m_pKeys)[0].m_vValue = Vector3(0.0f, -30.0f, 5.0f);
    // Clearing the flag makes the lever's cached bone matrices rebuild rather than reuse the old
    // ones.
    m_Lever.mGeneralFlags.ClearFlags(AnimObject::GF_MATRICES_VALID);
    Handle<ManipulateAnimController> mac = m_World.MakeMAC(2);

    Pose pose;
    mac->TableCenterPose(mac->m_aTables[0], pose);
    ExpectNearVector(pose.Pos, plain->m_BasePose.Pos);
    // q and -q are the same rotation, so the quaternions are compared up to sign through the
    // absolute dot product.
    EXPECT_NEAR(std::fabs(pose.Qrot.DotProduct(plain->m_BasePose.Qrot)), 1.0f, 1e-5f);
    Vector3 world;
    mac->TableCenterRelPos(mac->m_aTables[0], kLeftStart, world);
    // Unlike Start, the relative position goes through the centre's full pose, rotation included.
    ExpectNearVector(world, Matrix3::FromPose(plain->m_BasePose).TransformPoint(kLeftStart));

    // R P^-1: the lever's first bone, less the pose its own animation starts in.
    const Matrix3 R = m_Lever.Matrices()[0];
    const Pose P = AnimObject::GetAnimPose(kObjectSkeleton, AnimContext{0.0f, kLeverPull, Flags16(0)}, 1.0f);
    mac->TableCenterPose(mac->m_aTables[1], pose);
    Matrix3 inverse = Matrix3::FromPose(P);
    inverse.InvertOrthogonal();
    Matrix3 expected = R;
    expected.Multiply(inverse);
    ExpectNearVector(pose.Pos, expected.GetTranslation());
    EXPECT_NEAR(std::fabs(pose.Qrot.DotProduct(expected.GetRotation())), 1.0f, 1e-5f);
    mac->TableCenterRelPos(mac->m_aTables[1], kRightStart, world);
    ExpectNearVector(world, expected.TransformPoint(kRightStart));
}
