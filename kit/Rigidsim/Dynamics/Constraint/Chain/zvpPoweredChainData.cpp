/*
 * Builds the solver rows for a chain whose links each have a ball-and-socket part and three
 * motor-driven angular rows. Link records collect in m_infos, and the sizes reported from their
 * count fix the layout of the schema and runtime. On each build, buildJacobian reads last step's
 * results, motor state bytes and previous target frames from the runtime, turns them into motor
 * inputs, and hands the finished rows to the chain builder. enableMotor and disableMotor edit
 * those same state bytes between builds, so they need a chain that already has a runtime.
 */
#include <Rigidsim/Dynamics/Constraint/Chain/zvpPoweredChainData.h>

#include <Physics/Constraint/Motor/zvpConstraintMotor.h>
#include <Physics/ConstraintSolver/Constraint/Chain/zvpChainBuildJacobian.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Physics/ConstraintSolver/Constraint/Chain/zvpPoweredChainSolverUtil.h>
#include <Physics/ConstraintSolver/Constraint/Motor/zvpMotorBuildJacobian.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpChainJacobianSetup.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/Base/System/Error/zvError.h>

#include <bit>
#include <cstring>

// bit_cast fixes the exact 32 bits of the two additive terms, and compiles only while zvReal is 32
// bits wide.
zvpPoweredChainData::zvpPoweredChainData()
    : m_tau(0.6f), m_damping(1.0f), m_cfmLinAdd(std::bit_cast<zvReal>(0x324CCCCDu)), m_cfmLinMul(1.0f),
      m_cfmAngAdd(std::bit_cast<zvReal>(0x324CCCCDu)), m_cfmAngMul(1.0f), m_maxErrorDistance(0.1f)
{
}

zvpPoweredChainData::~zvpPoweredChainData()
{
    for (ConstraintInfo& info : m_infos)
        for (zvpConstraintMotor*& motor : info.m_motors)
            zvpConstraintMotor::releaseMotor(motor);
}

void zvpPoweredChainData::addConstraintInfo(const zvVector4f& pivotInA, const zvVector4f& pivotInB,
                                            const zvQuaternionf& aTc, zvpConstraintMotor* xMotor,
                                            zvpConstraintMotor* yMotor, zvpConstraintMotor* zMotor)
{
    ConstraintInfo info;
    info.m_pivotInA = pivotInA;
    info.m_pivotInB = pivotInB;
    info.m_aTc = aTc;
    info.m_bTc = zvQuaternionf::getIdentity();
    // The struct has no initialisers, so without this line replaceMotor would be handed
    // indeterminate pointers.
    info.m_motors[0] = info.m_motors[1] = info.m_motors[2] = ZV_NULL;
    zvpConstraintMotor::replaceMotor(info.m_motors[0], xMotor);
    zvpConstraintMotor::replaceMotor(info.m_motors[1], yMotor);
    zvpConstraintMotor::replaceMotor(info.m_motors[2], zMotor);
    info.m_switchBodies = false;
    // The record is copied with its motor pointers, and the local one has no destructor to release
    // them, so the references pass to the array and end in this class's destructor.
    m_infos.pushBack(info);
}

void zvpPoweredChainData::getConstraintInfo(zvpConstraintData::ConstraintInfo& infoOut) const
{
    const int n = m_infos.getSize();
    // The header's size is added because the chain schema starts right behind it in the same
    // buffer.
    fillConstraintInfo(zvpJacobianPoweredChainSchema::getSizeOf(n) + int(sizeof(zvpJacobianHeaderSchema)), 6 * n,
                       infoOut);
}

void zvpPoweredChainData::getRuntimeInfo(zvBool, RuntimeInfo& infoOut) const
{
    const int n = m_infos.getSize();
    // The flag is ignored since the build needs the state bytes and previous frames in any case.
    // Three links take 196 bytes: 144 of results, 3 state bytes padded to 4, and 48 of frames.
    infoOut.m_sizeOfRuntime = getRuntimeSize(n);
    infoOut.m_numSolverResults = 6 * n;
}

zvpSolverResults* zvpPoweredChainData::getSolverResults(void* runtime) const
{
    // Works because the results are the first area of the runtime; moving them would break this
    // cast.
    return static_cast<zvpSolverResults*>(runtime);
}

namespace
{
    /// 2 vec(conj(from) to), along the shorter of the two rotations.
    zvVector4f rotationError(const zvQuaternionf& from, const zvQuaternionf& to)
    {
        zvQuaternionf d;
        // The result is expressed in the axes of from. Twice the imaginary part approximates the
        // angle for small rotations: 0.2 radians about one axis gives about 0.1997.
        d.setInverseMul(from, to);
        zvVector4f e;
        e.setMul(d.getImag(), zvSimdReal(2.0f));
        // A quaternion and its negative are the same rotation, and a negative real part means the
        // long way round. With imaginary x 0.6 and real part -0.8, e.x goes from 1.2 to -1.2.
        if (d.getRealPart().getReal() < 0.0f)
            e.setNeg<3>(e);
        return e;
    }
} // namespace

