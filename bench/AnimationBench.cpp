// Sampling a 64-bone animation into a DOF compositor (a position and a rotation track per bone,
// 100 to 500 keys each) at advancing and at random times, through Animation::CompositeDOF and
// through a reference kept here: a key scan from the first key on every call and, per
// descriptor, a scan of the tracks. Both must give the same values, bit for bit, before timing.
//
// Then the additive controller's pose generation over the same animation on a 64-bone skeleton,
// which makes its 1000-entry descriptor list on every call, against the same generation into a
// list kept across calls; both must give the same poses before timing.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Common/anim/AdditiveAnimController.h"
#include "Common/anim/AnimObject.h"
#include "Common/anim/Animation.h"
#include "Common/anim/DOFcompositor.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Memory.h"
#include "Common/math/Random.h"

namespace
{
constexpr int kBones = 64;
constexpr f32 kDuration = 10.0f;

// Fills a track's key array: ascending times over the duration, values from the generator.
template <class K, class Fill>
void MakeKeys(Track& track, u32 target, u8 kind, u8 keyType, int nKeys, Fill fill)
{
    track.m_nTarget = target;
    track.m_nType = kind;
    track.m_nKeyType = keyType;
    track.m_nKeys = u16(nKeys);
    K* keys = static_cast<K*>(S_Mem::Alloc(u32(nKeys) * sizeof(K), false));
    for (int i = 0; i < nKeys; ++i)
    {
        keys[i].m_fTime = kDuration * f32(i) / f32(nKeys - 1);
        fill(keys[i]);
    }
    track.m_pKeys = keys;
}

struct Scene
{
    explicit Scene(int nKeys)
    {
        RandomNumberGenerator rng;
        rng.Seed();
        const auto r = [&] { return f32(rng.GenerateDouble()) * 2.0f - 1.0f; };
        anim.nTrack = 2 * kBones;
        anim.pTracks = static_cast<Track*>(S_Mem::Alloc(u32(anim.nTrack) * sizeof(Track), true));
        for (int b = 0; b < kBones; ++b)
        {
            // Rotations first, so each position descriptor scans past them.
            MakeKeys<Track::QuatKey>(anim.pTracks[b], u32(b), DOFKind::kRotation, Track::KEY_QUAT_SLERP, nKeys,
                                     [&](Track::QuatKey& k) { k.m_qValue = Quat(r(), r(), r(), r()).GetNormalised(); });
            MakeKeys<Track::VectorKey>(anim.pTracks[kBones + b], u32(b), DOFKind::kPosition, Track::KEY_VECTOR_LINEAR,
                                       nKeys, [&](Track::VectorKey& k) { k.m_vValue = Vector3(r(), r(), r()); });
        }
        for (int b = 0; b < kBones; ++b)
        {
            dofs[2 * b] = {&positions[b], u32(b), DOFKind::kPosition};
            dofs[2 * b + 1] = {&rotations[b], u32(b), DOFKind::kRotation};
        }
        for (int i = 0; i < 1024; ++i)
            randomTimes.push_back(f32(rng.GenerateDouble()) * kDuration);
    }

    DOFcompositor At(f32 t) { return DOFcompositor{Flags(0), dofs, 2 * kBones, t, 1.0f}; }

    Animation anim;
    DOFdescriptor dofs[2 * kBones];
    Vector3 positions[kBones];
    Quat rotations[kBones];
    std::vector<f32> randomTimes;
};

// The reference: the key scan from key 0 and the per-descriptor track scan, at weight 1.
template <class K>
const K* Scan(const Track& track, f32 t, const K*& to, f32& u)
{
    const K* keys = static_cast<const K*>(track.m_pKeys);
    to = nullptr;
    if (t < keys[0].m_fTime)
        return keys;
    for (int i = 1; i < track.m_nKeys; ++i)
        if (t < keys[i].m_fTime)
        {
            to = &keys[i];
            u = (t - keys[i - 1].m_fTime) / (keys[i].m_fTime - keys[i - 1].m_fTime);
            return &keys[i - 1];
        }
    return &keys[track.m_nKeys - 1];
}

void Reference(const Animation& anim, DOFcompositor& dof)
{
    for (int i = 0; i < dof.m_nDOFs; ++i)
    {
        DOFdescriptor& d = dof.m_pDOFs[i];
        for (int j = 0; j < anim.nTrack; ++j)
        {
            const Track& track = anim.pTracks[j];
            if (track.m_nType != d.m_nType || track.m_nTarget != d.m_nTarget)
                continue;
            f32 u = 0.0f;
            if (d.m_nType == DOFKind::kRotation)
            {
                const Track::QuatKey* to;
                const Track::QuatKey* from = Scan(track, dof.m_fTime, to, u);
                *static_cast<Quat*>(d.m_pValue) = to ? from->m_qValue.Slerp(to->m_qValue, u) : from->m_qValue;
            }
            else
            {
                const Track::VectorKey* to;
                const Track::VectorKey* from = Scan(track, dof.m_fTime, to, u);
                *static_cast<Vector3*>(d.m_pValue) = to ? from->m_vValue + (to->m_vValue - from->m_vValue) * u : from->m_vValue;
            }
            break;
        }
    }
}

// True when both give the same bits at every advancing and random time.
bool Agree(Scene& scene)
{
    Vector3 positions[kBones];
    Quat rotations[kBones];
    std::vector<f32> times = scene.randomTimes;
    for (int i = 0; i <= 600; ++i)
        times.push_back(f32(i) / 60.0f);
    times.push_back(-1.0f);
    times.push_back(kDuration + 1.0f);
    for (f32 t : times)
    {
        DOFcompositor dof = scene.At(t);
        scene.anim.CompositeDOF(dof);
        std::memcpy(positions, scene.positions, sizeof positions);
        std::memcpy(rotations, scene.rotations, sizeof rotations);
        Reference(scene.anim, dof);
        if (std::memcmp(positions, scene.positions, sizeof positions) || std::memcmp(rotations, scene.rotations, sizeof rotations))
            return false;
    }
    return true;
}

template <bool bReference, bool bRandom>
void BM_Composite(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    if (!Agree(scene))
    {
        state.SkipWithError("CompositeDOF and the reference differ");
        return;
    }
    size_t i = 0;
    for (auto _ : state)
    {
        const f32 t = bRandom ? scene.randomTimes[i % scene.randomTimes.size()] : f32(i % 600) / 60.0f;
        ++i;
        DOFcompositor dof = scene.At(t);
        if (bReference)
            Reference(scene.anim, dof);
        else
            scene.anim.CompositeDOF(dof);
        benchmark::DoNotOptimize(scene.rotations);
        benchmark::ClobberMemory();
    }
}
}

