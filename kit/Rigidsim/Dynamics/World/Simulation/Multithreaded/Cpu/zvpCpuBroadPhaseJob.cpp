#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuBroadPhaseJob.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/Spin/zvSpinWait.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverExport.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Dynamics/World/CommandQueue/zvpPhysicsCommandQueue.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpContinuousSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuJacobianTasks.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuJobUtil.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpDeferredConstraintOwner.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpMtSimulationServices.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJobQueueUtils.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMultiThreadedSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpScopedProcessOutput.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpIslandPrefetch.h>
#include <Rigidsim/Dynamics/World/Util/zvpMtThreadStructure.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <atomic>
#include <emmintrin.h>
#include <new>

using Entry = zvJobQueue::JobQueueEntry;
using Status = zvJobQueue::JobStatus;
using Header = zvpBuildJacobianTaskHeader;
using zvpCpuJobUtil::ScopedEntityMarks;

namespace
{
    constexpr int AGENT_BYTES_PER_NEW_PAIR = 1024;
    constexpr zvUint32 BIG_OVERLAP_WARNING = 0x2EA72419;
    constexpr zvUint32 JOB_SIZE_LIMIT_REPORT = 0xAFE14230;
    constexpr int MIDPHASE_AGENTS_PER_NN_SECTOR = 4;
    constexpr int NARROWPHASE_AGENTS_PER_NN_SECTOR = 16;
    constexpr zvReal NO_TOI = 3.40282e38f;
    constexpr int MEMORY_STATE_OK = 0;
    /// Pairs of an island from which its agents' runs keep the step's helpers waiting between them.
    constexpr int MIN_PAIRS_FOR_RUNS = 256;
    /// Bodies of an island whose gather goes in pieces on the step's threads (the continuous simulation's
    /// threshold).
    constexpr int MIN_BODIES_FOR_GATHER_RUN = 512;

    void waitForExportStatus(const Header& header, Header::ExportStatus status)
    {
        while (header.getExportStatus() != status)
            _mm_pause();
    }

    /// Counts the impulse-limit breaches of every exported task and hands them to the world's listeners.
    void fireImpulseLimitCallbacks(zvpWorld* world, const Header& header, const zvpSimulationIsland* island)
    {
        int numPoints = 0;
        for (const zvpImpulseLimitBreachedHeader* h = header.m_impulseLimitsBreached; h != ZV_NULL; h = h->m_next)
            numPoints += int(h->m_numBreached);
        // Entities that moved to other islands by a split are read too.
        zvLocalArray<zvpEntity*> others(header.m_numAllEntities);
        for (int i = 0; i < header.m_numAllEntities; i++)
            if (header.m_allEntities[i]->getSimulationIsland() != island)
                others.pushBackUnchecked(header.m_allEntities[i]);
        ScopedEntityMarks marks(others.begin(), others.getSize(), false);
        zvLocalArray<zvpImpulseLimitBreachedElem> points(numPoints);
        for (const zvpImpulseLimitBreachedHeader* h = header.m_impulseLimitsBreached; h != ZV_NULL; h = h->m_next)
            points.append(reinterpret_cast<const zvpImpulseLimitBreachedElem*>(h + 1), int(h->m_numBreached));
        ZV_ASSERT(0xAD864A33, numPoints == points.getSize(), "numBreachedPoints == nextIndex");
        zvpWorldCallbackUtil::fireContactImpulseLimitBreached(
            world, reinterpret_cast<const zvpContactImpulseLimitBreachedListenerInfo*>(points.begin()),
            points.getSize());
    }

    /// The header's shared-use count; returns whether this job is the header's last user.
    bool takeTurnOnHeader(zvpWorld* world, Header& header, const zvpSimulationIsland* island)
    {
        const int numIslands = header.m_numAllIslands;
        std::atomic_ref<zvInt32> usersLeft(header.m_numIslandsAfterSplit);
        const int before = usersLeft.fetch_sub(1, std::memory_order_acq_rel);
        int kept;
        if (before == numIslands)
        {
            if (header.m_impulseLimitsBreached != ZV_NULL)
                fireImpulseLimitCallbacks(world, header, island);
            header.setExportStatus(Header::EXPORT_CALLBACKS_FIRED);
            kept = 0;
        }
        else
        {
            // The first user never waits on anything while it fires the callbacks.
            ZV_TIMER_BEGIN("TtWaitForSolverCallbacks");
            waitForExportStatus(header, Header::EXPORT_CALLBACKS_FIRED);
            ZV_TIMER_END();
            kept = numIslands > 2 ? usersLeft.fetch_sub(1, std::memory_order_acq_rel) - 1 : -1;
        }
        return kept == 1 - numIslands;
    }

    zvpMultiThreadedSimulation* multithreaded(zvpWorld* world)
    {
        return world->m_simulationType == zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED
                   ? static_cast<zvpMultiThreadedSimulation*>(world->m_simulation)
                   : ZV_NULL;
    }

