/*
 * Runs the jobs of a multithreaded dynamics step straight from a job queue and compares what they
 * do to a world with a one-thread run or an ordinary step. BoxRow builds a row of boxes, repeats
 * the set-up that precedes a step's integrate phase, queues one integrate job for the active
 * islands and drains the queue. The queue's handler logs a job's sub-type and passes it to the
 * normal processing, except for post-collide jobs, which are finished here. The log is reached
 * through one file-wide pointer, so two runs may not overlap. Two tests need no queue and call the
 * split decision and the Jacobian build as plain functions.
 */
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuBroadPhaseJob.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuConstraintJobs.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuIntegrateJob.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpMtSimulationServices.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverExport.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfoSetup.h>
#include <Rigidsim/Dynamics/World/CommandQueue/zvpPhysicsCommandQueue.h>
#include <Rigidsim/Dynamics/World/Listener/zvpContactImpulseLimitBreachedListener.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJob.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJobQueueUtils.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>
#include <Rigidsim/Dynamics/World/Util/zvpMtThreadStructure.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpTestWorld.h>

#include "../../../zvpStepTestWorld.h"

#include "zvpCpuJobTestRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

namespace
{
    using Entry = zvJobQueue::JobQueueEntry;
    using Status = zvJobQueue::JobStatus;
    namespace U = zvpDynamicsJobQueueUtils;

    /// The sub-types that ran, and the post-collide job the simulation would bring.
    struct JobLog
    {
        // Guards add() alone. The two readers below go without it, so they belong after runJobs()
        // has returned and no handler is running.
        std::mutex m_lock;
        std::vector<int> m_subTypes;
        // Set by runJobs() and read by postCollide(), whose arguments name no world.
        zvpWorld* m_world = ZV_NULL;

        void add(int subType)
        {
            // Handlers may run on several threads at once, and two push_back calls on one vector
            // would race.
            std::lock_guard<std::mutex> guard(m_lock);
            m_subTypes.push_back(subType);
        }
        std::set<int> kinds() const { return std::set<int>(m_subTypes.begin(), m_subTypes.end()); }
        int count(int subType) const { return int(std::count(m_subTypes.begin(), m_subTypes.end(), subType)); }
    };
    // The handler is a plain function pointer without user data, so it finds its log here.
    // runJobs() sets the pointer before a job is queued and clears it after the queue has run out;
    // a handler called at another time would dereference null.
    JobLog* s_log;

    // Merges what the collide tasks left in the header they share: each task's constraint
    // information is added to the island's, and its queued commands are carried out on the world,
    // all between the begin and end of one constraint modification.
    Status postCollide(zvJobQueue& queue, Entry& e)
    {
        const zvpPostCollideJob& job = zvpJobOf<zvpPostCollideJob>(e);
        zvpAgentSectorHeader* header = job.m_header;
        zvpWorld* world = s_log->m_world;
        world->beginConstraintModification(job.m_island);
        // Merging goes by task index, not by the order in which the tasks finished, so the
        // commands reach the world in the same order for any number of threads.
        for (int i = 0; i < header->m_numTotalTasks; i++)
        {
            zvpAgentSectorHeader::JobInfo* info = header->jobInfo(i);
            job.m_island->m_constraintInfo.add(info->m_constraintInfo);
            zvpPhysicsCommandMachine::processCommands(world, info->m_commandQueue.begin(), info->m_commandQueue.m_size);
        }
        world->endConstraintModification(job.m_island);
        // Freed after the loop, since the infos are reached through the header. The job is not
        // read again either: the next line hands e over both as the finished job and as the place
        // for the next.
        zvpAgentSectorHeader::deallocate(header);
        return queue.finishJobAndGetNextJob(&e, e);
    }

    // Stands in front of the normal processing: logs the sub-type, then passes the job on, keeping
    // back post-collide jobs for postCollide(). The status returned is that of whichever function
    // ran the job.
    Status recordAndRun(zvJobQueue& queue, Entry& e)
    {
        // Copied out first, because the processing is given e to work on and may leave another job
        // in it.
        const int subType = zvpJobOf<zvpDynamicsJob>(e).m_jobSubType;
        // Logged before the job runs, so that a job which gives up still shows. The test with
        // refused solver memory relies on this.
        s_log->add(subType);
        if (subType == zvpDynamicsJob::DYNAMICS_JOB_POST_COLLIDE)
            return postCollide(queue, e);
        return zvpMtSimulationServices::processJob(queue, e);
    }

