#pragma once
// The animation project: one skeleton per kind of character or object, read once from
// "AnimProject.vkf" into the global array Skeletons. A skeleton holds the bones with their
// hierarchy and mirror pairs, bone sets with reference poses, mesh sets hanging geometry models on
// bones, anchor and reference points, the animations it plays, its animation states, and per-type
// data other subsystems read (bone groups, damage, material effects, vocal sets, interruptions,
// path boxes, stick maps, procedural-controller settings, extra-animation programs, movement and
// AI tuning). Objects refer to a skeleton by its position in Skeletons; a skeleton does not change
// after loading. The records are read and written in SkeletonSerialize.cpp, the project in
// AnimProject.cpp.

#include "Common/anim/AIRecords.h"
#include "Common/anim/AnimState.h"
#include "Common/anim/ExtraAnim.h"
#include "Common/anim/PACInfo.h"
#include "Common/base/Array.h"
#include "Common/base/DataPaths.h"
#include "Common/base/Flags.h"
#include "Common/input/ControllerMap.h"
#include "Common/math/Pose.h"
#include "Common/object/Name.h"
#include "Common/object/OneAllocPtrArray.h"
#include "Common/resource/Resource.h"

class AxisAlignedBoundingBox;
class ResourceTree;

struct Bone
{
    static constexpr u32 kVersion = 1;

    enum : u16
    {
        PositionAnimated = 0x1,
        RotationAnimated = 0x2,
    };

    // Record version (only 1 is known), flags, the links, depth, mirror, then the group (project
    // 93 on). An unknown version is reported and nothing more of the bone is read: it stays a root
    // without links, flags or group.
    void Serialize(Archive& ar);

    s16 Index = 0;
    s16 Parent = -1; // negative for a root
    s16 Child = -1;
    s16 Sibling = -1;
    s16 MirrorBone = -1; // takes this bone's motion when an animation plays mirrored
    u16 Depth = 0;
    Flags16 mFlags{0};
    s16 nGroup = -1; // into the bone groups, -1 none
};

// A named set of reference poses, one per bone, relative to the parent.
struct BoneSet : Name
{
    void Serialize(Archive& ar);

    OneAllocArray<Name> Names; // only the count is kept
    OneAllocArray<Pose> Poses;
    Vector3 m_vScale = Vector3(1.0f);
};

// A contact point addressed by anchor events and by reference-point indices.
struct AnchorPoint : Name
{
    void Serialize(Archive& ar);

    Vector3 Offset = Vector3::Zero; // in the bone's space
    s16 mBone = 0;
    Flags16 m_Info{0};
    u16 m_MaterialEffect = 0xFFFF; // 0xFFFF none
};

// The bones that strike or are struck together in damage.
struct BoneGroup : Name
{
    void Serialize(Archive& ar);

    u16 m_MaterialEffect = 0;
    s16 m_nParentBone = -1;
};

// What one bone group takes and deals in damage: both factors 1 when made.
struct GroupDamage
{
    Flags m_Flags{0};
    f32 m_fIn = 1.0f;  // on damage received by the group
    f32 m_fOut = 1.0f; // on damage dealt with the group

    // In, out, then the flags.
    void Serialize(Archive& ar);
};

// Per-bone-group damage factors, one entry per bone group.
struct DamageSet : Name
{
    void Serialize(Archive& ar);

    OneAllocArray<GroupDamage> m_aGroupDamage;
};

// Material-effect classes, one per material-effect slot of a bone group; negative for none.
struct MaterialEffectSet : Name
{
    void Serialize(Archive& ar);

    OneAllocArray<s32> m_aEffect;
};

// One model piece of a mesh set: the geometry model (class 8005) and its appearance for each of
// the four levels of detail, and the bone the models hang on.
struct MeshDescriptor
{
    static constexpr int kLevels = 4;

    // The bone, the four models (in the mesh tree of the skeleton being read), the appearances.
    void Serialize(Archive& ar);

    ResourceHandle ahGeometryModel[kLevels];
    u16 GMAppearanceIndices[kLevels] = {0, 0, 0, 0};
    s16 mBone = 0;
};

// The pieces an object of the skeleton shows together; objects choose one set (mMeshSet).
struct MeshSet : Name
{
    static constexpr u32 kVersion = 4;

    // Record version (only 4 is known), the descriptors, the bone set and the detail choice. An
    // unknown version is reported and nothing more of the set is read.
    void Serialize(Archive& ar);

    OneAllocArray<MeshDescriptor> MeshDescriptors;
    u16 mBoneSet = 0; // whose poses and scale the meshes are bound to
    u16 LODMethod = 0;
    u16 LODScale = 0;
};

// The actor's interruptions that may cut into a state; an entry may be empty.
struct InterruptionList : Name
{
    // The name, then the interruptions (made by ActorRecordMakers). One that cannot be read is
    // reported naming skeleton, list and record, and fails the archive: nothing after it can be
    // located.
    void Serialize(Archive& ar);

    OneAllocPtrArray<BaseDataChunk> m_apInterruption; // the actor library's interruptions
};

