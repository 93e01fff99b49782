/*
 * Sizes a flag set by its storage type, the template argument at index 1, and adds neither
 * references nor blocks, whatever the stored bits are.
 */
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerFlagsLayoutHandler.h>

#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutCalculator.h>

void zvTrackerFlagsLayoutHandler::getReferences(zvTrackerLayoutBlock*, const void*, const Node*,
                                                zvTrackerLayoutCalculator*, zvArray<zvTrackerLayoutBlock*>&)
{
}

int zvTrackerFlagsLayoutHandler::getSize(const Node* type, zvTrackerLayoutCalculator* calc)
{
    return calc->calcTypeSize(getArgument(type, 1));
}
