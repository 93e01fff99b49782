#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>
#include <Rigidsim/Collide/Dispatch/zvpShapeTypeName.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>

namespace
{
    const char* typeNameOf(const zvpCdBody& body)
    {
        const char* name = zvpGetShapeTypeName(body.getShape()->getType());
        return name ? name : "(unnamed type)";
    }

#define ZVP_NULL_AGENT_HINT "Have you called zvpAgentRegisterUtil::registerAllAgents?\n"
} // namespace

zvpNullAgent* zvpNullAgent::getNullAgent()
{
    // Constructed in place and never destroyed: callers may hold it until the process ends.
    alignas(zvpNullAgent) static unsigned char storage[sizeof(zvpNullAgent)];
    static zvpNullAgent* instance = []
    {
        zvpNullAgent* agent = new (storage) zvpNullAgent();
        agent->setNotOwned();
        return agent;
    }();
    return instance;
}

zvpCollisionAgent* zvpNullAgent::createNullAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                 const zvpCollisionInput&, zvpContactMgr*)
{
    ZVP_WARN_ONCE(0x3AD17E8A, ZVP_NULL_AGENT_HINT "Do not know how to dispatch types " << typeNameOf(bodyA) << " vs "
                                                                                       << typeNameOf(bodyB));
    return getNullAgent();
}

void zvpNullAgent::staticGetClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput&,
                                          zvpCdPointCollector&)
{
    ZVP_WARN_ONCE(0x3AD17E8B, ZVP_NULL_AGENT_HINT "Do not know how to get closest points between "
                                  << typeNameOf(bodyA) << " and " << typeNameOf(bodyB) << " types.");
}

void zvpNullAgent::staticGetPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput&,
                                         zvpCdBodyPairCollector&)
{
    ZVP_WARN_ONCE(0x3AD17E8C, ZVP_NULL_AGENT_HINT "Do not know how to get penetrations for "
                                  << typeNameOf(bodyA) << " and " << typeNameOf(bodyB) << " types.");
}

void zvpNullAgent::staticLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput&,
                                    zvpCdPointCollector&, zvpCdPointCollector*)
{
    ZVP_WARN_ONCE(0x3AD17E8D, ZVP_NULL_AGENT_HINT "Do not know how to make linear casting between "
                                  << typeNameOf(bodyA) << " and " << typeNameOf(bodyB) << " types.");
}
