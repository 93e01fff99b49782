#pragma once

// Member definitions of zvMapBase. zvMap.cpp instantiates the 32-bit and
// 64-bit maps; a map over another key type includes this file in one unit
// and instantiates its own.

#include <Common/Base/Container/PointerMap/zvMap.h>

namespace zvMapDetail
{
    constexpr bool isPower2(zvInt64 n) { return n > 0 && (n & (n - 1)) == 0; }

    /// Largest table: slot counts stay in the 31-bit count word with room to double.
    constexpr zvInt64 MAX_SLOTS = zvInt64(1) << 30;

    /// Smallest power of two >= 8 and >= 2 x numKeys.
    inline zvInt64 slotsFor(int numKeys)
    {
        zvInt64 slots = 8;
        while (slots < 2 * zvInt64(numKeys) && slots <= MAX_SLOTS)
        {
            slots <<= 1;
        }
        return slots;
    }
} // namespace zvMapDetail

template <typename KEY, typename VAL, typename OPS>
void zvMapBase<KEY, VAL, OPS>::initWithBuffer(void* buffer, int sizeInBytes)
{
    const int maxKeys = sizeInBytes / int(sizeof(Pair));
    ZV_ASSERT(0x6129A7BC, maxKeys >= s_minimumCapacity, "maxKeys >= s_minimumCapacity");
    ZV_ASSERT(0x549309BE, zvMapDetail::isPower2(maxKeys), "isPower2(maxKeys)");
    ZV_ASSERT(0x549309BF, (maxKeys * int(sizeof(Pair))) == sizeInBytes, "(maxKeys*zvSizeOf(Pair)) == sizeInBytes");
    // A table that is too small or not a power of two would break the probing.
    if (!buffer || maxKeys < s_minimumCapacity || !zvMapDetail::isPower2(maxKeys))
    {
        m_elem = ZV_NULL;
        m_numElems = 0;
        m_hashMod = -1;
        return;
    }
    m_elem = static_cast<Pair*>(buffer);
    m_numElems = DONT_DEALLOCATE_FLAG;
    m_hashMod = maxKeys - 1;
    for (int i = 0; i < maxKeys; ++i)
    {
        m_elem[i].key = OPS::getEmptyKey();
    }
}

template <typename KEY, typename VAL, typename OPS>
void zvMapBase<KEY, VAL, OPS>::initWithData(Pair* table, int size, int capacity)
{
    ZV_ASSERT(0x27AF34E5, size >= 0, "size >= 0");
    ZV_ASSERT(0x29D4EEF2, size <= capacity, "size <= capacity");
    m_elem = table;
    m_numElems = zvClamp(size, 0, zvMax2(capacity, 0)) | DONT_DEALLOCATE_FLAG;
    m_hashMod = capacity - 1;
}

template <typename KEY, typename VAL, typename OPS>
void zvMapBase<KEY, VAL, OPS>::checkFreed()
{
    ZV_ASSERT(0x2A1EBB4E, (m_numElems & DONT_DEALLOCATE_FLAG) != 0 || m_elem == ZV_NULL, "memory not freed");
}

template <typename KEY, typename VAL, typename OPS>
bool zvMapBase<KEY, VAL, OPS>::growForInsert(zvMemoryAllocator& alloc)
{
    // The count word times two: the flag bit drops out.
    if (zvInt64(m_hashMod) < 2 * zvInt64(getSize()))
    {
        const zvInt64 newSlots = 2 * zvInt64(m_hashMod) + 2;
        if (newSlots > zvMapDetail::MAX_SLOTS)
        {
            return false;
        }
        return resizeTable(alloc, int(newSlots)).isSuccess();
    }
    return true;
}

template <typename KEY, typename VAL, typename OPS>
int zvMapBase<KEY, VAL, OPS>::insertNoGrow(KEY key, VAL val)
{
    const zvUint32 mod = zvUint32(m_hashMod);
    zvUint32 i = OPS::hash(key, mod);
    while (OPS::isValid(m_elem[i].key))
    {
        if (OPS::equal(m_elem[i].key, key))
        {
            m_elem[i].val = val;
            return 0;
        }
        i = (i + 1) & mod;
    }
    m_elem[i].key = key;
    m_elem[i].val = val;
    m_numElems++;
    return 1;
}

