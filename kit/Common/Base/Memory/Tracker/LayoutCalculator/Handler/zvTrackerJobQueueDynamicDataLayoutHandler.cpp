/*
 * Scans a job queue's dynamic data by walking its registered layout through the member visitor
 * shared with the job queue handler, supplying the length of the one array that needs it. The size
 * comes from the compiled type, not from the registry.
 */
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerJobQueueDynamicDataLayoutHandler.h>

#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutCalculator.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>

namespace zvTrackerJobQueueLayoutUtil
{
    // Defined in the job queue handler's source file; namespace and signature must match that
    // definition, or the call below does not link.
    void visitMembers(zvTrackerLayoutBlock* block, const void* data, const zvTrackerTypeLayout* layout,
                      zvTrackerLayoutCalculator* calc, zvArray<zvTrackerLayoutBlock*>& newBlocks,
                      const char* const* arrayNames, const int* dimensions, const zvUint32* ids, int numArrays);
}

void zvTrackerJobQueueDynamicDataLayoutHandler::getReferences(zvTrackerLayoutBlock* block, const void* data,
                                                              const Node* type, zvTrackerLayoutCalculator* calc,
                                                              zvArray<zvTrackerLayoutBlock*>& newBlocks)
{
    const zvTrackerTypeLayout* layout = calc->getLayout(type);
    ZV_ASSERT(0x02E272F5, layout != ZV_NULL, "layout != ZV_NULL");
    if (!layout)
    {
        return;
    }
    static const char* const names[] = {"m_jobQueue"};
    // Entry i of names, dimensions and ids describes the same array, and the last argument of the
    // call is their common length.
    static const int dimensions[] = {zvJobQueue::MAX_NUM_QUEUES};
    static const zvUint32 ids[] = {0x1150649C};
    zvTrackerJobQueueLayoutUtil::visitMembers(block, data, layout, calc, newBlocks, names, dimensions, ids, 1);
}

int zvTrackerJobQueueDynamicDataLayoutHandler::getSize(const Node*, zvTrackerLayoutCalculator*)
{
    return int(sizeof(zvJobQueue::DynamicData));
}
