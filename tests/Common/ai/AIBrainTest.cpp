// Brains: the exclusive rule, child brains and the brain commands, the instance record, the brain
// resource's chunk, the brain generator and the brain task.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "Common/base/ArchiveVersions.h"
#include "tests/Common/ai/AIBrainTestSupport.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/LogLines.h"

using namespace aitest;

namespace
{
constexpr u32 kBrnMagic = ArchiveMagic("BRN");

// A brain command for the brain: [brain, extra...] or the brain alone.
Var* For(const Handle<AIBrain>& brain, std::initializer_list<Var*> extra = {})
{
    auto* pGUID = new VarGUID;
    pGUID->m_hBT = brain;
    if (extra.size() == 0)
        return pGUID;
    VarArray* pArray = MakeArray({pGUID});
    for (Var* p : extra)
        *pArray->m_apVars.Append() = p;
    return pArray;
}
}

// Exclusive: of the frame's firings only the greatest priority posts, the first of equals, never
// one of priority -1; every one that reached 100 resets and goes deaf. Not exclusive: all post.
TEST_F(AIBrains, TheExclusiveRule)
{
    const struct
    {
        const char* what;
        bool exclusive;
        s32 priorityA, priorityB;
        std::vector<u32> posted;
    } rows[] = {
        {"equals: the first", true, 5, 5, {kOutA}},
        {"the greater", true, 2, 3, {kOutB}},
        {"-1 never", true, -1, -1, {}},
        {"not exclusive: all", false, -1, 5, {kOutA, kOutB}},
    };
    for (const auto& row : rows)
    {
        const Handle<AIBrain> brain = Make(BrainRes(Name(row.what), {{0, 100, 1, row.priorityA, kOutA}, {0, 100, 1, row.priorityB, kOutB}}),
                                           row.exclusive);
        brain->Animate(0.1f);
        EXPECT_EQ(Posted(), row.posted) << row.what;
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(brain->m_aIntegrators[i].m_fValue, 0) << row.what;
            EXPECT_EQ(brain->m_aIntegrators[i].m_fRefractory, 1) << row.what;
        }
        brain->Destroy();
    }
}

