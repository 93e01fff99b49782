#pragma once

// The dynamics library's class records in link order, with the full rows of
// the classes that declare their tables (the form of Support/zvRecordsGolden.h).

inline const char zvpDynamicsRecordsGolden[] = R"golden(
zvpWorldObject : zvReferencedObject no type info
  enum MtChecks: MULTI_THREADING_CHECKS_ENABLE=0, MULTI_THREADING_CHECKS_IGNORE=1
  enum BroadPhaseType: BROAD_PHASE_INVALID=0, BROAD_PHASE_ENTITY=1, BROAD_PHASE_PHANTOM=2, BROAD_PHASE_BORDER=3, BROAD_PHASE_MAX_ID=4
  world TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  userData TYPE_ULONG TYPE_VOID - 0 0
  collidable TYPE_STRUCT TYPE_VOID zvpLinkedCollidable 0 0
  multiThreadCheck TYPE_STRUCT TYPE_VOID zvMultiThreadCheck 0 0
  name TYPE_STRINGPTR TYPE_VOID - 0 0
  properties TYPE_ARRAY TYPE_STRUCT zvSimpleProperty 0 0
  defaults -1 -2 -1 -1 -1 -1
zvpUnaryAction : zvpAction no type info
  entity TYPE_POINTER TYPE_STRUCT zvpEntity 0 0 attrs zv.Link(type=PARENT_NAME)
zvpShapePhantom : zvpPhantom no type info
zvpPhantom : zvpWorldObject no type info
zvpMotion : zvReferencedObject version 3 no type info
  enum MotionType: MOTION_INVALID=0, MOTION_DYNAMIC=1, MOTION_SPHERE_INERTIA=2, MOTION_BOX_INERTIA=3, MOTION_KEYFRAMED=4, MOTION_FIXED=5, MOTION_THIN_BOX_INERTIA=6, MOTION_CHARACTER=7, MOTION_MAX_ID=8
  type TYPE_ENUM TYPE_UINT8 enum:MotionType 0 0
  deactivationIntegrateCounter TYPE_UINT8 TYPE_VOID - 0 0
  deactivationNumInactiveFrames TYPE_UINT16 TYPE_VOID - 2 0
  motionState TYPE_STRUCT TYPE_VOID zvMotionState 0 0
  inertiaAndMassInv TYPE_VECTOR4 TYPE_VOID - 0 0
  linearVelocity TYPE_VECTOR4 TYPE_VOID - 0 0
  angularVelocity TYPE_VECTOR4 TYPE_VOID - 0 0
  deactivationRefPosition TYPE_VECTOR4 TYPE_VOID - 2 0
  deactivationRefOrientation TYPE_UINT32 TYPE_VOID - 2 0
  savedMotion TYPE_POINTER TYPE_STRUCT zvpMaxSizeMotion 0 0 attrs zv.DataObjectType(typeName="zvpMotion")
  savedQualityTypeIndex TYPE_UINT16 TYPE_VOID - 0 0
  gravityFactor TYPE_HALF TYPE_VOID - 0 0
  fix-up type from zvpMotion::MotionType
zvpConstraintChainData : zvpConstraintData no type info
zvpBreakableMultiMaterialInverseMappingDescriptor
zvpBreakableMultiMaterialInverseMapping : zvReferencedObject scoped !zvpBreakableMultiMaterial::InverseMapping
zvpBreakableMultiMaterial : zvpBreakableMaterial no type info
zvpBreakableMaterial : zvReferencedObject no type info
  strength TYPE_REAL TYPE_VOID - 0 0
  typeAndFlags TYPE_INT32 TYPE_VOID - 0 0
  properties TYPE_POINTER TYPE_STRUCT zvRefCountedProperties 0 0
zvpBreakableBodyController : zvReferencedObject scoped !zvpBreakableBody::Controller
  breakingImpulse TYPE_REAL TYPE_VOID - 0 0
  defaults =0xBF800000
zvpBreakableBody : zvReferencedObject version 1 no type info
  controller TYPE_POINTER TYPE_STRUCT zvpBreakableBodyController 0 0
  breakableShape TYPE_POINTER TYPE_STRUCT zvpBreakableShape 0 0
  bodyTypeAndFlags TYPE_UINT8 TYPE_VOID - 0 0
  constraintStrength TYPE_REAL TYPE_VOID - 0 0
  defaults -1 -1 -2 -2
zvpBinaryAction : zvpAction no type info
  entityA TYPE_POINTER TYPE_STRUCT zvpEntity 0 0 attrs zv.Ui(visible=0 editable=1 hideCriteria=NONE label=null group="Attach to" hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0),zv.Link(type=PARENT_NAME)
  entityB TYPE_POINTER TYPE_STRUCT zvpEntity 0 0 attrs zv.Ui(visible=1 editable=1 hideCriteria=NONE label="Other Body" group=null hideBaseClassMembers=null endGroup=1 endGroup2=0 advanced=0),zv.Link(type=MESH)
zvpArrayAction : zvpAction no type info
  entities TYPE_ARRAY TYPE_POINTER zvpEntity 0 0
zvpAction : zvReferencedObject no type info attributes zv.ModelerNodeType(type=LOCATOR)
  world TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  island TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  userData TYPE_ULONG TYPE_VOID - 0 0
  name TYPE_STRINGPTR TYPE_VOID - 0 0
  defaults -1 -1 -2 -1
zvWorldMemoryAvailableWatchDog : zvReferencedObject version 1 no type info
zvpPoweredChainDataConstraintInfo
  pivotInA TYPE_VECTOR4 TYPE_VOID - 0 0
  pivotInB TYPE_VECTOR4 TYPE_VOID - 0 0
  aTc TYPE_QUATERNION TYPE_VOID - 0 0
  bTc TYPE_QUATERNION TYPE_VOID - 0 0
  motors TYPE_POINTER TYPE_STRUCT zvpConstraintMotor 3 0
  switchBodies TYPE_BOOL TYPE_VOID - 0 0
