/*
 * Scans a job queue by visiting each member of its registered layout and handing it back to the
 * calculator at its own address. Arrays named by the caller are visited with a length taken from
 * the job queue's constants. The visitor has external linkage because the dynamic data handler
 * calls it too.
 */
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerJobQueueLayoutHandler.h>

#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutCalculator.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>

#include <cstring>

namespace zvTrackerJobQueueLayoutUtil
{
    // Compares just the part after the last colon, so "zvJobQueue::m_jobFuncs" and "m_jobFuncs"
    // both match "m_jobFuncs"; a null name matches nothing.
    bool memberNamed(const char* name, const char* wanted)
    {
        if (!name)
        {
            return false;
        }
        const char* colon = std::strrchr(name, ':');
        return std::strcmp(colon ? colon + 1 : name, wanted) == 0;
    }

    /// The members of layout at data; the named array members get their real
    /// lengths through a copy of their node (the copy is not kept).
    void visitMembers(zvTrackerLayoutBlock* block, const void* data, const zvTrackerTypeLayout* layout,
                      zvTrackerLayoutCalculator* calc, zvArray<zvTrackerLayoutBlock*>& newBlocks,
                      const char* const* arrayNames, const int* dimensions, const zvUint32* ids, int numArrays)
    {
        const char* base = static_cast<const char*>(data);
        for (const zvTrackerTypeLayout::Member& m : layout->m_members)
        {
            const zvTrackerTypeTreeNode* memberType = m.m_type;
            zvTrackerTypeTreeNode copy;
            for (int i = 0; i < numArrays && memberType; ++i)
            {
                if (memberNamed(m.m_name, arrayNames[i]))
                {
                    const bool isArray = memberType->m_type == zvTrackerTypeTreeNode::TYPE_ARRAY;
                    // A listed member that is not an array trips the assert with that entry's own
                    // id and is then visited with its type unchanged.
                    ZV_ASSERT(ids[i], isArray, "memberType->m_type == zvTrackerTypeTreeNode::TYPE_ARRAY");
                    if (isArray)
                    {
                        // The parsed node can be shared through the type cache, so the length is
                        // set on a copy. A stack copy will do because the calculator's array case
                        // reads the element type and length and keeps no pointer to the array
                        // node.
                        copy = *memberType;
                        copy.m_dimension = dimensions[i];
                        memberType = &copy;
                    }
                    break;
                }
            }
            calc->getReferences(block, base + m.m_offset, memberType, newBlocks);
        }
    }
} // namespace zvTrackerJobQueueLayoutUtil

void zvTrackerJobQueueLayoutHandler::getReferences(zvTrackerLayoutBlock* block, const void* data, const Node* type,
                                                   zvTrackerLayoutCalculator* calc,
                                                   zvArray<zvTrackerLayoutBlock*>& newBlocks)
{
    const zvTrackerTypeLayout* layout = calc->getLayout(type);
    ZV_ASSERT(0x2CCFB8E7, layout != ZV_NULL, "layout != ZV_NULL");
    if (!layout)
    {
        return;
    }
    static const char* const names[] = {"m_queueSemaphores", "m_jobFuncs"};
    // Must stay in step with names and ids: index 0 is the semaphore array, index 1 the job
    // function array.
    static const int dimensions[] = {zvJobQueue::MAX_NUM_THREAD_TYPES, ZV_JOB_TYPE_MAX};
    static const zvUint32 ids[] = {0x462431F3, 0x2F6C3782};
    zvTrackerJobQueueLayoutUtil::visitMembers(block, data, layout, calc, newBlocks, names, dimensions, ids, 2);
}

int zvTrackerJobQueueLayoutHandler::getSize(const Node*, zvTrackerLayoutCalculator*)
{
    return int(sizeof(zvJobQueue));
}
