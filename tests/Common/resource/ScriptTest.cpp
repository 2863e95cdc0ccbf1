/*
 * Tests of reading and writing scripts, script-call methods, resource-handle variables and script
 * controllers in level archives of several versions. ByteWriter helpers build each record byte by
 * byte in the layout of its version, and the record is wrapped in a level chunk and read back. The
 * tests check the fields read and that writing at the current version reads back to identical
 * bytes. They also check that counts too large or cut-off data fail the read, with a dialog where
 * one is expected. The fixture starts the resource directory for each test, since method and
 * handle records look names up in its trees.
 */
#include <gtest/gtest.h>

#include "Common/base/ArchiveVersions.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/Script.h"
#include "Common/resource/ScriptCallMethod.h"
#include "Common/resource/ScriptController.h"
#include "Common/resource/VarResourceHandle.h"
#include "tests/support/ByteWriter.h"

namespace
{
// Magic of the level chunk every record is wrapped in.
constexpr u32 kLevel = ArchiveMagic("GCXR");
constexpr u32 kMethod = ArchiveMagic("METD");
// The current level version and the old ones the records change at.
const u16 kLevelVersions[] = {182, 111, 110, 108, 107, 106, 105, 96, 95, 94, 0};

// A 16-byte script identity shared by the script and controller records, so a controller can find
// its script.
const Bytes kScriptGUID = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};

// The resource directory, started and ended with each test.
struct ScriptTest : testing::Test
{
    void SetUp() override { G_ResourceDirectory.Init(); }
    void TearDown() override { G_ResourceDirectory.Terminate(); }
};

// A declaration list of one variable of the type, as version V stores it.
ByteWriter& Declaration(ByteWriter& w, u16 V, u16 type)
{
    // One declaration; from version 95 a further word follows the count.
    w.U32(1);
    if (V >= 95)
        w.U32(0);
    // Before version 41 the type takes four bytes, from then on two.
    if (V < 41)
        w.U32(type);
    else
        w.U16(type);
    // Every declaration ends in 40 zero bytes.
    return w.Zeros(40);
}

// A result type as version V stores it.
ByteWriter& ReturnType(ByteWriter& w, u16 V, u16 type)
{
    // Same type width rule as in Declaration, without a count.
    if (V < 41)
        w.U32(type);
    else
        w.U16(type);
    return w.Zeros(40);
}

// A script record at version V: flags 0x12, one declared int, two words, one value, one method
// position (at 7, calling "call.mtd"), then the functions given.
Bytes ScriptRecord(u16 V, const Bytes& functions)
{
    ByteWriter w;
    // Starts with the word 3002, the identity and the 16-bit flags 0x12.
    w.U32(3002).Raw(kScriptGUID).U16(0x12);
    Declaration(w, V, 8);
    // Two words 0xA and 0xB, one float 1.5, and one method position whose name is "call.mtd".
    w.U32(2).U32(0xA).U32(0xB).U32(1).F32(1.5f).U32(1).String("call.mtd");
    // Before version 108 an extra word, marked 0xDEAD, lies between the method name and its
    // position.
    if (V < 108)
        w.U32(0xDEAD);
    // Position 7 closes the method entry; the function bytes follow as given, their count first.
    w.U32(7).Raw(functions);
    return w.bytes;
}

// One function "f" with an int parameter, result float, data 0x55 and no locals, as version V
// stores it.
Bytes Function(u16 V)
{
    ByteWriter w;
    // Function count 1, then the name in a 40-byte field.
    w.U32(1).Text("f", 40);
    // From 95 the parameters come first, then the result type, the data word and the local count;
    // before 95 the data word leads and the result type comes last.
    if (V >= 95)
    {
        Declaration(w, V, 8);
        ReturnType(w, V, 11).U16(0x55).U32(0);
    }
    else
    {
        w.U16(0x55);
        Declaration(w, V, 8).U32(0);
        ReturnType(w, V, 11);
    }
    return w.bytes;
}

bool ReadLevel(const Bytes& body, u16 V, const std::function<void(Archive&)>& fn)
{
    // Wraps the body in a level chunk of version V and reads it against kLevelVersions, so the
    // record is read in that version's layout.
    return ReadArchive(ByteWriter().Chunk(kLevel, V, body).bytes, kLevel, kLevelVersions, fn);
}
}

