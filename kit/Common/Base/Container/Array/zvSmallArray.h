#pragma once

// A compact array with 16-bit counts for short lists (listeners of physics
// objects). Storage is plain blocks of the calling thread's heap.
//
// Capacity word: bits 0-13 capacity, bit 14 locked (the storage belongs to
// data whose destructor will not run), bit 15 not owned.

#include <Common/Base/Types/zvBaseTypes.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>
#include <type_traits>

struct zvSmallArrayUtil
{
    /// Grows to numElem elements (at most CAPACITY_MASK). The locked bit
    /// survives, the not-owned bit ends cleared. Out of memory is reported and
    /// leaves the array as it was.
    static void reserve(void* array, int numElem, int sizeElem);
    /// 2 x size elements (1 when empty), capped at the 14-bit capacity.
    static void reserveDoubling(void* array, int sizeElem);
};

template <typename T>
class zvSmallArray
{
public:
    static constexpr zvUint16 CAPACITY_MASK = 0x3FFF;
    static constexpr zvUint16 LOCKED_FLAG = 0x4000;
    static constexpr zvUint16 DONT_DEALLOCATE_FLAG = 0x8000;

    ZV_FORCE_INLINE zvSmallArray() : m_data(ZV_NULL), m_size(0), m_capacityAndFlags(DONT_DEALLOCATE_FLAG) {}
    ~zvSmallArray()
    {
        static_assert(std::is_trivially_copyable_v<T>, "zvSmallArray moves its elements as bytes");
        if ((m_capacityAndFlags & DONT_DEALLOCATE_FLAG) == 0 && m_data)
        {
            zvMemoryRouter::getInstance().heap().freeBlock(m_data, getCapacity() * int(sizeof(T)));
        }
    }

    zvSmallArray(const zvSmallArray&) = delete;
    zvSmallArray& operator=(const zvSmallArray&) = delete;

    ZV_FORCE_INLINE int getSize() const { return m_size; }
    ZV_FORCE_INLINE int getCapacity() const { return m_capacityAndFlags & CAPACITY_MASK; }
    ZV_FORCE_INLINE bool isEmpty() const { return m_size == 0; }
    ZV_FORCE_INLINE bool isLocked() const { return (m_capacityAndFlags & LOCKED_FLAG) != 0; }

    ZV_FORCE_INLINE T* begin() { return m_data; }
    ZV_FORCE_INLINE T* end() { return m_data + m_size; }
    ZV_FORCE_INLINE const T* begin() const { return m_data; }
    ZV_FORCE_INLINE const T* end() const { return m_data + m_size; }

    ZV_FORCE_INLINE T& operator[](int i)
    {
        ZV_ASSERT(0x394E9C6C, i >= 0 && i < m_size, "i >= 0 && i < m_size");
        return m_data[i];
    }

    ZV_FORCE_INLINE const T& operator[](int i) const
    {
        ZV_ASSERT(0x264718F3, i >= 0 && i < m_size, "i >= 0 && i < m_size");
        return m_data[i];
    }

    ZV_FORCE_INLINE T& back()
    {
        ZV_ASSERT(0x52595F9B, m_size, "m_size");
        return m_data[m_size - 1];
    }

    void pushBack(const T& value)
    {
        if (m_size == getCapacity())
        {
            // Copied first: value may live in the storage about to move.
            const T copy = value;
            if (isLocked())
            {
                ZV_WARN(0xF3768206, "zvArray::pushBack on locked array. Destructor (memory dealloc) will not be called.");
            }
            zvSmallArrayUtil::reserveDoubling(this, int(sizeof(T)));
            if (m_size < getCapacity())
            {
                m_data[m_size++] = copy;
            }
            return;
        }
        m_data[m_size++] = value;
    }

    void popBack(int numRemove = 1)
    {
        ZV_ASSERT(0x5B57310E, m_size >= zvUint16(numRemove), "m_size >= zvUint16(numRemove)");
        m_size = zvUint16(m_size - numRemove);
    }

    /// The last element fills the hole (order not kept).
    void removeAt(int i)
    {
        ZV_ASSERT(0x63BAB20A, i >= 0 && i < m_size, "i >= 0 && i < m_size");
        m_size--;
        m_data[i] = m_data[m_size];
    }

    void removeAtAndCopy(int index)
    {
        ZV_ASSERT(0x453A6437, index >= 0 && index < m_size, "index >= 0 && index < m_size");
        m_size--;
        if (index < m_size)
        {
            std::memmove(static_cast<void*>(m_data + index), static_cast<const void*>(m_data + index + 1),
                         size_t(m_size - index) * sizeof(T));
        }
    }

    /// Capacity of at least n: grows to max(2 x capacity, n).
    void reserve(int n)
    {
        if (getCapacity() < n)
        {
            grow(n);
        }
    }

    /// Inserts n elements copied from source at index.
    void insertAt(int index, const T* source, int n)
    {
        ZV_ASSERT(0x4CBC67C5, index >= 0 && index <= getSize(), "index >= 0 && index <= getSize()");
        if (n <= 0)
        {
            return;
        }
        const int newSize = m_size + n;
        if (getCapacity() < newSize)
        {
            grow(newSize);
            if (getCapacity() < newSize)
            {
                return;
            }
        }
        std::memmove(static_cast<void*>(m_data + index + n), static_cast<const void*>(m_data + index),
                     size_t(m_size - index) * sizeof(T));
        std::memcpy(static_cast<void*>(m_data + index), static_cast<const void*>(source), size_t(n) * sizeof(T));
        m_size = zvUint16(newSize);
    }

    /// Public for in-place loading and reflection; use the operations otherwise.
    T* m_data;
    zvUint16 m_size;
    zvUint16 m_capacityAndFlags;

private:
    void grow(int n)
    {
        if (isLocked())
        {
            ZV_WARN(0xF3768206, "zvArray::reserve on locked array. Destructor (memory dealloc) will not be called.");
        }
        const int doubled = zvMin2(2 * getCapacity(), int(CAPACITY_MASK));
        zvSmallArrayUtil::reserve(this, zvMax2(doubled, n), int(sizeof(T)));
    }
};

static_assert(sizeof(zvSmallArray<void*>) == 16, "zvSmallArray is {pointer, uint16, uint16} (64-bit)");
