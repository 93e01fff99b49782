/*
 * Holds the shared parts of the Jacobian builders: state checks, the basic angular row, pivot
 * error prediction, violation recording, and the header and shift schemas. The ball-socket builder
 * combines several of these, first testing the predicted pivot error against the violation limit
 * and then writing three rows along the world axes. Schema writers work at a cursor passed by
 * reference or held in the query output, and move it by the size of what they wrote. Failed checks
 * are reported through ZV_ASSERT.
 */
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>

#include <Common/Base/System/Error/zvError.h>

#include <cstdint>

void zvpReportBuildContext(const zvpConstraintQueryIn& in)
{
    const zvpVelocityAccumulator& a = *in.m_bodyA;
    const zvpVelocityAccumulator& b = *in.m_bodyB;
    // The range test relies on the enumerators lying in order between these two; a type added
    // outside that span would be reported.
    ZV_ASSERT(0x4E0B9C01,
              a.m_type >= zvpVelocityAccumulator::ZV_RIGID_BODY &&
                  zvpVelocityAccumulator::ZV_NO_GRAVITY_RIGID_BODY >= a.m_type,
              "in.m_bodyA->m_type >= zvpVelocityAccumulator::ZV_RIGID_BODY && "
              "zvpVelocityAccumulator::ZV_NO_GRAVITY_RIGID_BODY >= in.m_bodyA->m_type");
    ZV_ASSERT(0x4E0B9C02,
              b.m_type >= zvpVelocityAccumulator::ZV_RIGID_BODY &&
                  zvpVelocityAccumulator::ZV_NO_GRAVITY_RIGID_BODY >= b.m_type,
              "in.m_bodyB->m_type >= zvpVelocityAccumulator::ZV_RIGID_BODY && "
              "zvpVelocityAccumulator::ZV_NO_GRAVITY_RIGID_BODY >= in.m_bodyB->m_type");
    // Both accumulators must be in the build context; one body in another state is enough to fail.
    ZV_ASSERT(0x4E0B9C03,
              a.m_context == zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS &&
                  b.m_context == zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS,
              "m_context == ACCUMULATOR_CONTEXT_BUILD_JACOBIANS");
}

void zvpReportNonUnitDirection()
{
    // Fails unconditionally, so the caller must test the length first and call this only for a
    // direction that is not of unit length.
    ZV_ASSERT(0x4E0B9C04, false, "To call getDiag, the length of the linear part must be 1.0f");
}

void zvpCheckSchemaAlignment(const zvpJacobianSchema* cursor)
{
    // The low four address bits must be zero: an address ending in hex 10 passes, one ending in
    // hex 18 is reported.
    ZV_ASSERT(0x4E0B9C05, (reinterpret_cast<std::uintptr_t>(cursor) & 15) == 0,
              "Schema buffer entry is not 16-byte aligned.");
}

// Body A gets the axis and body B its negative, each in its own principal frame, so the row
// measures relative rotation. The mass is both stored and returned without m_virtMassFactor; the
// caller applies that factor and sets the right-hand side.
zvSimdReal zvpBuild1dAngularJacobian(const zvVector4f& axis, const zvpConstraintQueryIn& in, zvp2AngJacobian& row)
{
    zvVector4f negAxis;
    negAxis.setNeg<3>(axis);
    zvVector4f angA, angB;
    zvpToPrincipal(*in.m_bodyA, axis, angA);
    zvpToPrincipal(*in.m_bodyB, negAxis, angB);
    // There is no linear part, so inverse masses do not enter. The epsilon keeps the unchecked
    // reciprocal away from zero when neither body can turn about the axis.
    const zvSimdReal diag = zvpAngularDiag(in, angA, angB) + zvSimdReal_Eps;
    const zvSimdReal mass = diag.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>();
    row.m_angular[0].setXYZ_W(angA, mass);
    row.m_angular[1].setXYZ(angB);
    return mass;
}

// Estimates the pivot gap after a short time h, counting only the velocity that rotation gives the
// pivots; the bodies' linear velocities are left out.
zvVector4f zvpPredictPivotError(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvpConstraintQueryIn& in,
                                zvSimdReal velocityStabilizationFactor)
{
    const zvpVelocityAccumulator& a = *in.m_bodyA;
    const zvpVelocityAccumulator& b = *in.m_bodyB;
    zvVector4f wA, wB, rA, rB;
    // Angular velocity is kept in principal space, so it is rotated back to world space before the
    // cross product with a world-space arm.
    wA.setRotatedInverseDir(a.getWorldToPrincipal(), a.m_angularVel);
    wB.setRotatedInverseDir(b.getWorldToPrincipal(), b.m_angularVel);
    rA.setSub(pivotA, a.m_centerOfMassInWorld);
    rB.setSub(pivotB, b.m_centerOfMassInWorld);
    zvVector4f vA, vB;
    vA.setCross(wA, rA);
    vB.setCross(wB, rB);
    vB.sub(vA);
    // With m_rhsFactor 60 and stabilization factor 1, h is 1/60, so a relative pivot velocity of 3
    // adds 0.05 to the gap. A zero product yields h = 0, and the result is the present gap.
    const zvSimdReal h =
        (zvSimdReal(in.m_rhsFactor) * velocityStabilizationFactor).reciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>();
    zvVector4f e;
    e.setSub(pivotB, pivotA);
    e.addMul(vB, h);
    return e;
}

