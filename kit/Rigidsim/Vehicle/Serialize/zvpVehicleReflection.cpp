#include <Rigidsim/Vehicle/Serialize/zvpVehicleReflection.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Registration/zvpConstraintReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>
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
    static constexpr bool s_present = true;
    static void add(zvpRejectChassisListener* t, zvFinishTableSlots& s)
    {
        s.add(t, sizeof(*t), static_cast<zvpPhantomOverlapListener*>(t));
    }
};
template <> struct zvpInterfaceTables<zvpVehicleRayCastWheelCollide>
{
    static constexpr bool s_present = true;
    static void add(zvpVehicleRayCastWheelCollide* t, zvFinishTableSlots& s)
    {
        s.add(t, sizeof(*t), &t->m_rejectRayChassisListener);
        s.add(t, sizeof(*t), static_cast<zvpPhantomOverlapListener*>(&t->m_rejectRayChassisListener));
    }
};
template <> struct zvpInterfaceTables<zvpVehicleLinearCastWheelCollide>
{
    static constexpr bool s_present = true;
    static void add(zvpVehicleLinearCastWheelCollide* t, zvFinishTableSlots& s)
    {
        s.add(t, sizeof(*t), &t->m_rejectChassisListener);
        s.add(t, sizeof(*t), static_cast<zvpPhantomOverlapListener*>(&t->m_rejectChassisListener));
    }
};
template <> struct zvpInterfaceTables<zvpVehiclePerWheelSimulation>
{
    static constexpr bool s_present = true;
    static void add(zvpVehiclePerWheelSimulation* t, zvFinishTableSlots& s)
    {
        s.add(t, sizeof(*t), static_cast<zvpWorldPostSimulationListener*>(t));
    }
};

namespace
{
    constexpr int IGNORED = zvClassMember::SERIALIZE_IGNORED;

    /// A member naming a class: an embedded struct, a typed pointer or an array of either.
#define ZVP_VEHICLE_CLASS_MEMBER(NAME, CLASS, TYPE, SUBTYPE, OWNER, FIELD)                                             \
    ZVP_MEMBER_CLASS(NAME, CLASS, TYPE, SUBTYPE, 0, OWNER, FIELD)
    /// A basic member that is neither written nor read.
#define ZVP_VEHICLE_IGNORED(NAME, TYPE, OWNER, FIELD) ZVP_MEMBER_F(NAME, TYPE, IGNORED, OWNER, FIELD)

    // Vehicle and its data.
    typedef zvpVehicleInstance::WheelInfo WheelInfo;
    constexpr zvClassMember s_wheelInfoMembers[] = {
        ZVP_MEMBER_CLASS("contactPoint", zvContactPointClass, TYPE_STRUCT, TYPE_VOID, 0, WheelInfo, m_contactPoint),
        ZVP_MEMBER("contactFriction", TYPE_REAL, WheelInfo, m_contactFriction),
        ZVP_MEMBER_SUB("contactBody", TYPE_POINTER, TYPE_VOID, IGNORED, WheelInfo, m_contactBody),
        ZVP_MEMBER_CARRAY("contactShapeKey", TYPE_UINT32, 8, WheelInfo, m_contactShapeKey),
        ZVP_MEMBER("hardPointWs", TYPE_VECTOR4, WheelInfo, m_hardPointWs),
        ZVP_MEMBER("rayEndPointWs", TYPE_VECTOR4, WheelInfo, m_rayEndPointWs),
        ZVP_MEMBER("currentSuspensionLength", TYPE_REAL, WheelInfo, m_currentSuspensionLength),
        ZVP_MEMBER("suspensionDirectionWs", TYPE_VECTOR4, WheelInfo, m_suspensionDirectionWs),
        ZVP_MEMBER("spinAxisChassisSpace", TYPE_VECTOR4, WheelInfo, m_spinAxisChassisSpace),
        ZVP_MEMBER("spinAxisWs", TYPE_VECTOR4, WheelInfo, m_spinAxisWs),
        ZVP_MEMBER("steeringOrientationChassisSpace", TYPE_QUATERNION, WheelInfo, m_steeringOrientationChassisSpace),
        ZVP_MEMBER("spinVelocity", TYPE_REAL, WheelInfo, m_spinVelocity),
        ZVP_MEMBER("noSlipIdealSpinVelocity", TYPE_REAL, WheelInfo, m_noSlipIdealSpinVelocity),
        ZVP_MEMBER("spinAngle", TYPE_REAL, WheelInfo, m_spinAngle),
        ZVP_MEMBER("skidEnergyDensity", TYPE_REAL, WheelInfo, m_skidEnergyDensity),
        ZVP_MEMBER("sideForce", TYPE_REAL, WheelInfo, m_sideForce),
        ZVP_MEMBER("forwardSlipVelocity", TYPE_REAL, WheelInfo, m_forwardSlipVelocity),
        ZVP_MEMBER("sideSlipVelocity", TYPE_REAL, WheelInfo, m_sideSlipVelocity),
    };

