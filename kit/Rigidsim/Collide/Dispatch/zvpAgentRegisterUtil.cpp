#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>

#include <Rigidsim/Collide/Agent/CompoundAgent/BvCompressedMesh/zvpBvCompressedMeshAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/BvTree/zvpBvTreeAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/BvTreeStream/zvpBvTreeStreamAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/List/zvpListAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/ShapeCollection/zvpShapeCollectionAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/StaticCompound/zvpStaticCompoundAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/Tazu/zvpTazuAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/BoxBox/zvpBoxBoxAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/CapsuleCapsule/zvpCapsuleCapsuleAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/CapsuleTriangle/zvpCapsuleTriangleAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/MultiSphereTriangle/zvpMultiSphereTriangleAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/PredGskf/zvpPredGskfAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereBox/zvpSphereBoxAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereCapsule/zvpSphereCapsuleAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereSphere/zvpSphereSphereAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereTriangle/zvpSphereTriangleAgent.h>
#include <Rigidsim/Collide/Agent/Deprecated/ConvexList/zvpConvexListAgent.h>
#include <Rigidsim/Collide/Agent/Deprecated/MultiSphere/zvpMultiSphereAgent.h>
#include <Rigidsim/Collide/Agent/MiscAgent/Bv/zvpBvAgent.h>
#include <Rigidsim/Collide/Agent/MiscAgent/Phantom/zvpPhantomAgent.h>
#include <Rigidsim/Collide/Agent/MiscAgent/Transform/zvpTransformAgent.h>
#include <Rigidsim/Collide/Agent3/BoxBoxAgent3/zvpBoxBoxAgent3.h>
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpBvTreeAgent3.h>
#include <Rigidsim/Collide/Agent3/CapsuleTriangleAgent3/zvpCapsuleTriangleAgent3.h>
#include <Rigidsim/Collide/Agent3/CollectionAgent3/zvpCollectionAgent3.h>
#include <Rigidsim/Collide/Agent3/CollectionCollectionAgent3/zvpCollectionCollectionAgent3.h>
#include <Rigidsim/Collide/Agent3/ConvexListAgent3/zvpConvexListAgent3.h>
#include <Rigidsim/Collide/Agent3/PredGskAgent3/zvpPredGskAgent3.h>
#include <Rigidsim/Collide/Agent3/PredGskCylinderAgent3/zvpPredGskCylinderAgent3.h>
#include <Rigidsim/Collide/Dispatch/zvpRegisterAlternateShapeTypes.h>

zvpAgentRegisterUtil::RegisterAgentsFunc zvpAgentRegisterUtil::s_registerHeightFieldAgentsFunc = ZV_NULL;

void zvpAgentRegisterUtil::registerAllAgents(zvpCollisionDispatcher* dispatcher)
{
    zvpRegisterAlternateShapeTypes(dispatcher);
    // The agent families register in the order that lets the specialised ones win.
    zvpBvAgent::registerAgent(dispatcher);
    zvpMultiSphereAgent::registerAgent(dispatcher);
    dispatcher->setEnableChecks(false);
    zvpBvTreeAgent::registerAgent(dispatcher);
    zvpTazuAgent::registerAgent(dispatcher);
    zvpBvTreeStreamAgent::registerAgent(dispatcher);
    zvpBvTreeStreamAgent::registerTazuAgent(dispatcher);
    zvpBvCompressedMeshAgent::registerAgent(dispatcher);
    zvpStaticCompoundAgent::registerAgent(dispatcher);
    zvpBvTreeAgent3_registerAgent3(dispatcher);
    dispatcher->setEnableChecks(true);
    dispatcher->setEnableChecks(false);
    zvpShapeCollectionAgent::registerAgent(dispatcher);
    dispatcher->setEnableChecks(true);
    zvpListAgent::registerAgent(dispatcher);
    dispatcher->setEnableChecks(false);
    zvpCollectionAgent3_registerAgent3(dispatcher);
    zvpCollectionCollectionAgent3_registerAgent3(dispatcher);
    dispatcher->setEnableChecks(true);
    zvpConvexListAgent::registerAgent(dispatcher);
    zvpConvexListAgent3_registerAgent3(dispatcher);
    if (s_registerHeightFieldAgentsFunc)
        s_registerHeightFieldAgentsFunc(dispatcher);
    zvpTransformAgent::registerAgent(dispatcher);
    zvpPhantomAgent::registerAgent(dispatcher);
    // The convex group.
    zvpPredGskfAgent::registerAgent(dispatcher);
    zvpPredGskAgent3_registerAgent3(dispatcher, zvcdShapeType::CONVEX, zvcdShapeType::CONVEX);
    zvpPredGskCylinderAgent3_registerAgent3(dispatcher);
    zvpBoxBoxAgent::registerAgent(dispatcher);
    zvpBoxBoxAgent3_registerAgent3(dispatcher);
    zvpSphereSphereAgent::registerAgent(dispatcher);
    zvpSphereCapsuleAgent::registerAgent(dispatcher);
    zvpSphereTriangleAgent::registerAgent2Only(dispatcher);
    zvpSphereBoxAgent::registerAgent(dispatcher);
    zvpCapsuleCapsuleAgent::registerAgent(dispatcher);
    zvpCapsuleTriangleAgent::registerAgent(dispatcher);
    zvpCapsuleTriangleAgent3_registerAgent3(dispatcher);
    zvpMultiSphereTriangleAgent::registerAgent(dispatcher);
}