// A child is replaced only by another resource of higher priority, or of priority -1; it follows
// its parent's steps and messages; brain commands find their brain down the chain.
TEST_F(AIBrains, ChildBrainsAndTheBrainCommands)
{
    const ResourceHandle parentRes = BrainRes("parent", {});
    const ResourceHandle childRes = BrainRes("child", {{0, 0, 0, 0, kOutA}});
    const ResourceHandle otherRes = BrainRes("other", {{}});
    Input(childRes, 0, kStimulus, AILIntegrator::MSG_ADD, new VarFloat(150));
    const Handle<AIBrain> brain = Make(parentRes);
    brain->SetChild(childRes, 3);
    const Handle<AIBrain> child = brain->GetChild();
    ASSERT_TRUE(child.IsValid());
    // A parent of no integrators passes its messages and steps on.
    Var* result = nullptr;
    EXPECT_FALSE(brain->MessageProc(Msg(kStimulus), result));
    EXPECT_EQ(child->m_aIntegrators[0].m_fValue, 150);
    brain->Animate(0.0f);
    EXPECT_EQ(Posted(), std::vector<u32>{kOutA});
    child->m_aIntegrators[0].m_fValue = 42;

    const struct
    {
        const ResourceHandle* res;
        int priority;
        bool replaced;
    } rows[] = {{&childRes, 9, false}, {&otherRes, 3, false}, {&otherRes, 2, false}, {&otherRes, 4, true}, {&childRes, -1, true}};
    for (const auto& row : rows)
    {
        const Handle<AIBrain> before = brain->GetChild();
        brain->SetChild(*row.res, row.priority);
        EXPECT_EQ(!(brain->GetChild() == before), row.replaced) << row.priority;
        EXPECT_EQ(brain->GetChild()->GetResource(), row.replaced ? *row.res : before->GetResource()) << row.priority;
        EXPECT_EQ(before->IsDestroyed(), row.replaced);
    }

    // Commands: addressed down the chain; for no brain of the chain, false.
    const Handle<AIBrain> grandchild = [&] {
        brain->GetChild()->SetChild(otherRes, 0);
        return brain->GetChild()->GetChild();
    }();
    ASSERT_TRUE(grandchild.IsValid());
    grandchild->m_iVariable = 0;
    EXPECT_TRUE(brain->MessageProc(Msg(AIBrain::MSG_SET_VARIABLE, For(grandchild, {new VarInt(77)})), result));
    EXPECT_EQ(grandchild->m_iVariable, 77);
    EXPECT_TRUE(brain->MessageProc(Msg(AIBrain::MSG_GET_VARIABLE, For(grandchild)), result));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->As<VarInt>()->m_nInt, 77);
    delete result;
    result = nullptr;
    EXPECT_TRUE(brain->MessageProc(Msg(AIBrain::MSG_GET_CHILD, For(brain)), result));
    EXPECT_EQ(result->As<VarResource>()->m_hResource, childRes);
    delete result;
    result = nullptr;
    EXPECT_TRUE(brain->MessageProc(Msg(AIBrain::MSG_GET_RESOURCE, For(grandchild)), result));
    EXPECT_EQ(result->As<VarResource>()->m_hResource, otherRes);
    delete result;
    result = nullptr;
    EXPECT_FALSE(brain->MessageProc(Msg(AIBrain::MSG_RESET, For(Handle<AIBrain>(new AIBrain))), result));
    // A reset of the child: its integrators back to their defaults, its own child gone.
    const Handle<AIBrain> middle = brain->GetChild();
    middle->m_aIntegrators[0].m_fValue = 42;
    EXPECT_TRUE(brain->MessageProc(Msg(AIBrain::MSG_RESET, For(middle)), result));
    EXPECT_EQ(middle->m_aIntegrators[0].m_fValue, 0);
    EXPECT_TRUE(middle->GetChild().IsNull());
    EXPECT_TRUE(grandchild->IsDestroyed());
    EXPECT_TRUE(brain->MessageProc(Msg(AIBrain::MSG_DROP_CHILD, For(brain)), result));
    EXPECT_TRUE(middle->IsDestroyed());
    EXPECT_TRUE(brain->MessageProc(Msg(AIBrain::MSG_GET_CHILD, For(brain)), result));
    EXPECT_TRUE(result->As<VarResource>()->m_hResource.IsNull());
    delete result;
    brain->Destroy();
}

// A brain of a name that leaves the brain folder is refused with a message, as is a brain whose
// resource does not load.
TEST_F(AIBrains, BrainsOfNamesOutsideTheFolderAreRefused)
{
    for (const char* name : {"..\\Levels\\x.brn", "/etc/x.brn", "C:\\x.brn", "sub\\..\\..\\x.brn"})
    {
        DialogRecorder dialogs;
        EXPECT_TRUE(Make(BrainRes(name, {{}})).IsNull()) << name;
        EXPECT_FALSE(dialogs.Quiet()) << name;
    }
    EXPECT_TRUE(Make(BrainRes("sub\\fine.brn", {{}})).IsValid());
}

