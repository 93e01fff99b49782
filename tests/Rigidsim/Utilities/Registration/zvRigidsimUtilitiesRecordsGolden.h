/*
 * Holds one text constant that lists the expected reflection data of the physics utilities and
 * runs no code of its own. The text has two parts, split by the line "layouts zvpUtilities": class
 * records with their enums, members, attributes and defaults, then a list of types with their
 * bases and the members that hold pointers, arrays or similar handles. Many types stand in both
 * parts, with member names bare in the first and prefixed "m_" in the second. A changed pointer or
 * array member of such a type therefore usually needs both rows edited.
 */
#pragma once

// The physics utilities' class records and tracker layouts as the kit
// registers them, in the golden form of Support/zvRecordsGolden.h: records in
// link order, then the layouts of scope "zvpUtilities". Rows of types not
// built yet stay here and are answered as not built.

namespace zvpTest
{
    // Everything between the raw string delimiters is data, so a note placed there would become
    // part of the expected text, and the literal begins and ends with a newline. Indentation ties
    // a row to the type above it. Where a record has a defaults row, its entries match the member
    // rows one to one, in order: zvpProjectileGun has six members and six entries, so =0x00000005
    // belongs to maxProjectiles and =0x3E99999A, the float bits of 0.3, to reloadTime. Adding,
    // removing or moving a member there means the same change in its defaults row. Being inline,
    // the pointer stays a single object across including sources.
    inline const char* const s_utilitiesRecordsGolden = R"golden(
zvpTriggerVolumeEventInfo scoped !zvpTriggerVolume::EventInfo
  sortValue TYPE_UINT64 TYPE_VOID - 0 0
  body TYPE_POINTER TYPE_STRUCT zvpRigidBody 0 0
  operation TYPE_ENUM TYPE_INT32 enum:Operation 0 0
zvpTriggerVolume : zvReferencedObject
  enum EventType: ENTERED_EVENT=1, LEFT_EVENT=2, ENTERED_AND_LEFT_EVENT=3, TRIGGER_BODY_LEFT_EVENT=6
  enum Operation: ADDED_OP=0, REMOVED_OP=1, CONTACT_OP=2, TOI_OP=3
  overlappingBodies TYPE_ARRAY TYPE_POINTER zvpRigidBody 0 0
  eventQueue TYPE_ARRAY TYPE_STRUCT zvpTriggerVolumeEventInfo 0 0
  triggerBody TYPE_POINTER TYPE_STRUCT zvpRigidBody 0 0
  sequenceNumber TYPE_UINT32 TYPE_VOID - 0 0
  isProcessingBodyOverlaps TYPE_BOOL TYPE_VOID - 0 SERIALIZE_IGNORED
  newOverlappingBodies TYPE_ARRAY TYPE_POINTER zvpRigidBody 0 SERIALIZE_IGNORED
zvpSerializedAgentNnEntry : zvReferencedObject version 1
  enum SerializedAgentType: INVALID_AGENT_TYPE=0, BOX_BOX_AGENT3=1, CAPSULE_TRIANGLE_AGENT3=2, PRED_GSK_AGENT3=3, PRED_GSK_CYLINDER_AGENT3=4, CONVEX_LIST_AGENT3=5, LIST_AGENT3=6, BV_TREE_AGENT3=7, COLLECTION_COLLECTION_AGENT3=8, COLLECTION_AGENT3=9
  bodyA TYPE_POINTER TYPE_STRUCT zvpEntity 0 0
  bodyB TYPE_POINTER TYPE_STRUCT zvpEntity 0 0
  bodyAId TYPE_UINT32 TYPE_VOID - 0 0
  bodyBId TYPE_UINT32 TYPE_VOID - 0 0
  useEntityIds TYPE_BOOL TYPE_VOID - 0 0
  agentType TYPE_ENUM TYPE_INT8 enum:SerializedAgentType 0 0
  atom TYPE_STRUCT TYPE_VOID zvpSimpleContactConstraintAtom 0 0
  propertiesStream TYPE_ARRAY TYPE_UINT8 - 0 0
  contactPoints TYPE_ARRAY TYPE_STRUCT zvContactPoint 0 0
  cpIdMgr TYPE_ARRAY TYPE_UINT8 - 0 0
  nnEntryData TYPE_UINT8 TYPE_VOID - 192 0
  trackInfo TYPE_STRUCT TYPE_VOID zvpSerializedTrack1nInfo 0 0
  endianCheckBuffer TYPE_UINT8 TYPE_VOID - 4 0
  version TYPE_UINT32 TYPE_VOID - 0 0
  pointerSize TYPE_UINT32 TYPE_VOID - 0 0
zvpSerializedSubTrack1nInfo : zvpSerializedTrack1nInfo
  sectorIndex TYPE_INT32 TYPE_VOID - 0 0
  offsetInSector TYPE_INT32 TYPE_VOID - 0 0
zvpSerializedTrack1nInfo
  sectors TYPE_ARRAY TYPE_POINTER zvpAgent1nSector 0 0
  subTracks TYPE_ARRAY TYPE_POINTER zvpSerializedSubTrack1nInfo 0 0
zvpSerializedDisplayRbTransformsDisplayTransformPair scoped !zvpSerializedDisplayRbTransforms::DisplayTransformPair
  rb TYPE_POINTER TYPE_STRUCT zvpRigidBody 0 0
  localToDisplay TYPE_TRANSFORM TYPE_VOID - 0 0
zvpSerializedDisplayRbTransforms : zvReferencedObject
  transforms TYPE_ARRAY TYPE_STRUCT zvpSerializedDisplayRbTransformsDisplayTransformPair 0 0
zvpPoweredChainMapperTarget scoped !zvpPoweredChainMapper::Target
  chain TYPE_POINTER TYPE_STRUCT zvpPoweredChainData 0 0
  infoIndex TYPE_INT32 TYPE_VOID - 0 0
zvpPoweredChainMapperLinkInfo scoped !zvpPoweredChainMapper::LinkInfo
  firstTargetIdx TYPE_INT32 TYPE_VOID - 0 0
  numTargets TYPE_INT32 TYPE_VOID - 0 0
  limitConstraint TYPE_POINTER TYPE_STRUCT zvpConstraintInstance 0 0
zvpPoweredChainMapper : zvReferencedObject
  links TYPE_ARRAY TYPE_STRUCT zvpPoweredChainMapperLinkInfo 0 0
  targets TYPE_ARRAY TYPE_STRUCT zvpPoweredChainMapperTarget 0 0
  chains TYPE_ARRAY TYPE_POINTER zvpConstraintChainInstance 0 0
zvpSpringAction : zvpBinaryAction
  lastForce TYPE_VECTOR4 TYPE_VOID - 0 0
  positionAinA TYPE_VECTOR4 TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0xC47A0000 absmax=0x447A0000 softmin=0xC1200000 softmax=0x41200000),zv.Ui(visible=1 editable=1 hideCriteria=NONE label="Pivot" group="Pivot" hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0),zv.Semantics(type=POSITION)
  positionBinB TYPE_VECTOR4 TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0xC47A0000 absmax=0x447A0000 softmin=0xC1200000 softmax=0x41200000),zv.Ui(visible=1 editable=1 hideCriteria=NONE label="Pivot On Other Body" group=null hideBaseClassMembers=null endGroup=1 endGroup2=0 advanced=0),zv.Semantics(type=POSITION)
  restLength TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x447A0000 softmin=0x3DCCCCCD softmax=0x41200000),zv.Ui(visible=1 editable=1 hideCriteria=NONE label="Resting Length" group="Constants" hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0),zv.Semantics(type=DISTANCE)
  strength TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x3DCCCCCD absmax=0x447A0000 softmin=0x3DCCCCCD softmax=0x447A0000),zv.Ui(visible=1 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  damping TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x3DCCCCCD absmax=0x447A0000 softmin=0x3DCCCCCD softmax=0x447A0000),zv.Ui(visible=1 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  onCompression TYPE_BOOL TYPE_VOID - 0 0 attrs zv.Ui(visible=1 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  onExtension TYPE_BOOL TYPE_VOID - 0 0 attrs zv.Ui(visible=1 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=1 endGroup2=0 advanced=0)
zvpSerializedDisplayMarkerList : zvReferencedObject
  markers TYPE_ARRAY TYPE_POINTER zvpSerializedDisplayMarker 0 0
zvpSerializedDisplayMarker : zvReferencedObject
  transform TYPE_TRANSFORM TYPE_VOID - 0 0
zvpReorientAction : zvpUnaryAction
  rotationAxis TYPE_VECTOR4 TYPE_VOID - 0 0
  upAxis TYPE_VECTOR4 TYPE_VOID - 0 0
  strength TYPE_REAL TYPE_VOID - 0 0
  damping TYPE_REAL TYPE_VOID - 0 0
zvpProjectileGun : zvpFirstPersonGun
  maxProjectiles TYPE_INT32 TYPE_VOID - 0 0 attrs zv.Ui(visible=1 editable=1 hideCriteria=NONE label="Max Projectiles in World" group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0),zv.RangeInt32(absmin=0 absmax=1000 softmin=0 softmax=1000)
  reloadTime TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x42C80000 softmin=0x00000000 softmax=0x42C80000),zv.Ui(visible=1 editable=1 hideCriteria=NONE label="Reload delay" group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  reload TYPE_REAL TYPE_VOID - 0 SERIALIZE_IGNORED
  projectiles TYPE_ARRAY TYPE_POINTER - 0 SERIALIZE_IGNORED
  world TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  kalvernWorld TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  defaults =0x00000005 =0x3E99999A -1 -1 -1 -1
zvpPhysicsSystemWithContacts : zvpPhysicsSystem
  contacts TYPE_ARRAY TYPE_POINTER zvpSerializedAgentNnEntry 0 0
zvpPhysicsData : zvReferencedObject
  worldCinfo TYPE_POINTER TYPE_STRUCT zvpWorldCinfo 0 0
  systems TYPE_ARRAY TYPE_POINTER zvpPhysicsSystem 0 0
zvpMouseSpringAction : zvpUnaryAction
  positionInRbLocal TYPE_VECTOR4 TYPE_VOID - 0 0
  mousePositionInWorld TYPE_VECTOR4 TYPE_VOID - 0 0
  springDamping TYPE_REAL TYPE_VOID - 0 0
  springElasticity TYPE_REAL TYPE_VOID - 0 0
  maxRelativeForce TYPE_REAL TYPE_VOID - 0 0
  objectDamping TYPE_REAL TYPE_VOID - 0 0
  shapeKey TYPE_UINT32 TYPE_VOID - 0 0
  applyCallbacks TYPE_ARRAY TYPE_POINTER - 0 SERIALIZE_IGNORED
zvpMountedBallGun : zvpBallGun
  position TYPE_VECTOR4 TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0xC61C4000 absmax=0x47C35000 softmin=0xC61C4000 softmax=0x47C35000),zv.Ui(visible=1 editable=1 hideCriteria=NONE label="World Position" group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0),zv.Semantics(type=POSITION)
  defaults =0x000000000000C8420000000000000000
zvpMotorAction : zvpUnaryAction
  axis TYPE_VECTOR4 TYPE_VOID - 0 0
  spinRate TYPE_REAL TYPE_VOID - 0 0
  gain TYPE_REAL TYPE_VOID - 0 0
  active TYPE_BOOL TYPE_VOID - 0 0
zvpGroupCollisionFilter : zvpCollisionFilter
  noGroupCollisionEnabled TYPE_BOOL TYPE_VOID - 0 0
  collisionGroups TYPE_UINT32 TYPE_VOID - 32 0
zvpGravityGun : zvpFirstPersonGun
  grabbedBodies TYPE_ARRAY TYPE_POINTER - 0 SERIALIZE_IGNORED
  maxNumObjectsPicked TYPE_INT32 TYPE_VOID - 0 0 attrs zv.Ui(visible=1 editable=1 hideCriteria=NONE label="Max. Objects Picked" group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0),zv.RangeInt32(absmin=0 absmax=1000 softmin=0 softmax=1000)
  maxMassOfObjectPicked TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x49742400 softmin=0x00000000 softmax=0x49742400),zv.Ui(visible=1 editable=1 hideCriteria=NONE label="Max. Object Mass" group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  maxDistOfObjectPicked TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x461C4000 softmin=0x00000000 softmax=0x461C4000),zv.Ui(visible=1 editable=1 hideCriteria=NONE label="Max. Distance" group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0),zv.Semantics(type=DISTANCE)
  impulseAppliedWhenObjectNotPicked TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x447A0000 softmin=0x00000000 softmax=0x447A0000),zv.Ui(visible=1 editable=1 hideCriteria=NONE label="Impulse on Unpicked" group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  throwVelocity TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x447A0000 softmin=0x00000000 softmax=0x42C80000),zv.Ui(visible=1 editable=1 hideCriteria=NONE label="Throw Velocity" group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  capturedObjectPosition TYPE_VECTOR4 TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0xC61C4000 absmax=0x47C35000 softmin=0xC61C4000 softmax=0x47C35000),zv.Ui(visible=1 editable=1 hideCriteria=NONE label="Captured Object's Position" group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=1),zv.Semantics(type=POSITION)
  capturedObjectsOffset TYPE_VECTOR4 TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0xC61C4000 absmax=0x47C35000 softmin=0xC61C4000 softmax=0x47C35000),zv.Ui(visible=1 editable=1 hideCriteria=NONE label="Captured Object's Offset" group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=1),zv.Semantics(type=POSITION)
  defaults -1 =0x0000000A =0x43480000 =0x42480000 =0x42C80000 =0x42480000 =0x000020409A99193F0000000000000000 =0x000000000000803F0000000000000000
