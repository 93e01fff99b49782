/*
 * Ties a list of bodies, one shared constraint data and a companion action into a unit that enters
 * and leaves the world together. The instance counts references on the data, the bodies and the
 * action, while the action points back without counting. Bodies are added only while the chain has
 * no owner, and the first two are mirrored in m_entities. When a chained body is removed, the
 * action forwards the event to the instance, which takes out both the action and the constraint.
 */
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>

#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainData.h>
#include <Rigidsim/Dynamics/Entity/zvpBodyWorldOperations.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Common/Base/System/Error/zvError.h>

zvpConstraintChainInstanceAction::zvpConstraintChainInstanceAction(zvpConstraintChainInstance* constraint)
    : m_constraintInstance(constraint)
{
    // Holds during the chain's constructor body, where the array member already exists but is
    // still empty.
    ZV_ASSERT(0xad78855d, constraint->getNumChainedEntities() == 0,
              "zvpConstraintChainInstanceAction can only be created in the constructor of zvpConstraintChainInstance.");
}

void zvpConstraintChainInstanceAction::applyAction(const zvStepInfo&)
{
    ZV_ASSERT(0xad5677dd, m_constraintInstance->getOwner() != ZV_NULL, "Constraint was not added to the world.");
}

void zvpConstraintChainInstanceAction::getEntities(zvArray<zvpEntity*>& entitiesOut)
{
    // These are plain pointers: the caller gets no references of its own.
    entitiesOut = m_constraintInstance->m_chainedEntities;
}

void zvpConstraintChainInstanceAction::entityRemovedCallback(zvpEntity* entity)
{
    ZV_ASSERT(0xad000227, getWorld() != ZV_NULL, "getWorld()");
    m_constraintInstance->entityRemovedCallback(entity);
}

zvpAction* zvpConstraintChainInstanceAction::clone(const zvArray<zvpEntity*>&, const zvArray<zvpPhantom*>&) const
{
    ZV_ASSERT(0xad7765dd, false, "Cloning of zvpConstraintChainInstanceAction not supported.");
    return ZV_NULL;
}

zvpConstraintChainInstance::zvpConstraintChainInstance(zvpConstraintData* data)
    : zvpConstraintInstance(PRIORITY_PSI), m_action(ZV_NULL), m_chainConnectedness(0)
{
    ZV_ASSERT(0xad675544, data->getType() >= zvpConstraintData::BEGIN_CONSTRAINT_CHAIN_TYPES,
              "You're passing a non-chain-constraint data to a zvpConstraintChainInstance's ctor.");
    m_data = data;
    data->addReference();
    m_action = new zvpConstraintChainInstanceAction(this);
}

zvpConstraintChainInstance::~zvpConstraintChainInstance()
{
    for (zvpEntity* entity : m_chainedEntities)
        entity->removeReference();
    // The one remaining reference is the chain's own, so the release below ends the action; a
    // longer-lived one would keep a dangling back pointer.
    ZV_ASSERT(0xad78dd33, m_action->getWorld() == ZV_NULL && m_action->getReferenceCount() == 1,
              "zvpConstraintChainInstanceAction's lifetime cannot exceed that of its zvpConstraintChainInstance.");
    m_action->removeReference();
}

void zvpConstraintChainInstance::addEntity(zvpEntity* entity)
{
    ZV_ASSERT(0xad6d5d44, m_owner == ZV_NULL, "Cannot add entities when constraint chain is added to the world");
    const int index = m_chainedEntities.getSize();
    if (index < 2)
    {
        // A body placed here is referenced for the slot and again for the list below, so each of
        // the first two bodies carries two references.
        if (m_entities[index] == ZV_NULL)
        {
            m_entities[index] = entity;
            entity->addReference();
        }
        else
        {
            ZV_ASSERT(0xad6888d0, m_entities[index] == entity,
                      "First or second entity added is different from that passed in the "
                      "zvpConstraintChainInstance's constructor.");
        }
    }
    m_chainedEntities.pushBack(entity);
    entity->addReference();
}

void zvpConstraintChainInstance::insertEntityAtFront(zvpEntity* entity)
{
    ZV_ASSERT(0xad6d5d44, m_owner == ZV_NULL, "Cannot add entities when constraint chain is added to the world");
    // A chain of m bodies gets its m-th link by this insertion, so three bodies need at least
    // three records beforehand. Records are matched to links by index: record 0 then serves the
    // new first link.
    ZV_ASSERT(0xad7877dd,
              static_cast<const zvpConstraintChainData*>(m_data)->getNumConstraintInfos() >=
                  m_chainedEntities.getSize(),
              "Cannot add anymore entities to the chain -- pivots not specified.");
    m_chainedEntities.insertAt(0, entity);
    entity->addReference();
    // The old entity A moves to B with its reference; the old B is no longer among the first two.
    zvpEntity* oldB = m_entities[1];
    // Slot 1 has to be overwritten before slot 0, or the old first body would be lost. Moving the
    // pointer moves its reference too, so only the new body gains one and only oldB loses one.
    m_entities[1] = m_entities[0];
    m_entities[0] = entity;
    entity->addReference();
    if (oldB != ZV_NULL)
        oldB->removeReference();
}

void zvpConstraintChainInstance::entityRemovedCallback(zvpEntity* entity)
{
    ZV_ASSERT(0xad6777dd, m_owner != ZV_NULL, "internal error.");
    zvpWorld* world = entity->getWorld();
    ZV_ASSERT(0xad4bd4d3, world != ZV_NULL,
              "Internal error: entity passed in zvpConstraintInstance::entityRemovedCallback is already removed from "
              "the world (Constraints must be removed first).");
    // Leaving before the lock is taken keeps lock and unlock paired.
    if (m_owner == ZV_NULL || world == ZV_NULL)
        return;
    // Both removals must land together: the pending queue runs only after the second.
    world->lockCriticalOperations();
    // The action may already be out of its world, in which case only the constraint is left to
    // remove.
    if (m_action->getWorld() != ZV_NULL)
        zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_removeAction, m_action->getWorld(), m_action);
    zvpWorldOperationUtil::removeConstraintImmediately(world, this);
    world->unlockAndAttemptToExecutePendingOperations();
}
