// The multithreaded time-of-impact narrow phase on its own: which agent
// entries the agent-entry jobs get when entities are collided again at the
// synchronisation instant, island by island and task by task, and the first
// collision of a pair of two islands that the step found.

#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMultiThreadedSimulation.h>

#include <Common/Base/Thread/Pool/zvThreadPool.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJob.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMtStepThreads.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldPostCollideListener.h>
#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpLinkedCollidable.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace
{
    using Sim = zvpMultiThreadedSimulation;
    using zvTest::mtCinfo;
    using zvTest::STEP;

    constexpr int ENTRY_JOB = zvpDynamicsJob::DYNAMICS_JOB_AGENT_NN_ENTRY;
    /// Collidable qualities: a moving body's impacts with fixed bodies are solved, a bullet's with moving ones.
    constexpr zvInt8 QUALITY_MOVING = 4;
    constexpr zvInt8 QUALITY_BULLET = 6;

    /// Every agent-entry task the queue runs, recorded before the real job function runs it.
    class EntryTasks
    {
    public:
        struct Task
        {
            const zvpSimulationIsland* m_island;
            int m_taskIndex;
            std::vector<const zvpAgentNnEntry*> m_entries;
        };

        EntryTasks()
        {
            s_run = Sim::s_jobFunctions[ENTRY_JOB];
            Sim::s_jobFunctions[ENTRY_JOB] = &record;
            s_tasks.clear();
        }
        ~EntryTasks() { Sim::s_jobFunctions[ENTRY_JOB] = s_run; }
        EntryTasks(const EntryTasks&) = delete;
        EntryTasks& operator=(const EntryTasks&) = delete;

        /// How often each entry was handed to a task.
        static std::map<const zvpAgentNnEntry*, int> timesRun()
        {
            std::map<const zvpAgentNnEntry*, int> out;
            for (const Task& t : s_tasks)
                for (const zvpAgentNnEntry* e : t.m_entries)
                    out[e]++;
            return out;
        }

        static inline std::vector<Task> s_tasks;

    private:
        static zvJobQueue::JobStatus record(zvJobQueue& queue, zvJobQueue::JobQueueEntry& entry)
        {
            const zvpAgentNnEntryJob& job = zvpJobOf<zvpAgentNnEntryJob>(entry);
            Task task{job.m_island, job.m_taskIndex, {}};
            for (int i = 0; i < job.m_numElements; i++)
                task.m_entries.push_back(static_cast<const zvpAgentNnEntry*>(job.m_elements[i]));
            {
                std::lock_guard<std::mutex> lock(s_lock);
                s_tasks.push_back(std::move(task));
            }
            return s_run(queue, entry);
        }

        static inline std::mutex s_lock;
        static inline zvJobQueue::ProcessJobFunc s_run = ZV_NULL;
    };

    /// The queue and pool as the step hands them to its time-of-impact phase, for a direct call.
    class ToiPhase
    {
    public:
        ToiPhase(Sim* sim, zvTest::MtStepThreads& threads)
            : m_sim(sim), m_threads(threads), m_flags(threads.m_queue.getMasterThreadFinishingFlags())
        {
            if (m_threads.m_pool != ZV_NULL)
            {
                m_threads.m_queue.setWaitPolicy(zvJobQueue::WAIT_INDEFINITELY);
                m_threads.m_queue.setMasterThreadFinishingFlags(Sim::TOI_FINISHING_FLAGS);
                m_threads.m_pool->processJobQueue(&m_threads.m_queue);
            }
            m_sim->m_jobQueueHandleForToiSolve = &m_threads.m_queue;
        }
        ~ToiPhase()
        {
            m_sim->m_jobQueueHandleForToiSolve = ZV_NULL;
            if (m_threads.m_pool != ZV_NULL)
            {
                m_threads.m_queue.setWaitPolicy(zvJobQueue::WAIT_UNTIL_ALL_WORK_COMPLETE);
                m_threads.m_queue.setMasterThreadFinishingFlags(m_flags);
                m_threads.m_pool->waitForCompletion();
            }
        }
        ToiPhase(const ToiPhase&) = delete;
        ToiPhase& operator=(const ToiPhase&) = delete;

    private:
        Sim* m_sim;
        zvTest::MtStepThreads& m_threads;
        zvUint32 m_flags;
    };

    /// A world whose islands stay apart, every impact pair collided through the jobs, stepped on n threads.
    class MtToi : public ::testing::TestWithParam<int>
    {
    protected:
        MtToi() : m_pile(cinfo()), m_threads(GetParam()) {}

        static zvpWorldCinfo cinfo()
        {
            zvpWorldCinfo c = mtCinfo(0);
            c.m_maxNumToiCollisionPairsSinglethreaded = 0;
            return c;
        }
        Sim* sim() const { return static_cast<Sim*>(m_pile.m_world->m_simulation); }
        void step(int n)
        {
            for (int i = 0; i < n; i++)
            {
                m_pile.m_world->unmarkForWrite();
                ASSERT_EQ(m_threads.step(m_pile.m_world, STEP), ZV_STEP_RESULT_SUCCESS);
                m_pile.m_world->markForWrite();
            }
        }
        /// Collides the entities again at the synchronisation instant, through the jobs.
        void recollide(const std::vector<zvpRigidBody*>& entities)
        {
            Sim::EntitySet psiSet;
            for (zvpRigidBody* e : entities)
                Sim::addToPsiSet(psiSet, e);
            ToiPhase phase(sim(), m_threads);
            sim()->recollideEntitiesAtPsi(*m_pile.m_world->m_collisionInput, psiSet);
            EXPECT_EQ(psiSet.getSize(), 0);
        }
        /// A body of the given collidable quality; the pile releases it.
        zvpRigidBody* addBody(zvpConvexShape* shape, const zvMassProperties& mass, zvInt8 quality, float x, float y,
                              float vx = 0.0f)
        {
            zvpRigidBodyCinfo c;
            c.m_shape = shape;
            c.m_motionType = zvpMotion::MOTION_DYNAMIC;
            c.m_qualityType = quality;
            c.m_restitution = 0.0f;
            c.setMassProperties(mass);
            c.m_position.set(x, y, 0.0f);
            c.m_linearVelocity.set(vx, 0.0f, 0.0f);
            c.m_maxLinearVelocity = 200.0f;
            zvpRigidBody* body = new zvpRigidBody(c);
            m_pile.m_world->addEntity(body);
            m_pile.m_bodies.push_back(body);
            return body;
        }
        /// A box of another island than the bullet's, in the air at x.
        zvpRigidBody* addBox(float x)
        {
            zvMassProperties mass;
            zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f), 1.0f, mass);
            return addBody(m_pile.m_box, mass, QUALITY_MOVING, x, 5.0f);
        }
        /// A bullet at the origin, 2 m a step toward a box at 1.6 m: the pair is found in the step and
        /// its first collision alone can stop the bullet before it passes into the box.
        zvpRigidBody* addBullet()
        {
            zvpSphereShape* sphere = new zvpSphereShape(0.25f);
            zvMassProperties mass;
            zvInertiaTensorComputer::computeSphereVolumeMassProperties(0.25f, 1.0f, mass);
            zvpRigidBody* bullet = addBody(sphere, mass, QUALITY_BULLET, 0.0f, 5.0f, 120.0f);
            sphere->removeReference();
            return bullet;
        }
        const zvpAgentNnEntry* agent(const zvpEntity* a, const zvpEntity* b) const
        {
            return zvAgentNnMachine_FindAgent(a->getCollidable(), b->getCollidable());
        }

        zvTest::Pile m_pile;
        zvTest::MtStepThreads m_threads;
    };

    TEST_P(MtToi, RecollideGivesEachIslandItsOwnEntriesAndRunsEveryAgentOnce)
    {
        // Two stacks on the ground, islands of their own (the ground joins nothing), and a lone box of the
        // moving quality whose only agent, with the ground, is an impact agent: it has nothing to collide again.
        zvpRigidBody* a1 = m_pile.addBox(0.0f, 0.5f, 0.0f);
        zvpRigidBody* b1 = m_pile.addBox(0.0f, 1.5f, 0.0f);
        zvpRigidBody* a2 = m_pile.addBox(10.0f, 0.5f, 0.0f);
        zvpRigidBody* b2 = m_pile.addBox(10.0f, 1.5f, 0.0f);
        zvpRigidBody* c2 = m_pile.addBox(10.0f, 2.5f, 0.0f);
        zvMassProperties mass;
        zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f), 1.0f, mass);
        zvpRigidBody* lone = addBody(m_pile.m_box, mass, QUALITY_MOVING, 20.0f, 0.5f);
        step(3);
        zvpRigidBody* ground = m_pile.m_ground;
        ASSERT_NE(a1->getSimulationIsland(), a2->getSimulationIsland());
        ASSERT_NE(a1->getSimulationIsland(), lone->getSimulationIsland());
        ASSERT_NE(agent(lone, ground), nullptr);
        // The fixed ground too: its agents go with the other body's island.
        const std::vector<zvpRigidBody*> bodies = {a1, b1, a2, b2, c2, lone, ground};
        std::vector<int> references;
        for (const zvpRigidBody* body : bodies)
            references.push_back(body->getReferenceCount());

        zvTest::MessageCapture capture;
        EntryTasks tasks;
        // Both bodies of every agent ask for it; each runs once, in its own island's job.
        recollide(bodies);
        std::map<const zvpAgentNnEntry*, int> expected = {
            {agent(a1, b1), 1}, {agent(a1, ground), 1}, {agent(a2, b2), 1}, {agent(b2, c2), 1}, {agent(a2, ground), 1}};
        EXPECT_EQ(EntryTasks::timesRun(), expected);
        ASSERT_EQ(EntryTasks::s_tasks.size(), 2u) << "one task per island with entries, none for the lone box";
        for (const EntryTasks::Task& task : EntryTasks::s_tasks)
        {
            EXPECT_TRUE(task.m_island == a1->getSimulationIsland() || task.m_island == a2->getSimulationIsland());
            EXPECT_EQ(task.m_entries.size(), task.m_island == a1->getSimulationIsland() ? 2u : 3u);
            for (const zvpAgentNnEntry* e : task.m_entries)
                EXPECT_TRUE(zvpWorldAgentUtil::islandHoldsAgent(const_cast<zvpSimulationIsland*>(task.m_island), e));
        }
        EXPECT_EQ(capture.lines().size(), 0u) << capture.text();
        for (size_t i = 0; i < bodies.size(); i++)
            EXPECT_EQ(bodies[i]->getReferenceCount(), references[i]) << "the set's references are released";
    }

    // Both impact-phase passes over a body's agents, refused the copy of the bottom box's agent list (the ground
    // and the box on it): the step learns it is out of memory, instead of going on as if the box had none.
    TEST_P(MtToi, APassRefusedTheCopyOfABodysAgentsSetsTheOutOfMemoryState)
    {
        zvpRigidBody* a = m_pile.addBox(0.0f, 0.5f, 0.0f);
        zvpRigidBody* b = m_pile.addBox(0.0f, 1.5f, 0.0f);
        step(3);
        ASSERT_EQ(a->getSimulationIsland(), b->getSimulationIsland());
        ASSERT_EQ(2, a->getCollidable()->getCollisionEntries().getSize());
        const int references = a->getReferenceCount();
        for (const bool recollideAtPsi : {true, false})
        {
            SCOPED_TRACE(recollideAtPsi ? "recollide" : "impact collide");
            // The first request of the copy's size is the copy's: later ones are the pass's own lists.
            class RefuseTheCopy : public zvTest::ForwardingAllocator
            {
            public:
                using zvTest::ForwardingAllocator::ForwardingAllocator;
                void* allocateBlock(int size) override
                {
                    if (size == int(2 * sizeof(zvpLinkedCollidable::CollisionEntry)) && m_refused == 0)
                    {
                        m_refused++;
                        return ZV_NULL;
                    }
                    return m_next.allocateBlock(size);
                }
                int m_refused = 0;
            } refusing(zvMemoryRouter::getInstance().heap());
            Sim::EntitySet psiSet;
            {
                ToiPhase phase(sim(), m_threads);
                zvTest::ScopedHeap scope(refusing);
                if (recollideAtPsi)
                {
                    Sim::addToPsiSet(psiSet, a);
                    Sim::addToPsiSet(psiSet, b);
                    sim()->recollideEntitiesAtPsi(*m_pile.m_world->m_collisionInput, psiSet);
                }
                else
                {
                    zvpEntity* entities[2] = {a, b};
                    sim()->collideIslandEntitiesContinuous(entities, 2, *m_pile.m_world->m_collisionInput, psiSet);
                }
            }
            EXPECT_GT(refusing.m_refused, 0);
            EXPECT_NE(zvGetOutOfMemoryState(), 0);
            zvSetOutOfMemoryState(0);
            for (Sim::EntitySet::Iterator it = psiSet.getIterator(); psiSet.isValid(it); it = psiSet.getNext(it))
                psiSet.getValue(it)->removeReference();
            psiSet.clear();
            EXPECT_EQ(a->getReferenceCount(), references) << "the set's references are released";
        }
    }

    // Both impact-phase passes over the agents of two stacked boxes, with each heap request refused in turn
    // (their lists of flags, agents, islands and entries): the step learns it is out of memory whenever a
    // request was refused, and the set's references go.
    TEST_P(MtToi, APassRefusedAnyOfItsListsSetsTheOutOfMemoryState)
    {
        zvpRigidBody* a = m_pile.addBox(0.0f, 0.5f, 0.0f);
        zvpRigidBody* b = m_pile.addBox(0.0f, 1.5f, 0.0f);
        step(3);
        ASSERT_EQ(2, a->getCollidable()->getCollisionEntries().getSize());
        const int references = a->getReferenceCount();
        for (const bool recollideAtPsi : {true, false})
            for (int refuse = 0;; ++refuse)
            {
                SCOPED_TRACE(testing::Message() << (recollideAtPsi ? "recollide" : "impact collide") << ", request "
                                                << refuse);
                zvSetOutOfMemoryState(0);
                zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
                refusing.m_refuse = refuse;
                Sim::EntitySet psiSet;
                if (recollideAtPsi)
                {
                    Sim::addToPsiSet(psiSet, a);
                    Sim::addToPsiSet(psiSet, b);
                }
                {
                    ToiPhase phase(sim(), m_threads);
                    zvTest::MessageCapture capture;
                    zvTest::ScopedHeap scope(refusing);
                    if (recollideAtPsi)
                        sim()->recollideEntitiesAtPsi(*m_pile.m_world->m_collisionInput, psiSet);
                    else
                    {
                        zvpEntity* entities[2] = {a, b};
                        sim()->collideIslandEntitiesContinuous(entities, 2, *m_pile.m_world->m_collisionInput, psiSet);
                    }
                }
                const bool refused = refusing.m_count > refuse;
                EXPECT_EQ(refused, zvGetOutOfMemoryState() != 0);
                zvSetOutOfMemoryState(0);
                for (Sim::EntitySet::Iterator it = psiSet.getIterator(); psiSet.isValid(it); it = psiSet.getNext(it))
                    psiSet.getValue(it)->removeReference();
                psiSet.clear();
                EXPECT_EQ(a->getReferenceCount(), references) << "the set's references are released";
                if (::testing::Test::HasFailure() || !refused)
                    break;
            }
    }

    TEST_P(MtToi, RecollideCutsAnIslandIntoTasksOfAtMostThirtyTwoEntries)
    {
        // A 6 x 6 carpet of touching boxes: one island with well over 32 box-box agents.
        std::vector<zvpRigidBody*> carpet;
        for (int z = 0; z < 6; z++)
            for (int x = 0; x < 6; x++)
                carpet.push_back(m_pile.addBox(float(x), 0.5f, float(z)));
        step(2);
        struct Case
        {
            int m_perTask;
            bool m_reported;
            size_t m_largestTask;
        };
        for (const Case& c : {Case{8, false, 8}, Case{32, false, 32}, Case{40, true, 32}})
        {
            SCOPED_TRACE(c.m_perTask);
            m_pile.m_world->m_maxEntriesPerToiMidphaseCollideTask = c.m_perTask;
            zvTest::MessageCapture capture;
            EntryTasks tasks;
            recollide(carpet);
            EXPECT_EQ(capture.hasId(0xAFE14231), c.m_reported);

            const std::map<const zvpAgentNnEntry*, int> runs = EntryTasks::timesRun();
            ASSERT_GT(runs.size(), 32u);
            EXPECT_EQ(std::count_if(runs.begin(), runs.end(), [](const auto& run) { return run.second != 1; }), 0)
                << "entries run more than once";
            size_t largest = 0;
            std::vector<int> taskIndices;
            for (const EntryTasks::Task& task : EntryTasks::s_tasks)
            {
                largest = std::max(largest, task.m_entries.size());
                taskIndices.push_back(task.m_taskIndex);
            }
            EXPECT_EQ(largest, c.m_largestTask);
            std::sort(taskIndices.begin(), taskIndices.end());
            for (size_t i = 0; i < taskIndices.size(); i++)
                EXPECT_EQ(taskIndices[i], int(i)) << "every task writes its own results";
            EXPECT_EQ(taskIndices.size(), (runs.size() + c.m_largestTask - 1) / c.m_largestTask);
        }
    }

    TEST_P(MtToi, ANewPairOfTwoIslandsStopsAtItsFirstImpact)
    {
        zvpRigidBody* box = addBox(1.6f);
        zvpRigidBody* bullet = addBullet();
        ASSERT_NE(bullet->getSimulationIsland(), box->getSimulationIsland());
        ASSERT_EQ(agent(bullet, box), nullptr);

        const int toisBefore = sim()->m_toiCount;
        step(1);
        EXPECT_NE(agent(bullet, box), nullptr);
        EXPECT_EQ(bullet->getSimulationIsland(), box->getSimulationIsland());
        EXPECT_GT(sim()->m_toiCount, toisBefore) << "the new agent's impact was solved";
        const float gap = box->getPosition().getComponent<0>() - bullet->getPosition().getComponent<0>();
        EXPECT_GT(gap, 0.7f) << "the bullet stopped at the box's face (0.75 between centres)";
        EXPECT_GT(box->getLinearVelocity().getComponent<0>(), 1.0f) << "and pushed it";
    }

    /// The step's pool, counting the starts of the time-of-impact phase (the one whose queue keeps idle threads).
    class ImpactPhaseStarts : public zvThreadPool
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(ImpactPhaseStarts)

        explicit ImpactPhaseStarts(zvThreadPool* pool) : m_pool(pool) {}
        void processJobQueue(zvJobQueue* queue) override
        {
            if (queue->getWaitPolicy() == zvJobQueue::WAIT_INDEFINITELY)
                m_starts++;
            m_pool->processJobQueue(queue);
        }
        void processTaskQueue(zvTaskQueue* queue) override { m_pool->processTaskQueue(queue); }
        void waitForCompletion() override { m_pool->waitForCompletion(); }
        bool isProcessing() const override { return m_pool->isProcessing(); }
        int getNumThreads() const override { return m_pool->getNumThreads(); }

        zvThreadPool* m_pool;
        int m_starts = 0;
    };

    TEST_P(MtToi, TheImpactPhaseStartsTheWorkersOnlyForAStepWithImpacts)
    {
        if (m_threads.m_pool == ZV_NULL)
            GTEST_SKIP() << "no pool on one thread";
        ImpactPhaseStarts* pool = new ImpactPhaseStarts(m_threads.m_pool);
        zvpWorld* world = m_pile.m_world;
        auto stepOnce = [&]
        {
            world->unmarkForWrite();
            EXPECT_EQ(world->stepMultithreaded(&m_threads.m_queue, pool, STEP), ZV_STEP_RESULT_SUCCESS);
            world->markForWrite();
        };
        zvpRigidBody* box = addBox(1.6f);
        stepOnce();
        EXPECT_EQ(pool->m_starts, 0) << "a falling box has no impact to solve";

        zvpRigidBody* bullet = addBullet();
        const int toisBefore = sim()->m_toiCount;
        stepOnce();
        EXPECT_EQ(pool->m_starts, 1);
        EXPECT_GT(sim()->m_toiCount, toisBefore);
        EXPECT_EQ(bullet->getSimulationIsland(), box->getSimulationIsland());
        EXPECT_FALSE(m_threads.m_pool->isProcessing());
        pool->removeReference();
    }

    struct UserJob : public zvJob
    {
        UserJob() : zvJob(0, ZV_JOB_TYPE_USER_0, ZV_JOB_SPU_TYPE_DISABLED, sizeof(UserJob)) {}
    };
    ZV_JOB_FITS_QUEUE_ENTRY(UserJob);

    std::atomic<int> s_userJobsRun{0};

    zvJobQueue::JobStatus runUserJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& entry)
    {
        s_userJobsRun++;
        return queue.finishJobAndGetNextJob(&entry, entry, zvJobQueue::WAIT_FOR_NEXT_JOB);
    }

    /// Posts one job into the step's own queue from each step's post-collide callback.
    class PostsAUserJob : public zvpWorldPostCollideListener
    {
    public:
        explicit PostsAUserJob(zvJobQueue& queue) : m_queue(queue) {}
        void postCollideCallback(zvpWorld*, const zvStepInfo&) override
        {
            m_queue.addJob(UserJob(), zvJobQueue::JOB_LOW_PRIORITY);
        }
        zvJobQueue& m_queue;
    };

    TEST_P(MtToi, JobsThatCallbacksPostRunWithinTheStep)
    {
        if (m_threads.m_pool == ZV_NULL)
            GTEST_SKIP() << "no pool on one thread";
        static zvJobQueue::ProcessJobFunc funcs[] = {runUserJob};
        m_threads.m_queue.registerJobHandler(ZV_JOB_TYPE_USER_0,
                                             zvJobQueue::zvJobHandlerFuncs{funcs, 1, ZV_NULL, ZV_NULL});
        zvpWorld* world = m_pile.m_world;
        PostsAUserJob listener(m_threads.m_queue);
        world->addWorldPostCollideListener(&listener);
        addBox(1.6f);
        s_userJobsRun = 0;
        for (int i = 1; i <= 3; i++)
        {
            step(1);
            EXPECT_EQ(s_userJobsRun.load(), i) << "after step " << i;
        }
        world->removeWorldPostCollideListener(&listener);
    }

    INSTANTIATE_TEST_SUITE_P(Threads, MtToi, ::testing::Values(1, 4));
} // namespace
