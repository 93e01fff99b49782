#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>

#include <Rigidsim/Collide/Agent/ConvexAgent/BoxBox/zvpBoxBoxAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/CapsuleCapsule/zvpCapsuleCapsuleAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/CapsuleTriangle/zvpCapsuleTriangleAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/MultiSphereTriangle/zvpMultiSphereTriangleAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/PredGskf/zvpPredGskfAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereBox/zvpSphereBoxAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereCapsule/zvpSphereCapsuleAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereSphere/zvpSphereSphereAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereTriangle/zvpSphereTriangleAgent.h>
#include <Rigidsim/Collide/Agent/MiscAgent/Bv/zvpBvAgent.h>
#include <Rigidsim/Collide/Agent/MiscAgent/Phantom/zvpPhantomAgent.h>
#include <Rigidsim/Collide/Dispatch/zvpRegisterAlternateShapeTypes.h>

zvpAgentRegisterUtil::RegisterAgentsFunc zvpAgentRegisterUtil::s_registerHeightFieldAgentsFunc = ZV_NULL;

void zvpAgentRegisterUtil::registerAllAgents(zvpCollisionDispatcher* dispatcher)
{
    zvpRegisterAlternateShapeTypes(dispatcher);
    // The agent families register in the order that lets the specialised ones win. Still to
    // land between the bounding volume and the convex group: multi-sphere, the tree group,
    // collections, lists, collection agent3s, convex lists and transforms.
    zvpBvAgent::registerAgent(dispatcher);
    if (s_registerHeightFieldAgentsFunc)
        s_registerHeightFieldAgentsFunc(dispatcher);
    zvpPhantomAgent::registerAgent(dispatcher);
    zvpPredGskfAgent::registerAgent(dispatcher);
    zvpBoxBoxAgent::registerAgent(dispatcher);
    zvpSphereSphereAgent::registerAgent(dispatcher);
    zvpSphereCapsuleAgent::registerAgent(dispatcher);
    zvpSphereTriangleAgent::registerAgent2Only(dispatcher);
    zvpSphereBoxAgent::registerAgent(dispatcher);
    zvpCapsuleCapsuleAgent::registerAgent(dispatcher);
    zvpCapsuleTriangleAgent::registerAgent(dispatcher);
    zvpMultiSphereTriangleAgent::registerAgent(dispatcher);
}