    typedef zvpVehicleInstance Instance;
#define ZVP_INSTANCE_COMPONENT(NAME, CLASS, FIELD)                                                                     \
    ZVP_VEHICLE_CLASS_MEMBER(NAME, CLASS, TYPE_POINTER, TYPE_STRUCT, Instance, FIELD)
    constexpr zvClassMember s_instanceMembers[] = {
        ZVP_INSTANCE_COMPONENT("data", zvpVehicleDataClass, m_data),
        ZVP_INSTANCE_COMPONENT("driverInput", zvpVehicleDriverInputClass, m_driverInput),
        ZVP_INSTANCE_COMPONENT("steering", zvpVehicleSteeringClass, m_steering),
        ZVP_INSTANCE_COMPONENT("engine", zvpVehicleEngineClass, m_engine),
        ZVP_INSTANCE_COMPONENT("transmission", zvpVehicleTransmissionClass, m_transmission),
        ZVP_INSTANCE_COMPONENT("brake", zvpVehicleBrakeClass, m_brake),
        ZVP_INSTANCE_COMPONENT("suspension", zvpVehicleSuspensionClass, m_suspension),
        ZVP_INSTANCE_COMPONENT("aerodynamics", zvpVehicleAerodynamicsClass, m_aerodynamics),
        ZVP_INSTANCE_COMPONENT("wheelCollide", zvpVehicleWheelCollideClass, m_wheelCollide),
        ZVP_INSTANCE_COMPONENT("tyreMarks", zvpTyremarksInfoClass, m_tyreMarks),
        ZVP_INSTANCE_COMPONENT("velocityDamper", zvpVehicleVelocityDamperClass, m_velocityDamper),
        ZVP_INSTANCE_COMPONENT("vehicleSimulation", zvpVehicleSimulationClass, m_vehicleSimulation),
        ZVP_VEHICLE_CLASS_MEMBER("wheelsInfo", zvpVehicleInstanceWheelInfoClass, TYPE_ARRAY, TYPE_STRUCT, Instance,
                                 m_wheelsInfo),
        ZVP_INSTANCE_COMPONENT("deviceStatus", zvpVehicleDriverInputStatusClass, m_deviceStatus),
        ZVP_MEMBER_SUB("isFixed", TYPE_ARRAY, TYPE_BOOL, 0, Instance, m_isFixed),
        ZVP_MEMBER("wheelsTimeSinceMaxPedalInput", TYPE_REAL, Instance, m_wheelsTimeSinceMaxPedalInput),
        ZVP_MEMBER("tryingToReverse", TYPE_BOOL, Instance, m_tryingToReverse),
        ZVP_MEMBER("torque", TYPE_REAL, Instance, m_torque),
        ZVP_MEMBER("rpm", TYPE_REAL, Instance, m_rpm),
        ZVP_MEMBER("mainSteeringAngle", TYPE_REAL, Instance, m_mainSteeringAngle),
        ZVP_MEMBER("mainSteeringAngleAssumingNoReduction", TYPE_REAL, Instance, m_mainSteeringAngleAssumingNoReduction),
        ZVP_MEMBER_SUB("wheelsSteeringAngle", TYPE_ARRAY, TYPE_REAL, 0, Instance, m_wheelsSteeringAngle),
        ZVP_MEMBER("isReversing", TYPE_BOOL, Instance, m_isReversing),
        ZVP_MEMBER("currentGear", TYPE_INT8, Instance, m_currentGear),
        ZVP_MEMBER("delayed", TYPE_BOOL, Instance, m_delayed),
        ZVP_MEMBER("clutchDelayCountdown", TYPE_REAL, Instance, m_clutchDelayCountdown),
    };
#undef ZVP_INSTANCE_COMPONENT

    typedef zvpVehicleData Data;
    typedef zvpVehicleData::WheelComponentParams WheelParams;
    constexpr zvClassMember s_dataMembers[] = {
        ZVP_MEMBER("gravity", TYPE_VECTOR4, Data, m_gravity),
        ZVP_MEMBER("numWheels", TYPE_INT8, Data, m_numWheels),
        ZVP_MEMBER("chassisOrientation", TYPE_ROTATION, Data, m_chassisOrientation),
        ZVP_MEMBER("torqueRollFactor", TYPE_REAL, Data, m_torqueRollFactor),
        ZVP_MEMBER("torquePitchFactor", TYPE_REAL, Data, m_torquePitchFactor),
        ZVP_MEMBER("torqueYawFactor", TYPE_REAL, Data, m_torqueYawFactor),
        ZVP_MEMBER("extraTorqueFactor", TYPE_REAL, Data, m_extraTorqueFactor),
        ZVP_MEMBER("maxVelocityForPositionalFriction", TYPE_REAL, Data, m_maxVelocityForPositionalFriction),
        ZVP_MEMBER("chassisUnitInertiaYaw", TYPE_REAL, Data, m_chassisUnitInertiaYaw),
        ZVP_MEMBER("chassisUnitInertiaRoll", TYPE_REAL, Data, m_chassisUnitInertiaRoll),
        ZVP_MEMBER("chassisUnitInertiaPitch", TYPE_REAL, Data, m_chassisUnitInertiaPitch),
        ZVP_MEMBER("frictionEqualizer", TYPE_REAL, Data, m_frictionEqualizer),
        ZVP_MEMBER("normalClippingAngleCos", TYPE_REAL, Data, m_normalClippingAngleCos),
        ZVP_MEMBER("maxFrictionSolverMassRatio", TYPE_REAL, Data, m_maxFrictionSolverMassRatio),
        ZVP_VEHICLE_CLASS_MEMBER("wheelParams", zvpVehicleDataWheelComponentParamsClass, TYPE_ARRAY, TYPE_STRUCT, Data,
                                 m_wheelParams),
        ZVP_MEMBER_SUB("numWheelsPerAxle", TYPE_ARRAY, TYPE_INT8, 0, Data, m_numWheelsPerAxle),
        ZVP_MEMBER("chassisFrictionInertiaInvDiag", TYPE_VECTOR4, Data, m_chassisFrictionInertiaInvDiag),
        ZVP_MEMBER("alreadyInitialised", TYPE_BOOL, Data, m_alreadyInitialised),
    };
    struct DataDefaults
    {
        zvInt32 m_entries[18];
        zvReal m_maxFrictionSolverMassRatio;
    };
    constexpr DataDefaults s_dataDefaults = {
        {ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
         ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
         ZVP_DEFAULT_AT(DataDefaults, m_maxFrictionSolverMassRatio), ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
         ZVP_NO_DEFAULT},
        30.0f};
    constexpr zvClassMember s_wheelParamsMembers[] = {
        ZVP_MEMBER("radius", TYPE_REAL, WheelParams, m_radius),
        ZVP_MEMBER("mass", TYPE_REAL, WheelParams, m_mass),
        ZVP_MEMBER("width", TYPE_REAL, WheelParams, m_width),
        ZVP_MEMBER("friction", TYPE_REAL, WheelParams, m_friction),
        ZVP_MEMBER("viscosityFriction", TYPE_REAL, WheelParams, m_viscosityFriction),
        ZVP_MEMBER("maxFriction", TYPE_REAL, WheelParams, m_maxFriction),
        ZVP_MEMBER("slipAngle", TYPE_REAL, WheelParams, m_slipAngle),
        ZVP_MEMBER("forceFeedbackMultiplier", TYPE_REAL, WheelParams, m_forceFeedbackMultiplier),
        ZVP_MEMBER("maxContactBodyAcceleration", TYPE_REAL, WheelParams, m_maxContactBodyAcceleration),
        ZVP_MEMBER("axle", TYPE_INT8, WheelParams, m_axle),
    };

