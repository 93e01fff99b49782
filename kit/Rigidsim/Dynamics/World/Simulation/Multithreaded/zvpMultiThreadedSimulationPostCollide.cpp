// The post-collide job: the agent-sector tasks of one island recorded their
// constraint changes instead of making them; once the last task is done the
// results are merged into the island in task order, so the island's state
// does not depend on which thread ran which task.

#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMultiThreadedSimulation.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJob.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpMtThreadStructure.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

namespace
{
    /// Bytes of one record of the header's shape-key queue.
    constexpr int SHAPE_KEY_RECORD_BYTES = 16;
    constexpr int PREFETCH_DISTANCE = 4;
    /// Managers per block of spent ones: a narrow-phase job frees one block beside its own work.
    constexpr int SPENT_CONTACT_MGRS_PER_BLOCK = 64;

    int spentBlockBytes(int numMgrs)
    {
        return int(sizeof(zvpMultiThreadedSimulation::SpentContactMgrs)) + numMgrs * int(sizeof(zvpContactMgr*));
    }
} // namespace

zvJobQueue::JobStatus zvpProcessPostCollideJob(zvpMtThreadStructure& ts, zvJobQueue* queue, zvpPostCollideJob& job)
{
    ZV_TIMER_BEGIN_LIST("LtNarrowPhase", "StPostCollide");
    zvpSimulationIsland* island = job.m_island;
    zvpAgentSectorHeader* header = job.m_header;
    // Lets the constraint modification below through without the world's write mark.
    island->m_collisionJobRunning = 1;
    zvpWorld* world = ts.m_world;
    world->beginConstraintModification(island);

    const int numTasks = header->m_numTotalTasks;
    for (int i = 0; i < numTasks; i++)
    {
        if (i + PREFETCH_DISTANCE < numTasks)
            __builtin_prefetch(header->jobInfo(i + PREFETCH_DISTANCE), 0, 0);
        const zvpAgentSectorHeader::JobInfo* info = header->jobInfo(i);
        island->m_constraintInfo.add(info->m_constraintInfo);
        const int bytes = info->m_commandQueue.m_size;
        if (bytes != 0)
        {
            ZV_MONITOR_ADD_VALUE("MinumCmds", bytes / zvpPhysicsCommandQueue::COMMAND_SIZE);
            zvpPhysicsCommandMachine::processCommands(world, info->m_commandQueue.begin(), bytes);
        }
    }
    if (header->m_numShapeKeys != 0)
    {
        zvMemoryRouter::getInstance().heap().freeBlock(header->m_shapeKeyQueue,
                                                       header->m_numShapeKeys * SHAPE_KEY_RECORD_BYTES);
        header->m_shapeKeyQueue = ZV_NULL;
        header->m_numShapeKeys = 0;
    }
    if (world->m_simulationType == zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED)
        static_cast<zvpMultiThreadedSimulation*>(world->m_simulation)->giveBackAgentSectorHeader(header);
    else
        zvpAgentSectorHeader::deallocate(header);
    job.m_header = ZV_NULL;

    world->endConstraintModification(island);
    island->m_collisionJobRunning = 0;
    ZV_TIMER_END_LIST();
    if (queue == ZV_NULL)
        return zvJobQueue::ALL_JOBS_FINISHED;
    zvJobQueue::JobQueueEntry& entry = *reinterpret_cast<zvJobQueue::JobQueueEntry*>(&job);
    return queue->finishJobAndGetNextJob(&entry, entry, zvJobQueue::WAIT_FOR_NEXT_JOB);
}

zvpAgentSectorHeader* zvpMultiThreadedSimulation::takeAgentSectorHeader(int numTasks, int numCommandsPerTask)
{
    const int jobInfoBytes = zvpAgentSectorHeader::getJobInfoSize(numCommandsPerTask);
    if (zvpAgentSectorHeader* spare = m_spareAgentSectorHeader.exchange(ZV_NULL, std::memory_order_acquire))
    {
        const bool fits = spare->m_sizeOfJobInfo == jobInfoBytes && spare->m_capacity >= numTasks;
        if (fits && spare->m_capacity <= 2 * numTasks)
        {
            spare->m_numTotalTasks = numTasks;
            spare->m_openJobs = numTasks;
            return spare;
        }
        keepSpareAgentSectorHeader(spare);
    }
    return zvpAgentSectorHeader::allocate(numTasks, numCommandsPerTask, numTasks + numTasks / 8);
}

void zvpMultiThreadedSimulation::giveBackAgentSectorHeader(zvpAgentSectorHeader* header)
{
    zvpAgentSectorHeader::reset(header);
    keepSpareAgentSectorHeader(header);
}

void zvpMultiThreadedSimulation::keepSpareAgentSectorHeader(zvpAgentSectorHeader* header)
{
    zvpAgentSectorHeader* other = m_spareAgentSectorHeader.exchange(header, std::memory_order_acq_rel);
    if (other == ZV_NULL)
        return;
    // Islands collided side by side give theirs back at once: the larger stays.
    if (other->m_capacity > header->m_capacity)
        other = m_spareAgentSectorHeader.exchange(other, std::memory_order_acq_rel);
    if (other != ZV_NULL)
        zvpAgentSectorHeader::deallocate(other);
}

int zvpMultiThreadedSimulation::keepSpentContactMgrs(zvpContactMgr* const* mgrs, int numMgrs)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    int kept = 0;
    while (kept < numMgrs)
    {
        const int n = zvMin2(numMgrs - kept, SPENT_CONTACT_MGRS_PER_BLOCK);
        SpentContactMgrs* block = static_cast<SpentContactMgrs*>(heap.allocateBlock(spentBlockBytes(n)));
        if (block == ZV_NULL)
            break;
        block->m_numMgrs = n;
        for (int i = 0; i < n; i++)
            block->mgrs()[i] = mgrs[kept + i];
        zvCriticalSectionLock lock(&m_spentContactMgrsSection);
        block->m_next = m_spentContactMgrs;
        m_spentContactMgrs = block;
        kept += n;
    }
    return kept;
}

bool zvpMultiThreadedSimulation::freeSpentContactMgrs()
{
    SpentContactMgrs* block;
    {
        zvCriticalSectionLock lock(&m_spentContactMgrsSection);
        block = m_spentContactMgrs;
        if (block == ZV_NULL)
            return false;
        m_spentContactMgrs = block->m_next;
    }
    for (int i = 0; i < block->m_numMgrs; i++)
        block->mgrs()[i]->cleanup();
    zvMemoryRouter::getInstance().heap().freeBlock(block, spentBlockBytes(block->m_numMgrs));
    return true;
}
