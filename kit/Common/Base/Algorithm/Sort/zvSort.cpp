#include <Common/Base/Algorithm/Sort/zvSort.h>

void zvAlgorithm::quickSortUint32(zvUint32* values, int lo, int hi)
{
    while (lo < hi)
    {
        const zvUint32 pivot = values[(lo + hi) >> 1];
        int i = lo;
        int j = hi;
        // An element equal to the pivot stops both scans, so they need no bounds checks.
        do
        {
            while (values[i] < pivot)
            {
                i++;
            }
            while (pivot < values[j])
            {
                j--;
            }
            if (j < i)
            {
                break;
            }
            if (i != j)
            {
                const zvUint32 t = values[i];
                values[i] = values[j];
                values[j] = t;
            }
            i++;
            j--;
        } while (i <= j);

        if (lo < j)
        {
            quickSortUint32(values, lo, j);
        }
        lo = i;
    }
}
