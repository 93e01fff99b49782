/*
 * Holds the expected registration of the constraint solver classes as one text constant for tests
 * to compare against. The first part lists class records with their members; the rest lists, under
 * three layouts headings, the types of each scope with their pointer members. Indentation ties a
 * line to its owner: two spaces for a member of a record or a type in a scope, four for a pointer
 * within that type. Order matters too, as a nested record such as the axis description comes
 * before the record that uses it.
 */
#pragma once

// The constraint-solver library's class records and tracker layouts as the kit registers them, in the golden form of
// Support/zvRecordsGolden.h: records in link order, then the tracker layouts
// scope by scope. Rows of classes and layouts not built yet stay here and are
// answered as not built.

namespace zvpTest
{
    // Everything between the parentheses is data, including line breaks and leading spaces, so a
    // note added inside would become part of the expected text. The text begins with a line break,
    // because the first row is on the line after the opening delimiter, and it ends with one. In a
    // member row the number before the last is the array length: frictionCircleYtab has 16 and
    // axleDescr has 2 structs, while 0 stands for a single value. Being inline, the constant is
    // one object shared by all units that include the header.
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
    zvpConstraintQueryStepInfo* m_stepInfo
  zvpConstraintMotorOutput plain
  zvpConstraintQueryStepInfo plain
  zvpConstraintQueryIn : zvpConstraintQueryStepInfo
    zvpVelocityAccumulator* m_bodyA
    zvpVelocityAccumulator* m_bodyB
    zvTransformf* m_transformA
    zvTransformf* m_transformB
    zvpConstraintInstance* m_constraintInstance
    zvpViolatedConstraintArray* m_violatedConstraints
  zvpConstraintQueryOut
    zvpJacobianSchema* m_jacobianSchemas
    void* m_constraintRuntime
    void* m_constraintRuntimeInMainMemory
  zvpImpulseLimitBreachedElem
    zvpConstraintInstance* m_constraintInstance
    zvpSolverResults* m_solverResult
  zvpImpulseLimitBreachedHeader
    zvpImpulseLimitBreachedHeader* m_next
  zvpSolverElemTemp plain
  zvpSolverInfo plain
  zvpSolverInfo::DeactivationClass plain
  zvpSolverInfo::DeactivationInfo plain
  zvp1dMotorSolverInfo plain
  zvp3dAngularMotorSolverInfo plain
  zvpViolatedConstraintArray
    zvpConstraintInstance* [128] m_constraints
  zvpSolverResults plain
  zvpVehicleStepInfo plain
  zvpVehicleFrictionDescription : zvReferencedObject base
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
    zvpSimpleContactConstraintDataInfo* m_contactInfo
  zvpJacobian2dRollingFrictionSchema
    zvpSimpleContactConstraintDataInfo* m_contactInfo
  zvpJacobian3dFrictionSchema
    zvpSimpleContactConstraintDataInfo* m_contactInfo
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
    zvpWheelFrictionConstraintAtom* m_frictionAtom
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
    zvVector4f* m_constrainedDofW
    zvpSolverResults* m_lastSolverResults
  zvp1dLinearFrictionInfo
    zvpSolverResults* m_lastSolverResults
  zvp1dAngularLimitInfo plain
  zvpPulleyConstraintInfo plain
  zvpConstraintChainTriple plain
  zvpConstraintChainMatrixTriple plain
  zvpVelocityAccumulatorOffset plain
  zvpConstraintChainMatrix6Triple plain
  zvpChainSolverInfo
    zvpSolverInfo* m_solverInfo
    zvp1Lin2AngJacobian* m_j
    zvp2AngJacobian* m_jAng
    zvpVelocityAccumulatorOffset* m_va
    zvpVelocityAccumulator* m_accumsBase
    zvpConstraintChainMatrix6Triple* m_triples
    zvp3dAngularMotorSolverInfo* m_motorsState
    zvVector8f* m_gTempBuffer
    zvVector8f* m_velocitiesBuffer
  zvpCfmParam plain
  zvpPoweredChainBuildJacobianParams
    zvpVelocityAccumulatorOffset* m_accumulators
    void* m_accumsBase
    zvp3dAngularMotorSolverInfo* m_motorsState
    zvUint8* m_childConstraintStatusWriteBackBuffer
    void* m_jacobiansEnd
  zvp2AngJacobian plain
  zvp1Lin2AngJacobian plain
  zvpJacDouble2Bil plain
  zvpJacTriple2Bil1Ang plain
  zvp2Lin2AngJacobian plain
  zvpJacobianHeaderSchema
    zvpSolverResults* m_solverResultInMainMemory
    zvpConstraintInstance* m_constraintInstance
  zvpJacobianGotoSchema plain
  zvpJacobianSchema plain
)golden";
} // namespace zvpTest