TEST_F(ScriptTest, ScriptsOfEachVersionAndTheirFunctions)
{
    // 94 and 95 lie on either side of the function layout change, 107 and 108 on either side of
    // the extra method word.
    for (u16 V : {94, 95, 107, 108})
    {
        Handle<Script> script(Script::CreateObject());
        ASSERT_TRUE(ReadLevel(ScriptRecord(V, Function(V)), V, [&](Archive& ar) { script->Serialize(ar); })) << V;
        EXPECT_EQ(script->m_Flags.m_dwFlags, 0x12);
        ASSERT_EQ(script->m_Vars.Count(), 1);
        EXPECT_EQ(script->m_Vars[0]->m_wType, 8);
        ASSERT_EQ(script->m_dwNumWords, 2u);
        EXPECT_EQ(script->m_pdwWords[1], 0xBu);
        ASSERT_EQ(script->m_afValues.Count(), 1);
        EXPECT_EQ(script->m_afValues[0], 1.5f);
        ASSERT_EQ(script->m_aMethodPositions.Count(), 1);
        EXPECT_EQ(script->m_aMethodPositions[0].m_nPosition, 7) << V;
        // No tree of methods exists, so the method is not held.
        EXPECT_TRUE(script->m_aMethodPositions[0].m_hMethod.IsNull());
        ASSERT_EQ(script->m_SubFunctions.Count(), 1);
        const SubFunction& f = script->m_SubFunctions.m_aFunctions[0];
        EXPECT_STREQ(f.m_szName, "f");
        EXPECT_EQ(f.m_wData, 0x55) << V;
        ASSERT_EQ(f.m_Params.Count(), 1);
        EXPECT_EQ(f.m_Params[0]->m_wType, 8) << V;
        EXPECT_EQ(f.m_ReturnType.m_wType, 11) << V;
        EXPECT_EQ(f.m_Locals.Count(), 0);
    }
}

TEST_F(ScriptTest, ScriptsRoundTripAtTheCurrentVersion)
{
    Handle<Script> script(Script::CreateObject());
    ASSERT_TRUE(ReadLevel(ScriptRecord(108, Function(108)), 108, [&](Archive& ar) { script->Serialize(ar); }));
    // Written at the current scene version and read into a fresh script; writing the copy must
    // give the same bytes.
    const Bytes stored = WriteArchive(0, kLevel, SceneVersions, [&](Archive& ar) { script->Serialize(ar); });
    Handle<Script> copy(Script::CreateObject());
    ASSERT_TRUE(ReadArchive(stored, kLevel, SceneVersions, [&](Archive& ar) { copy->Serialize(ar); }));
    EXPECT_EQ(WriteArchive(0, kLevel, SceneVersions, [&](Archive& ar) { copy->Serialize(ar); }), stored);
    EXPECT_EQ(copy->m_pdwWords[0], 0xAu);
    EXPECT_EQ(copy->m_SubFunctions.m_aFunctions[0].m_wData, 0x55);
}

TEST_F(ScriptTest, AScriptWithoutWordsHoldsNone)
{
    Handle<Script> script(Script::CreateObject());
    const Bytes stored = WriteArchive(0, kLevel, SceneVersions, [&](Archive& ar) { script->Serialize(ar); });
    // Identity, flags, no declarations, no words, no values, no positions, no functions.
    EXPECT_EQ(stored.size(), 12u + 20 + 2 + 5 * 4);
    ASSERT_TRUE(ReadArchive(stored, kLevel, SceneVersions, [&](Archive& ar) { script->Serialize(ar); }));
    // An empty word list reads back as a null pointer with count zero.
    EXPECT_EQ(script->m_pdwWords, nullptr);
    EXPECT_EQ(script->m_dwNumWords, 0u);
}

