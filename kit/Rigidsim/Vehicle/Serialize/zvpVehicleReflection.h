#pragma once

// Class records and loader entry points of the vehicle kit: every stored
// class has a record; the classes the loader creates also have a finish
// constructor over loaded bytes, an in-place clean-up, their virtual table
// and a type info.

#include <Physics/Constraint/Registration/zvpFinishHooks.h>

/// Classes the loader creates.
#define ZVP_VEHICLE_HOOKED_CLASSES(X)                                                                                  \
    X(zvpVehicleInstance)                                                                                              \
    X(zvpVehicleData)                                                                                                  \
    X(zvpVehicleDefaultAnalogDriverInput)                                                                              \
    X(zvpVehicleDriverInputAnalogStatus)                                                                               \
    X(zvpVehicleDefaultSteering)                                                                                       \
    X(zvpVehicleSteeringAckerman)                                                                                      \
    X(zvpVehicleDefaultEngine)                                                                                         \
    X(zvpVehicleDefaultTransmission)                                                                                   \
    X(zvpVehicleDefaultBrake)                                                                                          \
    X(zvpVehicleDefaultSuspension)                                                                                     \
    X(zvpVehicleDefaultAerodynamics)                                                                                   \
    X(zvpVehicleDefaultVelocityDamper)                                                                                 \
    X(zvpVehicleRayCastWheelCollide)                                                                                   \
    X(zvpVehicleLinearCastWheelCollide)                                                                                \
    X(zvpRejectChassisListener)                                                                                        \
    X(zvpVehicleDefaultSimulation)                                                                                     \
    X(zvpVehiclePerWheelSimulation)                                                                                    \
    X(zvpTyremarksInfo)                                                                                                \
    X(zvpTyremarksWheel)                                                                                               \
    X(zvpVehicleManager)                                                                                               \
    X(zvpVehicleRayCastBatchingManager)                                                                                \
    X(zvpVehicleLinearCastBatchingManager)                                                                             \
    X(zvpMultithreadedVehicleManager)

/// Records only: the component bases and the nested records (named outer and inner run together).
#define ZVP_VEHICLE_RECORD_CLASSES(X)                                                                                  \
    X(zvpVehicleInstanceWheelInfo)                                                                                     \
    X(zvpVehicleDataWheelComponentParams)                                                                              \
    X(zvpVehicleDriverInput)                                                                                           \
    X(zvpVehicleDriverInputStatus)                                                                                     \
    X(zvpVehicleSteering)                                                                                              \
    X(zvpVehicleEngine)                                                                                                \
    X(zvpVehicleTransmission)                                                                                          \
    X(zvpVehicleBrake)                                                                                                 \
    X(zvpVehicleDefaultBrakeWheelBrakingProperties)                                                                    \
    X(zvpVehicleSuspension)                                                                                            \
    X(zvpVehicleSuspensionSuspensionWheelParameters)                                                                   \
    X(zvpVehicleDefaultSuspensionWheelSpringSuspensionParameters)                                                      \
    X(zvpVehicleAerodynamics)                                                                                          \
    X(zvpVehicleVelocityDamper)                                                                                        \
    X(zvpVehicleWheelCollide)                                                                                          \
    X(zvpVehicleLinearCastWheelCollideWheelState)                                                                      \
    X(zvpVehicleSimulation)                                                                                            \
    X(zvpVehiclePerWheelSimulationWheelData)                                                                           \
    X(zvpTyremarkPoint)                                                                                                \
    X(zvpVehicleFrictionStatus)                                                                                        \
    X(zvpVehicleFrictionStatusAxisStatus)                                                                              \
    X(zvpVehicleFrictionDescription)                                                                                   \
    X(zvpVehicleFrictionDescriptionAxisDescription)                                                                    \
    X(zvpVehicleCastBatchingManager)

ZVP_VEHICLE_HOOKED_CLASSES(ZVP_DECLARE_FINISH_HOOKS)
ZVP_VEHICLE_RECORD_CLASSES(ZVP_DECLARE_CLASS_RECORD)

/// The finish step of a wheel record of the per-wheel simulation: its friction data gets its table and is
/// bound to the record's axle again; with the flag set no impulse of the saving run is kept.
void zvpVehiclePerWheelSimulationWheelData_finishCtor(void* object, int finishFlag);

/// Start-up: the type infos get their virtual tables.
void zvpVehicleReflection_setVtables();
