#pragma once
// The parts of a deflate stream (RFC 1951) its compressors share: a writer of its bits, its
// length symbols, and the codes of a block with Huffman codes of its own and the header that
// sends them.

#include <cstdint>
#include <cstring>

constexpr int kDeflateEndOfBlock = 256;
constexpr int kDeflateFirstLengthSymbol = 257;
constexpr int kDeflateLiteralLengthSymbols = 286;
constexpr int kDeflateMinMatch = 3;
constexpr int kDeflateMaxMatch = 258;

// The symbol (from 0, to be added to kDeflateFirstLengthSymbol) of a match length, its first
// length and its count of extra bits, which hold the length less the first.
int DeflateLengthSymbol(int length);
int DeflateLengthBase(int symbol);
int DeflateLengthExtraBits(int symbol);

// Writes bits least significant first, eight bytes at a time: after Flush at most 7 bits wait,
// so up to 56 bits can be put before the next Flush. The output needs 8 bytes of room past the
// last byte written.
struct DeflateBitWriter
{
    std::uint8_t* m_pOut;
    std::uint64_t m_nWaiting = 0;
    unsigned m_nCount = 0;

    void Put(std::uint64_t bits, unsigned count)
    {
        m_nWaiting |= bits << m_nCount;
        m_nCount += count;
    }
    void Flush()
    {
        std::memcpy(m_pOut, &m_nWaiting, sizeof m_nWaiting);
        m_pOut += m_nCount / 8;
        m_nWaiting >>= m_nCount & ~7u;
        m_nCount &= 7;
    }
    // Where the stream ends once flushed: past the last byte with a bit in it.
    std::uint8_t* End() const { return m_pOut + (m_nCount != 0 ? 1 : 0); }
};

// The last block of a stream, with its own codes: the literal/length code made from the counts
// of its symbols and the distance code given by its lengths. Sends them in the block's header,
// run-length coded with a code length code of their own.
class DeflateBlockCodes
{
public:
    DeflateBlockCodes(const std::uint32_t* literalLengthCounts, const std::uint8_t* distanceLengths, int distances);

    // The literal/length code of a symbol: its length and its bits, first bit lowest.
    std::uint8_t Length(int symbol) const { return m_aLengths[symbol]; }
    std::uint16_t Code(int symbol) const { return m_aCodes[symbol]; }

    std::uint64_t HeaderBits() const;
    void WriteHeader(DeflateBitWriter& writer) const;

private:
    static constexpr int kMaxDistanceSymbols = 30;
    static constexpr int kCodeLengthSymbols = 19;

    void AddStep(int step, int extra);
    // Each run of equal lengths: zeros as 18 (11-138) and 17 (3-10), others as the length and
    // then 16 (3-6 more); what is left over as single lengths.
    void RunLengthCode(const std::uint8_t* lengths, int count);

    std::uint8_t m_aLengths[kDeflateLiteralLengthSymbols];
    std::uint16_t m_aCodes[kDeflateLiteralLengthSymbols];
    int m_nSymbols = 0;   // literal/length codes sent, up to the last one used
    int m_nDistances = 0; // distance codes sent
    std::uint8_t m_aSteps[kDeflateLiteralLengthSymbols + kMaxDistanceSymbols];
    std::uint8_t m_aStepExtra[kDeflateLiteralLengthSymbols + kMaxDistanceSymbols];
    int m_nSteps = 0;
    std::uint8_t m_aStepLengths[kCodeLengthSymbols];
    std::uint16_t m_aStepCodes[kCodeLengthSymbols];
    int m_nStepLengthsSent = 0;
};
