#include <Rigidsim/Collide/Agent/CompoundAgent/BvCompressedMesh/zvpBvCompressedMeshAgent.h>

#include <Rigidsim/Collide/Agent/CompoundAgent/zvpCompoundAgentUtil.h>

void zvpBvCompressedMeshAgent::linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                          const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                          zvpCdPointCollector* startCollector)
{
    queryLinearCast(bodyA, bodyB, input, castCollector, startCollector);
}

void zvpBvCompressedMeshAgent::queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                               const zvpLinearCastCollisionInput& input,
                                               zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector)
{
    castAabbThroughTree(bodyA, bodyB, input, castCollector, startCollector);
}

zvpCollisionAgent* zvpBvCompressedMeshAgent::create(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&,
                                                    zvpContactMgr* mgr)
{
    return createAgent<zvpBvCompressedMeshAgent>(mgr);
}

zvpCollisionAgent* zvpBvCompressedMeshAgent::createFlipped(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&,
                                                           zvpContactMgr* mgr)
{
    return createAgentFlipped<zvpBvCompressedMeshAgent>(mgr);
}

zvpCollisionAgent* zvpBvCompressedMeshAgent::createForTwoMeshes(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                                const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    const int numA = bodyA.getShape()->getContainer()->getNumChildShapes();
    const int numB = bodyB.getShape()->getContainer()->getNumChildShapes();
    return numA < numB ? create(bodyA, bodyB, input, mgr) : createFlipped(bodyA, bodyB, input, mgr);
}

void zvpBvCompressedMeshAgent::queryLinearCastFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                      const zvpLinearCastCollisionInput& input,
                                                      zvpCdPointCollector& castCollector,
                                                      zvpCdPointCollector* startCollector)
{
    zvpFlippedLinearCast<queryLinearCast>(bodyA, bodyB, input, castCollector, startCollector);
}

void zvpBvCompressedMeshAgent::registerAgent(zvpCollisionDispatcher* dispatcher)
{
    registerTreeVariant(dispatcher, zvcdShapeType::BV_COMPRESSED_MESH, createFlipped, create, createForTwoMeshes,
                        queryLinearCast, queryLinearCastFlipped, true);
}
