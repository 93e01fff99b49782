#pragma once

// An action between two entities, holding a reference on each that is set.

#include <Rigidsim/Dynamics/Action/zvpAction.h>

class zvpBinaryAction : public zvpAction
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBinaryAction)

    /// Both null: stored silently, to be set later. Otherwise a null entity warns
    /// (the world's fixed body stands in for "nothing").
    zvpBinaryAction(zvpEntity* entityA = ZV_NULL, zvpEntity* entityB = ZV_NULL, zvUlong userData = 0);
    explicit zvpBinaryAction(zvFinishFlag flag) : zvpAction(flag) {}
    ~zvpBinaryAction() override;

    /// Setting the entity it already has keeps one reference.
    void setEntityA(zvpEntity* entity);
    void setEntityB(zvpEntity* entity);
    ZV_FORCE_INLINE zvpEntity* getEntityA() const { return m_entityA; }
    ZV_FORCE_INLINE zvpEntity* getEntityB() const { return m_entityB; }

    /// The binary action's record; the actions derived from it keep this answer.
    const zvClass* getReflectedClass() const override;

    /// Appends A, then B, nulls included.
    void getEntities(zvArray<zvpEntity*>& entitiesOut) override;
    /// Removes the action from its world; outside a world nothing happens.
    void entityRemovedCallback(zvpEntity* entity) override;

public:
    zvpEntity* m_entityA;
    zvpEntity* m_entityB;

private:
    void replaceEntity(zvpEntity*& slot, zvpEntity* entity);
};
