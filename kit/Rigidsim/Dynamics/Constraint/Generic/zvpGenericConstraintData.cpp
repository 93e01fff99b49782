/*
 * Stores, checks and runs the program of a generic constraint. On loading, the scheme is checked
 * and its solver sizes are recounted; the constraint data then reports those sizes to the solver.
 * In each build, buildJacobian checks the program again and hands it to an interpreter, which
 * walks the commands, keeps pivots, axes and bases in a working record, and builds solver rows
 * from them. Data vectors, modifiers and the last step's results are found by running cursors, so
 * command order decides which command gets which entry. Angular motors and angular limits write
 * their last angle back into the data, so a build changes the constraint.
 */
#include <Rigidsim/Dynamics/Constraint/Generic/zvpGenericConstraintData.h>

#include <Physics/Constraint/Motor/zvpConstraintMotor.h>
#include <Physics/ConstraintSolver/Constraint/Motor/zvpMotorBuildJacobian.h>
#include <Physics/ConstraintSolver/Jacobian/zvpElementaryRowBuilders.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Physics/ConstraintSolver/Jacobian/zvpLimitFrictionBuilders.h>
#include <Rigidsim/Dynamics/Constraint/Generic/zvpConstraintConstructionKit.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>
#include <numbers>

typedef zvpGenericConstraintDataScheme Scheme;

zvpGenericConstraintDataScheme::zvpGenericConstraintDataScheme()
{
    setEmptyInfo();
}

void zvpGenericConstraintDataScheme::setEmptyInfo()
{
    m_info.clear();
    // The interpreter's own count starts from the same 16; if the two differed, its comparison
    // with these sizes would be off for every program.
    m_info.m_sizeOfSchemas = 16;
}

// The motors are left in place, so the data's destructor still releases them.
void zvpGenericConstraintDataScheme::setEmptyProgram()
{
    // Loaded arrays may not own their storage: only the sizes change.
    m_commands.clear();
    m_data.clear();
    setEmptyInfo();
}

// Walks the commands exactly as the interpreter does, but only counts what they would use, so
// indexes that pass here are in range when the program runs.
bool zvpGenericConstraintDataScheme::isProgramValid() const
{
    int dataUsed = 0, modifiersUsed = 0;
    for (int i = 0; i < m_commands.getSize();)
    {
        const zvInt32 opcode = m_commands[i];
        if (opcode == E_END)
            return true;
        if (zvUint32(opcode) >= zvUint32(E_NUM_OPCODES))
            return false;
        const zvpConstraintConstructionKit::OpcodeInfo& op = zvpConstraintConstructionKit::getOpcodeInfo(opcode);
        // The last operand sits at i plus the operand count and has to be inside the array. With 5
        // words, a one-operand opcode at index 4 would need index 5 and is refused.
        if (i + op.m_numOperands >= m_commands.getSize())
            return false;
        // Every operand but the modifier's user value names an axis.
        if (opcode != E_DO_RHS_MODIFIER)
            for (int o = 1; o <= op.m_numOperands; o++)
                if (zvUint32(m_commands[i + o]) > 2u)
                    return false;
        // Compared before the command's vectors are counted, so m_data[dataUsed] below exists for
        // the motor opcodes.
        if (dataUsed + op.m_numDataVectors > m_data.getSize())
            return false;
        if (opcode == E_SET_ANGULAR_MOTOR || opcode == E_SET_LINEAR_MOTOR)
        {
            const zvReal lane = m_data[dataUsed].getComponent<0>();
            // The lane has to be a whole number that indexes m_motors. With 2 motors, 0 and 1 pass
            // while 2, -1 and 0.5 fail; the negated range test also refuses NaN, for which both
            // comparisons are false.
            if (!(lane >= 0.0f && lane < zvReal(m_motors.getSize())) || lane != std::floor(lane))
                return false;
        }
        if (opcode == E_DO_RHS_MODIFIER && ++modifiersUsed > m_modifiers.getSize())
            return false;
        dataUsed += op.m_numDataVectors;
        i += 1 + op.m_numOperands;
    }
    // An empty command list gets here too, so an emptied scheme counts as valid and simply builds
    // no rows.
    return true;
}