    // Driver input.
    typedef zvpVehicleDefaultAnalogDriverInput AnalogInput;
    constexpr zvClassMember s_analogInputMembers[] = {
        ZVP_MEMBER("slopeChangePointX", TYPE_REAL, AnalogInput, m_slopeChangePointX),
        ZVP_MEMBER("initialSlope", TYPE_REAL, AnalogInput, m_initialSlope),
        ZVP_MEMBER("deadZone", TYPE_REAL, AnalogInput, m_deadZone),
        ZVP_MEMBER("autoReverse", TYPE_BOOL, AnalogInput, m_autoReverse),
    };
    typedef zvpVehicleDriverInputAnalogStatus AnalogStatus;
    constexpr zvClassMember s_analogStatusMembers[] = {
        ZVP_MEMBER("positionX", TYPE_REAL, AnalogStatus, m_positionX),
        ZVP_MEMBER("positionY", TYPE_REAL, AnalogStatus, m_positionY),
        ZVP_MEMBER("handbrakeButtonPressed", TYPE_BOOL, AnalogStatus, m_handbrakeButtonPressed),
        ZVP_MEMBER("reverseButtonPressed", TYPE_BOOL, AnalogStatus, m_reverseButtonPressed),
    };

    // Steering.
    typedef zvpVehicleDefaultSteering Steering;
    constexpr zvClassMember s_steeringMembers[] = {
        ZVP_MEMBER("maxSteeringAngle", TYPE_REAL, Steering, m_maxSteeringAngle),
        ZVP_MEMBER("maxSpeedFullSteeringAngle", TYPE_REAL, Steering, m_maxSpeedFullSteeringAngle),
        ZVP_MEMBER_SUB("doesWheelSteer", TYPE_ARRAY, TYPE_BOOL, 0, Steering, m_doesWheelSteer),
    };
    typedef zvpVehicleSteeringAckerman Ackerman;
    constexpr zvClassMember s_ackermanMembers[] = {
        ZVP_MEMBER("maxSteeringAngle", TYPE_REAL, Ackerman, m_maxSteeringAngle),
        ZVP_MEMBER("maxSpeedFullSteeringAngle", TYPE_REAL, Ackerman, m_maxSpeedFullSteeringAngle),
        ZVP_MEMBER_SUB("doesWheelSteer", TYPE_ARRAY, TYPE_BOOL, 0, Ackerman, m_doesWheelSteer),
        ZVP_MEMBER("trackWidth", TYPE_REAL, Ackerman, m_trackWidth),
        ZVP_MEMBER("wheelBaseLength", TYPE_REAL, Ackerman, m_wheelBaseLength),
    };

    // Engine and transmission.
    typedef zvpVehicleDefaultEngine Engine;
    constexpr zvClassMember s_engineMembers[] = {
        ZVP_MEMBER("minRPM", TYPE_REAL, Engine, m_minRPM),
        ZVP_MEMBER("optRPM", TYPE_REAL, Engine, m_optRPM),
        ZVP_MEMBER("maxRPM", TYPE_REAL, Engine, m_maxRPM),
        ZVP_MEMBER("maxTorque", TYPE_REAL, Engine, m_maxTorque),
        ZVP_MEMBER("torqueFactorAtMinRPM", TYPE_REAL, Engine, m_torqueFactorAtMinRPM),
        ZVP_MEMBER("torqueFactorAtMaxRPM", TYPE_REAL, Engine, m_torqueFactorAtMaxRPM),
        ZVP_MEMBER("resistanceFactorAtMinRPM", TYPE_REAL, Engine, m_resistanceFactorAtMinRPM),
        ZVP_MEMBER("resistanceFactorAtOptRPM", TYPE_REAL, Engine, m_resistanceFactorAtOptRPM),
        ZVP_MEMBER("resistanceFactorAtMaxRPM", TYPE_REAL, Engine, m_resistanceFactorAtMaxRPM),
        ZVP_MEMBER("clutchSlipRPM", TYPE_REAL, Engine, m_clutchSlipRPM),
    };
    typedef zvpVehicleDefaultTransmission Transmission;
    constexpr zvClassMember s_transmissionMembers[] = {
        ZVP_MEMBER("downshiftRPM", TYPE_REAL, Transmission, m_downshiftRPM),
        ZVP_MEMBER("upshiftRPM", TYPE_REAL, Transmission, m_upshiftRPM),
        ZVP_MEMBER("primaryTransmissionRatio", TYPE_REAL, Transmission, m_primaryTransmissionRatio),
        ZVP_MEMBER("clutchDelayTime", TYPE_REAL, Transmission, m_clutchDelayTime),
        ZVP_MEMBER("reverseGearRatio", TYPE_REAL, Transmission, m_reverseGearRatio),
        ZVP_MEMBER_SUB("gearsRatio", TYPE_ARRAY, TYPE_REAL, 0, Transmission, m_gearsRatio),
        ZVP_MEMBER_SUB("wheelsTorqueRatio", TYPE_ARRAY, TYPE_REAL, 0, Transmission, m_wheelsTorqueRatio),
    };

