/*
 * Keeps a pair filter's disabled counts in step with the constraints of a world. An added or
 * repaired constraint raises the count of its two entities, and a removed or broken one lowers it;
 * the agent between them goes at count one, and the pair is filtered afresh at count zero. Breaks
 * and repairs that arrive while critical operations are locked are queued and come back through a
 * static executor table, which the constructors fill. init has to register the filter before
 * events reach it, and updateFromWorld rebuilds the counts from the islands.
 */
#include <Rigidsim/Dynamics/Collide/Filter/Pair/zvpConstraintCollisionFilter.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintEvents.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <cstring>

namespace
{
    /// The constraint's entities when it is one the filter counts: not a contact, both shaped.
    bool countedPair(const zvpConstraintInstance* constraint, zvpEntity*& a, zvpEntity*& b)
    {
        // Contacts are left out because counting one would disable the very collision that
        // produced it.
        if (constraint == ZV_NULL || constraint->getData()->getType() == zvpConstraintData::CONSTRAINT_TYPE_CONTACT)
            return false;
        a = constraint->getEntityA();
        b = constraint->getEntityB();
        a->checkReadAccess();
        b->checkReadAccess();
        // A pair with a shapeless entity is not counted. By now a and b are written even when the
        // result is false, so callers must go by the result.
        return a->getCollidable()->getShape() != ZV_NULL && b->getCollidable()->getShape() != ZV_NULL;
    }

    void runDeferredBreak(zvpWorld*, const zvpWorldOperation& op)
    {
        // deferOrHandle queues the filter as a zvReferencedObject pointer, so it is read back as
        // that type and then cast down through the pair filter. The class has two bases, and
        // skipping a step could give a wrong address.
        zvReferencedObject* object = static_cast<zvReferencedObject*>(op.m_object);
        static_cast<zvpConstraintCollisionFilter*>(static_cast<zvpPairCollisionFilter*>(object))
            ->handleConstraintBroken(static_cast<zvpConstraintInstance*>(op.m_second.m_object),
                                     op.m_second.m_flag != 0);
    }
} // namespace

zvpConstraintCollisionFilter::zvpConstraintCollisionFilter(const zvpCollisionFilter* childFilter)
    : zvpPairCollisionFilter(childFilter)
{
    // The base constructor has already set ZV_FILTER_PAIR; this overwrites it.
    m_type = ZV_FILTER_CONSTRAINT;
    zvpWorldOperationQueue::s_executors[zvpWorldOperation::CONSTRAINT_FILTER_CONSTRAINT_BROKEN] = &runDeferredBreak;
}

zvpConstraintCollisionFilter::zvpConstraintCollisionFilter(zvFinishFlag flag) : zvpPairCollisionFilter(flag)
{
    // The executor table is static and no part of the loaded object, so it must be filled here
    // too, or a deferred break could find no function.
    zvpWorldOperationQueue::s_executors[zvpWorldOperation::CONSTRAINT_FILTER_CONSTRAINT_BROKEN] = &runDeferredBreak;
}

void zvpConstraintCollisionFilter::init(zvpWorld* world)
{
    // Registered twice, the filter would count each constraint twice.
    for (const zvpConstraintListener* listener : world->m_constraintListeners)
        if (listener == this)
            return;
    world->addWorldConstraintListener(this);
}

void zvpConstraintCollisionFilter::constraintAddedCallback(zvpConstraintInstance* constraint)
{
    zvpEntity *a, *b;
    if (!countedPair(constraint, a, b))
        return;
    // The agent needs removing just on the step from 0 to 1. With two hinges between the same
    // bodies the counts run 1, 2, and the second call leaves agents alone.
    if (disableCollisionsBetween(a, b) == 1)
        zvpWorldAgentUtil::removeAgentBetween(a, b);
}

void zvpConstraintCollisionFilter::constraintRemovedCallback(zvpConstraintInstance* constraint)
{
    zvpEntity *a, *b;
    if (!countedPair(constraint, a, b))
        return;
    // Another constraint still joins the pair: of two hinges, removing the first leaves 1 and
    // stops here, removing the second leaves 0 and goes on.
    if (enableCollisionsBetween(a, b) > 0)
        return;
    // The child filter still forbids the pair, so refreshing it would bring nothing back.
    if (m_childFilter && !m_childFilter->isCollisionEnabled(*a->getCollidable(), *b->getCollidable()))
        return;
    zvpWorld* world = a->getWorld();
    if (world == ZV_NULL)
        return;
    world->checkReadWrite();
    // Operations that meet the lock during the update, such as a break reaching deferOrHandle, are
    // queued; the pending ones are tried once the lock is released.
    world->lockCriticalOperations();
    world->updateCollisionFilterOnEntityPair(a, b);
    world->unlockCriticalOperations();
    world->attemptToExecutePendingOperations();
}

void zvpConstraintCollisionFilter::deferOrHandle(zvpWorld* world, zvpConstraintInstance* constraint, bool broken)
{
    world->checkReadOnly();
    // The world's query reports when critical operations are disallowed.
    if (world->areCriticalOperationsLocked())
    {
        zvpWorldOperation op;
        // Zeroes the fields that are not set below.
        std::memset(static_cast<void*>(&op), 0, sizeof(op));
        op.m_type = zvpWorldOperation::CONSTRAINT_FILTER_CONSTRAINT_BROKEN;
        op.m_object = static_cast<zvReferencedObject*>(this);
        op.m_second.m_object = constraint;
        op.m_second.m_flag = broken ? 1 : 0;
        world->queueOperation(op);
        return;
    }
    handleConstraintBroken(constraint, broken);
}

void zvpConstraintCollisionFilter::constraintBreakingCallback(const zvpConstraintBrokenEvent& event)
{
    deferOrHandle(event.m_world, event.m_constraintInstance, true);
}

void zvpConstraintCollisionFilter::constraintRepairedCallback(const zvpConstraintRepairedEvent& event)
{
    deferOrHandle(event.m_world, event.m_constraintInstance, false);
}

void zvpConstraintCollisionFilter::handleConstraintBroken(zvpConstraintInstance* constraint, bool broken)
{
    if (broken)
        constraintRemovedCallback(constraint);
    else
        constraintAddedCallback(constraint);
}

// The counts must be cleared first, since every constraint visited adds one to whatever is there.
// Going through constraintAddedCallback also removes the agents of pairs that become disabled.
void zvpConstraintCollisionFilter::updateFromWorld(zvpWorld* world)
{
    m_disabledPairs.clear();
    world->checkMarkedOrMultithreaded();
    for (const zvArray<zvpSimulationIsland*>* islands :
         {&world->m_activeSimulationIslands, &world->m_inactiveSimulationIslands})
    {
        for (const zvpSimulationIsland* island : *islands)
            for (zvpEntity* entity : island->m_entities)
            {
                // Masters first, then slaves. A constraint counts once: at its master, or at its slave when the
                // master sits in the fixed island, which is not visited.
                for (const zvConstraintInternal& c : entity->getConstraintMasters())
                    constraintAddedCallback(c.m_constraint);
                for (zvpConstraintInstance* c : entity->m_constraintsSlave)
                    if (c->getOtherEntity(entity)->getSimulationIsland() == world->m_fixedIsland)
                        constraintAddedCallback(c);
            }
        world->checkReadOnly();
    }
}