    zvpWorldCinfo continuousCinfo()
    {
        zvpWorldCinfo c;
        c.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS;
        return c;
    }

    /// A row of touching boxes, falling (n entities, n - 1 contacts) or on the ground (also one contact
    /// with the ground each), stepped by the jobs of a multithreaded step.
    class BoxRow
    {
    public:
        // Boxes stand one unit apart along x, at height 0.5 to rest on the ground or 20 to fall.
        // The two ordinary steps let the contacts come into being, so the first runJobs() already
        // has constraints to solve.
        explicit BoxRow(int n, bool onGround = true) : m_pile(continuousCinfo())
        {
            for (int i = 0; i < n; i++)
                m_pile.addBox(float(i), onGround ? 0.5f : 20.0f, 0.0f);
            m_pile.step();
            m_pile.step();
        }

        zvpWorld* world() const { return m_pile.m_world; }

        /// One integrate and collide of every active island through the job functions, on a queue of the given
        /// threads, run by as many (or by runningThreads of them).
        void runJobs(int threads, JobLog& log, int runningThreads = 0)
        {
            zvpWorld* w = world();
            // Both must be in place before the queue starts, as the handler reads them from
            // whatever thread it runs on.
            s_log = &log;
            log.m_world = w;
            // The step's parameters as the integrate phase of a step prepares them.
            zvpWorldDynamicsStepInfo& dynamics = w->m_dynamicsStepInfo;
            // The step starts at the simulation's own current time, so a second runJobs() on the
            // same row starts from the time the simulation has then reached.
            const zvReal now = w->m_simulation->m_currentPsiTime;
            dynamics.m_stepInfo = zvStepInfo(now, now + zvTest::STEP);
            zvpSolverInfoSetup::setStep(w->m_gravity, dynamics.m_stepInfo.m_deltaTime,
                                        dynamics.m_stepInfo.m_invDeltaTime, dynamics.m_solverInfo);
            zvpSolverInfoSetup::advanceDeactivationFlags(dynamics.m_solverInfo);
            zvpMtThreadStructure tl(w);
            tl.m_simulation = w->m_simulation;
            // Taken over only now that the times and the solver information are filled in, because
            // the jobs get their parameters through tl.
            tl.m_dynamicsStepInfo = dynamics;
            tl.m_collisionInput = *w->m_collisionInput;
            const zvStepInfo& step = tl.m_dynamicsStepInfo.m_stepInfo;
            zvpSolverInfoSetup::setQueryIn(tl.m_dynamicsStepInfo.m_solverInfo, step.m_deltaTime, step.m_invDeltaTime,
                                           w->m_violatedConstraintArray, tl.m_constraintQueryIn);
            // The queue is told of the given threads even when fewer run it. runJobs(4, log, 2)
            // makes a queue for four, run by the calling thread and one pool worker.
            zvJobQueue queue(zvTest::jobQueueInfo(threads));
            U::registerJobHandlers(queue, ZV_NULL, &recordAndRun);
            // The world is held for writing by this thread outside the jobs. For their run it is
            // marked for reading and critical operations are locked; afterwards the three steps
            // are undone in reverse order, with the operations that were put off attempted before
            // writing is marked again.
            w->unmarkForWrite();
            w->lockCriticalOperations();
            w->markForRead();
            // One job carries the first active island and the number of active islands. It points
            // at tl, which lives on this stack frame, so the queue must be run out before the
            // function returns.
            queue.addJob(zvpIntegrateJob(w->m_activeSimulationIslands[0], &tl, w->m_activeSimulationIslands.getSize()),
                         zvJobQueue::JOB_HIGH_PRIORITY);
            // Returns after the pool workers have finished too, so the marks below are not changed
            // under a running job.
            zvTest::processOnThreads(queue, runningThreads > 0 ? runningThreads : threads);
            w->unmarkForRead();
            w->unlockAndAttemptToExecutePendingOperations();
            w->markForWrite();
            s_log = ZV_NULL;
        }

        zvTest::Pile m_pile;
    };