void zvpRecordViolation(const zvpConstraintQueryIn& in, zvSimdReal gapSqrd)
{
    // Both sides are squares, which saves a root: a limit of 0.1 is held as 0.01. The test is
    // strict, so a gap exactly at the limit is not recorded.
    if (in.m_violatedConstraints && gapSqrd.isGreater(in.m_maxConstraintViolationSqrd.getX()))
        in.m_violatedConstraints->record(in.m_constraintInstance);
}

namespace
{
    void writeHeader(const zvpConstraintQueryIn& in, zvpJacobianSchema*& cursor, zvpSolverResults* results,
                     int striding)
    {
        zvpJacobianHeaderSchema* h = reinterpret_cast<zvpJacobianHeaderSchema*>(cursor);
        zvpJacobianSchema::setTypeInFirstFloat(h, zvpJacobianSchema::SCHEMA_TYPE_HEADER);
        // Indices are kept in 16 bits, so an accumulator index must not exceed 65535.
        h->m_bodyAIndex = zvUint16(in.m_accumulatorIndexA);
        h->m_bodyBIndex = zvUint16(in.m_accumulatorIndexB);
        // The header has one byte for the stride. For a stride such as 300 the results pointer is
        // dropped, because stepping by the truncated value would address the wrong entries. The
        // header is still written and the cursor still moves, so the stream keeps its layout.
        if ((striding & 0xFFFF) >= 256)
        {
            ZV_ASSERT(0x4E0B9C06, false, "Solver results striding to large.");
            results = nullptr;
        }
        ZV_ASSERT(0x4E0B9C07, (striding & 3) == 0, "Solver results striding not a multiple of native size of zvReal!");
        h->m_solverResultInMainMemory = results;
        h->m_constraintInstance = in.m_constraintInstance;
        h->m_solverResultStriding = zvUint8(striding);
        cursor = cursor->next(sizeof(zvpJacobianHeaderSchema));
    }
} // namespace

void zvpWriteJacobianHeaderSchema(const zvpConstraintQueryIn& in, zvpJacobianSchema*& cursor, zvpSolverResults* results,
                                  int solverResultStriding)
{
    // These checks come before anything is written and change nothing; writeHeader then applies
    // its own stride handling.
    ZV_ASSERT(0x4E0B9C08, (reinterpret_cast<std::uintptr_t>(results) & 3) == 0,
              "Solver results not sufficiently aligned");
    ZV_ASSERT(0x4E0B9C09, solverResultStriding <= 65535, "Solver results striding too large");
    ZV_ASSERT(0x4E0B9C0A, (solverResultStriding & 3) == 0, "Solver results striding produces not native alignment");
    writeHeader(in, cursor, results, solverResultStriding);
}

void zvpWriteJacobianHeaderSchemaNoEntryChecks(const zvpConstraintQueryIn& in, zvpJacobianSchema*& cursor,
                                               zvpSolverResults* results, int solverResultStriding)
{
    // Produces the same header as the checked variant, and the stride checks inside writeHeader
    // still run. Both functions match zvpBeginConstraintsFunc.
    writeHeader(in, cursor, results, solverResultStriding);
}

void zvpWriteShiftSolverResultsSchema(zvpJacobianSchema*& cursor, int numSolverResultsToSkip)
{
    // The round trip through a byte accepts 0 to 255: 256 comes back as 0 and -1 as 255, so both
    // are reported.
    ZV_ASSERT(0x4E0B9C0B, numSolverResultsToSkip == int(zvUint8(numSolverResultsToSkip)),
              "numSolverResultsToSkip == (int) (zvUint8) numSolverResultsToSkip");
    zvpWriteShiftSolverResultsSchemaNoRangeCheck(cursor, numSolverResultsToSkip);
}

