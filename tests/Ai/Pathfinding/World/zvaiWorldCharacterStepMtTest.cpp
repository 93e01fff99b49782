#include <Ai/Pathfinding/World/zvaiWorldCharacterStep.h>

#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>
#include <Ai/Pathfinding/Graph/zvaiGraphUtils.h>
#include <Ai/Pathfinding/Multithreaded/Task/LocalSteering/zvaiAvoidanceSolverTask.h>
#include <Ai/Pathfinding/Multithreaded/Task/LocalSteering/zvaiBehaviorCalcVelocitiesTask.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Ai/Pathfinding/World/zvaiWorldTestWorld.h>
#include <Support/Ai/zvaiTestBehaviors.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    using zvaiTest::Workers;

    zvaiNavMesh* gridWithHoles(int n)
    {
        zvaiTest::GridOptions options;
        options.m_nx = n;
        options.m_ny = n;
        options.m_holes = {n * 3 + 3, n * 3 + 4, n * 7 + 9, n * 10 + 5, n * 11 + 12};
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, options);
        return mesh;
    }

    /// A seeded crowd on a 16 x 16 grid with holes, driven by several behaviours, with one
    /// obstacle generator; every fourth character turns with angular constraints.
    struct Crowd
    {
        Crowd(zvUint32 seed, int numCharacters, int charactersPerBehavior, const zvaiWorld::Cinfo& info)
            : m_world(gridWithHoles(16), info)
        {
            m_linear = properties(zvaiMovementProperties::CONSTRAINTS_LINEAR_ONLY);
            m_angular = properties(zvaiMovementProperties::CONSTRAINTS_LINEAR_AND_ANGULAR);
            zvPseudoRandomGenerator random(seed);
            for (int i = 0; i < numCharacters; ++i)
            {
                if (i % charactersPerBehavior == 0)
                    m_behaviors.push_back(new zvaiTest::StraightToGoalBehavior(m_world.m_world));
                const zvVector4f p(random.getRandRange(1, 15), random.getRandRange(1, 15), 0);
                const zvVector4f goal(random.getRandRange(1, 15), random.getRandRange(1, 15), 0);
                zvaiCharacter* c = zvaiTest::makeCharacter(p, i % 4 == 3 ? m_angular : m_linear, 0.35f, 1.5f);
                m_behaviors.back()->add(c, goal);
                m_characters.pushBack(c);
            }
            m_generator = new zvaiSimpleObstacleGenerator();
            zvaiAvoidanceSolver::SphereObstacle s;
            s.m_sphere = zvSphere(zvVector4f(8, 8, 0), zvSimdReal(0.8f));
            s.m_velocity.setZero();
            m_generator->m_spheres.pushBack(s);
            m_generator->recalcCachedData();
            m_world.m_world->addObstacleGenerator(m_generator);
            for (zvaiTest::StraightToGoalBehavior* b : m_behaviors)
                m_behaviorArray.pushBack(b);
        }
        ~Crowd()
        {
            m_generator->removeReference();
            for (zvaiTest::StraightToGoalBehavior* b : m_behaviors)
                b->removeReference();
            for (zvaiCharacter* c : m_characters)
                c->removeReference();
            m_characters.clearAndDeallocate();
            m_behaviorArray.clearAndDeallocate();
            m_linear->removeReference();
            m_angular->removeReference();
        }
        Crowd(const Crowd&) = delete;
        Crowd& operator=(const Crowd&) = delete;

        static zvaiAvoidanceProperties* properties(zvUint8 constraints)
        {
            zvaiAvoidanceProperties* p = new zvaiAvoidanceProperties();
            p->m_localSensorAabb = zvAabb(zvVector4f(-2.5f, -2.5f, -1), zvVector4f(2.5f, 2.5f, 1));
            p->m_maxNeighbors = 6;
            p->m_movementProperties.m_kinematicConstraintType = constraints;
            return p;
        }

        void step(Workers* workers)
        {
            const zvReal dt = 1.0f / 30.0f;
            m_world.m_world->stepCharacters(dt, m_characters, m_behaviorArray, workers ? workers->m_queue : ZV_NULL,
                                            workers ? workers->m_pool : ZV_NULL);
            zvaiCharacterUtil::integrateMotionAndProjectToMesh(zvSimdReal(dt), *m_world.m_world, m_characters.begin(),
                                                               m_characters.getSize(),
                                                               workers ? workers->m_queue : ZV_NULL,
                                                               workers ? workers->m_pool : ZV_NULL);
        }

        zvaiTest::MeshWorld m_world;
        zvaiAvoidanceProperties* m_linear;
        zvaiAvoidanceProperties* m_angular;
        std::vector<zvaiTest::StraightToGoalBehavior*> m_behaviors;
        zvArray<zvaiCharacter*> m_characters;
        zvArray<zvaiBehavior*> m_behaviorArray;
        zvaiSimpleObstacleGenerator* m_generator;
    };

    bool sameBits(const zvVector4f& a, const zvVector4f& b)
    {
        for (int i = 0; i < 4; ++i)
            if (std::bit_cast<zvUint32>(a.getComponent(i)) != std::bit_cast<zvUint32>(b.getComponent(i)))
                return false;
        return true;
    }

    void expectSameState(const Crowd& a, const Crowd& b, int step)
    {
        for (int i = 0; i < a.m_characters.getSize(); ++i)
        {
            const zvaiCharacter& x = *a.m_characters[i];
            const zvaiCharacter& y = *b.m_characters[i];
            ASSERT_TRUE(sameBits(x.m_velocity, y.m_velocity)) << "step " << step << " character " << i;
            ASSERT_TRUE(sameBits(x.m_forward, y.m_forward)) << "step " << step << " character " << i;
            ASSERT_TRUE(sameBits(x.m_position, y.m_position)) << "step " << step << " character " << i;
            ASSERT_EQ(std::bit_cast<zvUint32>(x.m_avoidanceState), std::bit_cast<zvUint32>(y.m_avoidanceState));
            ASSERT_EQ(std::bit_cast<zvUint32>(x.m_adaptiveRanger.m_curRange),
                      std::bit_cast<zvUint32>(y.m_adaptiveRanger.m_curRange));
            ASSERT_EQ(x.m_currentNavMeshFace, y.m_currentNavMeshFace);
        }
    }
} // namespace

