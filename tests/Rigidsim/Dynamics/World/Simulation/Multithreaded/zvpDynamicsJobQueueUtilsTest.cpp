/*
 * Checks how the entries of a dynamics job queue are cut into pieces and which job follows when a
 * piece is finished. One group of tests pops an entry until it is used up, compares the pieces
 * with expected counts and ranges, and in several cases passes them to the finish functions. A
 * second group runs a whole graph on a queue whose job function only logs sub types, and compares
 * the log with an expected string. Both work on one task header owned by the fixture, whose
 * counters decide when a stage ends. Those counters must be set before the entries that depend on
 * them are popped or finished, and tests that loop over several set-ups reset the header each
 * time.
 */
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJobQueueUtils.h>

#include <Physics/ConstraintSolver/Solve/zvpSolverExport.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJob.h>
#include <Rigidsim/Dynamics/World/Util/zvpMtThreadStructure.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpTestWorld.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    using Entry = zvJobQueue::JobQueueEntry;
    namespace U = zvpDynamicsJobQueueUtils;

    // Only the number in the hardware set-up changes; no thread is started here. The tests read
    // how many jobs a stage is cut into from this number, while one thread still does the work.
    zvJobQueueCinfo threadsOf(int numThreads)
    {
        zvJobQueueCinfo c;
        c.m_jobQueueHwSetup.m_numCpuThreads = numThreads;
        return c;
    }

    /// A world with active islands, its thread structure and one task header, without a simulation.
    class JobGraph : public ::testing::Test
    {
    protected:
        /// The queue's hardware set-up names numThreads threads; the test's own thread runs every job.
        explicit JobGraph(int numThreads = 1) : m_tl(m_world.m_world), m_queue(threadsOf(numThreads))
        {
            // Two islands make 0 and 1 the valid indices, so base(5) names an island the world
            // does not have.
            for (int i = 0; i < 2; i++)
                addIsland();
            m_header.m_numIslandsAfterSplit = 1;
            m_header.m_numAllIslands = 1;
        }
        // Gives up the reference that each new island started with. The list is cleared in this
        // body because the members, the world among them, are destroyed afterwards and must not
        // find pointers to released islands.
        ~JobGraph() override
        {
            for (zvpSimulationIsland* island : m_world->m_activeSimulationIslands)
                island->removeReference();
            m_world->m_activeSimulationIslands.clear();
        }

        // The storage index is taken from the array size before the push, so it equals the
        // position the island gets: 0 and 1 for the two made by the constructor. Swapping the two
        // steps would make each index one too high.
        zvpSimulationIsland* addIsland()
        {
            zvpSimulationIsland* island = new zvpSimulationIsland(m_world.m_world);
            island->m_storageIndex = zvUint16(m_world->m_activeSimulationIslands.getSize());
            m_world->m_activeSimulationIslands.pushBack(island);
            return island;
        }

        // Supplies what the jobs of a test have in common: the island index, the task header and
        // the thread structure. A job type built from it has its own sub type, so the one named
        // here matters only for the plain base job.
        zvpDynamicsJob base(int island = 0)
        {
            return zvpDynamicsJob(zvpDynamicsJob::DYNAMICS_JOB_INTEGRATE, 2, sizeof(zvpDynamicsJob), zvUint16(island),
                                  ZV_NULL, &m_header, &m_tl);
        }

        template <typename JOB> Entry entry(const JOB& job)
        {
            Entry e;
            zvpWriteJobToEntry(job, e);
            return e;
        }

        /// Pops the entry until it is gone; the pieces handed out, in order.
        std::vector<Entry> popAll(Entry in, bool collide = false, zvJobQueue* queue = ZV_NULL)
        {
            // The entry is taken by value because each pop writes one piece to the output and
            // leaves the remainder in the input. The caller's entry stays as it was.
            zvJobQueue& q = queue != ZV_NULL ? *queue : m_queue;
            std::vector<Entry> pieces;
            // Stops a pop that would go on handing out pieces. No test here expects more than 64,
            // so a list cut off at this bound fails the checks on its size or on the range
            // covered.
            for (int guard = 0; guard < 64; guard++)
            {
                Entry out;
                zvJobQueue::JobPopFuncResult r = collide ? U::popCollideJob(q, q.m_data, in, out)
                                                         : U::popDynamicsJob(q, q.m_data, in, out);
                // The piece is stored before the result is looked at, because the pop that uses up
                // the entry also hands out a piece. Breaking first would lose the last one.
                pieces.push_back(out);
                if (r == zvJobQueue::POP_QUEUE_ENTRY)
                    break;
            }
            return pieces;
        }

        // The order of these members matters: the thread structure is built from the world, so the
        // world must be declared first, and it is then also destroyed after it. Jobs hold the
        // address of the header, which is why tests reset it by assignment and do not replace it.
        zvTest::TestWorld m_world;
        zvpMtThreadStructure m_tl;
        zvJobQueue m_queue;
        zvpBuildJacobianTaskHeader m_header;
    };

    TEST_F(JobGraph, EntityPiecesAre128EntitiesEach)
    {
        struct Row
        {
            int m_entities;
            std::vector<int> m_pieces;
        };
        // The rows sit on both sides of the limit: 128 entities must not leave an empty second
        // piece, and 129 must leave a piece of one. 300 gives 128 + 128 + 44.
        const Row rows[] = {{1, {1}}, {128, {128}}, {129, {128, 1}}, {300, {128, 128, 44}}};
        for (const Row& row : rows)
        {
            std::vector<int> acc;
            for (const Entry& e : popAll(entry(zvpBuildAccumulatorsJob(base(), ZV_NULL, 0, row.m_entities))))
                acc.push_back(zvpJobOf<zvpBuildAccumulatorsJob>(e).m_numEntities);
            EXPECT_EQ(acc, row.m_pieces) << row.m_entities;
            // The motion entry is cut like the accumulators but also carries a running first
            // index. It has no solve task here, so it ends with its last motion piece and no
            // exports follow.
            std::vector<int> motion;
            std::vector<int> firsts;
            for (const Entry& e :
                 popAll(entry(zvpIntegrateMotionJob(base(), ZV_NULL, ZV_NULL, 0, row.m_entities, true))))
            {
                motion.push_back(zvpJobOf<zvpIntegrateMotionJob>(e).m_numEntities);
                firsts.push_back(zvpJobOf<zvpIntegrateMotionJob>(e).m_firstEntityIdx);
            }
            EXPECT_EQ(motion, row.m_pieces) << row.m_entities;
            // For 300 entities the first indices are 0, 128 and 256, so the last is 128 * (3 - 1).
            EXPECT_EQ(firsts.back(), 128 * (int(firsts.size()) - 1));
        }
    }

    // The range is cut by bytes here, not by entities, and holds one accumulator more than there
    // are entities. 127 entities make 128 accumulators, which still fit in one piece of 0x4000
    // bytes; 128 entities make 129, and the last one needs a second piece.
    TEST_F(JobGraph, AccumulatorPiecesAre0x4000Bytes)
    {
        alignas(16) static char buffer[300 * ZV_ACCUMULATOR_BYTES];
        zvpVelocityAccumulator* begin = reinterpret_cast<zvpVelocityAccumulator*>(buffer);
        for (int entities : {127, 128})
        {
            zvpVelocityAccumulator* end =
                reinterpret_cast<zvpVelocityAccumulator*>(buffer + (entities + 1) * ZV_ACCUMULATOR_BYTES);
            std::vector<Entry> pieces = popAll(entry(zvpSolveApplyGravityJob(base(), begin, end)));
            ASSERT_EQ(pieces.size(), entities == 127 ? 1u : 2u);
            const zvpSolveApplyGravityJob& first = zvpJobOf<zvpSolveApplyGravityJob>(pieces[0]);
            EXPECT_EQ(first.m_accumulators, begin);
            if (entities == 128)
            {
                // The first piece ends where the second begins, so no accumulator is skipped or
                // handled twice.
                EXPECT_EQ(reinterpret_cast<char*>(first.m_accumulatorsEnd), buffer + 0x4000);
                EXPECT_EQ(reinterpret_cast<char*>(zvpJobOf<zvpSolveApplyGravityJob>(pieces[1]).m_accumulators),
                          buffer + 0x4000);
            }
            EXPECT_EQ(zvpJobOf<zvpSolveApplyGravityJob>(pieces.back()).m_accumulatorsEnd, end);
            // The velocity integration has to cut the same range into as many pieces as the
            // gravity does.
            EXPECT_EQ(popAll(entry(zvpSolveIntegrateVelocitiesJob(base(), begin, end, 0))).size(), pieces.size());
        }
    }

    TEST_F(JobGraph, TaskPiecesFollowTheTaskLists)
    {
        // The next links run on across the end of a batch, so only the last-task flag can stop the
        // pop. From solve[0] it hands out solve[0] and solve[1] and must not follow the link to
        // solve[2]. The part counts stay 0, which gives one piece per task.
        zvpSolveConstraintBatchTask solve[3] = {};
        solve[0].m_next = &solve[1];
        solve[1].m_next = &solve[2];
        solve[1].m_isLastTaskInBatch = 1;
        solve[2].m_isLastTaskInBatch = 1;
        // A batch handed out stops at its last task; a batch of one last task goes whole.
        EXPECT_EQ(popAll(entry(zvpSolveConstraintBatchJob(base(), &solve[0], 0))).size(), 2u);
        EXPECT_EQ(popAll(entry(zvpSolveConstraintBatchJob(base(), &solve[2], 0))).size(), 1u);
    }

    // The last motion piece turns the entry into the exports of the solve tasks, claimed by a job per thread
    // (at most one per task). The jobs only mark a breach of an impulse limit; the last to finish lists every
    // task that breached one, the last task's first (as one job per task finishing in turn did), and only then
    // finishes the export.
    TEST_F(JobGraph, ExportJobsClaimTheTasksAndTheLastListsTheBreachesInOrder)
    {
        // Puts a breach header, with room for two points after it, at the address a task's schemas
        // pointer holds, which is where the export looks for it.
        struct alignas(16) Breaches
        {
            zvpImpulseLimitBreachedHeader m_header;
            zvpImpulseLimitBreachedElem m_points[2];
        } breaches[3] = {};
        // Tasks 0 and 2 have breaches and task 1 has none, so the finished list must run from 2 to
        // 0 and leave 1 out.
        breaches[0].m_header.m_numBreached = 1;
        breaches[2].m_header.m_numBreached = 2;
        zvpSolveConstraintBatchTask solve[3] = {};
        for (int i = 0; i < 3; i++)
        {
            solve[i].m_next = i < 2 ? &solve[i + 1] : ZV_NULL;
            solve[i].m_schemas = reinterpret_cast<zvpJacobianSchema*>(&breaches[i]);
        }
        struct Row
        {
            int m_threads;
            int m_exportJobs;
            bool m_marked;
        };
        // The number of export jobs is the smaller of the thread count and the three tasks, so 8
        // threads still give 3. The unmarked row keeps the breach counts in place but expects an
        // empty list: without a mark from a job, nothing is listed.
        for (const Row& row : {Row{1, 1, true}, Row{2, 2, true}, Row{3, 3, false}, Row{8, 3, true}})
        {
            SCOPED_TRACE(row.m_threads);
            zvJobQueue queue(threadsOf(row.m_threads));
            // Clears the export status, the claims and the breach list of the row before; a status
            // left at finished would fail the pending check below.
            m_header = zvpBuildJacobianTaskHeader();
            m_header.m_tasks.m_numBuildJacobianTasks = 3;
            m_header.m_solveTasks.m_firstSolveJacobiansTask = &solve[0];
            // 200 entities make two motion pieces, 128 and 72, whatever the thread count, because
            // this entry was not set up for claiming copies. The exports come after them from the
            // same entry, hence the 2 in the expected size.
            std::vector<Entry> pieces =
                popAll(entry(zvpIntegrateMotionJob(base(), &solve[0], ZV_NULL, 0, 200, false)), false, &queue);
            ASSERT_EQ(pieces.size(), std::size_t(2 + row.m_exportJobs));
            EXPECT_EQ(pieces[1].job().m_jobSubType, zvpDynamicsJob::DYNAMICS_JOB_INTEGRATE_MOTION);
            // A breach that the jobs marked, and a stale link the listing must overwrite.
            breaches[0].m_header.m_next = &breaches[1].m_header;
            // Plays the part of the export job function, which is not run here: a pointer that is
            // not null tells the last finish that there are breaches to collect.
            if (row.m_marked)
                m_header.m_impulseLimitsBreached = &breaches[2].m_header;
            for (int i = 2; i < int(pieces.size()); i++)
            {
                EXPECT_EQ(pieces[i].job().m_jobSubType, zvpDynamicsJob::DYNAMICS_JOB_SOLVE_EXPORT_RESULTS);
                // Checked before each finish, the last included, so the status may change only
                // when the final job is done. That finish must not create a job either.
                EXPECT_EQ(m_header.getExportStatus(), zvpBuildJacobianTaskHeader::EXPORT_PENDING);
                zvJobQueue::JobQueueEntryInput out;
                EXPECT_EQ(U::finishDynamicsJob(queue, queue.m_data, pieces[i], out), zvJobQueue::NO_JOB_CREATED);
            }
            EXPECT_EQ(m_header.getExportStatus(), zvpBuildJacobianTaskHeader::EXPORT_FINISHED);
            EXPECT_EQ(m_header.m_claimingJobs, 0);
            if (row.m_marked)
            {
                // These two are asserted because the lines after them follow the pointers. The
                // list has to end in null after task 0, which proves that the stale link to task 1
                // was overwritten.
                ASSERT_EQ(m_header.m_impulseLimitsBreached, &breaches[2].m_header);
                ASSERT_EQ(m_header.m_impulseLimitsBreached->m_next, &breaches[0].m_header);
                EXPECT_EQ(breaches[0].m_header.m_next, nullptr);
            }
            else
                EXPECT_EQ(m_header.m_impulseLimitsBreached, nullptr);
        }
    }

    // Once the solve is finished, the motions of 300 bodies (three pieces) go to one job per piece on one thread
    // and to a job per thread, at most one per piece, each holding the whole range, on more; the exports follow
    // from the same entry. The broadphase job comes with the last motion job's finish, or the split job's when
    // that is still pending, never before.
    TEST_F(JobGraph, MotionJobsClaimThePiecesOnSeveralThreadsAndTheLastStartsTheBroadphase)
    {
        zvpSolveConstraintBatchTask solve[3] = {};
        for (int i = 0; i < 2; i++)
            solve[i].m_next = &solve[i + 1];
        struct Row
        {
            int m_threads;
            int m_motionJobs;
            /// 300: each job holds the whole range.
            int m_entitiesPerJob;
        };
        // On one thread the 300 bodies go out as 128, 128 and 44. With two threads there are two
        // jobs for three pieces, and with twelve there are still only three jobs; in these cases
        // each job is given the full range.
        for (const Row& row : {Row{1, 3, 128}, Row{2, 2, 300}, Row{3, 3, 300}, Row{12, 3, 300}})
            for (const bool splitPending : {false, true})
            {
                SCOPED_TRACE(row.m_threads);
                SCOPED_TRACE(splitPending);
                zvJobQueue queue(threadsOf(row.m_threads));
                m_header = zvpBuildJacobianTaskHeader();
                m_header.m_tasks.m_numBuildJacobianTasks = 3;
                m_header.m_solveTasks.m_firstSolveJacobiansTask = &solve[0];
                m_header.m_numAllEntities = 300;
                // The broadphase waits on this count, which starts as one per motion piece plus
                // one for a pending split. With two threads only two motion jobs finish for the
                // three pieces, yet the count must end at 0, so it has to be brought into line
                // with the number of jobs when they are created.
                m_header.m_numUnfinishedJobsForBroadphase = 3 + (splitPending ? 1 : 0);
                m_header.m_openJobs = 1;
                zvpSolveIntegrateVelocitiesJob velocities(base(), ZV_NULL, ZV_NULL, 0);
                // Tells the finish that this was the last step of the solve, so it creates the
                // motion entry instead of another round of batches. The open job count of 1 makes
                // this job the last of its stage.
                velocities.m_solvingFinished = 1;
                zvJobQueue::JobQueueEntryInput created;
                ASSERT_EQ(U::finishDynamicsJob(queue, queue.m_data, entry(velocities), created),
                          zvJobQueue::JOB_CREATED);
                std::vector<Entry> jobs = popAll(created.m_job, false, &queue);
                // Motion jobs plus exports: 3 + 1 on one thread, 2 + 2 on two, and 3 + 3 on three
                // or twelve.
                ASSERT_EQ(int(jobs.size()), row.m_motionJobs + std::min(row.m_threads, 3));
                for (int i = 0; i < int(jobs.size()); i++)
                    EXPECT_EQ(jobs[i].job().m_jobSubType, i < row.m_motionJobs
                                                              ? zvpDynamicsJob::DYNAMICS_JOB_INTEGRATE_MOTION
                                                              : zvpDynamicsJob::DYNAMICS_JOB_SOLVE_EXPORT_RESULTS);
                for (int i = 0; i < row.m_motionJobs; i++)
                {
                    const zvpIntegrateMotionJob& motion = zvpJobOf<zvpIntegrateMotionJob>(jobs[i]);
                    // A job that holds the whole range starts at 0. A job that holds a single
                    // piece starts at 128 times its number, so the third starts at 256 and has 300
                    // - 256 = 44 entities.
                    const int first = row.m_entitiesPerJob == 300 ? 0 : 128 * i;
                    EXPECT_EQ(motion.m_firstEntityIdx, first);
                    EXPECT_EQ(motion.m_numEntities, std::min(row.m_entitiesPerJob, 300 - first));
                    zvJobQueue::JobQueueEntryInput out;
                    // With a split pending, even the last motion job leaves the count at 1 and
                    // must create nothing; the split's finish then takes it to 0 and creates the
                    // broadphase.
                    const bool last = i + 1 == row.m_motionJobs && !splitPending;
                    ASSERT_EQ(U::finishDynamicsJob(queue, queue.m_data, jobs[i], out),
                              last ? zvJobQueue::JOB_CREATED : zvJobQueue::NO_JOB_CREATED);
                    if (last)
                    {
                        EXPECT_EQ(out.m_job.job().m_jobSubType, zvpDynamicsJob::DYNAMICS_JOB_BROADPHASE);
                    }
                }
                if (splitPending)
                {
                    zvJobQueue::JobQueueEntryInput out;
                    EXPECT_EQ(
                        U::finishDynamicsJob(queue, queue.m_data, entry(zvpSplitSimulationIslandJob(base())), out),
                        zvJobQueue::JOB_CREATED);
                }
                EXPECT_EQ(m_header.m_numUnfinishedJobsForBroadphase, 0);
            }
    }

    // The Jacobians, and the accumulators, are built by a job per thread, at most one per task or piece, which
    // claim them; the stage ends with the last of its jobs.
    TEST_F(JobGraph, BuildJobsAreOnePerThreadAtMostOnePerTask)
    {
        for (const int threads : {1, 2, 3, 12})
        {
            SCOPED_TRACE(threads);
            zvJobQueue queue(threadsOf(threads));
            // The stage has to be opened on the header before the entry is popped. This is what
            // makes one thread get a single job with all 300 entities, where the same entry
            // without an open stage is cut into three pieces.
            m_header = zvpBuildJacobianTaskHeader();
            // 300 bodies, three pieces: every job holds the whole range.
            U::startClaimingStage(&m_header, 3, threads);
            std::vector<Entry> jobs = popAll(entry(zvpBuildAccumulatorsJob(base(), ZV_NULL, 0, 300)), false, &queue);
            ASSERT_EQ(int(jobs.size()), std::min(threads, 3));
            for (const Entry& e : jobs)
                EXPECT_EQ(zvpJobOf<zvpBuildAccumulatorsJob>(e).m_numEntities, 300);
            for (std::size_t i = 0; i < jobs.size(); i++)
            {
                zvJobQueue::JobQueueEntryInput out;
                const zvJobQueue::JobCreationStatus c = U::finishDynamicsJob(queue, queue.m_data, jobs[i], out);
                // Only the finish of the last copy may create the next job. An earlier one would
                // start the next stage while other copies were still building.
                EXPECT_EQ(c, i + 1 < jobs.size() ? zvJobQueue::NO_JOB_CREATED : zvJobQueue::JOB_CREATED);
            }
            EXPECT_EQ(m_header.m_claimingJobs, 0);
        }

        // The parentheses zero the five tasks, so the last one's next pointer is null and ends the
        // list.
        zvpBuildJacobianTask* tasks = new zvpBuildJacobianTask[5]();
        for (int i = 0; i < 4; i++)
            tasks[i].m_next = &tasks[i + 1];
        for (const int threads : {1, 4, 5, 12})
        {
            SCOPED_TRACE(threads);
            zvJobQueue queue(threadsOf(threads));
            m_header = zvpBuildJacobianTaskHeader();
            m_header.m_tasks.m_buildJacobianTasks = tasks;
            m_header.m_tasks.m_numBuildJacobianTasks = 5;
            // With the solve in a single thread the stage has one job to follow it, so no gravity
            // or batch counts need filling in on the header.
            m_header.m_solveInSingleThread = 1;
            zvJobQueue::JobQueueEntryInput created;
            U::createBuildJacobiansJob(base(), &m_header, threads, created);
            std::vector<Entry> jobs = popAll(created.m_job, false, &queue);
            ASSERT_EQ(int(jobs.size()), std::min(threads, 5));
            // Popping hands out copies of the job but claims no task; claiming is left to the job
            // function, which does not run here. A claim made by the pop would take that task away
            // from the jobs.
            EXPECT_EQ(m_header.m_tasksClaimed, 0u);
            for (std::size_t i = 0; i < jobs.size(); i++)
            {
                zvJobQueue::JobQueueEntryInput out;
                const zvJobQueue::JobCreationStatus c = U::finishDynamicsJob(queue, queue.m_data, jobs[i], out);
                EXPECT_EQ(c, i + 1 < jobs.size() ? zvJobQueue::NO_JOB_CREATED : zvJobQueue::JOB_CREATED);
            }
            EXPECT_EQ(m_header.m_claimingJobs, 0);
        }
        delete[] tasks;
    }

    // The entry is built with a null island and a count of two, so the island pointer in each
    // piece must have been looked up from its index by the pop.
    TEST_F(JobGraph, IntegrateJobCoversOneIslandPerPiece)
    {
        std::vector<Entry> pieces = popAll(entry(zvpIntegrateJob(ZV_NULL, &m_tl, 2)));
        ASSERT_EQ(pieces.size(), 2u);
        for (int i = 0; i < 2; i++)
        {
            EXPECT_EQ(zvpJobOf<zvpIntegrateJob>(pieces[i]).m_islandIndex, i);
            EXPECT_EQ(zvpJobOf<zvpIntegrateJob>(pieces[i]).m_island, m_world->m_activeSimulationIslands[i]);
            EXPECT_EQ(zvpJobOf<zvpIntegrateJob>(pieces[i]).m_numIslands, 1);
        }
    }

    // Without a shared header each piece is one task of at most 4 sectors, so 10 sectors go out as
    // 4, 4 and 2. The entry's 100 bytes describe the very last sector only; the pieces before it
    // end in full sectors of 512 bytes.
    TEST_F(JobGraph, CollidePiecesCarryFullSectorsButTheLast)
    {
        void* sectors[10] = {};
        std::vector<Entry> pieces = popAll(entry(zvpAgentSectorJob(base(), zvStepInfo(0.0f, 1.0f), sectors, 10, 4, 100,
                                                                   0, zvpAgentBaseJob::TRACK_NARROWPHASE)),
                                           true);
        ASSERT_EQ(pieces.size(), 3u);
        const int counts[] = {4, 4, 2};
        const int bytes[] = {512, 512, 100};
        for (int i = 0; i < 3; i++)
        {
            const zvpAgentSectorJob& job = zvpJobOf<zvpAgentSectorJob>(pieces[i]);
            EXPECT_EQ(job.m_numElements, counts[i]);
            EXPECT_EQ(job.m_bytesUsedInLastSector, bytes[i]);
            EXPECT_EQ(job.m_taskIndex, i);
            EXPECT_EQ(job.m_elements, sectors + 4 * i);
        }
    }

    TEST_F(JobGraph, SharedHeaderCollideHandsOutShrinkingRunsOfWholeTasks)
    {
        // 200 tasks of 2 sectors, the last sector 100 bytes full, whose results go to a shared header.
        constexpr int NUM_SECTORS = 400;
        constexpr int NUM_TASKS = NUM_SECTORS / 2;
        void* sectors[NUM_SECTORS] = {};
        zvpAgentSectorHeader* header = zvpAgentSectorHeader::allocate(NUM_TASKS, 32);
        ASSERT_NE(header, nullptr);
        zvpAgentSectorJob job(base(), zvStepInfo(0.0f, 1.0f), sectors, NUM_SECTORS, 2, 100, 0,
                              zvpAgentBaseJob::TRACK_NARROWPHASE);
        // The shared header is what lets a piece take several tasks at once. Without it, as in the
        // test before, every task would be a piece of its own.
        job.m_header = header;
        const std::vector<Entry> pieces = popAll(entry(job), true);
        // The lower bound rules out a mere split in two, the upper bound one piece per task. More
        // than 64 pieces would also fail, because popAll would stop before all 400 sectors were
        // covered.
        ASSERT_GT(pieces.size(), 2u);
        ASSERT_LT(pieces.size(), size_t(NUM_TASKS));

        // The pieces cover the sectors once, in order, each a run of whole tasks stored under its first
        // task; the runs shrink to a single task at the end.
        int covered = 0;
        for (size_t i = 0; i < pieces.size(); i++)
        {
            const zvpAgentSectorJob& piece = zvpJobOf<zvpAgentSectorJob>(pieces[i]);
            const bool last = i + 1 == pieces.size();
            EXPECT_EQ(piece.m_elements, sectors + covered) << i;
            // Two sectors make a task, so a piece that starts at sector 10 must have task index 5,
            // whatever its length.
            EXPECT_EQ(piece.m_taskIndex, covered / 2) << i;
            EXPECT_EQ(piece.m_numElements % 2, 0) << i;
            EXPECT_EQ(piece.m_bytesUsedInLastSector, last ? 100 : 512) << i;
            if (i > 0)
            {
                EXPECT_LE(piece.m_numElements, zvpJobOf<zvpAgentSectorJob>(pieces[i - 1]).m_numElements) << i;
            }
            covered += piece.m_numElements;
        }
        EXPECT_EQ(covered, NUM_SECTORS);
        // The first run must hold more than one task and the last exactly one, so that work is
        // handed out coarsely at first and finely at the end.
        EXPECT_GT(zvpJobOf<zvpAgentSectorJob>(pieces.front()).m_numElements, 2);
        EXPECT_EQ(zvpJobOf<zvpAgentSectorJob>(pieces.back()).m_numElements, 2);

        // Each piece counts off the tasks it ran: the post-collide comes after the last, once.
        int created = 0;
        for (size_t i = 0; i < pieces.size(); i++)
        {
            zvJobQueue::JobQueueEntryInput next;
            // There are fewer pieces than tasks, so a finish must take off as many tasks as its
            // piece held. One count per piece would leave open jobs on the header, and the
            // post-collide would not start.
            const bool made = U::finishCollideJob(m_queue, m_queue.m_data, pieces[i], next) == zvJobQueue::JOB_CREATED;
            created += made ? 1 : 0;
            EXPECT_EQ(made, i + 1 == pieces.size()) << i;
            if (made)
            {
                EXPECT_EQ(zvpJobOf<zvpPostCollideJob>(next.m_job).m_header, header);
            }
        }
        EXPECT_EQ(created, 1);
        EXPECT_EQ(header->m_openJobs, 0);
        // The post-collide job created above is not run, so the test has to free the header
        // itself.
        zvpAgentSectorHeader::deallocate(header);
    }

    // An entry of claiming copies on an island the world does not have goes whole, with a report: the one copy
    // handed out claims every task, so its finish must start the post-collide, or the step never ends.
    TEST_F(JobGraph, ClaimingCopiesOfAMissingIslandStillEndInThePostCollide)
    {
        constexpr int NUM_SECTORS = 40;
        void* sectors[NUM_SECTORS] = {};
        zvpAgentSectorHeader* header = zvpAgentSectorHeader::allocate(NUM_SECTORS / 2, 32);
        ASSERT_NE(header, nullptr);
        zvpAgentSectorJob job(base(5), zvStepInfo(0.0f, 1.0f), sectors, NUM_SECTORS, 2, 100, 0,
                              zvpAgentBaseJob::TRACK_NARROWPHASE);
        job.m_header = header;
        // The entry promises three copies and the header waits for three, but only one will be
        // handed out. Its single finish has to take the count from 3 to 0.
        job.m_claimingJobsLeft = 3;
        header->m_openJobs = 3;
        // The capture must exist before the pop, since the pop makes the report.
        zvTest::MessageCapture capture;
        const std::vector<Entry> pieces = popAll(entry(job), true);
        EXPECT_TRUE(capture.hasId(0xAD903192));
        ASSERT_EQ(pieces.size(), 1u);
        zvJobQueue::JobQueueEntryInput next;
        EXPECT_EQ(U::finishCollideJob(m_queue, m_queue.m_data, pieces[0], next), zvJobQueue::JOB_CREATED);
        EXPECT_EQ(header->m_openJobs, 0);
        zvpAgentSectorHeader::deallocate(header);
    }

    // Claiming stages of an island the world does not have go whole too: the one copy handed out must end the
    // stage, or the step waits for copies never handed out.
    TEST_F(JobGraph, ClaimingStagesOfAMissingIslandEndWithTheOneCopyHandedOut)
    {
        zvJobQueue queue(threadsOf(12));
        // Three pieces and twelve threads open a stage of three jobs, two of which will not be
        // handed out.
        U::startClaimingStage(&m_header, 3, 12);
        {
            // The block limits this capture to the first stage, so the second stage below starts
            // with a capture of its own.
            zvTest::MessageCapture capture;
            const std::vector<Entry> pieces =
                popAll(entry(zvpBuildAccumulatorsJob(base(5), ZV_NULL, 0, 300)), false, &queue);
            EXPECT_TRUE(capture.hasId(0xAD903192));
            ASSERT_EQ(pieces.size(), 1u);
            zvJobQueue::JobQueueEntryInput next;
            EXPECT_EQ(U::finishDynamicsJob(queue, queue.m_data, pieces[0], next), zvJobQueue::JOB_CREATED);
            EXPECT_EQ(m_header.m_openJobs, 0);
        }
        // The motion stage counts down the jobs the broadphase waits for, not the open jobs, so it
        // is checked separately on a fresh header. Here too one finish must take off all three.
        m_header = zvpBuildJacobianTaskHeader();
        zvpIntegrateMotionJob motion(base(5), ZV_NULL, ZV_NULL, 0, 300, false);
        motion.m_claimingJobsLeft = 3;
        m_header.m_numUnfinishedJobsForBroadphase = 3;
        zvTest::MessageCapture capture;
        const std::vector<Entry> pieces = popAll(entry(motion), false, &queue);
        ASSERT_EQ(pieces.size(), 1u);
        zvJobQueue::JobQueueEntryInput next;
        EXPECT_EQ(U::finishDynamicsJob(queue, queue.m_data, pieces[0], next), zvJobQueue::JOB_CREATED);
        EXPECT_EQ(m_header.m_numUnfinishedJobsForBroadphase, 0);
    }

    TEST_F(JobGraph, SplitIslandsJoinTheBroadPhaseEntry)
    {
        zvpSimulationIsland* split = m_world->m_activeSimulationIslands[0];
        zvpEntity* oldEntities[1] = {};
        m_header.m_allEntities = oldEntities;
        std::vector<zvpSimulationIsland*> created;
        for (int i = 0; i < 3; i++)
        {
            // The pop moves these islands from the header to the world's active list, and from
            // there the fixture's destructor releases them along with the first two.
            created.push_back(new zvpSimulationIsland(m_world.m_world));
            m_header.m_newSplitIslands.pushBack(created.back());
        }
        std::vector<Entry> pieces = popAll(entry(zvpBroadPhaseJob(base(), &m_header)));
        // The count starts at 1 and grows by the three new islands. The pop must do this itself,
        // because the pieces it hands out next already depend on the larger number.
        EXPECT_EQ(m_header.m_numIslandsAfterSplit, 4);
        EXPECT_EQ(m_header.m_numAllIslands, 4);
        EXPECT_TRUE(m_header.m_newSplitIslands.isEmpty());
        ASSERT_EQ(pieces.size(), 4u);
        EXPECT_EQ(zvpJobOf<zvpBroadPhaseJob>(pieces[0]).m_island, split);
        for (int i = 0; i < 3; i++)
        {
            // The world had two islands, so the new ones are stored at 2, 3 and 4. Island 1
            // belongs to the world but not to this entry, so no piece may name it.
            EXPECT_EQ(created[i]->m_storageIndex, 2 + i);
            EXPECT_EQ(m_world->m_activeSimulationIslands[2 + i], created[i]);
            EXPECT_EQ(zvpJobOf<zvpBroadPhaseJob>(pieces[1 + i]).m_island, created[i]);
            EXPECT_EQ(zvpJobOf<zvpBroadPhaseJob>(pieces[1 + i]).m_numIslands, 1);
        }
    }

    TEST_F(JobGraph, ThePairsEntryHandsOutRunsThatCoverEveryIslandOnce)
    {
        while (m_world->m_activeSimulationIslands.getSize() < 40)
            addIsland();
        zvpBroadPhaseJob pairs(base(), ZV_NULL);
        pairs.m_numIslands = 40;
        // This flag is what allows several islands in one piece; the broadphase entry of the test
        // before, which does not set it, gives one island per piece.
        pairs.m_pairsReady = 1;
        int next = 0;
        int longest = 0;
        for (const Entry& e : popAll(entry(pairs)))
        {
            const zvpBroadPhaseJob& run = zvpJobOf<zvpBroadPhaseJob>(e);
            // Each run must start where the one before it ended. With the final sum of 40 this
            // shows that no island is left out or handed out twice.
            EXPECT_EQ(run.m_islandIndex, next);
            EXPECT_EQ(run.m_island, m_world->m_activeSimulationIslands[next]);
            EXPECT_EQ(run.m_pairsReady, 1);
            next += run.m_numIslands;
            longest = std::max(longest, int(run.m_numIslands));
        }
        EXPECT_EQ(next, 40);
        EXPECT_GT(longest, 1);
    }

    TEST_F(JobGraph, PopReportsWhatItCannotSplit)
    {
        zvTest::MessageCapture capture;
        void* sectors[1] = {};
        // A sector job belongs to the collide queue, but popAll sends it to the dynamics pop here.
        // That pop reports it and still hands the entry out whole, so the loop ends after one
        // piece.
        zvpAgentSectorJob sector(base(), zvStepInfo(0.0f, 1.0f), sectors, 1, 4, 512, 0,
                                 zvpAgentBaseJob::TRACK_MIDPHASE);
        EXPECT_EQ(popAll(entry(sector)).size(), 1u);
        EXPECT_TRUE(capture.hasId(0xAD789DDD));
        // Forgets the first report, so that the check after the valid integrate job cannot be met
        // by an old message.
        capture.clear();
        EXPECT_EQ(popAll(entry(zvpIntegrateJob(ZV_NULL, &m_tl, 1))).size(), 1u);
        EXPECT_FALSE(capture.hasId(0xAD789DDD));
        zvpIntegrateJob fixed(ZV_NULL, &m_tl, 1);
        // An invalid index leaves the pop unable to look up the island, and this gets a report
        // with an id of its own.
        fixed.m_islandIndex = ZV_INVALID_OBJECT_INDEX;
        popAll(entry(fixed));
        EXPECT_TRUE(capture.hasId(0xAD903191));
    }

    // The graph, with job functions that only record what ran and play the parts the real jobs play for
    // the graph: the integrate job's set-up, the solver's loop counts, the broadphase's agent jobs.
    struct Recorder
    {
        // Points at the fixture's header, so a test can change the counters before the run and
        // check them after it.
        zvpBuildJacobianTaskHeader* m_header = ZV_NULL;
        int m_numEntities = 3;
        int m_microSteps = 1;
        int m_iterations = 2;
        std::vector<std::string> m_log;
        // Allocated when the broadphase is played and freed when the post-collide is, so it lives
        // exactly as long as the agent pieces that share it.
        zvpAgentSectorHeader* m_agentHeader = ZV_NULL;
        void* m_sectors[2] = {};
    };
    // The queue calls a plain function that has no access to the fixture, so the running test's
    // recorder is reached through this pointer. The fixture's constructor sets it and its
    // destructor clears it, so only one such fixture can be in use at a time.
    Recorder* s_recorder;

    // Logs the sub type, makes the changes that the finish function will read, then finishes the
    // job and gets the next one into the same entry. Those changes must come before the finish,
    // because the entry holds another job afterwards.
    zvJobQueue::JobStatus recordJob(zvJobQueue& queue, Entry& e)
    {
        Recorder& r = *s_recorder;
        zvpDynamicsJob& job = zvpJobOf<zvpDynamicsJob>(e);
        r.m_log.push_back(std::to_string(job.m_jobSubType));
        zvpBuildJacobianTaskHeader* h = r.m_header;
        switch (job.subType())
        {
        case zvpDynamicsJob::DYNAMICS_JOB_INTEGRATE:
        {
            // The first job was built without a task header. Setting it here passes it on to the
            // accumulators job, which is built from this one, and to the jobs that follow.
            job.m_taskHeader = h;
            // Rounds up to pieces of 128: 3 entities give (2 >> 7) + 1 = 1, and 129 would give
            // (128 >> 7) + 1 = 2.
            const int pieces = ((r.m_numEntities - 1) >> 7) + 1;
            // Both counts must be in place before the accumulators entry is queued, as the later
            // finishes count them down. A requested split check adds one more job for the
            // broadphase to wait for.
            h->m_numUnfinishedJobsForBroadphase = pieces + h->m_splitCheckRequested;
            h->m_openJobs = pieces;
            Entry acc;
            zvpWriteJobToEntry(zvpBuildAccumulatorsJob(job, ZV_NULL, 0, r.m_numEntities), acc);
            queue.addJob(acc, zvJobQueue::JOB_HIGH_PRIORITY);
            break;
        }
        case zvpDynamicsJob::DYNAMICS_JOB_SOLVE_CONSTRAINT_BATCH:
        {
            zvpSolveConstraintBatchJob& batch = zvpJobOf<zvpSolveConstraintBatchJob>(e);
            // The finish reads this to decide whether the batches start over, so 2 iterations of
            // two batches log four batch jobs.
            batch.m_numIterations = r.m_iterations;
            // Such a job solves on to the last step's last batch, where it is left.
            if (U::claimsSolveParts(*batch.m_solveConstraintBatchTask, queue.getHwSetup().m_numCpuThreads) &&
                U::solvesToLastBatch(*h, queue.getHwSetup().m_numCpuThreads))
            {
                // Follows the links to the batch that has none after it, here from m_solve[0] to
                // m_solve[1]. The job then looks as if it had solved everything, so its finish
                // starts no further batch.
                while (batch.m_solveConstraintBatchTask->m_numTasksInNextBatch != 0)
                    batch.m_solveConstraintBatchTask = batch.m_solveConstraintBatchTask->m_firstTaskInNextBatch;
                // Iterations and steps count from 0, so the last of 2 iterations is 1.
                batch.m_currentSolverIteration = r.m_iterations - 1;
                batch.m_currentSolverMicroStep = r.m_microSteps - 1;
            }
            break;
        }
        case zvpDynamicsJob::DYNAMICS_JOB_SOLVE_INTEGRATE_VELOCITIES:
        {
            zvpSolveIntegrateVelocitiesJob& v = zvpJobOf<zvpSolveIntegrateVelocitiesJob>(e);
            // With two micro steps, step 0 gives 0 + 1 == 2, which is false, and the batches run
            // again; step 1 gives true and the motion follows.
            v.m_solvingFinished = v.m_currentSolverMicroStep + 1 == r.m_microSteps;
            break;
        }
        case zvpDynamicsJob::DYNAMICS_JOB_SOLVE_CONSTRAINTS:
        {
            Entry motion;
            // Where one job does the whole solve, that job queues the motion itself; where batch
            // jobs do it, the motion entry comes from the finish of the last velocities job.
            zvpWriteJobToEntry(zvpIntegrateMotionJob(job, ZV_NULL, h->m_buffer, 0, r.m_numEntities, false, 2), motion);
            queue.addJob(motion, zvJobQueue::JOB_HIGH_PRIORITY);
            break;
        }
        case zvpDynamicsJob::DYNAMICS_JOB_INTEGRATE_MOTION:
            zvpJobOf<zvpIntegrateMotionJob>(e).m_numInactiveFrames = 10;
            break;
        case zvpDynamicsJob::DYNAMICS_JOB_BROADPHASE:
        {
            // Two sectors with one sector per task make two tasks, which is why the log shows two
            // agent pieces.
            r.m_agentHeader = zvpAgentSectorHeader::allocate(2, 32);
            zvpAgentSectorJob agents(job, zvStepInfo(0.0f, 1.0f), r.m_sectors, 2, 1, 512, 0,
                                     zvpAgentBaseJob::TRACK_NARROWPHASE);
            agents.m_header = r.m_agentHeader;
            // This overwrites the broadphase job in the entry, and job is a reference into that
            // same entry. The agent job therefore has to be built completely before this write.
            zvpWriteJobToEntry(agents, e);
            // Finishes the broadphase and queues the agent job in one call, so this case must not
            // reach the finish at the end of the function. At low priority the agent pieces come
            // after the exports that are still waiting.
            return queue.finishAddAndGetNextJob(ZV_JOB_TYPE_DYNAMICS, zvJobQueue::JOB_LOW_PRIORITY, e);
        }
        case zvpDynamicsJob::DYNAMICS_JOB_POST_COLLIDE:
            EXPECT_EQ(zvpJobOf<zvpPostCollideJob>(e).m_header, r.m_agentHeader);
            zvpAgentSectorHeader::deallocate(r.m_agentHeader);
            break;
        default:
            break;
        }
        return queue.finishJobAndGetNextJob(&e, e);
    }

    class RecordedGraph : public JobGraph
    {
    protected:
        explicit RecordedGraph(int numThreads = 1) : JobGraph(numThreads)
        {
            // The pointer and the job function must be in place before run() queues the first job.
            s_recorder = &m_recorder;
            m_recorder.m_header = &m_header;
            U::registerJobHandlers(m_queue, recordJob);
            // Two build tasks, solved in two batches of one task each.
            m_build[0].m_next = &m_build[1];
            m_build[0].m_accumulators = m_build[1].m_accumulators = accumulators();
            m_solve[0].m_next = &m_solve[1];
            // Each task ends its own batch, and the batch links lead from the first to the second.
            // The next pointer joins them as well, because the exports go through all tasks
            // without regard to batches. The second task's zero count of following tasks marks the
            // end of an iteration.
            m_solve[0].m_isLastTaskInBatch = m_solve[1].m_isLastTaskInBatch = 1;
            m_solve[0].m_numTasksInNextBatch = 1;
            m_solve[0].m_firstTaskInNextBatch = &m_solve[1];
            for (zvpSolveConstraintBatchTask& t : m_solve)
            {
                t.m_accumulators = accumulators();
                t.m_schemas = reinterpret_cast<zvpJacobianSchema*>(m_schemas);
            }
            m_header.m_tasks.m_buildJacobianTasks = &m_build[0];
            m_header.m_tasks.m_numBuildJacobianTasks = 2;
            m_header.m_solveTasks.m_firstSolveJacobiansTask = &m_solve[0];
            m_header.m_solveTasks.m_firstBatchSize = 1;
            m_header.m_accumulatorsBase = accumulators();
            // Four accumulators of 128 bytes: one for each of the 3 entities and one more.
            m_header.m_accumulatorsEnd = reinterpret_cast<zvpVelocityAccumulator*>(m_accumulators + 4 * 128);
            m_header.m_numAllEntities = 3;
            // One job each, so the gravity shows up once in the log of a solve by batch jobs and
            // the velocities once per micro step.
            m_header.m_numApplyGravityJobs = m_header.m_numIntegrateVelocitiesJobs = 1;
            m_header.m_buffer = m_accumulators;
            m_header.m_islandShouldBeDeactivated = 1;
        }
        ~RecordedGraph() override { s_recorder = ZV_NULL; }

        zvpVelocityAccumulator* accumulators() { return reinterpret_cast<zvpVelocityAccumulator*>(m_accumulators); }

        // Starts the graph with a single integrate job; every other job comes from a finish or
        // from recordJob. The calling thread works through the queue alone, which keeps the order
        // of the log the same from run to run.
        std::string run()
        {
            Entry e;
            zvpWriteJobToEntry(zvpIntegrateJob(m_world->m_activeSimulationIslands[0], &m_tl, 1), e);
            m_queue.addJob(e, zvJobQueue::JOB_HIGH_PRIORITY);
            m_queue.processAllJobs(false);
            std::string joined;
            for (const std::string& s : m_recorder.m_log)
                joined += (joined.empty() ? "" : " ") + s;
            return joined;
        }

        Recorder m_recorder;
        zvpBuildJacobianTask m_build[2] = {};
        zvpSolveConstraintBatchTask m_solve[2] = {};
        alignas(16) char m_accumulators[4 * 128] = {};
        alignas(16) char m_schemas[64] = {};
    };

    // The broadphase is logged before the exports because the finish of the motion job creates it
    // while the exports still wait in the motion entry.
    TEST_F(RecordedGraph, IslandSolvedByBatchJobs)
    {
        // integrate, accumulators, task creation, the Jacobians (one job on one thread claims both tasks), gravity,
        // 2 iterations of 2 batches, velocities, motion, broadphase, the exports (one job for both solve tasks),
        // two agent pieces, post-collide.
        EXPECT_EQ(run(), "0 1 2 4 7 8 8 8 8 9 11 12 10 13 13 14");
        EXPECT_EQ(m_header.m_exportFinished, zvpBuildJacobianTaskHeader::EXPORT_FINISHED);
        EXPECT_EQ(m_header.m_islandShouldBeDeactivated, 1);
    }

    // Three fills at two per piece need two pieces, the second with a single fill. The Jacobians
    // must wait for both.
    TEST_F(RecordedGraph, FillPiecesOfTwoTasksComeBetweenTheTaskCreationAndTheJacobians)
    {
        for (int i = 0; i < 3; i++)
            m_header.m_fills.m_fills.pushBack({ZV_NULL, 0, -1});
        EXPECT_EQ(run(), "0 1 2 16 16 4 7 8 8 8 8 9 11 12 10 13 13 14");
    }

    // With one iteration each micro step logs both batches and then the velocities: 8 8 9, twice.
    // The gravity is applied once, before the first step.
    TEST_F(RecordedGraph, MicroStepsRepeatTheBatches)
    {
        m_recorder.m_microSteps = 2;
        m_recorder.m_iterations = 1;
        EXPECT_EQ(run(), "0 1 2 4 7 8 8 9 8 8 9 11 12 10 13 13 14");
    }

    TEST_F(RecordedGraph, SingleThreadSolveAndSplit)
    {
        // The split check raises the broadphase's count to 2, one for the motion piece and one for
        // the split, so 12 may appear only after both 11 and 5. Without a solve task no export job
        // is logged, yet the export must still be marked finished.
        m_header.m_solveInSingleThread = 1;
        m_header.m_solveTasks.m_firstSolveJacobiansTask = ZV_NULL;
        m_header.m_splitCheckRequested = 1;
        m_header.m_tasks.m_numCallbackConstraints = 1;
        // Set-up callbacks before the Jacobians; the split is inserted in front of the solve; the
        // broadphase waits for the motion piece and the split.
        EXPECT_EQ(run(), "0 1 2 3 4 6 11 5 12 13 13 14");
        EXPECT_EQ(m_header.m_exportFinished, zvpBuildJacobianTaskHeader::EXPORT_FINISHED);
    }
} // namespace