zvpPoweredChainData : zvpConstraintChainData
  atoms TYPE_STRUCT TYPE_VOID zvpBridgeAtoms 0 ALIGN_16
  infos TYPE_ARRAY TYPE_STRUCT zvpPoweredChainDataConstraintInfo 0 0
  tau TYPE_REAL TYPE_VOID - 0 0
  damping TYPE_REAL TYPE_VOID - 0 0
  cfmLinAdd TYPE_REAL TYPE_VOID - 0 0
  cfmLinMul TYPE_REAL TYPE_VOID - 0 0
  cfmAngAdd TYPE_REAL TYPE_VOID - 0 0
  cfmAngMul TYPE_REAL TYPE_VOID - 0 0
  maxErrorDistance TYPE_REAL TYPE_VOID - 0 0
  defaults -1 -1 -1 -1 =0x324CCCCD =0x3F800000 =0x324CCCCD =0x3F800000 -1
zvpCenterOfMassChangerModifierConstraintAtom : zvpModifierConstraintAtom
zvpIgnoreModifierConstraintAtom : zvpModifierConstraintAtom
zvpMassChangerModifierConstraintAtom : zvpModifierConstraintAtom version 1
  factorA TYPE_VECTOR4 TYPE_VOID - 0 0
  factorB TYPE_VECTOR4 TYPE_VOID - 0 0
zvpModifierConstraintAtom : zvpConstraintAtom version 1
zvpMovingSurfaceModifierConstraintAtom : zvpModifierConstraintAtom
zvpSoftContactModifierConstraintAtom : zvpModifierConstraintAtom
zvpViscousSurfaceModifierConstraintAtom : zvpModifierConstraintAtom
zvpStiffSpringChainDataConstraintInfo
  pivotInA TYPE_VECTOR4 TYPE_VOID - 0 0
  pivotInB TYPE_VECTOR4 TYPE_VOID - 0 0
  springLength TYPE_REAL TYPE_VOID - 0 0
zvpStiffSpringChainData : zvpConstraintChainData
  atoms TYPE_STRUCT TYPE_VOID zvpBridgeAtoms 0 ALIGN_16
  infos TYPE_ARRAY TYPE_STRUCT zvpStiffSpringChainDataConstraintInfo 0 0
  tau TYPE_REAL TYPE_VOID - 0 0
  damping TYPE_REAL TYPE_VOID - 0 0
  cfm TYPE_REAL TYPE_VOID - 0 0
zvpSimpleShapePhantomCollisionDetail not serializable
zvpSimpleShapePhantom : zvpShapePhantom
zvpSimpleContactConstraintAtom : zvpConstraintAtom
zvpPairCollisionFilterMapPairFilterKeyOverrideType
zvpPairCollisionFilter : zvpCollisionFilter
zvpMaterial version 2
  enum ResponseType: RESPONSE_INVALID=0, RESPONSE_SIMPLE_CONTACT=1, RESPONSE_REPORTING=2, RESPONSE_NONE=3, RESPONSE_MAX_ID=4
  responseType TYPE_ENUM TYPE_INT8 enum:ResponseType 0 0
  rollingFrictionMultiplier TYPE_HALF TYPE_VOID - 0 0
  friction TYPE_REAL TYPE_VOID - 0 0
  restitution TYPE_REAL TYPE_VOID - 0 0
  defaults -1 -2 -1 -1
  fix-up responseType from zvpMaterial::ResponseType
zvpGenericConstraintDataSchemeConstraintInfo
zvpGenericConstraintDataScheme
zvpEntitySmallArraySerializeOverrideType version 1
  data TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  size TYPE_UINT16 TYPE_VOID - 0 0
  capacityAndFlags TYPE_UINT16 TYPE_VOID - 0 0
zvpEntitySpuCollisionCallback
  util TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  capacity TYPE_UINT16 TYPE_VOID - 0 SERIALIZE_IGNORED
  eventFilter TYPE_UINT8 TYPE_VOID - 0 0
  userFilter TYPE_UINT8 TYPE_VOID - 0 0
zvpEntityExtendedListeners
  activationListeners TYPE_STRUCT TYPE_VOID zvpEntitySmallArraySerializeOverrideType 0 SERIALIZE_IGNORED
  entityListeners TYPE_STRUCT TYPE_VOID zvpEntitySmallArraySerializeOverrideType 0 SERIALIZE_IGNORED
zvpEntity : zvpWorldObject version 3
  enum SpuCollisionCallbackEventFilter: SPU_SEND_NONE=0, SPU_SEND_CONTACT_POINT_ADDED=1, SPU_SEND_CONTACT_POINT_PROCESS=2, SPU_SEND_CONTACT_POINT_REMOVED=4, SPU_SEND_CONTACT_POINT_ADDED_OR_PROCESS=3
  material TYPE_STRUCT TYPE_VOID zvpMaterial 0 0
  limitContactImpulseUtilAndFlag TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  damageMultiplier TYPE_REAL TYPE_VOID - 0 0
  breakableBody TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  solverData TYPE_UINT32 TYPE_VOID - 0 SERIALIZE_IGNORED
  storageIndex TYPE_UINT16 TYPE_VOID - 0 0
  contactPointCallbackDelay TYPE_UINT16 TYPE_VOID - 0 0
  constraintsMaster TYPE_STRUCT TYPE_VOID zvpEntitySmallArraySerializeOverrideType 0 SERIALIZE_IGNORED
  constraintsSlave TYPE_ARRAY TYPE_POINTER zvpConstraintInstance 0 NOT_OWNED|SERIALIZE_IGNORED
  constraintRuntime TYPE_ARRAY TYPE_UINT8 - 0 SERIALIZE_IGNORED
  simulationIsland TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  autoRemoveLevel TYPE_INT8 TYPE_VOID - 0 0
  numShapeKeysInContactPointProperties TYPE_UINT8 TYPE_VOID - 0 0
  responseModifierFlags TYPE_UINT8 TYPE_VOID - 0 0
  uid TYPE_UINT32 TYPE_VOID - 0 0
  spuCollisionCallback TYPE_STRUCT TYPE_VOID zvpEntitySpuCollisionCallback 0 0
  motion TYPE_STRUCT TYPE_VOID zvpMaxSizeMotion 0 0 attrs zv.DataObjectType(typeName="zvpMotion")
  contactListeners TYPE_STRUCT TYPE_VOID zvpEntitySmallArraySerializeOverrideType 0 SERIALIZE_IGNORED
  actions TYPE_STRUCT TYPE_VOID zvpEntitySmallArraySerializeOverrideType 0 SERIALIZE_IGNORED
  localFrame TYPE_POINTER TYPE_STRUCT zvLocalFrame 0 0
  extendedListeners TYPE_POINTER TYPE_STRUCT zvpEntityExtendedListeners 0 SERIALIZE_IGNORED
  npData TYPE_UINT32 TYPE_VOID - 0 0
  defaults -1 -1 =0x3F800000 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 =0xFFFFFFFF -1 -1 -1 -1 -1 -1 -1
