/*
 * Tests how a time bar's tree is stored and read back: a round trip at version 4, older layouts
 * where the message code and bar type sit at different places, hand-written headerless bodies, and
 * malformed payloads that must fail without leaking. Other tests check the class memory charged by
 * reading and given back by discarding, how lines bind to scene objects by GUID, and when a
 * general block sends its message. Bytes come from BarPlan, a bar built in memory and written, or
 * are laid out by hand with ByteWriter, and are read through ReadBar or through the tree's
 * resource handles.
 */
#include <gtest/gtest.h>

#include "Common/base/ArchiveVersions.h"
#include "tests/Common/resource/TimeBarTestSupport.h"

namespace
{
constexpr u32 kTimb = ArchiveMagic("TIMB");
constexpr u32 kSubjectID = 2998; // the class ID of the test objects

// Reads bytes as a resource's payload into a bar outside any tree; true when the read succeeded.
bool ReadBar(TimeBar& bar, const Bytes& bytes)
{
    MemoryReader reader(bytes);
    if (!reader.Open(Archive::Headerless, 0, nullptr))
        return false;
    // The flag is cleared first so that only a failure in this read can make the result false.
    bar.m_Flags.ClearFlags(Resource::LoadError);
    bar.Serialize(*reader);
    const bool closed = reader->Close();
    return closed && !bar.m_Flags.TestFlag(Resource::LoadError);
}

Bytes WriteBar(TimeBar& bar)
{
    // Written headerless with version 0, the same way BarPlan::Write writes, so the two outputs
    // can be compared byte for byte.
    return WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { bar.Serialize(ar); });
}

// The body of a bar with one section (data 0x11, flag 1), one object (guid 7) and one specific
// line of code 0xA0006 with one block (start 0.5, duration 2.0, parameters [VarInt 9]), stored as
// a reader of the given version expects it (0: headerless).
Bytes OldBody(u16 version)
{
    ByteWriter block;
    block.U8(MessageBlock::kSpecific).F32(0.5f).F32(2.0f).U32(1).U32(VarClassID::kInt).U32(9);
    ByteWriter w;
    // The fields, in order: section count 1, section data 0x11 and flag 1, one object line, one
    // function line, and its type.
    w.U32(1).U32(0x11).U8(1).U16(1).U16(1).U16(GeneralMessageLine::kSpecific);
    // From version 2 on, the message code comes before the block count; before that, it follows
    // the blocks.
    if (version >= 2)
        w.U32(0xA0006);
    w.U16(1).Raw(block.bytes);
    if (version < 2)
        w.U32(0xA0006);
    StoredHandle(w.U16(0), kSubjectID, 7);
    // Only version 4 stores the bar type, so older reads leave the type at 0.
    if (version >= 4)
        w.U8(5);
    return w.bytes;
}

Bytes InChunk(u16 version, const Bytes& body)
{
    return ByteWriter().Chunk(kTimb, version, body).bytes;
}

const SpecificMessageLine& SpecificLine(const TimeBar& bar, int i, int j)
{
    return static_cast<const SpecificMessageLine&>(*bar.Line(i).Line(j));
}
}

TEST_F(TimeBarTest, WritingVersion4AndReadingBackKeepsTheWholeTree)
{
    BarPlan plan;
    plan.Sections({1, 0}).On(7).Line(GeneralMessageLine::kSpecific, 0xA0006);
    plan.Do(0, 0.5f, 2.0f, {new VarInt(9)}).Do(1, 1.5f, 1.0f, {new VarInt(10), new VarFloat(0.25f)});
    plan.Line(GeneralMessageLine::kGeneral).Send(1, 2.0f, 0.5f, 0x10042);
    plan.Line(GeneralMessageLine::kCameraTrack).On(0);
    // A non-zero type, so the round trip shows that the type byte is kept.
    plan.m_byType = 3;
    const Bytes bytes = plan.Write();
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "BMIT"); // "TIMB" as a little-endian u32
    EXPECT_EQ(bytes[4], 4);                                            // written at version 4

    TimeBar bar;
    ASSERT_TRUE(ReadBar(bar, bytes));
    EXPECT_EQ(bar.TimeBarType(), 3);
    ASSERT_EQ(bar.NumSections(), 2);
    EXPECT_EQ(bar.Section(0).m_bEndOnMessage, 1);
    EXPECT_EQ(bar.Section(1).m_dwData, 1u);
    ASSERT_EQ(bar.NumLines(), 2);
    EXPECT_TRUE(bar.Line(1).GetObject().IsNull());
    const ObjectFunctionLine& line = bar.Line(0);
    ASSERT_EQ(line.NumLines(), 3);
    EXPECT_EQ(SpecificLine(bar, 0, 0).m_dwMessageID, 0xA0006u);
    EXPECT_EQ(line.Line(1)->GetClassID(), GeneralMessageLine::kGeneral);
    EXPECT_EQ(line.Line(2)->Section(0), nullptr); // a camera track has no sections
    const LineSection* second = line.Line(0)->Section(1);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->NumBlocks(), 1);
    const SpecificMessageBlock* block = static_cast<const SpecificMessageBlock*>(second->Block(0));
    EXPECT_EQ(block->m_fStart, 1.5f);
    EXPECT_EQ(block->MessageIndex(), 0xA0006u);
    ASSERT_EQ(block->GetVarArray()->Count(), 2);
    EXPECT_EQ(block->GetVar(1)->As<VarFloat>()->m_fFloat, 0.25f);
    const GeneralMessageBlock* general = static_cast<const GeneralMessageBlock*>(line.Line(1)->Section(1)->Block(0));
    EXPECT_EQ(general->GetVar()->m_nID, 0x10042);
    EXPECT_EQ(general->m_fDuration, 0.5f);

    // Bound to a level holding the object, the bar written again gives the same bytes.
    m_pStage->Place("door", 7);
    bar.SetScene(m_pStage->Scene());
    EXPECT_EQ(WriteBar(bar), bytes);
}

