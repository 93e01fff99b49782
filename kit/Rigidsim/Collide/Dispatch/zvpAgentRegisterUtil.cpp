#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>

#include <Rigidsim/Collide/Agent/ConvexAgent/Gjk/zvpGskfAgent.h>
#include <Rigidsim/Collide/Agent/MiscAgent/Bv/zvpBvAgent.h>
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
    // The agent families register in the order that lets the specialised ones win. Still to
    // land between the bounding volume and the convex group: multi-sphere, the tree group,
    // collections, lists, collection agent3s, convex lists, transforms and phantoms.
    zvpBvAgent::registerAgent(dispatcher);
    dispatcher->setEnableChecks(false);
    zvpBvTreeAgent3_registerAgent3(dispatcher);
    dispatcher->setEnableChecks(true);
    dispatcher->setEnableChecks(false);
    zvpCollectionAgent3_registerAgent3(dispatcher);
    zvpCollectionCollectionAgent3_registerAgent3(dispatcher);
    dispatcher->setEnableChecks(true);
    zvpConvexListAgent3_registerAgent3(dispatcher);
    if (s_registerHeightFieldAgentsFunc)
        s_registerHeightFieldAgentsFunc(dispatcher);
    zvpGskfAgent::registerAgent(dispatcher);
    zvpPredGskAgent3_registerAgent3(dispatcher, zvcdShapeType::CONVEX, zvcdShapeType::CONVEX);
    zvpPredGskCylinderAgent3_registerAgent3(dispatcher);
    zvpBoxBoxAgent3_registerAgent3(dispatcher);
    zvpCapsuleTriangleAgent3_registerAgent3(dispatcher);
}
