#pragma once

// The constraint-solver library's class records and tracker layouts as the kit registers them, in the golden form of
// Support/zvRecordsGolden.h: records in link order, then the tracker layouts
// scope by scope. Rows of classes and layouts not built yet stay here and are
// answered as not built.

namespace zvpTest
{
    inline const char* const s_constraintSolverRecordsGolden = R"golden(
zvpVehicleFrictionDescriptionAxisDescription scoped !zvpVehicleFrictionDescription::AxisDescription
  frictionCircleYtab TYPE_REAL TYPE_VOID - 16 0
  xStep TYPE_REAL TYPE_VOID - 0 0
  xStart TYPE_REAL TYPE_VOID - 0 0
  wheelSurfaceInertia TYPE_REAL TYPE_VOID - 0 0
  wheelSurfaceInertiaInv TYPE_REAL TYPE_VOID - 0 0
  wheelChassisMassRatio TYPE_REAL TYPE_VOID - 0 0
  wheelRadius TYPE_REAL TYPE_VOID - 0 0
  wheelRadiusInv TYPE_REAL TYPE_VOID - 0 0
  wheelDownForceFactor TYPE_REAL TYPE_VOID - 0 0
  wheelDownForceSumFactor TYPE_REAL TYPE_VOID - 0 0
zvpVehicleFrictionDescription : zvReferencedObject version 1
  wheelDistance TYPE_REAL TYPE_VOID - 0 0
  chassisMassInv TYPE_REAL TYPE_VOID - 0 0
  axleDescr TYPE_STRUCT TYPE_VOID zvpVehicleFrictionDescriptionAxisDescription 2 0
zvpVehicleFrictionStatusAxisStatus scoped !zvpVehicleFrictionStatus::AxisStatus
  forward_slip_velocity TYPE_REAL TYPE_VOID - 0 0
  side_slip_velocity TYPE_REAL TYPE_VOID - 0 0
  skid_energy_density TYPE_REAL TYPE_VOID - 0 0
  side_force TYPE_REAL TYPE_VOID - 0 0
  delayed_forward_impulse TYPE_REAL TYPE_VOID - 0 0
  sideRhs TYPE_REAL TYPE_VOID - 0 0
  forwardRhs TYPE_REAL TYPE_VOID - 0 0
  relativeSideForce TYPE_REAL TYPE_VOID - 0 0
  relativeForwardForce TYPE_REAL TYPE_VOID - 0 0
zvpVehicleFrictionStatus
  axis TYPE_STRUCT TYPE_VOID zvpVehicleFrictionStatusAxisStatus 2 0
layouts zvpConstraintSolver
  zvpVelocityAccumulator plain
  zvpVelocityAccumulator2 plain
  zvp1dBilateralConstraintStatus plain
  zvp1dConstraintMotorInfo plain
  zvpConstraintMotorInput
  zvpConstraintMotorOutput plain
  zvpConstraintQueryStepInfo plain
  zvpConstraintQueryIn
  zvpConstraintQueryOut
  zvpImpulseLimitBreachedElem
  zvpImpulseLimitBreachedHeader
  zvpSolverElemTemp plain
  zvpSolverInfo plain
  zvpSolverInfo::DeactivationClass plain
  zvpSolverInfo::DeactivationInfo plain
  zvp1dMotorSolverInfo plain
  zvp3dAngularMotorSolverInfo plain
  zvpViolatedConstraintArray
  zvpSolverResults plain
  zvpVehicleStepInfo plain
  zvpVehicleFrictionDescription
  zvpVehicleFrictionDescription::Cinfo plain
  zvpVehicleFrictionDescription::AxisDescription plain
  zvpVehicleFrictionStatus plain
  zvpVehicleFrictionStatus::AxisStatus plain
layouts zvpConstraintSolverInternal
  zvpFloat16CompressedLaaJacobian plain
  zvpFloat16CompressedAaJacobian plain
  zvpFloat16CompressedDoubleLaaJacobian plain
  zvpJacCompression plain
  zvpJacobian1dAngularFrictionSchema plain
  zvpJacobian1dAngularLimitsSchema plain
  zvpJacobian1dAngularMotorSchema plain
  zvpJacobian1dAngularSchema plain
  zvpJacobian1dBilateralSchema plain
  zvpJacobian1dBilateralUserTauSchema plain
  zvpJacobian1dFrictionSchema plain
  zvpJacobian1dLinearLimitsSchema plain
  zvpJacobian1dLinearMotorSchema plain
  zvpJacobian1dPulleySchema plain
  zvpJacobian2dFrictionSchema
  zvpJacobian2dRollingFrictionSchema
  zvpJacobian3dFrictionSchema
  zvpJacobianBallSocketChainSchema plain
  zvpJacobianSetMassSchema plain
  zvpJacobianAddVelocitySchema plain
  zvpJacobianSetCenterOfMassSchema plain
  zvpJacobianPairContactSchema plain
  zvpJacobianPoweredChainSchema plain
  zvpJacobianShiftSolverResultsPointerSchema plain
  zvpJacobianSingleContactSchema plain
  zvpChainLinkData plain
  zvpJacobianStabilizedBallSocketChainSchema plain
  zvpJacobianStiffSpringChainSchema plain
  zvpJacobianWheelFrictionSchema
  zvpStableBallSocketSchema plain
  zvpStableAngularSchema3d plain
  zvpDeformableLinSchema plain
  zvpDeformableAngSchema plain
  zvpStableStiffSpringSchema plain
  zvSolverStepTemp plain
layouts zvpConstraintSolverClient
  zvp1dLinearBilateralConstraintInfo plain
  zvp1dLinearBilateralUserTauConstraintInfo plain
  zvp1dAngularBilateralConstraintInfo plain
  zvp1dLinearLimitInfo plain
  zvp1dAngularFrictionInfo
  zvp1dLinearFrictionInfo
  zvp1dAngularLimitInfo plain
  zvpPulleyConstraintInfo plain
  zvpConstraintChainTriple plain
  zvpConstraintChainMatrixTriple plain
  zvpVelocityAccumulatorOffset plain
  zvpConstraintChainMatrix6Triple plain
  zvpChainSolverInfo
  zvpCfmParam plain
  zvpPoweredChainBuildJacobianParams
  zvp2AngJacobian plain
  zvp1Lin2AngJacobian plain
  zvpJacDouble2Bil plain
  zvpJacTriple2Bil1Ang plain
  zvp2Lin2AngJacobian plain
  zvpJacobianHeaderSchema
  zvpJacobianGotoSchema plain
  zvpJacobianSchema plain
)golden";
} // namespace zvpTest
