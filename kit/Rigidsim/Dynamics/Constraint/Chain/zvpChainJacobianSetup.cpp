/*
 * Prepares what a chain data's buildJacobian needs before it can emit rows. The constructor starts
 * the constraint through the query's callback, resolves the chain instance and gathers the solver
 * offset of each body that takes part in a built link. The caller then runs setLink for link 0, 1
 * and so on, each call overwriting the body and transform fields of the one local query, so rows
 * for a link must be built before the next call. checkAccumulators closes the build.
 */
#include <Rigidsim/Dynamics/Constraint/Chain/zvpChainJacobianSetup.h>

#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Common/Base/System/Error/zvError.h>

zvpChainJacobianSetup::zvpChainJacobianSetup(const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out, int numInfos)
    : m_in(in), m_runtime(out.m_constraintRuntime), m_chain(ZV_NULL), m_accumulatorsBase(ZV_NULL), m_numLinks(0)
{
    in.m_beginConstraints(in, out.m_jacobianSchemas, static_cast<zvpSolverResults*>(out.m_constraintRuntime), 8);
    // m_runtime took its copy in the initialiser list, so the pointer survives this clearing.
    out.m_constraintRuntime = ZV_NULL;

    ZV_ASSERT(0xad677d6d, in.m_constraintInstance != ZV_NULL, "internal error");
    if (in.m_constraintInstance == ZV_NULL)
        return;
    m_chain = static_cast<zvpConstraintChainInstance*>(in.m_constraintInstance);
    const zvpConstraintOwner* owner = m_chain->getOwner();
    const zvpWorld* islandWorld = owner ? static_cast<const zvpSimulationIsland*>(owner)->getWorld() : ZV_NULL;
    ZV_ASSERT(0xad5677dd, m_chain->getInstanceAction()->getWorld() == islandWorld,
              "The action and the chain instance must be both added to the world before running simulation.");

    const int numBodies = m_chain->getNumChainedEntities();
    // Five bodies give n = 4; with three records m_numLinks becomes 3 and four offsets are
    // collected.
    const int n = numBodies > 0 ? numBodies - 1 : 0;
    ZV_ASSERT(0xad567755, numInfos >= n,
              "Not enough pivot sets are specified in the zvChainConstraintData to handle all entities referenced by "
              "the zvpConstraintChainInstance.");
    // Links past the last record have no pivots: they are left out rather than read from beyond the records.
    m_numLinks = n < numInfos ? n : numInfos;
    if (numBodies == 0)
        return;

    // The query's body A must be the accumulator of chained body 0: taking that body's offset off
    // its address leaves the base to which m_offsets[i] is added.
    m_accumulatorsBase = reinterpret_cast<const char*>(in.m_bodyA) - m_chain->getChainedEntity(0)->m_solverData;
    for (int k = 0; k <= m_numLinks; k++)
        m_offsets.pushBack(m_chain->getChainedEntity(k)->m_solverData);
}

void zvpChainJacobianSetup::setLink(int i, const zvVector4f& pivotInA, const zvVector4f& pivotInB,
                                    zvVector4f& pivotAOut, zvVector4f& pivotBOut)
{
    const zvpEntity* a = m_chain->getChainedEntity(i);
    const zvpEntity* b = m_chain->getChainedEntity(i + 1);
    m_in.m_bodyA = reinterpret_cast<const zvpVelocityAccumulator*>(m_accumulatorsBase + m_offsets[i]);
    m_in.m_bodyB = reinterpret_cast<const zvpVelocityAccumulator*>(m_accumulatorsBase + m_offsets[i + 1]);
    m_in.m_transformA = &a->getMotion()->getTransform();
    m_in.m_transformB = &b->getMotion()->getTransform();
    pivotAOut.setTransformedPos(*m_in.m_transformA, pivotInA);
    pivotBOut.setTransformedPos(*m_in.m_transformB, pivotInB);
}

void zvpChainJacobianSetup::checkAccumulators() const
{
    // A chain without bodies passes, because the constructor returned before collecting offsets.
    ZV_ASSERT(0xad674d4d, m_offsets.getSize() == m_numLinks + 1 || m_chain->getNumChainedEntities() == 0,
              "Number of chained constraints and number of velocity accumulators don't match.");
}
