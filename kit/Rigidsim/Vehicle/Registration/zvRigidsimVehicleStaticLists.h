// The vehicle kit's entries of the module's static class list and static
// type-info list, in link order. Rows name a class record, its type info and
// its group (VTABLE: the type info's virtual table is filled at start-up;
// NONE: a record without type info); a module's registration unit includes
// this file once per list and group with ZV_STATIC_LIST_ENTRY(GROUP, CLASS,
// TYPE_INFO) defined.

#ifndef ZV_RIGIDSIM_VEHICLE_STATIC_LIST_DECLARATIONS
#define ZV_RIGIDSIM_VEHICLE_STATIC_LIST_DECLARATIONS
#include <Rigidsim/Vehicle/Serialize/zvpVehicleReflection.h>
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZV_STATIC_LIST_ENTRY(VTABLE, zvpVehicleInstanceClass, zvpVehicleInstanceTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleInstanceWheelInfoClass, zvpVehicleInstanceWheelInfoClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpVehicleDataClass, zvpVehicleDataTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleDataWheelComponentParamsClass, zvpVehicleDataWheelComponentParamsClass)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleDriverInputClass, zvpVehicleDriverInputClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpVehicleDefaultAnalogDriverInputClass, zvpVehicleDefaultAnalogDriverInputTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleDriverInputStatusClass, zvpVehicleDriverInputStatusClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpVehicleDriverInputAnalogStatusClass, zvpVehicleDriverInputAnalogStatusTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleSteeringClass, zvpVehicleSteeringClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpVehicleDefaultSteeringClass, zvpVehicleDefaultSteeringTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpVehicleSteeringAckermanClass, zvpVehicleSteeringAckermanTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleEngineClass, zvpVehicleEngineClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpVehicleDefaultEngineClass, zvpVehicleDefaultEngineTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleTransmissionClass, zvpVehicleTransmissionClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpVehicleDefaultTransmissionClass, zvpVehicleDefaultTransmissionTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleBrakeClass, zvpVehicleBrakeClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpVehicleDefaultBrakeClass, zvpVehicleDefaultBrakeTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleDefaultBrakeWheelBrakingPropertiesClass,
                     zvpVehicleDefaultBrakeWheelBrakingPropertiesClass)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleSuspensionClass, zvpVehicleSuspensionClass)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleSuspensionSuspensionWheelParametersClass,
                     zvpVehicleSuspensionSuspensionWheelParametersClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpVehicleDefaultSuspensionClass, zvpVehicleDefaultSuspensionTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleDefaultSuspensionWheelSpringSuspensionParametersClass,
                     zvpVehicleDefaultSuspensionWheelSpringSuspensionParametersClass)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleAerodynamicsClass, zvpVehicleAerodynamicsClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpVehicleDefaultAerodynamicsClass, zvpVehicleDefaultAerodynamicsTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleVelocityDamperClass, zvpVehicleVelocityDamperClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpVehicleDefaultVelocityDamperClass, zvpVehicleDefaultVelocityDamperTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleWheelCollideClass, zvpVehicleWheelCollideClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpVehicleRayCastWheelCollideClass, zvpVehicleRayCastWheelCollideTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpVehicleLinearCastWheelCollideClass, zvpVehicleLinearCastWheelCollideTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleLinearCastWheelCollideWheelStateClass,
                     zvpVehicleLinearCastWheelCollideWheelStateClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpRejectChassisListenerClass, zvpRejectChassisListenerTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleSimulationClass, zvpVehicleSimulationClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpVehicleDefaultSimulationClass, zvpVehicleDefaultSimulationTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpVehiclePerWheelSimulationClass, zvpVehiclePerWheelSimulationTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehiclePerWheelSimulationWheelDataClass, zvpVehiclePerWheelSimulationWheelDataClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpTyremarksInfoClass, zvpTyremarksInfoTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpTyremarksWheelClass, zvpTyremarksWheelTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpTyremarkPointClass, zvpTyremarkPointClass)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleFrictionStatusClass, zvpVehicleFrictionStatusClass)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleFrictionStatusAxisStatusClass, zvpVehicleFrictionStatusAxisStatusClass)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleFrictionDescriptionClass, zvpVehicleFrictionDescriptionClass)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleFrictionDescriptionAxisDescriptionClass,
                     zvpVehicleFrictionDescriptionAxisDescriptionClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpVehicleManagerClass, zvpVehicleManagerTypeInfo)
ZV_STATIC_LIST_ENTRY(NONE, zvpVehicleCastBatchingManagerClass, zvpVehicleCastBatchingManagerClass)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpVehicleRayCastBatchingManagerClass, zvpVehicleRayCastBatchingManagerTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpVehicleLinearCastBatchingManagerClass, zvpVehicleLinearCastBatchingManagerTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvpMultithreadedVehicleManagerClass, zvpMultithreadedVehicleManagerTypeInfo)
#endif