    /// A big island's lost pairs, all at once on the step's threads where the simulation can.
    bool removeAsBatch(zvpWorld* world, zvpSimulationIsland* island, zvpTypedBroadPhaseHandlePair* pairs, int n)
    {
        zvpMultiThreadedSimulation* simulation = multithreaded(world);
        return simulation != ZV_NULL && simulation->removeAgentsOfLostPairs(island, pairs, n);
    }

    /// The same for its new pairs.
    bool addAsBatch(zvpWorld* world, zvpSimulationIsland* island, zvpTypedBroadPhaseHandlePair* pairs, int n)
    {
        zvpMultiThreadedSimulation* simulation = multithreaded(world);
        return simulation != ZV_NULL && simulation->addAgentsOfNewPairs(island, pairs, n, world->m_collisionFilter);
    }

    void updateAgents(zvpWorld* world, zvpSimulationIsland* island, zvArray<zvpBroadPhaseHandlePair>& newPairs,
                      zvArray<zvpBroadPhaseHandlePair>& removedPairs)
    {
        ZV_TIMER_BEGIN_LIST("LtAddRemoveAgnts", "StInit");
        island->m_collisionJobRunning = 1;
        ZV_TIMER_SPLIT_LIST("StRemoveAgt");
        world->beginConstraintModification(island);
        // A big island's batches are strings of runs on the step's threads.
        zvpMultiThreadedSimulation* simulation = multithreaded(world);
        zvpCpuBroadPhaseParallelFor* threads =
            simulation != ZV_NULL &&
                    zvpBroadPhaseParallelFor::getForThisThread() == &simulation->m_broadPhaseParallelFor &&
                    newPairs.getSize() + removedPairs.getSize() >= MIN_PAIRS_FOR_RUNS
                ? &simulation->m_broadPhaseParallelFor
                : ZV_NULL;
        const zvpCpuBroadPhaseParallelFor::RunsScope runs(threads);
        // The pairs the one-by-one calls leave for the step's end go into its lists when the island is done.
        zvpMultiThreadedSimulation::CrossIslandPairsGather gather(simulation);
        const zvpTypedBroadPhaseDispatcher& dispatcher = *world->m_broadPhaseDispatcher;
        zvpTypedBroadPhaseHandlePair* const removed = static_cast<zvpTypedBroadPhaseHandlePair*>(removedPairs.begin());
        if (!removeAsBatch(world, island, removed, removedPairs.getSize()))
        {
            // One pair at a time, in order: each call's agents and bodies are fetched some pairs ahead.
            for (int k = 0; k < removedPairs.getSize(); k++)
            {
                zvpIslandPrefetch::pairsAhead(removedPairs.begin(), removedPairs.getSize(), k);
                dispatcher.removePairs(removed + k, 1);
            }
        }
        // Short of memory the new overlaps get their agents in a later step.
        if (zvMemorySystem::getInstance().heapCanGrant(AGENT_BYTES_PER_NEW_PAIR * newPairs.getSize()))
        {
            ZV_TIMER_SPLIT_LIST("StAddAgt");
            world->checkReadOnly();
            zvpTypedBroadPhaseHandlePair* const added = static_cast<zvpTypedBroadPhaseHandlePair*>(newPairs.begin());
            if (!addAsBatch(world, island, added, newPairs.getSize()))
                for (int k = 0; k < newPairs.getSize(); k++)
                {
                    zvpIslandPrefetch::pairsAhead(newPairs.begin(), newPairs.getSize(), k);
                    dispatcher.addPairs(added + k, 1, world->m_collisionFilter);
                }
        }
        else
        {
            // Only the agents wait: a phantom's or a border's pair takes no agent's room, and the search for
            // the lost pairs looks at pairs of bodies alone, so those are told now, in order.
            zvpTypedBroadPhaseHandlePair* const added = static_cast<zvpTypedBroadPhaseHandlePair*>(newPairs.begin());
            bool bodyPairs = false;
            for (int k = 0; k < newPairs.getSize(); k++)
            {
                const bool bodies = added[k].getElementA()->getType() == zvpWorldObject::BROAD_PHASE_ENTITY &&
                                    added[k].getElementB()->getType() == zvpWorldObject::BROAD_PHASE_ENTITY;
                bodyPairs |= bodies;
                if (!bodies)
                    dispatcher.addPairs(added + k, 1, world->m_collisionFilter);
            }
            // The broadphase reports a pair once: the step's end looks for these among every overlap.
            if (bodyPairs && world->m_entityEntityBroadPhaseListener != ZV_NULL)
                world->m_entityEntityBroadPhaseListener->reportLost();
        }
        world->endConstraintModification(island);
        island->m_collisionJobRunning = 0;
        ZV_TIMER_END_LIST();
    }

    /// Warns (once a process) when an island's pairs outgrow the room the world asks for.
    void checkPairRoom(int numNew, int numRemoved, int updateSize)
    {
        zvError* error = zvError::getInstancePtr();
        if ((numNew > updateSize || numRemoved > updateSize) && error != ZV_NULL &&
            error->isEnabled(int(BIG_OVERLAP_WARNING)))
        {
            ZV_WARN(BIG_OVERLAP_WARNING, "Performance warning: big number of AABB overlaps in the broadphase "
                                         "caused reallocation - consider increasing "
                                         "zvpWorldCinfo::m_broadPhaseQuerySize");
            error->setEnabled(int(BIG_OVERLAP_WARNING), false);
        }
    }

