#include "Common/anim/Animation.h"

#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "Common/resource/ResourceSystem.h"
#include "tests/Common/anim/AnimationTestSupport.h"

using namespace animtest;
using namespace EventClassID;

namespace
{
u32 MemoryInUse()
{
    return G_ResourceDirectory.Stats(8006).m_dwMemoryUsed;
}

constexpr f32 kRot[4] = {0.1f, 0.2f, 0.3f, 0.9273618f};

// Tracks: bone 0 moving from 0 to (2, 4, 6) over 2 seconds; left bone 1 at (10, 20, 30) and
// turned; right bone 2 at (-5, 1, 1); alpha rising from 0 to 8; a second alpha track and a
// kind-14 channel, neither of which may be used.
Rec Tracks()
{
    Rec rec = Rec().S16(7);
    rec.Append(TrackHead(0, DOFKind::kPosition, Track::KEY_VECTOR_LINEAR)).U16(2).F32s({0, 0, 0, 0, 2, 2, 4, 6});
    rec.Append(TrackHead(1, DOFKind::kPosition, Track::KEY_VECTOR_CONSTANT)).U16(1).F32s({10, 20, 30});
    rec.Append(TrackHead(2, DOFKind::kPosition, Track::KEY_VECTOR_CONSTANT)).U16(1).F32s({-5, 1, 1});
    rec.Append(TrackHead(1, DOFKind::kRotation, Track::KEY_QUAT_CONSTANT)).U16(1).F32s({kRot[0], kRot[1], kRot[2], kRot[3]});
    rec.Append(TrackHead(0, DOFKind::kAlpha, Track::KEY_FLOAT_LINEAR)).U16(2).F32s({0, 0, 2, 8});
    rec.Append(TrackHead(0, DOFKind::kAlpha, Track::KEY_FLOAT_CONSTANT)).F32(99);
    rec.Append(TrackHead(0, 14, Track::KEY_FLOAT_CONSTANT)).F32(7);
    return rec;
}

// A time block from 1.0 to 1.5 switching at 1.2.
Rec TimeBlock()
{
    return Rec().U32(1).U32(kTimeBlock).F32s({1.0f, 1.5f, 1.2f}).U32(1u << 10);
}

struct AnimationTest : SkeletonFixture
{
    // The animation with the tracks and time block above, read from a current chunk.
    void Load()
    {
        EXPECT_TRUE(Exactly(ReadAnimation(anim, AnimChunk(16, AnimHead(16).Append(TimeBlock()).Append(Tracks())))));
    }

    // Descriptors: positions of bones 0-3, rotations of bones 1 and 2, alpha, a kind-14 float and
    // a position of a bone the skeleton lacks.
    void Compose(f32 t, f32 weight, bool mirrored)
    {
        DOFdescriptor dofs[] = {{&pos[0], 0, DOFKind::kPosition}, {&pos[1], 1, DOFKind::kPosition},
                                {&pos[2], 2, DOFKind::kPosition}, {&pos[3], 3, DOFKind::kPosition},
                                {&rot[1], 1, DOFKind::kRotation}, {&rot[2], 2, DOFKind::kRotation},
                                {&alpha, 0, DOFKind::kAlpha},     {&other, 0, 14},
                                {&pos[4], 9, DOFKind::kPosition}};
        DOFcompositor dof{Flags(mirrored ? u32(DOFcompositor::Mirrored) : 0u), dofs, int(std::size(dofs)), t, weight};
        anim.CompositeDOF(dof);
    }

    Animation anim;
    Vector3 pos[5] = {Vector3::Zero, Vector3::Zero, Vector3::Zero, Vector3(7, 7, 7), Vector3(8, 8, 8)};
    Quat rot[3] = {Quat::I, Quat::I, Quat::I};
    f32 alpha = 0.0f;
    f32 other = -1.0f;
};
}