zvpConstraintInstanceSmallArraySerializeOverrideType version 1
  data TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  size TYPE_UINT16 TYPE_VOID - 0 0
  capacityAndFlags TYPE_UINT16 TYPE_VOID - 0 0
zvpConstraintInstance : zvReferencedObject version 1
  enum ConstraintPriority: PRIORITY_INVALID=0, PRIORITY_PSI=1, PRIORITY_SIMPLIFIED_TOI_UNUSED=2, PRIORITY_TOI=3, PRIORITY_TOI_HIGHER=4, PRIORITY_TOI_FORCED=5, NUM_PRIORITIES=6
  enum InstanceType: TYPE_NORMAL=0, TYPE_CHAIN=1, TYPE_DISABLE_SPU=2
  enum AddReferences: DO_NOT_ADD_REFERENCES=0, DO_ADD_REFERENCES=1
  enum CloningMode: CLONE_SHALLOW_IF_NOT_CONSTRAINED_TO_WORLD=0, CLONE_DATAS_WITH_MOTORS=1, CLONE_FORCE_SHALLOW=2
  enum OnVovevavevivRemapInfo: ON_VOVEVAVEVIV_REMAP=0, ON_VOVEVAVEVIV_REMOVE=1, ON_VOVEVAVEVIV_RESET_REMOVE=2
  owner TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  data TYPE_POINTER TYPE_STRUCT zvpConstraintData 0 0
  constraintModifiers TYPE_POINTER TYPE_STRUCT zvpModifierConstraintAtom 0 0
  entities TYPE_POINTER TYPE_STRUCT zvpEntity 2 0
  priority TYPE_ENUM TYPE_UINT8 enum:ConstraintPriority 0 0
  wantRuntime TYPE_BOOL TYPE_VOID - 0 0
  vovevavevivRemapInfo TYPE_ENUM TYPE_UINT8 enum:OnVovevavevivRemapInfo 0 0
  listeners TYPE_STRUCT TYPE_VOID zvpConstraintInstanceSmallArraySerializeOverrideType 0 SERIALIZE_IGNORED
  name TYPE_STRINGPTR TYPE_VOID - 0 0
  userData TYPE_ULONG TYPE_VOID - 0 0
  internal TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  uid TYPE_UINT32 TYPE_VOID - 0 SERIALIZE_IGNORED
  defaults -1 -1 -1 -1 -1 -1 -1 -1 -1 -2 -1 -1
  fix-up priority from zvpConstraintInstance::ConstraintPriority
  fix-up vovevavevivRemapInfo from zvpConstraintInstance::OnVovevavevivRemapInfo
zvpBallSocketChainDataConstraintInfo
  pivotInA TYPE_VECTOR4 TYPE_VOID - 0 0
  pivotInB TYPE_VECTOR4 TYPE_VOID - 0 0
zvpBallSocketChainData : zvpConstraintChainData version 1
  atoms TYPE_STRUCT TYPE_VOID zvpBridgeAtoms 0 ALIGN_16
  infos TYPE_ARRAY TYPE_STRUCT zvpBallSocketChainDataConstraintInfo 0 0
  tau TYPE_REAL TYPE_VOID - 0 0
  damping TYPE_REAL TYPE_VOID - 0 0
  cfm TYPE_REAL TYPE_VOID - 0 0
  maxErrorDistance TYPE_REAL TYPE_VOID - 0 0
  useStabilizedCode TYPE_BOOL TYPE_VOID - 0 0
