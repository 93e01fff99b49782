/*
 * Implements the string-keyed hash map with linear probing over a power-of-two table. m_hashMod is
 * the slot count minus one and serves as index mask; it is -1 without a table, which makes the end
 * iterator, m_hashMod + 1, equal to 0. Lookups go through findSlot and additions through
 * findOrInsertKey, which first lets growIfNeeded keep the table at most half full. That leaves an
 * empty slot to stop each probe. Removal shifts later entries back instead of leaving markers, so
 * a probe may treat the first empty slot as proof of absence.
 */
#include <Common/Base/Container/StringMap/zvCachedHashMap.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Memory/Tracker/Default/zvDefaultMemoryTrackerAllocator.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

// Needed after a hash match because different keys can share a hash: "Aa" gives 65 * 31 + 97 and
// "BB" gives 66 * 31 + 66, both 2112.
bool zvStringMapOperations::equal(const char* a, const char* b)
{
    return zvString::strCmp(a, b) == 0;
}

// Being noexcept, a null result makes the new expression yield null without running the
// constructor.
template <typename OPS, typename A> void* zvCachedHashMap<OPS, A>::operator new(std::size_t nbytes) noexcept
{
    return zvMemoryAllocator::allocateClassObject(int(nbytes), int(sizeof(zvCachedHashMap)), getTypeIdentifier());
}

template <typename OPS, typename A> void zvCachedHashMap<OPS, A>::operator delete(void* p, std::size_t nbytes)
{
    zvMemoryAllocator::freeClassObject(p, int(nbytes), int(sizeof(zvCachedHashMap)));
}

template <typename OPS, typename A>
typename zvCachedHashMap<OPS, A>::Elem* zvCachedHashMap<OPS, A>::allocateTable(int numSlots)
{
    Elem* table = static_cast<Elem*>(A::get().allocateBlock(numSlots * int(sizeof(Elem))));
    if (table)
    {
        // Filling with 0xFF bytes makes each hash read as -1, which is HASH_EMPTY. Keys and values
        // hold the same filler and mean nothing until the hash is set.
        std::memset(static_cast<void*>(table), 0xFF, size_t(numSlots) * sizeof(Elem));
    }
    return table;
}

// The block is returned with its size, so callers must pass the slot count the table was allocated
// with, taken before m_hashMod changes.
template <typename OPS, typename A> void zvCachedHashMap<OPS, A>::freeTable(Elem* table, int numSlots)
{
    if (table)
    {
        A::get().freeBlock(table, numSlots * int(sizeof(Elem)));
    }
}

template <typename OPS, typename A>
zvCachedHashMap<OPS, A>::zvCachedHashMap() : m_elem(allocateTable(16)), m_numElems(0), m_hashMod(15)
{
    // Without memory the map stays without a table: lookups miss, inserts retry.
    if (!m_elem)
    {
        m_hashMod = -1;
    }
}

template <typename OPS, typename A> zvCachedHashMap<OPS, A>::~zvCachedHashMap()
{
    freeTable(m_elem, m_hashMod + 1);
}

template <typename OPS, typename A>
zvCachedHashMap<OPS, A>& zvCachedHashMap<OPS, A>::operator=(const zvCachedHashMap& other)
{
    // The old table is freed before the other's is read, so self-assignment has to leave here.
    if (this == &other)
    {
        return *this;
    }
    freeTable(m_elem, m_hashMod + 1);
    const int slots = other.m_hashMod + 1;
    m_elem = slots > 0 ? static_cast<Elem*>(A::get().allocateBlock(slots * int(sizeof(Elem)))) : ZV_NULL;
    // Reached when the other map has no table or the allocation fails. The former entries are gone
    // in both cases, and the map is empty but usable.
    if (!m_elem)
    {
        m_numElems = 0;
        m_hashMod = -1;
        return *this;
    }
    // A raw copy keeps the probe order valid because both tables use the same mask. Key pointers
    // are shared, so the texts must outlive both maps.
    std::memcpy(static_cast<void*>(m_elem), other.m_elem, size_t(slots) * sizeof(Elem));
    m_numElems = other.m_numElems;
    m_hashMod = other.m_hashMod;
    ZV_ASSERT(0x74305156, this->isOk(), "this->isOk()");
    return *this;
}

// The loop has no probe limit: it ends only at a match or an empty slot, and relies on the load
// limit for the latter. The mask wraps the index from the last slot to slot 0.
template <typename OPS, typename A>
typename zvCachedHashMap<OPS, A>::Iterator zvCachedHashMap<OPS, A>::findSlot(const char* key, zvInt32 hash) const
{
    if (!m_elem)
    {
        return 0;
    }
    for (zvUint32 i = zvUint32(hash) & zvUint32(m_hashMod);; i = (i + 1) & zvUint32(m_hashMod))
    {
        const Elem& e = m_elem[i];
        if (e.hash == HASH_EMPTY)
        {
            return m_hashMod + 1;
        }
        if (e.hash == hash && OPS::equal(e.key, key))
        {
            return Iterator(i);
        }
    }
}

