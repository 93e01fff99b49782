#pragma once

// The middle-pivot quicksort of the indexed mesh's rings and strip candidates.
// It is not stable: its handling of equal keys fixes the output order, so the
// rings and strips depend on it and it must not be replaced by another sort.

namespace zvgpIndexedMeshSort
{
    /// Sorts a[lo..hi] ascending by key(a[i]); hi >= lo.
    template <typename T, typename KEY> void quickSort(T* a, int lo, int hi, KEY key)
    {
        for (;;)
        {
            const auto pivot = key(a[(lo + hi) / 2]);
            int i = lo, j = hi;
            do
            {
                while (key(a[i]) < pivot)
                {
                    i++;
                }
                while (pivot < key(a[j]))
                {
                    j--;
                }
                if (i > j)
                {
                    break;
                }
                if (i != j)
                {
                    T t = a[i];
                    a[i] = a[j];
                    a[j] = t;
                }
                i++;
                j--;
            } while (i <= j);
            if (lo < j)
            {
                quickSort(a, lo, j, key);
            }
            if (i >= hi)
            {
                return;
            }
            lo = i;
        }
    }
} // namespace zvgpIndexedMeshSort