namespace
{
    class RecordedGraphOnTwoThreads : public RecordedGraph
    {
    protected:
        RecordedGraphOnTwoThreads() : RecordedGraph(2) {}
    };

    // A solve task cut into parts takes one batch job per part where each job solves the part it is handed
    // (one thread, or tasks that do not know their batch), and at most one per thread where the jobs claim
    // the parts.
    TEST_F(RecordedGraph, BatchesOfTasksInPartsTakeAJobPerPart)
    {
        // Each iteration takes 4 + 2 jobs, so the two iterations log twelve batch jobs.
        m_solve[0].m_numParts = 4;
        m_solve[1].m_numParts = 2;
        EXPECT_EQ(run(), "0 1 2 4 7 8 8 8 8 8 8 8 8 8 8 8 8 9 11 12 10 13 13 14");
    }

    // Where the jobs claim the parts, an island whose widest batch has a part for every thread, or whose
    // batches all have one part, is solved by jobs that go on to the solve's end: one per thread or the one.
    // They apply the gravity and integrate the last step's velocities themselves, so neither is a job.
    class ClaimingGraphOnTwoThreads : public RecordedGraphOnTwoThreads
    {
    protected:
        // Only the first batch gets the given number of parts; the second keeps a count of 0,
        // which is treated as one part. Pointing each task at itself as the first of its batch is
        // what allows the jobs to claim parts, and it has to be done before the run.
        std::string runWithParts(int firstBatchParts, int microSteps)
        {
            m_recorder.m_microSteps = microSteps;
            m_solve[0].m_numParts = zvUint8(firstBatchParts);
            m_header.m_solveTasks.m_widestBatchParts = zvUint16(firstBatchParts);
            for (zvpSolveConstraintBatchTask& t : m_solve)
                t.m_firstTaskInBatch = &t;
            return run();
        }
    };