zvpWorldCinfo : zvReferencedObject version 18
  enum SolverType: SOLVER_TYPE_INVALID=0, SOLVER_TYPE_2ITERS_SOFT=1, SOLVER_TYPE_2ITERS_MEDIUM=2, SOLVER_TYPE_2ITERS_HARD=3, SOLVER_TYPE_4ITERS_SOFT=4, SOLVER_TYPE_4ITERS_MEDIUM=5, SOLVER_TYPE_4ITERS_HARD=6, SOLVER_TYPE_8ITERS_SOFT=7, SOLVER_TYPE_8ITERS_MEDIUM=8, SOLVER_TYPE_8ITERS_HARD=9, SOLVER_TYPE_MAX_ID=10
  enum SimulationType: SIMULATION_TYPE_INVALID=0, SIMULATION_TYPE_DISCRETE=1, SIMULATION_TYPE_CONTINUOUS=2, SIMULATION_TYPE_MULTITHREADED=3
  enum ContactPointGeneration: CONTACT_POINT_ACCEPT_ALWAYS=0, CONTACT_POINT_REJECT_DUBIOUS=1, CONTACT_POINT_REJECT_MANY=2
  enum BroadPhaseType: BROADPHASE_TYPE_SAP=0, BROADPHASE_TYPE_TREE=1, BROADPHASE_TYPE_HYBRID=2
  enum BroadPhaseBorderBehaviour: BROADPHASE_BORDER_ASSERT=0, BROADPHASE_BORDER_FIX_ENTITY=1, BROADPHASE_BORDER_REMOVE_ENTITY=2, BROADPHASE_BORDER_DO_NOTHING=3
  gravity TYPE_VECTOR4 TYPE_VOID - 0 0
  broadPhaseQuerySize TYPE_INT32 TYPE_VOID - 0 0
  contactRestingVelocity TYPE_REAL TYPE_VOID - 0 0
  broadPhaseType TYPE_ENUM TYPE_INT8 enum:BroadPhaseType 0 0
  broadPhaseBorderBehaviour TYPE_ENUM TYPE_INT8 enum:BroadPhaseBorderBehaviour 0 0
  mtPostponeAndSortBroadPhaseBorderCallbacks TYPE_BOOL TYPE_VOID - 0 0
  broadPhaseWorldAabb TYPE_STRUCT TYPE_VOID zvAabb 0 0
  collisionTolerance TYPE_REAL TYPE_VOID - 0 0
  collisionFilter TYPE_POINTER TYPE_STRUCT zvpCollisionFilter 0 0
  convexListFilter TYPE_POINTER TYPE_STRUCT zvpConvexListFilter 0 0
  expectedMaxLinearVelocity TYPE_REAL TYPE_VOID - 0 0
  sizeOfToiEventQueue TYPE_INT32 TYPE_VOID - 0 0
  expectedMinPsiDeltaTime TYPE_REAL TYPE_VOID - 0 0
  memoryWatchDog TYPE_POINTER TYPE_STRUCT zvWorldMemoryAvailableWatchDog 0 0
  broadPhaseNumMarkers TYPE_INT32 TYPE_VOID - 0 0
  contactPointGeneration TYPE_ENUM TYPE_INT8 enum:ContactPointGeneration 0 0
  allowToSkipConfirmedCallbacks TYPE_BOOL TYPE_VOID - 0 0
  solverTau TYPE_REAL TYPE_VOID - 0 0
  solverDamp TYPE_REAL TYPE_VOID - 0 0
  solverIterations TYPE_INT32 TYPE_VOID - 0 0
  solverMicrosteps TYPE_INT32 TYPE_VOID - 0 0
  maxConstraintViolation TYPE_REAL TYPE_VOID - 0 0
  forceCoherentConstraintOrderingInSolver TYPE_BOOL TYPE_VOID - 0 0
  snapCollisionToConvexEdgeThreshold TYPE_REAL TYPE_VOID - 0 0
  snapCollisionToConcaveEdgeThreshold TYPE_REAL TYPE_VOID - 0 0
  enableToiWeldRejection TYPE_BOOL TYPE_VOID - 0 0
  enableDeprecatedWelding TYPE_BOOL TYPE_VOID - 0 0
  iterativeLinearCastEarlyOutDistance TYPE_REAL TYPE_VOID - 0 0
  iterativeLinearCastMaxIterations TYPE_INT32 TYPE_VOID - 0 0
  deactivationNumInactiveFramesSelectFlag0 TYPE_UINT8 TYPE_VOID - 0 0
  deactivationNumInactiveFramesSelectFlag1 TYPE_UINT8 TYPE_VOID - 0 0
  deactivationIntegrateCounter TYPE_UINT8 TYPE_VOID - 0 0
  shouldActivateOnRigidBodyTransformChange TYPE_BOOL TYPE_VOID - 0 0
  deactivationReferenceDistance TYPE_REAL TYPE_VOID - 0 0
  toiCollisionResponseRotateNormal TYPE_REAL TYPE_VOID - 0 0
  useCompoundSpuElf TYPE_BOOL TYPE_VOID - 0 0
  maxSectorsPerMidphaseCollideTask TYPE_INT32 TYPE_VOID - 0 0
  maxSectorsPerNarrowphaseCollideTask TYPE_INT32 TYPE_VOID - 0 0
  processToisMultithreaded TYPE_BOOL TYPE_VOID - 0 0
  maxEntriesPerToiMidphaseCollideTask TYPE_INT32 TYPE_VOID - 0 0
  maxEntriesPerToiNarrowphaseCollideTask TYPE_INT32 TYPE_VOID - 0 0
  maxNumToiCollisionPairsSinglethreaded TYPE_INT32 TYPE_VOID - 0 0
  numToisTillAllowedPenetrationSimplifiedToi TYPE_REAL TYPE_VOID - 0 0
  numToisTillAllowedPenetrationToi TYPE_REAL TYPE_VOID - 0 0
  numToisTillAllowedPenetrationToiHigher TYPE_REAL TYPE_VOID - 0 0
  numToisTillAllowedPenetrationToiForced TYPE_REAL TYPE_VOID - 0 0
  enableDeactivation TYPE_BOOL TYPE_VOID - 0 0
  simulationType TYPE_ENUM TYPE_INT8 enum:SimulationType 0 0
  enableSimulationIslands TYPE_BOOL TYPE_VOID - 0 0
  minDesiredIslandSize TYPE_UINT32 TYPE_VOID - 0 0
  processActionsInSingleThread TYPE_BOOL TYPE_VOID - 0 0
  allowIntegrationOfIslandsWithoutConstraintsInASeparateJob TYPE_BOOL TYPE_VOID - 0 0
  frameMarkerPsiSnap TYPE_REAL TYPE_VOID - 0 0
  fireCollisionCallbacks TYPE_BOOL TYPE_VOID - 0 0
  defaults =0x00000000CDCC1CC10000000000000000 =0x00000400 -1 -1 -1 -2 -1 =0x3DCCCCCD -1 -1 =0x43480000 =0x000000FA =0x3D088889 -1 -1 -1 -2 -1 =0x3F19999A =0x00000004 =0x00000001 =0x5F7FFFF0 -2 =0x3F0624DD =0x3F32B021 -2 -2 =0x3C23D70A =0x00000014 -2 -2 -2 =0x01 =0x3CA3D70A =0x3E4CCCCD -2 =0x00000002 =0x00000004 =0x01 =0xFFFFFFFF =0xFFFFFFFF -2 =0x40400000 =0x40400000 =0x40800000 =0x41A00000 =0x01 -1 =0x01 =0x00000040 =0x01 -2 =0x38D1B717 -2
  fix-up broadPhaseType from zvpWorldCinfo::BroadPhaseType
  fix-up broadPhaseBorderBehaviour from zvpWorldCinfo::BroadPhaseBorderBehaviour
  fix-up contactPointGeneration from zvpWorldCinfo::ContactPointGeneration
  fix-up simulationType from zvpWorldCinfo::SimulationType
zvpWorld : zvReferencedObject not serializable
  enum ReintegrationRecollideMode: RR_MODE_REINTEGRATE=1, RR_MODE_RECOLLIDE_BROADPHASE=2, RR_MODE_RECOLLIDE_NARROWPHASE=4, RR_MODE_ALL=7
  enum MtAccessChecking: MT_ACCESS_CHECKING_ENABLED=0, MT_ACCESS_CHECKING_DISABLED=1
  enum CachedAabbUpdate: SHIFT_BROADPHASE_UPDATE_ENTITY_AABBS=0, SHIFT_BROADPHASE_IGNORE_ENTITY_AABBS=1
