#pragma once

// The base library's class records in link order: parents, versions, flags,
// list membership, scoped names, and for the fully described classes their
// enums, members and defaults (the form of Support/zvRecordsGolden.h).

inline const char zvBaseRecordsGolden[] = R"golden(
zvLocalFrame : zvReferencedObject no type info
zvLocalFrameGroup : zvReferencedObject
zvSimpleLocalFrame : zvLocalFrame version 1
  transform TYPE_TRANSFORM TYPE_VOID - 0 0
  children TYPE_ARRAY TYPE_POINTER zvLocalFrame 0 0
  parentFrame TYPE_POINTER TYPE_STRUCT zvLocalFrame 0 NOT_OWNED
  group TYPE_POINTER TYPE_STRUCT zvLocalFrameGroup 0 0
  name TYPE_STRINGPTR TYPE_VOID - 0 0
zvMonitorStreamColorTableColorPair scoped !zvMonitorStreamColorTable::ColorPair
zvMonitorStreamColorTable : zvReferencedObject
zvMonitorStreamFrameInfo
  enum AbsoluteTimeCounter: ABSOLUTE_TIME_TIMER_0=0, ABSOLUTE_TIME_TIMER_1=1, ABSOLUTE_TIME_NOT_TIMED=-1
  heading TYPE_STRINGPTR TYPE_VOID - 0 0
  indexOfTimer0 TYPE_INT32 TYPE_VOID - 0 0
  indexOfTimer1 TYPE_INT32 TYPE_VOID - 0 0
  absoluteTimeCounter TYPE_ENUM TYPE_UINT32 enum:AbsoluteTimeCounter 0 0
  timerFactor0 TYPE_REAL TYPE_VOID - 0 0
  timerFactor1 TYPE_REAL TYPE_VOID - 0 0
  threadId TYPE_INT32 TYPE_VOID - 0 0
  frameStreamStart TYPE_INT32 TYPE_VOID - 0 0
  frameStreamEnd TYPE_INT32 TYPE_VOID - 0 0
zvMonitorStreamStringMapStringMap scoped !zvMonitorStreamStringMap::StringMap
zvMonitorStreamStringMap
zvUuid version 1
  data TYPE_UINT32 TYPE_VOID - 4 0
zvArrayTypeAttribute
  enum ArrayType: NONE=0, POINTSOUP=1, ENTITIES=2
  type TYPE_ENUM TYPE_INT8 enum:ArrayType 0 0
zvDataObjectTypeAttribute
  typeName TYPE_CSTRING TYPE_VOID - 0 0
zvDescriptionAttribute
  string TYPE_CSTRING TYPE_VOID - 0 0
zvDocumentationAttribute
  docsSectionTag TYPE_CSTRING TYPE_VOID - 0 0
zvGizmoAttribute
  enum GizmoType: POINT=0, SPHERE=1, PLANE=2, ARROW=3
  visible TYPE_BOOL TYPE_VOID - 0 0
  label TYPE_CSTRING TYPE_VOID - 0 0
  type TYPE_ENUM TYPE_INT8 enum:GizmoType 0 0
zvLinkAttribute
  enum Link: NONE=0, DIRECT_LINK=1, CHILD=2, MESH=3, PARENT_NAME=4, IMGSELECT=5
  type TYPE_ENUM TYPE_INT8 enum:Link 0 0
zvModelerNodeTypeAttribute
  enum ModelerType: DEFAULT=0, LOCATOR=1
  type TYPE_ENUM TYPE_INT8 enum:ModelerType 0 0
zvPostFinishAttribute
  postFinishFunction TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
zvRangeInt32Attribute
  absmin TYPE_INT32 TYPE_VOID - 0 0
  absmax TYPE_INT32 TYPE_VOID - 0 0
  softmin TYPE_INT32 TYPE_VOID - 0 0
  softmax TYPE_INT32 TYPE_VOID - 0 0
zvRangeRealAttribute
  absmin TYPE_REAL TYPE_VOID - 0 0
  absmax TYPE_REAL TYPE_VOID - 0 0
  softmin TYPE_REAL TYPE_VOID - 0 0
  softmax TYPE_REAL TYPE_VOID - 0 0
zvScriptableAttribute
zvSemanticsAttribute
  enum Semantics: UNKNOWN=0, DISTANCE=1, ANGLE=2, NORMAL=3, POSITION=4, COSINE_ANGLE=5
  type TYPE_ENUM TYPE_INT8 enum:Semantics 0 0
