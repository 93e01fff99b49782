#pragma once

// One-to-many hash map: the table design of zvMapBase (open addressing,
// linear probing, backward-shift removal), but an insert never replaces, so
// a key may occur any number of times. All entries of a key lie in the probe
// run of its home slot; findKey and findNextIndex walk them.
//
// Iterators are slot indices; getCapacity() (m_hashMod + 1) is the end.

#include <Common/Base/Types/zvBaseTypes.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Common/Base/Memory/Router/zvContainerAllocators.h>
#include <Common/Base/System/Error/zvError.h>

#include <type_traits>

/// Key rules of pointer-like keys: the low 4 bits (alignment) skip the hash.
template <typename KEY> struct zvMultiMapOperations;

template <> struct zvMultiMapOperations<zvUint32>
{
    static ZV_FORCE_INLINE constexpr zvUint32 getEmptyKey() { return 0xFFFFFFFFu; }
    static ZV_FORCE_INLINE constexpr bool isValid(zvUint32 key) { return key != 0xFFFFFFFFu; }
    static ZV_FORCE_INLINE constexpr zvUint32 hash(zvUint32 key, zvUint32 mod)
    {
        return ((key >> 4) * 0x9E3779B1u) & mod;
    }
    static ZV_FORCE_INLINE constexpr bool equal(zvUint32 a, zvUint32 b) { return a == b; }
};

template <> struct zvMultiMapOperations<zvUint64>
{
    static ZV_FORCE_INLINE constexpr zvUint64 getEmptyKey() { return ~zvUint64(0); }
    static ZV_FORCE_INLINE constexpr bool isValid(zvUint64 key) { return key != ~zvUint64(0); }
    /// Only the low 32 bits enter the hash.
    static ZV_FORCE_INLINE constexpr zvUint32 hash(zvUint64 key, zvUint32 mod)
    {
        return ((zvUint32(key) >> 4) * 0x9E3779B1u) & mod;
    }
    static ZV_FORCE_INLINE constexpr bool equal(zvUint64 a, zvUint64 b) { return a == b; }
};

/// Integer keys: no shift, their low bits carry information.
struct zvMultiMapIntegralOperations
{
    static ZV_FORCE_INLINE constexpr zvUint32 getEmptyKey() { return 0xFFFFFFFFu; }
    static ZV_FORCE_INLINE constexpr bool isValid(zvUint32 key) { return key != 0xFFFFFFFFu; }
    static ZV_FORCE_INLINE constexpr zvUint32 hash(zvUint32 key, zvUint32 mod) { return (key * 0x9E3779B1u) & mod; }
    static ZV_FORCE_INLINE constexpr bool equal(zvUint32 a, zvUint32 b) { return a == b; }
};

template <typename KEY, typename VAL = KEY, typename OPS = zvMultiMapOperations<KEY>,
          typename Allocator = zvContainerHeapAllocator>
class zvMultiMap
{
public:
    typedef zvMultiMap<KEY, VAL, OPS, Allocator> ThisType;
    typedef int Iterator;

    struct Pair
    {
        KEY key;
        VAL val;
    };

    static constexpr int NUM_ELEMS_MASK = 0x7FFFFFFF;
    /// In m_numElems: the table belongs to someone else and is never freed.
    static constexpr int DONT_DEALLOCATE_FLAG = int(0x80000000u);