    // Four parts are enough for both threads, so two jobs solve both batches in both iterations.
    // Sub types 7 and 9 are missing from the log because the solve jobs do that work. The two
    // build tasks and the two exports also get one job per thread.
    TEST_F(ClaimingGraphOnTwoThreads, AWideIslandTakesAJobPerThreadToTheSolvesEnd)
    {
        EXPECT_EQ(runWithParts(4, 1), "0 1 2 4 4 8 8 11 12 10 10 13 13 14");
    }

    // The log is the same as with one micro step, since the jobs already handed out go on through
    // the second step.
    TEST_F(ClaimingGraphOnTwoThreads, AWideIslandsJobsGoThroughTheMicroStepsToo)
    {
        EXPECT_EQ(runWithParts(4, 2), "0 1 2 4 4 8 8 11 12 10 10 13 13 14");
    }

    // With one part in every batch a second job would find nothing to share, so a single 8 is
    // logged.
    TEST_F(ClaimingGraphOnTwoThreads, AnIslandOfSinglePartsTakesOneJob)
    {
        EXPECT_EQ(runWithParts(1, 1), "0 1 2 4 4 8 11 12 10 10 13 13 14");
    }

    class RecordedGraphOnFourThreads : public RecordedGraph
    {
    protected:
        RecordedGraphOnFourThreads() : RecordedGraph(4) {}
    };

