#pragma once

// The constraint owner an agent job hands to the contact managers it runs:
// constraint additions and removals are not made but counted per agent
// entry and, when the entry is done, turned into commands that the job that
// finishes the phase executes. The solver totals of the changes are summed
// in the inherited constraint info.

#include <Rigidsim/Dynamics/Constraint/zvpConstraintOwner.h>
#include <Rigidsim/Dynamics/World/CommandQueue/zvpPhysicsCommandQueue.h>

class zvpDeferredConstraintOwner : public zvpConstraintOwner
{
public:
    static constexpr int NUM_COMMANDS_IN_PLACE = 32;

    /// Lives on a job's stack: its reference count is never used to free it.
    zvpDeferredConstraintOwner();

    void addConstraintToCriticalLockedIsland(zvpConstraintInstance* constraint) override;
    void removeConstraintFromCriticalLockedIsland(zvpConstraintInstance* constraint) override;
    /// Into the constraint's internal record when it has one, else kept for the add command.
    void addCallbackRequest(zvpConstraintInstance* constraint, int request) override;

    /// After each agent entry: a net add or remove becomes a command, a change that cancelled out none.
    void finishEntry();

    ZV_FORCE_INLINE const zvpPhysicsCommandQueue& getCommands() const { return m_commandQueue.queue(); }

public:
    zvInt32 m_constraintAddRemoveCounter;
    zvpConstraintInstance* m_constraintForCommand;
    zvUint32 m_callbackRequestForAddConstraint;
    zvpGrowingPhysicsCommandQueue<NUM_COMMANDS_IN_PLACE> m_commandQueue;
};
