#include <Ai/Pathfinding/World/zvaiWorldCharacterStepStages.h>

#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/Graph/zvaiGraphUtils.h>
#include <Ai/Pathfinding/Multithreaded/Task/LocalSteering/zvaiAvoidanceSolverTask.h>
#include <Ai/Pathfinding/Multithreaded/Task/LocalSteering/zvaiBehaviorCalcVelocitiesTask.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Common/Base/Thread/JobQueue/zvWorkerIndex.h>
#include <Common/Base/Thread/Pool/zvThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskGraph.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>

#include <Common/Base/Thread/Spin/zvSpinWait.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace
{
    /// A stored count of 0 (or less) would divide by zero when cutting the work.
    int itemsPerTask(int stored, zvUint32 id, const char* text)
    {
        ZV_ASSERT(id, stored >= 1, text);
        return stored >= 1 ? stored : 1;
    }

    using zvaiCharacterStepStages::StepAvoidanceSolverTask;

    /// Pieces of one character balance best, but neighbouring records written from different
    /// threads share cache lines: some eight pieces per thread, of at most four characters.
    int charactersPerPiece(int numCommands, int numTasks, const zvThreadPool* threadPool)
    {
        const int threads = zvMin2(numTasks, threadPool != ZV_NULL ? threadPool->getNumThreads() + 1 : 1);
        return zvClamp(numCommands / (8 * zvMax2(1, threads)), 1, 4);
    }

    /// Divided, not rounded up by adding per - 1, which overflows for a per-task count near the int limit.
    int numTasksFor(int numItems, int per)
    {
        return numItems / per + (numItems % per != 0 ? 1 : 0);
    }

    int behaviorsPerTask(const zvaiWorld& world)
    {
        return itemsPerTask(world.m_numBehaviorUpdatesPerTask, 0x2861CF7F, "m_numBehaviorUpdatesPerTask > 0");
    }

    int charactersPerAvoidanceTask(const zvaiWorld& world)
    {
        return itemsPerTask(world.m_numCharactersPerAvoidanceTask, 0x2861CF80, "m_numCharactersPerAvoidanceTask > 0");
    }

    /// False when the graph has no room for every task: growing it task by task, a refused block
    /// would drop a task (and keep the reference it took).
    template <typename Task> bool fillGraph(Task* tasks, int numTasks, zvTaskGraph& graph)
    {
        if (graph.m_tasks.reserve(numTasks).isFailure() || graph.m_heldTasks.reserve(numTasks).isFailure())
        {
            return false;
        }
        for (int i = 0; i < numTasks; ++i)
        {
            ZV_ASSERT(0x6C1D5E52, (zvUlong(&tasks[i]) & 15) == 0, "(zvUlong(task) & ZV_NATIVE_ALIGN_CHECK) == 0");
            graph.addReferencedTask(&tasks[i]);
        }
        return true;
    }

    /// The stage's tasks where the queue cannot take them: every character is still stepped, and
    /// the tasks' results do not depend on the thread that runs them.
    template <typename Task> void runOnCallingThread(Task* tasks, int numTasks)
    {
        for (int i = 0; i < numTasks; ++i)
        {
            tasks[i].process();
        }
    }

    template <typename Task> void runTasks(Task* tasks, int numTasks, zvTaskQueue* taskQueue, zvThreadPool* threadPool)
    {
        zvTaskGraph graph;
        if (!fillGraph(tasks, numTasks, graph))
        {
            runOnCallingThread(tasks, numTasks);
            return;
        }
        taskQueue->open();
        threadPool->processTaskQueue(taskQueue);
        const zvTaskQueue::GraphId id = taskQueue->addGraph(graph, 0, zvTaskScheduler::POLICY_KEEP_ORDER);
        if (id.isValid())
        {
            taskQueue->processTasks(id, zvTaskQueue::WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED);
            taskQueue->removeGraph(id);
        }
        // Also after a refused graph: the workers leave only once the queue is closed.
        taskQueue->close();
        threadPool->waitForCompletion();
        if (!id.isValid())
        {
            runOnCallingThread(tasks, numTasks);
        }
    }

    /// Runs the tasks as one graph in a session that is already open, the calling thread taking part.
    template <typename Task> void runTasksInSession(Task* tasks, int numTasks, zvTaskQueue* taskQueue)
    {
        zvTaskGraph graph;
        const zvTaskQueue::GraphId id = fillGraph(tasks, numTasks, graph)
                                            ? taskQueue->addGraph(graph, 0, zvTaskScheduler::POLICY_KEEP_ORDER)
                                            : zvTaskQueue::GraphId();
        if (id.isValid())
        {
            taskQueue->processTasks(id, zvTaskQueue::WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED);
            taskQueue->removeGraph(id);
        }
        else
        {
            runOnCallingThread(tasks, numTasks);
        }
    }

    /// A single task runs on the calling thread, which would take it anyway: waking the workers
    /// for it costs more than the task. The last stage of a step ends the session with its graph.
    template <typename Task>
    void runStageTasks(Task* tasks, int numTasks, zvTaskQueue* taskQueue, zvThreadPool* threadPool,
                       zvaiCharacterStepStages::TaskSession& session, bool lastStage)
    {
        if (numTasks == 1)
        {
            tasks[0].process();
        }
        else if (session.open())
        {
            if (lastStage)
            {
                zvTaskGraph graph;
                if (!fillGraph(tasks, numTasks, graph) || !session.runLastGraph(graph))
                {
                    session.close();
                    runOnCallingThread(tasks, numTasks);
                }
            }
            else
            {
                runTasksInSession(tasks, numTasks, taskQueue);
            }
        }
        else
        {
            runTasks(tasks, numTasks, taskQueue, threadPool);
        }
    }
} // namespace

