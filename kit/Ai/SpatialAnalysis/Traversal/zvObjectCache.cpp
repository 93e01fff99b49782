/*
 * Caches reference-counted objects by key in two lists: entries in use, with a usage count, and
 * preserved ones that nobody uses but that may be wanted again. getObject moves an entry from
 * preserved to used, and the last releaseObject moves it back or drops it. m_maxSize limits the
 * preserved entries only, with m_preservedSize as their running total. Each entry owns one
 * reference, which travels with it between the lists.
 */
#include <Ai/SpatialAnalysis/Traversal/zvObjectCache.h>

// One reference goes per entry, whatever its usage count, because uses are counted without taking
// references.
template <typename K> zvObjectCache<K>::~zvObjectCache()
{
    for (UsedEntry& e : m_usedEntries)
    {
        e.m_object->removeReference();
    }
    for (PreservedEntry& e : m_preservedEntries)
    {
        e.m_object->removeReference();
    }
    m_usedEntries.clearAndDeallocate();
    m_preservedEntries.clearAndDeallocate();
}

// Packs list and position into one int: used entry i gives i + 1, preserved entry i gives ~i, and
// 0 means absent. Preserved entry 2 gives -3, and ~(-3) is 2 again. The result is valid only until
// either list changes.
template <typename K> int zvObjectCache<K>::findKey(K key) const
{
    for (int i = 0; i < m_usedEntries.getSize(); ++i)
    {
        if (m_usedEntries.begin()[i].m_key == key)
        {
            return i + 1;
        }
    }
    for (int i = 0; i < m_preservedEntries.getSize(); ++i)
    {
        if (m_preservedEntries.begin()[i].m_key == key)
        {
            return ~i;
        }
    }
    return 0;
}

template <typename K> int zvObjectCache<K>::findObject(const zvReferencedObject* object) const
{
    for (int i = 0; i < m_usedEntries.getSize(); ++i)
    {
        if (m_usedEntries.begin()[i].m_object == object)
        {
            return i + 1;
        }
    }
    for (int i = 0; i < m_preservedEntries.getSize(); ++i)
    {
        if (m_preservedEntries.begin()[i].m_object == object)
        {
            return ~i;
        }
    }
    return 0;
}

// Each successful call counts one use, to be returned through releaseObject. No reference is added
// for the caller.
template <typename K> zvReferencedObject* zvObjectCache<K>::getObject(K key)
{
    const int index = findKey(key);
    if (index > 0)
    {
        UsedEntry& e = m_usedEntries[index - 1];
        e.m_usageCount++;
        return e.m_object;
    }
    if (index < 0)
    {
        // A copy, because the entry is removed before its fields are last read.
        const PreservedEntry p = m_preservedEntries[~index];
        // The cache's reference moves with the entry.
        m_usedEntries.pushBack(UsedEntry{p.m_key, p.m_object, p.m_size, 1});
        ZV_ASSERT(0x1F3C5D01, m_preservedSize >= p.m_size, "Cache hasn't recorded size correctly.");
        m_preservedSize -= p.m_size;
        m_preservedEntries.removeAtAndCopy(~index);
        return p.m_object;
    }
    return ZV_NULL;
}

// Takes over a reference the caller already holds. Callers check size against m_maxSize first, as
// purge cannot make more room than that.
template <typename K> void zvObjectCache<K>::preserve(K key, zvReferencedObject* object, zvUint32 size)
{
    purge(size);
    m_preservedEntries.pushBack(PreservedEntry{key, object, size});
    m_preservedSize += size;
}

template <typename K> void zvObjectCache<K>::addObject(K key, zvReferencedObject* object, zvUint32 size, int usage)
{
    const int index = findKey(key);
    ZV_ASSERT(0x1F3C5D02, index <= 0, "Data for key already in cache.");
    if (index < 0)
    {
        // An idle object under the same key is replaced. old points into the array, so its size
        // and reference are dealt with before the removal.
        PreservedEntry& old = m_preservedEntries[~index];
        m_preservedSize -= old.m_size;
        old.m_object->removeReference();
        m_preservedEntries.removeAtAndCopy(~index);
    }
    ZV_ASSERT(0x1F3C5D03, usage >= 0, "Cannot have a negative usage count.");
    if (size == 0)
    {
        ZV_WARN(0x1F3C5D04, "Adding an object of zero size to the cache.");
    }
    // Used entries are not held to m_maxSize; their size matters once they are released. An unused
    // object that is too large is not stored, and no reference is taken.
    if (usage > 0)
    {
        object->addReference();
        m_usedEntries.pushBack(UsedEntry{key, object, size, usage});
    }
    else if (size <= m_maxSize)
    {
        object->addReference();
        preserve(key, object, size);
    }
    else
    {
        ZV_WARN(0x1F3C5D05, "Tried to preserve too large an object in the cache.");
    }
}

// Takes an index in the form findKey and findObject return, so only a positive one names an entry
// in use.
template <typename K> void zvObjectCache<K>::releaseObject(int index)
{
    ZV_ASSERT(0x1F3C5D06, index != 0, "Data for key not found in cache.");
    ZV_ASSERT(0x1F3C5D07, index >= 0, "Key was removed too many times.");
    if (index <= 0)
    {
        return;
    }
    UsedEntry& e = m_usedEntries[index - 1];
    ZV_ASSERT(0x1F3C5D08, e.m_usageCount != 0, "Usage count should never be zero.");
    if (e.m_usageCount > 1)
    {
        e.m_usageCount--;
        return;
    }
    // Copied out because removal invalidates e, while the reference still has to be dropped or
    // handed on.
    const UsedEntry done = e;
    m_usedEntries.removeAt(index - 1);
    if (done.m_size > m_maxSize)
    {
        done.m_object->removeReference();
    }
    else
    {
        preserve(done.m_key, done.m_object, done.m_size);
    }
}

// Frees from the front, where the longest preserved entries are. With a maximum of 100, 90
// preserved and 30 needed, dropping entries of 15 and 10 leaves 65 and stops. The unsigned
// subtraction relies on m_preservedSize never exceeding m_maxSize.
template <typename K> void zvObjectCache<K>::purge(zvUint32 size)
{
    ZV_ASSERT(0x1F3C5D09, size <= m_maxSize, "Cannot purge that much from a cache this size.");
    int walked = 0;
    while (m_maxSize - m_preservedSize < size)
    {
        if (walked == m_preservedEntries.getSize())
        {
            ZV_ASSERT(0x1F3C5D0A, false, "Sum of preserved object sizes is too small");
            break;
        }
        PreservedEntry& e = m_preservedEntries[walked++];
        e.m_object->removeReference();
        m_preservedSize -= e.m_size;
    }
    if (walked > 0)
    {
        m_preservedEntries.removeAtAndCopy(0, walked);
    }
}

// The member bodies live in this source file, so another key type needs its own instantiation here
// to link.
template class zvObjectCache<zvUint32>;
