/*
 * Checks that a default Name stores 40 bytes unless the archive has NoNameFields, which stores
 * none, and that reading either way leaves the stream in step for the marker word after it.
 */
#include <gtest/gtest.h>

#include "Common/base/ArchiveVersions.h"
#include "Common/object/Name.h"
#include "tests/Common/base/ArchiveTestSupport.h"

TEST(Name, FortyBytesMoveOnlyWithoutTheNoNameFlag)
{
    for (u32 flags : {0u, u32(Archive::NoNameFields)})
    {
        // Headerless, so only the body counts: the 4-byte marker, plus 40 bytes of name without
        // the flag.
        const u32 expected = flags ? 4 : 44;
        const Bytes bytes = WriteArchive(flags | Archive::Headerless, kGame, nullptr, [](Archive& ar) {
            Name name;
            name.Serialize(ar);
            u32 after = 0xA5A5A5A5;
            ar.Serialize(after);
        });
        ASSERT_EQ(bytes.size(), expected);
        MemoryReader reader(bytes);
        ASSERT_TRUE(reader.Open(flags | Archive::Headerless, kGame, nullptr));
        Name name;
        EXPECT_STREQ(name.Serialize(*reader), flags ? Name::tempstring : "");
        u32 after = 0;
        reader->Serialize(after);
        EXPECT_EQ(after, 0xA5A5A5A5u);
        EXPECT_TRUE(reader->Close());
    }
}
