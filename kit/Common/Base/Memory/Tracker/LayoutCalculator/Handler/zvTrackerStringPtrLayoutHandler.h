#pragma once

// zvStringPtr: one word, bit 0 set when it owns a heap copy of the text.

#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutHandler.h>

class zvTrackerStringPtrLayoutHandler : public zvTrackerLayoutHandler
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvTrackerStringPtrLayoutHandler)

    void getReferences(zvTrackerLayoutBlock* block, const void* data, const Node* type, zvTrackerLayoutCalculator* calc,
                       zvArray<zvTrackerLayoutBlock*>& newBlocks) override;
    int getSize(const Node* type, zvTrackerLayoutCalculator* calc) override;
};