    // Brake, suspension, aerodynamics, velocity damper.
    typedef zvpVehicleDefaultBrake Brake;
    typedef zvpVehicleDefaultBrake::WheelBrakingProperties Braking;
    constexpr zvClassMember s_brakeMembers[] = {
        ZVP_VEHICLE_CLASS_MEMBER("wheelBrakingProperties", zvpVehicleDefaultBrakeWheelBrakingPropertiesClass,
                                 TYPE_ARRAY, TYPE_STRUCT, Brake, m_wheelBrakingProperties),
        ZVP_MEMBER("wheelsMinTimeToBlock", TYPE_REAL, Brake, m_wheelsMinTimeToBlock),
    };
    constexpr zvClassMember s_brakingMembers[] = {
        ZVP_MEMBER("maxBreakingTorque", TYPE_REAL, Braking, m_maxBreakingTorque),
        ZVP_MEMBER("minPedalInputToBlock", TYPE_REAL, Braking, m_minPedalInputToBlock),
        ZVP_MEMBER("isConnectedToHandbrake", TYPE_BOOL, Braking, m_isConnectedToHandbrake),
    };
    typedef zvpVehicleSuspension Suspension;
    typedef zvpVehicleSuspension::SuspensionWheelParameters SuspensionParams;
    constexpr zvClassMember s_suspensionMembers[] = {
        ZVP_VEHICLE_CLASS_MEMBER("wheelParams", zvpVehicleSuspensionSuspensionWheelParametersClass, TYPE_ARRAY,
                                 TYPE_STRUCT, Suspension, m_wheelParams),
    };
    constexpr zvClassMember s_suspensionParamsMembers[] = {
        ZVP_MEMBER("hardpointChassisSpace", TYPE_VECTOR4, SuspensionParams, m_hardpointChassisSpace),
        ZVP_MEMBER("directionChassisSpace", TYPE_VECTOR4, SuspensionParams, m_directionChassisSpace),
        ZVP_MEMBER("length", TYPE_REAL, SuspensionParams, m_length),
    };
    typedef zvpVehicleDefaultSuspension SpringSuspension;
    typedef zvpVehicleDefaultSuspension::WheelSpringSuspensionParameters SpringParams;
    constexpr zvClassMember s_springSuspensionMembers[] = {
        ZVP_VEHICLE_CLASS_MEMBER("wheelSpringParams", zvpVehicleDefaultSuspensionWheelSpringSuspensionParametersClass,
                                 TYPE_ARRAY, TYPE_STRUCT, SpringSuspension, m_wheelSpringParams),
    };
    constexpr zvClassMember s_springParamsMembers[] = {
        ZVP_MEMBER("strength", TYPE_REAL, SpringParams, m_strength),
        ZVP_MEMBER("dampingCompression", TYPE_REAL, SpringParams, m_dampingCompression),
        ZVP_MEMBER("dampingRelaxation", TYPE_REAL, SpringParams, m_dampingRelaxation),
    };
    typedef zvpVehicleDefaultAerodynamics Aero;
    constexpr zvClassMember s_aeroMembers[] = {
        ZVP_MEMBER("airDensity", TYPE_REAL, Aero, m_airDensity),
        ZVP_MEMBER("frontalArea", TYPE_REAL, Aero, m_frontalArea),
        ZVP_MEMBER("dragCoefficient", TYPE_REAL, Aero, m_dragCoefficient),
        ZVP_MEMBER("liftCoefficient", TYPE_REAL, Aero, m_liftCoefficient),
        ZVP_MEMBER("extraGravityws", TYPE_VECTOR4, Aero, m_extraGravityws),
    };
    typedef zvpVehicleDefaultVelocityDamper Damper;
    constexpr zvClassMember s_damperMembers[] = {
        ZVP_MEMBER("normalSpinDamping", TYPE_REAL, Damper, m_normalSpinDamping),
        ZVP_MEMBER("collisionSpinDamping", TYPE_REAL, Damper, m_collisionSpinDamping),
        ZVP_MEMBER("collisionThreshold", TYPE_REAL, Damper, m_collisionThreshold),
    };

    // Wheel collide.
    typedef zvpVehicleWheelCollide Collide;
    constexpr zvClassEnum::Item s_collideTypeItems[] = {
        {Collide::INVALID_WHEEL_COLLIDE, "INVALID_WHEEL_COLLIDE"},
        {Collide::RAY_CAST_WHEEL_COLLIDE, "RAY_CAST_WHEEL_COLLIDE"},
        {Collide::LINEAR_CAST_WHEEL_COLLIDE, "LINEAR_CAST_WHEEL_COLLIDE"},
        {Collide::USER_WHEEL_COLLIDE1, "USER_WHEEL_COLLIDE1"},
        {Collide::USER_WHEEL_COLLIDE2, "USER_WHEEL_COLLIDE2"},
        {Collide::USER_WHEEL_COLLIDE3, "USER_WHEEL_COLLIDE3"},
        {Collide::USER_WHEEL_COLLIDE4, "USER_WHEEL_COLLIDE4"},
        {Collide::USER_WHEEL_COLLIDE5, "USER_WHEEL_COLLIDE5"},
    };
    constexpr zvClassEnum s_collideEnums[] = {{"WheelCollideType", ZVP_TABLE(s_collideTypeItems), ZV_NULL, 0}};
    constexpr zvClassMember s_collideMembers[] = {
        ZVP_MEMBER("alreadyUsed", TYPE_BOOL, Collide, m_alreadyUsed),
        ZV_REFLECT_MEMBER("type", ZV_NULL, &s_collideEnums[0], TYPE_ENUM, TYPE_UINT8, 0, IGNORED,
                          ZV_REFLECT_OFFSET(Collide, m_type)),
    };
    typedef zvpVehicleRayCastWheelCollide RayCollide;
    constexpr zvClassMember s_rayCollideMembers[] = {
        ZVP_MEMBER("wheelCollisionFilterInfo", TYPE_UINT32, RayCollide, m_wheelCollisionFilterInfo),
        ZVP_VEHICLE_CLASS_MEMBER("phantom", zvpAabbPhantomClass, TYPE_POINTER, TYPE_STRUCT, RayCollide, m_phantom),
        ZVP_VEHICLE_CLASS_MEMBER("rejectRayChassisListener", zvpRejectChassisListenerClass, TYPE_STRUCT, TYPE_VOID,
                                 RayCollide, m_rejectRayChassisListener),
    };
    typedef zvpVehicleLinearCastWheelCollide LinearCollide;
    typedef zvpVehicleLinearCastWheelCollide::WheelState WheelState;
    constexpr zvClassMember s_linearCollideMembers[] = {
        ZVP_MEMBER("wheelCollisionFilterInfo", TYPE_UINT32, LinearCollide, m_wheelCollisionFilterInfo),
        ZVP_VEHICLE_CLASS_MEMBER("wheelStates", zvpVehicleLinearCastWheelCollideWheelStateClass, TYPE_ARRAY,
                                 TYPE_STRUCT, LinearCollide, m_wheelStates),
        ZVP_VEHICLE_CLASS_MEMBER("rejectChassisListener", zvpRejectChassisListenerClass, TYPE_STRUCT, TYPE_VOID,
                                 LinearCollide, m_rejectChassisListener),
        ZVP_MEMBER("maxExtraPenetration", TYPE_REAL, LinearCollide, m_maxExtraPenetration),
        ZVP_MEMBER("startPointTolerance", TYPE_REAL, LinearCollide, m_startPointTolerance),
        ZVP_MEMBER("collectStartPointHits", TYPE_BOOL, LinearCollide, m_collectStartPointHits),
    };
    struct LinearCollideDefaults
    {
        zvInt32 m_entries[6];
        zvReal m_maxExtraPenetration;
        zvReal m_startPointTolerance;
    };
    constexpr LinearCollideDefaults s_linearCollideDefaults = {
        {ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_DEFAULT_AT(LinearCollideDefaults, m_maxExtraPenetration),
         ZVP_DEFAULT_AT(LinearCollideDefaults, m_startPointTolerance), ZVP_NO_DEFAULT},
        1.1920929e-07f,
        1.1920929e-07f};
    constexpr zvClassMember s_wheelStateMembers[] = {
        ZVP_VEHICLE_CLASS_MEMBER("phantom", zvpAabbPhantomClass, TYPE_POINTER, TYPE_STRUCT, WheelState, m_phantom),
        ZVP_VEHICLE_CLASS_MEMBER("shape", zvpShapeClass, TYPE_POINTER, TYPE_STRUCT, WheelState, m_shape),
        ZVP_MEMBER("transform", TYPE_TRANSFORM, WheelState, m_transform),
        ZVP_MEMBER("to", TYPE_VECTOR4, WheelState, m_to),
    };
    constexpr zvClassMember s_listenerMembers[] = {
        ZVP_MEMBER_SUB("chassis", TYPE_POINTER, TYPE_VOID, IGNORED, zvpRejectChassisListener, m_chassis),
    };

