#pragma once

// Chains of nested splits deeper than a walk's block of waiting far sides or its depth limit.

#include "../zvpTazuTestCodes.h"

#include <random>
#include <vector>

namespace zvTazuTest
{
    /// A left-deep chain of depth 16-bit x splits over x in [0, 255]: where enter[i] is set, split i has both
    /// children under any box or segment inside that range, else only its low child. The high child of split
    /// i is the terminal 1000 + i, the bottom of the chain the terminal 9999.
    inline std::vector<zvUint8> deepChain(int depth, const std::vector<bool>& enter)
    {
        std::vector<zvUint8> bytes;
        const int terminals = 7 * depth;
        for (int i = 0; i < depth; ++i)
        {
            const int distance = terminals + 3 + 3 * i - 7 * (i + 1);
            bytes.insert(bytes.end(), {0x23, 0xFF, zvUint8(enter[size_t(i)] ? 0x00 : 0xFF), 0x00, 0x00,
                                       zvUint8(distance >> 8), zvUint8(distance & 0xFF)});
        }
        bytes.insert(bytes.end(), {0x51, 0x27, 0x0F}); // 9999
        for (int i = 0; i < depth; ++i)
            bytes.insert(bytes.end(), {0x51, zvUint8((1000 + i) >> 8), zvUint8((1000 + i) & 0xFF)});
        return bytes;
    }

    /// Depths around the block sizes a walk may keep, up to the depth limit.
    inline constexpr int DEEP_CHAIN_DEPTHS[] = {1, 31, 32, 33, 64, 65, 97, 500, 1024};
    constexpr int NUM_DEEP_CHAIN_PATTERNS = 3;

    /// Which splits of a chain are entered: all (pattern 0), a random half (1), or all but every third (2).
    inline std::vector<bool> deepChainEntries(int depth, int pattern, std::mt19937& rng)
    {
        std::vector<bool> enter(size_t(depth), true);
        for (int i = 0; i < depth; ++i)
            enter[size_t(i)] = pattern == 0 || (pattern == 1 ? (rng() & 1) != 0 : i % 3 != 0);
        return enter;
    }
} // namespace zvTazuTest
