#pragma once

// The steering inputs of a slice of behaviours on a worker: the faces of
// their characters are brought up to date, then each behaviour writes into
// the task's own slice of the step's input array.

#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringInput.h>
#include <Ai/Pathfinding/Multithreaded/Task/zvaiDefaultTask.h>

class zvaiBehavior;

class alignas(16) zvaiBehaviorCalcVelocitiesTask : public zvaiDefaultTask
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiBehaviorCalcVelocitiesTask)

    zvaiBehaviorCalcVelocitiesTask();

    void process() override;

    zvaiBehavior* const* m_behaviors;
    zvInt32 m_numBehaviors;
    /// Advanced past each behaviour's inputs as they are written.
    zvaiLocalSteeringInput* m_outputs;
    /// Room left at m_outputs; 0 once every behaviour wrote what it was given room for.
    zvInt32 m_outputsBufferSize;
    zvReal m_timestep;
};
