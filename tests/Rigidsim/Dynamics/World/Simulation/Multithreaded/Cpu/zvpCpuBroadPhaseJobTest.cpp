/*
 * Runs broadphase, solve and export jobs on a real job queue, with a handler that records them
 * before it processes, finishes or replaces them. A test fills a task header and islands and
 * stores its jobs with add(); run() then puts them on a new queue and lets threads work through
 * it. The handler reaches the fixture's record through a file-wide pointer, so a test can read
 * afterwards which jobs ran and with what data. The header must be set before jobs are made from
 * it.
 */
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuBroadPhaseJob.h>

#include <Physics/ConstraintSolver/Solve/zvpSolverExport.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Dynamics/World/Listener/zvpContactImpulseLimitBreachedListener.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuConstraintJobs.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpMtSimulationServices.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJob.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJobQueueUtils.h>
#include <Rigidsim/Dynamics/World/Util/zvpMtThreadStructure.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpTestWorld.h>

#include "zvpCpuJobTestRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace
{
    using Entry = zvJobQueue::JobQueueEntry;
    using Status = zvJobQueue::JobStatus;
    using Header = zvpBuildJacobianTaskHeader;

    /// What the jobs of a run did: sub-types, the agent pieces' task indices and whether they shared a header.
    struct Record
    {
        std::mutex m_lock;
        std::vector<int> m_subTypes;
        std::vector<int> m_agentTasks;
        std::vector<int> m_postCollideTasks;
        int m_agentsWithHeader = 0;
        std::vector<int> m_motionModes;
        /// Off: only the solve runs, every other job is recorded and finished.
        bool m_runAll = true;
    };
    // The queue's handler is a plain function without a context argument, so the fixture publishes
    // its record here and clears the pointer on teardown.
    Record* s_record;

    // Registered for the dynamics jobs in run(). Finishing a job writes the next one into the same
    // entry e, so whatever is to be recorded has to be read before the finish or the dispatch.
    Status recordAndRun(zvJobQueue& queue, Entry& e)
    {
        if (zvpJobOf<zvpDynamicsJob>(e).subType() == zvpDynamicsJob::DYNAMICS_JOB_INTEGRATE_MOTION)
            s_record->m_motionModes.push_back(zvpJobOf<zvpIntegrateMotionJob>(e).m_applyForcesAndStepMotionOnly);
        if (zvpJobOf<zvpDynamicsJob>(e).subType() != zvpDynamicsJob::DYNAMICS_JOB_SOLVE_CONSTRAINTS &&
            !s_record->m_runAll)
        {
            s_record->m_subTypes.push_back(zvpJobOf<zvpDynamicsJob>(e).m_jobSubType);
            return queue.finishJobAndGetNextJob(&e, e);
        }
        const zvpDynamicsJob& job = zvpJobOf<zvpDynamicsJob>(e);
        {
            std::lock_guard<std::mutex> guard(s_record->m_lock);
            s_record->m_subTypes.push_back(job.m_jobSubType);
            if (job.subType() == zvpDynamicsJob::DYNAMICS_JOB_AGENT_SECTOR)
            {
                // A piece without a header applies its own results; counting the pieces that have
                // one shows whether the tasks were tied together.
                const zvpAgentSectorJob& agents = zvpJobOf<zvpAgentSectorJob>(e);
                s_record->m_agentTasks.push_back(agents.m_taskIndex);
                s_record->m_agentsWithHeader += agents.m_header != ZV_NULL ? 1 : 0;
            }
        }
        switch (job.subType())
        {
        case zvpDynamicsJob::DYNAMICS_JOB_SOLVE_EXPORT_RESULTS:
            // The export itself is the solver's; its finish links the breaches into the header.
            return queue.finishJobAndGetNextJob(&e, e);
        case zvpDynamicsJob::DYNAMICS_JOB_POST_COLLIDE:
        {
            // Takes the place of the real post-collide work: the task count is read first, then
            // the header is released here because no other code in this branch would do it.
            zvpAgentSectorHeader* header = zvpJobOf<zvpPostCollideJob>(e).m_header;
            s_record->m_postCollideTasks.push_back(header->m_numTotalTasks);
            zvpAgentSectorHeader::deallocate(header);
            return queue.finishJobAndGetNextJob(&e, e);
        }
        default:
            return zvpMtSimulationServices::processJob(queue, e);
        }
    }

    // Counts calls and points apart, so that one call with two points differs from two calls with
    // one. The counters are atomic because the callback may come from a worker thread.
    struct CountingListener : public zvpContactImpulseLimitBreachedListener
    {
        void contactImpulseLimitBreachedCallback(const zvpContactImpulseLimitBreachedListenerInfo*,
                                                 int numBreached) override
        {
            m_calls++;
            m_points += numBreached;
        }
        std::atomic<int> m_calls{0};
        std::atomic<int> m_points{0};
    };

    /// Islands without entities whose broadphase jobs share one task header, run on a real queue.
    class BroadPhaseJobs : public ::testing::Test
    {
    protected:
        BroadPhaseJobs() : m_tl(m_world.m_world) { s_record = &m_record; }
        ~BroadPhaseJobs() override
        {
            // The tracks are emptied before an island is released, as their sectors are locals of
            // a test and not the island's own storage.
            for (zvpSimulationIsland* island : m_world->m_activeSimulationIslands)
            {
                island->m_narrowphaseAgentTrack.m_sectors.clear();
                island->m_midphaseAgentTrack.m_sectors.clear();
                island->removeReference();
            }
            m_world->m_activeSimulationIslands.clear();
            s_record = ZV_NULL;
        }

        // The storage index is the size before the push, so it equals the island's position in the
        // active list. The list takes over the creation reference, which is what the clean-up
        // loops release.
        zvpSimulationIsland* addIsland()
        {
            zvpSimulationIsland* island = new zvpSimulationIsland(m_world.m_world);
            island->m_storageIndex = zvUint16(m_world->m_activeSimulationIslands.getSize());
            island->m_inIntegrateJob = 1;
            m_world->m_activeSimulationIslands.pushBack(island);
            return island;
        }

        // Reads m_header at the time of the call, so a job made before the header is assigned
        // would carry null.
        zvpBroadPhaseJob broadPhaseJob(int numIslands)
        {
            zvpDynamicsJob base(zvpDynamicsJob::DYNAMICS_JOB_INTEGRATE, 2, sizeof(zvpDynamicsJob), 0, ZV_NULL, m_header,
                                &m_tl);
            zvpBroadPhaseJob job(base, m_header);
            job.m_numIslands = zvUint16(numIslands);
            return job;
        }

        /// On a queue of the given threads, run by as many (or by runningThreads of them).
        void run(int threads, int runningThreads = 0)
        {
            // All jobs are added before a thread starts, so their priorities and not the timing
            // decide which is taken first.
            zvJobQueue queue(zvTest::jobQueueInfo(threads));
            zvpDynamicsJobQueueUtils::registerJobHandlers(queue, ZV_NULL, &recordAndRun);
            for (const auto& [entry, priority] : m_jobs)
                queue.addJob(entry, priority);
            zvTest::processOnThreads(queue, runningThreads > 0 ? runningThreads : threads);
        }

        // Keeps the job as a queue entry until run(), which leaves the list as it is; a test with
        // several rows clears it for each, or the old jobs would run again with a stale header.
        template <typename JOB> void add(const JOB& job, zvJobQueue::JobPriority priority)
        {
            Entry e;
            zvpWriteJobToEntry(job, e);
            m_jobs.emplace_back(e, priority);
        }

        // Declared ahead of m_tl, whose constructor takes the world.
        zvTest::TestWorld m_world;
        zvpMtThreadStructure m_tl;
        Header* m_header = ZV_NULL;
        Record m_record;
        std::vector<std::pair<Entry, zvJobQueue::JobPriority>> m_jobs;
    };

    TEST_F(BroadPhaseJobs, SplitIslandsWaitForTheExportWithoutHoldingTheirThread)
    {
        // Three islands after a split share the header; their broadphase jobs come before the export
        // piece they wait for, on one thread and on two. A job back from the queue looks at the export for a
        // while before it goes back again: on a queue of two threads run by one, where nothing else runs the
        // export, the look ends and the thread still gets to the export.
        struct Row
        {
            // The queue is set up for m_threads, while m_running of them really process it; {2, 1,
            // true} is the row in which the second thread never turns up.
            int m_threads;
            int m_running;
            bool m_waitedBefore;
        };
        for (const Row& row : {Row{1, 1, false}, Row{2, 2, false}, Row{2, 1, true}})
        {
            const int threads = row.m_threads;
            SCOPED_TRACE(threads);
            SCOPED_TRACE(row.m_running);
            m_jobs.clear();
            m_record.m_subTypes.clear();
            // The previous row's islands go first, so that the three new ones get storage indices
            // 0 to 2 again.
            for (zvpSimulationIsland* island : m_world->m_activeSimulationIslands)
                island->removeReference();
            m_world->m_activeSimulationIslands.clear();
            for (int i = 0; i < 3; i++)
                addIsland();
            CountingListener listener;
            m_world->addContactImpulseLimitBreachedListener(&listener);
            // Only on one thread is the header certain to be freed where it was made: a worker frees
            // through its own heap, which must not be handed a block of the recorder's.
            std::optional<zvTest::ScopedRecordingHeap> heap;
            if (threads == 1)
                heap.emplace();
            // Made after the recording heap is in place, so that its release appears among the
            // recorded events.
            m_header = new Header;
            m_header->m_numIslandsAfterSplit = m_header->m_numAllIslands = 3;
            // The split island's storage of the step's start: the header frees it.
            zvArray<zvpEntity*> storage;
            storage.reserve(4);
            m_header->m_allEntities = storage.begin();
            m_header->m_entitiesCapacity = zvUint16(storage.getCapacity());
            // Detaches the buffer from the array, whose destructor would otherwise free it as well
            // as the header. Pointer and capacity are taken before this, since it resets both.
            storage.setDataUserFree(ZV_NULL, 0, 0);
            m_header->m_openJobs = 1;

            // One aligned block with the elements straight after their header. The task's
            // m_schemas points at its start, and the count of 2 is what the listener is expected
            // to add up.
            struct alignas(16) Breaches
            {
                zvpImpulseLimitBreachedHeader m_header;
                zvpImpulseLimitBreachedElem m_points[2];
            } breaches = {};
            breaches.m_header.m_numBreached = 2;
            // The export job only gets the task's address, so task and breaches have to outlive
            // run().
            zvpSolveConstraintBatchTask task = {};
            task.m_schemas = reinterpret_cast<zvpJacobianSchema*>(&breaches);

            zvpBroadPhaseJob waiting = broadPhaseJob(3);
            // Set, the job starts as one that has already been back to the queue, which is the
            // case that looks at the export for a while; clear, it is on its first turn.
            waiting.m_waitedForExport = zvUint8(row.m_waitedBefore);
            add(waiting, zvJobQueue::JOB_HIGH_PRIORITY);
            zvpDynamicsJob base(zvpDynamicsJob::DYNAMICS_JOB_INTEGRATE, 2, sizeof(zvpDynamicsJob), 0, ZV_NULL, m_header,
                                &m_tl);
            add(zvpSolveExportResultsJob(base, &task), zvJobQueue::JOB_LOW_PRIORITY);
            // Kept for comparing addresses only: the run frees the header, so it must not be read
            // through afterwards.
            Header* header = m_header;
            run(threads, row.m_running);
            // The world holds the address of a local, so the listener is taken out before the row
            // ends.
            m_world->removeContactImpulseLimitBreachedListener(&listener);

            // Three islands wait for the one export, yet its breaches are reported once and not
            // per island: one call carrying both points.
            EXPECT_EQ(listener.m_calls.load(), 1);
            EXPECT_EQ(listener.m_points.load(), 2);
            // Only the export has a fixed count; a broadphase job is recorded again each time it
            // comes back from the queue.
            EXPECT_EQ(std::count(m_record.m_subTypes.begin(), m_record.m_subTypes.end(),
                                 int(zvpDynamicsJob::DYNAMICS_JOB_SOLVE_EXPORT_RESULTS)),
                      1);
            // addIsland() set the flag to 1, so 0 shows that the broadphase got to every island.
            for (zvpSimulationIsland* island : m_world->m_activeSimulationIslands)
                EXPECT_EQ(island->m_inIntegrateJob, 0);
            if (threads == 1)
            {
                // None would mean a leaked header, and two that more than one of the sharing
                // islands released it.
                int headerFrees = 0;
                for (const zvTest::RecordingAllocator::Event& e : heap->m_events)
                    headerFrees += !e.m_isAlloc && e.m_ptr == header ? 1 : 0;
                EXPECT_EQ(headerFrees, 1);
            }
        }
    }

    // Zeroed storage for both tracks: the narrow-phase sectors come from the front, at most 0 to 2
    // in the rows used, and the midphase one is index 3, so the tracks don't overlap.
    struct Sectors
    {
        alignas(16) zvpAgentNnSector m_sectors[4] = {};
    };

    TEST_F(BroadPhaseJobs, AgentTracksMakeTasksWithASharedHeaderOnlyWhenThereAreSeveral)
    {
        struct Row
        {
            int m_narrowSectors;
            int m_midSectors;
            std::vector<int> m_tasks;
            int m_withHeader;
            std::vector<int> m_postCollide;
        };
        // 3 narrow-phase sectors at 2 per task and 1 midphase sector at 4: tasks 0, 1 and 2, the jobs
        // starting at 0 and 2, then one post-collide job; a single sector: one job applying its own results.
        const Row rows[] = {{3, 1, {0, 1, 2}, 3, {3}}, {1, 0, {0}, 0, {}}};
        // In the first row 3 sectors at 2 per task round up to 2 tasks and 1 sector at 4 to 1
        // more, hence the total of 3 in the post-collide header. The second row has 1 task in all
        // and so needs neither header nor post-collide job.
        m_world->m_maxSectorsPerNarrowphaseCollideTask = 2;
        m_world->m_maxSectorsPerMidphaseCollideTask = 4;
        for (const Row& row : rows)
        {
            m_header = new Header;
            m_header->m_numIslandsAfterSplit = m_header->m_numAllIslands = 1;
            // No export job is queued here, so the broadphase job would wait for one if the status
            // did not already say finished.
            m_header->setExportStatus(Header::EXPORT_FINISHED);
            m_jobs.clear();
            m_record.m_subTypes.clear();
            m_record.m_agentTasks.clear();
            m_record.m_postCollideTasks.clear();
            m_record.m_agentsWithHeader = 0;
            zvpSimulationIsland* island = addIsland();
            // Empty sectors: their first entry has no size, so the pieces process nothing.
            Sectors sectors;
            for (int i = 0; i < row.m_narrowSectors; i++)
                island->m_narrowphaseAgentTrack.m_sectors.pushBack(&sectors.m_sectors[i]);
            for (int i = 0; i < row.m_midSectors; i++)
                island->m_midphaseAgentTrack.m_sectors.pushBack(&sectors.m_sectors[3]);
            zvpBroadPhaseJob job = broadPhaseJob(1);
            // Islands of earlier rows stay in the world until teardown, so the second row's island
            // has index 1 and the job must name it.
            job.m_islandIndex = island->m_storageIndex;
            add(job, zvJobQueue::JOB_HIGH_PRIORITY);
            run(1);
            std::vector<int> tasks = m_record.m_agentTasks;
            // Sorted because the order in which the pieces are taken is not part of what is
            // checked.
            std::sort(tasks.begin(), tasks.end());
            EXPECT_EQ(tasks, row.m_tasks);
            EXPECT_EQ(m_record.m_agentsWithHeader, row.m_withHeader);
            EXPECT_EQ(m_record.m_postCollideTasks, row.m_postCollide);
            if (!row.m_postCollide.empty())
            {
                // Post-collide has to come after all agent pieces, as it works on the header they
                // share.
                EXPECT_EQ(m_record.m_subTypes.back(), int(zvpDynamicsJob::DYNAMICS_JOB_POST_COLLIDE));
            }
            // The sectors end with this iteration while the island lives on, so its pointers to
            // them are dropped now.
            island->m_narrowphaseAgentTrack.m_sectors.clear();
            island->m_midphaseAgentTrack.m_sectors.clear();
        }
    }

    TEST_F(BroadPhaseJobs, SolverTemporariesThatDoNotFitSkipTheSolve)
    {
        struct Row
        {
            int m_tempOffset;
            int m_numTemps;
            zvUint32 m_report;
        };
        // Temporaries past the 64 bytes laid out, and temporaries off the 16-byte grid.
        const Row rows[] = {{48, 8, 0xAD7855DD}, {36, 1, 0xAD8766DD}};
        // The integrate-motion and broadphase jobs that follow the solve are only recorded and
        // finished, so a change in the buffer can come from the solve alone.
        m_record.m_runAll = false;
        for (const Row& row : rows)
        {
            // Twice the 64 bytes the header is told of, so that a write past the end lands in the
            // pattern and is seen. The buffer itself is 16-aligned, which leaves the row's offset
            // to decide the alignment: 48 is on the grid, 36 is 4 off.
            alignas(16) unsigned char buffer[128];
            std::memset(buffer, 0xCD, sizeof(buffer));
            m_header = new Header;
            m_header->m_buffer = buffer;
            m_header->m_bufferSize = 64;
            m_header->m_accumulatorsBase = reinterpret_cast<zvpVelocityAccumulator*>(buffer);
            m_header->m_schemasBase = reinterpret_cast<zvpJacobianSchema*>(buffer + 16);
            // Offset 48 leaves 16 of the 64 bytes for eight temporaries; offset 36 has room for
            // its single one and fails on alignment alone.
            m_header->m_solverTempBase = buffer + row.m_tempOffset;
            m_header->m_numSolverElemTemps = row.m_numTemps;
            m_header->m_numAllEntities = 1;
            m_header->m_numUnfinishedJobsForBroadphase = 1;
            m_jobs.clear();
            m_record.m_motionModes.clear();
            m_record.m_subTypes.clear();
            addIsland();
            zvpDynamicsJob base(zvpDynamicsJob::DYNAMICS_JOB_INTEGRATE, 2, sizeof(zvpDynamicsJob), 0, ZV_NULL, m_header,
                                &m_tl);
            add(zvpSolveConstraintsJob(base, *m_header, false), zvJobQueue::JOB_HIGH_PRIORITY);
            {
                zvTest::MessageCapture capture;
                run(1);
                EXPECT_TRUE(capture.hasId(row.m_report)) << row.m_tempOffset;
            }
            // The first 16 bytes, between the accumulators' base and the schemas' base, may be
            // written; from there to the end of the buffer the pattern must be intact.
            for (int i = 16; i < int(sizeof(buffer)); i++)
                ASSERT_EQ(buffer[i], 0xCD) << "byte " << i << " written";
            // A skipped solve leaves no usable velocities, so the one integrate-motion job is told
            // to keep the motions.
            EXPECT_EQ(m_record.m_motionModes, std::vector<int>{zvpCpuConstraintJobs::KEEP_MOTIONS});
            // The status has to reach finished without a solve too, or a broadphase job waiting
            // for the export would never go on.
            EXPECT_EQ(m_header->getExportStatus(), Header::EXPORT_FINISHED);
            // The exact order can be compared because a single thread runs the queue.
            EXPECT_EQ(m_record.m_subTypes, (std::vector<int>{zvpDynamicsJob::DYNAMICS_JOB_SOLVE_CONSTRAINTS,
                                                             zvpDynamicsJob::DYNAMICS_JOB_INTEGRATE_MOTION,
                                                             zvpDynamicsJob::DYNAMICS_JOB_BROADPHASE}));
            // The broadphase job was finished without being processed, so the header is still the
            // test's to free.
            delete m_header;
        }
    }
} // namespace