zvUiAttribute version 4
  enum HideCriteria: NONE=0, MODELER_IS_MAX=1, MODELER_IS_MAYA=2, UI_SCHEME_A=4, UI_SCHEME_B=8
  visible TYPE_BOOL TYPE_VOID - 0 0
  editable TYPE_BOOL TYPE_VOID - 0 0
  hideCriteria TYPE_ENUM TYPE_INT8 enum:HideCriteria 0 0
  label TYPE_CSTRING TYPE_VOID - 0 0
  group TYPE_CSTRING TYPE_VOID - 0 0
  hideBaseClassMembers TYPE_CSTRING TYPE_VOID - 0 0
  endGroup TYPE_BOOL TYPE_VOID - 0 0
  endGroup2 TYPE_BOOL TYPE_VOID - 0 0
  advanced TYPE_BOOL TYPE_VOID - 0 0
zvUFloat8
zvTraceStreamTitle version 1 not serializable scoped !zvTraceStream::Title
zvSweptTransformf
zvSphere
zvSimpleProperty version 2
zvSimplePropertyValue version 1
zvIntRealPair
zvSetIntFloatPair : zvSetzvIntRealPairzvContainerHeapAllocatorzvMapOperationszvIntRealPair
zvSetUint32 : zvSetunsignedintzvContainerHeapAllocatorzvMapOperationsunsignedint
zvSetUint64 : zvSetunsignedlonglongzvContainerHeapAllocatorzvMapOperationsunsignedlonglong
zvSetzvIntRealPairzvContainerHeapAllocatorzvMapOperationszvIntRealPair
zvSetunsignedintzvContainerHeapAllocatorzvMapOperationsunsignedint
zvSetunsignedlonglongzvContainerHeapAllocatorzvMapOperationsunsignedlonglong
zvRefCountedPropertiesEntry scoped !zvRefCountedProperties::Entry
zvRefCountedProperties version 1
  enum ReferenceCountHandling: REFERENCE_COUNT_INCREMENT=0, REFERENCE_COUNT_IGNORE=1
zvQTransformf
zvQTransform : zvQTransformf version 2
zvPackedVector3
zvPackedVector8_3
zvBitField : zvBitFieldBasezvBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator version 2
zvBitFieldBasezvBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator
zvBitFieldBasezvOffsetBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator
zvBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator
zvOffsetBitField : zvBitFieldBasezvOffsetBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator
zvOffsetBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator
zvMultiThreadCheck
  enum AccessType: ZV_ACCESS_IGNORE=0, ZV_ACCESS_RO=1, ZV_ACCESS_RW=2
  enum ReadMode: THIS_OBJECT_ONLY=0, RECURSIVE=1
  threadId TYPE_UINT32 TYPE_VOID - 0 SERIALIZE_IGNORED
  stackTraceId TYPE_INT32 TYPE_VOID - 0 SERIALIZE_IGNORED
  markCount TYPE_UINT16 TYPE_VOID - 0 SERIALIZE_IGNORED
  markBitStack TYPE_UINT16 TYPE_VOID - 0 SERIALIZE_IGNORED
zvMotionState version 3
zvGeometryTriangle scoped !zvGeometry::Triangle
zvGeometry : zvReferencedObject version 1
  enum GeometryType: GEOMETRY_STATIC=0, GEOMETRY_DYNAMIC_VERTICES=1
zvFourTransposedPointsf
zvFloat16Transform
zvFloat16
zvCustomAttributesAttribute scoped !zvCustomAttributes::Attribute
  name TYPE_CSTRING TYPE_VOID - 0 0
  value TYPE_VARIANT TYPE_VOID - 0 0
zvCustomAttributes
  attributes TYPE_SIMPLEARRAY TYPE_STRUCT zvCustomAttributesAttribute 0 0
zvContactPointMaterial version 1
  enum FlagEnum: CONTACT_IS_NEW=1, CONTACT_USES_SOLVER_PATH2=2, CONTACT_BREAKOFF_OBJECT_ID_SMALLER=4, CONTACT_IS_DISABLED=8
  userData TYPE_ULONG TYPE_VOID - 0 0
  friction TYPE_STRUCT TYPE_VOID zvUFloat8 0 0
  restitution TYPE_UINT8 TYPE_VOID - 0 0
  maxImpulse TYPE_STRUCT TYPE_VOID zvUFloat8 0 0
  flags TYPE_UINT8 TYPE_VOID - 0 0
  defaults -2 -1 -1 -1 -1
