#include <Physics/Constraint/Registration/zvpConstraintReflection.h>

#include <Physics/Constraint/Atom/zvpBridgeAtoms.h>
#include <Physics/Constraint/Atom/zvpMotorConstraintAtoms.h>
#include <Physics/Constraint/Atom/zvpWheelFrictionConstraintAtom.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Physics/Constraint/Data/CogWheel/zvpCogWheelConstraintData.h>
#include <Physics/Constraint/Data/DeformableFixed/zvpDeformableFixedConstraintData.h>
#include <Physics/Constraint/Data/Fixed/zvpFixedConstraintData.h>
#include <Physics/Constraint/Data/Hinge/zvpHingeConstraintData.h>
#include <Physics/Constraint/Data/HingeLimits/zvpHingeLimitsData.h>
#include <Physics/Constraint/Data/LimitedHinge/zvpLimitedHingeConstraintData.h>
#include <Physics/Constraint/Data/LinearClearance/zvpLinearClearanceConstraintData.h>
#include <Physics/Constraint/Data/PointToPath/zvpLinearParametricCurve.h>
#include <Physics/Constraint/Data/PointToPath/zvpPointToPathConstraintData.h>
#include <Physics/Constraint/Data/PointToPlane/zvpPointToPlaneConstraintData.h>
#include <Physics/Constraint/Data/Prismatic/zvpPrismaticConstraintData.h>
#include <Physics/Constraint/Data/Pulley/zvpPulleyConstraintData.h>
#include <Physics/Constraint/Data/RackAndPinion/zvpRackAndPinionConstraintData.h>
#include <Physics/Constraint/Data/Ragdoll/zvpRagdollConstraintData.h>
#include <Physics/Constraint/Data/RagdollLimits/zvpRagdollLimitsData.h>
#include <Physics/Constraint/Data/Rotational/zvpRotationalConstraintData.h>
#include <Physics/Constraint/Data/StiffSpring/zvpStiffSpringConstraintData.h>
#include <Physics/Constraint/Data/Wheel/zvpWheelConstraintData.h>
#include <Physics/Constraint/Data/WheelFriction/zvpWheelFrictionConstraintData.h>
#include <Physics/Constraint/Motor/zvpCallbackConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpPositionConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpSpringDamperConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpVelocityConstraintMotor.h>

void zvpAngMotorConstraintAtom_finish(zvpAngMotorConstraintAtom& atom, int)
{
    atom.m_initializedOffset = -1;
    atom.m_previousTargetAngleOffset = -1;
    atom.m_correspondingAngLimitSolverResultOffset = -1;
}

void zvpLinMotorConstraintAtom_finish(zvpLinMotorConstraintAtom& atom, int)
{
    atom.m_initializedOffset = -1;
    atom.m_previousTargetPositionOffset = -1;
}

void zvpRagdollMotorConstraintAtom_finish(zvpRagdollMotorConstraintAtom& atom, int)
{
    atom.m_initializedOffset = -1;
    atom.m_previousTargetAnglesOffset = -1;
}

void zvpWheelFrictionConstraintAtom_finish(zvpWheelFrictionConstraintAtom& atom, int finishFlag)
{
    if (!finishFlag)
        return;
    for (int i = 0; i < 2; i++)
        atom.m_frictionImpulse[i] = atom.m_slipImpulse[i] = 0.0f;
}

void zvpBridgeAtoms_finish(zvpBridgeAtoms& atoms, int finishFlag)
{
    if (finishFlag)
        atoms.m_bridgeAtom.init(atoms.m_bridgeAtom.m_constraintData);
}

namespace
{
    // The joints' runtime layouts are fixed by their atoms: a finished joint takes its motor's offsets from a
    // freshly built atoms record of its class.
    template <class DATA> void linearMotorFix(DATA& data, int finishFlag)
    {
        zvpLinMotorConstraintAtom_finish(data.m_atoms.m_motor, finishFlag);
        if (!finishFlag)
            return;
        const decltype(data.m_atoms) standard;
        data.m_atoms.m_motor.m_initializedOffset = standard.m_motor.m_initializedOffset;
        data.m_atoms.m_motor.m_previousTargetPositionOffset = standard.m_motor.m_previousTargetPositionOffset;
    }

