#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Console/HuffmanCode.h"

namespace
{
// Kraft's sum of the lengths in units of 2^-limit: 2^limit for a complete prefix code.
std::uint64_t KraftSum(const std::vector<std::uint8_t>& lengths, int limit)
{
    std::uint64_t sum = 0;
    for (std::uint8_t length : lengths)
    {
        if (length != 0)
            sum += std::uint64_t(1) << (limit - length);
    }
    return sum;
}

std::vector<std::uint8_t> Lengths(const std::vector<std::uint32_t>& counts, int limit)
{
    std::vector<std::uint8_t> lengths(counts.size(), 99);
    HuffmanCodeLengths(counts.data(), int(counts.size()), limit, lengths.data());
    return lengths;
}

// Fibonacci counts give the deepest Huffman tree there is: one more level per symbol.
std::vector<std::uint32_t> FibonacciCounts(int symbols)
{
    std::vector<std::uint32_t> counts{1, 1};
    while (int(counts.size()) < symbols)
        counts.push_back(counts[counts.size() - 1] + counts[counts.size() - 2]);
    return counts;
}
}

TEST(HuffmanCodeLengths, MakeCompleteCodesWithinTheLimit)
{
    std::vector<std::uint32_t> sparse(286, 0);
    sparse[0] = 900000;
    sparse[7] = 3;
    sparse[256] = 1;
    sparse[285] = 40;
    std::vector<std::uint32_t> alphabet(286);
    for (std::size_t s = 0; s < alphabet.size(); ++s)
        alphabet[s] = std::uint32_t(1 + (s * 7919) % 5000);
    const struct
    {
        const char* name;
        std::vector<std::uint32_t> counts;
        int limit;
    } cases[] = {
        {"equal counts", std::vector<std::uint32_t>(19, 5), 7},
        {"Fibonacci counts deeper than 15", FibonacciCounts(30), 15},
        {"Fibonacci counts deeper than 7", FibonacciCounts(19), 7},
        {"a few symbols of a large alphabet", sparse, 15},
        {"every symbol of a large alphabet", alphabet, 15},
        {"two symbols", {0, 0, 12, 0, 1}, 15},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> lengths = Lengths(c.counts, c.limit);
        EXPECT_EQ(KraftSum(lengths, c.limit), std::uint64_t(1) << c.limit);
        for (std::size_t s = 0; s < lengths.size(); ++s)
        {
            EXPECT_LE(lengths[s], c.limit);
            EXPECT_EQ(lengths[s] != 0, c.counts[s] != 0) << "symbol " << s;
        }
        EXPECT_EQ(Lengths(c.counts, c.limit), lengths); // the same counts, the same lengths
    }
}

TEST(HuffmanCodeLengths, GiveTheShortestCodesToTheCommonestSymbols)
{
    EXPECT_EQ(Lengths({4, 1, 1, 2}, 15), (std::vector<std::uint8_t>{1, 3, 3, 2}));
    // Unlimited, the Fibonacci counts would need 20 levels; limited, a commoner symbol still never
    // has a longer code.
    const std::vector<std::uint8_t> lengths = Lengths(FibonacciCounts(21), 15);
    for (std::size_t s = 1; s < lengths.size(); ++s)
        EXPECT_LE(lengths[s], lengths[s - 1]);
}

TEST(HuffmanCodeLengths, CodeTwoSymbolsWhenFewerOccur)
{
    // An inflater needs a complete code: with one symbol or none, the first unused get one.
    EXPECT_EQ(Lengths({0, 0, 5, 0}, 15), (std::vector<std::uint8_t>{1, 0, 1, 0}));
    EXPECT_EQ(Lengths({0, 0, 0}, 7), (std::vector<std::uint8_t>{1, 1, 0}));
}

TEST(HuffmanCodes, AreTheCanonicalCodesSentHighBitFirst)
{
    // The example of the deflate format: lengths (3, 3, 3, 3, 3, 2, 4, 4) give the codes 010, 011,
    // 100, 101, 110, 00, 1110, 1111, here bit-reversed to be written lowest bit first.
    const std::uint8_t lengths[8] = {3, 3, 3, 3, 3, 2, 4, 4};
    const char* const expected[8] = {"010", "011", "100", "101", "110", "00", "1110", "1111"};
    std::uint16_t codes[8];
    HuffmanCodes(lengths, 8, codes);
    for (int s = 0; s < 8; ++s)
    {
        std::string sent;
        for (int bit = 0; bit < lengths[s]; ++bit)
            sent += (codes[s] >> bit) & 1 ? '1' : '0';
        EXPECT_EQ(sent, expected[s]) << "symbol " << s;
    }
}
