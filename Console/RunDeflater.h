#pragma once
// A deflate compressor made for filtered image rows, fast enough to keep up with frames as they
// are drawn: the only repeats it looks for are runs, bytes equal to the byte before (distance 1)
// or to the one three before (distance 3, the same colour of the pixel before), which is where
// filtered rows of a drawn frame repeat; the other bytes are literals. The stream is one block
// with Huffman codes made for it. The same bytes always give the same stream.

#include <cstddef>
#include <cstdint>
#include <vector>

class RunDeflater
{
public:
    // Room for the size bytes to compress next; it stays valid until Prepare is called again.
    std::uint8_t* Prepare(std::size_t size);
    // Appends the zlib stream (RFC 1950) of the bytes prepared to out.
    void Compress(std::vector<std::uint8_t>& out);

    // The passes over the bytes and tokens are built twice: for any x86-64 processor, and for one
    // with AVX2 and BMI2 (chosen at start where the processor has them), whose shifts by a
    // variable count leave more registers free. Both give the same stream. For tests and
    // benchmarks, while no deflater is at work: false, the choice unchanged, when the processor
    // lacks them.
    static bool UseAVX2(bool use);
    static bool UsesAVX2();

    // Tokens: a literal is its byte; a match is kFirstMatchToken, plus kMatchLengths for
    // distance 3, plus its length.
    static constexpr int kFirstMatchToken = 256;
    static constexpr int kMatchLengths = 259;
    static constexpr int kTokenKinds = kFirstMatchToken + 2 * kMatchLengths;

private:
    // Where one part of the input is being tokenised.
    struct Cursor
    {
        std::size_t m_nAt;
        std::size_t m_nEnd;
        std::uint16_t* m_pToken;
    };

    const std::uint8_t* Input() const;
    // The passes that turn the input into counted tokens, as built for each instruction set.
    void TokenizeInput();
    void TokenizeInputBaseline();
    void TokenizeInputAVX2();
    // Marks the bytes that repeat the byte at distance 1 and at distance 3, and where a run of
    // three or more (the shortest match) starts.
    void FindRepeats();
    // Turns the input into tokens: two halves tokenised in step, so that their chains of
    // dependent work overlap.
    void Tokenize();
    // Takes the literals up to the next run (or the cursor's end) and then that run as a match.
    void Step(Cursor& cursor) const;
    void CountTokens();

    std::size_t m_nSize = 0;
    std::vector<std::uint8_t> m_aInput;     // padding, the input, padding
    std::vector<std::uint64_t> m_aRepeat1;  // bit i: input byte i equals byte i - 1
    std::vector<std::uint64_t> m_aRepeat3;  // bit i: input byte i equals byte i - 3
    std::vector<std::uint64_t> m_aRunStart; // bit i: a run of three or more starts at i
    std::vector<std::uint16_t> m_aTokens;   // the first half's tokens, a gap, the second half's
    std::uint16_t* m_aTokenEnd[2] = {};     // where each half's tokens end
    std::size_t m_nSecondHalf = 0;          // where the second half's input and tokens begin
    std::uint32_t m_aTokenCounts[kTokenKinds] = {};
    std::uint32_t m_aTokenCode[kTokenKinds] = {};  // bits of the token's code(s), first bit lowest
    std::uint8_t m_aTokenLength[kTokenKinds] = {}; // and their number
};