zvpFirstPersonGun : zvReferencedObject
  enum Type: WEAPON_TYPE_INVALID=0, WEAPON_TYPE_BALLGUN=1, WEAPON_TYPE_GRENADEGUN=2, WEAPON_TYPE_GRAVITYGUN=3, WEAPON_TYPE_MOUNTEDBALLGUN=4, WEAPON_TYPE_TWEAKERGUN=5, WEAPON_TYPE_MISSILEGUN=6, WEAPON_TYPE_RAYCASTGUN=7, WEAPON_TYPE_SPHEREGUN=8, WEAPON_TYPE_STICKYGUN=9, WEAPON_TYPE_NUM_TYPES=10
  enum KeyboardKey: KEY_F1=112, KEY_F2=113, KEY_F3=114, KEY_F4=115, KEY_F5=116, KEY_F6=117, KEY_F7=118, KEY_F8=119, KEY_F9=120, KEY_F10=121, KEY_F11=122, KEY_F12=123
  type TYPE_ENUM TYPE_UINT8 - 0 SERIALIZE_IGNORED
  name TYPE_STRINGPTR TYPE_VOID - 0 0 attrs zv.Ui(visible=0 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  keyboardKey TYPE_ENUM TYPE_UINT8 enum:KeyboardKey 0 0 attrs zv.Ui(visible=1 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  listeners TYPE_ARRAY TYPE_POINTER - 0 SERIALIZE_IGNORED
  defaults -1 ="" =0x71 -1
zvpDisplayBindingDataRigidBody : zvReferencedObject version 2 scoped !zvpDisplayBindingData::RigidBody
  rigidBody TYPE_POINTER TYPE_STRUCT zvpRigidBody 0 0
  displayObjectPtr TYPE_POINTER TYPE_STRUCT zvReferencedObject 0 0
  rigidBodyFromDisplayObjectTransform TYPE_MATRIX4 TYPE_VOID - 0 0
zvpDisplayBindingDataPhysicsSystem : zvReferencedObject version 1 scoped !zvpDisplayBindingData::PhysicsSystem
  bindings TYPE_ARRAY TYPE_POINTER zvpDisplayBindingDataRigidBody 0 0
  system TYPE_POINTER TYPE_STRUCT zvpPhysicsSystem 0 0
zvpDisplayBindingData : zvReferencedObject version 1
  rigidBodyBindings TYPE_ARRAY TYPE_POINTER zvpDisplayBindingDataRigidBody 0 0
  physicsSystemBindings TYPE_ARRAY TYPE_POINTER zvpDisplayBindingDataPhysicsSystem 0 0
zvpDisableEntityCollisionFilter : zvpCollisionFilter
  disabledEntities TYPE_ARRAY TYPE_POINTER - 0 0
zvpDashpotAction : zvpBinaryAction
  point TYPE_VECTOR4 TYPE_VOID - 2 0
  strength TYPE_REAL TYPE_VOID - 0 0
  damping TYPE_REAL TYPE_VOID - 0 0
  impulse TYPE_VECTOR4 TYPE_VOID - 0 0
zvpConstrainedSystemFilter : zvpCollisionFilter
  otherFilter TYPE_POINTER TYPE_STRUCT zvpCollisionFilter 0 0
zvpCharacterRigidBodyCinfo : zvpCharacterControllerCinfo
  collisionFilterInfo TYPE_UINT32 TYPE_VOID - 0 0 attrs zv.Ui(visible=0 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  shape TYPE_POINTER TYPE_STRUCT zvpShape 0 0 attrs zv.Ui(visible=0 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  position TYPE_VECTOR4 TYPE_VOID - 0 0 attrs zv.Ui(visible=0 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  rotation TYPE_QUATERNION TYPE_VOID - 0 0 attrs zv.Ui(visible=0 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  mass TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x447A0000 softmin=0x00000000 softmax=0x447A0000),zv.Description(string="The character rigid body mass.")
  friction TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x3F800000 softmin=0x00000000 softmax=0x3F800000),zv.Description(string="The friction of the character rigid body.")
  maxLinearVelocity TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x42C80000 softmin=0x00000000 softmax=0x42C80000),zv.Description(string="The maximum linear velocity of the character rigid body.")
  allowedPenetrationDepth TYPE_REAL TYPE_VOID - 0 0 attrs zv.Description(string="How much effort the solver spends to keep the body from penetrating; about 5% to 20% of the body's smallest diameter works well.")
  up TYPE_VECTOR4 TYPE_VOID - 0 0 attrs zv.Ui(visible=0 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  maxSlope TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x3FC90FD8 softmin=0x00000000 softmax=0x3FC90FD8),zv.Description(string="Steepest walkable slope, in radians from the horizontal.")
  maxForce TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x47C35000 softmin=0x00000000 softmax=0x47C35000),zv.Description(string=" The maximum force of character.")
  unweldingHeightOffsetFactor TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x42C80000 softmin=0x00000000 softmax=0x42C80000),zv.Description(string="For capsules: height, in capsule radii, of the band within which contact normals are redirected.")
  maxSpeedForSimplexSolver TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x42C80000 softmin=0x00000000 softmax=0x42C80000),zv.Description(string="The maximum speed for the simplex solver.")
  supportDistance TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x3F800000 softmin=0x00000000 softmax=0x3F800000),zv.Description(string="A character is considered supported if it is less than this distance above its supporting planes.")
  hardSupportDistance TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x3F800000 softmin=0x00000000 softmax=0x3F800000),zv.Description(string="A character should keep falling until it is this distance or less from its supporting planes.")
  vdbColor TYPE_INT32 TYPE_VOID - 0 0 attrs zv.Ui(visible=0 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  defaults -1 -1 -1 -1 =0x42C80000 -2 =0x41A00000 =0xBDCCCCCD -1 =0x3F860A92 =0x447A0000 =0x3F000000 =0x41200000 =0x3DCCCCCD -2 -1
zvpCharacterProxyCinfo : zvpCharacterControllerCinfo version 1
  position TYPE_VECTOR4 TYPE_VOID - 0 0 attrs zv.Ui(visible=0 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  velocity TYPE_VECTOR4 TYPE_VOID - 0 0 attrs zv.Ui(visible=0 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  dynamicFriction TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x3F800000 softmin=0x00000000 softmax=0x3F800000),zv.Description(string="Dynamic friction of surfaces hit: 0 keeps the momentum, 1 removes all of it along the normal.")
  staticFriction TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x3F800000 softmin=0x00000000 softmax=0x3F800000),zv.Description(string="Controls the default static friction for surfaces hit.")
  keepContactTolerance TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x3F800000 softmin=0x00000000 softmax=0x3F800000),zv.Description(string="Contact points up to this distance beyond the keep distance stay in the manifold.")
  up TYPE_VECTOR4 TYPE_VOID - 0 0 attrs zv.Ui(visible=0 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  extraUpStaticFriction TYPE_REAL TYPE_VOID - 0 0 attrs zv.Ui(visible=0 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  extraDownStaticFriction TYPE_REAL TYPE_VOID - 0 0 attrs zv.Ui(visible=0 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  shapePhantom TYPE_POINTER TYPE_STRUCT zvpShapePhantom 0 0 attrs zv.Ui(visible=0 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  keepDistance TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x3F800000 softmin=0x00000000 softmax=0x3F800000),zv.Description(string="Attempt to keep the character at least this distance from the surface.")
  contactAngleSensitivity TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x3C23D70A absmax=0x42C80000 softmin=0x3C23D70A softmax=0x42C80000),zv.Description(string="How close the normals of two manifold points must be for them to count as one; larger keeps more points.")
  userPlanes TYPE_UINT32 TYPE_VOID - 0 0 attrs zv.Description(string="The maximum number of extra planes the user may add to the simplex input during a processConstraints callback."),zv.RangeInt32(absmin=0 absmax=20 softmin=0 softmax=20)
  maxCharacterSpeedForSolver TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x42C80000 softmin=0x00000000 softmax=0x42C80000),zv.Description(string="Speed above which two squeezing planes are solved separately instead of together.")
  characterStrength TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x6F7F4345 softmin=0x00000000 softmax=0x6F7F4345),zv.Description(string="Largest constant force the character imparts on moving bodies.")
  characterMass TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x447A0000 softmin=0x00000000 softmax=0x447A0000),zv.Description(string="Mass used only to push down on dynamic bodies stood on; 0 applies no extra force.")
  maxSlope TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x3FC90FD8 softmin=0x00000000 softmax=0x3FC90FD8),zv.Description(string="Steepest walkable slope; the vertical default disables the limit.")
  penetrationRecoverySpeed TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x41200000 softmin=0x00000000 softmax=0x41200000),zv.Description(string="Factor of the penetration depth giving the speed at which a penetrating plane pushes out.")
  maxCastIterations TYPE_INT32 TYPE_VOID - 0 0 attrs zv.Description(string="Most iterations of one integrate call."),zv.RangeInt32(absmin=0 absmax=50 softmin=0 softmax=50)
  refreshManifoldInCheckSupport TYPE_BOOL TYPE_VOID - 0 0 attrs zv.Description(string="Whether the support check refreshes the manifold first.")
  defaults -1 -1 =0x3F800000 -2 =0x3DCCCCCD -1 -1 -1 -1 =0x3D4CCCCD =0x41200000 =0x00000004 =0x41200000 =0x6F7F4345 -2 =0x3FC90FDB =0x3F800000 =0x0000000A -2
