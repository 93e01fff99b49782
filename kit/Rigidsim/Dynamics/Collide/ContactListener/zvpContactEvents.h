#pragma once

// The contact events the listeners receive. The contact managers fill them
// in on the stack and read back what listeners changed; the callback
// utilities only set whose listeners are being called.

#include <Common/Base/Types/zvBaseTypes.h>

class zvContactPoint;
class zvpCdBody;
class zvpCollidable;
class zvpConstraintOwner;
class zvpDynamicsContactMgr;
class zvpEntity;
class zvpRigidBody;
class zvpSimpleConstraintContactMgr;
class zvpVelocityAccumulator;
struct zvpContactPointProperties;
struct zvpGskCache;
struct zvpProcessCollisionData;
struct zvpProcessCollisionInput;
struct zvpProcessCollisionOutput;

struct zvpCollisionEvent
{
    enum CallbackSource
    {
        SOURCE_A = 0,
        SOURCE_B = 1,
        SOURCE_WORLD = 2
    };

    /// Whose listeners receive the event.
    CallbackSource m_source = SOURCE_WORLD;
    zvpRigidBody* m_bodies[2] = {ZV_NULL, ZV_NULL};
    /// The manager of the pair (a report manager stores itself here too).
    zvpSimpleConstraintContactMgr* m_contactMgr = ZV_NULL;
};

struct zvpContactPointEvent : public zvpCollisionEvent
{
    enum Type
    {
        TYPE_TOI = 0,
        /// Manifold callbacks raised while a time of impact is solved.
        TYPE_MANIFOLD_FOR_TOI = 1,
        /// Manifold callbacks raised by the regular solver set-up.
        TYPE_MANIFOLD = 2,
        TYPE_MANIFOLD_AT_END_OF_STEP = 3,
        /// A point restored from a saved snapshot of the pair's contacts.
        TYPE_RESTORED_POINT = 4
    };

    Type m_type = TYPE_MANIFOLD;
    zvContactPoint* m_contactPoint = ZV_NULL;
    zvpContactPointProperties* m_contactPointProperties = ZV_NULL;
    /// Set for a pass over all points of a manifold, and for its first and last point.
    zvBool m_fullManifold = false;
    zvBool m_firstOfManifold = false;
    zvBool m_lastOfManifold = false;
    /// May be null; listeners may change the value.
    zvReal* m_separatingVelocity = ZV_NULL;
    /// May be null; listeners may change the value.
    zvReal* m_rotateNormal = ZV_NULL;
    /// The shape keys stored in the point's properties.
    zvUint32* m_shapeKeyStorage = ZV_NULL;
    /// May be null.
    zvpVelocityAccumulator* m_accumulators[2] = {ZV_NULL, ZV_NULL};
};

struct zvpContactPointAddedEvent
{
    enum Type
    {
        TYPE_TOI = 0,
        TYPE_MANIFOLD = 1
    };

    const zvpCdBody* m_bodyA = ZV_NULL;
    const zvpCdBody* m_bodyB = ZV_NULL;
    Type m_type = TYPE_MANIFOLD;
    /// The entity whose listeners are called, null for the world's.
    zvpEntity* m_callbackFiredFrom = ZV_NULL;
    zvContactPoint* m_contactPoint = ZV_NULL;
    const zvpGskCache* m_gskCache = ZV_NULL;
    /// Null from the report manager.
    zvpContactPointProperties* m_contactPointProperties = ZV_NULL;
    /// Velocity of the bodies relative to each other along the normal; listeners may change it.
    zvReal m_projectedVelocity = 0.0f;
    /// 0 accept, 1 reject; listeners set 1 to refuse the point.
    zvInt32 m_status = 0;
    zvpDynamicsContactMgr* m_internalContactMgr = ZV_NULL;
    const zvpProcessCollisionInput* m_collisionInput = ZV_NULL;
    zvpProcessCollisionOutput* m_collisionOutput = ZV_NULL;
};

struct zvpManifoldPointAddedEvent : public zvpContactPointAddedEvent
{
    zvUint16 m_contactPointId = 0xFFFF;
    /// Listeners may change it.
    zvUint16 m_nextProcessCallbackDelay = 0;
};

struct zvpToiPointAddedEvent : public zvpContactPointAddedEvent
{
    zvpToiPointAddedEvent() { m_type = TYPE_TOI; }
    zvReal m_toi = 0.0f;
};

struct zvpContactPointRemovedEvent
{
    /// 0xFFFF for a time-of-impact point.
    zvUint16 m_contactPointId = 0xFFFF;
    zvpContactPointProperties* m_contactPointProperties = ZV_NULL;
    zvpEntity* m_entityA = ZV_NULL;
    zvpEntity* m_entityB = ZV_NULL;
    zvpEntity* m_callbackFiredFrom = ZV_NULL;
    zvpDynamicsContactMgr* m_internalContactMgr = ZV_NULL;
    zvpConstraintOwner* m_constraintOwner = ZV_NULL;
};

struct zvpContactProcessEvent
{
    const zvpCollidable* m_collidableA = ZV_NULL;
    const zvpCollidable* m_collidableB = ZV_NULL;
    zvpEntity* m_callbackFiredFrom = ZV_NULL;
    zvpProcessCollisionData* m_collisionData = ZV_NULL;
    /// One per point of the collision data, null where the manager keeps no properties.
    zvpContactPointProperties* m_contactPointProperties[256];
    zvpDynamicsContactMgr* m_internalContactMgr = ZV_NULL;
};