TEST(zvaiWorldCharacterStepMtTest, EightWorkersWriteWhatOneThreadWrites)
{
    const struct
    {
        const char* name;
        int behaviorsPerTask;
        int charactersPerTask;
        /// A third of the behaviours do not avoid and a third do not steer at all.
        bool mixed;
        int numCharacters;
    } rows[] = {
        // Small slices, so that the work is cut into many tasks of uneven ends.
        {"many tasks in both stages", 3, 5, false, 61},
        // The behaviours in one task on the calling thread: the steering tasks are handed out
        // as the step starts and wait for their commands.
        {"behaviours on the calling thread", 16, 5, false, 61},
        // The tasks handed out early leave alone the inputs that take no avoidance.
        {"behaviours on the calling thread, some not avoiding", 16, 5, true, 61},
        // Enough characters for the neighbour sweep to be cut into ranges, taken by the steering
        // tasks waiting at their gate or by a graph of their own.
        {"neighbour sweep shared with the waiting tasks", 128, 5, false, 400},
        {"neighbour sweep on a graph between the stages", 3, 5, false, 400},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        zvaiWorld::Cinfo small;
        small.m_numBehaviorUpdatesPerTask = row.behaviorsPerTask;
        small.m_numCharactersPerAvoidanceTask = row.charactersPerTask;
        Crowd single(1234, row.numCharacters, 4, zvaiWorld::Cinfo());
        Crowd tasks(1234, row.numCharacters, 4, small);
        for (Crowd* crowd : {&single, &tasks})
            for (size_t b = 0; b < crowd->m_behaviors.size() && row.mixed; ++b)
            {
                crowd->m_behaviors[b]->m_avoid = b % 3 != 1;
                crowd->m_behaviors[b]->m_enableLocalSteering = b % 3 != 2;
            }
        Workers workers(8);
        bool moved = false;
        for (int s = 0; s < 200; ++s)
        {
            single.step(ZV_NULL);
            tasks.step(&workers);
            expectSameState(single, tasks, s);
            if (::testing::Test::HasFatalFailure())
                return;
            moved |= single.m_characters[0]->getLinearVelocity().lengthSquared<3>().getReal() > 0.0f;
        }
        EXPECT_TRUE(moved);
    }
}

