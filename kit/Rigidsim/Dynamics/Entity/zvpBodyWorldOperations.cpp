/*
 * Defines the entry points through which rigid bodies and actions reach the world's operation
 * code, null until they are installed. The call() helpers skip a null entry, but none of them
 * takes s_setRigidBodyMotionType, so whoever calls that one must test it for null first.
 */
#include <Rigidsim/Dynamics/Entity/zvpBodyWorldOperations.h>

zvpBodyWorldOperations::QueueFunc zvpBodyWorldOperations::s_queueOperation = ZV_NULL;
zvpBodyWorldOperations::EntityFunc zvpBodyWorldOperations::s_removeEntityBroadPhase = ZV_NULL;
zvpBodyWorldOperations::EntityFunc zvpBodyWorldOperations::s_addEntityBroadPhase = ZV_NULL;
zvpBodyWorldOperations::EntityFunc zvpBodyWorldOperations::s_updateEntityBroadPhase = ZV_NULL;
zvpBodyWorldOperations::EntityFunc zvpBodyWorldOperations::s_resetCollisionInformation = ZV_NULL;
zvpBodyWorldOperations::EntityFunc zvpBodyWorldOperations::s_collideEntity = ZV_NULL;
zvpBodyWorldOperations::MotionTypeFunc zvpBodyWorldOperations::s_setRigidBodyMotionType = ZV_NULL;
zvpBodyWorldOperations::ActionFunc zvpBodyWorldOperations::s_removeAction = ZV_NULL;
zvpBodyWorldOperations::ActionEntityFunc zvpBodyWorldOperations::s_attachActionToEntity = ZV_NULL;
zvpBodyWorldOperations::ActionEntityFunc zvpBodyWorldOperations::s_detachActionFromEntity = ZV_NULL;