TEST_F(ScriptTest, CountsLargerThanTheDataFailTheRead)
{
    // The word count, the value count, the position count and the function count of a script.
    const Bytes script = ScriptRecord(108, Function(108));
    // Offset of the word count: lead word 4, identity 16, flags 2, then the declaration of 4 + 4 +
    // 2 + 40, giving 72.
    const size_t words = 4 + 16 + 2 + 4 + 4 + 2 + 40;
    // Two words plus their count take 12 bytes and one float plus its count 8; the position entry
    // is its count 4, the stored name 13 and the position 4.
    const size_t values = words + 12, positions = values + 8, functions = positions + 4 + 13 + 4;
    for (size_t at : {words, values, positions, functions})
    {
        Bytes bytes = script;
        // Raising the count's byte at +3 to 0x7F makes the count far exceed the bytes left, which
        // must fail the read with the dialog.
        bytes[at + 3] = 0x7F;
        Handle<Script> read(Script::CreateObject());
        DialogRecorder dialogs;
        EXPECT_FALSE(ReadLevel(bytes, 108, [&](Archive& ar) { read->Serialize(ar); })) << at;
        EXPECT_TRUE(dialogs.Saw("Count in archive larger than the data left")) << at;
    }
}

namespace
{
// A "METD" chunk of version V: method "open" with one int parameter and a bool result.
Bytes MethodChunk(u16 V, u32 magic = kMethod)
{
    ByteWriter w;
    w.Text("open", 40);
    Declaration(w, V, 8);
    ReturnType(w, V, 9);
    // The payload goes into a chunk of the given magic, followed by the marker 0x600D that
    // ReadMethod checks to see that exactly the chunk was consumed.
    return ByteWriter().Chunk(magic, V, w.bytes).U32(0x600D).bytes;
}

// A method made as the resource system makes one.
struct TestMethod
{
    explicit TestMethod(const char* name = "open.mtd")
    {
        // Reuses the method tree when an earlier TestMethod in the same test made it, since a
        // second typed tree of one class is refused.
        m_pTree = G_ResourceDirectory.GetResourceTree(ScriptCallMethod::kClassID);
        if (!m_pTree)
            m_pTree = G_ResourceDirectory.NewResourceTree(ScriptCallMethod::kClassID, "Scripts\\Methods", 0);
        // The handle keeps the method alive for the object's lifetime.
        m_hMethod = m_pTree->Add(name);
    }
    // The resource behind the handle is the method itself, as the maker of its class made it.
    ScriptCallMethod& operator*() const { return *static_cast<ScriptCallMethod*>(m_hMethod.m_pResource); }

    ResourceTree* m_pTree;
    ResourceHandle m_hMethod;
};

// Reads the payload and the word after it; true when all was read.
bool ReadMethod(ScriptCallMethod& method, const Bytes& bytes)
{
    // Read without an archive header, so the method's own chunk is the first thing in the bytes.
    return ReadArchive(bytes, 0, nullptr, [&](Archive& ar) {
        method.Serialize(ar);
        u32 after = 0;
        ar.Serialize(after);
        EXPECT_EQ(after, 0x600Du);
    }, Archive::Headerless);
}
}

TEST_F(ScriptTest, MethodsAreResourcesOfTheirOwnClass)
{
    TestMethod method;
    ASSERT_TRUE(method.m_hMethod.IsValid());
    EXPECT_NE(dynamic_cast<ScriptCallMethod*>(method.m_hMethod.m_pResource), nullptr);
    EXPECT_STREQ(method.m_hMethod->ClassText(), "ScriptCallMethod");
}

TEST_F(ScriptTest, MethodPayloadsOfBothVersions)
{
    // Version 1 lies below 41, so its types are four bytes wide; version 96 stores them in two.
    for (u16 V : {1, 96})
    {
        TestMethod method(V == 1 ? "old.mtd" : "new.mtd");
        ASSERT_TRUE(ReadMethod(*method, MethodChunk(V))) << V;
        EXPECT_STREQ((*method).m_szName, "open");
        ASSERT_EQ((*method).m_Params.Count(), 1);
        EXPECT_EQ((*method).m_Params[0]->m_wType, 8) << V;
        EXPECT_EQ((*method).m_ReturnType.m_wType, 9) << V;
    }
}