zvpThinBoxMotion : zvpBoxMotion
zvpStaticCompoundShapeBreakableMaterial : zvpBreakableMultiMaterial
zvpSphereMotion : zvpMotion
zvpSimulation : zvReferencedObject not serializable
  enum FindContacts: FIND_CONTACTS_DEFAULT=0, FIND_CONTACTS_EXTRA=1
  enum ResetCollisionInformation: RESET_TOI=1, RESET_TIM=2, RESET_AABB=4, RESET_ALL=7
  enum LastProcessingStep: INTEGRATE=0, COLLIDE=1
  determinismCheckFrameCounter TYPE_UINT32 TYPE_VOID - 0 0
  world TYPE_POINTER TYPE_STRUCT zvpWorld 0 0
  lastProcessingStep TYPE_ENUM TYPE_UINT8 enum:LastProcessingStep 0 0
  currentTime TYPE_REAL TYPE_VOID - 0 0
  currentPsiTime TYPE_REAL TYPE_VOID - 0 0
  physicsDeltaTime TYPE_REAL TYPE_VOID - 0 0
  simulateUntilTime TYPE_REAL TYPE_VOID - 0 0
  frameMarkerPsiSnap TYPE_REAL TYPE_VOID - 0 0
  previousStepResult TYPE_UINT32 TYPE_VOID - 0 0
  fix-up lastProcessingStep from zvpSimulation::LastProcessingStep
zvpSimpleBreakableMaterial : zvpBreakableMaterial
zvpRigidBody : zvpEntity
zvpPhysicsSystem : zvReferencedObject
  enum CloneConstraintMode: CLONE_SHALLOW_IF_NOT_CONSTRAINED_TO_WORLD=0, CLONE_DEEP_WITH_MOTORS=1, CLONE_FORCE_SHALLOW=2, CLONE_DEFAULT=0
  rigidBodies TYPE_ARRAY TYPE_POINTER zvpRigidBody 0 0
  constraints TYPE_ARRAY TYPE_POINTER zvpConstraintInstance 0 0
  actions TYPE_ARRAY TYPE_POINTER zvpAction 0 0
  phantoms TYPE_ARRAY TYPE_POINTER zvpPhantom 0 0
  name TYPE_STRINGPTR TYPE_VOID - 0 0
  userData TYPE_ULONG TYPE_VOID - 0 0
  active TYPE_BOOL TYPE_VOID - 0 0
  defaults -1 -1 -1 -1 -1 -2 =0x01
zvpKeyframedRigidMotion : zvpMotion
zvpMaxSizeMotion : zvpKeyframedRigidMotion
zvpMalleableConstraintData : zvpWrappedConstraintData version 1
zvpListShapeBreakableMaterial : zvpBreakableMultiMaterial
zvpGenericConstraintData : zvpConstraintData
zvpFixedRigidMotion : zvpKeyframedRigidMotion
zvpExtendedMeshShapeBreakableMaterial : zvpBreakableMultiMaterial
zvpDefaultWorldMemoryWatchDog : zvWorldMemoryAvailableWatchDog version 1
  freeHeapMemoryRequested TYPE_INT32 TYPE_VOID - 0 0
zvpConstraintCollisionFilter : zvpPairCollisionFilter
zvpConstraintChainInstanceAction : zvpAction
zvpConstraintChainInstance : zvpConstraintInstance version 1
  chainedEntities TYPE_ARRAY TYPE_POINTER zvpEntity 0 SERIALIZE_IGNORED
  action TYPE_POINTER TYPE_STRUCT zvpConstraintChainInstanceAction 0 SERIALIZE_IGNORED
  chainConnectedness TYPE_UINT32 TYPE_VOID - 0 0
zvpCharacterMotion : zvpMotion
zvpCachingShapePhantom : zvpShapePhantom
zvpBreakableShape : zvReferencedObject version 1
  physicsShape TYPE_POINTER TYPE_STRUCT zvcdShape 0 0
  material TYPE_POINTER TYPE_STRUCT zvpBreakableMaterial 0 0
zvpBreakableConstraintData : zvpWrappedConstraintData version 2 attributes zv.PostFinish()
  atoms TYPE_STRUCT TYPE_VOID zvpBridgeAtoms 0 ALIGN_16
  childRuntimeSize TYPE_UINT16 TYPE_VOID - 0 SERIALIZE_IGNORED
  childNumSolverResults TYPE_UINT16 TYPE_VOID - 0 SERIALIZE_IGNORED
  solverResultLimit TYPE_REAL TYPE_VOID - 0 0
  removeWhenBroken TYPE_BOOL TYPE_VOID - 0 0
  revertBackVelocityOnBreak TYPE_BOOL TYPE_VOID - 0 0
zvpBoxMotion : zvpMotion
zvpAabbPhantom : zvpPhantom
layouts zvpDynamicszvpPoweredChainData
  zvpPoweredChainData : zvpConstraintChainData base
  zvpPoweredChainData::Runtime plain
  zvpPoweredChainData::ConstraintInfo