// The instance record: a chain of child brains with their integrators reads back whole; a chain
// deeper than eight fails the load, as do counts beyond the bytes left.
TEST_F(AIBrains, TheInstanceRecord)
{
    const ResourceHandle res = BrainRes("record", {{1, 2}, {3, 4}});
    const Handle<AIBrain> brain = Make(res, true, 6);
    brain->SetChild(res, 2);
    brain->m_iVariable = 12;
    brain->m_aIntegrators[1].m_fValue = 55;
    brain->m_aIntegrators[1].m_fRefractory = 0.5f;
    brain->GetChild()->m_aIntegrators[0].m_bFireEnabled = 0;
    const Bytes bytes = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { brain->Serialize(ar); });
    const auto read = [&](const Bytes& b, Handle<AIBrain>& into) {
        into = Handle<AIBrain>(new AIBrain);
        MemoryReader reader(b);
        return reader.Open(Archive::Headerless, 0, nullptr) && (into->Serialize(*reader), reader->Close());
    };
    Handle<AIBrain> back;
    ASSERT_TRUE(read(bytes, back));
    EXPECT_STREQ(back->GetResource()->m_pszName, "record");
    EXPECT_EQ(back->m_iVariable, 12);
    EXPECT_EQ(back->m_iPriority, 6);
    EXPECT_EQ(back->m_bExclusive, 1);
    ASSERT_EQ(back->m_aIntegrators.Count(), 2);
    EXPECT_EQ(back->m_aIntegrators[1].m_fValue, 55);
    EXPECT_EQ(back->m_aIntegrators[1].m_fRefractory, 0.5f);
    EXPECT_EQ(back->m_aIntegrators[1].m_iIndex, 1);
    ASSERT_TRUE(back->GetChild().IsValid());
    EXPECT_EQ(back->GetChild()->m_iPriority, 2);
    EXPECT_EQ(back->GetChild()->m_aIntegrators[0].m_bFireEnabled, 0);
    back->Destroy();

    // Chains built by hand, 8 and 9 brains long.
    for (const int n : {8, 9})
    {
        std::vector<Handle<AIBrain>> chain;
        for (int i = 0; i < n; ++i)
        {
            chain.push_back(Handle<AIBrain>(new AIBrain));
            if (i > 0)
                chain[size_t(i) - 1]->m_hChild = chain.back();
        }
        const Bytes deep = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { chain[0]->Serialize(ar); });
        DialogRecorder dialogs;
        EXPECT_EQ(read(deep, back), n <= AIBrain::kMaxChain) << n;
        EXPECT_EQ(dialogs.Quiet(), n <= AIBrain::kMaxChain) << n;
        back->Destroy();
        chain[0]->Destroy();
    }
    // An integrator count far beyond the bytes: a null resource name, then the count.
    ByteWriter w;
    w.U32(1).U8(0).U32(0x10000000).Zeros(64);
    EXPECT_FALSE(read(w.bytes, back));
    EXPECT_EQ(back->m_aIntegrators.Count(), 0);
    back->Destroy();
    brain->Destroy();
}

namespace
{
// The resource tests: brains in "BRN" chunks read as the resource system reads them.
class BrainResource : public AIBrains
{
public:
    // A brain chunk of n integrators of distinct values, written by the resource's own Serialize,
    // with the version (and magic) in its header changed as given.
    static Bytes Chunk(int n, u16 version = 2, u32 magic = kBrnMagic)
    {
        const ResourceHandle h = BrainRes("written", {});
        for (int i = 0; i < n; ++i)
        {
            AILIntegratorDefaults& r = *Of(h).m_aIntegratorDefaults.Append();
            r.m_iPriority = i;
            r.m_fDecay = 10.0f * f32(i);
            r.m_fRefractoryTime = 0.5f;
            r.m_fInitialValue = 3.0f;
            r.m_bFireEnabled = u8(i % 2);
            r.m_OutputMsg.m_nID = 0x110003 + u32(i);
            r.m_OutputMsg.m_pParam = new VarInt(i);
            for (int k = 0; k < i; ++k)
            {
                LIntInput& input = *r.m_aInputs.Append();
                input.m_nTriggerID = 0x150008 + u32(k);
                input.m_Msg.m_nID = AILIntegrator::MSG_ADD;
                input.m_Msg.m_pParam = new VarFloat(f32(k));
            }
        }
        Bytes bytes = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { Of(h).Serialize(ar); });
        ByteWriter header;
        header.U32(magic).U16(version);
        std::copy(header.bytes.begin(), header.bytes.end(), bytes.begin());
        return bytes;
    }
    // A resource of the brain tree by its name, as levels name brains.
    static ResourceHandle Named(const char* pszName)
    {
        return G_ResourceDirectory.GetResourceTree(AIResourceBrain::kClassID)->Add(pszName);
    }
    static bool Load(const ResourceHandle& h, const Bytes& bytes)
    {
        auto* archive = new Archive;
        archive->Open(new MemoryArchiveStream(const_cast<u8*>(bytes.data()), u32(bytes.size())),
                      Archive::Headerless | Archive::OwnStream, 0, nullptr);
        return h->Load(archive);
    }
    static u32& MemoryInUse() { return G_ResourceDirectory.Stats(AIResourceBrain::kClassID).m_dwMemoryUsed; }
};
}