// Positions depend on the mask, so entries are inserted again one by one rather than copied. Every
// iterator taken earlier is stale afterwards.
template <typename OPS, typename A> void zvCachedHashMap<OPS, A>::resizeTable(int newSlots)
{
    ZV_ASSERT(0x1FDCCDDD, m_numElems < newSlots, "table size is not big enough");
    ZV_ASSERT(0x18D91741, (newSlots & (newSlots - 1)) == 0, "table size should be a power of 2");
    if (m_numElems >= newSlots || newSlots <= 0 || (newSlots & (newSlots - 1)) != 0)
    {
        return;
    }
    Elem* table = allocateTable(newSlots);
    if (!table)
    {
        // The old table stays in use; inserts into a full table are refused.
        return;
    }
    Elem* old = m_elem;
    const int oldSlots = m_hashMod + 1;
    // The members must describe the new table before the loop, since insert works on them. The
    // count restarts at 0 and insert brings it back to its old value.
    m_elem = table;
    m_numElems = 0;
    m_hashMod = newSlots - 1;
    for (int i = 0; i < oldSlots; ++i)
    {
        if (old[i].hash != HASH_EMPTY)
        {
            insert(old[i].key, old[i].value);
        }
    }
    freeTable(old, oldSlots);
}

// An unchanged count tells that the key was already there. Growth does not disturb this test,
// because resizeTable restores the count. For an equal key the entry then refers to the new key
// text, no longer to the earlier one.
template <typename OPS, typename A> zvResult zvCachedHashMap<OPS, A>::insert(const char* key, zvUlong value)
{
    const int before = m_numElems;
    const Iterator it = findOrInsertKey(key, value);
    if (it > m_hashMod)
    {
        return ZV_FAILURE;
    }
    if (m_numElems == before)
    {
        m_elem[it].key = key;
        m_elem[it].value = value;
    }
    return ZV_SUCCESS;
}

// Unlike insert, this keeps the stored key pointer and value when an equal key exists. Growth
// comes before the lookup, so even a call that adds nothing can move entries and make iterators
// stale. With 16 slots, the call that finds 8 entries grows the table to 32.
template <typename OPS, typename A>
typename zvCachedHashMap<OPS, A>::Iterator zvCachedHashMap<OPS, A>::findOrInsertKey(const char* key, zvUlong value)
{
    if (!m_elem)
    {
        m_elem = allocateTable(16);
        if (!m_elem)
        {
            // m_hashMod is still -1 here, so 0 is the end iterator.
            return 0;
        }
        m_hashMod = 15;
        m_numElems = 0;
    }
    const bool room = growIfNeeded();
    const zvInt32 hash = OPS::hash(key);
    // zvStringMapOperations masks its hash to 31 bits, so it cannot yield -1. A hash equal to the
    // marker would make its slot look free.
    ZV_ASSERT(0x3665DD06, hash != HASH_EMPTY, "hash != HASH_EMPTY");
    if (!room)
    {
        // An existing key can still be found without room; a new one gets the end iterator.
        return findSlot(key, hash);
    }
    // Read after growIfNeeded, which may have replaced the table and its mask.
    const zvUint32 mod = zvUint32(m_hashMod);
    zvUint32 i = zvUint32(hash) & mod;
    for (zvUint32 probes = 0; probes <= mod; ++probes, i = (i + 1) & mod)
    {
        Elem& e = m_elem[i];
        if (e.hash == HASH_EMPTY)
        {
            e.hash = hash;
            e.key = key;
            e.value = value;
            m_numElems++;
            return Iterator(i);
        }
        if (e.hash == hash && OPS::equal(e.key, key))
        {
            return Iterator(i);
        }
    }
    return m_hashMod + 1;
}

template <typename OPS, typename A>
typename zvCachedHashMap<OPS, A>::Iterator zvCachedHashMap<OPS, A>::findKey(const char* key) const
{
    return findSlot(key, OPS::hash(key));
}

// On failure valueOut is left untouched.
template <typename OPS, typename A> zvResult zvCachedHashMap<OPS, A>::get(const char* key, zvUlong* valueOut) const
{
    const Iterator it = findKey(key);
    if (it <= m_hashMod)
    {
        *valueOut = m_elem[it].value;
        return ZV_SUCCESS;
    }
    return ZV_FAILURE;
}

template <typename OPS, typename A> zvUlong zvCachedHashMap<OPS, A>::getWithDefault(const char* key, zvUlong def) const
{
    const Iterator it = findKey(key);
    return it <= m_hashMod ? m_elem[it].value : def;
}