namespace
{
    struct alignas(16) CountingTask : public zvTask
    {
        void process() override { m_runs.fetch_add(1); }
        std::atomic<int> m_runs{0};
    };

    /// Hands a graph of its own to the step's pool between the two stages.
    struct PoolListener : public zvaiWorld::Listener
    {
        PoolListener(Workers& workers) : m_workers(workers) {}
        void preCharacterStepCallback(const void*) override
        {
            zvTaskGraph graph;
            for (CountingTask& task : m_tasks)
                graph.addReferencedTask(&task);
            zvaiGraphUtils::runTaskGraph(graph, m_workers.m_queue, m_workers.m_pool);
        }
        Workers& m_workers;
        CountingTask m_tasks[4];
    };
} // namespace

TEST(zvaiWorldCharacterStepMtTest, AListenerMayUseTheStepsPoolBetweenTheStages)
{
    Crowd single(99, 24, 4, zvaiWorld::Cinfo());
    Crowd tasks(99, 24, 4, zvaiWorld::Cinfo());
    Workers workers(4);
    PoolListener listener(workers);
    tasks.m_world.m_world->addListener(&listener);
    for (int s = 0; s < 3; ++s)
    {
        single.step(ZV_NULL);
        tasks.step(&workers);
        expectSameState(single, tasks, s);
    }
    tasks.m_world.m_world->removeListener(&listener);
    for (const CountingTask& task : listener.m_tasks)
        EXPECT_EQ(task.m_runs.load(), 3);
}

// The steering stage closes the queue while its last tasks still run: between steps the same
// queue and pool must run another graph in full, each task once, and the steps keep the bits.
TEST(zvaiWorldCharacterStepMtTest, BetweenStepsTheQueueAndPoolRunOtherGraphs)
{
    zvaiWorld::Cinfo small;
    small.m_numCharactersPerAvoidanceTask = 3;
    Crowd single(7, 40, 8, zvaiWorld::Cinfo());
    Crowd tasks(7, 40, 8, small);
    Workers workers(8);
    CountingTask others[6];
    for (int s = 0; s < 20; ++s)
    {
        single.step(ZV_NULL);
        tasks.step(&workers);
        expectSameState(single, tasks, s);
        zvTaskGraph graph;
        for (CountingTask& task : others)
            graph.addReferencedTask(&task);
        zvaiGraphUtils::runTaskGraph(graph, workers.m_queue, workers.m_pool);
        for (const CountingTask& task : others)
            ASSERT_EQ(task.m_runs.load(), s + 1) << "step " << s;
    }
}

TEST(zvaiWorldCharacterStepMtTest, BehavioursAreCutIntoTasksOfTheStoredCount)
{
    struct Row
    {
        int perTask;
        int numBehaviors;
        std::vector<int> firstRooms; // the room the first behaviour of each task is given
        int reports;
    };
    const Row rows[] = {
        {16, 17, {16, 1}, 0},
        {16, 16, {16}, 0},
        {0, 3, {1, 1, 1}, 1},
        // A count meaning "all in one task" must not overflow the task count.
        {0x7FFFFFFF, 3, {3}, 0},
    };
    Workers workers(4);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.perTask);
        zvaiWorld::Cinfo info;
        info.m_numBehaviorUpdatesPerTask = row.perTask;
        info.m_numCharactersPerAvoidanceTask = row.perTask;
        Crowd crowd(7, row.numBehaviors, 1, info);
        zvTest::MessageCapture capture;
        crowd.step(&workers);
        EXPECT_EQ(capture.countId(0x2861CF7F), row.reports);
        EXPECT_EQ(capture.countId(0x2861CF80), row.reports);
        const int per = row.perTask > 0 ? row.perTask : 1;
        for (size_t t = 0; t < row.firstRooms.size(); ++t)
        {
            ASSERT_EQ(crowd.m_behaviors[t * size_t(per)]->m_rooms.size(), 1u);
            EXPECT_EQ(crowd.m_behaviors[t * size_t(per)]->m_rooms[0], row.firstRooms[t]);
        }
    }
}