void zvaiCharacterStepStages::StepAvoidanceSolverTask::process()
{
    if (m_gate != ZV_NULL)
    {
        // The state the wait saw decides: read again, a share that ended in between reads as
        // WAITING and the task would leave without steering.
        int state = SteeringGate::WAITING;
        const auto opened = [this, &state]
        {
            state = m_gate->m_state.load(std::memory_order_acquire);
            return state != SteeringGate::WAITING;
        };
        const auto shared = [this] { return m_gate->m_state.load(std::memory_order_acquire) != SteeringGate::SHARING; };
        for (;;)
        {
            while (!zvSpinWait::spinUntil(opened))
            {
                std::this_thread::yield();
            }
            if (state != SteeringGate::SHARING)
            {
                break;
            }
            m_gate->m_work.takeItems();
            while (!zvSpinWait::spinUntil(shared))
            {
                std::this_thread::yield();
            }
        }
        if (state != SteeringGate::READY || m_index >= m_gate->m_numActive)
        {
            return;
        }
    }
    if (m_ranges != ZV_NULL)
    {
        solveSharedRanges(m_worldVertices, m_ranges, m_numRanges, zvWorkerIndex, m_charactersPerPiece);
    }
    else
    {
        solveSharedCommands(m_worldVertices, *m_nextCommand, m_charactersPerPiece);
    }
}

bool zvaiCharacterStepStages::EarlySteering::start(const zvaiWorld& world, int numBehaviors, int numCharacters,
                                                   TaskSession& session)
{
    // The stages report a bad per-task count themselves.
    const int numTasks = numTasksFor(numCharacters, zvMax2(1, int(world.m_numCharactersPerAvoidanceTask)));
    const bool behaviorsHere = numTasksFor(numBehaviors, zvMax2(1, int(world.m_numBehaviorUpdatesPerTask))) <= 1;
    if (!session.isOpen() || !behaviorsHere || numTasks < 2 || m_tasks.reserveExactly(numTasks).isFailure())
    {
        return false;
    }
    m_tasks.setSize(numTasks);
    for (int t = 0; t < numTasks; ++t)
    {
        m_tasks[t].m_gate = &m_gate;
        m_tasks[t].m_index = t;
        m_tasks[t].m_nextCommand = &m_nextCommand;
    }
    {
        // Gone before the tasks can be: it holds a reference on each.
        zvTaskGraph graph;
        if (fillGraph(m_tasks.begin(), numTasks, graph))
        {
            m_graph = session.getTaskQueue()->addGraph(graph, 0, zvTaskScheduler::POLICY_KEEP_ORDER);
        }
    }
    if (!m_graph.isValid())
    {
        m_tasks.clearAndDeallocate();
        return false;
    }
    m_session = &session;
    return true;
}