    int broadPhaseUpdateSize(const zvpWorld* world)
    {
        return world->m_broadPhaseUpdateSize > 1 ? world->m_broadPhaseUpdateSize : 1;
    }

    /// Updates the island in the broadphase and its agents. False when the island's boxes went to the
    /// step's single update instead, whose pairs the island's second broadphase job takes.
    bool broadPhase(zvpMtThreadStructure& tl, zvpSimulationIsland* island, bool bodiesHeld)
    {
        if (island->getNumEntities() == 0)
            return true;
        zvpWorld* world = tl.m_world;
        zvpMultiThreadedSimulation* simulation = multithreaded(world);
        zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
        const int updateSize = broadPhaseUpdateSize(world);
        const int pairBytes = (updateSize * int(sizeof(zvpBroadPhaseHandlePair)) + 127) & ~127;
        void* newStorage = stack.allocateBlock(pairBytes);
        void* removedStorage = stack.allocateBlock(pairBytes);
        bool deferred = false;
        {
            zvArray<zvpBroadPhaseHandlePair> newPairs(static_cast<zvpBroadPhaseHandlePair*>(newStorage), 0, updateSize);
            zvArray<zvpBroadPhaseHandlePair> removedPairs(static_cast<zvpBroadPhaseHandlePair*>(removedStorage), 0,
                                                          updateSize);
            // A large island's sweep update spreads over the step's threads.
            const zvpBroadPhaseParallelFor::Scope threads(
                zvpCpuJobUtil::stepThreads(tl, &zvpMultiThreadedSimulation::m_broadPhaseParallelFor));
            if (simulation != ZV_NULL && simulation->m_deferBroadPhase)
                zvpMultiThreadedSimulation::deferBroadPhaseOfIsland(island, bodiesHeld);
            static_cast<zvpContinuousSimulation*>(tl.m_simulation)
                ->broadPhase(island->m_entities.begin(), island->getNumEntities(), world, newPairs, removedPairs);
            deferred = zvpMultiThreadedSimulation::endDeferral();
            checkPairRoom(newPairs.getCapacity() > updateSize ? newPairs.getSize() : 0,
                          removedPairs.getCapacity() > updateSize ? removedPairs.getSize() : 0, updateSize);
            if (newPairs.getSize() + removedPairs.getSize() > 0)
                updateAgents(world, island, newPairs, removedPairs);
        }
        stack.freeBlock(removedStorage, pairBytes);
        stack.freeBlock(newStorage, pairBytes);
        return !deferred;
    }

    /// The island's pairs of the step's single update to agents, as its own update's would go. False when
    /// the island had no part in that update. bodiesHeld: the island's bodies hold their integration's marks.
    bool applyDeferredPairs(zvpMtThreadStructure& tl, zvpMultiThreadedSimulation& simulation,
                            zvpSimulationIsland* island, bool& bodiesHeld)
    {
        zvpBroadPhaseHandlePair* added;
        zvpBroadPhaseHandlePair* removed;
        int numAdded, numRemoved;
        if (!simulation.takeDeferredPairs(island, added, numAdded, removed, numRemoved, bodiesHeld))
            return false;
        if (numAdded + numRemoved == 0)
            return true;
        zvpWorld* world = tl.m_world;
        checkPairRoom(numAdded, numRemoved, broadPhaseUpdateSize(world));
        zvArray<zvpBroadPhaseHandlePair> newPairs(added, numAdded, numAdded);
        zvArray<zvpBroadPhaseHandlePair> removedPairs(removed, numRemoved, numRemoved);
        const zvpBroadPhaseParallelFor::Scope threads(&simulation.m_broadPhaseParallelFor);
        zvpTypedBroadPhaseDispatcher::removeDuplicates(newPairs, removedPairs);
        if (newPairs.getSize() + removedPairs.getSize() > 0)
            updateAgents(world, island, newPairs, removedPairs);
        return true;
    }

    void reportJobSizeLimits(const zvpWorld* world)
    {
        ZV_ASSERT(JOB_SIZE_LIMIT_REPORT,
                  world->m_maxSectorsPerMidphaseCollideTask <=
                      zvpAgentBaseJob::MAX_AGENT_NN_ENTRIES_PER_TASK / MIDPHASE_AGENTS_PER_NN_SECTOR,
                  "tl.m_world->m_maxSectorsPerMidphaseCollideTask <= ( zvpAgentBaseJob::MAX_AGENT_NN_ENTRIES_PER_TASK "
                  "/ ZV_AGENT3_MIDPHASE_AGENTS_PER_NN_SECTOR )\nzvpWorld::m_maxElementsPerAgentNnEntryTask may not "
                  "exceed 32.");
        ZV_ASSERT(JOB_SIZE_LIMIT_REPORT,
                  world->m_maxSectorsPerNarrowphaseCollideTask <=
                      zvpAgentBaseJob::MAX_AGENT_NN_ENTRIES_PER_TASK / NARROWPHASE_AGENTS_PER_NN_SECTOR,
                  "tl.m_world->m_maxSectorsPerNarrowphaseCollideTask <= ( "
                  "zvpAgentBaseJob::MAX_AGENT_NN_ENTRIES_PER_TASK / ZV_AGENT3_NARROWPHASE_AGENTS_PER_NN_SECTOR "
                  ")\nzvpWorld::m_maxElementsPerAgentNnEntryTask may not exceed 32.");
    }

