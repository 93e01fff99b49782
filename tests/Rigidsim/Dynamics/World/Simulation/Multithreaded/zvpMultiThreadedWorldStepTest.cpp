// Whole multithreaded steps: the same scene stepped on any number of threads
// must give the same world, bit for bit.

#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMultiThreadedSimulation.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Physics/Constraint/Data/Hinge/zvpHingeConstraintData.h>
#include <Rigidsim/Collide/Filter/Group/zvpGroupFilter.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactListener.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJob.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMtStepThreads.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuJobUtil.h>
#include <Rigidsim/Dynamics/World/zvpMeshTestShapes.h>
#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <future>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    using zvTest::STEP;

    using zvTest::mtCinfo;

    /// Steps a world the tests keep marked for writing.
    class Threads : public zvTest::MtStepThreads
    {
    public:
        using MtStepThreads::MtStepThreads;
        zvpStepResult step(zvpWorld* world)
        {
            world->unmarkForWrite();
            const zvpStepResult result = MtStepThreads::step(world, STEP);
            world->markForWrite();
            return result;
        }
    };

    void putBits(std::vector<std::uint32_t>& out, const zvVector4f& v)
    {
        for (int i = 0; i < 4; i++)
        {
            const float f = v.getComponent(i);
            std::uint32_t bits;
            std::memcpy(&bits, &f, sizeof(bits));
            out.push_back(bits);
        }
    }

    /// Transforms and velocities bit by bit, then every body's island named by its first entity's uid.
    std::vector<std::uint32_t> state(const std::vector<zvpRigidBody*>& bodies)
    {
        std::vector<std::uint32_t> out;
        for (const zvpRigidBody* body : bodies)
        {
            putBits(out, body->getPosition());
            putBits(out, body->getRotation().m_vec);
            putBits(out, body->getLinearVelocity());
            putBits(out, body->getAngularVelocity());
        }
        for (const zvpRigidBody* body : bodies)
        {
            const zvpSimulationIsland* island = body->getSimulationIsland();
            out.push_back(island != ZV_NULL && island->getNumEntities() > 0 ? island->m_entities[0]->getUid() : 0);
            out.push_back(island != ZV_NULL && island->m_isInActiveIslandsArray ? 1 : 0);
        }
        return out;
    }

    TEST(MtWorldStep, ThousandBoxesGiveTheSameWorldOnEveryThreadCountAndComeToRest)
    {
        std::vector<std::uint32_t> reference;
        for (int n : {1, 2, 4, 8, 12})
        {
            SCOPED_TRACE(n);
            zvTest::Pile pile(mtCinfo());
            pile.addLattice(10);
            Threads threads(n);
            for (int i = 0; i < 600; i++)
                ASSERT_EQ(threads.step(pile.m_world), ZV_STEP_RESULT_SUCCESS);
            const std::vector<std::uint32_t> s = state(pile.m_bodies);
            if (reference.empty())
                reference = s;
            else
                EXPECT_TRUE(s == reference) << "the world after 600 steps differs from the one-thread world";
            if (n == 4)
            {
                for (int i = 0; i < 1200 && pile.numActive() > 0; i++)
                    ASSERT_EQ(threads.step(pile.m_world), ZV_STEP_RESULT_SUCCESS);
                EXPECT_EQ(pile.numActive(), 0) << "the pile comes to rest";
            }
        }
    }

    /// 64 islands: stacks of boxes, hinged pairs and fast spheres aimed at the ground.
    class Islands : public zvTest::Pile
    {
    public:
        // Small islands are not joined: every group stays an island of its own.
        explicit Islands(int maxToiPairsOnOneThread = 0)
            : Pile(cinfo(maxToiPairsOnOneThread)), m_sphere(new zvpSphereShape(0.25f))
        {
            for (int i = 0; i < 64; i++)
            {
                const float x = 6.0f * float(i % 8) - 21.0f;
                const float z = 6.0f * float(i / 8) - 21.0f;
                switch (i % 4)
                {
                case 0:
                case 1:
                    for (int k = 0; k < 4; k++)
                        addBox(x, 0.5f + float(k), z);
                    break;
                case 2:
                {
                    zvpRigidBody* a = addBox(x, 3.0f, z);
                    zvpRigidBody* b = addBox(x + 1.2f, 3.0f, z);
                    zvpHingeConstraintData* data = new zvpHingeConstraintData;
                    data->setInBodySpace(zvVector4f(0.6f, 0, 0), zvVector4f(-0.6f, 0, 0), zvVector4f(0, 0, 1),
                                         zvVector4f(0, 0, 1));
                    zvpConstraintInstance* hinge = new zvpConstraintInstance(a, b, data);
                    data->removeReference();
                    m_world->addConstraint(hinge);
                    m_constraints.push_back(hinge);
                    break;
                }
                default:
                    addSphere(x, 4.0f, z, i % 8 == 3 ? -60.0f : -5.0f);
                    break;
                }
            }
        }
        ~Islands()
        {
            for (zvpConstraintInstance* c : m_constraints)
            {
                m_world->removeConstraint(c);
                c->removeReference();
            }
            m_sphere->removeReference();
        }

        static zvpWorldCinfo cinfo(int maxToiPairsOnOneThread)
        {
            zvpWorldCinfo c = mtCinfo(0);
            c.m_maxNumToiCollisionPairsSinglethreaded = maxToiPairsOnOneThread;
            return c;
        }

        void addSphere(float x, float y, float z, float vy)
        {
            zvpRigidBodyCinfo c;
            c.m_shape = m_sphere;
            c.m_motionType = zvpMotion::MOTION_SPHERE_INERTIA;
            c.m_qualityType = 4; // fast and moving: impacts with fixed bodies are found in time
            c.m_restitution = 0.0f;
            zvMassProperties mass;
            zvInertiaTensorComputer::computeSphereVolumeMassProperties(0.25f, 1.0f, mass);
            c.setMassProperties(mass);
            c.m_position.set(x, y, z);
            c.m_linearVelocity.set(0.0f, vy, 0.0f);
            c.m_maxLinearVelocity = 200.0f;
            zvpRigidBody* body = new zvpRigidBody(c);
            m_world->addEntity(body);
            m_bodies.push_back(body);
        }

        zvpSphereShape* m_sphere;
        std::vector<zvpConstraintInstance*> m_constraints;
    };

    TEST(MtWorldStep, SixtyFourIslandsGiveOneStateOnEveryThreadCountAndEveryRun)
    {
        std::vector<std::uint32_t> reference;
        // The last run collides every time-of-impact pair on the calling thread: the same world again.
        const std::pair<int, int> runs[] = {{1, 0}, {2, 0}, {4, 0}, {8, 0}, {1, 0}, {8, 0}, {4, 100000}};
        for (auto [n, maxToiPairsOnOneThread] : runs)
        {
            SCOPED_TRACE(n);
            Islands scene(maxToiPairsOnOneThread);
            Threads threads(n);
            for (int i = 0; i < 240; i++)
                ASSERT_EQ(threads.step(scene.m_world), ZV_STEP_RESULT_SUCCESS);
            const std::vector<std::uint32_t> s = state(scene.m_bodies);
            if (reference.empty())
                reference = s;
            else
                EXPECT_TRUE(s == reference);
            EXPECT_GT(static_cast<zvpMultiThreadedSimulation*>(scene.m_world->m_simulation)->m_toiCount, 0)
                << "the fast spheres' impacts were handled";
            float lowestHinged = 10.0f;
            for (const zvpConstraintInstance* hinge : scene.m_constraints)
                lowestHinged = zvMin2(lowestHinged, hinge->getEntityA()->getMotion()->getPosition().getComponent<1>());
            EXPECT_LT(lowestHinged, 1.0f) << "the hinged pairs fell to the ground";
            for (const zvpRigidBody* body : scene.m_bodies)
                EXPECT_GT(body->getPosition().getComponent<1>(), 0.0f) << "nothing falls through the ground";
        }
    }

    /// The process-wide access checks on for its lifetime, as in a program that starts the base system.
    class AccessChecks
    {
    public:
        AccessChecks() : m_owns(!zvMultiThreadCheck::isGlobalActive())
        {
            if (m_owns)
                zvMultiThreadCheck::globalInit(&zvMemoryRouter::getInstance().heap());
        }
        ~AccessChecks()
        {
            if (m_owns)
                zvMultiThreadCheck::globalQuit();
        }
        AccessChecks(const AccessChecks&) = delete;
        AccessChecks& operator=(const AccessChecks&) = delete;

    private:
        bool m_owns;
    };

    constexpr zvUint32 ALREADY_MARKED_BY_ANOTHER_THREAD = 0xF02132D3;

    int numIslands(const zvpWorld* world)
    {
        return world->m_activeSimulationIslands.getSize() + world->m_inactiveSimulationIslands.getSize();
    }

    /// Agents of the world: each has an entry on both of its bodies.
    int numPairs(const zvTest::Pile& pile)
    {
        int n = pile.m_ground->getCollidable()->getCollisionEntries().getSize();
        for (const zvpRigidBody* body : pile.m_bodies)
            n += body->getCollidable()->getCollisionEntries().getSize();
        return n / 2;
    }

    // Falling, piling, then a kick that scatters the pile, so that islands split and pairs go inside the step
    // (entries move in the tracks of islands and of the fixed floor), while other islands' broadphase jobs
    // find new pairs with the bodies being split off.
    class ScatteredPile : public zvTest::Pile
    {
    public:
        // The scattering pile changes thousands of pairs in one step.
        explicit ScatteredPile(int lattice = 10, int numSteps = 300)
            : Pile(cinfo()), m_centre(0.75f * float(lattice - 1)), m_numSteps(numSteps)
        {
            addLattice(lattice);
        }

        static zvpWorldCinfo cinfo()
        {
            zvpWorldCinfo c = mtCinfo();
            c.m_broadPhaseQuerySize = 8192;
            return c;
        }

        /// Steps it through; false on a failed step.
        bool run(Threads& threads)
        {
            for (int i = 0; i < m_numSteps; i++)
            {
                if (i == m_numSteps / 2)
                    for (zvpRigidBody* body : m_bodies)
                    {
                        const zvVector4f& p = body->getPosition();
                        body->setLinearVelocity(
                            zvVector4f(p.getComponent<0>() - m_centre, 4.0f, p.getComponent<2>() - m_centre));
                    }
                const int islands = numIslands(m_world), pairs = numPairs(*this);
                if (threads.step(m_world) != ZV_STEP_RESULT_SUCCESS)
                    return false;
                m_split = m_split || numIslands(m_world) > islands;
                m_lostPairs = m_lostPairs || numPairs(*this) < pairs;
            }
            return true;
        }

        const float m_centre;
        const int m_numSteps;
        bool m_split = false;
        bool m_lostPairs = false;
    };

    // Every job must release what it marked before another may take it and mark what it writes, or the checks
    // report conflicts that are not there.
    TEST(MtWorldStep, AccessChecksReportNothingOnAnyThreadCount)
    {
        for (int n : {1, 2, 4, 8, 12})
        {
            SCOPED_TRACE(n);
            AccessChecks checks;
            zvTest::MessageCapture capture;
            {
                ScatteredPile pile;
                Threads threads(n);
                ASSERT_TRUE(pile.run(threads));
                EXPECT_TRUE(pile.m_split);
                EXPECT_TRUE(pile.m_lostPairs);
            }
            const std::vector<std::string> lines = capture.lines();
            EXPECT_TRUE(lines.empty()) << lines.size() << " reports, "
                                       << capture.countId(ALREADY_MARKED_BY_ANOTHER_THREAD)
                                       << " of them conflicts; the first: " << lines.front();
        }
    }

    TEST(MtWorldStep, AScatteredPileGivesOneStateOnEveryThreadCount)
    {
        std::vector<std::uint32_t> reference;
        for (int n : {1, 2, 4, 8})
        {
            SCOPED_TRACE(n);
            ScatteredPile pile;
            Threads threads(n);
            ASSERT_TRUE(pile.run(threads));
            const std::vector<std::uint32_t> s = state(pile.m_bodies);
            if (reference.empty())
                reference = s;
            else
                EXPECT_TRUE(s == reference) << "the scattered pile differs from the one-thread one";
        }
    }

    // An island of thousands of bodies is checked for its split on the step's threads (its links, its groups'
    // weights and the agents that leave it): the same islands as on one thread, the same world, and with
    // the checks on nothing is reported.
    TEST(MtWorldStep, ABigPileSplitsOnTheStepsThreadsAsOnOne)
    {
        std::vector<std::uint32_t> reference;
        for (int n : {1, 8})
        {
            SCOPED_TRACE(n);
            std::optional<AccessChecks> checks;
            if (n > 1)
                checks.emplace();
            zvTest::MessageCapture capture;
            ScatteredPile pile(13, 200);
            Threads threads(n);
            ASSERT_TRUE(pile.run(threads));
            EXPECT_TRUE(pile.m_split);
            const std::vector<std::uint32_t> s = state(pile.m_bodies);
            if (reference.empty())
                reference = s;
            else
                EXPECT_TRUE(s == reference) << "the split pile differs from the one-thread one";
            const std::vector<std::string> lines = capture.lines();
            EXPECT_TRUE(lines.empty()) << lines.size() << " reports; the first: " << lines.front();
        }
    }

    /// Box i of six bouncy layers of 10 x 10 boxes, each layer a little apart from the next and its boxes close
    /// enough to make one island: the layers land one after another and bounce apart.
    zvpRigidBody* bouncingLayerBox(zvTest::Pile& pile, int i)
    {
        zvpRigidBody* box =
            pile.makeBox(1.01f * float(i % 10), 1.0f + 1.5f * float(i / 100), 1.01f * float(i / 10 % 10));
        box->getMaterial().setRestitution(0.8f);
        return box;
    }

    // A big island adds and removes hundreds of agents a step, as batches spread over the step's threads; the
    // collision filter is asked there too. Six layers of boxes land as one island and bounce apart; one box
    // in seven is of a layer that passes through the others. The world must be the one-thread world, no
    // filtered pair may get an agent, and with the checks on nothing is reported.
    TEST(MtWorldStep, ABigIslandsPairBatchesGiveTheOneThreadWorld)
    {
        constexpr int GHOST_LAYER = 3;
        std::vector<std::uint32_t> reference;
        for (int n : {1, 3, 8})
        {
            SCOPED_TRACE(n);
            std::optional<AccessChecks> checks;
            if (n == 8)
                checks.emplace();
            zvTest::MessageCapture capture;
            zvTest::Pile pile(ScatteredPile::cinfo());
            zvpGroupFilter* filter = new zvpGroupFilter();
            filter->disableLayerCollision(2, GHOST_LAYER);
            pile.m_world->setCollisionFilter(filter);
            filter->removeReference();
            std::vector<zvpRigidBody*> ghosts, others;
            for (int i = 0; i < 600; i++)
            {
                zvpRigidBody* box = bouncingLayerBox(pile, i);
                const bool ghost = i % 7 == 3;
                box->getCollidableRw()->getBroadPhaseHandle()->setCollisionFilterInfo(
                    zvpGroupFilter::calcFilterInfo(ghost ? GHOST_LAYER : 2));
                pile.m_world->addEntity(box);
                (ghost ? ghosts : others).push_back(box);
            }
            Threads threads(n);
            for (int i = 0; i < 150; i++)
                ASSERT_EQ(threads.step(pile.m_world), ZV_STEP_RESULT_SUCCESS);
            const std::vector<std::uint32_t> s = state(pile.m_bodies);
            if (reference.empty())
                reference = s;
            else
                EXPECT_TRUE(s == reference) << "the world differs from the one-thread world";
            int filteredAgents = 0;
            for (const zvpRigidBody* ghost : ghosts)
                for (const zvpLinkedCollidable::CollisionEntry& e : ghost->getCollidable()->getCollisionEntries())
                    filteredAgents += e.m_partner->getBroadPhaseHandle()->getCollisionFilterInfo() ==
                                      zvpGroupFilter::calcFilterInfo(2);
            EXPECT_EQ(filteredAgents, 0);
            const std::vector<std::string> lines = capture.lines();
            EXPECT_TRUE(lines.empty()) << lines.size() << " reports; the first: " << lines.front();
        }
    }

    /// Every body's constraint lists as the solver and the island split read them, each constraint named by
    /// its bodies' uids: the master records in order with their slave indices, solver sizes and callback
    /// requests, then the slave list in order and the island's totals. The ground's slave list, which every
    /// island's merge adds to in the order the islands finish, goes in sorted. Records that do not point back
    /// at themselves, or slave indices that miss their constraint, are counted in the last entry.
    std::vector<std::uint32_t> constraintLists(const zvTest::Pile& pile)
    {
        std::vector<std::uint32_t> out;
        std::uint32_t broken = 0;
        auto name = [&out](const zvpConstraintInstance* c)
        {
            out.push_back(c->getEntityA()->getUid());
            out.push_back(c->getEntityB()->getUid());
        };
        for (const zvpRigidBody* body : pile.m_bodies)
        {
            out.push_back(std::uint32_t(body->m_constraintsMaster.getSize()));
            for (const zvConstraintInternal& r : body->m_constraintsMaster)
            {
                name(r.m_constraint);
                out.insert(out.end(), {r.m_slaveIndex, r.m_sizeOfSchemas, r.m_numSolverResults, r.m_numSolverElemTemps,
                                       r.m_callbackRequest, r.m_runtimeSize});
                const zvArray<zvpConstraintInstance*>& slaves = r.getSlaveEntity()->m_constraintsSlave;
                broken += r.m_constraint->m_internal != &r || r.m_slaveIndex >= slaves.getSize() ||
                          slaves[r.m_slaveIndex] != r.m_constraint;
            }
            out.push_back(std::uint32_t(body->m_constraintsSlave.getSize()));
            for (const zvpConstraintInstance* c : body->m_constraintsSlave)
                name(c);
            const zvpSimulationIsland* island = body->getSimulationIsland();
            out.insert(out.end(), {std::uint32_t(island->m_numConstraints),
                                   std::uint32_t(island->m_constraintInfo.m_maxSizeOfSchema),
                                   std::uint32_t(island->m_constraintInfo.m_sizeOfSchemas),
                                   std::uint32_t(island->m_constraintInfo.m_numSolverResults),
                                   std::uint32_t(island->m_constraintInfo.m_numSolverElemTemps)});
        }
        std::vector<std::pair<std::uint32_t, std::uint32_t>> onGround;
        for (const zvpConstraintInstance* c : pile.m_ground->m_constraintsSlave)
            onGround.emplace_back(c->getEntityA()->getUid(), c->getEntityB()->getUid());
        std::sort(onGround.begin(), onGround.end());
        for (const auto& [a, b] : onGround)
            out.insert(out.end(), {a, b});
        for (const zvConstraintInternal* r = pile.m_ground->m_constraintsMaster.begin();
             r != pile.m_ground->m_constraintsMaster.end(); r++)
            broken++; // a fixed body is never a master
        out.push_back(broken);
        return out;
    }

    // A big island's contact changes (hundreds a step as a pile of touching boxes settles, and as it is
    // thrown apart) are merged on the step's threads: the slave lists in order, the masters' records a piece
    // of masters at a time. The lists, their order and the island's totals must come out as one thread's
    // one-by-one merge leaves them, and with the checks on nothing is reported.
    TEST(MtWorldStep, ABigIslandsContactChangesMergeOnTheThreadsAsOneByOne)
    {
        constexpr int NUM_STEPS = 150;
        constexpr int THROWN_AT = 100;
        std::vector<std::vector<std::uint32_t>> reference;
        for (int n : {1, 4, 8})
        {
            SCOPED_TRACE(n);
            std::optional<AccessChecks> checks;
            if (n == 8)
                checks.emplace();
            zvTest::MessageCapture capture;
            zvTest::Pile pile(ScatteredPile::cinfo());
            for (int i = 0; i < 600; i++)
                pile.m_world->addEntity(bouncingLayerBox(pile, i));
            Threads threads(n);
            std::vector<std::vector<std::uint32_t>> lists;
            for (int i = 0; i < NUM_STEPS; i++)
            {
                // Every other column pushed one way and the rest the other: pairs part and pairs meet in
                // the same steps, so that one merge both adds and removes, and removals move added
                // constraints in the slave lists.
                if (i == THROWN_AT)
                    for (std::size_t b = 0; b < pile.m_bodies.size(); b++)
                    {
                        const float side = b % 2 == 0 ? 3.0f : -3.0f;
                        pile.m_bodies[b]->setLinearVelocity(zvVector4f(side, 2.0f, b / 10 % 2 == 0 ? side : -side));
                    }
                ASSERT_EQ(threads.step(pile.m_world), ZV_STEP_RESULT_SUCCESS);
                if (i < 4 || i % 8 == 0 || (i > THROWN_AT && i < THROWN_AT + 8))
                    lists.push_back(constraintLists(pile));
            }
            for (const std::vector<std::uint32_t>& l : lists)
                ASSERT_EQ(l.back(), 0u) << "records that lost their constraint or slave slot";
            if (reference.empty())
                reference = lists;
            else
                for (std::size_t k = 0; k < lists.size(); k++)
                    ASSERT_TRUE(lists[k] == reference[k]) << "the constraint lists differ from the one-thread ones, "
                                                          << "sample " << k;
            const std::vector<std::string> lines = capture.lines();
            EXPECT_TRUE(lines.empty()) << lines.size() << " reports; the first: " << lines.front();
        }
    }

    /// Counts the jobs of some dynamics sub-types that the queue runs, on any thread.
    class JobCounter : public zvExternalJobProfiler
    {
    public:
        static constexpr int MAX_SUB_TYPES = 8;
        JobCounter(std::initializer_list<zvUint32> subTypes)
        {
            for (zvUint32 t : subTypes)
                m_subTypes[m_numSubTypes++] = t;
        }
        void onStartJob(zvJobType type, zvUint32 subType) override
        {
            for (int i = 0; i < m_numSubTypes; i++)
                if (type == ZV_JOB_TYPE_DYNAMICS && subType == m_subTypes[i])
                    m_counts[i].fetch_add(1, std::memory_order_relaxed);
            if (type == ZV_JOB_TYPE_COLLIDE && subType == zvpDynamicsJob::DYNAMICS_JOB_AGENT_SECTOR)
                m_sectorJobs.fetch_add(1, std::memory_order_relaxed);
            if (type == ZV_JOB_TYPE_DYNAMICS && subType == zvpDynamicsJob::DYNAMICS_JOB_POST_COLLIDE)
                m_postCollideJobs.fetch_add(1, std::memory_order_relaxed);
        }
        void onEndJob(zvJobType) override {}
        std::atomic<int> m_counts[MAX_SUB_TYPES] = {};
        /// The collide's agent sector jobs.
        std::atomic<int> m_sectorJobs = 0;
        /// The collides that gather their agent jobs' results.
        std::atomic<int> m_postCollideJobs = 0;

    private:
        zvUint32 m_subTypes[MAX_SUB_TYPES] = {};
        int m_numSubTypes = 0;
    };

    // A big island's batch jobs go on from batch to batch through the solver's steps, apply the gravity before
    // the first and integrate the velocities after each step themselves, so neither is a job of its own. The
    // batches must still be solved one after the other, after the gravity, with and without micro-steps: the
    // world is the one-thread world. The accumulators and the Jacobians are built, the tasks filled, the results
    // exported and the motions integrated by at most a job per thread for each island's step (one task creation
    // each), which claim the pieces and tasks; so are the boxes' agents collided.
    TEST(MtWorldStep, ABigIslandsBatchJobsSolveItsStepsInOrder)
    {
        for (int microSteps : {1, 2})
        {
            SCOPED_TRACE(microSteps);
            std::vector<std::uint32_t> reference;
            int oneThreadJobs[2] = {};
            for (int n : {1, 4, 8})
            {
                SCOPED_TRACE(n);
                std::optional<AccessChecks> checks;
                if (n == 8)
                    checks.emplace();
                zvTest::MessageCapture capture;
                zvpWorldCinfo info = ScatteredPile::cinfo();
                info.m_solverMicrosteps = microSteps;
                zvTest::Pile pile(info);
                for (int i = 0; i < 600; i++)
                    pile.m_world->addEntity(
                        pile.makeBox(1.01f * float(i % 10), 0.5f + 1.01f * float(i / 100), 1.01f * float(i / 10 % 10)));
                Threads threads(n);
                JobCounter jobs(
                    {zvpDynamicsJob::DYNAMICS_JOB_SOLVE_APPLY_GRAVITY,
                     zvpDynamicsJob::DYNAMICS_JOB_SOLVE_INTEGRATE_VELOCITIES,
                     zvpDynamicsJob::DYNAMICS_JOB_CREATE_JACOBIAN_TASKS, zvpDynamicsJob::DYNAMICS_JOB_BUILD_JACOBIANS,
                     zvpDynamicsJob::DYNAMICS_JOB_SOLVE_EXPORT_RESULTS, zvpDynamicsJob::DYNAMICS_JOB_BUILD_ACCUMULATORS,
                     zvpDynamicsJob::DYNAMICS_JOB_INTEGRATE_MOTION, zvpDynamicsJob::DYNAMICS_JOB_FILL_JACOBIAN_TASKS});
                threads.m_queue.setExternalProfiler(&jobs);
                for (int i = 0; i < 60; i++)
                    ASSERT_EQ(threads.step(pile.m_world), ZV_STEP_RESULT_SUCCESS);
                threads.m_queue.setExternalProfiler(ZV_NULL);
                const int islandSteps = jobs.m_counts[2].load();
                EXPECT_GT(islandSteps, 0);
                for (int i : {3, 4, 5, 6, 7})
                {
                    EXPECT_GT(jobs.m_counts[i].load(), 0) << i;
                    // One thread integrates the five motion pieces, and fills the tasks, one job a piece.
                    if ((i != 6 && i != 7) || n > 1)
                    {
                        EXPECT_LE(jobs.m_counts[i].load(), islandSteps * n) << i;
                    }
                }
                EXPECT_GT(jobs.m_sectorJobs.load(), 0);
                // A job per thread for each collide whose tasks report to a shared header (one thread takes the
                // queue's shares of them).
                if (n > 1)
                {
                    EXPECT_LE(jobs.m_sectorJobs.load(), jobs.m_postCollideJobs.load() * n);
                }
                const std::vector<std::uint32_t> s = state(pile.m_bodies);
                if (reference.empty())
                {
                    reference = s;
                    for (int i = 0; i < 2; i++)
                        oneThreadJobs[i] = jobs.m_counts[i].load();
                }
                else
                {
                    EXPECT_TRUE(s == reference) << "the world differs from the one-thread world";
                    // One thread solves batch by batch, with gravity jobs first and an integration after each
                    // of the four solver steps.
                    for (int i = 0; i < 2; i++)
                    {
                        EXPECT_GT(oneThreadJobs[i], 0) << i;
                        EXPECT_EQ(jobs.m_counts[i].load(), 0) << i;
                    }
                }
                const std::vector<std::string> lines = capture.lines();
                EXPECT_TRUE(lines.empty()) << lines.size() << " reports; the first: " << lines.front();
            }
        }
    }

    // Read marks return at once with the checks off, so the jobs must not walk their bodies to gather them;
    // with the checks on, the bodies keep read marks from one job to a later one (the count of holds shows
    // they are taken at all), and these must all be let go by the step's end, or the next write mark of a
    // body reports a conflict that is not there.
    TEST(MtWorldStep, JobsGatherNoReadMarksWithTheChecksOffAndLeaveNoneBehindWithThemOn)
    {
        for (const bool on : {false, true})
        {
            SCOPED_TRACE(on);
            std::optional<AccessChecks> checks;
            if (on)
                checks.emplace();
            ASSERT_EQ(zvMultiThreadCheck::isGlobalActive(), on);
            zvTest::Pile pile(mtCinfo());
            pile.addLattice(3);
            Threads threads(4);
            const zvUint64 before = zvpCpuJobUtil::ScopedTaskReadMarks::numMarkPasses().load();
            const zvUint64 holdsBefore = zvpCpuJobUtil::numReadHolds().load();
            int marked = 0;
            for (int i = 0; i < 60; i++)
            {
                ASSERT_EQ(threads.step(pile.m_world), ZV_STEP_RESULT_SUCCESS);
                for (const zvpRigidBody* body : pile.m_bodies)
                    marked += body->m_multiThreadCheck.getMarkCount() != 0 ||
                                      body->m_multiThreadCheck.getThreadId() != zvMultiThreadCheck::UNMARKED
                                  ? 1
                                  : 0;
            }
            EXPECT_EQ(marked, 0) << "bodies still marked after a step";
            const zvUint64 holds = zvpCpuJobUtil::numReadHolds().load() - holdsBefore;
            if (on)
                EXPECT_GT(holds, 0u) << "no job held its bodies for reading";
            else
                EXPECT_EQ(holds, 0u);
            if (!on)
            {
                EXPECT_EQ(zvpCpuJobUtil::ScopedTaskReadMarks::numMarkPasses().load() - before, 0u);
            }
        }
    }

    /// Refuses, and counts, the heap blocks of the sizes given.
    class RefuseSizesAllocator : public zvTest::ForwardingAllocator
    {
    public:
        RefuseSizesAllocator(zvMemoryAllocator& next, std::vector<int> sizes)
            : ForwardingAllocator(next), m_sizes(std::move(sizes))
        {
        }
        void* allocateBlock(int size) override
        {
            if (std::find(m_sizes.begin(), m_sizes.end(), size) == m_sizes.end())
                return m_next.allocateBlock(size);
            m_refused++;
            return ZV_NULL;
        }

        const std::vector<int> m_sizes;
        int m_refused = 0;
    };

    // The step's single broadphase update finds each pair's island in a table of the active islands; a heap
    // that refuses the table's block leaves every island to update the broadphase alone, in the same world.
    TEST(MtWorldStep, ARefusedIslandTableLeavesEachIslandToUpdateAlone)
    {
        constexpr int N = 37;
        std::vector<std::uint32_t> reference;
        for (const bool refuse : {false, true})
        {
            SCOPED_TRACE(refuse);
            zvTest::Pile pile(mtCinfo(1));
            for (int i = 0; i < N; i++)
                pile.addBox(3.0f * float(i % 8), 0.6f + 0.2f * float(i % 3), 3.0f * float(i / 8));
            Threads threads(1);
            for (int i = 0; i < 5; i++)
                ASSERT_EQ(threads.step(pile.m_world), ZV_STEP_RESULT_SUCCESS);
            ASSERT_EQ(pile.m_world->m_activeSimulationIslands.getSize(), N);
            // The step's other lists have their room from the steps before: the table alone asks for a
            // block, as the update sizes it or as the step's start reserves it.
            static_cast<zvpMultiThreadedSimulation*>(pile.m_world->m_simulation)
                ->m_deferredIslandOf.clearAndDeallocate();
            const int table = int(sizeof(zvInt32)) * N;
            RefuseSizesAllocator refusing(zvMemoryRouter::getInstance().heap(),
                                          refuse ? std::vector<int>{table, 2 * table} : std::vector<int>{});
            {
                const zvTest::ScopedHeap scope(refusing);
                ASSERT_EQ(threads.step(pile.m_world), ZV_STEP_RESULT_SUCCESS);
            }
            EXPECT_EQ(refusing.m_refused, refuse ? 1 : 0);
            for (int i = 0; i < 20; i++)
                ASSERT_EQ(threads.step(pile.m_world), ZV_STEP_RESULT_SUCCESS);
            const std::vector<std::uint32_t> s = state(pile.m_bodies);
            if (!refuse)
                reference = s;
            else
                EXPECT_TRUE(s == reference) << "the refused table changed the world";
        }
    }

    // The step's single broadphase update sorts its pairs by island into lists it sizes once the pairs are
    // known; a heap that refuses those lists leaves each island its pairs all the same, in the same world.
    TEST(MtWorldStep, RefusedPairListsStillGiveEachIslandItsPairs)
    {
        using Pair = zvpBroadPhaseHandlePair;
        int step = -1;
        int numNew = 0;
        int numRemoved = 0;
        std::vector<std::uint32_t> reference;
        for (const bool refuse : {false, true})
        {
            SCOPED_TRACE(refuse);
            zvTest::Pile pile(mtCinfo(1));
            pile.addLattice(3);
            Threads threads(1);
            zvpMultiThreadedSimulation* simulation =
                static_cast<zvpMultiThreadedSimulation*>(pile.m_world->m_simulation);
            int refused = 0;
            for (int i = 0; i < 60; i++)
            {
                if (refuse && i == step)
                {
                    simulation->m_sortedNewPairs.clearAndDeallocate();
                    simulation->m_sortedRemovedPairs.clearAndDeallocate();
                    std::vector<int> sizes;
                    for (const int n : {numNew, numRemoved})
                        if (n > 0)
                        {
                            sizes.push_back(int(sizeof(Pair)) * n);
                            sizes.push_back(int(sizeof(zvInt32)) * n);
                        }
                    RefuseSizesAllocator refusing(zvMemoryRouter::getInstance().heap(), sizes);
                    {
                        const zvTest::ScopedHeap scope(refusing);
                        ASSERT_EQ(threads.step(pile.m_world), ZV_STEP_RESULT_SUCCESS);
                    }
                    refused = refusing.m_refused;
                    continue;
                }
                ASSERT_EQ(threads.step(pile.m_world), ZV_STEP_RESULT_SUCCESS);
                if (!refuse && step < 0 && simulation->m_stepNewPairs.getSize() > 0)
                {
                    step = i;
                    numNew = simulation->m_stepNewPairs.getSize();
                    numRemoved = simulation->m_stepRemovedPairs.getSize();
                }
            }
            const std::vector<std::uint32_t> s = state(pile.m_bodies);
            if (!refuse)
            {
                ASSERT_GE(step, 0) << "no step of the pile made new pairs";
                reference = s;
            }
            else
            {
                EXPECT_GT(refused, 0);
                EXPECT_TRUE(s == reference) << "the refused lists changed the world";
            }
        }
    }

    /// Switches the checks on as the step's first job of one kind starts.
    class ChecksOnAtJob : public zvExternalJobProfiler
    {
    public:
        explicit ChecksOnAtJob(zvUint32 subType) : m_subType(subType) {}
        void onStartJob(zvJobType type, zvUint32 subType) override
        {
            if (type == ZV_JOB_TYPE_DYNAMICS && subType == m_subType && !m_checks)
                m_checks.emplace();
        }
        void onEndJob(zvJobType) override {}

        const zvUint32 m_subType;
        std::optional<AccessChecks> m_checks;
    };

    // The collide lets go of the marks the integration took, not of those the checks would have it take once
    // they are switched on in between: switched on before the islands' broadphase jobs, the checks report no
    // more missing read marks than switched on before their integration (the marks the step took before
    // either report the same in both).
    TEST(MtWorldStep, ChecksSwitchedOnAfterTheIntegrationLeaveTheMarksBalanced)
    {
        int reports[2] = {};
        for (const zvUint32 at :
             {zvUint32(zvpDynamicsJob::DYNAMICS_JOB_INTEGRATE), zvUint32(zvpDynamicsJob::DYNAMICS_JOB_BROADPHASE)})
        {
            SCOPED_TRACE(at);
            ASSERT_FALSE(zvMultiThreadCheck::isGlobalActive());
            zvTest::MessageCapture capture;
            zvpWorldCinfo info = mtCinfo(1);
            info.m_allowIntegrationOfIslandsWithoutConstraintsInASeparateJob = true;
            zvTest::Pile pile(info);
            for (int i = 0; i < 8; i++)
                pile.addBox(3.0f * float(i), 5.0f, 0.0f);
            Threads threads(1);
            ChecksOnAtJob profiler(at);
            threads.m_queue.setExternalProfiler(&profiler);
            ASSERT_EQ(threads.step(pile.m_world), ZV_STEP_RESULT_SUCCESS);
            threads.m_queue.setExternalProfiler(ZV_NULL);
            ASSERT_TRUE(profiler.m_checks.has_value());
            for (int i = 0; i < 5; i++)
                ASSERT_EQ(threads.step(pile.m_world), ZV_STEP_RESULT_SUCCESS);
            for (const zvpRigidBody* body : pile.m_bodies)
                EXPECT_EQ(body->m_multiThreadCheck.getMarkCount(), 0);
            int missingReads = 0;
            for (const std::string& line : capture.lines())
                missingReads += line.find("Missing markForRead") != std::string::npos ? 1 : 0;
            reports[at == zvpDynamicsJob::DYNAMICS_JOB_BROADPHASE ? 1 : 0] = missingReads;
        }
        EXPECT_EQ(reports[1], reports[0]) << "unbalanced marks reported";
    }

    /// Empties the table of the step's single broadphase update as the first queued broadphase job starts (the
    /// islands' own run inline), so that no island finds its pairs there.
    class LoseDeferredIslands : public zvExternalJobProfiler
    {
    public:
        explicit LoseDeferredIslands(zvpMultiThreadedSimulation* simulation) : m_simulation(simulation) {}
        void onStartJob(zvJobType type, zvUint32 subType) override
        {
            if (type == ZV_JOB_TYPE_DYNAMICS && subType == zvpDynamicsJob::DYNAMICS_JOB_BROADPHASE && !m_lost)
            {
                m_lost = m_simulation->m_deferredIslandOf.getSize() > 0;
                m_simulation->m_deferredIslandOf.clear();
            }
        }
        void onEndJob(zvJobType) override {}

        zvpMultiThreadedSimulation* const m_simulation;
        bool m_lost = false;
    };

    // An island that deferred its broadphase update but cannot take its pairs of it lets go of the read marks
    // its bodies keep for them: none is left marked, and the next steps report nothing.
    TEST(MtWorldStep, AnIslandThatFindsNoDeferredPairsLetsGoOfItsMarks)
    {
        AccessChecks checks;
        zvTest::MessageCapture capture;
        zvTest::Pile pile(mtCinfo(1));
        for (int i = 0; i < 8; i++)
            pile.addBox(3.0f * float(i), 5.0f, 0.0f);
        Threads threads(1);
        LoseDeferredIslands lose(static_cast<zvpMultiThreadedSimulation*>(pile.m_world->m_simulation));
        threads.m_queue.setExternalProfiler(&lose);
        ASSERT_EQ(threads.step(pile.m_world), ZV_STEP_RESULT_SUCCESS);
        threads.m_queue.setExternalProfiler(ZV_NULL);
        ASSERT_TRUE(lose.m_lost);
        for (const zvpRigidBody* body : pile.m_bodies)
            EXPECT_EQ(body->m_multiThreadCheck.getMarkCount(), 0) << "a body left read-marked";
        for (int i = 0; i < 5; i++)
            ASSERT_EQ(threads.step(pile.m_world), ZV_STEP_RESULT_SUCCESS);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }

    // A body another thread holds for writing over a step is a real conflict: the step's marks report it, on
    // an island solved in jobs and on a lone body no constraint holds.
    TEST(MtWorldStep, AccessChecksReportABodyAnotherThreadHolds)
    {
        for (const bool lone : {false, true})
        {
            SCOPED_TRACE(lone);
            AccessChecks checks;
            zvTest::MessageCapture capture;
            zvTest::Pile pile(mtCinfo());
            zvpRigidBody* body = ZV_NULL;
            if (lone)
                body = pile.addBox(0.0f, 5.0f, 0.0f);
            else
            {
                pile.addLattice(3);
                body = pile.m_bodies[13];
            }
            Threads threads(4);
            zvMultiThreadCheck& held = body->m_multiThreadCheck;
            std::promise<void> marked, release;
            std::thread holder(
                [&]
                {
                    zvTest::ScopedThreadRouter router("holder");
                    held.markForWrite();
                    marked.set_value();
                    release.get_future().wait();
                    held.unmarkForWrite();
                });
            marked.get_future().wait();
            ASSERT_EQ(threads.step(pile.m_world), ZV_STEP_RESULT_SUCCESS);
            release.set_value();
            holder.join();
            EXPECT_TRUE(capture.hasId(ALREADY_MARKED_BY_ANOTHER_THREAD)) << capture.text();

            capture.clear();
            for (int i = 0; i < 10; i++)
                ASSERT_EQ(threads.step(pile.m_world), ZV_STEP_RESULT_SUCCESS);
            EXPECT_TRUE(capture.lines().empty()) << "released, the body is free again: " << capture.text();
        }
    }

    // Removing an agent moves the track's last entry into the freed slot and rewrites the entry record of its
    // bodies, so the island of each must be held for writing: here the box's island is, and the fixed island of
    // its partners only in the second case.
    TEST(MtWorldStep, RemovingAnAgentChecksTheIslandOfTheMovedEntrysPartner)
    {
        AccessChecks checks;
        for (bool fixedHeld : {false, true})
        {
            SCOPED_TRACE(fixedHeld);
            zvTest::Pile pile(mtCinfo());
            zvpRigidBody* box = pile.addBox(0.0f, 0.5f, 0.0f);
            zvpRigidBody* wall = pile.makeBox(0.9f, 0.5f, 0.0f);
            wall->setMotionType(zvpMotion::MOTION_FIXED);
            pile.m_world->addEntity(wall);
            const zvArray<zvpLinkedCollidable::CollisionEntry>& entries = box->getCollidable()->getCollisionEntries();
            ASSERT_EQ(2, entries.getSize());
            // Both in one sector: the lower address is not the last entry.
            zvpAgentNnEntry* first = std::min(entries[0].m_agentEntry, entries[1].m_agentEntry);
            zvpWorld* world = pile.m_world;
            zvMultiThreadCheck& island = box->getSimulationIsland()->m_islandAccessMark;
            zvMultiThreadCheck& fixedIsland = world->m_fixedIsland->m_islandAccessMark;

            zvTest::MessageCapture capture;
            world->unmarkForWrite();
            world->markForRead();
            island.markForWrite();
            if (fixedHeld)
                fixedIsland.markForWrite();
            zvpWorldAgentUtil::removeAgent(first, world);
            if (fixedHeld)
                fixedIsland.unmarkForWrite();
            island.unmarkForWrite();
            world->unmarkForRead();
            world->markForWrite();
            EXPECT_EQ(1, entries.getSize());
            EXPECT_EQ(fixedHeld ? 0 : 1, capture.countId(0xF043D534)) << capture.text();
        }
    }

    /// Counts the set-up callback jobs the queue starts, of both kinds.
    class CallbackJobCounter : public zvExternalJobProfiler
    {
    public:
        void onStartJob(zvJobType type, zvUint32 subType) override
        {
            if (type != ZV_JOB_TYPE_DYNAMICS)
                return;
            if (subType == zvpDynamicsJob::DYNAMICS_JOB_FIRE_LOCAL_SETUP_CALLBACKS)
                m_sideBySide++;
            if (subType == zvpDynamicsJob::DYNAMICS_JOB_FIRE_JACOBIAN_SETUP_CALLBACK)
                m_inOrder++;
        }
        void onEndJob(zvJobType) override {}

        std::atomic<int> m_sideBySide{0};
        std::atomic<int> m_inOrder{0};
    };

    /// For every body, the partners of the manifold events the world's listener hears of it, in the order
    /// heard: islands are stepped side by side, but one island's events come in one order.
    class ManifoldRecorder : public zvpContactListener
    {
    public:
        void contactPointCallback(const zvpContactPointEvent& e) override
        {
            if (e.m_type != zvpContactPointEvent::TYPE_MANIFOLD)
                return;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_heard[e.m_bodies[0]->getUid()].push_back(e.m_bodies[1]->getUid());
            m_heard[e.m_bodies[1]->getUid()].push_back(e.m_bodies[0]->getUid());
        }

        std::mutex m_mutex;
        std::map<zvUint32, std::vector<zvUint32>> m_heard;
    };

    // A set-up callback that only settles its own constraint's new points may run beside the others; one a
    // listener hears, or whose point bounces, changes more, and then the step runs them all in one job, in
    // order. Either way the world is the one-thread world, and the listener hears it all in the same order.
    TEST(MtWorldStep, SetupCallbacksShareOutOnlyWhenEachKeepsToItsConstraint)
    {
        enum Scene
        {
            QUIET,
            BOUNCY,
            HEARD
        };
        for (const Scene scene : {QUIET, BOUNCY, HEARD})
        {
            SCOPED_TRACE(scene);
            std::vector<std::uint32_t> reference;
            std::map<zvUint32, std::vector<zvUint32>> referenceHeard;
            for (int n : {1, 8})
            {
                SCOPED_TRACE(n);
                // Six layers of 10 x 10 boxes side by side: one island, which lands a layer at a time.
                zvTest::Pile pile(mtCinfo());
                for (int y = 0; y < 6; y++)
                    for (int z = 0; z < 10; z++)
                        for (int x = 0; x < 10; x++)
                            pile.addBox(1.01f * float(x), 1.0f + 1.5f * float(y), 1.01f * float(z));
                if (scene == BOUNCY)
                {
                    pile.m_ground->getMaterial().setRestitution(0.9f);
                    for (zvpRigidBody* body : pile.m_bodies)
                        body->getMaterial().setRestitution(0.9f);
                }
                ManifoldRecorder recorder;
                if (scene == HEARD)
                    pile.m_world->addContactListener(&recorder);
                Threads threads(n);
                CallbackJobCounter jobs;
                threads.m_queue.setExternalProfiler(&jobs);
                for (int i = 0; i < 100; i++)
                    ASSERT_EQ(threads.step(pile.m_world), ZV_STEP_RESULT_SUCCESS);
                threads.m_queue.setExternalProfiler(ZV_NULL);
                if (scene == HEARD)
                    pile.m_world->removeContactListener(&recorder);

                if (scene == QUIET)
                {
                    EXPECT_GT(jobs.m_sideBySide.load(), 1);
                }
                if (scene == BOUNCY)
                {
                    EXPECT_GT(jobs.m_inOrder.load(), 0) << "steps with bounces fire in order";
                }
                if (scene == HEARD)
                {
                    EXPECT_EQ(jobs.m_sideBySide.load(), 0);
                    EXPECT_FALSE(recorder.m_heard.empty());
                }
                const std::vector<std::uint32_t> s = state(pile.m_bodies);
                if (reference.empty())
                {
                    reference = s;
                    referenceHeard = recorder.m_heard;
                    continue;
                }
                EXPECT_TRUE(s == reference) << "the world differs from the one-thread world";
                EXPECT_TRUE(recorder.m_heard == referenceHeard) << "the listener heard another order";
            }
        }
    }

    /// Boxes added as a batch, then a fixed Tazu mesh under them: adding the mesh creates its agents, which
    /// run through the one-to-n machine and may leave a spare sector in the world's input.
    TEST(MtWorldStep, BoxesOnATazuMeshGiveOneStateOnEveryThreadCount)
    {
        std::vector<std::uint32_t> reference;
        for (int n : {1, 2, 4, 8})
        {
            SCOPED_TRACE(n);
            zvTest::Pile pile(mtCinfo());
            zvTest::TazuGrid grid(6, -3.0f, -3.0f);
            zvpRigidBody* pair[2] = {pile.makeBox(0.0f, 0.8f, 0.0f), pile.makeBox(1.5f, 0.8f, 0.2f)};
            pile.m_world->addEntityBatch(reinterpret_cast<zvpEntity* const*>(pair), 2);
            zvpRigidBodyCinfo c;
            c.m_shape = grid.m_shape;
            c.m_motionType = zvpMotion::MOTION_FIXED;
            c.m_position.set(0.0f, 0.25f, 0.0f);
            zvpRigidBody* mesh = new zvpRigidBody(c);
            pile.m_world->addEntity(mesh);
            mesh->removeReference();
            // Boxes arriving fast: their impacts with the mesh are collided on the calling thread with the
            // world's input, where the mesh agents leave a spare sector.
            for (int i = 0; i < 4; i++)
            {
                // Quality 4, fast and moving: impacts with fixed bodies are found in time.
                zvpRigidBody* fast = pile.makeBox(-2.0f + 1.3f * float(i), 3.0f + float(i), -1.0f, 4);
                fast->setLinearVelocity(zvVector4f(0.0f, -60.0f, 0.0f));
                pile.m_world->addEntity(fast);
            }
            Threads threads(n);
            for (int i = 0; i < 120; i++)
                ASSERT_EQ(threads.step(pile.m_world), ZV_STEP_RESULT_SUCCESS);
            for (const zvpRigidBody* body : pile.m_bodies)
                EXPECT_GT(body->getPosition().getComponent<1>(), 0.5f) << "the boxes rest on the mesh";
            EXPECT_GT(static_cast<zvpMultiThreadedSimulation*>(pile.m_world->m_simulation)->m_toiCount, 0);
            const std::vector<std::uint32_t> s = state(pile.m_bodies);
            if (reference.empty())
                reference = s;
            else
                EXPECT_TRUE(s == reference);
        }
    }
} // namespace