// The order matters. The modifier list is made empty before the check, so a loaded program that
// calls a modifier finds none and is emptied. The sizes are reset before the size pass, because
// that pass only adds to them.
void zvpGenericConstraintDataScheme::finishLoadedObject(int finishFlag)
{
    if (!finishFlag)
        return;
    // The modifiers are not stored: a loaded array names callbacks of another run.
    ::new (static_cast<void*>(&m_modifiers)) zvArray<zvpGenericConstraintModifier*>();
    setEmptyInfo();
    if (!isProgramValid())
    {
        ZV_WARN(0x1B6CD4A2, "generic constraint: the loaded program is not valid and was emptied");
        setEmptyProgram();
    }
    // Recounts the sizes from the commands instead of keeping the loaded figures. An emptied
    // program adds nothing and stays at the base size.
    zvpConstraintConstructionKit::interpretOpcode(m_commands, m_info);
    // Copies the finished total, so it has to follow the size pass.
    m_info.m_maxSizeOfSchema = m_info.m_sizeOfSchemas;
}

zvpGenericConstraintData::zvpGenericConstraintData()
{
    m_atoms.m_bridgeAtom.init(this);
}

// Gives back the references the construction kit took when it added the motors. Modifiers are not
// owned and are left alone.
zvpGenericConstraintData::~zvpGenericConstraintData()
{
    for (zvpConstraintMotor*& motor : m_scheme.m_motors)
        zvpConstraintMotor::releaseMotor(motor);
}

void zvpGenericConstraintData::finishLoaded(int finishFlag)
{
    m_scheme.finishLoadedObject(finishFlag);
    // The atom is handed this object's address, which is a new one after loading, so this is done
    // whatever the flag says.
    m_atoms.m_bridgeAtom.init(this);
}

void zvpGenericConstraintData::getConstraintInfo(ConstraintInfo& infoOut) const
{
    // The cast copies only the part shared with zvpConstraintInfo; the atom fields are filled in
    // afterwards from this object.
    static_cast<zvpConstraintInfo&>(infoOut) = m_scheme.m_info;
    infoOut.m_atoms = m_atoms.getAtoms();
    infoOut.m_sizeOfAllAtoms = sizeof(zvpBridgeAtoms);
}

void zvpGenericConstraintData::getRuntimeInfo(zvBool, RuntimeInfo& infoOut) const
{
    infoOut.m_numSolverResults = m_scheme.m_info.m_numSolverResults;
    // Each solver result takes 8 bytes of runtime, so a program with 6 results asks for 48. The
    // interpreter reads the previous step's impulses from this memory.
    infoOut.m_sizeOfRuntime = 8 * infoOut.m_numSolverResults;
}

namespace
{
    constexpr zvReal PI = std::numbers::pi_v<zvReal>;
    constexpr zvReal TWO_PI = 2.0f * PI;

    /// The angle of B's basis about axis k of A's, from two projections.
    zvReal angleAbout(const zvMatrix3f& a, const zvMatrix3f& b, int k)
    {
        // For k = 0 this takes A's column 1 and B's column 2. The cross product of B's columns 2
        // and 0 gives its column 1, if the basis is right-handed. With B turned by t about a
        // shared axis k, the two dot products are -sin t and cos t, which together fix the angle
        // over a full turn.
        const zvVector4f& a1 = a.getColumn((k + 1) % 3);
        const zvVector4f& b2 = b.getColumn((k + 2) % 3);
        zvVector4f b1;
        b1.setCross(b2, b.getColumn(k));
        return zvVector4Util::atan2(a1.dot<3>(b2), a1.dot<3>(b1)).getReal();
    }