void zvaiCharacterStepStages::SharedWork::takeItems()
{
    for (int item = m_nextItem.fetch_add(1, std::memory_order_relaxed); item < m_numItems;
         item = m_nextItem.fetch_add(1, std::memory_order_relaxed))
    {
        m_run(m_context, item);
        m_numDone.fetch_add(1, std::memory_order_release);
    }
}

void zvaiCharacterStepStages::SharedWork::waitUntilDone()
{
    // An item taken by another thread may still run.
    const auto done = [this]
    {
        if (m_whileWaiting != ZV_NULL)
        {
            m_whileWaiting(m_context);
        }
        return m_numDone.load(std::memory_order_acquire) >= m_numItems;
    };
    while (!zvSpinWait::spinUntil(done))
    {
        std::this_thread::yield();
    }
}

void zvaiCharacterStepStages::EarlySteering::share(void (*run)(void* context, int item), void* context, int numItems,
                                                   void (*whileWaiting)(void* context))
{
    SharedWork& work = m_gate.m_work;
    ZV_ASSERT(0x6C1D5E55, m_graph.isValid() && work.m_numItems == 0, "The gate's work is shared once a step.");
    work.m_run = run;
    work.m_whileWaiting = whileWaiting;
    work.m_context = context;
    work.m_numItems = numItems;
    m_gate.m_state.store(SteeringGate::SHARING, std::memory_order_release);
    work.takeItems();
    work.waitUntilDone();
    m_gate.m_state.store(SteeringGate::WAITING, std::memory_order_release);
}

namespace
{
    class alignas(16) SharedWorkTask : public zvTask
    {
    public:
        void process() override { m_work->takeItems(); }
        zvaiCharacterStepStages::SharedWork* m_work = ZV_NULL;
    };
} // namespace

void zvaiCharacterStepStages::runShared(void (*run)(void* context, int item), void* context, int numItems,
                                        EarlySteering& early, TaskSession& session,
                                        void (*whileWaiting)(void* context))
{
    if (numItems > 1 && early.isStarted() && !early.hasShared())
    {
        early.share(run, context, numItems, whileWaiting);
        return;
    }
    // The workers of a started early steering wait at its gate: a graph's tasks would find none.
    // A task takes items until none is left, so one for each thread is enough: the calling thread
    // would take the rest from the queue one by one only to find them empty.
    zvArray<SharedWorkTask, zvContainerTempAllocator> tasks;
    const int numTasks = zvMin2(zvMin2(numItems, session.getMaxTasks()), session.getNumThreads());
    if (numTasks > 1 && session.isOpen() && !early.isStarted() && tasks.reserveExactly(numTasks).isSuccess())
    {
        SharedWork work;
        work.m_run = run;
        work.m_whileWaiting = whileWaiting;
        work.m_context = context;
        work.m_numItems = numItems;
        tasks.setSize(numTasks);
        for (SharedWorkTask& task : tasks)
        {
            task.m_work = &work;
        }
        {
            // Gone before the tasks can be: it holds a reference on each.
            zvTaskGraph graph;
            // The calling thread takes items itself and waits for the rest outside the queue,
            // where its own part of the work can run; the tasks it then takes from the graph find
            // none left.
            zvTaskQueue* queue = session.getTaskQueue();
            const zvTaskQueue::GraphId id = fillGraph(tasks.begin(), numTasks, graph)
                                                ? queue->addGraph(graph, 0, zvTaskScheduler::POLICY_KEEP_ORDER)
                                                : zvTaskQueue::GraphId();
            work.takeItems();
            work.waitUntilDone();
            if (id.isValid())
            {
                queue->processTasks(id, zvTaskQueue::WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED);
                queue->removeGraph(id);
            }
        }
        tasks.clearAndDeallocate();
        return;
    }
    for (int item = 0; item < numItems; ++item)
    {
        run(context, item);
    }
}

