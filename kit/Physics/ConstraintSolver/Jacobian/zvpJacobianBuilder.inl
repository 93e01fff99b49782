#pragma once

// The linear row set-up every builder runs, inline so that a builder's rows
// stay in registers.

ZV_FORCE_INLINE void zvpCheckBuildContext(const zvpConstraintQueryIn& in)
{
    const zvpVelocityAccumulator& a = *in.m_bodyA;
    const zvpVelocityAccumulator& b = *in.m_bodyB;
    if (ZV_UNLIKELY(a.m_type > zvpVelocityAccumulator::ZV_NO_GRAVITY_RIGID_BODY ||
                    b.m_type > zvpVelocityAccumulator::ZV_NO_GRAVITY_RIGID_BODY ||
                    a.m_context != zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS ||
                    b.m_context != zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS))
        zvpReportBuildContext(in);
}

ZV_FORCE_INLINE void zvpCheckUnitDirection(const zvVector4f& dir)
{
    zvSimdReal d;
    d.setAbs(dir.lengthSquared<3>() - zvSimdReal_1);
    if (ZV_UNLIKELY(!d.isLess(zvSimdReal(0.01f))))
        zvpReportNonUnitDirection();
}

ZV_FORCE_INLINE void zvpSetLinearRowFromPrincipal(const zvVector4f& dir, const zvVector4f& angA, const zvVector4f& angB,
                                                  zvSimdReal factor, zvSimdReal rhs, const zvpConstraintQueryIn& in,
                                                  zvp1Lin2AngJacobian& row)
{
    zvpCheckUnitDirection(dir);
    zvSimdReal masses = in.m_bodyA->m_invMasses.getW() + in.m_bodyB->m_invMasses.getW();
    masses.setMax(masses, zvSimdReal(ZVP_MIN_INV_MASS_SUM));
    const zvSimdReal diag = zvpAngularDiag(in, angA, angB) + masses;
    const zvSimdReal inv = diag.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>();

    row.m_linear0.setXYZ_W(dir, rhs);
    row.m_angular[0].setXYZ_W(angA, factor * inv);
    row.m_angular[1].setXYZ_W(angB, diag);
}

ZV_FORCE_INLINE void zvpSetLinearRowFromAngular(const zvVector4f& dir, const zvVector4f& angularA,
                                                const zvVector4f& angularB, zvSimdReal factor, zvSimdReal rhs,
                                                const zvpConstraintQueryIn& in, zvp1Lin2AngJacobian& row)
{
    zvVector4f angA, angB;
    zvpToPrincipal(*in.m_bodyA, angularA, angA);
    zvpToPrincipal(*in.m_bodyB, angularB, angB);
    zvpSetLinearRowFromPrincipal(dir, angA, angB, factor, rhs, in, row);
}

ZV_FORCE_INLINE void zvpSetLinearRow(const zvVector4f& dir, const zvVector4f& pivotA, const zvVector4f& pivotB,
                                     zvSimdReal factor, zvSimdReal rhs, const zvpConstraintQueryIn& in,
                                     zvp1Lin2AngJacobian& row)
{
    zvVector4f rA, rB, cA, cB;
    rA.setSub(pivotA, in.m_bodyA->m_centerOfMassInWorld);
    rB.setSub(pivotB, in.m_bodyB->m_centerOfMassInWorld);
    cA.setCross(rA, dir);
    cB.setCross(dir, rB);
    zvpSetLinearRowFromAngular(dir, cA, cB, factor, rhs, in, row);
}
