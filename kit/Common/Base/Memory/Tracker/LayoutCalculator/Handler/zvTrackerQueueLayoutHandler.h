/*
 * Declares the handler that scans just the occupied ring slots, wrapping at the end of the buffer,
 * so that stale values in free slots are not recorded.
 */
#pragma once

// zvQueue: a ring of elements in one owned buffer.

#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutHandler.h>

class zvTrackerQueueLayoutHandler : public zvTrackerLayoutHandler
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvTrackerQueueLayoutHandler)

    void getReferences(zvTrackerLayoutBlock* block, const void* data, const Node* type, zvTrackerLayoutCalculator* calc,
                       zvArray<zvTrackerLayoutBlock*>& newBlocks) override;
    int getSize(const Node* type, zvTrackerLayoutCalculator* calc) override;
};
