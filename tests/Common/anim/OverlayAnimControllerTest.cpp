/*
 * Tests the overlay and additive animation controllers on a test entity: starting them through
 * RequestOverlay, their weight envelope over time, the events they pass on, how they compose over
 * the major animation, the additive change since time zero, and their stored state. Each test runs
 * on a fresh fixture: skeleton 0 is the puppet skeleton with the lift animation in its slot, and a
 * Watcher entity is the owner that journals events. Start, Attached and RootPosition are the
 * helpers for asking for a controller, checking it is still in the owner's list and rebuilding the
 * bone matrices.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Common/anim/AdditiveAnimController.h"
#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/DOFcompositor.h"
#include "Common/anim/OverlayAnimController.h"
#include "Common/scene/Entity.h"
#include "tests/Common/anim/AnimObjectTestSupport.h"

using namespace animtest;

namespace
{
// Components are in x, y, z, w order, the same order MakeLift writes them into the rotation key.
const Quat kQuarterX(0.70710678f, 0.0f, 0.0f, 0.70710678f);
// Animation 2 of the puppet skeleton in these tests: bone 1 moves from (0,1,0) to (2,1,0) over
// one second turned a quarter about X throughout; bone 4 (of a grown skeleton) from the origin
// to (0,0,4) (OverlayFixture::MakeLift).
constexpr s16 kLift = kEmpty;

// An entity that journals the events handed to it.
class Watcher : public Entity
{
public:
    // Registered under Entity's class, so the controller's owner type check passes; a Puppet owner
    // fails it, as OwnerThatIsNoEntitySkipsTheUpdate shows.
    static inline const Class StaticClass = TestClass(2946, "Watcher", CLASSOF(Entity));
    const Class* DynamicClass() const override { return &StaticClass; }
    // Only the event time is kept, so tests compare the list of times that were played.
    void HandleEvent(const Event& e, f32) override { m_aEvents.push_back(e.m_fTime); }
    std::vector<f32> m_aEvents;
};

// Speed is fixed at 1 and mirror and additive keep their defaults; tests set those fields
// afterwards when they need them.
OverlayAnimRequester Request(s16 anim, f32 weight, f32 blendIn, f32 blendOut, u16 priority = 0)
{
    OverlayAnimRequester r;
    r.m_nAnim = anim;
    r.m_fSpeed = 1.0f;
    r.m_fWeight = weight;
    r.m_fBlendIn = blendIn;
    r.m_fBlendOut = blendOut;
    r.m_nPriority = priority;
    return r;
}

// Builds the local matrix of a pose: the rotation first, then the translation, starting from
// identity.
Matrix3 PoseMatrix(const Pose& pose)
{
    Matrix3 m = Matrix3::I;
    m.SetRotation(pose.Qrot);
    m.SetTranslation(pose.Pos);
    return m;
}

// Compares all 3x4 elements within 1e-4 and names the bone and element on failure.
void ExpectMatrix(const Matrix3& m, const Matrix3& e, int bone)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m.m[r][c], e.m[r][c], 1e-4f) << "bone " << bone << " element " << r << "," << c;
}

struct OverlayFixture : testing::Test
{
    // A major animation of -1 means no major animation plays, so controllers run alone unless a
    // test sets one.
    void SetUp() override
    {
        FillPuppetSkeleton();
        MakeLift(false);
        m_hEntity->mSkel = 0;
        m_hEntity->mMajorAnim = AnimContext{0.0f, -1, Flags16(0)};
    }
    // Destroying the entity and freeing the skeletons keeps one test's controllers and animations
    // out of the next.
    void TearDown() override
    {
        m_hEntity->Destroy();
        Skeletons.Free();
    }
    // The lift animation; the track of bone 4 only for a skeleton that has it.
    static void MakeLift(bool bBone4)
    {
        // The layout is a track count, then for each track its head, its key count and its keys. A
        // linear vector key is a time and then x, y, z: {0, 0,1,0, 1, 2,1,0} puts (0,1,0) at 0 s
        // and (2,1,0) at 1 s. The constant quaternion key carries no time.
        Rec lift = Rec()
                       .S16(bBone4 ? 3 : 2)
                       .Append(TrackHead(1, DOFKind::kPosition, Track::KEY_VECTOR_LINEAR))
                       .U16(2)
                       .F32s({0, 0, 1, 0, 1, 2, 1, 0})
                       .Append(TrackHead(1, DOFKind::kRotation, Track::KEY_QUAT_CONSTANT))
                       .U16(1)
                       .F32s({kQuarterX.x, kQuarterX.y, kQuarterX.z, kQuarterX.w});
        if (bBone4)
            lift.Append(TrackHead(4, DOFKind::kPosition, Track::KEY_VECTOR_LINEAR)).U16(2).F32s({0, 0, 0, 0, 1, 0, 0, 4});
        // This overwrites the slot, so calling it again after GrowSkeleton swaps in the
        // three-track lift.
        Skeletons[0].Animations[kLift] = ResourceHandle(MakeAnimation(lift, 1.0f, 0, {}));
    }
    Handle<OverlayAnimController> Start(const OverlayAnimRequester& r)
    {
        // A refused request gives a handle whose pointer is null, so the returned handle is not
        // valid.
        Handle<BaseController> h = m_hEntity->RequestOverlay(r);
        return Handle<OverlayAnimController>(static_cast<OverlayAnimController*>(h.Ptr()));
    }
    bool Attached(const Handle<OverlayAnimController>& h) const
    {
        // Walks the owner's controller list, so a controller that has finished and left the list
        // reports false.
        for (Handle<BaseController> c = m_hEntity->GetFirstController(); c.IsValid(); c = c->GetNext())
            if (c.Ptr() == h.Ptr())
                return true;
        return false;
    }
    Vector3 RootPosition()
    {
        // Clearing the flag makes Matrices() compose the bones again, so each call sees the
        // controllers' current state.
        m_hEntity->mGeneralFlags.ClearFlags(AnimObject::GF_MATRICES_VALID);
        return m_hEntity->Matrices()[0].GetTranslation();
    }

    DialogRecorder m_dialogs;
    Handle<Watcher> m_hEntity = BaseObject::Construct<Watcher>();
};
}

// ---- Starting ----------------------------------------------------------------------------------

TEST_F(OverlayFixture, RequestMakesTheClassAskedForAtItsPriority)
{
    // Priority 5 is ORed into the overlay band (0x10005); the clock starts at minus the blend-in,
    // -0.25.
    OverlayAnimRequester r = Request(kSway, 1.0f, 0.25f, 0.5f, 0x5);
    r.m_bMirror = 1;
    Handle<OverlayAnimController> overlay = Start(r);
    ASSERT_TRUE(overlay.IsValid());
    EXPECT_EQ(overlay->DynamicClass()->m_dwID, u32(CLASS_OVERLAY_ANIM_CONTROLLER));
    EXPECT_EQ(overlay->m_Priority, 0x10005u);
    EXPECT_EQ(overlay->m_Context.mTime, -0.25f);
    // The end time is where the blend-out fade begins. The envelope cases below show the weight
    // reaching 0 one blend-out time later.
    EXPECT_EQ(overlay->m_fEndTime, 1.5f);
    EXPECT_TRUE(overlay->m_Context.mFlags.TestFlags(AnimContext::Mirrored));
    EXPECT_TRUE(Attached(overlay));

    r.m_bAdditive = 1;
    Handle<OverlayAnimController> additive = Start(r);
    ASSERT_TRUE(additive.IsValid());
    EXPECT_EQ(additive->DynamicClass()->m_dwID, u32(CLASS_ADDITIVE_ANIM_CONTROLLER));
    // The same priority 5 lands in the additive band, 0x30005.
    EXPECT_EQ(additive->m_Priority, 0x30005u);
    // In the registry the additive class is no overlay.
    EXPECT_FALSE(additive->IsA(CLASSOF(OverlayAnimController)));
    // The additive, started second at the higher priority, is first in the owner's list.
    EXPECT_EQ(m_hEntity->GetFirstController().Ptr(), additive.Ptr());
    EXPECT_TRUE(m_dialogs.Quiet());
}

TEST_F(OverlayFixture, RequestOutsideTheSkeletonStartsNothing)
{
    // Both a negative slot and a slot past the skeleton's last one give a null handle and attach
    // nothing.
    for (s16 anim : {s16(-1), s16(3)})
        EXPECT_TRUE(m_hEntity->RequestOverlay(Request(anim, 1.0f, 0.0f, 0.0f)).IsNull()) << anim;
    EXPECT_TRUE(m_hEntity->GetFirstController().IsNull());
}

TEST_F(OverlayFixture, AnimationThatDoesNotLoadIsReportedAndFadesAtOnce)
{
    // An empty resource handle makes the load fail.
    Skeletons[0].Animations[kLift] = ResourceHandle();
    Handle<OverlayAnimController> overlay = Start(Request(kLift, 1.0f, 0.0f, 0.5f));
    ASSERT_TRUE(overlay.IsValid());
    EXPECT_TRUE(m_dialogs.Saw("OverlayAnimController::Init: OverlayAnimRequester specifies invalid animation"));
    // With end time 0 the fade starts at once. At 0.25 into the 0.5 s fade the weight is 0.5, and
    // by 0.75 the time has passed 0.5, so the controller is gone.
    EXPECT_EQ(overlay->m_fEndTime, 0.0f);
    overlay->Animate(0.25f);
    EXPECT_FLOAT_EQ(overlay->m_fWeight, 0.5f);
    overlay->Animate(0.5f);
    EXPECT_FALSE(Attached(overlay));
}

// ---- The envelope ------------------------------------------------------------------------------

namespace
{
// Any value that can never be a real blend-out time would do as the marker.
constexpr f32 kNoBlendOut = 99.0f; // a step without BlendOut
struct EnvelopeStep
{
    f32 blendOut; // BlendOut(this) before the update, unless kNoBlendOut
    f32 dt;       // the update (none when negative)
    f32 weight;   // expected afterwards while the controller lives
    bool alive;
};
struct EnvelopeCase
{
    const char* name;
    f32 blendIn;
    f32 blendOutTime;
    std::vector<EnvelopeStep> steps;
};

// Overlays of the 1-second walk at target weight 0.8.
const EnvelopeCase kEnvelopes[] = {
    {"in hold out",
     0.5f,
     0.5f,
     {{kNoBlendOut, 0.25f, 0.4f, true},
      {kNoBlendOut, 0.75f, 0.8f, true},
      {kNoBlendOut, 0.75f, 0.4f, true},
      {kNoBlendOut, 0.25f, 0.0f, true}, // exactly at the end of the fade: kept this update
      {kNoBlendOut, 0.01f, 0.0f, false}}},
    {"no blend-in", 0.0f, 0.5f, {{kNoBlendOut, 0.1f, 0.8f, true}}},
    {"no blend-out", 0.0f, 0.0f, {{kNoBlendOut, 1.0f, 0.0f, true}, {kNoBlendOut, 0.01f, 0.0f, false}}},
    {"blend out during blend-in",
     0.5f,
     0.5f,
     {{kNoBlendOut, 0.25f, 0.4f, true},
      {-1.0f, 0.1f, 0.56f, true}, // the end moves to -0.25; the weight keeps rising until 0
      {kNoBlendOut, 0.25f, 0.24f, true},
      {kNoBlendOut, 0.2f, 0.0f, false}}},
    {"blend out with a new time", 0.0f, 0.5f, {{kNoBlendOut, 0.5f, 0.8f, true}, {0.2f, 0.1f, 0.4f, true}}},
    {"blend out now", 0.0f, 0.5f, {{kNoBlendOut, 0.5f, 0.8f, true}, {0.0f, -1.0f, 0.8f, false}}},
};
}

TEST_F(OverlayFixture, EnvelopeFollowsClockAndBlendOut)
{
    for (const EnvelopeCase& c : kEnvelopes)
    {
        Handle<OverlayAnimController> overlay = Start(Request(kWalk, 0.8f, c.blendIn, c.blendOutTime));
        ASSERT_TRUE(overlay.IsValid()) << c.name;
        int n = 0;
        for (const EnvelopeStep& s : c.steps)
        {
            if (s.blendOut != kNoBlendOut)
                overlay->BlendOut(s.blendOut);
            if (s.dt >= 0.0f)
                overlay->Animate(s.dt);
            if (s.alive)
            {
                EXPECT_NEAR(overlay->m_fWeight, s.weight, 1e-5f) << c.name << " step " << n;
            }
            EXPECT_EQ(Attached(overlay), s.alive) << c.name << " step " << n;
            ++n;
        }
        // Each case destroys its controller so the next case starts with an empty controller list.
        overlay->Destroy();
    }
    EXPECT_TRUE(m_dialogs.Quiet());
}

TEST_F(OverlayFixture, OwnerThatIsNoEntitySkipsTheUpdate)
{
    // A Puppet can still be asked for an overlay, but it is not an Entity.
    Handle<Puppet> puppet = BaseObject::Construct<Puppet>();
    puppet->mSkel = 0;
    Handle<BaseController> h = puppet->RequestOverlay(Request(kWalk, 1.0f, 0.5f, 0.5f));
    ASSERT_TRUE(h.IsValid());
    auto& overlay = static_cast<OverlayAnimController&>(*h);
    overlay.Animate(0.25f);
    // Animate reports the failed owner type check and leaves the weight at 0.
    EXPECT_TRUE(m_dialogs.Saw("hE.TypeValidate()"));
    EXPECT_EQ(overlay.m_fWeight, 0.0f);
    puppet->Destroy();
}

TEST_F(OverlayFixture, EventsOfTheSpanPlayedReachTheOwner)
{
    OverlayAnimRequester r = Request(kWalk, 1.0f, 0.25f, 0.5f);
    // The clock moves dt × speed: 0.125 × 2 = 0.25 covers the whole blend-in, from -0.25 to 0.
    r.m_fSpeed = 2.0f;
    Handle<OverlayAnimController> overlay = Start(r);
    ASSERT_TRUE(overlay.IsValid());
    overlay->Animate(0.125f); // -0.25 to 0: the blend-in holds no event
    EXPECT_TRUE(m_hEntity->m_aEvents.empty());
    overlay->Animate(0.25f); // 0 to 0.5
    overlay->Animate(0.25f); // 0.5 to 1
    EXPECT_EQ(m_hEntity->m_aEvents, (std::vector<f32>{0.0f, 0.5f}));
}

// ---- Composition -------------------------------------------------------------------------------

TEST_F(OverlayFixture, OverlayBlendsOverTheMajorAnimation)
{
    // The overlay's weight blends linearly against the major pose. At 0.5 the midpoint of (0,1,0)
    // and (2.5,0,0) is (1.25,0.5,0); weight 0 leaves the major pose.
    m_hEntity->mMajorAnim = AnimContext{0.5f, kWalk, Flags16(0)}; // bone 0 at (0,1,0)
    struct Case
    {
        f32 weight;
        Vector3 root; // the sway at 0.75 puts bone 0 at (2.5,0,0)
    } cases[] = {{0.5f, Vector3(1.25f, 0.5f, 0)}, {1.0f, Vector3(2.5f, 0, 0)}, {0.0f, Vector3(0, 1, 0)}};
    for (const Case& c : cases)
    {
        // With no blend-in the weight is the target weight from the first update.
        Handle<OverlayAnimController> overlay = Start(Request(kSway, c.weight, 0.0f, 0.5f));
        overlay->Animate(0.75f);
        ExpectVector(RootPosition(), c.root);
        overlay->Destroy();
    }
}

TEST_F(OverlayFixture, LastComposedOverlayDecides)
{
    struct Case
    {
        u16 walkBits, swayBits;
        Vector3 root;
    } cases[] = {{0x100, 0, Vector3(1.0f, 0, 0)}, {0, 0x100, Vector3(0, 0.5f, 0)}};
    // Controllers compose only over a playing major animation; both overlays replace it.
    m_hEntity->mMajorAnim = AnimContext{0.0f, kWalk, Flags16(0)};
    for (const Case& c : cases)
    {
        // Whichever overlay has the 0x100 priority bits composes last and, at weight 1, replaces
        // the other. Walk at 0.25 puts bone 0 at (1,0,0); sway at 0 puts it at (0,0.5,0).
        Handle<OverlayAnimController> walk = Start(Request(kWalk, 1.0f, 0.0f, 0.5f, c.walkBits));
        Handle<OverlayAnimController> sway = Start(Request(kSway, 1.0f, 0.0f, 0.5f, c.swayBits));
        walk->Animate(0.25f);
        sway->Animate(0.0f);
        ExpectVector(RootPosition(), c.root);
        walk->Destroy();
        sway->Destroy();
    }
}

// ---- Additive ----------------------------------------------------------------------------------

namespace
{
// The bone matrices built independently: each bone its parent's matrix times its local default,
// times the change reference^-1 * current of the bones the lift animates.
std::vector<Matrix3> ExpectedAdditive(const Skeleton& skel, f32 time)
{
    // Bone 0 starts from identity instead of a parent matrix and gets no change applied.
    const int n = skel.Bones.Count();
    std::vector<Matrix3> e(n, Matrix3::I);
    const Quat kNone = Quat::I;
    for (int i = 0; i < n; ++i)
    {
        // The default locals are taken from bone set 1.
        const Pose& local = skel.BoneSets[1].Poses[i];
        Matrix3 m = i == 0 ? Matrix3::I : e[skel.Bones[i].Parent];
        m.Multiply(PoseMatrix(local));
        Pose ref, cur;
        if (i == 1)
        {
            // At time 0.5 bone 1 goes from (0,1,0) to (1,1,0) under the same rotation, so
            // reference⁻¹ × current is a move of 1 along x. A quarter turn about X leaves the x
            // axis where it is.
            ref = Pose(Vector3(0, 1, 0), kQuarterX);
            cur = Pose(Vector3(2 * time, 1, 0), kQuarterX);
        }
        else if (i == 4)
        {
            ref = Pose(Vector3(0, 0, 0), kNone);
            cur = Pose(Vector3(0, 0, 4 * time), kNone);
        }
        else
            ref = cur = local;
        if (i != 0)
        {
            Matrix3 inv;
            inv.InvertOrthogonal(PoseMatrix(ref));
            m.Multiply(inv);
            m.Multiply(PoseMatrix(cur));
        }
        e[i] = m;
    }
    return e;
}

// Grows skeleton 0 to six bones: bone 4 hangs from bone 1 at (0,0,1), bone 5 from bone 4 at (1,0,0).
void GrowSkeleton()
{
    // The six bones each get parents from the table and themselves in the field FillFigureSkeleton
    // uses for the mirror bone.
    Skeleton& s = Skeletons[0];
    s.Bones.Free();
    ASSERT_TRUE(s.Bones.Allocate(6));
    const s16 parents[] = {-1, 0, 1, 0, 1, 4};
    for (s16 i = 0; i < 6; ++i)
        s.Bones[i] = Bone{i, parents[i], -1, -1, i, 0, Flags16(3), -1};
    for (int set = 0; set < 2; ++set)
    {
        // The first four poses are copied out because Free discards the pose array they live in.
        Pose old[4];
        for (int i = 0; i < 4; ++i)
            old[i] = s.BoneSets[set].Poses[i];
        s.BoneSets[set].Poses.Free();
        ASSERT_TRUE(s.BoneSets[set].Poses.Allocate(6));
        for (int i = 0; i < 4; ++i)
            s.BoneSets[set].Poses[i] = old[i];
        s.BoneSets[set].Poses[4] = Pose(Vector3(0, 0, 1), Quat::I);
        s.BoneSets[set].Poses[5] = Pose(Vector3(1, 0, 0), Quat::I);
    }
}
}

TEST_F(OverlayFixture, AdditiveAddsTheChangeSinceTimeZero)
{
    OverlayAnimRequester r = Request(kLift, 1.0f, 0.0f, 0.5f);
    r.m_bAdditive = 1;
    Handle<OverlayAnimController> additive = Start(r);
    ASSERT_TRUE(additive.IsValid());
    // The first update, of 0, checks the change at time 0, which leaves every bone at its default
    // pose.
    for (f32 dt : {0.0f, 0.5f})
    {
        additive->Animate(dt);
        const f32 time = additive->m_Context.mTime;
        // Called only to rebuild the matrices; the returned root is not used.
        RootPosition();
        const std::vector<Matrix3> e = ExpectedAdditive(Skeletons[0], time);
        for (int i = 0; i < 4; ++i)
            ExpectMatrix(m_hEntity->Matrices()[i], e[i], i);
    }
}

TEST_F(OverlayFixture, AdditiveFollowsASkeletonThatGrows)
{
    OverlayAnimRequester r = Request(kLift, 1.0f, 0.0f, 0.5f);
    r.m_bAdditive = 1;
    Handle<OverlayAnimController> h = Start(r);
    auto& additive = static_cast<AdditiveAnimController&>(*h);
    additive.Animate(0.5f);
    RootPosition();
    // Four poses match the four bones of the puppet skeleton.
    EXPECT_EQ(additive.m_nPoses, 4);

    GrowSkeleton();
    MakeLift(true);
    // The next rebuild sees six bones and the lift's bone-4 track, and resizes the controller's
    // pose store to match.
    RootPosition();
    EXPECT_EQ(additive.m_nPoses, 6);
    // At 0.5 bone 4 moves by (0,0,2), and bone 5, which hangs from it, moves with it.
    const std::vector<Matrix3> e = ExpectedAdditive(Skeletons[0], 0.5f);
    for (int i = 0; i < 6; ++i)
        ExpectMatrix(m_hEntity->Matrices()[i], e[i], i);
}

TEST_F(OverlayFixture, AdditiveDrivesOtherChannelsLikeAnOverlay)
{
    // A linear alpha track on bone 0 from 0 at 0 s to 1 at 1 s; at 0.25 it is written as 0.25
    // rather than added.
    const Rec alpha = Rec().S16(1).Append(TrackHead(0, DOFKind::kAlpha, Track::KEY_FLOAT_LINEAR)).U16(2).F32s({0, 0, 1, 1});
    Skeletons[0].Animations[kLift] = ResourceHandle(MakeAnimation(alpha, 1.0f, 0, {}));
    OverlayAnimRequester r = Request(kLift, 1.0f, 0.0f, 0.5f);
    r.m_bAdditive = 1;
    Handle<OverlayAnimController> additive = Start(r);
    additive->Animate(0.25f);
    f32 value = 0.0f;
    Quat rotation = Quat::I;
    DOFdescriptor alphaOnly[] = {{&value, 0, DOFKind::kAlpha}};
    DOFcompositor dof{Flags(0), alphaOnly, 1, 0.0f, 0.0f};
    additive->CompositeDOF(dof);
    EXPECT_FLOAT_EQ(value, 0.25f);

    value = 0.0f;
    DOFdescriptor withBone[] = {{&value, 0, DOFKind::kAlpha}, {&rotation, 1, DOFKind::kRotation}};
    DOFcompositor bones{Flags(0), withBone, 2, 0.0f, 0.0f};
    additive->CompositeDOF(bones);
    // With a bone rotation in the descriptor list, the alpha value is left at 0.
    EXPECT_EQ(value, 0.0f);
}

// ---- Stored state ------------------------------------------------------------------------------

TEST_F(OverlayFixture, StateRoundTripsFromVersion120)
{
    OverlayAnimRequester r = Request(kSway, 0.75f, 0.25f, 0.5f, 0x3);
    r.m_bMirror = 1;
    Handle<OverlayAnimController> overlay = Start(r);
    // Time goes from -0.25 to -0.125, halfway through the blend-in, so the weight is 0.75 × 0.5 =
    // 0.375.
    overlay->Animate(0.125f);
    const Bytes bytes = WriteChunk(120, [&](Archive& ar) { overlay->Serialize(ar); });
    // The tail is 2 + 4 + 2 + 6 × 4 + 4 = 36 bytes, sentinel included.
    ASSERT_GE(bytes.size(), 36u);

    // The tail before the sentinel, field by field: the clock (flags u16, time f32, animation
    // i16), then weight, target weight, end time, speed, blend-in, blend-out.
    const Rec tail = Rec()
                         .U16(1)
                         .F32(-0.125f)
                         .S16(kSway)
                         .F32s({0.75f * 0.5f, 0.75f, 1.5f, 1.0f, 0.25f, 0.5f})
                         .U32(kSentinel);
    ASSERT_TRUE(std::equal(tail.bytes().begin(), tail.bytes().end(), bytes.end() - tail.bytes().size()));

    Handle<OverlayAnimController> back = BaseController::Construct<OverlayAnimController>();
    EXPECT_TRUE(Exactly(ReadChunk(120, bytes, [&](Archive& ar) { back->Serialize(ar); })));
    EXPECT_EQ(back->m_Context.mTime, -0.125f);
    EXPECT_EQ(back->m_Context.mAnim, kSway);
    EXPECT_TRUE(back->m_Context.mFlags.TestFlags(AnimContext::Mirrored));
    EXPECT_EQ(back->m_fWeight, 0.375f);
    EXPECT_EQ(back->m_fBlendOutTime, 0.5f);
    // The priority comes back with its band and the requested bits, 0x10003.
    EXPECT_EQ(back->m_Priority, 0x10003u);
}

TEST_F(OverlayFixture, StateBefore120IsTheBaseRecordOnly)
{
    Handle<OverlayAnimController> overlay = Start(Request(kSway, 0.75f, 0.25f, 0.5f));
    const Bytes v119 = WriteChunk(119, [&](Archive& ar) { overlay->Serialize(ar); });
    const Bytes v120 = WriteChunk(120, [&](Archive& ar) { overlay->Serialize(ar); });
    // Version 120 adds the tail without its sentinel: 2 + 4 + 2 + 6 × 4 = 32 bytes.
    EXPECT_EQ(v120.size() - v119.size(), 32u);

    Handle<OverlayAnimController> back = BaseController::Construct<AdditiveAnimController>();
    EXPECT_TRUE(Exactly(ReadChunk(119, v119, [&](Archive& ar) { back->Serialize(ar); })));
    // Nothing past the base record is read, so the clock keeps animation -1 and time 0.
    EXPECT_EQ(back->m_Context.mAnim, -1);
    EXPECT_EQ(back->m_Context.mTime, 0.0f);
}
