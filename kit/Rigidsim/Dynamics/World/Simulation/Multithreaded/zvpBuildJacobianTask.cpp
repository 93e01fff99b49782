#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace
{
    /// The header and its task pointers, rounded up so that the job information after them is 16-byte aligned.
    int headerBytes(int numTasks)
    {
        return (zvpAgentSectorHeader::getSize(numTasks) + 15) & ~15;
    }

    char* firstJobInfo(zvpAgentSectorHeader* header)
    {
        return reinterpret_cast<char*>(header) + headerBytes(header->m_numTotalTasks);
    }

    /// Whether the slot still holds the job information the header was made with (store may replace it).
    bool isInHeaderBlock(zvpAgentSectorHeader* header, const void* info)
    {
        const char* first = firstJobInfo(header);
        const char* p = static_cast<const char*>(info);
        return p >= first && p < first + header->m_numTotalTasks * header->m_sizeOfJobInfo;
    }
} // namespace

// One heap block holds the header and every task's job information: a step's collide makes thousands of
// tasks, whose blocks, made and given back one by one, cost the serial parts of the step as much again.
zvpAgentSectorHeader* zvpAgentSectorHeader::allocate(int numTasks, int numCommandsPerTask)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    const int jobInfoBytes = numCommandsPerTask * zvpPhysicsCommandQueue::COMMAND_SIZE + int(sizeof(JobInfo));
    ZV_ASSERT(0xAF51E230, (jobInfoBytes & 0xF) == 0, "(sizeOfJobInfoInBytes & 0xf) == 0");
    zvpAgentSectorHeader* header =
        static_cast<zvpAgentSectorHeader*>(heap.allocateBlock(headerBytes(numTasks) + numTasks * jobInfoBytes));
    if (header == ZV_NULL)
        return ZV_NULL;
    header->m_numTotalTasks = numTasks;
    header->m_openJobs = numTasks;
    header->m_sizeOfJobInfo = jobInfoBytes;
    header->m_shapeKeyQueue = ZV_NULL;
    header->m_numShapeKeys = 0;
    header->m_reserved = 0;
    char* infos = firstJobInfo(header);
    for (int i = 0; i < numTasks; i++)
    {
        JobInfo* info = reinterpret_cast<JobInfo*>(infos + i * jobInfoBytes);
        header->jobInfo(i) = info;
        info->m_constraintInfo.clear();
        info->m_commandQueue.init(jobInfoBytes - int(sizeof(JobInfo)));
    }
    return header;
}

void zvpAgentSectorHeader::deallocate(zvpAgentSectorHeader* header)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int i = 0; i < header->m_numTotalTasks; i++)
        if (JobInfo* info = header->jobInfo(i); info != ZV_NULL && !isInHeaderBlock(header, info))
            heap.freeBlock(info, info->getBlockSize());
    heap.freeBlock(header, headerBytes(header->m_numTotalTasks) + header->m_numTotalTasks * header->m_sizeOfJobInfo);
}

void zvpAgentSectorHeader::JobInfo::store(zvpAgentSectorHeader* header, int taskIndex, const zvpConstraintInfo& info,
                                          const zvpPhysicsCommandQueue& commands)
{
    JobInfo* target = header->jobInfo(taskIndex);
    if (commands.m_size > target->m_commandQueue.m_capacity)
    {
        // More commands than the block was made for: a block that holds them all replaces it.
        const int bytes = int(sizeof(JobInfo)) + commands.m_size;
        JobInfo* grown = static_cast<JobInfo*>(zvMemoryRouter::getInstance().heap().allocateBlock(bytes));
        if (grown != ZV_NULL)
        {
            grown->m_commandQueue.init(commands.m_size);
            if (!isInHeaderBlock(header, target))
                zvMemoryRouter::getInstance().heap().freeBlock(target, target->getBlockSize());
            header->jobInfo(taskIndex) = grown;
            target = grown;
        }
        else
        {
            ZV_ASSERT(0xF03234F5, false, "Running out of command buffer");
        }
    }
    target->m_constraintInfo = info;
    const int bytes = zvMath::min2(int(commands.m_size), int(target->m_commandQueue.m_capacity));
    std::memcpy(target->m_commandQueue.begin(), commands.begin(), std::size_t(bytes));
    target->m_commandQueue.m_size = bytes;
}
