#pragma once
// Skeleton records made by hand, field by field, as a project of a chosen version stores them,
// and a skeleton built in memory.

#include "Common/anim/Skeleton.h"
#include "tests/Common/anim/AnimTestSupport.h"

namespace animtest
{
// What a hand-made skeleton record holds besides its defaults.
struct Knobs
{
    u32 record = 16;
    u32 boneVersion = 1; // of bone 0
    u32 meshVersion = 4;
    // A bone or mesh set of another version is stored as its version alone (nothing more of it
    // is read) unless this says it goes on with the fields of the known version.
    bool bodyAfterUnknownVersion = false;
    bool vocalSet = false;
    u32 interruption = 0; // class ID of one entry; 0 no list
    Rec interruptionBody{}; // the bytes after its class ID
    u32 component = 0;    // with a class ID, one state (record version 17) whose list holds it
    Rec componentBody{};    // the bytes after its class ID
    u32 pacInfo = 0;      // class ID of one info; 0 none
    s16 torsoBone = -1;   // with 0 or more (and no pacInfo), a torso-twist info turning from that bone
    u32 targetPoint = 0xFFFF0000; // the target reference point (upper 16 bits; -1 the first anchor point)
    u16 lookAtBone = 1;
    u32 anchorCount = 1; // the count stored before the one anchor point
};

// A skeleton record, "Hero", as a project of the version stores it: one anchor point on bone 1,
// look-at on bone 1, bones 0 (root) and 1, one bone set, one mesh set.
inline Rec HeroRecord(u16 v, const Knobs& k = {})
{
    Rec r;
    r.U32(k.record).U32(0x11).Append(Rec().U8('H').U8('e').U8('r').U8('o').Zeros(36));
    r.U32(k.anchorCount).F32s({1, 2, 3}).S16(1).U16(0x40);
    if (v >= 18)
        r.Zeros(40);
    if (v >= 42)
        r.U16(5);
    r.U32(0).F32s({0, 7, 0}).U16(k.lookAtBone).U32(1234);
    r.U32(2);
    for (s16 i = 0; i < 2; ++i)
    {
        const u32 version = i ? 1 : k.boneVersion;
        r.U32(version);
        if (version != Bone::kVersion && !k.bodyAfterUnknownVersion)
            continue;
        r.U16(3).S16(i).S16(i - 1).S16(-1).S16(i ? -1 : 1).U16(u16(i)).S16(i);
        if (v >= 93)
            r.S16(-1);
    }
    r.U32(1).Zeros(40).U32(2).F32s({0, 0, 0, 0, 0, 0, 1}).F32s({0, 1, 0, 0, 0, 0, 1}).U32(0);
    if (v >= 60)
        r.F32s({1, 2, 1});
    r.U32(0).U32(k.component ? 1 : 0); // animations, states
    if (k.component)
        r.U32(17).U16(0).U16(0).Zeros(40).U32(0).U32(0).S16(-1).S16(-1).U16(0).U32(1).U32(k.component).Append(
            k.componentBody);
    r.U32(1).U32(k.meshVersion); // mesh sets
    if (k.meshVersion == MeshSet::kVersion || k.bodyAfterUnknownVersion)
        r.Zeros(40).U32(0).U16(0).U16(1).U16(3);
    r.U32(0).U32(0).U32(0).U16(1).U16(2);                              // names, maps, counts
    r.U32(k.pacInfo || k.torsoBone >= 0 ? 1 : 0);
    if (k.pacInfo)
        r.U32(k.pacInfo);
    else if (k.torsoBone >= 0)
        r.U32(2532).S16(0).S16(1).F32s({0, 0, 0}).S16(k.torsoBone);
    r.U32(0).U32(0); // material effects
    if (k.record >= 16)
        r.U32(0);
    if (v >= 65)
    {
        r.U32(0).U32(k.vocalSet ? 1 : 0);
        if (k.vocalSet)
            r.Zeros(40);
        if (k.vocalSet && v >= 104)
            r.U32(0);
    }
    if (v >= 68)
        r.U32(1).Zeros(40).U16(7);
    if (v >= 78)
        r.S16(0).S16(0);
    if (v >= 96)
        r.U32(k.targetPoint);
    if (v >= 102)
        r.F32(300);
    if (v >= 89)
    {
        r.U32(k.interruption ? 1 : 0);
        if (k.interruption)
            r.Zeros(40).U32(1).U32(k.interruption).Append(k.interruptionBody);
    }
    if (v >= 93)
        r.U32(0).U32(0);
    if (v >= 106)
        r.U32(0);
    return r;
}

inline Pose PoseOf(f32 y)
{
    return Pose(Vector3(0, y, 0), Quat::I);
}

// "Hero": bone 0 the root, bones 1 and 2 a mirrored pair below it; one bone set, a point of each
// kind, two states (1 a child of 0, a transition 0 -> 1), a mesh set and the side tables.
inline void BuildHero(Skeleton& s)
{
    ASSERT_TRUE(s.SetName("Hero"));
    s.m_dwFlags = 0x11;
    s.m_dwClassID = 1234;
    ASSERT_TRUE(s.Bones.Allocate(3));
    const s16 mirrors[] = {0, 2, 1};
    for (s16 i = 0; i < 3; ++i)
        s.Bones[i] = Bone{i, s16(i ? 0 : -1), -1, s16(i == 1 ? 2 : -1), mirrors[i], u16(i ? 1 : 0), Flags16(3), s16(i ? 0 : -1)};
    ASSERT_TRUE(s.BoneSets.Allocate(1));
    ASSERT_TRUE(s.BoneSets[0].Poses.Allocate(3));
    for (int i = 0; i < 3; ++i)
        s.BoneSets[0].Poses[i] = PoseOf(f32(i));
    s.BoneSets[0].m_vScale = Vector3(1, 2, 1);
    ASSERT_TRUE(s.AnchorPoints.Allocate(2));
    s.AnchorPoints[0].Offset = Vector3(1, 2, 3);
    s.AnchorPoints[0].mBone = 1;
    s.AnchorPoints[0].m_MaterialEffect = 5;
    s.AnchorPoints[1].mBone = 2;
    ASSERT_TRUE(s.ReferencePoints.Allocate(1));
    s.ReferencePoints[0].Offset = Vector3(4, 5, 6);
    s.ReferencePoints[0].mBone = 2;
    s.vLookAtOffset = Vector3(0, 7, 0);
    s.nLookAtBone = 1;
    ASSERT_TRUE(s.AnimStates.Allocate(2));
    s.AnimStates[1].m_nParentState = 0;
    ASSERT_TRUE(s.AnimStates[0].m_aTransitions.Allocate(1));
    s.AnimStates[0].m_aTransitions[0].m_nTargetState = 1;
    ASSERT_TRUE(s.MeshSets.Allocate(1));
    ASSERT_TRUE(s.MeshSets[0].MeshDescriptors.Allocate(1));
    s.MeshSets[0].MeshDescriptors[0].mBone = 1;
    s.MeshSets[0].MeshDescriptors[0].GMAppearanceIndices[2] = 9;
    s.MeshSets[0].LODMethod = 1;
    s.MeshSets[0].LODScale = 3;
    ASSERT_TRUE(s.m_aMaterialEffectName.Allocate(2));
    ASSERT_TRUE(s.m_aMaterialEffectSet.Allocate(1));
    ASSERT_TRUE(s.m_aMaterialEffectSet[0].m_aEffect.Allocate(2));
    s.m_aMaterialEffectSet[0].m_aEffect[0] = 3;
    s.m_aMaterialEffectSet[0].m_aEffect[1] = -1;
    ASSERT_TRUE(s.m_aPathBoxSet.Allocate(1));
    s.m_aPathBoxSet[0].m_vSize = Vector3(8, 9, 10);
    ASSERT_TRUE(s.m_aVocalName.Allocate(1));
    ASSERT_TRUE(s.m_aVocalSet.Allocate(1));
    ASSERT_TRUE(s.m_aASModes.Allocate(1));
    s.m_aASModes[0].m_nValue = 7;
    s.m_pSettings = new SkeletonSettings;
    s.m_pSettings->m_nInitialState = 1;
    s.m_pSettings->m_dwTargetRefPoint = 0x00010000; // its reference point
    s.m_pSettings->m_fOpponentRange = 250.0f;
    ASSERT_TRUE(s.m_aBoneGroup.Allocate(1));
    s.m_aBoneGroup[0].m_nParentBone = 0;
    ASSERT_TRUE(s.m_aDamageSet.Allocate(1));
    ASSERT_TRUE(s.m_aDamageSet[0].m_aGroupDamage.Allocate(1));
    s.m_aDamageSet[0].m_aGroupDamage[0].m_fIn = 0.5f;
    s.m_aDamageSet[0].m_aGroupDamage[0].m_Flags.m_dwFlags = 4;
    ASSERT_TRUE(s.m_apEAPrograms.Allocate(1));
    s.m_apEAPrograms[0] = new EAProgram;
    s.m_apEAPrograms[0]->m_nPriority = 3;
    ASSERT_TRUE(s.m_apPACInfo.Allocate(1));
    s.m_apPACInfo[0] = BasePACInfo::CreatePACInfo(2533);
    s.m_nPosBones = 1;
    s.m_nRotBones = 3;
}

// A project payload of that one record.
inline Rec OneHero(u16 v, const Knobs& k = {})
{
    return Rec().U32(1).Append(HeroRecord(v, k));
}
}
