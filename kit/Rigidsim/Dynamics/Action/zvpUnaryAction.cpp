/*
 * Ties an action to a single entity by a reference that the destructor drops. When the entity is
 * changed inside a world, the action is detached from the old one and attached to the new one.
 */
#include <Rigidsim/Dynamics/Action/zvpUnaryAction.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Entity/zvpBodyWorldOperations.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>

zvpUnaryAction::zvpUnaryAction(zvpEntity* entity, zvUlong userData) : zvpAction(userData), m_entity(entity)
{
    if (m_entity)
    {
        m_entity->addReference();
    }
}

zvpUnaryAction::~zvpUnaryAction()
{
    if (m_entity)
    {
        m_entity->removeReference();
    }
}

void zvpUnaryAction::setEntity(zvpEntity* entity)
{
    ZV_ASSERT(0x5163BCC3, entity != ZV_NULL, "entity is a NULL pointer. You can use zvpWorld::getFixedRigidBody().");
    if (m_entity)
    {
        ZV_WARN(0x17AAA816, "m_entity is not NULL. This zvpUnaryAction already had an zvpEntity.");
        // Outside a world there is no attachment to undo, only a reference to drop.
        if (m_world)
        {
            zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_detachActionFromEntity, m_world, this, m_entity);
        }
        m_entity->removeReference();
    }
    // Set before the attach call, so getEntities already answers with the new entity.
    m_entity = entity;
    if (m_entity)
    {
        m_entity->addReference();
        if (m_world)
        {
            zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_attachActionToEntity, m_world, this, m_entity);
        }
    }
}

void zvpUnaryAction::getEntities(zvArray<zvpEntity*>& entitiesOut)
{
    // Gives exactly one entry, null when unset, so positions stay fixed for clone.
    entitiesOut.pushBack(m_entity);
}

void zvpUnaryAction::entityRemovedCallback(zvpEntity*)
{
    if (m_world)
    {
        zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_removeAction, m_world, this);
    }
}
