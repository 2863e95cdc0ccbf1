// The skeleton record of the animation project and its sub-records, both directions. Gates on the
// project version (the chunk's) say from which version a field is stored; a record read from an
// older project gets the field's default.

#include "Common/anim/Skeleton.h"

#include <cstdio>
#include <cstring>

#include "Common/anim/RecordList.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/resource/ResourceSystem.h"

namespace
{
// Resource class IDs. MakeResourceTrees makes one animation tree and one geometry-model tree per
// skeleton with the first two, and VocalSet resolves its handles by the sound-material class.
constexpr u32 kAnimationClass = 8006;
constexpr u32 kGeometryModelClass = 8005;
constexpr u32 kSoundMaterialClass = 8016;
constexpr u32 kAnimTreeFlags = 0x30C;
constexpr u32 kMeshTreeFlags = 0x0C;

// Project versions from which a field is stored.
enum : u16
{
    kPointNames = 18,
    kPointMaterialEffect = 42,
    kBoneSetScale = 60,
    kVocals = 65,
    kASModes = 68,
    kSettings = 78,
    kInterruptions = 89,
    kBoneGroups = 93,
    kTargetRefPoint = 96,
    kOpponentRange = 102,
    kVocalSounds = 104,
    kPrograms = 106,
    kAIData = 107,
    kMMInfo = 125,
    kCallAndResponse = 141,
    kFightBands = 146,
};

// Compares the chunk's project version, not a record's own version word. With a project of version
// 93, Bone::Serialize stores nGroup; with 92 it skips it.
bool Since(const Archive& ar, u16 wVersion)
{
    return ar.Version() >= wVersion;
}

// Position then rotation, with no count or version of their own. BoneSet::Serialize bounds its
// pose count by 7 f32 per pose.
void SerializePose(Archive& ar, Pose& pose)
{
    pose.Pos.Serialize(ar);
    pose.Qrot.Serialize(ar);
}

// The record's version; another than the one known is reported, and the caller reads nothing
// more of the record: reading goes on with the next field. Counts read out of step from there are
// bounded by the bytes left, so such a misread ends in a failed archive, not outside the data.
bool KnownVersion(Archive& ar, u32 dwKnown, const char* pszReport)
{
    // Starts at the known version so that writing stores it.
    u32 dwVersion = dwKnown;
    ar.Serialize(dwVersion);
    // A failed archive gets no dialog; only a successful read of another version is reported.
    if (dwVersion == dwKnown || ar.IsFailed())
        return dwVersion == dwKnown;
    ErrorDialog(pszReport, __FILE__, __LINE__);
    return false;
}

// An array's u32 count; reading makes that many elements (each stored in at least minBytesEach
// bytes) in the empty array. False, the archive failed, when they cannot be there.
template <class Array>
bool SerializeCount(Archive& ar, Array& a, u32 minBytesEach)
{
    u32 dwCount = u32(a.Count());
    ar.Serialize(dwCount);
    // On loading, CheckCount refuses a count whose elements would need more bytes than are left
    // (for example, 1000 poses of 28 bytes need 28000). Only after that does Allocate make the
    // elements.
    if (ar.IsWriting() || (ar.CheckCount(dwCount, minBytesEach) && a.Allocate(int(dwCount))))
        return true;
    // A refused count and a failed allocation both fail the archive, so the caller skips the
    // elements and later IsFailed checks see the failure.
    ar.Fail();
    return false;
}

// An array of handles: u32 count, then each handle's name, resolved as resolve says.
template <class Resolve>
void SerializeHandles(Archive& ar, OneAllocArray<ResourceHandle>& handles, Resolve resolve)
{
    if (!SerializeCount(ar, handles, sizeof(u32)))
        return;
    // Stops at the first failure instead of resolving further names from a failed archive.
    for (int i = 0; i < handles.Count() && !ar.IsFailed(); ++i)
        resolve(handles[i]);
}
}

void Bone::Serialize(Archive& ar)
{
    // On an unknown version none of the bone's fields are read, and they keep their values.
    if (!KnownVersion(ar, kVersion, "Unknown version in Bone::Serialize()"))
        return;
    mFlags.Serialize(ar);
    ar.Serialize(Index);
    ar.Serialize(Parent);
    ar.Serialize(Sibling);
    ar.Serialize(Child);
    ar.Serialize(Depth);
    ar.Serialize(MirrorBone);
    // On loading from a project older than 93, the bone gets group -1.
    if (Since(ar, kBoneGroups))
        ar.Serialize(nGroup);
    else if (ar.IsLoading())
        nGroup = -1;
}

