#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Console/DeflateBlock.h"

TEST(DeflateLengthSymbol, CoversEachLengthWithItsBaseAndExtraBits)
{
    // From the format's table: 10 is symbol 264 with no extra bits, 11-12 symbol 265 with one,
    // 227-257 symbol 284 with five, and 258 symbol 285 alone.
    EXPECT_EQ(DeflateLengthSymbol(3), 0);
    EXPECT_EQ(DeflateLengthSymbol(10), 7);
    EXPECT_EQ(DeflateLengthSymbol(11), 8);
    EXPECT_EQ(DeflateLengthSymbol(12), 8);
    EXPECT_EQ(DeflateLengthSymbol(257), 27);
    EXPECT_EQ(DeflateLengthSymbol(258), 28);
    EXPECT_EQ(DeflateLengthExtraBits(28), 0);
    for (int length = kDeflateMinMatch; length <= kDeflateMaxMatch; ++length)
    {
        const int symbol = DeflateLengthSymbol(length);
        EXPECT_GE(length, DeflateLengthBase(symbol)) << length;
        EXPECT_LT(length - DeflateLengthBase(symbol), 1 << DeflateLengthExtraBits(symbol)) << length;
    }
}

TEST(DeflateBitWriter, WritesBitsLowestFirstAcrossBytes)
{
    std::vector<std::uint8_t> out(16, 0xEE);
    DeflateBitWriter writer{out.data()};
    writer.Put(0x5, 3);    // 101
    writer.Put(0x3FF, 10); // 1111111111
    writer.Flush();
    writer.Put(0x0, 4);
    writer.Put(0x1, 1);
    writer.Flush();
    EXPECT_EQ(writer.End() - out.data(), 3);
    EXPECT_EQ(out[0], 0xFD); // bits 0-7: 1 0 1 1 1 1 1 1
    EXPECT_EQ(out[1], 0x1F); // bits 8-15: 1 1 1 1 1 0 0 0
    EXPECT_EQ(out[2], 0x02); // bits 16-17: 0 1, the rest of the byte zero
}