TEST(zvaiWorldCharacterStepMtTest, BehaviourCountFaultsAreReportedFromTheTasks)
{
    Workers workers(2);
    struct Row
    {
        const char* name;
        int written;
        int overrun;
        zvUint32 id;
    };
    const Row rows[] = {
        {"too few", 1, 0, 0x29032E1D},
        {"too many", 2, 1, 0x6ECD8A9B},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Crowd crowd(3, 4, 2, zvaiWorld::Cinfo());
        crowd.m_behaviors[1]->m_numWritten = row.written;
        crowd.m_behaviors[1]->m_overrun = row.overrun;
        zvTest::MessageCapture capture;
        crowd.step(&workers);
        EXPECT_TRUE(capture.hasId(row.id));
        // The characters whose inputs were written still steer.
        EXPECT_GT(crowd.m_characters[0]->getLinearVelocity().lengthSquared<3>().getReal(), 0.0f);
    }

    Crowd crowd(3, 4, 2, zvaiWorld::Cinfo());
    zvArray<zvaiBehavior*> none;
    zvTest::MessageCapture capture;
    crowd.m_world.m_world->stepCharacters(1.0f / 30.0f, crowd.m_characters, none, workers.m_queue, workers.m_pool);
    EXPECT_TRUE(capture.hasId(0x29032E1B));
    EXPECT_EQ(crowd.m_characters[0]->getLinearVelocity().lengthSquared<3>().getReal(), 0.0f);
}

TEST(zvaiWorldCharacterStepMtTest, WithoutAvoidanceTheTasksStepGivesUnsteeredVelocities)
{
    Workers workers(2);
    Crowd single(5, 9, 3, zvaiWorld::Cinfo());
    Crowd tasks(5, 9, 3, zvaiWorld::Cinfo());
    for (Crowd* crowd : {&single, &tasks})
        for (zvaiTest::StraightToGoalBehavior* b : crowd->m_behaviors)
            b->m_avoid = false;
    single.step(ZV_NULL);
    tasks.step(&workers);
    expectSameState(single, tasks, 0);
    EXPECT_GT(tasks.m_characters[0]->getLinearVelocity().lengthSquared<3>().getReal(), 0.0f);
}

TEST(zvaiWorldCharacterStepMtTest, TasksCarryTheirKindAndAFailureInTheForward)
{
    zvaiAvoidanceSolverTask avoidance;
    zvaiBehaviorCalcVelocitiesTask behavior;
    EXPECT_EQ(avoidance.m_spuType, 1);
    EXPECT_EQ(behavior.m_spuType, 2);
    EXPECT_EQ(avoidance.m_numCommands, -1);
    EXPECT_EQ(behavior.m_numBehaviors, -1);
    EXPECT_EQ(behavior.m_timestep, -1.0f);

    // Two characters standing inside each other: the solver reports a penetration.
    zvaiAvoidanceProperties* properties = Crowd::properties(zvaiMovementProperties::CONSTRAINTS_LINEAR_ONLY);
    zvaiCharacter* a = zvaiTest::makeCharacter(zvVector4f(1, 1, 0), properties);
    zvaiCharacter* b = zvaiTest::makeCharacter(zvVector4f(1.3f, 1, 0), properties);
    b->setLinearVelocity(zvVector4f(-1, 0, 0));
    const zvaiCharacter* neighbors[] = {b};
    zvaiAvoidanceSolverCommand command;
    zvaiTest::fillInput(*a, command.m_localSteeringInput);
    command.m_localSteeringInput.m_desiredVelocity = zvVector4f(1, 0, 0);
    command.m_nearbyCharacters = neighbors;
    command.m_obstacleGenerators = ZV_NULL;
    command.m_numNearbyCharacters = 1;
    command.m_numObstacleGenerators = 0;
    command.m_currentNavMeshFaceKey = ZVAI_INVALID_PACKED_KEY;
    command.m_erosionRadius = 0.0f;
    zvaiLocalSteeringOutput output;
    command.m_output = &output;
    avoidance.m_timestep = 1.0f / 30.0f;
    avoidance.m_commands = &command;
    avoidance.m_numCommands = 1;
    avoidance.process();
    EXPECT_EQ(std::bit_cast<zvUint32>(output.m_forward.getComponent<3>()), 0x3F000001u);

    zvTest::MessageCapture capture;
    avoidance.m_commands = ZV_NULL;
    avoidance.m_numCommands = 0;
    avoidance.process();
    EXPECT_TRUE(capture.hasId(0x6D52FF2D));
    EXPECT_TRUE(capture.hasId(0x4486CD69));
    a->removeReference();
    b->removeReference();
    properties->removeReference();
}

