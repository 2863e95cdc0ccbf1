#pragma once
// The animation project: one skeleton record per kind of character or object, read from
// "AnimProject.vkf". A skeleton holds, so far, what its animations read: the bones with their
// mirror pairs, the bone sets with their reference poses, anchor points, bone groups, the flag
// word, the class it serves and the animations it plays. The project file is looked for but not
// yet read: its reader fills these with the skeletons' other records.

#include "Common/base/Array.h"
#include "Common/base/DataPaths.h"
#include "Common/base/Flags.h"
#include "Common/math/Pose.h"
#include "Common/resource/Resource.h"

class AxisAlignedBoundingBox;
class ResourceTree;

struct Bone
{
    enum : u16
    {
        PositionAnimated = 0x1,
        RotationAnimated = 0x2,
    };

    s16 Index;
    s16 Parent; // negative for a root
    s16 Child;
    s16 Sibling;
    s16 MirrorBone; // takes this bone's motion when an animation plays mirrored
    u16 Depth;
    Flags16 mFlags;
    s16 nGroup; // into the bone groups, -1 none
};

// A bone set's reference pose of each bone, relative to its parent.
struct BoneSet
{
    OneAllocArray<Pose> Poses;
    Vector3 m_vScale = Vector3(1.0f);
};

// A contact point addressed by anchor events.
struct AnchorPoint
{
    Vector3 Offset; // in the bone's space
    s16 mBone;
    Flags16 m_Info;
    u16 m_MaterialEffect; // 0xFFFF none
};

// The bones that strike or are struck together in damage.
struct BoneGroup
{
    u16 m_MaterialEffect;
    s16 m_nParentBone;
};

// What one bone group takes and deals in damage: both factors 1 when made.
struct GroupDamage
{
    Flags m_Flags{0};
    f32 m_fIn = 1.0f;  // on damage received by the group
    f32 m_fOut = 1.0f; // on damage dealt with the group
};

// Per-bone-group damage factors, one entry per bone group.
struct DamageSet
{
    OneAllocArray<GroupDamage> m_aGroupDamage;
};

// Material-effect classes, one per material-effect slot of a bone group; negative for none.
struct MaterialEffectSet
{
    OneAllocArray<s32> m_aEffect;
};

// One model piece of a mesh set: the geometry model (class 8005) and its appearance for each of
// the four levels of detail, and the bone the models hang on.
struct MeshDescriptor
{
    static constexpr int kLevels = 4;

    ResourceHandle ahGeometryModel[kLevels];
    u16 anAppearance[kLevels] = {0, 0, 0, 0};
    s16 mBone = 0;
};

// The pieces an object of the skeleton shows together; objects choose one set (mMeshSet).
struct MeshSet
{
    OneAllocArray<MeshDescriptor> m_aDescriptors;
};

class Skeleton : public Flags
{
public:
    static constexpr u32 kCameraClassID = 1005;

    Skeleton() : Flags(0) {}
    ~Skeleton() { Destroy(); }
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    // Releases everything the skeleton holds.
    void Destroy();
    // The position of the first entry of Animations that refers to the resource, else -1.
    int FindAnimation(const Resource* pAnimation) const;
    int FindAnimation(const ResourceHandle& h) const { return FindAnimation(h.m_pResource); }
    // The box, in the bone's space, of the bone in the model the mesh set hangs on it or on its
    // nearest ancestor at the level-of-detail slot; false (box untouched) when none has one.
    bool FindGeometryBounds(const MeshSet& set, int iLOD, int nBone, AxisAlignedBoundingBox& box) const;

    OneAllocArray<AnchorPoint> AnchorPoints;
    OneAllocArray<ResourceHandle> Animations; // class 8006, in m_pAnimResourceTree
    OneAllocArray<BoneSet> BoneSets;
    OneAllocArray<Bone> Bones;
    OneAllocArray<MeshSet> MeshSets;
    OneAllocArray<BoneGroup> m_aBoneGroup;
    OneAllocArray<DamageSet> m_aDamageSet;
    OneAllocArray<MaterialEffectSet> m_aMaterialEffectSet;
    u32 m_dwClassID = 0; // the class of the objects this skeleton serves
    ResourceTree* m_pAnimResourceTree = nullptr;
};

class SkeletonArray : public ReAllocArray<Skeleton>
{
public:
    // Names the project file and its full path under the animation-project folder.
    void Init();
    // Loads the project unless skeletons are loaded (the argument is not used). A missing file
    // is reported ("Cant Find Animation Project") and gives false; the reader is not built yet,
    // so a present file gives false too.
    bool LoadAnimProject(const char* unused);
    // True when i indexes a skeleton.
    bool Valid(int i) const { return i >= 0 && i < Count(); }
    // The index of the first skeleton serving the class, or -1.
    int FindSkeletonWithClassID(u32 dwClassID) const;

    char m_szProjectName[kMaxPath];
    char m_szProjectPath[kMaxPath];
};

extern SkeletonArray Skeletons;