// The sound materials (class 8016) vocal events play.
struct VocalSet : Name
{
    // Projects below 104 stored no sounds: reported ("Resave the anim project!  The game can't
    // read it!"); the set keeps none.
    void Serialize(Archive& ar);

    OneAllocArray<ResourceHandle> m_aVocal;
};

// A box the path components steer by.
struct PathBoxSet : Name
{
    void Serialize(Archive& ar);

    Pose m_Pose = Pose::I;
    Vector3 m_vSize = Vector3::Zero;
};

// A named 16-bit value kept with the skeleton.
struct ASMode : Name
{
    void Serialize(Archive& ar);

    u16 m_nValue = 0xFFFF;
};

// Per-skeleton tuning of the actor's state machine and fighting.
struct SkeletonSettings
{
    // By project version; fields not stored keep their defaults.
    void Serialize(Archive& ar);

    s16 m_nInitialState = 0;             // when an actor is warped or reset
    s16 m_nDynamicState = 0;             // re-entering dynamic movement, starting a manipulation blend
    u32 m_dwTargetRefPoint = 0xFFFFFFFF; // upper 16 bits, signed: the reference point opponents aim at
    f32 m_fOpponentRange = 500.0f;       // half-size of the opponent search, times the actor's scale
    f32 m_fFightBandLow = -25.0f;        // the fight test's bands [low, mid] and [mid, high]
    f32 m_fFightBandMid = 75.0f;
    f32 m_fFightBandHigh = 200.0f;
};

class Skeleton : public Flags
{
public:
    static constexpr u32 kCameraClassID = 1005;
    static constexpr u32 kVersion = 16;
    static constexpr u32 kOldestVersion = 15; // older records are reported and read as this one
    static constexpr int kMaxBones = 64;      // what an animated object can build
    static constexpr int kNameLength = Name::kLength;

    Skeleton() : Flags(0) {}
    ~Skeleton() { Destroy(); }
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    // The skeleton record of the project, in the archive's version. Reading destroys what the
    // skeleton held first; reading and writing make the two resource trees named for the
    // skeleton. Record versions above kVersion are read as kVersion, below kOldestVersion
    // (reported) as kOldestVersion. A bone, mesh set or vocal set that cannot be read is reported
    // and skipped, reading going on with the next field; a record that cannot be read on is
    // reported once and fails the archive; what was read stays until the owner frees it after
    // the chunk ends. The indices read are kept as stored (their users bound them), except a
    // bone's parent (below).
    void Serialize(Archive& ar);
    // Releases everything the skeleton holds, in the reverse order of building.
    void Destroy();
    // The indices the actors' state machine takes as they stand, checked once at loading: a
    // skeleton of more than kMaxBones bones, a torso-twist bone outside its bones or a coordinate
    // out of reach gives false (reported: the skeleton is to be refused); a target reference point
    // outside its points becomes the default one, reported.
    bool CheckActorIndices();
    // Reports, once, a state whose movement mode or components name a controller map beyond the
    // skeleton's: the actors take it as no map.
    void ReportControllerMapsBeyond() const;
    // Whether every coordinate of the skeleton (bone sets' poses and scales, the points' offsets,
    // the look-at offset, the path boxes) and every number the actors steer by (the transitions'
    // blend times, the controller maps' zones and turn curves, the movement modes' tuning, the AI
    // section's distances, speeds, angles and times) is finite and within the stored
    // coordinates' reach, and its settings' ranges finite.
    bool NumbersInReach() const;

    // The position of the first entry of Animations that refers to the resource, else -1.
    int FindAnimation(const Resource* pAnimation) const;
    int FindAnimation(const ResourceHandle& h) const { return FindAnimation(h.m_pResource); }
    // The box, in the bone's space, of the bone in the model the mesh set hangs on it or on its
    // nearest ancestor at the level-of-detail slot; false (box untouched) when none has one.
    bool FindGeometryBounds(const MeshSet& set, int iLOD, int nBone, AxisAlignedBoundingBox& box) const;
    // Reference point i: 0 the look-at point, i > 0 entry i-1 of ReferencePoints, i < 0 entry -1-i
    // of AnchorPoints. Copies its offset and returns its bone; -1 (offset untouched) for an index
    // outside those tables.
    int GetRefPoint(int i, Vector3& offset) const;
    // The first procedural-controller info of the class, else null.
    BasePACInfo* GetPACInfo(u32 dwClassID) const;
    // The name the project gave the skeleton; its resource folders are named after it.
    const char* GetName() const { return m_acName; }
    // Takes a name of at most kNameLength - 1 characters that can be a folder: not empty, no
    // separators, no drive letter, no "..". False (name unchanged) otherwise.
    bool SetName(const char* pszName);