// Versions 1 and 2 of 0, 1 and 3 integrators read the same records, and the memory they count
// goes when the resource is discarded.
TEST_F(BrainResource, ReadsVersionsOneAndTwo)
{
    for (const u16 version : {u16(1), u16(2)})
        for (const int n : {0, 1, 3})
        {
            const ResourceHandle h = Named("read.brn");
            ASSERT_TRUE(Load(h, Chunk(n, version))) << version << " " << n;
            const AIResourceBrain& brain = Of(h);
            ASSERT_EQ(brain.Count(), n);
            for (int i = 0; i < n; ++i)
            {
                const AILIntegratorDefaults& r = *brain.GetDefaults(i);
                EXPECT_EQ(r.m_iPriority, i);
                EXPECT_EQ(r.m_fDecay, 10.0f * f32(i));
                EXPECT_EQ(r.m_bFireEnabled, i % 2);
                EXPECT_EQ(u32(r.m_OutputMsg.m_nID), 0x110003u + u32(i));
                ASSERT_EQ(r.m_aInputs.Count(), i);
                if (i > 0)
                {
                    EXPECT_EQ(r.m_aInputs[i - 1].m_nTriggerID, 0x150008u + u32(i - 1));
                }
            }
            EXPECT_EQ(MemoryInUse() > 0, n > 0);
            h->Discard();
            EXPECT_EQ(MemoryInUse(), 0u);
        }
}

// Written at version 2 by its own Serialize and read back.
TEST_F(BrainResource, RoundTrip)
{
    const ResourceHandle h = BrainRes("trip", {{7, 8, 9, 3, 0x110020, MakeArray({new VarInt(1)})}});
    Input(h, 0, 0x15000C, AILIntegrator::MSG_ADD, new VarFloat(25));
    const Bytes bytes = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { Of(h).Serialize(ar); });
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 2) << "written at version 2";
    const ResourceHandle back = Named("back.brn");
    ASSERT_TRUE(Load(back, bytes));
    const AILIntegratorDefaults& r = *Of(back).GetDefaults(0);
    EXPECT_EQ(r.m_fDecay, 7);
    EXPECT_EQ(r.m_fInitialValue, 8);
    EXPECT_EQ(r.m_fRefractoryTime, 9);
    EXPECT_EQ(r.m_iPriority, 3);
    ASSERT_EQ(r.m_aInputs.Count(), 1);
    EXPECT_EQ(r.m_aInputs[0].m_nTriggerID, 0x15000Cu);
    EXPECT_EQ(u32(r.m_aInputs[0].m_Msg.m_nID), AILIntegrator::MSG_ADD);
    EXPECT_EQ(r.m_aInputs[0].m_Msg.m_pParam->As<VarFloat>()->m_fFloat, 25);
    EXPECT_EQ(r.m_OutputMsg.m_pParam->As<VarArray>()->Element(0)->As<VarInt>()->m_nInt, 1);
}

// A foreign magic, an unknown version, a count beyond the bytes and a record cut short fail the
// load with a message and leave the resource empty; a controller given such a brain has none.
TEST_F(BrainResource, RefusedChunksAndBadCountsFailTheLoad)
{
    const Bytes three = Chunk(3);
    const struct
    {
        const char* what;
        Bytes bytes;
    } rows[] = {
        {"foreign magic", Chunk(3, 2, ArchiveMagic("BRX"))},
        {"version 3", Chunk(3, 3)},
        {"count beyond the bytes", ByteWriter().Chunk(kBrnMagic, 2, ByteWriter().U32(0x7FFFFFFF).Zeros(40).bytes).bytes},
        {"input count beyond the bytes", ByteWriter().Chunk(kBrnMagic, 2, ByteWriter().U32(1).U32(0x7FFFFFFF).Zeros(40).bytes).bytes},
        {"cut short", Bytes(three.begin(), three.end() - 7)},
    };
    for (const auto& row : rows)
    {
        DialogRecorder dialogs;
        const ResourceHandle h = Named(Name(row.what).c_str());
        EXPECT_FALSE(Load(h, row.bytes)) << row.what;
        EXPECT_EQ(Of(h).Count(), 0) << row.what;
        EXPECT_FALSE(dialogs.Quiet()) << row.what;
        EXPECT_EQ(MemoryInUse(), 0u) << row.what;
        EXPECT_TRUE(GeneratorBrain(h).IsNull()) << row.what;
    }
}

