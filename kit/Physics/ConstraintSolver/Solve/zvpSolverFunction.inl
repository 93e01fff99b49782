// The schema solves the pass runs in place. Straight-line four-lane code: every
// scalar lives broadcast in a zvSimdReal, and all errors of a schema are taken
// before any of its impulses is applied.

namespace zvpSolverDetail
{
    /// Right-hand side minus the row's relative velocity.
    template <class Body>
    ZV_FORCE_INLINE zvSimdReal velocityError(const zvp1Lin2AngJacobian& row, const Body& a, const Body& b)
    {
        return row.getRhs() - zvpRowVelocity(row, a, b);
    }

    template <class Body>
    ZV_FORCE_INLINE zvSimdReal velocityError(const zvp2AngJacobian& row, const Body& a, const Body& b)
    {
        return row.getRhs() - zvpRowVelocity(row, a, b);
    }

    ZV_FORCE_INLINE zvSimdReal temp(const zvpSolverElemTemp& t)
    {
        return zvSimdReal(t.m_impulseApplied);
    }

    /// d bounded to [-limit, limit] for one pass; the ratio temp gets limit / |d| or 1.
    ZV_FORCE_INLINE zvSimdReal clipToLimit(zvSimdReal d, zvSimdReal limit, zvpSolverElemTemp& ratio)
    {
        zvSimdReal absD;
        absD.setAbs(d);
        if (absD.isGreater(limit))
        {
            ratio.m_impulseApplied = (limit * absD.reciprocal()).getReal();
            zvSimdReal clipped;
            clipped.setFlipSign(limit, d);
            return clipped;
        }
        ratio.m_impulseApplied = 1.0f;
        return d;
    }

    /// d bounded to [minimum, maximum] for one pass; the ratio temp gets bound / d or 1.
    ZV_FORCE_INLINE zvSimdReal clipToRange(zvSimdReal d, zvSimdReal minimum, zvSimdReal maximum,
                                           zvpSolverElemTemp& ratio)
    {
        zvSimdReal bound = d;
        if (d.isGreater(maximum))
            bound = maximum;
        else if (d.isLess(minimum))
            bound = minimum;
        else
        {
            ratio.m_impulseApplied = 1.0f;
            return d;
        }
        ratio.m_impulseApplied = (bound * d.reciprocal()).getReal();
        return bound;
    }

    /// Scale that brings increments of squared length lengthSqrd back onto the circle (or sphere) of radius
    /// limit, 1 inside it; written to the ratio temp. Multiplying by 1 is exact.
    ZV_FORCE_INLINE zvSimdReal clipToRadius(zvSimdReal lengthSqrd, zvSimdReal limit, zvpSolverElemTemp& ratio)
    {
        zvSimdReal c = zvSimdReal_1;
        if (lengthSqrd.isGreater(limit * limit))
            c = limit * lengthSqrd.sqrtInverse();
        ratio.m_impulseApplied = c.getReal();
        return c;
    }

    /// target x tau - (k x tau x summed + damping x own): the error of a row with its own stiffness, where
    /// summed and own are the row applied to the summed velocities and to the bodies' own velocities.
    ZV_FORCE_INLINE zvSimdReal userTauError(zvSimdReal target, zvSimdReal tau, zvSimdReal damping,
                                            const zvpSolverInfo& info, zvSimdReal summed, zvSimdReal own)
    {
        const zvSimdReal k = info.m_invIntegrateVelocityFactor.getX();
        return target * tau - (k * tau * summed + damping * own);
    }

    /// The angular row's velocity split into the bodies' own part and the summed part.
    ZV_FORCE_INLINE void splitVelocity(const zvp2AngJacobian& row, zvpVelocityAccumulator& a, zvpVelocityAccumulator& b,
                                       zvSimdReal& own, zvSimdReal& summed)
    {
        const zvVector4f& sumA = a.getSumAngularVel();
        const zvVector4f& sumB = b.getSumAngularVel();
        summed = zvpRowVelocity(row, sumA, sumB);
        own = zvpRowVelocity(row, a.m_angularVel, b.m_angularVel) - summed;
    }