layouts zvpDynamics
  zvpAction : zvReferencedObject base
  zvpArrayAction : zvpAction base
  zvpBinaryAction : zvpAction base
  zvpUnaryAction : zvpAction base
  zvpAddModifierUtil plain
  zvpCollisionCallbackUtil : zvpWorldExtension base
  zvpEndOfStepCallbackUtil : zvReferencedObject base
  zvpEndOfStepCallbackUtil::Collision
  zvpEndOfStepCallbackUtil::NewCollision plain
  zvpCollisionEvent
  zvpCollisionEvent::CallbackSource plain
  zvpContactPointEvent : zvpCollisionEvent
  zvpContactPointEvent::Type plain
  zvpContactPointAddedEvent
  zvpContactPointAddedEvent::Type plain
  zvpToiPointAddedEvent plain
  zvpManifoldPointAddedEvent plain
  zvpContactPointConfirmedEvent
  zvpContactPointRemovedEvent
  zvpContactProcessEvent
  zvpContactPointAccept plain
  zvpCollisionListener
  zvpContactUpdateEvent
  zvpContactUpdater plain
  zvpConstraintCollisionFilter : zvpPairCollisionFilter base
  zvpPairCollisionFilter : zvpCollisionFilter base
  zvpPairCollisionFilter::PairFilterKey
  zvpPairCollisionFilter::PairFilterPointerMapOperations plain
  zvpPairCollisionFilter::MapPairFilterKeyOverrideType
  zvpDynamicsContactMgr : zvpContactMgr base
  zvpResponseModifier plain
  zvpSimpleConstraintContactMgr : zvpDynamicsContactMgr base
    zvpSimpleContactConstraintData m_contactConstraintData
    zvpConstraintInstance m_constraint
  zvpSimpleConstraintContactMgr::Factory : zvpContactMgrFactory base
  zvpMaterial plain
  zvpModifierConstraintAtom : zvpConstraintAtom
  zvpMassChangerModifierConstraintAtom plain
  zvpCenterOfMassChangerModifierConstraintAtom plain
  zvpSoftContactModifierConstraintAtom plain
  zvpViscousSurfaceModifierConstraintAtom plain
  zvpMovingSurfaceModifierConstraintAtom plain
  zvpIgnoreModifierConstraintAtom plain
  zvpSimpleContactConstraintAtom plain
  zvpSimpleContactConstraintAtomUtil plain
  zvpBreakableConstraintData : zvpWrappedConstraintData base
  zvpBreakableConstraintData::Runtime plain
  zvpBreakableConstraintEvent
  zvpBreakableListener
  zvpBallSocketChainData : zvpConstraintChainData base
  zvpBallSocketChainData::Runtime plain
  zvpBallSocketChainData::ConstraintInfo plain
  zvpStiffSpringChainData : zvpConstraintChainData base
  zvpStiffSpringChainData::Runtime plain
  zvpStiffSpringChainData::ConstraintInfo plain
  zvpConstraintChainData : zvpConstraintData base
  zvpConstraintChainInstance : zvpConstraintInstance base
  zvpConstraintChainInstanceAction : zvpAction base
  zvpConstraintConstructionKit
  zvpGenericConstraintData : zvpConstraintData base
  zvpGenericConstraintDataParameters
  zvpGenericConstraintDataScheme
  zvpGenericConstraintDataScheme::ConstraintInfo plain
  zvpContactImpulseLimitBreachedListenerInfo
  zvpContactImpulseLimitBreachedListenerInfo::SingleImpulseElem
  zvpContactImpulseLimitBreachedListener
  zvpContactPointProperties plain
  zvContactPointPropertiesWithExtendedUserData16 plain
  zvpContactPointPropertiesStream plain
  zvpDynamicsCpIdMgr
  zvpSimpleContactConstraintData : zvpConstraintData base
  zvpSimpleContactConstraintUtil plain
  zvpMalleableConstraintData : zvpWrappedConstraintData base
  zvpSimpleCollisionResponse plain
  zvpSimpleCollisionResponse::SolveSingleOutput plain
  zvpSimpleCollisionResponse::SolveSingleOutput2 plain
  zvpConstraintSchemaInfo
  zvpBuildJacobianTask
  zvpBuildJacobianTask::AtomInfo
  zvpBuildJacobianTaskCollection plain
  zvpBuildJacobianTaskCollection::CallbackPair
  zvpSolveJacobiansTaskCollection
  zvpBuildJacobianTaskHeader
  zvpSolveConstraintBatchTask
  zvpConstraintSolverResources
  zvpConstraintSolverResources::VelocityAccumTransformBackup plain
  zvpConstraintSolverSetup plain
  zvpConstraintCallbackUtil plain
  zvpConstraintChainLengthUtil
  zvpConstraintChainLengthUtil::RopeInfo plain
  zvpConstraintDataCloningUtil plain
  zvpConstraintPivotsUtil plain
  zvpConstraintStabilizationUtil plain
  zvpConstraintInstance : zvReferencedObject base
    zvpConstraintOwner* m_owner
    zvpConstraintData* m_data
    zvpModifierConstraintAtom* m_constraintModifiers
    zvpEntity* [2] m_entities
    zvSmallArray<zvpConstraintListener*> m_listeners
    zvStringPtr m_name
    zvConstraintInternal* m_internal
  zvpConstraintInstance::ConstraintPriority plain
  zvpConstraintInstance::InstanceType plain
  zvpConstraintInstance::AddReferences plain
  zvpConstraintInstance::CloningMode plain
  zvpConstraintInstance::OnVovevavevivRemapInfo plain
  zvpConstraintInstance::SmallArraySerializeOverrideType
  zvConstraintInternal
  zvpConstraintTrackerData
  zvpConstraintBrokenEvent
  zvpConstraintRepairedEvent
  zvpConstraintListener
  zvpConstraintOwner : zvReferencedObject base
  zvpBreakableBody : zvReferencedObject base
  zvpBreakableBody::Controller : zvReferencedObject base
  zvpStaticCompoundShapeBreakableMaterial : zvpBreakableMultiMaterial base
  zvpExtendedMeshShapeBreakableMaterial : zvpBreakableMultiMaterial base
  zvpListShapeBreakableMaterial : zvpBreakableMultiMaterial base
  zvpBreakableMultiMaterial : zvpBreakableMaterial base
  zvpBreakableMultiMaterial::InverseMappingDescriptor plain
  zvpBreakableMultiMaterial::InverseMapping : zvReferencedObject base
  zvpSimpleBreakableMaterial : zvpBreakableMaterial base
  zvpBreakableMaterial : zvReferencedObject base
  zvpBreakableMaterial::ShapeKeyCollector
  zvpBreakableMaterialUtil plain
  zvpBreakableShape : zvReferencedObject base
  zvValueIndexPair plain
  zvpEntityAabbUtil plain
  zvpEntityCallbackUtil plain
  zvpEntity : zvpWorldObject base
    void* m_limitContactImpulseUtilAndFlag
    zvpBreakableBody* m_breakableBody
    zvSmallArray<zvConstraintInternal> m_constraintsMaster
    zvArray<zvpConstraintInstance*, zvContainerHeapAllocator> m_constraintsSlave
    zvArray<zvUint8, zvContainerHeapAllocator> m_constraintRuntime
    zvpSimulationIsland* m_simulationIsland
    zvpEntity::SpuCollisionCallback m_spuCollisionCallback
    zvpMaxSizeMotion m_motion
    zvSmallArray<zvpContactListener*> m_contactListeners
    zvSmallArray<zvpAction*> m_actions
    zvLocalFrame * m_localFrame
    zvpEntity::ExtendedListeners* m_extendedListeners
  zvpEntity::SpuCollisionCallbackEventFilter plain
  zvpEntity::SmallArraySerializeOverrideType
  zvpEntity::SpuCollisionCallback
  zvpEntity::ExtendedListeners
  zvpRigidBody : zvpEntity base
  zvpRigidBodyCinfo
  zvpRigidBodyCinfo::SolverDeactivation plain
  zvpThinBoxMotion : zvpBoxMotion base
  zvpBoxMotion : zvpMotion base
  zvpCharacterMotion : zvpMotion base
  zvpFixedRigidMotion : zvpKeyframedRigidMotion base
  zvpKeyframedRigidMotion : zvpMotion base
  zvpMaxSizeMotion : zvpKeyframedRigidMotion base
  zvpSphereMotion : zvpMotion base
  zvpMotion : zvReferencedObject base
  zvpMotion::MotionType plain
  zvpRigidMotion
  zvpAabbPhantom : zvpPhantom base
  zvpCachingShapePhantom : zvpShapePhantom base
  zvpCachingShapePhantom::CollisionDetail
  zvpPhantom : zvpWorldObject base
  zvpPhantomBroadPhaseListener : zvReferencedObject base
  zvpCollidableAddedEvent
  zvpCollidableRemovedEvent
  zvpPhantomOverlapListener
  zvpCollidableAccept plain
  zvpPhantomType plain
  zvpShapePhantom : zvpPhantom base
  zvpSimpleShapePhantom : zvpShapePhantom base
  zvpSimpleShapePhantom::CollisionDetail
  zvpBroadPhaseBorder : zvReferencedObject base
  zvpPhysicsCommand plain
  zvpConstraintInfoExtended
  zvpPhysicsCommandQueue plain
  zvpWorldExtension : zvReferencedObject base
  zvpKnownWorldExtensionIds plain
  zvpDefaultWorldMemoryWatchDog : zvWorldMemoryAvailableWatchDog base
  zvWorldMemoryAvailableWatchDog : zvReferencedObject base
  zvWorldMemoryAvailableWatchDog::MemUsageInfo
  zvpSimulation : zvReferencedObject base
  zvpSimulation::FindContacts plain
  zvpSimulation::ResetCollisionInformation plain
  zvpSimulation::LastProcessingStep plain
  zvpBroadPhaseBorderListener : zvReferencedObject base
  zvpEntityEntityBroadPhaseListener : zvReferencedObject base
  zvpBodyOperation : zvReferencedObject base
  zvpBodyOperation::ExecutionState plain
  zvpBodyOperation::UpdateInfo plain
  zvpNullAction
  zvpWorldAgentUtil plain
  zvpWorldCallbackUtil plain
  zvpWorldConstraintUtil plain
  zvpWorldMemoryUtil plain
  zvWorldOperation::UserCallback
  zvWorldOperation::BaseOperation plain
  zvWorldOperation::AddEntity
  zvWorldOperation::RemoveEntity
  zvWorldOperation::SetRigidBodyMotionType
  zvWorldOperation::SetWorldObjectShape
  zvWorldOperation::UpdateWorldObjectShape
  zvWorldOperation::AddEntityBatch plain
  zvWorldOperation::RemoveEntityBatch plain
  zvWorldOperation::AddConstraint
  zvWorldOperation::RemoveConstraint
  zvWorldOperation::AddAction
  zvWorldOperation::RemoveAction
  zvWorldOperation::MergeIslands
  zvWorldOperation::AddPhantom
  zvWorldOperation::RemovePhantom
  zvWorldOperation::AddPhantomBatch plain
  zvWorldOperation::RemovePhantomBatch plain
  zvWorldOperation::UpdateEntityBP
  zvWorldOperation::UpdatePhantomBP
  zvWorldOperation::UpdateFilterOnEntity
  zvWorldOperation::UpdateFilterOnEntityPair
  zvWorldOperation::UpdateFilterOnPhantom
  zvWorldOperation::UpdateFilterOnWorld plain
  zvWorldOperation::ReintegrateAndRecollideEntityBatch plain
  zvWorldOperation::UpdateMovedBodyInfo
  zvWorldOperation::SetRigidBodyPositionAndRotation
  zvWorldOperation::SetRigidBodyLinearVelocity
  zvWorldOperation::SetRigidBodyAngularVelocity
  zvWorldOperation::ApplyRigidBodyLinearImpulse
  zvWorldOperation::ApplyRigidBodyPointImpulse
  zvWorldOperation::ApplyRigidBodyAngularImpulse
  zvWorldOperation::AddReference
  zvWorldOperation::RemoveReference
  zvWorldOperation::ActivateRegion
  zvWorldOperation::ActivateEntity
  zvWorldOperation::RequestDeactivateEntity
  zvWorldOperation::DeactivateEntity
  zvWorldOperation::ConstraintCollisionFilterConstraintBroken
  zvWorldOperation::UserCallbackOperation
  zvWorldOperation::BiggestOperation plain
  zvpBodyOperationEntry
  zvpWorldOperationQueue
  zvpDebugInfoOnPendingOperationQueues
  zvWorldOperation::Type plain
  zvpWorldOperationUtil plain
  zvpPhysicsSystem : zvReferencedObject base
  zvpPhysicsSystem::CloneConstraintMode plain
  zvpSimulationIsland : zvpConstraintOwner base
  zvpWorldDynamicsStepInfo plain
  zvpMultithreadConfig plain
  zvpWorld : zvReferencedObject base
    zvpSimulation* m_simulation
    zvpSimulationIsland* m_fixedIsland
    zvpRigidBody* m_fixedRigidBody
    zvArray<zvpSimulationIsland*, zvContainerHeapAllocator> m_activeSimulationIslands
    zvArray<zvpSimulationIsland*, zvContainerHeapAllocator> m_inactiveSimulationIslands
    zvArray<zvpSimulationIsland*, zvContainerHeapAllocator> m_dirtySimulationIslands
    zvpWorldMaintenanceMgr* m_maintenanceMgr
    zvWorldMemoryAvailableWatchDog* m_memoryWatchDog
    zvpBroadPhase* m_broadPhase
    zvpTypedBroadPhaseDispatcher* m_broadPhaseDispatcher
    zvpPhantomBroadPhaseListener* m_phantomBroadPhaseListener
    zvpEntityEntityBroadPhaseListener* m_entityEntityBroadPhaseListener
    zvpBroadPhaseBorderListener* m_broadPhaseBorderListener
    zvpMtThreadStructure* m_multithreadedSimulationJobData
    zvpProcessCollisionInput* m_collisionInput
    zvpCollisionFilter* m_collisionFilter
    zvpCollisionDispatcher* m_collisionDispatcher
    zvpConvexListFilter* m_convexListFilter
    zvpWorldOperationQueue* m_pendingOperations
    zvpDebugInfoOnPendingOperationQueues* m_pendingOperationQueues
    zvCriticalSection* m_modifyConstraintCriticalSection
    zvCriticalSection* m_islandDirtyListCriticalSection
    zvCriticalSection* m_propertyMasterLock
    zvArray<zvpPhantom*, zvContainerHeapAllocator> m_phantoms
    zvArray<zvpActionListener*, zvContainerHeapAllocator> m_actionListeners
    zvArray<zvpEntityListener*, zvContainerHeapAllocator> m_entityListeners
    zvArray<zvpPhantomListener*, zvContainerHeapAllocator> m_phantomListeners
    zvArray<zvpConstraintListener*, zvContainerHeapAllocator> m_constraintListeners
    zvArray<zvpWorldDeletionListener*, zvContainerHeapAllocator> m_worldDeletionListeners
    zvArray<zvpIslandActivationListener*, zvContainerHeapAllocator> m_islandActivationListeners
    zvArray<zvpWorldPostSimulationListener*, zvContainerHeapAllocator> m_worldPostSimulationListeners
    zvArray<zvpWorldPostIntegrateListener*, zvContainerHeapAllocator> m_worldPostIntegrateListeners
    zvArray<zvpWorldPostCollideListener*, zvContainerHeapAllocator> m_worldPostCollideListeners
    zvArray<zvpIslandPostIntegrateListener*, zvContainerHeapAllocator> m_islandPostIntegrateListeners
    zvArray<zvpIslandPostCollideListener*, zvContainerHeapAllocator> m_islandPostCollideListeners
    zvArray<zvpContactListener*, zvContainerHeapAllocator> m_contactListeners
    zvArray<zvpContactImpulseLimitBreachedListener*, zvContainerHeapAllocator> m_contactImpulseLimitBreachedListeners
    zvArray<zvpWorldExtension*, zvContainerHeapAllocator> m_worldExtensions
    zvpViolatedConstraintArray* m_violatedConstraintArray
    zvpBroadPhaseBorder* m_broadPhaseBorder
    void* m_destructionWorld
    void* m_npWorld
  zvpWorld::ReintegrationRecollideMode plain
  zvpWorld::MtAccessChecking plain
  zvpWorld::CachedAabbUpdate plain
  zvpWorld::IgnoreForceMultithreadedSimulation plain
  zvpUpdateCollisionFilterOnWorldMode plain
  zvpUpdateCollisionFilterOnEntityMode plain
  zvpEntityActivation plain
  zvpUpdateCollectionFilterMode plain
  zvpStepResult plain
  zvpWorldCinfo : zvReferencedObject base
  zvpWorldCinfo::SolverType plain
  zvpWorldCinfo::SimulationType plain
  zvpWorldCinfo::ContactPointGeneration plain
  zvpWorldCinfo::BroadPhaseType plain
  zvpWorldCinfo::BroadPhaseBorderBehaviour plain
  zvpWorldObject : zvReferencedObject base
  zvpWorldObject::MtChecks plain
  zvpWorldObject::BroadPhaseType plain
  zvWorldOperation::Result plain