zvpCharacterControllerCinfo : zvReferencedObject
zvpBallGun : zvpFirstPersonGun
  bulletRadius TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x42C80000 softmin=0x00000000 softmax=0x3F800000),zv.Ui(visible=1 editable=1 hideCriteria=NONE label="Radius" group="Bullet" hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0),zv.Semantics(type=DISTANCE)
  bulletVelocity TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x461C4000 softmin=0x00000000 softmax=0x42C80000),zv.Ui(visible=1 editable=1 hideCriteria=NONE label="Velocity" group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  bulletMass TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x49742400 softmin=0x00000000 softmax=0x42C80000),zv.Ui(visible=1 editable=1 hideCriteria=NONE label="Mass" group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0)
  damageMultiplier TYPE_REAL TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0x00000000 absmax=0x461C4000 softmin=0x00000000 softmax=0x41200000),zv.Ui(visible=1 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=1 endGroup2=0 advanced=0)
  maxBulletsInWorld TYPE_INT32 TYPE_VOID - 0 0 attrs zv.Ui(visible=1 editable=1 hideCriteria=NONE label=null group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0),zv.RangeInt32(absmin=0 absmax=100 softmin=0 softmax=100)
  bulletOffsetFromCenter TYPE_VECTOR4 TYPE_VOID - 0 0 attrs zv.RangeReal(absmin=0xC61C4000 absmax=0x47C35000 softmin=0xC61C4000 softmax=0x47C35000),zv.Ui(visible=1 editable=1 hideCriteria=NONE label="Center Offset" group=null hideBaseClassMembers=null endGroup=0 endGroup2=0 advanced=0),zv.Semantics(type=POSITION)
  addedBodies TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  defaults =0x3E4CCCCD =0x42200000 =0x42480000 =0x42480000 =0x00000064 -2 -1