    ZV_FORCE_INLINE void splitVelocity(const zvp1Lin2AngJacobian& row, zvpVelocityAccumulator& a,
                                       zvpVelocityAccumulator& b, zvSimdReal& own, zvSimdReal& summed)
    {
        summed =
            zvpRowVelocity(row, a.getSumLinearVel(), a.getSumAngularVel(), b.getSumLinearVel(), b.getSumAngularVel());
        own = zvpRowVelocity(row, a, b) - summed;
    }

    /// m w = w.x column 0 + w.y column 1 + w.z column 2, all four lanes.
    ZV_FORCE_INLINE zvVector4f multiplyColumns(const zvVector4f* columns, const zvVector4f& w)
    {
        zvVector4f t;
        t.setMul(columns[0], w.getX());
        t.addMul(columns[1], w.getY());
        t.addMul(columns[2], w.getZ());
        return t;
    }

    /// An angular impulse on one body held at a pivot, applied as the turn about the pivot that the three pivot
    /// rows (world axes x, y, z; side +1 for body A, -1 for B) would leave: the spin with the inertia about the
    /// pivot and the swing of the centre that keeps the pivot where it is. Turned about its centre instead, the
    /// body left the pivot rows to take part of the spin back in later passes, and a door came off its stop
    /// with that part. The inertia is the builder's mass about the pivot.
    /// MOVE_ONLY also adds the change to the summed velocities, so that it moves the body this step and leaves
    /// its own velocity as it was.
    template <bool MOVE_ONLY>
    ZV_FORCE_INLINE void turnAboutPivot(const zvVector4f& axis, const zvpJacobian1dBilateralSchema* pivotRows, int side,
                                        zvSimdReal impulse, zvpVelocityAccumulator& body)
    {
        const zvVector4f& rowX = pivotRows[0].m_jac.m_angular[side > 0 ? 0 : 1];
        const zvVector4f& rowY = pivotRows[1].m_jac.m_angular[side > 0 ? 0 : 1];
        const zvVector4f& rowZ = pivotRows[2].m_jac.m_angular[side > 0 ? 0 : 1];
        zvVector4f across(rowX.dot<3>(axis).getReal(), rowY.dot<3>(axis).getReal(), rowZ.dot<3>(axis).getReal(), 0.0f);
        zvVector4f j2;
        j2.setMul(axis, axis);
        const zvSimdReal d = j2.dot<3>(body.m_invMasses);
        const zvSimdReal invMass = body.m_invMasses.getW();
        const zvSimdReal denom = invMass + d * across.lengthSquared<3>();
        const zvSimdReal turn = (denom.isGreaterZero() ? d * invMass / denom : d) * impulse;
        zvVector4f spin;
        spin.setMul(axis, turn);
        spin.setW(zvSimdReal_0);
        zvVector4f swing;
        // Each row's velocity side x (axis_i . v) + row_i . w stays as it was.
        swing.setMul(across, -turn * zvSimdReal(zvReal(side)));
        body.m_angularVel.add(spin);
        body.m_linearVel.add(swing);
        if constexpr (MOVE_ONLY)
        {
            body.getSumAngularVel().add(spin);
            body.getSumLinearVel().add(swing);
        }
    }

    /// The position part of a limit held at a pivot. Past the limit, the error term (the angle beyond the limit
    /// over the sub-step, times beta) moves the bodies back through the summed velocities alone, and the
    /// velocity part only stops them at the limit. Kept in the velocities, that correction sent a door off its
    /// stop at the speed that had pulled it back within, and it swung away from the stop for good. Inside the
    /// range the terms stay as they are: the bodies may close on the limit by beta of the gap.
    ZV_FORCE_INLINE void moveOutOfLimit(const zvpSolverInfo& info, const zvpJacobian1dAngularLimitsSchema& schema,
                                        const zvpJacobian1dBilateralSchema* pivotRows, zvSimdReal own, zvSimdReal a,
                                        zvSimdReal beta, zvSimdReal& lowTerm, zvSimdReal& highTerm,
                                        zvpVelocityAccumulator& bodyA, zvpVelocityAccumulator& bodyB)
    {
        const zvSimdReal v = zvSimdReal(info.m_damping) * own;
        const zvSimdReal lowError = lowTerm + v;
        const zvSimdReal highError = highTerm + v;
        zvSimdReal error = zvSimdReal_0;
        if (lowError.isGreaterZero())
        {
            error = lowError;
            lowTerm = -v;
        }
        if (highError.isLessZero())
        {
            error = highError;
            highTerm = -v;
        }
        // Without a tau the error is zero and the move would divide by it.
        if (error.isEqualZero() || !beta.isGreaterZero())
            return;
        // a holds beta: the move is the error's with the row's own mass, scaled to the summed velocities.
        const zvSimdReal p = a * beta.reciprocal() * error * info.m_integrateVelocityFactor.getX();
        turnAboutPivot<true>(schema.m_jac.m_angular[0], pivotRows, 1, p, bodyA);
        turnAboutPivot<true>(schema.m_jac.m_angular[1], pivotRows, -1, p, bodyB);
    }