TEST_F(AnimationTest, TheCurrentChunkComesBackAndAccountsItsMemory)
{
    const u32 before = MemoryInUse();
    const Bytes bytes = AnimChunk(16, AnimHead(16, 0x300).Append(TimeBlock()).Append(Tracks()));
    EXPECT_TRUE(Exactly(ReadAnimation(anim, bytes)));
    EXPECT_EQ(anim.nTrack, 7);
    EXPECT_EQ(anim.m_dwFlags, 0x300u);
    EXPECT_EQ(WriteAnimation(anim), bytes); // own index -1: the skeleton does not list it
    const u32 dynamic = anim.GetSizeof(true) - anim.GetSizeof(false);
    EXPECT_EQ(dynamic, 7 * sizeof(Track) + 16 * 2 + 12 * 2 + 16 + 8 * 2 + sizeof(TimeBlockEvent));
    EXPECT_EQ(MemoryInUse() - before, dynamic);
    anim.Discard();
    EXPECT_EQ(MemoryInUse(), before);
    EXPECT_EQ(anim.pTracks, nullptr);
    EXPECT_EQ(anim.m_apEvent.Count(), 0);
}

TEST_F(AnimationTest, WeightsReplaceOrBlendWhatTheTracksFeed)
{
    Load();
    Compose(1.0f, 1.0f, false);
    ExpectVector(pos[0], Vector3(1, 2, 3));
    ExpectVector(pos[1], Vector3(10, 20, 30));
    ExpectVector(pos[3], Vector3(7, 7, 7)); // no track: the value stays
    ExpectQuat(rot[1], Quat(kRot[0], kRot[1], kRot[2], kRot[3]), "weight 1");
    ExpectQuat(rot[2], Quat::I, "unfed");
    EXPECT_EQ(alpha, 4.0f); // the first alpha track, not the constant 99
    EXPECT_EQ(other, -1.0f); // kinds above 13 are never sampled

    pos[0] = Vector3::Zero;
    alpha = 0.0f;
    rot[1] = Quat::I;
    Compose(1.0f, 0.5f, false);
    ExpectVector(pos[0], Vector3(0.5f, 1, 1.5f));
    EXPECT_EQ(alpha, 2.0f);
    ExpectQuat(rot[1], Quat::I.SlerpNear(Quat(kRot[0], kRot[1], kRot[2], kRot[3]), 0.5f), "weight 0.5");
    alpha = 0.0f;
    Compose(1.0f, 0.25f, false);
    EXPECT_EQ(alpha, 1.0f);
}

TEST_F(AnimationTest, MirroringFeedsEachBoneFromItsMirrorBone)
{
    Load();
    Compose(1.0f, 1.0f, true);
    ExpectVector(pos[0], Vector3(-1, 2, 3));
    ExpectVector(pos[1], Vector3(5, 1, 1));     // the right bone's track, x negated
    ExpectVector(pos[2], Vector3(-10, 20, 30)); // the left bone's
    ExpectQuat(rot[2], Quat(-kRot[0], kRot[1], kRot[2], -kRot[3]), "mirrored rotation");
    ExpectQuat(rot[1], Quat::I, "no track on the right bone");
    ExpectVector(pos[4], Vector3(8, 8, 8)); // a bone the skeleton lacks matches nothing
    EXPECT_EQ(alpha, 4.0f);
}

TEST_F(AnimationTest, TimeBlocksSnapTheTimesInsideThem)
{
    Load();
    const struct
    {
        f32 t, blocked;
    } cases[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {1.1f, 1.0f}, {1.2f, 1.5f}, {1.3f, 1.5f}, {1.5f, 1.5f}, {2.0f, 2.0f}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(anim.BlockTime(c.t), c.blocked) << c.t;
        alpha = 0.0f;
        Compose(c.t, 1.0f, false);
        EXPECT_FLOAT_EQ(alpha, c.blocked * 4.0f) << c.t;
    }
    anim.m_dwAllEvents.m_dwFlags = 0; // without the mask bit nothing is blocked
    EXPECT_EQ(anim.BlockTime(1.1f), 1.1f);
}

