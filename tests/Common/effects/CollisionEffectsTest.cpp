// The running effects of a contact as its anchor stores them: presence, then each effect's object
// and whether it was renewed.
#include <gtest/gtest.h>

#include "Common/effects/CollisionEffects.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ByteWriter.h"

TEST(CollisionEffects, TheListReadsBackAndACountBeyondTheChunkIsRefused)
{
    // A null list is written as its absence and must read back as null.
    CollisionEffects* none = nullptr;
    auto* list = new CollisionEffects;
    list->Add(Handle<BaseObject>());
    list->Add(Handle<BaseObject>());
    // Entry 0 keeps the renewed value 1 it reads back with, and entry 1 is cleared, so the read
    // shows both byte values.
    list->m_aEffects[1].m_bRenewed = 0;
    const Bytes bytes = WriteGameChunk([&](Archive& ar) {
        CollisionEffects::SerializePtr(none, ar);
        CollisionEffects::SerializePtr(list, ar);
    });
    // readNone starts non-null, so reading an absent list must set the pointer to nullptr.
    CollisionEffects* readNone = new CollisionEffects;
    CollisionEffects* read = nullptr;
    ASSERT_TRUE(ReadGameChunk(bytes, [&](Archive& ar) {
        CollisionEffects::SerializePtr(readNone, ar);
        CollisionEffects::SerializePtr(read, ar);
    }));
    EXPECT_EQ(readNone, nullptr);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->m_aEffects.Count(), 2);
    EXPECT_EQ(read->m_aEffects[0].m_bRenewed, 1);
    EXPECT_EQ(read->m_aEffects[1].m_bRenewed, 0);
    EXPECT_TRUE(read->m_aEffects[1].m_hObject.IsNull());
    delete read;
    delete list;

    // DialogRecorder catches the error text the refused read reports.
    DialogRecorder dialogs;
    // Hand-made chunk: presence 1 and a count of 1000, but then only nine more bytes, far fewer
    // than 1000 entries need, so the read fails before building them.
    const Bytes bad = ByteWriter().Chunk(kGame, kTestVersions[0], ByteWriter().U8(1).U32(1000).U32(0).U8(1).bytes).bytes;
    CollisionEffects* refused = nullptr;
    EXPECT_FALSE(ReadGameChunk(bad, [&](Archive& ar) { CollisionEffects::SerializePtr(refused, ar); }));
    EXPECT_TRUE(dialogs.Saw("Count in archive larger than the data left"));
    delete refused;
}
