#pragma once

// Hash maps for 32-bit and 64-bit keys and values: open addressing with
// linear probing, a fixed multiplicative hash and backward-shift deletion,
// so the table never holds tombstones. The load stays at most one half after
// an insert. Pointer keys use the 64-bit instance.
//
// Iterators are slot indices; getCapacity() (m_hashMod + 1) is the end.

#include <Common/Base/Types/zvBaseTypes.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Common/Base/Memory/Router/zvContainerAllocators.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>
#include <type_traits>

/// Key rules of a map: the empty key marks free slots and is never stored.
template <typename KEY>
struct zvMapOperations;

template <>
struct zvMapOperations<zvUint32>
{
    static ZV_FORCE_INLINE constexpr zvUint32 getEmptyKey() { return 0xFFFFFFFFu; }
    static ZV_FORCE_INLINE constexpr bool isValid(zvUint32 key) { return key != 0xFFFFFFFFu; }
    static ZV_FORCE_INLINE constexpr zvUint32 hash(zvUint32 key, zvUint32 mod) { return ((key >> 4) * 0x9E3779B1u) & mod; }
    static ZV_FORCE_INLINE constexpr bool equal(zvUint32 a, zvUint32 b) { return a == b; }
};

template <>
struct zvMapOperations<zvUint64>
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

template <typename KEY, typename VAL = KEY, typename OPS = zvMapOperations<KEY>>
class zvMapBase
{
public:
    typedef zvMapBase<KEY, VAL, OPS> ThisType;
    /// A slot index; isValid tells it from the end iterator.
    typedef int Iterator;

    struct Pair
    {
        KEY key;
        VAL val;
    };

    static constexpr int NUM_ELEMS_MASK = 0x7FFFFFFF;
    /// In m_numElems: the table belongs to someone else and is never freed.
    static constexpr int DONT_DEALLOCATE_FLAG = int(0x80000000u);
    static constexpr int s_minimumCapacity = 8;

