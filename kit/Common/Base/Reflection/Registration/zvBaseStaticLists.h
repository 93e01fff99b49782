// The base library's entries of the module's static class list and static
// type-info list, in link order, from the library's record list (TYPE_INFO:
// the type info holds a virtual table; CONSTANT: a wholly constant type info;
// NONE: no type info). A module's registration unit includes this file once
// per list and group, with ZV_STATIC_LIST_ENTRY(GROUP, CLASS, TYPE_INFO)
// defined to pick rows.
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
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#define ZV_BASE_CLASS_RECORDS(X)                                                                                       \
    X(zvLocalFrame, NONE)                                                                                              \
    X(zvLocalFrameGroup, TYPE_INFO)                                                                                    \
    X(zvSimpleLocalFrame, TYPE_INFO)                                                                                   \
    X(zvMonitorStreamColorTableColorPair, CONSTANT)                                                                    \
    X(zvMonitorStreamColorTable, TYPE_INFO)                                                                            \
    X(zvMonitorStreamFrameInfo, CONSTANT)                                                                              \
    X(zvMonitorStreamStringMapStringMap, CONSTANT)                                                                     \
    X(zvMonitorStreamStringMap, CONSTANT)                                                                              \
    X(zvUuid, CONSTANT)                                                                                                \
    X(zvArrayTypeAttribute, CONSTANT)                                                                                  \
    X(zvDataObjectTypeAttribute, CONSTANT)                                                                             \
    X(zvDescriptionAttribute, CONSTANT)                                                                                \
    X(zvDocumentationAttribute, CONSTANT)                                                                              \
    X(zvGizmoAttribute, CONSTANT)                                                                                      \
    X(zvLinkAttribute, CONSTANT)                                                                                       \
    X(zvModelerNodeTypeAttribute, CONSTANT)                                                                            \
    X(zvPostFinishAttribute, CONSTANT)                                                                                 \
    X(zvRangeInt32Attribute, CONSTANT)                                                                                 \
    X(zvRangeRealAttribute, CONSTANT)                                                                                  \
    X(zvScriptableAttribute, CONSTANT)                                                                                 \
    X(zvSemanticsAttribute, CONSTANT)                                                                                  \
    X(zvUiAttribute, CONSTANT)                                                                                         \
    X(zvUFloat8, CONSTANT)                                                                                             \
    X(zvTraceStreamTitle, CONSTANT)                                                                                    \
    X(zvSweptTransformf, CONSTANT)                                                                                     \
    X(zvSphere, CONSTANT)                                                                                              \
    X(zvSimpleProperty, CONSTANT)                                                                                      \
    X(zvSimplePropertyValue, CONSTANT)                                                                                 \
    X(zvIntRealPair, CONSTANT)                                                                                         \
    X(zvSetIntFloatPair, CONSTANT)                                                                                     \
    X(zvSetUint32, CONSTANT)                                                                                           \
    X(zvSetUint64, CONSTANT)                                                                                           \
    X(zvSetIntRealPair, CONSTANT)                                                                                      \
    X(zvSetUint32Base, CONSTANT)                                                                                       \
    X(zvSetUint64Base, CONSTANT)                                                                                       \
    X(zvRefCountedPropertiesEntry, CONSTANT)                                                                           \
    X(zvRefCountedProperties, CONSTANT)                                                                                \
    X(zvQTransformf, CONSTANT)                                                                                         \
    X(zvQTransform, CONSTANT)                                                                                          \
    X(zvPackedVector3, CONSTANT)                                                                                       \
    X(zvPackedVector8_3, CONSTANT)                                                                                     \
    X(zvBitField, CONSTANT)                                                                                            \
    X(zvBitFieldBase, CONSTANT)                                                                                        \
    X(zvOffsetBitFieldBase, CONSTANT)                                                                                  \
    X(zvBitFieldStorage, CONSTANT)                                                                                     \
    X(zvOffsetBitField, CONSTANT)                                                                                      \
    X(zvOffsetBitFieldStorage, CONSTANT)                                                                               \
    X(zvMultiThreadCheck, CONSTANT)                                                                                    \
    X(zvMotionState, CONSTANT)                                                                                         \
    X(zvGeometryTriangle, CONSTANT)                                                                                    \
    X(zvGeometry, TYPE_INFO)                                                                                           \
    X(zvFourTransposedPointsf, CONSTANT)                                                                               \
    X(zvFloat16Transform, CONSTANT)                                                                                    \
    X(zvFloat16, CONSTANT)                                                                                             \
    X(zvCustomAttributesAttribute, CONSTANT)                                                                           \
    X(zvCustomAttributes, CONSTANT)                                                                                    \
    X(zvContactPointMaterial, CONSTANT)                                                                                \
    X(zvContactPoint, CONSTANT)                                                                                        \
    X(zvColor, CONSTANT)                                                                                               \
    X(zvClassMember, CONSTANT)                                                                                         \
    X(zvClassEnumItem, CONSTANT)                                                                                       \
    X(zvClassEnum, CONSTANT)                                                                                           \
    X(zvClass, CONSTANT)                                                                                               \
    X(zvAabb, CONSTANT)                                                                                                \
    X(zvAabbUint32, CONSTANT)                                                                                          \
    X(zvAabbHalf, CONSTANT)                                                                                            \
    X(zvAabb16, CONSTANT)                                                                                              \
    X(zvReferencedObject, TYPE_INFO)                                                                                   \
    X(zvBaseObject, TYPE_INFO)                                                                                         \
    X(zvStringObject, TYPE_INFO)
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZV_BASE_CLASS_RECORDS(ZV_STATIC_LIST_ROW)
#endif