    /// The angular motor's impulse before its bounds.
    ZV_FORCE_INLINE zvSimdReal angularMotorImpulse(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                                   const zvpJacobian1dAngularMotorSchema& schema,
                                                   zvpVelocityAccumulator& a, zvpVelocityAccumulator& b)
    {
        zvSimdReal own, summed;
        splitVelocity(schema.m_jac, a, b, own, summed);
        const zvSimdReal target = schema.m_jac.getRhs() + zvSimdReal(schema.m_velocity) * step.m_stepNumber.getX();
        return schema.m_jac.getEffectiveMass() *
               userTauError(target, zvSimdReal(schema.m_tau), zvSimdReal(schema.m_damping), info, summed, own);
    }
} // namespace zvpSolverDetail

ZV_FORCE_INLINE void zvpSolve1dBilateral(const zvpSolverInfo&, const zvSolverStepTemp&,
                                         const zvpJacobian1dBilateralSchema& schema, zvpVelocityAccumulator& bodyA,
                                         zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps)
{
    const zvSimdReal d = schema.m_jac.getEffectiveMass() * zvpSolverDetail::velocityError(schema.m_jac, bodyA, bodyB);
    zvpApplyRowImpulse(schema.m_jac, d, bodyA, bodyB);
    zvpAccumulate(temps[0], d);
}

ZV_FORCE_INLINE void zvpSolve1dFriction(const zvpSolverInfo&, const zvSolverStepTemp&,
                                        const zvpJacobian1dFrictionSchema& schema, zvpVelocityAccumulator& bodyA,
                                        zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps)
{
    const zvSimdReal u = schema.m_jac.getEffectiveMass() * zvpSolverDetail::velocityError(schema.m_jac, bodyA, bodyB);
    const zvSimdReal d = zvpSolverDetail::clipToLimit(u, zvSimdReal(schema.m_maxFrictionImpulse), temps[1]);
    zvpApplyRowImpulse(schema.m_jac, d, bodyA, bodyB);
    zvpAccumulate(temps[0], d);
}

ZV_FORCE_INLINE void zvpSolve1dAngular(const zvpSolverInfo&, const zvSolverStepTemp&,
                                       const zvpJacobian1dAngularSchema& schema, zvpVelocityAccumulator& bodyA,
                                       zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps)
{
    const zvSimdReal d = schema.m_jac.getEffectiveMass() * zvpSolverDetail::velocityError(schema.m_jac, bodyA, bodyB);
    zvpApplyRowImpulse(schema.m_jac, d, bodyA, bodyB);
    zvpAccumulate(temps[0], d);
}

