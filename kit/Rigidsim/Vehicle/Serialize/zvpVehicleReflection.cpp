/*
 * Describes the vehicle classes for loading and repairs their objects afterwards. Constant member
 * tables feed one class record per type, and the record list at the end expands macros that define
 * the accessors, finish functions, virtual-table getters and type infos. A finish function hands
 * the object, the flag and the class's fix-up, if it has one, to zvpFinishLoaded. The fix-ups
 * clear pointers that are not stored, restore types that follow from the class, and check a
 * vehicle before it may step. Fix-ups and names must be specialised before that last expansion.
 */
#include <Rigidsim/Vehicle/Serialize/zvpVehicleReflection.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Registration/zvpConstraintReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Dynamics/Action/zvpActionClassRecords.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Vehicle/AeroDynamics/Default/zvpVehicleDefaultAerodynamics.h>
#include <Rigidsim/Vehicle/Brake/Default/zvpVehicleDefaultBrake.h>
#include <Rigidsim/Vehicle/DriverInput/Default/zvpVehicleDefaultAnalogDriverInput.h>
#include <Rigidsim/Vehicle/Engine/Default/zvpVehicleDefaultEngine.h>
#include <Rigidsim/Vehicle/Manager/LinearCastBatchingManager/zvpVehicleLinearCastBatchingManager.h>
#include <Rigidsim/Vehicle/Manager/MultithreadedVehicleManager/zvpMultithreadedVehicleManager.h>
#include <Rigidsim/Vehicle/Manager/RayCastBatchingManager/zvpVehicleRayCastBatchingManager.h>
#include <Rigidsim/Vehicle/Simulation/Default/zvpVehicleDefaultSimulation.h>
#include <Rigidsim/Vehicle/Simulation/PerWheel/zvpVehiclePerWheelSimulation.h>
#include <Rigidsim/Vehicle/Steering/Ackerman/zvpVehicleSteeringAckerman.h>
#include <Rigidsim/Vehicle/Steering/Default/zvpVehicleDefaultSteering.h>
#include <Rigidsim/Vehicle/Suspension/Default/zvpVehicleDefaultSuspension.h>
#include <Rigidsim/Vehicle/Transmission/Default/zvpVehicleDefaultTransmission.h>
#include <Rigidsim/Vehicle/TyreMarks/zvpTyremarksInfo.h>
#include <Rigidsim/Vehicle/VelocityDamper/Default/zvpVehicleDefaultVelocityDamper.h>
#include <Rigidsim/Vehicle/WheelCollide/LinearCast/zvpVehicleLinearCastWheelCollide.h>
#include <Rigidsim/Vehicle/WheelCollide/RayCast/zvpVehicleRayCastWheelCollide.h>
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

// The vehicle classes have virtual tables; their offsets are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// Sub-objects with tables of their own, which the restore of the loaded bytes must leave alone.
template <> struct zvpInterfaceTables<zvpRejectChassisListener>
{
    // A compile-time constant, so generic code can learn that the class has such tables without
    // calling add.
    static constexpr bool s_present = true;
    // The static_cast moves the pointer from the start of the object to its listener base, so the
    // recorded address is that of the base part and not t itself. The object's size is passed
    // along with its start.
    static void add(zvpRejectChassisListener* t, zvFinishTableSlots& s)
    {
        s.add(t, sizeof(*t), static_cast<zvpPhantomOverlapListener*>(t));
    }
};
// The component has no listener base itself; the extra tables belong to the listener object
// embedded in it.
template <> struct zvpInterfaceTables<zvpVehicleRayCastWheelCollide>
{
    // Tells generic code that this component also has tables beyond the one at its start.
    static constexpr bool s_present = true;
    static void add(zvpVehicleRayCastWheelCollide* t, zvFinishTableSlots& s)
    {
        // The embedded listener has two tables, its own and that of its zvpPhantomOverlapListener
        // base, so it needs this entry and the next. With one missing, the loaded bytes would
        // replace that table pointer.
        s.add(t, sizeof(*t), &t->m_rejectRayChassisListener);
        // Second table of the same embedded object, found through the cast to its listener base.
        s.add(t, sizeof(*t), static_cast<zvpPhantomOverlapListener*>(&t->m_rejectRayChassisListener));
    }
};
// Same pattern as the ray-cast component, with the member named m_rejectChassisListener. The wheel
// states need no entry: they are plain records in an array, outside the component's own bytes.
template <> struct zvpInterfaceTables<zvpVehicleLinearCastWheelCollide>
{
    static constexpr bool s_present = true;
    static void add(zvpVehicleLinearCastWheelCollide* t, zvFinishTableSlots& s)
    {
        // Start of the embedded listener; the cast in the next line gives its second table.
        s.add(t, sizeof(*t), &t->m_rejectChassisListener);
        s.add(t, sizeof(*t), static_cast<zvpPhantomOverlapListener*>(&t->m_rejectChassisListener));
    }
};
// Here the extra table comes from a second base class, the post-simulation listener, and not from
// an embedded member.
template <> struct zvpInterfaceTables<zvpVehiclePerWheelSimulation>
{
    static constexpr bool s_present = true;
    static void add(zvpVehiclePerWheelSimulation* t, zvFinishTableSlots& s)
    {
        // The cast yields the address of the listener base inside the simulation, which differs
        // from the start of the object.
        s.add(t, sizeof(*t), static_cast<zvpWorldPostSimulationListener*>(t));
    }
};

namespace
{
    // Marks members whose value means nothing after a load: bodies, worlds, constraints, the
    // chassis, and the collide type. The fix-ups below set them again, so a new ignored member
    // needs a matching line in a fix-up or it keeps whatever the loaded bytes contain.
    constexpr int IGNORED = zvClassMember::SERIALIZE_IGNORED;

