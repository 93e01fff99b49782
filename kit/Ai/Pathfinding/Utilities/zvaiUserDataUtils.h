#pragma once

// Per-element user data laid out as a fixed number of words per element.

#include <Common/Base/Container/Array/zvArray.h>

namespace zvaiUserDataUtils
{
    /// Re-lays data (oldStride words for each of n elements) for newStride
    /// words each: the first min(old, new) words of every element are kept,
    /// added words get fillValue. On failure the data is left as it was.
    zvResult restride(zvArray<zvInt32>& data, int n, int oldStride, int newStride, zvInt32 fillValue);
    zvResult restride(zvArray<zvUint32>& data, int n, int oldStride, int newStride, zvUint32 fillValue);
} // namespace zvaiUserDataUtils
