#pragma once

// The contact manager of a pair that only reports: contact listeners hear
// about every point, and no constraint is built. All points share id 0.

#include <Rigidsim/Dynamics/Collide/zvpDynamicsContactMgr.h>

class zvpRigidBody;

class zvpReportContactMgr : public zvpDynamicsContactMgr
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpReportContactMgr)

    zvpReportContactMgr(zvpWorld* world, zvpRigidBody* bodyA, zvpRigidBody* bodyB);

    zvUint16 addContactPoint(const zvpCdBody& a, const zvpCdBody& b, const zvpProcessCollisionInput& input,
                             zvpProcessCollisionOutput& output, const zvpGskCache* cache,
                             zvContactPoint& point) override;
    void reserveContactPoints(zvResult& resultOut, int) override { resultOut = ZV_SUCCESS; }
    void removeContactPoint(zvUint16 id, zvpConstraintOwner* constraintOwner) override;
    void processContact(const zvpCollidable& a, const zvpCollidable& b, const zvpProcessCollisionInput& input,
                        zvpProcessCollisionData& collisionData) override;
    int addToi(const zvpCdBody& a, const zvpCdBody& b, const zvpProcessCollisionInput& input,
               zvpProcessCollisionOutput& output, zvReal toi, zvContactPoint& contactPoint, const zvpGskCache& cache,
               zvReal& projectedVelocity, zvpContactPointProperties& properties) override;
    void removeToi(zvpConstraintOwner* constraintOwner, zvpContactPointProperties& properties) override;
    /// Deletes the manager.
    void cleanup() override;
    Type getType() const override { return TYPE_REPORT_CONTACT_MGR; }

    /// Creates report managers for the dispatcher.
    class Factory : public zvpContactMgrFactory
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpReportContactMgr::Factory)

        explicit Factory(zvpWorld* world) : m_world(world) {}
        zvpContactMgr* createContactMgr(const zvpCollidable& a, const zvpCollidable& b,
                                        const zvpCollisionInput& input) override;

        /// Not referenced.
        zvpWorld* m_world;
    };

public:
    /// Not referenced.
    zvpRigidBody* m_bodyA;
    zvpRigidBody* m_bodyB;
    /// Further processContact calls that pass without contact-process callbacks.
    zvUint16 m_processCallbackCountdown;
};
