#include <Common/Base/Algorithm/Sort/zvSort.h>

void zvAlgorithm::quickSortUint32(zvUint32* values, int first, int last)
{
    quickSort(values, first, last, [](zvUint32 a, zvUint32 b) { return a < b; });
}