    /// The island's agent tracks as agent jobs (at most two), a shared sector header when they make more
    /// than one task. The first job replaces the broadphase job in entry. Returns the number of jobs.
    /// bodiesHeld: the island's bodies hold read marks, which the jobs take over when one of them can tell
    /// that they are done (their post-collide job, or a job that is the island's only task); false is left
    /// in it when they do not.
    int createAgentJobs(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& entry, bool& bodiesHeld)
    {
        const zvpDynamicsJob job = zvpJobOf<zvpDynamicsJob>(entry);
        zvpSimulationIsland* island = job.m_island;
        const zvpWorld* world = tl.m_world;
        struct Track
        {
            zvpAgentNnTrack* m_track;
            int m_sectorsPerTask;
            zvpAgentBaseJob::TrackType m_type;
        };
        const Track tracks[2] = {{&island->m_narrowphaseAgentTrack, world->m_maxSectorsPerNarrowphaseCollideTask,
                                  zvpAgentBaseJob::TRACK_NARROWPHASE},
                                 {&island->m_midphaseAgentTrack, world->m_maxSectorsPerMidphaseCollideTask,
                                  zvpAgentBaseJob::TRACK_MIDPHASE}};
        const zvUint8 jobType =
            world->m_useCompoundSpuElf ? zvUint8(ZV_JOB_TYPE_COLLIDE_STATIC) : zvUint8(ZV_JOB_TYPE_COLLIDE);
        alignas(16) zvUint8 storage[2][sizeof(zvpAgentSectorJob)];
        zvpAgentSectorJob* jobs[2];
        int numJobs = 0;
        int numTasks = 0;
        for (const Track& t : tracks)
        {
            const int n = t.m_track->m_sectors.getSize();
            if (n == 0)
                continue;
            const int perTask = t.m_sectorsPerTask > 0 ? t.m_sectorsPerTask : 1;
            jobs[numJobs] = new (storage[numJobs]) zvpAgentSectorJob(
                job, world->m_dynamicsStepInfo.m_stepInfo, reinterpret_cast<void* const*>(t.m_track->m_sectors.begin()),
                n, perTask, t.m_track->m_bytesUsedInLastSector, numTasks, t.m_type, jobType);
            numJobs++;
            numTasks += (n - 1) / perTask + 1;
        }
        if (numTasks >= 2)
        {
            // Without a header (the heap refused) every job applies its own results.
            zvpAgentSectorHeader* header =
                world->m_simulationType == zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED
                    ? static_cast<zvpMultiThreadedSimulation*>(tl.m_simulation)
                          ->takeAgentSectorHeader(numTasks, zvpCpuBroadPhaseJobUtil::NUM_COMMANDS_PER_TASK)
                    : zvpAgentSectorHeader::allocate(numTasks, zvpCpuBroadPhaseJobUtil::NUM_COMMANDS_PER_TASK);
            for (int i = 0; i < numJobs; i++)
                jobs[i]->m_header = header;
            bodiesHeld = bodiesHeld && header != ZV_NULL;
            // On several threads each job's copies, one per thread, claim its tasks from the header, where the
            // queue handed out a share of the tasks left per turn on its lock: the settling 10,000-box pile's
            // collide took some 300 turns a step on 12 threads, most of them of one task at the end.
            const int numThreads = queue.getHwSetup().m_numCpuThreads;
            if (header != ZV_NULL && numThreads > 1)
            {
                header->m_openJobs = 0;
                for (int i = 0; i < numJobs; i++)
                {
                    const int claimers = zvpDynamicsJobQueueUtils::claimingJobs(
                        (jobs[i]->m_numElements - 1) / jobs[i]->m_numElementsPerTask + 1, numThreads);
                    jobs[i]->m_claimingJobsLeft = zvUint8(claimers);
                    jobs[i]->m_claimTrack = zvUint8(i);
                    header->m_tasksClaimed[i] = 0;
                    header->m_openJobs += claimers;
                }
            }
        }
        else
            bodiesHeld = bodiesHeld && numTasks == 1;
        for (int i = 0; i < numJobs; i++)
            jobs[i]->m_bodiesHeld = zvUint8(bodiesHeld);
        for (int i = 1; i < numJobs; i++)
            queue.addJob(*jobs[i], zvJobQueue::JOB_LOW_PRIORITY);
        if (numJobs > 0)
            zvpCpuJobUtil::morph(*jobs[0], entry);
        return numJobs;
    }
} // namespace

