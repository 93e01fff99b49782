/*
 * Declares the handler for a wrapper that is transparent to the scan; its size does not depend on
 * the template argument and is that of one pointer.
 */
#pragma once

// zvPadSpu: the template argument, at the same address.

#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutHandler.h>

class zvTrackerPadSpuLayoutHandler : public zvTrackerLayoutHandler
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvTrackerPadSpuLayoutHandler)

    void getReferences(zvTrackerLayoutBlock* block, const void* data, const Node* type, zvTrackerLayoutCalculator* calc,
                       zvArray<zvTrackerLayoutBlock*>& newBlocks) override;
    int getSize(const Node* type, zvTrackerLayoutCalculator* calc) override;
};
