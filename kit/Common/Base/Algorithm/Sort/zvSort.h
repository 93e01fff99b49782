#pragma once

// In-place quicksorts of the base library: middle element as pivot,
// recursion on the left part and iteration on the right, not stable.

#include <Common/Base/Types/zvBaseTypes.h>

namespace zvAlgorithm
{
    /// Sorts values[first..last] (inclusive) ascending as unsigned numbers.
    void quickSortUint32(zvUint32* values, int first, int last);

    /// quickSortUint32 over indices 0..n-1 when n > 1.
    ZV_FORCE_INLINE void sortUint32(zvUint32* values, int n)
    {
        if (n > 1)
        {
            quickSortUint32(values, 0, n - 1);
        }
    }
} // namespace zvAlgorithm