// A brain like the sample companion's (its ally in view fills its one integrator, which orders a
// follow of priority 10) damaged as a flipped byte or a set word can damage it: each copy reads
// soundly and runs as its data says, and the reader names the brain and why it does nothing. The
// offsets are the companion's file's: the command's ID (a word at 32), the stimulus's sign (byte
// 61) and the order's priority (a word at 104).
TEST_F(BrainResource, ABrainThatCanDoNothingIsNamed)
{
    const ResourceHandle h = BrainRes("companion", {{100.0f, 0.0f, 1.0f, 0, 0xB0009, MakeArray({new VarInt(10)})}});
    Input(h, 0, 0x15000A, AILIntegrator::MSG_ADD, new VarFloat(100.0f));
    const Bytes sound = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { Of(h).Serialize(ar); });
    ASSERT_EQ(sound.size(), 129u);
    const f32 fill = 100.0f;
    ASSERT_EQ(std::memcmp(&sound[58], &fill, 4), 0);
    ASSERT_EQ(sound[104], 10);
    const struct
    {
        const char* what;
        std::size_t at;
        Bytes bytes;
        const char* line; // null: nothing said
    } rows[] = {
        {"sound", 0, {}, nullptr},
        {"command id", 32, {0xFF, 0xFF, 0xFF, 0x7F}, "integrator 0 can never fire: its value only leaks and no input raises it"},
        {"stimulus sign", 61, {u8(sound[61] ^ 0xFF)}, "integrator 0 can never fire: its value only leaks and no input raises it"},
        {"order priority", 104, {0xFF, 0xFF, 0xFF, 0xFF},
         "integrator 0 posts an order of priority below 0, which the actor's idle task always outranks: the order is "
         "ignored"},
    };
    for (const auto& row : rows)
    {
        Bytes damaged = sound;
        std::copy(row.bytes.begin(), row.bytes.end(), damaged.begin() + std::ptrdiff_t(row.at));
        LogLines log;
        DialogRecorder dialogs;
        const std::string name = Name(row.what);
        EXPECT_TRUE(Load(Named(name.c_str()), damaged)) << row.what;
        EXPECT_TRUE(dialogs.Quiet()) << row.what;
        std::vector<std::string> said;
        const std::vector<std::string> lines = log.Lines();
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(said),
                     [](const std::string& line) { return line.rfind("Brain '", 0) == 0; });
        const std::vector<std::string> expected = {row.line ? "Brain '" + name + "': " + row.line : ""};
        EXPECT_EQ(said, row.line ? expected : std::vector<std::string>()) << row.what;
    }
}

// A brain like the sample companion's with a number its integrator cannot run by: a decay or an
// initial value that is not a number (the value would hold none), a deaf time after firing that
// is not finite (it would never run out). The load fails in one line naming the brain and the
// integrator, and a controller given the brain has none. Numbers it runs by load: a deaf time of
// 0, -1 or 1e30 (it ends at once, or outlasts the game), an infinite decay (the value leaks at
// once).
TEST_F(BrainResource, NumbersAnIntegratorCannotRunByRefuseTheBrain)
{
    const ResourceHandle h = BrainRes("companion", {{100.0f, 0.0f, 1.0f, 0, 0xB0009, MakeArray({new VarInt(10)})}});
    Input(h, 0, 0x15000A, AILIntegrator::MSG_ADD, new VarFloat(100.0f));
    const Bytes sound = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { Of(h).Serialize(ar); });
    // The decay, the deaf time and the initial value, as the companion's file holds them.
    const f32 stored[3] = {100.0f, 1.0f, 0.0f};
    ASSERT_EQ(std::memcmp(&sound[112], stored, sizeof stored), 0);
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    const std::string numbers = "its integrator 0 has a decay or initial value that is not a number";
    const std::string deaf = "its integrator 0 has a deaf time after firing that is not finite";
    const struct
    {
        const char* what;
        std::size_t at;
        f32 value;
        std::string refusal; // empty: it loads
    } rows[] = {
        {"deaf time infinite", 116, inf, deaf},       {"deaf time minus infinity", 116, -inf, deaf},
        {"deaf time not a number", 116, nan, deaf},   {"decay not a number", 112, nan, numbers},
        {"initial value not a number", 120, nan, numbers}, {"deaf time 0", 116, 0.0f, ""},
        {"deaf time -1", 116, -1.0f, ""},             {"deaf time 1e30", 116, 1e30f, ""},
        {"decay infinite", 112, inf, ""},
    };
    for (const auto& row : rows)
    {
        Bytes damaged = sound;
        std::memcpy(&damaged[row.at], &row.value, 4);
        LogLines log;
        DialogRecorder dialogs;
        const std::string name = Name(row.what);
        const ResourceHandle brain = Named(name.c_str());
        EXPECT_EQ(Load(brain, damaged), row.refusal.empty()) << row.what;
        EXPECT_EQ(GeneratorBrain(brain).IsNull(), !row.refusal.empty()) << row.what;
        if (!row.refusal.empty())
        {
            const std::vector<std::string> lines = log.Lines();
            EXPECT_EQ(std::count(lines.begin(), lines.end(),
                                 "AIBrain \\AI\\Brains\\" + name + " could not be used: " + row.refusal),
                      1)
                << row.what;
        }
    }
}