void zvaiCharacterStepStages::EarlySteering::cancel()
{
    if (m_graph.isValid())
    {
        m_gate.m_numActive = 0;
        m_gate.m_state.store(SteeringGate::CANCELLED, std::memory_order_release);
        zvTaskQueue* queue = m_session->getTaskQueue();
        queue->processTasks(m_graph, zvTaskQueue::WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED);
        queue->removeGraph(m_graph);
        m_graph = zvTaskQueue::GraphId();
    }
    m_tasks.clearAndDeallocate();
}

zvaiCharacterStepStages::TaskSession::TaskSession(zvTaskQueue* taskQueue, zvThreadPool* threadPool, bool allowed,
                                                  int maxTasks)
    : m_taskQueue(taskQueue), m_threadPool(threadPool), m_maxTasks(maxTasks),
      m_isAllowed(allowed && taskQueue != ZV_NULL && threadPool != ZV_NULL), m_isOpen(false)
{
}

bool zvaiCharacterStepStages::TaskSession::open()
{
    if (m_isAllowed && !m_isOpen)
    {
        m_taskQueue->open();
        // The calling thread takes tasks too.
        m_threadPool->processTaskQueueWithThreads(m_taskQueue, m_maxTasks - 1);
        m_isOpen = true;
    }
    return m_isOpen;
}

int zvaiCharacterStepStages::TaskSession::getNumThreads() const
{
    return m_threadPool != ZV_NULL ? m_threadPool->getNumThreads() + 1 : 1;
}

zvaiCharacterStepStages::TaskSession::~TaskSession()
{
    close();
}

bool zvaiCharacterStepStages::TaskSession::runLastGraph(const zvTaskGraph& graph)
{
    ZV_ASSERT(0x6C1D5E54, m_isOpen, "The session is not open.");
    if (!m_isOpen)
    {
        return false;
    }
    const zvTaskQueue::GraphId id = m_taskQueue->addGraph(graph, 0, zvTaskScheduler::POLICY_KEEP_ORDER);
    if (!id.isValid())
    {
        close();
        return false;
    }
    runAddedGraphLast(id);
    return true;
}

void zvaiCharacterStepStages::TaskSession::runAddedGraphLast(zvTaskQueue::GraphId id)
{
    ZV_ASSERT(0x6C1D5E54, m_isOpen, "The session is not open.");
    if (!m_isOpen)
    {
        return;
    }
    // A closed queue still hands out what it holds: the calling thread takes the graph's tasks
    // until none is left, and each worker leaves after its last, so once all are back every task
    // has run and the graph is finished.
    m_taskQueue->close();
    m_taskQueue->processTasks(id, zvTaskQueue::WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED);
    m_threadPool->waitForCompletion();
    m_isOpen = false;
    m_taskQueue->removeGraph(id);
}

void zvaiCharacterStepStages::TaskSession::close()
{
    if (m_isOpen)
    {
        // The workers leave the queue only once it is closed.
        m_taskQueue->close();
        m_threadPool->waitForCompletion();
        m_isOpen = false;
    }
}

int zvaiCharacterStepStages::maxTasksOfStep(const zvaiWorld& world, int numBehaviors, int numCharacters)
{
    // The stages report a bad per-task count themselves.
    return zvMax2(numTasksFor(numBehaviors, zvMax2(1, int(world.m_numBehaviorUpdatesPerTask))),
                  numTasksFor(numCharacters, zvMax2(1, int(world.m_numCharactersPerAvoidanceTask))));
}