// Also returns def when the key is new and could not be stored, so the result alone does not show
// that an entry exists.
template <typename OPS, typename A> zvUlong zvCachedHashMap<OPS, A>::getOrInsert(const char* key, zvUlong def)
{
    const Iterator it = findOrInsertKey(key, def);
    return it <= m_hashMod ? m_elem[it].value : def;
}

template <typename OPS, typename A> zvResult zvCachedHashMap<OPS, A>::removeKey(const char* key)
{
    const Iterator it = findKey(key);
    if (it <= m_hashMod)
    {
        remove(it);
        return ZV_SUCCESS;
    }
    return ZV_FAILURE;
}

// Empties the slot, then closes the gap so that no later entry of the run becomes unreachable.
// Another entry may end up at this same index, so a loop that removes while iterating should look
// at the slot again before calling getNext. Free slots and indexes out of range are ignored.
template <typename OPS, typename A> void zvCachedHashMap<OPS, A>::remove(Iterator it)
{
    if (it < 0 || it > m_hashMod || m_elem[it].hash == HASH_EMPTY)
    {
        return;
    }
    const zvUint32 mod = zvUint32(m_hashMod);
    m_numElems--;
    m_elem[it].hash = HASH_EMPTY;

    const zvUint32 empty = zvUint32(it);
    // Walks back to the first slot of the occupied run; the result serves only the assertion
    // below.
    zvUint32 lo = (empty - 1) & mod;
    while (m_elem[lo].hash != HASH_EMPTY)
    {
        lo = (lo - 1) & mod;
    }
    lo = (lo + 1) & mod;

    zvUint32 hole = empty;
    for (zvUint32 i = (empty + 1) & mod; m_elem[i].hash != HASH_EMPTY; i = (i + 1) & mod)
    {
        const zvUint32 home = zvUint32(m_elem[i].hash) & mod;
        // The entry stays when its home lies cyclically in (hole, i].
        const zvUint32 homeDist = (home - hole) & mod;
        // Distances are taken from the hole so that wrapping needs no special case. With 16 slots
        // and the hole at 15, an entry in slot 0 with home 15 has homeDist 0 and moves back. With
        // home 0, both distances are 1 and it stays, since a probe for it never crosses the hole.
        const zvUint32 slotDist = (i - hole) & mod;
        if (homeDist != 0 && homeDist <= slotDist)
        {
            continue;
        }
        ZV_ASSERT(0x3278358F, i != empty, "i != empty");
        ZV_ASSERT(0x7E3AEFF8, i != lo, "i != lo");
        m_elem[hole] = m_elem[i];
        m_elem[i].hash = HASH_EMPTY;
        // The moved entry leaves a new hole, and the entries after it are judged against that one.
        hole = i;
    }
}

// For a key present in both maps, the other's key pointer and value win.
template <typename OPS, typename A> void zvCachedHashMap<OPS, A>::merge(const zvCachedHashMap& other)
{
    for (Iterator it = other.getIterator(); other.isValid(it); it = other.getNext(it))
    {
        insert(other.getKey(it), other.getValue(it));
    }
}

template <typename OPS, typename A> void zvCachedHashMap<OPS, A>::reserve(int n)
{
    // For n = 20 the loop stops at 64, the first power of two not below 40. Inserting n entries
    // into an empty table of that size triggers no growth. The table is never made smaller.
    int slots = 8;
    while (slots < 2 * n && slots < (1 << 29))
    {
        slots <<= 1;
    }
    if (slots > m_hashMod + 1)
    {
        if (!m_elem)
        {
            m_elem = allocateTable(slots);
            m_hashMod = m_elem ? slots - 1 : -1;
            m_numElems = 0;
            return;
        }
        resizeTable(slots);
    }
}

// Keeps the table and its capacity, so refilling to the same size needs no allocation.
template <typename OPS, typename A> void zvCachedHashMap<OPS, A>::clear()
{
    if (m_elem)
    {
        std::memset(static_cast<void*>(m_elem), 0xFF, size_t(m_hashMod + 1) * sizeof(Elem));
    }
    m_numElems = 0;
}

// Iteration follows slot order, which depends on the hashes and the capacity, not on the order of
// insertion.
template <typename OPS, typename A>
typename zvCachedHashMap<OPS, A>::Iterator zvCachedHashMap<OPS, A>::getIterator() const
{
    for (int i = 0; i <= m_hashMod; ++i)
    {
        if (m_elem[i].hash != HASH_EMPTY)
        {
            return i;
        }
    }
    return m_hashMod + 1;
}

