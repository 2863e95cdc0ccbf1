#pragma once
// Helpers of the animation-resource tests: a skeleton array filled in memory, animation chunks
// made by hand, and animations read from them.

#include "Common/anim/Animation.h"
#include "Common/anim/Skeleton.h"
#include "tests/Common/anim/AnimTestSupport.h"

namespace animtest
{
// Skeleton 0: bone 0 the root, bones 1 and 2 a left/right pair, bone 3 alone; two anchor points,
// two bone groups and a rest pose for bone 0 of (1, 2, 3).
inline void FillSkeletons()
{
    ASSERT_TRUE(Skeletons.Resize(1));
    Skeleton& s = Skeletons[0];
    ASSERT_TRUE(s.Bones.Allocate(4));
    const s16 mirrors[] = {0, 2, 1, 3};
    for (s16 i = 0; i < 4; ++i)
        s.Bones[i] = Bone{i, s16(i ? 0 : -1), -1, -1, mirrors[i], u16(i ? 1 : 0), Flags16(3), -1};
    ASSERT_TRUE(s.AnchorPoints.Allocate(2));
    ASSERT_TRUE(s.m_aBoneGroup.Allocate(2));
    ASSERT_TRUE(s.BoneSets.Allocate(1));
    ASSERT_TRUE(s.BoneSets[0].Poses.Allocate(4));
    for (int i = 0; i < 4; ++i)
        s.BoneSets[0].Poses[i] = Pose::I;
    s.BoneSets[0].Poses[0].Pos = Vector3(1, 2, 3);
}

struct SkeletonFixture : testing::Test
{
    void SetUp() override { FillSkeletons(); }
    void TearDown() override { Skeletons.Free(); }
};

// Fields 1 to 12 of an animation chunk (3 seconds long, of scale 1 and a pose delta of nothing
// unless given), with an own index of -1.
inline Rec AnimHead(u16 version, u32 flags = 0, s16 skeleton = 0, f32 duration = 3.0f, f32 scale = 1.0f, f32 deltaX = 0.0f)
{
    Rec rec = Rec().U32(flags).F32(duration).S16(skeleton).S16(-1).S16(-1).U16(0).F32(scale).U16(0).S16(-1);
    if (version <= 2)
        rec.U16(0);
    return rec.F32s({deltaX, 0, 0, 0, 0, 0, 1}).S16(-1).S16(-1).S16(-1).S16(-1);
}

// A track record head: version 1, target, key type, kind.
inline Rec TrackHead(u32 target, u8 kind, u8 keyType)
{
    return Rec().U32(1).U32(target).U8(keyType).U8(kind);
}

// A chunk of a magic and version holding body.
inline Bytes ChunkBytes(u32 magic, u16 version, const Rec& body)
{
    const u16 versions[] = {version, 0};
    return WriteArchive(0, magic, versions, [&](Archive& ar) { ar.Write(body.bytes().data(), 1, u32(body.bytes().size())); });
}

// An animation chunk of a version holding body, followed by the sentinel.
inline Bytes AnimChunk(u16 version, const Rec& body)
{
    Bytes bytes = ChunkBytes(Animation::kMagic, version, body);
    const Bytes sentinel = Rec().U32(kSentinel).bytes();
    bytes.insert(bytes.end(), sentinel.begin(), sentinel.end());
    return bytes;
}

// Reads an animation from chunk bytes as a resource file holds them.
inline ReadResult ReadAnimation(Animation& anim, const Bytes& bytes)
{
    MemoryReader reader(bytes);
    EXPECT_TRUE(reader.Open(Archive::Headerless, 0, nullptr));
    anim.Serialize(*reader);
    u32 after = 0;
    reader->Serialize(after);
    return {reader->IsFailed(), after};
}

// Writes an animation as a resource file holds it (with the sentinel after).
inline Bytes WriteAnimation(Animation& anim)
{
    return WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) {
        anim.Serialize(ar);
        u32 sentinel = kSentinel;
        ar.Serialize(sentinel);
    });
}
}
