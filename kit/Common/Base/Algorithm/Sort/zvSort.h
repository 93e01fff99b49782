#pragma once

// In-place quicksorts of the base library: middle element as pivot,
// recursion on the left part and iteration on the right, not stable.

#include <Common/Base/Types/zvBaseTypes.h>

namespace zvAlgorithm
{
    /// Sorts values[first..last] (inclusive) so that less(b, a) holds for no
    /// later b and earlier a. less must be a strict weak order.
    template <typename T, typename Less> void quickSort(T* values, int first, int last, Less less)
    {
        while (first < last)
        {
            const T pivot = values[(first + last) >> 1];
            int i = first;
            int j = last;
            // An element equal to the pivot stops both scans, so they need no bounds checks.
            do
            {
                while (less(values[i], pivot))
                {
                    i++;
                }
                while (less(pivot, values[j]))
                {
                    j--;
                }
                if (j < i)
                {
                    break;
                }
                if (i != j)
                {
                    const T t = values[i];
                    values[i] = values[j];
                    values[j] = t;
                }
                i++;
                j--;
            } while (i <= j);

            if (first < j)
            {
                quickSort(values, first, j, less);
            }
            first = i;
        }
    }

    /// quickSort over indices 0..n-1 when n > 1.
    template <typename T, typename Less> ZV_FORCE_INLINE void sort(T* values, int n, Less less)
    {
        if (n > 1)
        {
            quickSort(values, 0, n - 1, less);
        }
    }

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