ZV_FORCE_INLINE void zvpSolve1dAngularLimits(const zvpSolverInfo& info, const zvSolverStepTemp&,
                                             const zvpJacobian1dAngularLimitsSchema& schema,
                                             zvpVelocityAccumulator& bodyA, zvpVelocityAccumulator& bodyB,
                                             zvpSolverElemTemp* temps)
{
    zvSimdReal own, summed;
    zvpSolverDetail::splitVelocity(schema.m_jac, bodyA, bodyB, own, summed);
    const zvSimdReal beta(schema.m_tauFactor);
    const zvSimdReal k = info.m_invIntegrateVelocityFactor.getX();
    const zvSimdReal q = schema.m_jac.getRhs() * beta - (zvSimdReal(info.m_damping) * own + k * beta * summed);
    const zvSimdReal a = schema.m_jac.getEffectiveMass();
    const zvSimdReal minusT0 = -zvpSolverDetail::temp(temps[0]);
    zvSimdReal lowTerm = q - zvSimdReal(schema.m_minRhs);
    zvSimdReal highTerm = q - zvSimdReal(schema.m_maxRhs);
    const auto* pivotRows = reinterpret_cast<const zvpJacobian1dBilateralSchema*>(
        reinterpret_cast<const char*>(&schema) + schema.m_pivotRowOffset);
    if (schema.m_pivotRowOffset != 0)
        zvpSolverDetail::moveOutOfLimit(info, schema, pivotRows, own, a, beta, lowTerm, highTerm, bodyA, bodyB);
    const zvSimdReal dLow = lowTerm * a;
    zvSimdReal d;
    if (dLow.isGreater(minusT0))
        d = dLow;
    else
    {
        d = highTerm * a;
        if (!d.isLess(minusT0))
            return;
    }
    if (schema.m_pivotRowOffset == 0)
        zvpApplyRowImpulse(schema.m_jac, d, bodyA, bodyB);
    else
    {
        zvpSolverDetail::turnAboutPivot<false>(schema.m_jac.m_angular[0], pivotRows, 1, d, bodyA);
        zvpSolverDetail::turnAboutPivot<false>(schema.m_jac.m_angular[1], pivotRows, -1, d, bodyB);
    }
    zvpAccumulate(temps[0], d);
}

ZV_FORCE_INLINE void zvpSolve1dAngularFriction(const zvpSolverInfo&, const zvSolverStepTemp&,
                                               const zvpJacobian1dAngularFrictionSchema& schema,
                                               zvpVelocityAccumulator& bodyA, zvpVelocityAccumulator& bodyB,
                                               zvpSolverElemTemp* temps)
{
    const zvSimdReal u = schema.m_jac.getEffectiveMass() * zvpSolverDetail::velocityError(schema.m_jac, bodyA, bodyB);
    const zvSimdReal d = zvpSolverDetail::clipToLimit(u, zvSimdReal(schema.m_maxFrictionImpulse), temps[1]);
    zvpApplyRowImpulse(schema.m_jac, d, bodyA, bodyB);
    zvpAccumulate(temps[0], d);
}

ZV_FORCE_INLINE void zvpSolve1dAngularMotor(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                            const zvpJacobian1dAngularMotorSchema& schema,
                                            zvpVelocityAccumulator& bodyA, zvpVelocityAccumulator& bodyB,
                                            zvpSolverElemTemp* temps)
{
    const zvSimdReal u = zvpSolverDetail::angularMotorImpulse(info, step, schema, bodyA, bodyB);
    const zvSimdReal d =
        zvpSolverDetail::clipToRange(u, zvSimdReal(schema.m_minImpulse), zvSimdReal(schema.m_maxImpulse), temps[1]);
    zvpApplyRowImpulse(schema.m_jac, d, bodyA, bodyB);
    zvpAccumulate(temps[0], d);
}

template <class Body>
ZV_FORCE_INLINE void zvpSolveSingleContactImpulse(const zvpSolverInfo&, const zvSolverStepTemp&,
                                                  const zvpJacobianSingleContactSchema& schema, Body& bodyA,
                                                  Body& bodyB, zvpSolverElemTemp* temps)
{
    const zvSimdReal u = schema.m_jac.getEffectiveMass() * zvpSolverDetail::velocityError(schema.m_jac, bodyA, bodyB);
    zvSimdReal d;
    d.setMax(u, -zvpSolverDetail::temp(temps[0]));
    zvpApplyRowImpulse(schema.m_jac, d, bodyA, bodyB);
    zvpAccumulate(temps[0], d);
}

