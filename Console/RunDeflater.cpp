#include "Console/RunDeflater.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <emmintrin.h>
#include <libdeflate.h>

#include "Console/DeflateBlock.h"

namespace
{
// Zero bytes before the input, so the byte 3 before the first can be read; and after it, so the
// literals can be widened kLookAhead at a time and the repeats found 16 at a time past its end.
constexpr std::size_t kFrontPad = 16;
constexpr std::size_t kLookAhead = 64;
// Bits of a repeat mask read at once (57 are valid from any bit).
constexpr int kWindowBits = 56;
constexpr std::uint64_t kWindowEnd = std::uint64_t(1) << kWindowBits;

static_assert(RunDeflater::kMatchLengths == kDeflateMaxMatch + 1);

// The distance codes: distance 1 is symbol 0 and distance 3 symbol 2, each coded in one bit
// (0 and 1); symbol 1 is unused.
constexpr int kDistanceSymbols = 3;
constexpr std::uint8_t kDistanceLengths[kDistanceSymbols] = {1, 0, 1};

// kWindowBits + 1 bits of the mask from bit at on, lowest first.
std::uint64_t Window(const std::uint64_t* mask, std::size_t at)
{
    std::uint64_t bits;
    std::memcpy(&bits, reinterpret_cast<const std::uint8_t*>(mask) + at / 8, sizeof bits);
    return bits >> (at % 8);
}

std::size_t LowestSetBit(std::uint64_t bits)
{
    return std::size_t(__builtin_ctzll(bits));
}

// How many bits are set from bit at on, counted up to the longest match or a little beyond.
std::size_t RunLength(const std::uint64_t* mask, std::size_t at)
{
    std::size_t length = 0;
    for (;;)
    {
        const std::size_t more = LowestSetBit(~Window(mask, at + length) | kWindowEnd);
        length += more;
        if (more < kWindowBits || length >= kDeflateMaxMatch)
            return length;
    }
}

// The bits of word k of the mask where three set bits in a row start (looking into word k + 1).
std::uint64_t RunStarts(const std::uint64_t* mask, std::size_t k)
{
    const std::uint64_t next1 = (mask[k] >> 1) | (mask[k + 1] << 63);
    const std::uint64_t next2 = (mask[k] >> 2) | (mask[k + 1] << 62);
    return mask[k] & next1 & next2;
}

std::atomic<bool> s_bAVX2{__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")};

// Writes the tokens' codes; a token's code is at most 15 + 5 + 1 bits, so two fit between
// flushes.
[[gnu::always_inline]] inline DeflateBitWriter WriteTokenRange(DeflateBitWriter writer, const std::uint16_t* token,
                                                               const std::uint16_t* end, const std::uint32_t* codes,
                                                               const std::uint8_t* lengths)
{
    const std::size_t count = std::size_t(end - token);
    std::size_t i = 0;
    for (; i + 1 < count; i += 2)
    {
        writer.Put(codes[token[i]], lengths[token[i]]);
        writer.Put(codes[token[i + 1]], lengths[token[i + 1]]);
        writer.Flush();
    }
    if (i < count)
    {
        writer.Put(codes[token[i]], lengths[token[i]]);
        writer.Flush();
    }
    return writer;
}

DeflateBitWriter WriteTokenRangeBaseline(DeflateBitWriter writer, const std::uint16_t* token, const std::uint16_t* end,
                                         const std::uint32_t* codes, const std::uint8_t* lengths)
{
    return WriteTokenRange(writer, token, end, codes, lengths);
}

[[gnu::target("arch=x86-64-v3")]] DeflateBitWriter WriteTokenRangeAVX2(DeflateBitWriter writer,
                                                                       const std::uint16_t* token,
                                                                       const std::uint16_t* end,
                                                                       const std::uint32_t* codes,
                                                                       const std::uint8_t* lengths)
{
    return WriteTokenRange(writer, token, end, codes, lengths);
}

// Each token's code from the block's: a match's is its length's code, extra bits and distance
// code in one.
void FillTokenCodes(const DeflateBlockCodes& codes, std::uint32_t* tokenCodes, std::uint8_t* tokenLengths)
{
    for (int literal = 0; literal < RunDeflater::kFirstMatchToken; ++literal)
    {
        tokenCodes[literal] = codes.Code(literal);
        tokenLengths[literal] = codes.Length(literal);
    }
    for (int pixel = 0; pixel < 2; ++pixel)
    {
        for (int length = 0; length < RunDeflater::kMatchLengths; ++length)
        {
            const int token = RunDeflater::kFirstMatchToken + pixel * RunDeflater::kMatchLengths + length;
            tokenCodes[token] = 0;
            tokenLengths[token] = 0;
            if (length < kDeflateMinMatch)
                continue;
            // The length's code, its extra bits, and the distance's one-bit code.
            const int s = DeflateLengthSymbol(length);
            const int codeLength = codes.Length(kDeflateFirstLengthSymbol + s);
            const int extraBits = DeflateLengthExtraBits(s);
            tokenCodes[token] = codes.Code(kDeflateFirstLengthSymbol + s) |
                                std::uint32_t(length - DeflateLengthBase(s)) << codeLength |
                                std::uint32_t(pixel) << (codeLength + extraBits);
            tokenLengths[token] = std::uint8_t(codeLength + extraBits + 1);
        }
    }
}

void PutBigEndian(std::uint8_t* to, std::uint32_t value)
{
    to[0] = std::uint8_t(value >> 24);
    to[1] = std::uint8_t(value >> 16);
    to[2] = std::uint8_t(value >> 8);
    to[3] = std::uint8_t(value);
}
}

std::uint8_t* RunDeflater::Prepare(std::size_t size)
{
    m_nSize = size;
    m_aInput.resize(kFrontPad + size + kLookAhead);
    std::fill_n(m_aInput.begin(), kFrontPad, std::uint8_t(0));
    std::fill_n(m_aInput.end() - kLookAhead, kLookAhead, std::uint8_t(0));
    return m_aInput.data() + kFrontPad;
}

const std::uint8_t* RunDeflater::Input() const
{
    return m_aInput.data() + kFrontPad;
}

bool RunDeflater::UseAVX2(bool use)
{
    if (use && !(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")))
        return false;
    s_bAVX2.store(use, std::memory_order_relaxed);
    return true;
}

bool RunDeflater::UsesAVX2()
{
    return s_bAVX2.load(std::memory_order_relaxed);
}

[[gnu::always_inline]] inline void RunDeflater::FindRepeats()
{
    // Every word below the end is written whole, the rest cleared.
    const std::size_t words = m_nSize / 64 + 3;
    m_aRepeat1.resize(words);
    m_aRepeat3.resize(words);
    const std::uint8_t* in = Input();
    auto* repeat1 = reinterpret_cast<std::uint8_t*>(m_aRepeat1.data());
    auto* repeat3 = reinterpret_cast<std::uint8_t*>(m_aRepeat3.data());
    for (std::size_t i = 0; i < m_nSize; i += 16)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i before1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i - 1));
        const __m128i before3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i - 3));
        const auto equal1 = std::uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, before1)));
        const auto equal3 = std::uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, before3)));
        std::memcpy(repeat1 + i / 8, &equal1, sizeof equal1);
        std::memcpy(repeat3 + i / 8, &equal3, sizeof equal3);
    }
    // Nothing repeats a byte before the input or past its end.
    m_aRepeat1[0] &= ~std::uint64_t(1);
    m_aRepeat3[0] &= ~std::uint64_t(7);
    const std::uint64_t keep = (std::uint64_t(1) << (m_nSize % 64)) - 1;
    m_aRepeat1[m_nSize / 64] &= keep;
    m_aRepeat3[m_nSize / 64] &= keep;
    std::fill(m_aRepeat1.begin() + std::ptrdiff_t(m_nSize / 64 + 1), m_aRepeat1.end(), 0);
    std::fill(m_aRepeat3.begin() + std::ptrdiff_t(m_nSize / 64 + 1), m_aRepeat3.end(), 0);

    m_aRunStart.resize(words);
    for (std::size_t k = 0; k + 1 < words; ++k)
        m_aRunStart[k] = RunStarts(m_aRepeat1.data(), k) | RunStarts(m_aRepeat3.data(), k);
    m_aRunStart.back() = 0;
}

