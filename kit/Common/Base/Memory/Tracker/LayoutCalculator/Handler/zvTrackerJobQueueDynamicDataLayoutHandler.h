/*
 * Declares the handler that walks the queue data through its registered layout; without a layout
 * it asserts and records nothing, while the size stays available from sizeof.
 */
#pragma once

// zvJobQueue::DynamicData: its registered layout with the job queue array length.

#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutHandler.h>

class zvTrackerJobQueueDynamicDataLayoutHandler : public zvTrackerLayoutHandler
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvTrackerJobQueueDynamicDataLayoutHandler)

    void getReferences(zvTrackerLayoutBlock* block, const void* data, const Node* type, zvTrackerLayoutCalculator* calc,
                       zvArray<zvTrackerLayoutBlock*>& newBlocks) override;
    int getSize(const Node* type, zvTrackerLayoutCalculator* calc) override;
};
