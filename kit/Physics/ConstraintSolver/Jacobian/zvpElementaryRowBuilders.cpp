/*
 * Turns world-space pivots, directions and limits into single solver rows, and also writes the
 * modifier schemas that change masses, velocities or centre-of-mass frames. The row builders that
 * write to the stream fill the schema at the cursor, set its type last and advance by that
 * schema's size. The type shares the schema's first float with row data, so filling the row after
 * the type would destroy it. Functions that take a row or schema directly leave the cursor alone,
 * and their callers must do the remaining steps.
 */
#include <Physics/ConstraintSolver/Jacobian/zvpElementaryRowBuilders.h>

#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstdint>
#include <cstring>

namespace
{
    template <class T> T* schemaAt(zvpConstraintQueryOut& out)
    {
        // Only reinterprets the cursor: the buffer must have room for a T, and nothing is cleared,
        // so the builder has to set the fields itself.
        return reinterpret_cast<T*>(out.m_jacobianSchemas);
    }

    template <class T> void advance(zvpConstraintQueryOut& out)
    {
        // T must be the type just written, since its size alone decides where the next schema
        // starts.
        out.m_jacobianSchemas = out.m_jacobianSchemas->next(sizeof(T));
    }

    // Projects the gap from pivot A to pivot B on the row direction and scales it to a target
    // velocity: a gap of 0.1 along the direction with m_rhsFactor 30 gives 3. Gap parts across the
    // direction drop out.
    zvSimdReal pivotGapRhs(const zvp1dLinearBilateralInfo& info, const zvpConstraintQueryIn& in)
    {
        zvVector4f gap;
        gap.setSub(info.m_pivotB, info.m_pivotA);
        return zvSimdReal(in.m_rhsFactor) * info.m_constrainedDofW.dot<3>(gap);
    }
} // namespace

void zvpBuildJacobianSchemaType12(const zvp1dAngularBilateralInfo& info, const zvpConstraintQueryIn& in,
                                  zvpConstraintQueryOut& out)
{
    zvpCheckBuildContext(in);
    auto* s = schemaAt<zvpJacobian1dAngularSchema>(out);
    const zvSimdReal mass = zvpBuild1dAngularJacobian(info.m_constrainedDofW, in, s->m_jac);
    // Overwrites the unscaled mass that zvpBuild1dAngularJacobian left in this lane, so the factor
    // is applied exactly once.
    s->m_jac.m_angular[0].setW(mass * zvSimdReal(in.m_virtMassFactor));
    // Zero when the two axes are perpendicular, which is the row's rest position. A dot product of
    // 0.1 with m_rhsFactor 60 gives a right-hand side of -6.
    const zvSimdReal error = info.m_zeroErrorAxisAinW.dot<3>(info.m_perpZeroErrorAxisBinW);
    s->m_jac.setRhs(-zvSimdReal(in.m_rhsFactor) * error);
    zvpJacobianSchema::setTypeInFirstFloat(s, zvpJacobianSchema::SCHEMA_TYPE_1D_ANGULAR);
    advance<zvpJacobian1dAngularSchema>(out);
}

void zvpBuildJacobianSchemaType5(const zvp1dLinearBilateralInfo& info, const zvpConstraintQueryIn& in,
                                 zvpConstraintQueryOut& out)
{
    zvpCheckBuildContext(in);
    auto* s = schemaAt<zvpJacobian1dBilateralSchema>(out);
    // Pivot A serves both lever arms, so the opposite impulses act through one point and add no
    // net torque when the pivots are apart across the direction. Pivot B still enters through the
    // gap.
    zvpSetLinearRow(info.m_constrainedDofW, info.m_pivotA, info.m_pivotA, zvSimdReal(in.m_virtMassFactor),
                    pivotGapRhs(info, in), in, s->m_jac);
    zvpJacobianSchema::setTypeInFirstFloat(s, zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL);
    advance<zvpJacobian1dBilateralSchema>(out);
}

void zvpBuildJacobianRowRhs(const zvVector4f& pivot, const zvVector4f& dir, zvSimdReal value,
                            const zvpConstraintQueryIn& in, zvp1Lin2AngJacobian& row)
{
    zvpCheckBuildContext(in);
    // The value is a position error, scaled here; a caller that scales it first would apply
    // m_rhsFactor twice. An error of 0.05 with factor 60 becomes 3.
    zvpSetLinearRow(dir, pivot, pivot, zvSimdReal(in.m_virtMassFactor), zvSimdReal(in.m_rhsFactor) * value, in, row);
}

void zvpBuildJacobianRowRhs(const zvp1dLinearBilateralInfo& info, zvSimdReal value, const zvpConstraintQueryIn& in,
                            zvp1Lin2AngJacobian& row)
{
    zvpBuildJacobianRowRhs(info.m_pivotA, info.m_constrainedDofW, value, in, row);
}