    /// The program's interpreter over one step.
    class Interpreter
    {
    public:
        Interpreter(const zvpGenericConstraintDataScheme& scheme, zvArray<zvVector4f>& data,
                    const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
            : m_scheme(scheme), m_data(data), m_query(in), m_out(out)
        {
            // Pivots, axes and bases start as zeros, so a row whose inputs were not set reads
            // zeros instead of stale memory. The query is copied in after the clearing.
            std::memset(static_cast<void*>(&m_record), 0, sizeof(m_record));
            m_record.m_in = in;
            // May be null when there is no runtime; lastResults() deals with that.
            m_results = static_cast<const zvpSolverResults*>(out.m_constraintRuntime);
        }

        void run();

    private:
        // Returns the record's copy of the query, not the caller's, so that rows see the current
        // strength factor.
        const zvpConstraintQueryIn& in() const { return m_record.m_in; }
        const zvTransformf& transformA() const { return *m_query.m_transformA; }
        const zvTransformf& transformB() const { return *m_query.m_transformB; }
        // Returns a reference into the constraint's own array, so what a command writes there is
        // still present in the next step. The program check has made sure that enough vectors
        // exist.
        zvVector4f& nextData() { return m_data[m_dataIndex++]; }
        /// The previous step's results of the next row, or zeros without a runtime.
        const zvpSolverResults& lastResults() const
        {
            // Static, so the reference stays good after the return; the friction rows pass its
            // address on.
            static const zvpSolverResults s_none[2] = {};
            return m_results != ZV_NULL ? m_results[m_resultIndex] : s_none[0];
        }
        void linearRow(int k);
        void execute(int opcode, const zvInt32* operands);

        const zvpGenericConstraintDataScheme& m_scheme;
        zvArray<zvVector4f>& m_data;
        // The caller's query, left untouched so that the original strength can be restored from
        // it.
        const zvpConstraintQueryIn& m_query;
        zvpConstraintQueryOut& m_out;
        const zvpSolverResults* m_results;
        zvpGenericConstraintDataWorkingRecord m_record;
        // The commands carry no positions for data, results or modifiers, so each of these three
        // cursors has to advance exactly as the program was written.
        int m_dataIndex = 0;
        int m_resultIndex = 0;
        int m_modifierIndex = 0;
    };

    // Compares each command's cost with the scheme's sizes before running it, so a program that
    // grew after its sizes were counted stops before the first command that does not fit. Rows
    // built up to that point remain.
    void Interpreter::run()
    {
        const zvpGenericConstraintDataSchemeConstraintInfo& budget = m_scheme.m_info;
        int schemaBytes = 16, results = 0;
        const zvArray<zvInt32>& commands = m_scheme.m_commands;
        for (int i = 0; i < commands.getSize();)
        {
            const zvInt32 opcode = commands[i];
            if (opcode == Scheme::E_END)
                return;
            const zvpConstraintConstructionKit::OpcodeInfo& op = zvpConstraintConstructionKit::getOpcodeInfo(opcode);
            schemaBytes += op.m_schemaBytes;
            results += op.m_numResults;
            // Rows the sizes were not counted for would run past the island's buffers.
            if (schemaBytes > budget.m_sizeOfSchemas || results > budget.m_numSolverResults)
            {
                ZV_WARN(0x1B6CD4A3, "generic constraint: the program asks for more rows than its sizes hold");
                return;
            }
            execute(opcode, &commands[i + 1]);
            // Moved after execute(), so that lastResults() inside a command points at that
            // command's first row. It moves by the table's count: after a first command with 3
            // results, the next one reads slot 3.
            m_resultIndex += op.m_numResults;
            i += 1 + op.m_numOperands;
        }
    }

    // One row that holds the two pivots together along the axis in slot k.
    void Interpreter::linearRow(int k)
    {
        zvp1dLinearBilateralInfo info;
        info.m_pivotA = m_record.m_pivotA;
        info.m_pivotB = m_record.m_pivotB;
        info.m_constrainedDofW = m_record.m_linearAxes[k];
        zvpBuildJacobianSchemaType5(info, in(), m_out);
    }