[[gnu::always_inline]] inline void RunDeflater::Step(Cursor& cursor) const
{
    const std::size_t left = cursor.m_nEnd - cursor.m_nAt;
    std::size_t literals = LowestSetBit(Window(m_aRunStart.data(), cursor.m_nAt) | kWindowEnd);
    if (literals + kDeflateMinMatch > left)
        literals = left;
    // Every literal of the window (and some bytes after them) widened into tokens at once.
    const std::uint8_t* in = Input() + cursor.m_nAt;
    for (std::size_t i = 0; i < kLookAhead; i += 16)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cursor.m_pToken + i), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cursor.m_pToken + i + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
    }
    cursor.m_nAt += literals;
    cursor.m_pToken += literals;
    if (literals == kWindowBits || cursor.m_nAt == cursor.m_nEnd)
        return;

    // A run starts here: the longer of the two, the pixel's on a tie.
    const std::size_t run1 = RunLength(m_aRepeat1.data(), cursor.m_nAt);
    const std::size_t run3 = RunLength(m_aRepeat3.data(), cursor.m_nAt);
    const bool pixel = run3 >= run1;
    const std::size_t length = std::min({pixel ? run3 : run1, std::size_t(kDeflateMaxMatch), cursor.m_nEnd - cursor.m_nAt});
    *cursor.m_pToken++ = std::uint16_t(kFirstMatchToken + (pixel ? kMatchLengths : 0) + length);
    cursor.m_nAt += length;
}