void zvpPoweredChainData::buildJacobian(const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    zvpChainJacobianSetup setup(in, out, m_infos.getSize());
    const int n = setup.m_numLinks;
    // The header is already written at this point; only the rows are skipped.
    if (n <= 0 || setup.m_runtime == ZV_NULL)
        return;
    // The runtime was laid out for every record; the links built may be fewer.
    const int numRecords = m_infos.getSize();
    const zvpSolverResults* results = static_cast<const zvpSolverResults*>(setup.m_runtime);
    // Offsets must come from the record count, not from n. With four records and two built links
    // the states start at byte 192, whereas n would give 96, in the middle of the results.
    zvUint8* states = getMotorStates(setup.m_runtime, numRecords);
    zvUint8* previousFrames = getPreviousFrames(setup.m_runtime, numRecords);

    zvpJacobianPoweredChainSchema* schema = setup.schema<zvpJacobianPoweredChainSchema>(out);
    zvLocalArray<zvp3dAngularMotorSolverInfo> motors(n);
    motors.setSize(n);
    // The angular rows follow the linear rows of all n links.
    schema->m_numConstraints = zvUint16(n);
    zvp2AngJacobian* angularRows = schema->getAngularRows();
    for (int i = 0; i < n; i++)
    {
        const ConstraintInfo& info = m_infos[i];
        zvVector4f pA, pB;
        setup.setLink(i, info.m_pivotInA, info.m_pivotInB, pA, pB);
        zvpBuildPoweredChainLinkRows(pA, pB, m_maxErrorDistance, setup.m_in, schema->getElement(i));

        zvQuaternionf qA = setup.m_chain->getChainedEntity(i)->getMotion()->getRotation();
        zvQuaternionf qB = setup.m_chain->getChainedEntity(i + 1)->getMotion()->getRotation();
        // Only the rotations trade places here; setup.m_in keeps the chain order, and the rows are
        // built against that.
        if (info.m_switchBodies)
            std::swap(qA, qB);

        zvQuaternionf previous;
        std::memcpy(&previous, previousFrames + 16 * i, sizeof(previous));
        // Sixteen zero bytes cannot be a rotation, so they mark a frame that was never stored. The
        // current target then stands in for the previous one, which makes the target change zero
        // on the first build.
        static const zvUint8 s_zero[16] = {};
        if (std::memcmp(previousFrames + 16 * i, s_zero, sizeof(s_zero)) == 0)
            previous = info.m_aTc;
        // Must follow the read above: this build's target becomes the previous frame of the next
        // build.
        std::memcpy(previousFrames + 16 * i, &info.m_aTc, sizeof(info.m_aTc));

        zvQuaternionf frameB, frameA, framePrevious;
        frameB.setMul(qB, info.m_bTc);
        frameA.setMul(qA, info.m_aTc);
        framePrevious.setMul(qA, previous);
        // e0 is the error against the previous target and e1 the error against the current one.
        // After the subtraction e1 holds only what the target's own movement adds, and the motor
        // receives the two separately.
        zvVector4f e0 = rotationError(framePrevious, frameB);
        zvVector4f e1 = rotationError(frameA, frameB);
        e1.sub(e0);
        // With the bodies swapped the errors were measured from the other side, so both change
        // sign to match rows that still run from body i to body i + 1.
        if (info.m_switchBodies)
        {
            e0.setNeg<3>(e0);
            e1.setNeg<3>(e1);
        }

        zvRotationf axes;
        axes.setFromQuaternion(frameB);
        zvp3dAngularMotorSolverInfo& motorInfo = motors[i];
        // A link axis without a motor keeps these zeros, so its impulse limits are both zero.
        std::memset(static_cast<void*>(&motorInfo), 0, sizeof(motorInfo));
        for (int k = 0; k < 3; k++)
        {
            zvp2AngJacobian& row = angularRows[3 * i + k];
            const zvpConstraintMotor* motor = info.m_motors[k];
            ZV_ASSERT(0xf032ef45, motor != ZV_NULL, "You must supply motors for this constraint to work");
            // Built even when the motor is null, because the solver gets three angular rows for
            // each link; the right side is then set to zero.
            const zvSimdReal mass = zvpBuild1dAngularJacobian(axes.getColumn(k), setup.m_in, row);
            if (motor == ZV_NULL)
            {
                row.setRhs(zvSimdReal_0);
                continue;
            }
            // Each link owns six results and its motors use the last three: link 1, motor 2 reads
            // result 11.
            const zvpSolverResults& last = results[6 * i + 3 + k];
            zvpConstraintMotorInput motorIn;
            motorIn.m_virtualMass = mass.getReal();
            motorIn.m_stepInfo = &setup.m_in;
            motorIn.m_lastImpulse = last.m_impulseApplied;
            motorIn.m_lastRhsResidual = last.m_internalSolverData;
            motorIn.m_deltaTarget = e1.getComponent(k);
            motorIn.m_positionError = e0.getComponent(k);
            zvpConstraintMotorOutput motorOut;
            std::memset(static_cast<void*>(&motorOut), 0, sizeof(motorOut));
            zvpMotorBuildJacobian::computeMotorInput(motor, &motorIn, &motorOut);
            zvp1dMotorSolverInfo& m = motorInfo.m_motorInfos[k];
            // Motors give forces, but the solver limits impulses, hence the product with the micro
            // step's duration.
            m.m_maxImpulse = motorOut.m_maxForce * setup.m_in.m_microStepDeltaTime;
            m.m_minImpulse = motorOut.m_minForce * setup.m_in.m_microStepDeltaTime;
            m.m_velocity = motorOut.m_targetVelocity;
            m.m_tau = motorOut.m_tau;
            m.m_damping = motorOut.m_damping;
            // Dividing the position term by the substep time turns it into the velocity the row
            // works with.
            row.setRhs(zvSimdReal(motorOut.m_rhsPosition * setup.m_in.m_substepInvDeltaTime));
        }
        motorInfo.m_state = states[i];
    }
    setup.checkAccumulators();

    zvpPoweredChainBuildJacobianParams params;
    params.m_numConstraints = n;
    params.m_tau = m_tau;
    params.m_damping = m_damping;
    params.m_cfm = zvpCfmParam{m_cfmLinAdd, m_cfmLinMul, m_cfmAngAdd, m_cfmAngMul};
    params.m_accumulators = setup.m_offsets.begin();
    params.m_accumsBase = setup.m_accumulatorsBase;
    params.m_motorsState = motors.begin();
    params.m_userWord = 0;
    // The solver parameters get the runtime's own state bytes, not a copy, so whatever is written
    // through them is seen by the next build.
    params.m_childConstraintStatusWriteBackBuffer = states;
    // One past the last angular row of the built links, not of all records.
    params.m_jacobiansEnd = angularRows + 3 * n;
    zvpBuildPoweredChainJacobian(params, out);
}

