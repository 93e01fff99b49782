#pragma once

// A scratch array whose first storage is a block of the calling thread's
// stack allocator, taken like a zvLocalBuffer. Growth moves the elements to
// the heap and keeps the stack block reserved until destruction, so blocks
// still come back in reverse order.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/LocalArray/zvLocalBuffer.h>

template <typename T>
class zvLocalArray : public zvArray<T>
{
public:
    /// Room for capacity elements on the stack; size 0. Capacity 0 takes nothing.
    explicit zvLocalArray(int capacity)
        : m_localMemory(capacity == 0 ? ZV_NULL
                                      : static_cast<T*>(
                                            zvLocalBuffer<T>::allocateStack(zvLocalBuffer<T>::roundedBytes(capacity)))),
          m_initialCapacity(m_localMemory ? capacity : 0)
    {
        if (m_localMemory)
        {
            this->m_data = m_localMemory;
            this->m_capacityAndFlags = m_initialCapacity | zvArrayBase<T>::DONT_DEALLOCATE_FLAG;
        }
    }

    ~zvLocalArray()
    {
        if (!wasReallocated())
        {
            this->clear();
        }
        zvLocalBuffer<T>::freeStack(m_localMemory, zvLocalBuffer<T>::roundedBytes(m_initialCapacity));
    }

    /// Gives the stack block back (and the heap block the array grew into)
    /// and leaves the array empty, owning nothing. Releasing local arrays in
    /// reverse order of creation only moves the stack allocator's top.
    void release()
    {
        if (!wasReallocated())
        {
            this->clear();
        }
        zvLocalBuffer<T>::freeStack(m_localMemory, zvLocalBuffer<T>::roundedBytes(m_initialCapacity));
        m_localMemory = ZV_NULL;
        m_initialCapacity = 0;
        if (this->m_data == ZV_NULL)
        {
            return;
        }
        if ((this->m_capacityAndFlags & zvArrayBase<T>::DONT_DEALLOCATE_FLAG) != 0)
        {
            // Still the stack block, given back above.
            this->m_data = ZV_NULL;
            this->m_capacityAndFlags = zvArrayBase<T>::DONT_DEALLOCATE_FLAG;
            return;
        }
        this->clearAndDeallocate();
    }

    zvLocalArray(const zvLocalArray&) = delete;
    zvLocalArray& operator=(const zvLocalArray&) = delete;

    /// True once the elements no longer lie in the stack block.
    ZV_FORCE_INLINE bool wasReallocated() const { return this->m_data != m_localMemory; }

    /// Public for in-place loading and reflection; use the operations otherwise.
    T* m_localMemory;
    int m_initialCapacity;
};

static_assert(sizeof(zvLocalArray<int>) == 32, "zvLocalArray is the array header, a pointer and an int32 (64-bit)");
