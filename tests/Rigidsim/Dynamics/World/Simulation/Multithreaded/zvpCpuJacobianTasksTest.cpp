/*
 * Checks how an island's constraints are grouped into batches of Jacobian build and solve tasks,
 * where the tasks of one batch may share no movable body. The fixture fills an island by hand,
 * lays out a static buffer in the task header, makes the tasks and reads the linked lists back as
 * batches of constraints. Tasks come from one walk over the island, from listings made per 128
 * bodies, or from listings coloured while they are made. The tests hold these ways against each
 * other and against a plain greedy model. Tasks already made are freed before the next creation.
 */
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuJacobianTasks.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Physics/Constraint/Atom/zvpConstraintAtom.h>

#include <Rigidsim/Dynamics/Constraint/Chain/zvpBallSocketChainData.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverSetup.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Collide/BroadPhase/zvpThreadsParallelFor.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintTestSupport.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
    using Priority = zvpConstraintInstance::ConstraintPriority;

    /// An island of bodies with constraints, a solver buffer laid out in a header, and the tasks made.
    class JacobianTasks : public ::testing::Test
    {
    protected:
        // Runs before the members are destroyed, so the bodies are out of the island, and their
        // indices invalid, by the time the scene itself is torn down. addBodies() put them there
        // by hand, so they are taken out by hand.
        ~JacobianTasks() override
        {
            zvpFreeJacobianTasks(m_tasks, m_solveTasks);
            for (zvpEntity* e : m_scene.m_bodies)
                e->m_storageIndex = ZV_INVALID_OBJECT_INDEX;
            m_scene.m_island.m_entities.clear();
        }

        void addBodies(int n)
        {
            for (int i = 0; i < n; i++)
            {
                zvpEntity* e = m_scene.body(zvUint32(i));
                // The index must equal the body's place in the island's array, so it is read from
                // the size before the push: the third body gets 2.
                e->m_storageIndex = zvUint16(m_scene.m_island.m_entities.getSize());
                m_scene.m_island.m_entities.pushBack(e);
            }
        }
        // A negative index stands for the scene's fixed body, which is not part of the island.
        zvpEntity* body(int i)
        {
            if (i < 0)
                return m_scene.m_fixed;
            return m_scene.m_bodies[std::size_t(i)];
        }

        zvpConstraintInstance* link(int a, int b, Priority priority = zvpConstraintInstance::PRIORITY_PSI,
                                    int schemaBytes = 64, int numTemps = 1)
        {
            zvTest::FakeConstraintData* data = new zvTest::FakeConstraintData();
            // The sizes the fake data reports are what the task layout adds up. Two links of 64
            // bytes and the task's 16-byte terminator make a schema area of 144 bytes.
            data->m_schemas = schemaBytes;
            data->m_temps = numTemps;
            zvpConstraintInstance* c = m_scene.constraint(body(a), body(b), data, priority);
            m_scene.add(c);
            return c;
        }

        /// Odds of the random links below, as one in so many (0: never).
        struct LinkOdds
        {
            // Makes body 0 the link's first body.
            int m_onHub;
            // Makes the fixed body the second one, in place of a random body of the island.
            int m_toFixed;
            // Gives the link PRIORITY_TOI_HIGHER, which puts it behind the normal ones.
            int m_late;
            int m_callback;
            /// Whether the links' schema and temporary sizes vary, so that every task's areas differ.
            bool m_mixedSizes = false;
        };
        /// Links between random bodies of the island, some on body 0 (the hub), some to the fixed body, some
        /// late and some asking for set-up callbacks.
        void linkAtRandom(std::mt19937& random, int numLinks, const LinkOdds& odds)
        {
            // Needs at least two bodies, as n - 1 is used as a divisor below.
            const int n = m_scene.m_island.getNumEntities();
            // Odds of 0 return before a number is drawn, which avoids a division by zero but also
            // means that changing odds to or from 0 shifts the random sequence for the links after
            // it.
            auto oneIn = [&](int k) { return k > 0 && random() % zvUint32(k) == 0; };
            for (int i = 0; i < numLinks; i++)
            {
                const int a = oneIn(odds.m_onHub) ? 0 : int(random() % zvUint32(n));
                // The offset from a runs from 1 to n - 1, so b can't equal a. With n = 5 and a = 3
                // the possible results are 4, 0, 1 and 2.
                const int b = oneIn(odds.m_toFixed) ? -1 : (a + 1 + int(random() % zvUint32(n - 1))) % n;
                // Mixed schema sizes cycle through 32, 48, 64 and 80 bytes and the temporaries
                // through 0, 1 and 2, so a pair of sizes comes back after twelve links.
                zvpConstraintInstance* c = link(a, b,
                                                oneIn(odds.m_late) ? zvpConstraintInstance::PRIORITY_TOI_HIGHER
                                                                   : zvpConstraintInstance::PRIORITY_PSI,
                                                odds.m_mixedSizes ? 16 * (2 + i % 4) : 64,
                                                odds.m_mixedSizes ? i % 3 : 1);
                if (oneIn(odds.m_callback))
                    c->m_internal->m_callbackRequest |= zvUint8(zvpConstraintAtom::CALLBACK_REQUEST_NEW_CONTACT_POINT);
            }
        }

        /// Tasks as batches of tasks of constraints.
        typedef std::vector<std::vector<std::vector<zvpConstraintInstance*>>> Batches;

        /// Accumulators, then schemas, then the solver temporaries, in the fixture's buffer.
        void layOutBuffer()
        {
            const int n = m_scene.m_island.getNumEntities();
            m_header.m_buffer = m_buffer;
            m_header.m_bufferSize = sizeof(m_buffer);
            m_header.m_accumulatorsBase = reinterpret_cast<zvpVelocityAccumulator*>(m_buffer);
            // One accumulator more than there are bodies: index 0 belongs to the fixed ones. The
            // schemas start right behind them and have to end before the middle of the buffer,
            // where the temporaries begin.
            m_header.m_schemasBase = reinterpret_cast<zvpJacobianSchema*>(m_buffer + (n + 1) * ZV_ACCUMULATOR_BYTES);
            m_header.m_solverTempBase = m_buffer + sizeof(m_buffer) / 2;
        }

        /// The header's listings, one per piece of 128 bodies (the last one short), none listed yet.
        int allocateListings()
        {
            // Rounds up: 300 bodies give 427 / 128 = 3 pieces, 1200 give 10.
            const int pieces = (m_scene.m_island.getNumEntities() + 127) / 128;
            m_header.m_listings = static_cast<zvpJacobianTaskListing*>(
                zvMemoryRouter::getInstance().heap().allocateBlock(pieces * int(sizeof(zvpJacobianTaskListing))));
            m_header.m_numListings = pieces;
            // The block comes from the heap without contents, so each listing is set to empty
            // before a piece is listed into it.
            for (int p = 0; p < pieces; p++)
                m_header.m_listings[p] = {};
            return pieces;
        }

        /// Lists the constraints in pieces of 128 bodies (the last one short), last piece first, as the
        /// accumulator jobs may. False when a piece was refused.
        bool listInPieces()
        {
            const int n = m_scene.m_island.getNumEntities();
            const int pieces = allocateListings();
            bool listed = true;
            // For 300 bodies the pieces start at 256 (44 bodies), 128 and 0. The call stands
            // before "&& listed", so a refused piece does not keep the others from being listed.
            for (int p = pieces - 1; p >= 0; p--)
                listed = zvpListJacobianTaskEntries(&m_scene.m_island, 128 * p, std::min(128, n - 128 * p),
                                                    m_header.m_listings[p]) &&
                         listed;
            return listed;
        }

        Batches create(bool oneTaskPerBatch = false)
        {
            // Writes the header's areas again, so each creation starts from the same layout
            // whatever the one before left there.
            layOutBuffer();
            EXPECT_TRUE(zvpCreateJacobianTasks(&m_scene.m_island, oneTaskPerBatch, &m_header, m_tasks, m_solveTasks));
            return batchesMade();
        }

        /// As create(), with the constraints listed in pieces and the tasks' atom information written by
        /// the deferred fills.
        Batches createListed()
        {
            // The listings have to be in the header before the creation starts, which takes them
            // from there and frees them.
            EXPECT_TRUE(listInPieces());
            return createFromListings();
        }

        /// The tasks from the header's listings, with deferred fills.
        Batches createFromListings()
        {
            layOutBuffer();
            zvpJacobianTaskFills fills;
            // Given a fill list, the creation lays out the tasks but leaves their atom information
            // to be written by the fills.
            EXPECT_TRUE(zvpCreateJacobianTasks(&m_scene.m_island, false, &m_header, m_tasks, m_solveTasks, &fills));
            EXPECT_EQ(m_header.m_listings, nullptr);
            EXPECT_EQ(m_header.m_colourPass, nullptr) << "freed with the listings";
            // All fills in one call. They must be done before batchesMade(), which reads the
            // constraints out of the atom information.
            zvpFillJacobianTasks(fills, m_tasks.m_callbackConstraints, 0, fills.m_fills.getSize());
            return batchesMade();
        }

        /// As createListed(), with the listings coloured while they are made, as the accumulator pieces do:
        /// the pieces are listed in the given order on numThreads threads, each calling the colour pass after
        /// its own listing. room is the pass's room for entries (-1: every listed constraint).
        Batches createColouredAhead(const std::vector<int>& order, int numThreads, int room = -1)
        {
            const int n = m_scene.m_island.getNumEntities();
            const int pieces = allocateListings();
            if (room < 0)
            {
                // Counts the constraints in the bodies' master lists, so the pass has exactly the
                // room it needs.
                room = 0;
                for (zvpEntity* e : m_scene.m_bodies)
                    room += e->m_constraintsMaster.getSize();
            }
            // Allocated before the first piece is listed, since each piece calls the pass as soon
            // as its own listing is done.
            m_header.m_colourPass = zvpAllocateJacobianColourPass(n, pieces, room);
            EXPECT_NE(m_header.m_colourPass, nullptr);
            // Shared by the threads: whoever is free takes the next position in the order. On one
            // thread the pieces are therefore listed exactly in the given order; on several just
            // their start follows it.
            std::atomic<int> next{0};
            auto work = [&]()
            {
                for (int k = next++; k < pieces; k = next++)
                {
                    const int p = order[std::size_t(k)];
                    EXPECT_TRUE(zvpListJacobianTaskEntries(&m_scene.m_island, 128 * p, std::min(128, n - 128 * p),
                                                           m_header.m_listings[p]));
                    zvpColourListingsAhead(m_header);
                }
            };
            std::vector<std::thread> threads;
            // Starts at 1 because the calling thread does its share as well: numThreads = 4 adds
            // three threads.
            for (int t = 1; t < numThreads; t++)
                threads.emplace_back(
                    [&]()
                    {
                        // Each extra thread needs a memory router of its own before it lists or
                        // colours.
                        zvTest::ScopedThreadRouter router("piece");
                        work();
                    });
            work();
            for (std::thread& t : threads)
                t.join();
            // Read after the joins, when no thread changes the pass any more, and before the
            // creation below, which frees it.
            m_colouredAhead = m_header.m_colourPass->m_numColoured;
            m_abandonedAhead = m_header.m_colourPass->m_abandoned != 0;
            return createFromListings();
        }

        // Walks the build list and the solve list side by side, one task of each at a time, and
        // checks that both point at the same schemas. The last-in-batch flag closes a batch: flags
        // 0, 1 make one batch of two tasks, 1, 1 make two batches of one. When no solve tasks were
        // made, as for a chain, the result is empty even though build tasks exist.
        Batches batchesMade() const
        {
            Batches batches;
            const zvpBuildJacobianTask* task = m_tasks.m_buildJacobianTasks;
            bool newBatch = true;
            for (const zvpSolveConstraintBatchTask* s = m_solveTasks.m_firstSolveJacobiansTask; s; s = s->m_next)
            {
                if (newBatch)
                    batches.emplace_back();
                EXPECT_EQ(s->m_schemas, task->m_schemas);
                batches.back().push_back(instances(*task));
                newBatch = s->m_isLastTaskInBatch != 0;
                task = task->m_next;
            }
            return batches;
        }

        /// Per solve task, where its schemas and temporaries lie in the buffer, how large they are, where its
        /// bodies lie and into how many parts it is cut.
        typedef std::vector<std::array<std::ptrdiff_t, 6>> Layout;

        // Places are taken as offsets from the buffer's start, sizes as they stand, so two
        // creations in the same buffer can be compared with a plain ==.
        Layout layoutMade() const
        {
            Layout layout;
            for (const zvpSolveConstraintBatchTask* s = m_solveTasks.m_firstSolveJacobiansTask; s; s = s->m_next)
                layout.push_back({reinterpret_cast<const char*>(s->m_schemas) - m_buffer, s->m_sizeOfSchemaBuffer,
                                  static_cast<const char*>(s->m_solverElemTemp) - m_buffer,
                                  s->m_sizeOfSolverElemTempBuffer, s->m_bodyPlace, s->m_numParts});
            return layout;
        }

        // Reads the atom information, so for deferred tasks it gives the constraints only after
        // their fills have run.
        static std::vector<zvpConstraintInstance*> instances(const zvpBuildJacobianTask& task)
        {
            std::vector<zvpConstraintInstance*> out;
            for (int i = 0; i < task.m_numAtomInfos; i++)
                out.push_back(task.m_atomInfos[i].m_instance);
            return out;
        }

        zvTest::ConstraintScene m_scene;
        zvpBuildJacobianTaskHeader m_header;
        // Starts out empty, as does the next member, so that the freeing at the start of a test's
        // loop or in the destructor has a defined state to work on when no task was made yet.
        zvpBuildJacobianTaskCollection m_tasks = {};
        zvpSolveJacobiansTaskCollection m_solveTasks = {};
        /// What the colour pass had done when the last piece of createColouredAhead() was listed.
        int m_colouredAhead = 0;
        // Whether the pass had given up by then, as it does when its room is too small.
        bool m_abandonedAhead = false;
        // One buffer of 2 MiB for every test of the fixture. Its contents carry over from test to
        // test, so nothing may count on finding it cleared.
        alignas(16) static inline char m_buffer[1 << 21];
    };

    TEST_F(JacobianTasks, DisjointConstraintsFillTasksOf144)
    {
        addBodies(400);
        // Pairs (0, 1), (2, 3) and so on share no body, so the 200 links fit one batch, cut into
        // tasks of 144 and 56.
        for (int i = 0; i < 200; i++)
            link(2 * i, 2 * i + 1);
        Batches batches = create();
        ASSERT_EQ(batches.size(), 1u);
        ASSERT_EQ(batches[0].size(), 2u);
        EXPECT_EQ(batches[0][0].size(), 144u);
        EXPECT_EQ(batches[0][1].size(), 56u);
        EXPECT_EQ(m_solveTasks.m_firstBatchSize, 2);
        EXPECT_EQ(m_header.m_solveInSingleThread, 0);
        // 400 / 128 + 1 = 4, the last job taking the 16 bodies left over.
        EXPECT_EQ(m_header.m_numApplyGravityJobs, 400 / 128 + 1);
        EXPECT_EQ(reinterpret_cast<char*>(m_header.m_accumulatorsEnd), m_buffer + 401 * ZV_ACCUMULATOR_BYTES);

        zvpFreeJacobianTasks(m_tasks, m_solveTasks);
        // The same two tasks, now in a batch each, so the first names one task in the batch after
        // it.
        Batches single = create(true);
        ASSERT_EQ(single.size(), 2u);
        EXPECT_EQ(single[0].size(), 1u);
        EXPECT_EQ(single[1].size(), 1u);
        EXPECT_EQ(m_solveTasks.m_firstSolveJacobiansTask->m_numTasksInNextBatch, 1);
    }

    TEST_F(JacobianTasks, SharedBodiesGoToLaterBatchesFixedOnesDoNot)
    {
        // The constraints' names count bodies from one, the indices from zero. Taken in body
        // order, c12 claims bodies 0 and 1, c23 finds 1 taken, c34 claims 2 and 3, f5 finds 3
        // taken and f4 claims 4. What is left, c23 and f5, makes the second batch; f5 is held back
        // by body 3, not by the fixed body.
        addBodies(5);
        zvpConstraintInstance* c12 = link(0, 1);
        zvpConstraintInstance* c23 = link(1, 2);
        zvpConstraintInstance* c34 = link(2, 3);
        zvpConstraintInstance* f4 = link(4, -1);
        zvpConstraintInstance* f5 = link(3, -1);
        Batches batches = create();
        ASSERT_EQ(batches.size(), 2u);
        ASSERT_EQ(batches[0].size(), 1u);
        std::set<zvpConstraintInstance*> first(batches[0][0].begin(), batches[0][0].end());
        EXPECT_EQ(first, (std::set<zvpConstraintInstance*>{c12, c34, f4}));
        std::set<zvpConstraintInstance*> second(batches[1][0].begin(), batches[1][0].end());
        EXPECT_EQ(second, (std::set<zvpConstraintInstance*>{c23, f5}));
        const zvpSolveConstraintBatchTask* t0 = m_solveTasks.m_firstSolveJacobiansTask;
        EXPECT_EQ(t0->m_numTasksInNextBatch, 1);
        // The first batch has a single task, so the next batch starts at its successor in the
        // list.
        EXPECT_EQ(t0->m_firstTaskInNextBatch, t0->m_next);
        EXPECT_EQ(t0->m_next->m_numTasksInNextBatch, 0);
        // Fixed bodies take the fixed accumulator.
        for (int i = 0; i < m_tasks.m_buildJacobianTasks->m_numAtomInfos; i++)
        {
            // Looked up by instance, since the order inside a task is not part of this check.
            if (m_tasks.m_buildJacobianTasks->m_atomInfos[i].m_instance == f4)
            {
                EXPECT_EQ(m_tasks.m_buildJacobianTasks->m_atomInfos[i].m_accumulatorIndexB, 0);
            }
        }
    }

    TEST_F(JacobianTasks, ConstraintsOnOneBodyFitTheBufferTheIslandLaysOut)
    {
        // Every constraint shares body 0, so each takes a batch and a task of its own: far more tasks than
        // full tasks of 144 would need, each with its own terminator and aligned temporaries.
        addBodies(40);
        for (int i = 1; i < 40; i++)
            link(0, i);
        const zvpSimulationIsland& island = m_scene.m_island;
        // Here the island's own estimate and set-up lay out the buffer instead of layOutBuffer(),
        // so the bounds checked below are the ones a step would work with.
        const int size = zvpConstraintSolverSetup::checkIslandSchemaBuffer(island);
        ASSERT_LE(size, int(sizeof(m_buffer)));
        zvpConstraintSolverSetup::checkSchemaBuffer(island, m_buffer, size, m_header);
        ASSERT_TRUE(zvpCreateJacobianTasks(&island, false, &m_header, m_tasks, m_solveTasks));
        // One task for each of the 39 links on body 0.
        EXPECT_EQ(m_tasks.m_numBuildJacobianTasks, 39);
        const zvpBuildJacobianTask* last = m_tasks.m_buildJacobianTasks;
        // Schema areas lie one behind the other in list order, so the end of the last task is the
        // end of them all.
        while (last->m_next != ZV_NULL)
            last = last->m_next;
        EXPECT_LE(reinterpret_cast<const char*>(last->m_schemasOfNextTask),
                  static_cast<const char*>(m_header.m_solverTempBase));
        // Checked task by task, each area of temporaries against the size asked for and not
        // against the larger static buffer.
        for (const zvpSolveConstraintBatchTask* t = m_solveTasks.m_firstSolveJacobiansTask; t; t = t->m_next)
            EXPECT_LE(static_cast<const char*>(t->m_solverElemTemp) + t->m_sizeOfSolverElemTempBuffer, m_buffer + size);
    }

    TEST_F(JacobianTasks, LatePrioritiesComeAfterAllOthers)
    {
        addBodies(4);
        zvpConstraintInstance* late = link(0, 1, zvpConstraintInstance::PRIORITY_TOI_FORCED);
        zvpConstraintInstance* higher = link(2, 3, zvpConstraintInstance::PRIORITY_TOI_HIGHER);
        // Added last and sharing a body with both late links, yet it must come first. The two late
        // ones have different priorities but no body in common, so they share the second batch.
        zvpConstraintInstance* normal = link(0, 2);
        Batches batches = create();
        ASSERT_EQ(batches.size(), 2u);
        EXPECT_EQ(batches[0], (std::vector<std::vector<zvpConstraintInstance*>>{{normal}}));
        std::set<zvpConstraintInstance*> second(batches[1][0].begin(), batches[1][0].end());
        EXPECT_EQ(second, (std::set<zvpConstraintInstance*>{late, higher}));
    }

    TEST_F(JacobianTasks, AChainSolvesOnOneThreadWithoutSolveTasks)
    {
        addBodies(4);
        zvpBallSocketChainData* data = new zvpBallSocketChainData;
        // Two links join three bodies, the ones added to the chain below.
        data->addConstraintInfo(zvVector4f(0.0f, 0.0f, 0.0f), zvVector4f(-0.5f, 0.0f, 0.0f));
        data->addConstraintInfo(zvVector4f(0.5f, 0.0f, 0.0f), zvVector4f(-0.5f, 0.0f, 0.0f));
        zvpConstraintChainInstance* chain = new zvpConstraintChainInstance(data);
        // Drops the test's own reference; the chain works with the data from here on.
        data->removeReference();
        for (int k = 0; k < 3; k++)
            chain->addEntity(body(k));
        m_scene.m_constraints.push_back(chain);
        // Set by hand for as long as the chain is used here, and set back to null at the end of
        // the test, before the scene is torn down.
        chain->getInstanceAction()->m_world = m_scene.m_world.m_world;
        m_scene.add(chain);
        // Shares body 2 with the chain, so it can't go into the chain's batch.
        link(2, 3);
        // The returned batches are of no use, as they are read from solve tasks and none are made
        // here.
        create();
        EXPECT_EQ(m_header.m_solveInSingleThread, 1);
        EXPECT_EQ(m_header.m_solveInSingleThreadOnPpuOnly, 1);
        EXPECT_EQ(m_solveTasks.m_firstSolveJacobiansTask, nullptr);
        // The constraint on a chained body goes to the next batch.
        EXPECT_EQ(m_tasks.m_numBuildJacobianTasks, 2);
        chain->getInstanceAction()->m_world = ZV_NULL;
    }

    TEST_F(JacobianTasks, PropertiesOverRandomGraphs)
    {
        std::mt19937 random(0x66);
        for (int trial = 0; trial < 12; trial++)
        {
            zvpFreeJacobianTasks(m_tasks, m_solveTasks);
            // Removed constraints stay in the scene's list without an owner. Those of earlier
            // trials are skipped, as they can't be removed twice.
            for (zvpConstraintInstance* c : m_scene.m_constraints)
                if (c->getOwner() != ZV_NULL)
                    m_scene.remove(c);
            // From 2 to 61 bodies. The island only grows over the trials, so it may hold more
            // bodies than this one links; the extra ones simply have no constraints.
            const int numBodies = 2 + int(random() % 60);
            if (int(m_scene.m_bodies.size()) < numBodies)
                addBodies(numBodies - int(m_scene.m_bodies.size()));
            const int numConstraints = 1 + int(random() % 400);
            std::map<zvpConstraintInstance*, bool> late;
            for (int i = 0; i < numConstraints; i++)
            {
                const int a = int(random() % numBodies);
                int b = random() % 8 == 0 ? -1 : int(random() % numBodies);
                // Moves a link from a body to itself on to the next body. The fixed body's -1
                // can't match a, so it is left alone.
                if (b == a)
                    b = (a + 1) % numBodies;
                const int p = int(random() % 10);
                const Priority priority = p == 0   ? zvpConstraintInstance::PRIORITY_TOI_HIGHER
                                          : p == 1 ? zvpConstraintInstance::PRIORITY_TOI_FORCED
                                                   : zvpConstraintInstance::PRIORITY_PSI;
                // Two of the ten draws, 0 and 1, give a late priority.
                late[link(a, b, priority)] = p < 2;
            }
            const bool oneTaskPerBatch = trial % 3 == 0;
            Batches batches = create(oneTaskPerBatch);

            std::map<zvpConstraintInstance*, int> seen;
            // Starting values that let the order check pass when a trial has only normal or only
            // late constraints: -1 lies below any batch number and 1 << 30 above.
            int lastNormalBatch = -1;
            int firstLateBatch = 1 << 30;
            for (int b = 0; b < int(batches.size()); b++)
            {
                if (oneTaskPerBatch)
                {
                    EXPECT_EQ(batches[b].size(), 1u);
                }
                // For each body, the task that first used it in this batch.
                std::map<const zvpEntity*, int> owner;
                for (int t = 0; t < int(batches[b].size()); t++)
                {
                    EXPECT_LE(batches[b][t].size(), 144u);
                    for (zvpConstraintInstance* c : batches[b][t])
                    {
                        seen[c]++;
                        if (late[c])
                            firstLateBatch = std::min(firstLateBatch, b);
                        else
                            lastNormalBatch = std::max(lastNormalBatch, b);
                        for (const zvpEntity* e : {c->getEntityA(), c->getEntityB()})
                        {
                            if (e == m_scene.m_fixed)
                                continue;
                            // emplace keeps the first entry, so a body met again in another task
                            // shows up as a different number. Two uses within the same task are
                            // not noticed here.
                            auto it = owner.emplace(e, t).first;
                            EXPECT_EQ(it->second, t) << "tasks of one batch share a body";
                        }
                    }
                }
            }
            // Together with the counts of one below, this shows that each constraint landed in
            // exactly one task.
            EXPECT_EQ(int(seen.size()), numConstraints);
            for (const auto& [c, n] : seen)
                EXPECT_EQ(n, 1);
            EXPECT_LT(lastNormalBatch, firstLateBatch);

            // Schema areas follow each other: the constraints' schemas and one terminator each.
            const char* expected = reinterpret_cast<const char*>(m_header.m_schemasBase);
            for (const zvpBuildJacobianTask* t = m_tasks.m_buildJacobianTasks; t; t = t->m_next)
            {
                EXPECT_EQ(reinterpret_cast<const char*>(t->m_schemas), expected);
                // A full task takes 64 * 144 + 16 = 9232 bytes.
                expected += 64 * t->m_numAtomInfos + 16;
                EXPECT_EQ(reinterpret_cast<const char*>(t->m_schemasOfNextTask), expected);
            }
        }
    }

    /// The batches of the plain greedy rule, one walk per batch: the island's constraints in body order (the
    /// two late priorities after all others), each batch taking in order those whose island bodies are all
    /// still free in it, in tasks of 144.
    std::vector<std::vector<std::vector<zvpConstraintInstance*>>> greedyBatches(const zvpSimulationIsland& island)
    {
        // Normal constraints in the first list, late ones in the second. The second is begun when
        // the first has run empty, so no batch mixes the two.
        std::vector<zvpConstraintInstance*> lists[2];
        for (const zvpEntity* e : island.m_entities)
            for (const zvConstraintInternal& c : e->m_constraintsMaster)
                lists[c.m_priority >= zvpConstraintInstance::PRIORITY_TOI_HIGHER ? 1 : 0].push_back(c.m_constraint);
        std::vector<std::vector<std::vector<zvpConstraintInstance*>>> out;
        // Ends because the first constraint of a walk finds nothing taken and so always gets in:
        // the list shrinks by at least one each time.
        for (std::vector<zvpConstraintInstance*>& list : lists)
            while (!list.empty())
            {
                std::set<const zvpEntity*> taken;
                std::vector<zvpConstraintInstance*> batch, left;
                for (zvpConstraintInstance* c : list)
                {
                    bool free = true;
                    // Bodies outside the island do not block. Fixed ones are put into the taken
                    // set below as well, but this test passes over them.
                    for (const zvpEntity* e : {c->getEntityA(), c->getEntityB()})
                        free = free && (e->getSimulationIsland() != &island || taken.count(e) == 0);
                    if (!free)
                    {
                        left.push_back(c);
                        continue;
                    }
                    batch.push_back(c);
                    taken.insert(c->getEntityA());
                    taken.insert(c->getEntityB());
                }
                out.emplace_back();
                // A batch of 200 is cut into 0 to 143 and 144 to 199.
                for (std::size_t first = 0; first < batch.size(); first += 144)
                    out.back().emplace_back(batch.begin() + std::ptrdiff_t(first),
                                            batch.begin() + std::ptrdiff_t(std::min(batch.size(), first + 144)));
                // The constraints left over keep their order, so the next walk meets them in body
                // order again.
                list.swap(left);
            }
        return out;
    }

    TEST_F(JacobianTasks, BatchesAreTheGreedyWalksOnesPastSixtyFourBatchesToo)
    {
        // Few bodies make hundreds of batches (past what a body's batch bits hold), many bodies batches of
        // several tasks; fixed partners and late priorities throughout.
        struct Case
        {
            int m_bodies;
            int m_constraints;
            bool m_pastBits;
        };
        // With 3 bodies a batch holds at most three constraints, as each uses up at least one of
        // them, so 300 constraints need 100 batches or more. The cases go up in bodies because the
        // island can only grow here.
        const Case cases[] = {{3, 300, true}, {12, 500, true}, {60, 400, false}, {150, 600, false}};
        std::mt19937 random(0xBA7C);
        for (const Case& k : cases)
        {
            SCOPED_TRACE(k.m_bodies);
            zvpFreeJacobianTasks(m_tasks, m_solveTasks);
            for (zvpConstraintInstance* c : m_scene.m_constraints)
                if (c->getOwner() != ZV_NULL)
                    m_scene.remove(c);
            if (int(m_scene.m_bodies.size()) < k.m_bodies)
                addBodies(k.m_bodies - int(m_scene.m_bodies.size()));
            for (int i = 0; i < k.m_constraints; i++)
            {
                const int a = int(random() % zvUint32(k.m_bodies));
                const int b = random() % 7 == 0 ? -1 : (a + 1 + int(random() % zvUint32(k.m_bodies - 1))) % k.m_bodies;
                link(a, b,
                     random() % 6 == 0 ? zvpConstraintInstance::PRIORITY_TOI_FORCED
                                       : zvpConstraintInstance::PRIORITY_PSI);
            }
            const Batches expected = greedyBatches(m_scene.m_island);
            // Makes sure that the case really lies on the side of 64 batches it was chosen for.
            EXPECT_EQ(expected.size() > 64, k.m_pastBits);
            EXPECT_TRUE(create() == expected);
            zvpFreeJacobianTasks(m_tasks, m_solveTasks);
            EXPECT_TRUE(createListed() == expected) << "listed in pieces, with deferred fills";
        }

        // Refused the bodies' batch bits (for the plain and the late constraints), the walks make every batch.
        zvpFreeJacobianTasks(m_tasks, m_solveTasks);
        // Works on the graph of the last case, 150 bodies with 600 constraints.
        const Batches expected = greedyBatches(m_scene.m_island);
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        // One 64-bit word for each body and one more: 151 * 8 = 1208 bytes here. Requests of other
        // sizes pass through.
        zvTest::RefuseOneSizeAllocator refusing(heap, (m_scene.m_island.getNumEntities() + 1) * int(sizeof(zvUint64)));
        zvMemoryRouter::getInstance().setHeap(&refusing);
        const Batches refused = create();
        zvpFreeJacobianTasks(m_tasks, m_solveTasks);
        const Batches refusedListed = createListed();
        // Put back before the checks, as the refusing allocator ends with this test while the
        // fixture still has tasks to free.
        zvMemoryRouter::getInstance().setHeap(&heap);
        // Two refusals, one for the plain and one for the late constraints, in each of the two
        // creations.
        EXPECT_EQ(4, refusing.m_refused);
        EXPECT_TRUE(refused == expected);
        EXPECT_TRUE(refusedListed == expected) << "listed in pieces, with deferred fills";
    }

    /// What the tasks say, with the callback pairs as (task, atom) positions, comparable across creations.
    struct TaskContents
    {
        // The raw bytes of each atom information, by task and by atom. Comparing them catches a
        // difference in any field, not just in the constraint.
        std::vector<std::vector<std::vector<char>>> m_atomInfos;
        std::vector<std::tuple<const zvConstraintInternal*, int, int>> m_callbacks;
        bool operator==(const TaskContents&) const = default;
    };

    TaskContents contentsOf(const zvpBuildJacobianTaskCollection& tasks)
    {
        TaskContents out;
        // A callback pair names its atom information by address, which differs from one creation
        // to the next. This map turns the address into a task number and a place in that task.
        std::map<const zvpBuildJacobianTask::AtomInfo*, std::pair<int, int>> where;
        int t = 0;
        for (const zvpBuildJacobianTask* task = tasks.m_buildJacobianTasks; task; task = task->m_next, t++)
        {
            out.m_atomInfos.emplace_back();
            for (int i = 0; i < task->m_numAtomInfos; i++)
            {
                const char* bytes = reinterpret_cast<const char*>(&task->m_atomInfos[i]);
                out.m_atomInfos.back().emplace_back(bytes, bytes + sizeof(zvpBuildJacobianTask::AtomInfo));
                where[&task->m_atomInfos[i]] = {t, i};
            }
        }
        for (int i = 0; i < tasks.m_numCallbackConstraints; i++)
        {
            const auto& pair = tasks.m_callbackConstraints[i];
            // at() throws if a pair points at something that is not an atom information of one of
            // the tasks.
            const auto [task, atom] = where.at(pair.m_atomInfo);
            out.m_callbacks.emplace_back(pair.m_callbackConstraints, task, atom);
        }
        return out;
    }

    TEST_F(JacobianTasks, ListedPiecesAndDeferredFillsMakeWhatTheWholeWalkDoes)
    {
        std::mt19937 random(0x5EED);
        addBodies(300);
        // No hub, one link in six to the fixed body, one in five late, one in three with a
        // callback: about 300 callbacks, well over the 100 asked for below.
        linkAtRandom(random, 900, {0, 6, 5, 3});
        create();
        const TaskContents direct = contentsOf(m_tasks);
        ASSERT_GT(direct.m_atomInfos.size(), 4u);
        ASSERT_GT(direct.m_callbacks.size(), 100u);

        zvpFreeJacobianTasks(m_tasks, m_solveTasks);
        // Listed in three pieces (the last one short), as the accumulator jobs do, in reverse order.
        ASSERT_TRUE(listInPieces());
        zvpJacobianTaskFills fills;
        ASSERT_TRUE(zvpCreateJacobianTasks(&m_scene.m_island, false, &m_header, m_tasks, m_solveTasks, &fills));
        EXPECT_EQ(m_header.m_listings, nullptr) << "the task creation frees the listings it took";
        // One fill for each build task.
        ASSERT_EQ(fills.m_fills.getSize(), m_tasks.m_numBuildJacobianTasks);
        // The number of callback pairs is already settled by the layout, though their entries are
        // filled in later.
        ASSERT_EQ(m_tasks.m_numCallbackConstraints, int(direct.m_callbacks.size()));
        // Last task first, then the rest in two uneven groups: each fill writes only its own task's part.
        const int n = fills.m_fills.getSize();
        // The second argument of these calls is the first fill, the last one how many. The ranges
        // n - 1, then 1 to n - 2, then 0 cover each task once.
        zvpFillJacobianTasks(fills, m_tasks.m_callbackConstraints, n - 1, 1);
        zvpFillJacobianTasks(fills, m_tasks.m_callbackConstraints, 1, n - 2);
        zvpFillJacobianTasks(fills, m_tasks.m_callbackConstraints, 0, 1);
        EXPECT_TRUE(contentsOf(m_tasks) == direct);

        // A heap that refuses the fill list: the layout fills the tasks itself rather than leave them to fills
        // that will never run.
        zvpFreeJacobianTasks(m_tasks, m_solveTasks);
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        // The size of a list with room for 900 fills, one per constraint, which is the most tasks
        // there could be.
        zvTest::RefuseOneSizeAllocator refusing(heap, 900 * int(sizeof(zvpJacobianTaskFills::Fill)));
        zvMemoryRouter::getInstance().setHeap(&refusing);
        zvpJacobianTaskFills refusedFills;
        const bool created =
            zvpCreateJacobianTasks(&m_scene.m_island, false, &m_header, m_tasks, m_solveTasks, &refusedFills);
        zvMemoryRouter::getInstance().setHeap(&heap);
        ASSERT_TRUE(created);
        EXPECT_EQ(1, refusing.m_refused);
        // The empty list tells the caller that there is nothing left to run; the contents checked
        // next are already complete.
        EXPECT_EQ(0, refusedFills.m_fills.getSize());
        EXPECT_TRUE(contentsOf(m_tasks) == direct);
    }

    TEST_F(JacobianTasks, ListingsSortedOnThreadsOrColouredWhileMadeMakeWhatTheWholeWalkDoes)
    {
        // Enough constraints for the threads to sort them, a hub body in more than 64 batches (so that some
        // are left to the walks), fixed partners, late priorities and set-up callbacks throughout.
        std::mt19937 random(0xC0105);
        addBodies(1200);
        // One link in ten goes to the hub, about 1000 of them. No two can share a batch, so far
        // more than 64 batches come out.
        linkAtRandom(random, 10000, {10, 6, 9, 4, true});
        const Batches expected = create();
        ASSERT_GT(expected.size(), 64u);
        const TaskContents direct = contentsOf(m_tasks);
        // Taken along with the contents, because with mixed sizes two creations could hold the
        // same constraints and still place them differently.
        const Layout directLayout = layoutMade();

        zvpFreeJacobianTasks(m_tasks, m_solveTasks);
        zvBpTest::ThreadsParallelFor threads;
        Batches listed;
        {
            // The threads are in use for this block only; the other creations choose for
            // themselves.
            zvpBroadPhaseParallelFor::Scope scope(&threads);
            listed = createListed();
        }
        // The listings' sort, then the sizes of the normal batches' tasks and of the late ones' (past 64 tasks
        // each, as the hub makes them).
        EXPECT_EQ(3, threads.runs.load()) << "the sort and the tasks' sizes run on the threads";
        EXPECT_TRUE(listed == expected);
        EXPECT_TRUE(contentsOf(m_tasks) == direct);
        EXPECT_TRUE(layoutMade() == directLayout);

        // Coloured while they are listed, as the accumulator pieces do, in any order and on any thread.
        const int pieces = (1200 + 127) / 128;
        std::vector<int> inOrder(std::size_t(pieces), 0);
        for (int p = 0; p < pieces; p++)
            inOrder[std::size_t(p)] = p;
        const std::vector<int> lastFirst(inOrder.rbegin(), inOrder.rend());
        std::vector<int> shuffled = inOrder;
        // Draws from the same seeded generator as the links, so changing the links above changes
        // this order too.
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        struct Case
        {
            const char* m_name;
            const std::vector<int>& m_order;
            int m_threads;
            bool m_sortOnThreads;
            // Room for entries given to the pass, -1 for as many as there are constraints. 3000 is
            // far too little for 10000, so that case makes the pass give up.
            int m_room;
            /// Listings the pass colours before the task creation (-1: any number).
            int m_colouredAhead;
        };
        // Pieces are coloured in body order, so a listing has to wait for the ones before it. In
        // order, each call finds its own piece next; last first, nine calls can do nothing and the
        // tenth colours all ten. On four threads the count is left open.
        const Case cases[] = {
            {"in order: each piece colours its own", inOrder, 1, false, -1, pieces},
            {"last first: the first piece colours all", lastFirst, 1, true, -1, pieces},
            {"shuffled on four threads", shuffled, 4, true, -1, -1},
            {"too little room: the task creation colours all", inOrder, 1, false, 3000, -1},
        };
        for (const Case& k : cases)
        {
            SCOPED_TRACE(k.m_name);
            zvpFreeJacobianTasks(m_tasks, m_solveTasks);
            // A new counter for each case, so the runs of one are not added to the next.
            zvBpTest::ThreadsParallelFor sortThreads;
            Batches batches;
            {
                zvpBroadPhaseParallelFor::Scope scope(k.m_sortOnThreads ? &sortThreads : nullptr);
                batches = createColouredAhead(k.m_order, k.m_threads, k.m_room);
            }
            EXPECT_TRUE(batches == expected);
            EXPECT_TRUE(contentsOf(m_tasks) == direct);
            EXPECT_TRUE(layoutMade() == directLayout);
            // The same three runs as above when the threads are given, none when the case leaves
            // them out.
            EXPECT_EQ(sortThreads.runs.load(), k.m_sortOnThreads ? 3 : 0);
            if (k.m_colouredAhead >= 0)
            {
                EXPECT_EQ(m_colouredAhead, k.m_colouredAhead);
            }
            // Giving up is expected exactly where a room was set, and the batches have to be right
            // all the same.
            EXPECT_EQ(m_abandonedAhead, k.m_room >= 0);
        }
    }

    TEST_F(JacobianTasks, TheBatchesTasksShareOneSolverBlockOrTakeOneEachWhenItIsRefused)
    {
        std::mt19937 random(0xB10C);
        addBodies(200);
        // About one link in twelve is on body 0, some 167 of 2000, which is enough to pass 64
        // batches.
        linkAtRandom(random, 2000, {12, 6, 0, 0});
        const Batches expected = create();
        ASSERT_NE(m_tasks.m_taskBlock, nullptr);
        // The list begins with the first task in the shared block.
        EXPECT_EQ(m_tasks.m_buildJacobianTasks, m_tasks.m_taskBlock);
        EXPECT_GT(m_tasks.m_taskBlockCapacity, 4);
        // Past the 64 batches the walks' tasks take heap blocks of their own beside the shared one.
        EXPECT_GT(int(expected.size()), 64);
        // More tasks than the block can hold, so some must lie outside it.
        EXPECT_GT(m_tasks.m_numBuildJacobianTasks, m_tasks.m_taskBlockCapacity);

        struct RefuseLarge : zvTest::ForwardingAllocator
        {
            using ForwardingAllocator::ForwardingAllocator;
            void* allocateBlock(int size) override
            {
                // A block for a single task is let through and anything with room for two or more
                // is refused, which hits the shared block but not the tasks' own.
                if (size < 2 * int(sizeof(zvpBuildJacobianTask)))
                    return m_next.allocateBlock(size);
                m_refused++;
                return ZV_NULL;
            }
            int m_refused = 0;
        };
        zvpFreeJacobianTasks(m_tasks, m_solveTasks);
        zvMemoryRouter& router = zvMemoryRouter::getInstance();
        zvMemoryAllocator& solver = router.solver();
        RefuseLarge refusing(solver);
        router.setSolver(&refusing);
        const Batches refused = create();
        // The tasks just made are freed later through the real allocator. That works because the
        // refusing one passed their requests on to it.
        router.setSolver(&solver);
        // The shared block is asked for once. After the refusal the creation goes over to single
        // tasks and does not try a large block again.
        EXPECT_EQ(1, refusing.m_refused);
        EXPECT_EQ(m_tasks.m_taskBlock, nullptr);
        EXPECT_TRUE(refused == expected);
    }
} // namespace