// Tasks that share one batch take its commands in pieces from a common index, or from ranges of
// it starting at their own: every command is solved once, the last piece cut at the batch's end
// or the range's, to the bits one task solving all gives. A command outside every range is left
// alone, so a piece that ran past its range's end would show.
TEST(zvaiWorldCharacterStepMtTest, TasksSharingABatchSolveEachCommandAsOneTaskDoes)
{
    zvaiAvoidanceProperties* properties = Crowd::properties(zvaiMovementProperties::CONSTRAINTS_LINEAR_ONLY);
    const int n = 7;
    std::vector<zvaiCharacter*> characters;
    for (int i = 0; i < n; ++i)
    {
        characters.push_back(zvaiTest::makeCharacter(zvVector4f(1.0f + 0.6f * float(i), 1, 0), properties));
        characters.back()->setLinearVelocity(zvVector4f(i % 2 ? -1.0f : 1.0f, 0, 0));
    }
    std::vector<const zvaiCharacter*> neighbors(characters.begin(), characters.end());
    struct Ranges
    {
        std::vector<std::pair<int, int>> m_bounds;
        /// Each task on a thread of its own, all at once.
        bool m_onThreads = false;
        /// The first task's home; task t's is this plus t.
        int m_firstHome = 0;
    };
    auto solve = [&](int numTasks, int piece, const Ranges& cut = Ranges())
    {
        std::vector<zvaiLocalSteeringOutput> outputs(n);
        for (zvaiLocalSteeringOutput& output : outputs)
        {
            output.m_velocity = zvVector4f(-7, -7, -7, -7);
            output.m_forward = zvVector4f(-7, -7, -7, -7);
        }
        std::vector<zvaiAvoidanceSolverCommand> commands(n);
        for (int i = 0; i < n; ++i)
        {
            zvaiAvoidanceSolverCommand& command = commands[size_t(i)];
            zvaiTest::fillInput(*characters[size_t(i)], command.m_localSteeringInput);
            command.m_localSteeringInput.m_desiredVelocity = zvVector4f(1, 0.1f * float(i), 0);
            // Each character sees the next one.
            command.m_nearbyCharacters = &neighbors[size_t((i + 1) % n)];
            command.m_numNearbyCharacters = 1;
            command.m_obstacleGenerators = ZV_NULL;
            command.m_numObstacleGenerators = 0;
            command.m_currentNavMeshFaceKey = ZVAI_INVALID_PACKED_KEY;
            command.m_erosionRadius = 0.0f;
            command.m_output = &outputs[size_t(i)];
        }
        // No tasks: one task solving the batch as its own.
        std::atomic<int> next(0);
        std::vector<zvaiAvoidanceCommandRange> ranges(cut.m_bounds.size());
        for (size_t r = 0; r < ranges.size(); ++r)
        {
            ranges[r].m_next = cut.m_bounds[r].first;
            ranges[r].m_end = cut.m_bounds[r].second;
        }
        std::vector<zvaiAvoidanceSolverTask> tasks(size_t(zvMax2(1, numTasks)));
        std::vector<std::thread> threads;
        for (int t = 0; t < int(tasks.size()); ++t)
        {
            zvaiAvoidanceSolverTask& task = tasks[size_t(t)];
            task.m_timestep = 1.0f / 30.0f;
            task.m_commands = commands.data();
            task.m_numCommands = n;
            const auto run = [&, t]
            {
                if (numTasks == 0)
                    task.process();
                else if (ranges.empty())
                    task.solveSharedCommands(ZV_NULL, next, piece);
                else
                    task.solveSharedRanges(ZV_NULL, ranges.data(), int(ranges.size()), cut.m_firstHome + t, piece);
            };
            if (cut.m_onThreads)
                threads.emplace_back(
                    [run]
                    {
                        zvTest::ScopedThreadRouter router;
                        run();
                    });
            else
                run();
        }
        for (std::thread& thread : threads)
            thread.join();
        return outputs;
    };
    const std::vector<zvaiLocalSteeringOutput> expected = solve(0, 0);
    const struct
    {
        int numTasks;
        int piece;
    } rows[] = {{1, 1}, {3, 2}, {2, 3}, {4, 8}};
    for (const auto& row : rows)
    {
        const std::vector<zvaiLocalSteeringOutput> outputs = solve(row.numTasks, row.piece);
        for (int i = 0; i < n; ++i)
        {
            EXPECT_TRUE(sameBits(outputs[size_t(i)].m_velocity, expected[size_t(i)].m_velocity))
                << row.numTasks << " tasks, pieces of " << row.piece << ", command " << i;
            EXPECT_TRUE(sameBits(outputs[size_t(i)].m_forward, expected[size_t(i)].m_forward))
                << row.numTasks << " tasks, pieces of " << row.piece << ", command " << i;
        }
    }
    const struct
    {
        int numTasks;
        int piece;
        Ranges cut;
    } rangeRows[] = {
        {3, 2, {{{0, 3}, {3, 5}, {5, 7}}}},
        // A home past the last range wraps round; an empty range is passed over.
        {2, 3, {{{0, 4}, {4, 4}, {4, 7}}, false, 5}},
        // Commands 2 and 5 lie in no range; the last range runs past the batch's end.
        {2, 3, {{{0, 2}, {3, 5}, {6, 40}}, false, 1}},
        {4, 1, {{{0, 2}, {2, 4}, {4, 6}, {6, 7}}, true}},
        {3, 2, {{{0, 1}, {1, 7}}, true, 1}},
    };
    for (const auto& row : rangeRows)
    {
        const std::vector<zvaiLocalSteeringOutput> outputs = solve(row.numTasks, row.piece, row.cut);
        for (int i = 0; i < n; ++i)
        {
            bool inRange = false;
            for (const auto& bounds : row.cut.m_bounds)
                inRange = inRange || (bounds.first <= i && i < bounds.second);
            zvaiLocalSteeringOutput untouched;
            untouched.m_velocity = zvVector4f(-7, -7, -7, -7);
            untouched.m_forward = zvVector4f(-7, -7, -7, -7);
            const zvaiLocalSteeringOutput& want = inRange ? expected[size_t(i)] : untouched;
            EXPECT_TRUE(sameBits(outputs[size_t(i)].m_velocity, want.m_velocity) &&
                        sameBits(outputs[size_t(i)].m_forward, want.m_forward))
                << row.numTasks << " tasks from home " << row.cut.m_firstHome << ", pieces of " << row.piece
                << ", command " << i;
        }
    }
    EXPECT_GT(expected[0].m_velocity.lengthSquared<3>().getReal(), 0.0f);
    for (zvaiCharacter* c : characters)
        c->removeReference();
    properties->removeReference();
}

