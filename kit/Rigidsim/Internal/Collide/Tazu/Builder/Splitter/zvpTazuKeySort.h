#pragma once

// Sorts primitive records by minimum into exactly the permutation the C++
// library's std::sort gives with the same comparison, equal minima
// included: the builder's output depends on that order. It runs the same
// introsort (median of three moved to the front, unguarded partition,
// heap sort past the depth limit, insertion sort below 16 elements) but
// finds the records a partition swaps a block at a time without branches.

#include <Common/Base/Types/zvBaseTypes.h>

struct zvpTazuCompilerPrimitive;

/// By m_extent.m_min.
void zvpTazuSortRecords(zvpTazuCompilerPrimitive* records, int n);
