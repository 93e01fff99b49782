#pragma once

// Stored form of the kit's open-addressing sets: the slot array and the
// number of keys in it. The reflected instances below are what stored data
// holds; their storage belongs to the set and is freed with it.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Container/Set/zvIntRealPair.h>

template <typename T, typename Allocator = zvContainerHeapAllocator, typename OPS = zvMapOperations<T>> class zvSet
{
public:
    zvSet() : m_numElems(0) {}

    ZV_FORCE_INLINE int getSize() const { return m_numElems; }
    ZV_FORCE_INLINE int getCapacity() const { return m_elem.getSize(); }
    void clearAndDeallocate()
    {
        m_elem.clearAndDeallocate();
        m_numElems = 0;
    }

    zvArray<T, Allocator> m_elem;
    zvInt32 m_numElems;
};

class zvSetUint32 : public zvSet<zvUint32, zvContainerHeapAllocator, zvMapOperations<zvUint32>>
{
};

class zvSetUint64 : public zvSet<zvUint64, zvContainerHeapAllocator, zvMapOperations<zvUint64>>
{
};

class zvSetIntFloatPair : public zvSet<zvIntRealPair, zvContainerHeapAllocator, zvMapOperations<zvIntRealPair>>
{
};

static_assert(sizeof(zvSetUint32) == sizeof(zvArray<zvUint32>) + 8, "slot array and key count (64-bit)");