void zvpWriteShiftSolverResultsSchemaNoRangeCheck(zvpJacobianSchema*& cursor, int numSolverResultsToSkip)
{
    auto* s = reinterpret_cast<zvpJacobianShiftSolverResultsPointerSchema*>(cursor);
    zvpJacobianSchema::setTypeInFirstFloat(s, zvpJacobianSchema::SCHEMA_TYPE_SHIFT_SOLVER_RESULTS_POINTER);
    // Rows that are left out still own result slots; skipping their count keeps later rows on
    // their own slots. Only the low eight bits of the count are stored.
    s->m_numSolverResultsToSkip = zvUint8(numSolverResultsToSkip);
    cursor = cursor->next(sizeof(zvpJacobianShiftSolverResultsPointerSchema));
}

namespace
{
    /// M (r x e_I) for the columns c of M, without forming the cross product: e.g. r x e_0 = r_z e_1 - r_y e_2.
    template <int I> ZV_FORCE_INLINE zvVector4f principalCrossAxis(const zvMatrix3f& m, const zvVector4f& r)
    {
        // The indices wrap around: I = 1 gives J = 2 and K = 0, so r x e_1 = r_x e_2 - r_z e_0. As
        // M is linear, its columns can take the place of the axes.
        constexpr int J = (I + 1) % 3, K = (I + 2) % 3;
        zvVector4f v;
        v.setMul(m.getColumn<J>(), r.broadcast<K>());
        v.subMul(m.getColumn<K>(), r.broadcast<J>());
        return v;
    }

    /// Row I of the three-axis form: world axis I, right-hand side lane I of rhs.
    template <int I>
    ZV_FORCE_INLINE void ballSocketRow(const zvVector4f& rA, const zvVector4f& rB, const zvVector4f& rhs,
                                       zvSimdReal maxImpulse, bool limited, const zvpConstraintQueryIn& in,
                                       zvpConstraintQueryOut& out)
    {
        auto* s = reinterpret_cast<zvpJacobian1dBilateralSchema*>(out.m_jacobianSchemas);
        const zvVector4f angA = principalCrossAxis<I>(in.m_bodyA->getWorldToPrincipal(), rA);
        zvVector4f angB;
        angB.setNeg<4>(principalCrossAxis<I>(in.m_bodyB->getWorldToPrincipal(), rB));
        // An identity column is already of unit length, as the effective-mass formula requires.
        zvpSetLinearRowFromPrincipal(zvMatrix3f::getIdentity().getColumn<I>(), angA, angB,
                                     zvSimdReal(in.m_virtMassFactor), rhs.broadcast<I>(), in, s->m_jac);
        if (limited)
        {
            // The limit goes into the spare fourth lane once the row is written, so both row types
            // have the same size and one advance serves both.
            s->m_jac.m_angular[1].setW(maxImpulse);
            zvpJacobianSchema::setTypeInFirstFloat(s, zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL_WITH_IMPULSE_LIMIT);
        }
        else
        {
            zvpJacobianSchema::setTypeInFirstFloat(s, zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL);
        }
        out.m_jacobianSchemas = out.m_jacobianSchemas->next(sizeof(zvpJacobian1dBilateralSchema));
    }
} // namespace

void zvpBuildBallSocketRows(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvpConstraintQueryIn& in,
                            zvpConstraintQueryOut& out, zvSimdReal maxImpulse, zvSimdReal velocityStabilizationFactor)
{
    zvpCheckSchemaAlignment(out.m_jacobianSchemas);
    zvpCheckBuildContext(in);
    // The prediction, and with it velocityStabilizationFactor, affects only the violation record
    // below.
    const zvVector4f e = zvpPredictPivotError(pivotA, pivotB, in, velocityStabilizationFactor);
    zvpRecordViolation(in, e.lengthSquared<3>());

    // The rows' own velocity already holds the pivots' rotation; a right-hand side from the predicted gap
    // would ask for that rotation a second time and pull the pivots apart by |w x r| h every step.
    const bool limited = !maxImpulse.isEqual(zvSimdReal_Max);
    zvVector4f rhs, rA, rB;
    rhs.setSub(pivotB, pivotA);
    // A gap of (0.01, 0, -0.02) with m_rhsFactor 60 gives right-hand sides 0.6, 0 and -1.2 for the
    // x, y and z rows.
    rhs.mul(zvSimdReal(in.m_rhsFactor));
    rA.setSub(pivotA, in.m_bodyA->m_centerOfMassInWorld);
    rB.setSub(pivotB, in.m_bodyB->m_centerOfMassInWorld);
    // The rows always go out in x, y, z order, one bilateral schema each, so the caller must
    // reserve room for three.
    ballSocketRow<0>(rA, rB, rhs, maxImpulse, limited, in, out);
    ballSocketRow<1>(rA, rB, rhs, maxImpulse, limited, in, out);
    ballSocketRow<2>(rA, rB, rhs, maxImpulse, limited, in, out);
}
