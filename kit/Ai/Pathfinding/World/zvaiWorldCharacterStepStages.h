#pragma once

// The two stages of the character step that may run on tasks, shared by the
// step and its task form. Internal to the step.

#include <Ai/Pathfinding/Multithreaded/Task/LocalSteering/zvaiAvoidanceSolverTask.h>
#include <Ai/Pathfinding/World/zvaiWorldCharacterStep.h>
#include <Common/Base/Memory/Router/zvContainerAllocators.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>

#include <atomic>

struct zvTaskGraph;

namespace zvaiCharacterStepStages
{
    /// The neighbour sweep of fewer boxes (characters and obstacle generators) runs on the calling
    /// thread: it takes a few microseconds, and sharing it costs more than it saves.
    constexpr int MIN_BOXES_TO_SHARE_SWEEP = 256;

    /// The workers held in the task queue from the first stage that opens it to close() or
    /// destruction, so that both stages of a step share one wake-up and one wait for every
    /// worker to come back. Never opens when not allowed or without a queue and a pool. Wakes
    /// no more workers than the most tasks a stage will hand out, less the calling thread's.
    class TaskSession
    {
    public:
        TaskSession(zvTaskQueue* taskQueue, zvThreadPool* threadPool, bool allowed, int maxTasks);
        ~TaskSession();
        TaskSession(const TaskSession&) = delete;
        TaskSession& operator=(const TaskSession&) = delete;
        /// Wakes the workers into the queue unless they are there; whether they are.
        bool open();
        /// Lets the workers go; nothing when already closed.
        void close();
        /// Runs the graph as the session's last, the calling thread taking part, and closes the
        /// session: the queue closes as soon as the graph is in it, so that a worker that finds no
        /// task left leaves at once instead of sleeping until a later close wakes it. Returns once
        /// every task has run and every worker is back. The session must be open. False, with no
        /// task run and the session closed, when the queue refuses the graph.
        bool runLastGraph(const zvTaskGraph& graph);
        /// runLastGraph for a graph already in the queue.
        void runAddedGraphLast(zvTaskQueue::GraphId id);
        bool isOpen() const { return m_isOpen; }
        zvTaskQueue* getTaskQueue() const { return m_taskQueue; }
        int getMaxTasks() const { return m_maxTasks; }
        /// The threads that may take the session's tasks: its pool's workers and the calling thread.
        int getNumThreads() const;

    private:
        zvTaskQueue* m_taskQueue;
        zvThreadPool* m_threadPool;
        int m_maxTasks;
        bool m_isAllowed;
        bool m_isOpen;
    };

    /// Work of the calling thread cut into items that any thread may run, each once: whichever
    /// takes an item writes its result, so the results do not depend on the threads.
    struct SharedWork
    {
        /// Set before the work is handed to other threads.
        void (*m_run)(void* context, int item) = ZV_NULL;
        /// Null, or what the calling thread does at each look while it waits for the other
        /// threads' items: a part of the work that must run on it.
        void (*m_whileWaiting)(void* context) = ZV_NULL;
        void* m_context = ZV_NULL;
        int m_numItems = 0;
        std::atomic<int> m_nextItem{0};
        std::atomic<int> m_numDone{0};

        /// Runs items until none is left to take.
        void takeItems();
        /// On the calling thread, once it has taken its items: returns when every item has run.
        void waitUntilDone();
    };

    /// Where steering tasks handed out before their commands are ready wait. While SHARING,
    /// the waiting tasks take items of m_work until none is left.
    struct SteeringGate
    {
        enum State
        {
            WAITING = 0,
            READY = 1,
            CANCELLED = 2,
            SHARING = 3
        };
        std::atomic<int> m_state{WAITING};
        /// Set before the gate opens: the tasks from this index on have nothing to do.
        int m_numActive = 0;
        /// Set before the state turns SHARING.
        SharedWork m_work;
    };

    /// The world's avoidance task reading the step's vertex positions, one of the step's tasks
    /// that share all its commands: a character's cost varies severalfold with its neighbours and
    /// walls, and a task that starts late must not hold a fixed share.
    class alignas(16) StepAvoidanceSolverTask : public zvaiAvoidanceSolverTask
    {
    public:
        void process() override;
        const zvVector4f* const* m_worldVertices = ZV_NULL;
        std::atomic<int>* m_nextCommand = ZV_NULL;
        /// When set, the commands are taken from these ranges instead, starting at the one of the
        /// running thread's worker index.
        zvaiAvoidanceCommandRange* m_ranges = ZV_NULL;
        int m_numRanges = 0;
        int m_charactersPerPiece = 1;
        /// Set for a task handed out before its commands: it waits until the gate opens, and
        /// works only when ready and its index is below the gate's count.
        SteeringGate* m_gate = ZV_NULL;
        int m_index = 0;
    };

