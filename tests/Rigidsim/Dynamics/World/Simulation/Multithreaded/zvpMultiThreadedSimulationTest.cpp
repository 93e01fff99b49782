/*
 * Drives the multithreaded simulation through gtest, mostly from inside: the tests set its fields,
 * call its listeners and job functions directly, and read back what they left. Most tests own a
 * Pile, whose world is made from mtCinfo, and build on the MtSimulation fixture or on small
 * structs that hold such a pile. Work on bodies, agents and constraints outside a step runs
 * between lockCriticalOperations and the matching unlock, and the world is unmarked for write
 * before a step and marked again after it. Reports are checked by message id through a
 * MessageCapture alive at the time. The allocation tests rerun one scenario in a fresh world,
 * refusing one heap request further along in each run, until a run ends without reaching the
 * refused number.
 */
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMultiThreadedSimulation.h>

#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/BroadPhase/zvpThreadsParallelFor.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintListener.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/World/CommandQueue/zvpPhysicsCommandQueue.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldPostCollideListener.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJob.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpMtThreadStructure.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMtStepThreads.h>
#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
    using Entry = zvJobQueue::JobQueueEntry;
    using Sim = zvpMultiThreadedSimulation;

    using zvTest::mtCinfo;

    // Builds the queue setup for n CPU threads; everything else keeps its default.
    zvJobQueueCinfo threads(int n)
    {
        zvJobQueueCinfo c;
        c.m_jobQueueHwSetup.m_numCpuThreads = n;
        return c;
    }

    /// The dispatcher's table replaced by recording functions for the test's lifetime.
    class RecordedJobs
    {
    public:
        // The copy has to come before install, which overwrites the same table; the destructor
        // could otherwise not put the real functions back. Clearing s_calls drops what an earlier
        // test recorded.
        RecordedJobs()
        {
            std::copy(std::begin(Sim::s_jobFunctions), std::end(Sim::s_jobFunctions), m_saved);
            install(std::make_integer_sequence<int, Sim::NUM_JOB_FUNCTIONS>());
            s_calls.clear();
        }
        // Puts the saved functions back, also when a test returns early on a failed ASSERT, so
        // later tests that really step a world run the real jobs.
        ~RecordedJobs() { std::copy(std::begin(m_saved), std::end(m_saved), Sim::s_jobFunctions); }

        // Static because the table holds plain function pointers: a recording function has no
        // object through which it could reach a member.
        static inline std::vector<int> s_calls;

    private:
        // There is one instance per table index, so the number recorded is the slot the dispatcher
        // called and not a value read from the entry. Returning ALL_JOBS_FINISHED gives the test a
        // status it can tell from the NO_JOBS_AVAILABLE of a refused sub type.
        template <int N> static zvJobQueue::JobStatus record(zvJobQueue&, Entry&)
        {
            s_calls.push_back(N);
            return zvJobQueue::ALL_JOBS_FINISHED;
        }
        // The fold expression assigns record<0> to slot 0, record<1> to slot 1 and so on, for as
        // many slots as the table has.
        template <int... N> static void install(std::integer_sequence<int, N...>)
        {
            ((Sim::s_jobFunctions[N] = &record<N>), ...);
        }
        zvJobQueue::ProcessJobFunc m_saved[Sim::NUM_JOB_FUNCTIONS];
    };

    // Makes a queue entry with any sub type, known or not: the job is built as a valid integrate
    // job and its sub type is overwritten before it is written to the entry.
    Entry jobEntry(int subType, zvpMtThreadStructure* ts)
    {
        Entry entry;
        zvpDynamicsJob job(zvpDynamicsJob::DYNAMICS_JOB_INTEGRATE, 2, sizeof(zvpDynamicsJob), 0, ZV_NULL, ZV_NULL, ts);
        // The sub type is narrowed to 8 bits, so test values have to stay below 256; the 200 used
        // below fits.
        job.m_jobSubType = zvUint8(subType);
        zvpWriteJobToEntry(job, entry);
        return entry;
    }

    class MtSimulation : public ::testing::Test
    {
    protected:
        // The size goes to mtCinfo. The fixtures that need each lone box to keep its own island
        // pass 0 in place of the default 64.
        explicit MtSimulation(zvUint32 minDesiredIslandSize = 64) : m_pile(mtCinfo(minDesiredIslandSize)) {}

        // An unchecked cast, right only because mtCinfo asks for a multithreaded world; a pile
        // made from another setup must not be read through it.
        Sim* sim() const { return static_cast<Sim*>(m_pile.m_world->m_simulation); }

        zvTest::Pile m_pile;
    };

    TEST_F(MtSimulation, WorldCreatesItWithItsListenersAndConfiguration)
    {
        ASSERT_NE(sim(), nullptr);
        // The table is indexed by the types of the two handles, so a mixed pair has two cells, as
        // [1][2] and [2][1], and both have to lead to the same listener.
        zvpTypedBroadPhaseDispatcher* d = m_pile.m_world->m_broadPhaseDispatcher;
        EXPECT_EQ(d->m_broadPhaseListeners[1][1], &sim()->m_entityEntityBroadPhaseListener);
        for (auto cell : {std::pair{1, 2}, {2, 1}, {2, 2}})
            EXPECT_EQ(d->m_broadPhaseListeners[cell.first][cell.second], &sim()->m_phantomBroadPhaseListener);
        for (auto cell : {std::pair{1, 3}, {3, 1}, {2, 3}, {3, 2}, {3, 3}})
            EXPECT_EQ(d->m_broadPhaseListeners[cell.first][cell.second], &sim()->m_broadPhaseBorderListener);
        zvpMultithreadConfig config;
        // Set to 0 first, so the 70 expected below can only have been written by
        // getMultithreadConfig.
        config.m_maxNumConstraintsSolvedSingleThreaded = 0;
        sim()->getMultithreadConfig(config);
        EXPECT_EQ(config.m_maxNumConstraintsSolvedSingleThreaded, 70u);
        config.m_maxNumConstraintsSolvedSingleThreaded = 12;
        sim()->setMultithreadConfig(config, ZV_NULL);
        EXPECT_EQ(sim()->m_multithreadConfig.m_maxNumConstraintsSolvedSingleThreaded, 12u);
    }

    TEST_F(MtSimulation, ConstraintModificationLockKeepsItsSpinCountAndTakesAShortBackoff)
    {
        // Both are ints: swapped, the lock would spin a few pauses before sleeping.
        const zvCriticalSection* lock = m_pile.m_world->m_modifyConstraintCriticalSection;
        ASSERT_NE(lock, nullptr);
        EXPECT_EQ(4000, lock->getSpinCount());
        EXPECT_LE(lock->getMaxSpinBackoff(), 16);
    }

    // Stands for a handler of the application's own: it finishes its entry and fetches the next
    // job into the same one.
    zvJobQueue::JobStatus applicationJob(zvJobQueue& queue, Entry& entry)
    {
        return queue.finishJobAndGetNextJob(&entry, entry);
    }

    // Registers the application's handlers first and the step's afterwards; the second
    // registration must leave the first one's tables in place.
    TEST(MtSimulationJobTypes, TheStepKeepsTheHandlersOfTheApplicationsJobTypes)
    {
        zvJobQueue queue(threads(2));
        // Static so that it outlives the queue, which is declared before it and keeps the pointer:
        // the check below compares the stored pointer with this very array.
        static zvJobQueue::ProcessJobFunc funcs[1] = {&applicationJob};
        for (int type : {int(ZV_JOB_TYPE_OTHER), int(ZV_JOB_TYPE_USER_0)})
            queue.registerJobHandler(type, {funcs, 1, ZV_NULL, ZV_NULL});
        Sim::registerJobHandlersOnce(queue);
        for (int type : {int(ZV_JOB_TYPE_OTHER), int(ZV_JOB_TYPE_USER_0)})
            EXPECT_EQ(queue.m_jobFuncs[type].m_processJobFuncs, funcs) << type;
    }

    TEST_F(MtSimulation, DispatcherRoutesEverySubTypeAndRefusesUnknownOnes)
    {
        RecordedJobs recorded;
        zvJobQueue queue(threads(1));
        zvpMtThreadStructure* ts = m_pile.m_world->m_multithreadedSimulationJobData;
        // Sub type 14 is not in this list, and neither loop tries it.
        for (int subType : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17})
        {
            // Emptied for every sub type, so the comparison below proves exactly one call, to the
            // slot of that number.
            RecordedJobs::s_calls.clear();
            Entry entry = jobEntry(subType, ts);
            EXPECT_EQ(Sim::processNextJob(queue, entry), zvJobQueue::ALL_JOBS_FINISHED);
            EXPECT_EQ(RecordedJobs::s_calls, std::vector<int>{subType});
        }
        // 18 is the first number after the last one routed above, and 200 lies far beyond it. Both
        // must give a message and NO_JOBS_AVAILABLE without calling any slot.
        for (int subType : {18, 200})
        {
            RecordedJobs::s_calls.clear();
            zvTest::MessageCapture capture;
            Entry entry = jobEntry(subType, ts);
            EXPECT_EQ(Sim::processNextJob(queue, entry), zvJobQueue::NO_JOBS_AVAILABLE) << subType;
            EXPECT_TRUE(capture.hasId(0xAFE1A256)) << subType;
            EXPECT_TRUE(RecordedJobs::s_calls.empty());
        }
    }

    // Calls the listeners directly with hand-made pairs, so neither the phantoms nor the bare
    // handles have to be in the world.
    TEST_F(MtSimulation, PhantomPairsTellBothPhantomsAndBorderPairsNothing)
    {
        zvAabb aabb;
        aabb.m_min.set(-1.0f, -1.0f, -1.0f);
        aabb.m_max.set(1.0f, 1.0f, 1.0f);
        zvpAabbPhantom* p = new zvpAabbPhantom(aabb);
        zvpAabbPhantom* q = new zvpAabbPhantom(aabb);
        zvpTypedBroadPhaseHandlePair pq(p->getCollidableRw()->getBroadPhaseHandle(),
                                        q->getCollidableRw()->getBroadPhaseHandle());
        // One call must enter each phantom in the other's list, and the one removal below must
        // take both entries out again.
        sim()->m_phantomBroadPhaseListener.addCollisionPair(pq);
        ASSERT_EQ(p->getOverlappingCollidables().getSize(), 1);
        ASSERT_EQ(q->getOverlappingCollidables().getSize(), 1);
        EXPECT_EQ(p->getOverlappingCollidables()[0], q->getCollidableRw());
        EXPECT_EQ(q->getOverlappingCollidables()[0], p->getCollidableRw());
        sim()->m_phantomBroadPhaseListener.removeCollisionPair(pq);
        EXPECT_TRUE(p->getOverlappingCollidables().isEmpty());
        EXPECT_TRUE(q->getOverlappingCollidables().isEmpty());
        // Drops the reference each phantom was created with; they were never added to the world,
        // so nothing else in the test gives it up.
        p->removeReference();
        q->removeReference();

        // Two border handles: no owner is even looked up.
        zvpTypedBroadPhaseHandle a(zvpWorldObject::BROAD_PHASE_BORDER);
        zvpTypedBroadPhaseHandle b(zvpWorldObject::BROAD_PHASE_BORDER);
        zvpTypedBroadPhaseHandlePair ab(&a, &b);
        // Starts after the phantom part, so the empty check below speaks for the two border calls
        // alone.
        zvTest::MessageCapture capture;
        sim()->m_broadPhaseBorderListener.addCollisionPair(ab);
        sim()->m_broadPhaseBorderListener.removeCollisionPair(ab);
        EXPECT_TRUE(capture.lines().empty());
    }

    /// Adds and removes seen by the world's constraint listeners, in order.
    class ConstraintOrder : public zvpConstraintListener
    {
    public:
        // Both callbacks write to one list, so the order between adds and removes is kept too.
        void constraintAddedCallback(zvpConstraintInstance* c) override { m_events.push_back({c, true}); }
        void constraintRemovedCallback(zvpConstraintInstance* c) override { m_events.push_back({c, false}); }
        std::vector<std::pair<zvpConstraintInstance*, bool>> m_events;
    };

    /// Stores a task's results as its job does.
    void storeTask(zvpAgentSectorHeader* header, int task, const zvpConstraintInfo& info,
                   const std::vector<zvpPhysicsCommand>& commands)
    {
        // Queue sizes are in bytes, not commands: three commands take 3 * COMMAND_SIZE. The memcpy
        // below relies on the commands in the vector lying at that same stride.
        const int bytes = int(commands.size()) * zvpPhysicsCommandQueue::COMMAND_SIZE;
        // Copying an empty queue gives a heap queue with no commands but room for the given bytes,
        // which are then filled in directly.
        zvpPhysicsCommandQueue* queue = zvpPhysicsCommandQueue_copyToHeap(zvpPhysicsCommandQueue(), bytes);
        // A failed ASSERT leaves this helper only; the calling test runs on.
        ASSERT_NE(queue, nullptr);
        // An empty vector may give a null data(), which memcpy must not be passed even for zero
        // bytes.
        if (bytes != 0)
            std::memcpy(queue->begin(), commands.data(), std::size_t(bytes));
        // The memcpy went past the queue's own add functions, so its size has to be set by hand or
        // the commands would not count.
        queue->m_size = bytes;
        zvpAgentSectorHeader::JobInfo::store(header, task, info, *queue);
        zvpPhysicsCommandQueue_free(queue);
    }

    TEST_F(MtSimulation, PostCollideMergesTotalsAndRunsCommandsInTaskOrder)
    {
        zvpWorld* world = m_pile.m_world;
        std::vector<zvpConstraintInstance*> constraints;
        for (int i = 0; i < 3; i++)
        {
            zvpRigidBody* body = m_pile.addBox(4.0f * float(i), 5.0f, 0.0f);
            // The constraints are created but not added to the world: adding them is the work of
            // the stored commands, and getOwner stays null until then.
            constraints.push_back(zvTest::ballSocket(body, m_pile.m_ground, zvVector4f(0, 1, 0), zvVector4f(0, 6, 0)));
        }
        zvpSimulationIsland* island = m_pile.m_bodies[0]->getSimulationIsland();
        // Known starting totals, on which the tasks' results are merged: 1000 for the schemas'
        // size becomes 1150 with the tasks' 100, 50 and 0.
        island->m_constraintInfo = {96, 1000, 10, 10};
        ConstraintOrder order;
        // Added before the job runs, so that every constraint it adds is seen.
        world->addWorldConstraintListener(&order);

        zvpAgentSectorHeader* header = zvpAgentSectorHeader::allocate(4, 4);
        ASSERT_NE(header, nullptr);
        // Task 0: add the first, an unknown command, add the second (skipped); task 1: nothing; task 2: the
        // third; task 3 is no job's first task, so what its block holds is not looked at.
        const zvpConstraintInfo infos[3] = {{64, 100, 2, 3}, {32, 50, 1, 1}, {128, 0, 0, 0}};
        const std::vector<zvpPhysicsCommand> commands[3] = {
            {{zvpPhysicsCommand::TYPE_ADD_CONSTRAINT, 0, constraints[0]},
             {7, 0, constraints[1]},
             {zvpPhysicsCommand::TYPE_ADD_CONSTRAINT, 0, constraints[1]}},
            {},
            {{zvpPhysicsCommand::TYPE_ADD_CONSTRAINT, 0, constraints[2]}}};
        for (int i = 0; i < 3; i++)
            storeTask(header, i, infos[i], commands[i]);
        // Values that would show at once if they were merged: 512 would become the largest schema
        // and raise each sum. The command added next would likewise give the second constraint an
        // owner.
        header->jobInfo(3)->m_constraintInfo = {512, 512, 512, 512};
        header->jobInfo(3)->m_commandQueue.addConstraint(constraints[1], 0);

        zvpPostCollideJob job(zvpDynamicsJob(zvpDynamicsJob::DYNAMICS_JOB_POST_COLLIDE, 2, 48, island->m_storageIndex,
                                             island, ZV_NULL, world->m_multithreadedSimulationJobData),
                              header);
        zvTest::MessageCapture capture;
        // The commands change the world's constraints, so the job runs under the lock. The events
        // are counted after the unlock, which also runs anything the lock held back.
        world->lockCriticalOperations();
        EXPECT_EQ(zvpProcessPostCollideJob(*world->m_multithreadedSimulationJobData, ZV_NULL, job),
                  zvJobQueue::ALL_JOBS_FINISHED);
        world->unlockAndAttemptToExecutePendingOperations();
        // The unknown command of type 7 is reported. It ends its own task's commands, so the
        // second constraint is never added, while task 2 still runs.
        EXPECT_TRUE(capture.hasId(0xF02DDD12));
        // The job also marks the island's collision as done; a value left above 0 would say that
        // it still runs.
        EXPECT_EQ(island->m_collisionJobRunning, 0);
        // At least, not exactly: 1000 + 100 + 50 + 0 is the tasks' share, and the constraints just
        // added may raise it. The next test checks the exact sums without commands.
        EXPECT_GE(island->m_constraintInfo.m_sizeOfSchemas, 1150);
        EXPECT_EQ(job.m_header, nullptr) << "the header is freed";
        ASSERT_EQ(order.m_events.size(), 2u);
        // Task 0's constraint comes before task 2's. Running the commands by task number keeps the
        // result the same whichever thread ended first.
        EXPECT_EQ(order.m_events[0].first, constraints[0]);
        EXPECT_EQ(order.m_events[1].first, constraints[2]);
        EXPECT_EQ(constraints[1]->getOwner(), nullptr);

        // The listener is a local of this test, so it has to leave the world before it goes; the
        // removals below are then not recorded either.
        world->removeWorldConstraintListener(&order);
        for (zvpConstraintInstance* c : constraints)
        {
            // The second constraint was skipped and has no owner, so it must not be removed from
            // the world. All three still hold the reference from their creation, which is dropped
            // next.
            if (c->getOwner() != ZV_NULL)
                world->removeConstraint(c);
            c->removeReference();
        }
    }

    TEST_F(MtSimulation, PostCollideSumsExactlyWithoutCommands)
    {
        zvpRigidBody* body = m_pile.addBox(0.0f, 5.0f, 0.0f);
        zvpSimulationIsland* island = body->getSimulationIsland();
        // Kept to be put back at the end: the invented totals do not match the island's real
        // constraints, and the world goes on using the island until the fixture is gone.
        const zvpConstraintInfo before = island->m_constraintInfo;
        island->m_constraintInfo = {96, 1000, 10, 10};
        // Three tasks here, each with a stored result, so every block enters the sums.
        zvpAgentSectorHeader* header = zvpAgentSectorHeader::allocate(3, 2);
        ASSERT_NE(header, nullptr);
        const zvpConstraintInfo infos[3] = {{64, 100, 2, 3}, {32, 50, 1, 1}, {128, 0, 0, 0}};
        for (int i = 0; i < 3; i++)
            storeTask(header, i, infos[i], {});
        zvpWorld* world = m_pile.m_world;
        zvpPostCollideJob job(zvpDynamicsJob(zvpDynamicsJob::DYNAMICS_JOB_POST_COLLIDE, 2, 48, island->m_storageIndex,
                                             island, ZV_NULL, world->m_multithreadedSimulationJobData),
                              header);
        EXPECT_EQ(zvpProcessPostCollideJob(*world->m_multithreadedSimulationJobData, ZV_NULL, job),
                  zvJobQueue::ALL_JOBS_FINISHED);
        const zvpConstraintInfo& merged = island->m_constraintInfo;
        // The largest schema is a maximum and not a sum: of 96, 64, 32 and 128 it is 128. The
        // other three add up: 1000 + 100 + 50 + 0 = 1150, 10 + 2 + 1 + 0 = 13 and 10 + 3 + 1 + 0 =
        // 14.
        EXPECT_EQ(merged.m_maxSizeOfSchema, 128);
        EXPECT_EQ(merged.m_sizeOfSchemas, 1150);
        EXPECT_EQ(merged.m_numSolverResults, 13);
        EXPECT_EQ(merged.m_numSolverElemTemps, 14);
        island->m_constraintInfo = before;
    }

    // The header a merged collide gives back serves the next collide of as many tasks or a few more, emptied;
    // a small island's collide leaves it alone, and a larger or differently made one replaces it.
    TEST_F(MtSimulation, AgentSectorHeadersAreKeptForTheNextCollide)
    {
        // 40 commands are more than the 32 a block is made for below, so storing them makes the
        // block grow. They are stored but never run, so their constraint may be null.
        std::vector<zvpPhysicsCommand> many(40, zvpPhysicsCommand{zvpPhysicsCommand::TYPE_ADD_CONSTRAINT, 0, ZV_NULL});
        zvpPhysicsCommandQueue* commands =
            zvpPhysicsCommandQueue_copyToHeap(zvpPhysicsCommandQueue(), 40 * zvpPhysicsCommandQueue::COMMAND_SIZE);
        ASSERT_NE(commands, nullptr);
        std::memcpy(commands->begin(), many.data(), 40 * sizeof(zvpPhysicsCommand));
        commands->m_size = 40 * zvpPhysicsCommandQueue::COMMAND_SIZE;

        // Takes a header for 100 tasks with room for 32 commands in each task's block.
        zvpAgentSectorHeader* big = sim()->takeAgentSectorHeader(100, 32);
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(big->m_numTotalTasks, 100);
        // The eighth is rounded down: 100 + 100 / 8 = 112, as 300 + 300 / 8 = 337 further down.
        EXPECT_EQ(big->m_capacity, 112) << "an eighth more room";
        zvpAgentSectorHeader::JobInfo::store(big, 3, {1, 2, 3, 4}, *commands); // grows task 3's block
        zvpAgentSectorHeader::JobInfo::store(big, 5, {5, 6, 7, 8}, zvpPhysicsCommandQueue());
        sim()->giveBackAgentSectorHeader(big);

        // 105 tasks still fit the capacity of 112, so the same header comes back with its task and
        // open job counts set anew.
        EXPECT_EQ(sim()->takeAgentSectorHeader(105, 32), big);
        EXPECT_EQ(big->m_numTotalTasks, 105);
        EXPECT_EQ(big->m_openJobs, 105);
        // Task 3 had commands and a grown block, task 5 totals but no commands, and task 104 lies
        // beyond the 100 tasks of the first use. All must come back empty.
        for (int i : {3, 5, 104})
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(big->jobInfo(i)->m_commandQueue.m_size, 0);
            EXPECT_EQ(big->jobInfo(i)->m_constraintInfo.m_sizeOfSchemas, 0);
            EXPECT_EQ(big->jobInfo(i)->m_constraintInfo.m_numSolverElemTemps, 0);
        }
        // 640 bytes for 40 commands of 16 bytes: emptying sets the size to 0 but keeps the grown
        // room, so a like collide need not grow it again.
        EXPECT_EQ(big->jobInfo(3)->m_commandQueue.m_capacity, 40 * 16) << "a grown block keeps its room";
        sim()->giveBackAgentSectorHeader(big);

        zvpAgentSectorHeader* small = sim()->takeAgentSectorHeader(20, 32);
        ASSERT_NE(small, nullptr);
        EXPECT_NE(small, big) << "a small collide does not take a big island's header";
        // Giving back the small header must not push out the kept larger one; the next take proves
        // it.
        sim()->giveBackAgentSectorHeader(small);
        EXPECT_EQ(sim()->takeAgentSectorHeader(100, 32), big) << "the larger one stays";
        sim()->giveBackAgentSectorHeader(big);

        // The task count would fit, but the blocks are made for 4 commands instead of 32, so the
        // kept header does not serve.
        zvpAgentSectorHeader* fewerCommands = sim()->takeAgentSectorHeader(100, 4);
        ASSERT_NE(fewerCommands, nullptr);
        EXPECT_NE(fewerCommands, big);
        // Room for 4 commands of 16 bytes plus 32 bytes beside them makes 96 bytes a block.
        EXPECT_EQ(fewerCommands->m_sizeOfJobInfo, 4 * 16 + 32);
        sim()->giveBackAgentSectorHeader(fewerCommands);

        // 300 tasks are beyond any capacity kept so far, so a new header is needed.
        zvpAgentSectorHeader* more = sim()->takeAgentSectorHeader(300, 32);
        ASSERT_NE(more, nullptr);
        EXPECT_EQ(more->m_capacity, 337);
        sim()->giveBackAgentSectorHeader(more); // the world frees it with its simulation
        zvpPhysicsCommandQueue_free(commands);
    }

    TEST_F(MtSimulation, EmptyWorldStepPostsNothingAndAdvancesThePsi)
    {
        zvpWorld* world = m_pile.m_world;
        // The step wants the world unmarked, and the mark is taken again before the test reads the
        // time.
        world->unmarkForWrite();
        zvJobQueue queue(threads(1));
        const zvReal before = world->getCurrentPsiTime();
        // Without a thread pool the calling thread has to carry the whole step itself.
        EXPECT_EQ(world->stepMultithreaded(&queue, ZV_NULL, zvTest::STEP), ZV_STEP_RESULT_SUCCESS);
        world->markForWrite();
        EXPECT_FLOAT_EQ(world->getCurrentPsiTime(), before + zvTest::STEP);
        Entry entry;
        // Asks without waiting, since a waiting call on an empty queue could block the test.
        EXPECT_NE(queue.getNextJob(entry, zvJobQueue::DO_NOT_WAIT_FOR_NEXT_JOB), zvJobQueue::GOT_NEXT_JOB);
    }

    TEST_F(MtSimulation, FrameChecksReportAndProceed)
    {
        zvpWorld* world = m_pile.m_world;
        const zvReal before = world->getCurrentPsiTime();
        world->unmarkForWrite();
        zvJobQueue queue(threads(2));
        zvCpuThreadPoolCinfo poolInfo;
        zvCpuThreadPool* pool = new zvCpuThreadPool(poolInfo);
        {
            zvTest::MessageCapture capture;
            // Leaves the critical operations locked while the step begins. The step must report
            // this and still succeed, so the matching unlock comes only after the step has ended.
            world->markForWrite();
            world->lockCriticalOperations();
            world->unmarkForWrite();
            EXPECT_EQ(world->initMtStep(&queue, zvTest::STEP), ZV_STEP_RESULT_SUCCESS);
            EXPECT_TRUE(capture.hasId(0xAD000070));
            // This thread works off the jobs that initMtStep posted, which has to happen before
            // finishMtStep closes the step.
            queue.processAllJobs();
            // A pool without a queue is refused; the step still ends.
            EXPECT_EQ(world->finishMtStep(ZV_NULL, pool), ZV_STEP_RESULT_SUCCESS);
            EXPECT_TRUE(capture.hasId(0x67F55435));
            // The unlock may run operations that were held back, which change the world, so it is
            // done under the write mark.
            world->markForWrite();
            world->unlockAndAttemptToExecutePendingOperations();
            world->unmarkForWrite();
        }
        {
            zvTest::MessageCapture capture;
            EXPECT_EQ(world->initMtStep(&queue, zvTest::STEP), ZV_STEP_RESULT_SUCCESS);
            queue.processAllJobs();
            // Managing the queue alone while it releases its threads is reported.
            EXPECT_EQ(world->finishMtStep(&queue, ZV_NULL), ZV_STEP_RESULT_SUCCESS);
            EXPECT_TRUE(capture.hasId(0x67F55434));
        }
        pool->removeReference();
        world->markForWrite();
        // Both steps were reported but neither was dropped, so the time has gone on by two full
        // steps.
        EXPECT_FLOAT_EQ(world->getCurrentPsiTime(), before + 2 * zvTest::STEP);
    }

    class MtSmallIslands : public MtSimulation
    {
    protected:
        // With 0 as the desired size, the boxes of the test are not gathered into shared islands.
        MtSmallIslands() : MtSimulation(0) {}
    };

    TEST_F(MtSmallIslands, IslandsMadeDuringTheStepGoByTheirFirstUid)
    {
        zvpWorld* world = m_pile.m_world;
        for (int i = 0; i < 4; i++)
            m_pile.addBox(3.0f * float(i), 5.0f, 0.0f);
        world->unmarkForWrite();
        // Begins the step on this thread alone, without a queue; the test then changes the island
        // list before finishMtStep ends the step.
        ASSERT_EQ(sim()->stepBeginSt(ZV_NULL, zvTest::STEP), ZV_STEP_RESULT_SUCCESS);
        // As if the step had split them off in thread order.
        zvArray<zvpSimulationIsland*>& islands = world->m_activeSimulationIslands;
        ASSERT_EQ(islands.getSize(), 4);
        // Island 0 counts as there before the step, and islands 1 to 3 as made during it.
        const int first = 1;
        // Turns islands 1, 2, 3 into 3, 2, 1, so the order checked below can only come from the
        // sorting at the step's end.
        std::reverse(islands.begin() + first, islands.end());
        // Tells the step's end where the new islands start; those before this index are not sorted
        // in.
        sim()->m_numActiveIslandsAtPartitionStart = first;
        ASSERT_EQ(sim()->finishMtStep(ZV_NULL, ZV_NULL), ZV_STEP_RESULT_SUCCESS);
        world->markForWrite();
        for (int i = first; i < islands.getSize(); i++)
        {
            // An island's storage index has to be its place in the active list, so sorting must
            // renumber the islands it moves.
            EXPECT_EQ(islands[i]->m_storageIndex, i);
            // The first new island is not compared with island 0, which is outside the sorted
            // part.
            if (i > first)
            {
                EXPECT_LT(islands[i - 1]->m_entities[0]->getUid(), islands[i]->m_entities[0]->getUid());
            }
        }
    }

    /// Reads the queue's finishing flags while the post-collide callbacks run.
    class FlagsDuringCollide : public zvpWorldPostCollideListener
    {
    public:
        explicit FlagsDuringCollide(zvJobQueue& queue) : m_queue(queue) {}
        // Runs inside the step, after collision, and copies the flags the queue has at that
        // moment; the test reads the copy once the step is over.
        void postCollideCallback(zvpWorld*, const zvStepInfo&) override
        {
            m_flags = m_queue.getMasterThreadFinishingFlags();
        }
        // Held by reference, so the queue has to outlive the listener; the test declares the queue
        // first.
        zvJobQueue& m_queue;
        zvUint32 m_flags = 0;
    };

    TEST_F(MtSimulation, TheTimeOfImpactPhaseHasItsFinishingFlagsAndTheFullQueueDropsEvents)
    {
        zvpWorld* world = m_pile.m_world;
        m_pile.addBox(0.0f, 5.0f, 0.0f);
        zvJobQueue queue(threads(2));
        // The caller's own setting, which the step has to replace for the time of impact phase and
        // then give back unchanged.
        queue.setMasterThreadFinishingFlags(0x5);
        FlagsDuringCollide listener(queue);
        world->addWorldPostCollideListener(&listener);
        zvCpuThreadPoolCinfo poolInfo;
        zvCpuThreadPool* pool = new zvCpuThreadPool(poolInfo);
        world->unmarkForWrite();
        EXPECT_EQ(world->stepMultithreaded(&queue, pool, zvTest::STEP), ZV_STEP_RESULT_SUCCESS);
        world->markForWrite();
        EXPECT_EQ(listener.m_flags, Sim::TOI_FINISHING_FLAGS);
        EXPECT_EQ(queue.getMasterThreadFinishingFlags(), 0x5u) << "restored after the step";
        // The listener is a local of this test and must not stay registered once it is gone.
        world->removeWorldPostCollideListener(&listener);
        pool->removeReference();

        // A full event queue: the event is dropped after the warning.
        zvpRigidBody* other = m_pile.addBox(0.0f, 6.0f, 0.0f);
        world->lockCriticalOperations();
        zvpAgentNnEntry* entry = zvpWorldAgentUtil::addAgent(m_pile.m_bodies[0]->getCollidableRw(),
                                                             other->getCollidableRw(), *world->m_collisionInput);
        ASSERT_NE(entry, nullptr);
        zvpProcessCollisionOutput output(ZV_NULL);
        output.m_toi.m_time = sim()->getCurrentTime();
        const int capacity = sim()->m_toiEvents.getCapacity();
        // Fills the queue to its capacity without making it grow. The entries are not real events,
        // so they are cleared below before any step could read them.
        sim()->m_toiEvents.setSize(capacity);
        zvTest::MessageCapture capture;
        sim()->addToiEvent(output, *entry, &sim()->m_toiQueueCriticalSection);
        EXPECT_TRUE(capture.hasId(0xF0323454));
        // An unchanged size means the event was neither stored nor made to grow the array.
        EXPECT_EQ(sim()->m_toiEvents.getSize(), capacity);
        sim()->m_toiEvents.clear();
        zvpWorldAgentUtil::removeAgent(entry, world);
        world->unlockAndAttemptToExecutePendingOperations();
    }

    /// Four boxes apart in the air, each an island of its own; the agents the test makes go at the end.
    struct MtPairsWorld
    {
        // A desired island size of 0 and 3 m between the boxes keep them in four separate islands.
        MtPairsWorld() : m_pile(mtCinfo(0))
        {
            for (int i = 0; i < 4; i++)
                m_boxes.push_back(m_pile.addBox(3.0f * float(i), 5.0f, 0.0f));
        }
        ~MtPairsWorld()
        {
            zvpWorld* world = m_pile.m_world;
            world->lockCriticalOperations();
            // Every pair comes up in both orders; an agent removed the first time is simply not
            // found the second time. The members are still alive here, since the destructor's body
            // runs before they go.
            for (zvpRigidBody* a : m_boxes)
                for (zvpRigidBody* b : m_boxes)
                    if (zvpAgentNnEntry* e = zvAgentNnMachine_FindAgent(a->getCollidable(), b->getCollidable()))
                        zvpWorldAgentUtil::removeAgent(e, world);
            world->unlockAndAttemptToExecutePendingOperations();
        }
        Sim* sim() const { return static_cast<Sim*>(m_pile.m_world->m_simulation); }

        // Declared before the box list, because the constructor fills the list from the pile.
        zvTest::Pile m_pile;
        std::vector<zvpRigidBody*> m_boxes;
    };

    /// Two moving boxes of two islands in the air.
    class MtPairs : public MtSimulation
    {
    protected:
        // Small islands stay apart.
        MtPairs() : MtSimulation(0)
        {
            m_a = m_pile.addBox(0.0f, 5.0f, 0.0f);
            m_b = m_pile.addBox(3.0f, 5.0f, 0.0f);
        }
        // The broadphase never saw these pairs overlap, so the agents the test made go here.
        ~MtPairs() override
        {
            zvpWorld* world = m_pile.m_world;
            world->lockCriticalOperations();
            // Looks for agents between m_a and m_b or the ground only. A test that makes an agent
            // for any other pair has to remove it itself.
            for (zvpEntity* other : {static_cast<zvpEntity*>(m_b), static_cast<zvpEntity*>(m_pile.m_ground)})
                if (zvpAgentNnEntry* e = zvAgentNnMachine_FindAgent(m_a->getCollidable(), other->getCollidable()))
                    zvpWorldAgentUtil::removeAgent(e, world);
            world->unlockAndAttemptToExecutePendingOperations();
        }
        // Keeps the order of its arguments, so pair(x, y) and pair(y, x) hold their handles the
        // other way round.
        zvpTypedBroadPhaseHandlePair pair(zvpEntity* x, zvpEntity* y)
        {
            return zvpTypedBroadPhaseHandlePair(x->getCollidableRw()->getBroadPhaseHandle(),
                                                y->getCollidableRw()->getBroadPhaseHandle());
        }
        bool hasAgent(zvpEntity* x, zvpEntity* y)
        {
            return zvAgentNnMachine_FindAgent(x->getCollidable(), y->getCollidable()) != ZV_NULL;
        }
        zvpRigidBody* m_a;
        zvpRigidBody* m_b;
    };

    TEST_F(MtPairs, CrossIslandPairsWaitForTheStepEndAndFixedPairsDoNot)
    {
        Sim* s = sim();
        zvpTypedBroadPhaseHandlePair ab = pair(m_a, m_b);
        zvpTypedBroadPhaseHandlePair ag = pair(m_a, m_pile.m_ground);
        ASSERT_NE(m_a->getSimulationIsland(), m_b->getSimulationIsland());
        // Set by hand because no step is running: while it is true, the listener puts pairs of two
        // islands aside instead of making their agents.
        s->m_collectCrossIslandPairs = true;
        s->m_entityEntityBroadPhaseListener.addCollisionPair(ab);
        s->m_entityEntityBroadPhaseListener.addCollisionPair(ag);
        // Two pairs were added but one was collected: the ground is fixed, so its pair joins no
        // islands and is handled at once.
        EXPECT_EQ(s->m_addedCrossIslandPairs.getSize(), 1);
        EXPECT_FALSE(hasAgent(m_a, m_b));
        EXPECT_TRUE(hasAgent(m_a, m_pile.m_ground)) << "a pair with a fixed body gets its agent at once";

        // Found and lost in one step: nothing.
        s->m_entityEntityBroadPhaseListener.removeCollisionPair(ab);
        m_pile.m_world->lockCriticalOperations();
        s->handleCrossIslandPairs();
        m_pile.m_world->unlockAndAttemptToExecutePendingOperations();
        EXPECT_FALSE(hasAgent(m_a, m_b));
        EXPECT_NE(m_a->getSimulationIsland(), m_b->getSimulationIsland());

        // Kept to the end: the islands merge and the agent exists.
        s->m_entityEntityBroadPhaseListener.addCollisionPair(ab);
        // Handling the pairs merges islands and makes agents, so it runs under the lock.
        m_pile.m_world->lockCriticalOperations();
        s->handleCrossIslandPairs();
        m_pile.m_world->unlockAndAttemptToExecutePendingOperations();
        s->m_collectCrossIslandPairs = false;
        EXPECT_TRUE(hasAgent(m_a, m_b));
        EXPECT_EQ(m_a->getSimulationIsland(), m_b->getSimulationIsland());
        // The handled pairs have to leave the list, or the next step would take them for new ones.
        EXPECT_TRUE(s->m_addedCrossIslandPairs.isEmpty());
    }

    /// Refuses the request counted m_refuse from 0 among the small ones, where the merged islands' entity
    /// lists grow (the agents' larger blocks are left alone).
    class RefuseOneSmall : public zvTest::ForwardingAllocator
    {
    public:
        using zvTest::ForwardingAllocator::ForwardingAllocator;
        void* allocateBlock(int size) override
        {
            // Larger requests are passed on without being counted, as the && stops before the
            // increment. With m_refuse at 2 the third small request gets null, and those after it
            // go through again.
            return size <= 32 && m_count++ == m_refuse ? ZV_NULL : m_next.allocateBlock(size);
        }
        int m_count = 0;
        // The count starts at 0, so -1 matches no request and refuses none.
        int m_refuse = -1;
    };

    // Three pairs joining four islands, handled under each small request refused in turn: a pair gets its agent
    // only with both bodies in one island, or two threads could write a body of either island.
    TEST(MtPairsRefused, ARefusedMergeLeavesThePairWithoutAnAgent)
    {
        // The first two pairs make two islands of two boxes, and the third joins these, so merges
        // of single boxes and of grown islands are both met.
        const int pairs[3][2] = {{0, 1}, {2, 3}, {1, 2}};
        int refusedMerges = 0;
        // Has no upper bound of its own: it ends at the first run whose small requests never reach
        // the refused number. If 5 were made, runs 0 to 4 would each refuse one and run 5 would
        // refuse none.
        for (int refuse = 0;; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << "request " << refuse << " refused");
            // A new world for every run, so a merge refused in one run leaves nothing behind for
            // the next.
            MtPairsWorld w;
            w.sim()->m_collectCrossIslandPairs = true;
            for (const auto& p : pairs)
            {
                zvpTypedBroadPhaseHandlePair pair(w.m_boxes[p[0]]->getCollidableRw()->getBroadPhaseHandle(),
                                                  w.m_boxes[p[1]]->getCollidableRw()->getBroadPhaseHandle());
                w.sim()->m_entityEntityBroadPhaseListener.addCollisionPair(pair);
            }
            RefuseOneSmall refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            zvTest::MessageCapture capture;
            w.m_pile.m_world->lockCriticalOperations();
            {
                // Only the handling runs on the refusing heap; building the world and checking the
                // result do not touch the count.
                zvTest::ScopedHeap scope(refusing);
                w.sim()->handleCrossIslandPairs();
            }
            int agents = 0;
            for (const auto& p : pairs)
                if (zvAgentNnMachine_FindAgent(w.m_boxes[p[0]]->getCollidable(), w.m_boxes[p[1]]->getCollidable()))
                {
                    agents++;
                    // The rule under test: a refused merge may cost a pair its agent, but an agent
                    // between two islands must not exist.
                    EXPECT_EQ(w.m_boxes[p[0]]->getSimulationIsland(), w.m_boxes[p[1]]->getSimulationIsland())
                        << "pair " << p[0] << "-" << p[1];
                }
            w.m_pile.m_world->unlockAndAttemptToExecutePendingOperations();
            w.sim()->m_collectCrossIslandPairs = false;
            // Counts the runs in which a refused merge was reported, at most one a run.
            refusedMerges += capture.hasId(0x5A17E006) ? 1 : 0;
            if (refusing.m_count <= refuse)
            {
                // Nothing was refused in this run, so all three pairs must have their agents.
                EXPECT_EQ(3, agents);
                break;
            }
        }
        // Makes sure that some refusal really hit a merge; without it the loop could pass without
        // testing one.
        EXPECT_GT(refusedMerges, 0);
    }

    /// Refuses the request counted m_refuse from 0 (every request below it and after it goes through).
    class RefuseOne : public zvTest::ForwardingAllocator
    {
    public:
        using zvTest::ForwardingAllocator::ForwardingAllocator;
        void* allocateBlock(int size) override
        {
            // Counts requests of every size, unlike RefuseOneSmall, and counts the refused one
            // too.
            return m_count++ == m_refuse ? ZV_NULL : m_next.allocateBlock(size);
        }
        int m_count = 0;
        int m_refuse = -1;
    };

    /// A box and boxes of islands of their own 3 m apart in the air, for a batch's or a gather's pairs.
    struct BoxAmongIslands
    {
        // Declared first because the box below is created from it while the members are
        // initialised in order.
        zvTest::Pile m_pile{mtCinfo(0)};
        zvpRigidBody* m_box = m_pile.addBox(0.0f, 5.0f, 0.0f);

        Sim* sim() const { return static_cast<Sim*>(m_pile.m_world->m_simulation); }
        static zvpTypedBroadPhaseHandle* handle(zvpEntity* e) { return e->getCollidableRw()->getBroadPhaseHandle(); }
        // Other box i stands at x = 3 * (i + 1), so box 0 is 3 m from m_box and none shares its
        // place.
        zvpRigidBody* addOther(int i) { return m_pile.addBox(3.0f * float(i + 1), 5.0f, 0.0f); }
    };

    // One box's batch of pairs found and then lost, as its island's broadphase job hands them over: 70 with
    // boxes of other islands wait for the step's end, in the batch's order, and the pair with the ground,
    // amid them, gets its agent and loses it at once. Under each heap request refused in turn a batch either
    // leaves every pair to the one-by-one path (false, nothing collected) or collects every one.
    TEST(MtPairsBatch, ABatchCollectsItsCrossIslandPairsInOrderAndHandlesTheRest)
    {
        constexpr int NUM_OTHERS = 70;
        constexpr int GROUND_AT = 35;
        // Starts at -1, a run with nothing refused, in which both batches must succeed; from 0 on
        // one request is refused in each run.
        for (int refuse = -1;; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << "request " << refuse << " refused");
            BoxAmongIslands w;
            zvTest::Pile& pile = w.m_pile;
            zvpWorld* world = pile.m_world;
            zvpRigidBody* a = w.m_box;
            std::vector<zvpTypedBroadPhaseHandlePair> pairs;
            for (int i = 0; i < NUM_OTHERS; i++)
            {
                // The ground's pair goes in before that of other box 35, so it is pairs[35] and
                // the list has 71 entries.
                if (i == GROUND_AT)
                    pairs.emplace_back(w.handle(a), w.handle(pile.m_ground));
                zvpRigidBody* other = w.addOther(i);
                // Either order of the handles: the step's end puts each pair in its own order.
                if (i % 3 == 0)
                    pairs.emplace_back(w.handle(other), w.handle(a));
                else
                    pairs.emplace_back(w.handle(a), w.handle(other));
            }
            // Compares the collected pairs with the batch, leaving out the ground's. From there on
            // the two indices are one apart: pairs[36] has to be collected[35].
            auto expectCollected = [&](const zvArray<zvpBroadPhaseHandlePair>& collected)
            {
                ASSERT_EQ(collected.getSize(), NUM_OTHERS);
                int c = 0;
                for (int k = 0; k < int(pairs.size()); k++)
                    if (k != GROUND_AT)
                    {
                        EXPECT_EQ(collected[c].m_a, pairs[k].m_a) << "pair " << k;
                        EXPECT_EQ(collected[c].m_b, pairs[k].m_b) << "pair " << k;
                        c++;
                    }
            };
            Sim* s = w.sim();
            zvpSimulationIsland* island = a->getSimulationIsland();
            zvBpTest::ThreadsParallelFor threads;
            const zvpBroadPhaseParallelFor::Scope scope(&threads);
            // One counter serves both batches: the numbers run on from the adding into the
            // removing, so in time each request of either call is refused.
            RefuseOne refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            s->m_collectCrossIslandPairs = true;
            world->lockCriticalOperations();
            bool added, removed;
            {
                zvTest::MessageCapture capture;
                zvTest::ScopedHeap heap(refusing);
                added = s->addAgentsOfNewPairs(island, pairs.data(), int(pairs.size()), ZV_NULL);
            }
            // A batch that says false must have collected nothing, because the caller then takes
            // every pair one by one and would collect some twice.
            if (added)
                expectCollected(s->m_addedCrossIslandPairs);
            else
                EXPECT_TRUE(s->m_addedCrossIslandPairs.isEmpty());
            const bool groundAgent =
                zvAgentNnMachine_FindAgent(a->getCollidable(), pile.m_ground->getCollidable()) != ZV_NULL;
            // A batch that succeeded must have given the ground's pair its agent. After a refused
            // one the test accepts either outcome.
            EXPECT_TRUE(groundAgent || !added);
            {
                zvTest::MessageCapture capture;
                zvTest::ScopedHeap heap(refusing);
                removed = s->removeAgentsOfLostPairs(island, pairs.data(), int(pairs.size()));
            }
            if (removed)
            {
                expectCollected(s->m_removedCrossIslandPairs);
                EXPECT_EQ(zvAgentNnMachine_FindAgent(a->getCollidable(), pile.m_ground->getCollidable()), nullptr);
            }
            else
                EXPECT_TRUE(s->m_removedCrossIslandPairs.isEmpty());
            // When the removal was refused, or left everything to the caller, the ground's agent
            // may still be there and has to go before the world does.
            if (zvpAgentNnEntry* e = zvAgentNnMachine_FindAgent(a->getCollidable(), pile.m_ground->getCollidable()))
                zvpWorldAgentUtil::removeAgent(e, world);
            s->m_addedCrossIslandPairs.clear();
            s->m_removedCrossIslandPairs.clear();
            world->unlockAndAttemptToExecutePendingOperations();
            s->m_collectCrossIslandPairs = false;
            // The run without a refusal never ends the loop. A later run ends it when the two
            // batches together made no more than refuse requests, so that nothing was refused.
            if (refuse == -1)
                ASSERT_TRUE(added && removed);
            else if (refusing.m_count <= refuse)
                break;
        }
    }

    // A box's 40 pairs with boxes of other islands found one by one through the listener, and 20 of them
    // lost, while the thread gathers: they wait until the gather goes and then lie in the step's lists in the
    // order they came, also under each heap request refused in turn (the gather's lists grow three times).
    TEST(MtPairsBatch, AGatherPutsTheListenersPairsInTheStepsListsInTheirOrderWhenItGoes)
    {
        constexpr int NUM_OTHERS = 40;
        for (int refuse = -1;; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << "request " << refuse << " refused");
            BoxAmongIslands w;
            std::vector<zvpTypedBroadPhaseHandlePair> pairs;
            for (int i = 0; i < NUM_OTHERS; i++)
                pairs.emplace_back(w.handle(w.m_box), w.handle(w.addOther(i)));
            Sim* s = w.sim();
            s->m_collectCrossIslandPairs = true;
            RefuseOne refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            {
                zvTest::MessageCapture capture;
                zvTest::ScopedHeap heap(refusing);
                // Declared after the refusing heap, so it goes first: when its destructor hands
                // the pairs over to the step's lists, requests can still be refused.
                Sim::CrossIslandPairsGather gather(s);
                for (zvpTypedBroadPhaseHandlePair& pair : pairs)
                    s->m_entityEntityBroadPhaseListener.addCollisionPair(pair);
                // Loses pairs 0, 2, 4 up to 38, which makes 20.
                for (int k = 0; k < NUM_OTHERS; k += 2)
                    s->m_entityEntityBroadPhaseListener.removeCollisionPair(pairs[k]);
                // Checked in the unrefused run only. Under a refusal the test asks just for the
                // final lists, not for where the pairs wait until then.
                if (refuse == -1)
                {
                    EXPECT_TRUE(s->m_addedCrossIslandPairs.isEmpty());
                    EXPECT_TRUE(s->m_removedCrossIslandPairs.isEmpty());
                }
            }
            EXPECT_EQ(Sim::CrossIslandPairsGather::forThisThread(s), nullptr);
            // Holds in the refused runs too: a refusal may change the way a pair takes, but must
            // not lose or double it.
            ASSERT_EQ(s->m_addedCrossIslandPairs.getSize(), NUM_OTHERS);
            ASSERT_EQ(s->m_removedCrossIslandPairs.getSize(), NUM_OTHERS / 2);
            for (int k = 0; k < NUM_OTHERS; k++)
            {
                // Comparing m_b is enough to tell the pairs apart, since m_a is the same box in
                // all of them.
                EXPECT_EQ(s->m_addedCrossIslandPairs[k].m_b, pairs[k].m_b) << "added " << k;
                if (k % 2 == 0)
                {
                    // Only even pairs were lost, so pair k lies at k / 2: pair 38 is the last one,
                    // at 19.
                    EXPECT_EQ(s->m_removedCrossIslandPairs[k / 2].m_b, pairs[k].m_b) << "removed " << k;
                }
            }
            // The collected pairs point at handles of this run's boxes, so they are dropped before
            // the world goes.
            s->m_addedCrossIslandPairs.clear();
            s->m_removedCrossIslandPairs.clear();
            s->m_collectCrossIslandPairs = false;
            if (refuse >= 0 && refusing.m_count <= refuse)
                break;
        }
    }

    TEST_F(MtPairs, TheJobsEventChecksSeeEventsQueuedBeforeTheStepAndDuringIt)
    {
        // The checks skip their lock while the jobs run with no event queued; an event queued before the
        // step or by a job must still be found.
        zvpWorld* world = m_pile.m_world;
        Sim* s = sim();
        world->lockCriticalOperations();
        zvpAgentNnEntry* entry =
            zvpWorldAgentUtil::addAgent(m_a->getCollidableRw(), m_b->getCollidableRw(), *world->m_collisionInput);
        world->unlockAndAttemptToExecutePendingOperations();
        ASSERT_NE(entry, nullptr);
        zvpProcessCollisionOutput output(ZV_NULL);
        // The event lies at the current time, so it counts for the step about to begin.
        output.m_toi.m_time = s->getCurrentTime();
        enum Queued
        {
            NONE,
            BEFORE_THE_STEP,
            BY_A_JOB
        };
        // The second NONE at the end shows that the runs with an event leave nothing behind that
        // would still be reported.
        for (Queued queued : {NONE, BEFORE_THE_STEP, BY_A_JOB, NONE})
        {
            // Queued before stepBeginSt, so the step has to notice an event that was there
            // already.
            if (queued == BEFORE_THE_STEP)
                s->addToiEvent(output, *entry, &s->m_toiQueueCriticalSection);
            world->unmarkForWrite();
            ASSERT_EQ(s->stepBeginSt(ZV_NULL, zvTest::STEP), ZV_STEP_RESULT_SUCCESS);
            // Queued after the step began, as a job would do it, so what was known at the step's
            // begin no longer holds.
            if (queued == BY_A_JOB)
                s->addToiEvent(output, *entry, &s->m_toiQueueCriticalSection);
            {
                zvTest::MessageCapture capture;
                zvpEntity* entities[1] = {m_a};
                // One check goes by entity and the other by agent. The planted event concerns m_a
                // and this agent, so both must report it, and both must stay silent without one.
                s->checkNoCollisionInformationForEntities(entities, 1, world);
                s->checkNoAgentCollisionInformation(entry);
                EXPECT_EQ(capture.hasId(0xAD67DD8A), queued != NONE) << queued;
                EXPECT_EQ(capture.hasId(0xAD789DDA), queued != NONE) << queued;
            }
            // The planted event is no real impact: the step ends without it.
            s->m_toiEvents.clear();
            ASSERT_EQ(s->finishMtStep(ZV_NULL, ZV_NULL), ZV_STEP_RESULT_SUCCESS);
            world->markForWrite();
        }
    }

    TEST_F(MtPairs, DuplicatedPairsAreReported)
    {
        Sim* s = sim();
        zvpTypedBroadPhaseHandlePair ab = pair(m_a, m_b);
        // Written straight into the list, twice, to plant a duplicate without going through the
        // listener.
        s->m_addedCrossIslandPairs.pushBack(ab);
        s->m_addedCrossIslandPairs.pushBack(ab);
        zvpRigidBody* c = m_pile.addBox(10.0f, 5.0f, 0.0f);
        // The lost pair is a different one from the added pair, so neither cancels the other and
        // both duplicates are met.
        zvpTypedBroadPhaseHandlePair ac = pair(m_a, c);
        s->m_removedCrossIslandPairs.pushBack(ac);
        s->m_removedCrossIslandPairs.pushBack(ac);
        zvTest::MessageCapture capture;
        m_pile.m_world->lockCriticalOperations();
        s->handleCrossIslandPairs();
        m_pile.m_world->unlockAndAttemptToExecutePendingOperations();
        EXPECT_TRUE(capture.hasId(0xAD8355DD));
        EXPECT_TRUE(capture.hasId(0xAD8255DD));
    }

    TEST_F(MtPairs, ThePairsGiveTheSameMergesInWhateverOrderTheyCame)
    {
        // Four bodies in islands of their own, joined by three pairs, reported in two orders (and turned round).
        auto run = [](bool reversed)
        {
            MtPairsWorld w;
            // The second row holds the same three pairs, each with its bodies swapped and in
            // another sequence: 1-2 comes first instead of last.
            const int order[2][3][2] = {{{0, 1}, {2, 3}, {1, 2}}, {{2, 1}, {3, 2}, {1, 0}}};
            w.sim()->m_collectCrossIslandPairs = true;
            for (const auto& p : order[reversed ? 1 : 0])
            {
                zvpTypedBroadPhaseHandlePair pair(w.m_boxes[p[0]]->getCollidableRw()->getBroadPhaseHandle(),
                                                  w.m_boxes[p[1]]->getCollidableRw()->getBroadPhaseHandle());
                w.sim()->m_entityEntityBroadPhaseListener.addCollisionPair(pair);
            }
            w.m_pile.m_world->lockCriticalOperations();
            w.sim()->handleCrossIslandPairs();
            w.m_pile.m_world->unlockAndAttemptToExecutePendingOperations();
            w.sim()->m_collectCrossIslandPairs = false;
            // Entity order of the merged island, by body index.
            std::vector<int> out;
            // Entities are turned into box numbers because the two runs have different worlds,
            // whose pointers cannot be compared.
            for (zvpEntity* e : w.m_boxes[0]->getSimulationIsland()->m_entities)
                out.push_back(int(std::find(w.m_boxes.begin(), w.m_boxes.end(), e) - w.m_boxes.begin()));
            return out;
        };
        const std::vector<int> first = run(false);
        // All four boxes must be in the one island; without this, two equal but incomplete merges
        // would pass the comparison below.
        EXPECT_EQ(first.size(), 4u);
        EXPECT_EQ(run(true), first);
    }
} // namespace
