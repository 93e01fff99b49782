/*
 * Writes the solver schemas for linear, angular and three-part ragdoll motors. For a motor that
 * runs, a builder measures the current position or angle, builds the Jacobian row at the schema
 * cursor, passes its effective mass and the last step's results to the motor, and completes the
 * schema from the answer. The previous target kept in the constraint runtime splits the gap into
 * an old error and a target change, and an initialized flag guards its first use. A disabled or
 * absent motor still emits a shift over its results, two per row, so that later rows find their
 * own.
 */
#include <Physics/ConstraintSolver/Constraint/Motor/zvpMotorSchemaBuilders.h>
#include <Physics/ConstraintSolver/Jacobian/zvpLimitFrictionBuilders.h>

#include <Physics/Constraint/Atom/zvpMotorConstraintAtoms.h>
#include <Physics/ConstraintSolver/Jacobian/zvpElementaryRowBuilders.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>
#include <cstring>

namespace
{
    /// The motor's flags and previous targets in the runtime; null when an offset was never set.
    struct MotorRuntime
    {
        // One byte per motor, zero until that motor has first run.
        zvUint8* m_initialized = nullptr;
        zvReal* m_previousTarget = nullptr;
        const zvpSolverResults* m_results = nullptr;
    };

    // The solver results start at the base of the runtime, and both offsets count bytes from
    // there. A single unset offset leaves both pointers null, so testing m_initialized alone
    // covers the two.
    MotorRuntime locate(const zvpConstraintQueryOut& out, int initializedOffset, int previousOffset)
    {
        MotorRuntime r;
        char* base = static_cast<char*>(out.m_constraintRuntime);
        r.m_results = reinterpret_cast<const zvpSolverResults*>(base);
        if (initializedOffset != -1 && previousOffset != -1)
        {
            r.m_initialized = reinterpret_cast<zvUint8*>(base + initializedOffset);
            r.m_previousTarget = reinterpret_cast<zvReal*>(base + previousOffset);
        }
        return r;
    }

    /// The report texts of one motor atom's two offsets.
    struct OffsetMessages
    {
        int initializedId;
        const char* initialized;
        int previousId;
        const char* previous;
    };

    /// Reports each offset left at -1 and then, rather than address the runtime before the atom's results,
    /// shifts over the motor's results as if it were disabled; false in that case.
    bool locateChecked(zvpConstraintQueryOut& out, int initializedOffset, int previousOffset,
                       const OffsetMessages& messages, int numResults, MotorRuntime& rt)
    {
        ZV_ASSERT(messages.initializedId, initializedOffset != -1, messages.initialized);
        ZV_ASSERT(messages.previousId, previousOffset != -1, messages.previous);
        rt = locate(out, initializedOffset, previousOffset);
        if (rt.m_initialized)
            return true;
        // numResults has to match what the motor's rows would have taken up, or the rows after it
        // would be paired with the wrong results.
        zvpWriteShiftSolverResultsSchema(out.m_jacobianSchemas, numResults);
        return false;
    }

    const OffsetMessages s_linMotorMessages = {
        0x0A7C5D02,
        "Invalid zvpLinMotorConstraintAtom::m_initializedOffset. (Have you set it in the constraint data's finishing "
        "constructor?)",
        0x0A7C5D03,
        "Invalid zvpLinMotorConstraintAtom::m_previousTargetPositionOffset. (Have you set it in the constraint data's "
        "finishing constructor?)"};
    const OffsetMessages s_angMotorMessages = {
        0x0A7C5D04,
        "Invalid zvpAngMotorConstraintAtom::m_initializedOffset. (Have you set it in the constraint data's finishing "
        "constructor?)",
        0x0A7C5D05,
        "Invalid zvpAngMotorConstraintAtom::m_previousTargetAngleOffset. (Have you set it in the constraint data's "
        "finishing constructor?)"};
    const OffsetMessages s_ragdollMotorMessages = {
        0x0A7C5D07,
        "Invalid zvpRagdollMotorConstraintAtom::m_initializedOffset. (Have you set it in the constraint data's "
        "finishing constructor?)",
        0x0A7C5D08,
        "Invalid zvpRagdollMotorConstraintAtom::m_previousTargetAnglesOffset. (Have you set it in the constraint "
        "data's finishing constructor?)"};

