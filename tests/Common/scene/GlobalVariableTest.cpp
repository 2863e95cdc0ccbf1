/*
 * Tests how the global-variable list reads and writes levels. Each body is built by hand with
 * ByteWriter as a count followed by variables, read into the fixture's manager through its
 * Serialize, and compared with what the manager writes back. Reads go into the same manager, so
 * the flag cases clear it and then read two lists in turn, which shows whether the second list
 * replaces or appends. An unknown kind or an oversized count must fail the archive and raise a
 * dialog.
 */
#include <gtest/gtest.h>

#include "Common/base/ArchiveVersions.h"
#include "Common/scene/GlobalVariableManager.h"
#include "tests/Common/scene/GeometryRecordSupport.h"
#include "tests/support/ByteWriter.h"

namespace
{

// One stored global variable: the int n.
ByteWriter& IntVariable(ByteWriter& w, s32 n)
{
    // A stored variable is 40 bytes (all zero here), its kind word and then that kind's payload.
    // An int's payload is its bits as one u32, so -3 goes in as 0xFFFFFFFD.
    return w.Zeros(40).U32(SCRIPT_VAR_INT).U32(u32(n));
}

// Wraps a body at SceneVersions[0]. The round trips compare Write's output with this, so writing
// must stamp that same version.
Bytes Level(const Bytes& body)
{
    return ByteWriter().Chunk(kLevelMagic, SceneVersions[0], body).bytes;
}

s32 IntOf(const GlobalVariable& v)
{
    // Only valid for a variable that was read as SCRIPT_VAR_INT, because the cast does not check
    // the kind.
    return static_cast<const ScriptVarInt&>(*v.m_hValue).m_nValue;
}

struct GlobalVariableTest : testing::Test
{
    bool Read(const Bytes& body, u32 flags)
    {
        return ReadArchive(Level(body), kLevelMagic, SceneVersions, [&](Archive& ar) { m_Manager.Serialize(ar); }, flags);
    }
    Bytes Write(u32 flags)
    {
        return WriteArchive(flags, kLevelMagic, SceneVersions, [&](Archive& ar) { m_Manager.Serialize(ar); });
    }

    // One manager with no scene serves every read in a test, so each read meets whatever earlier
    // reads left.
    GlobalVariableManager m_Manager{Handle<Scene>()};
};
}

TEST_F(GlobalVariableTest, RoundTripEveryStoredKind)
{
    ByteWriter w;
    w.U32(3);
    IntVariable(w, -3);
    w.Zeros(40).U32(SCRIPT_VAR_VECTOR).F32(1).F32(2).F32(3);
    w.Zeros(40).U32(SCRIPT_VAR_MANIPULATE_INFO);
    ASSERT_TRUE(Read(w.bytes, 0));
    ASSERT_EQ(m_Manager.m_aVariables.Count(), 3);
    EXPECT_EQ(IntOf(m_Manager.m_aVariables[0]), -3);
    EXPECT_EQ(static_cast<const VarVector&>(*m_Manager.m_aVariables[1].m_hValue).m_vValue.y, 2.0f);
    EXPECT_EQ(m_Manager.m_aVariables[2].m_hValue->DynamicClass()->m_dwID, SCRIPT_VAR_MANIPULATE_INFO);
    EXPECT_EQ(Write(0), Level(w.bytes));
}

TEST_F(GlobalVariableTest, EachArchiveFlag)
{
    ByteWriter one;
    IntVariable(one.U32(1), 7);
    ByteWriter other;
    IntVariable(other.U32(1), 8);
    ByteWriter both;
    IntVariable(IntVariable(both.U32(2), 7), 8);
    const struct
    {
        const char* what;
        u32 flags;
        int count;    // variables after reading one and then the other
        Bytes stored; // what writing stores then
    } cases[] = {
        {"plain: the list read replaces the present one", 0, 1, other.bytes},
        {"no plug-ins: nothing moves", Archive::NoSceneExtras, 0, {}},
        {"add: lists read are appended", Archive::AddGlobalVariables, 2, both.bytes},
        {"empty: an empty list written", Archive::EmptyGlobalVariables, 1, ByteWriter().U32(0).bytes},
    };
    for (const auto& c : cases)
    {
        m_Manager.m_aVariables.Clear();
        // Levels read without plug-ins hold none.
        const bool bNone = c.flags & Archive::NoSceneExtras;
        // With NoSceneExtras nothing is read and nothing is written, so the list cleared above
        // stays empty.
        ASSERT_TRUE(Read(bNone ? Bytes() : one.bytes, c.flags)) << c.what;
        ASSERT_TRUE(Read(bNone ? Bytes() : other.bytes, c.flags)) << c.what;
        ASSERT_EQ(m_Manager.m_aVariables.Count(), c.count) << c.what;
        if (c.count)
        {
            // The later list's 8 ends up last both when it replaces (1 variable) and when it is
            // appended after 7 (2 variables).
            EXPECT_EQ(IntOf(m_Manager.m_aVariables[c.count - 1]), 8) << c.what;
        }
        EXPECT_EQ(Write(c.flags), Level(c.stored)) << c.what;
    }
}

TEST_F(GlobalVariableTest, AVariableOfNoKindFailsTheRead)
{
    for (u32 flags : {0u, u32(Archive::AddGlobalVariables)})
    {
        ByteWriter w;
        // The second variable has kind 15, which the reader must refuse to create, so the whole
        // read fails.
        IntVariable(w.U32(2), 1).Zeros(40).U32(15).U32(0);
        DialogRecorder dialogs;
        EXPECT_FALSE(Read(w.bytes, flags));
        EXPECT_TRUE(dialogs.Saw("Can't create script variable of this type"));
    }
}

TEST_F(GlobalVariableTest, AVariableWithoutAValueIsKept)
{
    // Kind 0 with no payload: the entry is kept with a null value and written back byte for byte.
    ASSERT_TRUE(Read(ByteWriter().U32(1).Zeros(40).U32(0).bytes, 0));
    ASSERT_EQ(m_Manager.m_aVariables.Count(), 1);
    EXPECT_TRUE(m_Manager.m_aVariables[0].m_hValue.IsNull());
    EXPECT_EQ(Write(0), Level(ByteWriter().U32(1).Zeros(40).U32(0).bytes));
}

TEST_F(GlobalVariableTest, ACountLargerThanTheDataFailsTheRead)
{
    for (u32 flags : {0u, u32(Archive::AddGlobalVariables)})
    {
        ByteWriter w;
        // The count 0x10000000 is far beyond one 48-byte variable. The reader must fail before
        // making room, leaving the list empty in plain and add modes alike.
        IntVariable(w.U32(0x10000000), 1);
        DialogRecorder dialogs;
        EXPECT_FALSE(Read(w.bytes, flags));
        EXPECT_TRUE(dialogs.Saw("Count in archive larger than the data left"));
        EXPECT_EQ(m_Manager.m_aVariables.Count(), 0);
    }
}