template <typename OPS, typename A>
typename zvCachedHashMap<OPS, A>::Iterator zvCachedHashMap<OPS, A>::getNext(Iterator it) const
{
    ZV_ASSERT(0x7F305156, it >= 0 && it <= m_hashMod, "i>=0 && i<=m_hashMod");
    // A negative iterator restarts at slot 0, and the end iterator yields the end again.
    for (int i = zvMax2(it + 1, 0); i <= m_hashMod; ++i)
    {
        if (m_elem[i].hash != HASH_EMPTY)
        {
            return i;
        }
    }
    return m_hashMod + 1;
}

// Checks the range only: an index whose entry has been removed still counts as valid.
template <typename OPS, typename A> bool zvCachedHashMap<OPS, A>::isValid(Iterator it) const
{
    ZV_ASSERT(0x7F305156, it >= 0 && it <= m_hashMod + 1, "i>=0 && i<=m_hashMod+1");
    return it >= 0 && it <= m_hashMod;
}

// The iterator must refer to an occupied slot; only its range is checked here.
template <typename OPS, typename A> const char* zvCachedHashMap<OPS, A>::getKey(Iterator it) const
{
    ZV_ASSERT(0x7F305156, it >= 0 && it <= m_hashMod, "i>=0 && i<=m_hashMod");
    return (it >= 0 && it <= m_hashMod) ? m_elem[it].key : ZV_NULL;
}

template <typename OPS, typename A> zvUlong zvCachedHashMap<OPS, A>::getValue(Iterator it) const
{
    ZV_ASSERT(0x7F305156, it >= 0 && it <= m_hashMod, "i>=0 && i<=m_hashMod");
    return (it >= 0 && it <= m_hashMod) ? m_elem[it].value : 0;
}

// Changing the value alone is harmless to probing, which depends on hash and key.
template <typename OPS, typename A> void zvCachedHashMap<OPS, A>::setValue(Iterator it, zvUlong value)
{
    ZV_ASSERT(0x7F305156, it >= 0 && it <= m_hashMod, "i>=0 && i<=m_hashMod");
    if (it >= 0 && it <= m_hashMod)
    {
        m_elem[it].value = value;
    }
}

template <typename OPS, typename A> bool zvCachedHashMap<OPS, A>::isOk() const
{
    int count = 0;
    for (int i = 0; i <= m_hashMod; ++i)
    {
        count += m_elem[i].hash != HASH_EMPTY;
    }
    ZV_ASSERT(0x11C13481, count == m_numElems, "count == m_numElems");
    const zvUint32 mod = zvUint32(m_hashMod);
    for (int i = 0; i <= m_hashMod; ++i)
    {
        const Elem& e = m_elem[i];
        if (e.hash == HASH_EMPTY)
        {
            continue;
        }
        // Repeats the probe a lookup would make from the entry's home slot. Meeting an empty slot
        // before an equal key means the entry cannot be found.
        for (zvUint32 j = zvUint32(e.hash) & mod;; j = (j + 1) & mod)
        {
            ZV_ASSERT(0x5EC0DF1B, m_elem[j].hash != HASH_EMPTY, "ELEM_HASH(j) != HASH_EMPTY");
            if (m_elem[j].hash == HASH_EMPTY || (m_elem[j].hash == e.hash && OPS::equal(m_elem[j].key, e.key)))
            {
                break;
            }
        }
    }
    return true;
}

// These specialisations have to come before the explicit instantiations below, whose operator new
// calls getTypeIdentifier.
template <> const char* zvCachedHashMap<zvStringMapOperations, zvContainerHeapAllocator>::getTypeIdentifier()
{
    return "zvCachedHashMap<struct zvStringMapOperations,struct zvContainerHeapAllocator>::getTypeIdentifier";
}

template <> const char* zvCachedHashMap<zvStringMapOperations, zvContainerTempAllocator>::getTypeIdentifier()
{
    return "zvCachedHashMap<struct zvStringMapOperations,struct zvContainerTempAllocator>::getTypeIdentifier";
}

template <> const char* zvCachedHashMap<zvStringMapOperations, zvContainerDebugAllocator>::getTypeIdentifier()
{
    return "zvCachedHashMap<struct zvStringMapOperations,struct zvContainerDebugAllocator>::getTypeIdentifier";
}

template <> const char* zvCachedHashMap<zvStringMapOperations, zvDefaultMemoryTrackerAllocator>::getTypeIdentifier()
{
    return "zvCachedHashMap<struct zvStringMapOperations,struct zvDefaultMemoryTrackerAllocator>::getTypeIdentifier";
}

// The member definitions live in this source file, so other files can link only against the
// combinations instantiated here. A further allocator needs its own line and its own
// getTypeIdentifier.
template class zvCachedHashMap<zvStringMapOperations, zvContainerHeapAllocator>;
template class zvCachedHashMap<zvStringMapOperations, zvContainerTempAllocator>;
template class zvCachedHashMap<zvStringMapOperations, zvContainerDebugAllocator>;
template class zvCachedHashMap<zvStringMapOperations, zvDefaultMemoryTrackerAllocator>;
