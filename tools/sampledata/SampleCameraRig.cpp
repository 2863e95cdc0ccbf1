// The camera skeleton of the sample animation project and its camera animations
// (SampleCameraRig.h).

#include "tools/sampledata/SampleCameraRig.h"

#include <algorithm>

#include "Common/anim/Animation.h"
#include "Common/anim/DOFcompositor.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/DataPaths.h"
#include "Common/resource/ResourceSystem.h"
#include "tools/sampledata/ArchiveBytes.h"

namespace
{
constexpr u32 kAnimationClass = 8006;
constexpr u32 kAnimTreeFlags = 0x30C; // the skeleton's private animation tree
// Camera animations hold still: their length only bounds the time they are sampled at.
constexpr f32 kDuration = 1.0f;

std::string AnimationFolder()
{
    return std::string(DataPaths::szAnimationResourceRelativePath) + "\\" + SampleCameraRig::kSkeletonName;
}

// The animation's camera animation in the camera skeleton, or -1 when the states do not play it.
int CameraAnimationOf(const Skeleton& character, int nAnim)
{
    const std::vector<int> played = SampleCameraRig::PlayedAnimations(character);
    const auto at = std::find(played.begin(), played.end(), nAnim);
    return at == played.end() ? -1 : int(at - played.begin());
}

// A track holding one value: its constant key (the float in the track itself).
template <class Value>
Track Constant(u32 nTarget, u8 nKind, u8 nKeyType, const Value& value)
{
    Track track{};
    track.m_nTarget = nTarget;
    track.m_nType = nKind;
    track.m_nKeyType = nKeyType;
    track.m_nKeys = 1;
    if constexpr (sizeof(Value) == sizeof(f32))
        track.m_fConstant = value;
    else
        track.m_pKeys = new (S_Mem::Alloc(sizeof(Value), false)) Value(value);
    return track;
}

// The view relative to the character: the character's heading, tilted by kPitch. Camera animations
// hold their rotations a half turn about z from the camera's (and the character faces its
// heading, as the camera does), so the stored view is turned back by that half turn.
Quat StoredView()
{
    Quat view;
    view.FromEuler(Vector3(SampleCameraRig::kPitch, 0.0f, 0.0f));
    return Quat(view.y, -view.x, -view.w, view.z);
}

// The eye bone holds the roll turned a quarter turn back about x: no roll.
Quat StoredRoll()
{
    Quat roll;
    roll.FromVectorAngle(Vector3(1.0f, 0.0f, 0.0f), -VEK_HALF_PI);
    return roll;
}

void WriteCameraAnimation(Archive& ar)
{
    Animation camera;
    camera.Init();
    camera.mDuration = kDuration;
    camera.mSkeleton = SampleCameraRig::kSkeleton;
    const Track tracks[] = {
        Constant(0, DOFKind::kPosition, Track::KEY_VECTOR_CONSTANT, Vector3(0.0f, 0.0f, SampleCameraRig::kLookAtHeight)),
        Constant(0, DOFKind::kRotation, Track::KEY_QUAT_CONSTANT, StoredView()),
        Constant(0, DOFKind::kCameraFloat, Track::KEY_FLOAT_CONSTANT, SampleCameraRig::kFOV),
        Constant(1, DOFKind::kPosition, Track::KEY_VECTOR_CONSTANT, Vector3(0.0f, -SampleCameraRig::kZoom, 0.0f)),
        Constant(1, DOFKind::kRotation, Track::KEY_QUAT_CONSTANT, StoredRoll()),
    };
    camera.nTrack = s16(std::size(tracks));
    camera.pTracks = static_cast<Track*>(S_Mem::Alloc(sizeof(tracks), false));
    std::copy(std::begin(tracks), std::end(tracks), camera.pTracks);
    camera.Serialize(ar);
}
}

std::vector<int> SampleCameraRig::PlayedAnimations(const Skeleton& character)
{
    std::vector<int> played;
    for (int s = 0; s < character.AnimStates.Count(); ++s)
        for (int a = 0; a < character.AnimStates[s].m_aAttribAnims.Count(); ++a)
            played.push_back(character.AnimStates[s].m_aAttribAnims[a].m_nAnim);
    std::sort(played.begin(), played.end());
    played.erase(std::unique(played.begin(), played.end()), played.end());
    return played;
}

bool SampleCameraRig::Build(Skeleton& camera, const Skeleton& character)
{
    const std::vector<int> played = PlayedAnimations(character);
    if (!camera.SetName(kSkeletonName) || !camera.Bones.Allocate(kBones) || !camera.BoneSets.Allocate(1) ||
        !camera.BoneSets[0].Poses.Allocate(kBones) || !camera.Animations.Allocate(int(played.size())))
        return false;
    camera.m_dwClassID = kClassID;
    const Flags16 animated(Bone::PositionAnimated | Bone::RotationAnimated);
    camera.Bones[0] = Bone{0, -1, 1, -1, 0, 0, animated, -1};
    camera.Bones[1] = Bone{1, 0, -1, -1, 1, 1, animated, -1};
    camera.BoneSets[0].Poses[0] = Pose(Vector3(0.0f, 0.0f, kLookAtHeight), Quat::I);
    camera.BoneSets[0].Poses[1] = Pose(Vector3(0.0f, -kZoom, 0.0f), StoredRoll());
    camera.m_pSettings = new SkeletonSettings;
    camera.m_pAnimResourceTree = G_ResourceDirectory.NewResourceTree(kAnimationClass, AnimationFolder().c_str(), kAnimTreeFlags);
    if (!camera.m_pAnimResourceTree)
        return false;
    for (size_t i = 0; i < played.size(); ++i)
    {
        const ResourceHandle& h = character.Animations[played[i]];
        if (!h.IsValid() || !(camera.Animations[int(i)] = camera.m_pAnimResourceTree->Add(h->m_pszName)).IsValid())
            return false;
    }
    return true;
}

void SampleCameraRig::Associate(Animation& anim, const Skeleton& character, int nAnim)
{
    const int nCamera = CameraAnimationOf(character, nAnim);
    if (nCamera < 0)
        return;
    anim.AssociatedSkel = s16(kSkeleton);
    anim.AssociatedAnim = s16(nCamera);
    anim.nAssociated = 1;
}

bool SampleCameraRig::AddResources(std::vector<PackRoot>& roots, const Skeleton& character)
{
    PackRoot root{AnimationFolder(), {}};
    for (const int nAnim : PlayedAnimations(character))
    {
        const std::string bytes = SampleData::ArchiveBytes(WriteCameraAnimation, 0);
        if (bytes.empty())
            return false;
        root.entries.push_back({character.Animations[nAnim]->m_pszName, bytes});
    }
    roots.push_back(root);
    return true;
}
