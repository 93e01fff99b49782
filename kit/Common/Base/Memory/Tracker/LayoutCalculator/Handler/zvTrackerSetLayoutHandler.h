#pragma once

// zvSet: a zvArray of the element type followed by a count.

#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutHandler.h>

class zvTrackerSetLayoutHandler : public zvTrackerLayoutHandler
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvTrackerSetLayoutHandler)

    void getReferences(zvTrackerLayoutBlock* block, const void* data, const Node* type, zvTrackerLayoutCalculator* calc,
                       zvArray<zvTrackerLayoutBlock*>& newBlocks) override;
    int getSize(const Node* type, zvTrackerLayoutCalculator* calc) override;
};