    OneAllocArray<AnchorPoint> AnchorPoints;
    OneAllocArray<AnchorPoint> ReferencePoints;
    Vector3 vLookAtOffset = Vector3::Zero;
    u16 nLookAtBone = 0;
    OneAllocArray<MeshSet> MeshSets;
    OneAllocArray<AnimState> AnimStates;
    OneAllocArray<ResourceHandle> Animations; // class 8006, in m_pAnimResourceTree
    OneAllocArray<BoneSet> BoneSets;
    OneAllocArray<Bone> Bones;
    OneAllocArray<Name> SkelFlags;  // only the count is kept
    OneAllocArray<Name> Attributes; // only the count is kept
    OneAllocArray<Name> m_aMaterialEffectName;
    OneAllocArray<MaterialEffectSet> m_aMaterialEffectSet;
    OneAllocArray<InterruptionList> m_aInterruptionList;
    OneAllocArray<BoneGroup> m_aBoneGroup;
    OneAllocArray<DamageSet> m_aDamageSet;
    OneAllocArray<Name> m_aVocalName;
    OneAllocArray<VocalSet> m_aVocalSet;
    OneAllocPtrArray<EAProgram> m_apEAPrograms;
    OneAllocArray<ASMode> m_aASModes;
    SkeletonSettings* m_pSettings = nullptr; // present on every read skeleton
    OneAllocArray<ControllerMap> m_aControllerMaps;
    OneAllocPtrArray<BasePACInfo> m_apPACInfo;
    OneAllocArray<PathBoxSet> m_aPathBoxSet;
    MMInfo* m_pMMInfo = nullptr; // present on every read skeleton
    u32 m_dwClassID = 0;         // the class of the objects this skeleton serves
    u16 m_nPosBones = 0;
    u16 m_nRotBones = 0;
    u16 m_nScaleBones = 0;   // not stored: 0
    u16 m_nNUScaleBones = 0; // not stored: 0
    ResourceTree* m_pAnimResourceTree = nullptr;
    ResourceTree* m_pGeomResourceTree = nullptr;
    AIStateInfoSetGroup* m_pAIStateInfoGroup = nullptr; // present on every read skeleton
    OneAllocArray<CallAndResponseSet> m_aCallAndResponseSet;

    // Refused at loading and emptied: objects of it build nothing.
    bool m_bRefused = false;

    // The skeleton being read or written: records inside it resolve geometry models in its tree.
    static Skeleton* sm_pCurrSerializingSkeleton;

private:
    // The two private resource trees of the skeleton's name; false (reported) when they cannot be made.
    bool MakeResourceTrees();
    void DeleteResourceTrees();
    // A bone whose parent lies outside the bones becomes a root, reported: the skinned-model
    // drawing reads the parent's matrix.
    void RootStrayBones();
    void SerializePACInfo(Archive& ar);
    // The fields of projects from 65 on, each behind its gate.
    void SerializeLaterFields(Archive& ar);
    // u32 count, then each program's record.
    void SerializePrograms(Archive& ar);
    // The AI data, movement-mode tuning and call-and-response sets, made on every read skeleton.
    void SerializeSubsystemRecords(Archive& ar);

    char m_acName[kNameLength] = {};
};

// The skeletons of the loaded project and where the project file lies.
class SkeletonArray : public ReAllocArray<Skeleton>
{
public:
    static constexpr u32 kMagic = 0x414E494D; // "ANIM"
    static constexpr u16 kNewestVersion = 157;
    static constexpr u16 kOldestVersion = 8;
    static constexpr const char* kDefaultName = "AnimProject.vkf";

    // The path of the default project under the projects folder, relative.
    static void Init();
    // The current project: a path under the projects folder (relative) or a path of its own. A
    // path that does not fit is reported and leaves the current one; logged otherwise.
    static bool SetCurAnimProjectPath(const char* pszPath, bool bRelative);
    // Loads "AnimProject.vkf" of the projects folder (the argument is not used) unless skeletons
    // are loaded. False only when the file is missing ("Cant Find Animation Project"). A file
    // refused (another magic or version, cut short, a record that cannot be read) leaves no
    // skeleton: the archive or the record reports why and the log says the project was not
    // loaded. A skeleton the actors cannot use is refused alone (Read).
    bool LoadAnimProject(const char* unused);
    // The project from an archive opened on it: the payload into the empty array, then the chunk
    // closed. False, with no skeleton kept, when the chunk cannot be read whole; a skeleton the
    // actors cannot use is refused alone (RefuseUnusable).
    bool Read(Archive& ar);
    // The payload: u32 count, then each skeleton's record. Reading fills an empty array.
    void Serialize(Archive& ar);
    // Empties every skeleton whose actor indices refuse it (CheckActorIndices), keeping its name
    // and marking it refused; the others stay.
    void RefuseUnusable();
    // True when i indexes a skeleton.
    bool Valid(int i) const { return i >= 0 && i < Count(); }
    // The index of the first skeleton serving the class, or -1.
    int FindSkeletonWithClassID(u32 dwClassID) const;

    // The versions a project may have, newest first, 0 last.
    static const u16* Versions();

    static char sm_acCurAnimProjectPath[kMaxPath];
    static char sm_acCurAnimProjectRelativePath[kMaxPath];
    static bool sm_bCAPPIsRelative;
};

extern SkeletonArray Skeletons;