    static const char* getTypeIdentifier()
    {
        if constexpr (std::is_same_v<ThisType, zvMultiMap<zvUint32, zvUint32, zvMultiMapOperations<zvUint32>,
                                                          zvContainerHeapAllocator>>)
        {
            return "zvMultiMap<unsigned long,unsigned long,struct zvMultiMapOperations<unsigned long>,struct "
                   "zvContainerHeapAllocator>::getTypeIdentifier";
        }
        else if constexpr (std::is_same_v<ThisType, zvMultiMap<zvUint32, zvUint32, zvMultiMapIntegralOperations,
                                                               zvContainerHeapAllocator>>)
        {
            return "zvMultiMap<unsigned long,unsigned long,struct zvMultiMapIntegralOperations,struct "
                   "zvContainerHeapAllocator>::getTypeIdentifier";
        }
        else if constexpr (std::is_same_v<ThisType, zvMultiMap<zvUint64, zvUint64, zvMultiMapOperations<zvUint64>,
                                                               zvContainerHeapAllocator>>)
        {
            return "zvMultiMap<unsigned __int64,unsigned __int64,struct zvMultiMapOperations<unsigned "
                   "__int64>,struct zvContainerHeapAllocator>::getTypeIdentifier";
        }
        else
        {
            return "zvMultiMap::getTypeIdentifier";
        }
    }

    ZV_FORCE_INLINE static void* operator new(std::size_t nbytes) noexcept
    {
        return zvMemoryAllocator::allocateClassObject(int(nbytes), int(sizeof(ThisType)), getTypeIdentifier());
    }
    ZV_FORCE_INLINE static void operator delete(void* p, std::size_t nbytes)
    {
        zvMemoryAllocator::freeClassObject(p, int(nbytes), int(sizeof(ThisType)));
    }
    ZV_FORCE_INLINE static void* operator new(std::size_t nbytes, void* place) noexcept
    {
        return zvMemoryAllocator::placeClassObject(int(nbytes), int(sizeof(ThisType)), place);
    }
    ZV_FORCE_INLINE static void operator delete(void*, void*) {}
    ZV_FORCE_INLINE static void* operator new[](std::size_t, void* place) { return place; }
    ZV_FORCE_INLINE static void operator delete[](void*, void*) {}

    /// 16 slots (none when the heap refuses them; the first insert retries).
    zvMultiMap();
    /// The smallest power of two >= 4 and >= 3 x numElements slots.
    explicit zvMultiMap(int numElements);
    ~zvMultiMap();

    zvMultiMap(const zvMultiMap&) = delete;
    zvMultiMap& operator=(const zvMultiMap&) = delete;

    static ZV_FORCE_INLINE zvMemoryAllocator& getAllocator() { return Allocator::get(); }

    /// Uses caller storage (a power of two, at least 8 pairs), not owned. A
    /// buffer that fails the checks is not used and the old table stays.
    void initWithBuffer(void* buffer, int sizeInBytes);

    /// Adds (key, val) even when the key is present. A failed growth is
    /// reported and nothing is inserted.
    void insert(KEY key, VAL val);
    /// As insert; a failed growth gives ZV_FAILURE and inserts nothing.
    zvResult tryInsert(KEY key, VAL val);
    /// Adds (key, val) only when no entry has the key.
    void insertIfAbsent(KEY key, VAL val);

    /// Slot of the first entry with the key, or the end.
    Iterator findKey(KEY key) const;
    /// The next slot after it in the key's run holding the key, or the end.
    Iterator findNextIndex(Iterator it, KEY key) const;
    Iterator findKeyValue(KEY key, VAL val) const;
    ZV_FORCE_INLINE bool hasKey(KEY key) const { return findKey(key) <= m_hashMod; }

    VAL getWithDefault(KEY key, VAL def) const;
    /// ZV_FAILURE and out untouched when the key is absent.
    zvResult get(KEY key, VAL* out) const;
    int countKey(KEY key) const;
    int countKeyValue(KEY key, VAL val) const;

    void remove(Iterator it);
    /// Removes the first entry with the key.
    zvResult removeKey(KEY key);
    zvResult removeKeyValue(KEY key, VAL val);
    /// Removes every entry with the key; returns how many.
    int removeAll(KEY key);

    /// Resizes to the smallest power of two >= 4 and >= 3 x numElements,
    /// also when smaller than now.
    zvResult reserve(int numElements);
    /// All keys free; the table stays.
    void clear();

