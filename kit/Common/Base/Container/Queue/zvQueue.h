#pragma once

// First-in-first-out ring of plain records copied whole. Storage comes from
// the calling thread's heap allocator; an all-zero ring is empty and holds
// nothing. Inserting into a full ring grows it to twice its capacity (8 when
// it had none) and keeps the taking order across the wrap.

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <cstring>

namespace zvQueueUtil
{
    /// Reports an empty take ("m_elementsInUse", 0xF032ED23).
    void reportEmptyTake();
} // namespace zvQueueUtil

template <typename T> class zvQueue
{
public:
    ZV_FORCE_INLINE zvQueue() : m_data(ZV_NULL), m_capacity(0), m_head(0), m_tail(0), m_elementsInUse(0) {}
    ~zvQueue() { clearAndDeallocate(); }

    zvQueue(const zvQueue&) = delete;
    zvQueue& operator=(const zvQueue&) = delete;

    ZV_FORCE_INLINE bool isEmpty() const { return m_elementsInUse == 0; }
    ZV_FORCE_INLINE int getSize() const { return m_elementsInUse; }
    ZV_FORCE_INLINE int getCapacity() const { return m_capacity; }

    /// Grows to at least n entries (the larger of n and twice the capacity).
    /// Fails, keeping the ring as it was, when the heap has no memory.
    zvResult reserve(int n)
    {
        if (m_capacity >= n)
        {
            return ZV_SUCCESS;
        }
        int newCapacity = zvMax2(n, 2 * m_capacity);
        T* data = static_cast<T*>(zvMemoryRouter::getInstance().heap().allocateBlock(newCapacity * int(sizeof(T))));
        if (data == ZV_NULL)
        {
            return ZV_FAILURE;
        }
        if (m_elementsInUse > 0)
        {
            if (m_head < m_tail)
            {
                std::memcpy((void*)data, m_data + m_head, sizeof(T) * zv_size_t(m_elementsInUse));
            }
            else
            {
                int first = m_capacity - m_head;
                std::memcpy((void*)data, m_data + m_head, sizeof(T) * zv_size_t(first));
                std::memcpy((void*)(data + first), m_data, sizeof(T) * zv_size_t(m_tail));
            }
        }
        releaseStorage();
        m_data = data;
        m_capacity = newCapacity;
        m_head = 0;
        m_tail = m_elementsInUse;
        return ZV_SUCCESS;
    }

    /// Appends at the back; fails only when a full ring cannot grow.
    ZV_FORCE_INLINE zvResult enqueue(const T& e)
    {
        if (m_elementsInUse >= m_capacity && reserve(m_capacity ? 2 * m_capacity : 8) != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
        if (m_tail == m_capacity)
        {
            m_tail = 0;
        }
        std::memcpy((void*)(m_data + m_tail), &e, sizeof(T));
        m_tail++;
        m_elementsInUse++;
        return ZV_SUCCESS;
    }

    /// Inserts before the entry that would be taken next.
    ZV_FORCE_INLINE zvResult enqueueInFront(const T& e)
    {
        if (m_elementsInUse >= m_capacity && reserve(m_capacity ? 2 * m_capacity : 8) != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
        if (m_head == 0)
        {
            m_head = m_capacity;
        }
        m_head--;
        std::memcpy((void*)(m_data + m_head), &e, sizeof(T));
        m_elementsInUse++;
        return ZV_SUCCESS;
    }

    /// Takes the front entry; an empty ring is reported and leaves out untouched.
    ZV_FORCE_INLINE void dequeue(T& out)
    {
        if (m_elementsInUse == 0)
        {
            zvQueueUtil::reportEmptyTake();
            return;
        }
        std::memcpy((void*)&out, m_data + m_head, sizeof(T));
        m_head++;
        if (m_head == m_capacity)
        {
            m_head = 0;
        }
        m_elementsInUse--;
    }

    void clear()
    {
        m_head = 0;
        m_tail = 0;
        m_elementsInUse = 0;
    }

    void clearAndDeallocate()
    {
        releaseStorage();
        m_data = ZV_NULL;
        m_capacity = 0;
        clear();
    }

    /// Bytes of storage held.
    int getAllocatedSize() const { return m_data ? m_capacity * int(sizeof(T)) : 0; }

private:
    void releaseStorage()
    {
        if (m_data != ZV_NULL)
        {
            zvMemoryRouter::getInstance().heap().freeBlock(m_data, m_capacity * int(sizeof(T)));
        }
    }

    T* m_data;
    int m_capacity;
    int m_head;
    int m_tail;
    int m_elementsInUse;
};
