#pragma once

// Object handles of a data world to their index in a save, kept whole or refused: an insert the
// heap refuses a block leaves every handle already in it findable and says so.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Serialize/Data/zvDataObject.h>

/// Handles are two words. The map is keyed by the first, laid out for the
/// map's hash (see keyOf): the objects of one page of memory fall in one run
/// of slots, pages are mixed over the table. A key with one
/// handle whose second word is null holds the value itself (bit 0 set),
/// which is every handle of a dictionary world; other keys hold the head
/// of a chain of entries.
class zvTagfileHandleIndex
{
public:
    int find(const zvDataObject::Handle& h) const
    {
        const zvUint64 v = m_first.getWithDefault(keyOf(h.p0), NONE);
        if (v == NONE)
        {
            return -1;
        }
        if (v & 1)
        {
            return h.p1 == ZV_NULL ? int(v >> 1) : -1;
        }
        for (int i = int(v >> 1); i >= 0; i = m_entries[i].m_next)
        {
            if (m_entries[i].m_handle == h)
            {
                return m_entries[i].m_value;
            }
        }
        return -1;
    }
    /// The handle must not be in the index yet. False, with the index unchanged
    /// but for a spare chain entry, when a block it needs is refused.
    bool insert(const zvDataObject::Handle& h, int value)
    {
        const zvUint64 key = keyOf(h.p0);
        const zvUint64 v = m_first.getWithDefault(key, NONE);
        if (v == NONE && h.p1 == ZV_NULL)
        {
            if (m_first.insert(key, (zvUint64(value) << 1) | 1) != 1)
            {
                return false;
            }
            m_size++;
            return true;
        }
        int head = -1;
        if (v != NONE && (v & 1))
        {
            // The key's single handle moves to the chain.
            const zvDataObject::Handle single = {h.p0, ZV_NULL};
            head = push(single, int(v >> 1), -1);
            if (head < 0)
            {
                return false;
            }
        }
        else if (v != NONE)
        {
            head = int(v >> 1);
        }
        const int entry = push(h, value, head);
        // A key already in the table has its value replaced, which needs no block.
        if (entry < 0 || (m_first.insert(key, zvUint64(entry) << 1) != 1 && v == NONE))
        {
            return false;
        }
        m_size++;
        return true;
    }
    /// The value of a handle whose second word is null, or -1 with the handle
    /// added under value, in one probe of the table where the index holds
    /// only such handles (every handle of a dictionary world); -2, the index
    /// unchanged, when a block it needs is refused.
    int findOrInsertPlain(const zvDataObject::Handle& h, int value)
    {
        if (h.p1 != ZV_NULL || m_entries.getSize())
        {
            const int found = find(h);
            if (found >= 0)
            {
                return found;
            }
            return insert(h, value) ? -1 : -2;
        }
        const int before = m_first.getSize();
        const zvMap<zvUint64, zvUint64>::Iterator it = m_first.findOrInsertKey(keyOf(h.p0), (zvUint64(value) << 1) | 1);
        if (!m_first.isValid(it))
        {
            return -2;
        }
        if (m_first.getSize() != before)
        {
            m_size++;
            return -1;
        }
        return int(m_first.getValue(it) >> 1);
    }
    int getSize() const { return m_size; }
    /// Makes room for that many handles at once, where growing one step at a time would move every entry again and
    /// again.
    void reserve(int numHandles)
    {
        if (numHandles > m_first.getCapacity() / 2)
        {
            m_first.reserve(numHandles);
        }
    }

    /// Where in the table the handle's first word is looked for, before the table's size is applied.
    static ZV_FORCE_INLINE zvUint32 probeOf(const zvDataObject::Handle& h)
    {
        return zvMapOperations<zvUint64>::hash(keyOf(h.p0), 0xFFFFFFFFu);
    }
    /// Starts fetching the table slot a later find of a handle of that probe reads first.
    ZV_FORCE_INLINE void prefetch(zvUint32 probe) const
    {
        if (m_first.m_hashMod >= 0)
        {
            __builtin_prefetch(m_first.m_elem + (probe & zvUint32(m_first.m_hashMod)));
        }
    }

private:
    static constexpr zvUint64 NONE = ~zvUint64(0);
    static constexpr zvUint64 LOW63 = ~zvUint64(0) >> 1;
    static constexpr zvUint64 LOW51 = ~zvUint64(0) >> 13;
    /// The inverse of the map's hash factor 0x9E3779B1 modulo 2^32.
    static constexpr zvUint32 INVERSE_HASH_FACTOR = 0x0E8B2F51u;
    static_assert(zvUint32(0x9E3779B1u * INVERSE_HASH_FACTOR) == 1u, "the inverse of the map's hash factor");

    /// One to one, so equal keys mean equal first words. An address below
    /// 2^63 becomes the key whose slot in the map's hash is its 4 KB page,
    /// mixed, then its 16-byte unit in the page: a walk over neighbouring
    /// objects (an array of them, a run allocated together) reads
    /// neighbouring slots rather than one slot of the table each, and
    /// objects laid out at a fixed stride still reach every slot, each page
    /// starting its run at a slot of its own. Higher addresses are kept as they are.
    static ZV_FORCE_INLINE zvUint64 keyOf(const void* p)
    {
        const zvUint64 a = zvUint64(reinterpret_cast<zvUlong>(p));
        if (a > LOW63)
        {
            return a == NONE ? NONE - 1 : a;
        }
        // The page number, 51 bits, mixed within them.
        zvUint64 page = a >> 12;
        page ^= page >> 25;
        page = (page * 0x7FB5D329728EA185ull) & LOW51;
        page ^= page >> 27;
        page = (page * 0x81DADEF4BC2DD44Dull) & LOW51;
        page ^= page >> 23;
        // The map hashes bits 4 to 31 of the key by a product: they hold the slot times the inverse.
        const zvUint32 slot = zvUint32(((page & 0xFFFFFu) << 8) | ((a >> 4) & 0xFFu));
        const zvUint32 x = (slot * INVERSE_HASH_FACTOR) & 0x0FFFFFFFu;
        return ((page >> 20) << 32) | (zvUint64(x) << 4) | (a & 0xFu);
    }

    struct Entry
    {
        zvDataObject::Handle m_handle;
        int m_value;
        int m_next;
    };
    int push(const zvDataObject::Handle& h, int value, int next)
    {
        Entry e = {h, value, next};
        const int n = m_entries.getSize();
        m_entries.pushBack(e);
        return m_entries.getSize() == n + 1 ? n : -1;
    }

    zvMap<zvUint64, zvUint64> m_first;
    zvArray<Entry> m_entries;
    int m_size = 0;
};
