#pragma once

// The two stages of the character step that may run on tasks, shared by the
// step and its task form. Internal to the step.

#include <Ai/Pathfinding/World/zvaiWorldCharacterStep.h>
#include <Common/Base/Memory/Router/zvContainerAllocators.h>

namespace zvaiCharacterStepStages
{
    typedef zvArray<zvaiLocalSteeringInput, zvContainerTempAllocator> Inputs;
    typedef zvArray<zvaiWorld::CharacterStepRecord, zvContainerTempAllocator> Records;

    /// The behaviours' inputs into inputsOut, at most numCharacters of them, each one a behaviour
    /// wrote (an input no behaviour wrote is dropped after the report).
    void calcDesiredVelocitiesOnTasks(zvaiWorld& world, zvReal timestep, const zvArrayBase<zvaiBehavior*>& behaviors,
                                      int numCharacters, Inputs& inputsOut, zvTaskQueue* taskQueue,
                                      zvThreadPool* threadPool);
    /// The steering results of the inputs into their records.
    void steerOnTasks(zvaiWorld& world, zvReal timestep, const Inputs& inputs, Records& records, zvTaskQueue* taskQueue,
                      zvThreadPool* threadPool);

    /// The unsteered velocity of a character that does not avoid, with result 0.
    void calcUnsteered(zvSimdReal timestep, const zvaiLocalSteeringInput& input, zvaiLocalSteeringOutput& output);
} // namespace zvaiCharacterStepStages
