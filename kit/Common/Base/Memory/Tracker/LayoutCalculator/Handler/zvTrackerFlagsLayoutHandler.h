/*
 * Declares the handler the layout calculator calls for flag sets; its reference scan ignores all
 * its arguments, so the data address is not read at all.
 */
#pragma once

// zvFlags: plain storage of the second template argument; no pointers.

#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutHandler.h>

class zvTrackerFlagsLayoutHandler : public zvTrackerLayoutHandler
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvTrackerFlagsLayoutHandler)

    void getReferences(zvTrackerLayoutBlock* block, const void* data, const Node* type, zvTrackerLayoutCalculator* calc,
                       zvArray<zvTrackerLayoutBlock*>& newBlocks) override;
    int getSize(const Node* type, zvTrackerLayoutCalculator* calc) override;
};
