#pragma once

// What the collide side reads of the rigid body that owns a collidable: its
// motion type and linear velocity, and the access checks of its world and island. The body class lives with the dynamics
// code, which installs the two readers; until it does, every body reads as
// dynamic and at rest.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>

class zvpRigidBody;

struct zvpRigidBodyAccess
{
    /// Values of the motion type the collide side tests.
    enum MotionType
    {
        MOTION_INVALID = 0,
        MOTION_DYNAMIC = 1,
        MOTION_KEYFRAMED = 4,
        MOTION_FIXED = 5
    };

    typedef int (*GetMotionTypeFunc)(const zvpRigidBody* body);
    typedef void (*GetLinearVelocityFunc)(const zvpRigidBody* body, zvVector4f& velocityOut);
    typedef void (*CheckAccessFunc)(const zvpRigidBody* body);

    /// Readers installed by the dynamics code (or a test); null uses the defaults.
    static GetMotionTypeFunc s_getMotionType;
    static GetLinearVelocityFunc s_getLinearVelocity;
    /// Reports a body in a world that is not marked for writing; null checks nothing.
    static CheckAccessFunc s_checkWorldWriteAccess;
    /// Reports a body whose simulation island is not writable (the world is the island's parent); null checks
    /// nothing.
    static CheckAccessFunc s_checkIslandWriteAccess;

    /// MOTION_DYNAMIC for a null body or without a reader.
    static int getMotionType(const zvpRigidBody* body);
    /// Motion type 4 (keyframed) or 5 (fixed).
    static bool isFixedOrKeyframed(const zvpRigidBody* body);
    /// Zero for a null body or without a reader.
    static void getLinearVelocity(const zvpRigidBody* body, zvVector4f& velocityOut);
    static void checkWorldWriteAccess(const zvpRigidBody* body);
    static void checkIslandWriteAccess(const zvpRigidBody* body);
};

/// Reports a collidable that is not of the rigid body type (out of line: the look-up below is inline on
/// the step's hot walks).
void zvpReportCollidableNotRigidBody();

/// The rigid body owning the collidable (the collidable's owner). Asserts
/// when the collidable's handle is not of the entity type and returns the
/// owner anyway.
ZV_FORCE_INLINE zvpRigidBody* zvpGetRigidBodyFromCollidable(const zvpCollidable* collidable)
{
    if (ZV_UNLIKELY(collidable->getBroadPhaseHandle()->getType() != BROAD_PHASE_ENTITY))
        zvpReportCollidableNotRigidBody();
    return static_cast<zvpRigidBody*>(collidable->getOwner());
}

/// The rigid body owning the collidable, or null when there is no collidable or its handle is not of
/// the entity type.
zvpRigidBody* zvpGetRigidBody(const zvpCollidable* collidable);
