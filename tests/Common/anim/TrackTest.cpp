/*
 * Exercises Track, an animation curve read from a record. Each test builds record bytes with Head
 * and the Rec builder, reads them into a Track through ReadTrack, and samples the track with
 * GetFloat, GetVector3 or GetQuat. The tests cover how each key type interpolates and how it holds
 * before the first key and after the last. They also cover the neutral results and dialog reports
 * for too few keys or the wrong kind of sample, what GetSizeof counts, every key type written back
 * byte for byte, records that cannot be read, and EaseTime. ReadTrack destroys its track in its
 * destructor, so each read track is released at the end of its scope.
 */
#include "Common/anim/Anim_Track.h"

#include <cmath>
#include <vector>

#include "tests/Common/anim/AnimTestSupport.h"

using namespace animtest;

namespace
{
// sin 45° = cos 45°, so Quat(0, 0, kS45, kS45), with w last, is a quarter turn about Z.
constexpr f32 kS45 = 0.70710678f;

// A track record: version 1, target, key type, DOF kind.
Rec Head(u8 keyType, u32 target = 0, u8 kind = 0)
{
    // Version 1 is the only one read here; a record with version 2 is rejected in the last record
    // test.
    return Rec().U32(1).U32(target).U8(keyType).U8(kind);
}

// A track read from record bytes (which must read exactly).
struct ReadTrack
{
    explicit ReadTrack(const Rec& rec)
    {
        // Exactly(r) holds only when the read consumed the record to its end without failing.
        const ReadResult r = ReadRecord(1, rec, [&](Archive& ar) { track.Serialize(ar); });
        EXPECT_TRUE(Exactly(r));
    }
    ~ReadTrack() { track.Destroy(); }
    Track track{};
};
}