    /// The broadphase's stored boxes, as floats.
    std::vector<float> broadPhaseBoxes(zvpWorld* world)
    {
        zvArray<zvAabb> aabbs;
        world->m_broadPhase->getAllAabbs(aabbs);
        std::vector<float> out;
        for (const zvAabb& aabb : aabbs)
            for (int i = 0; i < 3; i++)
            {
                // Six floats per box, axis by axis: min x, max x, min y, max y, min z, max z.
                out.push_back(aabb.m_min.getComponent(i));
                out.push_back(aabb.m_max.getComponent(i));
            }
        return out;
    }

    class zvpCpuJobs : public ::testing::Test
    {
    protected:
        // Runs once, before the first test of this fixture. The tests declared with plain TEST do
        // not go through it.
        static void SetUpTestSuite() { zvModuleRegistration::registerModule(); }
    };

    TEST(zvpCpuIntegrateJob, SplitCountersFollowTheIslandsLooseness)
    {
        zvTest::TestWorld world;
        struct Row
        {
            bool m_loose;
            bool m_needsCheck;
            int m_numConstraints;
            std::vector<int> m_splitOn;
            bool m_looseAfter;
        };
        // minDesiredIslandSize 10: a loose island of 10 is split every 4th check and loses the flag,
        // below that every 8th; a tight one only with a pending check, every 8th.
        const Row rows[] = {{true, false, 10, {4, 8, 12, 16}, false},
                            {true, false, 9, {8, 16}, true},
                            {false, true, 20, {8, 16}, false},
                            {false, false, 20, {}, false}};
        for (const Row& row : rows)
        {
            // A new island for each row, so no counter or flag carries over from the row before.
            zvpSimulationIsland island(world.m_world);
            island.m_splitCheckCounter = 0;
            island.m_numConstraints = row.m_numConstraints;
            std::vector<int> splitOn;
            for (int check = 1; check <= 16; check++)
            {
                // Set again before each check, because a split may clear it. In the first row the
                // splits at 4, 8, 12 and 16 do so, and nothing sets it after the sixteenth check,
                // hence false at the end; with 9 constraints the flag outlives the splits.
                if (row.m_loose)
                    island.m_looselyConnected = 1;
                island.m_needsSplitCheck = row.m_needsCheck ? 1 : 0;
                if (zvpCpuIntegrateJobUtil::decideSplit(island, 10, true))
                    splitOn.push_back(check);
            }
            EXPECT_EQ(splitOn, row.m_splitOn) << row.m_numConstraints;
            EXPECT_EQ(island.m_looselyConnected != 0, row.m_looseAfter) << row.m_numConstraints;
        }
    }

    TEST_F(zvpCpuJobs, SmallIslandsAreSolvedInlineLargeOnesByJobs)
    {
        // The multithread limit is 70: the larger of entity and constraint count decides.
        JobLog small;
        // 69 falling boxes have 68 contacts, so both counts stay under 70 and no accumulator job
        // may appear.
        BoxRow(69, false).runJobs(1, small);
        EXPECT_EQ(small.count(zvpDynamicsJob::DYNAMICS_JOB_INTEGRATE), 1);
        EXPECT_EQ(small.count(zvpDynamicsJob::DYNAMICS_JOB_BUILD_ACCUMULATORS), 0);
        // Its broadphase runs inside the integrate job, without a trip through the queue.
        EXPECT_EQ(small.count(zvpDynamicsJob::DYNAMICS_JOB_BROADPHASE), 0);

        JobLog large;
        // One box more reaches the limit by the entity count alone: 70 entities, 69 contacts.
        BoxRow(70, false).runJobs(1, large);
        for (int subType : {1, 4, 7, 8, 9, 10, 11, 12, 13})
            EXPECT_GE(large.count(subType), 1) << subType;
        EXPECT_EQ(large.count(zvpDynamicsJob::DYNAMICS_JOB_SOLVE_CONSTRAINTS), 0);

        // A body without constraints: integrated in place, or by a motion job when the world allows it.
        for (bool separate : {false, true})
        {
            BoxRow single(1, false);
            single.world()->m_allowIntegrationOfIslandsWithoutConstraintsInASeparateJob = separate;
            const std::vector<float> before = single.m_pile.transforms();
            const std::vector<float> boxesBefore = broadPhaseBoxes(single.world());
            JobLog log;
            single.runJobs(1, log);
            // The whole sequence is compared, order included, which is possible because a single
            // thread runs the queue.
            EXPECT_EQ(log.m_subTypes, (separate ? std::vector<int>{0, 11, 12} : std::vector<int>{0}));
            EXPECT_NE(single.m_pile.transforms(), before);
            EXPECT_NE(broadPhaseBoxes(single.world()), boxesBefore) << "the broadphase saw the motion";
        }
    }

