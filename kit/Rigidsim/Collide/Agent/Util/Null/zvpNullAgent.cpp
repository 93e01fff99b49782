#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>
#include <Rigidsim/Collide/Dispatch/zvpShapeTypeName.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>

#include <new>

namespace
{
    const char* typeNameOf(const zvpCdBody& body)
    {
        const char* name = zvpGetShapeTypeName(body.getShape()->getType());
        return name ? name : "(unnamed type)";
    }

#define ZVP_NULL_AGENT_HINT "Have you called zvpAgentRegisterUtil::registerAllAgents?\n"
} // namespace

namespace
{
    // The one null agent, a static object: it is never freed, and callers may hold it until the process ends.
    alignas(zvpNullAgent) unsigned char s_nullAgentStorage[sizeof(zvpNullAgent)];

    // At process exit the object is left a bare base object, as a static's destructor would leave it. The hook
    // is added once the object exists.
    void resetNullAgent()
    {
        ::new (static_cast<void*>(s_nullAgentStorage)) zvBaseObject();
    }
    zvStaticRegistration::ExitHook s_nullAgentHook = {"zvpNullAgent", resetNullAgent, ZV_NULL};
} // namespace

zvpNullAgent* zvpNullAgent::getNullAgent()
{
    // Start-up constructs it; a program that skipped the module registration gets it on first use.
    static zvpNullAgent* const s_agent = ::new (static_cast<void*>(s_nullAgentStorage)) zvpNullAgent();
    return s_agent;
}

ZV_REGISTRATION_UNIT(zvpNullAgentStatic, 310)
{
    zvpNullAgent::getNullAgent();
    zvStaticRegistration::addExitHook(s_nullAgentHook);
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
