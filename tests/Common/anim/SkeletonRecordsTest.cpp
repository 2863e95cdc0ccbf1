// The side records of a skeleton: procedural-controller infos and extra-animation programs.
#include "Common/anim/ExtraAnim.h"
#include "Common/anim/PACInfo.h"
#include "Common/anim/RecordList.h"
#include "Common/object/VarTypes.h"

#include <string>
#include <vector>

#include "tests/Common/anim/AnimTestSupport.h"

using namespace animtest;

namespace
{
// Written in place of a class ID, this marks an empty slot: the program test reads it back as a
// null instruction and expects the rewrite to emit it unchanged.
constexpr u32 kNoIndex = 0xFFFFFFFF;
constexpr f32 kPi = 3.1415927f;

// Reads one record list of procedural-controller infos at a project version and keeps both the
// infos and the read's result, so a test can check the fields and whether the bytes were used
// exactly; infos read before a failure stay in the array until the PACList is destroyed.
struct PACList
{
    PACList(u16 version, const Rec& rec)
        : result(ReadRecord(version, rec, [&](Archive& ar) { SerializeRecordList(ar, infos, &BasePACInfo::CreateStoredPACInfo); }))
    {
    }
    // Views entry i as the info class that the record's class ID in the test makes, so the test
    // can reach that class's fields.
    template <class I>
    const I& At(int i)
    {
        return *dynamic_cast<I*>(infos[i]);
    }
    OneAllocPtrArray<BasePACInfo> infos;
    ReadResult result;
};

// Pairs one extra-animation program with the result of reading it whole through its own Serialize,
// as PACList does for info lists.
struct Program
{
    Program(u16 version, const Rec& rec) : result(ReadRecord(version, rec, [&](Archive& ar) { program.Serialize(ar); })) {}
    EAProgram program;
    ReadResult result;
};

// A program record's head: the name and the priority.
Rec ProgramHead(u8 priority)
{
    // Every program record starts with 40 zero bytes for the name and one priority byte; the
    // instruction count and instructions are appended by each test.
    return Rec().Zeros(40).U8(priority);
}
}

// Three infos and a null slot are written at version 157 and read back; the set fields survive,
// the null slot stays null, and writing the read list gives the same bytes, so a round trip loses
// nothing. A class ID with no info class (2535) makes no info.
TEST(PACInfoTest, InfosComeBackFromTheirRecords)
{
    OneAllocPtrArray<BasePACInfo> infos;
    ASSERT_TRUE(infos.Allocate(4));
    infos[0] = BasePACInfo::CreatePACInfo(2532);
    infos[1] = BasePACInfo::CreatePACInfo(2533);
    infos[2] = BasePACInfo::CreatePACInfo(2534);
    static_cast<PACTorsoTwistInfo*>(infos[0])->m_nHeadingBone = 4;
    static_cast<PACLookAtInfo*>(infos[1])->m_fTurnSpeed = 2.0f;
    static_cast<PACPointAtInfo*>(infos[2])->m_fYawMax = 0.5f;
    infos[2]->m_nLastBone = 9;
    const Bytes written = WriteChunk(157, [&](Archive& ar) { SerializeRecordList(ar, infos, &BasePACInfo::CreateStoredPACInfo); });
    OneAllocPtrArray<BasePACInfo> read;
    EXPECT_TRUE(Exactly(ReadChunk(157, written, [&](Archive& ar) { SerializeRecordList(ar, read, &BasePACInfo::CreateStoredPACInfo); })));
    ASSERT_EQ(read.Count(), 4);
    EXPECT_EQ(read[3], nullptr);
    EXPECT_EQ(static_cast<PACTorsoTwistInfo*>(read[0])->m_nHeadingBone, 4);
    EXPECT_EQ(static_cast<PACLookAtInfo*>(read[1])->m_fTurnSpeed, 2.0f);
    EXPECT_EQ(static_cast<PACPointAtInfo*>(read[2])->m_fYawMax, 0.5f);
    EXPECT_EQ(read[2]->m_nLastBone, 9);
    EXPECT_EQ(WriteChunk(157, [&](Archive& ar) { SerializeRecordList(ar, read, &BasePACInfo::CreateStoredPACInfo); }), written);
    EXPECT_EQ(BasePACInfo::CreatePACInfo(2535), nullptr);
}