void BoneSet::Serialize(Archive& ar)
{
    Name::Serialize(ar);
    // The 28-byte minimum per pose bounds the count. When the count is refused, the names and
    // scale are not read either.
    if (!SerializeCount(ar, Poses, 7 * sizeof(f32)))
        return;
    for (int i = 0; i < Poses.Count(); ++i)
        SerializePose(ar, Poses[i]);
    Names.Serialize(ar);
    // Before project 60 the scale is not stored, and a loaded set keeps its existing value.
    if (Since(ar, kBoneSetScale))
        m_vScale.Serialize(ar);
}

void AnchorPoint::Serialize(Archive& ar)
{
    Offset.Serialize(ar);
    ar.Serialize(mBone);
    m_Info.Serialize(ar);
    if (Since(ar, kPointNames))
        Name::Serialize(ar);
    if (Since(ar, kPointMaterialEffect))
        ar.Serialize(m_MaterialEffect);
}

void BoneGroup::Serialize(Archive& ar)
{
    Name::Serialize(ar);
    ar.Serialize(m_MaterialEffect);
    ar.Serialize(m_nParentBone);
}

void GroupDamage::Serialize(Archive& ar)
{
    ar.Serialize(m_fIn);
    ar.Serialize(m_fOut);
    m_Flags.Serialize(ar);
}

void DamageSet::Serialize(Archive& ar)
{
    Name::Serialize(ar);
    m_aGroupDamage.Serialize(ar);
}

void MaterialEffectSet::Serialize(Archive& ar)
{
    Name::Serialize(ar);
    m_aEffect.SerializeType(ar);
}

void MeshDescriptor::Serialize(Archive& ar)
{
    ar.Serialize(mBone);
    // Handles resolve in the mesh tree of the skeleton being serialized, which Skeleton::Serialize
    // sets before it reaches MeshSets. With no such skeleton, the tree passed is null.
    ResourceTree* pTree = Skeleton::sm_pCurrSerializingSkeleton ? Skeleton::sm_pCurrSerializingSkeleton->m_pGeomResourceTree : nullptr;
    for (ResourceHandle& h : ahGeometryModel)
        h.Serialize(ar, pTree);
    ar.Serialize(GMAppearanceIndices, sizeof(u16), kLevels);
}

void MeshSet::Serialize(Archive& ar)
{
    if (!KnownVersion(ar, kVersion, "Unknown version in MeshSet::Serialize()"))
        return;
    Name::Serialize(ar);
    MeshDescriptors.Serialize(ar);
    ar.Serialize(mBoneSet);
    ar.Serialize(LODMethod);
    ar.Serialize(LODScale);
}

void InterruptionList::Serialize(Archive& ar)
{
    Name::Serialize(ar);
    // SerializeRecordList tells which entry failed. A report is made only when the archive failed
    // and an entry index was given.
    const RecordListFailure failure = SerializeRecordList(ar, m_apInterruption, &ActorRecordMakers::MakeInterruption);
    if (!ar.IsFailed() || failure.m_iEntry < 0)
        return;
    const Skeleton* pSkeleton = Skeleton::sm_pCurrSerializingSkeleton;
    // The list's position is found by searching the skeleton's lists for this one; it is -1
    // without a current skeleton.
    const int iList = pSkeleton ? IndexOf(pSkeleton->m_aInterruptionList, this) : -1;
    ReportRecordListFailure(pSkeleton ? pSkeleton->GetName() : "", "interruption list", iList, "interruption", failure);
}

void VocalSet::Serialize(Archive& ar)
{
    Name::Serialize(ar);
    // Older projects stored the name alone: the set keeps no sounds.
    if (!Since(ar, kVocalSounds))
    {
        ErrorDialog("Resave the anim project!  The game can't read it!", __FILE__, __LINE__);
        return;
    }
    SerializeHandles(ar, m_aVocal, [&](ResourceHandle& h) { h.SerializeInClassTree(ar, kSoundMaterialClass); });
}

void PathBoxSet::Serialize(Archive& ar)
{
    Name::Serialize(ar);
    SerializePose(ar, m_Pose);
    m_vSize.Serialize(ar);
}

void ASMode::Serialize(Archive& ar)
{
    Name::Serialize(ar);
    ar.Serialize(m_nValue);
}

