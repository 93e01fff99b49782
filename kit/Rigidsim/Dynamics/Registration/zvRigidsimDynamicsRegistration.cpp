// Start-up registration of the dynamics library: the entry points through
// which lower libraries and the entity code reach rigid bodies and actions.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Dynamics/Action/zvpAction.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityCallbackUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>

ZV_REGISTRATION_UNIT(zvRigidsimDynamicsAccess, 300)
{
    zvpRigidBodyAccess::s_getMotionType = [](const zvpRigidBody* body) { return body->getMotionType(); };
    zvpRigidBodyAccess::s_getLinearVelocity = [](const zvpRigidBody* body, zvVector4f& velocityOut)
    { velocityOut = body->getLinearVelocity(); };
    zvpEntityCallbackUtil::s_actionEntityRemoved = [](zvpAction* action, zvpEntity* entity)
    { action->entityRemovedCallback(entity); };
}