TEST(TrackTest, FloatKeysHoldBeforeAndAfterAndBlendBetween)
{
    // Linear float keys are (time, value) pairs: (0, 0), (1, 10) and (3, 20). At t = 2 the value
    // lies halfway between 10 and 20, which gives 15. Before 0 or after 3, the end keys hold.
    const ReadTrack linear(Head(Track::KEY_FLOAT_LINEAR).U16(3).F32s({0, 0, 1, 10, 3, 20}));
    // Bezier float keys are time, value, in-control, out-control; the 99s are controls no segment
    // uses. At t = 0.25, 3·0.75²·0.25·1 + 3·0.75·0.25²·3 + 0.25³·4 = 0.421875 + 0.421875 + 0.0625
    // = 0.90625.
    const ReadTrack bezier(Head(Track::KEY_FLOAT_BEZIER).U16(2).F32s({0, 0, 99, 1, 1, 4, 3, 99}));
    const struct
    {
        const Track& track;
        f32 t;
        f32 expected;
    } cases[] = {
        {linear.track, -1.0f, 0.0f}, {linear.track, 0.0f, 0.0f},  {linear.track, 0.5f, 5.0f},
        {linear.track, 1.0f, 10.0f}, {linear.track, 2.0f, 15.0f}, {linear.track, 3.0f, 20.0f},
        {linear.track, 9.0f, 20.0f},
        // P0 = 0, P1 = departing out-control 1, P2 = arriving in-control 3, P3 = 4.
        {bezier.track, 0.0f, 0.0f},  {bezier.track, 0.5f, 2.0f},  {bezier.track, 0.25f, 0.90625f},
        {bezier.track, 1.0f, 4.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.track.GetFloat(c.t), c.expected) << c.t;
}

TEST(TrackTest, ConstantsIgnoreTheTime)
{
    // A float constant stores one f32 and no key count; the vector and quaternion constants carry
    // a count of 1.
    const ReadTrack f(Head(Track::KEY_FLOAT_CONSTANT).F32(7.5f));
    const ReadTrack v(Head(Track::KEY_VECTOR_CONSTANT).U16(1).F32s({1, 2, 3}));
    const ReadTrack q(Head(Track::KEY_QUAT_CONSTANT).U16(1).F32s({0, 0, kS45, kS45}));
    EXPECT_EQ(f.track.m_nKeys, 1);
    for (f32 t : {-5.0f, 0.0f, 100.0f})
    {
        EXPECT_EQ(f.track.GetFloat(t), 7.5f);
        ExpectVector(v.track.GetVector3(t), Vector3(1, 2, 3));
        ExpectQuat(q.track.GetQuat(t), Quat(0, 0, kS45, kS45), "constant");
    }
    // Equal sizes show that no key storage was allocated for the float constant.
    EXPECT_EQ(f.track.GetSizeof(true), f.track.GetSizeof(false)); // no key array
}

TEST(TrackTest, VectorKeysBlendLinearlyOrThroughTheirOffsets)
{
    // Linear vector keys are a time followed by x, y, z: (0; 0, 0, 0) and (2; 2, 4, 6). At t = 1
    // this gives (1, 2, 3).
    const ReadTrack linear(Head(Track::KEY_VECTOR_LINEAR).U16(2).F32s({0, 0, 0, 0, 2, 2, 4, 6}));
    // Value 0 with out-offset +1, value 4 with in-offset -1: the Bezier through 1 and 3.
    const ReadTrack hermite(
        Head(Track::KEY_VECTOR_HERMITE).U16(2).F32s({0, 0, 0, 0, 9, 9, 9, 1, 0, 0, 1, 4, 0, 0, -1, 0, 0, 9, 9, 9}));
    ExpectVector(linear.track.GetVector3(1.0f), Vector3(1, 2, 3));
    ExpectVector(linear.track.GetVector3(-1.0f), Vector3(0, 0, 0));
    ExpectVector(linear.track.GetVector3(2.0f), Vector3(2, 4, 6));
    // Hermite keys are a time, a value, an in-offset and an out-offset (ten floats). The controls
    // become 0 + 1 = 1 and 4 − 1 = 3, the same curve as the Bezier float test, so x is 2 at 0.5
    // and 0.90625 at 0.25.
    EXPECT_FLOAT_EQ(hermite.track.GetVector3(0.5f).x, 2.0f);
    EXPECT_FLOAT_EQ(hermite.track.GetVector3(0.25f).x, 0.90625f);
    ExpectVector(hermite.track.GetVector3(1.0f), Vector3(4, 0, 0));
}

TEST(TrackTest, RotationKeysFollowTheirOwnSignsAndThresholds)
{
    // Identity to a quarter turn about Z; the same turn with both signs flipped (the long arc);
    // a key too close for spherical weights.
    const ReadTrack shortArc(Head(Track::KEY_QUAT_SLERP).U16(2).F32s({0, 0, 0, 0, 1, 1, 0, 0, kS45, kS45}));
    // The second key is kept with its flipped signs. The halfway point of (0,0,0,1) and
    // (0,0,−kS45,−kS45), normalised, is (0,0,−0.924,0.383), so the sample turns the long way
    // rather than toward the nearer sign.
    const ReadTrack longArc(Head(Track::KEY_QUAT_SLERP).U16(2).F32s({0, 0, 0, 0, 1, 1, 0, 0, -kS45, -kS45}));
    // The keys' dot product is about 0.99995, which selects linear weights: at 0.5 each component
    // is the plain average, for example z = 0.01 / 2 = 0.005.
    const ReadTrack close(Head(Track::KEY_QUAT_SLERP).U16(2).F32s({0, 0, 0, 0, 1, 1, 0, 0, 0.01f, 0.99995f}));
    // Half of the quarter turn's half-angle: π/8 rad.
    const f32 s22 = std::sin(0.39269908f), c22 = std::cos(0.39269908f);
    ExpectQuat(shortArc.track.GetQuat(0.5f), Quat(0, 0, s22, c22), "short arc");
    ExpectQuat(longArc.track.GetQuat(0.5f), Quat(0, 0, -0.9238795f, 0.3826834f), "long arc");
    ExpectQuat(close.track.GetQuat(0.5f), Quat(0, 0, 0.005f, 0.999975f), "linear weights");
    ExpectQuat(shortArc.track.GetQuat(-1.0f), Quat::I, "before");
    ExpectQuat(shortArc.track.GetQuat(1.0f), Quat(0, 0, kS45, kS45), "at the last key");
}

TEST(TrackTest, SquadKeysUseTheirControlsAndEasedKeysTheirFractions)
{
    const Quat q0 = Quat::I, q1(0, 0, kS45, kS45), a(kS45, 0, 0, kS45), b(0, kS45, 0, kS45);
    const Quat junk(0.5f, 0.5f, 0.5f, 0.5f);
    // A squad key is a time, a quaternion and one control (nine floats). The first key's control a
    // departs and the second key's control b arrives.
    Rec squad = Head(Track::KEY_QUAT_SQUAD).U16(2);
    squad.F32(0).F32s({q0.x, q0.y, q0.z, q0.w}).F32s({a.x, a.y, a.z, a.w});
    squad.F32(2).F32s({q1.x, q1.y, q1.z, q1.w}).F32s({b.x, b.y, b.z, b.w});
    // Departing key: ease-in 0.9 (unused), ease-out 0.3, out-control a; arriving: ease-in 0.2, in-control b.
    Rec eased = Head(Track::KEY_QUAT_EASED_SQUAD).U16(2);
    // An eased squad key is a time, ease-in, ease-out, quaternion, in-control and out-control
    // (fifteen floats). The junk controls are the ones this segment never reads.
    eased.F32s({0, 0.9f, 0.3f}).F32s({q0.x, q0.y, q0.z, q0.w}).F32s({junk.x, junk.y, junk.z, junk.w});
    eased.F32s({a.x, a.y, a.z, a.w});
    eased.F32s({2, 0.2f, 0.9f}).F32s({q1.x, q1.y, q1.z, q1.w}).F32s({b.x, b.y, b.z, b.w});
    eased.F32s({junk.x, junk.y, junk.z, junk.w});
    const ReadTrack s(squad), e(eased);
    Quat expected;
    for (f32 t : {0.3f, 1.0f, 1.7f})
    {
        // Keys at times 0 and 2, so the segment fraction is t / 2.
        ExpectQuat(s.track.GetQuat(t), expected.Squad(q0, a, b, q1, t / 2), "squad");
        // Only the departing key's ease-out (0.3) and the arriving key's ease-in (0.2) shape the
        // fraction.
        ExpectQuat(e.track.GetQuat(t), expected.Squad(q0, a, b, q1, EaseTime(t / 2, 0.3f, 0.2f)), "eased");
    }
    ExpectQuat(e.track.GetQuat(5.0f), q1, "held");
}

TEST(TrackTest, TooFewKeysAreReportedAndSampleSafely)
{
    // Records every dialog raised while it is alive, so that the reports can be asserted.
    DialogRecorder dialogs;
    // One linear float key at time 2 with value 5: the read reports "nKey>1", yet sampling returns
    // 5 at any time.
    const ReadTrack single(Head(Track::KEY_FLOAT_LINEAR).U16(1).F32s({2, 5}));
    EXPECT_TRUE(dialogs.Saw("nKey>1"));
    EXPECT_EQ(single.track.GetFloat(0.0f), 5.0f);
    EXPECT_EQ(single.track.GetFloat(9.0f), 5.0f);
    const ReadTrack noVectors(Head(Track::KEY_VECTOR_LINEAR).U16(0));
    const ReadTrack noRotations(Head(Track::KEY_QUAT_SQUAD).U16(0));
    const ReadTrack noConstant(Head(Track::KEY_QUAT_CONSTANT).U16(0));
    // Two constant vectors are reported ("nKey==1"), and sampling uses the first.
    const ReadTrack twoConstants(Head(Track::KEY_VECTOR_CONSTANT).U16(2).F32s({1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(dialogs.Saw("nKey==1"));
    EXPECT_EQ(noVectors.track.m_pKeys, nullptr);
    ExpectVector(noVectors.track.GetVector3(1.0f), Vector3::Zero);
    ExpectQuat(noRotations.track.GetQuat(1.0f), Quat::I, "no keys");
    ExpectQuat(noConstant.track.GetQuat(1.0f), Quat::I, "no constant");
    ExpectVector(twoConstants.track.GetVector3(1.0f), Vector3(1, 2, 3));
}

TEST(TrackTest, SamplingTheWrongKindIsReportedWithANeutralResult)
{
    DialogRecorder dialogs;
    const ReadTrack f(Head(Track::KEY_FLOAT_CONSTANT).F32(3.0f));
    // A vector sampled from a float track is zero, and a quaternion is identity. Only the GetFloat
    // and GetQuat reports are checked below.
    ExpectVector(f.track.GetVector3(0.0f), Vector3::Zero);
    ExpectQuat(f.track.GetQuat(0.0f), Quat::I, "quat of a float");
    const ReadTrack q(Head(Track::KEY_QUAT_CONSTANT).U16(1).F32s({0, 0, 0, 1}));
    EXPECT_EQ(q.track.GetFloat(0.0f), 0.0f);
    EXPECT_TRUE(dialogs.Saw("Unknown KeyType in Track::GetFloat()"));
    EXPECT_TRUE(dialogs.Saw("Unknown KeyType in Track::GetQuat()"));
}

TEST(TrackTest, SizesCountTheRecordAndTheKeys)
{
    std::vector<u32> sizes;
    // GetSizeof(false) is the same for every key type at three keys, so it counts only the Track
    // itself and no key storage.
    for (u8 type = 0; type < Track::KEY_TYPES; ++type)
    {
        Track t{};
        t.m_nKeyType = type;
        t.m_nKeys = 3;
        sizes.push_back(t.GetSizeof(false));
    }
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), sizes[0]), Track::KEY_TYPES);
    Track eased{};
    eased.m_nKeyType = Track::KEY_QUAT_EASED_SQUAD;
    eased.m_nKeys = 3;
    // Three eased squad keys of fifteen floats each: 3 × 15 × 4 = 180 bytes of key storage.
    EXPECT_EQ(eased.GetSizeof(true) - eased.GetSizeof(false), 180u);
}

TEST(TrackTest, EveryKeyTypeComesBackFromItsOwnRecord)
{
    for (u8 type = 0; type < Track::KEY_TYPES; ++type)
    {
        Rec rec = Head(type, 7, 2);
        if (type == Track::KEY_FLOAT_CONSTANT)
            rec.F32(4.25f);
        else if (type != Track::KEY_NONE)
        {
            // Types whose minimum is one key get one key; the others get three, which is enough
            // for every interpolating type.
            const u16 keys = Track::MinKeys(type) == 1 ? 1 : 3;
            rec.U16(keys);
            // KeySize is in bytes, so dividing by 4 counts floats. Since every float ascends, each
            // key's first field (its time) ascends too.
            for (u32 i = 0; i < keys * Track::KeySize(type) / 4; ++i)
                rec.F32(f32(i) * 0.5f); // ascending times in every key's first field
        }
        const ReadTrack first(rec);
        // Serialize both reads and writes, so writing the read track back must reproduce the
        // record exactly.
        const Bytes written = WriteChunk(1, [&](Archive& ar) { const_cast<Track&>(first.track).Serialize(ar); });
        EXPECT_EQ(written, ChunkOf(1, rec.bytes())) << int(type);
        EXPECT_EQ(first.track.m_nTarget, 7u);
        EXPECT_EQ(first.track.m_nType, 2);
    }
}

TEST(TrackTest, ARecordThatCannotBeReadFailsTheArchiveAndKeepsNothing)
{
    const struct
    {
        const char* name;
        Rec rec;
        const char* report;
    } cases[] = {
        {"version 2", Rec().U32(2).U32(0).U8(1).U8(3).U16(2).F32s({0, 1, 1, 2}), "Unknown version in Track::Serialize()"},
        {"key type 11", Head(11).U16(2).F32s({0, 1, 1, 2}), "Unknown key type in Track::Serialize()"},
        {"keys beyond the data", Head(Track::KEY_QUAT_SLERP).U16(500).F32s({0, 0, 0, 0, 1}),
         "Count in archive larger than the data left"},
    };
    for (const auto& c : cases)
    {
        // Each case has its own recorder, so the count of one dialog below covers only that case.
        DialogRecorder dialogs;
        const BlockCount blocks;
        Track track{};
        const ReadResult r = ReadRecord(1, c.rec, [&](Archive& ar) { track.Serialize(ar); });
        EXPECT_TRUE(r.failed) << c.name;
        EXPECT_EQ(r.after, 0u) << c.name;
        EXPECT_TRUE(dialogs.Saw(c.report)) << c.name;
        EXPECT_EQ(DialogRecorder::Texts().size(), 1u) << c.name;
        EXPECT_EQ(track.GetSizeof(true), track.GetSizeof(false)) << c.name;
        track.Destroy();
        // After a rejected read and Destroy, no allocation made while reading remains.
        EXPECT_EQ(blocks.Leaked(), 0) << c.name;
    }
}

TEST(TrackTest, EaseTimeCorners)
{
    const struct
    {
        f32 t, in, out, expected;
    } cases[] = {
        {0.5f, 0.0f, 0.0f, 0.5f},   {0.3f, 0.0f, 0.0f, 0.3f},   {0.5f, 0.8f, 0.8f, 0.5f},
        {-0.5f, 0.3f, 0.3f, -0.5f}, {1.5f, 0.3f, 0.3f, 1.5f},   {0.25f, 0.5f, 0.5f, 0.125f},
        {0.75f, 0.5f, 0.5f, 0.875f}, {0.5f, 0.25f, 0.25f, 0.5f}, {0.0f, 0.5f, 0.5f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(EaseTime(c.t, c.in, c.out), c.expected) << c.t << " " << c.in << " " << c.out;
    f32 previous = 0.0f;
    // Sampled at 100 steps with ease 0.3 and 0.2, the eased time never decreases.
    for (int i = 1; i <= 100; ++i)
    {
        const f32 eased = EaseTime(f32(i) / 100.0f, 0.3f, 0.2f);
        EXPECT_GE(eased, previous);
        previous = eased;
    }
}