void SkeletonSettings::Serialize(Archive& ar)
{
    ar.Serialize(m_nInitialState);
    ar.Serialize(m_nDynamicState);
    // Fields missing from older projects keep their constructed values on loading: the target
    // point before 96, the opponent range before 102, and the fight bands before 146.
    if (Since(ar, kTargetRefPoint))
        ar.Serialize(m_dwTargetRefPoint);
    if (Since(ar, kOpponentRange))
        ar.Serialize(m_fOpponentRange);
    if (!Since(ar, kFightBands))
        return;
    ar.Serialize(m_fFightBandLow);
    ar.Serialize(m_fFightBandMid);
    ar.Serialize(m_fFightBandHigh);
}

bool Skeleton::MakeResourceTrees()
{
    char acAnim[kMaxPath];
    char acMesh[kMaxPath];
    // Both folder paths come from the skeleton's name, so SetName must have accepted it first.
    ConcatenatePath(acAnim, DataPaths::szAnimationResourceRelativePath, m_acName);
    ConcatenatePath(acMesh, DataPaths::szMeshResourceRelativePath, m_acName);
    if (!m_pAnimResourceTree)
    {
        // A tree of this folder already made belongs to another skeleton of the same name.
        auto samePrefix = [](ResourceTree* pTree, void* pPrefix) {
            return std::strcmp(pTree->m_acPrefix, static_cast<const char*>(pPrefix)) == 0;
        };
        // Another tree is looked for only once the directory holds at least kResourceTypes trees;
        // samePrefix matches the exact folder path.
        if (G_ResourceDirectory.m_apResourceTree.Count() >= kResourceTypes &&
            G_ResourceDirectory.ResourceTreeEnum(kAnimationClass, samePrefix, acAnim))
        {
            char acReport[128 + kNameLength];
            std::snprintf(acReport, sizeof acReport, "Skeleton::Serialize: two skeletons are named '%s'", m_acName);
            ErrorDialog(acReport, __FILE__, __LINE__);
            return false;
        }
        m_pAnimResourceTree = G_ResourceDirectory.NewResourceTree(kAnimationClass, acAnim, kAnimTreeFlags);
    }
    if (!m_pGeomResourceTree)
        m_pGeomResourceTree = G_ResourceDirectory.NewResourceTree(kGeometryModelClass, acMesh, kMeshTreeFlags);
    return true;
}

void Skeleton::Serialize(Archive& ar)
{
    // Destroy empties the arrays, which loading through SerializeCount expects.
    if (ar.IsLoading())
        Destroy();
    // MeshDescriptor and InterruptionList reach this skeleton through this static while they
    // serialize. It is not reset on return.
    sm_pCurrSerializingSkeleton = this;
    u32 dwVersion = kVersion;
    // Writing stores kVersion. Loading replaces it with the record's version, which is checked
    // here and gates the path boxes below.
    ar.Serialize(dwVersion);
    // Newer records are read with the newest layout, obsolete ones, reported, with the oldest:
    // counts bounded by the bytes left make a record that is not in that layout fail the read.
    if (dwVersion < kOldestVersion)
    {
        ErrorDialog("Crash Imminent! Versions 1-14 are Obsolete. Skeleton::Serialize()", __FILE__, __LINE__);
        dwVersion = kOldestVersion;
    }
    Flags::Serialize(ar);
    ar.Serialize(m_acName, 1, kNameLength);
    // The name is a fixed kNameLength buffer. Its last byte is forced to 0, so a stored name
    // without a terminator still ends.
    m_acName[kNameLength - 1] = 0;
    // On loading, a name that cannot name a folder fails the read before any resource tree is made
    // from it.
    if (ar.IsLoading() && !SetName(m_acName))
    {
        char acReport[128 + kNameLength];
        std::snprintf(acReport, sizeof acReport, "Skeleton::Serialize: the name '%s' cannot name a folder", m_acName);
        ErrorDialog(acReport, __FILE__, __LINE__);
        ar.Fail();
        return;
    }
    // The trees must exist before Animations and MeshSets, whose handles resolve in them.
    if (!MakeResourceTrees())
    {
        ar.Fail();
        return;
    }
    AnchorPoints.Serialize(ar);
    ReferencePoints.Serialize(ar);
    vLookAtOffset.Serialize(ar);
    ar.Serialize(nLookAtBone);
    ar.Serialize(m_dwClassID);
    Bones.Serialize(ar);
    // Out-of-range parents are made roots at once, before anything walks the parent chain.
    if (ar.IsLoading())
        RootStrayBones();
    BoneSets.Serialize(ar);
    SerializeHandles(ar, Animations, [&](ResourceHandle& h) { h.Serialize(ar, m_pAnimResourceTree); });
    AnimStates.Serialize(ar);
    MeshSets.Serialize(ar);
    Attributes.Serialize(ar);
    SkelFlags.Serialize(ar);
    m_aControllerMaps.Serialize(ar);
    ar.Serialize(m_nPosBones);
    ar.Serialize(m_nRotBones);
    SerializePACInfo(ar);
    m_aMaterialEffectName.Serialize(ar);
    m_aMaterialEffectSet.Serialize(ar);
    // Path boxes are gated by the skeleton record's own version, not by the project version.
    if (dwVersion >= 16)
        m_aPathBoxSet.Serialize(ar);
    SerializeLaterFields(ar);
    SerializeSubsystemRecords(ar);
}

