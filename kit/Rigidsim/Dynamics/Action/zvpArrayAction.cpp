/*
 * Keeps a list of entities with one reference per non-null entry, taken on adding and dropped on
 * removal or destruction. While the action is in a world, changes to the list are also passed on
 * as attach and detach calls.
 */
#include <Rigidsim/Dynamics/Action/zvpArrayAction.h>

#include <Rigidsim/Dynamics/Entity/zvpBodyWorldOperations.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>

zvpArrayAction::zvpArrayAction(const zvArray<zvpEntity*>& entities, zvUlong userData) : zvpAction(userData)
{
    for (zvpEntity* entity : entities)
    {
        if (entity)
            entity->addReference();
        m_entities.pushBack(entity);
    }
}

zvpArrayAction::~zvpArrayAction()
{
    for (zvpEntity* entity : m_entities)
        if (entity)
            entity->removeReference();
}

void zvpArrayAction::addEntity(zvpEntity* entity)
{
    m_entities.pushBack(entity);
    if (!entity)
        return;
    entity->addReference();
    if (m_world)
        zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_attachActionToEntity, m_world, this, entity);
}

bool zvpArrayAction::removeEntity(zvpEntity* entity)
{
    // A null argument finds the first null entry, which is removed with no detach or release.
    const int index = m_entities.indexOf(entity);
    if (index < 0)
        return false;
    if (entity && m_world)
        zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_detachActionFromEntity, m_world, this, entity);
    m_entities.removeAtAndCopy(index);
    // Released last, because this may be the entity's final reference and the detach call still
    // needs it.
    if (entity)
        entity->removeReference();
    return true;
}

void zvpArrayAction::getEntities(zvArray<zvpEntity*>& entitiesOut)
{
    for (zvpEntity* entity : m_entities)
        entitiesOut.pushBack(entity);
}

// Losing any one entity takes the whole action out of the world, so the argument is not needed.
void zvpArrayAction::entityRemovedCallback(zvpEntity*)
{
    if (m_world)
        zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_removeAction, m_world, this);
}
