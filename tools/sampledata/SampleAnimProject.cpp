#include "tools/sampledata/SampleAnimProject.h"

#include "Common/anim/Animation.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/resource/ResourceSystem.h"
#include "tools/sampledata/SampleCharacter.h"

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
        s.BoneSets[0].Poses[i] = Pose(Vector3(0.0f, afHeight[i], 0.0f), Quat::I);
    }
}
}

bool SampleAnimProject::Build()
{
    if (Skeletons.Count() != 0 || !MakeTypedTrees() || !Skeletons.Resize(1))
        return false;
    Skeleton& s = Skeletons[0];
    if (!s.SetName(kSkeletonName))
        return false;
    s.m_dwClassID = kClassID;
    AddBones(s);
    s.AnchorPoints.Allocate(1);
    s.AnchorPoints[0].Offset = Vector3(0.0f, 10.0f, 20.0f);
    s.AnchorPoints[0].mBone = 1;
    s.nLookAtBone = 2;
    // The skeleton's animation tree, made here so that the animation can be named in it; writing
    // the record keeps it.
    s.m_pAnimResourceTree = G_ResourceDirectory.NewResourceTree(kAnimationClass, IdleFolder().c_str(), kAnimTreeFlags);
    if (!s.m_pAnimResourceTree || !s.Animations.Allocate(1))
        return false;
    s.Animations[0] = s.m_pAnimResourceTree->Add(kIdleName);
    s.m_pSettings = new SkeletonSettings;
    return SampleCharacter::AddMeshSet(s);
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
        AnchorEvent* pAnchor = new AnchorEvent;
        pAnchor->m_fTime = kAnchorTimes[i];
        idle.m_apEvent[i] = pAnchor;
    }
    idle.Serialize(ar);
}
