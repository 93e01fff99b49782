/*
 * Keeps one body's solver data in storage that serves two contexts: the union members hold the
 * rotation columns while rows are built, and the summed velocities and the orientation while they
 * are solved. m_context tells which view is valid, and convertToSolverContext switches it one way.
 */
#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>

#include <Common/Base/System/Error/zvError.h>

#include <cstring>

void zvpVelocityAccumulator::setTypeAndContext(zvpAccumulatorType type, zvpAccumulatorContext context)
{
    // Type 2 in context 1 gives 0x0102: a little-endian store puts 2 in m_type and 1 in m_context.
    const zvUint16 word = zvUint16(type | (context << 8));
    std::memcpy(&m_type, &word, sizeof(word));
}

zvVector4f& zvpVelocityAccumulator::getSumLinearVel()
{
    ZV_ASSERT(0x2B6A1E01, m_context == ACCUMULATOR_CONTEXT_SOLVER, "m_context == ACCUMULATOR_CONTEXT_SOLVER");
    return m_sumLinearVel;
}

zvVector4f& zvpVelocityAccumulator::getSumAngularVel()
{
    ZV_ASSERT(0x2B6A1E02, m_context == ACCUMULATOR_CONTEXT_SOLVER, "m_context == ACCUMULATOR_CONTEXT_SOLVER");
    return m_sumAngularVel;
}

void zvpVelocityAccumulator::convertToSolverContext()
{
    ZV_ASSERT(0x3A7C5E03, m_context == ACCUMULATOR_CONTEXT_BUILD_JACOBIANS,
              "m_context == ACCUMULATOR_CONTEXT_BUILD_JACOBIANS");
    m_context = ACCUMULATOR_CONTEXT_SOLVER;
    // The copy is needed: the three writes below land on the very columns it was read from.
    const zvMatrix3f worldToPrincipal = getWorldToPrincipal();
    m_orientation.setFromRotationNoCheck(worldToPrincipal);
    m_sumLinearVel.setZero();
    m_sumAngularVel.setZero();
}

void zvpVelocityAccumulator::copyFrom(const zvpVelocityAccumulator& source)
{
    m_type = source.m_type;
    m_context = source.m_context;
    m_deactivationClass = source.m_deactivationClass;
    m_gravityFactor = source.m_gravityFactor;
    m_linearVel = source.m_linearVel;
    m_angularVel = source.m_angularVel;
    m_invMasses = source.m_invMasses;
    m_worldToPrincipal0 = source.m_worldToPrincipal0;
    m_worldToPrincipal1 = source.m_worldToPrincipal1;
    m_worldToPrincipal2 = source.m_worldToPrincipal2;
    m_centerOfMassInWorld = source.m_centerOfMassInWorld;
}
