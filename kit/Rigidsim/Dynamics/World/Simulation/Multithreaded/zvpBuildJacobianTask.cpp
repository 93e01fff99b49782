/*
 * Manages the memory in which parallel agent jobs leave their constraint totals and commands: one
 * block for the header with its pointers and flags, and a separate block per task. allocate builds
 * them, store fills one task's block and flags it, reset empties the flagged blocks for reuse, and
 * deallocate frees everything. store takes no lock, so jobs running at once must use different
 * task indices.
 */
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

zvpAgentSectorHeader* zvpAgentSectorHeader::allocate(int numTasks, int numCommandsPerTask, int capacity)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    const int jobInfoBytes = getJobInfoSize(numCommandsPerTask);
    ZV_ASSERT(0xAF51E230, (jobInfoBytes & 0xF) == 0, "(sizeOfJobInfoInBytes & 0xf) == 0");
    // With 5 tasks and a capacity of 8, 8 blocks are made; with the default 0, 5 are.
    capacity = zvMath::max2(capacity, numTasks);
    zvpAgentSectorHeader* header = static_cast<zvpAgentSectorHeader*>(heap.allocateBlock(getSize(capacity)));
    if (header == ZV_NULL)
        return ZV_NULL;
    header->m_numTotalTasks = numTasks;
    header->m_openJobs = numTasks;
    header->m_sizeOfJobInfo = jobInfoBytes;
    header->m_tasksClaimed[0] = header->m_tasksClaimed[1] = 0;
    header->m_shapeKeyQueue = ZV_NULL;
    header->m_numShapeKeys = 0;
    // Must be set before storedFlags is called, since the flags are found behind m_capacity
    // pointers.
    header->m_capacity = capacity;
    std::memset(header->storedFlags(), 0, std::size_t(capacity));
    bool complete = true;
    for (int i = 0; i < capacity; i++)
    {
        JobInfo* info = static_cast<JobInfo*>(heap.allocateBlock(jobInfoBytes));
        header->jobInfo(i) = info;
        if (info == ZV_NULL)
        {
            // The loop goes on after a refusal so that every slot holds a block or null, which
            // deallocate relies on.
            complete = false;
            continue;
        }
        info->m_constraintInfo.clear();
        info->m_commandQueue.init(jobInfoBytes - int(sizeof(JobInfo)));
    }
    if (!complete)
    {
        deallocate(header);
        return ZV_NULL;
    }
    return header;
}

void zvpAgentSectorHeader::deallocate(zvpAgentSectorHeader* header)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    // Runs over the capacity, because reset sets the task count to 0 while the blocks remain. Each
    // block gives its own size, as store may have grown it.
    for (int i = 0; i < header->m_capacity; i++)
        if (JobInfo* info = header->jobInfo(i))
            heap.freeBlock(info, info->getBlockSize());
    heap.freeBlock(header, getSize(header->m_capacity));
}

void zvpAgentSectorHeader::reset(zvpAgentSectorHeader* header)
{
    zvUint8* stored = header->storedFlags();
    // Needs the old task count, so the count is zeroed only after this loop.
    for (int i = 0; i < header->m_numTotalTasks; i++)
        if (stored[i] != 0)
        {
            JobInfo* info = header->jobInfo(i);
            info->m_constraintInfo.clear();
            info->m_commandQueue.m_size = 0;
            stored[i] = 0;
        }
    header->m_numTotalTasks = 0;
    header->m_openJobs = 0;
    header->m_tasksClaimed[0] = header->m_tasksClaimed[1] = 0;
    header->m_shapeKeyQueue = ZV_NULL;
    header->m_numShapeKeys = 0;
}

void zvpAgentSectorHeader::JobInfo::store(zvpAgentSectorHeader* header, int taskIndex, const zvpConstraintInfo& info,
                                          const zvpPhysicsCommandQueue& commands)
{
    JobInfo* target = header->jobInfo(taskIndex);
    // Both sizes are in bytes: 96 bytes of commands for a room of 64 lead to a new block of 32 +
    // 96 = 128.
    if (commands.m_size > target->m_commandQueue.m_capacity)
    {
        // More commands than the block was made for: a block that holds them all replaces it.
        const int bytes = int(sizeof(JobInfo)) + commands.m_size;
        JobInfo* grown = static_cast<JobInfo*>(zvMemoryRouter::getInstance().heap().allocateBlock(bytes));
        if (grown != ZV_NULL)
        {
            grown->m_commandQueue.init(commands.m_size);
            // Nothing is copied from the old block, since the totals and commands are both written
            // anew below.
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
    // The minimum matters only when the larger block was refused: of 96 bytes for a room of 64,
    // the first 64 are kept.
    const int bytes = zvMath::min2(int(commands.m_size), int(target->m_commandQueue.m_capacity));
    std::memcpy(target->m_commandQueue.begin(), commands.begin(), std::size_t(bytes));
    target->m_commandQueue.m_size = bytes;
    // reset goes by this flag, so a block filled without it would keep its old commands.
    header->storedFlags()[taskIndex] = 1;
}
