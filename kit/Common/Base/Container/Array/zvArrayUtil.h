#pragma once

// The out-of-line growth of zvArray storage. Every array shares one header
// layout {data, size, capacity-and-flags}, so these work on any element type
// given its size in bytes.

#include <Common/Base/Types/zvBaseTypes.h>

#include <new>

class zvMemoryAllocator;

struct zvArrayUtil
{
    /// Moves n elements from src to dst (two distinct blocks) and ends the
    /// lifetime of the sources. Null for elements that move as bytes.
    typedef void (*RelocateFunc)(void* dst, void* src, int n);

    /// Grows the storage of the array header to at least numElem elements.
    /// ZV_FAILURE when the request is out of range or the allocator returned
    /// nothing; the array is then left as it was. The size never changes.
    static zvResult reserve(zvMemoryAllocator& alloc, void* array, int numElem, int sizeElem,
                            RelocateFunc relocate = ZV_NULL);

    /// Growth of a full array by pushBack: 2 x size elements, 1 when empty.
    /// Running out of memory is reported as an error and leaves the array as
    /// it was, so callers test the capacity afterwards.
    static void reserveDoubling(zvMemoryAllocator& alloc, void* array, int sizeElem, RelocateFunc relocate = ZV_NULL);

    /// reserve for the operations that have no result: a failure is also
    /// reported as an error.
    static zvResult grow(zvMemoryAllocator& alloc, void* array, int numElem, int sizeElem,
                         RelocateFunc relocate = ZV_NULL);

    /// Appends count 16-bit values to an array of them (any header of that
    /// layout), growing it to the larger of twice its capacity and the size
    /// needed. ZV_FAILURE, with the array as it was, when it cannot grow.
    static zvResult appendUint16(zvMemoryAllocator& alloc, void* array, const zvUint16* values, int count);

    /// Shrinks owned storage to requestedCapacity elements, or moves the
    /// elements into buffer (not owned) when they fit strictly.
    static void _reduce(zvMemoryAllocator& alloc, void* array, int sizeElem, void* buffer, int requestedCapacity,
                        RelocateFunc relocate = ZV_NULL);

    /// Constructs n consecutive elements as copies of value.
    template <typename T> static ZV_FORCE_INLINE void constructWithCopy(T* dst, int n, const T& value)
    {
        for (int i = 0; i < n; ++i)
        {
            ::new (static_cast<void*>(dst + i)) T(value);
        }
    }
};
