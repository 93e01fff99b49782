#pragma once

// The vehicle kit's class records in registration order, each with TYPE_INFO
// when the loader creates the class (finish constructor over loaded bytes,
// in-place clean-up, virtual table and a type info whose table is filled at
// start-up) or NONE for a record only (the component bases and the nested
// records, named outer and inner run together); the library's declarations,
// static lists and start-up are made from it.

#define ZVP_VEHICLE_CLASS_RECORDS(X)                                                                                   \
    X(zvpVehicleInstance, TYPE_INFO)                                                                                   \
    X(zvpVehicleInstanceWheelInfo, NONE)                                                                               \
    X(zvpVehicleData, TYPE_INFO)                                                                                       \
    X(zvpVehicleDataWheelComponentParams, NONE)                                                                        \
    X(zvpVehicleDriverInput, NONE)                                                                                     \
    X(zvpVehicleDefaultAnalogDriverInput, TYPE_INFO)                                                                   \
    X(zvpVehicleDriverInputStatus, NONE)                                                                               \
    X(zvpVehicleDriverInputAnalogStatus, TYPE_INFO)                                                                    \
    X(zvpVehicleSteering, NONE)                                                                                        \
    X(zvpVehicleDefaultSteering, TYPE_INFO)                                                                            \
    X(zvpVehicleSteeringAckerman, TYPE_INFO)                                                                           \
    X(zvpVehicleEngine, NONE)                                                                                          \
    X(zvpVehicleDefaultEngine, TYPE_INFO)                                                                              \
    X(zvpVehicleTransmission, NONE)                                                                                    \
    X(zvpVehicleDefaultTransmission, TYPE_INFO)                                                                        \
    X(zvpVehicleBrake, NONE)                                                                                           \
    X(zvpVehicleDefaultBrake, TYPE_INFO)                                                                               \
    X(zvpVehicleDefaultBrakeWheelBrakingProperties, NONE)                                                              \
    X(zvpVehicleSuspension, NONE)                                                                                      \
    X(zvpVehicleSuspensionSuspensionWheelParameters, NONE)                                                             \
    X(zvpVehicleDefaultSuspension, TYPE_INFO)                                                                          \
    X(zvpVehicleDefaultSuspensionWheelSpringSuspensionParameters, NONE)                                                \
    X(zvpVehicleAerodynamics, NONE)                                                                                    \
    X(zvpVehicleDefaultAerodynamics, TYPE_INFO)                                                                        \
    X(zvpVehicleVelocityDamper, NONE)                                                                                  \
    X(zvpVehicleDefaultVelocityDamper, TYPE_INFO)                                                                      \
    X(zvpVehicleWheelCollide, NONE)                                                                                    \
    X(zvpVehicleRayCastWheelCollide, TYPE_INFO)                                                                        \
    X(zvpVehicleLinearCastWheelCollide, TYPE_INFO)                                                                     \
    X(zvpVehicleLinearCastWheelCollideWheelState, NONE)                                                                \
    X(zvpRejectChassisListener, TYPE_INFO)                                                                             \
    X(zvpVehicleSimulation, NONE)                                                                                      \
    X(zvpVehicleDefaultSimulation, TYPE_INFO)                                                                          \
    X(zvpVehiclePerWheelSimulation, TYPE_INFO)                                                                         \
    X(zvpVehiclePerWheelSimulationWheelData, NONE)                                                                     \
    X(zvpTyremarksInfo, TYPE_INFO)                                                                                     \
    X(zvpTyremarksWheel, TYPE_INFO)                                                                                    \
    X(zvpTyremarkPoint, NONE)                                                                                          \
    X(zvpVehicleFrictionStatus, NONE)                                                                                  \
    X(zvpVehicleFrictionStatusAxisStatus, NONE)                                                                        \
    X(zvpVehicleFrictionDescription, NONE)                                                                             \
    X(zvpVehicleFrictionDescriptionAxisDescription, NONE)                                                              \
    X(zvpVehicleManager, TYPE_INFO)                                                                                    \
    X(zvpVehicleCastBatchingManager, NONE)                                                                             \
    X(zvpVehicleRayCastBatchingManager, TYPE_INFO)                                                                     \
    X(zvpVehicleLinearCastBatchingManager, TYPE_INFO)                                                                  \
    X(zvpMultithreadedVehicleManager, TYPE_INFO)
