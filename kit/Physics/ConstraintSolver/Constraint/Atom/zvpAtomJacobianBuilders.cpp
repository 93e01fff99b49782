/*
 * Turns single constraint atoms into solver rows, written at the schema cursor of the query
 * output. World frames come first, from the body transforms and the atom's local ones; the
 * builders then take pivots from the translations and axes from the rotation columns, fill an info
 * record and hand it to a row builder. Angular limits pass through a measuring step that yields an
 * axis, an angle and a tau, or false. A friction or limit atom that is off for the step still
 * writes a shift over its results, which keeps the solve in step with the results of the atoms
 * behind it.
 */
#include <Physics/ConstraintSolver/Constraint/Atom/zvpAtomJacobianBuilders.h>

#include <Physics/Constraint/Atom/zvpBridgeAtoms.h>
#include <Physics/Constraint/Atom/zvpConstraintAtom.h>
#include <Physics/ConstraintSolver/Jacobian/zvpElementaryRowBuilders.h>
#include <Physics/ConstraintSolver/Jacobian/zvpLimitFrictionBuilders.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/System/Error/zvError.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    /// The two axes after c in cyclic order.
    ZV_FORCE_INLINE int nextAxis(int c, int k)
    {
        // c = 2 with k = 2 gives 4 % 3 = 1, so non-negative input yields a valid column.
        return (c + k) % 3;
    }

    /// Locks the rotation about axis c: A[c+1] stays square to B[c+2].
    void buildSingleAngularRow(int c, const zvMatrix3f& rotationA, const zvMatrix3f& rotationB,
                               const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
    {
        // For c = 0 the row keeps A's y axis square to B's z axis, which holds when the frames
        // line up about x.
        zvp1dAngularBilateralInfo info;
        info.m_zeroErrorAxisAinW = rotationA.getColumn(nextAxis(c, 1));
        info.m_constrainedDofW = rotationA.getColumn(c);
        info.m_perpZeroErrorAxisBinW = rotationB.getColumn(nextAxis(c, 2));
        zvpBuildJacobianSchemaType12(info, in, out);
    }

    /// Keeps A[free] square to the other two axes of B: two rows about those axes.
    void buildTwoAngularRows(int free, const zvMatrix3f& rotationA, const zvMatrix3f& rotationB,
                             const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
    {
        const zvVector4f& a = rotationA.getColumn(free);
        const zvVector4f& b1 = rotationB.getColumn(nextAxis(free, 1));
        const zvVector4f& b2 = rotationB.getColumn(nextAxis(free, 2));
        zvp1dAngularBilateralInfo info;
        info.m_zeroErrorAxisAinW = a;
        info.m_constrainedDofW = b2;
        info.m_perpZeroErrorAxisBinW = b1;
        zvpBuildJacobianSchemaType12(info, in, out);
        // d(a.b2)/dt runs along -b1.
        info.m_constrainedDofW = b1;
        // For free = 0 a turn about b1 = y moves a = x towards -z, so with the negated axis the
        // dot product grows with a positive turn, as it does in the first row.
        info.m_perpZeroErrorAxisBinW.setNeg<4>(b2);
        zvpBuildJacobianSchemaType12(info, in, out);
    }

    void linearInfo(int axisIndex, const zvTransformf& frameA, const zvTransformf& frameB,
                    zvp1dLinearBilateralInfo& info)
    {
        info.m_pivotA = frameA.getTranslation();
        info.m_pivotB = frameB.getTranslation();
        // The axis is taken from B's frame, so the row's direction turns with body B.
        info.m_constrainedDofW = frameB.getRotation().getColumn(axisIndex);
    }
} // namespace

void zvpComputeWorldFrames(const zvpSetLocalTransformsConstraintAtom& atom, const zvpConstraintQueryIn& in,
                           zvTransformf& frameA, zvTransformf& frameB)
{
    frameA.setMul(*in.m_transformA, atom.m_transformA);
    frameB.setMul(*in.m_transformB, atom.m_transformB);
}

void zvpComputeWorldRotations(const zvpSetLocalRotationsConstraintAtom& atom, const zvpConstraintQueryIn& in,
                              zvMatrix3f& rotationA, zvMatrix3f& rotationB)
{
    rotationA.setMul(in.m_transformA->getRotation(), atom.m_rotationA);
    rotationB.setMul(in.m_transformB->getRotation(), atom.m_rotationB);
}

void zvpComputeWorldPivots(const zvpSetLocalTranslationsConstraintAtom& atom, const zvpConstraintQueryIn& in,
                           zvVector4f& pivotA, zvVector4f& pivotB)
{
    pivotA.setTransformedPos(*in.m_transformA, atom.m_translationA);
    pivotB.setTransformedPos(*in.m_transformB, atom.m_translationB);
}

void zvpBuildBridgeJacobian(const zvpBridgeConstraintAtom& atom, const zvpConstraintQueryIn& in,
                            zvpConstraintQueryOut& out)
{
    zvpRewindJacobianHeader(out.m_jacobianSchemas);
    // The function is not stored: a loaded bridge that was never initialised has none.
    ZV_ASSERT(0x1F64B301, atom.m_buildJacobianFunc != ZV_NULL, "The bridge atom has no build function.");
    if (atom.m_buildJacobianFunc)
        atom.m_buildJacobianFunc(atom.m_constraintData, in, out);
}

void zvpBuildLinJacobian(const zvpLinConstraintAtom& atom, const zvTransformf& frameA, const zvTransformf& frameB,
                         const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    zvp1dLinearBilateralInfo info;
    linearInfo(atom.m_axisIndex, frameA, frameB, info);
    zvpBuildJacobianSchemaType5(info, in, out);
}

void zvpBuild2dAngJacobian(const zvp2dAngConstraintAtom& atom, const zvMatrix3f& rotationA, const zvMatrix3f& rotationB,
                           const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    buildTwoAngularRows(atom.m_freeRotationAxis, rotationA, rotationB, in, out);
}

void zvpBuildAngJacobian(const zvpAngConstraintAtom& atom, const zvMatrix3f& rotationA, const zvMatrix3f& rotationB,
                         const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    const int first = atom.m_firstConstrainedAxis;
    if (atom.m_numConstrainedAxes == 2)
    {
        // Two locked axes leave one free: first = 1 locks 1 and 2, and nextAxis(1, 2) = 0 is the
        // free one.
        buildTwoAngularRows(nextAxis(first, 2), rotationA, rotationB, in, out);
        return;
    }
    // One or three axes get a row apiece; a count of zero writes nothing.
    for (int i = 0; i < atom.m_numConstrainedAxes; i++)
        buildSingleAngularRow(nextAxis(first, i), rotationA, rotationB, in, out);
}

void zvpBuildLinSoftJacobian(const zvpLinSoftConstraintAtom& atom, const zvTransformf& frameA,
                             const zvTransformf& frameB, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    zvp1dLinearBilateralUserTauInfo info;
    linearInfo(atom.m_axisIndex, frameA, frameB, info);
    info.m_tau = atom.m_tau;
    info.m_damping = atom.m_damping;
    zvpBuildJacobianSchemaType7(info, in, out);
}

void zvpBuildLinLimitJacobian(const zvpLinLimitConstraintAtom& atom, const zvTransformf& frameA,
                              const zvTransformf& frameB, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    zvp1dLinearLimitInfo info;
    linearInfo(atom.m_axisIndex, frameA, frameB, info);
    info.m_min = atom.m_min;
    info.m_max = atom.m_max;
    zvpBuildJacobianSchemaType8(info, in, out);
}

namespace
{
    /// min(m / D, 1) x n with D = factor x largest inverse inertia x n.
    zvReal effectiveLeverLength(const zvpVelocityAccumulator& body, zvSimdReal n, zvReal inertiaFactor)
    {
        // With inverse mass 1, largest inverse inertia 10, factor 1 and n = 0.5, d is 5, the ratio
        // 0.2 and the result 0.1. A longer lever of 2 gives d = 20, ratio 0.05 and again 0.1: past
        // the point where the ratio drops below 1, the result no longer grows with the lever.
        const zvSimdReal d = zvSimdReal(inertiaFactor) * body.m_invMasses.horizontalMax<3>() * n;
        zvSimdReal q = zvSimdReal_1;
        // The division is unchecked, so a zero lever or a body without inverse inertia must skip
        // it; the ratio then stays 1 and the lever keeps its full length.
        if (d.isGreater(zvSimdReal_Eps))
            q = body.m_invMasses.getW() * d.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>();
        q.setMin(q, zvSimdReal_1);
        return (q * n).getReal();
    }

    void buildStableBallSocket(const zvpBallSocketConstraintAtom& atom, const zvpConstraintQueryIn& in,
                               const zvVector4f& pivotA, const zvVector4f& pivotB, const zvVector4f& leverArmA,
                               const zvVector4f& leverArmB, zvSimdReal maxLinearImpulse, zvpConstraintQueryOut& out)
    {
        auto* s = reinterpret_cast<zvpStableBallSocketSchema*>(out.m_jacobianSchemas);
        s->m_leverA = zvpUnitLeverWithLength(leverArmA);
        s->m_leverB = zvpUnitLeverWithLength(leverArmB);
        // w of the unit lever carries the length of the arm, so the direction and n come from one
        // vector.
        const zvSimdReal nA = s->m_leverA.getW(), nB = s->m_leverB.getW();
        s->m_effectiveLeverLengthA = effectiveLeverLength(*in.m_bodyA, nA, atom.m_inertiaStabilizationFactor);
        s->m_effectiveLeverLengthB = effectiveLeverLength(*in.m_bodyB, nB, atom.m_inertiaStabilizationFactor);
        s->m_tauTimesInvDeltaTime = in.m_tau * in.m_substepInvDeltaTime;
        s->m_stabilizationMaxLinearImpulse = maxLinearImpulse.getReal();

        // Squares above 1.8446726e19 would overflow: such a breach impulse is kept as it is.
        const zvReal b = atom.m_breachImpulse;
        // A breach impulse of 100 is stored as 10000, while 3e38 stays 3e38 instead of becoming
        // infinite.
        const zvReal breach = b >= 1.8446726e19f ? b : b * b;
        s->m_breachImpulseSqrd0 = breach;
        s->m_breachImpulseSqrd1 = breach;
        s->m_breachImpulseSqrd2 = breach;
        // Without the atom's own limit the largest float stands in, which no finite impulse
        // exceeds. The stabilization limit above is stored in either case.
        s->m_maxLinearImpulse = atom.m_enableLinearImpulseLimit ? maxLinearImpulse.getReal() : ZV_REAL_MAX;

        zvVector4f gap;
        gap.setSub(pivotA, pivotB);
        // The squared length is recorded, which spares the square root.
        zvpRecordViolation(in, gap.lengthSquared<3>());
        zvpJacobianSchema::setTypeInFirstFloat(s, zvpJacobianSchema::SCHEMA_TYPE_STABLE_BALL_SOCKET);
        out.m_jacobianSchemas = out.m_jacobianSchemas->next(sizeof(*s));
    }
} // namespace

void zvpBuildBallSocketJacobian(const zvpBallSocketConstraintAtom& atom, const zvpConstraintQueryIn& in,
                                const zvTransformf& frameA, const zvTransformf& frameB, const zvVector4f& leverArmA,
                                const zvVector4f& leverArmB, zvSimdReal /*maxAngularImpulse*/,
                                zvSimdReal maxLinearImpulse, zvpConstraintQueryOut& out)
{
    // This method reads neither the lever arms nor the linear impulse limit, so a stabilization
    // atom has no effect on it. Every other method value takes the stable schema below.
    if (atom.m_solvingMethod == zvpConstraintAtom::METHOD_OLD)
    {
        const zvSimdReal s(atom.m_velocityStabilizationFactor.getReal());
        zvpBuildBallSocketRows(frameA.getTranslation(), frameB.getTranslation(), in, out,
                               zvSimdReal(atom.m_breachImpulse), s);
        return;
    }
    zvpCheckSchemaAlignment(out.m_jacobianSchemas);
    buildStableBallSocket(atom, in, frameA.getTranslation(), frameB.getTranslation(), leverArmA, leverArmB,
                          maxLinearImpulse, out);
}

void zvpBuildAngularFrictionAtomSchemas(const zvpAngFrictionConstraintAtom& atom, const zvpConstraintQueryIn& in,
                                        const zvMatrix3f& rotationA, zvpConstraintQueryOut& out)
{
    const int first = atom.m_firstFrictionAxis;
    const int num = atom.m_numFrictionAxes;
    // An axis owns two results, so the shift covers 2 * num of them even though no row is built.
    if (!atom.m_isEnabled || atom.m_maxFrictionTorque == 0.0f)
    {
        zvpWriteShiftSolverResultsSchema(out.m_jacobianSchemas, 2 * num);
        return;
    }
    // Frame A has three axes: the rest of the atom's axes keep their results through a shift.
    int built = num;
    // first = 2 with num = 2 reaches 4: one row is built for column 2, and the shift at the end
    // covers the 2 * (2 - 1) = 2 results left over.
    if (first + num > 3)
    {
        ZV_ASSERT(0x1F64B302, false, "afi.m_constraintedDofW will not be properly initialized");
        built = first < 3 ? 3 - first : 0;
    }
    zvp1dAngularFrictionInfo info;
    // The pointer names the first of m_numFrictionAxes neighbouring columns, so first + built must
    // not pass 3. With first outside the frame, built is 0 and column 0 just keeps the address
    // valid.
    info.m_constrainedDofW = &rotationA.getColumn(first < 3 ? first : 0);
    // The cursor must still stand on this atom's own results here; the walk moves it on after the
    // builder returns.
    info.m_lastSolverResults = static_cast<const zvpSolverResults*>(out.m_constraintRuntime);
    info.m_maxFrictionTorque = atom.m_maxFrictionTorque;
    info.m_numFrictionAxes = built;
    zvpBuild1dAngularFrictionSchemas(info, in, out);
    if (built < num)
        zvpWriteShiftSolverResultsSchema(out.m_jacobianSchemas, 2 * (num - built));
}

void zvpBuildLinearFrictionSchema(const zvpLinFrictionConstraintAtom& atom, const zvTransformf& pointFrame,
                                  const zvTransformf& axisFrame, const zvpConstraintQueryIn& in,
                                  zvpConstraintQueryOut& out)
{
    // Written as a negated comparison, the test also turns the row off for a negative or NaN
    // force.
    if (!atom.m_isEnabled || !(atom.m_maxFrictionForce > 0.0f))
    {
        zvpWriteShiftSolverResultsSchema(out.m_jacobianSchemas, 2);
        return;
    }
    zvp1dLinearFrictionInfo info;
    info.m_pivot = pointFrame.getTranslation();
    info.m_constrainedDofW = axisFrame.getRotation().getColumn(atom.m_frictionAxis);
    info.m_maxFrictionForce = atom.m_maxFrictionForce;
    info.m_lastSolverResults = static_cast<const zvpSolverResults*>(out.m_constraintRuntime);
    zvpBuildJacobianSchemaMaxImpulse(info, in, out);
}

bool zvpCheckAtomAxis(int axis)
{
    // As unsigned, -1 becomes 4294967295, so one comparison rejects both ends of the range.
    const bool ok = unsigned(axis) <= 2;
    ZV_ASSERT(0x1F64B303, ok, "The atom's axis index must select column 0, 1 or 2 of the frame.");
    return ok;
}

namespace
{
    zvReal lastAngleOf(const void* results)
    {
        // A zeroed result comes back as -0.0, which still compares equal to 0 in the cone limit's
        // test.
        zvReal residual;
        std::memcpy(&residual, static_cast<const char*>(results) + 4, sizeof(residual));
        return -residual;
    }

    /// The limits of the atom with the measured angle and the tau it gets.
    template <class ATOM> bool setLimits(const ATOM& atom, zvReal angle, zvReal tau, zvp1dAngularLimitInfo& info)
    {
        // The return value is always true, so a measurement can end with this call.
        info.m_computedAngle_min = atom.m_minAngle;
        info.m_computedAngle_max = atom.m_maxAngle;
        info.m_computedAngle = angle;
        info.m_tauFactor = tau;
        return true;
    }

    template <class MEASURE>
    void buildLimit(const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out, MEASURE measure)
    {
        // The record stays partly unset when the measurement returns false, and is not read in
        // that case. Either branch accounts for one result, the same count by which the walk moves
        // its cursor.
        zvp1dAngularLimitInfo info;
        if (measure(info))
            zvpBuild1dAngularLimitsSchema(info, in, out);
        else
            zvpWriteShiftSolverResultsSchema(out.m_jacobianSchemas, 1);
    }
} // namespace

bool zvpMeasureAngLimit(const zvpAngLimitConstraintAtom& atom, const zvMatrix3f& rotationA, const zvMatrix3f& rotationB,
                        const zvpConstraintQueryIn& in, const void* results, zvp1dAngularLimitInfo& info)
{
    // The axis check must come before the columns are fetched, since the index is stored data.
    if (!atom.m_isEnabled || !zvpCheckAtomAxis(atom.m_limitAxis))
        return false;
    const int i = atom.m_limitAxis;
    const zvVector4f& a1 = rotationA.getColumn(nextAxis(i, 1));
    const zvVector4f& b2 = rotationB.getColumn(nextAxis(i, 2));
    // b1 completes a right-handed set, for i = 0 as z cross x = y. If A is turned by +30 degrees
    // about that axis, a1 has the parts 0.866 along b1 and 0.5 along b2, and atan2(0.5, 0.866)
    // returns +30 degrees.
    zvVector4f b1;
    b1.setCross(b2, rotationB.getColumn(i));
    const zvReal angle = zvVector4Util::atan2(a1.dot<3>(b2), a1.dot<3>(b1)).getReal();
    // atan2 jumps from pi to -pi, so the angle is unwrapped next to the previous one: 3.1 followed
    // by a measured -3.1 continues as about 3.18. That lets the limits span more than one turn.
    const zvReal last = lastAngleOf(results);
    // Near 1e14 neighbouring floats lie more than eight million apart, which leaves no angle to
    // resolve.
    ZV_ASSERT(0x1F64B304, std::fabs(last) < 1e14f, "The last angle is too large.");
    info.m_constrainedDofW = rotationA.getColumn(i);
    return setLimits(atom, zvpUnwrapAngleNear(angle, last), in.m_tau * atom.m_angularLimitsTauFactor, info);
}

bool zvpMeasureTwistLimit(const zvpTwistLimitConstraintAtom& atom, const zvMatrix3f& rotationA,
                          const zvMatrix3f& rotationB, const zvpConstraintQueryIn& in, zvp1dAngularLimitInfo& info)
{
    if (!zvpCheckAtomAxis(atom.m_twistAxis) || !zvpCheckAtomAxis(atom.m_refAxis))
        return false;
    const zvVector4f& a = rotationA.getColumn(atom.m_twistAxis);
    const zvVector4f& b = rotationB.getColumn(atom.m_twistAxis);
    zvVector4f sum;
    sum.setAdd(a, b);
    // For unit axes half the length of the sum is the cosine of half the angle between them: 1
    // when parallel, 0.707 at 90 degrees, 0 when opposite.
    const zvReal length = sum.length<3>().getReal();
    // Opposite twist axes have no bisector: the limit fades out with the half length.
    const zvReal f = length > 1e-16f ? 0.5f * length : 0.0f;
    zvReal angle;
    zvpComputeAngleAboutBisector(a, b, rotationA.getColumn(atom.m_refAxis), rotationB.getColumn(atom.m_refAxis),
                                 info.m_constrainedDofW, &angle);
    // The factor enters squared: twist axes at 90 degrees leave half of the tau, opposite ones
    // none.
    return setLimits(atom, angle, in.m_tau * atom.m_angularLimitsTauFactor * f * f, info);
}

bool zvpMeasureConeLimit(const zvpConeLimitConstraintAtom& atom, const zvMatrix3f& rotationA,
                         const zvMatrix3f& rotationB, const zvpConstraintQueryIn& in, void* results,
                         zvp1dAngularLimitInfo& info)
{
    if (!zvpCheckAtomAxis(atom.m_twistAxisInA) || !zvpCheckAtomAxis(atom.m_refAxisInB))
        return false;
    const zvVector4f& a = rotationA.getColumn(atom.m_twistAxisInA);
    const zvVector4f& b = rotationB.getColumn(atom.m_refAxisInB);
    zvVector4f n;
    // The length of n is the sine of the angle between the axes. Near 0 or 180 degrees it vanishes
    // and gives no direction to turn about, so the limit is dropped for the step.
    n.setCross(a, b);
    const zvSimdReal q = n.lengthSquared<3>();
    if (!q.isGreaterEqual(zvSimdReal_Eps))
        return false;
    // The sine and cosine together give an angle from 0 to pi: axes at 60 degrees give
    // atan2(0.866, 0.5) = 1.047.
    const zvSimdReal root = q.sqrt();
    zvReal angle = zvVector4Util::atan2(root, a.dot<3>(b)).getReal();
    // Turning A about +n brings a towards b, so the plain angle falls and pi/2 minus the angle
    // rises. The axis therefore keeps its sign in the perpendicular mode and is flipped in the
    // other, and in both the measured angle grows with a positive turn of A.
    zvSimdReal scale = root.reciprocal();
    if (atom.m_angleMeasurementMode == zvpConeLimitConstraintAtom::ZERO_WHEN_VECTORS_PERPENDICULAR)
        angle = 1.57079633f - angle;
    else
        scale = -scale;
    info.m_constrainedDofW.setMul(n, scale);

    // The offset is subtracted from the measured angle and worn down step by step, by 5 percent or
    // half the frame time, whichever is larger. With angle 1.0, offset 0.2 and a frame of 1/60, d
    // is 0.01, the new offset 0.19 and the reported angle 0.81.
    if (atom.m_memOffsetToAngleOffset > 1)
    {
        char* slot = static_cast<char*>(results) + atom.m_memOffsetToAngleOffset;
        zvReal o;
        std::memcpy(&o, slot, sizeof(o));
        const zvReal h = 0.5f * in.m_frameDeltaTime;
        const zvReal d = std::max(0.05f * o, h);
        const zvReal a0 = angle - o;
        zvReal newOffset = o - d;
        angle = a0 + d;
        const zvReal last = lastAngleOf(results);
        // A jump past the last angle goes into the offset instead. In the example above a last
        // angle of 0.7 gives t = -0.1, beyond the threshold of about 0.014: the offset rises to
        // 0.29 and the reported angle falls to 0.71, that is d above the last one. A last angle of
        // exactly zero skips this.
        const zvReal t = last - a0;
        if (-t > (2.0f * d + h) * 0.5f && last != 0.0f)
        {
            newOffset -= t;
            angle += t;
        }
        // The stored offset stays positive even when d is larger than what was left of it.
        newOffset = std::max(newOffset, 1.1920929e-7f);
        std::memcpy(slot, &newOffset, sizeof(newOffset));
    }
    return setLimits(atom, angle, in.m_tau * atom.m_angularLimitsTauFactor, info);
}

void zvpBuildAngLimitJacobian(const zvpAngLimitConstraintAtom& atom, const zvMatrix3f& rotationA,
                              const zvMatrix3f& rotationB, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    buildLimit(in, out,
               [&](zvp1dAngularLimitInfo& info)
               { return zvpMeasureAngLimit(atom, rotationA, rotationB, in, out.m_constraintRuntime, info); });
}

void zvpBuildTwistLimitJacobian(const zvpTwistLimitConstraintAtom& atom, const zvMatrix3f& rotationA,
                                const zvMatrix3f& rotationB, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    buildLimit(in, out,
               [&](zvp1dAngularLimitInfo& info) { return zvpMeasureTwistLimit(atom, rotationA, rotationB, in, info); });
}

void zvpBuildConeLimitJacobian(const zvpConeLimitConstraintAtom& atom, const zvMatrix3f& rotationA,
                               const zvMatrix3f& rotationB, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    buildLimit(in, out,
               [&](zvp1dAngularLimitInfo& info)
               { return zvpMeasureConeLimit(atom, rotationA, rotationB, in, out.m_constraintRuntime, info); });
}
