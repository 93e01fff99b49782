/*
 * Instantiates the header's quicksort and repeat removal for plain numbers, and intersects two
 * ascending lists by a single merge walk.
 */
#include <Common/Base/Algorithm/Sort/zvSort.h>

void zvAlgorithm::quickSortUint32(zvUint32* values, int first, int last)
{
    quickSort(values, first, last, [](zvUint32 a, zvUint32 b) { return a < b; });
}

void zvAlgorithm::quickSortIntsRecursive(zvInt32* values, int first, int last)
{
    quickSort(values, first, last, [](zvInt32 a, zvInt32 b) { return a < b; });
}

void zvAlgorithm::quickSortFloat(zvFloat32* values, int first, int last)
{
    // NaN breaks the strict weak order quickSort requires, so the values must hold none.
    quickSort(values, first, last, [](zvFloat32 a, zvFloat32 b) { return a < b; });
}

int zvAlgorithm::removeRepeatsUint32(zvUint32* values, int n)
{
    return removeRepeatsRecords(values, n, [](zvUint32 a, zvUint32 b) { return a == b; });
}

int zvAlgorithm::intersectSortedUint32(const zvUint32* a, int na, const zvUint32* b, int nb, zvUint32* out)
{
    int i = 0;
    int j = 0;
    int count = 0;
    while (i < na && j < nb)
    {
        if (a[i] < b[j])
        {
            i++;
            continue;
        }
        // A match advances both lists, so repeats pair off: 5, 5, 7 with 5, 7 gives 5, 7.
        if (a[i] == b[j])
        {
            out[count++] = a[i];
            i++;
        }
        j++;
    }
    return count;
}