TEST_F(TimeBarTest, OlderVersionsAndTheHeaderlessBodyPlaceTheCodeAndTheTypeByVersion)
{
    for (const u16 version : {0, 1, 2, 3, 4})
    {
        SCOPED_TRACE(version);
        TimeBar bar;
        const Bytes body = OldBody(version);
        // Version 0 is the bare body; every later version is wrapped in a "TIMB" chunk of that
        // version.
        ASSERT_TRUE(ReadBar(bar, version ? InChunk(version, body) : body));
        EXPECT_EQ(bar.TimeBarType(), version >= 4 ? 5 : 0);
        ASSERT_EQ(bar.NumLines(), 1);
        EXPECT_EQ(SpecificLine(bar, 0, 0).m_dwMessageID, 0xA0006u);
        const MessageBlock* block = bar.Line(0).Line(0)->Section(0)->Block(0);
        EXPECT_EQ(block->m_fStart, 0.5f);
        EXPECT_EQ(static_cast<const SpecificMessageBlock*>(block)->GetVar(0)->As<VarInt>()->m_nInt, 9);
        // The object waits for a scene: a handle table of the bar's own holds it.
        ASSERT_NE(bar.m_pRSD, nullptr);
        EXPECT_EQ(bar.m_pRSD->m_pHF->m_aHandles.Count(), 1);
    }
}

TEST_F(TimeBarTest, AHeaderlessGeneralBlockHoldsItsMessageInTheHandleForm)
{
    ByteWriter w;
    w.U32(1).U32(0).U8(0).U16(1).U16(1).U16(GeneralMessageLine::kGeneral).U16(1);
    w.U8(MessageBlock::kGeneral).F32(1.0f).F32(2.0f);
    // The general block's message is stored as flags 0, ID 0x10042, delay 0.0, object handle GUID
    // 8 and a parameter count of 0; after that comes the line's object with GUID 7.
    StoredHandle(w.U16(0).U32(0x10042).F32(0.0f), kSubjectID, 8).U32(0); // flags, ID, delay, object, no parameter
    StoredHandle(w.U16(0), kSubjectID, 7);
    TimeBar bar;
    ASSERT_TRUE(ReadBar(bar, w.bytes));
    const GeneralMessageBlock* block = static_cast<const GeneralMessageBlock*>(bar.Line(0).Line(0)->Section(0)->Block(0));
    EXPECT_EQ(block->GetVar()->m_nID, 0x10042);
    EXPECT_EQ(bar.m_pRSD->m_pHF->m_aHandles.Count(), 2); // the line's object and the message's
}

