/*
 * Checks that the class factory makes the legacy interaction controller, that reading a level
 * consumes the controller's old record only for versions below 110, and that saving writes a chunk
 * with an empty body at the newest version.
 */
#include <gtest/gtest.h>

#include "Common/object/LegacyInteractionController.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ByteWriter.h"

namespace
{
// The first word of whatever the level stores after the controller.
constexpr u32 kNext = 0x4E455854;
// kVersions[0], 182, is the version WriteArchive stamps on the saved chunk.
const u16 kVersions[] = {182, 110, 109, 40, 0};

struct LegacyInteractionControllerTest : testing::Test
{
    void TearDown() override { m_hController->Destroy(); }

    Handle<BaseController> m_hController = BaseController::Create(CLASS_LEGACY_INTERACTION_CONTROLLER);
};
}

TEST_F(LegacyInteractionControllerTest, TheFactoryMakesIt)
{
    ASSERT_TRUE(m_hController.IsValid());
    EXPECT_EQ(m_hController->DynamicClass(), CLASSOF(LEGACYInteractionController));
}

// Below version 110 the old record (three words and a half-word, no base record) is consumed.
TEST_F(LegacyInteractionControllerTest, OldRecordIsConsumedUpToTheNextRecord)
{
    const struct
    {
        u16 version;
        Bytes record;
    } cases[] = {
        {40, ByteWriter().U32(1).U32(2).U32(3).U16(4).bytes},
        {109, ByteWriter().U32(1).U32(2).U32(3).U16(4).bytes},
        {110, {}},
        {182, {}},
    };
    for (const auto& c : cases)
    {
        // Each level chunk holds the case's record followed by kNext, so reading kNext back proves
        // the controller consumed exactly its record: 14 bytes (three u32 and a u16) at 40 and
        // 109, nothing at 110 and 182.
        const Bytes level = ByteWriter().Chunk(kLevelMagic, c.version, ByteWriter().Raw(c.record).U32(kNext).bytes).bytes;
        u32 dwNext = 0;
        EXPECT_TRUE(ReadArchive(level, kLevelMagic, kVersions, [&](Archive& ar) {
            m_hController->Serialize(ar);
            ar.Serialize(dwNext);
        })) << c.version;
        EXPECT_EQ(dwNext, kNext) << c.version;
    }
}

TEST_F(LegacyInteractionControllerTest, SavingStoresAnEmptyRecord)
{
    EXPECT_EQ(WriteArchive(0, kLevelMagic, kVersions, [&](Archive& ar) { m_hController->Serialize(ar); }),
              ByteWriter().Chunk(kLevelMagic, kVersions[0], {}).bytes);
}
