// The post-collide job: the agent-sector tasks of one island recorded their
// constraint changes instead of making them; once the last task is done the
// results are merged into the island in task order, so the island's state
// does not depend on which thread ran which task.

#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMultiThreadedSimulation.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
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
    /// Managers per block of spent ones: a narrow-phase job frees one block beside its own work.
    constexpr int SPENT_CONTACT_MGRS_PER_BLOCK = 64;

    int spentBlockBytes(int numMgrs)
    {
        return int(sizeof(zvpMultiThreadedSimulation::SpentContactMgrs)) + numMgrs * int(sizeof(zvpContactMgr*));
    }

    /// The commands' constraints in order, and what adding or removing each reads, fetched in stages some
    /// commands ahead. The constraints, their bodies and the bodies' records were last written on the narrow
    /// phase's threads, so each is a miss of its own, and the records are only known once the constraint and
    /// its bodies are in. Everything is read as it is then: the commands before have all been run.
    class ConstraintRecordsAhead
    {
    public:
        /// Without room for the list nothing is fetched.
        explicit ConstraintRecordsAhead(zvpAgentSectorHeader* header)
            : ConstraintRecordsAhead(header, numCommands(header))
        {
        }

        /// Before the command of index j (counted over all tasks) runs.
        void fetchFor(int j) const
        {
            if (const zvpConstraintInstance* c = at(j + CONSTRAINTS_AHEAD))
                __builtin_prefetch(c, 0, 0);
            if (const zvpConstraintInstance* c = at(j + BODIES_AHEAD))
            {
                __builtin_prefetch(c->m_internal, 0, 0);
                __builtin_prefetch(c->getData(), 0, 0);
                for (const zvpEntity* e : {c->getEntityA(), c->getEntityB()})
                {
                    __builtin_prefetch(&e->m_constraintsMaster, 0, 0);
                    __builtin_prefetch(&e->m_constraintsSlave, 0, 0);
                }
            }
            if (const zvpConstraintInstance* c = at(j + LISTS_AHEAD))
            {
                for (const zvpEntity* e : {c->getEntityA(), c->getEntityB()})
                {
                    for (const zvConstraintInternal& r : e->m_constraintsMaster)
                        __builtin_prefetch(&r, 0, 0);
                    if (!e->m_constraintsSlave.isEmpty())
                        __builtin_prefetch(&e->m_constraintsSlave.back(), 0, 0);
                    __builtin_prefetch(e->m_constraintRuntime.begin(), 0, 0);
                }
                if (const zvConstraintInternal* r = c->m_internal)
                    __builtin_prefetch(r->getSlaveEntity()->m_constraintsSlave.begin() + r->m_slaveIndex, 0, 0);
            }
            if (const zvpConstraintInstance* c = at(j + RECORDS_AHEAD))
            {
                // The master's records are searched by their constraints' ids and re-pointed after an edit.
                for (const zvpEntity* e : {c->getEntityA(), c->getEntityB()})
                    for (const zvConstraintInternal& r : e->m_constraintsMaster)
                        __builtin_prefetch(r.m_constraint, 0, 0);
                if (const zvConstraintInternal* r = c->m_internal)
                {
                    // A removal moves the slave list's last constraint into its place.
                    const zvArray<zvpConstraintInstance*>& slaves = r->getSlaveEntity()->m_constraintsSlave;
                    if (!slaves.isEmpty())
                        __builtin_prefetch(slaves.back(), 0, 0);
                }
            }
        }

    private:
        ConstraintRecordsAhead(zvpAgentSectorHeader* header, int count) : m_constraints(count)
        {
            if (m_constraints.getCapacity() < count)
                return;
            const zvUint8* stored = header->storedFlags();
            for (int i = 0; i < header->m_numTotalTasks; i++)
                if (stored[i] != 0)
                {
                    const zvpPhysicsCommandQueue& queue = header->jobInfo(i)->m_commandQueue;
                    for (int c = 0; c < queue.m_size / zvpPhysicsCommandQueue::COMMAND_SIZE; c++)
                        m_constraints.pushBackUnchecked(namedConstraint(queue.begin()[c]));
                }
        }

        static constexpr int CONSTRAINTS_AHEAD = 16;
        static constexpr int BODIES_AHEAD = 10;
        static constexpr int LISTS_AHEAD = 6;
        static constexpr int RECORDS_AHEAD = 3;

        /// Null for a command of an unknown type, which nothing is fetched for.
        static const zvpConstraintInstance* namedConstraint(const zvpPhysicsCommand& command)
        {
            const int type = int(command.m_type & 0xFF);
            const bool known =
                type == zvpPhysicsCommand::TYPE_ADD_CONSTRAINT || type == zvpPhysicsCommand::TYPE_REMOVE_CONSTRAINT;
            return known ? command.m_constraint : ZV_NULL;
        }

        /// The constraint of command k, when there is a command k and it names one.
        const zvpConstraintInstance* at(int k) const
        {
            return k < m_constraints.getSize() ? m_constraints[k] : ZV_NULL;
        }

        static int numCommands(zvpAgentSectorHeader* header)
        {
            int n = 0;
            const zvUint8* stored = header->storedFlags();
            for (int i = 0; i < header->m_numTotalTasks; i++)
                if (stored[i] != 0)
                    n += header->jobInfo(i)->m_commandQueue.m_size / zvpPhysicsCommandQueue::COMMAND_SIZE;
            return n;
        }

        zvLocalArray<const zvpConstraintInstance*> m_constraints;
    };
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

    // Only the tasks a job stored its results at hold any: the other tasks' blocks are not fetched.
    const int numTasks = header->m_numTotalTasks;
    const zvUint8* stored = header->storedFlags();
    const ConstraintRecordsAhead ahead(header);
    for (int i = 0, command = 0; i < numTasks; i++)
    {
        if (stored[i] == 0)
            continue;
        const zvpAgentSectorHeader::JobInfo* info = header->jobInfo(i);
        island->m_constraintInfo.add(info->m_constraintInfo);
        const zvpPhysicsCommandQueue& queue = info->m_commandQueue;
        if (queue.m_size != 0)
            ZV_MONITOR_ADD_VALUE("MinumCmds", queue.m_size / zvpPhysicsCommandQueue::COMMAND_SIZE);
        // An unknown command ends its task's run, as a whole queue's run ends.
        const int numCommands = queue.m_size / zvpPhysicsCommandQueue::COMMAND_SIZE;
        for (int c = 0; c < numCommands; c++)
        {
            ahead.fetchFor(command + c);
            if (!zvpPhysicsCommandMachine::processCommand(world, queue.begin()[c]))
                break;
        }
        command += numCommands;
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