// Only parents at or beyond the bone count are changed. With 5 bones a parent of 7 becomes -1,
// while a negative parent stays as it is.
void Skeleton::RootStrayBones()
{
    for (int i = 0; i < Bones.Count(); ++i)
    {
        Bone& bone = Bones[i];
        if (bone.Parent < Bones.Count())
            continue;
        char acReport[128 + kNameLength];
        std::snprintf(acReport, sizeof acReport,
                      "Skeleton '%s': bone %d hangs from bone %d, outside its %d bones; it becomes a root", m_acName, i,
                      bone.Parent, Bones.Count());
        ErrorDialog(acReport, __FILE__, __LINE__);
        bone.Parent = -1;
    }
}

void Skeleton::SerializePACInfo(Archive& ar)
{
    SerializeRecordList(ar, m_apPACInfo, &BasePACInfo::CreateStoredPACInfo);
}

void Skeleton::SerializeLaterFields(Archive& ar)
{
    if (Since(ar, kVocals))
    {
        m_aVocalName.Serialize(ar);
        m_aVocalSet.Serialize(ar);
    }
    if (Since(ar, kASModes))
        m_aASModes.Serialize(ar);
    else if (ar.IsLoading() && m_aASModes.Allocate(1))
        m_aASModes[0].m_nValue = 0xFFFF;
    SkeletonSettings defaults;
    // Loading always allocates new settings. Writing without settings writes a default record, so
    // the layout still matches the version.
    if (ar.IsLoading())
        m_pSettings = new SkeletonSettings;
    if (Since(ar, kSettings))
        (m_pSettings ? *m_pSettings : defaults).Serialize(ar);
    if (Since(ar, kInterruptions))
        m_aInterruptionList.Serialize(ar);
    if (Since(ar, kBoneGroups))
    {
        m_aBoneGroup.Serialize(ar);
        m_aDamageSet.Serialize(ar);
    }
    if (Since(ar, kPrograms))
        SerializePrograms(ar);
}

void Skeleton::SerializePrograms(Archive& ar)
{
    if (!SerializeCount(ar, m_apEAPrograms, Name::kLength + 1))
        return;
    for (int i = 0; i < m_apEAPrograms.Count() && !ar.IsFailed(); ++i)
    {
        EAProgram*& pProgram = m_apEAPrograms[i];
        // On loading, each slot gets a new program before it reads itself; null slots are passed
        // over when writing.
        if (ar.IsLoading())
            pProgram = new EAProgram;
        if (pProgram)
            pProgram->Serialize(ar);
    }
}

void Skeleton::SerializeSubsystemRecords(Archive& ar)
{
    // Loading always allocates both. Writing with either missing uses the local defaults below, so
    // the gated blocks keep their layout.
    if (ar.IsLoading())
    {
        m_pAIStateInfoGroup = new AIStateInfoSetGroup;
        m_pMMInfo = new MMInfo;
    }
    AIStateInfoSetGroup noAIData;
    MMInfo noTuning;
    AIStateInfoSetGroup& aiData = m_pAIStateInfoGroup ? *m_pAIStateInfoGroup : noAIData;
    // Each block is skipped once the archive has failed, so a misread earlier record stops here.
    if (Since(ar, kAIData) && !ar.IsFailed())
    {
        aiData.Serialize(ar);
        // Fixup runs after every Serialize of the AI data, on writing too.
        aiData.Fixup();
    }
    if (Since(ar, kMMInfo) && !ar.IsFailed())
    {
        const RecordListFailure failure = (m_pMMInfo ? *m_pMMInfo : noTuning).Serialize(ar);
        // As with interruption lists, only a failed archive with a named entry is reported.
        if (ar.IsFailed() && failure.m_iEntry >= 0)
            ReportRecordListFailure(GetName(), "movement-mode tuning", 0, "item", failure);
    }
    if (Since(ar, kCallAndResponse) && !ar.IsFailed())
        m_aCallAndResponseSet.SerializeEach(ar, CallAndResponseSet::kMinStoredBytes,
                                            [&ar](CallAndResponseSet& set) { set.Serialize(ar); });
}