void zvpCpuBroadPhaseJobUtil::freeTaskHeader(Header* header, int numIslands)
{
    zvpFreeJacobianTasks(header->m_tasks, header->m_solveTasks);
    if (header->m_buffer != ZV_NULL)
        zvMemoryRouter::getInstance().solver().freeBuffer(header->m_buffer, header->m_solverBufferSize);
    if (numIslands > 1)
    {
        // The split island's storage of the step's start, which no island owns any more.
        zvArray<zvpEntity*> storage;
        storage.setDataAutoFree(header->m_allEntities, 0, header->m_entitiesCapacity);
    }
    header->m_newSplitIslands.clearAndDeallocate();
    delete header;
}

void zvpCpuBroadPhaseJobUtil::arriveAtBroadPhase(zvpMtThreadStructure& tl, zvJobQueue& queue, const zvpDynamicsJob& job)
{
    zvpMultiThreadedSimulation* simulation = multithreaded(tl.m_world);
    if (simulation == ZV_NULL || !simulation->m_deferBroadPhase || !simulation->arriveAtBroadPhase())
        return;
    if (!simulation->runDeferredBroadPhase(&simulation->m_broadPhaseParallelFor))
        return;
    // Every active island's pairs, in runs of islands the entry hands out, a share per thread.
    zvpBroadPhaseJob pairsJob(job, ZV_NULL);
    pairsJob.m_islandIndex = 0;
    pairsJob.m_numIslands = zvUint16(tl.m_world->m_activeSimulationIslands.getSize());
    pairsJob.m_pairsReady = 1;
    Entry pairs;
    zvpWriteJobToEntry(pairsJob, pairs);
    queue.addJob(pairs, zvJobQueue::JOB_HIGH_PRIORITY);
}

namespace
{
    /// The island's agent jobs, the first in entry in place of its broadphase job; bodiesHeld: the island's
    /// bodies hold read marks, which the agent jobs take over or which are let go here.
    int makeAgentJobs(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& entry, bool bodiesHeld)
    {
        reportJobSizeLimits(tl.m_world);
        zvpSimulationIsland* island = zvpJobOf<zvpDynamicsJob>(entry).m_island;
        bool handedOver = bodiesHeld;
        const int numAgentJobs = createAgentJobs(tl, queue, entry, handedOver);
        if (bodiesHeld && !handedOver)
            zvpCpuJobUtil::releaseReadMarks(island->m_entities.begin(), island->getNumEntities());
        return numAgentJobs;
    }

    /// The island's agent jobs follow its broadphase job in entry.
    Status finishWithAgentJobs(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& entry, bool bodiesHeld)
    {
        const int numAgentJobs = makeAgentJobs(tl, queue, entry, bodiesHeld);
        ZV_TIMER_END();
        if (numAgentJobs == 0)
            return queue.finishJobAndGetNextJob(&entry, entry);
        return queue.finishAddAndGetNextJob(ZV_JOB_TYPE_DYNAMICS, zvJobQueue::JOB_LOW_PRIORITY, entry);
    }

    void runAgentSectorJob(zvpMtThreadStructure& tl, const Entry& entry);

    /// One island's pairs of the step's single update to agents, then its collide: a single agent task
    /// without a shared header runs here, more go to the queue. As jobs of their own, the pairs and the one
    /// task would each cost a turn on the queue's lock for every one of a step's many small islands.
    void handOutDeferredPairs(zvpMtThreadStructure& tl, zvJobQueue& queue, zvpMultiThreadedSimulation* simulation,
                              Entry& entry)
    {
        zvpSimulationIsland* island = zvpJobOf<zvpDynamicsJob>(entry).m_island;
        // An island that updated alone (or whose step failed) made its agent jobs already, or has none, and
        // its bodies' marks went with them; one that deferred its update but finds no pairs of it lets go of
        // the marks its bodies kept for them.
        bool bodiesHeld = false;
        if (simulation == ZV_NULL || !applyDeferredPairs(tl, *simulation, island, bodiesHeld))
        {
            if (bodiesHeld)
                zvpCpuJobUtil::releaseReadMarks(island->m_entities.begin(), island->getNumEntities());
            return;
        }
        const int numAgentJobs = makeAgentJobs(tl, queue, entry, bodiesHeld);
        if (numAgentJobs == 0)
            return;
        if (numAgentJobs == 1 && zvpJobOf<zvpAgentSectorBaseJob>(entry).m_header == ZV_NULL)
            runAgentSectorJob(tl, entry);
        else
            queue.addJob(entry, zvJobQueue::JOB_LOW_PRIORITY);
    }
} // namespace

namespace
{
    /// How long a broadphase job back from the queue looks at its island's export before it goes back again.
    constexpr zvUint64 EXPORT_LOOK_NANOSECONDS = 20000;