    static int getSizeInBytesFor(int numElements);
    ZV_FORCE_INLINE int getMemSize() const { return (m_hashMod + 1) * int(sizeof(Pair)); }
    ZV_FORCE_INLINE int getSize() const { return m_numElems & NUM_ELEMS_MASK; }
    ZV_FORCE_INLINE int getCapacity() const { return (m_hashMod + 1) & NUM_ELEMS_MASK; }
    ZV_FORCE_INLINE Pair* getTable() { return m_elem; }
    ZV_FORCE_INLINE const Pair* getTable() const { return m_elem; }
    static ZV_FORCE_INLINE constexpr bool isPower2(zvInt64 n) { return (n & (n - 1)) == 0; }

    Iterator getIterator() const;
    Iterator getNext(Iterator i) const;

    ZV_FORCE_INLINE bool isValid(Iterator i) const
    {
        ZV_ASSERT(0x7F305156, i >= 0 && i <= m_hashMod + 1, "i>=0 && i<=m_hashMod+1");
        return i >= 0 && i <= m_hashMod;
    }
    ZV_FORCE_INLINE KEY getKey(Iterator i) const
    {
        ZV_ASSERT(0x7F305156, i >= 0 && i <= m_hashMod, "i>=0 && i<=m_hashMod");
        return m_elem[i].key;
    }
    ZV_FORCE_INLINE VAL getValue(Iterator i) const
    {
        ZV_ASSERT(0x7F305156, i >= 0 && i <= m_hashMod, "i>=0 && i<=m_hashMod");
        return m_elem[i].val;
    }
    ZV_FORCE_INLINE void setValue(Iterator i, VAL val)
    {
        ZV_ASSERT(0x7F305156, i >= 0 && i <= m_hashMod, "i>=0 && i<=m_hashMod");
        m_elem[i].val = val;
    }

    /// Asserts the count and that every key is reachable from its home slot.
    bool isOk() const;

    void swap(zvMultiMap& other)
    {
        Pair* e = m_elem;
        const int n = m_numElems;
        const int h = m_hashMod;
        m_elem = other.m_elem;
        m_numElems = other.m_numElems;
        m_hashMod = other.m_hashMod;
        other.m_elem = e;
        other.m_numElems = n;
        other.m_hashMod = h;
    }

    /// Public for in-place loading and reflection; use the operations otherwise.
    Pair* m_elem;
    /// Bits 0-30 count, bit 31 DONT_DEALLOCATE_FLAG.
    int m_numElems;
    /// Slot count - 1, -1 without a table.
    int m_hashMod;

protected:
    /// Grows when m_hashMod < 2 x count + extra; false after a failed growth.
    bool growFor(int extra);
    zvResult resizeTable(int newSlots);
    /// Stores at the end of the key's run in a table known to have room.
    void insertNoGrow(KEY key, VAL val);
    void freeTable();
};

typedef zvMultiMap<zvUint32, zvUint32, zvMultiMapOperations<zvUint32>> zvMultiMapUint32;
typedef zvMultiMap<zvUint32, zvUint32, zvMultiMapIntegralOperations> zvMultiMapInt;
typedef zvMultiMap<zvUint64, zvUint64, zvMultiMapOperations<zvUint64>> zvMultiMapUint64;

static_assert(sizeof(zvMultiMapUint32) == 16 && sizeof(zvMultiMapUint64) == 16,
              "zvMultiMap is {pointer, int32, int32} (64-bit)");

extern template class zvMultiMap<zvUint32, zvUint32, zvMultiMapOperations<zvUint32>>;
extern template class zvMultiMap<zvUint32, zvUint32, zvMultiMapIntegralOperations>;
extern template class zvMultiMap<zvUint64, zvUint64, zvMultiMapOperations<zvUint64>>;

#include <Common/Base/Container/PointerMultiMap/zvMultiMap.inl>
