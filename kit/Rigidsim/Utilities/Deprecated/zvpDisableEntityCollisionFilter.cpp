/*
 * Refuses every collidable pair in which either side belongs to a listed entity, and lets
 * shape-level and ray-cast queries through. The list and the listener registrations are kept in
 * step: adding does both, removing undoes both, and the entity callbacks drop entries when an
 * entity is removed or deleted.
 */
#include <Rigidsim/Utilities/Deprecated/zvpDisableEntityCollisionFilter.h>

#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Utilities/Deprecated/zvpDeprecationWarning.h>

zvpDisableEntityCollisionFilter::zvpDisableEntityCollisionFilter()
{
    zvpWarnDeprecated(0x1E56AB3C, "zvpDisableEntityCollisionFilter is deprecated, please do not use", false);
}

zvpDisableEntityCollisionFilter::~zvpDisableEntityCollisionFilter()
{
    // Listeners are taken off so that no entity calls a destroyed filter. The list is public, so
    // an entry may be there without a registration; hence the check.
    for (zvpEntity* entity : m_disabledEntities)
        if (isListening(entity))
            entity->removeEntityListener(this);
}

int zvpDisableEntityCollisionFilter::indexOf(const zvpEntity* entity) const
{
    for (int i = 0; i < m_disabledEntities.getSize(); ++i)
        if (m_disabledEntities[i] == entity)
            return i;
    return -1;
}

bool zvpDisableEntityCollisionFilter::isListening(const zvpEntity* entity) const
{
    // A null record means that the entity has no extended listeners, so this filter cannot be
    // among them.
    const zvpEntity::ExtendedListeners* listeners = entity->getExtendedListeners();
    if (listeners == ZV_NULL)
        return false;
    for (const zvpEntityListener* listener : listeners->m_entityListeners)
        if (listener == this)
            return true;
    return false;
}

bool zvpDisableEntityCollisionFilter::addEntityToFilter(zvpEntity* entity)
{
    // Refusing duplicates keeps one entry per entity, so a single removal is enough to let it
    // collide again.
    if (entity == ZV_NULL || indexOf(entity) >= 0)
        return false;
    m_disabledEntities.pushBack(entity);
    // The filter may already be registered; a second registration would outlast the single removal
    // done later.
    if (!isListening(entity))
        entity->addEntityListener(this);
    return true;
}

bool zvpDisableEntityCollisionFilter::removeEntityFromFilter(zvpEntity* entity)
{
    const int index = entity ? indexOf(entity) : -1;
    if (index < 0)
        return false;
    m_disabledEntities.removeAt(index);
    // Once out of the list the filter must not hear of the entity again: a later deletion would leave
    // the entity calling a filter that may be gone.
    if (isListening(entity))
        entity->removeEntityListener(this);
    return true;
}

bool zvpDisableEntityCollisionFilter::isCollisionEnabled(const zvpCollidable& a, const zvpCollidable& b) const
{
    // Compares collidable addresses one by one, so the cost grows with the list; an empty list
    // lets every pair collide.
    for (const zvpEntity* entity : m_disabledEntities)
    {
        entity->checkReadAccess();
        if (entity->getCollidable() == &a || entity->getCollidable() == &b)
            return false;
    }
    return true;
}

bool zvpDisableEntityCollisionFilter::isCollisionEnabled(const zvpCollisionInput&, const zvpCdBody&, const zvpCdBody&,
                                                         const zvpShapeContainer&, const zvpShapeContainer&,
                                                         zvpShapeKey, zvpShapeKey) const
{
    // Listed entities are refused at the collidable-pair level, so nothing is filtered per shape
    // key.
    return true;
}

bool zvpDisableEntityCollisionFilter::isCollisionEnabled(const zvpCollisionInput&, const zvpCdBody&, const zvpCdBody&,
                                                         const zvpShapeContainer&, zvpShapeKey) const
{
    return true;
}

bool zvpDisableEntityCollisionFilter::isCollisionEnabled(const zvpShapeRayCastInput&, const zvpShapeContainer&,
                                                         zvpShapeKey) const
{
    return true;
}

bool zvpDisableEntityCollisionFilter::isCollisionEnabled(const zvpWorldRayCastInput&, const zvpCollidable&) const
{
    // Ray casts ignore the list: a listed entity can still be hit.
    return true;
}

void zvpDisableEntityCollisionFilter::entityRemovedCallback(zvpEntity* entity)
{
    // The entity lives on here, so the listener goes too. If it returns to the world it collides
    // until it is listed again.
    removeEntityFromFilter(entity);
}

void zvpDisableEntityCollisionFilter::entityDeletedCallback(zvpEntity* entity)
{
    // The entity's listener list goes with it; only the list entry needs to go.
    const int index = indexOf(entity);
    if (index >= 0)
        m_disabledEntities.removeAt(index);
}
