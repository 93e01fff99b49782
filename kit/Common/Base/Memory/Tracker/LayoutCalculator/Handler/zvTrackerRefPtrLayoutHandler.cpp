/*
 * Records the single pointer held by the smart pointer as a reference of the scanned block; a null
 * is recorded too, and no new block is made.
 */
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerRefPtrLayoutHandler.h>

void zvTrackerRefPtrLayoutHandler::getReferences(zvTrackerLayoutBlock* block, const void* data, const Node*,
                                                 zvTrackerLayoutCalculator*, zvArray<zvTrackerLayoutBlock*>&)
{
    void* held;
    if (readBytes(block, data, &held, int(sizeof(held))))
    {
        block->m_references.pushBack(held);
    }
}

int zvTrackerRefPtrLayoutHandler::getSize(const Node*, zvTrackerLayoutCalculator*)
{
    return int(sizeof(void*));
}
