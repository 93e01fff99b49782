/*
 * Finds what an array object refers to by reading its raw header and walking its elements. Storage
 * outside the object is recorded as a reference and becomes a buffer block, which then owns the
 * references found in the elements. Elements held in place are walked as part of the object's own
 * block. getSize gives the matching object sizes, so its in-place layout must agree with the
 * offset used in getReferences.
 */
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerArrayLayoutHandler.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/Array/zvSmallArray.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutCalculator.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    // Mirrors the array's header so that raw bytes can be copied into it. The assert below
    // compares sizes only, so the order of the fields must be kept in step by hand.
    struct ArrayHeader
    {
        void* m_data;
        zvInt32 m_size;
        zvInt32 m_capacityAndFlags;
    };
    static_assert(sizeof(ArrayHeader) == sizeof(zvArray<void*>), "zvArray header");

    struct SmallArrayHeader
    {
        void* m_data;
        zvUint16 m_size;
        zvUint16 m_capacityAndFlags;
    };
    static_assert(sizeof(SmallArrayHeader) == sizeof(zvSmallArray<void*>), "zvSmallArray header");

    static_assert(sizeof(zvInplaceArray<void*, 4>) == sizeof(zvArray<void*>) + 4 * sizeof(void*),
                  "in-place storage follows the header");

    int roundUp(int v, int a)
    {
        // For example, 20 rounded to 8 gives 27 / 8 * 8 = 24. An alignment of 0 or 1 returns v
        // unchanged, which also avoids dividing by zero.
        return a > 1 ? (v + a - 1) / a * a : v;
    }

    /// Alignment of the element type: its own when known, else its size up to 16.
    int elementAlignment(const zvTrackerTypeTreeNode* type, int elementSize, zvTrackerLayoutCalculator* calc)
    {
        int size = 0;
        int align = 0;
        if (calc->getTypeSizeAndAlignment(type, size, align).isSuccess() && align > 0)
        {
            return align;
        }
        // The fallback is the first power of two not below the size, capped at 16: size 3 gives 4,
        // size 12 gives 16 and size 40 gives 16.
        int a = 1;
        while (a < elementSize && a < 16)
        {
            a <<= 1;
        }
        return a;
    }

    void visitElements(zvTrackerLayoutBlock* owner, const char* start, int count, int stride,
                       const zvTrackerTypeTreeNode* type, zvTrackerLayoutCalculator* calc,
                       zvArray<zvTrackerLayoutBlock*>& newBlocks)
    {
        // Without a type or a positive stride there is no way to step from one element to the
        // next.
        if (stride <= 0 || !type)
        {
            return;
        }
        for (int i = 0; i < count; ++i)
        {
            // The index is widened before multiplying, since 300,000,000 elements of 8 bytes
            // already pass the range of int.
            calc->getReferences(owner, start + zvLong(i) * stride, type, newBlocks);
        }
    }

    /// The owned storage: referenced by the object, and a block of its own.
    zvTrackerLayoutBlock* addStorageBlock(zvTrackerLayoutBlock* block, const char* name, void* storage, int capacity,
                                          int elementSize, zvTrackerLayoutCalculator* calc,
                                          zvArray<zvTrackerLayoutBlock*>& newBlocks)
    {
        // The reference is recorded even when no buffer block comes back below.
        block->m_references.pushBack(storage);
        // The product is formed in 64 bits and then capped: 200,000,000 elements of 16 bytes make
        // 3,200,000,000, which is passed on as 0x7FFFFFFF.
        const zvInt64 bytes = zvInt64(capacity) * elementSize;
        zvTrackerLayoutBlock* buffer =
            calc->newBufferBlock(name, storage, bytes > 0x7FFFFFFF ? 0x7FFFFFFF : int(bytes));
        if (buffer)
        {
            newBlocks.pushBack(buffer);
        }
        return buffer;
    }
} // namespace