zvpAngularDashpotAction : zvpBinaryAction
  rotation TYPE_QUATERNION TYPE_VOID - 0 0
  strength TYPE_REAL TYPE_VOID - 0 0
  damping TYPE_REAL TYPE_VOID - 0 0
layouts zvpUtilities
  zvpAngularDashpotAction : zvpBinaryAction base
  zvpDashpotAction : zvpBinaryAction base
  zvpEaseConstraintsAction
  zvpEaseConstraintsAction::CollectSupportedConstraints
  zvpEasePenetrationAction
  zvpMotorAction : zvpUnaryAction base
  zvpMouseSpringAction : zvpUnaryAction base
    zvArray<zvpMouseSpringAction::mouseSpringAppliedCallback, zvContainerHeapAllocator> m_applyCallbacks
  zvpReorientAction : zvpUnaryAction base
  zvpSpringAction : zvpBinaryAction base
  zvpPrevailingWind
  zvpPrevailingWind::Oscillator
  zvpPrevailingWind::Triple plain
  zvpWind
  zvpWindAction
  zvpWindRegion
  zvpCpuCharacterProxyCollector
  zvpCpuCharacterProxyUtil plain
  zvpCharacterProxyJobUtil plain
  zvpCharacterProxyJobUtil::JobData
  zvpCharacterProxyJobUtil::CharacterJobBatch
  zvpCharacterProxyJobQueueUtils plain
  zvpCharacterProxyJobHeader plain
  zvpCharacterProxyJob
  zvpCharacterProxyJob::JobSubType plain
  zvpCharacterProxyInteractionResults
  zvpCharacterProxyIntegrateCommand
  zvpCharacterProxyIntegrateJob
  zvpCharacterProxy
  zvpCharacterProxyCinfo : zvpCharacterControllerCinfo base
    zvpShapePhantom* m_shapePhantom
  zvpCharacterObjectInteractionEvent
  zvpCharacterObjectInteractionResult plain
  zvpCharacterProxyListener
  zvpCharacterRigidBody
  zvpCharacterRigidBody::SupportInfo
  zvpCharacterRigidBody::VertPointInfo
  zvpCharacterRigidBodyCinfo : zvpCharacterControllerCinfo base
    zvpShape* m_shape
  zvpCharacterRigidBodyListener
  zvpFirstPersonCharacter
  zvpFirstPersonCharacter::ControlFlags plain
  zvpFirstPersonCharacter::CharacterControls plain
  zvpFirstPersonCharacterCinfo
  zvpCharacterStateClimbing
  zvpCharacterStateFlying
  zvpCharacterStateInAir
  zvpCharacterStateJumping
  zvpCharacterStateOnGround
  zvpCharacterMovementUtil plain
  zvpCharacterMovementUtil::zvpMovementUtilInput plain
  zvpCharacterInput plain
  zvpCharacterOutput plain
  zvpCharacterContext
  zvpCharacterContext::CharacterType plain
  zvpCharacterState
  zvpCharacterStateType plain
  zvpCharacterStateManager
  zvpSurfaceInfo plain
  zvpSurfaceInfoDeprecated plain
  zvpCharacterControllerCinfo : zvReferencedObject base
  zvpCenterOfMassChangerUtil
  zvpCollisionMassChangerUtil
  zvpSoftContactUtil
  zvpFilteredSurfaceVelocityUtil
  zvpSurfaceVelocityUtil
  zvpViscoseSurfaceUtil
  zvpGroupFilterUtil plain
  zvpRemoveContactUtil plain
  zvpTransformCollapseUtil plain
  zvpTransformCollapseUtil::SharedShapeBehaviour plain
  zvpTransformCollapseUtil::Options plain
  zvpTransformCollapseUtil::Results plain
  zvpCreateShapeUtility
  zvpCreateShapeUtility::CreateShapeInput
  zvpCreateShapeUtility::ShapeInfoOutput
  zvpTazuCodeStreamer plain
  zvpShapeConverter plain
  zvpShapeKeyPath
  zvpShapeKeyPath::Iterator
  zvpShapeMergeUtility plain
  zvpShapeScalingUtility plain
  zvpShapeScalingUtility::ShapePair
  zvpShapeSharingUtil plain
  zvpShapeSharingUtil::Options plain
  zvpShapeSharingUtil::Results plain
  zvpShapeToMeshConverter plain
  zvpTklStreamer plain
  zvpTriggerVolume : zvReferencedObject base
    zvArray<zvpRigidBody*, zvContainerHeapAllocator> m_overlappingBodies
    zvArray<zvpTriggerVolume::EventInfo, zvContainerHeapAllocator> m_eventQueue
    zvpRigidBody* m_triggerBody
    zvArray<zvpRigidBody*, zvContainerHeapAllocator> m_newOverlappingBodies
  zvpTriggerVolume::EventType plain
  zvpTriggerVolume::Operation plain
  zvpTriggerVolume::EventInfo
    zvpRigidBody* m_body
  zvpShapeGenerator plain
  zvpConstraintChainUtil plain
  zvpPoweredChainMapper : zvReferencedObject base
    zvArray<zvpPoweredChainMapper::LinkInfo, zvContainerHeapAllocator> m_links
    zvArray<zvpPoweredChainMapper::Target, zvContainerHeapAllocator> m_targets
    zvArray<zvpConstraintChainInstance*, zvContainerHeapAllocator> m_chains
  zvpPoweredChainMapper::Config plain
  zvpPoweredChainMapper::ChainEndpoints
    zvpEntity* m_start
    zvpEntity* m_end
  zvpPoweredChainMapper::Target
    zvpPoweredChainData* m_chain
  zvpPoweredChainMapper::LinkInfo
    zvpConstraintInstance* m_limitConstraint
  zvpPoweredChainMapperUtil plain
  zvpConstrainedSystemFilter : zvpCollisionFilter base
    zvpCollisionFilter* m_otherFilter
  zvpDisableEntityCollisionFilter : zvpCollisionFilter base
    zvArray<zvpEntity*, zvContainerHeapAllocator> m_disabledEntities
  zvpGroupCollisionFilter : zvpCollisionFilter base
  zvpCollapseTransformsDeprecated plain
  zvpBreakOffPartsListener
  zvpBreakOffPartsListener::ContactImpulseLimitBreachedEvent
  zvpBreakOffPartsListener::ContactImpulseLimitBreachedEvent::PointInfo
  zvpBreakOffPartsUtil
  zvpBreakOffPartsUtil::BreakOffGameControlResult plain
  zvpBreakOffPartsUtil::LimitContactImpulseUtil
  zvpBreakOffPartsUtil::GameControlFunctor
  zvpBreakOffPartsUtil::LimitContactImpulseUtilDefault
  zvpBreakOffPartsUtil::LimitContactImpulseUtilCpuOnly
  zvpEntityContactCollector
  zvpEntityContactCollector::ContactPoint
  zvpImpulseAccumulator
  zvpAccurateInertiaTensorComputer plain
  zvpInertiaTensorComputer plain
  zvpKeyFrameUtility plain
  zvpKeyFrameUtility::KeyFrameInfo plain
  zvpKeyFrameUtility::AccelerationInfo plain
  zvpLazyAddToWorld
  zvpPhantomBatchMoveUtil plain
  zvpRigidBodyResetUtil
  zvpPhysicsSystemWithContacts : zvpPhysicsSystem base
    zvArray<zvpSerializedAgentNnEntry*, zvContainerHeapAllocator> m_contacts
  zvpSaveContactPointsEndianUtil plain
  zvpSaveContactPointsUtil plain
  zvpSaveContactPointsUtil::SavePointsInput plain
  zvpSaveContactPointsUtil::LoadPointsInput plain
  zvpSerializedTrack1nInfo
    zvArray<zvpAgent1nSector*, zvContainerHeapAllocator> m_sectors
    zvArray<zvpSerializedSubTrack1nInfo*, zvContainerHeapAllocator> m_subTracks
  zvpSerializedSubTrack1nInfo plain
  zvpSerializedAgentNnEntry : zvReferencedObject base
    zvpEntity* m_bodyA
    zvpEntity* m_bodyB
    zvArray<zvUint8, zvContainerHeapAllocator> m_propertiesStream
    zvArray<zvContactPoint, zvContainerHeapAllocator> m_contactPoints
    zvArray<zvUint8, zvContainerHeapAllocator> m_cpIdMgr
    zvpSerializedTrack1nInfo m_trackInfo
  zvpSerializedAgentNnEntry::SerializedAgentType plain
  zvpSystemScalingUtility plain
  zvpSuspendInactiveAgentsUtil
  zvpSuspendInactiveAgentsUtil::OperationMode plain
  zvpSuspendInactiveAgentsUtil::InitContactsMode plain
  zvpVariableTimestepper plain
  zvpGeometryConverter plain
  zvpSerializedDisplayMarker : zvReferencedObject base
  zvpSerializedDisplayMarkerList : zvReferencedObject base
    zvArray<zvpSerializedDisplayMarker*, zvContainerHeapAllocator> m_markers
  zvpSerializedDisplayRbTransforms : zvReferencedObject base
    zvArray<zvpSerializedDisplayRbTransforms::DisplayTransformPair, zvContainerHeapAllocator> m_transforms
  zvpSerializedDisplayRbTransforms::DisplayTransformPair
    zvpRigidBody* m_rb
  zvpDisplayBindingData : zvReferencedObject base
    zvArray<zvpDisplayBindingData::RigidBody*, zvContainerHeapAllocator> m_rigidBodyBindings
    zvArray<zvpDisplayBindingData::PhysicsSystem*, zvContainerHeapAllocator> m_physicsSystemBindings
  zvpDisplayBindingData::RigidBody : zvReferencedObject base
    zvpRigidBody* m_rigidBody
    zvReferencedObject* m_displayObjectPtr
  zvpDisplayBindingData::PhysicsSystem : zvReferencedObject base
    zvArray<zvpDisplayBindingData::RigidBody*, zvContainerHeapAllocator> m_bindings
    zvpPhysicsSystem* m_system
  zvpZentovSnapshot plain
  zvpZentovSnapshot::SnapshotOptionsBits plain
  zvpZentovSnapshot::ConvertListener
  zvpZentovSnapshot::Options plain
  zvpPhysicsData : zvReferencedObject base
    zvpWorldCinfo* m_worldCinfo
    zvArray<zvpPhysicsSystem*, zvContainerHeapAllocator> m_systems
  zvpPhysicsData::SplitPhysicsSystemsOutput
    zvpPhysicsSystem* m_unconstrainedFixedBodies
    zvpPhysicsSystem* m_unconstrainedKeyframedBodies
    zvpPhysicsSystem* m_unconstrainedMovingBodies
    zvpPhysicsSystem* m_phantoms
    zvArray<zvpPhysicsSystem*, zvContainerHeapAllocator> m_constrainedSystems
  zvpPhysicsToSceneDataBridge
  zvpPhysicsToSceneDataBridge::RootLevelContainer
  zvpShapeHashUtil plain
  zvpUserShapeHashUtil
  zvpUserShapeHashUtil::UserShapeHashFunctions plain
  zvpActiveContactPointViewer
  zvpBroadphaseViewer
  zvpCollideDebugUtil plain
  zvpContactPointViewer
  zvpConvexRadiusBuilder
  zvpConvexRadiusBuilder::zvpConvexRadiusBuilderEnvironment plain
  zvpUserConvexRadiusBuilder
  zvpUserConvexRadiusBuilder::UserShapeBuilder plain
  zvpConvexRadiusViewer
  zvpConvexRadiusViewer::WorldToEntityData
  zvpInactiveContactPointViewer
  zvpInconsistentWindingViewer
  zvpMidphaseViewer
  zvpShapeDisplayViewer
  zvpShapeDisplayViewer::ShapeDisplayViewerOptions
  zvpShapeDisplayViewer::WorldToEntityData
  zvpToiContactPointViewer
  zvpToiCountViewer
  zvpToiCountViewer::DisplayPosition plain
  zvpWeldingViewer
  zvpConstraintChainDrawer plain
  zvpConstraintViewer
  zvpPhantomDisplayViewer
  zvpUserShapePhantomTypeIdentifier
  zvpRigidBodyCentreOfMassViewer
  zvpRigidBodyInertiaViewer
  zvpRigidBodyLocalFrameViewer
  zvpSimulationIslandViewer
  zvpSingleBodyConstraintViewer
  zvpSweptTransformDisplayViewer
  zvpSweptTransformDisplayViewer::WorldToEntityData
  zvpWorldSnapshotViewer
  zvpWorldSnapshotViewer::Type plain
  zvpWorldViewerBase
  zvpMousePickingViewer
  zvpVehicleViewer
  zvpShapeContinueData
  zvpShapeDisplayBuilder
  zvpShapeDisplayBuilder::zvpShapeDisplayBuilderEnvironment plain
  zvpUserShapeDisplayBuilder
  zvpUserShapeDisplayBuilder::UserShapeBuilder plain
  zvpPhysicsContextWorldListener
  zvpPhysicsContext
  zvpBallGun : zvpFirstPersonGun base
    zvQueue<zvpRigidBody*>* m_addedBodies
  zvpFirstPersonGunBulletListener : zvReferencedObject base
  zvpFirstPersonGun : zvReferencedObject base
    zvStringPtr m_name
    zvArray<zvpFirstPersonGunBulletListener*, zvContainerHeapAllocator> m_listeners
  zvpFirstPersonGun::Type plain
  zvpFirstPersonGun::KeyboardKey plain
  zvpFirstPersonGun::SweepSphereOut
    zvpRigidBody* m_body
  zvpGravityGun : zvpFirstPersonGun base
    zvArray<zvpRigidBody*, zvContainerHeapAllocator> m_grabbedBodies
  zvpMountedBallGun : zvpBallGun base
  zvpGunProjectile : zvReferencedObject base
    zvpRigidBody* m_body
    zvpProjectileGun* m_gun
  zvpGunProjectile::Flags plain
  zvpProjectileGun : zvpFirstPersonGun base
    zvArray<zvpGunProjectile*, zvContainerHeapAllocator> m_projectiles
    zvpWorld* m_world
    void* m_kalvernWorld
)golden";
} // namespace zvpTest
