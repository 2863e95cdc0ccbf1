// An actor's bone matrices during a transition on a 64-bone skeleton whose state blends its
// animation over both blend axes: Actor::CalculateMatrices (the state composited through
// CompositeAnimState into the shared scratch over the captured pose), against a naive oracle kept
// here that samples every animation bone by bone, blends the samples per bone with the shares of
// the two-axis blend, and multiplies the matrices down the hierarchy. The matrices must agree
// within 1e-5 before timing.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Common/actor/Actor.h"
#include "Common/actor/ActorCapturedPose.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Memory.h"
#include "Common/math/Random.h"

namespace
{
constexpr int kBones = 64;
constexpr int kKeys = 20;
constexpr f32 kDuration = 2.0f;
constexpr f32 kTime = 0.7f;
constexpr f32 kBlend0 = -0.4f; // axis 0, its negative animation
constexpr f32 kBlend1 = 0.3f;  // axis 1, its positive animation
constexpr f32 kTransitionT = 0.5f;

// An animation with a position and a rotation track for every bone, random keys over its length.
Animation* NewAnimation(RandomNumberGenerator& rng)
{
    const auto r = [&] { return f32(rng.GenerateDouble()) * 2.0f - 1.0f; };
    auto* anim = new Animation;
    anim->m_Flags.SetFlags(Resource::Dynamic);
    anim->mDuration = kDuration;
    anim->SetFlags(Animation::Loops);
    anim->mSkeleton = 0;
    anim->nTrack = 2 * kBones;
    anim->pTracks = static_cast<Track*>(S_Mem::Alloc(u32(anim->nTrack) * sizeof(Track), true));
    for (int t = 0; t < anim->nTrack; ++t)
    {
        Track& track = anim->pTracks[t];
        const bool bRotation = t < kBones;
        track.m_nTarget = u32(t % kBones);
        track.m_nType = bRotation ? DOFKind::kRotation : DOFKind::kPosition;
        track.m_nKeyType = bRotation ? Track::KEY_QUAT_SLERP : Track::KEY_VECTOR_LINEAR;
        track.m_nKeys = kKeys;
        if (bRotation)
        {
            auto* keys = static_cast<Track::QuatKey*>(S_Mem::Alloc(kKeys * sizeof(Track::QuatKey), false));
            for (int k = 0; k < kKeys; ++k)
                keys[k] = {kDuration * f32(k) / f32(kKeys - 1), Quat(r(), r(), r(), r() + 2.0f).GetNormalised()};
            track.m_pKeys = keys;
        }
        else
        {
            auto* keys = static_cast<Track::VectorKey*>(S_Mem::Alloc(kKeys * sizeof(Track::VectorKey), false));
            for (int k = 0; k < kKeys; ++k)
                keys[k] = {kDuration * f32(k) / f32(kKeys - 1), Vector3(r(), r(), r() + 10.0f)};
            track.m_pKeys = keys;
        }
    }
    return anim;
}

// A skeleton of 64 bones in a binary tree, one state playing animation 0, whose blends on the
// negative side of axis 0 and the positive side of axis 1 are animations 1 and 2.
void BuildSkeleton()
{
    RandomNumberGenerator rng;
    rng.Seed();
    Skeletons.Resize(1);
    Skeleton& s = Skeletons[0];
    s.Bones.Allocate(kBones);
    s.BoneSets.Allocate(1);
    s.BoneSets[0].Poses.Allocate(kBones);
    for (int i = 0; i < kBones; ++i)
    {
        s.Bones[i] = Bone{s16(i), s16(i ? (i - 1) / 2 : -1), -1, -1, s16(i), 0,
                          Flags16(Bone::PositionAnimated | Bone::RotationAnimated), -1};
        s.BoneSets[0].Poses[i] = Pose(Vector3(0.0f, 0.0f, 10.0f), Quat::I);
    }
    s.Animations.Allocate(3);
    for (int a = 0; a < 3; ++a)
        s.Animations[a] = ResourceHandle(NewAnimation(rng));
    auto* main = const_cast<Animation*>(AnimObject::LoadedAnimation(0, 0));
    const s16 blends[4] = {1, -1, -1, 2};
    for (int i = 0; i < 4; ++i)
        main->BlendAnims[i] = blends[i];
    s.AnimStates.Allocate(1);
    s.AnimStates[0].m_aAttribAnims.Allocate(1);
    s.AnimStates[0].m_aAttribAnims[0].Attributes.SetIdx(0);
    s.AnimStates[0].m_aAttribAnims[0].m_nAnim = 0;
    s.m_pSettings = new SkeletonSettings;
}

// An actor in the state at kTime with the blends set, halfway through a transition from a random
// capture.
Handle<Actor> NewActor()
{
    RandomNumberGenerator rng;
    rng.Seed();
    const auto r = [&] { return f32(rng.GenerateDouble()) * 2.0f - 1.0f; };
    Handle<Actor> actor = BaseObject::Construct<Actor>();
    actor->mSkel = 0;
    actor->InitialiseState(0);
    actor->mMajorAnim.mTime = kTime;
    actor->m_pCurrASC->m_afBlendAdjusted[0] = kBlend0;
    actor->m_pCurrASC->m_afBlendAdjusted[1] = kBlend1;
    actor->SetBasePoseWS(Pose(Vector3(100.0f, 50.0f, 0.0f), Quat(0.0f, 0.0f, 0.3f, 1.0f).GetNormalised()));
    auto* capture = new ActorCapturedPose;
    capture->AllocatePoses(kBones);
    for (int i = 0; i < kBones; ++i)
        capture->m_pPoses[i] = Pose(Vector3(r(), r(), r() + 10.0f), Quat(r(), r(), r(), r() + 2.0f).GetNormalised());
    auto* transition = new ActorEventActionTransition;
    transition->Init(0, 0.0f, 1.0f, 0.0f, 0.0f);
    transition->m_nState = ActorEventAction::STATE_STARTED;
    transition->m_fElapsed = kTransitionT;
    transition->TakeCapture(capture);
    actor->m_pAction = transition;
    return actor;
}

// The oracle: every animation sampled bone by bone, the samples blended per bone over the
// capture with the shares of the two-axis blend (the main animation m, each blend u), and the
// matrices multiplied down the tree from the base, which alone places the root.
void Oracle(const Actor& actor, std::vector<Matrix3>& out)
{
    const f32 w = 1.0f - kTransitionT;
    const f32 a0 = std::fabs(kBlend0), a1 = std::fabs(kBlend1);
    const f32 u1 = w * a1;
    const f32 u0 = w * (1.0f - a1) * a0 / (1.0f - w * a1);
    const f32 m = w * (1.0f - a1) * (1.0f - a0) / ((1.0f - u0) * (1.0f - w * a1));
    const Animation* anims[3] = {AnimObject::LoadedAnimation(0, 0), AnimObject::LoadedAnimation(0, 1),
                                 AnimObject::LoadedAnimation(0, 2)};
    const f32 shares[3] = {m, u0, u1};
    const ActorCapturedPose& capture =
        *static_cast<const ActorEventActionTransition&>(*actor.m_pAction).m_pCapturedPose;
    out.assign(kBones, Matrix3::I);
    Matrix3 base = Matrix3::I;
    base.SetRotation(actor.m_BasePose.Qrot);
    base.SetTranslation(actor.m_BasePose.Pos);
    out[0] = base;
    for (int b = 1; b < kBones; ++b)
    {
        Pose pose = capture.m_pPoses[b];
        for (int a = 0; a < 3; ++a)
        {
            Vector3 v;
            Quat q;
            anims[a]->GetPosition(u32(b), kTime, v);
            anims[a]->GetRotation(u32(b), kTime, q);
            pose.Pos = pose.Pos + (v - pose.Pos) * shares[a];
            pose.Qrot = pose.Qrot.SlerpNear(q, shares[a]);
        }
        out[b] = out[Skeletons[0].Bones[b].Parent];
        out[b].Translate(pose.Pos);
        out[b].Rotate(pose.Qrot);
    }
}

bool SameMatrices(const Matrix3* a, const std::vector<Matrix3>& b)
{
    for (int i = 0; i < kBones; ++i)
    {
        const f32* x = &a[i].m11;
        const f32* y = &b[size_t(i)].m11;
        for (int k = 0; k < 12; ++k)
            if (std::fabs(x[k] - y[k]) > 1e-5f)
                return false;
    }
    return true;
}

struct World
{
    World()
    {
        BuildSkeleton();
        actor = NewActor();
    }
    ~World()
    {
        actor->Destroy();
        actor = Handle<Actor>();
        Skeletons.Free();
    }
    Handle<Actor> actor;
};

void BM_ActorMatrices(benchmark::State& state)
{
    World world;
    Actor& actor = *world.actor;
    std::vector<Matrix3> expected;
    Oracle(actor, expected);
    actor.CalculateMatrices();
    if (!SameMatrices(actor.Matrices(), expected))
        state.SkipWithError("the actor's matrices and the oracle's differ");
    for (auto _ : state)
    {
        actor.CalculateMatrices();
        benchmark::DoNotOptimize(actor.BuiltBoneMatrix(kBones - 1));
    }
}
BENCHMARK(BM_ActorMatrices);

void BM_NaiveMatrices(benchmark::State& state)
{
    World world;
    std::vector<Matrix3> out;
    for (auto _ : state)
    {
        Oracle(*world.actor, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_NaiveMatrices);
} // namespace

BENCHMARK_MAIN();