void zvaiWorld::runBehaviorTasks(zvaiBehaviorCalcVelocitiesTask* tasks, int numTasks, zvTaskQueue* taskQueue,
                                 zvThreadPool* threadPool)
{
    runTasks(tasks, numTasks, taskQueue, threadPool);
}

void zvaiWorld::runAvoidanceTasks(zvaiAvoidanceSolverTask* tasks, int numTasks, zvTaskQueue* taskQueue,
                                  zvThreadPool* threadPool)
{
    runTasks(tasks, numTasks, taskQueue, threadPool);
}

namespace
{
    /// Each behaviour's characters' faces, as its task would find them before its velocities.
    struct FaceUpdates
    {
        zvaiBehavior* const* m_behaviors;

        static void run(void* context, int item)
        {
            zvaiBehavior& behavior = *static_cast<FaceUpdates*>(context)->m_behaviors[item];
            for (int k = 0; k < behavior.getNumCharacters() && behavior.m_world != ZV_NULL; ++k)
            {
                zvaiCharacter* character = behavior.getCharacter(k);
                if (character->getState() != zvaiCharacter::STATE_MANUAL_CONTROL)
                {
                    behavior.m_world->updateCharacterFace(*character);
                }
            }
        }
    };

    /// The task's behaviours, their faces already found, on the calling thread.
    void calcVelocitiesOfFoundFaces(zvaiBehaviorCalcVelocitiesTask& task)
    {
        for (int b = 0; b < task.m_numBehaviors; ++b)
        {
            int n = task.m_behaviors[b]->calcVelocities(task.m_timestep, task.m_outputs, task.m_outputsBufferSize);
            ZV_ASSERT(0x6ECD8A9B, n <= task.m_outputsBufferSize, "numOutputsWritten <= outputsBufferSize");
            // Past the room nothing was the stage's; below 0 nothing was written.
            n = zvMax2(0, zvMin2(n, task.m_outputsBufferSize));
            task.m_outputs += n;
            task.m_outputsBufferSize -= n;
        }
    }
} // namespace