template <typename KEY, typename VAL, typename OPS>
int zvMapBase<KEY, VAL, OPS>::insert(zvMemoryAllocator& alloc, KEY key, VAL val)
{
    ZV_ASSERT(0x19291575, OPS::isValid(key), "pointer map keys must not be the empty value");
    // Stored, the empty key would read as a free slot and break the count.
    if (!OPS::isValid(key))
    {
        return 0;
    }
    if (!growForInsert(alloc))
    {
        ZV_ERROR(0x3D1A62F8, "Out of memory: a map of " << getSize() << " keys could not grow beyond "
                                                         << getCapacity() << " slots. The key was not inserted.");
        return 0;
    }
    return insertNoGrow(key, val);
}

template <typename KEY, typename VAL, typename OPS>
int zvMapBase<KEY, VAL, OPS>::tryInsert(zvMemoryAllocator& alloc, KEY key, VAL val, zvResult& resOut)
{
    ZV_ASSERT(0x19291575, OPS::isValid(key), "pointer map keys must not be the empty value");
    if (!OPS::isValid(key) || !growForInsert(alloc))
    {
        resOut = ZV_FAILURE;
        return 0;
    }
    resOut = ZV_SUCCESS;
    return insertNoGrow(key, val);
}

template <typename KEY, typename VAL, typename OPS>
typename zvMapBase<KEY, VAL, OPS>::Iterator zvMapBase<KEY, VAL, OPS>::findOrInsertKey(zvMemoryAllocator& alloc,
                                                                                       KEY key, VAL val)
{
    ZV_ASSERT(0x19291575, OPS::isValid(key), "pointer map keys must not be the empty value");
    if (!OPS::isValid(key))
    {
        return Iterator(m_hashMod + 1);
    }
    if (!growForInsert(alloc))
    {
        ZV_ERROR(0x3D1A62F8, "Out of memory: a map of " << getSize() << " keys could not grow beyond "
                                                         << getCapacity() << " slots. The key was not inserted.");
        return findKey(key);
    }
    const zvUint32 mod = zvUint32(m_hashMod);
    zvUint32 i = OPS::hash(key, mod);
    while (OPS::isValid(m_elem[i].key))
    {
        if (OPS::equal(m_elem[i].key, key))
        {
            return Iterator(i);
        }
        i = (i + 1) & mod;
    }
    m_elem[i].key = key;
    m_elem[i].val = val;
    m_numElems++;
    return Iterator(i);
}

template <typename KEY, typename VAL, typename OPS>
zvResult zvMapBase<KEY, VAL, OPS>::resizeTable(zvMemoryAllocator& alloc, int newSlots)
{
    if (newSlots < s_minimumCapacity)
    {
        newSlots = s_minimumCapacity;
    }
    ZV_ASSERT(0x57C91B4A, getSize() < newSlots, "table size is not big enough");
    ZV_ASSERT(0x6C8F2576, zvMapDetail::isPower2(newSlots), "table size should be a power of 2");
    // The first two would leave the reinsertion below without a free slot to stop at; a block's size is an
    // int, so a larger table would be asked for with a wrapped size.
    constexpr int maxSlotsInOneBlock = int(ZV_INT32_MAX / zvInt64(sizeof(Pair)));
    if (getSize() >= newSlots || !zvMapDetail::isPower2(newSlots) || newSlots > zvMapDetail::MAX_SLOTS ||
        newSlots > maxSlotsInOneBlock)
    {
        return ZV_FAILURE;
    }

    Pair* newElem = static_cast<Pair*>(alloc.allocateBlock(newSlots * int(sizeof(Pair))));
    if (!newElem)
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < newSlots; ++i)
    {
        newElem[i].key = OPS::getEmptyKey();
    }

    Pair* oldElem = m_elem;
    const int oldSlots = m_hashMod + 1;
    const bool oldOwned = (m_numElems & DONT_DEALLOCATE_FLAG) == 0;
    m_elem = newElem;
    m_hashMod = newSlots - 1;
    m_numElems = 0;
    for (int i = 0; i < oldSlots; ++i)
    {
        if (OPS::isValid(oldElem[i].key))
        {
            insertNoGrow(oldElem[i].key, oldElem[i].val);
        }
    }
    if (oldElem && oldOwned)
    {
        alloc.freeBlock(oldElem, oldSlots * int(sizeof(Pair)));
    }
    return ZV_SUCCESS;
}