void zvTrackerArrayLayoutHandler::getReferences(zvTrackerLayoutBlock* block, const void* data, const Node* type,
                                                zvTrackerLayoutCalculator* calc,
                                                zvArray<zvTrackerLayoutBlock*>& newBlocks)
{
    const Node* elementType = getArgument(type, 0);
    const int elementSize = calc->calcTypeSize(elementType);
    const zvSubString& name = type->m_name;

    if (name.equalsCString("zvSmallArray"))
    {
        SmallArrayHeader h;
        if (!readBytes(block, data, &h, int(sizeof(h))))
        {
            return;
        }
        // Only the low 14 bits are the capacity, so a stored 0x8004 reads as 4.
        const int capacity = h.m_capacityAndFlags & 0x3FFF;
        if (capacity == 0 || !h.m_data)
        {
            return;
        }
        // The size field is unsigned here, so only the upper bound needs enforcing.
        const int count = zvMin2(int(h.m_size), capacity);
        zvTrackerLayoutBlock* buffer =
            addStorageBlock(block, "buffer_zvSmallArray", h.m_data, capacity, elementSize, calc, newBlocks);
        if (buffer)
        {
            visitElements(buffer, static_cast<const char*>(h.m_data), count, elementSize, elementType, calc, newBlocks);
        }
        return;
    }

    ArrayHeader h;
    if (!readBytes(block, data, &h, int(sizeof(h))))
    {
        return;
    }
    const int capacity = h.m_capacityAndFlags & zvArrayBase<void*>::CAPACITY_MASK;
    // Counts read from memory are not trusted past the capacity.
    const int count = zvClamp(h.m_size, 0, capacity);

    if (name.equalsCString("zvInplaceArray"))
    {
        // In-place elements start at the first aligned offset after the 16-byte header: offset 16
        // for alignments up to 16, offset 32 for an alignment of 32.
        const int align = elementAlignment(elementType, elementSize, calc);
        const char* inplace = static_cast<const char*>(data) + roundUp(int(sizeof(ArrayHeader)), align);
        if (capacity == 0 || !h.m_data)
        {
            return;
        }
        // The data pointer leads back into the object itself, so there is no separate storage to
        // record, and the elements' references belong to block.
        if (h.m_data == inplace)
        {
            visitElements(block, inplace, count, elementSize, elementType, calc, newBlocks);
            return;
        }
        zvTrackerLayoutBlock* buffer =
            addStorageBlock(block, "buffer_zvInplaceArray", h.m_data, capacity, elementSize, calc, newBlocks);
        if (buffer)
        {
            visitElements(buffer, static_cast<const char*>(h.m_data), count, elementSize, elementType, calc, newBlocks);
        }
        return;
    }

    if (name.equalsCString("zvArrayBase"))
    {
        ZV_WARN(0, "Tracking references from an zvArrayBase<> object, assuming zvArray<> memory layout.");
    }
    if (capacity == 0 || !h.m_data)
    {
        return;
    }
    zvTrackerLayoutBlock* buffer =
        addStorageBlock(block, "buffer_zvArray", h.m_data, capacity, elementSize, calc, newBlocks);
    if (buffer)
    {
        visitElements(buffer, static_cast<const char*>(h.m_data), count, elementSize, elementType, calc, newBlocks);
    }
}

int zvTrackerArrayLayoutHandler::getSize(const Node* type, zvTrackerLayoutCalculator* calc)
{
    if (type->m_name.equalsCString("zvSmallArray"))
    {
        return int(sizeof(zvSmallArray<void*>));
    }
    if (type->m_name.equalsCString("zvInplaceArray"))
    {
        const Node* elementType = getArgument(type, 0);
        const Node* count = getArgument(type, 1);
        const int elementSize = calc->calcTypeSize(elementType);
        // A count argument that is missing or not an integer value is taken as 0, which leaves
        // just the padded header.
        const int n = count && count->m_type == Node::TYPE_INT_VALUE ? count->m_dimension : 0;
        const int align = zvMax2(elementAlignment(elementType, elementSize, calc), int(alignof(void*)));
        // With three 4-byte elements of alignment 4, align becomes 8 for the pointer in the
        // header. The storage starts at 16 and ends at 28, and the object is padded to 32.
        return roundUp(roundUp(int(sizeof(ArrayHeader)), align) + n * elementSize, align);
    }
    // zvArrayBase gets this size too, in line with the layout that getReferences assumes for it.
    return int(sizeof(zvArray<void*>));
}
