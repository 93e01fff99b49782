#pragma once

// Key to several values. A key's values are a singly linked chain through
// one entry array, newest first; the index map holds each key's first entry.
// Freed entries chain through their next index and are reused before the
// array grows, so indices stay small and stable while a key is iterated.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/System/Error/zvError.h>

/// KEY: a pointer, a 32-bit integer or a 64-bit patch UID (never the map's
/// empty key -1). VALUE: a pointer, an integer or a small plain record.
template <typename KEY, typename VALUE> class zvSerializeMultiMap
{
public:
    struct Entry
    {
        VALUE m_value;
        /// -1 ends the key's chain (or the free chain).
        zvInt32 m_next;
    };

    zvSerializeMultiMap() : m_freeHead(-1) {}
    ~zvSerializeMultiMap() { m_values.clearAndDeallocate(); }
    zvSerializeMultiMap(const zvSerializeMultiMap&) = delete;
    zvSerializeMultiMap& operator=(const zvSerializeMultiMap&) = delete;

    /// -1 when the key is absent or holds no value.
    ZV_FORCE_INLINE int getFirstIndex(KEY key) const { return m_indexMap.getWithDefault(key, -1); }
    /// True while the key is in the map, even with no value left.
    ZV_FORCE_INLINE bool hasKey(KEY key) const { return m_indexMap.hasKey(key); }
    ZV_FORCE_INLINE const VALUE& getValue(int index) const { return m_values[index].m_value; }
    ZV_FORCE_INLINE int getNextIndex(int index) const { return m_values[index].m_next; }

    /// ZV_FAILURE, with the map as it was, when the heap refused the entry array or the index map room.
    zvResult insert(KEY key, const VALUE& value)
    {
        const int first = getFirstIndex(key);
        int index = m_freeHead;
        if (index < 0)
        {
            if (m_values.expandBy(1) == ZV_NULL)
            {
                return ZV_FAILURE;
            }
            index = m_values.getSize() - 1;
        }
        zvResult filed = ZV_SUCCESS;
        m_indexMap.tryInsert(key, index, filed);
        if (filed != ZV_SUCCESS)
        {
            if (index != m_freeHead)
            {
                m_values.popBack();
            }
            return ZV_FAILURE;
        }
        if (index == m_freeHead)
        {
            m_freeHead = m_values[index].m_next;
        }
        m_values[index].m_value = value;
        m_values[index].m_next = first;
        return ZV_SUCCESS;
    }

    /// Removes the entry at index from the key's chain. Returns the index an
    /// iteration over the key goes on from: index itself when the successor
    /// was moved into it, else -1.
    int remove(KEY key, int index)
    {
        const typename IndexMap::Iterator it = m_indexMap.findKey(key);
        if (!m_indexMap.isValid(it))
        {
            ZV_ASSERT(0x3F2A1B40, false, "key is not in map");
            return -1;
        }
        const int first = m_indexMap.getValue(it);
        int prev = -1;
        int cur = first;
        while (cur >= 0 && cur != index)
        {
            prev = cur;
            cur = m_values[cur].m_next;
        }
        if (cur < 0)
        {
            ZV_ASSERT(0x3F2A1B41, false, "value is not accessible from key");
            return -1;
        }

        const int next = m_values[index].m_next;
        if (next >= 0)
        {
            m_values[index] = m_values[next];
            freeEntry(next);
            return index;
        }
        if (index == first)
        {
            m_indexMap.setValue(it, -1);
        }
        else if (prev == first)
        {
            m_values[prev].m_next = -1;
        }
        else
        {
            // The tail entry takes the head's value, so the head's entry goes
            // and no predecessor link has to be found again.
            m_values[index].m_value = m_values[first].m_value;
            m_indexMap.setValue(it, m_values[first].m_next);
            freeEntry(first);
            return -1;
        }
        freeEntry(index);
        return -1;
    }

    /// Removes the first entry of the key's chain holding value.
    zvResult removeValue(KEY key, const VALUE& value)
    {
        for (int i = getFirstIndex(key); i >= 0; i = m_values[i].m_next)
        {
            if (m_values[i].m_value == value)
            {
                remove(key, i);
                return ZV_SUCCESS;
            }
        }
        ZV_ASSERT(0x3F2A1B42, false, "value not in map");
        return ZV_FAILURE;
    }

    /// The key leaves the map; its whole chain becomes reusable.
    void removeKey(KEY key)
    {
        const typename IndexMap::Iterator it = m_indexMap.findKey(key);
        if (!m_indexMap.isValid(it))
        {
            ZV_ASSERT(0x3F2A1B43, false, "m_indexMap.isValid(it)");
            return;
        }
        const int first = m_indexMap.getValue(it);
        m_indexMap.remove(it);
        if (first >= 0)
        {
            int last = first;
            while (m_values[last].m_next >= 0)
            {
                last = m_values[last].m_next;
            }
            m_values[last].m_next = m_freeHead;
            m_freeHead = first;
        }
    }

    void clear()
    {
        m_values.clear();
        m_indexMap.clear();
        m_freeHead = -1;
    }

    // The keys in the index map's slot order.
    typedef typename zvPointerMap<KEY, int>::Iterator KeyIterator;
    ZV_FORCE_INLINE KeyIterator getKeyIterator() const { return m_indexMap.getIterator(); }
    ZV_FORCE_INLINE bool isValid(KeyIterator it) const { return m_indexMap.isValid(it); }
    ZV_FORCE_INLINE KeyIterator getNextKey(KeyIterator it) const { return m_indexMap.getNext(it); }
    ZV_FORCE_INLINE KEY getKey(KeyIterator it) const { return m_indexMap.getKey(it); }
    ZV_FORCE_INLINE int getFirstIndexAt(KeyIterator it) const { return m_indexMap.getValue(it); }

    /// Entries in use or free; the array grows only when no free entry is left.
    ZV_FORCE_INLINE int getNumEntries() const { return m_values.getSize(); }

private:
    typedef zvPointerMap<KEY, int> IndexMap;

    void freeEntry(int index)
    {
        m_values[index].m_next = m_freeHead;
        m_freeHead = index;
    }

    zvArray<Entry> m_values;
    IndexMap m_indexMap;
    int m_freeHead;
};
