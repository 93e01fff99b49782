#pragma once

// An action on any number of entities, holding a reference on each that is
// set. The world ties them all into one island, like the two of a binary
// action.

#include <Rigidsim/Dynamics/Action/zvpAction.h>

class zvpArrayAction : public zvpAction
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpArrayAction)

    /// Null entries are kept as they are, like a binary action's (the world's fixed body stands in for "nothing").
    zvpArrayAction(const zvArray<zvpEntity*>& entities, zvUlong userData = 0);
    explicit zvpArrayAction(zvUlong userData = 0) : zvpAction(userData) {}
    ~zvpArrayAction() override;

    /// Appends an entity, attaching the action to it in a world when it is not null.
    void addEntity(zvpEntity* entity);
    /// Removes the first entry of the entity, detaching the action from it in a world; false when absent.
    bool removeEntity(zvpEntity* entity);
    ZV_FORCE_INLINE const zvArray<zvpEntity*>& getEntitiesArray() const { return m_entities; }

    /// The array action's record; the actions derived from it keep this answer.
    const zvClass* getReflectedClass() const override;

    /// Appends the entities in their order, nulls included.
    void getEntities(zvArray<zvpEntity*>& entitiesOut) override;
    /// Removes the action from its world; outside a world nothing happens.
    void entityRemovedCallback(zvpEntity* entity) override;

public:
    zvArray<zvpEntity*> m_entities;
};
