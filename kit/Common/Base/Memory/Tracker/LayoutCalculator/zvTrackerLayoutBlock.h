#pragma once

// A region being scanned and the pointer values found in it. Handlers make
// these for the buffers objects own (array storage, map tables, owned text).

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Reflection/TypeTree/zvTrackerTypeTreeNode.h>

struct zvTrackerLayoutBlock
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvTrackerLayoutBlock)

    zvTrackerLayoutBlock(const zvTrackerTypeTreeNode* type, const void* start, int size, int arraySize)
        : m_type(type), m_start(start), m_size(size), m_arraySize(arraySize)
    {
    }
    ~zvTrackerLayoutBlock() { m_references.clearAndDeallocate(); }

    /// Whether [p, p + n) lies inside the region.
    ZV_FORCE_INLINE bool contains(const void* p, int n) const
    {
        const char* c = static_cast<const char*>(p);
        const char* s = static_cast<const char*>(m_start);
        return n >= 0 && m_size >= 0 && c >= s && zvUlong(c - s) + zvUlong(n) <= zvUlong(m_size);
    }

    const zvTrackerTypeTreeNode* m_type;
    const void* m_start;
    zvInt32 m_size;
    /// -1, 0 or 1: one object; 2 or more: that many consecutive objects.
    zvInt32 m_arraySize;
    zvArray<void*, zvContainerHeapAllocator> m_references;
};