    static const char* getTypeIdentifier()
    {
        if constexpr (std::is_same_v<ThisType, zvMapBase<zvUint32, zvUint32, zvMapOperations<zvUint32>>>)
        {
            return "zvMapBase<unsigned long,unsigned long,struct zvMapOperations<unsigned long> >::getTypeIdentifier";
        }
        else if constexpr (std::is_same_v<ThisType, zvMapBase<zvUint64, zvUint64, zvMapOperations<zvUint64>>>)
        {
            return "zvMapBase<unsigned __int64,unsigned __int64,struct zvMapOperations<unsigned __int64> "
                   ">::getTypeIdentifier";
        }
        else
        {
            return "zvMapBase::getTypeIdentifier";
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

    ZV_FORCE_INLINE zvMapBase() : m_elem(ZV_NULL), m_numElems(0), m_hashMod(-1) {}

    /// Over a caller buffer of a power-of-two number (at least 8) of pairs.
    zvMapBase(void* buffer, int sizeInBytes) : m_elem(ZV_NULL), m_numElems(0), m_hashMod(-1)
    {
        initWithBuffer(buffer, sizeInBytes);
    }

    ~zvMapBase() { checkFreed(); }

    zvMapBase(const zvMapBase&) = delete;
    zvMapBase& operator=(const zvMapBase&) = delete;

    /// Uses caller storage, not owned: all keys empty. A buffer that fails the
    /// checks is not used and the map stays without a table.
    void initWithBuffer(void* buffer, int sizeInBytes);

    /// Adopts a filled table of capacity slots without owning it.
    void initWithData(Pair* table, int size, int capacity);

    /// 1 when the key was new, 0 when its value was replaced, and 0 with a
    /// reported error (map unchanged) when the table could not grow.
    int insert(zvMemoryAllocator& alloc, KEY key, VAL val);

    /// As insert; a failed growth sets resOut to ZV_FAILURE and inserts nothing.
    int tryInsert(zvMemoryAllocator& alloc, KEY key, VAL val, zvResult& resOut);

    /// Iterator of key, inserting (key, val) when absent. When the table
    /// could not grow (reported) the result is findKey(key).
    Iterator findOrInsertKey(zvMemoryAllocator& alloc, KEY key, VAL val);

    ZV_FORCE_INLINE Iterator findKey(KEY key) const
    {
        if (m_hashMod > 0)
        {
            // Bounded: an adopted table may have no free slot.
            zvUint32 i = OPS::hash(key, zvUint32(m_hashMod));
            for (int n = m_hashMod; n >= 0; --n, i = (i + 1) & zvUint32(m_hashMod))
            {
                const KEY k = m_elem[i].key;
                if (!OPS::isValid(k))
                {
                    break;
                }
                if (OPS::equal(k, key))
                {
                    return Iterator(i);
                }
            }
        }
        return Iterator(m_hashMod + 1);
    }

    ZV_FORCE_INLINE bool hasKey(KEY key) const { return findKey(key) <= m_hashMod; }

    ZV_FORCE_INLINE VAL getWithDefault(KEY key, VAL def) const
    {
        const Iterator it = findKey(key);
        ZV_ASSERT(0x7F305156, it >= 0 && it <= m_hashMod + 1, "i>=0 && i<=m_hashMod+1");
        return it <= m_hashMod ? m_elem[it].val : def;
    }

    /// ZV_FAILURE and out untouched when the key is absent.
    ZV_FORCE_INLINE zvResult get(KEY key, VAL* out) const
    {
        const Iterator it = findKey(key);
        ZV_ASSERT(0x7F305156, it >= 0 && it <= m_hashMod + 1, "i>=0 && i<=m_hashMod+1");
        if (it <= m_hashMod)
        {
            *out = m_elem[it].val;
            return ZV_SUCCESS;
        }
        return ZV_FAILURE;
    }

    void remove(Iterator it);
    zvResult removeKey(KEY key);

    /// Resizes to the smallest power of two >= 8 and >= 2 x numElements slots.
    zvResult reserve(zvMemoryAllocator& alloc, int numElements);

    /// All keys empty; the table stays.
    void clear();
    void clearAndDeallocate(zvMemoryAllocator& alloc);

    ZV_FORCE_INLINE int getSize() const { return m_numElems & NUM_ELEMS_MASK; }
    ZV_FORCE_INLINE int getCapacity() const { return (m_hashMod + 1) & NUM_ELEMS_MASK; }
    ZV_FORCE_INLINE int getMemSize() const { return (m_hashMod + 1) * int(sizeof(Pair)); }
    /// Bytes of the table a map of numKeys keys starts with.
    static int getSizeInBytesFor(int numKeys);

    ZV_FORCE_INLINE Iterator getIterator() const
    {
        for (int i = 0; i <= m_hashMod; ++i)
        {
            if (OPS::isValid(m_elem[i].key))
            {
                return i;
            }
        }
        return m_hashMod + 1;
    }

    ZV_FORCE_INLINE Iterator getNext(Iterator i) const
    {
        ZV_ASSERT(0x7F305156, i >= 0 && i <= m_hashMod, "i>=0 && i<=m_hashMod");
        for (i = i + 1; i <= m_hashMod; ++i)
        {
            if (OPS::isValid(m_elem[i].key))
            {
                return i;
            }
        }
        return m_hashMod + 1;
    }

    ZV_FORCE_INLINE bool isValid(Iterator i) const
    {
        ZV_ASSERT(0x7F305156, i >= 0 && i <= m_hashMod + 1, "i>=0 && i<=m_hashMod+1");
        return i <= m_hashMod;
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

    /// Walks the table and asserts the count and that every key is reachable
    /// from its home slot; returns true.
    bool isOk() const;

    void swap(zvMapBase& other)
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
    void checkFreed();
    /// Doubles the table when an insert could pass half load. False after a
    /// failed growth, with the map unchanged.
    bool growForInsert(zvMemoryAllocator& alloc);
    zvResult resizeTable(zvMemoryAllocator& alloc, int newSlots);
    /// Stores into a table known to have a free slot.
    int insertNoGrow(KEY key, VAL val);
};

/// The map bound to a container allocator (a type with a static get()).
template <typename KEY, typename VAL = KEY, typename OPS = zvMapOperations<KEY>,
          typename Allocator = zvContainerHeapAllocator>
class zvMap : public zvMapBase<KEY, VAL, OPS>
{
public:
    typedef zvMapBase<KEY, VAL, OPS> Base;
    typedef zvMap<KEY, VAL, OPS, Allocator> ThisType;
    typedef typename Base::Iterator Iterator;

    static const char* getTypeIdentifier()
    {
        if constexpr (std::is_same_v<ThisType, zvMap<zvUint32, zvUint32, zvMapOperations<zvUint32>, zvContainerHeapAllocator>>)
        {
            return "zvMap<unsigned long,unsigned long,struct zvMapOperations<unsigned long>,struct "
                   "zvContainerHeapAllocator>::getTypeIdentifier";
        }
        else if constexpr (std::is_same_v<ThisType,
                                          zvMap<zvUint64, zvUint64, zvMapOperations<zvUint64>, zvContainerHeapAllocator>>)
        {
            return "zvMap<unsigned __int64,unsigned __int64,struct zvMapOperations<unsigned __int64>,struct "
                   "zvContainerHeapAllocator>::getTypeIdentifier";
        }
        else
        {
            return Base::getTypeIdentifier();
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

    ZV_FORCE_INLINE zvMap() {}
    /// Over a caller buffer; see zvMapBase::initWithBuffer.
    zvMap(void* buffer, int sizeInBytes) : Base(buffer, sizeInBytes) {}
    ~zvMap() { Base::clearAndDeallocate(getAllocator()); }

    static ZV_FORCE_INLINE zvMemoryAllocator& getAllocator() { return Allocator::get(); }

    ZV_FORCE_INLINE int insert(KEY key, VAL val) { return Base::insert(getAllocator(), key, val); }
    ZV_FORCE_INLINE int tryInsert(KEY key, VAL val, zvResult& resOut)
    {
        return Base::tryInsert(getAllocator(), key, val, resOut);
    }
    ZV_FORCE_INLINE Iterator findOrInsertKey(KEY key, VAL val) { return Base::findOrInsertKey(getAllocator(), key, val); }
    ZV_FORCE_INLINE zvResult reserve(int numElements) { return Base::reserve(getAllocator(), numElements); }
    ZV_FORCE_INLINE void clearAndDeallocate() { Base::clearAndDeallocate(getAllocator()); }
};

static_assert(sizeof(zvMapBase<zvUint32>) == 16, "zvMapBase is {pointer, int32, int32} (64-bit)");
static_assert(sizeof(zvMapBase<zvUint64>) == 16, "zvMapBase is {pointer, int32, int32} (64-bit)");
static_assert(sizeof(zvMapBase<zvUint32>::Pair) == 8 && sizeof(zvMapBase<zvUint64>::Pair) == 16, "pair layout");

extern template class zvMapBase<zvUint32, zvUint32, zvMapOperations<zvUint32>>;
extern template class zvMapBase<zvUint64, zvUint64, zvMapOperations<zvUint64>>;

/// Converts pointers, enumerations and integers (and other small plain
/// types) to and from the 64-bit words a map stores.
struct zvMapWord
{
    template <typename T>
    static ZV_FORCE_INLINE zvUint64 to(T v)
    {
        if constexpr (std::is_pointer_v<T>)
        {
            return zvUint64(reinterpret_cast<zvUlong>(v));
        }
        else if constexpr (std::is_enum_v<T>)
        {
            return zvUint64(std::underlying_type_t<T>(v));
        }
        else if constexpr (std::is_integral_v<T>)
        {
            return zvUint64(v);
        }
        else
        {
            static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(zvUint64), "map word type");
            zvUint64 w = 0;
            std::memcpy(&w, &v, sizeof(T));
            return w;
        }
    }

    template <typename T>
    static ZV_FORCE_INLINE T from(zvUint64 w)
    {
        if constexpr (std::is_pointer_v<T>)
        {
            return reinterpret_cast<T>(zvUlong(w));
        }
        else if constexpr (std::is_enum_v<T>)
        {
            return T(std::underlying_type_t<T>(w));
        }
        else if constexpr (std::is_integral_v<T>)
        {
            return T(w);
        }
        else
        {
            T v;
            std::memcpy(&v, &w, sizeof(T));
            return v;
        }
    }
};

/// Typed front over the 64-bit map: keys and values are pointers, integers
/// or enumerations. Signed keys are sign-extended, so -1 is the empty key.
template <typename KEY, typename VAL, typename Allocator = zvContainerHeapAllocator>
class zvPointerMap : public zvMap<zvUint64, zvUint64, zvMapOperations<zvUint64>, Allocator>
{
public:
    typedef zvMap<zvUint64, zvUint64, zvMapOperations<zvUint64>, Allocator> Storage;
    typedef typename Storage::Iterator Iterator;

    ZV_FORCE_INLINE zvPointerMap() {}
    zvPointerMap(void* buffer, int sizeInBytes) : Storage(buffer, sizeInBytes) {}

    ZV_FORCE_INLINE int insert(KEY key, VAL val) { return Storage::insert(zvMapWord::to(key), zvMapWord::to(val)); }
    ZV_FORCE_INLINE int tryInsert(KEY key, VAL val, zvResult& resOut)
    {
        return Storage::tryInsert(zvMapWord::to(key), zvMapWord::to(val), resOut);
    }
    ZV_FORCE_INLINE Iterator findOrInsertKey(KEY key, VAL val)
    {
        return Storage::findOrInsertKey(zvMapWord::to(key), zvMapWord::to(val));
    }
    ZV_FORCE_INLINE Iterator findKey(KEY key) const { return Storage::findKey(zvMapWord::to(key)); }
    ZV_FORCE_INLINE bool hasKey(KEY key) const { return Storage::hasKey(zvMapWord::to(key)); }
    ZV_FORCE_INLINE VAL getWithDefault(KEY key, VAL def) const
    {
        return zvMapWord::from<VAL>(Storage::getWithDefault(zvMapWord::to(key), zvMapWord::to(def)));
    }
    ZV_FORCE_INLINE zvResult get(KEY key, VAL* out) const
    {
        zvUint64 w;
        const zvResult r = Storage::get(zvMapWord::to(key), &w);
        if (r.isSuccess())
        {
            *out = zvMapWord::from<VAL>(w);
        }
        return r;
    }
    ZV_FORCE_INLINE zvResult removeKey(KEY key) { return Storage::removeKey(zvMapWord::to(key)); }
    ZV_FORCE_INLINE KEY getKey(Iterator i) const { return zvMapWord::from<KEY>(Storage::getKey(i)); }
    ZV_FORCE_INLINE VAL getValue(Iterator i) const { return zvMapWord::from<VAL>(Storage::getValue(i)); }
    ZV_FORCE_INLINE void setValue(Iterator i, VAL val) { Storage::setValue(i, zvMapWord::to(val)); }
};