    // Other islands take a job per thread and batch, at most one per part.
    TEST_F(RecordedGraphOnFourThreads, BatchesNarrowerThanTheThreadsEndWithTheirBatch)
    {
        // Two parts are fewer than the four threads, so the jobs stop at the end of their batch
        // and the gravity and velocities are jobs again. The build and export stages are limited
        // by their two tasks, not by the threads.
        m_solve[0].m_numParts = 2;
        m_header.m_solveTasks.m_widestBatchParts = 2;
        for (zvpSolveConstraintBatchTask& t : m_solve)
            t.m_firstTaskInBatch = &t;
        // Two jobs for the two parts of the first batch, one for the second batch's single part, twice.
        EXPECT_EQ(run(), "0 1 2 4 4 7 8 8 8 8 8 8 9 11 12 10 10 13 13 14");
    }

    TEST_F(JobGraph, PartsOfATaskAreHandedOutInOrder)
    {
        zvpSolveConstraintBatchTask solve[2] = {};
        solve[0].m_next = &solve[1];
        solve[1].m_isLastTaskInBatch = 1;
        // Both tasks are in one batch and have three parts each. All parts of the first task go
        // out before the second begins: piece 4 is part 1 of solve[1], as 4 / 3 = 1 and 4 % 3 = 1.
        solve[0].m_numParts = solve[1].m_numParts = 3;
        const std::vector<Entry> pieces = popAll(entry(zvpSolveConstraintBatchJob(base(), &solve[0], 0)));
        ASSERT_EQ(pieces.size(), 6u);
        for (int i = 0; i < 6; i++)
        {
            const zvpSolveConstraintBatchJob& job = zvpJobOf<zvpSolveConstraintBatchJob>(pieces[size_t(i)]);
            EXPECT_EQ(job.m_solveConstraintBatchTask, &solve[i / 3]) << i;
            EXPECT_EQ(job.m_part, i % 3) << i;
        }
    }
} // namespace
