#include <Rigidsim/Collide/Agent/CompoundAgent/StaticCompound/zvpStaticCompoundAgent.h>

#include <Rigidsim/Collide/Agent/CompoundAgent/zvpCompoundAgentUtil.h>

void zvpStaticCompoundAgent::linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                        const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                        zvpCdPointCollector* startCollector)
{
    queryLinearCast(bodyA, bodyB, input, castCollector, startCollector);
}

void zvpStaticCompoundAgent::queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                             const zvpLinearCastCollisionInput& input,
                                             zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector)
{
    // A's origin ending at inverse(TB) x (TA's translation + path) moves the box centre by the path in B's space.
    castAabbThroughTree(bodyA, bodyB, input, castCollector, startCollector);
}

zvpCollisionAgent* zvpStaticCompoundAgent::create(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&,
                                                  zvpContactMgr* mgr)
{
    return createAgent<zvpStaticCompoundAgent>(mgr);
}

zvpCollisionAgent* zvpStaticCompoundAgent::createFlipped(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&,
                                                         zvpContactMgr* mgr)
{
    return createAgentFlipped<zvpStaticCompoundAgent>(mgr);
}

zvpCollisionAgent* zvpStaticCompoundAgent::createForTwoCompounds(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                                 const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    return create(bodyA, bodyB, input, mgr);
}

void zvpStaticCompoundAgent::queryLinearCastFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                    const zvpLinearCastCollisionInput& input,
                                                    zvpCdPointCollector& castCollector,
                                                    zvpCdPointCollector* startCollector)
{
    zvpFlippedLinearCast<queryLinearCast>(bodyA, bodyB, input, castCollector, startCollector);
}

void zvpStaticCompoundAgent::registerAgent(zvpCollisionDispatcher* dispatcher)
{
    registerTreeVariant(dispatcher, zvcdShapeType::STATIC_COMPOUND, createFlipped, create, createForTwoCompounds,
                        queryLinearCast, queryLinearCastFlipped, true);
}
