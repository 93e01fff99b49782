/*
 * Supplies the expected text for the vehicle kit's registration as a single string constant in two
 * parts. The first part describes class records with their parents, versions, members and
 * defaults; the second, from the "layouts" row on, describes the C++ types with their bases and
 * selected members. The same type usually appears in both, so a change to a class can require
 * edits in two places. For example, wheelParams of zvpVehicleData is a TYPE_ARRAY row in the
 * records and a zvArray m_wheelParams row in the layouts, while its numWheels is listed in the
 * records alone.
 */
#pragma once

// The vehicle kit's class records and tracker layouts as the kit registers
// them, in the golden form of Support/zvRecordsGolden.h: records in link
// order, then the layouts of scope "zvpVehicle". Rows of types not built yet
// stay here and are answered as not built.

namespace zvpTest
{
    // Raw string: line breaks and indentation are part of the value, which begins and ends with a
    // newline, so no C++ comment can go inside. Row order is data too; a parent may follow its
    // child, as zvpVehicleManager follows zvpVehicleCastBatchingManager. A "defaults" row has one
    // entry per member, in member order: zvpVehicleData has 18 members and 18 entries, and
    // =0x41F00000 in 14th place belongs to maxFrictionSolverMassRatio. Inserting or moving a
    // member means changing that row at the same position. Nested types have a flat record name,
    // with the C++ name after "scoped !"; the layouts use the C++ name.
    inline const char* const s_vehicleRecordsGolden = R"golden(
zvpVehicleWheelCollide : zvReferencedObject no type info
  enum WheelCollideType: INVALID_WHEEL_COLLIDE=0, RAY_CAST_WHEEL_COLLIDE=1, LINEAR_CAST_WHEEL_COLLIDE=2, USER_WHEEL_COLLIDE1=3, USER_WHEEL_COLLIDE2=4, USER_WHEEL_COLLIDE3=5, USER_WHEEL_COLLIDE4=6, USER_WHEEL_COLLIDE5=7
  alreadyUsed TYPE_BOOL TYPE_VOID - 0 0
  type TYPE_ENUM TYPE_UINT8 enum:WheelCollideType 0 SERIALIZE_IGNORED
zvpVehicleVelocityDamper : zvReferencedObject no type info
zvpVehicleTransmission : zvReferencedObject no type info
zvpVehicleSuspensionSuspensionWheelParameters scoped !zvpVehicleSuspension::SuspensionWheelParameters
  hardpointChassisSpace TYPE_VECTOR4 TYPE_VOID - 0 0
  directionChassisSpace TYPE_VECTOR4 TYPE_VOID - 0 0
  length TYPE_REAL TYPE_VOID - 0 0
zvpVehicleSuspension : zvReferencedObject no type info
  wheelParams TYPE_ARRAY TYPE_STRUCT zvpVehicleSuspensionSuspensionWheelParameters 0 0
zvpVehicleSteering : zvReferencedObject no type info
zvpVehicleSimulation : zvReferencedObject no type info
zvpVehicleEngine : zvReferencedObject no type info
zvpVehicleDriverInput : zvReferencedObject no type info
zvpVehicleDriverInputStatus : zvReferencedObject no type info
zvpVehicleCastBatchingManager : zvpVehicleManager no type info
  totalNumWheels TYPE_UINT16 TYPE_VOID - 0 0
zvpVehicleBrake : zvReferencedObject no type info
zvpVehicleAerodynamics : zvReferencedObject no type info
zvpVehiclePerWheelSimulationWheelData scoped !zvpVehiclePerWheelSimulation::WheelData
  axle TYPE_STRUCT TYPE_VOID zvpWheelFrictionConstraintAtomAxle 0 0
  frictionData TYPE_STRUCT TYPE_VOID zvpWheelFrictionConstraintData 0 0
  frictionConstraint TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  forwardDirectionWs TYPE_VECTOR4 TYPE_VOID - 0 0
  sideDirectionWs TYPE_VECTOR4 TYPE_VOID - 0 0
  contactLocal TYPE_VECTOR4 TYPE_VOID - 0 0
zvpVehiclePerWheelSimulation : zvpVehicleSimulation
  instance TYPE_POINTER TYPE_STRUCT zvpVehicleInstance 0 0
  world TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  slipDamping TYPE_REAL TYPE_VOID - 0 0
  impulseScaling TYPE_REAL TYPE_VOID - 0 0
  maxImpulse TYPE_REAL TYPE_VOID - 0 0
  takeDynamicVelocity TYPE_REAL TYPE_VOID - 0 0
  curbDamping TYPE_REAL TYPE_VOID - 0 0
  wheelData TYPE_ARRAY TYPE_STRUCT zvpVehiclePerWheelSimulationWheelData 0 0
zvpVehicleLinearCastWheelCollideWheelState scoped !zvpVehicleLinearCastWheelCollide::WheelState
  phantom TYPE_POINTER TYPE_STRUCT zvpAabbPhantom 0 0
  shape TYPE_POINTER TYPE_STRUCT zvpShape 0 0
  transform TYPE_TRANSFORM TYPE_VOID - 0 0
  to TYPE_VECTOR4 TYPE_VOID - 0 0
zvpVehicleLinearCastWheelCollide : zvpVehicleWheelCollide version 1
  wheelCollisionFilterInfo TYPE_UINT32 TYPE_VOID - 0 0
  wheelStates TYPE_ARRAY TYPE_STRUCT zvpVehicleLinearCastWheelCollideWheelState 0 0
  rejectChassisListener TYPE_STRUCT TYPE_VOID zvpRejectChassisListener 0 0
  maxExtraPenetration TYPE_REAL TYPE_VOID - 0 0
  startPointTolerance TYPE_REAL TYPE_VOID - 0 0
  collectStartPointHits TYPE_BOOL TYPE_VOID - 0 0
  defaults -2 -1 -1 =0x34000000 =0x34000000 -2
zvpVehicleInstanceWheelInfo version 2 scoped !zvpVehicleInstance::WheelInfo
  contactPoint TYPE_STRUCT TYPE_VOID zvContactPoint 0 0
  contactFriction TYPE_REAL TYPE_VOID - 0 0
  contactBody TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  contactShapeKey TYPE_UINT32 TYPE_VOID - 8 0
  hardPointWs TYPE_VECTOR4 TYPE_VOID - 0 0
  rayEndPointWs TYPE_VECTOR4 TYPE_VOID - 0 0
  currentSuspensionLength TYPE_REAL TYPE_VOID - 0 0
  suspensionDirectionWs TYPE_VECTOR4 TYPE_VOID - 0 0
  spinAxisChassisSpace TYPE_VECTOR4 TYPE_VOID - 0 0
  spinAxisWs TYPE_VECTOR4 TYPE_VOID - 0 0
  steeringOrientationChassisSpace TYPE_QUATERNION TYPE_VOID - 0 0
  spinVelocity TYPE_REAL TYPE_VOID - 0 0
  noSlipIdealSpinVelocity TYPE_REAL TYPE_VOID - 0 0
  spinAngle TYPE_REAL TYPE_VOID - 0 0
  skidEnergyDensity TYPE_REAL TYPE_VOID - 0 0
  sideForce TYPE_REAL TYPE_VOID - 0 0
  forwardSlipVelocity TYPE_REAL TYPE_VOID - 0 0
  sideSlipVelocity TYPE_REAL TYPE_VOID - 0 0
zvpVehicleInstance : zvpUnaryAction version 2
  data TYPE_POINTER TYPE_STRUCT zvpVehicleData 0 0
  driverInput TYPE_POINTER TYPE_STRUCT zvpVehicleDriverInput 0 0
  steering TYPE_POINTER TYPE_STRUCT zvpVehicleSteering 0 0
  engine TYPE_POINTER TYPE_STRUCT zvpVehicleEngine 0 0
  transmission TYPE_POINTER TYPE_STRUCT zvpVehicleTransmission 0 0
  brake TYPE_POINTER TYPE_STRUCT zvpVehicleBrake 0 0
  suspension TYPE_POINTER TYPE_STRUCT zvpVehicleSuspension 0 0
  aerodynamics TYPE_POINTER TYPE_STRUCT zvpVehicleAerodynamics 0 0
  wheelCollide TYPE_POINTER TYPE_STRUCT zvpVehicleWheelCollide 0 0
  tyreMarks TYPE_POINTER TYPE_STRUCT zvpTyremarksInfo 0 0
  velocityDamper TYPE_POINTER TYPE_STRUCT zvpVehicleVelocityDamper 0 0
  vehicleSimulation TYPE_POINTER TYPE_STRUCT zvpVehicleSimulation 0 0
  wheelsInfo TYPE_ARRAY TYPE_STRUCT zvpVehicleInstanceWheelInfo 0 0
  deviceStatus TYPE_POINTER TYPE_STRUCT zvpVehicleDriverInputStatus 0 0
  isFixed TYPE_ARRAY TYPE_BOOL - 0 0
  wheelsTimeSinceMaxPedalInput TYPE_REAL TYPE_VOID - 0 0
  tryingToReverse TYPE_BOOL TYPE_VOID - 0 0
  torque TYPE_REAL TYPE_VOID - 0 0
  rpm TYPE_REAL TYPE_VOID - 0 0
  mainSteeringAngle TYPE_REAL TYPE_VOID - 0 0
  mainSteeringAngleAssumingNoReduction TYPE_REAL TYPE_VOID - 0 0
  wheelsSteeringAngle TYPE_ARRAY TYPE_REAL - 0 0
  isReversing TYPE_BOOL TYPE_VOID - 0 0
  currentGear TYPE_INT8 TYPE_VOID - 0 0
  delayed TYPE_BOOL TYPE_VOID - 0 0
  clutchDelayCountdown TYPE_REAL TYPE_VOID - 0 0
  defaults -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -2 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1
zvpVehicleDefaultSuspensionWheelSpringSuspensionParameters scoped !zvpVehicleDefaultSuspension::WheelSpringSuspensionParameters
  strength TYPE_REAL TYPE_VOID - 0 0
  dampingCompression TYPE_REAL TYPE_VOID - 0 0
  dampingRelaxation TYPE_REAL TYPE_VOID - 0 0
zvpVehicleDefaultSuspension : zvpVehicleSuspension
  wheelSpringParams TYPE_ARRAY TYPE_STRUCT zvpVehicleDefaultSuspensionWheelSpringSuspensionParameters 0 0
zvpVehicleDefaultBrakeWheelBrakingProperties scoped !zvpVehicleDefaultBrake::WheelBrakingProperties
  maxBreakingTorque TYPE_REAL TYPE_VOID - 0 0
  minPedalInputToBlock TYPE_REAL TYPE_VOID - 0 0
  isConnectedToHandbrake TYPE_BOOL TYPE_VOID - 0 0
zvpVehicleDefaultBrake : zvpVehicleBrake
  wheelBrakingProperties TYPE_ARRAY TYPE_STRUCT zvpVehicleDefaultBrakeWheelBrakingProperties 0 0
  wheelsMinTimeToBlock TYPE_REAL TYPE_VOID - 0 0
zvpVehicleDataWheelComponentParams scoped !zvpVehicleData::WheelComponentParams
  radius TYPE_REAL TYPE_VOID - 0 0
  mass TYPE_REAL TYPE_VOID - 0 0
  width TYPE_REAL TYPE_VOID - 0 0
  friction TYPE_REAL TYPE_VOID - 0 0
  viscosityFriction TYPE_REAL TYPE_VOID - 0 0
  maxFriction TYPE_REAL TYPE_VOID - 0 0
  slipAngle TYPE_REAL TYPE_VOID - 0 0
  forceFeedbackMultiplier TYPE_REAL TYPE_VOID - 0 0
  maxContactBodyAcceleration TYPE_REAL TYPE_VOID - 0 0
  axle TYPE_INT8 TYPE_VOID - 0 0
zvpVehicleData : zvReferencedObject version 2
  gravity TYPE_VECTOR4 TYPE_VOID - 0 0
  numWheels TYPE_INT8 TYPE_VOID - 0 0
  chassisOrientation TYPE_ROTATION TYPE_VOID - 0 0
  torqueRollFactor TYPE_REAL TYPE_VOID - 0 0
  torquePitchFactor TYPE_REAL TYPE_VOID - 0 0
  torqueYawFactor TYPE_REAL TYPE_VOID - 0 0
  extraTorqueFactor TYPE_REAL TYPE_VOID - 0 0
  maxVelocityForPositionalFriction TYPE_REAL TYPE_VOID - 0 0
  chassisUnitInertiaYaw TYPE_REAL TYPE_VOID - 0 0
  chassisUnitInertiaRoll TYPE_REAL TYPE_VOID - 0 0
  chassisUnitInertiaPitch TYPE_REAL TYPE_VOID - 0 0
  frictionEqualizer TYPE_REAL TYPE_VOID - 0 0
  normalClippingAngleCos TYPE_REAL TYPE_VOID - 0 0
  maxFrictionSolverMassRatio TYPE_REAL TYPE_VOID - 0 0
  wheelParams TYPE_ARRAY TYPE_STRUCT zvpVehicleDataWheelComponentParams 0 0
  numWheelsPerAxle TYPE_ARRAY TYPE_INT8 - 0 0
  chassisFrictionInertiaInvDiag TYPE_VECTOR4 TYPE_VOID - 0 0
  alreadyInitialised TYPE_BOOL TYPE_VOID - 0 0
  defaults -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 =0x41F00000 -1 -1 -1 -1
zvpTyremarkPoint
  pointLeft TYPE_VECTOR4 TYPE_VOID - 0 0
  pointRight TYPE_VECTOR4 TYPE_VOID - 0 0
zvpTyremarksInfo : zvReferencedObject
  minTyremarkEnergy TYPE_REAL TYPE_VOID - 0 0
  maxTyremarkEnergy TYPE_REAL TYPE_VOID - 0 0
  tyremarksWheel TYPE_ARRAY TYPE_POINTER zvpTyremarksWheel 0 0
zvpTyremarksWheel : zvReferencedObject
  currentPosition TYPE_INT32 TYPE_VOID - 0 0
  numPoints TYPE_INT32 TYPE_VOID - 0 0
  tyremarkPoints TYPE_ARRAY TYPE_STRUCT zvpTyremarkPoint 0 0
zvpVehicleSteeringAckerman : zvpVehicleSteering
  maxSteeringAngle TYPE_REAL TYPE_VOID - 0 0
  maxSpeedFullSteeringAngle TYPE_REAL TYPE_VOID - 0 0
  doesWheelSteer TYPE_ARRAY TYPE_BOOL - 0 0
  trackWidth TYPE_REAL TYPE_VOID - 0 0
  wheelBaseLength TYPE_REAL TYPE_VOID - 0 0
zvpVehicleRayCastWheelCollide : zvpVehicleWheelCollide version 1
  wheelCollisionFilterInfo TYPE_UINT32 TYPE_VOID - 0 0
  phantom TYPE_POINTER TYPE_STRUCT zvpAabbPhantom 0 0
  rejectRayChassisListener TYPE_STRUCT TYPE_VOID zvpRejectChassisListener 0 0
zvpVehicleRayCastBatchingManager : zvpVehicleCastBatchingManager
zvpVehicleManager : zvReferencedObject
  registeredVehicles TYPE_ARRAY TYPE_POINTER zvpVehicleInstance 0 0
zvpVehicleLinearCastBatchingManager : zvpVehicleCastBatchingManager
zvpVehicleDefaultAnalogDriverInput : zvpVehicleDriverInput
  slopeChangePointX TYPE_REAL TYPE_VOID - 0 0
  initialSlope TYPE_REAL TYPE_VOID - 0 0
  deadZone TYPE_REAL TYPE_VOID - 0 0
  autoReverse TYPE_BOOL TYPE_VOID - 0 0
zvpVehicleDriverInputAnalogStatus : zvpVehicleDriverInputStatus
  positionX TYPE_REAL TYPE_VOID - 0 0
  positionY TYPE_REAL TYPE_VOID - 0 0
  handbrakeButtonPressed TYPE_BOOL TYPE_VOID - 0 0
  reverseButtonPressed TYPE_BOOL TYPE_VOID - 0 0
zvpVehicleDefaultVelocityDamper : zvpVehicleVelocityDamper
  normalSpinDamping TYPE_REAL TYPE_VOID - 0 0
  collisionSpinDamping TYPE_REAL TYPE_VOID - 0 0
  collisionThreshold TYPE_REAL TYPE_VOID - 0 0
zvpVehicleDefaultTransmission : zvpVehicleTransmission
  downshiftRPM TYPE_REAL TYPE_VOID - 0 0
  upshiftRPM TYPE_REAL TYPE_VOID - 0 0
  primaryTransmissionRatio TYPE_REAL TYPE_VOID - 0 0
  clutchDelayTime TYPE_REAL TYPE_VOID - 0 0
  reverseGearRatio TYPE_REAL TYPE_VOID - 0 0
  gearsRatio TYPE_ARRAY TYPE_REAL - 0 0
  wheelsTorqueRatio TYPE_ARRAY TYPE_REAL - 0 0
zvpVehicleDefaultSteering : zvpVehicleSteering
  maxSteeringAngle TYPE_REAL TYPE_VOID - 0 0
  maxSpeedFullSteeringAngle TYPE_REAL TYPE_VOID - 0 0
  doesWheelSteer TYPE_ARRAY TYPE_BOOL - 0 0
zvpVehicleDefaultSimulation : zvpVehicleSimulation
  frictionStatus TYPE_STRUCT TYPE_VOID zvpVehicleFrictionStatus 0 0
  frictionDescription TYPE_POINTER TYPE_STRUCT zvpVehicleFrictionDescription 0 0
zvpVehicleDefaultEngine : zvpVehicleEngine
  minRPM TYPE_REAL TYPE_VOID - 0 0
  optRPM TYPE_REAL TYPE_VOID - 0 0
  maxRPM TYPE_REAL TYPE_VOID - 0 0
  maxTorque TYPE_REAL TYPE_VOID - 0 0
  torqueFactorAtMinRPM TYPE_REAL TYPE_VOID - 0 0
  torqueFactorAtMaxRPM TYPE_REAL TYPE_VOID - 0 0
  resistanceFactorAtMinRPM TYPE_REAL TYPE_VOID - 0 0
  resistanceFactorAtOptRPM TYPE_REAL TYPE_VOID - 0 0
  resistanceFactorAtMaxRPM TYPE_REAL TYPE_VOID - 0 0
  clutchSlipRPM TYPE_REAL TYPE_VOID - 0 0
zvpVehicleDefaultAerodynamics : zvpVehicleAerodynamics
  airDensity TYPE_REAL TYPE_VOID - 0 0
  frontalArea TYPE_REAL TYPE_VOID - 0 0
  dragCoefficient TYPE_REAL TYPE_VOID - 0 0
  liftCoefficient TYPE_REAL TYPE_VOID - 0 0
  extraGravityws TYPE_VECTOR4 TYPE_VOID - 0 0
zvpRejectChassisListener : zvReferencedObject version 1
  chassis TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
zvpMultithreadedVehicleManager : zvpVehicleManager
layouts zvpVehicle
  zvpVehicleDefaultAerodynamics : zvpVehicleAerodynamics base
  zvpVehicleAerodynamics : zvReferencedObject base
  zvpVehicleAerodynamics::AerodynamicsDragOutput plain
  zvpVehicleDefaultBrake : zvpVehicleBrake base
    zvArray<zvpVehicleDefaultBrake::WheelBrakingProperties, zvContainerHeapAllocator> m_wheelBrakingProperties
  zvpVehicleDefaultBrake::WheelBrakingProperties plain
  zvpVehicleBrake : zvReferencedObject base
  zvpVehicleBrake::WheelBreakingOutput
    zvInplaceArray<zvReal, 32, zvContainerHeapAllocator> m_brakingTorque
    zvInplaceArray<zvBool, 32, zvContainerHeapAllocator> m_isFixed
  zvp1dAngularFollowCam
  zvp1dAngularFollowCam::CameraInput plain
  zvp1dAngularFollowCam::CameraOutput plain
  zvp1dAngularFollowCamCinfo plain
  zvp1dAngularFollowCamCinfo::CameraSet plain
  zvpVehicleDriverInputAnalogStatus : zvpVehicleDriverInputStatus base
  zvpVehicleDefaultAnalogDriverInput : zvpVehicleDriverInput base
  zvpVehicleDriverInputStatus : zvReferencedObject base
  zvpVehicleDriverInput : zvReferencedObject base
  zvpVehicleDriverInput::FilteredDriverInputOutput plain
  zvpVehicleDefaultEngine : zvpVehicleEngine base
  zvpVehicleEngine : zvReferencedObject base
  zvpVehicleEngine::EngineOutput plain
  zvpVehicleLinearCastBatchingManager : zvpVehicleCastBatchingManager base
  zvpVehicleLinearCastBatchingManager::LinearCastBatch
    zvpCollidable* m_collidableStorage
    zvpPairLinearCastCommand* m_commandStorage
    zvpRootCdPoint* m_outputStorage
    zvpCollisionQueryJobHeader* m_jobHeaders
  zvpMultithreadedVehicleManager : zvpVehicleManager base
  zvpMultithreadedVehicleManager::VehicleCommandBatch
    zvpVehicleCommand* m_commandStorage
    zvpVehicleJobResults* m_outputStorage
  zvpVehicleJobQueueUtils plain
  zvpVehicleJob plain
  zvpVehicleJobResults
    zvpRigidBody* [2] m_groundBodyPtr
  zvpVehicleCommand
    zvpVehicleJobResults* m_jobResults
  zvpVehicleIntegrateJob : zvJob
    zvpVehicleCommand* m_commandArray
    zvpVehicleInstance** m_vehicleArrayPtr
  zvpVehicleRayCastBatchingManager : zvpVehicleCastBatchingManager base
  zvpVehicleRayCastBatchingManager::RaycastBatch
    zvpShapeRayCastCommand* m_commandStorage
    zvpWorldRayCastOutput* m_outputStorage
    zvUint8* m_index
    zvpCollisionQueryJobHeader* m_jobHeaders
  zvpVehicleCastBatchingManager : zvpVehicleManager base
  zvpVehicleManager : zvReferencedObject base
    zvArray<zvpVehicleInstance*, zvContainerHeapAllocator> m_registeredVehicles
  zvpVehicleDefaultSimulation : zvpVehicleSimulation base
    zvpVehicleFrictionDescription* m_frictionDescription
  zvpVehiclePerWheelSimulation : zvpVehicleSimulation base
    zvpVehicleInstance* m_instance
    zvpWorld* m_world
    zvArray<zvpVehiclePerWheelSimulation::WheelData, zvContainerHeapAllocator> m_wheelData
  zvpVehiclePerWheelSimulation::WheelData
    zvpWheelFrictionConstraintData m_frictionData
    zvpConstraintInstance* m_frictionConstraint
  zvpVehicleSimulation : zvReferencedObject base
  zvpVehicleSimulation::SimulationInput plain
  zvpVehicleSteeringAckerman : zvpVehicleSteering base
    zvArray<zvBool, zvContainerHeapAllocator> m_doesWheelSteer
  zvpVehicleDefaultSteering : zvpVehicleSteering base
    zvArray<zvBool, zvContainerHeapAllocator> m_doesWheelSteer
  zvpVehicleSteering : zvReferencedObject base
  zvpVehicleSteering::SteeringAnglesOutput
    zvInplaceArray<zvReal, 32, zvContainerHeapAllocator> m_wheelsSteeringAngle
  zvpVehicleDefaultSuspension : zvpVehicleSuspension base
    zvArray<zvpVehicleDefaultSuspension::WheelSpringSuspensionParameters, zvContainerHeapAllocator> m_wheelSpringParams
  zvpVehicleDefaultSuspension::WheelSpringSuspensionParameters plain
  zvpVehicleSuspension : zvReferencedObject base
    zvArray<zvpVehicleSuspension::SuspensionWheelParameters, zvContainerHeapAllocator> m_wheelParams
  zvpVehicleSuspension::SuspensionWheelParameters plain
  zvpVehicleDefaultTransmission : zvpVehicleTransmission base
    zvArray<zvReal, zvContainerHeapAllocator> m_gearsRatio
    zvArray<zvReal, zvContainerHeapAllocator> m_wheelsTorqueRatio
  zvpVehicleTransmission : zvReferencedObject base
  zvpVehicleTransmission::TransmissionOutput
    zvReal* m_wheelsTransmittedTorque
  zvpTyremarkPoint plain
  zvpTyremarksWheel : zvReferencedObject base
    zvArray<zvpTyremarkPoint, zvContainerHeapAllocator> m_tyremarkPoints
  zvpTyremarksInfo : zvReferencedObject base
    zvArray<zvpTyremarksWheel*, zvContainerHeapAllocator> m_tyremarksWheel
  zvpVehicleDefaultVelocityDamper : zvpVehicleVelocityDamper base
  zvpVehicleVelocityDamper : zvReferencedObject base
  zvpLinearCastWheel
  zvpRaycastWheel
  zvpWheel
  zvpVehicleLinearCastWheelCollide : zvpVehicleWheelCollide base
    zvArray<zvpVehicleLinearCastWheelCollide::WheelState, zvContainerHeapAllocator> m_wheelStates
    zvpRejectChassisListener m_rejectChassisListener
  zvpVehicleLinearCastWheelCollide::WheelState
    zvpAabbPhantom* m_phantom
    zvpShape* m_shape
  zvpVehicleRayCastWheelCollide : zvpVehicleWheelCollide base
    zvpAabbPhantom* m_phantom
    zvpRejectChassisListener m_rejectRayChassisListener
  zvpRejectChassisListener : zvReferencedObject base
    zvpCollidable* m_chassis
  zvpVehicleWheelCollide : zvReferencedObject base
  zvpVehicleWheelCollide::WheelCollideType plain
  zvpVehicleWheelCollide::CollisionDetectionWheelOutput
    zvpRigidBody* m_contactBody
  zvpVehicleData : zvReferencedObject base
    zvArray<zvpVehicleData::WheelComponentParams, zvContainerHeapAllocator> m_wheelParams
    zvArray<zvInt8, zvContainerHeapAllocator> m_numWheelsPerAxle
  zvpVehicleData::WheelComponentParams plain
  zvpVehicleInstance : zvpUnaryAction base
    zvpVehicleData* m_data
    zvpVehicleDriverInput* m_driverInput
    zvpVehicleSteering* m_steering
    zvpVehicleEngine* m_engine
    zvpVehicleTransmission* m_transmission
    zvpVehicleBrake* m_brake
    zvpVehicleSuspension* m_suspension
    zvpVehicleAerodynamics* m_aerodynamics
    zvpVehicleWheelCollide* m_wheelCollide
    zvpTyremarksInfo* m_tyreMarks
    zvpVehicleVelocityDamper* m_velocityDamper
    zvpVehicleSimulation* m_vehicleSimulation
    zvArray<zvpVehicleInstance::WheelInfo, zvContainerHeapAllocator> m_wheelsInfo
    zvpVehicleDriverInputStatus* m_deviceStatus
    zvArray<zvBool, zvContainerHeapAllocator> m_isFixed
    zvArray<zvReal, zvContainerHeapAllocator> m_wheelsSteeringAngle
  zvpVehicleInstance::WheelInfo
    zvpRigidBody* m_contactBody
)golden";
} // namespace zvpTest