    TEST_F(zvpCpuJobs, JobsGiveTheSameMotionsOnAnyNumberOfThreads)
    {
        // Filled by the one-thread round, which therefore compares with itself; the rounds with 2
        // and 4 threads are held against it. The floats must match exactly, with no tolerance.
        std::vector<float> reference;
        for (int threads : {1, 2, 4})
        {
            // A fresh row for each thread count, so that every round starts from the same two
            // ordinary steps.
            BoxRow row(80);
            const std::vector<float> before = row.m_pile.transforms();
            JobLog log;
            row.runJobs(threads, log);
            // With fewer than two batch jobs there would be no solving side by side to compare.
            EXPECT_GE(log.count(zvpDynamicsJob::DYNAMICS_JOB_SOLVE_CONSTRAINT_BATCH), 2);
            const std::vector<float> after = row.m_pile.transforms();
            EXPECT_NE(after, before);
            if (reference.empty())
                reference = after;
            EXPECT_EQ(after, reference) << threads;
        }
    }

    // A wide island's batch jobs go on to the solve's end. One handed out after the others have finished walks
    // the passes they solved and must solve nothing again: here the queue counts two threads and one runs both.
    TEST_F(zvpCpuJobs, ABatchJobHandedOutLateSolvesNothingAgain)
    {
        BoxRow reference(300);
        JobLog oneThread;
        reference.runJobs(1, oneThread);
        BoxRow late(300);
        JobLog log;
        late.runJobs(2, log, 1);
        // One batch job for each of the two threads the queue counts. The calling thread runs
        // both, one after the other, so the second is the late one.
        EXPECT_EQ(log.count(zvpDynamicsJob::DYNAMICS_JOB_SOLVE_CONSTRAINT_BATCH), 2);
        EXPECT_EQ(late.m_pile.transforms(), reference.m_pile.transforms());
    }

    // The build and export jobs take first the tasks of their thread's share of the island, then any left. On a
    // queue of four threads run by fewer, the shares of the threads that never come are built and exported by
    // the others: two steps (the second starts from the first's exported impulses) give the one-thread world.
    TEST_F(zvpCpuJobs, TasksOfThreadsThatNeverComeAreBuiltAndExportedByTheOthers)
    {
        BoxRow reference(300);
        JobLog oneThread;
        reference.runJobs(1, oneThread);
        reference.runJobs(1, oneThread);
        for (const int running : {1, 2, 4})
        {
            SCOPED_TRACE(running);
            BoxRow row(300);
            // One log takes both steps, so the counts below are sums over the two.
            JobLog log;
            row.runJobs(4, log, running);
            row.runJobs(4, log, running);
            EXPECT_GE(log.count(zvpDynamicsJob::DYNAMICS_JOB_BUILD_JACOBIANS), 4);
            EXPECT_GE(log.count(zvpDynamicsJob::DYNAMICS_JOB_SOLVE_EXPORT_RESULTS), 4);
            EXPECT_EQ(row.m_pile.transforms(), reference.m_pile.transforms());
        }
    }

    TEST_F(zvpCpuJobs, InlineSolveMovesBodiesAsTheSingleThreadedStep)
    {
        BoxRow single(10);
        BoxRow jobs(10);
        // Both rows have had the same two steps, and each now takes one more, one by an ordinary
        // step and one by jobs. Ten boxes on the ground have 10 entities and 19 contacts, well
        // under the limit, so the jobs solve inline.
        single.m_pile.step();
        JobLog log;
        jobs.runJobs(2, log);
        EXPECT_EQ(log.count(zvpDynamicsJob::DYNAMICS_JOB_BUILD_ACCUMULATORS), 0);
        EXPECT_EQ(jobs.m_pile.transforms(), single.m_pile.transforms());
    }

