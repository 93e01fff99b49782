#pragma once

// The vehicle kit's class records in registration order, each with TYPE_INFO
// when the loader creates the class (finish constructor over loaded bytes,
// in-place clean-up, virtual table and a type info whose table is filled at
// start-up), CONSTANT for the nested plain records (named outer and inner run
// together) with a wholly constant type info, or NONE for a record only (the
// component interfaces and the cast batching manager); the library's
// declarations, static lists and start-up are made from it.

#define ZVP_VEHICLE_CLASS_RECORDS(X)                                                                                   \
    X(zvpVehicleWheelCollide, NONE)                                                                                    \
    X(zvpVehicleVelocityDamper, NONE)                                                                                  \
    X(zvpVehicleTransmission, NONE)                                                                                    \
    X(zvpVehicleSuspensionSuspensionWheelParameters, CONSTANT)                                                         \
    X(zvpVehicleSuspension, NONE)                                                                                      \
    X(zvpVehicleSteering, NONE)                                                                                        \
    X(zvpVehicleSimulation, NONE)                                                                                      \
    X(zvpVehicleEngine, NONE)                                                                                          \
    X(zvpVehicleDriverInput, NONE)                                                                                     \
    X(zvpVehicleDriverInputStatus, NONE)                                                                               \
    X(zvpVehicleCastBatchingManager, NONE)                                                                             \
    X(zvpVehicleBrake, NONE)                                                                                           \
    X(zvpVehicleAerodynamics, NONE)                                                                                    \
    X(zvpVehiclePerWheelSimulationWheelData, CONSTANT)                                                                 \
    X(zvpVehiclePerWheelSimulation, TYPE_INFO)                                                                         \
    X(zvpVehicleLinearCastWheelCollideWheelState, CONSTANT)                                                            \
    X(zvpVehicleLinearCastWheelCollide, TYPE_INFO)                                                                     \
    X(zvpVehicleInstanceWheelInfo, CONSTANT)                                                                           \
    X(zvpVehicleInstance, TYPE_INFO)                                                                                   \
    X(zvpVehicleDefaultSuspensionWheelSpringSuspensionParameters, CONSTANT)                                            \
    X(zvpVehicleDefaultSuspension, TYPE_INFO)                                                                          \
    X(zvpVehicleDefaultBrakeWheelBrakingProperties, CONSTANT)                                                          \
    X(zvpVehicleDefaultBrake, TYPE_INFO)                                                                               \
    X(zvpVehicleDataWheelComponentParams, CONSTANT)                                                                    \
    X(zvpVehicleData, TYPE_INFO)                                                                                       \
    X(zvpTyremarkPoint, CONSTANT)                                                                                      \
    X(zvpTyremarksInfo, TYPE_INFO)                                                                                     \
    X(zvpTyremarksWheel, TYPE_INFO)                                                                                    \
    X(zvpVehicleSteeringAckerman, TYPE_INFO)                                                                           \
    X(zvpVehicleRayCastWheelCollide, TYPE_INFO)                                                                        \
    X(zvpVehicleRayCastBatchingManager, TYPE_INFO)                                                                     \
    X(zvpVehicleManager, TYPE_INFO)                                                                                    \
    X(zvpVehicleLinearCastBatchingManager, TYPE_INFO)                                                                  \
    X(zvpVehicleDefaultAnalogDriverInput, TYPE_INFO)                                                                   \
    X(zvpVehicleDriverInputAnalogStatus, TYPE_INFO)                                                                    \
    X(zvpVehicleDefaultVelocityDamper, TYPE_INFO)                                                                      \
    X(zvpVehicleDefaultTransmission, TYPE_INFO)                                                                        \
    X(zvpVehicleDefaultSteering, TYPE_INFO)                                                                            \
    X(zvpVehicleDefaultSimulation, TYPE_INFO)                                                                          \
    X(zvpVehicleDefaultEngine, TYPE_INFO)                                                                              \
    X(zvpVehicleDefaultAerodynamics, TYPE_INFO)                                                                        \
    X(zvpRejectChassisListener, TYPE_INFO)                                                                             \
    X(zvpMultithreadedVehicleManager, TYPE_INFO)