namespace
{
    /// Nine characters 6 m apart in the middle of a 30 m grid, one behaviour each: no neighbour
    /// and no wall within their sensors, so that their solves ask for no memory and every block
    /// the calling thread asks for in a step is the step's own.
    struct Spread
    {
        /// side x side characters, 6 m apart for 3 and 1.5 m apart for more.
        explicit Spread(const zvaiWorld::Cinfo& info, int side = 3) : m_world(zvaiTest::grid(30, 30), info)
        {
            m_properties = Crowd::properties(zvaiMovementProperties::CONSTRAINTS_LINEAR_AND_ANGULAR);
            const float origin = side == 3 ? 9.0f : 4.0f;
            const float spacing = side == 3 ? 6.0f : 1.5f;
            for (int i = 0; i < side * side; ++i)
            {
                const zvVector4f p(origin + spacing * float(i % side), origin + spacing * float(i / side), 0);
                const zvVector4f goal(p.getComponent<0>() + 2.0f, p.getComponent<1>() + 1.0f, 0);
                m_behaviors.push_back(new zvaiTest::StraightToGoalBehavior(m_world.m_world));
                zvaiCharacter* c = zvaiTest::makeCharacter(p, m_properties, 0.35f, 1.5f);
                m_behaviors.back()->add(c, goal);
                m_characters.pushBack(c);
                m_behaviorArray.pushBack(m_behaviors.back());
            }
        }
        ~Spread()
        {
            for (zvaiTest::StraightToGoalBehavior* b : m_behaviors)
                b->removeReference();
            for (zvaiCharacter* c : m_characters)
                c->removeReference();
            m_characters.clearAndDeallocate();
            m_behaviorArray.clearAndDeallocate();
            m_properties->removeReference();
        }
        Spread(const Spread&) = delete;
        Spread& operator=(const Spread&) = delete;