TEST_F(AnimationTest, TimeSpansAndWindowsWrapAtTheEnd)
{
    EXPECT_EQ(Animation::GetTimeSpan(2, 1, 3), 2.0f);
    EXPECT_EQ(Animation::GetTimeSpan(1, 1, 3), 3.0f);
    EXPECT_EQ(Animation::GetTimeSpan(1, 2.5f, 3), 1.5f);
    const struct
    {
        f32 t, start, end;
        bool within;
    } cases[] = {{2.8f, 2.5f, 0.5f, true}, {0.2f, 2.5f, 0.5f, true}, {1.0f, 2.5f, 0.5f, false},
                 {1.0f, 0.5f, 1.5f, true}, {0.5f, 0.5f, 1.5f, true}, {1.6f, 0.5f, 1.5f, false}};
    for (const auto& c : cases)
        EXPECT_EQ(Animation::WithinTimePeriod(c.t, c.start, c.end, 3.0f), c.within) << c.t << " " << c.start;
}

TEST_F(AnimationTest, RootChannelsAndThePose)
{
    Load();
    Vector3 v(9, 9, 9);
    Quat q = Quat::I;
    EXPECT_TRUE(anim.GetPosition(0, 1.0f, v));
    ExpectVector(v, Vector3(1, 2, 3));
    EXPECT_FALSE(anim.GetPosition(3, 1.0f, v));
    EXPECT_FALSE(anim.GetRotation(0, 1.0f, q));
    ExpectQuat(q, Quat::I, "left alone");

    const Pose pose = anim.GetPose(AnimContext{2.0f, 0, Flags16(AnimContext::Mirrored)});
    ExpectVector(pose.Pos, Vector3(-2, 4, 6));
    ExpectQuat(pose.Qrot, Quat(0, 0, 0, -1), "rest rotation, mirrored");
    Animation still; // no tracks: the rest pose of bone 0
    ExpectVector(still.GetPose(AnimContext{0.0f, 0, Flags16(0)}).Pos, Vector3(1, 2, 3));
    DOFdescriptor dof{&v, 0, DOFKind::kPosition};
    DOFcompositor c{Flags(0), &dof, 1, 0.0f, 1.0f};
    still.CompositeDOF(c);
    ExpectVector(v, Vector3(1, 2, 3));
}

TEST_F(AnimationTest, ContextsComeBackFromTheirRecords)
{
    AnimContext context{1.5f, 4, Flags16(AnimContext::Held)};
    AnimContext* present = &context;
    AnimContext* absent = nullptr;
    const Bytes bytes = WriteChunk(1, [&](Archive& ar) {
        context.Serialize(ar);
        AnimContext::SerializePtr(present, ar);
        AnimContext::SerializePtr(absent, ar);
    });
    EXPECT_EQ(bytes, ChunkOf(1, Rec().U16(2).F32(1.5f).S16(4).U8(1).U16(2).F32(1.5f).S16(4).U8(0).bytes()));
    AnimContext back{0, 0, Flags16(0)};
    AnimContext* made = nullptr;
    AnimContext* cleared = new AnimContext{};
    EXPECT_TRUE(Exactly(ReadChunk(1, bytes, [&](Archive& ar) {
        back.Serialize(ar);
        AnimContext::SerializePtr(made, ar);
        AnimContext::SerializePtr(cleared, ar);
    })));
    EXPECT_EQ(back.mAnim, 4);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mTime, 1.5f);
    EXPECT_EQ(made->mFlags.m_dwFlags, AnimContext::Held);
    EXPECT_EQ(cleared, nullptr);
    delete made;
}

