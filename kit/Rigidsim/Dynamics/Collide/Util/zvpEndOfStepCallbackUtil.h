#pragma once

// Tells contact listeners about the points of the pairs they follow once per
// step, after the whole step. Registrations and unregistrations take effect
// at the next round; a pair whose contact constraint is deleted stops being
// followed at once.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldPostSimulationListener.h>

class zvpContactListener;
class zvpSimpleConstraintContactMgr;

class zvpEndOfStepCallbackUtil : public zvReferencedObject, public zvpWorldPostSimulationListener
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpEndOfStepCallbackUtil)

    struct Collision
    {
        zvpSimpleConstraintContactMgr* m_mgr;
        zvpContactListener* m_listener;
        /// 0: the listener sits on the constraint's first entity, 1: on the second, else on the world.
        zvInt32 m_source;

        bool operator==(const Collision& o) const
        {
            return m_mgr == o.m_mgr && m_listener == o.m_listener && m_source == o.m_source;
        }
    };

    struct NewCollision : public Collision
    {
        zvInt32 m_sequenceNumber;
    };

    zvpEndOfStepCallbackUtil();
    /// Stops watching the followed constraints.
    ~zvpEndOfStepCallbackUtil() override;

    void registerCollision(zvpSimpleConstraintContactMgr* mgr, zvpContactListener* listener, int source);
    void unregisterCollision(zvpSimpleConstraintContactMgr* mgr, zvpContactListener* listener, int source);

    void postSimulationCallback(zvpWorld* world) override;

public:
    zvInt32 m_nextSequenceNumber;
    /// Keeps the followed pairs sorted by the entities' uids.
    zvBool m_deterministicOrder;
    zvArray<Collision> m_collisions;
    zvArray<NewCollision> m_newCollisions;
    zvArray<Collision> m_removedCollisions;

private:
    /// Drops every entry of a manager whose contact constraint is being deleted.
    class DeletionListener : public zvpConstraintListener
    {
    public:
        explicit DeletionListener(zvpEndOfStepCallbackUtil* util) : m_util(util) {}
        void constraintDeletedCallback(zvpConstraintInstance* constraint) override;
        zvpEndOfStepCallbackUtil* m_util;
    };

    bool follows(const zvpSimpleConstraintContactMgr* mgr) const;
    /// Stops watching the manager's constraint once no entry refers to it.
    void releaseIfUnused(zvpSimpleConstraintContactMgr* mgr);
    void fire(const Collision& collision);

    DeletionListener m_deletionListener;
};
