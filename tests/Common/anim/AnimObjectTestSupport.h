#pragma once
// Helpers of the animated-object tests: a small skeleton with a walk (held at its end) and a
// looping sway, a puppet object that journals its hand-overs, and a probe controller on it that
// journals every message the object sees.

#include <cstdio>

#include "Common/anim/AnimObject.h"
#include "tests/Common/anim/AnimationTestSupport.h"
#include "tests/Common/object/ObjectTestSupport.h"

namespace animtest
{
// A quarter turn about Z in the engine's convention.
inline const Quat kQuarterZ(0.0f, 0.0f, 0.70710678f, 0.70710678f);

// The animated object under test: journals events (with their time and elapsed time) and the
// actor hand-over, and may run on past the end like a menu object.
class Puppet : public AnimObject
{
public:
    static inline const Class StaticClass = TestClass(2945, "Puppet", CLASSOF(AnimObject));
    const Class* DynamicClass() const override { return &StaticClass; }

    void HandleEvent(const Event& e, f32 elapsed) override
    {
        char line[64];
        std::snprintf(line, sizeof line, "event %g after %g", double(e.m_fTime), double(elapsed));
        Journal().push_back(line);
    }
    void MakeNonDynamic() override { Journal().push_back("MakeNonDynamic"); }
    bool PauseOnAnimEnd() const override { return m_bPause; }
    f32 Scale() const override { return m_fScale; }
    void SetScale(f32 s) override { m_fScale = s; }

    bool m_bPause = true;
    f32 m_fScale = 1.0f;
};

// Animation indices of the test skeleton.
enum : s16
{
    kWalk = 0,  // 1 s, held at its end: bone 0 moves from (0,0,0) to (0,2,0); events at 0, 0.5, 1
    kSway = 1,  // 1.5 s, loops: bone 0 from (1,0,0) to (4,0,0) turned a quarter about Z; events at 0, 1.5
    kEmpty = 2, // an entry that holds no animation
};

// An animation of skeleton 0 read from hand-made tracks, with its length, flags and events.
inline Animation* MakeAnimation(const Rec& tracks, f32 duration, u32 flags, std::initializer_list<f32> events)
{
    auto* anim = new Animation;
    EXPECT_TRUE(Exactly(ReadAnimation(*anim, AnimChunk(16, AnimHead(16).U32(0).U32(0).Append(tracks)))));
    anim->m_Flags.SetFlags(Resource::Dynamic);
    anim->mDuration = duration;
    anim->m_dwFlags = flags;
    EXPECT_TRUE(anim->m_apEvent.Allocate(int(events.size())));
    int i = 0;
    for (f32 t : events)
    {
        auto* e = new CutbackEvent;
        e->m_fTime = t;
        anim->m_apEvent[i++] = e;
    }
    return anim;
}

// Skeleton 0 of the fixture's project: bone 0 the root, bone 1 on it at (0,1,0) turned a
// quarter about Z, bone 2 on bone 1 at (0,0,2), bone 3 another child of bone 0 at (5,0,0); all
// bones animated. Bone set 0 holds those poses; bone set 1 (the one mesh set's) puts bone 1 at
// (0,3,0) instead. Anchor point 0 sits on bone 2 at (1,0,0).
inline void FillPuppetSkeleton()
{
    FillSkeletons();
    Skeleton& s = Skeletons[0];
    const s16 parents[] = {-1, 0, 1, 0};
    for (s16 i = 0; i < 4; ++i)
        s.Bones[i].Parent = parents[i];
    Pose poses[4] = {Pose::I, Pose(Vector3(0, 1, 0), kQuarterZ), Pose(Vector3(0, 0, 2), Quat::I),
                     Pose(Vector3(5, 0, 0), Quat::I)};
    s.BoneSets.Free();
    ASSERT_TRUE(s.BoneSets.Allocate(2));
    for (int set = 0; set < 2; ++set)
    {
        ASSERT_TRUE(s.BoneSets[set].Poses.Allocate(4));
        for (int i = 0; i < 4; ++i)
            s.BoneSets[set].Poses[i] = poses[i];
    }
    s.BoneSets[1].Poses[1].Pos = Vector3(0, 3, 0);
    ASSERT_TRUE(s.MeshSets.Allocate(1));
    s.MeshSets[0].mBoneSet = 1;
    s.AnchorPoints[0].Offset = Vector3(1, 0, 0);
    s.AnchorPoints[0].mBone = 2;

    ASSERT_TRUE(s.Animations.Allocate(3));
    const Rec walk = Rec().S16(1).Append(TrackHead(0, DOFKind::kPosition, Track::KEY_VECTOR_LINEAR)).U16(2).F32s({0, 0, 0, 0, 1, 0, 2, 0});
    s.Animations[kWalk] = ResourceHandle(MakeAnimation(walk, 1.0f, 0, {0.0f, 0.5f, 1.0f}));
    const Rec sway = Rec()
                         .S16(2)
                         .Append(TrackHead(0, DOFKind::kPosition, Track::KEY_VECTOR_LINEAR))
                         .U16(2)
                         .F32s({0, 1, 0, 0, 1.5f, 4, 0, 0})
                         .Append(TrackHead(0, DOFKind::kRotation, Track::KEY_QUAT_CONSTANT))
                         .U16(1)
                         .F32s({kQuarterZ.x, kQuarterZ.y, kQuarterZ.z, kQuarterZ.w});
    s.Animations[kSway] = ResourceHandle(MakeAnimation(sway, 1.5f, Animation::Loops, {0.0f, 1.5f}));
}

// A puppet on skeleton 0 with a probe "ctl" that journals its messages.
struct PuppetFixture : testing::Test
{
    void SetUp() override
    {
        FillPuppetSkeleton();
        Journal().clear();
        m_hPuppet->mSkel = 0;
        m_hProbe->m_name = "ctl";
        m_hProbe->SetOwner(Handle<ControlledObject>(m_hPuppet), BaseController::kDefaultPriority);
    }
    void TearDown() override
    {
        m_hPuppet->Destroy();
        Skeletons.Free();
        Journal().clear();
    }
    // What happened since the journal was last cleared: messages the object saw by their ID in
    // hex, the probe's other hooks and the puppet's own lines.
    static std::vector<std::string> Seen()
    {
        std::vector<std::string> seen;
        for (const std::string& line : Journal())
            if (line.rfind("ctl.Msg ", 0) == 0)
                seen.push_back(line.substr(8));
            else
                seen.push_back(line.rfind("ctl.", 0) == 0 ? line.substr(4) : line);
        return seen;
    }

    DialogRecorder m_dialogs;
    Handle<Puppet> m_hPuppet = BaseObject::Construct<Puppet>();
    Handle<Probe> m_hProbe = BaseController::Construct<Probe>();
};
}