    /// Whether the island's export, still pending, ends within a short look. A job the queue handed straight
    /// back, the other jobs being taken, looks before its next turn: waiting through the queue alone, a
    /// thread took some thousands of turns on the queue's lock in a step of the settling 10,000-box pile,
    /// each one held against the export jobs it waited for. The first arrival goes back at once, so that
    /// its thread can take the export's jobs, as can the only thread of a queue.
    bool exportEndsSoon(const zvJobQueue& queue, const Entry& entry, const zvpBuildJacobianTaskHeader& header)
    {
        if (zvpJobOf<zvpBroadPhaseJob>(entry).m_waitedForExport == 0 || queue.getHwSetup().m_numCpuThreads < 2)
            return false;
        return zvSpinWait::spinUntil(
            [&header] { return header.getExportStatus() != zvpBuildJacobianTaskHeader::EXPORT_PENDING; },
            EXPORT_LOOK_NANOSECONDS);
    }
} // namespace

Status zvpCpuBroadPhaseJob(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& entry)
{
    zvpDynamicsJob& job = zvpJobOf<zvpDynamicsJob>(entry);
    if (zvpJobOf<zvpBroadPhaseJob>(entry).m_pairsReady)
    {
        // The entry hands out runs of consecutive islands (see popDynamicsJob).
        zvpMultiThreadedSimulation* simulation = multithreaded(tl.m_world);
        const zvArray<zvpSimulationIsland*>& active = tl.m_world->m_activeSimulationIslands;
        const int first = job.m_islandIndex;
        const int last = zvMin2(first + int(zvpJobOf<zvpBroadPhaseJob>(entry).m_numIslands), active.getSize());
        ZV_TIMER_BEGIN("TtBroadphase");
        for (int i = first; i < last; i++)
        {
            Entry island = entry;
            zvpBroadPhaseJob& islandJob = zvpJobOf<zvpBroadPhaseJob>(island);
            islandJob.m_island = active[i];
            islandJob.m_islandIndex = zvUint16(i);
            islandJob.m_numIslands = 1;
            handOutDeferredPairs(tl, queue, simulation, island);
        }
        ZV_TIMER_END();
        return queue.finishJobAndGetNextJob(&entry, entry);
    }
    Header* header = job.m_taskHeader;
    if (header->getExportStatus() == Header::EXPORT_PENDING && !exportEndsSoon(queue, entry, *header))
    {
        // Its thread runs the export pieces (or anything else) instead of waiting for them.
        ZV_TIMER_BEGIN("TtWaitForExport");
        zvpJobOf<zvpBroadPhaseJob>(entry).m_waitedForExport = 1;
        const Status status = queue.finishAddAndGetNextJob(ZV_JOB_TYPE_DYNAMICS, zvJobQueue::JOB_LOW_PRIORITY, entry);
        ZV_TIMER_END();
        return status;
    }
    zvpSimulationIsland* island = job.m_island;
    zvpWorld* world = tl.m_world;
    ZV_ASSERT(0xF0323454, island->m_inIntegrateJob, "island->m_inIntegrateJob");
    island->m_inIntegrateJob = 0;
    ZV_ASSERT(0xF04321E3, header->m_numUnfinishedJobsForBroadphase == 0,
              "job.m_taskHeader->m_numUnfinishedJobsForBroadphase == 0");
    ZV_TIMER_BEGIN("TtBroadphase");
    if (header->m_islandShouldBeDeactivated != 0 && world->m_wantDeactivation && island->m_activeMark &&
        !island->m_looselyConnected)
        zvpWorldOperationUtil::markIslandInactiveMt(world, island);

    const int numIslands = header->m_numAllIslands;
    // Read before the turn: the header's last user may free it once this job has taken its turn.
    const bool bodiesHeld = header->m_bodiesHeldForCollide != 0;
    const bool lastUser = takeTurnOnHeader(world, *header, island);
    bool updated;
    {
        // A large island that arrives last at the step's single update gathers its boxes, hands them over and
        // runs the update as one string of runs: the gather's helpers wait for the update's first run instead
        // of going back to the queue, from where a helper woken afresh arrives when most of the run is done.
        zvpMultiThreadedSimulation* simulation = multithreaded(world);
        const bool string = simulation != ZV_NULL && simulation->m_deferBroadPhase &&
                            island->getNumEntities() >= MIN_BODIES_FOR_GATHER_RUN &&
                            simulation->m_islandsBeforeBroadPhase.load(std::memory_order_relaxed) == 1;
        const zvpCpuBroadPhaseParallelFor::RunsScope runs(string ? &simulation->m_broadPhaseParallelFor : ZV_NULL);
        // The integration left the bodies read-marked (one mark from there to the collide's end instead of one
        // per job and task); deferred to the step's single update, they stay so for the island's pairs job.
        updated = broadPhase(tl, island, bodiesHeld);
        job.m_taskHeader = ZV_NULL;
        zvpCpuBroadPhaseJobUtil::arriveAtBroadPhase(tl, queue, job);
    }
    // Once the update and its pairs job are under way: nothing of theirs reads the header.
    if (lastUser)
        zvpCpuBroadPhaseJobUtil::freeTaskHeader(header, numIslands);
    if (updated)
        return finishWithAgentJobs(tl, queue, entry, bodiesHeld);
    ZV_TIMER_END();
    return queue.finishJobAndGetNextJob(&entry, entry);
}

