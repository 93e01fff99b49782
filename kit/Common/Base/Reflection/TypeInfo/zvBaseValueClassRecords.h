/*
 * Declares global reflection objects that other sources refer to by address, so a member table can
 * point at a record that is defined elsewhere. Two kinds are kept side by side: a zvClass record
 * and a zvTypeInfo, tied to each other by the shared name stem, as in zvSphereClass and
 * zvSphereTypeInfo. The pairing is not complete in either direction, so look for both names before
 * relying on one. Two functions with empty steps round off the set for types that need no work
 * when finished or cleaned up.
 */
#pragma once

// Class records and constant type infos of the base library's small value
// classes, sets, bit fields and attribute classes.

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

// The records are declared without const, unlike the type infos below, so a definition has to be
// non-const as well. This first one is the only record here with no type info of the same stem in
// this header.
extern zvClass zvBaseObjectClass;
extern zvClass zvSphereClass;
extern zvClass zvAabbHalfClass;
extern zvClass zvFloat16Class;
extern zvClass zvFloat16TransformClass;
extern zvClass zvPackedVector3Class;
extern zvClass zvPackedVector8_3Class;
extern zvClass zvContactPointClass;
extern zvClass zvContactPointMaterialClass;
extern zvClass zvSimplePropertyValueClass;
extern zvClass zvSimplePropertyClass;
extern zvClass zvIntRealPairClass;
extern zvClass zvQTransformClass;

extern zvClass zvSetIntRealPairClass;
extern zvClass zvSetUint32BaseClass;
extern zvClass zvSetUint64BaseClass;
extern zvClass zvSetIntFloatPairClass;
extern zvClass zvSetUint32Class;
extern zvClass zvSetUint64Class;

extern zvClass zvBitFieldStorageClass;
extern zvClass zvOffsetBitFieldStorageClass;
extern zvClass zvBitFieldBaseClass;
extern zvClass zvOffsetBitFieldBaseClass;
extern zvClass zvBitFieldClass;
extern zvClass zvOffsetBitFieldClass;

extern zvClass zvArrayTypeAttributeClass;
extern zvClass zvDataObjectTypeAttributeClass;
extern zvClass zvDescriptionAttributeClass;
extern zvClass zvDocumentationAttributeClass;
extern zvClass zvGizmoAttributeClass;
extern zvClass zvLinkAttributeClass;
extern zvClass zvModelerNodeTypeAttributeClass;
extern zvClass zvPostFinishAttributeClass;
extern zvClass zvRangeInt32AttributeClass;
extern zvClass zvRangeRealAttributeClass;
extern zvClass zvScriptableAttributeClass;
extern zvClass zvSemanticsAttributeClass;
extern zvClass zvUiAttributeClass;

// These are const objects with external linkage. A const object at namespace scope is otherwise
// local to its source file in C++, so the defining file must see this extern declaration or write
// extern itself.
extern const zvTypeInfo zvSphereTypeInfo;
extern const zvTypeInfo zvAabbHalfTypeInfo;
extern const zvTypeInfo zvFloat16TypeInfo;
extern const zvTypeInfo zvFloat16TransformTypeInfo;
extern const zvTypeInfo zvPackedVector3TypeInfo;
extern const zvTypeInfo zvPackedVector8_3TypeInfo;
extern const zvTypeInfo zvContactPointTypeInfo;
extern const zvTypeInfo zvContactPointMaterialTypeInfo;
extern const zvTypeInfo zvSimplePropertyValueTypeInfo;
extern const zvTypeInfo zvSimplePropertyTypeInfo;
extern const zvTypeInfo zvIntRealPairTypeInfo;
extern const zvTypeInfo zvQTransformTypeInfo;
extern const zvTypeInfo zvSetIntFloatPairTypeInfo;
extern const zvTypeInfo zvSetUint32TypeInfo;
extern const zvTypeInfo zvSetUint64TypeInfo;
extern const zvTypeInfo zvBitFieldTypeInfo;
extern const zvTypeInfo zvOffsetBitFieldTypeInfo;
extern const zvTypeInfo zvArrayTypeAttributeTypeInfo;
extern const zvTypeInfo zvDataObjectTypeAttributeTypeInfo;
extern const zvTypeInfo zvDescriptionAttributeTypeInfo;
extern const zvTypeInfo zvDocumentationAttributeTypeInfo;
extern const zvTypeInfo zvGizmoAttributeTypeInfo;
extern const zvTypeInfo zvLinkAttributeTypeInfo;
extern const zvTypeInfo zvModelerNodeTypeAttributeTypeInfo;
extern const zvTypeInfo zvPostFinishAttributeTypeInfo;
extern const zvTypeInfo zvRangeInt32AttributeTypeInfo;
extern const zvTypeInfo zvRangeRealAttributeTypeInfo;
extern const zvTypeInfo zvScriptableAttributeTypeInfo;
extern const zvTypeInfo zvSemanticsAttributeTypeInfo;
extern const zvTypeInfo zvUiAttributeTypeInfo;

// The first seven names of this block have no class record in this header. Two of those records,
// zvClassEnumItemClass and zvCustomAttributesAttributeClass, are declared in
// zvReflectionClassRecords.h, which in turn does not declare their type infos. The rest of the
// block completes the set and bit field records above.
extern const zvTypeInfo zvMonitorStreamColorTableColorPairTypeInfo;
extern const zvTypeInfo zvMonitorStreamStringMapStringMapTypeInfo;
extern const zvTypeInfo zvTraceStreamTitleTypeInfo;
extern const zvTypeInfo zvRefCountedPropertiesEntryTypeInfo;
extern const zvTypeInfo zvGeometryTriangleTypeInfo;
extern const zvTypeInfo zvCustomAttributesAttributeTypeInfo;
extern const zvTypeInfo zvClassEnumItemTypeInfo;
extern const zvTypeInfo zvSetIntRealPairTypeInfo;
extern const zvTypeInfo zvSetUint32BaseTypeInfo;
extern const zvTypeInfo zvSetUint64BaseTypeInfo;
extern const zvTypeInfo zvBitFieldStorageTypeInfo;
extern const zvTypeInfo zvOffsetBitFieldStorageTypeInfo;
extern const zvTypeInfo zvBitFieldBaseTypeInfo;
extern const zvTypeInfo zvOffsetBitFieldBaseTypeInfo;

/// Empty finish and clean-up steps of plain records.
void zvBaseValue_finishNothing(void* object, int finishFlag);
// Takes the object as an untyped pointer, so one function can serve many types.
// zvReflectionRecords_cleanupNothing has the same signature.
void zvBaseValue_cleanupNothing(void* object);