    /// Refuses every solver buffer.
    class RefusingSolver : public zvTest::FailingAllocator
    {
    public:
        RefusingSolver() : zvTest::FailingAllocator(0) {}
        void* allocateBuffer(int& size) override
        {
            // The size goes both ways: the request comes in and the amount granted goes out, here
            // nothing.
            size = 0;
            return ZV_NULL;
        }
    };

    TEST_F(zvpCpuJobs, SolverMemoryNeverGrantedFailsTheStep)
    {
        BoxRow row(10);
        zvMemoryRouter& router = zvMemoryRouter::getInstance();
        // Kept so that the real solver allocator can be put back before the row is torn down. The
        // row is declared before the refusing allocator and so outlives it.
        zvMemoryAllocator* solver = &router.solver();
        RefusingSolver refusing;
        router.setSolver(&refusing);
        const std::vector<float> before = row.m_pile.transforms();
        JobLog log;
        {
            zvTest::MessageCapture capture;
            row.runJobs(1, log);
            EXPECT_TRUE(capture.hasId(0xAD4355DA));
        }
        router.setSolver(solver);
        EXPECT_EQ(row.world()->m_simulation->getPreviousStepResult(), ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION);
        EXPECT_NE(zvGetOutOfMemoryState(), 0);
        // The state is global and would otherwise carry over into the tests that follow.
        zvSetOutOfMemoryState(0);
        // The island was neither integrated nor collided.
        EXPECT_EQ(log.m_subTypes, std::vector<int>{zvpDynamicsJob::DYNAMICS_JOB_INTEGRATE});
        EXPECT_EQ(row.m_pile.transforms(), before);
    }

