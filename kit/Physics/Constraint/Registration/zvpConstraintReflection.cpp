/*
 * Describes the constraint library's atoms, joints and motors as constant member tables and class
 * records, and supplies the step that finishes an object whose bytes were loaded in place. The
 * tables feed the records, zvpConstraintRecordOf looks records up by C++ type, and the finish code
 * walks them to find bools, atom types and offsets. For a listed class with type info the order is
 * bools, atom layout, the class's own fix-up, then row counts. One class list drives the lookups,
 * the type infos and the virtual tables.
 */
#include <Physics/Constraint/Registration/zvpConstraintReflection.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/System/Error/zvError.h>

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
#include <Physics/Constraint/Data/zvpWrappedConstraintData.h>
#include <Physics/Constraint/Motor/zvpCallbackConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpPositionConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpSpringDamperConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpVelocityConstraintMotor.h>

#include <bit>
#include <cstring>

// The data and motor classes have virtual tables; their offsets are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

void zvpAngMotorConstraintAtom_finish(zvpAngMotorConstraintAtom& atom, int)
{
    // The three offsets go to -1 whatever the int argument is, because files leave them out and
    // the loaded bytes mean nothing here. An atom finished alone keeps -1; inside a limited hinge,
    // limitedHingeFix then writes the offsets of that joint's layout.
    atom.m_initializedOffset = -1;
    atom.m_previousTargetAngleOffset = -1;
    atom.m_correspondingAngLimitSolverResultOffset = -1;
}

void zvpLinMotorConstraintAtom_finish(zvpLinMotorConstraintAtom& atom, int)
{
    // Both offsets are reset without looking at the flag. Prismatic and linear clearance joints
    // replace the -1 values in linearMotorFix, so -1 after finishing means the atom was not
    // completed through such a joint with a nonzero flag.
    atom.m_initializedOffset = -1;
    atom.m_previousTargetPositionOffset = -1;
}

void zvpRagdollMotorConstraintAtom_finish(zvpRagdollMotorConstraintAtom& atom, int)
{
    // The ragdoll motor has two runtime offsets, with no limit result offset like the one of the
    // angular motor. ragdollFix fills them in again after this reset when its flag is nonzero.
    atom.m_initializedOffset = -1;
    atom.m_previousTargetAnglesOffset = -1;
}

void zvpWheelFrictionConstraintAtom_finish(zvpWheelFrictionConstraintAtom& atom, int finishFlag)
{
    // A zero flag leaves the atom as it is. This differs from the motor atoms above, which are
    // reset for either value, so a caller that passes 0 keeps the two impulse arrays.
    if (!finishFlag)
        return;
    // Both impulse arrays are listed in s_wheelFrictionMembers without IGNORED, so loaded bytes
    // can hold saved values; entries 0 and 1 of each are cleared here so that a finished wheel
    // starts with no impulse.
    for (int i = 0; i < 2; i++)
        atom.m_frictionImpulse[i] = atom.m_slipImpulse[i] = 0.0f;
}

void zvpBridgeAtoms_finish(zvpBridgeAtoms& atoms, int finishFlag)
{
    // init runs again on the data pointer the bridge already holds, so the owner does not change.
    // The atom's build function is marked IGNORED in s_bridgeMembers and cannot come from a file.
    // A point-to-path joint goes through pointToPathFix instead, which passes the joint itself.
    if (finishFlag)
        atoms.m_bridgeAtom.init(atoms.m_bridgeAtom.m_constraintData);
}

namespace
{
    // The joints' runtime layouts are fixed by their atoms: a finished joint takes its motor's offsets from a
    // freshly built atoms record of its class.
    template <class DATA> void linearMotorFix(DATA& data, int finishFlag)
    {
        // The reset comes first and for either flag value. With a zero flag the function ends
        // there and the offsets stay -1; with a nonzero flag the two assignments at the end
        // overwrite them.
        zvpLinMotorConstraintAtom_finish(data.m_atoms.m_motor, finishFlag);
        if (!finishFlag)
            return;
        // Building a whole atoms record on the stack is how the right offsets are found: a default
        // record already has those of this class, so the numbers need no second copy here. DATA
        // must have an m_atoms with an m_motor, as the prismatic and linear clearance joints do.
        const decltype(data.m_atoms) standard;
        // Just the two offsets are copied. Target position, motor pointer, axis and enabled state
        // stay as loaded, so the whole atom must not be assigned from the standard one.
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
        // Without this third copy the motor would keep the -1 from the reset, since this offset is
        // also left out of files. A change to the atoms record needs no edit here, because the
        // value is read from a fresh one.
        motor.m_correspondingAngLimitSolverResultOffset = standard.m_angMotor.m_correspondingAngLimitSolverResultOffset;
    }

