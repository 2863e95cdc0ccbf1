#include "Console/HuffmanCode.h"

#include <algorithm>
#include <cstddef>

namespace
{
constexpr int kMaxCodeLength = 15; // deflate's longest code

// Huffman code lengths of the symbols with nonzero counts, which must be two or more. Returns the
// deepest length. The classic two-queue construction: leaves sorted by count, and the merged
// nodes, which are made in order of count, so the two least are always at the heads.
int BuildLengths(const std::uint32_t* counts, int symbols, std::uint8_t* lengths)
{
    int leaves[kHuffmanMaxSymbols];
    int used = 0;
    for (int s = 0; s < symbols; ++s)
    {
        lengths[s] = 0;
        if (counts[s] != 0)
            leaves[used++] = s;
    }
    std::sort(leaves, leaves + used,
              [counts](int a, int b) { return counts[a] != counts[b] ? counts[a] < counts[b] : a < b; });

    // Nodes 0..used-1 are the leaves in sorted order; merged nodes follow.
    std::uint64_t weight[2 * kHuffmanMaxSymbols];
    int parent[2 * kHuffmanMaxSymbols];
    for (int i = 0; i < used; ++i)
        weight[i] = counts[leaves[i]];
    int nextLeaf = 0;
    int nextMerged = used;
    int made = used;
    auto takeLeast = [&] {
        if (nextLeaf < used && (nextMerged == made || weight[nextLeaf] <= weight[nextMerged]))
            return nextLeaf++;
        return nextMerged++;
    };
    for (int i = 1; i < used; ++i)
    {
        const int a = takeLeast();
        const int b = takeLeast();
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = made;
        ++made;
    }

    // Depths from the root (the last node made) down: a parent is always made after its children.
    int depth[2 * kHuffmanMaxSymbols];
    depth[made - 1] = 0;
    int deepest = 0;
    for (int node = made - 2; node >= 0; --node)
        depth[node] = depth[parent[node]] + 1;
    for (int i = 0; i < used; ++i)
    {
        lengths[leaves[i]] = std::uint8_t(depth[i]);
        deepest = std::max(deepest, depth[i]);
    }
    return deepest;
}
}

void HuffmanCodeLengths(const std::uint32_t* counts, int symbols, int maxLength, std::uint8_t* lengths)
{
    std::uint32_t flattened[kHuffmanMaxSymbols];
    std::copy(counts, counts + symbols, flattened);
    int used = int(std::count_if(flattened, flattened + symbols, [](std::uint32_t c) { return c != 0; }));
    for (int s = 0; s < symbols && used < 2; ++s)
    {
        if (flattened[s] == 0)
        {
            flattened[s] = 1;
            ++used;
        }
    }
    while (BuildLengths(flattened, symbols, lengths) > maxLength)
    {
        for (int s = 0; s < symbols; ++s)
        {
            if (flattened[s] != 0)
                flattened[s] = (flattened[s] >> 1) | 1;
        }
    }
}

void HuffmanCodes(const std::uint8_t* lengths, int symbols, std::uint16_t* codes)
{
    int perLength[kMaxCodeLength + 1] = {};
    for (int s = 0; s < symbols; ++s)
        ++perLength[lengths[s]];
    perLength[0] = 0;
    int next[kMaxCodeLength + 1] = {};
    for (int length = 1, code = 0; length <= kMaxCodeLength; ++length)
    {
        code = (code + perLength[length - 1]) << 1;
        next[length] = code;
    }
    for (int s = 0; s < symbols; ++s)
    {
        const int length = lengths[s];
        unsigned code = unsigned(next[length]++);
        unsigned reversed = 0;
        for (int bit = 0; bit < length; ++bit, code >>= 1)
            reversed = (reversed << 1) | (code & 1);
        codes[s] = std::uint16_t(reversed);
    }
}
