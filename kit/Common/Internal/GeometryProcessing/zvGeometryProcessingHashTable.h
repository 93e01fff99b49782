#pragma once

// Bucket hash table: a fixed number of buckets chosen by the caller, each a
// growable array of items copied in by value. There is no rehashing. Items
// supply `zvUint32 getHash() const` and `operator==` with the keys they are
// looked up by; the table never compares hashes itself. Pointers to items stay
// valid until their bucket grows or loses an item.

#include <Common/Base/Container/Array/zvArray.h>

namespace zvGeometryProcessing
{
    template <typename ITEM, typename ALLOCATOR = zvContainerHeapAllocator> class HashTable
    {
    public:
        typedef zvArray<ITEM, ALLOCATOR> Bucket;

        explicit HashTable(int numBuckets = 0) { reset(numBuckets); }
        ~HashTable() { clear(); }
        HashTable(const HashTable&) = delete;
        HashTable& operator=(const HashTable&) = delete;

        /// Empties the table and gives it numBuckets fresh buckets.
        void reset(int numBuckets)
        {
            clear();
            if (numBuckets > 0)
            {
                m_buckets.setSize(numBuckets);
            }
        }

        /// Frees every bucket; the table needs reset before its next use.
        void clear()
        {
            m_buckets.clearAndDeallocate();
            m_numItems = 0;
        }

        /// The bucket of hash; null when the table has no buckets.
        Bucket* getBucket(zvUint32 hash)
        {
            if (!checkInitialized())
            {
                return ZV_NULL;
            }
            return &m_buckets[int(hash % zvUint32(m_buckets.getSize()))];
        }

        /// Stores a copy of item, even when an equal item is present; null when it could not be stored.
        ITEM* insert(zvUint32 hash, const ITEM& item)
        {
            Bucket* bucket = getBucket(hash);
            if (!bucket)
            {
                return ZV_NULL;
            }
            const int size = bucket->getSize();
            bucket->pushBack(item);
            if (bucket->getSize() == size)
            {
                return ZV_NULL;
            }
            m_numItems++;
            return &bucket->back();
        }
        ZV_FORCE_INLINE ITEM* insert(const ITEM& item) { return insert(item.getHash(), item); }

        /// The first stored item equal to key; null when there is none.
        template <typename KEY> ITEM* find(zvUint32 hash, const KEY& key)
        {
            Bucket* bucket = getBucket(hash);
            if (!bucket)
            {
                return ZV_NULL;
            }
            for (ITEM& item : *bucket)
            {
                if (item == key)
                {
                    return &item;
                }
            }
            return ZV_NULL;
        }
        template <typename KEY> ZV_FORCE_INLINE ITEM* find(const KEY& key) { return find(key.getHash(), key); }

        /// Removes the first item equal to key; the bucket's last item takes its place.
        template <typename KEY> void remove(zvUint32 hash, const KEY& key)
        {
            Bucket* bucket = getBucket(hash);
            if (!bucket)
            {
                return;
            }
            for (int i = 0; i < bucket->getSize(); i++)
            {
                if ((*bucket)[i] == key)
                {
                    bucket->removeAt(i);
                    m_numItems--;
                    return;
                }
            }
        }
        template <typename KEY> ZV_FORCE_INLINE void remove(const KEY& key) { remove(key.getHash(), key); }

        ZV_FORCE_INLINE int getNumItems() const { return m_numItems; }
        ZV_FORCE_INLINE int getNumBuckets() const { return m_buckets.getSize(); }

        zvArray<Bucket, ALLOCATOR> m_buckets;
        int m_numItems = 0;

    private:
        bool checkInitialized() const
        {
            ZV_ASSERT(0x00545415, m_buckets.getSize() > 0, "Hash table not initialized");
            return m_buckets.getSize() > 0;
        }
    };

    /// An unordered pair of vertex indices with a payload.
    struct EdgeKey
    {
        ZV_FORCE_INLINE EdgeKey() : m_a(-1), m_b(-1), m_value(-1) {}
        ZV_FORCE_INLINE EdgeKey(int i, int j) : m_a(i < j ? i : j), m_b(i < j ? j : i), m_value(-1) {}

        ZV_FORCE_INLINE zvUint32 getHash() const
        {
            return ((zvUint32(m_a) * 423229u) ^ (zvUint32(m_b) * 1808033u)) & 0x7FFFFFFFu;
        }
        ZV_FORCE_INLINE bool operator==(const EdgeKey& o) const { return m_a == o.m_a && m_b == o.m_b; }

        int m_a;
        int m_b;
        int m_value;
    };
} // namespace zvGeometryProcessing
