#pragma once

// An action on one entity, holding a reference on it.

#include <Rigidsim/Dynamics/Action/zvpAction.h>

class zvpUnaryAction : public zvpAction
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpUnaryAction)

    /// A null entity is stored as it is (set it later).
    explicit zvpUnaryAction(zvpEntity* entity = ZV_NULL, zvUlong userData = 0);
    explicit zvpUnaryAction(zvFinishFlag flag) : zvpAction(flag) {}
    ~zvpUnaryAction() override;

    /// Replaces the entity (warning when there was one), moving the action between entities in a world.
    void setEntity(zvpEntity* entity);
    ZV_FORCE_INLINE zvpEntity* getEntity() const { return m_entity; }

    /// The unary action's record; the actions derived from it keep this answer.
    const zvClass* getReflectedClass() const override;

    void getEntities(zvArray<zvpEntity*>& entitiesOut) override;
    /// Removes the action from its world; outside a world nothing happens.
    void entityRemovedCallback(zvpEntity* entity) override;

public:
    zvpEntity* m_entity;
};
