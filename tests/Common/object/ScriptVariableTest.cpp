/*
 * Tests the script variables. VarGeneral::CreateVar makes a variable only for the type IDs in its
 * table and reports the rest. Each kind stores just its own data and reads back to the same bytes.
 * ScriptVars reads declaration lists whose layout changes at versions 41 and 95, and Declarations
 * builds such a list by hand so that each side of both changes can be read.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Common/object/ScriptVariable.h"
#include "Common/object/ScriptVars.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ByteWriter.h"

namespace
{
// The current level version and the old ones the records change at.
const u16 kVarLevelVersions[] = {182, 95, 94, 41, 40, 0};
}

TEST(VarGeneral, CreateVarMakesTheKindsOfTheTableOnly)
{
    const struct
    {
        u16 type;
        const char* description; // null: refused
    } cases[] = {
        {8, "VarInt"},   {9, "VarBool"},  {10, "VarHandle"}, {11, "VarFloat"}, {13, "VarManipHeadingInfo"},
        {14, "VarManipulateInfo"}, {16, "VarVector"}, {17, "VarAIPassInfo"}, {15, nullptr}, {7, nullptr},
        {18, nullptr}, {0, nullptr}, {2012, nullptr}, // a controller's ID names no kind
    };
    for (const auto& c : cases)
    {
        DialogRecorder dialogs;
        Handle<VarGeneral> v = VarGeneral::CreateVar(c.type);
        // A refused type gives a null handle and a report.
        if (!c.description)
        {
            EXPECT_TRUE(v.IsNull()) << c.type;
            EXPECT_TRUE(dialogs.Saw("Can't create script variable of this type")) << c.type;
            continue;
        }
        ASSERT_TRUE(v.IsValid()) << c.type;
        // A made variable's class ID equals the type asked for.
        EXPECT_EQ(v->DynamicClass()->m_dwID, c.type);
        EXPECT_STREQ(v->DynamicClass()->m_pszDescription, c.description);
        EXPECT_TRUE(dialogs.Quiet());
    }
}

TEST(VarGeneral, KindsStoreTheirOwnDataOnly)
{
    const struct
    {
        u16 type;
        std::function<void(VarGeneral&)> set;
        Bytes stored;
    } cases[] = {
        {8, [](VarGeneral& v) { static_cast<ScriptVarInt&>(v).m_nValue = -5; }, ByteWriter().U32(0xFFFFFFFB).bytes},
        {9, [](VarGeneral& v) { static_cast<ScriptVarBool&>(v).m_byValue = 1; }, ByteWriter().U8(1).bytes},
        {10, [](VarGeneral&) {}, ByteWriter().U32(0).bytes},
        {11, [](VarGeneral& v) { static_cast<ScriptVarFloat&>(v).m_fValue = 2.5f; }, ByteWriter().F32(2.5f).bytes},
        {13,
         [](VarGeneral& v) {
             static_cast<VarManipHeadingInfo&>(v).m_vHeading = Vector3(1, 2, 3);
             static_cast<VarManipHeadingInfo&>(v).m_dwValue = 9;
         },
         ByteWriter().F32(1).F32(2).F32(3).U32(9).bytes},
        {14, [](VarGeneral&) {}, {}},
        {16, [](VarGeneral& v) { static_cast<VarVector&>(v).m_vValue = Vector3(-1, 0, 4); },
         ByteWriter().F32(-1).F32(0).F32(4).bytes},
        {17, [](VarGeneral&) {}, {}},
    };
    for (const auto& c : cases)
    {
        Handle<VarGeneral> v = VarGeneral::CreateVar(c.type);
        c.set(*v);
        const Bytes stored = WriteArchive(0, kLevelMagic, kVarLevelVersions, [&](Archive& ar) { v->Serialize(ar); });
        // ChunkBody drops the chunk header and leaves only the variable's data: -5 as the word
        // 0xFFFFFFFB, a null handle as 0, and nothing at all for types 14 and 17.
        EXPECT_EQ(ChunkBody(stored), c.stored) << c.type;
        Handle<VarGeneral> read = VarGeneral::CreateVar(c.type);
        EXPECT_TRUE(ReadArchive(stored, kLevelMagic, kVarLevelVersions, [&](Archive& ar) { read->Serialize(ar); }));
        // Writing the read copy again must give the same bytes, so every field that is stored is
        // also read.
        EXPECT_EQ(WriteArchive(0, kLevelMagic, kVarLevelVersions, [&](Archive& ar) { read->Serialize(ar); }), stored)
            << c.type;
    }
}

namespace
{
// Two declarations, an int and an array of floats, as a version-V record holds them.
Bytes Declarations(u16 V)
{
    ByteWriter w;
    w.U32(2);
    for (u32 kind : {0u, 1u})
    {
        // From version 95, each declaration starts with its kind word: 0 for the int and 1 for the
        // float array.
        if (V >= 95)
            w.U32(kind);
        const u16 type = kind ? 11 : 8;
        // Before 41 the type is a 32-bit word whose high half the reader drops, since the test
        // expects types 8 and 11; from 41 on it is 16 bits.
        if (V < 41)
            w.U32(0xABCD0000 | type);
        else
            w.U16(type);
        w.Text("name", 40);
    }
    return ByteWriter().Chunk(kLevelMagic, V, w.bytes).bytes;
}
}

TEST(ScriptVars, DeclarationsOfEachVersion)
{
    for (u16 V : {40, 41, 94, 95})
    {
        ScriptVars vars;
        ASSERT_TRUE(ReadArchive(Declarations(V), kLevelMagic, kVarLevelVersions, [&](Archive& ar) { vars.Serialize(ar); }))
            << V;
        ASSERT_EQ(vars.Count(), 2);
        EXPECT_EQ(vars[0]->m_wType, 8) << V;
        EXPECT_EQ(vars[1]->m_wType, 11) << V;
        EXPECT_EQ(vars[0]->GetClassID(), 0u);
        // Records before 95 carry no kind word, so both declarations read as kind 0.
        EXPECT_EQ(vars[1]->GetClassID(), V >= 95 ? 1u : 0u) << V;
    }
}

TEST(ScriptVars, RoundTripsAndReadingAppends)
{
    ScriptVars vars;
    ASSERT_TRUE(ReadArchive(Declarations(95), kLevelMagic, kVarLevelVersions, [&](Archive& ar) { vars.Serialize(ar); }));
    const Bytes stored = WriteArchive(0, kLevelMagic, kVarLevelVersions, [&](Archive& ar) { vars.Serialize(ar); });
    ScriptVars copy;
    // A second read of the same bytes appends: two passes of two declarations give four, the last
    // being the float array from the second pass.
    for (int pass = 0; pass < 2; ++pass)
        ASSERT_TRUE(ReadArchive(stored, kLevelMagic, kVarLevelVersions, [&](Archive& ar) { copy.Serialize(ar); }));
    ASSERT_EQ(copy.Count(), 4);
    EXPECT_EQ(copy[3]->GetClassID(), 1u);
    EXPECT_EQ(copy[3]->m_wType, 11);
    copy.DeleteVariables();
    EXPECT_EQ(copy.Count(), 0);
}

TEST(ScriptVars, ACountLargerThanTheDataFailsTheRead)
{
    Bytes bytes = Declarations(95);
    // Sets the highest byte of the count word, just after the 12-byte chunk header, to 0x20, so
    // the count far exceeds the two records present; the read must fail and keep no variables.
    bytes[12 + 3] = 0x20;
    ScriptVars vars;
    DialogRecorder dialogs;
    EXPECT_FALSE(ReadArchive(bytes, kLevelMagic, kVarLevelVersions, [&](Archive& ar) { vars.Serialize(ar); }));
    EXPECT_EQ(vars.Count(), 0);
}