bool zvaiCharacterStepStages::calcDesiredVelocitiesOnTasks(zvaiWorld& world, zvReal timestep,
                                                           const zvArrayBase<zvaiBehavior*>& behaviors,
                                                           int numCharacters, Inputs& inputsOut, zvTaskQueue* taskQueue,
                                                           zvThreadPool* threadPool, TaskSession& session,
                                                           EarlySteering& early)
{
    const int per = behaviorsPerTask(world);
    const int numBehaviors = behaviors.getSize();
    const int numTasks = numTasksFor(numBehaviors, per);
    zvArray<zvaiBehaviorCalcVelocitiesTask, zvContainerTempAllocator> tasks;
    zvArray<int, zvContainerTempAllocator> starts;
    if (tasks.reserveExactly(numTasks).isFailure() || starts.reserveExactly(numTasks).isFailure())
    {
        starts.clearAndDeallocate();
        tasks.clearAndDeallocate();
        return calcDesiredVelocities(timestep, behaviors, numCharacters, inputsOut);
    }
    tasks.setSize(numTasks);
    starts.setSize(numTasks);
    int total = 0;
    for (int t = 0; t < numTasks; ++t)
    {
        zvaiBehaviorCalcVelocitiesTask& task = tasks[t];
        const int first = t * per;
        task.m_numBehaviors = zvMin2(per, numBehaviors - first);
        task.m_behaviors = behaviors.begin() + first;
        int outputs = 0;
        for (int b = 0; b < task.m_numBehaviors; ++b)
        {
            outputs += task.m_behaviors[b]->getNumCharacters();
        }
        starts[t] = total;
        task.m_outputsBufferSize = outputs;
        task.m_timestep = timestep;
        total += outputs;
    }
    ZV_ASSERT(0x29032E1B, total == numCharacters, "Mismatch in number of characters returned by getNumCharacters");
    // Every slice must lie inside the array even when the behaviours claim more characters.
    if (inputsOut.reserveExactly(zvMax2(total, numCharacters)).isFailure())
    {
        starts.clearAndDeallocate();
        tasks.clearAndDeallocate();
        return false;
    }
    inputsOut.setSize(zvMax2(total, numCharacters));
    for (int t = 0; t < numTasks; ++t)
    {
        tasks[t].m_outputs = inputsOut.begin() + starts[t];
    }
    // A single task runs on the calling thread while the steering tasks wait at their gate: the
    // faces' queries, most of the stage, go to them, unless the neighbour sweep will want the gate.
    // A behaviour's characters' faces are found before its velocities, as in its task.
    if (numTasks == 1 && numBehaviors > 1 && early.isStarted() && !early.hasShared() &&
        numCharacters + world.m_obstacleGenerators.getSize() < MIN_BOXES_TO_SHARE_SWEEP)
    {
        FaceUpdates faces{behaviors.begin()};
        runShared(&FaceUpdates::run, &faces, numBehaviors, early, session);
        zvMath::checkFlushDenormals();
        calcVelocitiesOfFoundFaces(tasks[0]);
    }
    else if (numTasks > 0)
    {
        runStageTasks(tasks.begin(), numTasks, taskQueue, threadPool, session, false);
    }

    // Slices a behaviour did not fill hold inputs nobody wrote: close the gaps, in task order,
    // so that the inputs come in the order the one-thread stage writes them.
    int written = 0;
    for (int t = 0; t < numTasks; ++t)
    {
        const int n = int(tasks[t].m_outputs - (inputsOut.begin() + starts[t]));
        for (int k = 0; k < n; ++k)
        {
            if (written != starts[t] + k)
            {
                inputsOut[written] = inputsOut[starts[t] + k];
            }
            ++written;
        }
    }
    inputsOut.setSize(zvMin2(written, numCharacters));
    starts.clearAndDeallocate();
    tasks.clearAndDeallocate();
    return true;
}