    /// A cone limit stored with stabilisation keeps it; its offset is written again.
    template <class DATA> void coneStabilizationFix(DATA& data, int finishFlag)
    {
        // With a zero flag neither limit is touched. DATA needs m_coneLimit, m_planesLimit and
        // setConeLimitStabilization, which both ragdoll data classes provide.
        if (!finishFlag)
            return;
        // The stored offset serves as a yes/no mark: 0 means no stabilisation and nothing is
        // written, while a stored 12, for example, leads to setConeLimitStabilization(true). The
        // loaded number itself is not relied on.
        if (data.m_atoms.m_coneLimit.m_memOffsetToAngleOffset != 0)
            data.setConeLimitStabilization(true);
        // The planes limit is never stabilised: a stored offset there would point anywhere in the runtime.
        data.m_atoms.m_planesLimit.m_memOffsetToAngleOffset = 0;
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
        // Called outside the block because it tests the flag itself; it works on the two limit
        // atoms and does not depend on the motor offsets set above.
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

namespace
{
    typedef zvClassMember M;
    // Members with this flag stay in the table, so code that walks a record can see them, but they
    // are left out of files. A finish step must give them a value if the loaded object needs one.
    constexpr int IGNORED = M::SERIALIZE_IGNORED;
    // Marks a pointer to an object that someone else keeps alive, here the bridge's constraint
    // data and the wheel's shared axle. Owning pointers such as the motor slots are listed without
    // it.
    constexpr int NOT_OWNED = M::NOT_OWNED;
    constexpr int ALIGN_16 = M::ALIGN_16;

    // The atom base and its enums.
    typedef zvpConstraintAtom Atom;
    // The table is written by hand: a new atom type in zvpConstraintAtom has to be added here as
    // well, or it has no name in the reflected enum. FIRST_MODIFIER_TYPE, LAST_MODIFIER_TYPE and
    // TYPE_MAX are entries too, so the number of items is not the number of atom kinds.
    constexpr zvClassEnum::Item s_atomTypeItems[] = {
        ZV_ENUM_ITEM(Atom, TYPE_INVALID),
        ZV_ENUM_ITEM(Atom, TYPE_BRIDGE),
        ZV_ENUM_ITEM(Atom, TYPE_SET_LOCAL_TRANSFORMS),
        ZV_ENUM_ITEM(Atom, TYPE_SET_LOCAL_TRANSLATIONS),
        ZV_ENUM_ITEM(Atom, TYPE_SET_LOCAL_ROTATIONS),
        ZV_ENUM_ITEM(Atom, TYPE_BALL_SOCKET),
        ZV_ENUM_ITEM(Atom, TYPE_STIFF_SPRING),
        ZV_ENUM_ITEM(Atom, TYPE_LIN),
        ZV_ENUM_ITEM(Atom, TYPE_LIN_SOFT),
        ZV_ENUM_ITEM(Atom, TYPE_LIN_LIMIT),
        ZV_ENUM_ITEM(Atom, TYPE_LIN_FRICTION),
        ZV_ENUM_ITEM(Atom, TYPE_LIN_MOTOR),
        ZV_ENUM_ITEM(Atom, TYPE_2D_ANG),
        ZV_ENUM_ITEM(Atom, TYPE_ANG),
        ZV_ENUM_ITEM(Atom, TYPE_ANG_LIMIT),
        ZV_ENUM_ITEM(Atom, TYPE_TWIST_LIMIT),
        ZV_ENUM_ITEM(Atom, TYPE_CONE_LIMIT),
        ZV_ENUM_ITEM(Atom, TYPE_ANG_FRICTION),
        ZV_ENUM_ITEM(Atom, TYPE_ANG_MOTOR),
        ZV_ENUM_ITEM(Atom, TYPE_RAGDOLL_MOTOR),
        ZV_ENUM_ITEM(Atom, TYPE_PULLEY),
        ZV_ENUM_ITEM(Atom, TYPE_RACK_AND_PINION),
        ZV_ENUM_ITEM(Atom, TYPE_COG_WHEEL),
        ZV_ENUM_ITEM(Atom, TYPE_SETUP_STABILIZATION),
        ZV_ENUM_ITEM(Atom, TYPE_3D_ANG),
        ZV_ENUM_ITEM(Atom, TYPE_DEFORMABLE_3D_LIN),
        ZV_ENUM_ITEM(Atom, TYPE_DEFORMABLE_3D_ANG),
        ZV_ENUM_ITEM(Atom, TYPE_OVERWRITE_PIVOT),
        ZV_ENUM_ITEM(Atom, TYPE_WHEEL_FRICTION),
        ZV_ENUM_ITEM(Atom, TYPE_CONTACT),
        ZV_ENUM_ITEM(Atom, FIRST_MODIFIER_TYPE),
        ZV_ENUM_ITEM(Atom, TYPE_MODIFIER_SOFT_CONTACT),
        ZV_ENUM_ITEM(Atom, TYPE_MODIFIER_MASS_CHANGER),
        ZV_ENUM_ITEM(Atom, TYPE_MODIFIER_VISCOUS_SURFACE),
        ZV_ENUM_ITEM(Atom, TYPE_MODIFIER_MOVING_SURFACE),
        ZV_ENUM_ITEM(Atom, TYPE_MODIFIER_IGNORE_CONSTRAINT),
        ZV_ENUM_ITEM(Atom, TYPE_MODIFIER_CENTER_OF_MASS_CHANGER),
        ZV_ENUM_ITEM(Atom, LAST_MODIFIER_TYPE),
        ZV_ENUM_ITEM(Atom, TYPE_MAX),
    };
    constexpr zvClassEnum::Item s_callbackRequestItems[] = {
        ZV_ENUM_ITEM(Atom, CALLBACK_REQUEST_NONE),
        ZV_ENUM_ITEM(Atom, CALLBACK_REQUEST_NEW_CONTACT_POINT),
        ZV_ENUM_ITEM(Atom, CALLBACK_REQUEST_SETUP_PPU_ONLY),
        ZV_ENUM_ITEM(Atom, CALLBACK_REQUEST_SETUP_CALLBACK),
        ZV_ENUM_ITEM(Atom, CALLBACK_REQUEST_CONTACT_POINT_CALLBACK),
    };
    constexpr zvClassEnum::Item s_solvingMethodItems[] = {
        ZV_ENUM_ITEM(Atom, METHOD_STABILIZED),
        ZV_ENUM_ITEM(Atom, METHOD_OLD),
    };
    // The order of the three entries matters: the pointers below pick AtomType at index 0 and
    // SolvingMethod at index 2. An enum inserted in front would silently hand the wrong names to
    // the members that use them.
    constexpr zvClassEnum s_atomEnums[] = {
        ZV_ENUM("AtomType", s_atomTypeItems),
        ZV_ENUM("CallbackRequest", s_callbackRequestItems),
        ZV_ENUM("SolvingMethod", s_solvingMethodItems),
    };
    constexpr const zvClassEnum* s_atomTypeEnum = &s_atomEnums[0];
    constexpr const zvClassEnum* s_solvingMethodEnum = &s_atomEnums[2];
    // m_type is kept as a 16-bit value. restoreAtomLayout counts on this member being the first
    // two bytes of an atom, so a change of its size or place has to be followed there.
    constexpr zvClassMember s_atomMembers[] = {
        ZV_MEMBER(Atom, m_type, ENUM, UINT16, ZV_NULL, s_atomTypeEnum),
    };

    // The atoms, in the order of their records.
    constexpr zvClassMember s_2dAngMembers[] = {
        ZV_MEMBER(zvp2dAngConstraintAtom, m_freeRotationAxis, UINT8, VOID),
        ZV_MEMBER(zvp2dAngConstraintAtom, m_padding, UINT8, VOID),
    };
    // The current versions of this atom and the stabilization atom store no
    // padding: the bytes stay named in the record but are left out of files.
    constexpr zvClassMember s_3dAngMembers[] = {
        ZV_MEMBER(zvp3dAngConstraintAtom, m_padding, UINT8, VOID, ZV_NULL, ZV_NULL, IGNORED),
    };
    // The first and num members decide how many rows the atom asks for, and restoreRowCounts finds
    // them by the start of their names and their UINT8 type. Renaming or widening either would
    // take it out of that check.
    constexpr zvClassMember s_angMembers[] = {
        ZV_MEMBER(zvpAngConstraintAtom, m_firstConstrainedAxis, UINT8, VOID),
        ZV_MEMBER(zvpAngConstraintAtom, m_numConstrainedAxes, UINT8, VOID),
        ZV_MEMBER(zvpAngConstraintAtom, m_padding, UINT8, VOID),
    };
    typedef zvpAngFrictionConstraintAtom AngFriction;
    // m_firstFrictionAxis and m_numFrictionAxes are also matched by name in restoreRowCounts.
    // m_isEnabled is a UINT8 here, not a BOOL, so normaliseStoredBools leaves its byte as loaded.
    constexpr zvClassMember s_angFrictionMembers[] = {
        ZV_MEMBER(AngFriction, m_isEnabled, UINT8, VOID),
        ZV_MEMBER(AngFriction, m_firstFrictionAxis, UINT8, VOID),
        ZV_MEMBER(AngFriction, m_numFrictionAxes, UINT8, VOID),
        ZV_MEMBER(AngFriction, m_maxFrictionTorque, REAL, VOID),
        ZV_MEMBER(AngFriction, m_padding, UINT8, VOID),
    };
    typedef zvpAngLimitConstraintAtom AngLimit;
    constexpr zvClassMember s_angLimitMembers[] = {
        ZV_MEMBER(AngLimit, m_isEnabled, UINT8, VOID),
        ZV_MEMBER(AngLimit, m_limitAxis, UINT8, VOID),
        ZV_MEMBER(AngLimit, m_minAngle, REAL, VOID),
        ZV_MEMBER(AngLimit, m_maxAngle, REAL, VOID),
        ZV_MEMBER(AngLimit, m_angularLimitsTauFactor, REAL, VOID),
    };
    // The runtime offsets belong to the instance that computed them.
    typedef zvpAngMotorConstraintAtom AngMotor;
    // The three offsets are INT16 and IGNORED, so restoreAtomLayout, which looks for INT8 members,
    // does not handle them; limitedHingeFix does. m_motor names the abstract motor class, so the
    // object behind it can be of a class derived from that.
    constexpr zvClassMember s_angMotorMembers[] = {
        ZV_MEMBER(AngMotor, m_isEnabled, BOOL, VOID),
        ZV_MEMBER(AngMotor, m_motorAxis, UINT8, VOID),
        ZV_MEMBER(AngMotor, m_initializedOffset, INT16, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(AngMotor, m_previousTargetAngleOffset, INT16, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(AngMotor, m_correspondingAngLimitSolverResultOffset, INT16, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(AngMotor, m_targetAngle, REAL, VOID),
        ZV_MEMBER(AngMotor, m_motor, POINTER, STRUCT, &zvpConstraintMotorClass),
        ZV_MEMBER(AngMotor, m_padding, UINT8, VOID),
    };
    typedef zvpBallSocketConstraintAtom BallSocket;
    // m_velocityStabilizationFactor is an embedded struct with its own record, so a walk such as
    // normaliseStoredBools descends into it. The table has six members; the defaults below cover
    // five and leave this one out.
    constexpr zvClassMember s_ballSocketMembers[] = {
        ZV_MEMBER(BallSocket, m_solvingMethod, ENUM, UINT8, ZV_NULL, s_solvingMethodEnum),
        ZV_MEMBER(BallSocket, m_bodiesToNotify, UINT8, VOID),
        ZV_MEMBER(BallSocket, m_velocityStabilizationFactor, STRUCT, VOID, &zvUFloat8Class),
        ZV_MEMBER(BallSocket, m_enableLinearImpulseLimit, BOOL, VOID),
        ZV_MEMBER(BallSocket, m_breachImpulse, REAL, VOID),
        ZV_MEMBER(BallSocket, m_inertiaStabilizationFactor, REAL, VOID),
    };
    // Default values for members of the ball socket, tied to its table by name; this is the one
    // atom whose record is given such a table. The breach impulse is written as raw bits so the
    // exact float is fixed at compile time, without rounding from a decimal literal.
    constexpr auto s_ballSocketDefaults = zvReflect::defaults(
        s_ballSocketMembers, ZV_DEFAULT_VALUE(BallSocket, m_solvingMethod, zvUint8(Atom::METHOD_OLD)),
        ZV_DEFAULT_ZERO(BallSocket, m_bodiesToNotify), ZV_DEFAULT_ZERO(BallSocket, m_enableLinearImpulseLimit),
        ZV_DEFAULT_VALUE(BallSocket, m_breachImpulse, std::bit_cast<zvReal>(0x7F7FFFEEu)),
        ZV_DEFAULT_ZERO(BallSocket, m_inertiaStabilizationFactor));
    typedef zvpCogWheelConstraintAtom CogWheel;
    // The three memOffsetTo members are INT8 and stored, in contrast to the INT16 motor offsets. A
    // loaded value that differs from a fresh atom's is put back by restoreAtomLayout, which
    // selects them by type and name prefix.
    constexpr zvClassMember s_cogWheelMembers[] = {
        ZV_MEMBER(CogWheel, m_cogWheelRadiusA, REAL, VOID),
        ZV_MEMBER(CogWheel, m_cogWheelRadiusB, REAL, VOID),
        ZV_MEMBER(CogWheel, m_isScrew, BOOL, VOID),
        ZV_MEMBER(CogWheel, m_memOffsetToInitialAngleOffset, INT8, VOID),
        ZV_MEMBER(CogWheel, m_memOffsetToPrevAngle, INT8, VOID),
        ZV_MEMBER(CogWheel, m_memOffsetToRevolutionCounter, INT8, VOID),
    };
    typedef zvpConeLimitConstraintAtom ConeLimit;
    constexpr zvClassEnum::Item s_measurementModeItems[] = {
        ZV_ENUM_ITEM(ConeLimit, ZERO_WHEN_VECTORS_ALIGNED),
        ZV_ENUM_ITEM(ConeLimit, ZERO_WHEN_VECTORS_PERPENDICULAR),
    };
    constexpr zvClassEnum s_coneLimitEnums[] = {ZV_ENUM("MeasurementMode", s_measurementModeItems)};
    // m_memOffsetToAngleOffset is UINT8, and that difference in type keeps it out of
    // restoreAtomLayout's INT8 test. It has to stay as loaded until coneStabilizationFix has read
    // it, because a nonzero value there records that stabilisation was on.
    constexpr zvClassMember s_coneLimitMembers[] = {
        ZV_MEMBER(ConeLimit, m_isEnabled, UINT8, VOID),
        ZV_MEMBER(ConeLimit, m_twistAxisInA, UINT8, VOID),
        ZV_MEMBER(ConeLimit, m_refAxisInB, UINT8, VOID),
        ZV_MEMBER(ConeLimit, m_angleMeasurementMode, ENUM, UINT8, ZV_NULL, &s_coneLimitEnums[0]),
        ZV_MEMBER(ConeLimit, m_memOffsetToAngleOffset, UINT8, VOID),
        ZV_MEMBER(ConeLimit, m_minAngle, REAL, VOID),
        ZV_MEMBER(ConeLimit, m_maxAngle, REAL, VOID),
        ZV_MEMBER(ConeLimit, m_angularLimitsTauFactor, REAL, VOID),
        ZV_MEMBER(ConeLimit, m_padding, UINT8, VOID),
    };
    typedef zvpDeformableAngConstraintAtom DeformableAng;
    constexpr zvClassMember s_deformableAngMembers[] = {
        ZV_MEMBER(DeformableAng, m_offset, QUATERNION, VOID),
        ZV_MEMBER(DeformableAng, m_yieldStrengthDiag, VECTOR4, VOID),
        ZV_MEMBER(DeformableAng, m_yieldStrengthOffDiag, VECTOR4, VOID),
        ZV_MEMBER(DeformableAng, m_ultimateStrengthDiag, VECTOR4, VOID),
        ZV_MEMBER(DeformableAng, m_ultimateStrengthOffDiag, VECTOR4, VOID),
    };
    typedef zvpDeformableLinConstraintAtom DeformableLin;
    constexpr zvClassMember s_deformableLinMembers[] = {
        ZV_MEMBER(DeformableLin, m_offset, VECTOR4, VOID),
        ZV_MEMBER(DeformableLin, m_yieldStrengthDiag, VECTOR4, VOID),
        ZV_MEMBER(DeformableLin, m_yieldStrengthOffDiag, VECTOR4, VOID),
        ZV_MEMBER(DeformableLin, m_ultimateStrengthDiag, VECTOR4, VOID),
        ZV_MEMBER(DeformableLin, m_ultimateStrengthOffDiag, VECTOR4, VOID),
    };
    constexpr zvClassMember s_linMembers[] = {
        ZV_MEMBER(zvpLinConstraintAtom, m_axisIndex, UINT8, VOID),
        ZV_MEMBER(zvpLinConstraintAtom, m_padding, UINT8, VOID),
    };
    typedef zvpLinFrictionConstraintAtom LinFriction;
    constexpr zvClassMember s_linFrictionMembers[] = {
        ZV_MEMBER(LinFriction, m_isEnabled, UINT8, VOID),
        ZV_MEMBER(LinFriction, m_frictionAxis, UINT8, VOID),
        ZV_MEMBER(LinFriction, m_maxFrictionForce, REAL, VOID),
        ZV_MEMBER(LinFriction, m_padding, UINT8, VOID),
    };
    typedef zvpLinLimitConstraintAtom LinLimit;
    constexpr zvClassMember s_linLimitMembers[] = {
        ZV_MEMBER(LinLimit, m_axisIndex, UINT8, VOID),
        ZV_MEMBER(LinLimit, m_min, REAL, VOID),
        ZV_MEMBER(LinLimit, m_max, REAL, VOID),
        ZV_MEMBER(LinLimit, m_padding, UINT8, VOID),
    };
    typedef zvpLinMotorConstraintAtom LinMotor;
    // The offsets are two INT16 members, one fewer than for the angular motor, and are filled by
    // linearMotorFix. The target position and the motor pointer are stored, so a loaded joint
    // resumes with the same target.
    constexpr zvClassMember s_linMotorMembers[] = {
        ZV_MEMBER(LinMotor, m_isEnabled, BOOL, VOID),
        ZV_MEMBER(LinMotor, m_motorAxis, UINT8, VOID),
        ZV_MEMBER(LinMotor, m_initializedOffset, INT16, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(LinMotor, m_previousTargetPositionOffset, INT16, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(LinMotor, m_targetPosition, REAL, VOID),
        ZV_MEMBER(LinMotor, m_motor, POINTER, STRUCT, &zvpConstraintMotorClass),
    };
    typedef zvpLinSoftConstraintAtom LinSoft;
    constexpr zvClassMember s_linSoftMembers[] = {
        ZV_MEMBER(LinSoft, m_axisIndex, UINT8, VOID),
        ZV_MEMBER(LinSoft, m_tau, REAL, VOID),
        ZV_MEMBER(LinSoft, m_damping, REAL, VOID),
        ZV_MEMBER(LinSoft, m_padding, UINT8, VOID),
    };
    constexpr zvClassMember s_overwritePivotMembers[] = {
        ZV_MEMBER(zvpOverwritePivotConstraintAtom, m_copyToPivotBFromPivotA, UINT8, VOID),
        ZV_MEMBER(zvpOverwritePivotConstraintAtom, m_padding, UINT8, VOID),
    };
    typedef zvpPulleyConstraintAtom Pulley;
    constexpr zvClassMember s_pulleyMembers[] = {
        ZV_MEMBER(Pulley, m_fixedPivotAinWorld, VECTOR4, VOID),
        ZV_MEMBER(Pulley, m_fixedPivotBinWorld, VECTOR4, VOID),
        ZV_MEMBER(Pulley, m_ropeLength, REAL, VOID),
        ZV_MEMBER(Pulley, m_leverageOnBodyB, REAL, VOID),
    };
    typedef zvpRackAndPinionConstraintAtom RackAndPinion;
    constexpr zvClassMember s_rackAndPinionMembers[] = {
        ZV_MEMBER(RackAndPinion, m_pinionRadiusOrScrewPitch, REAL, VOID),
        ZV_MEMBER(RackAndPinion, m_isScrew, BOOL, VOID),
        ZV_MEMBER(RackAndPinion, m_memOffsetToInitialAngleOffset, INT8, VOID),
        ZV_MEMBER(RackAndPinion, m_memOffsetToPrevAngle, INT8, VOID),
        ZV_MEMBER(RackAndPinion, m_memOffsetToRevolutionCounter, INT8, VOID),
        ZV_MEMBER(RackAndPinion, m_padding, UINT8, VOID),
    };
    typedef zvpRagdollMotorConstraintAtom RagdollMotor;
    constexpr zvClassMember s_ragdollMotorMembers[] = {
        ZV_MEMBER(RagdollMotor, m_isEnabled, BOOL, VOID),
        ZV_MEMBER(RagdollMotor, m_initializedOffset, INT16, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(RagdollMotor, m_previousTargetAnglesOffset, INT16, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(RagdollMotor, m_target_bRca, MATRIX3, VOID),
        ZV_MEMBER(RagdollMotor, m_motors, POINTER, STRUCT, &zvpConstraintMotorClass),
    };
    constexpr zvClassMember s_setLocalRotationsMembers[] = {
        ZV_MEMBER(zvpSetLocalRotationsConstraintAtom, m_rotationA, ROTATION, VOID),
        ZV_MEMBER(zvpSetLocalRotationsConstraintAtom, m_rotationB, ROTATION, VOID),
    };
    constexpr zvClassMember s_setLocalTransformsMembers[] = {
        ZV_MEMBER(zvpSetLocalTransformsConstraintAtom, m_transformA, TRANSFORM, VOID),
        ZV_MEMBER(zvpSetLocalTransformsConstraintAtom, m_transformB, TRANSFORM, VOID),
    };
    constexpr zvClassMember s_setLocalTranslationsMembers[] = {
        ZV_MEMBER(zvpSetLocalTranslationsConstraintAtom, m_translationA, VECTOR4, VOID),
        ZV_MEMBER(zvpSetLocalTranslationsConstraintAtom, m_translationB, VECTOR4, VOID),
    };
    typedef zvpSetupStabilizationAtom Stabilization;
    constexpr zvClassMember s_stabilizationMembers[] = {
        ZV_MEMBER(Stabilization, m_enabled, BOOL, VOID),
        ZV_MEMBER(Stabilization, m_padding, UINT8, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Stabilization, m_maxLinImpulse, REAL, VOID),
        ZV_MEMBER(Stabilization, m_maxAngImpulse, REAL, VOID),
        ZV_MEMBER(Stabilization, m_maxAngle, REAL, VOID),
    };
    constexpr zvClassMember s_stiffSpringMembers[] = {
        ZV_MEMBER(zvpStiffSpringConstraintAtom, m_length, REAL, VOID),
        ZV_MEMBER(zvpStiffSpringConstraintAtom, m_maxLength, REAL, VOID),
    };
    typedef zvpTwistLimitConstraintAtom TwistLimit;
    constexpr zvClassMember s_twistLimitMembers[] = {
        ZV_MEMBER(TwistLimit, m_isEnabled, UINT8, VOID), ZV_MEMBER(TwistLimit, m_twistAxis, UINT8, VOID),
        ZV_MEMBER(TwistLimit, m_refAxis, UINT8, VOID),   ZV_MEMBER(TwistLimit, m_minAngle, REAL, VOID),
        ZV_MEMBER(TwistLimit, m_maxAngle, REAL, VOID),   ZV_MEMBER(TwistLimit, m_angularLimitsTauFactor, REAL, VOID),
        ZV_MEMBER(TwistLimit, m_padding, UINT8, VOID),
    };
    typedef zvpWheelFrictionConstraintAtom::Axle Axle;
    // The axle is a plain struct without the atom base, so its record is registered with no
    // parent. The bool walk does not follow pointers, so m_isFixed is not reached from a wheel
    // friction atom that points at the axle.
    constexpr zvClassMember s_axleMembers[] = {
        ZV_MEMBER(Axle, m_spinVelocity, REAL, VOID),
        ZV_MEMBER(Axle, m_sumVelocity, REAL, VOID),
        ZV_MEMBER(Axle, m_numWheels, INT32, VOID),
        ZV_MEMBER(Axle, m_wheelsSolved, INT32, VOID),
        ZV_MEMBER(Axle, m_stepsSolved, INT32, VOID),
        ZV_MEMBER(Axle, m_invInertia, REAL, VOID),
        ZV_MEMBER(Axle, m_inertia, REAL, VOID),
        ZV_MEMBER(Axle, m_impulseScaling, REAL, VOID),
        ZV_MEMBER(Axle, m_impulseMax, REAL, VOID),
        ZV_MEMBER(Axle, m_isFixed, BOOL, VOID),
        ZV_MEMBER(Axle, m_numWheelsOnGround, INT32, VOID),
    };
    // The axle belongs to the vehicle that shares it between its wheels.
    typedef zvpWheelFrictionConstraintAtom WheelFriction;
    // The friction and slip impulses are stored members and get cleared in
    // zvpWheelFrictionConstraintAtom_finish, so saved values do not survive a finish with a
    // nonzero flag. Both places have to name the same members when one is changed.
    constexpr zvClassMember s_wheelFrictionMembers[] = {
        ZV_MEMBER(WheelFriction, m_isEnabled, UINT8, VOID),
        ZV_MEMBER(WheelFriction, m_forwardAxis, UINT8, VOID),
        ZV_MEMBER(WheelFriction, m_sideAxis, UINT8, VOID),
        ZV_MEMBER(WheelFriction, m_maxFrictionForce, REAL, VOID),
        ZV_MEMBER(WheelFriction, m_torque, REAL, VOID),
        ZV_MEMBER(WheelFriction, m_radius, REAL, VOID),
        ZV_MEMBER(WheelFriction, m_frictionImpulse, REAL, VOID),
        ZV_MEMBER(WheelFriction, m_slipImpulse, REAL, VOID),
        ZV_MEMBER(WheelFriction, m_axle, POINTER, STRUCT, &zvpWheelFrictionConstraintAtomAxleClass, ZV_NULL, NOT_OWNED),
    };
    // The build function is an address of the saving run; the data is the bridge's owner.
    typedef zvpBridgeConstraintAtom Bridge;
    // Without NOT_OWNED the back pointer would make a joint appear to be owned by an atom inside
    // itself.
    constexpr zvClassMember s_bridgeMembers[] = {
        ZV_MEMBER(Bridge, m_buildJacobianFunc, FUNCTIONPOINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Bridge, m_constraintData, POINTER, STRUCT, &zvpConstraintDataClass, ZV_NULL, NOT_OWNED),
        ZV_MEMBER(Bridge, m_padding, UINT8, VOID),
    };
    constexpr zvClassMember s_bridgeAtomsMembers[] = {
        ZV_MEMBER(zvpBridgeAtoms, m_bridgeAtom, STRUCT, VOID, &zvpBridgeConstraintAtomClass),
    };

/// One atom of an atoms record.
#define ZVP_ATOM(RECORD, FIELD, ATOM) ZV_MEMBER(RECORD, FIELD, STRUCT, VOID, &ATOM##Class)

    // The atoms records of the joints, then the joints, which keep their atoms on a 16-byte boundary.
    typedef zvpWheelFrictionConstraintDataAtoms WheelFrictionAtoms;
    // Finish code finds atoms through these entries: an atom added to a joint's record but left
    // out of its table would get neither the type check nor the bool clean-up after loading.
    constexpr zvClassMember s_wheelFrictionAtomsMembers[] = {
        ZVP_ATOM(WheelFrictionAtoms, m_transforms, zvpSetLocalTransformsConstraintAtom),
        ZVP_ATOM(WheelFrictionAtoms, m_friction, zvpWheelFrictionConstraintAtom),
    };
    typedef zvpWheelConstraintDataAtoms WheelAtoms;
    constexpr zvClassMember s_wheelAtomsMembers[] = {
        ZVP_ATOM(WheelAtoms, m_suspensionBase, zvpSetLocalTransformsConstraintAtom),
        ZVP_ATOM(WheelAtoms, m_lin0Limit, zvpLinLimitConstraintAtom),
        ZVP_ATOM(WheelAtoms, m_lin0Soft, zvpLinSoftConstraintAtom),
        ZVP_ATOM(WheelAtoms, m_lin1, zvpLinConstraintAtom),
        ZVP_ATOM(WheelAtoms, m_lin2, zvpLinConstraintAtom),
        ZVP_ATOM(WheelAtoms, m_steeringBase, zvpSetLocalRotationsConstraintAtom),
        ZVP_ATOM(WheelAtoms, m_2dAng, zvp2dAngConstraintAtom),
    };
    typedef zvpStiffSpringConstraintDataAtoms StiffSpringAtoms;
    constexpr zvClassMember s_stiffSpringAtomsMembers[] = {
        ZVP_ATOM(StiffSpringAtoms, m_pivots, zvpSetLocalTranslationsConstraintAtom),
        ZVP_ATOM(StiffSpringAtoms, m_setupStabilization, zvpSetupStabilizationAtom),
        ZVP_ATOM(StiffSpringAtoms, m_spring, zvpStiffSpringConstraintAtom),
    };
    typedef zvpRotationalConstraintDataAtoms RotationalAtoms;
    constexpr zvClassMember s_rotationalAtomsMembers[] = {
        ZVP_ATOM(RotationalAtoms, m_rotations, zvpSetLocalRotationsConstraintAtom),
        ZVP_ATOM(RotationalAtoms, m_ang, zvpAngConstraintAtom),
    };
    typedef zvpRagdollLimitsDataAtoms RagdollLimitsAtoms;
    // The cone and planes limits share one atom class and differ in treatment:
    // coneStabilizationFix may keep stabilisation on for m_coneLimit, but sets the offset of
    // m_planesLimit to 0.
    constexpr zvClassMember s_ragdollLimitsAtomsMembers[] = {
        ZVP_ATOM(RagdollLimitsAtoms, m_rotations, zvpSetLocalRotationsConstraintAtom),
        ZVP_ATOM(RagdollLimitsAtoms, m_twistLimit, zvpTwistLimitConstraintAtom),
        ZVP_ATOM(RagdollLimitsAtoms, m_coneLimit, zvpConeLimitConstraintAtom),
        ZVP_ATOM(RagdollLimitsAtoms, m_planesLimit, zvpConeLimitConstraintAtom),
    };
    typedef zvpRagdollConstraintDataAtoms RagdollAtoms;
    // m_angFriction is the one atom of this record with axis counts, so restoreRowCounts can alter
    // just its first axis and number of axes. The motor's INT16 offsets are left to ragdollFix.
    constexpr zvClassMember s_ragdollAtomsMembers[] = {
        ZVP_ATOM(RagdollAtoms, m_transforms, zvpSetLocalTransformsConstraintAtom),
        ZVP_ATOM(RagdollAtoms, m_setupStabilization, zvpSetupStabilizationAtom),
        ZVP_ATOM(RagdollAtoms, m_ragdollMotors, zvpRagdollMotorConstraintAtom),
        ZVP_ATOM(RagdollAtoms, m_angFriction, zvpAngFrictionConstraintAtom),
        ZVP_ATOM(RagdollAtoms, m_twistLimit, zvpTwistLimitConstraintAtom),
        ZVP_ATOM(RagdollAtoms, m_coneLimit, zvpConeLimitConstraintAtom),
        ZVP_ATOM(RagdollAtoms, m_planesLimit, zvpConeLimitConstraintAtom),
        ZVP_ATOM(RagdollAtoms, m_ballSocket, zvpBallSocketConstraintAtom),
    };
    typedef zvpRackAndPinionConstraintDataAtoms RackAndPinionAtoms;
    constexpr zvClassMember s_rackAndPinionAtomsMembers[] = {
        ZVP_ATOM(RackAndPinionAtoms, m_transforms, zvpSetLocalTransformsConstraintAtom),
        ZVP_ATOM(RackAndPinionAtoms, m_rackAndPinion, zvpRackAndPinionConstraintAtom),
    };
    typedef zvpPulleyConstraintDataAtoms PulleyAtoms;
    constexpr zvClassMember s_pulleyAtomsMembers[] = {
        ZVP_ATOM(PulleyAtoms, m_translations, zvpSetLocalTranslationsConstraintAtom),
        ZVP_ATOM(PulleyAtoms, m_pulley, zvpPulleyConstraintAtom),
    };
    typedef zvpPrismaticConstraintDataAtoms PrismaticAtoms;
    // linearMotorFix reaches the motor as m_atoms.m_motor. The clearance record uses the same
    // field name, and that shared name is what allows one template for both joints.
    constexpr zvClassMember s_prismaticAtomsMembers[] = {
        ZVP_ATOM(PrismaticAtoms, m_transforms, zvpSetLocalTransformsConstraintAtom),
        ZVP_ATOM(PrismaticAtoms, m_motor, zvpLinMotorConstraintAtom),
        ZVP_ATOM(PrismaticAtoms, m_friction, zvpLinFrictionConstraintAtom),
        ZVP_ATOM(PrismaticAtoms, m_ang, zvpAngConstraintAtom),
        ZVP_ATOM(PrismaticAtoms, m_lin0, zvpLinConstraintAtom),
        ZVP_ATOM(PrismaticAtoms, m_lin1, zvpLinConstraintAtom),
        ZVP_ATOM(PrismaticAtoms, m_linLimit, zvpLinLimitConstraintAtom),
    };
    typedef zvpPointToPlaneConstraintDataAtoms PointToPlaneAtoms;
    constexpr zvClassMember s_pointToPlaneAtomsMembers[] = {
        ZVP_ATOM(PointToPlaneAtoms, m_transforms, zvpSetLocalTransformsConstraintAtom),
        ZVP_ATOM(PointToPlaneAtoms, m_lin, zvpLinConstraintAtom),
    };
    typedef zvpLinearClearanceConstraintDataAtoms ClearanceAtoms;
    constexpr zvClassMember s_clearanceAtomsMembers[] = {
        ZVP_ATOM(ClearanceAtoms, m_transforms, zvpSetLocalTransformsConstraintAtom),
        ZVP_ATOM(ClearanceAtoms, m_motor, zvpLinMotorConstraintAtom),
        ZVP_ATOM(ClearanceAtoms, m_friction0, zvpLinFrictionConstraintAtom),
        ZVP_ATOM(ClearanceAtoms, m_friction1, zvpLinFrictionConstraintAtom),
        ZVP_ATOM(ClearanceAtoms, m_friction2, zvpLinFrictionConstraintAtom),
        ZVP_ATOM(ClearanceAtoms, m_ang, zvpAngConstraintAtom),
        ZVP_ATOM(ClearanceAtoms, m_linLimit0, zvpLinLimitConstraintAtom),
        ZVP_ATOM(ClearanceAtoms, m_linLimit1, zvpLinLimitConstraintAtom),
        ZVP_ATOM(ClearanceAtoms, m_linLimit2, zvpLinLimitConstraintAtom),
    };
    typedef zvpLimitedHingeConstraintDataAtoms LimitedHingeAtoms;
    constexpr zvClassMember s_limitedHingeAtomsMembers[] = {
        ZVP_ATOM(LimitedHingeAtoms, m_transforms, zvpSetLocalTransformsConstraintAtom),
        ZVP_ATOM(LimitedHingeAtoms, m_setupStabilization, zvpSetupStabilizationAtom),
        ZVP_ATOM(LimitedHingeAtoms, m_angMotor, zvpAngMotorConstraintAtom),
        ZVP_ATOM(LimitedHingeAtoms, m_angFriction, zvpAngFrictionConstraintAtom),
        ZVP_ATOM(LimitedHingeAtoms, m_angLimit, zvpAngLimitConstraintAtom),
        ZVP_ATOM(LimitedHingeAtoms, m_2dAng, zvp2dAngConstraintAtom),
        ZVP_ATOM(LimitedHingeAtoms, m_ballSocket, zvpBallSocketConstraintAtom),
    };
    typedef zvpHingeLimitsDataAtoms HingeLimitsAtoms;
    constexpr zvClassMember s_hingeLimitsAtomsMembers[] = {
        ZVP_ATOM(HingeLimitsAtoms, m_rotations, zvpSetLocalRotationsConstraintAtom),
        ZVP_ATOM(HingeLimitsAtoms, m_angLimit, zvpAngLimitConstraintAtom),
        ZVP_ATOM(HingeLimitsAtoms, m_2dAng, zvp2dAngConstraintAtom),
    };
    typedef zvpHingeConstraintDataAtoms HingeAtoms;
    constexpr zvClassMember s_hingeAtomsMembers[] = {
        ZVP_ATOM(HingeAtoms, m_transforms, zvpSetLocalTransformsConstraintAtom),
        ZVP_ATOM(HingeAtoms, m_setupStabilization, zvpSetupStabilizationAtom),
        ZVP_ATOM(HingeAtoms, m_2dAng, zvp2dAngConstraintAtom),
        ZVP_ATOM(HingeAtoms, m_ballSocket, zvpBallSocketConstraintAtom),
    };
    typedef zvpFixedConstraintDataAtoms FixedAtoms;
    constexpr zvClassMember s_fixedAtomsMembers[] = {
        ZVP_ATOM(FixedAtoms, m_transforms, zvpSetLocalTransformsConstraintAtom),
        ZVP_ATOM(FixedAtoms, m_setupStabilization, zvpSetupStabilizationAtom),
        ZVP_ATOM(FixedAtoms, m_ballSocket, zvpBallSocketConstraintAtom),
        ZVP_ATOM(FixedAtoms, m_ang, zvp3dAngConstraintAtom),
    };
    typedef zvpDeformableFixedConstraintDataAtoms DeformableFixedAtoms;
    constexpr zvClassMember s_deformableFixedAtomsMembers[] = {
        ZVP_ATOM(DeformableFixedAtoms, m_transforms, zvpSetLocalTransformsConstraintAtom),
        ZVP_ATOM(DeformableFixedAtoms, m_lin, zvpDeformableLinConstraintAtom),
        ZVP_ATOM(DeformableFixedAtoms, m_ang, zvpDeformableAngConstraintAtom),
    };
    typedef zvpCogWheelConstraintDataAtoms CogWheelAtoms;
    constexpr zvClassMember s_cogWheelAtomsMembers[] = {
        ZVP_ATOM(CogWheelAtoms, m_transforms, zvpSetLocalTransformsConstraintAtom),
        ZVP_ATOM(CogWheelAtoms, m_cogWheels, zvpCogWheelConstraintAtom),
    };
    typedef zvpBallAndSocketConstraintDataAtoms BallAndSocketAtoms;
    constexpr zvClassMember s_ballAndSocketAtomsMembers[] = {
        ZVP_ATOM(BallAndSocketAtoms, m_pivots, zvpSetLocalTranslationsConstraintAtom),
        ZVP_ATOM(BallAndSocketAtoms, m_setupStabilization, zvpSetupStabilizationAtom),
        ZVP_ATOM(BallAndSocketAtoms, m_ballSocket, zvpBallSocketConstraintAtom),
    };
#undef ZVP_ATOM

/// The members of a joint that holds its atoms record only.
#define ZVP_JOINT_MEMBERS(CLASS)                                                                                       \
    constexpr zvClassMember s_##CLASS##Members[] = {                                                                   \
        ZV_MEMBER(CLASS, m_atoms, STRUCT, VOID, &CLASS##AtomsClass, ZV_NULL, ALIGN_16),                                \
    };
    // The macro pastes names, so each line yields a table called s_, the class name and Members,
    // for example s_zvpHingeConstraintDataMembers, and refers to a record such as
    // zvpHingeConstraintDataAtomsClass. A joint with any further member cannot use it and needs a
    // table written out, as the wheel has.
    ZVP_JOINT_MEMBERS(zvpWheelFrictionConstraintData)
    ZVP_JOINT_MEMBERS(zvpStiffSpringConstraintData)
    ZVP_JOINT_MEMBERS(zvpRotationalConstraintData)
    ZVP_JOINT_MEMBERS(zvpRackAndPinionConstraintData)
    ZVP_JOINT_MEMBERS(zvpPulleyConstraintData)
    ZVP_JOINT_MEMBERS(zvpPrismaticConstraintData)
    ZVP_JOINT_MEMBERS(zvpPointToPlaneConstraintData)
    ZVP_JOINT_MEMBERS(zvpLinearClearanceConstraintData)
    ZVP_JOINT_MEMBERS(zvpLimitedHingeConstraintData)
    ZVP_JOINT_MEMBERS(zvpHingeConstraintData)
    ZVP_JOINT_MEMBERS(zvpFixedConstraintData)
    ZVP_JOINT_MEMBERS(zvpDeformableFixedConstraintData)
    ZVP_JOINT_MEMBERS(zvpCogWheelConstraintData)
    ZVP_JOINT_MEMBERS(zvpBallAndSocketConstraintData)
#undef ZVP_JOINT_MEMBERS
    // Two joints whose atoms records are named after the class without "Constraint".
    constexpr zvClassMember s_ragdollLimitsMembers[] = {
        ZV_MEMBER(zvpRagdollLimitsData, m_atoms, STRUCT, VOID, &zvpRagdollLimitsDataAtomsClass, ZV_NULL, ALIGN_16),
    };
    constexpr zvClassMember s_ragdollMembers[] = {
        ZV_MEMBER(zvpRagdollConstraintData, m_atoms, STRUCT, VOID, &zvpRagdollConstraintDataAtomsClass, ZV_NULL,
                  ALIGN_16),
    };
    constexpr zvClassMember s_hingeLimitsMembers[] = {
        ZV_MEMBER(zvpHingeLimitsData, m_atoms, STRUCT, VOID, &zvpHingeLimitsDataAtomsClass, ZV_NULL, ALIGN_16),
    };
    typedef zvpWheelConstraintData Wheel;
    constexpr zvClassMember s_wheelMembers[] = {
        ZV_MEMBER(Wheel, m_atoms, STRUCT, VOID, &zvpWheelConstraintDataAtomsClass, ZV_NULL, ALIGN_16),
        ZV_MEMBER(Wheel, m_initialAxleInB, VECTOR4, VOID),
        ZV_MEMBER(Wheel, m_initialSteeringAxisInB, VECTOR4, VOID),
    };

    // The data base and the wrapper.
    constexpr zvClassMember s_dataMembers[] = {
        ZV_MEMBER(zvpConstraintData, m_userData, UINT32, VOID),
    };
    // Listed without NOT_OWNED, which matches the constructor: the wrapper takes a reference on
    // its child and gives it back in its destructor. The declared class is the base, so a child
    // can be any kind of constraint data.
    constexpr zvClassMember s_wrappedMembers[] = {
        ZV_MEMBER(zvpWrappedConstraintData, m_constraintData, POINTER, STRUCT, &zvpConstraintDataClass),
    };

    // Point to path and its curve.
    typedef zvpPointToPathConstraintData PointToPath;
    constexpr zvClassEnum::Item s_orientationItems[] = {
        ZV_ENUM_ITEM(PointToPath, CONSTRAIN_ORIENTATION_INVALID),
        ZV_ENUM_ITEM(PointToPath, CONSTRAIN_ORIENTATION_NONE),
        ZV_ENUM_ITEM(PointToPath, CONSTRAIN_ORIENTATION_ALLOW_SPIN),
        ZV_ENUM_ITEM(PointToPath, CONSTRAIN_ORIENTATION_TO_PATH),
        ZV_ENUM_ITEM(PointToPath, CONSTRAIN_ORIENTATION_MAX_ID),
    };
    constexpr zvClassEnum s_pointToPathEnums[] = {ZV_ENUM("OrientationConstraintType", s_orientationItems)};
    // m_atoms is a zvpBridgeAtoms record, not one named after the joint, which is why the shared
    // joint macro does not fit. The path is declared by its base class zvpParametricCurve, with
    // zvpLinearParametricCurve as one possible object.
    constexpr zvClassMember s_pointToPathMembers[] = {
        ZV_MEMBER(PointToPath, m_atoms, STRUCT, VOID, &zvpBridgeAtomsClass, ZV_NULL, ALIGN_16),
        ZV_MEMBER(PointToPath, m_path, POINTER, STRUCT, &zvpParametricCurveClass),
        ZV_MEMBER(PointToPath, m_maxFrictionForce, REAL, VOID),
        ZV_MEMBER(PointToPath, m_angularConstrainedDOF, ENUM, INT8, ZV_NULL, &s_pointToPathEnums[0]),
        ZV_MEMBER(PointToPath, m_transform_OS_KS, TRANSFORM, VOID),
    };
    typedef zvpLinearParametricCurve Curve;
    // m_distance is stored along with m_points, yet linearCurveFix derives it again after loading,
    // so the points are what counts in a file. The two arrays are separate entries and nothing in
    // the table ties their lengths together.
    constexpr zvClassMember s_curveMembers[] = {
        ZV_MEMBER(Curve, m_smoothingFactor, REAL, VOID),
        ZV_MEMBER(Curve, m_closedLoop, BOOL, VOID),
        ZV_MEMBER(Curve, m_dirNotParallelToTangentAlongWholePath, VECTOR4, VOID),
        ZV_MEMBER(Curve, m_points, ARRAY, VECTOR4),
        ZV_MEMBER(Curve, m_distance, ARRAY, REAL),
    };

    // Motors.
    typedef zvpConstraintMotor Motor;
    // A motor's constructor writes one of these values into m_type, and the solver side tells
    // motors apart by it, so a new motor type needs an entry here as well as in the enum.
    constexpr zvClassEnum::Item s_motorTypeItems[] = {
        ZV_ENUM_ITEM(Motor, TYPE_INVALID),       ZV_ENUM_ITEM(Motor, TYPE_POSITION), ZV_ENUM_ITEM(Motor, TYPE_VELOCITY),
        ZV_ENUM_ITEM(Motor, TYPE_SPRING_DAMPER), ZV_ENUM_ITEM(Motor, TYPE_CALLBACK), ZV_ENUM_ITEM(Motor, TYPE_MAX),
    };
    constexpr zvClassEnum s_motorEnums[] = {ZV_ENUM("MotorType", s_motorTypeItems)};
    constexpr zvClassMember s_motorMembers[] = {
        ZV_MEMBER(Motor, m_type, ENUM, INT8, ZV_NULL, &s_motorEnums[0]),
    };
    constexpr zvClassMember s_limitedForceMembers[] = {
        ZV_MEMBER(zvpLimitedForceConstraintMotor, m_minForce, REAL, VOID),
        ZV_MEMBER(zvpLimitedForceConstraintMotor, m_maxForce, REAL, VOID),
    };
    typedef zvpVelocityConstraintMotor VelocityMotor;
    constexpr zvClassMember s_velocityMotorMembers[] = {
        ZV_MEMBER(VelocityMotor, m_tau, REAL, VOID),
        ZV_MEMBER(VelocityMotor, m_velocityTarget, REAL, VOID),
        ZV_MEMBER(VelocityMotor, m_useVelocityTargetFromConstraintTargets, BOOL, VOID),
    };
    constexpr zvClassMember s_springDamperMotorMembers[] = {
        ZV_MEMBER(zvpSpringDamperConstraintMotor, m_springConstant, REAL, VOID),
        ZV_MEMBER(zvpSpringDamperConstraintMotor, m_springDamping, REAL, VOID),
    };
    typedef zvpPositionConstraintMotor PositionMotor;
    constexpr zvClassMember s_positionMotorMembers[] = {
        ZV_MEMBER(PositionMotor, m_tau, REAL, VOID),
        ZV_MEMBER(PositionMotor, m_damping, REAL, VOID),
        ZV_MEMBER(PositionMotor, m_proportionalRecoveryVelocity, REAL, VOID),
        ZV_MEMBER(PositionMotor, m_constantRecoveryVelocity, REAL, VOID),
    };
    typedef zvpCallbackConstraintMotor CallbackMotor;
    constexpr zvClassEnum::Item s_callbackTypeItems[] = {
        ZV_ENUM_ITEM(CallbackMotor, CALLBACK_MOTOR_TYPE_ZENTOV_DEMO_SPRING_DAMPER),
        ZV_ENUM_ITEM(CallbackMotor, CALLBACK_MOTOR_TYPE_USER_0),
        ZV_ENUM_ITEM(CallbackMotor, CALLBACK_MOTOR_TYPE_USER_1),
        ZV_ENUM_ITEM(CallbackMotor, CALLBACK_MOTOR_TYPE_USER_2),
        ZV_ENUM_ITEM(CallbackMotor, CALLBACK_MOTOR_TYPE_USER_3),
    };
    constexpr zvClassEnum s_callbackMotorEnums[] = {ZV_ENUM("CallbackType", s_callbackTypeItems)};
    // The user's function is an address of the saving run.
    constexpr zvClassMember s_callbackMotorMembers[] = {
        ZV_MEMBER(CallbackMotor, m_callbackFunc, FUNCTIONPOINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(CallbackMotor, m_callbackType, ENUM, INT32, ZV_NULL, &s_callbackMotorEnums[0]),
        ZV_MEMBER(CallbackMotor, m_userData0, UINT32, VOID),
        ZV_MEMBER(CallbackMotor, m_userData1, UINT32, VOID),
        ZV_MEMBER(CallbackMotor, m_userData2, UINT32, VOID),
    };
} // namespace

// The records, in registration order.
constexpr const zvClass* ATOM = &zvpConstraintAtomClass;
// Short names for parents that many records below repeat. They point to records declared in the
// header, and taking an address is enough, so a parent may be defined further down than its
// children, as zvpConstraintAtom is.
constexpr const zvClass* DATA = &zvpConstraintDataClass;
constexpr const zvClass* LIMITED = &zvpLimitedForceConstraintMotorClass;
// The arguments run from the record's name and C++ type through its parent to its enums, members
// and defaults; ZV_NULL stands for a part the class does not have. The name and the type are equal
// except for the two nested structs.
ZV_CONST_CLASS_RECORD(zvpWrappedConstraintData, zvpWrappedConstraintData, DATA, 0, 0, ZV_NULL, s_wrappedMembers,
                      ZV_NULL);
// No members of its own, which still leaves the class a record: m_path of the point-to-path joint
// and the parent link of zvpLinearParametricCurve both need one to point at.
ZV_CONST_CLASS_RECORD(zvpParametricCurve, zvpParametricCurve, &zvReferencedObjectClass, 0, 0, ZV_NULL, ZV_NULL,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpLimitedForceConstraintMotor, zvpLimitedForceConstraintMotor, &zvpConstraintMotorClass, 0, 0,
                      ZV_NULL, s_limitedForceMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpConstraintMotor, zvpConstraintMotor, &zvReferencedObjectClass, 0, 0, s_motorEnums,
                      s_motorMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpConstraintData, zvpConstraintData, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_dataMembers,
                      ZV_NULL);
// Described without members or parent. The name has to be a single identifier, as it is pasted
// into zvpWheelFrictionConstraintDataRuntimeClass, so the nested C++ type is passed separately.
ZV_CONST_CLASS_RECORD(zvpWheelFrictionConstraintDataRuntime, zvpWheelFrictionConstraintData::Runtime, ZV_NULL, 0, 0,
                      ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpWheelFrictionConstraintDataAtoms, zvpWheelFrictionConstraintDataAtoms, ZV_NULL, 0, 0, ZV_NULL,
                      s_wheelFrictionAtomsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpWheelFrictionConstraintData, zvpWheelFrictionConstraintData, DATA, 0, 0, ZV_NULL,
                      s_zvpWheelFrictionConstraintDataMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvp2dAngConstraintAtom, zvp2dAngConstraintAtom, ATOM, 0, 0, ZV_NULL, s_2dAngMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvp3dAngConstraintAtom, zvp3dAngConstraintAtom, ATOM, 1, 0, ZV_NULL, s_3dAngMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpAngConstraintAtom, zvpAngConstraintAtom, ATOM, 0, 0, ZV_NULL, s_angMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpAngFrictionConstraintAtom, zvpAngFrictionConstraintAtom, ATOM, 0, 0, ZV_NULL,
                      s_angFrictionMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpAngLimitConstraintAtom, zvpAngLimitConstraintAtom, ATOM, 0, 0, ZV_NULL, s_angLimitMembers,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpAngMotorConstraintAtom, zvpAngMotorConstraintAtom, ATOM, 1, 0, ZV_NULL, s_angMotorMembers,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpBallSocketConstraintAtom, zvpBallSocketConstraintAtom, ATOM, 5, 0, ZV_NULL,
                      s_ballSocketMembers, &s_ballSocketDefaults);
ZV_CONST_CLASS_RECORD(zvpCogWheelConstraintAtom, zvpCogWheelConstraintAtom, ATOM, 0, 0, ZV_NULL, s_cogWheelMembers,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpConeLimitConstraintAtom, zvpConeLimitConstraintAtom, ATOM, 0, 0, s_coneLimitEnums,
                      s_coneLimitMembers, ZV_NULL);
// Root of the atom records, with no parent of its own. restoreAtomLayout asks this record whether
// a member's class is derived from it, so an atom registered under another parent would be skipped
// there.
ZV_CONST_CLASS_RECORD(zvpConstraintAtom, zvpConstraintAtom, ZV_NULL, 0, 0, s_atomEnums, s_atomMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpDeformableAngConstraintAtom, zvpDeformableAngConstraintAtom, ATOM, 1, 0, ZV_NULL,
                      s_deformableAngMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpDeformableLinConstraintAtom, zvpDeformableLinConstraintAtom, ATOM, 1, 0, ZV_NULL,
                      s_deformableLinMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpLinConstraintAtom, zvpLinConstraintAtom, ATOM, 0, 0, ZV_NULL, s_linMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpLinFrictionConstraintAtom, zvpLinFrictionConstraintAtom, ATOM, 0, 0, ZV_NULL,
                      s_linFrictionMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpLinLimitConstraintAtom, zvpLinLimitConstraintAtom, ATOM, 0, 0, ZV_NULL, s_linLimitMembers,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpLinMotorConstraintAtom, zvpLinMotorConstraintAtom, ATOM, 1, 0, ZV_NULL, s_linMotorMembers,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpLinSoftConstraintAtom, zvpLinSoftConstraintAtom, ATOM, 0, 0, ZV_NULL, s_linSoftMembers,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpOverwritePivotConstraintAtom, zvpOverwritePivotConstraintAtom, ATOM, 0, 0, ZV_NULL,
                      s_overwritePivotMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpPulleyConstraintAtom, zvpPulleyConstraintAtom, ATOM, 0, 0, ZV_NULL, s_pulleyMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpRackAndPinionConstraintAtom, zvpRackAndPinionConstraintAtom, ATOM, 0, 0, ZV_NULL,
                      s_rackAndPinionMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpRagdollMotorConstraintAtom, zvpRagdollMotorConstraintAtom, ATOM, 1, 0, ZV_NULL,
                      s_ragdollMotorMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpSetLocalRotationsConstraintAtom, zvpSetLocalRotationsConstraintAtom, ATOM, 0, 0, ZV_NULL,
                      s_setLocalRotationsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpSetLocalTransformsConstraintAtom, zvpSetLocalTransformsConstraintAtom, ATOM, 0, 0, ZV_NULL,
                      s_setLocalTransformsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpSetLocalTranslationsConstraintAtom, zvpSetLocalTranslationsConstraintAtom, ATOM, 0, 0, ZV_NULL,
                      s_setLocalTranslationsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpSetupStabilizationAtom, zvpSetupStabilizationAtom, ATOM, 3, 0, ZV_NULL, s_stabilizationMembers,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpStiffSpringConstraintAtom, zvpStiffSpringConstraintAtom, ATOM, 1, 0, ZV_NULL,
                      s_stiffSpringMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpTwistLimitConstraintAtom, zvpTwistLimitConstraintAtom, ATOM, 0, 0, ZV_NULL,
                      s_twistLimitMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpWheelFrictionConstraintAtomAxle, zvpWheelFrictionConstraintAtom::Axle, ZV_NULL, 0, 0, ZV_NULL,
                      s_axleMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpWheelFrictionConstraintAtom, zvpWheelFrictionConstraintAtom, ATOM, 0, 0, ZV_NULL,
                      s_wheelFrictionMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpWheelConstraintDataAtoms, zvpWheelConstraintDataAtoms, ZV_NULL, 0, 0, ZV_NULL,
                      s_wheelAtomsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpWheelConstraintData, zvpWheelConstraintData, DATA, 0, 0, ZV_NULL, s_wheelMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpStiffSpringConstraintDataAtoms, zvpStiffSpringConstraintDataAtoms, ZV_NULL, 1, 0, ZV_NULL,
                      s_stiffSpringAtomsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpStiffSpringConstraintData, zvpStiffSpringConstraintData, DATA, 0, 0, ZV_NULL,
                      s_zvpStiffSpringConstraintDataMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpRotationalConstraintDataAtoms, zvpRotationalConstraintDataAtoms, ZV_NULL, 0, 0, ZV_NULL,
                      s_rotationalAtomsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpRotationalConstraintData, zvpRotationalConstraintData, DATA, 0, 0, ZV_NULL,
                      s_zvpRotationalConstraintDataMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpRagdollLimitsDataAtoms, zvpRagdollLimitsDataAtoms, ZV_NULL, 0, 0, ZV_NULL,
                      s_ragdollLimitsAtomsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpRagdollLimitsData, zvpRagdollLimitsData, DATA, 0, 0, ZV_NULL, s_ragdollLimitsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpRagdollConstraintDataAtoms, zvpRagdollConstraintDataAtoms, ZV_NULL, 1, 0, ZV_NULL,
                      s_ragdollAtomsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpRagdollConstraintData, zvpRagdollConstraintData, DATA, 0, 0, ZV_NULL, s_ragdollMembers,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpRackAndPinionConstraintDataAtoms, zvpRackAndPinionConstraintDataAtoms, ZV_NULL, 0, 0, ZV_NULL,
                      s_rackAndPinionAtomsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpRackAndPinionConstraintData, zvpRackAndPinionConstraintData, DATA, 0, 0, ZV_NULL,
                      s_zvpRackAndPinionConstraintDataMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpPulleyConstraintDataAtoms, zvpPulleyConstraintDataAtoms, ZV_NULL, 0, 0, ZV_NULL,
                      s_pulleyAtomsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpPulleyConstraintData, zvpPulleyConstraintData, DATA, 0, 0, ZV_NULL,
                      s_zvpPulleyConstraintDataMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpPrismaticConstraintDataAtoms, zvpPrismaticConstraintDataAtoms, ZV_NULL, 0, 0, ZV_NULL,
                      s_prismaticAtomsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpPrismaticConstraintData, zvpPrismaticConstraintData, DATA, 0, 0, ZV_NULL,
                      s_zvpPrismaticConstraintDataMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpPointToPlaneConstraintDataAtoms, zvpPointToPlaneConstraintDataAtoms, ZV_NULL, 0, 0, ZV_NULL,
                      s_pointToPlaneAtomsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpPointToPlaneConstraintData, zvpPointToPlaneConstraintData, DATA, 0, 0, ZV_NULL,
                      s_zvpPointToPlaneConstraintDataMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpLinearClearanceConstraintDataAtoms, zvpLinearClearanceConstraintDataAtoms, ZV_NULL, 0, 0,
                      ZV_NULL, s_clearanceAtomsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpLinearClearanceConstraintData, zvpLinearClearanceConstraintData, DATA, 0, 0, ZV_NULL,
                      s_zvpLinearClearanceConstraintDataMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpLimitedHingeConstraintDataAtoms, zvpLimitedHingeConstraintDataAtoms, ZV_NULL, 1, 0, ZV_NULL,
                      s_limitedHingeAtomsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpLimitedHingeConstraintData, zvpLimitedHingeConstraintData, DATA, 0, 0, ZV_NULL,
                      s_zvpLimitedHingeConstraintDataMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpHingeLimitsDataAtoms, zvpHingeLimitsDataAtoms, ZV_NULL, 0, 0, ZV_NULL,
                      s_hingeLimitsAtomsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpHingeLimitsData, zvpHingeLimitsData, DATA, 0, 0, ZV_NULL, s_hingeLimitsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpHingeConstraintDataAtoms, zvpHingeConstraintDataAtoms, ZV_NULL, 1, 0, ZV_NULL,
                      s_hingeAtomsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpHingeConstraintData, zvpHingeConstraintData, DATA, 0, 0, ZV_NULL,
                      s_zvpHingeConstraintDataMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpFixedConstraintDataAtoms, zvpFixedConstraintDataAtoms, ZV_NULL, 0, 0, ZV_NULL,
                      s_fixedAtomsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpFixedConstraintData, zvpFixedConstraintData, DATA, 0, 0, ZV_NULL,
                      s_zvpFixedConstraintDataMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpDeformableFixedConstraintDataAtoms, zvpDeformableFixedConstraintDataAtoms, ZV_NULL, 0, 0,
                      ZV_NULL, s_deformableFixedAtomsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpDeformableFixedConstraintData, zvpDeformableFixedConstraintData, DATA, 0, 0, ZV_NULL,
                      s_zvpDeformableFixedConstraintDataMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpCogWheelConstraintDataAtoms, zvpCogWheelConstraintDataAtoms, ZV_NULL, 0, 0, ZV_NULL,
                      s_cogWheelAtomsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpCogWheelConstraintData, zvpCogWheelConstraintData, DATA, 0, 0, ZV_NULL,
                      s_zvpCogWheelConstraintDataMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpBridgeAtoms, zvpBridgeAtoms, ZV_NULL, 0, 0, ZV_NULL, s_bridgeAtomsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpBridgeConstraintAtom, zvpBridgeConstraintAtom, ATOM, 0, 0, ZV_NULL, s_bridgeMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpBallAndSocketConstraintDataAtoms, zvpBallAndSocketConstraintDataAtoms, ZV_NULL, 1, 0, ZV_NULL,
                      s_ballAndSocketAtomsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpBallAndSocketConstraintData, zvpBallAndSocketConstraintData, DATA, 0, 0, ZV_NULL,
                      s_zvpBallAndSocketConstraintDataMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVelocityConstraintMotor, zvpVelocityConstraintMotor, LIMITED, 0, 0, ZV_NULL,
                      s_velocityMotorMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpSpringDamperConstraintMotor, zvpSpringDamperConstraintMotor, LIMITED, 0, 0, ZV_NULL,
                      s_springDamperMotorMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpPositionConstraintMotor, zvpPositionConstraintMotor, LIMITED, 0, 0, ZV_NULL,
                      s_positionMotorMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpPointToPathConstraintData, zvpPointToPathConstraintData, DATA, 0, 0, s_pointToPathEnums,
                      s_pointToPathMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpLinearParametricCurve, zvpLinearParametricCurve, &zvpParametricCurveClass, 0, 0, ZV_NULL,
                      s_curveMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpCallbackConstraintMotor, zvpCallbackConstraintMotor, LIMITED, 0, 0, s_callbackMotorEnums,
                      s_callbackMotorMembers, ZV_NULL);

// The C++ type behind each record name that is not itself a type.
typedef zvpWheelFrictionConstraintData::Runtime zvpWheelFrictionConstraintDataRuntime;
// The list macros below use one NAME both as a template argument and as the stem of NAME##Class,
// which works for a nested struct through such an alias.
typedef zvpWheelFrictionConstraintAtom::Axle zvpWheelFrictionConstraintAtomAxle;

/// The record of each listed class, by its type.
template <typename T> constexpr const zvClass* zvpConstraintRecordOf()
{
    // Reached for a type outside the class list. restoreAtomLayout treats null as nothing to do,
    // while finishFix and plainFinishEntry dereference the result, so those two may be
    // instantiated for listed types and no others.
    return ZV_NULL;
}
#define ZVP_CONSTRAINT_RECORD_OF(NAME, KIND)                                                                           \
    template <> constexpr const zvClass* zvpConstraintRecordOf<NAME>()                                                 \
    {                                                                                                                  \
        return &NAME##Class;                                                                                           \
    }
// A specialisation must be declared before the first use that would instantiate the general
// version, so this expansion has to stay ahead of the finish templates that look records up.
ZVP_CONSTRAINT_CLASS_RECORDS(ZVP_CONSTRAINT_RECORD_OF)
#undef ZVP_CONSTRAINT_RECORD_OF

namespace
{
    /// The finish step of a plain record: its atoms' steps where they have one.
    template <typename T> void plainFinish(T&, int) {}
    // The specialisations forward to the atom steps at the top of the file. They have to be
    // declared before the class list further down instantiates plainFinishEntry, since the general
    // version does nothing.
    template <> void plainFinish(zvpAngMotorConstraintAtom& atom, int flag)
    {
        zvpAngMotorConstraintAtom_finish(atom, flag);
    }
    template <> void plainFinish(zvpLinMotorConstraintAtom& atom, int flag)
    {
        zvpLinMotorConstraintAtom_finish(atom, flag);
    }
    template <> void plainFinish(zvpRagdollMotorConstraintAtom& atom, int flag)
    {
        zvpRagdollMotorConstraintAtom_finish(atom, flag);
    }
    template <> void plainFinish(zvpWheelFrictionConstraintAtom& atom, int flag)
    {
        zvpWheelFrictionConstraintAtom_finish(atom, flag);
    }
    // Runs for a bridge record finished on its own and keeps the data pointer it holds. Inside a
    // point-to-path joint this function is not called, and pointToPathFix binds the bridge to the
    // joint.
    template <> void plainFinish(zvpBridgeAtoms& atoms, int flag)
    {
        zvpBridgeAtoms_finish(atoms, flag);
    }
    // For this type and the four after it the argument is a joint's atoms record, and the work
    // goes to the single atom in it that has a finish step.
    template <> void plainFinish(zvpWheelFrictionConstraintDataAtoms& atoms, int flag)
    {
        zvpWheelFrictionConstraintAtom_finish(atoms.m_friction, flag);
    }
    template <> void plainFinish(zvpPrismaticConstraintDataAtoms& atoms, int flag)
    {
        // A record finished alone is left with -1 in its motor offsets. The values for the runtime
        // are restored when the joint is finished, in linearMotorFix, so both paths have to be
        // kept.
        zvpLinMotorConstraintAtom_finish(atoms.m_motor, flag);
    }
    template <> void plainFinish(zvpLinearClearanceConstraintDataAtoms& atoms, int flag)
    {
        zvpLinMotorConstraintAtom_finish(atoms.m_motor, flag);
    }
    template <> void plainFinish(zvpLimitedHingeConstraintDataAtoms& atoms, int flag)
    {
        zvpAngMotorConstraintAtom_finish(atoms.m_angMotor, flag);
    }
    template <> void plainFinish(zvpRagdollConstraintDataAtoms& atoms, int flag)
    {
        zvpRagdollMotorConstraintAtom_finish(atoms.m_ragdollMotors, flag);
    }
    // Declared ahead because plainFinishEntry uses it, while the definition stands with the other
    // checks on loaded data further down.
    void normaliseStoredBools(unsigned char* object, const zvClass& k);

    template <typename T> void plainFinishEntry(void* object, int flag)
    {
        // A null object is accepted and ignored, so the entry can be called without a test by the
        // caller.
        if (object == ZV_NULL)
            return;
        // Bools come first so that the type's own step and later readers see 0 or 1. The record is
        // dereferenced without a test, since the entry is instantiated from the class list, where
        // every type has a record.
        if (flag)
            normaliseStoredBools(static_cast<unsigned char*>(object), *zvpConstraintRecordOf<T>());
        // Called for either flag value, because the motor steps reset their offsets even when the
        // flag is 0. The cast relies on the caller passing an object of exactly the type the entry
        // was made for.
        plainFinish(*static_cast<T*>(object), flag);
    }

    /// The class's fix-up of what is not stored, or none.
    template <typename T> constexpr void (*fixOf())(T&, int)
    {
        // The general answer, for classes whose loaded bytes need no step of their own. finishFix
        // tests for null before it calls, so such a class needs no specialisation here.
        return ZV_NULL;
    }
    template <> constexpr void (*fixOf<zvpRagdollLimitsData>())(zvpRagdollLimitsData&, int)
    {
        return &ragdollLimitsFix;
    }
    template <> constexpr void (*fixOf<zvpRagdollConstraintData>())(zvpRagdollConstraintData&, int)
    {
        return &ragdollFix;
    }
    template <> constexpr void (*fixOf<zvpPrismaticConstraintData>())(zvpPrismaticConstraintData&, int)
    {
        return &linearMotorFix<zvpPrismaticConstraintData>;
    }
    template <> constexpr void (*fixOf<zvpLinearClearanceConstraintData>())(zvpLinearClearanceConstraintData&, int)
    {
        return &linearMotorFix<zvpLinearClearanceConstraintData>;
    }
    template <> constexpr void (*fixOf<zvpLimitedHingeConstraintData>())(zvpLimitedHingeConstraintData&, int)
    {
        return &limitedHingeFix;
    }
    template <> constexpr void (*fixOf<zvpPointToPathConstraintData>())(zvpPointToPathConstraintData&, int)
    {
        return &pointToPathFix;
    }
    template <> constexpr void (*fixOf<zvpWheelFrictionConstraintData>())(zvpWheelFrictionConstraintData&, int)
    {
        return &wheelFrictionFix;
    }
    template <> constexpr void (*fixOf<zvpCallbackConstraintMotor>())(zvpCallbackConstraintMotor&, int)
    {
        return &callbackMotorFix;
    }
    template <> constexpr void (*fixOf<zvpLinearParametricCurve>())(zvpLinearParametricCurve&, int)
    {
        return &linearCurveFix;
    }

    /// An atom walk reads each atom's type to step to the next one, and some atoms keep byte offsets into the
    /// instance runtime: both are fixed by the joint's class, so a loaded atoms record whose types or offsets differ
    /// from a freshly built one of its class (a damaged file) gets them back, reported.
    template <class ATOMS> void restoreAtomLayout(ATOMS& atoms)
    {
        const zvClass* record = zvpConstraintRecordOf<ATOMS>();
        if (record == ZV_NULL)
            return;
        // The reference copy is a default-constructed record of the same class. Its atom types and
        // offsets are those the class fixes, and comparing against it avoids a separate table of
        // expected values.
        const ATOMS standard;
        unsigned char* loaded = reinterpret_cast<unsigned char*>(&atoms);
        const unsigned char* fresh = reinterpret_cast<const unsigned char*>(&standard);
        bool restored = false;
        // Compares before copying, so a record that already matches is left unwritten and produces
        // no warning. The offset is in bytes from the start of the atoms record, and both copies
        // are addressed with the same one.
        auto restore = [&](int offset, int size)
        {
            if (std::memcmp(loaded + offset, fresh + offset, std::size_t(size)) != 0)
            {
                std::memcpy(loaded + offset, fresh + offset, std::size_t(size));
                restored = true;
            }
        };
        // Declared members are enough, because the atoms records are registered without a parent.
        for (int i = 0; i < record->getNumDeclaredMembers(); i++)
        {
            const zvClassMember& atom = record->getDeclaredMember(i);
            // Three tests in this order: an embedded struct, one with a record, and one derived
            // from the atom base. The second guards the dereference in the third, and the third
            // keeps a two-byte write away from structs that do not start with an atom type.
            if (atom.getType() != zvClassMember::TYPE_STRUCT || atom.getClass() == ZV_NULL ||
                !zvpConstraintAtomClass.isSuperClass(*atom.getClass()))
                continue;
            // The type is taken as the first two bytes of the atom, matching the 16-bit m_type of
            // the base. If a fresh atom holds type 11 and the loaded one 40, an atom walk would
            // take it for another kind; these bytes are set back to 11.
            restore(atom.getOffset(), int(sizeof(zvUint16)));
            // The signed offsets of the gear atoms; the cone limit's offset is derived again by its joint's fix.
            const zvClass& k = *atom.getClass();
            // Selects INT8 members whose names start with the eleven characters memOffsetTo, the
            // m_ prefix being absent from the reflected name. The rack-and-pinion and cog-wheel
            // atoms have three each. For an atom at byte 80 with such a member at 9, byte 89 is
            // compared.
            for (int j = 0; j < k.getNumDeclaredMembers(); j++)
                if (k.getDeclaredMember(j).getType() == zvClassMember::TYPE_INT8 &&
                    std::strncmp(k.getDeclaredMember(j).getName(), "memOffsetTo", 11) == 0)
                    restore(atom.getOffset() + k.getDeclaredMember(j).getOffset(), 1);
        }
        if (restored)
            ZV_WARN(0x5A7E0C01, "A loaded " << record->getName()
                                            << " had atom types or runtime offsets of another layout; they were "
                                               "set back to those of its class.");
    }

    /// The solver writes one result per row the atoms build into the instance runtime, which the joint sizes
    /// from its class: a loaded joint whose axis counts ask for more rows than that gets the counts of a freshly
    /// built one, reported.
    template <class DATA> void restoreRowCounts(DATA& data)
    {
        // The brace initialiser sets the counters to zero before the joint fills them, so any
        // counter it leaves alone reads 0 in the comparison below.
        zvpConstraintData::ConstraintInfo info = {};
        data.getConstraintInfo(info);
        zvpConstraintData::RuntimeInfo runtime;
        data.getRuntimeInfo(true, runtime);
        // Equality is fine: 6 results asked for and 6 held return here, with nothing compared or
        // written. With 8 asked for and 6 held, the solver would write two results past the
        // runtime's share, so the axis counts are reset below.
        if (info.m_numSolverResults <= runtime.m_numSolverResults)
            return;
        typedef decltype(data.m_atoms) ATOMS;
        const zvClass& record = *zvpConstraintRecordOf<ATOMS>();
        const ATOMS standard;
        unsigned char* loaded = reinterpret_cast<unsigned char*>(&data.m_atoms);
        const unsigned char* fresh = reinterpret_cast<const unsigned char*>(&standard);
        for (int i = 0; i < record.getNumDeclaredMembers(); i++)
        {
            const zvClassMember& atom = record.getDeclaredMember(i);
            // No test for the atom base is needed, as the copy below touches members picked by
            // name and type, not a fixed position like the atom type in restoreAtomLayout.
            if (atom.getType() != zvClassMember::TYPE_STRUCT || atom.getClass() == ZV_NULL)
                continue;
            const zvClass& k = *atom.getClass();
            for (int j = 0; j < k.getNumDeclaredMembers(); j++)
            {
                const zvClassMember& m = k.getDeclaredMember(j);
                // Among the atoms described above this matches m_firstConstrainedAxis,
                // m_numConstrainedAxes, m_firstFrictionAxis and m_numFrictionAxes. First and
                // number are reset together, because a start of 2 with a count of 3 would run
                // beyond the three axes.
                if (m.getType() == zvClassMember::TYPE_UINT8 &&
                    (std::strncmp(m.getName(), "num", 3) == 0 || std::strncmp(m.getName(), "first", 5) == 0))
                {
                    // Two offsets add up: the atom within the record and the member within the
                    // atom. With the atom at 112 and the member at 3, byte 115 is copied from the
                    // fresh record. One byte is enough since the members are UINT8.
                    const int at = atom.getOffset() + m.getOffset();
                    loaded[at] = fresh[at];
                }
            }
        }
        // Both numbers in the message were taken before the reset, so it reports what the loaded
        // joint asked for. The counts are not measured a second time.
        ZV_WARN(0x5A7E0C02, "A loaded " << record.getName() << " asked for " << info.m_numSolverResults
                                        << " solver results where its runtime holds " << runtime.m_numSolverResults
                                        << "; its axis counts were set back to those of its class.");
    }

    /// A stored bool read as any byte but 0 or 1 is undefined: each stored bool of the object (its members,
    /// its parents' and its embedded records', fixed arrays included) becomes 0 or 1.
    void normaliseStoredBools(unsigned char* object, const zvClass& k)
    {
        // Uses getNumMembers, which includes inherited members, where the two functions above walk
        // declared ones. A velocity motor thus has its own bool and any of its parents covered in
        // one call.
        for (int i = 0; i < k.getNumMembers(); i++)
        {
            const zvClassMember& m = k.getMember(i);
            // A size of 0 marks a member that is no fixed array and counts as one element, so the
            // loops below serve both: size 0 gives one pass, size 3 gives three.
            const int n = m.getCstyleArraySize() > 0 ? m.getCstyleArraySize() : 1;
            unsigned char* at = object + m.getOffset();
            if (m.getType() == zvClassMember::TYPE_BOOL)
            {
                // Works on raw bytes, not through zvBool, since reading a bool with another bit
                // pattern is what has to be avoided. Bytes 0, 1 and 7 become 0, 1 and 1.
                for (int c = 0; c < n; c++)
                    at[c] = at[c] != 0 ? 1 : 0;
            }
            else if (m.getType() == zvClassMember::TYPE_STRUCT && m.getClass() != ZV_NULL)
            {
                // Elements lie one object size apart: with a 32-byte struct the third element
                // starts 64 bytes after the first. The recursion ends because a struct cannot
                // contain itself by value; pointers are not followed, so objects behind them are
                // left alone.
                for (int c = 0; c < n; c++)
                    normaliseStoredBools(at + c * m.getClass()->getObjectSize(), *m.getClass());
            }
        }
    }

    /// The finish fix-up of a listed class: its stored bools and its atoms' layout, then its own fix-up.
    template <class T> void finishFix(T& object, int finishFlag)
    {
        // First, because the later steps call methods of the object and may read its bools. It
        // applies to motors and curves as well as joints, so it is outside the test for m_atoms.
        if (finishFlag)
            normaliseStoredBools(reinterpret_cast<unsigned char*>(&object), *zvpConstraintRecordOf<T>());
        // Compiled in for classes that have an m_atoms member. Motors do not, and for them the
        // block disappears instead of failing to compile.
        if constexpr (requires { object.m_atoms; })
        {
            // Ahead of the class's own fix-up, so that setConeLimitStabilization and the motor
            // repairs act on a record whose atom types are already those of the class.
            if (finishFlag)
                restoreAtomLayout(object.m_atoms);
        }
        // Called with either flag value: the motor atoms' offsets are reset to -1 even when the
        // flag is 0, while the other parts of the fix-ups return early or test the flag.
        if (fixOf<T>() != ZV_NULL)
            fixOf<T>()(object, finishFlag);
        // The requires test picks joints whose atoms record has getSizeOfAllAtoms(). The check
        // stands last, as getConstraintInfo is asked about atoms whose types and offsets have to
        // be right by then.
        if constexpr (requires { object.m_atoms.getSizeOfAllAtoms(); })
        {
            if (finishFlag)
                restoreRowCounts(object);
        }
    }
} // namespace

// Nested structs need their real scoped name, because the list macro would otherwise build the
// name from the alias: !zvpWheelFrictionConstraintDataRuntime instead of the text here. The
// leading ! matches the one that macro adds.
template <> struct zvpScopedNameOf<zvpWheelFrictionConstraintDataRuntime>
{
    static constexpr const char* s_name = "!zvpWheelFrictionConstraintData::Runtime";
};
template <> struct zvpScopedNameOf<zvpWheelFrictionConstraintAtomAxle>
{
    static constexpr const char* s_name = "!zvpWheelFrictionConstraintAtom::Axle";
};

// Turns the list's KIND into a macro name: an entry with KIND NONE expands
// ZVP_DEFINE_CONSTRAINT_LISTED_NONE(NAME). A new kind in the list needs a macro of that name here.
#define ZVP_DEFINE_CONSTRAINT_LISTED(NAME, KIND) ZVP_DEFINE_CONSTRAINT_LISTED_##KIND(NAME)
// Entries of this kind go through finishFix, with its bool, layout and row checks, where the
// CONSTANT kind below uses the shorter plainFinishEntry.
#define ZVP_DEFINE_CONSTRAINT_LISTED_TYPE_INFO(NAME) ZVP_DEFINE_FINISH_ENTRIES_WITH_ACCESSOR(NAME, &finishFix<NAME>)
// Defines the accessor and a type info whose scoped name is the specialised one if there is one,
// else the class name with ! in front: a class Foo without a specialisation gives !Foo. Finish and
// cleanup entries are instantiated for the same type.
#define ZVP_DEFINE_CONSTRAINT_LISTED_CONSTANT(NAME)                                                                    \
    ZVP_DEFINE_STATIC_CLASS_ACCESSOR(NAME)                                                                             \
    ZV_TYPE_INFO_NAMED(NAME##TypeInfo, #NAME,                                                                          \
                       zvpScopedNameOf<NAME>::s_name != ZV_NULL ? zvpScopedNameOf<NAME>::s_name : "!" #NAME, NAME,     \
                       &plainFinishEntry<NAME>, &zvCleanupInPlace<NAME>);
// Gives the class its record accessor and no type info, so no finish step is attached through this
// list.
#define ZVP_DEFINE_CONSTRAINT_LISTED_NONE(NAME) ZVP_DEFINE_STATIC_CLASS_ACCESSOR(NAME)
// Used by two of the macros above although it is defined after them; that works because macro
// bodies are expanded at the point of use, which follows this definition.
#define ZVP_DEFINE_STATIC_CLASS_ACCESSOR(NAME)                                                                         \
    const zvClass* NAME##_staticClass()                                                                                \
    {                                                                                                                  \
        return &NAME##Class;                                                                                           \
    }
// The second pass over the class list; the first filled zvpConstraintRecordOf. By now the records,
// fix-ups, plain finish specialisations and scoped names have all been declared, which the
// expansions need.
ZVP_CONSTRAINT_CLASS_RECORDS(ZVP_DEFINE_CONSTRAINT_LISTED)

void zvpConstraintReflection_setVtables()
{
    // Third pass over the list, this time expanding to statements that run when the registration
    // unit calls this function at start-up. ZV_SET_LISTED_VTABLE gets the same NAME and KIND
    // pairs, so a class added to the list needs no edit here.
    ZVP_CONSTRAINT_CLASS_RECORDS(ZV_SET_LISTED_VTABLE)
}
