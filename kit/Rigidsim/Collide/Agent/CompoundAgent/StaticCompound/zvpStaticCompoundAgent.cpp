#include <Rigidsim/Collide/Agent/CompoundAgent/StaticCompound/zvpStaticCompoundAgent.h>

zvpCollisionAgent* zvpStaticCompoundAgent::createForTwoCompounds(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                                 const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    return create(bodyA, bodyB, input, mgr);
}

void zvpStaticCompoundAgent::registerAgent(zvpCollisionDispatcher* dispatcher)
{
    registerBoxCastAgent(dispatcher, zvcdShapeType::STATIC_COMPOUND, createForTwoCompounds);
}
