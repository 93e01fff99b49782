/*
 * Supplies the two mesh-specific parts of the agent: which mesh of a pair is queried, and the
 * shape type its rows are registered under.
 */
#include <Rigidsim/Collide/Agent/CompoundAgent/BvCompressedMesh/zvpBvCompressedMeshAgent.h>

zvpCollisionAgent* zvpBvCompressedMeshAgent::createForTwoMeshes(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                                const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    const int numA = bodyA.getShape()->getContainer()->getNumChildShapes();
    const int numB = bodyB.getShape()->getContainer()->getNumChildShapes();
    // With 10 children in A and 500 in B, B is queried.
    return numA < numB ? create(bodyA, bodyB, input, mgr) : createFlipped(bodyA, bodyB, input, mgr);
}

void zvpBvCompressedMeshAgent::registerAgent(zvpCollisionDispatcher* dispatcher)
{
    registerBoxCastAgent(dispatcher, zvcdShapeType::BV_COMPRESSED_MESH, createForTwoMeshes);
}