TEST_F(TimeBarTest, BadPayloadsFailTheLoadAndLeaveTheBarEmpty)
{
    const Bytes good = OldBody(4);
    Bytes badLineType = good;
    // Offset 13 is 4 + 4 + 1 + 2 + 2: the bytes of the section count, data, flag, object-line
    // count and function-line count, so it lands on the line type's low byte.
    badLineType[13] = 3; // the function-line type
    Bytes badBlockType = good;
    // Offset 21 is 13 + 2 (line type) + 4 (the code, stored before the count at version 4) + 2
    // (block count), which is the block-type byte.
    badBlockType[21] = 2; // the block type after the code and the block count
    struct Case
    {
        const char* m_name;
        Bytes m_bytes;
        const char* m_report;
    } cases[] = {
        {"version 5", InChunk(5, good), "Unsupported Version in Archive"},
        {"function-line type 3", InChunk(4, badLineType), "Unknown function line type in time bar"},
        {"block type 2", InChunk(4, badBlockType), "Unknown message block type in time bar"},
        {"section count past the data", ByteWriter().U32(0x10000000).U32(1).bytes,
         "Count in archive larger than the data left"},
        {"a foreign chunk read as a bare body", ByteWriter().Chunk(ArchiveMagic("GAME"), 1, good).bytes,
         "Count in archive larger than the data left"},
        {"cut short", Bytes(good.begin(), good.end() - 6), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        DialogRecorder::Texts().clear();
        const u32 before = MemoryInUse();
        TimeBar bar;
        EXPECT_FALSE(ReadBar(bar, c.m_bytes));
        EXPECT_EQ(bar.NumLines(), 0);
        EXPECT_EQ(bar.NumSections(), 0);
        // A failed load must free whatever it allocated, so the class's charged memory ends where
        // it started.
        EXPECT_EQ(MemoryInUse(), before);
        if (c.m_report)
        {
            EXPECT_TRUE(dialogs.Saw(c.m_report));
        }
    }
    DialogRecorder::Texts().clear();
}

TEST_F(TimeBarTest, OnlyReadingChargesTheClassAndDiscardingGivesItBack)
{
    BarPlan plan;
    plan.Sections({0}).On(7).Line(GeneralMessageLine::kSpecific, 0xA0010).Do(0, 0.0f, 1.0f, {new VarInt(1)});
    plan.Line(GeneralMessageLine::kCameraTrack);
    const Bytes bytes = plan.Write();
    const u32 before = MemoryInUse();

    ResourceHandle h = Put("door.tmb", bytes);
    ASSERT_NE(h->Lock(), nullptr);
    TimeBar& bar = *Bar(h);
    // One section gives one SectionInfo, and the camera-track line is charged only its own size
    // because it has no sections.
    const u32 size = bar.GetSizeof();
    EXPECT_EQ(size, sizeof(SectionInfo) + bar.Line(0).GetSize());
    EXPECT_EQ(bar.Line(0).GetSize(), sizeof(ObjectFunctionLine) + bar.Line(0).Line(0)->GetSize() +
                                         sizeof(CameraTrackLine));
    EXPECT_EQ(MemoryInUse(), before + size);
    WriteBar(bar); // writing charges nothing
    EXPECT_EQ(MemoryInUse(), before + size);
    // Discarding frees the tree and refunds the charge; the next Lock reads the file again and
    // charges the same size.
    h->Discard();
    EXPECT_EQ(MemoryInUse(), before);
    EXPECT_EQ(bar.NumLines(), 0);
    ASSERT_NE(h->Lock(), nullptr); // read again on the next lock
    EXPECT_EQ(MemoryInUse(), before + size);
}

TEST_F(TimeBarTest, ABarWithNoSectionsChargesOnlyItsLines)
{
    BarPlan plan;
    plan.Sections({}).On(7).Line(GeneralMessageLine::kGeneral);
    TimeBar bar;
    ASSERT_TRUE(ReadBar(bar, plan.Write()));
    EXPECT_EQ(bar.Line(0).Line(0)->Section(0), nullptr);
    // With zero sections, the bar's sections and each line's sections add nothing, so only the two
    // line objects are charged.
    EXPECT_EQ(bar.GetSizeof(), sizeof(ObjectFunctionLine) + sizeof(GeneralMessageLine));
}

TEST_F(TimeBarTest, LockingForASceneBindsTheLineObjectsByGuid)
{
    Subject* door = m_pStage->Place("door", 7);
    BarPlan plan;
    plan.Sections({0}).On(7).Line(GeneralMessageLine::kGeneral).On(9).Line(GeneralMessageLine::kGeneral);
    ResourceHandle h = Put("door.tmb", plan.Write());
    // Locking for this scene resolves each line's GUID against the stage's objects.
    SceneResourcePtr<TimeBar> bar(h, m_pStage->Scene());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->Line(0).GetObject().Ptr(), door);
    EXPECT_TRUE(bar->Line(1).GetObject().IsNull()); // no object of that GUID in the scene
    const u32 bound = door->m_RefCnt;
    h->Discard();
    EXPECT_EQ(door->m_RefCnt, bound - 2); // the bar's reference went with its tree
}

TEST_F(TimeBarTest, AGeneralBlockSendsAfterItsStartAndFinishesAfterItsEnd)
{
    BarPlan plan;
    plan.Sections({0}).On(7).Line(GeneralMessageLine::kGeneral).Send(0, 1.0f, 2.0f, 0x10042);
    std::vector<Handle<Subject>> standIns;
    TimeBar* bar = plan.Build(standIns);
    standIns[0]->m_name = "door";
    const MessageBlock& block = *bar->Line(0).Line(0)->Section(0)->Block(0);
    struct Step
    {
        float m_fTime;
        u8 m_nState;
        bool m_bSent;
    } steps[] = {{1.0f, 0, false}, {1.0001f, 1, true}, {3.0f, 1, false}, {3.0001f, 2, false}, {9.0f, 2, false}};
    u8 state = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.m_fTime);
        block.Execute(step.m_fTime, state);
        EXPECT_EQ(state, step.m_nState);
        EXPECT_EQ(TakeMessages(), step.m_bSent ? std::vector<std::string>{"door.Msg 10042"} : std::vector<std::string>{});
    }
    delete bar;
    standIns[0]->Destroy();
}