void zvaiCharacterStepStages::steerOnTasks(zvaiWorld& world, zvReal timestep, const Inputs& inputs, Records& records,
                                           zvTaskQueue* taskQueue, zvThreadPool* threadPool, TaskSession& session,
                                           const WorldVertices& worldVertices, EarlySteering& early)
{
    ZV_TIMER_SPLIT_LIST("StsetupTasks");
    const zvSimdReal step(timestep);
    zvArray<zvaiAvoidanceSolverCommand, zvContainerTempAllocator> commands;
    if (commands.reserveExactly(inputs.getSize()).isFailure())
    {
        early.cancel();
        steer(world, timestep, inputs, records, worldVertices);
        return;
    }
    for (int i = 0; i < inputs.getSize(); ++i)
    {
        const zvaiLocalSteeringInput& input = inputs[i];
        if (!input.m_enableLocalSteering)
        {
            continue;
        }
        zvaiWorld::CharacterStepRecord& record = records[i];
        if (!input.m_applyAvoidanceSteering)
        {
            calcUnsteered(step, input, record.m_output);
            continue;
        }
        // Last step's commands, read on the workers, may lie where these go: the slots ahead are
        // asked for in the state their stores need.
        {
            const char* ahead = reinterpret_cast<const char*>(commands.begin() + commands.getSize() + 2);
            if (commands.getSize() + 3 <= commands.getCapacity())
            {
                for (int line = 0; line < int(sizeof(zvaiAvoidanceSolverCommand)); line += 64)
                {
                    zvPrefetchForWrite(ahead + line);
                }
            }
        }
        zvaiAvoidanceSolverCommand command;
        command.m_localSteeringInput = input;
        command.m_nearbyCharacters = record.m_nearbyCharacters.begin();
        command.m_obstacleGenerators = record.m_obstacleGenerators.begin();
        command.m_numNearbyCharacters = record.m_nearbyCharacters.getSize();
        command.m_numObstacleGenerators = record.m_obstacleGenerators.getSize();
        command.m_currentNavMeshFaceKey = input.m_character->getCurrentNavMeshFace();
        command.m_erosionRadius = world.getErosionRadiusForFace(command.m_currentNavMeshFaceKey);
        command.m_output = &record.m_output;
        commands.pushBackUnchecked(command);
    }

    ZV_TIMER_SPLIT_LIST("StqueueTasks");
    const int per = charactersPerAvoidanceTask(world);
    const int numCommands = commands.getSize();
    const int numTasks = numTasksFor(numCommands, per);
    const zvaiAvoidancePairProperties* pairs = world.m_avoidancePairProps;
    const int piece = charactersPerPiece(numCommands, numTasks, threadPool);
    const auto setUp = [&](StepAvoidanceSolverTask& task, std::atomic<int>& next)
    {
        task.m_worldVertices = worldVertices.get();
        task.m_nextCommand = &next;
        task.m_charactersPerPiece = piece;
        task.m_timestep = timestep;
        task.m_sectionInfo = world.m_streamingCollection;
        task.m_avoidancePairData = pairs != ZV_NULL ? pairs->m_avoidancePairDataMap.begin() : ZV_NULL;
        task.m_numAvoidancePairData = pairs != ZV_NULL ? pairs->m_avoidancePairDataMap.getSize() : 0;
        task.m_commands = commands.begin();
        task.m_numCommands = numCommands;
    };
    if (early.isStarted() && numTasks <= early.m_tasks.getSize())
    {
        ZV_TIMER_SPLIT_LIST("StprocessTasks");
        // One range for each thread that can steer, so that a thread takes the same characters
        // step after step while none is left idle.
        const int numRanges =
            zvMin2(zvMin2(numTasks, threadPool->getNumThreads() + 1), int(EarlySteering::MAX_RANGES));
        for (int r = 0; r < numRanges; ++r)
        {
            early.m_ranges[r].m_next.store(int(zvInt64(numCommands) * r / numRanges), std::memory_order_relaxed);
            early.m_ranges[r].m_end = int(zvInt64(numCommands) * (r + 1) / numRanges);
        }
        for (int t = 0; t < numTasks; ++t)
        {
            setUp(early.m_tasks[t], early.m_nextCommand);
            early.m_tasks[t].m_ranges = early.m_ranges;
            early.m_tasks[t].m_numRanges = numRanges;
        }
        early.m_gate.m_numActive = numCommands > 0 ? numTasks : 0;
        early.m_gate.m_state.store(SteeringGate::READY, std::memory_order_release);
        session.runAddedGraphLast(early.m_graph);
        early.m_graph = zvTaskQueue::GraphId();
        early.m_tasks.clearAndDeallocate();
        commands.clearAndDeallocate();
        return;
    }
    early.cancel();
    zvArray<StepAvoidanceSolverTask, zvContainerTempAllocator> tasks;
    // Without room for the tasks, one on the stack solves every command on the calling thread.
    StepAvoidanceSolverTask alone;
    const bool haveTasks = tasks.reserveExactly(numTasks).isSuccess();
    if (haveTasks)
    {
        tasks.setSize(numTasks);
    }
    StepAvoidanceSolverTask* const taskList = haveTasks ? tasks.begin() : &alone;
    const int numListed = haveTasks ? numTasks : 1;
    std::atomic<int> nextCommand(0);
    for (int t = 0; t < numListed; ++t)
    {
        setUp(taskList[t], nextCommand);
    }

    ZV_TIMER_SPLIT_LIST("StprocessTasks");
    if (numCommands > 0)
    {
        runStageTasks(taskList, numListed, taskQueue, threadPool, session, true);
    }
    tasks.clearAndDeallocate();
    commands.clearAndDeallocate();
}