    // Simulation.
    typedef zvpVehicleDefaultSimulation DefaultSimulation;
    constexpr zvClassMember s_defaultSimulationMembers[] = {
        ZVP_VEHICLE_CLASS_MEMBER("frictionStatus", zvpVehicleFrictionStatusClass, TYPE_STRUCT, TYPE_VOID,
                                 DefaultSimulation, m_frictionStatus),
        ZVP_VEHICLE_CLASS_MEMBER("frictionDescription", zvpVehicleFrictionDescriptionClass, TYPE_POINTER, TYPE_STRUCT,
                                 DefaultSimulation, m_frictionDescription),
    };
    typedef zvpVehiclePerWheelSimulation PerWheel;
    typedef zvpVehiclePerWheelSimulation::WheelData WheelData;
    constexpr zvClassMember s_perWheelMembers[] = {
        ZVP_VEHICLE_CLASS_MEMBER("instance", zvpVehicleInstanceClass, TYPE_POINTER, TYPE_STRUCT, PerWheel, m_instance),
        ZVP_MEMBER_SUB("world", TYPE_POINTER, TYPE_VOID, IGNORED, PerWheel, m_world),
        ZVP_MEMBER("slipDamping", TYPE_REAL, PerWheel, m_slipDamping),
        ZVP_MEMBER("impulseScaling", TYPE_REAL, PerWheel, m_impulseScaling),
        ZVP_MEMBER("maxImpulse", TYPE_REAL, PerWheel, m_maxImpulse),
        ZVP_MEMBER("takeDynamicVelocity", TYPE_REAL, PerWheel, m_takeDynamicVelocity),
        ZVP_MEMBER("curbDamping", TYPE_REAL, PerWheel, m_curbDamping),
        ZVP_VEHICLE_CLASS_MEMBER("wheelData", zvpVehiclePerWheelSimulationWheelDataClass, TYPE_ARRAY, TYPE_STRUCT,
                                 PerWheel, m_wheelData),
    };
    constexpr zvClassMember s_wheelDataMembers[] = {
        ZVP_VEHICLE_CLASS_MEMBER("axle", zvpWheelFrictionConstraintAtomAxleClass, TYPE_STRUCT, TYPE_VOID, WheelData,
                                 m_axle),
        ZVP_VEHICLE_CLASS_MEMBER("frictionData", zvpWheelFrictionConstraintDataClass, TYPE_STRUCT, TYPE_VOID, WheelData,
                                 m_frictionData),
        ZVP_MEMBER_SUB("frictionConstraint", TYPE_POINTER, TYPE_VOID, IGNORED, WheelData, m_frictionConstraint),
        ZVP_MEMBER("forwardDirectionWs", TYPE_VECTOR4, WheelData, m_forwardDirectionWs),
        ZVP_MEMBER("sideDirectionWs", TYPE_VECTOR4, WheelData, m_sideDirectionWs),
        ZVP_MEMBER("contactLocal", TYPE_VECTOR4, WheelData, m_contactLocal),
    };