        void step(Workers& workers)
        {
            m_world.m_world->stepCharacters(1.0f / 30.0f, m_characters, m_behaviorArray, workers.m_queue,
                                            workers.m_pool);
        }

        zvaiTest::MeshWorld m_world;
        zvaiAvoidanceProperties* m_properties;
        std::vector<zvaiTest::StraightToGoalBehavior*> m_behaviors;
        zvArray<zvaiCharacter*> m_characters;
        zvArray<zvaiBehavior*> m_behaviorArray;
    };

    bool sameCharacter(const zvaiCharacter& x, const zvaiCharacter& y)
    {
        return sameBits(x.m_velocity, y.m_velocity) && sameBits(x.m_forward, y.m_forward) &&
               std::bit_cast<zvUint32>(x.m_avoidanceState) == std::bit_cast<zvUint32>(y.m_avoidanceState) &&
               std::bit_cast<zvUint32>(x.m_adaptiveRanger.m_curRange) ==
                   std::bit_cast<zvUint32>(y.m_adaptiveRanger.m_curRange);
    }

    bool sameCharacters(const Spread& a, const Spread& b)
    {
        for (int i = 0; i < a.m_characters.getSize(); ++i)
            if (!sameCharacter(*a.m_characters[i], *b.m_characters[i]))
                return false;
        return true;
    }
} // namespace

// Each block the calling thread asks for during a step on tasks is refused in turn, by its heap
// and by its temp allocator: the step either steers every character as an unrefused step does
// (on the calling thread when only the tasks' room is refused), or reports the refusal and leaves
// every character as it was.
TEST(zvaiWorldCharacterStepMtTest, ARefusedBlockStepsEveryCharacterOrNoneAndSaysSo)
{
    Workers workers(4);
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& heap = router.heap();
    zvMemoryAllocator& temp = router.temp();
    const struct
    {
        const char* name;
        zvMemoryAllocator& allocator;
        void (zvMemoryRouter::*set)(zvMemoryAllocator*);
    } kinds[] = {{"heap", heap, &zvMemoryRouter::setHeap}, {"temp", temp, &zvMemoryRouter::setTemp}};
    // Several tasks in both stages, and the behaviours on the calling thread with the steering
    // tasks handed out as the step starts; 289 characters cut the neighbour sweep into ranges.
    const struct
    {
        int side;
        int behaviorsPerTask;
    } crowds[] = {{3, 2}, {3, 16}, {17, 16}, {17, 512}};
    for (const auto& crowd : crowds)
        for (const auto& kind : kinds)
        {
            const int side = crowd.side;
            const int behaviorsPerTask = crowd.behaviorsPerTask;
            zvaiWorld::Cinfo info;
            info.m_numBehaviorUpdatesPerTask = behaviorsPerTask;
            info.m_numCharactersPerAvoidanceTask = 2;
            int steppedCount = 0;
            int refusedCount = 0;
            for (int k = 0; k < 1000; ++k)
            {
                SCOPED_TRACE(::testing::Message() << side * side << " characters, " << behaviorsPerTask
                                                  << " behaviours a task, " << kind.name << " request " << k);
                const Spread before(info, side);
                Spread reference(info, side);
                Spread refused(info, side);
                reference.step(workers);
                zvTest::RefuseOneAllocator refuser(kind.allocator);
                refuser.m_refuse = k;
                zvTest::MessageCapture capture;
                (router.*kind.set)(&refuser);
                refused.step(workers);
                (router.*kind.set)(&kind.allocator);
                if (refuser.m_count <= k)
                {
                    break;
                }
                const bool stepped = sameCharacters(refused, reference);
                const bool untouched = sameCharacters(refused, before);
                ASSERT_TRUE(stepped != untouched);
                EXPECT_EQ(untouched, capture.hasId(0x6C904DCE));
                steppedCount += stepped ? 1 : 0;
                refusedCount += untouched ? 1 : 0;
            }
            // Some refusals the step survives, some it cannot.
            EXPECT_GT(steppedCount, 0) << kind.name;
            EXPECT_GT(refusedCount, 0) << kind.name;
        }
}