// The look-at body grows with the version: 85 adds an S16 and three limits, 86 three passive
// values, 97 a turn speed before them. At 86, for example, the yaw limit is 0.1 and the pitch-down
// limit 0.3 from the limits, the turn speed keeps its default kPi and the passive range becomes
// 100.
TEST(PACInfoTest, OldProjectsKeepTheDefaultsOfTheFieldsTheyLack)
{
    const Rec limits = Rec().S16(7).F32s({0.1f, 0.2f, 0.3f});
    const Rec passive = Rec().F32s({100, 0.5f, 0.25f});
    const struct
    {
        u16 version;
        Rec body;
        f32 yaw, turn, range;
    } lookAts[] = {
        {84, Rec(), kPi / 2, kPi, 500.0f},
        {85, Rec(limits), 0.1f, kPi, 500.0f},
        {86, Rec(limits).Append(passive), 0.1f, kPi, 100.0f},
        {96, Rec(limits).Append(passive), 0.1f, kPi, 100.0f},
        {97, Rec(limits).F32(2.0f).Append(passive), 0.1f, 2.0f, 100.0f},
    };
    for (const auto& c : lookAts)
    {
        // Each record holds a count of 1, class ID 2533 and two S16 values, the second coming back
        // as m_nLastBone, followed by the body of that version.
        PACList list(c.version, Rec().U32(1).U32(2533).S16(1).S16(2).Append(c.body));
        EXPECT_TRUE(Exactly(list.result)) << c.version;
        const PACLookAtInfo& info = list.At<PACLookAtInfo>(0);
        EXPECT_EQ(info.m_nLastBone, 2);
        EXPECT_FLOAT_EQ(info.m_fYawLimit, c.yaw) << c.version;
        EXPECT_FLOAT_EQ(info.m_fPitchDownLimit, c.version >= 85 ? 0.3f : 1.0471976f) << c.version;
        EXPECT_FLOAT_EQ(info.m_fTurnSpeed, c.turn) << c.version;
        EXPECT_FLOAT_EQ(info.m_fPassiveRange, c.range) << c.version;
    }
    // A point-at info stores nothing after its bones at 109, so the default yaw maximum stays;
    // from 110 five floats follow and the fifth becomes the turn speed.
    PACList old(109, Rec().U32(1).U32(2534).S16(1).S16(2));
    EXPECT_TRUE(Exactly(old.result));
    EXPECT_FLOAT_EQ(old.At<PACPointAtInfo>(0).m_fYawMax, 2.3561945f);
    PACList current(110, Rec().U32(1).U32(2534).S16(1).S16(2).F32s({1, 2, 3, 4, 5}));
    EXPECT_TRUE(Exactly(current.result));
    EXPECT_EQ(current.At<PACPointAtInfo>(0).m_fTurnSpeed, 5.0f);
}

// The second info's class ID 2540 has no class: the read fails with nothing left after it, one
// report is shown, its slot stays null, and once the list is destroyed BlockCount finds no leaked
// blocks.
TEST(PACInfoTest, AnUnknownInfoClassRefusesTheList)
{
    DialogRecorder dialogs;
    const BlockCount blocks;
    {
        PACList list(157, Rec().U32(2).U32(2532).S16(1).S16(2).F32s({1, 2, 3}).S16(4).U32(2540).S16(1).S16(2));
        EXPECT_TRUE(list.result.failed);
        EXPECT_EQ(list.result.after, 0u);
        ASSERT_EQ(list.infos.Count(), 2); // the info read so far stays until the list goes
        EXPECT_EQ(list.infos[1], nullptr);
        EXPECT_EQ(DialogRecorder::Texts(), std::vector<std::string>{"Invalid ClassID in BasePACInfo::CreatePACInfo"});
    }
    // Checked outside the inner scope so that the list's destructor has already freed the infos
    // read before the failure.
    EXPECT_EQ(blocks.Leaked(), 0);
}

// Eight instructions with a null slot at index 4; in the anim instruction the fourth float comes
// back as the speed, the U16 4 as the priority and the final U32 11 as the attribute animation.
TEST(EAProgramTest, ProgramsComeBackWithEveryInstruction)
{
    Rec rec = ProgramHead(3).U32(8);
    rec.U32(15000).U8(0);
    rec.U32(15001).U8(0).U8(0x12).U32(1).U8(5).F32s({0.2f, 0.3f, 0.9f, 1.5f}).U16(4).U32(1).U32(0x80010200).U32(6).U32(0).U32(11);
    rec.U32(15002).U8(0).U32(4);
    rec.U32(15003).U8(0).U8(2).F32(1.5f).F32(2.5f);
    rec.U32(kNoIndex);
    rec.U32(15005).U8(0).U32(3).U32(1);
    // The branch stores its target and then a condition written as its variable class ID followed
    // by one value byte, which must read back as a condition object.
    rec.U32(15006).U8(0).U32(2).U32(VarClassID::kBool).U8(1);
    rec.U32(15004).U8(0);
    Program p(157, rec);
    EXPECT_TRUE(Exactly(p.result));
    ASSERT_EQ(p.program.m_apInstructions.Count(), 8);
    EXPECT_EQ(p.program.m_nPriority, 3);
    EXPECT_EQ(p.program.m_apInstructions[4], nullptr);
    const EAIAnim& anim = *dynamic_cast<EAIAnim*>(p.program.m_apInstructions[1]);
    EXPECT_EQ(anim.m_aAnims[0].m_nPriority, 4);
    EXPECT_EQ(anim.m_aAnims[0].m_fSpeed, 1.5f);
    EXPECT_EQ(anim.m_aAnims[0].m_aAttribAnims[0].m_nAnim, 11);
    EXPECT_EQ(dynamic_cast<EAISleep*>(p.program.m_apInstructions[3])->m_fDurationB, 2.5f);
    EXPECT_NE(dynamic_cast<EAIBranch*>(p.program.m_apInstructions[6])->m_pCondition, nullptr);
    const Bytes written = WriteChunk(157, [&](Archive& ar) { p.program.Serialize(ar); });
    // ChunkOf wraps the raw record as WriteChunk would, so equality means the program is written
    // back as exactly its input bytes.
    EXPECT_EQ(written, ChunkOf(157, rec.bytes()));
}

