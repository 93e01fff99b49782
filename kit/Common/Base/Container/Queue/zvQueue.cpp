/*
 * Holds the empty-ring report that dequeue calls before returning without an entry.
 */
#include <Common/Base/Container/Queue/zvQueue.h>
#include <Common/Base/System/Error/zvError.h>

void zvQueueUtil::reportEmptyTake()
{
    ZV_ASSERT(0xF032ED23, false, "m_elementsInUse");
}