    /// The steering tasks of a step whose behaviour stage runs on the calling thread, handed to
    /// the session's workers as the step starts: the workers wait in them through the serial
    /// stages instead of asleep in the queue, and start the moment the commands are ready, where
    /// waking them for a graph added then took longer than a tenth of the steering.
    class EarlySteering
    {
    public:
        EarlySteering() = default;
        ~EarlySteering() { cancel(); }
        EarlySteering(const EarlySteering&) = delete;
        EarlySteering& operator=(const EarlySteering&) = delete;
        /// Hands out the most tasks numCharacters characters fill; false, with nothing handed
        /// out, when the session is not open, a single task would do, or the queue refuses.
        bool start(const zvaiWorld& world, int numBehaviors, int numCharacters, TaskSession& session);
        bool isStarted() const { return m_graph.isValid(); }
        /// Whether the gate's work was shared this step; it is shared once.
        bool hasShared() const { return m_gate.m_work.m_numItems != 0; }
        /// Lets the waiting tasks go without work and takes the graph back.
        void cancel();
        /// Runs the work's items, the calling thread and the tasks waiting at the gate taking them
        /// in turn, and returns once all have run. Must be started. At most once a step: a task
        /// late to the first share would take an item of the second.
        void share(void (*run)(void* context, int item), void* context, int numItems,
                   void (*whileWaiting)(void* context));

        /// The most ranges the commands are cut into, one for each thread that steers.
        static constexpr int MAX_RANGES = 16;

        zvArray<StepAvoidanceSolverTask, zvContainerTempAllocator> m_tasks;
        SteeringGate m_gate;
        std::atomic<int> m_nextCommand{0};
        zvaiAvoidanceCommandRange m_ranges[MAX_RANGES];
        TaskSession* m_session = ZV_NULL;
        zvTaskQueue::GraphId m_graph;
    };

    /// Runs run(context, item) for every item below numItems and returns once all have run: with
    /// the tasks waiting at the gate when early steering is started and has not shared yet, else
    /// on a graph in the open session when no early steering holds its workers, else on the
    /// calling thread. Unless null, whileWaiting(context) runs on the calling
    /// thread at each look while it waits for items other threads took.
    void runShared(void (*run)(void* context, int item), void* context, int numItems, EarlySteering& early,
                   TaskSession& session, void (*whileWaiting)(void* context) = ZV_NULL);

    /// The most tasks either stage of a step over numCharacters characters driven by numBehaviors
    /// behaviours hands out.
    int maxTasksOfStep(const zvaiWorld& world, int numBehaviors, int numCharacters);

    /// Every section's vertex positions in world space, for one step's boundary floods: a flood
    /// reads each vertex of the faces round its character, a few hundred transforms, where
    /// neighbouring characters share most of them. Filled once before steering, on the calling
    /// thread, and only when the collection holds fewer than 64 vertices for each character one of
    /// the numThreads steering threads steers (the serial fill delays them all); the positions are those the floods
    /// compute themselves, bit for bit.
    class WorldVertices
    {
    public:
        WorldVertices(const zvaiStreamingCollection* collection, int numSteered, int numThreads);
        ~WorldVertices();
        WorldVertices(const WorldVertices&) = delete;
        WorldVertices& operator=(const WorldVertices&) = delete;
        /// One array per section (null for one without an instance), or null without a fill.
        const zvVector4f* const* get() const { return m_bySection.isEmpty() ? ZV_NULL : m_bySection.begin(); }

    private:
        zvArray<zvVector4f, zvContainerTempAllocator> m_positions;
        zvArray<const zvVector4f*, zvContainerTempAllocator> m_bySection;
    };

    typedef zvArray<zvaiLocalSteeringInput, zvContainerTempAllocator> Inputs;
    typedef zvArray<zvaiWorld::CharacterStepRecord, zvContainerTempAllocator> Records;

    /// The behaviours' inputs into inputs on the calling thread, behaviour by behaviour; false,
    /// before any behaviour or character is touched, when the inputs' block is refused.
    bool calcDesiredVelocities(zvReal timestep, const zvArrayBase<zvaiBehavior*>& behaviors, int numCharacters,
                               Inputs& inputs);
    /// The behaviours' inputs into inputsOut, at most numCharacters of them, each one a behaviour
    /// wrote (an input no behaviour wrote is dropped after the report). Without room for its
    /// tasks the stage runs on the calling thread, to the same inputs; false, before any behaviour
    /// or character is touched, when the inputs' block is refused. With a single task and the
    /// gate's work free for it, the characters' faces are found, behaviour by behaviour, by the
    /// tasks waiting at the gate and the calling thread, before the behaviours run.
    bool calcDesiredVelocitiesOnTasks(zvaiWorld& world, zvReal timestep, const zvArrayBase<zvaiBehavior*>& behaviors,
                                      int numCharacters, Inputs& inputsOut, zvTaskQueue* taskQueue,
                                      zvThreadPool* threadPool, TaskSession& session, EarlySteering& early);
    /// The steering results of the inputs into their records on the calling thread.
    void steer(const zvaiWorld& world, zvReal timestep, const Inputs& inputs, Records& records,
               const WorldVertices& worldVertices);
    /// The steering results of the inputs into their records. Several tasks run in the
    /// session when it may open; without room for the tasks or their commands the calling thread
    /// steers every character, to the same results.
    void steerOnTasks(zvaiWorld& world, zvReal timestep, const Inputs& inputs, Records& records, zvTaskQueue* taskQueue,
                      zvThreadPool* threadPool, TaskSession& session, const WorldVertices& worldVertices,
                      EarlySteering& early);

    /// The unsteered velocity of a character that does not avoid, with result 0.
    void calcUnsteered(zvSimdReal timestep, const zvaiLocalSteeringInput& input, zvaiLocalSteeringOutput& output);
} // namespace zvaiCharacterStepStages