namespace
{
    /// Runs one entry; false once the process is out of memory.
    bool processEntry(zvpMtThreadStructure& tl, zvpAgentNnEntry* entry, zvpProcessCollisionInput& input,
                      zvpProcessCollisionOutput& output, zvpDeferredConstraintOwner& owner, int qualityOverride)
    {
        input.m_collisionQualityInfo = zvpContinuousSimulation::getOverriddenQuality(
            input, entry, zvpContinuousSimulation::CollisionQualityOverride(qualityOverride));
        input.m_createPredictiveAgents = zvUint32(input.m_collisionQualityInfo->m_continuous);
        zvpResetProcessOutput(output, &owner);
        zvAgentNnMachine_ProcessAgent(entry, input, output);
        if (!output.isEmpty())
            entry->m_contactMgr->processContact(*entry->m_collidable[0], *entry->m_collidable[1], input, output);
        if (output.m_toi.m_time != NO_TOI)
        {
            ZV_ASSERT(0xAD234353, qualityOverride == 0, "No TOIs expected.");
            ZV_ASSERT(qualityOverride == 0 ? 0xF0324354 : 0xF0324F54,
                      input.m_stepInfo.m_startTime <= output.m_toi.m_time,
                      "input.m_stepInfo.m_startTime <= processOutput.m_toi.m_time");
            ZV_ASSERT(qualityOverride == 0 ? 0xAD8765DD : 0xAD876FDD,
                      tl.m_simulation == ZV_NULL || output.m_toi.m_time >= tl.m_simulation->getCurrentTime(),
                      "Generating a TOI event before zvpWorld->m_currentTime.");
            zvpMtSimulationServices::addToiEvent(tl.m_simulation, output, *entry);
        }
        owner.finishEntry();
        return zvGetOutOfMemoryState() == MEMORY_STATE_OK;
    }

    /// Calls visit on the entries of the job's sectors (full sectors but the job's last, strided by the first
    /// entry's size) until it returns false.
    template <typename VISIT> void forEachSectorEntry(const zvpAgentSectorJob& job, VISIT&& visit)
    {
        if (job.m_numElements == 0)
            return;
        const int stride = static_cast<const zvpAgentNnEntry*>(job.m_elements[0])->m_size;
        zvAgentNnMachine::forEachEntry(job.m_elements, job.m_numElements, job.m_bytesUsedInLastSector, stride, visit);
    }

    void processSectors(zvpMtThreadStructure& tl, const zvpAgentSectorJob& job, zvpProcessCollisionInput& input,
                        zvpProcessCollisionOutput& output, zvpDeferredConstraintOwner& owner)
    {
        forEachSectorEntry(job, [&](zvpAgentNnEntry* e) { return processEntry(tl, e, input, output, owner, 0); });
    }

    /// The entities whose agents the job processes.
    void markAgentEntities(const zvpAgentSectorBaseJob& job, bool entryJob, zvpCpuJobUtil::ScopedTaskReadMarks& marks)
    {
        if (!marks.isActive())
            return;
        auto add = [&marks](const zvpAgentNnEntry* e)
        {
            marks.add(zvpGetRigidBodyFromCollidable(e->m_collidable[0]));
            marks.add(zvpGetRigidBodyFromCollidable(e->m_collidable[1]));
            return true;
        };
        if (entryJob)
            for (int i = 0; i < job.m_numElements; i++)
                add(static_cast<const zvpAgentNnEntry*>(job.m_elements[i]));
        else
            forEachSectorEntry(static_cast<const zvpAgentSectorJob&>(job), add);
        marks.mark();
    }

    void processEntries(zvpMtThreadStructure& tl, const zvpAgentNnEntryJob& job, zvpProcessCollisionInput& input,
                        zvpProcessCollisionOutput& output, zvpDeferredConstraintOwner& owner)
    {
        for (int i = 0; i < job.m_numElements; i++)
            if (!processEntry(tl, static_cast<zvpAgentNnEntry*>(job.m_elements[i]), input, output, owner,
                              job.m_bytesUsedInLastSector))
                return;
    }

    bool hasResults(const zvpDeferredConstraintOwner& owner)
    {
        const zvpConstraintInfo& c = owner.m_constraintInfo;
        return c.m_maxSizeOfSchema != 0 || c.m_sizeOfSchemas != 0 || c.m_numSolverResults != 0 ||
               c.m_numSolverElemTemps != 0 || owner.getCommands().m_size != 0;
    }

    /// The job's only agent job applies its constraint changes itself.
    void applyResults(zvpWorld* world, zvpSimulationIsland* island, const zvpDeferredConstraintOwner& owner)
    {
        island->m_collisionJobRunning = 1;
        island->m_islandAccessMark.unmarkForRead();
        world->beginConstraintModification(island);
        island->m_constraintInfo.add(owner.m_constraintInfo);
        const zvpPhysicsCommandQueue& commands = owner.getCommands();
        zvpPhysicsCommandMachine::processCommands(world, commands.begin(), commands.m_size);
        world->endConstraintModification(island);
        island->m_islandAccessMark.markForRead();
        island->m_collisionJobRunning = 0;
    }
} // namespace

