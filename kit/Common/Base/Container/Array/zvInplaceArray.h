#pragma once

// A zvArray with storage for N elements inside the object. Growing past N
// moves the elements to owned heap storage and leaves the buffer behind.

#include <Common/Base/Container/Array/zvArray.h>

template <typename T, int N, typename Allocator = zvContainerHeapAllocator>
class zvInplaceArray : public zvArray<T, Allocator>
{
public:
    typedef zvArray<T, Allocator> Array;
    static_assert(N > 0 && N <= zvArrayBase<T>::CAPACITY_MASK, "in-place capacity");

    /// size elements (0..N), default-initialised.
    explicit zvInplaceArray(int size = 0) : Array(reinterpret_cast<T*>(m_storage), 0, N)
    {
        ZV_ASSERT(0x23483BE5, size >= 0, "Array size and capacity must be non-negative.");
        ZV_ASSERT(0x4234325A, size <= N,
                  "The size must be consistent with the capacity as memory will not be allocated in "
                  "constructor. Use 'setSize' to allocate memory if inplace capacity too small.");
        this->resizeInPlace(zvClamp(size, 0, N));
    }

    zvInplaceArray(const zvInplaceArray& other) : Array(reinterpret_cast<T*>(m_storage), 0, N) { *this = other; }
    zvInplaceArray(const zvArrayBase<T>& other) : Array(reinterpret_cast<T*>(m_storage), 0, N) { *this = other; }

    zvInplaceArray& operator=(const zvInplaceArray& other)
    {
        Array::operator=(other);
        return *this;
    }

    zvInplaceArray& operator=(const zvArrayBase<T>& other)
    {
        Array::operator=(other);
        return *this;
    }

private:
    alignas(T) unsigned char m_storage[N * sizeof(T)];
};