zvContactPoint
zvColor
zvClassMember
  enum Type: TYPE_VOID=0, TYPE_BOOL=1, TYPE_CHAR=2, TYPE_INT8=3, TYPE_UINT8=4, TYPE_INT16=5, TYPE_UINT16=6, TYPE_INT32=7, TYPE_UINT32=8, TYPE_INT64=9, TYPE_UINT64=10, TYPE_REAL=11, TYPE_VECTOR4=12, TYPE_QUATERNION=13, TYPE_MATRIX3=14, TYPE_ROTATION=15, TYPE_QSTRANSFORM=16, TYPE_MATRIX4=17, TYPE_TRANSFORM=18, TYPE_ZERO=19, TYPE_POINTER=20, TYPE_FUNCTIONPOINTER=21, TYPE_ARRAY=22, TYPE_INPLACEARRAY=23, TYPE_ENUM=24, TYPE_STRUCT=25, TYPE_SIMPLEARRAY=26, TYPE_HOMOGENEOUSARRAY=27, TYPE_VARIANT=28, TYPE_CSTRING=29, TYPE_ULONG=30, TYPE_FLAGS=31, TYPE_HALF=32, TYPE_STRINGPTR=33, TYPE_RELARRAY=34, TYPE_MAX=35
  enum FlagValues: FLAGS_NONE=0, ALIGN_8=128, ALIGN_16=256, NOT_OWNED=512, SERIALIZE_IGNORED=1024, ALIGN_32=2048, ALIGN_REAL=256
  enum DeprecatedFlagValues: DEPRECATED_SIZE_8=8, DEPRECATED_ENUM_8=8, DEPRECATED_SIZE_16=16, DEPRECATED_ENUM_16=16, DEPRECATED_SIZE_32=32, DEPRECATED_ENUM_32=32
  name TYPE_CSTRING TYPE_VOID - 0 0
  class TYPE_POINTER TYPE_STRUCT zvClass 0 0
  enum TYPE_POINTER TYPE_STRUCT zvClassEnum 0 0
  type TYPE_ENUM TYPE_UINT8 enum:Type 0 0
  subtype TYPE_ENUM TYPE_UINT8 enum:Type 0 0
  cArraySize TYPE_INT16 TYPE_VOID - 0 0
  flags TYPE_FLAGS TYPE_UINT16 enum:FlagValues 0 0
  offset TYPE_UINT16 TYPE_VOID - 0 0
  attributes TYPE_POINTER TYPE_STRUCT zvCustomAttributes 0 SERIALIZE_IGNORED
zvClassEnumItem scoped !zvClassEnum::Item
  value TYPE_INT32 TYPE_VOID - 0 0
  name TYPE_CSTRING TYPE_VOID - 0 0
zvClassEnum
  enum FlagValues: FLAGS_NONE=0
  name TYPE_CSTRING TYPE_VOID - 0 0
  items TYPE_SIMPLEARRAY TYPE_STRUCT zvClassEnumItem 0 0
  attributes TYPE_POINTER TYPE_STRUCT zvCustomAttributes 0 SERIALIZE_IGNORED
  flags TYPE_FLAGS TYPE_UINT32 enum:FlagValues 0 0
zvClass version 1
  enum SignatureFlags: SIGNATURE_LOCAL=1
  enum FlagValues: FLAGS_NONE=0, FLAGS_NOT_SERIALIZABLE=1
  name TYPE_CSTRING TYPE_VOID - 0 0
  parent TYPE_POINTER TYPE_STRUCT zvClass 0 0
  objectSize TYPE_INT32 TYPE_VOID - 0 0
  numImplementedInterfaces TYPE_INT32 TYPE_VOID - 0 0
  declaredEnums TYPE_SIMPLEARRAY TYPE_STRUCT zvClassEnum 0 0
  declaredMembers TYPE_SIMPLEARRAY TYPE_STRUCT zvClassMember 0 0
  defaults TYPE_POINTER TYPE_VOID - 0 SERIALIZE_IGNORED
  attributes TYPE_POINTER TYPE_STRUCT zvCustomAttributes 0 SERIALIZE_IGNORED
  flags TYPE_FLAGS TYPE_UINT32 enum:FlagValues 0 0
  describedVersion TYPE_INT32 TYPE_VOID - 0 0
zvAabb
zvAabbUint32
zvAabbHalf version 1
zvAabb16
zvReferencedObject : zvBaseObject
zvBaseObject
zvStringObject : zvReferencedObject
zvOstream not listed
zvBufferedStreamWriter not listed
zvArrayStreamWriter not listed
)golden";
