/*
 * Scans a set as if it were an array of the same element type at the same address, by building a
 * matching array type and giving it back to the calculator. The trailing count is not scanned.
 */
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerSetLayoutHandler.h>

#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutCalculator.h>

void zvTrackerSetLayoutHandler::getReferences(zvTrackerLayoutBlock* block, const void* data, const Node* type,
                                              zvTrackerLayoutCalculator* calc,
                                              zvArray<zvTrackerLayoutBlock*>& newBlocks)
{
    zvTrackerTypeTreeCache* cache = calc->getTypeCache();
    if (!cache)
    {
        return;
    }
    // The node comes from the type cache, so without a cache the set yields no references.
    Node* arrayType = cache->newNode(Node::TYPE_CLASS_TEMPLATE);
    const char* name = cache->getText("zvArray");
    if (!arrayType || !name)
    {
        return;
    }
    arrayType->m_name.setFromCString(name);
    // The element node is linked, not copied, and stays shared with the set's own type.
    arrayType->m_contains = const_cast<Node*>(getArgument(type, 0));
    calc->getReferences(block, data, arrayType, newBlocks);
}

/// A zvArray header followed by the element count, padded to pointer alignment.
int zvTrackerSetLayoutHandler::getSize(const Node*, zvTrackerLayoutCalculator*)
{
    return int(sizeof(zvArray<void*>) + sizeof(void*));
}
