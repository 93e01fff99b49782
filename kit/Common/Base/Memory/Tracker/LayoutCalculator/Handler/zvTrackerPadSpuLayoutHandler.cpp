/*
 * Passes the scan straight on to the wrapped type at the same address, so the wrapper adds no
 * references or blocks of its own, and reports the size of one pointer.
 */
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerPadSpuLayoutHandler.h>

#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutCalculator.h>

void zvTrackerPadSpuLayoutHandler::getReferences(zvTrackerLayoutBlock* block, const void* data, const Node* type,
                                                 zvTrackerLayoutCalculator* calc,
                                                 zvArray<zvTrackerLayoutBlock*>& newBlocks)
{
    calc->getReferences(block, data, getArgument(type, 0), newBlocks);
}

int zvTrackerPadSpuLayoutHandler::getSize(const Node*, zvTrackerLayoutCalculator*)
{
    return int(sizeof(void*));
}
