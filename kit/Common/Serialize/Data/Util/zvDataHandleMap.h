#pragma once

// Object handles of a data world to a value. A handle is two words; the
// pointer map hashes the first and each bucket chains the handles sharing it,
// so two handles that differ only in the second word stay apart.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Serialize/Data/zvDataObject.h>

template <typename VALUE> class zvDataHandleMap
{
public:
    struct Entry
    {
        zvDataObject::Handle m_handle;
        VALUE m_value;
        /// The next entry with the same first word, or -1.
        zvInt32 m_next;
    };

    zvDataHandleMap() {}
    ~zvDataHandleMap() { m_entries.clearAndDeallocate(); }
    zvDataHandleMap(const zvDataHandleMap&) = delete;
    zvDataHandleMap& operator=(const zvDataHandleMap&) = delete;

    /// The entry's place in insertion order, or -1.
    int indexOf(const zvDataObject::Handle& h) const
    {
        for (int i = m_heads.getWithDefault(h.p0, -1); i >= 0; i = m_entries[i].m_next)
        {
            if (m_entries[i].m_handle == h)
            {
                return i;
            }
        }
        return -1;
    }
    VALUE* find(const zvDataObject::Handle& h)
    {
        const int i = indexOf(h);
        return i >= 0 ? &m_entries[i].m_value : ZV_NULL;
    }
    const VALUE* find(const zvDataObject::Handle& h) const { return const_cast<zvDataHandleMap*>(this)->find(h); }

    /// The handle must not be in the map yet. Null, with nothing filed, when
    /// the entries or the heads could not grow.
    VALUE* insert(const zvDataObject::Handle& h, const VALUE& value)
    {
        const int index = m_entries.getSize();
        m_entries.pushBack({h, value, m_heads.getWithDefault(h.p0, -1)});
        if (m_entries.getSize() == index)
        {
            return ZV_NULL;
        }
        zvResult res = ZV_SUCCESS;
        m_heads.tryInsert(h.p0, index, res);
        if (res != ZV_SUCCESS)
        {
            m_entries.popBack();
            return ZV_NULL;
        }
        return &m_entries[index].m_value;
    }

    void clear()
    {
        m_entries.clear();
        m_heads.clear();
    }

    /// Entries in insertion order.
    ZV_FORCE_INLINE int getSize() const { return m_entries.getSize(); }
    ZV_FORCE_INLINE Entry& getEntry(int i) { return m_entries[i]; }

private:
    zvArray<Entry> m_entries;
    zvPointerMap<void*, int> m_heads;
};