    // The default simulation's friction records.
    typedef zvpVehicleFrictionStatus::AxisStatus AxisStatus;
    constexpr zvClassMember s_frictionStatusMembers[] = {
        ZV_REFLECT_MEMBER("axis", &zvpVehicleFrictionStatusAxisStatusClass, ZV_NULL, TYPE_STRUCT, TYPE_VOID, 2, 0,
                          ZV_REFLECT_OFFSET(zvpVehicleFrictionStatus, m_axis)),
    };
    constexpr zvClassMember s_axisStatusMembers[] = {
        ZVP_MEMBER("forward_slip_velocity", TYPE_REAL, AxisStatus, m_forward_slip_velocity),
        ZVP_MEMBER("side_slip_velocity", TYPE_REAL, AxisStatus, m_side_slip_velocity),
        ZVP_MEMBER("skid_energy_density", TYPE_REAL, AxisStatus, m_skid_energy_density),
        ZVP_MEMBER("side_force", TYPE_REAL, AxisStatus, m_side_force),
        ZVP_MEMBER("delayed_forward_impulse", TYPE_REAL, AxisStatus, m_delayed_forward_impulse),
        ZVP_MEMBER("sideRhs", TYPE_REAL, AxisStatus, m_sideRhs),
        ZVP_MEMBER("forwardRhs", TYPE_REAL, AxisStatus, m_forwardRhs),
        ZVP_MEMBER("relativeSideForce", TYPE_REAL, AxisStatus, m_relativeSideForce),
        ZVP_MEMBER("relativeForwardForce", TYPE_REAL, AxisStatus, m_relativeForwardForce),
    };
    typedef zvpVehicleFrictionDescription Description;
    typedef zvpVehicleFrictionDescription::AxisDescription AxisDescription;
    constexpr zvClassMember s_descriptionMembers[] = {
        ZVP_MEMBER("wheelDistance", TYPE_REAL, Description, m_wheelDistance),
        ZVP_MEMBER("chassisMassInv", TYPE_REAL, Description, m_chassisMassInv),
        ZV_REFLECT_MEMBER("axleDescr", &zvpVehicleFrictionDescriptionAxisDescriptionClass, ZV_NULL, TYPE_STRUCT,
                          TYPE_VOID, 2, 0, ZV_REFLECT_OFFSET(Description, m_axleDescr)),
    };
    constexpr zvClassMember s_axisDescriptionMembers[] = {
        ZVP_MEMBER_CARRAY("frictionCircleYtab", TYPE_REAL, 16, AxisDescription, m_frictionCircleYtab),
        ZVP_MEMBER("xStep", TYPE_REAL, AxisDescription, m_xStep),
        ZVP_MEMBER("xStart", TYPE_REAL, AxisDescription, m_xStart),
        ZVP_MEMBER("wheelSurfaceInertia", TYPE_REAL, AxisDescription, m_wheelSurfaceInertia),
        ZVP_MEMBER("wheelSurfaceInertiaInv", TYPE_REAL, AxisDescription, m_wheelSurfaceInertiaInv),
        ZVP_MEMBER("wheelChassisMassRatio", TYPE_REAL, AxisDescription, m_wheelChassisMassRatio),
        ZVP_MEMBER("wheelRadius", TYPE_REAL, AxisDescription, m_wheelRadius),
        ZVP_MEMBER("wheelRadiusInv", TYPE_REAL, AxisDescription, m_wheelRadiusInv),
        ZVP_MEMBER("wheelDownForceFactor", TYPE_REAL, AxisDescription, m_wheelDownForceFactor),
        ZVP_MEMBER("wheelDownForceSumFactor", TYPE_REAL, AxisDescription, m_wheelDownForceSumFactor),
    };

    // Tyre marks.
    typedef zvpTyremarksInfo Tyremarks;
    constexpr zvClassMember s_tyremarksMembers[] = {
        ZVP_MEMBER("minTyremarkEnergy", TYPE_REAL, Tyremarks, m_minTyremarkEnergy),
        ZVP_MEMBER("maxTyremarkEnergy", TYPE_REAL, Tyremarks, m_maxTyremarkEnergy),
        ZVP_VEHICLE_CLASS_MEMBER("tyremarksWheel", zvpTyremarksWheelClass, TYPE_ARRAY, TYPE_POINTER, Tyremarks,
                                 m_tyremarksWheel),
    };
    typedef zvpTyremarksWheel TyremarksWheel;
    constexpr zvClassMember s_tyremarksWheelMembers[] = {
        ZVP_MEMBER("currentPosition", TYPE_INT32, TyremarksWheel, m_currentPosition),
        ZVP_MEMBER("numPoints", TYPE_INT32, TyremarksWheel, m_numPoints),
        ZVP_VEHICLE_CLASS_MEMBER("tyremarkPoints", zvpTyremarkPointClass, TYPE_ARRAY, TYPE_STRUCT, TyremarksWheel,
                                 m_tyremarkPoints),
    };
    constexpr zvClassMember s_tyremarkPointMembers[] = {
        ZVP_MEMBER("pointLeft", TYPE_VECTOR4, zvpTyremarkPoint, m_pointLeft),
        ZVP_MEMBER("pointRight", TYPE_VECTOR4, zvpTyremarkPoint, m_pointRight),
    };

    // Managers.
    constexpr zvClassMember s_managerMembers[] = {
        ZVP_VEHICLE_CLASS_MEMBER("registeredVehicles", zvpVehicleInstanceClass, TYPE_ARRAY, TYPE_POINTER,
                                 zvpVehicleManager, m_registeredVehicles),
    };
    constexpr zvClassMember s_castBatchingMembers[] = {
        ZVP_MEMBER("totalNumWheels", TYPE_UINT16, zvpVehicleCastBatchingManager, m_totalNumWheels),
    };
} // namespace

// The records, in the kit's order: vehicle and data, driver input, steering, engine and transmission, brake,
// suspension, aerodynamics and damper, wheel collide, simulation, tyre marks, managers.
ZVP_CLASS_RECORD(zvpVehicleInstance, &zvpUnaryActionClass, zvpVehicleInstance, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_instanceMembers), ZV_NULL, 2);
ZVP_CLASS_RECORD(zvpVehicleInstanceWheelInfo, ZV_NULL, zvpVehicleInstance::WheelInfo, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_wheelInfoMembers), ZV_NULL, 2);
ZVP_CLASS_RECORD(zvpVehicleData, &zvReferencedObjectClass, zvpVehicleData, 0, ZVP_NO_TABLE, ZVP_TABLE(s_dataMembers),
                 &s_dataDefaults, 2);
