#pragma once

// The two stages of the character step that may run on tasks, shared by the
// step and its task form. Internal to the step.

#include <Ai/Pathfinding/World/zvaiWorldCharacterStep.h>
#include <Common/Base/Memory/Router/zvContainerAllocators.h>

namespace zvaiCharacterStepStages
{
    /// The workers held in the task queue from construction to destruction, so that both stages
    /// of a step share one wake-up and one wait for every worker to come back. Closed (a no-op)
    /// when open is false or a queue or pool is missing.
    class TaskSession
    {
    public:
        TaskSession(zvTaskQueue* taskQueue, zvThreadPool* threadPool, bool open);
        ~TaskSession();
        TaskSession(const TaskSession&) = delete;
        TaskSession& operator=(const TaskSession&) = delete;
        bool isOpen() const { return m_isOpen; }
        /// Lets the workers go; nothing when already closed.
        void close();

    private:
        zvTaskQueue* m_taskQueue;
        zvThreadPool* m_threadPool;
        bool m_isOpen;
    };

    typedef zvArray<zvaiLocalSteeringInput, zvContainerTempAllocator> Inputs;
    typedef zvArray<zvaiWorld::CharacterStepRecord, zvContainerTempAllocator> Records;

    /// The behaviours' inputs into inputsOut, at most numCharacters of them, each one a behaviour
    /// wrote (an input no behaviour wrote is dropped after the report).
    void calcDesiredVelocitiesOnTasks(zvaiWorld& world, zvReal timestep, const zvArrayBase<zvaiBehavior*>& behaviors,
                                      int numCharacters, Inputs& inputsOut, zvTaskQueue* taskQueue,
                                      zvThreadPool* threadPool, bool inSession);
    /// The steering results of the inputs into their records. With inSession the workers are
    /// already in the queue (see TaskSession).
    void steerOnTasks(zvaiWorld& world, zvReal timestep, const Inputs& inputs, Records& records, zvTaskQueue* taskQueue,
                      zvThreadPool* threadPool, bool inSession);

    /// The unsteered velocity of a character that does not avoid, with result 0.
    void calcUnsteered(zvSimdReal timestep, const zvaiLocalSteeringInput& input, zvaiLocalSteeringOutput& output);
} // namespace zvaiCharacterStepStages
