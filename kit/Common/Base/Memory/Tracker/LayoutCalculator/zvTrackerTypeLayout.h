#pragma once

// Where the pointer-bearing members of one class lie, from its registered
// definition (or, flattened, as leaf slots with generated path names).

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Reflection/TypeTree/zvTrackerTypeTreeNode.h>

class zvTrackerTypeLayout : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvTrackerTypeLayout)

    struct Member
    {
        /// Null for a raw pointer slot.
        const zvTrackerTypeTreeNode* m_type;
        zvUint16 m_offset;
        zvUint16 m_size;
        /// The registered name, or a generated path in a flattened layout.
        const char* m_name;
        zvUint8 m_flags;
    };

    zvTrackerTypeLayout(const zvTrackerTypeTreeNode* type, int alignment, int size)
        : m_type(type), m_alignment(zvUint8(alignment)), m_size(zvUint16(size)), m_isVirtual(false), m_fullScan(false)
    {
    }
    ~zvTrackerTypeLayout() override
    {
        m_members.clearAndDeallocate();
        m_nameBuffer.clearAndDeallocate();
    }

    const zvTrackerTypeTreeNode* m_type;
    zvArray<Member, zvContainerHeapAllocator> m_members;
    /// Storage of generated member names (flattened layouts only).
    zvArray<char, zvContainerHeapAllocator> m_nameBuffer;
    zvUint8 m_alignment;
    zvUint16 m_size;
    zvBool m_isVirtual;
    /// Every pointer-sized word is a candidate; no member list.
    zvBool m_fullScan;
};

static_assert(sizeof(zvTrackerTypeLayout::Member) == 32, "layout member (64-bit)");
