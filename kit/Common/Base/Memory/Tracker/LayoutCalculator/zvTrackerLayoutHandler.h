#pragma once

// Describes the memory of a container template that member lists cannot:
// the pointers an object holds and the buffers it owns.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutBlock.h>

class zvTrackerLayoutCalculator;

class zvTrackerLayoutHandler : public zvReferencedObject
{
public:
    typedef zvTrackerTypeTreeNode Node;

    /// Adds the pointers of the object at data (of type) to block's references
    /// and appends the blocks of the buffers it owns to newBlocks.
    virtual void getReferences(zvTrackerLayoutBlock* block, const void* data, const Node* type,
                               zvTrackerLayoutCalculator* calc, zvArray<zvTrackerLayoutBlock*>& newBlocks) = 0;
    /// Byte size of an object of type.
    virtual int getSize(const Node* type, zvTrackerLayoutCalculator* calc) = 0;

    /// Template argument index of type, or null.
    static const Node* getArgument(const Node* type, int index);
    /// Copies n bytes at p into out when they lie inside owner; false otherwise.
    static bool readBytes(const zvTrackerLayoutBlock* owner, const void* p, void* out, int n);
};