TEST_F(AnimationTest, OldChunksConvertTheirFlagsAndAnchors)
{
    // Version 1: the extra u16, flag 0x80 and the link event's identity offset.
    Rec v1 = AnimHead(1).U32(1).U32(kLinkController).F32(0.1f).S16(0).S16(0).S16(1).S16(0);
    Animation first;
    EXPECT_TRUE(Exactly(ReadAnimation(first, AnimChunk(1, v1))));
    EXPECT_TRUE(first.TestFlags(Animation::FirstForm));
    EXPECT_EQ(static_cast<LinkControllerEvent*>(first.m_apEvent[0])->m_Offset.Qrot.w, 1.0f);

    // Version 3 with the old loop marker: two anchors, stored in order from version 3.
    const auto anchors = [](s16 ownIndex) {
        Rec rec = Rec().U32(0x10).F32(3.0f).S16(0).S16(-1).S16(-1).U16(0).F32(1.0f).U16(0).S16(ownIndex);
        rec.F32s({0, 0, 0, 0, 0, 0, 1}).S16(-1).S16(-1).S16(-1).S16(-1).U32(2);
        for (f32 t : {0.5f, 1.5f})
            rec.U32(kAnchor).U32(2).F32s({t, t, t}).U32(1).Zeros(12 * 10);
        return rec.S16(0);
    };
    Animation* looping = new Animation;
    ASSERT_TRUE(Skeletons[0].Animations.Allocate(2));
    Skeletons[0].Animations[1] = ResourceHandle(looping);
    EXPECT_TRUE(Exactly(ReadAnimation(*looping, AnimChunk(3, anchors(1)))));
    EXPECT_TRUE(looping->TestFlags(Animation::Loops));
    EXPECT_EQ(static_cast<AnchorEvent*>(looping->m_apEvent[0])->m_AnchorFlags.m_dwFlags, 3);

    Animation once;
    EXPECT_TRUE(Exactly(ReadAnimation(once, AnimChunk(3, anchors(0)))));
    EXPECT_EQ(once.m_dwFlags, 0u); // the own index does not match: the marker goes
    EXPECT_EQ(static_cast<AnchorEvent*>(once.m_apEvent[0])->m_AnchorFlags.m_dwFlags, 1);
    EXPECT_EQ(static_cast<AnchorEvent*>(once.m_apEvent[1])->m_AnchorFlags.m_dwFlags, 2);
    EXPECT_EQ(static_cast<AnchorEvent*>(once.m_apEvent[1])->m_nAnchor, 1u);

    // The own index is written as the animation's index in its skeleton.
    const Bytes written = WriteAnimation(*looping);
    EXPECT_EQ(written[12 + 4 + 4 + 2 * 4 + 4 + 2], 1);
}

TEST_F(AnimationTest, TheCameraAnimationIsFoundAlongTheChain)
{
    ASSERT_TRUE(Skeletons.Resize(3));
    Skeletons[1].m_dwClassID = Skeleton::kCameraClassID;
    Animation* linked[2] = {new Animation, new Animation};
    for (Animation* p : linked)
        p->m_Flags.SetFlags(Resource::Dynamic);
    linked[0]->AssociatedSkel = 1; // skeleton 2's animation leads to the camera's
    linked[0]->AssociatedAnim = 0;
    ASSERT_TRUE(Skeletons[2].Animations.Allocate(1));
    Skeletons[2].Animations[0] = ResourceHandle(linked[0]);
    ASSERT_TRUE(Skeletons[1].Animations.Allocate(1));
    Skeletons[1].Animations[0] = ResourceHandle(linked[1]);
    anim.AssociatedSkel = 2;
    anim.AssociatedAnim = 0;
    const struct
    {
        u16 links;
        s16 anim;
        int expected;
    } cases[] = {{2, 0, 0}, {1, 0, -1}, {0, 0, -1}, {3, 1, -1}};
    for (const auto& c : cases)
    {
        anim.nAssociated = c.links;
        anim.AssociatedAnim = c.anim;
        int skeleton = -7;
        bool bLost = false;
        EXPECT_EQ(anim.FindAssociatedCameraAnim(&skeleton, &bLost), c.expected) << c.links;
        EXPECT_EQ(skeleton, c.expected < 0 ? -7 : 1) << c.links;
        EXPECT_FALSE(bLost) << c.links; // a chain too short or naming nothing loses nothing
    }
    anim.nAssociated = 2;
    anim.AssociatedAnim = 0;
    EXPECT_EQ(anim.FindAssociatedCameraAnim(nullptr), 0);
    linked[0]->m_Flags.ClearFlags(Resource::Dynamic); // cannot be locked: no tree to load from
    bool bLost = false;
    EXPECT_EQ(anim.FindAssociatedCameraAnim(nullptr, &bLost), -1);
    EXPECT_TRUE(bLost);
}