// Before version 113 a sleep stores only one duration: the second keeps its default of 1.0 and the
// flags stay zero.
TEST(EAProgramTest, SleepsOfProjectsBefore113HaveOnlyTheFirstDuration)
{
    Program p(112, ProgramHead(5).U32(1).U32(15003).U8(0).F32(4.0f));
    EXPECT_TRUE(Exactly(p.result));
    const EAISleep& sleep = *dynamic_cast<EAISleep*>(p.program.m_apInstructions[0]);
    EXPECT_EQ(sleep.m_Flags.m_dwFlags, 0);
    EXPECT_EQ(sleep.m_fDurationA, 4.0f);
    EXPECT_EQ(sleep.m_fDurationB, 1.0f);
}

// Clone copies deeply: the anim's array and the branch's condition are new blocks with the same
// contents; the copies belong to the test, which deletes them.
TEST(EAProgramTest, ClonesAreIndependentCopies)
{
    EAIAnim anim;
    ASSERT_TRUE(anim.m_aAnims.Allocate(1));
    anim.m_aAnims[0].m_fWeight = 0.5f;
    ASSERT_TRUE(anim.m_aAnims[0].m_aAttribAnims.Allocate(2));
    anim.m_aAnims[0].m_aAttribAnims[1].m_nAnim = 8;
    EAIBranch branch;
    branch.m_nTarget = 3;
    branch.m_pCondition = Var::Create(VarClassID::kInt);
    EAILoop loop;
    loop.m_nCount = 5;
    EAI* copies[] = {anim.Clone(), branch.Clone(), loop.Clone()};
    const EAIAnim* animCopy = dynamic_cast<EAIAnim*>(copies[0]);
    ASSERT_NE(animCopy, nullptr);
    EXPECT_NE(animCopy->m_aAnims.Elements(), anim.m_aAnims.Elements());
    EXPECT_EQ(animCopy->m_aAnims[0].m_aAttribAnims[1].m_nAnim, 8);
    EXPECT_EQ(animCopy->m_aAnims[0].m_fWeight, 0.5f);
    const EAIBranch* branchCopy = dynamic_cast<EAIBranch*>(copies[1]);
    ASSERT_NE(branchCopy, nullptr);
    EXPECT_NE(branchCopy->m_pCondition, branch.m_pCondition);
    EXPECT_EQ(branchCopy->m_pCondition->DynamicClass()->m_dwID, VarClassID::kInt);
    EXPECT_EQ(dynamic_cast<EAILoop*>(copies[2])->m_nCount, 5);
    for (EAI* p : copies)
        delete p;
}

// A class ID can be unknown (15007), belong to an info rather than an instruction (2532), or name
// no variable class in a branch condition (11099); each case fails with nothing read after it, one
// report and no leaked blocks.
TEST(EAProgramTest, AClassThatIsNoInstructionRefusesTheProgram)
{
    const struct
    {
        const char* name;
        Rec rec;
        const char* report;
    } cases[] = {
        {"unknown class", ProgramHead(5).U32(2).U32(15000).U8(0).U32(15007).U8(0), "Invalid ClassID in ReAllocPtrArray::Serialize"},
        {"not an instruction", ProgramHead(5).U32(2).U32(15000).U8(0).U32(2532).S16(0).S16(0),
         "Invalid ClassID in ReAllocPtrArray::Serialize"},
        {"condition", ProgramHead(5).U32(1).U32(15006).U8(0).U32(0).U32(11099), "Invalid ClassID in SerializeVar"},
    };
    for (const auto& c : cases)
    {
        DialogRecorder dialogs;
        const BlockCount blocks;
        {
            Program p(157, c.rec);
            EXPECT_TRUE(p.result.failed) << c.name;
            EXPECT_EQ(p.result.after, 0u) << c.name;
            EXPECT_EQ(DialogRecorder::Texts(), std::vector<std::string>{c.report}) << c.name;
        }
        EXPECT_EQ(blocks.Leaked(), 0) << c.name;
    }
}