namespace
{
// The animated object the additive controller plays on.
class Figure : public AnimObject
{
public:
    const Class* DynamicClass() const override { return CLASSOF(AnimObject); }
};

// Skeleton 0: a chain of kBones animated bones playing the scene's animation through an additive
// controller at full weight.
struct AdditiveRig
{
    explicit AdditiveRig(Scene& scene)
    {
        Skeletons.Resize(1);
        Skeleton& s = Skeletons[0];
        s.Bones.Allocate(kBones);
        for (int b = 0; b < kBones; ++b)
            s.Bones[b] = Bone{s16(b), s16(b - 1), -1, -1, s16(b), u16(b), Flags16(3), -1};
        // The scene owns its animation: the skeleton's reference never deletes it.
        scene.anim.m_Flags.SetFlags(Resource::Dynamic | Resource::Permanent);
        s.Animations.Allocate(1);
        s.Animations[0] = ResourceHandle(&scene.anim);
        owner = BaseObject::Construct<Figure>();
        owner->mSkel = 0;
        additive = BaseController::Construct<AdditiveAnimController>();
        additive->SetOwner(Handle<ControlledObject>(owner), BaseController::kDefaultPriority);
        additive->m_Context.mAnim = 0;
        additive->m_Context.mTime = 3.3f;
        additive->m_fWeight = 1.0f;
        // Bone 1 of a matrix build fits the controller's pose sets to the skeleton.
        Matrix3 matrices[2] = {Matrix3::I, Matrix3::I};
        additive->CompositeMatrices(matrices, 1);
    }
    ~AdditiveRig()
    {
        additive->Destroy();
        owner->Destroy();
        Skeletons.Free();
    }

    // The same generation into a list made once: the defaults (identity: the skeleton has no bone
    // sets), then every bone's position and rotation descriptor, sampled at the controller's time.
    void GenerateKept(Pose* aPoses)
    {
        for (int i = 0; i < kBones; ++i)
            aPoses[i] = Pose::I;
        int n = 0;
        for (int i = 0; i < kBones; ++i)
            kept[n++] = DOFdescriptor{&aPoses[i].Pos, u32(i), DOFKind::kPosition};
        for (int i = 0; i < kBones; ++i)
            kept[n++] = DOFdescriptor{&aPoses[i].Qrot, u32(i), DOFKind::kRotation};
        DOFcompositor dof{Flags(0), kept.data(), n, additive->m_Context.mTime, additive->m_fWeight};
        static_cast<const Animation*>(Skeletons[0].Animations[0]->Lock())->CompositeDOF(dof);
    }

    Handle<AnimObject> owner;
    Handle<AdditiveAnimController> additive;
    std::vector<DOFdescriptor> kept = std::vector<DOFdescriptor>(AdditiveAnimController::kMaxDescriptors);
};

template <bool bKept>
void BM_AdditivePoses(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    AdditiveRig rig(scene);
    std::vector<Pose> made(kBones), kept(kBones);
    rig.additive->GeneratePoses(made.data());
    rig.GenerateKept(kept.data());
    if (std::memcmp(made.data(), kept.data(), kBones * sizeof(Pose)))
    {
        state.SkipWithError("the kept list gives other poses");
        return;
    }
    for (auto _ : state)
    {
        if (bKept)
            rig.GenerateKept(kept.data());
        else
            rig.additive->GeneratePoses(made.data());
        benchmark::DoNotOptimize(made.data());
        benchmark::DoNotOptimize(kept.data());
        benchmark::ClobberMemory();
    }
}
}

BENCHMARK(BM_AdditivePoses<false>)->Name("AdditivePoses/list per call")->Arg(100)->Arg(500);
BENCHMARK(BM_AdditivePoses<true>)->Name("AdditivePoses/kept list")->Arg(100)->Arg(500);

BENCHMARK(BM_Composite<false, false>)->Name("CompositeDOF/advancing")->Arg(100)->Arg(500);
BENCHMARK(BM_Composite<true, false>)->Name("Reference/advancing")->Arg(100)->Arg(500);
BENCHMARK(BM_Composite<false, true>)->Name("CompositeDOF/random")->Arg(100)->Arg(500);
BENCHMARK(BM_Composite<true, true>)->Name("Reference/random")->Arg(100)->Arg(500);

BENCHMARK_MAIN();