namespace
{
    /// The state bytes of a powered chain in a world, or null (reported) when there are none to change.
    zvUint8* findMotorStates(zvpConstraintChainInstance* instance, int constraintIndex, int motorIndex)
    {
        ZV_ASSERT(0xad7899dd, motorIndex >= 0 && motorIndex <= 2, "motorIndex must be in [1,3] range");
        ZV_ASSERT(0xf056d145, instance->getOwner() != ZV_NULL,
                  "You cannot access internal, this constraint is not added to the world yet");
        const zvpConstraintData* data = instance->getData();
        void* runtime = instance->m_internal != ZV_NULL ? instance->m_internal->m_runtime : ZV_NULL;
        const int numBodies = instance->getNumChainedEntities();
        const int numLinks = numBodies > 1 ? numBodies - 1 : 0;
        if (data->getType() != zvpConstraintData::CONSTRAINT_TYPE_POWERED_CHAIN || runtime == ZV_NULL ||
            constraintIndex < 0 || constraintIndex >= numLinks || motorIndex < 0 || motorIndex > 2)
        {
            ZV_WARN(0xad8bdd9d, "Wrong constraint type or no runtime or constraintIndex out of range.");
            return ZV_NULL;
        }
        const int numRecords = static_cast<const zvpPoweredChainData*>(data)->m_infos.getSize();
        // The state area has one byte per record, so a link beyond the records has no byte even
        // though its bodies exist.
        if (constraintIndex >= numRecords)
        {
            ZV_WARN(0xad8bdd9d, "Wrong constraint type or no runtime or constraintIndex out of range.");
            return ZV_NULL;
        }
        return zvpPoweredChainData::getMotorStates(runtime, numRecords) + constraintIndex;
    }

    void setMotorState(zvpConstraintChainInstance* instance, int constraintIndex, int motorIndex, int state)
    {
        zvUint8* byte = findMotorStates(instance, constraintIndex, motorIndex);
        if (byte == ZV_NULL)
            return;
        // Each motor has two bits, motor 0 the lowest. Disabling motor 1 in a byte of 42 clears
        // bits 2 and 3 and leaves 34, with the other two motors untouched.
        const int shift = 2 * motorIndex;
        *byte = zvUint8((*byte & ~(3 << shift)) | (state << shift));
    }
} // namespace

void zvpPoweredChainData::enableMotor(zvpConstraintChainInstance* instance, int constraintIndex, int motorIndex)
{
    setMotorState(instance, constraintIndex, motorIndex, 2);
}

void zvpPoweredChainData::disableMotor(zvpConstraintChainInstance* instance, int constraintIndex, int motorIndex)
{
    setMotorState(instance, constraintIndex, motorIndex, 0);
}
