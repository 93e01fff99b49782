#pragma once

// A chain of bodies, body 0 to body 1, body 1 to body 2 and so on, solved as
// one block through one chain data, and the action that keeps every chained
// body in one simulation island.

#include <Rigidsim/Dynamics/Action/zvpAction.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>

#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvpConstraintChainInstance;

class zvpConstraintChainInstanceAction : public zvpAction
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpConstraintChainInstanceAction)

    /// Only the chain's constructor creates its action, before any body is added.
    explicit zvpConstraintChainInstanceAction(zvpConstraintChainInstance* constraint);
    explicit zvpConstraintChainInstanceAction(zvFinishFlag flag) : zvpAction(flag) {}

    /// Only checks that the chain is in a world.
    void applyAction(const zvStepInfo& stepInfo) override;
    /// Replaces the array's contents by the chained bodies.
    void getEntities(zvArray<zvpEntity*>& entitiesOut) override;
    /// Hands the removal to the chain, which takes itself and this action out of the world.
    void entityRemovedCallback(zvpEntity* entity) override;
    /// Not supported: reported, null.
    zvpAction* clone(const zvArray<zvpEntity*>& newEntities, const zvArray<zvpPhantom*>& newPhantoms) const override;

    ZV_FORCE_INLINE zvpConstraintChainInstance* getConstraintInstance() const { return m_constraintInstance; }

    /// Not owned, not counted.
    zvpConstraintChainInstance* m_constraintInstance;
};

class zvpConstraintChainInstance : public zvpConstraintInstance
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpConstraintChainInstance)

    /// The data must be a chain type (another is reported); references it and creates the action.
    explicit zvpConstraintChainInstance(zvpConstraintData* data);
    explicit zvpConstraintChainInstance(zvFinishFlag flag) : zvpConstraintInstance(flag) {}
    /// Releases the bodies and the action, which must be out of every world by now.
    ~zvpConstraintChainInstance() override;

    /// Appends a body; the first two also fill entity A and B. Not while in a world.
    void addEntity(zvpEntity* entity);
    /// Puts a body before the first; entity A and B stay the first two chained bodies, which the solver
    /// reads the chain's velocities from. Not while in a world, and only once the link to it is there.
    void insertEntityAtFront(zvpEntity* entity);
    /// Any chained body leaving takes the chain and its action out of the world.
    void entityRemovedCallback(zvpEntity* entity) override;
    InstanceType getType() const override { return TYPE_CHAIN; }

    ZV_FORCE_INLINE int getNumChainedEntities() const { return m_chainedEntities.getSize(); }
    ZV_FORCE_INLINE zvpEntity* getChainedEntity(int i) const { return m_chainedEntities[i]; }
    ZV_FORCE_INLINE zvpConstraintChainInstanceAction* getInstanceAction() const { return m_action; }

    /// One reference each.
    zvArray<zvpEntity*> m_chainedEntities;
    /// One reference.
    zvpConstraintChainInstanceAction* m_action;
    zvUint32 m_chainConnectedness;
};
