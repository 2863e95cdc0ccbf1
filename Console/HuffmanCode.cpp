#include "Console/HuffmanCode.h"

#include <algorithm>
#include <cstddef>

namespace
{
constexpr int kMaxCodeLength = 15; // deflate's longest code

// The depth of each leaf of a Huffman tree of the weights, which are sorted from least to most
// and two or more. Returns the deepest. The classic two-queue construction: the leaves in order,
// and the merged nodes, which are made in order of weight, so the two least are always at the
// heads.
int BuildDepths(const std::uint64_t* weights, int leaves, int* depths)
{
    // Nodes 0..leaves-1 are the leaves; merged nodes follow.
    std::uint64_t weight[2 * kHuffmanMaxSymbols];
    int parent[2 * kHuffmanMaxSymbols];
    std::copy_n(weights, leaves, weight);
    int nextLeaf = 0;
    int nextMerged = leaves;
    int made = leaves;
    auto takeLeast = [&] {
        if (nextLeaf < leaves && (nextMerged == made || weight[nextLeaf] <= weight[nextMerged]))
            return nextLeaf++;
        return nextMerged++;
    };
    for (int i = 1; i < leaves; ++i)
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
    for (int node = made - 2; node >= 0; --node)
        depth[node] = depth[parent[node]] + 1;
    std::copy_n(depth, leaves, depths);
    return *std::max_element(depths, depths + leaves);
}
}

void HuffmanCodeLengths(const std::uint32_t* counts, int symbols, int maxLength, std::uint8_t* lengths)
{
    // The symbols that get a code, least frequent first.
    int leaves[kHuffmanMaxSymbols];
    int used = 0;
    for (int s = 0; s < symbols; ++s)
    {
        if (counts[s] != 0)
            leaves[used++] = s;
    }
    for (int s = 0; s < symbols && used < 2; ++s)
    {
        if (counts[s] == 0)
            leaves[used++] = s;
    }
    std::sort(leaves, leaves + used, [counts](int a, int b) {
        return counts[a] != counts[b] ? counts[a] < counts[b] : a < b;
    });

    // Flattening keeps the weights in order, so the leaves are sorted once.
    std::uint64_t weights[kHuffmanMaxSymbols];
    for (int i = 0; i < used; ++i)
        weights[i] = std::max<std::uint64_t>(counts[leaves[i]], 1);
    int depths[kHuffmanMaxSymbols];
    while (BuildDepths(weights, used, depths) > maxLength)
    {
        for (int i = 0; i < used; ++i)
            weights[i] = (weights[i] >> 1) | 1;
    }
    std::fill_n(lengths, symbols, std::uint8_t(0));
    for (int i = 0; i < used; ++i)
        lengths[leaves[i]] = std::uint8_t(depths[i]);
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
