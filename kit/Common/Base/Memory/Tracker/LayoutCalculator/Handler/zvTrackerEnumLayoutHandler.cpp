/*
 * Reports no references for an enum wrapper and takes its size from the second template argument,
 * so a one-byte storage type gives size 1.
 */
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerEnumLayoutHandler.h>

#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutCalculator.h>

void zvTrackerEnumLayoutHandler::getReferences(zvTrackerLayoutBlock*, const void*, const Node*,
                                               zvTrackerLayoutCalculator*, zvArray<zvTrackerLayoutBlock*>&)
{
}

int zvTrackerEnumLayoutHandler::getSize(const Node* type, zvTrackerLayoutCalculator* calc)
{
    return calc->calcTypeSize(getArgument(type, 1));
}