TEST_F(AnimationTest, AnAnimationThatCannotBeReadIsRefusedWhole)
{
    const Rec noEvents = Rec().U32(0).U32(0);
    const Rec bone0 = TrackHead(0, DOFKind::kPosition, Track::KEY_VECTOR_CONSTANT).U16(1).F32s({1, 2, 3});
    const struct
    {
        const char* name;
        Rec body;
        const char* report;
    } cases[] = {
        {"track version", AnimHead(16).Append(noEvents).S16(2).Append(bone0).U32(2).U32(0).U8(3).U8(4).F32(1),
         "Unknown version in Track::Serialize()"},
        {"key type", AnimHead(16).Append(noEvents).S16(2).Append(bone0).Append(TrackHead(0, 3, 11)).F32(1),
         "Unknown key type in Track::Serialize()"},
        {"event class", AnimHead(16).U32(2).U32(kTextAdvance).F32(0).U32(7005).F32(0).U32(0).S16(0),
         "Undefined classID in Event::NewEvent()"},
        {"track count", AnimHead(16).Append(noEvents).S16(-3), "Negative track count in Animation::Serialize()"},
        {"event count", AnimHead(16).U32(100000).U32(0).S16(0), "Count in archive larger than the data left"},
        {"skeleton", AnimHead(16, 0, 1).Append(noEvents).S16(0),
         "Skeleton index outside the skeletons in Animation::Serialize()"},
        {"track bone", AnimHead(16).Append(noEvents).S16(1).Append(TrackHead(4, DOFKind::kRotation, 10)).U16(1).F32s({0, 0, 0, 1}),
         "Track target outside the skeleton's bones in Animation::Serialize()"},
        {"anchor", AnimHead(16).U32(1).U32(kAnchor).U32(3).F32s({0, 0, 0}).U8(0).U32(0).U32(2).Zeros(120).U32(1).S16(0),
         "Anchor index outside the skeleton's anchor points in Animation::Serialize()"},
        {"link bone", AnimHead(16).U32(1).U32(kLinkController).F32(0).S16(0).S16(0).S16(4).Zeros(28).U32(8).S16(0),
         "Link bone outside the linked skeleton's bones in Animation::Serialize()"},
        {"bone group", AnimHead(16).U32(1).U32(kDamage).F32s({0, 1, 1}).U32(0).S16(0).S16(2).U16(0).U16(0).U8(0).U32(0)
                           .U32(1u << 20).S16(0),
         "Damage bone group outside the skeleton's bone groups in Animation::Serialize()"},
    };
    for (const auto& c : cases)
    {
        const u32 memory = MemoryInUse();
        DialogRecorder dialogs;
        const BlockCount blocks;
        {
            Animation refused;
            const ReadResult r = ReadAnimation(refused, AnimChunk(16, c.body));
            EXPECT_TRUE(r.failed) << c.name;
            EXPECT_EQ(r.after, 0u) << c.name;
            EXPECT_TRUE(refused.m_Flags.TestFlag(Resource::LoadError)) << c.name;
            EXPECT_EQ(refused.nTrack, 0) << c.name;
            EXPECT_EQ(refused.m_apEvent.Count(), 0) << c.name;
            EXPECT_EQ(MemoryInUse(), memory) << c.name;
            EXPECT_EQ(DialogRecorder::Texts(), std::vector<std::string>{c.report}) << c.name;
        }
        EXPECT_EQ(blocks.Leaked(), 0) << c.name;
    }
}

