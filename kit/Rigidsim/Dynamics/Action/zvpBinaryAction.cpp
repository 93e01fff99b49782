/*
 * Owns one reference for each of its two entity slots and keeps the world's attachments in step
 * with them. Both setters go through replaceEntity, which swaps reference, attachment and slot in
 * a fixed order. The same entity in both slots counts twice, and the destructor drops one
 * reference per slot.
 */
#include <Rigidsim/Dynamics/Action/zvpBinaryAction.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Entity/zvpBodyWorldOperations.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>

zvpBinaryAction::zvpBinaryAction(zvpEntity* entityA, zvpEntity* entityB, zvUlong userData)
    : zvpAction(userData), m_entityA(entityA), m_entityB(entityB)
{
    if (m_entityA == ZV_NULL && m_entityB == ZV_NULL)
    {
        return;
    }
    // The base constructor has just cleared m_world, so references are enough here and nothing is
    // attached.
    ZV_ASSERT(0xF0FF0089, m_world == ZV_NULL, "This function is only to be used in an action constructor");
    if (m_entityA)
    {
        m_entityA->addReference();
    }
    else
    {
        ZV_WARN(0x7D2CD135, "zvpBinaryAction: bodyA is a NULL pointer, you can use zvpWorld::getFixedRigidBody()");
    }
    if (m_entityB)
    {
        m_entityB->addReference();
    }
    else
    {
        ZV_WARN(0x4A40A3FB, "zvpBinaryAction: bodyB is a NULL pointer, you can use zvpWorld::getFixedRigidBody()");
    }
}

zvpBinaryAction::~zvpBinaryAction()
{
    if (m_entityA)
    {
        m_entityA->removeReference();
    }
    if (m_entityB)
    {
        m_entityB->removeReference();
    }
}

void zvpBinaryAction::replaceEntity(zvpEntity*& slot, zvpEntity* entity)
{
    // The new reference first, so that setting the same entity never drops its last one.
    if (entity)
    {
        // For an entity held once and set again, the count goes 1, 2, 1.
        entity->addReference();
    }
    if (slot)
    {
        // Detached while the slot still holds the old entity and its reference.
        if (m_world)
        {
            zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_detachActionFromEntity, m_world, this, slot);
        }
        slot->removeReference();
    }
    // Stored before the attach call, so getEntities already reports the new entity during it.
    slot = entity;
    if (m_world && entity)
    {
        zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_attachActionToEntity, m_world, this, entity);
    }
}

void zvpBinaryAction::setEntityA(zvpEntity* entity)
{
    ZV_ASSERT(0x3DEAFE13, entity != ZV_NULL, "entityA is a NULL pointer. You can use zvpWorld::getFixedRigidBody().");
    replaceEntity(m_entityA, entity);
}

void zvpBinaryAction::setEntityB(zvpEntity* entity)
{
    ZV_ASSERT(0x571AB0A2, entity != ZV_NULL, "entityB is a NULL pointer. You can use zvpWorld::getFixedRigidBody().");
    replaceEntity(m_entityB, entity);
}

void zvpBinaryAction::getEntities(zvArray<zvpEntity*>& entitiesOut)
{
    entitiesOut.pushBack(m_entityA);
    entitiesOut.pushBack(m_entityB);
}

void zvpBinaryAction::entityRemovedCallback(zvpEntity*)
{
    if (m_world)
    {
        // Both entities must be set and still have a world, so this has to be called before the
        // leaving entity's world pointer is cleared.
        ZV_ASSERT(0xAD000225, m_entityA && m_entityA->getWorld() && m_entityB && m_entityB->getWorld(),
                  "m_entityA->getWorld() && m_entityB->getWorld()");
        zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_removeAction, m_world, this);
    }
}
