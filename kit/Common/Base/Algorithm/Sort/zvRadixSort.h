#pragma once

// Stable least-significant-byte-first radix sort of key/value records by
// unsigned 16-, 32- or 64-bit keys. Counts are taken for every key byte in
// one pass, four records per step, so the record count must be a multiple
// of 4. The buffer (count records) is scratch; the result is in data.

#include <Common/Base/Types/zvBaseTypes.h>

class zvRadixSort
{
public:
    struct SortData16
    {
        zvUint16 m_key;
        zvUint16 m_value;
    };

    struct SortData32
    {
        zvUint32 m_key;
        zvUint32 m_value;
    };

    struct SortData64
    {
        zvUint64 m_key;
        zvUint64 m_value;
    };

    /// A count that is not a multiple of 4 is reported and nothing is sorted.
    static void sort16(SortData16* data, int count, SortData16* buffer);
    static void sort32(SortData32* data, int count, SortData32* buffer);
    static void sort64(SortData64* data, int count, SortData64* buffer);
};

static_assert(sizeof(zvRadixSort::SortData16) == 4 && sizeof(zvRadixSort::SortData32) == 8 &&
                  sizeof(zvRadixSort::SortData64) == 16,
              "radix sort records");