// Numbers an animation cannot be played by refuse it, with the reason its reader gives: a duration
// that is not a number, a scale that is not finite, a pose delta beyond the reach of stored
// coordinates, an event time outside 0 to the duration (the spans and windows measured with it
// assert), a key not finite or far out, keys out of time order (the samplers find no segment), a
// field of view outside (0, pi) (no projection), a rotation key not of unit length (it scales and
// shears the bones it turns). Times at the very ends, a scale of 0 or -1, a field of view of 1.2
// and a rotation at the float's precision of unit length play.
TEST_F(AnimationTest, NumbersItCannotPlayRefuseIt)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    const Rec noEvents = Rec().U32(0).U32(0);
    const auto block = [](f32 end) { return Rec().U32(1).U32(kTimeBlock).F32s({1.0f, end, 1.2f}).U32(1u << 10); };
    const auto alpha = [](std::initializer_list<f32> keys) {
        return Rec().S16(1).Append(TrackHead(0, DOFKind::kAlpha, Track::KEY_FLOAT_LINEAR)).U16(2).F32s(keys);
    };
    const auto view = [](f32 fov) {
        return Rec().S16(1).Append(TrackHead(0, DOFKind::kCameraFloat, Track::KEY_FLOAT_CONSTANT)).F32(fov);
    };
    const auto turn = [](std::initializer_list<f32> keys) {
        return Rec().S16(1).Append(TrackHead(0, DOFKind::kRotation, Track::KEY_QUAT_SLERP)).U16(2).F32s(keys);
    };
    const auto rest = [](std::initializer_list<f32> q) {
        return Rec().S16(1).Append(TrackHead(0, DOFKind::kRotation, Track::KEY_QUAT_CONSTANT)).U16(1).F32s(q);
    };
    const std::string notUnit = "its track 0 has a rotation key that is not of unit length";
    const std::string outside = "its event 0 (TimeBlock) has a time outside the animation";
    const struct
    {
        const char* name;
        Rec body;
        std::string refusal; // empty: it plays
    } rows[] = {
        {"duration not a number", AnimHead(16, 0, 0, nan).Append(noEvents).S16(0), "its duration is not a number"},
        {"a block past the duration", AnimHead(16, 0, 0, 1.0f).Append(block(1.5f)).S16(0), outside},
        {"a block end not a number", AnimHead(16).Append(block(nan)).S16(0), outside},
        {"a block end at the end", AnimHead(16).Append(block(3.0f)).S16(0), ""},
        {"scale infinite", AnimHead(16, 0, 0, 3.0f, inf).Append(noEvents).S16(0), "its scale is not finite"},
        {"scale 0", AnimHead(16, 0, 0, 3.0f, 0.0f).Append(noEvents).S16(0), ""},
        {"scale -1", AnimHead(16, 0, 0, 3.0f, -1.0f).Append(noEvents).S16(0), ""},
        {"pose delta far out", AnimHead(16, 0, 0, 3.0f, 1.0f, 1e30f).Append(noEvents).S16(0),
         "its pose delta is not finite or too far out"},
        {"a key far out", AnimHead(16).Append(noEvents).Append(alpha({0, 0, 2, 1e30f})),
         "its track 0 has a key that is not finite or too far out"},
        {"keys out of time order", AnimHead(16).Append(noEvents).Append(alpha({2, 0, 1, 8})),
         "its track 0 has keys out of time order"},
        {"a field of view of 0", AnimHead(16).Append(noEvents).Append(view(0.0f)),
         "its track 0 drives a field of view outside (0, pi)"},
        {"a field of view of -1", AnimHead(16).Append(noEvents).Append(view(-1.0f)),
         "its track 0 drives a field of view outside (0, pi)"},
        {"a field of view of 1.2", AnimHead(16).Append(noEvents).Append(view(1.2f)), ""},
        {"a rotation key of 65536", AnimHead(16).Append(noEvents).Append(turn({0, 0, 0, 0, 1, 2, 65536, 0, 0, 1})), notUnit},
        {"a rotation key of no length", AnimHead(16).Append(noEvents).Append(turn({0, 0, 0, 0, 0, 2, 0, 0, 0, 1})), notUnit},
        {"a constant rotation of -1 and 1", AnimHead(16).Append(noEvents).Append(rest({-1, 0, 0, 1})), notUnit},
        {"rotations at the float's precision", AnimHead(16).Append(noEvents).Append(turn({0, 0, 0, 0, 0.99999994f, 2, -0.99999994f, 0, 0, 0})),
         ""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Animation read;
        MemoryReader reader(AnimChunk(16, row.body));
        ASSERT_TRUE(reader.Open(Archive::Headerless, 0, nullptr));
        read.Serialize(*reader);
        EXPECT_EQ(reader->IsFailed(), !row.refusal.empty());
        const char* why = reader->FailureReason();
        EXPECT_EQ(why ? std::string(why) : std::string(), row.refusal);
        if (!row.refusal.empty())
        {
            EXPECT_EQ(read.nTrack, 0) << "nothing of a refused animation stays";
            EXPECT_EQ(read.m_apEvent.Count(), 0);
        }
    }
}

