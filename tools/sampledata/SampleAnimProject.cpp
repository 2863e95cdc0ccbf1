#include "tools/sampledata/SampleAnimProject.h"

#include "Common/anim/Animation.h"
#include "Common/anim/DOFcompositor.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/resource/ResourceSystem.h"
#include "tools/sampledata/SampleCharacter.h"
#include "tools/sampledata/SampleMenu.h"

namespace
{
constexpr u32 kAnimationClass = 8006;
constexpr u32 kGeometryModelClass = 8005;
constexpr u32 kCommonRoot = 0x800;
constexpr u32 kAnimTreeFlags = 0x30C; // the skeleton's private animation tree

// The typed trees the skeleton's own trees lie below.
bool MakeTypedTrees()
{
    for (const auto& [dwClass, pszFolder] : {std::pair{kAnimationClass, DataPaths::szAnimationResourceRelativePath},
                                            std::pair{kGeometryModelClass, DataPaths::szMeshResourceRelativePath}})
        if (!G_ResourceDirectory.GetResourceTree(dwClass) && !G_ResourceDirectory.NewResourceTree(dwClass, pszFolder, kCommonRoot))
            return false;
    return true;
}

// The skeleton's y (up its bones) turned to the world's z: the root's rest rotation, so that an
// actor of the skeleton stands upright facing its heading.
const Quat kStandUp(-0.70710678f, 0.0f, 0.0f, 0.70710678f);

// Root, body above it, head above the body; each its own mirror.
void AddBones(Skeleton& s)
{
    s.Bones.Allocate(SampleAnimProject::kBones);
    s.BoneSets.Allocate(1);
    s.BoneSets[0].Poses.Allocate(SampleAnimProject::kBones);
    const f32 afHeight[] = {0.0f, 90.0f, 60.0f};
    for (s16 i = 0; i < SampleAnimProject::kBones; ++i)
    {
        const s16 nChild = i + 1 < SampleAnimProject::kBones ? s16(i + 1) : s16(-1);
        s.Bones[i] = Bone{i, s16(i - 1), nChild, -1, i, u16(i), Flags16(Bone::PositionAnimated | Bone::RotationAnimated), -1};
        s.BoneSets[0].Poses[i] = Pose(Vector3(0.0f, afHeight[i], 0.0f), i == 0 ? kStandUp : Quat::I);
    }
}

// State 0, "stand": the idle for attribute 0 (every actor has it), and as its last transition the
// state itself at the same anchor event, with no component to test: a midblend at every
// transition point. The settings name it the initial state and the state dynamic movement
// resumes in.
bool AddStates(Skeleton& s)
{
    if (!s.AnimStates.Allocate(1))
        return false;
    AnimState& stand = s.AnimStates[SampleAnimProject::kStandState];
    if (!stand.m_aAttribAnims.Allocate(1) || !stand.m_aTransitions.Allocate(1))
        return false;
    AttribAnim& idle = stand.m_aAttribAnims[0];
    idle.Attributes.SetIdx(0);
    idle.m_nAnim = SampleAnimProject::kIdleAnim;
    AnimStateTransition& again = stand.m_aTransitions[0];
    again.m_Flags = Flags(AnimStateTransition::kSameAnchorEvent);
    again.m_Anchors = Flags16(AnimStateTransition::kAllAnchors);
    again.m_nTargetState = s16(SampleAnimProject::kStandState);
    again.m_fTransTime = SampleAnimProject::kAnchorWindow;
    s.m_pSettings = new SkeletonSettings;
    s.m_pSettings->m_nInitialState = SampleAnimProject::kStandState;
    s.m_pSettings->m_nDynamicState = SampleAnimProject::kStandState;
    return true;
}
}

