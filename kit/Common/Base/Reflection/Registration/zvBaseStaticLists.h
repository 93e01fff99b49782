// The base library's entries of the module's static class list and static
// type-info list, in link order. One source for both lists: each row names a
// class record, its type info and its group (VTABLE: the type info holds a
// virtual table; CONSTANT: a wholly constant type info; NONE: no type info).
// A module's registration unit includes this file once per list and group,
// with ZV_STATIC_LIST_ENTRY(GROUP, CLASS, TYPE_INFO) defined to pick rows.
//
// zvOstream, zvBufferedStreamWriter, zvArrayStreamWriter, the older
// reflection records and zvDefaultMemoryTracker are in neither list.

#ifndef ZV_BASE_STATIC_LIST_DECLARATIONS
#define ZV_BASE_STATIC_LIST_DECLARATIONS
#include <Common/Base/Container/String/zvStringObject.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvLocalFrame.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvLocalFrameGroup.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvSimpleLocalFrame.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Base/Types/Properties/zvRefCountedProperties.h>
#include <Common/Base/Types/Uuid/zvUuid.h>
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZV_STATIC_LIST_ENTRY(NONE, zvLocalFrameClass, ZV_NULL)
ZV_STATIC_LIST_ENTRY(VTABLE, zvLocalFrameGroupClass, zvLocalFrameGroupTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvSimpleLocalFrameClass, zvSimpleLocalFrameTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvMonitorStreamColorTableColorPairClass, zvMonitorStreamColorTableColorPairTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvMonitorStreamColorTableClass, zvMonitorStreamColorTableTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvMonitorStreamFrameInfoClass, zvMonitorStreamFrameInfoTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvMonitorStreamStringMapStringMapClass, zvMonitorStreamStringMapStringMapTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvMonitorStreamStringMapClass, zvMonitorStreamStringMapTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvUuidClass, zvUuidTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvArrayTypeAttributeClass, zvArrayTypeAttributeTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvDataObjectTypeAttributeClass, zvDataObjectTypeAttributeTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvDescriptionAttributeClass, zvDescriptionAttributeTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvDocumentationAttributeClass, zvDocumentationAttributeTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvGizmoAttributeClass, zvGizmoAttributeTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvLinkAttributeClass, zvLinkAttributeTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvModelerNodeTypeAttributeClass, zvModelerNodeTypeAttributeTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvPostFinishAttributeClass, zvPostFinishAttributeTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvRangeInt32AttributeClass, zvRangeInt32AttributeTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvRangeRealAttributeClass, zvRangeRealAttributeTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvScriptableAttributeClass, zvScriptableAttributeTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvSemanticsAttributeClass, zvSemanticsAttributeTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvUiAttributeClass, zvUiAttributeTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvUFloat8Class, zvUFloat8TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvTraceStreamTitleClass, zvTraceStreamTitleTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvSweptTransformfClass, zvSweptTransformfTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvSphereClass, zvSphereTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvSimplePropertyClass, zvSimplePropertyTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvSimplePropertyValueClass, zvSimplePropertyValueTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvIntRealPairClass, zvIntRealPairTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvSetIntFloatPairClass, zvSetIntFloatPairTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvSetUint32Class, zvSetUint32TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvSetUint64Class, zvSetUint64TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvSetIntRealPairClass, zvSetIntRealPairTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvSetUint32BaseClass, zvSetUint32BaseTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvSetUint64BaseClass, zvSetUint64BaseTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvRefCountedPropertiesEntryClass, zvRefCountedPropertiesEntryTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvRefCountedPropertiesClass, zvRefCountedPropertiesTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvQTransformfClass, zvQTransformfTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvQTransformClass, zvQTransformTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvPackedVector3Class, zvPackedVector3TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvPackedVector8_3Class, zvPackedVector8_3TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvBitFieldClass, zvBitFieldTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvBitFieldBaseClass, zvBitFieldBaseTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvOffsetBitFieldBaseClass, zvOffsetBitFieldBaseTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvBitFieldStorageClass, zvBitFieldStorageTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvOffsetBitFieldClass, zvOffsetBitFieldTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvOffsetBitFieldStorageClass, zvOffsetBitFieldStorageTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvMultiThreadCheckClass, zvMultiThreadCheckTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvMotionStateClass, zvMotionStateTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvGeometryTriangleClass, zvGeometryTriangleTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvGeometryClass, zvGeometryTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvFourTransposedPointsfClass, zvFourTransposedPointsfTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvFloat16TransformClass, zvFloat16TransformTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvFloat16Class, zvFloat16TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvCustomAttributesAttributeClass, zvCustomAttributesAttributeTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvCustomAttributesClass, zvCustomAttributesTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvContactPointMaterialClass, zvContactPointMaterialTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvContactPointClass, zvContactPointTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvColorClass, zvColorTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvClassMemberClass, zvClassMemberTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvClassEnumItemClass, zvClassEnumItemTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvClassEnumClass, zvClassEnumTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvClassClass, zvClassTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvAabbClass, zvAabbTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvAabbUint32Class, zvAabbUint32TypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvAabbHalfClass, zvAabbHalfTypeInfo)
ZV_STATIC_LIST_ENTRY(CONSTANT, zvAabb16Class, zvAabb16TypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvReferencedObjectClass, zvReferencedObjectTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvBaseObjectClass, zvBaseObjectTypeInfo)
ZV_STATIC_LIST_ENTRY(VTABLE, zvStringObjectClass, zvStringObjectTypeInfo)
#endif