void zvpBuildJacobianSchemaType5Rhs(const zvp1dLinearBilateralInfo& info, zvSimdReal value,
                                    const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    auto* s = schemaAt<zvpJacobian1dBilateralSchema>(out);
    // The build-context check runs inside this call.
    zvpBuildJacobianRowRhs(info, value, in, s->m_jac);
    zvpJacobianSchema::setTypeInFirstFloat(s, zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL);
    advance<zvpJacobian1dBilateralSchema>(out);
}

void zvpBuildJacobianSchemaType7(const zvp1dLinearBilateralUserTauInfo& info, const zvpConstraintQueryIn& in,
                                 zvpConstraintQueryOut& out)
{
    zvpCheckBuildContext(in);
    auto* s = schemaAt<zvpJacobian1dBilateralUserTauSchema>(out);
    // The effective-mass factor stays 1 because this row carries its own tau and damping instead
    // of the step's m_virtMassFactor.
    zvpSetLinearRow(info.m_constrainedDofW, info.m_pivotA, info.m_pivotB, zvSimdReal_1, pivotGapRhs(info, in), in,
                    s->m_jac);
    s->m_tau = info.m_tau;
    s->m_damping = info.m_damping;
    zvpJacobianSchema::setTypeInFirstFloat(s, zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL_USER_TAU);
    advance<zvpJacobian1dBilateralUserTauSchema>(out);
}

void zvpBuildJacobianSchemaType8(const zvp1dLinearLimitInfo& info, const zvpConstraintQueryIn& in,
                                 zvpConstraintQueryOut& out)
{
    zvpCheckBuildContext(in);
    auto* s = schemaAt<zvpJacobian1dLinearLimitsSchema>(out);
    zvpSetLinearRow(info.m_constrainedDofW, info.m_pivotA, info.m_pivotB, zvSimdReal(in.m_virtMassFactor),
                    pivotGapRhs(info, in), in, s->m_jac);
    // The bounds are scaled like the gap but negated, so right-hand side plus bound is m_rhsFactor
    // * (gap - limit). Limits -0.5 and 1 with factor 60 are stored as 30 and -60, so m_minRhs is
    // the larger number. The call also sets the type, hence its place after the row.
    zvpSetSchemaType8(reinterpret_cast<zvpJacobianSchema*>(s), info.m_min * -in.m_rhsFactor,
                      info.m_max * -in.m_rhsFactor);
    advance<zvpJacobian1dLinearLimitsSchema>(out);
}

void zvpBuildJacobianSchemaMaxImpulse(const zvp1dLinearFrictionInfo& info, const zvpConstraintQueryIn& in,
                                      zvpConstraintQueryOut& out)
{
    zvpCheckBuildContext(in);
    auto* s = schemaAt<zvpJacobian1dFrictionSchema>(out);
    // The error comes from the solver data of the previous step, not from pivots, so
    // m_lastSolverResults must not be null.
    const zvSimdReal rhs = zvSimdReal(in.m_rhsFactor) * zvSimdReal(info.m_lastSolverResults->m_internalSolverData);
    zvpSetLinearRow(info.m_constrainedDofW, info.m_pivot, info.m_pivot, zvSimdReal(in.m_virtMassFactor), rhs, in,
                    s->m_jac);
    // A force limit becomes an impulse limit per micro step: 100 with a micro step of 0.005 allows
    // 0.5.
    s->m_maxFrictionImpulse = info.m_maxFrictionForce * in.m_microStepDeltaTime;
    ZV_ASSERT(0x7A31C201, s->m_maxFrictionImpulse > 0.0f, "maxImpulse > 0.0f");
    zvpJacobianSchema::setTypeInFirstFloat(s, zvpJacobianSchema::SCHEMA_TYPE_1D_FRICTION);
    advance<zvpJacobian1dFrictionSchema>(out);
}

void zvpSetMassSchema(const zvVector4f& invMassesA, const zvVector4f& invMassesB, zvpJacobianSetMassSchema& schema)
{
    // Both vectors go in before the type, which replaces a single byte of the first one and leaves
    // its other bytes intact.
    schema.m_invMasses[0] = invMassesA;
    schema.m_invMasses[1] = invMassesB;
    // The solver copies the whole vector into the accumulator and clears this byte there.
    *reinterpret_cast<zvUint8*>(&schema) = zvpJacobianSchema::SCHEMA_TYPE_SET_MASS;
}

void zvpWriteSetMassSchema(const zvVector4f& invMassesA, const zvVector4f& invMassesB, zvpConstraintQueryOut& out)
{
    zvpSetMassSchema(invMassesA, invMassesB, *schemaAt<zvpJacobianSetMassSchema>(out));
    advance<zvpJacobianSetMassSchema>(out);
}