TEST_F(ScriptTest, MethodPayloadRoundTripsAndForeignChunksAreSkipped)
{
    TestMethod method;
    ASSERT_TRUE(ReadMethod(*method, MethodChunk(96)));
    const Bytes stored = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) {
        (*method).Serialize(ar);
        u32 after = 0x600D;
        ar.Serialize(after);
    });
    // Writing gives back the very bytes read, chunk header and marker included.
    EXPECT_EQ(stored, MethodChunk(96));

    TestMethod foreign("foreign.mtd");
    // A chunk of another magic is read past without error, leaving the method empty, and the
    // marker after it still lines up.
    EXPECT_TRUE(ReadMethod(*foreign, MethodChunk(96, ArchiveMagic("TIMB"))));
    EXPECT_STREQ((*foreign).m_szName, "");
    EXPECT_EQ((*foreign).m_Params.Count(), 0);

    TestMethod unknown("unknown.mtd");
    DialogRecorder dialogs;
    // A method chunk of version 50 fails the read.
    EXPECT_FALSE(ReadArchive(MethodChunk(50), 0, nullptr, [&](Archive& ar) { (*unknown).Serialize(ar); },
                             Archive::Headerless));
}

TEST_F(ScriptTest, DiscardingAMethodClearsItsFunction)
{
    TestMethod method;
    ASSERT_TRUE(ReadMethod(*method, MethodChunk(96)));
    (*method).Discard();
    // Discard zeroes all 40 bytes of the name, not only the first.
    EXPECT_EQ(std::string((*method).m_szName, 40), std::string(40, '\0'));
    EXPECT_EQ((*method).m_Params.Count(), 0);
}

TEST_F(ScriptTest, ResourceHandleVariablesBeforeAndFromVersion107)
{
    // Trees of classes 8001 and 8015 exist so the stored names can be looked up.
    G_ResourceDirectory.NewResourceTree(8001, "Sounds", 0);
    G_ResourceDirectory.NewResourceTree(8015, "Scripts", 0);
    // Before 107 the name is a sample's, which the sound driver alone makes, so it is not held.
    const struct
    {
        u16 V;
        Bytes stored;
        u32 classID; // 0: null
    } cases[] = {
        {106, ByteWriter().String("door.smp").bytes, 0},
        {107, ByteWriter().U32(8015).String("intro.tmb").bytes, 8015},
    };
    for (const auto& c : cases)
    {
        Handle<VarGeneral> v = VarGeneral::CreateVar(SCRIPT_VAR_RESOURCE_HANDLE);
        // The marker after the variable shows the read took exactly the variable's bytes.
        ASSERT_TRUE(ReadLevel(ByteWriter().Raw(c.stored).U32(0x600D).bytes, c.V, [&](Archive& ar) {
            v->Serialize(ar);
            u32 after = 0;
            ar.Serialize(after);
            EXPECT_EQ(after, 0x600Du);
        })) << c.V;
        const ResourceHandle& h = static_cast<VarResourceHandle&>(*v).m_hResource;
        EXPECT_EQ(h.IsValid() ? h->DynamicClass()->m_dwID : 0, c.classID) << c.V;
        // Stored again at the current version: class ID and name.
        const Bytes stored = WriteArchive(0, kLevel, SceneVersions, [&](Archive& ar) { v->Serialize(ar); });
        Handle<VarGeneral> copy = VarGeneral::CreateVar(SCRIPT_VAR_RESOURCE_HANDLE);
        ASSERT_TRUE(ReadArchive(stored, kLevel, SceneVersions, [&](Archive& ar) { copy->Serialize(ar); }));
        // The copy read at the current version refers to the same resource, or is null as well.
        EXPECT_TRUE(static_cast<VarResourceHandle&>(*copy).m_hResource == h);
    }
    DialogRecorder dialogs;
    Handle<VarGeneral> v = VarGeneral::CreateVar(SCRIPT_VAR_RESOURCE_HANDLE);
    // No tree of class 9000 exists here, and reading this handle fails the level read.
    EXPECT_FALSE(ReadLevel(ByteWriter().U32(9000).String("x").bytes, 107, [&](Archive& ar) { v->Serialize(ar); }));
}

