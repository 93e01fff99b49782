#pragma once

// In-place quicksorts of the base library: middle element as pivot, not
// stable. The smaller part is sorted by recursion and the larger by the loop,
// so the stack stays O(log n) deep whatever the keys; the partitions, and so
// the order left among equal keys, do not depend on which part goes first.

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

            // [first, j] and [i, last] are sorted independently of each other.
            if (j - first < last - i)
            {
                if (first < j)
                {
                    quickSort(values, first, j, less);
                }
                first = i;
            }
            else
            {
                if (i < last)
                {
                    quickSort(values, i, last, less);
                }
                last = j;
            }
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

    /// Sorts values[first..last] (inclusive) ascending as signed numbers.
    void quickSortIntsRecursive(zvInt32* values, int first, int last);

    /// Sorts values[first..last] (inclusive) ascending by <.
    void quickSortFloat(zvFloat32* values, int first, int last);

    /// Records sorted by the caller's less; the same loop as quickSort.
    template <typename T, typename Less>
    ZV_FORCE_INLINE void quickSortRecords(T* records, int first, int last, Less less)
    {
        quickSort(records, first, last, less);
    }

    /// quickSortRecords over indices 0..n-1 when n > 1.
    template <typename T, typename Less> ZV_FORCE_INLINE void sortRecords(T* records, int n, Less less)
    {
        sort(records, n, less);
    }

    /// Compacts the sorted values so that each run of equal values keeps one
    /// copy, in order; returns the number kept.
    int removeRepeatsUint32(zvUint32* values, int n);

    /// removeRepeatsUint32 for records, equal(a, b) telling repeats apart.
    template <typename T, typename Equal> int removeRepeatsRecords(T* records, int n, Equal equal)
    {
        if (n <= 0)
        {
            return 0;
        }
        int k = 0;
        for (int i = 1; i < n; i++)
        {
            if (!equal(records[k], records[i]))
            {
                k++;
                records[k] = records[i];
            }
        }
        return k + 1;
    }

    /// Writes the values common to the ascending a and b to out, ascending,
    /// matching repeats one to one; returns the number written. out needs
    /// room for min(na, nb) values.
    int intersectSortedUint32(const zvUint32* a, int na, const zvUint32* b, int nb, zvUint32* out);
} // namespace zvAlgorithm

// Other names of the record quicksort, each fixed to one record size and checking it; the kit's
// own code calls quickSortRecords.
namespace zvSort
{
    /// Sorts 16-byte records[first..last] (inclusive) by the caller's less.
    template <typename T, typename Less> ZV_FORCE_INLINE void quickSort8(T* records, int first, int last, Less less)
    {
        static_assert(sizeof(T) == 16, "quickSort8 sorts 16-byte records");
        zvAlgorithm::quickSortRecords(records, first, last, less);
    }

    /// Sorts 12-byte edge records[first..last] (inclusive) by the caller's less.
    template <typename T, typename Less>
    ZV_FORCE_INLINE void quickSortEdgeRecords(T* records, int first, int last, Less less)
    {
        static_assert(sizeof(T) == 12, "quickSortEdgeRecords sorts 12-byte records");
        zvAlgorithm::quickSortRecords(records, first, last, less);
    }
} // namespace zvSort