    // Vehicle and its data.
    typedef zvpVehicleInstance::WheelInfo WheelInfo;
    // A STRUCT member names the record of its type as the last argument. The contact body is
    // described as an untyped pointer and ignored, since it refers to a body outside the vehicle;
    // instanceFix clears it.
    constexpr zvClassMember s_wheelInfoMembers[] = {
        ZV_MEMBER(WheelInfo, m_contactPoint, STRUCT, VOID, &zvContactPointClass),
        ZV_MEMBER(WheelInfo, m_contactFriction, REAL, VOID),
        ZV_MEMBER(WheelInfo, m_contactBody, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(WheelInfo, m_contactShapeKey, UINT32, VOID),
        ZV_MEMBER(WheelInfo, m_hardPointWs, VECTOR4, VOID),
        ZV_MEMBER(WheelInfo, m_rayEndPointWs, VECTOR4, VOID),
        ZV_MEMBER(WheelInfo, m_currentSuspensionLength, REAL, VOID),
        ZV_MEMBER(WheelInfo, m_suspensionDirectionWs, VECTOR4, VOID),
        ZV_MEMBER(WheelInfo, m_spinAxisChassisSpace, VECTOR4, VOID),
        ZV_MEMBER(WheelInfo, m_spinAxisWs, VECTOR4, VOID),
        ZV_MEMBER(WheelInfo, m_steeringOrientationChassisSpace, QUATERNION, VOID),
        ZV_MEMBER(WheelInfo, m_spinVelocity, REAL, VOID),
        ZV_MEMBER(WheelInfo, m_noSlipIdealSpinVelocity, REAL, VOID),
        ZV_MEMBER(WheelInfo, m_spinAngle, REAL, VOID),
        ZV_MEMBER(WheelInfo, m_skidEnergyDensity, REAL, VOID),
        ZV_MEMBER(WheelInfo, m_sideForce, REAL, VOID),
        ZV_MEMBER(WheelInfo, m_forwardSlipVelocity, REAL, VOID),
        ZV_MEMBER(WheelInfo, m_sideSlipVelocity, REAL, VOID),
    };

    typedef zvpVehicleInstance Instance;
    // Component pointers name the record of the abstract part, while the object behind one may be
    // of a derived class. Running state such as the gear, the rpm and the steering angles is
    // described too, so it comes back with the vehicle. m_world, m_island and m_isInitialised have
    // no entry and are set by instanceFix.
    constexpr zvClassMember s_instanceMembers[] = {
        ZV_MEMBER(Instance, m_data, POINTER, STRUCT, &zvpVehicleDataClass),
        ZV_MEMBER(Instance, m_driverInput, POINTER, STRUCT, &zvpVehicleDriverInputClass),
        ZV_MEMBER(Instance, m_steering, POINTER, STRUCT, &zvpVehicleSteeringClass),
        ZV_MEMBER(Instance, m_engine, POINTER, STRUCT, &zvpVehicleEngineClass),
        ZV_MEMBER(Instance, m_transmission, POINTER, STRUCT, &zvpVehicleTransmissionClass),
        ZV_MEMBER(Instance, m_brake, POINTER, STRUCT, &zvpVehicleBrakeClass),
        ZV_MEMBER(Instance, m_suspension, POINTER, STRUCT, &zvpVehicleSuspensionClass),
        ZV_MEMBER(Instance, m_aerodynamics, POINTER, STRUCT, &zvpVehicleAerodynamicsClass),
        ZV_MEMBER(Instance, m_wheelCollide, POINTER, STRUCT, &zvpVehicleWheelCollideClass),
        ZV_MEMBER(Instance, m_tyreMarks, POINTER, STRUCT, &zvpTyremarksInfoClass),
        ZV_MEMBER(Instance, m_velocityDamper, POINTER, STRUCT, &zvpVehicleVelocityDamperClass),
        ZV_MEMBER(Instance, m_vehicleSimulation, POINTER, STRUCT, &zvpVehicleSimulationClass),
        ZV_MEMBER(Instance, m_wheelsInfo, ARRAY, STRUCT, &zvpVehicleInstanceWheelInfoClass),
        ZV_MEMBER(Instance, m_deviceStatus, POINTER, STRUCT, &zvpVehicleDriverInputStatusClass),
        ZV_MEMBER(Instance, m_isFixed, ARRAY, BOOL),
        ZV_MEMBER(Instance, m_wheelsTimeSinceMaxPedalInput, REAL, VOID),
        ZV_MEMBER(Instance, m_tryingToReverse, BOOL, VOID),
        ZV_MEMBER(Instance, m_torque, REAL, VOID),
        ZV_MEMBER(Instance, m_rpm, REAL, VOID),
        ZV_MEMBER(Instance, m_mainSteeringAngle, REAL, VOID),
        ZV_MEMBER(Instance, m_mainSteeringAngleAssumingNoReduction, REAL, VOID),
        ZV_MEMBER(Instance, m_wheelsSteeringAngle, ARRAY, REAL),
        ZV_MEMBER(Instance, m_isReversing, BOOL, VOID),
        ZV_MEMBER(Instance, m_currentGear, INT8, VOID),
        ZV_MEMBER(Instance, m_delayed, BOOL, VOID),
        ZV_MEMBER(Instance, m_clutchDelayCountdown, REAL, VOID),
    };
    // A vehicle stored without a simulation gets the default one when it is finished.
    constexpr auto s_instanceDefaults =
        zvReflect::defaults(s_instanceMembers, ZV_DEFAULT_ZERO(Instance, m_vehicleSimulation));

    typedef zvpVehicleData Data;
    typedef zvpVehicleData::WheelComponentParams WheelParams;
    // m_numWheels is a signed byte, so a loaded value can be negative; loadedVehicleIsSound checks
    // its range before using it. The two arrays at the end must agree with it: m_wheelParams has
    // one entry per wheel, and the entries of m_numWheelsPerAxle add up to it.
    constexpr zvClassMember s_dataMembers[] = {
        ZV_MEMBER(Data, m_gravity, VECTOR4, VOID),
        ZV_MEMBER(Data, m_numWheels, INT8, VOID),
        ZV_MEMBER(Data, m_chassisOrientation, ROTATION, VOID),
        ZV_MEMBER(Data, m_torqueRollFactor, REAL, VOID),
        ZV_MEMBER(Data, m_torquePitchFactor, REAL, VOID),
        ZV_MEMBER(Data, m_torqueYawFactor, REAL, VOID),
        ZV_MEMBER(Data, m_extraTorqueFactor, REAL, VOID),
        ZV_MEMBER(Data, m_maxVelocityForPositionalFriction, REAL, VOID),
        ZV_MEMBER(Data, m_chassisUnitInertiaYaw, REAL, VOID),
        ZV_MEMBER(Data, m_chassisUnitInertiaRoll, REAL, VOID),
        ZV_MEMBER(Data, m_chassisUnitInertiaPitch, REAL, VOID),
        ZV_MEMBER(Data, m_frictionEqualizer, REAL, VOID),
        ZV_MEMBER(Data, m_normalClippingAngleCos, REAL, VOID),
        ZV_MEMBER(Data, m_maxFrictionSolverMassRatio, REAL, VOID),
        ZV_MEMBER(Data, m_wheelParams, ARRAY, STRUCT, &zvpVehicleDataWheelComponentParamsClass),
        ZV_MEMBER(Data, m_numWheelsPerAxle, ARRAY, INT8),
        ZV_MEMBER(Data, m_chassisFrictionInertiaInvDiag, VECTOR4, VOID),
        ZV_MEMBER(Data, m_alreadyInitialised, BOOL, VOID),
    };
    // One member of this table has a default, 30. The other members have none.
    constexpr auto s_dataDefaults =
        zvReflect::defaults(s_dataMembers, ZV_DEFAULT_VALUE(Data, m_maxFrictionSolverMassRatio, 30.0f));
    // m_axle is an index into m_numWheelsPerAxle of the vehicle data. With two axles, 0 and 1 are
    // valid and 2 is refused when the vehicle is checked.
    constexpr zvClassMember s_wheelParamsMembers[] = {
        ZV_MEMBER(WheelParams, m_radius, REAL, VOID),
        ZV_MEMBER(WheelParams, m_mass, REAL, VOID),
        ZV_MEMBER(WheelParams, m_width, REAL, VOID),
        ZV_MEMBER(WheelParams, m_friction, REAL, VOID),
        ZV_MEMBER(WheelParams, m_viscosityFriction, REAL, VOID),
        ZV_MEMBER(WheelParams, m_maxFriction, REAL, VOID),
        ZV_MEMBER(WheelParams, m_slipAngle, REAL, VOID),
        ZV_MEMBER(WheelParams, m_forceFeedbackMultiplier, REAL, VOID),
        ZV_MEMBER(WheelParams, m_maxContactBodyAcceleration, REAL, VOID),
        ZV_MEMBER(WheelParams, m_axle, INT8, VOID),
    };

    // Driver input.
    typedef zvpVehicleDefaultAnalogDriverInput AnalogInput;
    // Three reals and a flag with no pointers, so the class needs no fix-up and zvpVehicleFixOf
    // gives null for it.
    constexpr zvClassMember s_analogInputMembers[] = {
        ZV_MEMBER(AnalogInput, m_slopeChangePointX, REAL, VOID),
        ZV_MEMBER(AnalogInput, m_initialSlope, REAL, VOID),
        ZV_MEMBER(AnalogInput, m_deadZone, REAL, VOID),
        ZV_MEMBER(AnalogInput, m_autoReverse, BOOL, VOID),
    };
    typedef zvpVehicleDriverInputAnalogStatus AnalogStatus;
    // The vehicle refers to its device status through the base record, which has no members; the
    // stick positions and buttons are described just here, in the derived class.
    constexpr zvClassMember s_analogStatusMembers[] = {
        ZV_MEMBER(AnalogStatus, m_positionX, REAL, VOID),
        ZV_MEMBER(AnalogStatus, m_positionY, REAL, VOID),
        ZV_MEMBER(AnalogStatus, m_handbrakeButtonPressed, BOOL, VOID),
        ZV_MEMBER(AnalogStatus, m_reverseButtonPressed, BOOL, VOID),
    };

    // Steering.
    typedef zvpVehicleDefaultSteering Steering;
    // m_doesWheelSteer is an array of BOOL, so the fourth argument gives the element type and no
    // class record is needed.
    constexpr zvClassMember s_steeringMembers[] = {
        ZV_MEMBER(Steering, m_maxSteeringAngle, REAL, VOID),
        ZV_MEMBER(Steering, m_maxSpeedFullSteeringAngle, REAL, VOID),
        ZV_MEMBER(Steering, m_doesWheelSteer, ARRAY, BOOL),
    };
    typedef zvpVehicleSteeringAckerman Ackerman;
    // The first three members repeat those of the default steering. Both classes derive from
    // zvpVehicleSteering, whose record has no members, so nothing is shared and a change to one
    // table does not reach the other.
    constexpr zvClassMember s_ackermanMembers[] = {
        ZV_MEMBER(Ackerman, m_maxSteeringAngle, REAL, VOID),
        ZV_MEMBER(Ackerman, m_maxSpeedFullSteeringAngle, REAL, VOID),
        ZV_MEMBER(Ackerman, m_doesWheelSteer, ARRAY, BOOL),
        ZV_MEMBER(Ackerman, m_trackWidth, REAL, VOID),
        ZV_MEMBER(Ackerman, m_wheelBaseLength, REAL, VOID),
    };

    // Engine and transmission.
    typedef zvpVehicleDefaultEngine Engine;
    // Ten plain reals. The record needs no defaults and the class no fix-up.
    constexpr zvClassMember s_engineMembers[] = {
        ZV_MEMBER(Engine, m_minRPM, REAL, VOID),
        ZV_MEMBER(Engine, m_optRPM, REAL, VOID),
        ZV_MEMBER(Engine, m_maxRPM, REAL, VOID),
        ZV_MEMBER(Engine, m_maxTorque, REAL, VOID),
        ZV_MEMBER(Engine, m_torqueFactorAtMinRPM, REAL, VOID),
        ZV_MEMBER(Engine, m_torqueFactorAtMaxRPM, REAL, VOID),
        ZV_MEMBER(Engine, m_resistanceFactorAtMinRPM, REAL, VOID),
        ZV_MEMBER(Engine, m_resistanceFactorAtOptRPM, REAL, VOID),
        ZV_MEMBER(Engine, m_resistanceFactorAtMaxRPM, REAL, VOID),
        ZV_MEMBER(Engine, m_clutchSlipRPM, REAL, VOID),
    };
    typedef zvpVehicleDefaultTransmission Transmission;
    // The length of m_gearsRatio comes from the loaded data. The vehicle's m_currentGear is stored
    // apart from it, in the instance.
    constexpr zvClassMember s_transmissionMembers[] = {
        ZV_MEMBER(Transmission, m_downshiftRPM, REAL, VOID),
        ZV_MEMBER(Transmission, m_upshiftRPM, REAL, VOID),
        ZV_MEMBER(Transmission, m_primaryTransmissionRatio, REAL, VOID),
        ZV_MEMBER(Transmission, m_clutchDelayTime, REAL, VOID),
        ZV_MEMBER(Transmission, m_reverseGearRatio, REAL, VOID),
        ZV_MEMBER(Transmission, m_gearsRatio, ARRAY, REAL),
        ZV_MEMBER(Transmission, m_wheelsTorqueRatio, ARRAY, REAL),
    };

    // Brake, suspension, aerodynamics, velocity damper.
    typedef zvpVehicleDefaultBrake Brake;
    typedef zvpVehicleDefaultBrake::WheelBrakingProperties Braking;
    // An ARRAY of STRUCT holds its elements by value, so it must name the element's record, here
    // the one built from s_brakingMembers.
    constexpr zvClassMember s_brakeMembers[] = {
        ZV_MEMBER(Brake, m_wheelBrakingProperties, ARRAY, STRUCT, &zvpVehicleDefaultBrakeWheelBrakingPropertiesClass),
        ZV_MEMBER(Brake, m_wheelsMinTimeToBlock, REAL, VOID),
    };
    // One entry per element of the brake's array; the minimum time to block is a single value in
    // the brake itself.
    constexpr zvClassMember s_brakingMembers[] = {
        ZV_MEMBER(Braking, m_maxBreakingTorque, REAL, VOID),
        ZV_MEMBER(Braking, m_minPedalInputToBlock, REAL, VOID),
        ZV_MEMBER(Braking, m_isConnectedToHandbrake, BOOL, VOID),
    };
    typedef zvpVehicleSuspension Suspension;
    typedef zvpVehicleSuspension::SuspensionWheelParameters SuspensionParams;
    // These wheel parameters belong to the base class. A default suspension gets them through its
    // parent record and adds its spring values in a second array.
    constexpr zvClassMember s_suspensionMembers[] = {
        ZV_MEMBER(Suspension, m_wheelParams, ARRAY, STRUCT, &zvpVehicleSuspensionSuspensionWheelParametersClass),
    };
    // The two vectors are in chassis space, as their names say, so they stay valid wherever the
    // loaded vehicle is placed.
    constexpr zvClassMember s_suspensionParamsMembers[] = {
        ZV_MEMBER(SuspensionParams, m_hardpointChassisSpace, VECTOR4, VOID),
        ZV_MEMBER(SuspensionParams, m_directionChassisSpace, VECTOR4, VOID),
        ZV_MEMBER(SuspensionParams, m_length, REAL, VOID),
    };
    typedef zvpVehicleDefaultSuspension SpringSuspension;
    typedef zvpVehicleDefaultSuspension::WheelSpringSuspensionParameters SpringParams;
    // Lists the added array alone; the inherited m_wheelParams is in s_suspensionMembers. Naming
    // it here as well would describe it twice.
    constexpr zvClassMember s_springSuspensionMembers[] = {
        ZV_MEMBER(SpringSuspension, m_wheelSpringParams, ARRAY, STRUCT,
                  &zvpVehicleDefaultSuspensionWheelSpringSuspensionParametersClass),
    };
    // Compression and relaxation have separate damping values, so both must be stored.
    constexpr zvClassMember s_springParamsMembers[] = {
        ZV_MEMBER(SpringParams, m_strength, REAL, VOID),
        ZV_MEMBER(SpringParams, m_dampingCompression, REAL, VOID),
        ZV_MEMBER(SpringParams, m_dampingRelaxation, REAL, VOID),
    };
    typedef zvpVehicleDefaultAerodynamics Aero;
    // Holds values and no pointers, so a loaded object needs no fix-up beyond the general finish
    // step.
    constexpr zvClassMember s_aeroMembers[] = {
        ZV_MEMBER(Aero, m_airDensity, REAL, VOID),        ZV_MEMBER(Aero, m_frontalArea, REAL, VOID),
        ZV_MEMBER(Aero, m_dragCoefficient, REAL, VOID),   ZV_MEMBER(Aero, m_liftCoefficient, REAL, VOID),
        ZV_MEMBER(Aero, m_extraGravityws, VECTOR4, VOID),
    };
    typedef zvpVehicleDefaultVelocityDamper Damper;
    constexpr zvClassMember s_damperMembers[] = {
        ZV_MEMBER(Damper, m_normalSpinDamping, REAL, VOID),
        ZV_MEMBER(Damper, m_collisionSpinDamping, REAL, VOID),
        ZV_MEMBER(Damper, m_collisionThreshold, REAL, VOID),
    };

    // Wheel collide.
    typedef zvpVehicleWheelCollide Collide;
    // Pairs enum names with values. ZV_ENUM_ITEM takes the class and the enumerator, so the
    // numbers follow the C++ enum and cannot drift from it.
    constexpr zvClassEnum::Item s_collideTypeItems[] = {
        ZV_ENUM_ITEM(Collide, INVALID_WHEEL_COLLIDE),     ZV_ENUM_ITEM(Collide, RAY_CAST_WHEEL_COLLIDE),
        ZV_ENUM_ITEM(Collide, LINEAR_CAST_WHEEL_COLLIDE), ZV_ENUM_ITEM(Collide, USER_WHEEL_COLLIDE1),
        ZV_ENUM_ITEM(Collide, USER_WHEEL_COLLIDE2),       ZV_ENUM_ITEM(Collide, USER_WHEEL_COLLIDE3),
        ZV_ENUM_ITEM(Collide, USER_WHEEL_COLLIDE4),       ZV_ENUM_ITEM(Collide, USER_WHEEL_COLLIDE5),
    };
    // An array of one, because the class record takes an array of enums while the m_type member
    // points to its first element.
    constexpr zvClassEnum s_collideEnums[] = {ZV_ENUM("WheelCollideType", s_collideTypeItems)};
    // The enum is described with UINT8 as its storage, so the C++ member has to stay one byte
    // wide. It is ignored for loading, and the fix-ups of the ray-cast and linear-cast classes set
    // it.
    constexpr zvClassMember s_collideMembers[] = {
        ZV_MEMBER(Collide, m_alreadyUsed, BOOL, VOID),
        ZV_MEMBER(Collide, m_type, ENUM, UINT8, ZV_NULL, &s_collideEnums[0], IGNORED),
    };
    typedef zvpVehicleRayCastWheelCollide RayCollide;
    // The phantom is a separate object reached by a pointer, while the listener lies inside the
    // component. Its table pointers are therefore part of the component's bytes and are recorded
    // in zvpInterfaceTables above.
    constexpr zvClassMember s_rayCollideMembers[] = {
        ZV_MEMBER(RayCollide, m_wheelCollisionFilterInfo, UINT32, VOID),
        ZV_MEMBER(RayCollide, m_phantom, POINTER, STRUCT, &zvpAabbPhantomClass),
        ZV_MEMBER(RayCollide, m_rejectRayChassisListener, STRUCT, VOID, &zvpRejectChassisListenerClass),
    };
    typedef zvpVehicleLinearCastWheelCollide LinearCollide;
    typedef zvpVehicleLinearCastWheelCollide::WheelState WheelState;
    // The wheel states are array elements held by value, each with its own phantom and shape
    // pointer.
    constexpr zvClassMember s_linearCollideMembers[] = {
        ZV_MEMBER(LinearCollide, m_wheelCollisionFilterInfo, UINT32, VOID),
        ZV_MEMBER(LinearCollide, m_wheelStates, ARRAY, STRUCT, &zvpVehicleLinearCastWheelCollideWheelStateClass),
        ZV_MEMBER(LinearCollide, m_rejectChassisListener, STRUCT, VOID, &zvpRejectChassisListenerClass),
        ZV_MEMBER(LinearCollide, m_maxExtraPenetration, REAL, VOID),
        ZV_MEMBER(LinearCollide, m_startPointTolerance, REAL, VOID),
        ZV_MEMBER(LinearCollide, m_collectStartPointHits, BOOL, VOID),
    };
    // Four of the six members have a default: two are zero and two are a very small positive
    // number, 2 to the power of -23. The wheel states and the listener have none.
    constexpr auto s_linearCollideDefaults = zvReflect::defaults(
        s_linearCollideMembers, ZV_DEFAULT_ZERO(LinearCollide, m_wheelCollisionFilterInfo),
        ZV_DEFAULT_VALUE(LinearCollide, m_maxExtraPenetration, 1.1920929e-07f),
        ZV_DEFAULT_VALUE(LinearCollide, m_startPointTolerance, 1.1920929e-07f),
        ZV_DEFAULT_ZERO(LinearCollide, m_collectStartPointHits));
    // Both pointers name a class record and are not ignored, so the phantom and the shape belong
    // to the stored data, unlike the body and constraint pointers elsewhere.
    constexpr zvClassMember s_wheelStateMembers[] = {
        ZV_MEMBER(WheelState, m_phantom, POINTER, STRUCT, &zvpAabbPhantomClass),
        ZV_MEMBER(WheelState, m_shape, POINTER, STRUCT, &zvpShapeClass),
        ZV_MEMBER(WheelState, m_transform, TRANSFORM, VOID),
        ZV_MEMBER(WheelState, m_to, VECTOR4, VOID),
    };
    // The chassis is the listener's one described member, and it is ignored: a loaded listener
    // starts without a chassis until it is given one.
    constexpr zvClassMember s_listenerMembers[] = {
        ZV_MEMBER(zvpRejectChassisListener, m_chassis, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
    };

    // Simulation.
    typedef zvpVehicleDefaultSimulation DefaultSimulation;
    // The status is held by value and the description through a pointer, so the first is part of
    // the simulation's bytes and the second is an object of its own.
    constexpr zvClassMember s_defaultSimulationMembers[] = {
        ZV_MEMBER(DefaultSimulation, m_frictionStatus, STRUCT, VOID, &zvpVehicleFrictionStatusClass),
        ZV_MEMBER(DefaultSimulation, m_frictionDescription, POINTER, STRUCT, &zvpVehicleFrictionDescriptionClass),
    };
    typedef zvpVehiclePerWheelSimulation PerWheel;
    typedef zvpVehiclePerWheelSimulation::WheelData WheelData;
    // m_instance points back to the vehicle, whose m_vehicleSimulation points here, so the stored
    // objects form a cycle. The world pointer is ignored and cleared by perWheelFix.
    constexpr zvClassMember s_perWheelMembers[] = {
        ZV_MEMBER(PerWheel, m_instance, POINTER, STRUCT, &zvpVehicleInstanceClass),
        ZV_MEMBER(PerWheel, m_world, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(PerWheel, m_slipDamping, REAL, VOID),
        ZV_MEMBER(PerWheel, m_impulseScaling, REAL, VOID),
        ZV_MEMBER(PerWheel, m_maxImpulse, REAL, VOID),
        ZV_MEMBER(PerWheel, m_takeDynamicVelocity, REAL, VOID),
        ZV_MEMBER(PerWheel, m_curbDamping, REAL, VOID),
        ZV_MEMBER(PerWheel, m_wheelData, ARRAY, STRUCT, &zvpVehiclePerWheelSimulationWheelDataClass),
    };
    // m_axle is stored by value, and m_frictionData has a pointer that must aim at it. The finish
    // function below sets that pointer again, since the address is different in each run.
    constexpr zvClassMember s_wheelDataMembers[] = {
        ZV_MEMBER(WheelData, m_axle, STRUCT, VOID, &zvpWheelFrictionConstraintAtomAxleClass),
        ZV_MEMBER(WheelData, m_frictionData, STRUCT, VOID, &zvpWheelFrictionConstraintDataClass),
        ZV_MEMBER(WheelData, m_frictionConstraint, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(WheelData, m_forwardDirectionWs, VECTOR4, VOID),
        ZV_MEMBER(WheelData, m_sideDirectionWs, VECTOR4, VOID),
        ZV_MEMBER(WheelData, m_contactLocal, VECTOR4, VOID),
    };

    // Tyre marks.
    typedef zvpTyremarksInfo Tyremarks;
    // The elements are pointers, so every wheel's marks are a separate object. In the next table
    // the points are held by value.
    constexpr zvClassMember s_tyremarksMembers[] = {
        ZV_MEMBER(Tyremarks, m_minTyremarkEnergy, REAL, VOID),
        ZV_MEMBER(Tyremarks, m_maxTyremarkEnergy, REAL, VOID),
        ZV_MEMBER(Tyremarks, m_tyremarksWheel, ARRAY, POINTER, &zvpTyremarksWheelClass),
    };
    typedef zvpTyremarksWheel TyremarksWheel;
    // m_currentPosition and m_numPoints are stored beside the points, so a loaded wheel carries
    // its place in the array along with the array itself.
    constexpr zvClassMember s_tyremarksWheelMembers[] = {
        ZV_MEMBER(TyremarksWheel, m_currentPosition, INT32, VOID),
        ZV_MEMBER(TyremarksWheel, m_numPoints, INT32, VOID),
        ZV_MEMBER(TyremarksWheel, m_tyremarkPoints, ARRAY, STRUCT, &zvpTyremarkPointClass),
    };
    constexpr zvClassMember s_tyremarkPointMembers[] = {
        ZV_MEMBER(zvpTyremarkPoint, m_pointLeft, VECTOR4, VOID),
        ZV_MEMBER(zvpTyremarkPoint, m_pointRight, VECTOR4, VOID),
    };

    // Managers.
    constexpr zvClassMember s_managerMembers[] = {
        ZV_MEMBER(zvpVehicleManager, m_registeredVehicles, ARRAY, POINTER, &zvpVehicleInstanceClass),
    };
    // The wheel total is declared in this shared base; the ray-cast and linear-cast managers add
    // no stored members, so their records have none.
    constexpr zvClassMember s_castBatchingMembers[] = {
        ZV_MEMBER(zvpVehicleCastBatchingManager, m_totalNumWheels, UINT16, VOID),
    };
} // namespace

// The records, grouped by component: vehicle and data, driver input, steering, engine and transmission, brake,
// suspension, aerodynamics and damper, wheel collide, simulation, tyre marks, managers (the registration order is
// the library's record list).
ZV_CONST_CLASS_RECORD(zvpVehicleInstance, zvpVehicleInstance, &zvpUnaryActionClass, 2, 0, ZV_NULL, s_instanceMembers,
                      &s_instanceDefaults);
// The first argument plus "Class" is the record's name, which is how the member table above can
// refer to zvpVehicleInstanceWheelInfoClass. A nested struct has no parent record, so ZV_NULL
// stands in its place.
ZV_CONST_CLASS_RECORD(zvpVehicleInstanceWheelInfo, zvpVehicleInstance::WheelInfo, ZV_NULL, 2, 0, ZV_NULL,
                      s_wheelInfoMembers, ZV_NULL);
// Takes the defaults object built from the same member table, so the two must be changed together.
ZV_CONST_CLASS_RECORD(zvpVehicleData, zvpVehicleData, &zvReferencedObjectClass, 2, 0, ZV_NULL, s_dataMembers,
                      &s_dataDefaults);
ZV_CONST_CLASS_RECORD(zvpVehicleDataWheelComponentParams, zvpVehicleData::WheelComponentParams, ZV_NULL, 0, 0, ZV_NULL,
                      s_wheelParamsMembers, ZV_NULL);
// An abstract part without stored members still needs a record: the vehicle's pointer names it and
// the derived class uses it as parent. The same holds for the status, steering, engine,
// transmission and brake bases.
ZV_CONST_CLASS_RECORD(zvpVehicleDriverInput, zvpVehicleDriverInput, &zvReferencedObjectClass, 0, 0, ZV_NULL, ZV_NULL,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleDefaultAnalogDriverInput, zvpVehicleDefaultAnalogDriverInput,
                      &zvpVehicleDriverInputClass, 0, 0, ZV_NULL, s_analogInputMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleDriverInputStatus, zvpVehicleDriverInputStatus, &zvReferencedObjectClass, 0, 0, ZV_NULL,
                      ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleDriverInputAnalogStatus, zvpVehicleDriverInputAnalogStatus,
                      &zvpVehicleDriverInputStatusClass, 0, 0, ZV_NULL, s_analogStatusMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleSteering, zvpVehicleSteering, &zvReferencedObjectClass, 0, 0, ZV_NULL, ZV_NULL,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleDefaultSteering, zvpVehicleDefaultSteering, &zvpVehicleSteeringClass, 0, 0, ZV_NULL,
                      s_steeringMembers, ZV_NULL);
// A sibling of the default steering, not a child of it, as the parent argument shows; this is why
// its member table is complete in itself.
ZV_CONST_CLASS_RECORD(zvpVehicleSteeringAckerman, zvpVehicleSteeringAckerman, &zvpVehicleSteeringClass, 0, 0, ZV_NULL,
                      s_ackermanMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleEngine, zvpVehicleEngine, &zvReferencedObjectClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleDefaultEngine, zvpVehicleDefaultEngine, &zvpVehicleEngineClass, 0, 0, ZV_NULL,
                      s_engineMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleTransmission, zvpVehicleTransmission, &zvReferencedObjectClass, 0, 0, ZV_NULL, ZV_NULL,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleDefaultTransmission, zvpVehicleDefaultTransmission, &zvpVehicleTransmissionClass, 0, 0,
                      ZV_NULL, s_transmissionMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleBrake, zvpVehicleBrake, &zvReferencedObjectClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleDefaultBrake, zvpVehicleDefaultBrake, &zvpVehicleBrakeClass, 0, 0, ZV_NULL,
                      s_brakeMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleDefaultBrakeWheelBrakingProperties, zvpVehicleDefaultBrake::WheelBrakingProperties,
                      ZV_NULL, 0, 0, ZV_NULL, s_brakingMembers, ZV_NULL);
// One of the abstract parts that do have stored members, so its table is passed here and the
// derived record leaves those members out.
ZV_CONST_CLASS_RECORD(zvpVehicleSuspension, zvpVehicleSuspension, &zvReferencedObjectClass, 0, 0, ZV_NULL,
                      s_suspensionMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleSuspensionSuspensionWheelParameters, zvpVehicleSuspension::SuspensionWheelParameters,
                      ZV_NULL, 0, 0, ZV_NULL, s_suspensionParamsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleDefaultSuspension, zvpVehicleDefaultSuspension, &zvpVehicleSuspensionClass, 0, 0,
                      ZV_NULL, s_springSuspensionMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleDefaultSuspensionWheelSpringSuspensionParameters,
                      zvpVehicleDefaultSuspension::WheelSpringSuspensionParameters, ZV_NULL, 0, 0, ZV_NULL,
                      s_springParamsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleAerodynamics, zvpVehicleAerodynamics, &zvReferencedObjectClass, 0, 0, ZV_NULL, ZV_NULL,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleDefaultAerodynamics, zvpVehicleDefaultAerodynamics, &zvpVehicleAerodynamicsClass, 0, 0,
                      ZV_NULL, s_aeroMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleVelocityDamper, zvpVehicleVelocityDamper, &zvReferencedObjectClass, 0, 0, ZV_NULL,
                      ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleDefaultVelocityDamper, zvpVehicleDefaultVelocityDamper, &zvpVehicleVelocityDamperClass,
                      0, 0, ZV_NULL, s_damperMembers, ZV_NULL);
// Passes the enum array as well as the members, because m_type refers to an enum declared in this
// class.
ZV_CONST_CLASS_RECORD(zvpVehicleWheelCollide, zvpVehicleWheelCollide, &zvReferencedObjectClass, 0, 0, s_collideEnums,
                      s_collideMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleRayCastWheelCollide, zvpVehicleRayCastWheelCollide, &zvpVehicleWheelCollideClass, 1, 0,
                      ZV_NULL, s_rayCollideMembers, ZV_NULL);
// The third record here with a defaults object, after the vehicle and its data.
ZV_CONST_CLASS_RECORD(zvpVehicleLinearCastWheelCollide, zvpVehicleLinearCastWheelCollide, &zvpVehicleWheelCollideClass,
                      1, 0, ZV_NULL, s_linearCollideMembers, &s_linearCollideDefaults);
ZV_CONST_CLASS_RECORD(zvpVehicleLinearCastWheelCollideWheelState, zvpVehicleLinearCastWheelCollide::WheelState, ZV_NULL,
                      0, 0, ZV_NULL, s_wheelStateMembers, ZV_NULL);
// This form takes the full record name and the class name string by hand, and two more arguments
// at the end. It is used for the listener and the per-wheel simulation, the two classes here that
// also derive from a listener interface.
ZV_CONST_CLASS_RECORD_WITH(zvpRejectChassisListenerClass, "zvpRejectChassisListener", zvpRejectChassisListener,
                           &zvReferencedObjectClass, 1, 0, ZV_NULL, s_listenerMembers, ZV_NULL, 1, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleSimulation, zvpVehicleSimulation, &zvReferencedObjectClass, 0, 0, ZV_NULL, ZV_NULL,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleDefaultSimulation, zvpVehicleDefaultSimulation, &zvpVehicleSimulationClass, 0, 0,
                      ZV_NULL, s_defaultSimulationMembers, ZV_NULL);
// Written in the longer form as above; the parent is still the simulation base and not the
// listener interface.
ZV_CONST_CLASS_RECORD_WITH(zvpVehiclePerWheelSimulationClass, "zvpVehiclePerWheelSimulation",
                           zvpVehiclePerWheelSimulation, &zvpVehicleSimulationClass, 0, 0, ZV_NULL, s_perWheelMembers,
                           ZV_NULL, 1, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehiclePerWheelSimulationWheelData, zvpVehiclePerWheelSimulation::WheelData, ZV_NULL, 0, 0,
                      ZV_NULL, s_wheelDataMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpTyremarksInfo, zvpTyremarksInfo, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_tyremarksMembers,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpTyremarksWheel, zvpTyremarksWheel, &zvReferencedObjectClass, 0, 0, ZV_NULL,
                      s_tyremarksWheelMembers, ZV_NULL);
// A plain struct at namespace scope, so it has no parent record even though its name carries no
// class prefix.
ZV_CONST_CLASS_RECORD(zvpTyremarkPoint, zvpTyremarkPoint, ZV_NULL, 0, 0, ZV_NULL, s_tyremarkPointMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleManager, zvpVehicleManager, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_managerMembers,
                      ZV_NULL);
// Middle link of the manager chain: its parent holds the vehicle array, and its children differ in
// the kind of cast.
ZV_CONST_CLASS_RECORD(zvpVehicleCastBatchingManager, zvpVehicleCastBatchingManager, &zvpVehicleManagerClass, 0, 0,
                      ZV_NULL, s_castBatchingMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleRayCastBatchingManager, zvpVehicleRayCastBatchingManager,
                      &zvpVehicleCastBatchingManagerClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleLinearCastBatchingManager, zvpVehicleLinearCastBatchingManager,
                      &zvpVehicleCastBatchingManagerClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
// Derives from the base manager directly, so it has the vehicle array but not the wheel total of
// the batching managers.
ZV_CONST_CLASS_RECORD(zvpMultithreadedVehicleManager, zvpMultithreadedVehicleManager, &zvpVehicleManagerClass, 0, 0,
                      ZV_NULL, ZV_NULL, ZV_NULL);

namespace
{
    /// What a vehicle's step indexes by its loaded counts. A mismatch is reported; the vehicle then stays
    /// uninitialised and does not step.
    bool loadedVehicleIsSound(const zvpVehicleInstance& v)
    {
        // Read once and tested for null before use; the later branches rely on that order.
        const zvpVehicleData* data = v.m_data;
        // Doubles as the result: null means that no fault was found. In the chain below the first
        // fault wins.
        const char* fault = ZV_NULL;
        if (data == ZV_NULL)
            fault = "it has no data";
        else if (data->m_numWheels < 0 || data->m_numWheels > zvpVehicleInstance::MAX_NUM_WHEELS)
            fault = "numWheels is out of range";
        else
        {
            // From here n lies between 0 and MAX_NUM_WHEELS. A vehicle with n = 0 passes if its
            // arrays are empty and its gear is not negative.
            const int n = data->m_numWheels;
            int perAxle = 0;
            // A negative count is taken as 1000 so that it cannot cancel out against another. With
            // 4 wheels, the counts 5 and -1 would add up to 4 and look right; this way they give
            // 1005 and are refused. The member is described as a signed byte, so n itself cannot
            // reach 1000.
            for (zvInt8 count : data->m_numWheelsPerAxle)
                perAxle += count < 0 ? 1000 : count;
            // Stepping indexes these arrays by wheel number, so each must have exactly n entries,
            // no more and no fewer. The axle loop below also relies on the size of m_wheelParams
            // tested here.
            if (data->m_wheelParams.getSize() != n || v.m_wheelsInfo.getSize() != n || v.m_isFixed.getSize() != n ||
                v.m_wheelsSteeringAngle.getSize() != n)
                fault = "an array does not hold numWheels entries";
            else if (perAxle != n)
                fault = "numWheelsPerAxle does not add up to numWheels";
            else if (v.m_currentGear < 0)
                fault = "currentGear is negative";
            // Runs only while no fault is set. That makes the index valid, because an array of the
            // wrong size has already set one. The loop also stops at the first wheel with a bad
            // axle.
            for (int i = 0; fault == ZV_NULL && i < n; i++)
                if (data->m_wheelParams[i].m_axle < 0 ||
                    data->m_wheelParams[i].m_axle >= data->m_numWheelsPerAxle.getSize())
                    fault = "a wheel names an axle that does not exist";
        }
        // The condition is the constant false, so reaching this line always counts as a failed
        // assertion, and the message carries the reason.
        if (fault != ZV_NULL)
            ZV_ASSERT(0x4E345670, false, "The loaded vehicle cannot step: " << fault << ".");
        // The caller gets the verdict separately from the report, and stores it in
        // m_isInitialised.
        return fault == ZV_NULL;
    }

    // Fix-up of a loaded vehicle. The order matters: stale pointers are cleared first, then the
    // counts are checked, and a simulation is created only after the check has passed.
    void instanceFix(zvpVehicleInstance& v, int flag)
    {
        // With a zero flag the vehicle is left as it is, so its world and contact pointers
        // survive.
        if (!flag)
            return;
        // A loaded action is in no world yet.
        v.m_world = ZV_NULL;
        // The island goes with the world: a vehicle that is in no world cannot be in an island
        // either.
        v.m_island = ZV_NULL;
        // The body pointers are not stored. The other contact values of the wheel stay as loaded.
        for (zvpVehicleInstance::WheelInfo& wheel : v.m_wheelsInfo)
            wheel.m_contactBody = ZV_NULL;
        // Not a described member, so it is worked out here from the loaded counts. A vehicle that
        // fails the check stays in memory with the flag false.
        v.m_isInitialised = loadedVehicleIsSound(v);
        // A stored simulation is kept. If it is missing and the vehicle failed the check, the
        // pointer stays null, because init would be given a vehicle whose arrays do not match its
        // wheel count.
        if (v.m_vehicleSimulation == ZV_NULL && v.m_isInitialised)
        {
            // The local variable keeps the derived type for the init call, while the member has
            // the base type. The pointer is set before init, so the vehicle already refers to its
            // simulation when init receives it.
            zvpVehicleDefaultSimulation* simulation = new zvpVehicleDefaultSimulation;
            v.m_vehicleSimulation = simulation;
            simulation->init(&v);
        }
    }
    // The type is not stored: a loaded component is whatever its class is.
    void rayCollideFix(zvpVehicleRayCastWheelCollide& c, int flag)
    {
        if (!flag)
            return;
        // Set from the class, since the member is marked as ignored in s_collideMembers and
        // carries no usable stored value.
        c.m_type = zvpVehicleWheelCollide::RAY_CAST_WHEEL_COLLIDE;
        // The listener is embedded here, so this fix-up clears its chassis itself; listenerFix is
        // the one attached to the listener's own class.
        c.m_rejectRayChassisListener.m_chassis = ZV_NULL;
    }
    // Same steps as for the ray cast, with the other type value. The wheel states are not touched,
    // as their phantoms and shapes are stored.
    void linearCollideFix(zvpVehicleLinearCastWheelCollide& c, int flag)
    {
        if (!flag)
            return;
        c.m_type = zvpVehicleWheelCollide::LINEAR_CAST_WHEEL_COLLIDE;
        // The chassis belongs to the run that saved the data; null marks the listener as not yet
        // attached.
        c.m_rejectChassisListener.m_chassis = ZV_NULL;
    }
    // For a listener that is finished as an object of its own and not as part of a wheel-collide
    // component.
    void listenerFix(zvpRejectChassisListener& l, int flag)
    {
        if (flag)
            l.m_chassis = ZV_NULL;
    }
    // Has no early return, unlike the other fix-ups: the world is cleared for a non-zero flag
    // alone, but the wheels have to be finished with either value.
    void perWheelFix(zvpVehiclePerWheelSimulation& s, int flag)
    {
        if (flag)
            s.m_world = ZV_NULL;
        // The flag is passed on unchanged, so each wheel decides for itself which of its steps to
        // take.
        for (zvpVehiclePerWheelSimulation::WheelData& wheel : s.m_wheelData)
            zvpVehiclePerWheelSimulationWheelData_finishCtor(&wheel, flag);
    }
} // namespace

// Takes an untyped pointer because it also serves as the finish function in the record's type
// info. It is reached two ways, from there and from perWheelFix.
void zvpVehiclePerWheelSimulationWheelData_finishCtor(void* object, int finishFlag)
{
    // A null object is accepted and ignored, so a caller need not test first.
    if (object == ZV_NULL)
        return;
    auto& wheel = *static_cast<zvpVehiclePerWheelSimulation::WheelData*>(object);
    // The inner data is finished first and with either flag value. The axle pointer inside it is
    // set afterwards, so that step cannot undo the assignment.
    zvpWheelFrictionConstraintData_finishCtor(&wheel.m_frictionData, finishFlag);
    if (!finishFlag)
        return;
    // The axle pointer and the constraint belong to the saving run.
    wheel.m_frictionData.m_atoms.m_friction.m_axle = &wheel.m_axle;
    // The constraint is not stored; null shows that the wheel has none yet.
    wheel.m_frictionConstraint = ZV_NULL;
}

/// The class's fix-up of what is not stored, or none.
template <typename T> constexpr void (*zvpVehicleFixOf())(T&, int)
{
    // The general case: a class without a specialisation has no fix-up, and zvpFinishLoaded is
    // given null. A forgotten specialisation therefore compiles without complaint.
    return ZV_NULL;
}
// Reads as a function without parameters that returns a pointer to a fix-up taking the class and
// the flag. It has to stand before the list at the end of the file, because a template may not be
// specialised after it has been used for the same type.
template <> constexpr void (*zvpVehicleFixOf<zvpVehicleInstance>())(zvpVehicleInstance&, int)
{
    return &instanceFix;
}
// Connects the ray-cast component with its fix-up; the parameter type must be exactly this class,
// as it is part of the returned pointer's type.
template <> constexpr void (*zvpVehicleFixOf<zvpVehicleRayCastWheelCollide>())(zvpVehicleRayCastWheelCollide&, int)
{
    return &rayCollideFix;
}
template <>
constexpr void (*zvpVehicleFixOf<zvpVehicleLinearCastWheelCollide>())(zvpVehicleLinearCastWheelCollide&, int)
{
    return &linearCollideFix;
}
// Covers the listener as a class of its own; the embedded ones are handled by the components that
// contain them.
template <> constexpr void (*zvpVehicleFixOf<zvpRejectChassisListener>())(zvpRejectChassisListener&, int)
{
    return &listenerFix;
}
// The fix-up reached from here also finishes the wheel data, so the elements need no separate
// call.
template <> constexpr void (*zvpVehicleFixOf<zvpVehiclePerWheelSimulation>())(zvpVehiclePerWheelSimulation&, int)
{
    return &perWheelFix;
}

// The nested plain records: their C++ types, the scoped names the tracker counts them under, and the one finish
// step among them.
typedef zvpVehicleSuspension::SuspensionWheelParameters zvpVehicleSuspensionSuspensionWheelParametersType;
// The names follow a fixed pattern, the record name plus "Type", because the CONSTANT macro below
// builds them by joining the two. A record of that kind without such an alias does not compile.
typedef zvpVehiclePerWheelSimulation::WheelData zvpVehiclePerWheelSimulationWheelDataType;
typedef zvpVehicleLinearCastWheelCollide::WheelState zvpVehicleLinearCastWheelCollideWheelStateType;
typedef zvpVehicleInstance::WheelInfo zvpVehicleInstanceWheelInfoType;
typedef zvpVehicleDefaultSuspension::WheelSpringSuspensionParameters
    zvpVehicleDefaultSuspensionWheelSpringSuspensionParametersType;
typedef zvpVehicleDefaultBrake::WheelBrakingProperties zvpVehicleDefaultBrakeWheelBrakingPropertiesType;
typedef zvpVehicleData::WheelComponentParams zvpVehicleDataWheelComponentParamsType;
// Not a nested type, but the alias is still needed, since the macro adds "Type" to every name it
// is given.
typedef zvpTyremarkPoint zvpTyremarkPointType;
// Declared without a body on purpose of checking: a type without a specialisation stops the build
// instead of getting an empty or wrong name.
template <typename T> consteval const char* zvpVehicleScopedName();
// The string starts with an exclamation mark, which the names in the tracker layout rows do not
// have; the rest is the scoped C++ name and has to be kept in step with it by hand.
template <> consteval const char* zvpVehicleScopedName<zvpVehicleSuspensionSuspensionWheelParametersType>()
{
    return "!zvpVehicleSuspension::SuspensionWheelParameters";
}
template <> consteval const char* zvpVehicleScopedName<zvpVehiclePerWheelSimulationWheelDataType>()
{
    return "!zvpVehiclePerWheelSimulation::WheelData";
}
template <> consteval const char* zvpVehicleScopedName<zvpVehicleLinearCastWheelCollideWheelStateType>()
{
    return "!zvpVehicleLinearCastWheelCollide::WheelState";
}
// The record name joins class and struct without a separator, so the scoped name cannot be derived
// from it and is written out.
template <> consteval const char* zvpVehicleScopedName<zvpVehicleInstanceWheelInfoType>()
{
    return "!zvpVehicleInstance::WheelInfo";
}
template <> consteval const char* zvpVehicleScopedName<zvpVehicleDefaultSuspensionWheelSpringSuspensionParametersType>()
{
    return "!zvpVehicleDefaultSuspension::WheelSpringSuspensionParameters";
}
template <> consteval const char* zvpVehicleScopedName<zvpVehicleDefaultBrakeWheelBrakingPropertiesType>()
{
    return "!zvpVehicleDefaultBrake::WheelBrakingProperties";
}
template <> consteval const char* zvpVehicleScopedName<zvpVehicleDataWheelComponentParamsType>()
{
    return "!zvpVehicleData::WheelComponentParams";
}
template <> consteval const char* zvpVehicleScopedName<zvpTyremarkPointType>()
{
    return "!zvpTyremarkPoint";
}
// Plain records need no finish step by default. That includes WheelInfo: its ignored body pointer
// is cleared by the vehicle's fix-up, which walks the whole wheel array.
template <typename T> consteval zvTypeInfo::FinishLoadedObjectFunction zvpVehiclePlainFinish()
{
    return ZV_NULL;
}
// The exception, since this record has a pointer into itself and a constraint pointer to reset.
template <>
consteval zvTypeInfo::FinishLoadedObjectFunction zvpVehiclePlainFinish<zvpVehiclePerWheelSimulationWheelDataType>()
{
    return &zvpVehiclePerWheelSimulationWheelData_finishCtor;
}

// Everything a class with a virtual table needs. The finish function picks the fix-up by type, so
// the macro is the same for classes with and without one. The getter finds the table through the
// finish function and keeps it in a static local: the first call does the work, and later calls
// return the same pointer.
#define ZVP_DEFINE_VEHICLE_HOOKS(CLASS)                                                                                \
    ZVP_DEFINE_STATIC_CLASS_ACCESSOR(CLASS)                                                                            \
    void CLASS##_finishCtor(void* object, int finishFlag)                                                              \
    {                                                                                                                  \
        zvpFinishLoaded<CLASS>(object, finishFlag, zvpVehicleFixOf<CLASS>());                                          \
    }                                                                                                                  \
    const void* CLASS##_getVtable()                                                                                    \
    {                                                                                                                  \
        static const void* const s_vtable = zvpVtableOfFinishedBy<CLASS>(CLASS##_finishCtor);                          \
        return s_vtable;                                                                                               \
    }                                                                                                                  \
    ZVP_DEFINE_CLEANUP_AND_TYPE_INFO(CLASS)

// Joins the kind to the macro name and so selects one of the three macros below. A word in the
// list other than TYPE_INFO, CONSTANT or NONE gives an unknown macro name, so a new kind needs its
// own macro here.
#define ZVP_DEFINE_VEHICLE_LISTED(NAME, KIND) ZVP_DEFINE_VEHICLE_LISTED_##KIND(NAME)
// For classes with a virtual table: they get the full set of hooks.
#define ZVP_DEFINE_VEHICLE_LISTED_TYPE_INFO(NAME) ZVP_DEFINE_VEHICLE_HOOKS(NAME)
// For the plain records. There is no virtual-table getter; the type info is built from the scoped
// name, the alias and the finish function chosen above, with an in-place cleanup.
#define ZVP_DEFINE_VEHICLE_LISTED_CONSTANT(NAME)                                                                       \
    ZVP_DEFINE_STATIC_CLASS_ACCESSOR(NAME)                                                                             \
    ZV_TYPE_INFO_SCOPED(NAME, zvpVehicleScopedName<NAME##Type>(), NAME##Type, zvpVehiclePlainFinish<NAME##Type>(),     \
                        &zvCleanupInPlace<NAME##Type>);
// The record gets its accessor and nothing more, so no finish function or type info is defined for
// it.
#define ZVP_DEFINE_VEHICLE_LISTED_NONE(NAME) ZVP_DEFINE_STATIC_CLASS_ACCESSOR(NAME)
// Expands once per entry of the library's list and produces the definitions. It stays last because
// it uses the fix-ups, aliases and scoped names above; adding a class to the list without them
// changes or breaks what is built here.
ZVP_VEHICLE_CLASS_RECORDS(ZVP_DEFINE_VEHICLE_LISTED)