template <typename KEY, typename VAL, typename OPS>
void zvMapBase<KEY, VAL, OPS>::remove(Iterator it)
{
    const bool inRange = it >= 0 && it <= m_hashMod;
    ZV_ASSERT(0x5A6D564C, inRange, "isValid(it)");
    ZV_ASSERT(0x5A6D564D, getSize() > 0, "getSize() > 0");
    // Emptying a free slot again would break the count.
    if (!inRange || getSize() == 0 || !OPS::isValid(m_elem[it].key))
    {
        return;
    }
    const zvUint32 mod = zvUint32(m_hashMod);
    m_numElems--;
    m_elem[it].key = OPS::getEmptyKey();

    const zvUint32 empty = zvUint32(it);
    zvUint32 lo = (empty - 1) & mod;
    while (OPS::isValid(m_elem[lo].key))
    {
        lo = (lo - 1) & mod;
    }
    lo = (lo + 1) & mod;

    zvUint32 hole = empty;
    for (zvUint32 i = (empty + 1) & mod; OPS::isValid(m_elem[i].key); i = (i + 1) & mod)
    {
        const zvUint32 home = OPS::hash(m_elem[i].key, mod);
        // The pair stays when its home lies cyclically in (hole, i]: moving it
        // before its home would hide it from lookups.
        const zvUint32 homeDist = (home - hole) & mod;
        const zvUint32 slotDist = (i - hole) & mod;
        if (homeDist != 0 && homeDist <= slotDist)
        {
            continue;
        }
        ZV_ASSERT(0x45E3D455, i != empty, "i != empty");
        ZV_ASSERT(0x5EF0D6C0, i != lo, "i != lo");
        m_elem[hole] = m_elem[i];
        m_elem[i].key = OPS::getEmptyKey();
        hole = i;
    }
}

template <typename KEY, typename VAL, typename OPS>
zvResult zvMapBase<KEY, VAL, OPS>::removeKey(KEY key)
{
    const Iterator it = findKey(key);
    if (it <= m_hashMod)
    {
        remove(it);
        return ZV_SUCCESS;
    }
    return ZV_FAILURE;
}

template <typename KEY, typename VAL, typename OPS>
zvResult zvMapBase<KEY, VAL, OPS>::reserve(zvMemoryAllocator& alloc, int numElements)
{
    ZV_ASSERT(0x4D0C5314, numElements >= 0 && zvInt64(getSize()) * 2 <= zvInt64(numElements) * 3,
              "numElements >= 0 && (m_numElems & static_cast<int>(NUM_ELEMS_MASK)) * 2 <= numElements * 3");
    const zvInt64 slots = zvMapDetail::slotsFor(numElements);
    if (slots > zvMapDetail::MAX_SLOTS)
    {
        return ZV_FAILURE;
    }
    return resizeTable(alloc, int(slots));
}

template <typename KEY, typename VAL, typename OPS>
void zvMapBase<KEY, VAL, OPS>::clear()
{
    for (int i = 0; i <= m_hashMod; ++i)
    {
        m_elem[i].key = OPS::getEmptyKey();
    }
    m_numElems &= DONT_DEALLOCATE_FLAG;
}

template <typename KEY, typename VAL, typename OPS>
void zvMapBase<KEY, VAL, OPS>::clearAndDeallocate(zvMemoryAllocator& alloc)
{
    clear();
    if ((m_numElems & DONT_DEALLOCATE_FLAG) == 0 && m_elem)
    {
        alloc.freeBlock(m_elem, getMemSize());
    }
    m_elem = ZV_NULL;
    m_numElems = 0;
    m_hashMod = -1;
}

template <typename KEY, typename VAL, typename OPS>
int zvMapBase<KEY, VAL, OPS>::getSizeInBytesFor(int numKeys)
{
    const zvInt64 bytes = zvMapDetail::slotsFor(numKeys) * zvInt64(sizeof(Pair));
    return bytes <= ZV_INT32_MAX ? int(bytes) : -1;
}

template <typename KEY, typename VAL, typename OPS>
bool zvMapBase<KEY, VAL, OPS>::isOk() const
{
    int count = 0;
    for (int i = 0; i <= m_hashMod; ++i)
    {
        count += OPS::isValid(m_elem[i].key) ? 1 : 0;
    }
    ZV_ASSERT(0x26F64EC4, count == (m_numElems & static_cast<int>(NUM_ELEMS_MASK)),
              "count == (m_numElems & static_cast<int>(NUM_ELEMS_MASK))");

    const zvUint32 mod = zvUint32(m_hashMod);
    for (int i = 0; i <= m_hashMod; ++i)
    {
        if (!OPS::isValid(m_elem[i].key))
        {
            continue;
        }
        for (zvUint32 j = OPS::hash(m_elem[i].key, mod); j != zvUint32(i); j = (j + 1) & mod)
        {
            ZV_ASSERT(0x4F6528DF, OPS::isValid(m_elem[j].key), "OPS::isValid(m_elem[j].key)");
            if (!OPS::isValid(m_elem[j].key))
            {
                break;
            }
        }
    }
    return true;
}
