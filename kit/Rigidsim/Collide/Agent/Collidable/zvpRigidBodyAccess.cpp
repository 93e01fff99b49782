/*
 * Forwards reads and access checks of a body through four process-wide function pointers, so this
 * code needs no definition of the body class. Each wrapper tests both the body and its own
 * pointer, which lets the pointers be installed one by one. The pointers are plain statics read
 * without a lock.
 */
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Common/Base/System/Error/zvError.h>

zvpRigidBodyAccess::GetMotionTypeFunc zvpRigidBodyAccess::s_getMotionType = ZV_NULL;
zvpRigidBodyAccess::GetLinearVelocityFunc zvpRigidBodyAccess::s_getLinearVelocity = ZV_NULL;
zvpRigidBodyAccess::CheckAccessFunc zvpRigidBodyAccess::s_checkWorldWriteAccess = ZV_NULL;
zvpRigidBodyAccess::CheckAccessFunc zvpRigidBodyAccess::s_checkIslandWriteAccess = ZV_NULL;

int zvpRigidBodyAccess::getMotionType(const zvpRigidBody* body)
{
    // The dynamic default also makes isFixedOrKeyframed answer false for a null body.
    return (body != ZV_NULL && s_getMotionType != ZV_NULL) ? s_getMotionType(body) : int(MOTION_DYNAMIC);
}

bool zvpRigidBodyAccess::isFixedOrKeyframed(const zvpRigidBody* body)
{
    const int t = getMotionType(body);
    return t == MOTION_KEYFRAMED || t == MOTION_FIXED;
}

void zvpRigidBodyAccess::getLinearVelocity(const zvpRigidBody* body, zvVector4f& velocityOut)
{
    if (body != ZV_NULL && s_getLinearVelocity != ZV_NULL)
    {
        s_getLinearVelocity(body, velocityOut);
        return;
    }
    velocityOut.setZero();
}

void zvpRigidBodyAccess::checkWorldWriteAccess(const zvpRigidBody* body)
{
    if (body != ZV_NULL && s_checkWorldWriteAccess != ZV_NULL)
        s_checkWorldWriteAccess(body);
}

void zvpRigidBodyAccess::checkIslandWriteAccess(const zvpRigidBody* body)
{
    if (body != ZV_NULL && s_checkIslandWriteAccess != ZV_NULL)
        s_checkIslandWriteAccess(body);
}

void zvpReportCollidableNotRigidBody()
{
    // The condition is constant because the caller has already tested the type.
    ZV_ASSERT(0xad904061, false, "Collidable is not of the rigid body type.");
}

zvpRigidBody* zvpGetRigidBody(const zvpCollidable* collidable)
{
    // The null test has to come first, since the handle is read through the collidable.
    if (collidable == ZV_NULL || collidable->getBroadPhaseHandle()->getType() != BROAD_PHASE_ENTITY)
        return ZV_NULL;
    return static_cast<zvpRigidBody*>(collidable->getOwner());
}