namespace
{
    /// The agent job's narrow phase and its results, without the queue.
    void runAgentSectorJob(zvpMtThreadStructure& tl, const Entry& entry)
    {
        const zvpAgentSectorBaseJob& job = zvpJobOf<zvpAgentSectorBaseJob>(entry);
        const bool entryJob = job.subType() == zvpDynamicsJob::DYNAMICS_JOB_AGENT_NN_ENTRY;
        ZV_ASSERT(0xA34BC8A9, entryJob || job.subType() == zvpDynamicsJob::DYNAMICS_JOB_AGENT_SECTOR,
                  "job.m_jobSubType == zvpDynamicsJob::DYNAMICS_JOB_AGENT_NN_ENTRY");
        zvpSimulationIsland* island = job.m_island;
        zvpProcessCollisionInput input = tl.m_collisionInput;
        input.m_stepInfo = job.m_stepInfo;
        // The copy owns only the spare sector its own agents leave in it: the one it was copied from belongs to
        // the world's input, and other jobs copy the same pointer.
        input.m_spareAgentSector = ZV_NULL;
        {
            zvpDeferredConstraintOwner owner;
            zvpScopedProcessOutput output(&owner);
            if (entryJob)
                ZV_TIMER_BEGIN("TtNarrowPhaseTOI");
            else
                ZV_TIMER_BEGIN("TtNarrowPhase");
            {
                zvpCpuJobUtil::ScopedTaskReadMarks marks(island);
                if (!job.m_bodiesHeld)
                    markAgentEntities(job, entryJob, marks);
                zvpCpuJobUtil::ScopedReadMark islandMark(island->m_islandAccessMark);
                if (entryJob)
                    processEntries(tl, static_cast<const zvpAgentNnEntryJob&>(job), input, output.get(), owner);
                else
                    processSectors(tl, static_cast<const zvpAgentSectorJob&>(job), input, output.get(), owner);
                if (job.m_header != ZV_NULL)
                    zvpAgentSectorHeader::JobInfo::store(job.m_header, job.m_taskIndex, owner.m_constraintInfo,
                                                         owner.getCommands());
                else if (hasResults(owner))
                    applyResults(tl.m_world, island, owner);
            }
            // The island's only task: nothing else of its collide reads the bodies.
            if (job.m_bodiesHeld && job.m_header == ZV_NULL)
                zvpCpuJobUtil::releaseReadMarks(island->m_entities.begin(), island->getNumEntities());
            ZV_TIMER_END();
        }
        zvAgent1nMachine_ReleaseSpareSector(input);
        // Lost pairs' managers are freed beside the narrow phase, wherever it runs.
        if (zvpMultiThreadedSimulation* simulation = multithreaded(tl.m_world))
            simulation->freeSpentContactMgrs();
    }
} // namespace

namespace
{
    /// A claiming copy's tasks: each claim takes the share of the tasks left that the queue would hand out, and
    /// runs them as the job of that hand-out would, its results stored at its first task.
    void runClaimedSectors(zvpMtThreadStructure& tl, const zvJobQueue& queue, const Entry& entry)
    {
        const zvpAgentSectorBaseJob& whole = zvpJobOf<zvpAgentSectorBaseJob>(entry);
        const int perTask = whole.m_numElementsPerTask;
        const int numTasks = (whole.m_numElements - 1) / perTask + 1;
        const int numThreads = queue.getHwSetup().m_numCpuThreads;
        std::atomic_ref<zvUint16> claimed(whole.m_header->m_tasksClaimed[whole.m_claimTrack]);
        zvUint16 first = claimed.load(std::memory_order_relaxed);
        for (;;)
        {
            int take;
            do
            {
                if (first >= numTasks)
                    return;
                take = zvpDynamicsJobQueueUtils::collideTasksToHandOut(numTasks - first, numThreads);
            } while (!claimed.compare_exchange_weak(first, zvUint16(first + take), std::memory_order_relaxed));
            Entry piece = entry;
            zvpAgentSectorBaseJob& job = zvpJobOf<zvpAgentSectorBaseJob>(piece);
            const int firstElement = first * perTask;
            const int numElements = zvMin2(take * perTask, int(whole.m_numElements) - firstElement);
            job.m_elements = whole.m_elements + firstElement;
            job.m_numElements = zvUint16(numElements);
            job.m_taskIndex = zvUint16(whole.m_taskIndex + first);
            if (firstElement + numElements < whole.m_numElements)
                job.m_bytesUsedInLastSector = zvUint16(zvpDynamicsJobQueueUtils::SECTOR_BYTES);
            runAgentSectorJob(tl, piece);
            first = claimed.load(std::memory_order_relaxed);
        }
    }
} // namespace

Status zvpCpuAgentSectorJob(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& entry)
{
    const zvpAgentSectorBaseJob& job = zvpJobOf<zvpAgentSectorBaseJob>(entry);
    if (job.m_claimingJobsLeft != 0 && job.m_header != ZV_NULL)
        runClaimedSectors(tl, queue, entry);
    else
        runAgentSectorJob(tl, entry);
    return queue.finishJobAndGetNextJob(&entry, entry);
}