    void Interpreter::execute(int opcode, const zvInt32* operands)
    {
        // The axis for most commands that have an operand, but the user value for a modifier.
        const int k = operands[0];
        zvpGenericConstraintDataWorkingRecord& r = m_record;
        switch (opcode)
        {
        case Scheme::E_SET_PIVOT_A:
            // Stored in body space and moved to world space in each build, so the pivot follows
            // its body.
            r.m_pivotA.setTransformedPos(transformA(), nextData());
            break;
        case Scheme::E_SET_PIVOT_B:
            r.m_pivotB.setTransformedPos(transformB(), nextData());
            break;
        case Scheme::E_SET_LINEAR_DOF_A:
            // A direction, so only the rotation is applied; the body's position must not enter.
            r.m_linearAxes[k].setRotatedDir(transformA().getRotation(), nextData());
            break;
        case Scheme::E_SET_LINEAR_DOF_B:
            r.m_linearAxes[k].setRotatedDir(transformB().getRotation(), nextData());
            break;
        case Scheme::E_SET_LINEAR_DOF_W:
            r.m_linearAxes[k] = nextData();
            break;
        case Scheme::E_CONSTRAIN_LINEAR_W:
            linearRow(k);
            break;
        case Scheme::E_CONSTRAIN_ALL_LINEAR_W:
        {
            const zvVector4f axes[3] = {zvVector4f::getConstant<ZV_QUADREAL_1000>(),
                                        zvVector4f::getConstant<ZV_QUADREAL_0100>(),
                                        zvVector4f::getConstant<ZV_QUADREAL_0010>()};
            for (const zvVector4f& axis : axes)
            {
                // Slot 0 serves as scratch space and holds the last axis, world z, after the loop.
                // A later row on axis 0 needs its axis set again by a command placed after this
                // one.
                r.m_linearAxes[0] = axis;
                linearRow(0);
            }
            break;
        }
        case Scheme::E_SET_ANGULAR_BASIS_A:
        case Scheme::E_SET_ANGULAR_BASIS_B:
        {
            // Both bodies share this path; only the transform and the target basis differ. The
            // three vectors are read in the order the kit stored the columns.
            const zvTransformf& t = opcode == Scheme::E_SET_ANGULAR_BASIS_A ? transformA() : transformB();
            zvMatrix3f& basis = opcode == Scheme::E_SET_ANGULAR_BASIS_A ? r.m_basisA : r.m_basisB;
            for (int c = 0; c < 3; c++)
            {
                zvVector4f column;
                column.setRotatedDir(t.getRotation(), nextData());
                basis.setColumn(c, column);
            }
            break;
        }
        case Scheme::E_SET_ANGULAR_BASIS_A_BODY_SPACE:
            r.m_basisA = transformA().getRotation();
            break;
        case Scheme::E_SET_ANGULAR_BASIS_B_BODY_SPACE:
            r.m_basisB = transformB().getRotation();
            break;
        case Scheme::E_CONSTRAIN_ANGULAR_W:
        case Scheme::E_CONSTRAIN_ALL_ANGULAR_W:
        {
            // Basis B's axis c kept perpendicular to basis A's axis a.
            static const int s_pairs[3][2] = {{1, 2}, {2, 0}, {0, 1}};
            // The single form uses B's axis k against A's two other axes. For k = 0 the pairs are
            // A1 with B0 and A2 with B0, which keeps B0 in line with A0 and leaves turning about
            // it free. The full form takes its three pairs from the table and locks all turning.
            const int first = opcode == Scheme::E_CONSTRAIN_ANGULAR_W ? k : 0;
            const int rows = opcode == Scheme::E_CONSTRAIN_ANGULAR_W ? 2 : 3;
            for (int row = 0; row < rows; row++)
            {
                const int a = opcode == Scheme::E_CONSTRAIN_ANGULAR_W ? (first + 1 + row) % 3 : s_pairs[row][0];
                const int b = opcode == Scheme::E_CONSTRAIN_ANGULAR_W ? first : s_pairs[row][1];
                zvp1dAngularBilateralInfo info;
                info.m_zeroErrorAxisAinW = r.m_basisA.getColumn(a);
                info.m_perpZeroErrorAxisBinW = r.m_basisB.getColumn(b);
                // Turning about the cross product of the two axes is what changes the angle
                // between them, so it is the direction the row acts along.
                info.m_constrainedDofW.setCross(info.m_zeroErrorAxisAinW, info.m_perpZeroErrorAxisBinW);
                zvpBuildJacobianSchemaType12(info, in(), m_out);
            }
            break;
        }
        case Scheme::E_SET_ANGULAR_MOTOR:
        {
            // Taken as a writable reference because lanes 1 and 2 carry the previous angle and the
            // turn count to the next step.
            zvVector4f& d = nextData();
            const zvpConstraintMotor* motor = m_scheme.m_motors[int(d.getComponent<0>())];
            zvReal angle = angleAbout(r.m_basisA, r.m_basisB, k);
            // A jump of more than pi between steps is read as a wrap. From 3.1 to -3.1 the
            // difference is -6.2, so turns goes from 0 to 1 and the total becomes about 3.18
            // instead of dropping back. This holds as long as the bodies turn by less than half a
            // turn per step.
            const zvReal previous = d.getComponent<1>();
            zvReal turns = d.getComponent<2>();
            if (angle - previous < -PI)
                turns += 1.0f;
            else if (angle - previous > PI)
                turns -= 1.0f;
            d.setComponent<1>(angle);
            d.setComponent<2>(turns);
            const zvReal total = TWO_PI * turns + angle;
            auto* s = reinterpret_cast<zvpJacobian1dAngularMotorSchema*>(m_out.m_jacobianSchemas);
            // The jacobian is written straight into the output schema. It has to come first,
            // because the motor's input needs the mass it returns and the schema is completed from
            // the motor's output.
            const zvSimdReal mass = zvpBuild1dAngularJacobian(r.m_basisA.getColumn(k), in(), s->m_jac);
            zvpConstraintMotorInput motorIn = {
                mass.getReal(), &in(), lastResults().m_impulseApplied, lastResults().m_internalSolverData,
                0.0f,           -total};
            zvpConstraintMotorOutput motorOut = {};
            zvpMotorBuildJacobian::computeMotorInput(motor, &motorIn, &motorOut);
            zvpWriteAngMotorSchema(motorOut, in(), m_out);
            break;
        }
        case Scheme::E_SET_LINEAR_MOTOR:
        {
            // Only read: the position is measured afresh in each step, so nothing has to be
            // remembered.
            const zvVector4f& d = nextData();
            const zvpConstraintMotor* motor = m_scheme.m_motors[int(d.getComponent<0>())];
            const zvVector4f& axis = r.m_linearAxes[k];
            zvVector4f gap;
            gap.setSub(r.m_pivotA, r.m_pivotB);
            // The offset from B's pivot to A's, measured along the axis. With A at (3, 0, 0), B at
            // (1, 0, 0) and the x axis this is 2, and the motor is given -2.
            const zvReal position = gap.dot<3>(axis).getReal();
            auto* s = reinterpret_cast<zvpJacobian1dLinearMotorSchema*>(m_out.m_jacobianSchemas);
            const zvSimdReal mass = zvpBuildLinearMotorRow(r.m_pivotA, axis, in(), s->m_jac);
            zvpConstraintMotorInput motorIn = {
                mass.getReal(), &in(),    lastResults().m_impulseApplied, lastResults().m_internalSolverData,
                0.0f,           -position};
            zvpConstraintMotorOutput motorOut = {};
            zvpMotorBuildJacobian::computeMotorInput(motor, &motorIn, &motorOut);
            zvpWriteLinMotorSchema(motorOut, in(), m_out);
            break;
        }
        case Scheme::E_SET_LINEAR_LIMIT:
        {
            const zvVector4f& d = nextData();
            zvp1dLinearLimitInfo info;
            info.m_pivotA = r.m_pivotA;
            info.m_pivotB = r.m_pivotB;
            info.m_constrainedDofW = r.m_linearAxes[k];
            info.m_min = d.getComponent<0>();
            info.m_max = d.getComponent<1>();
            zvpBuildJacobianSchemaType8(info, in(), m_out);
            break;
        }
        case Scheme::E_SET_ANGULAR_LIMIT:
        {
            zvVector4f& d = nextData();
            // Within pi of the previous angle however many turns it has made, so that a limit beyond pi
            // holds across the wrap.
            const zvReal angle = zvpUnwrapAngleNear(angleAbout(r.m_basisA, r.m_basisB, k), d.getComponent<2>());
            // Keeps the full unwrapped angle, where the motor keeps a wrapped angle and a turn
            // count.
            d.setComponent<2>(angle);
            zvp1dAngularLimitInfo info;
            info.m_constrainedDofW = r.m_basisA.getColumn(k);
            info.m_computedAngle_min = d.getComponent<0>();
            info.m_computedAngle_max = d.getComponent<1>();
            info.m_computedAngle = angle;
            info.m_tauFactor = in().m_tau;
            zvpBuild1dAngularLimitsSchema(info, in(), m_out);
            break;
        }
        case Scheme::E_SET_CONE_LIMIT:
        {
            const zvVector4f& d = nextData();
            const zvVector4f& a = r.m_basisA.getColumn(k);
            const zvVector4f& b = r.m_basisB.getColumn(k);
            zvVector4f axis;
            axis.setCross(a, b);
            // For unit axes this is the squared sine of the angle between them. Below the
            // threshold, a sine of about 0.00035, the cross product is too short to give a usable
            // direction.
            const zvSimdReal lengthSqrd = axis.lengthSquared<3>();
            if (lengthSqrd.getReal() < 1.1920929e-7f)
            {
                // Aligned axes: nothing to limit this step; the row's result is passed over.
                zvpWriteShiftSolverResultsSchema(m_out.m_jacobianSchemas, 1);
                break;
            }
            axis.mul(lengthSqrd.sqrtInverse());
            // Rounding can push the dot product of two unit axes slightly past 1, for which acos
            // would return NaN.
            const zvReal cosine = zvClamp(a.dot<3>(b).getReal(), -1.0f, 1.0f);
            zvp1dAngularLimitInfo info;
            info.m_constrainedDofW = axis;
            // The acos below gives 0 to pi, so this lower bound is out of reach and only the
            // cone's opening angle limits.
            info.m_computedAngle_min = -TWO_PI;
            info.m_computedAngle_max = std::acos(zvClamp(d.getComponent<0>(), -1.0f, 1.0f));
            info.m_computedAngle = std::acos(cosine);
            info.m_tauFactor = in().m_tau;
            zvpBuild1dAngularLimitsSchema(info, in(), m_out);
            break;
        }
        case Scheme::E_SET_TWIST_LIMIT:
        {
            const zvVector4f& d = nextData();
            // The second operand names the axis whose direction in both bases shows the twist
            // about axis k.
            const int j = operands[1];
            zvp1dAngularLimitInfo info;
            zvpComputeAngleAboutBisector(r.m_basisA.getColumn(k), r.m_basisB.getColumn(k), r.m_basisB.getColumn(j),
                                         r.m_basisA.getColumn(j), info.m_constrainedDofW, &info.m_computedAngle);
            // Turns the sines stored by setTwistLimit back into angles: -0.5 gives about -0.524,
            // which is -pi/6.
            info.m_computedAngle_min = std::asin(zvClamp(d.getComponent<0>(), -1.0f, 1.0f));
            info.m_computedAngle_max = std::asin(zvClamp(d.getComponent<1>(), -1.0f, 1.0f));
            info.m_tauFactor = in().m_tau;
            zvpBuild1dAngularLimitsSchema(info, in(), m_out);
            break;
        }
        case Scheme::E_SET_ANGULAR_FRICTION:
        {
            const zvVector4f& d = nextData();
            zvp1dAngularFrictionInfo info;
            // Points into the working record, so the basis must not change until the row is built.
            info.m_constrainedDofW = &r.m_basisA.getColumn(k);
            info.m_lastSolverResults = &lastResults();
            info.m_maxFrictionTorque = d.getComponent<0>();
            info.m_numFrictionAxes = 1;
            zvpBuild1dAngularFrictionSchemas(info, in(), m_out);
            break;
        }
        case Scheme::E_SET_LINEAR_FRICTION:
        {
            const zvVector4f& d = nextData();
            zvp1dLinearFrictionInfo info;
            // The friction row acts at A's pivot alone; B's pivot is not used.
            info.m_pivot = r.m_pivotA;
            info.m_constrainedDofW = r.m_linearAxes[k];
            info.m_maxFrictionForce = d.getComponent<0>();
            info.m_lastSolverResults = &lastResults();
            zvpBuildJacobianSchemaMaxImpulse(info, in(), m_out);
            break;
        }
        case Scheme::E_SET_STRENGTH:
            // Multiplies the current factor, so sets add up: 0.5 followed by 0.5 leaves a quarter
            // of the query's factor.
            r.m_in.m_virtMassFactor = r.m_in.m_virtMassFactor * nextData().getComponent<0>();
            break;
        case Scheme::E_RESTORE_STRENGTH:
            // Goes straight back to the query's factor, however many sets came before.
            r.m_in.m_virtMassFactor = m_query.m_virtMassFactor;
            break;
        case Scheme::E_DO_RHS_MODIFIER:
            // The modifier gets the whole working record together with its user value, so it sees
            // the pivots, axes and bases set up to this point in the program.
            m_scheme.m_modifiers[m_modifierIndex++]->modifyConstraint(r, k);
            break;
        default:
            break;
        }
    }
} // namespace

// The begin callback runs before the check, so it is called even when the program is refused and
// no rows follow.
void zvpGenericConstraintData::buildJacobian(const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    in.m_beginConstraints(in, out.m_jacobianSchemas, static_cast<zvpSolverResults*>(out.m_constraintRuntime), 8);
    // The program may have been changed since it was written or loaded: every index it uses is checked again.
    if (!m_scheme.isProgramValid())
    {
        ZV_WARN(0x1B6CD4A4, "generic constraint: the program is not valid; no rows are built");
        return;
    }
    // The data array is passed as writable because angular motors and angular limits keep their
    // last angle in it.
    Interpreter(m_scheme, m_scheme.m_data, in, out).run();
}
