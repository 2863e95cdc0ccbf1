#pragma once
// Prefix codes for deflate streams (RFC 1951): the length of each symbol's code, made from how
// often the symbols occur and kept within a limit, and the canonical codes of those lengths.

#include <cstdint>

// The largest alphabet a deflate stream codes (literals and lengths).
constexpr int kHuffmanMaxSymbols = 288;

// Lengths of a Huffman code for counts[0..symbols), none longer than maxLength: a symbol that
// never occurs gets length 0. While the code is too deep it is made again from flatter counts
// (each halved, occurring symbols kept at 1 or more). At least two symbols get a code, so the code
// is complete as inflaters require: when fewer occur, the first unused ones are given a code.
// Ties are broken by symbol order, so the same counts always give the same lengths.
void HuffmanCodeLengths(const std::uint32_t* counts, int symbols, int maxLength, std::uint8_t* lengths);

// The canonical codes of the lengths (shorter codes first, then symbol order), each bit-reversed
// so that writing its length in bits from the least significant bit up sends it as deflate reads
// it, most significant bit first. A symbol of length 0 gets code 0.
void HuffmanCodes(const std::uint8_t* lengths, int symbols, std::uint16_t* codes);
