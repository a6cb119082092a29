#include "huffman_encode.h"

#include <algorithm>
#include <numeric>
#include <vector>

int MakeCodeLengths(const std::uint32_t* freq, int n, std::uint8_t* lengths, int& single)
{
    std::fill(lengths, lengths + n, 0);
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        if (freq[i] > 0)
            order.push_back(i);
    const int used = static_cast<int>(order.size());
    single = used > 0 ? order[0] : 0;
    if (used < 2)
        return used;

    // Leaves in rising frequency; the least frequent get the longest codes.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return freq[a] < freq[b]; });

    // Two-queue construction: leaves in order, inner nodes in the order they
    // are made (their weights never fall).
    const int nodes = 2 * used - 1;
    std::vector<std::uint64_t> weight(static_cast<std::size_t>(nodes));
    std::vector<int> parent(static_cast<std::size_t>(nodes), -1);
    for (int i = 0; i < used; ++i)
        weight[i] = freq[order[i]];
    int leaf = 0;
    int inner = used;
    auto takeSmallest = [&](int made) {
        if (leaf < used && (inner >= made || weight[leaf] <= weight[inner]))
            return leaf++;
        return inner++;
    };
    for (int made = used; made < nodes; ++made) {
        const int a = takeSmallest(made);
        const int b = takeSmallest(made);
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = made;
    }
    std::vector<int> depth(static_cast<std::size_t>(nodes), 0);
    unsigned count[17] = {};
    for (int i = nodes - 2; i >= 0; --i)
        depth[i] = depth[parent[i]] + 1;
    for (int i = 0; i < used; ++i)
        ++count[std::min(depth[i], 16)];

    // Codes cut to 16 bits overfill the code space; every step frees one
    // 16-bit slot: one 16-bit code goes, and a code of the longest length
    // below 16 becomes two codes one bit longer.
    std::uint32_t space = 0;
    for (int len = 1; len <= 16; ++len)
        space += count[len] << (16 - len);
    for (std::uint32_t excess = space - 0x10000; excess > 0; --excess) {
        --count[16];
        for (int len = 15; len > 0; --len) {
            if (count[len] > 0) {
                --count[len];
                count[len + 1] += 2;
                break;
            }
        }
    }

    int next = 0;
    for (int len = 16; len >= 1; --len)
        for (unsigned k = 0; k < count[len]; ++k)
            lengths[order[next++]] = static_cast<std::uint8_t>(len);
    return used;
}

void MakeCanonicalCodes(const std::uint8_t* lengths, int n, std::uint16_t* codes)
{
    unsigned count[17] = {};
    for (int i = 0; i < n; ++i)
        ++count[lengths[i]];
    count[0] = 0;
    unsigned next[18] = {};
    unsigned code = 0;
    for (int len = 1; len <= 16; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    for (int i = 0; i < n; ++i)
        codes[i] = lengths[i] ? static_cast<std::uint16_t>(next[lengths[i]]++) : 0;
}
