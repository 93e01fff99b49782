#pragma once

// Per-call scratch storage from the calling thread's stack allocator. Blocks
// are whole multiples of 128 bytes; buffers given back in reverse order of
// construction only move the allocator's top.

#include <Common/Base/Types/zvBaseTypes.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>

template <typename T>
class zvLocalBuffer
{
public:
    /// n raw elements; they are never constructed or destroyed.
    explicit ZV_FORCE_INLINE zvLocalBuffer(int n)
    {
        const int bytes = roundedBytes(n);
        m_localMemory = static_cast<T*>(allocateStack(bytes));
        m_size = m_localMemory && bytes >= 0 ? n : 0;
    }

    ZV_FORCE_INLINE ~zvLocalBuffer() { freeStack(m_localMemory, roundedBytes(m_size)); }

    zvLocalBuffer(const zvLocalBuffer&) = delete;
    zvLocalBuffer& operator=(const zvLocalBuffer&) = delete;

    ZV_FORCE_INLINE int getSize() const { return m_size; }
    ZV_FORCE_INLINE T* begin() { return m_localMemory; }
    ZV_FORCE_INLINE T* end() { return m_localMemory + m_size; }
    ZV_FORCE_INLINE const T* begin() const { return m_localMemory; }
    ZV_FORCE_INLINE const T* end() const { return m_localMemory + m_size; }

    ZV_FORCE_INLINE T& operator[](int i)
    {
        ZV_ASSERT(0x394E9C6C, i >= 0 && i < m_size, "i >= 0 && i < m_size");
        return m_localMemory[i];
    }

    ZV_FORCE_INLINE const T& operator[](int i) const
    {
        ZV_ASSERT(0x264718F3, i >= 0 && i < m_size, "i >= 0 && i < m_size");
        return m_localMemory[i];
    }

    /// Bytes taken for n elements: n x element size rounded up to a multiple
    /// of 128; -1 when that does not fit a 32-bit count (or n is negative).
    static ZV_FORCE_INLINE int roundedBytes(int n)
    {
        const zvInt64 bytes = (zvInt64(n) * zvInt64(sizeof(T)) + 127) & ~zvInt64(127);
        return (n >= 0 && bytes <= ZV_INT32_MAX) ? int(bytes) : -1;
    }

    /// A block of rounded bytes from the calling thread's stack; null when
    /// bytes is -1 (reported) or the allocator has no memory left.
    static ZV_FORCE_INLINE void* allocateStack(int bytes)
    {
        if (ZV_UNLIKELY(bytes < 0))
        {
            ZV_ERROR(0x3A90C5E2, "Local buffer too large for the stack allocator");
            return ZV_NULL;
        }
        return zvMemoryRouter::getInstance().stack().fastAllocate(bytes);
    }

    /// Gives a block of allocateStack back.
    static ZV_FORCE_INLINE void freeStack(void* p, int bytes)
    {
        if (p)
        {
            zvMemoryRouter::getInstance().stack().fastFree(p, bytes);
        }
    }

    /// Public for in-place loading and reflection; use the operations otherwise.
    T* m_localMemory;
    int m_size;
};

static_assert(sizeof(zvLocalBuffer<int>) == 16, "zvLocalBuffer is {pointer, int32} (64-bit)");
