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

ZV_FORCE_INLINE zvSimdReal zvpJacobianGetDiag(const zvp1Lin2AngJacobian& row, const zvpVelocityAccumulator& a,
                                              const zvpVelocityAccumulator& b)
{
    zvpCheckUnitDirection(row.m_linear0);
    zvSimdReal masses = a.m_invMasses.getW() + b.m_invMasses.getW();
    masses.setMax(masses, zvSimdReal(ZVP_MIN_INV_MASS_SUM));
    zvVector4f sumA, sumB;
    sumA.setMul(row.m_angular[0], row.m_angular[0]);
    sumA.mul(a.m_invMasses);
    sumB.setMul(row.m_angular[1], row.m_angular[1]);
    sumB.mul(b.m_invMasses);
    sumA.add(sumB);
    return sumA.horizontalAdd<3>() + masses;
}

ZV_FORCE_INLINE void zvpSetLinearRowFromPrincipal(const zvVector4f& dir, const zvVector4f& angA, const zvVector4f& angB,
                                                  zvSimdReal factor, zvSimdReal rhs, const zvpConstraintQueryIn& in,
                                                  zvp1Lin2AngJacobian& row)
{
    row.m_linear0.setXYZ_W(dir, rhs);
    // The w lanes take the mass terms once the diagonal is known.
    row.m_angular[0].setXYZ_W(angA, zvSimdReal_0);
    row.m_angular[1].setXYZ_W(angB, zvSimdReal_0);
    const zvSimdReal diag = zvpJacobianGetDiag(row, *in.m_bodyA, *in.m_bodyB);
    const zvSimdReal inv = diag.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>();
    row.m_angular[0].setW(factor * inv);
    row.m_angular[1].setW(diag);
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
