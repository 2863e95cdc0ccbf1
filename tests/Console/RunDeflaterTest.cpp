/*
 * Checks RunDeflater by copying bytes into the room it prepares, compressing them to a zlib
 * stream, and reading the stream back with zlib's uncompress to compare. The cases cover empty
 * input, zero runs either side of deflate's 258-byte match limit, runs at the ends and the middle,
 * noise, and generated runs. Other tests check that a reused deflater gives the same stream as a
 * fresh one, how much runs and noise take, and that the AVX2 and baseline paths give equal
 * streams.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "Console/RunDeflater.h"

namespace
{
// Prepare must come before Compress: it gives room for exactly the input's size, which the caller
// fills. The memcpy is skipped for empty input so no pointer from an empty vector reaches it.
std::vector<std::uint8_t> Deflate(RunDeflater& deflater, const std::vector<std::uint8_t>& bytes)
{
    std::uint8_t* room = deflater.Prepare(bytes.size());
    if (!bytes.empty())
        std::memcpy(room, bytes.data(), bytes.size());
    std::vector<std::uint8_t> stream;
    deflater.Compress(stream);
    return stream;
}

// The bytes zlib reads back from the stream (checking its Adler-32); empty on any error.
std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& stream, std::size_t size)
{
    // The spare byte lets output one byte too long decode and then fail the comparison by its
    // length. Anything longer makes uncompress fail, which gives an empty result.
    std::vector<std::uint8_t> bytes(size + 1);
    uLongf length = uLongf(bytes.size());
    if (uncompress(bytes.data(), &length, stream.data(), uLong(stream.size())) != Z_OK)
        return {};
    bytes.resize(length);
    return bytes;
}

// A linear congruential step that returns the upper 24 bits, since an LCG's low bits repeat with
// short periods. For example, state 0 becomes 1013904223, and the function returns 3960563.
std::uint32_t Next(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Runs of random bytes, random lengths and random distances (1, 3 or none), as filtered rows have.
std::vector<std::uint8_t> Runs(std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes;
    std::uint32_t state = seed;
    while (bytes.size() < size)
    {
        const std::uint32_t kind = Next(state) % 3;
        // About one run in eight is up to 700 bytes long and the rest are up to 12, so some runs
        // cross the 258-byte match limit.
        const std::size_t length = 1 + Next(state) % (Next(state) % 8 == 0 ? 700 : 12);
        for (std::size_t i = 0; i < length && bytes.size() < size; ++i)
        {
            // Kind 0 writes random bytes, kind 1 repeats the last byte, and kind 2 copies the byte
            // three back, as a repeated RGB pixel would. The first three bytes are always random,
            // since there is nothing three back yet.
            if (kind == 0 || bytes.size() < 3)
                bytes.push_back(std::uint8_t(Next(state)));
            else
                bytes.push_back(bytes[bytes.size() - (kind == 1 ? 1 : 3)]);
        }
    }
    return bytes;
}

std::vector<std::uint8_t> Repeated(std::size_t size, std::vector<std::uint8_t> pattern)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = pattern[i % pattern.size()];
    return bytes;
}

std::vector<std::uint8_t> Noise(std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t& byte : bytes)
        byte = std::uint8_t(Next(seed));
    return bytes;
}

// Noise with a run of ones of the length starting at the byte: where runs meet the ends, the middle
// (where the two halves are tokenised apart) and deflate's longest match.
std::vector<std::uint8_t> RunAt(std::size_t size, std::size_t at, std::size_t length)
{
    // The noise is seeded from size plus start, so cases of different shape get different noise.
    std::vector<std::uint8_t> bytes = Noise(size, std::uint32_t(size + at));
    for (std::size_t i = at; i < at + length && i < size; ++i)
        bytes[i] = 1;
    return bytes;
}
}

TEST(RunDeflater, StreamsInflateToTheirBytes)
{
    const struct
    {
        std::string name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"nothing", {}},
        {"one byte", {7}},
        {"two bytes", {7, 7}},
        {"three equal bytes", {0, 0, 0}},
        {"four equal bytes", {9, 9, 9, 9}},
        {"a pixel repeated", Repeated(7, {1, 2, 3})},
        {"zeros, 57", std::vector<std::uint8_t>(57)},
        {"zeros, 258", std::vector<std::uint8_t>(258)},
        {"zeros, 259", std::vector<std::uint8_t>(259)},
        {"zeros, 260", std::vector<std::uint8_t>(260)},
        {"zeros, 261", std::vector<std::uint8_t>(261)},
        {"zeros, 100000", std::vector<std::uint8_t>(100000)},
        {"a pixel repeated, 100001", Repeated(100001, {200, 17, 3})},
        {"two bytes alternating", Repeated(5000, {0, 255})},
        {"a run across the middle", RunAt(1000, 497, 9)},
        {"a run ending at the middle", RunAt(1000, 495, 5)},
        {"a run starting just before the middle", RunAt(1001, 499, 300)},
        {"a run of 258 ending at the end", RunAt(600, 342, 258)},
        {"a run of 3 at the start", RunAt(50, 0, 3)},
        {"a run of 2 at the end", RunAt(50, 48, 2)},
        {"noise", Noise(70000, 5)},
        {"runs", Runs(300000, 11)},
        {"short runs", Runs(2000, 12)},
    };
    RunDeflater deflater; // one deflater for all: nothing of one stream reaches the next
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> stream = Deflate(deflater, c.bytes);
        // 0x78 selects deflate with a 32K window. 0x01 makes 0x7801 (30721 = 31 × 991) a multiple
        // of 31, as the header check requires, and marks the fastest level.
        ASSERT_GE(stream.size(), 2u);
        EXPECT_EQ(stream[0], 0x78);
        EXPECT_EQ(stream[1], 0x01);
        EXPECT_EQ(Inflate(stream, c.bytes.size()), c.bytes);
        RunDeflater fresh;
        // A fresh deflater gives the same stream, which shows that reusing one carries no state
        // between calls.
        EXPECT_EQ(Deflate(fresh, c.bytes), stream); // the same bytes, the same stream
    }
}

TEST(RunDeflater, RandomRunsOfManySizesInflateToTheirBytes)
{
    RunDeflater deflater;
    for (std::uint32_t seed = 0; seed < 300; ++seed)
    {
        std::uint32_t state = seed;
        // The size, from 0 to 2999, comes from the seed's first step, and Runs then starts again
        // from the same seed.
        const std::vector<std::uint8_t> bytes = Runs(Next(state) % 3000, seed);
        ASSERT_EQ(Inflate(Deflate(deflater, bytes), bytes.size()), bytes) << "seed " << seed;
    }
}

TEST(RunDeflater, RunsTakeLittleAndNoiseLittleMoreThanItself)
{
    RunDeflater deflater;
    // A million zeros must take under 10000 bytes. Noise may grow by less than 2%, so it must stay
    // under 1020000 bytes.
    EXPECT_LT(Deflate(deflater, std::vector<std::uint8_t>(1000000)).size(), 1000000u / 100);
    EXPECT_LT(Deflate(deflater, Repeated(1000000, {200, 17, 3})).size(), 1000000u / 100);
    const std::vector<std::uint8_t> noise = Noise(1000000, 3);
    EXPECT_LT(Deflate(deflater, noise).size(), noise.size() + noise.size() / 50);
}

TEST(RunDeflater, BothInstructionSetsGiveTheSameStreams)
{
    // The choice of instruction set is static, so it is saved here and restored at the end to keep
    // other tests unaffected.
    const bool chosen = RunDeflater::UsesAVX2();
    if (!RunDeflater::UseAVX2(true))
        GTEST_SKIP() << "the processor lacks AVX2 and BMI2: the baseline alone runs here";
    const std::vector<std::uint8_t> inputs[] = {Runs(300000, 31), Noise(5000, 32), std::vector<std::uint8_t>(70000),
                                                Repeated(999, {1, 2, 3}), Runs(37, 33), {}};
    RunDeflater deflater;
    for (const std::vector<std::uint8_t>& bytes : inputs)
    {
        ASSERT_TRUE(RunDeflater::UseAVX2(true));
        const std::vector<std::uint8_t> wide = Deflate(deflater, bytes);
        ASSERT_TRUE(RunDeflater::UseAVX2(false));
        const std::vector<std::uint8_t> baseline = Deflate(deflater, bytes);
        EXPECT_EQ(wide, baseline) << bytes.size() << " bytes";
        EXPECT_EQ(Inflate(baseline, bytes.size()), bytes);
    }
    RunDeflater::UseAVX2(chosen);
}