    void limitedHingeFix(zvpLimitedHingeConstraintData& data, int finishFlag)
    {
        zvpAngMotorConstraintAtom& motor = data.m_atoms.m_angMotor;
        zvpAngMotorConstraintAtom_finish(motor, finishFlag);
        if (!finishFlag)
            return;
        const zvpLimitedHingeConstraintDataAtoms standard;
        motor.m_initializedOffset = standard.m_angMotor.m_initializedOffset;
        motor.m_previousTargetAngleOffset = standard.m_angMotor.m_previousTargetAngleOffset;
        motor.m_correspondingAngLimitSolverResultOffset = standard.m_angMotor.m_correspondingAngLimitSolverResultOffset;
    }

    /// A cone limit stored with stabilisation keeps it; its offset is written again.
    template <class DATA> void coneStabilizationFix(DATA& data, int finishFlag)
    {
        if (finishFlag && data.m_atoms.m_coneLimit.m_memOffsetToAngleOffset != 0)
            data.setConeLimitStabilization(true);
    }

    void ragdollFix(zvpRagdollConstraintData& data, int finishFlag)
    {
        zvpRagdollMotorConstraintAtom& motor = data.m_atoms.m_ragdollMotors;
        zvpRagdollMotorConstraintAtom_finish(motor, finishFlag);
        if (finishFlag)
        {
            const zvpRagdollConstraintDataAtoms standard;
            motor.m_initializedOffset = standard.m_ragdollMotors.m_initializedOffset;
            motor.m_previousTargetAnglesOffset = standard.m_ragdollMotors.m_previousTargetAnglesOffset;
        }
        coneStabilizationFix(data, finishFlag);
    }

    void ragdollLimitsFix(zvpRagdollLimitsData& data, int finishFlag)
    {
        coneStabilizationFix(data, finishFlag);
    }

    void wheelFrictionFix(zvpWheelFrictionConstraintData& data, int finishFlag)
    {
        zvpWheelFrictionConstraintAtom_finish(data.m_atoms.m_friction, finishFlag);
    }

    void pointToPathFix(zvpPointToPathConstraintData& data, int finishFlag)
    {
        // The loaded bridge names the saved object: it is pointed at this one.
        if (finishFlag)
            data.m_atoms.m_bridgeAtom.init(&data);
    }

    /// A stored function address belongs to the saving run: calling it would jump anywhere.
    void callbackMotorFix(zvpCallbackConstraintMotor& motor, int finishFlag)
    {
        if (finishFlag)
            motor.m_callbackFunc = ZV_NULL;
    }

    /// A file's distances may have another length than its points: they are derived again.
    void linearCurveFix(zvpLinearParametricCurve& curve, int finishFlag)
    {
        if (finishFlag)
            curve.recomputeDistances();
    }
} // namespace

#define ZVP_DEFINE_CONSTRAINT_RECORD(CLASS, PARENT) ZVP_DEFINE_CLASS_RECORD(CLASS, PARENT)
ZVP_CONSTRAINT_RECORD_CLASSES(ZVP_DEFINE_CONSTRAINT_RECORD)
#undef ZVP_DEFINE_CONSTRAINT_RECORD
ZVP_CONSTRAINT_HOOKED_CLASSES(ZVP_DEFINE_FINISH_HOOKS)

void zvpConstraintReflection_setVtables()
{
#define ZVP_SET_CONSTRAINT_VTABLE(CLASS, PARENT, FIX) CLASS##TypeInfo.m_vtable = CLASS##_getVtable();
    ZVP_CONSTRAINT_HOOKED_CLASSES(ZVP_SET_CONSTRAINT_VTABLE)
#undef ZVP_SET_CONSTRAINT_VTABLE
}