void zvpSetAddVelocitySchema(const zvVector4f& velocity, int bodyIndex, zvpJacobianAddVelocitySchema& schema)
{
    // The velocity is stored as given, with no change of frame or scale.
    schema.m_velocity = velocity;
    schema.m_bodyIndex = bodyIndex;
    zvpJacobianSchema::setTypeInFirstFloat(&schema, zvpJacobianSchema::SCHEMA_TYPE_ADD_VELOCITY);
}

void zvpWriteAddVelocitySchema(const zvVector4f& velocity, int bodyIndex, zvpConstraintQueryOut& out)
{
    zvpSetAddVelocitySchema(velocity, bodyIndex, *schemaAt<zvpJacobianAddVelocitySchema>(out));
    advance<zvpJacobianAddVelocitySchema>(out);
}

void zvpSetCenterOfMassSchema(const zvMatrix3f& changeA, const zvMatrix3f& changeB,
                              zvpJacobianSetCenterOfMassSchema& schema)
{
    for (int i = 0; i < 3; i++)
    {
        // The matrices are stored column by column, so a reader must take the three vectors as
        // columns, not rows.
        schema.m_rotationA[i] = changeA.getColumn(i);
        schema.m_rotationB[i] = changeB.getColumn(i);
    }
    zvpJacobianSchema::setTypeInFirstFloat(&schema, zvpJacobianSchema::SCHEMA_TYPE_SET_CENTER_OF_MASS);
}

void zvpWriteSetCenterOfMassSchema(const zvMatrix3f& changeA, const zvMatrix3f& changeB, zvpConstraintQueryOut& out)
{
    zvpSetCenterOfMassSchema(changeA, changeB, *schemaAt<zvpJacobianSetCenterOfMassSchema>(out));
    advance<zvpJacobianSetCenterOfMassSchema>(out);
}

zvpJacobianSchema* zvpSetSchemaType10(zvpJacobianSchema* schema)
{
    zvpJacobianSchema::setTypeInFirstFloat(schema, zvpJacobianSchema::SCHEMA_TYPE_1D_LINEAR_MOTOR);
    // This address is still inside the motor schema; the caller must fill the fields there before
    // moving the cursor to the next schema.
    return schema->next(sizeof(zvp1Lin2AngJacobian));
}

void zvpSetSchemaType12(zvpJacobianSchema* schema)
{
    // Touches the type only; mass and right-hand side must already be in the row.
    zvpJacobianSchema::setTypeInFirstFloat(schema, zvpJacobianSchema::SCHEMA_TYPE_1D_ANGULAR);
}

void zvpSetSchemaType8(zvpJacobianSchema* schema, zvReal minRhs, zvReal maxRhs)
{
    auto* s = reinterpret_cast<zvpJacobian1dLinearLimitsSchema*>(schema);
    // The bounds are expected in right-hand-side units, already scaled and negated as
    // zvpBuildJacobianSchemaType8 does; raw distances would be wrong here.
    s->m_minRhs = minRhs;
    s->m_maxRhs = maxRhs;
    zvpJacobianSchema::setTypeInFirstFloat(schema, zvpJacobianSchema::SCHEMA_TYPE_1D_LINEAR_LIMITS);
}

void zvpComputeAngleAboutBisector(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, const zvVector4f& d,
                                  zvVector4f& axisOut, zvReal* angleOut)
{
    ZV_ASSERT(0x7A31C202, (reinterpret_cast<std::uintptr_t>(angleOut) & 3) == 0,
              "pointer must be aligned to native size of zvFloat32.");
    zvVector4f s;
    s.setAdd(a, b);
    const zvSimdReal len = s.length<3>();
    // When a and b are opposite, their sum has no direction to normalise. The fallback is used as
    // it is, so b must be a unit vector.
    if (len.isGreater(zvSimdReal(1e-16f)))
        axisOut.setMul(s, len.reciprocal());
    else
        axisOut = b;
    zvVector4f u, v;
    // With a unit axis, v is the part of d perpendicular to it and u is v turned by 90 degrees
    // about it. For axis z and d = x, u is y and v is x, so c = y gives atan2(1, 0), a quarter
    // turn. Both have the same length, which cancels in the arctangent; if d is parallel to the
    // axis both vanish and no angle is defined.
    u.setCross(axisOut, d);
    v.setCross(u, axisOut);
    // Stored bytewise: a misaligned output is reported above and still written.
    const zvReal angle = zvVector4Util::atan2(c.dot<3>(u), c.dot<3>(v)).getReal();
    std::memcpy(angleOut, &angle, sizeof(angle));
}