ZVP_CLASS_RECORD(zvpVehicleDataWheelComponentParams, ZV_NULL, zvpVehicleData::WheelComponentParams, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_wheelParamsMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleDriverInput, &zvReferencedObjectClass, zvpVehicleDriverInput, 0, ZVP_NO_TABLE, ZVP_NO_TABLE,
                 ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleDefaultAnalogDriverInput, &zvpVehicleDriverInputClass, zvpVehicleDefaultAnalogDriverInput, 0,
                 ZVP_NO_TABLE, ZVP_TABLE(s_analogInputMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleDriverInputStatus, &zvReferencedObjectClass, zvpVehicleDriverInputStatus, 0, ZVP_NO_TABLE,
                 ZVP_NO_TABLE, ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleDriverInputAnalogStatus, &zvpVehicleDriverInputStatusClass,
                 zvpVehicleDriverInputAnalogStatus, 0, ZVP_NO_TABLE, ZVP_TABLE(s_analogStatusMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleSteering, &zvReferencedObjectClass, zvpVehicleSteering, 0, ZVP_NO_TABLE, ZVP_NO_TABLE,
                 ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleDefaultSteering, &zvpVehicleSteeringClass, zvpVehicleDefaultSteering, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_steeringMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleSteeringAckerman, &zvpVehicleSteeringClass, zvpVehicleSteeringAckerman, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_ackermanMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleEngine, &zvReferencedObjectClass, zvpVehicleEngine, 0, ZVP_NO_TABLE, ZVP_NO_TABLE, ZV_NULL,
                 0);
ZVP_CLASS_RECORD(zvpVehicleDefaultEngine, &zvpVehicleEngineClass, zvpVehicleDefaultEngine, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_engineMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleTransmission, &zvReferencedObjectClass, zvpVehicleTransmission, 0, ZVP_NO_TABLE,
                 ZVP_NO_TABLE, ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleDefaultTransmission, &zvpVehicleTransmissionClass, zvpVehicleDefaultTransmission, 0,
                 ZVP_NO_TABLE, ZVP_TABLE(s_transmissionMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleBrake, &zvReferencedObjectClass, zvpVehicleBrake, 0, ZVP_NO_TABLE, ZVP_NO_TABLE, ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleDefaultBrake, &zvpVehicleBrakeClass, zvpVehicleDefaultBrake, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_brakeMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleDefaultBrakeWheelBrakingProperties, ZV_NULL, zvpVehicleDefaultBrake::WheelBrakingProperties,
                 0, ZVP_NO_TABLE, ZVP_TABLE(s_brakingMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleSuspension, &zvReferencedObjectClass, zvpVehicleSuspension, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_suspensionMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleSuspensionSuspensionWheelParameters, ZV_NULL,
                 zvpVehicleSuspension::SuspensionWheelParameters, 0, ZVP_NO_TABLE, ZVP_TABLE(s_suspensionParamsMembers),
                 ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleDefaultSuspension, &zvpVehicleSuspensionClass, zvpVehicleDefaultSuspension, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_springSuspensionMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleDefaultSuspensionWheelSpringSuspensionParameters, ZV_NULL,
                 zvpVehicleDefaultSuspension::WheelSpringSuspensionParameters, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_springParamsMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleAerodynamics, &zvReferencedObjectClass, zvpVehicleAerodynamics, 0, ZVP_NO_TABLE,
                 ZVP_NO_TABLE, ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleDefaultAerodynamics, &zvpVehicleAerodynamicsClass, zvpVehicleDefaultAerodynamics, 0,
                 ZVP_NO_TABLE, ZVP_TABLE(s_aeroMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleVelocityDamper, &zvReferencedObjectClass, zvpVehicleVelocityDamper, 0, ZVP_NO_TABLE,
                 ZVP_NO_TABLE, ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleDefaultVelocityDamper, &zvpVehicleVelocityDamperClass, zvpVehicleDefaultVelocityDamper, 0,
                 ZVP_NO_TABLE, ZVP_TABLE(s_damperMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleWheelCollide, &zvReferencedObjectClass, zvpVehicleWheelCollide, 0, ZVP_TABLE(s_collideEnums),
                 ZVP_TABLE(s_collideMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleRayCastWheelCollide, &zvpVehicleWheelCollideClass, zvpVehicleRayCastWheelCollide, 0,
                 ZVP_NO_TABLE, ZVP_TABLE(s_rayCollideMembers), ZV_NULL, 1);
ZVP_CLASS_RECORD(zvpVehicleLinearCastWheelCollide, &zvpVehicleWheelCollideClass, zvpVehicleLinearCastWheelCollide, 0,
                 ZVP_NO_TABLE, ZVP_TABLE(s_linearCollideMembers), &s_linearCollideDefaults, 1);
ZVP_CLASS_RECORD(zvpVehicleLinearCastWheelCollideWheelState, ZV_NULL, zvpVehicleLinearCastWheelCollide::WheelState, 0,
                 ZVP_NO_TABLE, ZVP_TABLE(s_wheelStateMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpRejectChassisListener, &zvReferencedObjectClass, zvpRejectChassisListener, 1, ZVP_NO_TABLE,
                 ZVP_TABLE(s_listenerMembers), ZV_NULL, 1);
ZVP_CLASS_RECORD(zvpVehicleSimulation, &zvReferencedObjectClass, zvpVehicleSimulation, 0, ZVP_NO_TABLE, ZVP_NO_TABLE,
                 ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleDefaultSimulation, &zvpVehicleSimulationClass, zvpVehicleDefaultSimulation, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_defaultSimulationMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehiclePerWheelSimulation, &zvpVehicleSimulationClass, zvpVehiclePerWheelSimulation, 1,
                 ZVP_NO_TABLE, ZVP_TABLE(s_perWheelMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehiclePerWheelSimulationWheelData, ZV_NULL, zvpVehiclePerWheelSimulation::WheelData, 0,
                 ZVP_NO_TABLE, ZVP_TABLE(s_wheelDataMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpTyremarksInfo, &zvReferencedObjectClass, zvpTyremarksInfo, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_tyremarksMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpTyremarksWheel, &zvReferencedObjectClass, zvpTyremarksWheel, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_tyremarksWheelMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpTyremarkPoint, ZV_NULL, zvpTyremarkPoint, 0, ZVP_NO_TABLE, ZVP_TABLE(s_tyremarkPointMembers),
                 ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleFrictionStatus, ZV_NULL, zvpVehicleFrictionStatus, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_frictionStatusMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleFrictionStatusAxisStatus, ZV_NULL, zvpVehicleFrictionStatus::AxisStatus, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_axisStatusMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleFrictionDescription, &zvReferencedObjectClass, zvpVehicleFrictionDescription, 0,
                 ZVP_NO_TABLE, ZVP_TABLE(s_descriptionMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleFrictionDescriptionAxisDescription, ZV_NULL, zvpVehicleFrictionDescription::AxisDescription,
                 0, ZVP_NO_TABLE, ZVP_TABLE(s_axisDescriptionMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleManager, &zvReferencedObjectClass, zvpVehicleManager, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_managerMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleCastBatchingManager, &zvpVehicleManagerClass, zvpVehicleCastBatchingManager, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_castBatchingMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleRayCastBatchingManager, &zvpVehicleCastBatchingManagerClass,
                 zvpVehicleRayCastBatchingManager, 0, ZVP_NO_TABLE, ZVP_NO_TABLE, ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpVehicleLinearCastBatchingManager, &zvpVehicleCastBatchingManagerClass,
                 zvpVehicleLinearCastBatchingManager, 0, ZVP_NO_TABLE, ZVP_NO_TABLE, ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpMultithreadedVehicleManager, &zvpVehicleManagerClass, zvpMultithreadedVehicleManager, 0,
                 ZVP_NO_TABLE, ZVP_NO_TABLE, ZV_NULL, 0);

namespace
{
    /// What a vehicle's step indexes by its loaded counts. A mismatch is reported; the vehicle then stays
    /// uninitialised and does not step.
    bool loadedVehicleIsSound(const zvpVehicleInstance& v)
    {
        const zvpVehicleData* data = v.m_data;
        const char* fault = ZV_NULL;
        if (data == ZV_NULL)
            fault = "it has no data";
        else if (data->m_numWheels < 0 || data->m_numWheels > zvpVehicleInstance::MAX_NUM_WHEELS)
            fault = "numWheels is out of range";
        else
        {
            const int n = data->m_numWheels;
            int perAxle = 0;
            for (zvInt8 count : data->m_numWheelsPerAxle)
                perAxle += count < 0 ? 1000 : count;
            if (data->m_wheelParams.getSize() != n || v.m_wheelsInfo.getSize() != n || v.m_isFixed.getSize() != n ||
                v.m_wheelsSteeringAngle.getSize() != n)
                fault = "an array does not hold numWheels entries";
            else if (perAxle != n)
                fault = "numWheelsPerAxle does not add up to numWheels";
            else if (v.m_currentGear < 0)
                fault = "currentGear is negative";
            for (int i = 0; fault == ZV_NULL && i < n; i++)
                if (data->m_wheelParams[i].m_axle < 0 ||
                    data->m_wheelParams[i].m_axle >= data->m_numWheelsPerAxle.getSize())
                    fault = "a wheel names an axle that does not exist";
        }
        if (fault != ZV_NULL)
            ZV_ASSERT(0x4E345670, false, "The loaded vehicle cannot step: " << fault << ".");
        return fault == ZV_NULL;
    }

    void instanceFix(zvpVehicleInstance& v, int flag)
    {
        if (!flag)
            return;
        // A loaded action is in no world yet.
        v.m_world = ZV_NULL;
        v.m_island = ZV_NULL;
        for (zvpVehicleInstance::WheelInfo& wheel : v.m_wheelsInfo)
            wheel.m_contactBody = ZV_NULL;
        v.m_isInitialised = loadedVehicleIsSound(v);
        if (v.m_vehicleSimulation == ZV_NULL && v.m_isInitialised)
        {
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
        c.m_type = zvpVehicleWheelCollide::RAY_CAST_WHEEL_COLLIDE;
        c.m_rejectRayChassisListener.m_chassis = ZV_NULL;
    }
    void linearCollideFix(zvpVehicleLinearCastWheelCollide& c, int flag)
    {
        if (!flag)
            return;
        c.m_type = zvpVehicleWheelCollide::LINEAR_CAST_WHEEL_COLLIDE;
        c.m_rejectChassisListener.m_chassis = ZV_NULL;
    }
    void listenerFix(zvpRejectChassisListener& l, int flag)
    {
        if (flag)
            l.m_chassis = ZV_NULL;
    }
    void perWheelFix(zvpVehiclePerWheelSimulation& s, int flag)
    {
        if (flag)
            s.m_world = ZV_NULL;
        for (zvpVehiclePerWheelSimulation::WheelData& wheel : s.m_wheelData)
            zvpVehiclePerWheelSimulationWheelData_finishCtor(&wheel, flag);
    }
} // namespace

void zvpVehiclePerWheelSimulationWheelData_finishCtor(void* object, int finishFlag)
{
    if (object == ZV_NULL)
        return;
    auto& wheel = *static_cast<zvpVehiclePerWheelSimulation::WheelData*>(object);
    zvpWheelFrictionConstraintData_finishCtor(&wheel.m_frictionData, finishFlag);
    if (!finishFlag)
        return;
    // The axle pointer and the constraint belong to the saving run.
    wheel.m_frictionData.m_atoms.m_friction.m_axle = &wheel.m_axle;
    wheel.m_frictionConstraint = ZV_NULL;
}

/// The class's fix-up of what is not stored, or none.
template <typename T> constexpr void (*zvpVehicleFixOf())(T&, int)
{
    return ZV_NULL;
}
template <> constexpr void (*zvpVehicleFixOf<zvpVehicleInstance>())(zvpVehicleInstance&, int)
{
    return &instanceFix;
}
template <> constexpr void (*zvpVehicleFixOf<zvpVehicleRayCastWheelCollide>())(zvpVehicleRayCastWheelCollide&, int)
{
    return &rayCollideFix;
}
template <>
constexpr void (*zvpVehicleFixOf<zvpVehicleLinearCastWheelCollide>())(zvpVehicleLinearCastWheelCollide&, int)
{
    return &linearCollideFix;
}
template <> constexpr void (*zvpVehicleFixOf<zvpRejectChassisListener>())(zvpRejectChassisListener&, int)
{
    return &listenerFix;
}
template <> constexpr void (*zvpVehicleFixOf<zvpVehiclePerWheelSimulation>())(zvpVehiclePerWheelSimulation&, int)
{
    return &perWheelFix;
}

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

ZVP_VEHICLE_HOOKED_CLASSES(ZVP_DEFINE_VEHICLE_HOOKS)
ZVP_VEHICLE_RECORD_CLASSES(ZVP_DEFINE_STATIC_CLASS_ACCESSOR)

#define ZVP_SET_VEHICLE_VTABLE(CLASS) CLASS##TypeInfo.m_vtable = CLASS##_getVtable();
void zvpVehicleReflection_setVtables()
{
    ZVP_VEHICLE_HOOKED_CLASSES(ZVP_SET_VEHICLE_VTABLE)
}
