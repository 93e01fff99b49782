/*
 * Holds the expected class records of the constraint library as one block of text, so that a
 * change to a registered class shows up as a difference in text. A record names its class and
 * parent, then lists its enums and its own members; other classes are referred to by name, whether
 * their records come earlier or later. Constraint data classes mostly pair up with an Atoms record
 * that lists the atoms they embed, and those atoms have records of their own. Renaming a class
 * therefore means changing its record and each row that mentions it.
 */
#pragma once

// The constraint library's class records as the kit registers them, in the golden form of
// Support/zvRecordsGolden.h: records in link order, then the tracker layouts
// scope by scope. Rows of classes and layouts not built yet stay here and are
// answered as not built.

namespace zvpTest
{
    // The raw string keeps its content exactly: the text starts with the line break after the
    // opening delimiter, and the two-space indent that sets member rows apart from class rows is
    // part of it. Comments can't be placed inside, since they would become text. Being inline, the
    // constant can be included by several source files and still be one object.
    inline const char* const s_constraintRecordsGolden = R"golden(
zvpWrappedConstraintData : zvpConstraintData no type info
  constraintData TYPE_POINTER TYPE_STRUCT zvpConstraintData 0 0
zvpParametricCurve : zvReferencedObject no type info
zvpLimitedForceConstraintMotor : zvpConstraintMotor no type info
  minForce TYPE_REAL TYPE_VOID - 0 0
  maxForce TYPE_REAL TYPE_VOID - 0 0
zvpConstraintMotor : zvReferencedObject no type info
  enum MotorType: TYPE_INVALID=0, TYPE_POSITION=1, TYPE_VELOCITY=2, TYPE_SPRING_DAMPER=3, TYPE_CALLBACK=4, TYPE_MAX=5
  type TYPE_ENUM TYPE_INT8 enum:MotorType 0 0
zvpConstraintData : zvReferencedObject no type info
  userData TYPE_UINT32 TYPE_VOID - 0 0
zvpWheelFrictionConstraintDataRuntime scoped !zvpWheelFrictionConstraintData::Runtime
zvpWheelFrictionConstraintDataAtoms
  transforms TYPE_STRUCT TYPE_VOID zvpSetLocalTransformsConstraintAtom 0 0
  friction TYPE_STRUCT TYPE_VOID zvpWheelFrictionConstraintAtom 0 0
zvpWheelFrictionConstraintData : zvpConstraintData
  atoms TYPE_STRUCT TYPE_VOID zvpWheelFrictionConstraintDataAtoms 0 ALIGN_16
zvp2dAngConstraintAtom : zvpConstraintAtom
  freeRotationAxis TYPE_UINT8 TYPE_VOID - 0 0
  padding TYPE_UINT8 TYPE_VOID - 12 0
zvp3dAngConstraintAtom : zvpConstraintAtom version 1
  padding TYPE_UINT8 TYPE_VOID - 14 SERIALIZE_IGNORED
zvpAngConstraintAtom : zvpConstraintAtom
  firstConstrainedAxis TYPE_UINT8 TYPE_VOID - 0 0
  numConstrainedAxes TYPE_UINT8 TYPE_VOID - 0 0
  padding TYPE_UINT8 TYPE_VOID - 12 0
zvpAngFrictionConstraintAtom : zvpConstraintAtom
  isEnabled TYPE_UINT8 TYPE_VOID - 0 0
  firstFrictionAxis TYPE_UINT8 TYPE_VOID - 0 0
  numFrictionAxes TYPE_UINT8 TYPE_VOID - 0 0
  maxFrictionTorque TYPE_REAL TYPE_VOID - 0 0
  padding TYPE_UINT8 TYPE_VOID - 4 0
zvpAngLimitConstraintAtom : zvpConstraintAtom
  isEnabled TYPE_UINT8 TYPE_VOID - 0 0
  limitAxis TYPE_UINT8 TYPE_VOID - 0 0
  minAngle TYPE_REAL TYPE_VOID - 0 0
  maxAngle TYPE_REAL TYPE_VOID - 0 0
  angularLimitsTauFactor TYPE_REAL TYPE_VOID - 0 0
zvpAngMotorConstraintAtom : zvpConstraintAtom version 1
  isEnabled TYPE_BOOL TYPE_VOID - 0 0
  motorAxis TYPE_UINT8 TYPE_VOID - 0 0
  initializedOffset TYPE_INT16 TYPE_VOID - 0 SERIALIZE_IGNORED
  previousTargetAngleOffset TYPE_INT16 TYPE_VOID - 0 SERIALIZE_IGNORED
  correspondingAngLimitSolverResultOffset TYPE_INT16 TYPE_VOID - 0 SERIALIZE_IGNORED
  targetAngle TYPE_REAL TYPE_VOID - 0 0
  motor TYPE_POINTER TYPE_STRUCT zvpConstraintMotor 0 0
  padding TYPE_UINT8 TYPE_VOID - 12 0
zvpBallSocketConstraintAtom : zvpConstraintAtom version 5
  solvingMethod TYPE_ENUM TYPE_UINT8 enum:SolvingMethod 0 0
  bodiesToNotify TYPE_UINT8 TYPE_VOID - 0 0
  velocityStabilizationFactor TYPE_STRUCT TYPE_VOID zvUFloat8 0 0
  enableLinearImpulseLimit TYPE_BOOL TYPE_VOID - 0 0
  breachImpulse TYPE_REAL TYPE_VOID - 0 0
  inertiaStabilizationFactor TYPE_REAL TYPE_VOID - 0 0
  defaults =0x01 -2 -1 -2 =0x7F7FFFEE -2
zvpCogWheelConstraintAtom : zvpConstraintAtom
  cogWheelRadiusA TYPE_REAL TYPE_VOID - 0 0
  cogWheelRadiusB TYPE_REAL TYPE_VOID - 0 0
  isScrew TYPE_BOOL TYPE_VOID - 0 0
  memOffsetToInitialAngleOffset TYPE_INT8 TYPE_VOID - 0 0
  memOffsetToPrevAngle TYPE_INT8 TYPE_VOID - 0 0
  memOffsetToRevolutionCounter TYPE_INT8 TYPE_VOID - 0 0
zvpConeLimitConstraintAtom : zvpConstraintAtom
  enum MeasurementMode: ZERO_WHEN_VECTORS_ALIGNED=0, ZERO_WHEN_VECTORS_PERPENDICULAR=1
  isEnabled TYPE_UINT8 TYPE_VOID - 0 0
  twistAxisInA TYPE_UINT8 TYPE_VOID - 0 0
  refAxisInB TYPE_UINT8 TYPE_VOID - 0 0
  angleMeasurementMode TYPE_ENUM TYPE_UINT8 enum:MeasurementMode 0 0
  memOffsetToAngleOffset TYPE_UINT8 TYPE_VOID - 0 0
  minAngle TYPE_REAL TYPE_VOID - 0 0
  maxAngle TYPE_REAL TYPE_VOID - 0 0
  angularLimitsTauFactor TYPE_REAL TYPE_VOID - 0 0
  padding TYPE_UINT8 TYPE_VOID - 12 0
zvpConstraintAtom
  enum AtomType: TYPE_INVALID=0, TYPE_BRIDGE=1, TYPE_SET_LOCAL_TRANSFORMS=2, TYPE_SET_LOCAL_TRANSLATIONS=3, TYPE_SET_LOCAL_ROTATIONS=4, TYPE_BALL_SOCKET=5, TYPE_STIFF_SPRING=6, TYPE_LIN=7, TYPE_LIN_SOFT=8, TYPE_LIN_LIMIT=9, TYPE_LIN_FRICTION=10, TYPE_LIN_MOTOR=11, TYPE_2D_ANG=12, TYPE_ANG=13, TYPE_ANG_LIMIT=14, TYPE_TWIST_LIMIT=15, TYPE_CONE_LIMIT=16, TYPE_ANG_FRICTION=17, TYPE_ANG_MOTOR=18, TYPE_RAGDOLL_MOTOR=19, TYPE_PULLEY=20, TYPE_RACK_AND_PINION=21, TYPE_COG_WHEEL=22, TYPE_SETUP_STABILIZATION=23, TYPE_3D_ANG=24, TYPE_DEFORMABLE_3D_LIN=25, TYPE_DEFORMABLE_3D_ANG=26, TYPE_OVERWRITE_PIVOT=27, TYPE_WHEEL_FRICTION=28, TYPE_CONTACT=29, FIRST_MODIFIER_TYPE=30, TYPE_MODIFIER_SOFT_CONTACT=30, TYPE_MODIFIER_MASS_CHANGER=31, TYPE_MODIFIER_VISCOUS_SURFACE=32, TYPE_MODIFIER_MOVING_SURFACE=33, TYPE_MODIFIER_IGNORE_CONSTRAINT=34, TYPE_MODIFIER_CENTER_OF_MASS_CHANGER=35, LAST_MODIFIER_TYPE=35, TYPE_MAX=36
  enum CallbackRequest: CALLBACK_REQUEST_NONE=0, CALLBACK_REQUEST_NEW_CONTACT_POINT=1, CALLBACK_REQUEST_SETUP_PPU_ONLY=2, CALLBACK_REQUEST_SETUP_CALLBACK=4, CALLBACK_REQUEST_CONTACT_POINT_CALLBACK=8
  enum SolvingMethod: METHOD_STABILIZED=0, METHOD_OLD=1
  type TYPE_ENUM TYPE_UINT16 enum:AtomType 0 0
zvpDeformableAngConstraintAtom : zvpConstraintAtom version 1
  offset TYPE_QUATERNION TYPE_VOID - 0 0
  yieldStrengthDiag TYPE_VECTOR4 TYPE_VOID - 0 0
  yieldStrengthOffDiag TYPE_VECTOR4 TYPE_VOID - 0 0
  ultimateStrengthDiag TYPE_VECTOR4 TYPE_VOID - 0 0
  ultimateStrengthOffDiag TYPE_VECTOR4 TYPE_VOID - 0 0
zvpDeformableLinConstraintAtom : zvpConstraintAtom version 1
  offset TYPE_VECTOR4 TYPE_VOID - 0 0
  yieldStrengthDiag TYPE_VECTOR4 TYPE_VOID - 0 0
  yieldStrengthOffDiag TYPE_VECTOR4 TYPE_VOID - 0 0
  ultimateStrengthDiag TYPE_VECTOR4 TYPE_VOID - 0 0
  ultimateStrengthOffDiag TYPE_VECTOR4 TYPE_VOID - 0 0
zvpLinConstraintAtom : zvpConstraintAtom
  axisIndex TYPE_UINT8 TYPE_VOID - 0 0
  padding TYPE_UINT8 TYPE_VOID - 12 0
zvpLinFrictionConstraintAtom : zvpConstraintAtom
  isEnabled TYPE_UINT8 TYPE_VOID - 0 0
  frictionAxis TYPE_UINT8 TYPE_VOID - 0 0
  maxFrictionForce TYPE_REAL TYPE_VOID - 0 0
  padding TYPE_UINT8 TYPE_VOID - 8 0
zvpLinLimitConstraintAtom : zvpConstraintAtom
  axisIndex TYPE_UINT8 TYPE_VOID - 0 0
  min TYPE_REAL TYPE_VOID - 0 0
  max TYPE_REAL TYPE_VOID - 0 0
  padding TYPE_UINT8 TYPE_VOID - 4 0
zvpLinMotorConstraintAtom : zvpConstraintAtom version 1
  isEnabled TYPE_BOOL TYPE_VOID - 0 0
  motorAxis TYPE_UINT8 TYPE_VOID - 0 0
  initializedOffset TYPE_INT16 TYPE_VOID - 0 SERIALIZE_IGNORED
  previousTargetPositionOffset TYPE_INT16 TYPE_VOID - 0 SERIALIZE_IGNORED
  targetPosition TYPE_REAL TYPE_VOID - 0 0
  motor TYPE_POINTER TYPE_STRUCT zvpConstraintMotor 0 0
zvpLinSoftConstraintAtom : zvpConstraintAtom
  axisIndex TYPE_UINT8 TYPE_VOID - 0 0
  tau TYPE_REAL TYPE_VOID - 0 0
  damping TYPE_REAL TYPE_VOID - 0 0
  padding TYPE_UINT8 TYPE_VOID - 4 0
zvpOverwritePivotConstraintAtom : zvpConstraintAtom
  copyToPivotBFromPivotA TYPE_UINT8 TYPE_VOID - 0 0
  padding TYPE_UINT8 TYPE_VOID - 12 0
zvpPulleyConstraintAtom : zvpConstraintAtom
  fixedPivotAinWorld TYPE_VECTOR4 TYPE_VOID - 0 0
  fixedPivotBinWorld TYPE_VECTOR4 TYPE_VOID - 0 0
  ropeLength TYPE_REAL TYPE_VOID - 0 0
  leverageOnBodyB TYPE_REAL TYPE_VOID - 0 0
zvpRackAndPinionConstraintAtom : zvpConstraintAtom
  pinionRadiusOrScrewPitch TYPE_REAL TYPE_VOID - 0 0
  isScrew TYPE_BOOL TYPE_VOID - 0 0
  memOffsetToInitialAngleOffset TYPE_INT8 TYPE_VOID - 0 0
  memOffsetToPrevAngle TYPE_INT8 TYPE_VOID - 0 0
  memOffsetToRevolutionCounter TYPE_INT8 TYPE_VOID - 0 0
  padding TYPE_UINT8 TYPE_VOID - 4 0
zvpRagdollMotorConstraintAtom : zvpConstraintAtom version 1
  isEnabled TYPE_BOOL TYPE_VOID - 0 0
  initializedOffset TYPE_INT16 TYPE_VOID - 0 SERIALIZE_IGNORED
  previousTargetAnglesOffset TYPE_INT16 TYPE_VOID - 0 SERIALIZE_IGNORED
  target_bRca TYPE_MATRIX3 TYPE_VOID - 0 0
  motors TYPE_POINTER TYPE_STRUCT zvpConstraintMotor 3 0
zvpSetLocalRotationsConstraintAtom : zvpConstraintAtom
  rotationA TYPE_ROTATION TYPE_VOID - 0 0
  rotationB TYPE_ROTATION TYPE_VOID - 0 0
zvpSetLocalTransformsConstraintAtom : zvpConstraintAtom
  transformA TYPE_TRANSFORM TYPE_VOID - 0 0
  transformB TYPE_TRANSFORM TYPE_VOID - 0 0
zvpSetLocalTranslationsConstraintAtom : zvpConstraintAtom
  translationA TYPE_VECTOR4 TYPE_VOID - 0 0
  translationB TYPE_VECTOR4 TYPE_VOID - 0 0
zvpSetupStabilizationAtom : zvpConstraintAtom version 3
  enabled TYPE_BOOL TYPE_VOID - 0 0
  padding TYPE_UINT8 TYPE_VOID - 1 SERIALIZE_IGNORED
  maxLinImpulse TYPE_REAL TYPE_VOID - 0 0
  maxAngImpulse TYPE_REAL TYPE_VOID - 0 0
  maxAngle TYPE_REAL TYPE_VOID - 0 0
zvpStiffSpringConstraintAtom : zvpConstraintAtom version 1
  length TYPE_REAL TYPE_VOID - 0 0
  maxLength TYPE_REAL TYPE_VOID - 0 0
zvpTwistLimitConstraintAtom : zvpConstraintAtom
  isEnabled TYPE_UINT8 TYPE_VOID - 0 0
  twistAxis TYPE_UINT8 TYPE_VOID - 0 0
  refAxis TYPE_UINT8 TYPE_VOID - 0 0
  minAngle TYPE_REAL TYPE_VOID - 0 0
  maxAngle TYPE_REAL TYPE_VOID - 0 0
  angularLimitsTauFactor TYPE_REAL TYPE_VOID - 0 0
  padding TYPE_UINT8 TYPE_VOID - 12 0
zvpWheelFrictionConstraintAtomAxle scoped !zvpWheelFrictionConstraintAtom::Axle
  spinVelocity TYPE_REAL TYPE_VOID - 0 0
  sumVelocity TYPE_REAL TYPE_VOID - 0 0
  numWheels TYPE_INT32 TYPE_VOID - 0 0
  wheelsSolved TYPE_INT32 TYPE_VOID - 0 0
  stepsSolved TYPE_INT32 TYPE_VOID - 0 0
  invInertia TYPE_REAL TYPE_VOID - 0 0
  inertia TYPE_REAL TYPE_VOID - 0 0
  impulseScaling TYPE_REAL TYPE_VOID - 0 0
  impulseMax TYPE_REAL TYPE_VOID - 0 0
  isFixed TYPE_BOOL TYPE_VOID - 0 0
  numWheelsOnGround TYPE_INT32 TYPE_VOID - 0 0
zvpWheelFrictionConstraintAtom : zvpConstraintAtom
  isEnabled TYPE_UINT8 TYPE_VOID - 0 0
  forwardAxis TYPE_UINT8 TYPE_VOID - 0 0
  sideAxis TYPE_UINT8 TYPE_VOID - 0 0
  maxFrictionForce TYPE_REAL TYPE_VOID - 0 0
  torque TYPE_REAL TYPE_VOID - 0 0
  radius TYPE_REAL TYPE_VOID - 0 0
  frictionImpulse TYPE_REAL TYPE_VOID - 2 0
  slipImpulse TYPE_REAL TYPE_VOID - 2 0
  axle TYPE_POINTER TYPE_STRUCT zvpWheelFrictionConstraintAtomAxle 0 NOT_OWNED
zvpWheelConstraintDataAtoms
  suspensionBase TYPE_STRUCT TYPE_VOID zvpSetLocalTransformsConstraintAtom 0 0
  lin0Limit TYPE_STRUCT TYPE_VOID zvpLinLimitConstraintAtom 0 0
  lin0Soft TYPE_STRUCT TYPE_VOID zvpLinSoftConstraintAtom 0 0
  lin1 TYPE_STRUCT TYPE_VOID zvpLinConstraintAtom 0 0
  lin2 TYPE_STRUCT TYPE_VOID zvpLinConstraintAtom 0 0
  steeringBase TYPE_STRUCT TYPE_VOID zvpSetLocalRotationsConstraintAtom 0 0
  2dAng TYPE_STRUCT TYPE_VOID zvp2dAngConstraintAtom 0 0
zvpWheelConstraintData : zvpConstraintData
  atoms TYPE_STRUCT TYPE_VOID zvpWheelConstraintDataAtoms 0 ALIGN_16
  initialAxleInB TYPE_VECTOR4 TYPE_VOID - 0 0
  initialSteeringAxisInB TYPE_VECTOR4 TYPE_VOID - 0 0
zvpStiffSpringConstraintDataAtoms version 1
  pivots TYPE_STRUCT TYPE_VOID zvpSetLocalTranslationsConstraintAtom 0 0
  setupStabilization TYPE_STRUCT TYPE_VOID zvpSetupStabilizationAtom 0 0
  spring TYPE_STRUCT TYPE_VOID zvpStiffSpringConstraintAtom 0 0
zvpStiffSpringConstraintData : zvpConstraintData
  atoms TYPE_STRUCT TYPE_VOID zvpStiffSpringConstraintDataAtoms 0 ALIGN_16
zvpRotationalConstraintDataAtoms
  rotations TYPE_STRUCT TYPE_VOID zvpSetLocalRotationsConstraintAtom 0 0
  ang TYPE_STRUCT TYPE_VOID zvpAngConstraintAtom 0 0
zvpRotationalConstraintData : zvpConstraintData
  atoms TYPE_STRUCT TYPE_VOID zvpRotationalConstraintDataAtoms 0 ALIGN_16
zvpRagdollLimitsDataAtoms
  rotations TYPE_STRUCT TYPE_VOID zvpSetLocalRotationsConstraintAtom 0 0
  twistLimit TYPE_STRUCT TYPE_VOID zvpTwistLimitConstraintAtom 0 0
  coneLimit TYPE_STRUCT TYPE_VOID zvpConeLimitConstraintAtom 0 0
  planesLimit TYPE_STRUCT TYPE_VOID zvpConeLimitConstraintAtom 0 0
zvpRagdollLimitsData : zvpConstraintData
  atoms TYPE_STRUCT TYPE_VOID zvpRagdollLimitsDataAtoms 0 ALIGN_16
zvpRagdollConstraintDataAtoms version 1
  transforms TYPE_STRUCT TYPE_VOID zvpSetLocalTransformsConstraintAtom 0 0
  setupStabilization TYPE_STRUCT TYPE_VOID zvpSetupStabilizationAtom 0 0
  ragdollMotors TYPE_STRUCT TYPE_VOID zvpRagdollMotorConstraintAtom 0 0
  angFriction TYPE_STRUCT TYPE_VOID zvpAngFrictionConstraintAtom 0 0
  twistLimit TYPE_STRUCT TYPE_VOID zvpTwistLimitConstraintAtom 0 0
  coneLimit TYPE_STRUCT TYPE_VOID zvpConeLimitConstraintAtom 0 0
  planesLimit TYPE_STRUCT TYPE_VOID zvpConeLimitConstraintAtom 0 0
  ballSocket TYPE_STRUCT TYPE_VOID zvpBallSocketConstraintAtom 0 0
zvpRagdollConstraintData : zvpConstraintData
  atoms TYPE_STRUCT TYPE_VOID zvpRagdollConstraintDataAtoms 0 ALIGN_16
zvpRackAndPinionConstraintDataAtoms
  transforms TYPE_STRUCT TYPE_VOID zvpSetLocalTransformsConstraintAtom 0 0
  rackAndPinion TYPE_STRUCT TYPE_VOID zvpRackAndPinionConstraintAtom 0 0
zvpRackAndPinionConstraintData : zvpConstraintData
  atoms TYPE_STRUCT TYPE_VOID zvpRackAndPinionConstraintDataAtoms 0 ALIGN_16
zvpPulleyConstraintDataAtoms
  translations TYPE_STRUCT TYPE_VOID zvpSetLocalTranslationsConstraintAtom 0 0
  pulley TYPE_STRUCT TYPE_VOID zvpPulleyConstraintAtom 0 0
zvpPulleyConstraintData : zvpConstraintData
  atoms TYPE_STRUCT TYPE_VOID zvpPulleyConstraintDataAtoms 0 ALIGN_16
zvpPrismaticConstraintDataAtoms
  transforms TYPE_STRUCT TYPE_VOID zvpSetLocalTransformsConstraintAtom 0 0
  motor TYPE_STRUCT TYPE_VOID zvpLinMotorConstraintAtom 0 0
  friction TYPE_STRUCT TYPE_VOID zvpLinFrictionConstraintAtom 0 0
  ang TYPE_STRUCT TYPE_VOID zvpAngConstraintAtom 0 0
  lin0 TYPE_STRUCT TYPE_VOID zvpLinConstraintAtom 0 0
  lin1 TYPE_STRUCT TYPE_VOID zvpLinConstraintAtom 0 0
  linLimit TYPE_STRUCT TYPE_VOID zvpLinLimitConstraintAtom 0 0
zvpPrismaticConstraintData : zvpConstraintData
  atoms TYPE_STRUCT TYPE_VOID zvpPrismaticConstraintDataAtoms 0 ALIGN_16
zvpPointToPlaneConstraintDataAtoms
  transforms TYPE_STRUCT TYPE_VOID zvpSetLocalTransformsConstraintAtom 0 0
  lin TYPE_STRUCT TYPE_VOID zvpLinConstraintAtom 0 0
zvpPointToPlaneConstraintData : zvpConstraintData
  atoms TYPE_STRUCT TYPE_VOID zvpPointToPlaneConstraintDataAtoms 0 ALIGN_16
zvpLinearClearanceConstraintDataAtoms
  transforms TYPE_STRUCT TYPE_VOID zvpSetLocalTransformsConstraintAtom 0 0
  motor TYPE_STRUCT TYPE_VOID zvpLinMotorConstraintAtom 0 0
  friction0 TYPE_STRUCT TYPE_VOID zvpLinFrictionConstraintAtom 0 0
  friction1 TYPE_STRUCT TYPE_VOID zvpLinFrictionConstraintAtom 0 0
  friction2 TYPE_STRUCT TYPE_VOID zvpLinFrictionConstraintAtom 0 0
  ang TYPE_STRUCT TYPE_VOID zvpAngConstraintAtom 0 0
  linLimit0 TYPE_STRUCT TYPE_VOID zvpLinLimitConstraintAtom 0 0
  linLimit1 TYPE_STRUCT TYPE_VOID zvpLinLimitConstraintAtom 0 0
  linLimit2 TYPE_STRUCT TYPE_VOID zvpLinLimitConstraintAtom 0 0
zvpLinearClearanceConstraintData : zvpConstraintData
  atoms TYPE_STRUCT TYPE_VOID zvpLinearClearanceConstraintDataAtoms 0 ALIGN_16
zvpLimitedHingeConstraintDataAtoms version 1
  transforms TYPE_STRUCT TYPE_VOID zvpSetLocalTransformsConstraintAtom 0 0
  setupStabilization TYPE_STRUCT TYPE_VOID zvpSetupStabilizationAtom 0 0
  angMotor TYPE_STRUCT TYPE_VOID zvpAngMotorConstraintAtom 0 0
  angFriction TYPE_STRUCT TYPE_VOID zvpAngFrictionConstraintAtom 0 0
  angLimit TYPE_STRUCT TYPE_VOID zvpAngLimitConstraintAtom 0 0
  2dAng TYPE_STRUCT TYPE_VOID zvp2dAngConstraintAtom 0 0
  ballSocket TYPE_STRUCT TYPE_VOID zvpBallSocketConstraintAtom 0 0
zvpLimitedHingeConstraintData : zvpConstraintData
  atoms TYPE_STRUCT TYPE_VOID zvpLimitedHingeConstraintDataAtoms 0 ALIGN_16
zvpHingeLimitsDataAtoms
  rotations TYPE_STRUCT TYPE_VOID zvpSetLocalRotationsConstraintAtom 0 0
  angLimit TYPE_STRUCT TYPE_VOID zvpAngLimitConstraintAtom 0 0
  2dAng TYPE_STRUCT TYPE_VOID zvp2dAngConstraintAtom 0 0
zvpHingeLimitsData : zvpConstraintData
  atoms TYPE_STRUCT TYPE_VOID zvpHingeLimitsDataAtoms 0 ALIGN_16
zvpHingeConstraintDataAtoms version 1
  transforms TYPE_STRUCT TYPE_VOID zvpSetLocalTransformsConstraintAtom 0 0
  setupStabilization TYPE_STRUCT TYPE_VOID zvpSetupStabilizationAtom 0 0
  2dAng TYPE_STRUCT TYPE_VOID zvp2dAngConstraintAtom 0 0
  ballSocket TYPE_STRUCT TYPE_VOID zvpBallSocketConstraintAtom 0 0
zvpHingeConstraintData : zvpConstraintData
  atoms TYPE_STRUCT TYPE_VOID zvpHingeConstraintDataAtoms 0 ALIGN_16
zvpFixedConstraintDataAtoms
  transforms TYPE_STRUCT TYPE_VOID zvpSetLocalTransformsConstraintAtom 0 0
  setupStabilization TYPE_STRUCT TYPE_VOID zvpSetupStabilizationAtom 0 0
  ballSocket TYPE_STRUCT TYPE_VOID zvpBallSocketConstraintAtom 0 0
  ang TYPE_STRUCT TYPE_VOID zvp3dAngConstraintAtom 0 0
zvpFixedConstraintData : zvpConstraintData
  atoms TYPE_STRUCT TYPE_VOID zvpFixedConstraintDataAtoms 0 ALIGN_16
zvpDeformableFixedConstraintDataAtoms
  transforms TYPE_STRUCT TYPE_VOID zvpSetLocalTransformsConstraintAtom 0 0
  lin TYPE_STRUCT TYPE_VOID zvpDeformableLinConstraintAtom 0 0
  ang TYPE_STRUCT TYPE_VOID zvpDeformableAngConstraintAtom 0 0
zvpDeformableFixedConstraintData : zvpConstraintData
  atoms TYPE_STRUCT TYPE_VOID zvpDeformableFixedConstraintDataAtoms 0 ALIGN_16
zvpCogWheelConstraintDataAtoms
  transforms TYPE_STRUCT TYPE_VOID zvpSetLocalTransformsConstraintAtom 0 0
  cogWheels TYPE_STRUCT TYPE_VOID zvpCogWheelConstraintAtom 0 0
zvpCogWheelConstraintData : zvpConstraintData
  atoms TYPE_STRUCT TYPE_VOID zvpCogWheelConstraintDataAtoms 0 ALIGN_16
zvpBridgeAtoms
  bridgeAtom TYPE_STRUCT TYPE_VOID zvpBridgeConstraintAtom 0 0
zvpBridgeConstraintAtom : zvpConstraintAtom
  buildJacobianFunc TYPE_FUNCTIONPOINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  constraintData TYPE_POINTER TYPE_STRUCT zvpConstraintData 0 NOT_OWNED
  padding TYPE_UINT8 TYPE_VOID - 4 0
zvpBallAndSocketConstraintDataAtoms version 1
  pivots TYPE_STRUCT TYPE_VOID zvpSetLocalTranslationsConstraintAtom 0 0
  setupStabilization TYPE_STRUCT TYPE_VOID zvpSetupStabilizationAtom 0 0
  ballSocket TYPE_STRUCT TYPE_VOID zvpBallSocketConstraintAtom 0 0
zvpBallAndSocketConstraintData : zvpConstraintData
  atoms TYPE_STRUCT TYPE_VOID zvpBallAndSocketConstraintDataAtoms 0 ALIGN_16
zvpVelocityConstraintMotor : zvpLimitedForceConstraintMotor
  tau TYPE_REAL TYPE_VOID - 0 0
  velocityTarget TYPE_REAL TYPE_VOID - 0 0
  useVelocityTargetFromConstraintTargets TYPE_BOOL TYPE_VOID - 0 0
zvpSpringDamperConstraintMotor : zvpLimitedForceConstraintMotor
  springConstant TYPE_REAL TYPE_VOID - 0 0
  springDamping TYPE_REAL TYPE_VOID - 0 0
zvpPositionConstraintMotor : zvpLimitedForceConstraintMotor
  tau TYPE_REAL TYPE_VOID - 0 0
  damping TYPE_REAL TYPE_VOID - 0 0
  proportionalRecoveryVelocity TYPE_REAL TYPE_VOID - 0 0
  constantRecoveryVelocity TYPE_REAL TYPE_VOID - 0 0
zvpPointToPathConstraintData : zvpConstraintData
  enum OrientationConstraintType: CONSTRAIN_ORIENTATION_INVALID=0, CONSTRAIN_ORIENTATION_NONE=1, CONSTRAIN_ORIENTATION_ALLOW_SPIN=2, CONSTRAIN_ORIENTATION_TO_PATH=3, CONSTRAIN_ORIENTATION_MAX_ID=4
  atoms TYPE_STRUCT TYPE_VOID zvpBridgeAtoms 0 ALIGN_16
  path TYPE_POINTER TYPE_STRUCT zvpParametricCurve 0 0
  maxFrictionForce TYPE_REAL TYPE_VOID - 0 0
  angularConstrainedDOF TYPE_ENUM TYPE_INT8 enum:OrientationConstraintType 0 0
  transform_OS_KS TYPE_TRANSFORM TYPE_VOID - 2 0
zvpLinearParametricCurve : zvpParametricCurve
  smoothingFactor TYPE_REAL TYPE_VOID - 0 0
  closedLoop TYPE_BOOL TYPE_VOID - 0 0
  dirNotParallelToTangentAlongWholePath TYPE_VECTOR4 TYPE_VOID - 0 0
  points TYPE_ARRAY TYPE_VECTOR4 - 0 0
  distance TYPE_ARRAY TYPE_REAL - 0 0
zvpCallbackConstraintMotor : zvpLimitedForceConstraintMotor
  enum CallbackType: CALLBACK_MOTOR_TYPE_ZENTOV_DEMO_SPRING_DAMPER=0, CALLBACK_MOTOR_TYPE_USER_0=1, CALLBACK_MOTOR_TYPE_USER_1=2, CALLBACK_MOTOR_TYPE_USER_2=3, CALLBACK_MOTOR_TYPE_USER_3=4
  callbackFunc TYPE_FUNCTIONPOINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  callbackType TYPE_ENUM TYPE_INT32 enum:CallbackType 0 0
  userData0 TYPE_UINT32 TYPE_VOID - 0 0
  userData1 TYPE_UINT32 TYPE_VOID - 0 0
  userData2 TYPE_UINT32 TYPE_VOID - 0 0
)golden";
} // namespace zvpTest