namespace
{
    /// A far sphere whose box the neighbour sweep reads last before it sorts the boxes: the
    /// refuser's count then is the sort's first request.
    struct SortProbe : public zvaiSimpleObstacleGenerator
    {
        SortProbe()
        {
            zvaiAvoidanceSolver::SphereObstacle s;
            s.m_sphere = zvSphere(zvVector4f(100, 100, 0), zvSimdReal(0.5f));
            s.m_velocity.setZero();
            m_spheres.pushBack(s);
            recalcCachedData();
        }
        void getAabb(zvAabb& aabbOut) const override
        {
            zvaiSimpleObstacleGenerator::getAabb(aabbOut);
            m_sortRequest = m_refuser ? m_refuser->m_count : -1;
        }
        const zvTest::RefuseOneAllocator* m_refuser = ZV_NULL;
        mutable int m_sortRequest = -1;
    };

    struct ProbedCrowd : public Crowd
    {
        ProbedCrowd() : Crowd(7, 48, 48, zvaiWorld::Cinfo()) { m_world.m_world->addObstacleGenerator(m_probe); }
        ~ProbedCrowd() { m_probe->removeReference(); }
        SortProbe* m_probe = new SortProbe();
    };
} // namespace

// A seeded crowd lists its characters in no order along x, so the neighbour sweep holds only
// over sorted boxes: each of the sort's two scratch blocks refused fails the step, reported,
// with every character as it was (refused, the step steered on neighbours found unsorted).
TEST(zvaiWorldCharacterStepMtTest, ARefusedSortOfTheSensorBoxesFailsTheStep)
{
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& temp = router.temp();
    for (int block = 0; block < 2; ++block)
    {
        SCOPED_TRACE(::testing::Message() << "scratch block " << block);
        int sortRequest = -1;
        {
            zvTest::RefuseOneAllocator counter(temp);
            ProbedCrowd counted;
            counted.m_probe->m_refuser = &counter;
            router.setTemp(&counter);
            counted.step(ZV_NULL);
            router.setTemp(&temp);
            sortRequest = counted.m_probe->m_sortRequest;
        }
        ASSERT_GE(sortRequest, 0);
        const ProbedCrowd before;
        ProbedCrowd refused;
        zvTest::RefuseOneAllocator refuser(temp);
        refuser.m_refuse = sortRequest + block;
        zvTest::MessageCapture capture;
        router.setTemp(&refuser);
        refused.step(ZV_NULL);
        router.setTemp(&temp);
        EXPECT_TRUE(capture.hasId(0x3BB9CAE1));
        EXPECT_TRUE(capture.hasId(0x6C904DCE));
        for (int i = 0; i < before.m_characters.getSize(); ++i)
        {
            ASSERT_TRUE(sameBits(refused.m_characters[i]->m_velocity, before.m_characters[i]->m_velocity)) << i;
        }
    }
}