template <class Body>
ZV_FORCE_INLINE void zvpSolveSingleContactMaxImpulse(const zvpSolverInfo&, const zvSolverStepTemp&,
                                                     const zvpJacobianSingleContactSchema& schema, Body& bodyA,
                                                     Body& bodyB, zvpSolverElemTemp* temps)
{
    const zvSimdReal u = schema.m_jac.getEffectiveMass() * zvpSolverDetail::velocityError(schema.m_jac, bodyA, bodyB);
    const zvSimdReal t0 = zvpSolverDetail::temp(temps[0]);
    zvSimdReal d;
    d.setMax(u, -t0);
    d.setMin(d, schema.m_jac.getDiag() - t0);
    zvpApplyRowImpulse(schema.m_jac, d, bodyA, bodyB);
    zvpAccumulate(temps[0], d);
}

template <class Body>
ZV_FORCE_INLINE void zvpSolvePairContact(const zvpSolverInfo&, const zvSolverStepTemp&,
                                         const zvpJacobianPairContactSchema& schema, Body& bodyA, Body& bodyB,
                                         zvpSolverElemTemp* temps)
{
    const zvp1Lin2AngJacobian& row0 = schema.m_jac[0];
    const zvp1Lin2AngJacobian& row1 = schema.m_jac[1];
    const zvSimdReal r0 = zvpSolverDetail::velocityError(row0, bodyA, bodyB);
    const zvSimdReal r1 = zvpSolverDetail::velocityError(row1, bodyA, bodyB);
    const zvSimdReal k01(schema.m_offDiag);
    const zvSimdReal d0 = row0.getDiag() * r0 + k01 * r1;
    const zvSimdReal d1 = row1.getDiag() * r1 + k01 * r0;
    const zvSimdReal minusT0 = -zvpSolverDetail::temp(temps[0]);
    const zvSimdReal minusT1 = -zvpSolverDetail::temp(temps[1]);
    if (d0.isGreater(minusT0) && d1.isGreater(minusT1))
    {
        zvpApplyRowImpulse(row0, d0, bodyA, bodyB);
        zvpApplyRowImpulse(row1, d1, bodyA, bodyB);
        zvpAccumulate(temps[0], d0);
        zvpAccumulate(temps[1], d1);
        return;
    }
    const zvSimdReal x1 = row1.getEffectiveMass() * r1;
    if (d0.isLessEqual(minusT0) && x1.isGreater(minusT1))
    {
        zvpApplyRowImpulse(row1, x1, bodyA, bodyB);
        zvpAccumulate(temps[1], x1);
        return;
    }
    zvSimdReal x0;
    x0.setMax(row0.getEffectiveMass() * r0, minusT0);
    zvpApplyRowImpulse(row0, x0, bodyA, bodyB);
    zvpAccumulate(temps[0], x0);
}

template <class Body>
ZV_FORCE_INLINE void zvpSolve2dFriction(const zvpSolverInfo&, const zvSolverStepTemp&,
                                        const zvpJacobian2dFrictionSchema& schema, Body& bodyA, Body& bodyB,
                                        zvpSolverElemTemp* temps)
{
    const zvp1Lin2AngJacobian& row0 = schema.m_jac[0];
    const zvp1Lin2AngJacobian& row1 = schema.m_jac[1];
    const zvSimdReal r0 = zvpSolverDetail::velocityError(row0, bodyA, bodyB);
    const zvSimdReal r1 = zvpSolverDetail::velocityError(row1, bodyA, bodyB);
    const zvSimdReal k01(schema.m_offDiag);
    zvSimdReal d0 = row0.getDiag() * r0 + k01 * r1;
    zvSimdReal d1 = row1.getDiag() * r1 + k01 * r0;
    const zvSimdReal c =
        zvpSolverDetail::clipToRadius(d0 * d0 + d1 * d1, zvSimdReal(schema.m_maxFrictionImpulse), temps[2]);
    d0 *= c;
    d1 *= c;
    zvpApplyRowImpulse(row0, d0, bodyA, bodyB);
    zvpAccumulate(temps[0], d0);
    zvpApplyRowImpulse(row1, d1, bodyA, bodyB);
    zvpAccumulate(temps[1], d1);
}

