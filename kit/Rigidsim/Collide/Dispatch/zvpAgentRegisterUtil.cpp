#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>

#include <Rigidsim/Collide/Dispatch/zvpRegisterAlternateShapeTypes.h>

zvpAgentRegisterUtil::RegisterAgentsFunc zvpAgentRegisterUtil::s_registerHeightFieldAgentsFunc = ZV_NULL;

void zvpAgentRegisterUtil::registerAllAgents(zvpCollisionDispatcher* dispatcher)
{
    zvpRegisterAlternateShapeTypes(dispatcher);
    // The agent families register here, in the order that lets the specialised ones win, as
    // each one lands: bounding volume, multi-sphere, the tree group, collections, lists,
    // collection agent3s, convex lists, height fields (through the hook), transforms,
    // phantoms and the convex group.
    if (s_registerHeightFieldAgentsFunc)
        s_registerHeightFieldAgentsFunc(dispatcher);
}
