/*
 * Gives layout handlers two static helpers, one finding a template argument by index and one doing
 * bounds-checked reads.
 */
#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutHandler.h>

#include <cstring>

const zvTrackerTypeTreeNode* zvTrackerLayoutHandler::getArgument(const Node* type, int index)
{
    if (!type || type->m_type != Node::TYPE_CLASS_TEMPLATE)
    {
        return ZV_NULL;
    }
    const Node* arg = type->m_contains;
    // Arguments form a linked list, so an index past its end leaves arg null.
    for (int i = 0; arg && i < index; ++i)
    {
        arg = arg->m_next;
    }
    return arg;
}

bool zvTrackerLayoutHandler::readBytes(const zvTrackerLayoutBlock* owner, const void* p, void* out, int n)
{
    if (!owner || !owner->contains(p, n))
    {
        return false;
    }
    std::memcpy(out, p, size_t(n));
    return true;
}
