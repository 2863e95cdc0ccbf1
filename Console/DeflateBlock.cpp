/*
 * Builds the dynamic-code header of a deflate block. The constructor turns symbol counts into
 * literal/length code lengths and codes, joins them with the given distance lengths, run-length
 * codes that sequence into steps, and builds a second Huffman code over the steps. HeaderBits
 * prices the header from those steps without writing it, and WriteHeader puts the same fields in
 * the same order, so the two agree bit for bit.
 */
#include "Console/DeflateBlock.h"

#include <algorithm>
#include <array>

#include "Console/HuffmanCode.h"

namespace
{
constexpr int kMaxLiteralLengthBits = 15;
constexpr int kMaxCodeLengthBits = 7;

constexpr std::uint16_t kLengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtraBits[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// For each match length, the index of the largest base not above it. For example, 12 lies between
// bases 11 and 13, so it takes index 8 with one extra bit holding 1; 258 takes index 28, and 257
// takes index 27 with 227 plus 30.
constexpr std::array<std::uint8_t, kDeflateMaxMatch + 1> kLengthSymbol = [] {
    std::array<std::uint8_t, kDeflateMaxMatch + 1> symbols{};
    for (int length = kDeflateMinMatch, s = 0; length <= kDeflateMaxMatch; ++length)
    {
        while (s + 1 < int(std::size(kLengthBase)) && kLengthBase[s + 1] <= length)
            ++s;
        symbols[std::size_t(length)] = std::uint8_t(s);
    }
    return symbols;
}();

// The code length code: 16 repeats the previous length 3-6 times (2 extra bits), 17 writes 3-10
// zeros (3 bits) and 18 writes 11-138 zeros (7 bits). Its lengths are sent in this order.
constexpr std::uint8_t kCodeLengthOrder[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr std::uint8_t kCodeLengthExtraBits[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
}

int DeflateLengthSymbol(int length)
{
    // Valid only for lengths 3 to 258; the entries below 3 are zero.
    return kLengthSymbol[std::size_t(length)];
}

int DeflateLengthBase(int symbol)
{
    return kLengthBase[symbol];
}

int DeflateLengthExtraBits(int symbol)
{
    return kLengthExtraBits[symbol];
}

DeflateBlockCodes::DeflateBlockCodes(const std::uint32_t* literalLengthCounts, const std::uint8_t* distanceLengths,
                                     int distances)
    : m_nDistances(distances)
{
    HuffmanCodeLengths(literalLengthCounts, kDeflateLiteralLengthSymbols, kMaxLiteralLengthBits, m_aLengths);
    HuffmanCodes(m_aLengths, kDeflateLiteralLengthSymbols, m_aCodes);
    m_nSymbols = kDeflateLiteralLengthSymbols;
    // Trailing unused literal/length codes are not sent, but at least 257 are, since the 5-bit
    // field holds the count less 257.
    while (m_nSymbols > kDeflateFirstLengthSymbol && m_aLengths[m_nSymbols - 1] == 0)
        --m_nSymbols;
    std::uint8_t lengths[kDeflateLiteralLengthSymbols + kMaxDistanceSymbols];
    std::copy_n(m_aLengths, m_nSymbols, lengths);
    // Both codes' lengths are run-length coded as one sequence, so a run may carry over from the
    // last literal/length into the distances.
    std::copy_n(distanceLengths, distances, lengths + m_nSymbols);
    RunLengthCode(lengths, m_nSymbols + distances);

    std::uint32_t stepCounts[kCodeLengthSymbols] = {};
    for (int i = 0; i < m_nSteps; ++i)
        ++stepCounts[m_aSteps[i]];
    // Code length code lengths are sent in 3 bits, hence the 7-bit limit.
    HuffmanCodeLengths(stepCounts, kCodeLengthSymbols, kMaxCodeLengthBits, m_aStepLengths);
    HuffmanCodes(m_aStepLengths, kCodeLengthSymbols, m_aStepCodes);
    m_nStepLengthsSent = kCodeLengthSymbols;
    // Lengths go out in kCodeLengthOrder, so zeros at its end are dropped, keeping the minimum of
    // 4 that the 4-bit field (count less 4) can hold.
    while (m_nStepLengthsSent > 4 && m_aStepLengths[kCodeLengthOrder[m_nStepLengthsSent - 1]] == 0)
        --m_nStepLengthsSent;
}

std::uint64_t DeflateBlockCodes::HeaderBits() const
{
    // Three block-type bits, the three counts (5, 5 and 4 bits), then 3 bits per code length code
    // length; each step adds its code and its extra bits.
    std::uint64_t bits = 3 + 5 + 5 + 4 + 3 * std::uint64_t(m_nStepLengthsSent);
    for (int i = 0; i < m_nSteps; ++i)
        bits += m_aStepLengths[m_aSteps[i]] + kCodeLengthExtraBits[m_aSteps[i]];
    return bits;
}

void DeflateBlockCodes::WriteHeader(DeflateBitWriter& writer) const
{
    // The last block, with dynamic codes; the counts of codes sent.
    writer.Put(1, 1);
    // Type 2 is dynamic codes. Together with the last-block bit and the 14 bits of counts, this
    // makes 17 bits before the flush, within the 56 allowed.
    writer.Put(2, 2);
    writer.Put(unsigned(m_nSymbols - kDeflateFirstLengthSymbol), 5);
    writer.Put(unsigned(m_nDistances - 1), 5);
    writer.Put(unsigned(m_nStepLengthsSent - 4), 4);
    writer.Flush();
    for (int i = 0; i < m_nStepLengthsSent; ++i)
    {
        writer.Put(m_aStepLengths[kCodeLengthOrder[i]], 3);
        writer.Flush();
    }
    for (int i = 0; i < m_nSteps; ++i)
    {
        const int step = m_aSteps[i];
        // A step is at most 7 code bits plus 7 extra bits, so each fits between flushes; a plain
        // length's zero extra bits write nothing.
        writer.Put(m_aStepCodes[step], m_aStepLengths[step]);
        writer.Put(m_aStepExtra[i], kCodeLengthExtraBits[step]);
        writer.Flush();
    }
}

void DeflateBlockCodes::AddStep(int step, int extra)
{
    // Each step covers at least one length, so no more steps are added than the 316 lengths the
    // arrays are sized for.
    m_aSteps[m_nSteps] = std::uint8_t(step);
    m_aStepExtra[m_nSteps] = std::uint8_t(extra);
    ++m_nSteps;
}

void DeflateBlockCodes::RunLengthCode(const std::uint8_t* lengths, int count)
{
    for (int i = 0; i < count;)
    {
        const int length = lengths[i];
        int run = 1;
        while (i + run < count && lengths[i + run] == length)
            ++run;
        i += run;
        // A nonzero length is sent once itself and then repeated by 16; zeros have run codes that
        // need no first copy.
        if (length != 0)
        {
            AddStep(length, 0);
            --run;
        }
        while (run > 0)
        {
            int taken = 1;
            // For example, 150 zeros become an 18 taking 138 (extra 127), then an 18 for the 12
            // left (extra 1). Nine 5s become the 5, a 16 for six more (extra 3), then two single
            // 5s.
            if (length == 0 && run >= 11)
                AddStep(18, (taken = std::min(run, 138)) - 11);
            else if (length == 0 && run >= 3)
                AddStep(17, (taken = run) - 3);
            else if (length != 0 && run >= 3)
                AddStep(16, (taken = std::min(run, 6)) - 3);
            else
                AddStep(length, 0);
            run -= taken;
        }
    }
}
