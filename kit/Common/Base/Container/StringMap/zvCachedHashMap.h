#pragma once

// Open-addressing hash map from NUL-terminated string keys to pointer-size
// values. Each slot caches its key's hash, so probes compare hashes first
// and run the string comparison only on a full 31-bit match. Keys are not
// copied: the caller's text must outlive its entry.

#include <Common/Base/Memory/Router/zvContainerAllocators.h>

/// The string-key operations: hash = h * 31 + each signed byte, masked to 31 bits.
struct zvStringMapOperations
{
    static ZV_FORCE_INLINE zvInt32 hash(const char* key)
    {
        zvUint32 h = 0;
        for (const signed char* p = reinterpret_cast<const signed char*>(key); *p; ++p)
        {
            h = h * 31u + zvUint32(zvInt32(*p));
        }
        return zvInt32(h & 0x7FFFFFFFu);
    }
    static bool equal(const char* a, const char* b);
};

template <typename OPS, typename Allocator = zvContainerHeapAllocator> class zvCachedHashMap
{
public:
    typedef int Iterator;

    /// Marks a free slot; every byte of a fresh table is 0xFF.
    static constexpr zvInt32 HASH_EMPTY = -1;

    struct Elem
    {
        zvInt32 hash;
        const char* key;
        zvUlong value;
    };
    static_assert(sizeof(Elem) == 24, "slot: hash, key, value (64-bit)");

    static const char* getTypeIdentifier();
    static void* operator new(std::size_t nbytes) noexcept;
    static void operator delete(void* p, std::size_t nbytes);
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) {}

    /// 16 free slots.
    zvCachedHashMap();
    ~zvCachedHashMap();
    zvCachedHashMap(const zvCachedHashMap&) = delete;
    /// Copies the other's table slot for slot.
    zvCachedHashMap& operator=(const zvCachedHashMap& other);

    /// Replaces the key pointer and value of an equal key, or adds the entry. ZV_FAILURE, with nothing
    /// added, when the table needed to grow and the heap refused it.
    zvResult insert(const char* key, zvUlong value);
    /// The slot of an equal key (its value kept), or of the newly stored entry; the end iterator when the
    /// key is new and the table's growth was refused.
    Iterator findOrInsertKey(const char* key, zvUlong value);
    /// The end iterator when absent.
    Iterator findKey(const char* key) const;
    ZV_FORCE_INLINE bool hasKey(const char* key) const { return findKey(key) <= m_hashMod; }
    zvResult get(const char* key, zvUlong* valueOut) const;
    zvUlong getWithDefault(const char* key, zvUlong def) const;
    /// Inserts (key, def) when absent.
    zvUlong getOrInsert(const char* key, zvUlong def);
    zvResult removeKey(const char* key);
    void remove(Iterator it);
    /// Inserts every entry of other; keys are shared, not copied.
    void merge(const zvCachedHashMap& other);
    /// Room for n entries at half load.
    void reserve(int n);
    void clear();

    ZV_FORCE_INLINE int getCapacity() const { return m_hashMod + 1; }
    ZV_FORCE_INLINE int getSize() const { return m_numElems; }

    /// The first occupied slot, or the end iterator.
    Iterator getIterator() const;
    Iterator getNext(Iterator it) const;
    bool isValid(Iterator it) const;
    const char* getKey(Iterator it) const;
    zvUlong getValue(Iterator it) const;
    void setValue(Iterator it, zvUlong value);

    /// Consistency test; asserts on a broken table and returns true.
    bool isOk() const;

protected:
    void resizeTable(int newSlots);
    /// False when the table is at its load limit and could not grow: it takes no new key then, so that
    /// a probe always meets an empty slot.
    ZV_FORCE_INLINE bool growIfNeeded()
    {
        if (m_hashMod < 2 * m_numElems)
        {
            resizeTable(2 * m_hashMod + 2);
            return m_hashMod >= 2 * m_numElems;
        }
        return true;
    }
    Iterator findSlot(const char* key, zvInt32 hash) const;
    static Elem* allocateTable(int numSlots);
    static void freeTable(Elem* table, int numSlots);

    Elem* m_elem;
    int m_numElems;
    int m_hashMod;
};