    // positionError is the previous target minus the current value and deltaTarget the new target
    // minus the previous one, so their sum is the full gap. With previous 4, new 5 and current 3,
    // both are 1 and the gap is 2.
    zvpConstraintMotorOutput runMotor(const zvpConstraintMotor* motor, zvReal virtualMass, const zvpSolverResults& last,
                                      zvReal deltaTarget, zvReal positionError, const zvpConstraintQueryIn& in)
    {
        zvpConstraintMotorInput input;
        input.m_virtualMass = virtualMass;
        input.m_stepInfo = &in;
        input.m_lastImpulse = last.m_impulseApplied;
        input.m_lastRhsResidual = last.m_internalSolverData;
        input.m_deltaTarget = deltaTarget;
        input.m_positionError = positionError;
        // Zeroed because an unknown motor type or a callback motor without a function leaves the
        // output untouched; the row then gets zero force bounds.
        zvpConstraintMotorOutput output = {};
        zvpMotorBuildJacobian::computeMotorInput(motor, &input, &output);
        return output;
    }

    zvReal angleOf(zvSimdReal s, zvSimdReal c)
    {
        return zvVector4Util::atan2(s, c).getReal();
    }

} // namespace

void zvpBuildLinMotorSchema(const zvpLinMotorConstraintAtom& atom, const zvTransformf& frameA,
                            const zvTransformf& frameB, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    if (!atom.m_isEnabled || !atom.m_motor)
    {
        zvpWriteShiftSolverResultsSchema(out.m_jacobianSchemas, 2);
        return;
    }
    MotorRuntime rt;
    if (!locateChecked(out, atom.m_initializedOffset, atom.m_previousTargetPositionOffset, s_linMotorMessages, 2, rt))
        return;
    // On first use the target counts as unchanged, so the whole gap arrives as position error and
    // a position motor works it off at its recovery rates.
    if (*rt.m_initialized == 0)
        *rt.m_previousTarget = atom.m_targetPosition;

    const zvVector4f& pivotA = frameA.getTranslation();
    // The axis belongs to frame B, so the position below is the signed distance of A's pivot from
    // B's origin along it; any offset across the axis drops out of the dot product.
    const zvVector4f& axis = frameB.getRotation().getColumn(atom.m_motorAxis);
    auto* s = reinterpret_cast<zvpJacobian1dLinearMotorSchema*>(out.m_jacobianSchemas);
    // The row is built before the motor runs, because a spring motor divides by its effective
    // mass, and before the schema is completed, because that step moves the cursor.
    const zvSimdReal virtualMass = zvpBuildLinearMotorRow(pivotA, axis, in, s->m_jac);

    zvVector4f gap;
    gap.setSub(pivotA, frameB.getTranslation());
    const zvReal position = gap.dot<3>(axis).getReal();
    const zvpConstraintMotorOutput motorOut =
        runMotor(atom.m_motor, virtualMass.getReal(), rt.m_results[0], atom.m_targetPosition - *rt.m_previousTarget,
                 *rt.m_previousTarget - position, in);
    // The runtime is updated only once the motor has run: storing the new target earlier would
    // make the target change zero.
    zvpWriteLinMotorSchema(motorOut, in, out);
    *rt.m_previousTarget = atom.m_targetPosition;
    *rt.m_initialized = 1;
}

void zvpBuildAngMotorSchema(const zvpAngMotorConstraintAtom& atom, const zvMatrix3f& rotationA,
                            const zvMatrix3f& rotationB, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    if (!atom.m_motor || !atom.m_isEnabled)
    {
        zvpWriteShiftSolverResultsSchema(out.m_jacobianSchemas, 2);
        return;
    }
    MotorRuntime rt;
    if (!locateChecked(out, atom.m_initializedOffset, atom.m_previousTargetAngleOffset, s_angMotorMessages, 2, rt))
        return;

    // b2 x column m rebuilds column m + 1 of a right-handed rotation, so b1 and b2 span the plane
    // across B's motor axis. The angle is where a1 lies in that plane: a1 along b1 gives 0, a1
    // along b2 gives pi / 2.
    const int m = atom.m_motorAxis;
    const zvVector4f& a1 = rotationA.getColumn((m + 1) % 3);
    const zvVector4f& b2 = rotationB.getColumn((m + 2) % 3);
    zvVector4f b1;
    b1.setCross(b2, rotationB.getColumn(m));
    zvReal angle = angleOf(a1.dot<3>(b2), a1.dot<3>(b1));

    // Offset -1 is unset like 0: there is no limit result to follow.
    const int limitOffset = atom.m_correspondingAngLimitSolverResultOffset;
    if (limitOffset != 0 && limitOffset != -1)
    {
        // The float 4 bytes into the limit's results is read as a negated angle, hence the sign
        // change. atan2 covers a single turn, and this value tells which turn the joint is on.
        zvReal residual;
        std::memcpy(&residual, static_cast<const char*>(out.m_constraintRuntime) + limitOffset + 4, sizeof(residual));
        const zvReal last = -residual;
        ZV_ASSERT(0x0A7C5D06, std::fabs(last) < 1e14f,
                  "The motor used rhs of a limit that has not been used in the solver prior to the motor.");
        // With last at 3.2, for example, a raw angle of -3.08 stands for about 3.20, one full turn
        // higher.
        angle = zvpUnwrapAngleNear(angle, last);
    }
    // Unlike the linear motor, the first use starts from the measured value: the position error is
    // 0 and the whole gap arrives as target change, which a position motor adds in full, outside
    // its recovery rates. It has to follow the unwrapping, or the stored angle could be a turn
    // off.
    if (*rt.m_initialized == 0)
        *rt.m_previousTarget = angle;

    auto* s = reinterpret_cast<zvpJacobian1dAngularMotorSchema*>(out.m_jacobianSchemas);
    const zvSimdReal virtualMass = zvpBuild1dAngularJacobian(rotationA.getColumn(m), in, s->m_jac);
    const zvpConstraintMotorOutput motorOut =
        runMotor(atom.m_motor, virtualMass.getReal(), rt.m_results[0], atom.m_targetAngle - *rt.m_previousTarget,
                 *rt.m_previousTarget - angle, in);
    zvpWriteAngMotorSchema(motorOut, in, out);
    *rt.m_previousTarget = atom.m_targetAngle;
    *rt.m_initialized = 1;
}

