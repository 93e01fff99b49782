#pragma once

// An array whose free records are chained by index through their own first
// word, addressed by handles. OPS supplies:
//   static void setEmpty(T& e, INDEX next);   marks e free, next free index in it
//   static INDEX getNext(const T& e);
//   static bool isEmpty(const T& e);
// Records are constructed when allocated and destroyed when released.

#include <Common/Base/Container/Array/zvArray.h>

#include <new>

namespace zvFreeListArrayUtil
{
    void reportBadHandle();
}

template <typename T, typename HANDLE, int MIN_GROWTH, typename OPS> class zvFreeListArray
{
public:
    typedef typename HANDLE::Type Index;

    zvFreeListArray() : m_firstFree(-1) {}
    ~zvFreeListArray() { clear(); }

    zvFreeListArray(const zvFreeListArray&) = delete;
    zvFreeListArray& operator=(const zvFreeListArray&) = delete;

    /// Adds free records: the larger of doubling (1 when empty) and size + MIN_GROWTH.
    void grow()
    {
        int oldSize = m_elements.getSize();
        int newSize = zvMax2(oldSize ? 2 * oldSize : 1, oldSize + MIN_GROWTH);
        m_elements.setSize(newSize);
        for (int i = oldSize; i < newSize; i++)
        {
            OPS::setEmpty(at(i), Index(i + 1 < newSize ? i + 1 : m_firstFree));
        }
        m_firstFree = oldSize;
    }

    HANDLE allocate()
    {
        if (m_firstFree < 0 || m_firstFree == int(HANDLE::InvalidValue))
        {
            grow();
        }
        int index = m_firstFree;
        T& e = at(index);
        Index next = OPS::getNext(e);
        m_firstFree = next == Index(-1) ? -1 : int(next);
        new (&e) T();
        return HANDLE(Index(index));
    }

    void release(HANDLE id)
    {
        T& e = (*this)[id];
        e.~T();
        OPS::setEmpty(e, Index(m_firstFree));
        m_firstFree = int(id.value());
    }

    bool isAllocated(HANDLE id) const
    {
        return id.isValid() && int(id.valueUnchecked()) < m_elements.getSize() &&
               !OPS::isEmpty(at(int(id.valueUnchecked())));
    }

    T& operator[](HANDLE id)
    {
        if (!id.isValid() || int(id.valueUnchecked()) >= m_elements.getSize())
        {
            zvFreeListArrayUtil::reportBadHandle();
        }
        return at(int(id.value()));
    }
    const T& operator[](HANDLE id) const { return const_cast<zvFreeListArray&>(*this)[id]; }

    ZV_FORCE_INLINE int getCapacity() const { return m_elements.getSize(); }
    ZV_FORCE_INLINE int getFirstFree() const { return m_firstFree; }

    /// Destroys the allocated records and frees the array.
    void clear()
    {
        for (int i = 0; i < m_elements.getSize(); i++)
        {
            if (!OPS::isEmpty(at(i)))
            {
                at(i).~T();
                OPS::setEmpty(at(i), Index(-1));
            }
        }
        m_elements.clearAndDeallocate();
        m_firstFree = -1;
    }

private:
    /// Raw storage: records are constructed only while allocated, and the
    /// array moves them bytewise when it grows.
    struct Slot
    {
        alignas(T) unsigned char m_bytes[sizeof(T)];
    };

    ZV_FORCE_INLINE T& at(int i) { return *reinterpret_cast<T*>(m_elements[i].m_bytes); }
    ZV_FORCE_INLINE const T& at(int i) const { return *reinterpret_cast<const T*>(m_elements[i].m_bytes); }

    zvArray<Slot> m_elements;
    int m_firstFree;
};
