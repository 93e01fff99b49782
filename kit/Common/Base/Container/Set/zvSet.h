#pragma once

// Stored form of the kit's open-addressing sets: the slot array and the
// number of keys in it. The reflected instances below are what stored data
// holds; their storage belongs to the set and is freed with it.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Container/Set/zvIntRealPair.h>

/// A pair set is keyed on the pair's key alone; key -1 marks a free slot.
template <> struct zvMapOperations<zvIntRealPair>
{
    static ZV_FORCE_INLINE constexpr zvIntRealPair getEmptyKey() { return zvIntRealPair{-1, 0.0f}; }
    static ZV_FORCE_INLINE constexpr bool isValid(zvIntRealPair pair) { return pair.m_key != -1; }
    static ZV_FORCE_INLINE constexpr zvUint32 hash(zvIntRealPair pair, zvUint32 mod)
    {
        return ((zvUint32(pair.m_key) >> 4) * 0x9E3779B1u) & mod;
    }
    static ZV_FORCE_INLINE constexpr bool equal(zvIntRealPair a, zvIntRealPair b) { return a.m_key == b.m_key; }
};

template <typename T, typename Allocator = zvContainerHeapAllocator, typename OPS = zvMapOperations<T>> class zvSet
{
public:
    zvSet() : m_numElems(0) {}

    ZV_FORCE_INLINE int getSize() const { return m_numElems; }
    ZV_FORCE_INLINE int getCapacity() const { return m_elem.getSize(); }
    void clearAndDeallocate()
    {
        m_elem.clearAndDeallocate();
        m_numElems = 0;
    }

    // Open addressing with linear probing and backward-shift removal, as the
    // maps do. A loaded slot array of any size is probed modulo its size.

    bool contains(T key) const { return findSlot(key) >= 0; }

    /// Room for n keys at a load of at most one half.
    void reserve(int n)
    {
        int capacity = 8;
        while (capacity < 2 * n)
        {
            capacity *= 2;
        }
        if (capacity > m_elem.getSize())
        {
            rehash(capacity);
        }
    }

    /// True when the key was new; the empty key is never stored.
    bool insert(T key)
    {
        if (!OPS::isValid(key))
        {
            return false;
        }
        if (2 * (m_numElems + 1) > m_elem.getSize())
        {
            if (contains(key))
            {
                return false;
            }
            // Out of memory a full table stores no more: the key is dropped.
            if (!rehash(zvMax2(8, 2 * m_elem.getSize())))
            {
                return false;
            }
        }
        const int n = m_elem.getSize();
        int i = home(key);
        for (int probes = 0; OPS::isValid(m_elem[i]); ++probes, i = (i + 1) % n)
        {
            if (OPS::equal(m_elem[i], key))
            {
                return false;
            }
            if (probes >= n)
            {
                // A loaded table whose count understates its keys: make room.
                return rehash(2 * n) && insert(key);
            }
        }
        m_elem[i] = key;
        ++m_numElems;
        return true;
    }

    /// True when the key was present.
    bool remove(T key)
    {
        int hole = findSlot(key);
        if (hole < 0)
        {
            return false;
        }
        const int n = m_elem.getSize();
        m_elem[hole] = OPS::getEmptyKey();
        --m_numElems;
        for (int j = (hole + 1) % n; OPS::isValid(m_elem[j]); j = (j + 1) % n)
        {
            // A key moves back into the hole when the hole lies on its probe path.
            const int h = home(m_elem[j]);
            const bool reachesHole = hole <= j ? (h <= hole || h > j) : (h <= hole && h > j);
            if (reachesHole)
            {
                m_elem[hole] = m_elem[j];
                m_elem[j] = OPS::getEmptyKey();
                hole = j;
            }
        }
        return true;
    }

    /// Slot iteration: keys are the valid entries of m_elem.
    ZV_FORCE_INLINE bool isSlotUsed(int i) const { return OPS::isValid(m_elem[i]); }

private:
    int home(T key) const
    {
        const int n = m_elem.getSize();
        return (n & (n - 1)) == 0 ? int(OPS::hash(key, zvUint32(n - 1)))
                                  : int(OPS::hash(key, 0xFFFFFFFFu) % zvUint32(n));
    }
    int findSlot(T key) const
    {
        const int n = m_elem.getSize();
        if (n == 0 || !OPS::isValid(key))
        {
            return -1;
        }
        int i = home(key);
        for (int probes = 0; probes < n && OPS::isValid(m_elem[i]); ++probes, i = (i + 1) % n)
        {
            if (OPS::equal(m_elem[i], key))
            {
                return i;
            }
        }
        return -1;
    }
    /// False, the table left as it was, when the new slots cannot be had.
    bool rehash(int capacity)
    {
        zvArray<T, Allocator> slots;
        slots.setSize(capacity);
        if (slots.getSize() != capacity)
        {
            return false;
        }
        for (int i = 0; i < capacity; ++i)
        {
            slots[i] = OPS::getEmptyKey();
        }
        // From here slots holds the old table.
        slots.swap(m_elem);
        m_numElems = 0;
        for (int i = 0; i < slots.getSize(); ++i)
        {
            if (OPS::isValid(slots[i]))
            {
                insert(slots[i]);
            }
        }
        slots.clearAndDeallocate();
        return true;
    }

public:
    zvArray<T, Allocator> m_elem;
    zvInt32 m_numElems;
};

class zvSetUint32 : public zvSet<zvUint32, zvContainerHeapAllocator, zvMapOperations<zvUint32>>
{
};

class zvSetUint64 : public zvSet<zvUint64, zvContainerHeapAllocator, zvMapOperations<zvUint64>>
{
};

class zvSetIntFloatPair : public zvSet<zvIntRealPair, zvContainerHeapAllocator, zvMapOperations<zvIntRealPair>>
{
};

static_assert(sizeof(zvSetUint32) == sizeof(zvArray<zvUint32>) + 8, "slot array and key count (64-bit)");