// The generator: 0x130001 resets its brain (and is taken without one); a brain set twice from one
// resource starts afresh each time.
TEST_F(AIBrains, TheGeneratorResetsAndRemakesItsBrain)
{
    delete m_hAI->m_pTaskGen;
    m_hAI->m_pTaskGen = AITaskGen::Create(AITaskGen::CLASS_AITASKGEN_BRAIN);
    m_hAI->m_pTaskGen->Init(Me());
    Var* result = nullptr;
    EXPECT_TRUE(m_hAI->m_pTaskGen->MessageProc(Msg(AITaskGen::MSG_RESET), result));
    const ResourceHandle res = BrainRes("gen", {{0, 20}});
    Input(res, 0, LIntInput::kCreation, AILIntegrator::MSG_ADD, new VarFloat(5));
    const Handle<AIBrain> first = GeneratorBrain(res);
    EXPECT_EQ(first->m_aIntegrators[0].m_fValue, 25) << "the creation input ran";
    first->m_aIntegrators[0].m_fValue = 60;
    Send(A, AITaskGen::MSG_RESET);
    EXPECT_EQ(first->m_aIntegrators[0].m_fValue, 25);
    m_hAI->SetTaskGenBrainRes(res);
    const Handle<AIBrain> second = static_cast<AITaskGenBrain*>(m_hAI->m_pTaskGen)->m_hBrain;
    EXPECT_FALSE(second == first);
    EXPECT_TRUE(first->IsDestroyed());
    EXPECT_EQ(second->m_aIntegrators[0].m_fValue, 25);
}

// The brain task (0xB0016): a brain of its own that it steps; it works until it is cleared.
TEST_F(AIBrains, TheBrainTaskRunsItsBrainUntilCleared)
{
    const ResourceHandle res = BrainRes("task", {{0, 0, 0, 0, kOutA}});
    Input(res, 0, kStimulus, AILIntegrator::MSG_ADD, new VarFloat(120));
    auto* pRes = new VarResource;
    pRes->m_hResource = res;
    Send(A, AITaskBrain::MSG_ORDER, MakeArray({new VarInt(5), pRes, new VarInt(0), new VarBool(true)}));
    Step(1.0f);
    ASSERT_EQ(m_hAI->GetCurrentTaskID(), AITask::CLASS_AITASK_BRAIN);
    Send(A, kStimulus);
    Step(1.1f);
    EXPECT_EQ(Posted(), std::vector<u32>{kOutA});
    for (int i = 0; i < 3; ++i)
        Step(1.2f + 0.1f * f32(i));
    EXPECT_EQ(m_hAI->GetCurrentTaskID(), AITask::CLASS_AITASK_BRAIN);
    Send(A, AIController::MSG_CLEAR);
    Step(2.0f);
    EXPECT_EQ(m_hAI->GetCurrentTaskID(), AITask::CLASS_AITASK_IDLE);
}