template <class Body>
ZV_FORCE_INLINE void zvpSolve3dFriction(const zvpSolverInfo&, const zvSolverStepTemp&,
                                        const zvpJacobian3dFrictionSchema& schema, Body& bodyA, Body& bodyB,
                                        zvpSolverElemTemp* temps)
{
    const zvp1Lin2AngJacobian& row0 = schema.m_jac[0];
    const zvp1Lin2AngJacobian& row1 = schema.m_jac[1];
    const zvSimdReal r0 = zvpSolverDetail::velocityError(row0, bodyA, bodyB);
    const zvSimdReal r1 = zvpSolverDetail::velocityError(row1, bodyA, bodyB);
    const zvSimdReal r2 = zvpSolverDetail::velocityError(schema.m_twist, bodyA, bodyB);
    const zvSimdReal k01(schema.m_offDiag);
    zvSimdReal d0 = row0.getDiag() * r0 + k01 * r1;
    zvSimdReal d1 = row1.getDiag() * r1 + k01 * r0;
    zvSimdReal d2 = schema.m_twist.getEffectiveMass() * r2;
    const zvSimdReal c =
        zvpSolverDetail::clipToRadius(d0 * d0 + d1 * d1 + d2 * d2, zvSimdReal(schema.m_maxFrictionImpulse), temps[3]);
    d0 *= c;
    d1 *= c;
    d2 *= c;
    d2 *= zvSimdReal(schema.m_twistScale);
    zvpApplyRowImpulse(row0, d0, bodyA, bodyB);
    zvpAccumulate(temps[0], d0);
    zvpApplyRowImpulse(row1, d1, bodyA, bodyB);
    zvpAccumulate(temps[1], d1);
    zvpApplyRowImpulse(schema.m_twist, d2, bodyA, bodyB);
    zvpAccumulate(temps[2], d2);
}

ZV_FORCE_INLINE void zvpSolveSetMass(const zvpSolverInfo&, const zvSolverStepTemp&,
                                     const zvpJacobianSetMassSchema& schema, zvpVelocityAccumulator& bodyA,
                                     zvpVelocityAccumulator& bodyB, zvpSolverElemTemp*)
{
    const __m128 clearTypeByte = _mm_castsi128_ps(_mm_setr_epi32(~0xFF, -1, -1, -1));
    bodyA.m_invMasses = zvVector4f(_mm_and_ps(schema.m_invMasses[0].m_quad, clearTypeByte));
    bodyB.m_invMasses = schema.m_invMasses[1];
}

ZV_FORCE_INLINE void zvpSolveAddVelocity(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                         const zvpJacobianAddVelocitySchema& schema, zvpVelocityAccumulator& bodyA,
                                         zvpVelocityAccumulator& bodyB, zvpSolverElemTemp*)
{
    zvpVelocityAccumulator& body = schema.m_bodyIndex == 0 ? bodyA : bodyB;
    const zvSimdReal c = info.m_integrateVelocityFactor.getX() * zvSimdReal(zvReal(step.m_stepIndex));
    zvVector4f summed;
    summed.setMul(schema.m_velocity, c);
    body.m_linearVel.add(schema.m_velocity);
    body.m_linearVel.add(summed);
    body.getSumLinearVel().add(summed);
}

ZV_FORCE_INLINE void zvpSolveSetCenterOfMass(const zvpSolverInfo&, const zvSolverStepTemp&,
                                             const zvpJacobianSetCenterOfMassSchema& schema,
                                             zvpVelocityAccumulator& bodyA, zvpVelocityAccumulator& bodyB,
                                             zvpSolverElemTemp*)
{
    using zvpSolverDetail::multiplyColumns;
    zvVector4f& sumA = bodyA.getSumLinearVel();
    zvVector4f& sumB = bodyB.getSumLinearVel();
    const zvVector4f tA = multiplyColumns(schema.m_rotationA, bodyA.m_angularVel);
    const zvVector4f tB = multiplyColumns(schema.m_rotationB, bodyB.m_angularVel);
    const zvVector4f uA = multiplyColumns(schema.m_rotationA, bodyA.getSumAngularVel());
    const zvVector4f uB = multiplyColumns(schema.m_rotationB, bodyB.getSumAngularVel());
    bodyA.m_linearVel.add(tA);
    sumA.add(uA);
    bodyB.m_linearVel.add(tB);
    sumB.add(uB);
}
