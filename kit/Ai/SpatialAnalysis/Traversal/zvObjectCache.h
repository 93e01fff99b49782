#pragma once

// Reference-counted objects addressed by a key, with a byte budget for those
// nobody uses any more. An object in use is never evicted; a preserved one
// stays for reuse while the preserved objects fit the budget, the oldest
// evicted first. The cache holds one reference on every object it lists and
// never adds one for its caller. Look-ups are linear: it is meant for a few
// dozen entries (one per section).

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>

template <typename K> class zvObjectCache : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvObjectCache)

    struct UsedEntry
    {
        K m_key;
        zvReferencedObject* m_object;
        /// Bytes, as the caller stated them.
        zvUint32 m_size;
        /// >= 1.
        zvInt32 m_usageCount;
    };

    struct PreservedEntry
    {
        K m_key;
        zvReferencedObject* m_object;
        zvUint32 m_size;
    };

    /// maxSize: the budget in bytes for preserved objects (0xFFFFFFFF is no practical limit).
    explicit zvObjectCache(zvUint32 maxSize) : m_maxSize(maxSize), m_preservedSize(0) {}
    ~zvObjectCache() override;

    /// i + 1 when in use at position i, ~i when preserved at position i, 0 when absent.
    virtual int findKey(K key) const;
    /// The same encoding, searched by object identity.
    virtual int findObject(const zvReferencedObject* object) const;

    /// The key's object with one more use, or null.
    zvReferencedObject* getObject(K key);
    /// Lists the object in use with usage uses, or preserved when usage is 0.
    void addObject(K key, zvReferencedObject* object, zvUint32 size, int usage);
    /// Ends one use of the entry at index (as findKey answers it).
    void releaseObject(int index);
    void releaseKey(K key) { releaseObject(findKey(key)); }
    /// Evicts preserved objects, oldest first, until size bytes of the budget are free.
    void purge(zvUint32 size);

    zvArray<UsedEntry> m_usedEntries;
    /// Oldest first.
    zvArray<PreservedEntry> m_preservedEntries;
    zvUint32 m_maxSize;
    zvUint32 m_preservedSize;

private:
    /// Appends a preserved entry (the newest) after making room for it.
    void preserve(K key, zvReferencedObject* object, zvUint32 size);
};

extern template class zvObjectCache<zvUint32>;
