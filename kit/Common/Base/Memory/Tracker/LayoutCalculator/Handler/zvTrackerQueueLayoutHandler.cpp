/*
 * Reads a queue's header, makes a block for its ring buffer and scans the occupied elements in
 * order from the head. What the elements refer to is recorded on the buffer block, not on the
 * block holding the queue.
 */
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerQueueLayoutHandler.h>

#include <Common/Base/Container/Queue/zvQueue.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutCalculator.h>

namespace
{
    struct QueueHeader
    {
        void* m_data;
        zvInt32 m_capacity;
        zvInt32 m_head;
        zvInt32 m_tail;
        zvInt32 m_elementsInUse;
    };
    static_assert(sizeof(QueueHeader) == sizeof(zvQueue<int>), "zvQueue header");
} // namespace

void zvTrackerQueueLayoutHandler::getReferences(zvTrackerLayoutBlock* block, const void* data, const Node* type,
                                                zvTrackerLayoutCalculator* calc,
                                                zvArray<zvTrackerLayoutBlock*>& newBlocks)
{
    QueueHeader h;
    if (!readBytes(block, data, &h, int(sizeof(h))) || h.m_capacity < 1 || !h.m_data)
    {
        return;
    }
    const Node* elementType = getArgument(type, 0);
    const int elementSize = calc->calcTypeSize(elementType);
    block->m_references.pushBack(h.m_data);
    // Multiplied in 64 bits and then capped, so that a huge capacity cannot wrap the int size.
    const zvInt64 bytes = zvInt64(h.m_capacity) * elementSize;
    zvTrackerLayoutBlock* buffer =
        calc->newBufferBlock("buffer_zvQueue", h.m_data, bytes > 0x7FFFFFFF ? 0x7FFFFFFF : int(bytes));
    if (!buffer)
    {
        return;
    }
    newBlocks.pushBack(buffer);
    // The storage is still reported when the element size is unknown; without a stride the
    // elements cannot be visited.
    if (elementSize <= 0)
    {
        return;
    }
    // Neither the head nor the count read from memory is trusted.
    const int count = zvClamp(h.m_elementsInUse, 0, h.m_capacity);
    // The remainder of a negative head is negative in C++: with capacity 8, a head of -3 gives -3
    // and is moved to 5.
    int index = h.m_head % h.m_capacity;
    if (index < 0)
    {
        index += h.m_capacity;
    }
    const char* storage = static_cast<const char*>(h.m_data);
    for (int i = 0; i < count; ++i)
    {
        calc->getReferences(buffer, storage + zvLong(index) * elementSize, elementType, newBlocks);
        // Wraps at the end: capacity 8, head 6 and 4 elements visit slots 6, 7, 0 and 1.
        index = index + 1 == h.m_capacity ? 0 : index + 1;
    }
}

int zvTrackerQueueLayoutHandler::getSize(const Node*, zvTrackerLayoutCalculator*)
{
    return int(sizeof(zvQueue<int>));
}