namespace
{
// A value set: no script, three entries: none, an int 42, an array of two floats.
ByteWriter& ScriptValues(ByteWriter& w, u16 V)
{
    w.U32(0).U32(3).U8(0).U8(1).U32(0).U16(8);
    // Before version 110 the typed entry carries an extra word, marked 0xDEAD.
    if (V < 110)
        w.U32(0xDEAD);
    // The int 42, then an array entry of element type 11 with a 16-bit count of two floats.
    return w.U32(42).U8(1).U32(1).U16(11).U16(2).F32(0.5f).F32(-2);
}

// A script controller of version V for the script of kScriptGUID, with one function whose
// parameter set holds a bool.
Bytes ControllerRecord(u16 V)
{
    ByteWriter w;
    // The head of the controller: 2012, 16 zero bytes, then two words.
    w.U32(2012).Zeros(16).U32(0x100).U32(0x10000);
    // Before 106 a word list follows, its count 2 first.
    if (V < 106)
        w.U32(2).U32(1).U32(2);
    // Flags 0x300, data 77 and byte 5, then the script reference by its identity.
    w.U32(0x300).U32(77).U8(5).U32(3002).Raw(kScriptGUID);
    // Records before 96 end after the script reference, with no value sets.
    if (V < 96)
        return w.bytes;
    // After the value set comes a function count of 1, an empty local set and a parameter set
    // whose one entry is a bool of type 9; the value byte 1 closes the record.
    ScriptValues(w, V).U32(1).U32(0).U32(0).U32(0).U32(1).U8(1).U32(0).U16(9);
    if (V < 110)
        w.U32(0xDEAD);
    return w.U8(1).bytes;
}

// Reads a script, then a script controller for it, then a closing word.
struct ControllerRead
{
    explicit ControllerRead(u16 V, const Bytes& record)
    {
        m_hScript = Handle<Script>(Script::CreateObject());
        m_hController = BaseController::Create(2012);
        // The script is read first, with no functions, so the controller's reference by identity
        // resolves to it.
        const Bytes bytes = ByteWriter().Raw(ScriptRecord(V, ByteWriter().U32(0).bytes)).Raw(record).U32(0x600D).bytes;
        m_bRead = ReadLevel(bytes, V, [&](Archive& ar) {
            m_hScript->Serialize(ar);
            m_hController->Serialize(ar);
            ar.Serialize(m_dwAfter);
        });
    }
    ~ControllerRead() { m_hController->Destroy(); }
    ScriptController& Controller() const { return static_cast<ScriptController&>(*m_hController); }

    Handle<Script> m_hScript;
    Handle<BaseController> m_hController;
    bool m_bRead;
    u32 m_dwAfter = 0;
};

template <class K>
const K& Kind(const Handle<VarGeneral>& h)
{
    // A wrong kind is reported as a test failure before the cast.
    EXPECT_TRUE(h.IsValid() && h->IsA(CLASSOF(K)));
    return static_cast<const K&>(*h);
}
}

TEST_F(ScriptTest, ScriptControllersOfOldLevels)
{
    // 95 has no value sets, 105 still has the old word list, 106 drops it, and 110 drops the
    // 0xDEAD words.
    for (u16 V : {95, 105, 106, 110})
    {
        ControllerRead read(V, ControllerRecord(V));
        ASSERT_TRUE(read.m_bRead) << V;
        EXPECT_EQ(read.m_dwAfter, 0x600Du) << V;
        const ScriptController& c = read.Controller();
        EXPECT_EQ(c.m_dwFlags, 0x300u);
        EXPECT_EQ(c.m_dwData, 77u);
        EXPECT_EQ(c.m_byData, 5);
        EXPECT_EQ(c.m_hScript.Ptr(), read.m_hScript.Ptr());
        if (V < 96)
        {
            EXPECT_EQ(c.m_Values.m_apValues.Count(), 0);
            continue;
        }
        ASSERT_EQ(c.m_Values.m_apValues.Count(), 3);
        EXPECT_EQ(c.m_Values.m_apValues[0], nullptr);
        EXPECT_EQ(Kind<ScriptVarInt>(static_cast<VariableValue*>(c.m_Values.m_apValues[1])->m_hValue).m_nValue, 42)
            << V;
        const ArrayVariableValue& array = *static_cast<ArrayVariableValue*>(c.m_Values.m_apValues[2]);
        ASSERT_EQ(array.m_ahValues.Count(), 2);
        EXPECT_EQ(Kind<ScriptVarFloat>(array.m_ahValues[1]).m_fValue, -2.0f);
        ASSERT_EQ(c.m_aLocalValues.Count(), 1);
        EXPECT_EQ(c.m_aLocalValues[0].m_apValues.Count(), 0);
        ASSERT_EQ(c.m_aParamValues[0].m_apValues.Count(), 1);
        EXPECT_EQ(Kind<ScriptVarBool>(static_cast<VariableValue*>(c.m_aParamValues[0].m_apValues[0])->m_hValue).m_byValue,
                  1);
    }
}