[[gnu::always_inline]] inline void RunDeflater::Tokenize()
{
    // Each half can widen kLookAhead literals past its last token.
    const std::size_t half = m_nSize / 2;
    m_nSecondHalf = half + kLookAhead;
    m_aTokens.resize(m_nSize + 2 * kLookAhead);
    Cursor first{0, half, m_aTokens.data()};
    Cursor second{half, m_nSize, m_aTokens.data() + m_nSecondHalf};
    while (first.m_nAt < first.m_nEnd && second.m_nAt < second.m_nEnd)
    {
        Step(first);
        Step(second);
    }
    while (first.m_nAt < first.m_nEnd)
        Step(first);
    while (second.m_nAt < second.m_nEnd)
        Step(second);
    m_aTokenEnd[0] = first.m_pToken;
    m_aTokenEnd[1] = second.m_pToken;
}

[[gnu::always_inline]] inline void RunDeflater::CountTokens()
{
    // Four tables, so that a run of equal tokens does not wait on one counter.
    std::uint32_t counts[4][kTokenKinds] = {};
    const std::uint16_t* begins[2] = {m_aTokens.data(), m_aTokens.data() + m_nSecondHalf};
    for (int half = 0; half < 2; ++half)
    {
        const std::uint16_t* token = begins[half];
        for (; m_aTokenEnd[half] - token >= 4; token += 4)
        {
            ++counts[0][token[0]];
            ++counts[1][token[1]];
            ++counts[2][token[2]];
            ++counts[3][token[3]];
        }
        for (; token != m_aTokenEnd[half]; ++token)
            ++counts[0][*token];
    }
    for (int kind = 0; kind < kTokenKinds; ++kind)
        m_aTokenCounts[kind] = counts[0][kind] + counts[1][kind] + counts[2][kind] + counts[3][kind];
}

[[gnu::always_inline]] inline void RunDeflater::TokenizeInput()
{
    FindRepeats();
    Tokenize();
    CountTokens();
}

void RunDeflater::TokenizeInputBaseline()
{
    TokenizeInput();
}

[[gnu::target("arch=x86-64-v3")]] void RunDeflater::TokenizeInputAVX2()
{
    TokenizeInput();
}

void RunDeflater::Compress(std::vector<std::uint8_t>& out)
{
    const bool avx2 = UsesAVX2();
    if (avx2)
        TokenizeInputAVX2();
    else
        TokenizeInputBaseline();
    std::uint32_t counts[kDeflateLiteralLengthSymbols] = {};
    std::copy_n(m_aTokenCounts, kFirstMatchToken, counts);
    counts[kDeflateEndOfBlock] = 1;
    for (int token = kFirstMatchToken; token < kTokenKinds; ++token)
    {
        const int length = (token - kFirstMatchToken) % kMatchLengths;
        if (length >= kDeflateMinMatch)
            counts[kDeflateFirstLengthSymbol + DeflateLengthSymbol(length)] += m_aTokenCounts[token];
    }
    const DeflateBlockCodes codes(counts, kDistanceLengths, kDistanceSymbols);
    FillTokenCodes(codes, m_aTokenCode, m_aTokenLength);

    // Room for the stream, counted exactly, and the 8 bytes the writer stores at once.
    std::uint64_t bits = codes.HeaderBits() + codes.Length(kDeflateEndOfBlock);
    for (int token = 0; token < kTokenKinds; ++token)
        bits += std::uint64_t(m_aTokenCounts[token]) * m_aTokenLength[token];
    const std::size_t start = out.size();
    out.resize(start + 2 + std::size_t((bits + 7) / 8) + 4 + 8);

    // The zlib header: deflate with a 32 KB window, the fastest level, no dictionary.
    out[start] = 0x78;
    out[start + 1] = 0x01;
    DeflateBitWriter writer{out.data() + start + 2};
    codes.WriteHeader(writer);
    const auto write = avx2 ? WriteTokenRangeAVX2 : WriteTokenRangeBaseline;
    writer = write(writer, m_aTokens.data(), m_aTokenEnd[0], m_aTokenCode, m_aTokenLength);
    writer = write(writer, m_aTokens.data() + m_nSecondHalf, m_aTokenEnd[1], m_aTokenCode, m_aTokenLength);
    writer.Put(codes.Code(kDeflateEndOfBlock), codes.Length(kDeflateEndOfBlock));
    writer.Flush();
    std::uint8_t* end = writer.End();
    PutBigEndian(end, std::uint32_t(libdeflate_adler32(1, Input(), m_nSize)));
    out.resize(std::size_t(end + 4 - out.data()));
}