bool SampleAnimProject::Build()
{
    if (Skeletons.Count() != 0 || !MakeTypedTrees() || !Skeletons.Resize(kSkeletons))
        return false;
    Skeleton& s = Skeletons[0];
    if (!s.SetName(kSkeletonName))
        return false;
    s.m_dwClassID = kClassID;
    AddBones(s);
    // A point on the body, and the feet: the root's origin, where the idle's anchor events stand.
    s.AnchorPoints.Allocate(2);
    s.AnchorPoints[0].Offset = Vector3(0.0f, 10.0f, 20.0f);
    s.AnchorPoints[0].mBone = 1;
    s.AnchorPoints[kFeetAnchor].Offset = Vector3::Zero;
    s.AnchorPoints[kFeetAnchor].mBone = 0;
    s.nLookAtBone = 2;
    // The skeleton's animation tree, made here so that the animation can be named in it; writing
    // the record keeps it.
    s.m_pAnimResourceTree = G_ResourceDirectory.NewResourceTree(kAnimationClass, IdleFolder().c_str(), kAnimTreeFlags);
    if (!s.m_pAnimResourceTree || !s.Animations.Allocate(1))
        return false;
    s.Animations[kIdleAnim] = s.m_pAnimResourceTree->Add(kIdleName);
    return AddStates(s) && SampleCharacter::AddMeshSet(s) && SampleMenu::BuildIconSkeleton(Skeletons[SampleMenu::kIconSkeleton]);
}

void SampleAnimProject::WriteProject(Archive& ar)
{
    // The animation's handle is named in the skeleton's tree, which writing the record makes.
    Skeletons.Serialize(ar);
}

std::string SampleAnimProject::IdleFolder()
{
    return std::string(DataPaths::szAnimationResourceRelativePath) + "\\" + kSkeletonName;
}

namespace
{
// The body's sway: a turn about its z axis out to kSwayAngle at half the loop and back.
void AddSway(Animation& idle)
{
    idle.pTracks = static_cast<Track*>(S_Mem::Alloc(sizeof(Track), true));
    idle.nTrack = 1;
    Track& sway = idle.pTracks[0];
    sway.m_nTarget = SampleAnimProject::kSwayBone;
    sway.m_nKeyType = Track::KEY_QUAT_SLERP;
    sway.m_nType = DOFKind::kRotation;
    sway.m_nKeys = 3;
    auto* pKeys = static_cast<Track::QuatKey*>(S_Mem::Alloc(3 * sizeof(Track::QuatKey), false));
    Quat turned;
    turned.FromVectorAngle(Vector3(0.0f, 0.0f, 1.0f), SampleAnimProject::kSwayAngle);
    pKeys[0] = {0.0f, Quat::I};
    pKeys[1] = {0.5f * SampleAnimProject::kIdleDuration, turned};
    pKeys[2] = {SampleAnimProject::kIdleDuration, Quat::I};
    sway.m_pKeys = pKeys;
}
}

void SampleAnimProject::WriteIdle(Archive& ar)
{
    Animation idle;
    idle.Init();
    idle.mDuration = kIdleDuration;
    idle.SetFlags(Animation::Loops);
    idle.mSkeleton = 0;
    idle.m_apEvent.Allocate(int(std::size(kAnchorTimes)));
    for (int i = 0; i < idle.m_apEvent.Count(); ++i)
    {
        // A transition point on the feet (which the idle does not move), which may be entered,
        // with its window.
        AnchorEvent* pAnchor = new AnchorEvent;
        pAnchor->m_fTime = kAnchorTimes[i];
        pAnchor->m_nAnchor = u32(kFeetAnchor);
        pAnchor->m_fMidTime = kAnchorTimes[i] + 0.5f * kAnchorWindow;
        pAnchor->m_fEndTime = kAnchorTimes[i] + kAnchorWindow;
        pAnchor->m_AnchorFlags = Flags8(BaseAnchorEvent::AnchorStart | BaseAnchorEvent::AnchorEnd);
        idle.m_apEvent[i] = pAnchor;
    }
    AddSway(idle);
    idle.Serialize(ar);
}