TEST_F(ScriptTest, ScriptControllersOfNewerLevelsHoldNothing)
{
    // From version 111 the record holds nothing: an empty one reads with the marker right after it
    // and no script, and written again it is 12 bytes.
    ControllerRead read(111, {});
    ASSERT_TRUE(read.m_bRead);
    EXPECT_EQ(read.m_dwAfter, 0x600Du);
    EXPECT_TRUE(read.Controller().m_hScript.IsNull());
    EXPECT_EQ(WriteArchive(0, kLevel, SceneVersions, [&](Archive& ar) { read.m_hController->Serialize(ar); }).size(),
              12u);
}

TEST_F(ScriptTest, AValueOfNoKindFailsTheController)
{
    Bytes record = ControllerRecord(110);
    // The int entry's type becomes 15, which names no kind.
    const size_t type = 20 + 8 + 4 + 4 + 1 + 20 + 4 + 4 + 1 + 1 + 4;
    ASSERT_EQ(record[type], 8);
    record[type] = 15;
    DialogRecorder dialogs;
    ControllerRead read(110, record);
    EXPECT_FALSE(read.m_bRead);
    EXPECT_TRUE(dialogs.Saw("Can't create script variable of this type"));
}

TEST_F(ScriptTest, ControllerCountsLargerThanTheDataFailTheRead)
{
    const Bytes old = ControllerRecord(105);
    const Bytes current = ControllerRecord(110);
    // 61: head 20, two words 8, flags 4, data 4, byte 1, script reference 20, and the value set's
    // lead word 4.
    const size_t values = 20 + 8 + 4 + 4 + 1 + 20 + 4;
    const struct
    {
        u16 V;
        const Bytes& record;
        size_t at;
    } cases[] = {
        {105, old, 28},                     // the old word list
        {110, current, values},             // the value set's entries
        {110, current, values + 23},        // an array's elements (u16)
        {110, current, values + 33},        // the functions
    };
    for (const auto& c : cases)
    {
        Bytes record = c.record;
        // Changing the second byte of a count makes it far larger than the bytes that remain, for
        // the 16-bit array count as for the 32-bit ones.
        record[c.at + 1] = 0x7F;
        DialogRecorder dialogs;
        ControllerRead read(c.V, record);
        EXPECT_FALSE(read.m_bRead) << c.at;
        EXPECT_TRUE(dialogs.Saw("Count in archive larger than the data left")) << c.at;
    }
}

TEST_F(ScriptTest, TruncatedRecordsFailWithoutLeavingAnything)
{
    const Bytes controller = ControllerRecord(105);
    // Every length short of the full record, zero included, must fail the read.
    for (size_t size = 0; size < controller.size(); ++size)
    {
        DialogRecorder dialogs;
        ControllerRead read(105, Bytes(controller.begin(), controller.begin() + long(size)));
        EXPECT_FALSE(read.m_bRead) << size;
    }
    // The same holds for a version-95 script with its function.
    const Bytes script = ScriptRecord(95, Function(95));
    for (size_t size = 0; size < script.size(); ++size)
    {
        DialogRecorder dialogs;
        Handle<Script> read(Script::CreateObject());
        EXPECT_FALSE(ReadLevel(Bytes(script.begin(), script.begin() + long(size)), 95,
                               [&](Archive& ar) { read->Serialize(ar); }))
            << size;
    }
}