// A link event's bone is a bone of the object the event links to, whose skeleton the event
// names: a small prop's animation may link to a character's hand. The bone is bounded by that
// skeleton when the project has it, and otherwise left to the attachment.
TEST_F(AnimationTest, ALinkBoneIsABoneOfTheLinkedSkeleton)
{
    ASSERT_TRUE(Skeletons.Resize(2));
    ASSERT_TRUE(Skeletons[1].Bones.Allocate(8));
    const struct
    {
        const char* what;
        s16 skeleton, bone;
        bool read;
    } cases[] = {
        {"the linked skeleton's bone", 1, 6, true},
        {"past the linked skeleton's bones", 1, 8, false},
        {"past the own skeleton's bones", 0, 4, false},
        {"a skeleton the project lacks", 9, 30, true},
        {"no skeleton", -1, 2, true},
    };
    for (const auto& c : cases)
    {
        DialogRecorder dialogs;
        Animation linking;
        const Rec body = AnimHead(16).U32(1).U32(kLinkController).F32(0).S16(c.skeleton).S16(0).S16(c.bone).Zeros(28)
                             .U32(8).S16(0);
        EXPECT_EQ(Exactly(ReadAnimation(linking, AnimChunk(16, body))), c.read) << c.what;
        EXPECT_EQ(linking.m_apEvent.Count(), c.read ? 1 : 0) << c.what;
        EXPECT_EQ(dialogs.Saw("Link bone outside the linked skeleton's bones in Animation::Serialize()"), !c.read)
            << c.what;
    }
}

TEST_F(AnimationTest, ARefusedAnimationKeepsItsEventsUntilTheirHandlesAreResolved)
{
    // Chunks below version 10 store a message's object as a handle, bound when the chunk ends.
    Rec body = AnimHead(8).U32(2).U32(kVarMessage).F32(0.1f);
    body.U16(0).U32(0x30001).F32(0).U32(1000).U32(7).U16(1).U16(2).Zeros(8).U32(0);
    body.U32(7005).F32(0.2f);
    DialogRecorder dialogs;
    const BlockCount blocks;
    {
        Animation refused;
        const ReadResult r = ReadAnimation(refused, AnimChunk(8, body));
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(refused.m_apEvent.Count(), 0);
        EXPECT_EQ(DialogRecorder::Texts(), std::vector<std::string>{"Undefined classID in Event::NewEvent()"});
    }
    EXPECT_EQ(blocks.Leaked(), 0);
}