void zvpBuildRagdollMotorSchemas(const zvpRagdollMotorConstraintAtom& atom, const zvpConstraintQueryIn& in,
                                 const zvMatrix3f& rotationA, const zvMatrix3f& rotationB, zvpConstraintQueryOut& out)
{
    if (!atom.m_isEnabled)
    {
        zvpWriteShiftSolverResultsSchema(out.m_jacobianSchemas, 6);
        return;
    }
    MotorRuntime rt;
    if (!locateChecked(out, atom.m_initializedOffset, atom.m_previousTargetAnglesOffset, s_ragdollMotorMessages, 6, rt))
        return;

    zvMatrix3f target;
    // Brings the atom's target into the same space as rotationA and rotationB, so that their
    // columns can be compared directly.
    target.setMul(in.m_transformB->getRotation(), atom.m_target_bRca);
    // The two columns each motor compares, in the order they are passed on: motor 2 uses column 2,
    // then column 0.
    static const int axisPairs[3][2] = {{0, 1}, {1, 0}, {2, 0}};
    for (int i = 0; i < 3; i++)
    {
        const zvpConstraintMotor* motor = atom.m_motors[i];
        if (!motor)
        {
            // Only this motor's two results are skipped, so motor i still finds its own at index 2
            // * i. Its flag and previous target stay as they were.
            zvpWriteShiftSolverResultsSchema(out.m_jacobianSchemas, 2);
            continue;
        }
        const int a = axisPairs[i][0], b = axisPairs[i][1];
        alignas(16) zvReal angles[2];
        zvVector4f axis, targetAxis;
        // Both angles are measured against A, the first from B's present axes and the second from
        // the target axes; the motor has to close their difference. The row acts about the axis
        // found with the target.
        zvpComputeAngleAboutBisector(rotationB.getColumn(a), rotationA.getColumn(a), rotationB.getColumn(b),
                                     rotationA.getColumn(b), axis, &angles[0]);
        zvpComputeAngleAboutBisector(target.getColumn(a), rotationA.getColumn(a), target.getColumn(b),
                                     rotationA.getColumn(b), targetAxis, &angles[1]);
        const zvReal current = angles[0], targetAngle = angles[1];
        // The runtime holds three flags and three previous targets, one for each motor. Starting
        // from the current angle makes the first position error 0: current 0.2 and target 0.5 give
        // an error of 0 and a target change of 0.3.
        if (rt.m_initialized[i] == 0)
        {
            rt.m_previousTarget[i] = current;
            rt.m_initialized[i] = 1;
        }

        auto* s = reinterpret_cast<zvpJacobian1dAngularMotorSchema*>(out.m_jacobianSchemas);
        const zvSimdReal virtualMass = zvpBuild1dAngularJacobian(targetAxis, in, s->m_jac);
        s->m_motorIndex = i;
        const zvpConstraintMotorOutput motorOut =
            runMotor(motor, virtualMass.getReal(), rt.m_results[2 * i], targetAngle - rt.m_previousTarget[i],
                     rt.m_previousTarget[i] - current, in);
        zvpWriteAngMotorSchema(motorOut, in, out);
        // Has to follow runMotor, which needs the old value; the next step measures its target
        // change from here.
        if (rt.m_previousTarget[i] != targetAngle)
            rt.m_previousTarget[i] = targetAngle;
    }
}
