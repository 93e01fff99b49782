/*
 * Keeps a signed count of one agent entry's additions and removals beside the constraint last
 * named, from which finishEntry writes at most one command.
 */
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpDeferredConstraintOwner.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>

zvpDeferredConstraintOwner::zvpDeferredConstraintOwner()
    : m_constraintAddRemoveCounter(0), m_constraintForCommand(ZV_NULL), m_callbackRequestForAddConstraint(0)
{
    m_constraintInfo.clear();
}

void zvpDeferredConstraintOwner::addConstraintToCriticalLockedIsland(zvpConstraintInstance* constraint)
{
    m_constraintAddRemoveCounter++;
    m_constraintForCommand = constraint;
}

void zvpDeferredConstraintOwner::removeConstraintFromCriticalLockedIsland(zvpConstraintInstance* constraint)
{
    m_constraintAddRemoveCounter--;
    m_constraintForCommand = constraint;
}

void zvpDeferredConstraintOwner::addCallbackRequest(zvpConstraintInstance* constraint, int request)
{
    // Without an internal record there is nowhere on the constraint to set the bits, so they
    // gather here until finishEntry puts them into the add command.
    if (constraint->m_internal != ZV_NULL)
        constraint->m_internal->m_callbackRequest |= zvUint8(request);
    else
        m_callbackRequestForAddConstraint |= zvUint32(request);
}

void zvpDeferredConstraintOwner::finishEntry()
{
    // Only the sign matters: one add and one remove give 0 and write nothing.
    if (m_constraintAddRemoveCounter < 0)
    {
        ZV_ASSERT(0xF0235456, m_callbackRequestForAddConstraint == 0,
                  "constraintOwner.m_callbackRequestForAddConstraint == 0");
        m_commandQueue.write({zvpPhysicsCommand::TYPE_REMOVE_CONSTRAINT, 0, m_constraintForCommand});
    }
    else if (m_constraintAddRemoveCounter > 0)
    {
        m_commandQueue.write(
            {zvpPhysicsCommand::TYPE_ADD_CONSTRAINT, m_callbackRequestForAddConstraint, m_constraintForCommand});
    }
    // Cleared after a cancelled change too, or its request bits would reach the next entry's add
    // command. The constraint pointer may stay, as it is read only with a non-zero count.
    m_callbackRequestForAddConstraint = 0;
    m_constraintAddRemoveCounter = 0;
}