    // An island whose integration header the heap refuses is not stepped, and the step says so.
    TEST_F(zvpCpuJobs, ARefusedIntegrationHeaderFailsTheStep)
    {
        BoxRow row(10);
        const std::vector<float> before = row.m_pile.transforms();
        // Turns down blocks of exactly this size and no others, so the rest of the step still gets
        // its memory.
        zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(),
                                                int(sizeof(zvpBuildJacobianTaskHeader)));
        JobLog log;
        {
            const zvTest::ScopedHeap scope(refusing);
            zvTest::MessageCapture capture;
            row.runJobs(1, log);
        }
        // Shows that a header was really asked for and refused; without it the checks below could
        // pass or fail for another reason.
        EXPECT_GT(refusing.m_refused, 0);
        EXPECT_EQ(row.world()->m_simulation->getPreviousStepResult(), ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION);
        EXPECT_NE(zvGetOutOfMemoryState(), 0);
        zvSetOutOfMemoryState(0);
        EXPECT_EQ(row.m_pile.transforms(), before);
    }

    TEST_F(zvpCpuJobs, ManifoldCallbackRequestsAreForContactsOnly)
    {
        // The id of the message counted below: none is expected for contacts, one for the joint.
        constexpr zvUint32 NOT_A_CONTACT = 0x0451ACE7;
        constexpr int request = zvpConstraintAtom::CALLBACK_REQUEST_NEW_CONTACT_POINT;
        BoxRow row(80);
        // Every contact of the island asks for the callback: none is reported.
        int contacts = 0;
        // A constraint sits in the master list of one of its bodies, so walking these lists over
        // the bodies meets each contact once.
        for (zvpRigidBody* body : row.m_pile.m_bodies)
            for (zvConstraintInternal& c : body->m_constraintsMaster)
                if (c.m_constraint->getData()->getType() == zvpConstraintData::CONSTRAINT_TYPE_CONTACT)
                {
                    c.m_callbackRequest |= zvUint8(request);
                    contacts++;
                }
        // More than 70 constraints take the island past the multithread limit. The row should have
        // 79 contacts between boxes and 80 with the ground, 159 together.
        ASSERT_GT(contacts, 70);
        JobLog log;
        {
            zvTest::MessageCapture capture;
            row.runJobs(1, log);
            // At least one callback job must have run, or the zero count that follows would prove
            // nothing.
            EXPECT_GE(log.count(zvpDynamicsJob::DYNAMICS_JOB_FIRE_JACOBIAN_SETUP_CALLBACK) +
                          log.count(zvpDynamicsJob::DYNAMICS_JOB_FIRE_LOCAL_SETUP_CALLBACKS),
                      1);
            EXPECT_EQ(capture.countId(NOT_A_CONTACT), 0);
        }
        // A ball-and-socket asking for it is.
        zvpConstraintInstance* joint =
            zvTest::ballSocket(row.m_pile.m_bodies[0], row.m_pile.m_bodies[1], zvVector4f(0.5f, 0.0f, 0.0f, 0.0f),
                               zvVector4f(-0.5f, 0.0f, 0.0f, 0.0f));
        row.world()->addConstraint(joint);
        // The flag lives in the internal record, so it is set once the joint has been added to the
        // world.
        joint->m_internal->m_callbackRequest |= zvUint8(request);
        {
            zvTest::MessageCapture capture;
            row.runJobs(1, log);
            // Exactly one: contacts still flagged from the first part must again add nothing.
            EXPECT_EQ(capture.countId(NOT_A_CONTACT), 1);
        }
        row.world()->removeConstraint(joint);
        joint->removeReference();
    }

    TEST_F(zvpCpuJobs, WithTheThreadChecksOnJobsMarkWithoutConflicts)
    {
        // The checks may already be on for the whole program. Only the test that switched them on
        // may switch them off, after the rows of the loop are gone.
        const bool ownsChecks = !zvMultiThreadCheck::isGlobalActive();
        if (ownsChecks)
            zvMultiThreadCheck::globalInit(&zvMemoryRouter::getInstance().heap());
        for (int threads : {1, 4})
        {
            BoxRow row(80);
            JobLog log;
            zvTest::MessageCapture capture;
            row.runJobs(threads, log);
            // Jobs of both the collide and the solve side must have run, or the silence checked
            // below would say little.
            EXPECT_GE(log.count(zvpDynamicsJob::DYNAMICS_JOB_AGENT_SECTOR), 1);
            EXPECT_GE(log.count(zvpDynamicsJob::DYNAMICS_JOB_BUILD_JACOBIANS), 1);
            EXPECT_TRUE(capture.lines().empty()) << threads << ": " << capture.text();
        }
        if (ownsChecks)
            zvMultiThreadCheck::globalQuit();
    }

    TEST(zvpCpuConstraintJobs, TasksEndWithEndRecordsOrGotoWhenChained)
    {
        // 80 bytes: the first task starts at 0 and the next at 48, leaving room behind the 16-byte
        // terminator to see stray writes.
        alignas(16) char schemas[3 * 16 + 32] = {};
        zvpConstraintQueryIn in;
        zvpJacobianSchema* first = reinterpret_cast<zvpJacobianSchema*>(schemas);
        zvpJacobianSchema* second = reinterpret_cast<zvpJacobianSchema*>(schemas + 48);
        struct Row
        {
            bool m_chain;
            // Where the following task's schemas start. In the last row it is the task's own
            // start, and the build then writes an end record although chaining is asked for.
            zvpJacobianSchema* m_next;
            int m_type;
            // Bytes from the task's start to the next one's: 48 in the chained row. It is compared
            // for goto records only.
            int m_offset;
        };
        // No atoms: the terminator is written at the task's start; a goto jumps to the next task.
        const Row rows[] = {{false, second, zvpJacobianSchema::SCHEMA_TYPE_END, 0},
                            {true, second, zvpJacobianSchema::SCHEMA_TYPE_GOTO, 48},
                            {true, first, zvpJacobianSchema::SCHEMA_TYPE_END, 0}};
        for (const Row& row : rows)
        {
            // A pattern other than zero, so that both the zeros of an end record and untouched
            // bytes can be told apart.
            std::memset(schemas, 0xCD, sizeof(schemas));
            const zvpBuildJacobianTaskInput task = {ZV_NULL, 0, ZV_NULL, first, row.m_next, row.m_chain};
            EXPECT_EQ(reinterpret_cast<char*>(zvpBuildJacobiansOfTask(in, task)), schemas + 16);
            const zvpJacobianGotoSchema& t = *reinterpret_cast<const zvpJacobianGotoSchema*>(schemas);
            EXPECT_EQ(int(t.m_type), row.m_type);
            if (row.m_type == zvpJacobianSchema::SCHEMA_TYPE_GOTO)
                EXPECT_EQ(t.m_offset, row.m_offset);
            else
                EXPECT_EQ(*reinterpret_cast<const zvUint32*>(schemas), 0u);
            EXPECT_EQ(static_cast<unsigned char>(schemas[16]), 0xCD) << "nothing past the terminator";
        }
    }
} // namespace
