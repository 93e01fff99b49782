#pragma once

// The two stages of the character step that may run on tasks, shared by the
// step and its task form. Internal to the step.

#include <Ai/Pathfinding/World/zvaiWorldCharacterStep.h>
#include <Common/Base/Memory/Router/zvContainerAllocators.h>

class zvTaskGraph;

namespace zvaiCharacterStepStages
{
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

    private:
        zvTaskQueue* m_taskQueue;
        zvThreadPool* m_threadPool;
        int m_maxTasks;
        bool m_isAllowed;
        bool m_isOpen;
    };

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
    /// or character is touched, when the inputs' block is refused.
    bool calcDesiredVelocitiesOnTasks(zvaiWorld& world, zvReal timestep, const zvArrayBase<zvaiBehavior*>& behaviors,
                                      int numCharacters, Inputs& inputsOut, zvTaskQueue* taskQueue,
                                      zvThreadPool* threadPool, TaskSession& session);
    /// The steering results of the inputs into their records on the calling thread.
    void steer(const zvaiWorld& world, zvReal timestep, const Inputs& inputs, Records& records,
               const WorldVertices& worldVertices);
    /// The steering results of the inputs into their records. Several tasks run in the
    /// session when it may open; without room for the tasks or their commands the calling thread
    /// steers every character, to the same results.
    void steerOnTasks(zvaiWorld& world, zvReal timestep, const Inputs& inputs, Records& records, zvTaskQueue* taskQueue,
                      zvThreadPool* threadPool, TaskSession& session, const WorldVertices& worldVertices);

    /// The unsteered velocity of a character that does not avoid, with result 0.
    void calcUnsteered(zvSimdReal timestep, const zvaiLocalSteeringInput& input, zvaiLocalSteeringOutput& output);
} // namespace zvaiCharacterStepStages
