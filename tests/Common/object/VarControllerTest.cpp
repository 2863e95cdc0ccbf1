/*
 * Exercises the variable controller through the messages an object sends itself and through the
 * object's typed accessors. The tests cover setting, reading, counting and indexing variables,
 * flag-word operations, refusals of wrong kinds and indices, cloning, archive round trips and the
 * Fixup applied after reading older tables. GiveVars attaches a controller already filled with ID
 * and value pairs, Ask sends one message and turns the answer into log text, and Text reads a
 * variable straight from the table. Each test can then compare what a message answered with what
 * the table holds afterwards. Journal checks show that variable messages stop at the controller,
 * even the ones it declines.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Common/base/Memory.h"
#include "Common/object/VarController.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/object/ObjectTestSupport.h"
#include "tests/Common/object/VarTestSupport.h"

namespace
{
// A table entry as GiveVars takes it: a 16-bit variable ID and its value, which may be null.
typedef std::pair<s16, Var*> IdVar;

class VarControllerTest : public ObjectTest
{
protected:
    // A variable controller on the object holding the pairs (it owns the values).
    static VarController* GiveVars(Subject* object, std::initializer_list<IdVar> pairs)
    {
        // The controller is made through the class factory and cast down from the base handle
        // Create returns.
        Handle<BaseController> made = BaseController::Create(CLASS_VAR_CONTROLLER);
        VarController* vars = static_cast<VarController*>(made.Ptr());
        // Init ties the controller to the object. The table is then sized to the pair count and
        // filled in the given order, with duplicates and null values included.
        vars->Init(Handle<ControlledObject>(object));
        EXPECT_TRUE(vars->m_aVars.Allocate(int(pairs.size())));
        int i = 0;
        for (const IdVar& p : pairs)
            vars->m_aVars[i++] = {p.first, p.second};
        return vars;
    }
    // Sends the message to the object itself and returns the answer's text ("" for none).
    static std::string Ask(Subject* object, u32 id, Var* param)
    {
        Var* result = nullptr;
        // The object is both sender and receiver, and the answer comes back through result, which
        // stays null when nothing answers.
        object->MessageSend(Handle<ControlledObject>(object), id, param, result, false);
        // Owning the answer in a VarPtr frees it once its text has been taken.
        VarPtr answer(result);
        return answer ? LogText(*answer) : "";
    }
    static std::string Text(VarController* vars, int id)
    {
        // Find gives the stored value itself, or null for an absent ID or a null value.
        Var* v = vars->Find(id);
        return v ? LogText(*v) : "";
    }
};

VarArray* IdAnd(s16 id, std::initializer_list<Var*> rest)
{
    // The first element is the variable ID the message addresses, and the rest are its arguments.
    VarArray* a = MakeArray({new VarVarID(id)});
    for (Var* v : rest)
    {
        // Grows the array by one slot per argument and puts the argument in the new last slot.
        a->m_apVars.Resize(a->Count() + 1);
        a->m_apVars[a->Count() - 1] = v;
    }
    return a;
}
}

TEST_F(VarControllerTest, FlagWordSequence)
{
    Subject* object = MakeSubject();
    VarController* vars = GiveVars(object, {{20, new VarFlags(0x5)}});
    // Each expected word follows from the previous one. 5|2 gives 7, clearing 1 gives 6, and 6^0xF
    // gives 9. A false condition leaves 9 and a true one sets 0x10 for 0x19. The test of 0x11
    // answers 0x19&0x11 = 17 without changing the word, and the last step sets the word to 0.
    const struct
    {
        u32 id;
        VarArray* args;
        const char* answer;
        u32 word;
    } steps[] = {
        {0x20007, IdAnd(20, {new VarFlags(0x2)}), "", 0x7},
        {0x20008, IdAnd(20, {new VarFlags(0x1)}), "", 0x6},
        {0x20009, IdAnd(20, {new VarFlags(0xF)}), "", 0x9},
        {0x2000A, IdAnd(20, {new VarFlags(0x10), new VarBool(false)}), "", 0x9},
        {0x2000A, IdAnd(20, {new VarFlags(0x10), new VarBool(true)}), "", 0x19},
        {0x2000B, IdAnd(20, {new VarFlags(0x11)}), "Var Flags 17", 0x19},
        {0x2000C, IdAnd(20, {new VarFlags(0)}), "", 0},
    };
    for (const auto& s : steps)
    {
        EXPECT_EQ(Ask(object, s.id, s.args), s.answer) << std::hex << s.id;
        EXPECT_EQ(vars->Find(20)->As<VarFlags>()->m_Flags.m_dwFlags, s.word) << std::hex << s.id;
    }
    // Every variable message is consumed: the object's own handler never sees one.
    EXPECT_TRUE(JournalOf("Msg 20007").empty());
}

TEST_F(VarControllerTest, SetConvertsToTheVariablesKindAndMissingVariablesStayMissing)
{
    Subject* object = MakeSubject();
    VarController* vars = GiveVars(object, {{22, new VarInt(0)}});
    // Float 2.9 is truncated to 2 when stored in the Int variable, and Bool true becomes 1.
    Ask(object, 0x20002, IdAnd(22, {new VarFloat(2.9f)}));
    EXPECT_EQ(Text(vars, 22), "Var Int 2");
    Ask(object, 0x20002, IdAnd(22, {new VarBool(true)}));
    EXPECT_EQ(Text(vars, 22), "Var Int 1");

    // Setting an absent ID creates nothing.
    Ask(object, 0x20002, IdAnd(7, {new VarFloat(1.0f)}));
    EXPECT_EQ(vars->Find(7), nullptr);
    // A presence query answers a Bool either way. A read of an absent variable answers nothing,
    // and a count of it answers 0.
    EXPECT_EQ(Ask(object, 0x20005, new VarVarID(7)), "Var Bool false");
    EXPECT_EQ(Ask(object, 0x20005, new VarVarID(22)), "Var Bool true");
    EXPECT_EQ(Ask(object, 0x20001, new VarVarID(7)), "");
    EXPECT_EQ(Ask(object, 0x2000D, new VarVarID(7)), "Var Int 0");
}

TEST_F(VarControllerTest, AnswersAreCopies)
{
    Subject* object = MakeSubject();
    VarController* vars = GiveVars(object, {{25, new VarFloat(1.5f)}});
    Var* result = nullptr;
    // The answer is a separate value: changing it and deleting it leave the stored 1.5 as it was.
    object->MessageSend(Handle<ControlledObject>(object), 0x20001, new VarVarID(25), result, false);
    ASSERT_NE(result, nullptr);
    result->As<VarFloat>()->m_fFloat = 9.0f;
    delete result;
    EXPECT_EQ(Text(vars, 25), "Var Float 1.500");
}

TEST_F(VarControllerTest, ArrayMessages)
{
    Subject* object = MakeSubject();
    VarController* vars = GiveVars(object, {{2, MakeArray({new VarInt(1), new VarFloat(2.0f), new VarInt(3)})}});
    // The count of an array variable is its element count, here 3.
    EXPECT_EQ(Ask(object, 0x2000D, new VarVarID(2)), "Var Int 3");
    EXPECT_EQ(Ask(object, 0x20003, IdAnd(2, {new VarInt(1)})), "Var Float 2.000");
    // The Float 7.8 written at index 2 takes that element's Int kind and is truncated to 7.
    Ask(object, 0x20004, IdAnd(2, {new VarInt(2), new VarFloat(7.8f)}));
    EXPECT_EQ(LogText(*vars->Find(2)), "Var Array (3 Var Int 1, Var Float 2.000, Var Int 7)");
    // This request indexes the array it carries rather than a variable. Its first element is the
    // array and its second the index, so index 1 of (4, 5) answers 5.
    EXPECT_EQ(Ask(object, 0x20006, MakeArray({MakeArray({new VarInt(4), new VarInt(5)}), new VarInt(1)})), "Var Int 5");
}

// The data sends only well-formed requests; anything else changes nothing and answers nothing.
TEST_F(VarControllerTest, WrongKindsAndIndicesChangeNothing)
{
    Subject* object = MakeSubject();
    VarController* vars = GiveVars(object, {{2, MakeArray({new VarInt(1)})}, {20, new VarFloat(1.0f)}});
    // Indices 1 and -1 fall outside the one-element array, and so does index 5 for a write.
    // Variable 20 is a Float, so indexing, counting and flag operations on it are declined. The
    // carried array has no index 3, and a flag-word request on the array variable is declined too.
    const struct
    {
        u32 id;
        Var* param;
    } requests[] = {
        {0x20003, IdAnd(2, {new VarInt(1)})},
        {0x20003, IdAnd(2, {new VarInt(-1)})},
        {0x20004, IdAnd(2, {new VarInt(5), new VarInt(9)})},
        {0x20003, IdAnd(20, {new VarInt(0)})},
        {0x2000D, new VarVarID(20)},
        {0x20006, MakeArray({MakeArray({new VarInt(4)}), new VarInt(3)})},
        {0x20007, IdAnd(20, {new VarFlags(1)})},
        {0x2000B, IdAnd(20, {new VarFlags(1)})},
        {0x2000C, IdAnd(2, {new VarFlags(1)})},
    };
    for (const auto& r : requests)
        EXPECT_EQ(Ask(object, r.id, r.param), "") << std::hex << r.id;
    EXPECT_EQ(Text(vars, 2), "Var Array (1 Var Int 1)");
    EXPECT_EQ(Text(vars, 20), "Var Float 1.000");
    // Even declined variable requests never reach the object's own handler.
    EXPECT_TRUE(JournalOf("Msg 20003").empty());
}

TEST_F(VarControllerTest, TheFirstPairOfAnIdIsTheVariable)
{
    Subject* object = MakeSubject();
    // Two pairs share ID 5: the write goes to the earlier pair and leaves the later one untouched.
    VarController* vars = GiveVars(object, {{5, new VarInt(1)}, {5, new VarInt(2)}});
    Ask(object, 0x20002, IdAnd(5, {new VarInt(9)}));
    EXPECT_EQ(LogText(*vars->m_aVars[0].m_pVar), "Var Int 9");
    EXPECT_EQ(LogText(*vars->m_aVars[1].m_pVar), "Var Int 2");
}

TEST_F(VarControllerTest, ObjectAccessors)
{
    Subject* object = MakeSubject();
    GiveVars(object, {{0, new VarFloat(2.5f)}, {20, new VarFlags(6)}, {22, new VarInt(-4)}});
    int i = 7;
    float f = 0.0f;
    Flags w(0);
    // A read of the wrong kind fails and leaves the output alone: variable 0 is a Float, so i
    // stays 7.
    EXPECT_FALSE(object->GetVarInt(0, i));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(object->GetVarFloat(0, f));
    EXPECT_EQ(f, 2.5f);
    EXPECT_TRUE(object->GetVarFlags(20, w));
    EXPECT_EQ(w.m_dwFlags, 6u);
    EXPECT_TRUE(object->GetVarInt(22, i));
    EXPECT_EQ(i, -4);
    // Writing a float into the Int variable 22 stores 3.7 truncated to 3.
    EXPECT_TRUE(object->SetVarFloat(22, 3.7f));
    EXPECT_TRUE(object->GetVarInt(22, i));
    EXPECT_EQ(i, 3);
    // A write to an absent ID reports success without creating the variable.
    EXPECT_TRUE(object->SetVarFloat(99, 1.0f));
    EXPECT_TRUE(object->HasVar(22));
    EXPECT_FALSE(object->HasVar(99));

    // An object with no variable controller behaves the same way: it has no variables, reads fail
    // and writes report success.
    Subject* bare = MakeSubject("bare");
    EXPECT_FALSE(bare->HasVar(0));
    EXPECT_FALSE(bare->GetVarFloat(0, f));
    EXPECT_TRUE(bare->SetVarFloat(0, 1.0f));
}

// The reads lend the message its parameter: a controller ahead of the variables sees the ID asked
// for, from the object itself, and a read leaves nothing allocated whether or not the variable
// exists. A message the variable controller declines does not make it pass by the next ones.
TEST_F(VarControllerTest, ReadsLendTheirParameterAndDeclinedMessagesKeepTheControllerHearing)
{
    Subject* object = MakeSubject();
    // Attached at PRIORITY_COMMON + 1, so it is ahead of the variable controller.
    Handle<Probe> ahead = Attach(object, "ahead", BaseController::PRIORITY_COMMON + 1);
    std::vector<int> asked;
    // Reserving capacity up front keeps the four pushes in the probe from allocating.
    asked.reserve(8);
    ahead->m_answer = [&](const VarMessage& msg, Var*&) {
        const VarVarID* id = msg.m_pParam ? msg.m_pParam->As<VarVarID>() : nullptr;
        EXPECT_EQ(msg.m_Object.m_hBT.Ptr(), static_cast<BaseTarget*>(object));
        // Records the asked ID, or -100 when the parameter is absent or not a VarVarID, and
        // declines so the message carries on.
        asked.push_back(id ? id->m_nVarID : -100);
        return false;
    };
    VarController* vars = GiveVars(object, {{4, new VarFloat(1.5f)}});
    // An unknown message with no parameter is declined all the way and records -100. Afterwards
    // the variable controller must still be listening.
    EXPECT_EQ(Ask(object, 0x7777, nullptr), "");
    EXPECT_FALSE(vars->HearsNothing());

    // Takes the chunk count before the reads, so the final check shows that none are left
    // allocated, whether a read hits or misses.
    const u32 blocks = S_Mem::Chunks;
    float f = 0.0f;
    EXPECT_TRUE(object->GetVarFloat(4, f));
    EXPECT_EQ(f, 1.5f);
    EXPECT_FALSE(object->GetVarFloat(5, f));
    // A missed read leaves f at the value of the previous hit.
    EXPECT_EQ(f, 1.5f);
    EXPECT_FALSE(object->HasVar(5));
    // One entry per message: -100 from 0x7777, 4 and 5 from the two reads, and 5 again from
    // HasVar. Each accessor therefore sends one message carrying the ID.
    EXPECT_EQ(asked, (std::vector<int>{-100, 4, 5, 5}));
    EXPECT_EQ(S_Mem::Chunks, blocks);
}

TEST_F(VarControllerTest, ClonesAreIndependent)
{
    Subject* first = MakeSubject("first");
    Subject* second = MakeSubject("second");
    VarController* vars = GiveVars(first, {{25, new VarFloat(1.0f)}, {3, nullptr}});
    // The changed priority is not carried over; the clone starts at PRIORITY_COMMON.
    vars->m_Priority = 77;
    // Clone attaches a new controller to second, which is found below by its class.
    vars->Clone(Handle<ControlledObject>(second));
    VarController* copy = static_cast<VarController*>(second->GetController(CLASS_VAR_CONTROLLER).Ptr());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_Priority, u32(BaseController::PRIORITY_COMMON));
    ASSERT_EQ(copy->m_aVars.Count(), 2);
    EXPECT_EQ(copy->m_aVars[1].m_nID, 3);
    // The null value stays null in the copy and keeps its ID.
    EXPECT_EQ(copy->m_aVars[1].m_pVar, nullptr);
    // A write through the second object changes only the copy's value.
    second->SetVarFloat(25, 4.0f);
    EXPECT_EQ(Text(vars, 25), "Var Float 1.000");
    EXPECT_EQ(Text(copy, 25), "Var Float 4.000");
}

TEST_F(VarControllerTest, TableRoundTrip)
{
    Subject* object = MakeSubject();
    VarController* vars = GiveVars(object, {{22, new VarInt(-3)}, {4, nullptr}, {2, MakeArray({new VarFloat(0.5f)})}});
    const Bytes bytes = WriteGameChunk([&](Archive& ar) { vars->Serialize(ar); });
    // No base record: the count, then u16 ID, class ID and value per pair.
    EXPECT_EQ(bytes.size(), 12 + 4 + (2 + 4 + 4) + (2 + 4) + (2 + 4 + 4 + 4 + 4));

    Subject* reader = MakeSubject("reader");
    // The reader's table starts empty and is filled by the read.
    VarController* read = GiveVars(reader, {});
    EXPECT_TRUE(ReadGameChunk(bytes, [&](Archive& ar) { read->Serialize(ar); }));
    ASSERT_EQ(read->m_aVars.Count(), 3);
    EXPECT_EQ(Text(read, 22), "Var Int -3");
    // The pair with a null value comes back as an entry that keeps its ID, which Find reports as
    // null.
    EXPECT_EQ(read->m_aVars[1].m_nID, 4);
    EXPECT_EQ(read->Find(4), nullptr);
    EXPECT_EQ(Text(read, 2), "Var Array (1 Var Float 0.500)");

    VarController* empty = GiveVars(MakeSubject("empty"), {});
    const Bytes none = WriteGameChunk([&](Archive& ar) { empty->Serialize(ar); });
    // An empty table is the chunk and a zero count, nothing more.
    EXPECT_EQ(none.size(), 12u + 4u);
    VarController* back = GiveVars(MakeSubject("back"), {});
    EXPECT_TRUE(ReadGameChunk(none, [&](Archive& ar) { back->Serialize(ar); }));
    EXPECT_EQ(back->m_aVars.Count(), 0);
}

// A table read back as a level reads it: a float the game cannot work with fails the read, one
// it can plays (an infinite life fills its gauge).
TEST_F(VarControllerTest, ReadingRefusesNoNumberAndInfiniteValueOverInfiniteMaximum)
{
    constexpr f32 kInf = std::numeric_limits<f32>::infinity();
    // refusal is matched as the start of the failure reason. The rows pair 0 with 18 and 1 with
    // 19. Infinity on one side of a pair, or on an unpaired variable, still reads. Infinity on
    // both sides of a pair fails whatever its sign or table order, and NaN fails on any variable.
    const struct
    {
        const char* name;
        std::initializer_list<IdVar> vars;
        const char* refusal; // after "variable(s) ", null: read
    } rows[] = {
        {"life infinite", {{0, new VarFloat(kInf)}, {18, new VarFloat(100.0f)}}, nullptr},
        {"maximum infinite", {{0, new VarFloat(75.0f)}, {18, new VarFloat(kInf)}}, nullptr},
        {"life infinite, no maximum", {{0, new VarFloat(-kInf)}}, nullptr},
        {"oxygen and an unpaired variable infinite", {{1, new VarFloat(kInf)}, {18, new VarFloat(kInf)}}, nullptr},
        {"a variable not a number", {{0, new VarFloat(1.0f)}, {7, new VarFloat(std::numeric_limits<f32>::quiet_NaN())}},
         "variable 7 of "},
        {"life and its maximum infinite", {{18, new VarFloat(kInf)}, {0, new VarFloat(kInf)}}, "variables 0 and 18 of "},
        {"oxygen and its maximum infinite", {{1, new VarFloat(-kInf)}, {19, new VarFloat(kInf)}}, "variables 1 and 19 of "},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        VarController* vars = GiveVars(MakeSubject(), row.vars);
        const Bytes bytes = WriteGameChunk([&](Archive& ar) { vars->Serialize(ar); });
        VarController* read = GiveVars(MakeSubject("reader"), {});
        std::string failure;
        const bool bRead = ReadGameChunk(bytes, [&](Archive& ar) {
            read->Serialize(ar);
            // The reason is captured inside the callback, where the archive is in reach.
            failure = ar.FailureReason() ? ar.FailureReason() : "";
        });
        EXPECT_EQ(bRead, row.refusal == nullptr);
        const std::vector<std::string> reports = TakeReports();
        // A refusal raises exactly one report and a clean read raises none.
        EXPECT_EQ(reports.size(), row.refusal ? 1u : 0u);
        if (row.refusal)
        {
            // rfind at position 0 checks that the reason starts with the expected text.
            EXPECT_EQ(failure.rfind(row.refusal, 0), 0u) << failure;
        }
    }
}

namespace
{
// Variable 15 as older levels hold it: one table with one entry.
Var* ManipulationTables(Var* entry)
{
    // The outermost array is the variable's value, and the entry sits three arrays deep.
    return MakeArray({MakeArray({MakeArray({entry})})});
}

// Runs Fixup as after reading a level of the version.
void FixupAtVersion(VarController* vars, u16 version)
{
    const u16 versions[] = {version, 0};
    // An empty archive is written only so that a reader can be opened at the chosen version.
    const Bytes bytes = WriteArchive(0, kGame, versions, [](Archive&) {});
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, versions));
    // The archive holds no data, so its version is all that Fixup can take from it.
    vars->Fixup(*reader);
}
}

TEST_F(VarControllerTest, FixupConvertsTheManipulationTablesOfOlderLevels)
{
    Subject* x = MakeSubject("x");
    x->m_GUID.Set(0xA, 0xB, 0xC, 0xD);
    VarHandle* handle = new VarHandle;
    // The handle's target carries a GUID so that its conversion shows in the text.
    handle->m_hBT = Handle<BaseTarget>(x);

    // At 122, a handle, animation and int entry becomes five parts: an Attribute and the target's
    // GUID take the handle's place, and Flags 0 is appended. At 125 a four-part entry only gains
    // the Flags, and at 132 nothing changes.
    const struct
    {
        u16 version;
        Var* entry;
        const char* after;
    } cases[] = {
        {122, MakeArray({handle, new VarAnim(4, 7), new VarInt(1)}),
         "Var Array (1 Var Array (1 Var Array (1 Var Array (5 Var Attribute 4, Var GUID "
         "0000000a-0000-000b-0000-000c0000000d, Var Anim 4 7, Var Int 1, Var Flags 0))))"},
        {125, MakeArray({new VarAttribute, new VarGUID, new VarAnim, new VarInt(2)}),
         "Var Array (1 Var Array (1 Var Array (1 Var Array (5 Var Attribute 65535, Var GUID Null GUID, "
         "Var Anim 65535 -1, Var Int 2, Var Flags 0))))"},
        {132, MakeArray({new VarInt(1)}), "Var Array (1 Var Array (1 Var Array (1 Var Array (1 Var Int 1))))"},
        // Entries of shapes older levels do not hold are not renamed, but still get their flags.
        {122, MakeArray({new VarInt(1), new VarAnim(4, 7)}),
         "Var Array (1 Var Array (1 Var Array (1 Var Array (3 Var Int 1, Var Anim 4 7, Var Flags 0))))"},
        {122, MakeArray({new VarAnim(4, 7)}),
         "Var Array (1 Var Array (1 Var Array (1 Var Array (2 Var Anim 4 7, Var Flags 0))))"},
    };
    for (const auto& c : cases)
    {
        Subject* object = MakeSubject();
        // Each case builds a fresh object whose variable 15 holds the entry three arrays deep.
        VarController* vars = GiveVars(object, {{15, ManipulationTables(c.entry)}});
        FixupAtVersion(vars, c.version);
        EXPECT_EQ(Text(vars, 15), c.after) << c.version;
    }
    // A variable 15 of another kind is left unconverted.
    VarController* other = GiveVars(MakeSubject(), {{15, new VarInt(3)}});
    // Even at version 100, a variable 15 that is not an array keeps its value.
    FixupAtVersion(other, 100);
    EXPECT_EQ(Text(other, 15), "Var Int 3");
}