layouts zvpDynamicsClient
  zvpReportContactMgr : zvpDynamicsContactMgr base
  zvpReportContactMgr::Factory : zvpContactMgrFactory base
  zvpDefaultWorldMaintenanceMgr : zvpWorldMaintenanceMgr base
  zvpWorldMaintenanceMgr : zvReferencedObject base
  zvpBackstepSimulation
  zvpBackstepSimulation::BackstepMode plain
  zvpContinuousSimulation : zvpSimulation base
  zvpContinuousSimulation::CollisionQualityOverride plain
  zvpSingleThreadedJobsOnIsland plain
  zvpDeferredConstraintOwner : zvpConstraintOwner base
  zvpMtThreadStructure
  zvpJobQueueUtils plain
  zvpDynamicsJob : zvJob
  zvpDynamicsJob::JobSubType plain
  zvpDynamicsJob::NoJob plain
  zvpIntegrateJob plain
  zvpBuildAccumulatorsJob : zvpDynamicsJob
  zvpCreateJacobianTasksJob plain
  zvpFireJacobianSetupCallback plain
  zvpBuildJacobiansJob : zvpDynamicsJob
  zvpSplitSimulationIslandJob plain
  zvpSolveConstraintsJob : zvpDynamicsJob
  zvpSolveApplyGravityJob : zvpDynamicsJob
  zvpSolveConstraintBatchJob plain
  zvpSolveExportResultsJob plain
  zvpSolveIntegrateVelocitiesJob : zvpDynamicsJob
  zvpIntegrateMotionJob : zvpDynamicsJob
  zvpBroadPhaseJob plain
  zvpAgentBaseJob : zvpDynamicsJob
  zvpAgentSectorBaseJob : zvpAgentBaseJob
  zvpAgentSectorJob plain
  zvpAgentNnEntryBaseJob
  zvpAgentNnEntryJob plain
  zvpAgentSectorHeader plain
  zvpAgentSectorHeader::JobInfo plain
  zvpPostCollideJob : zvpDynamicsJob
  zvpMultiThreadedSimulation : zvpContinuousSimulation base
  zvpMultiThreadedSimulation::MtEntityEntityBroadPhaseListener : zvpBroadPhaseListener
  zvpMultiThreadedSimulation::MtPhantomBroadPhaseListener : zvpBroadPhaseListener
  zvpMultiThreadedSimulation::MtBroadPhaseBorderListener : zvpBroadPhaseListener
)golden";
