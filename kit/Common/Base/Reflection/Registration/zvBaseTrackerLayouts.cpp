// The base library's memory-tracker layouts, under the scope names the
// tracker reports them by. Plain types (no references to other memory) are
// TYPE_BASIC records; classes list their pointer-bearing members only.
// Sizes, alignments and offsets come from the compiler; a value that does
// not fit its 8- or 16-bit field fails the build.

#include <Common/Base/Algorithm/Collide/1AxisSweep/zv1AxisSweep.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Algorithm/UnionFind/zvUnionFind.h>
#include <Common/Base/Math/Matrix/zvMatrix3d.h>
#include <Common/Base/Math/Matrix/zvMatrix3f.h>
#include <Common/Base/Math/Matrix/zvMatrix4d.h>
#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Base/Math/Matrix/zvMatrix6f.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/Base/Math/Matrix/zvTransformd.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/QTransform/zvQTransformd.h>
#include <Common/Base/Math/QsTransform/zvQsTransformd.h>
#include <Common/Base/Math/QsTransform/zvQsTransformf.h>
#include <Common/Base/Math/Quaternion/zvQuaterniond.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Math/Types/zvStepInfo.h>
#include <Common/Base/Math/Vector/zvIntVector.h>
#include <Common/Base/Math/Vector/zvSimdDouble64.h>
#include <Common/Base/Math/Vector/zvSimdReal.h>
#include <Common/Base/Math/Vector/zvVector2f.h>
#include <Common/Base/Math/Vector/zvVector4d.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Common/Base/Types/zvRefVariant.h>
#include <Common/Base/Container/Array/zvArrayUtil.h>
#include <Common/Base/Container/PointerMultiMap/zvMultiMap.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Container/StringMap/zvCachedHashMap.h>
#include <Common/Base/Container/SubString/zvSubString.h>
#include <Common/Base/Math/Vector/zvVector4fComparison.h>
#include <Common/Base/Math/Vector/zvVectorConstants.h>
#include <Common/Base/Math/zvMathTypes.h>
#include <Common/Base/Memory/Tracker/Default/zvDefaultMemoryTrackerAllocator.h>
#include <Common/Base/Memory/Tracker/zvCurrentFunctionUtil.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Common/Base/Thread/Task/zvTask.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Container/Set/zvSet.h>
#include <Common/Base/Container/String/zvStringObject.h>
#include <Common/Base/DebugUtil/TraceStream/zvTraceStream.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Aabb/zvAabb16.h>
#include <Common/Base/Math/Aabb/zvAabbHalf.h>
#include <Common/Base/Math/QTransform/zvQTransform.h>
#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Common/Base/Math/Types/zvFloat16Transform.h>
#include <Common/Base/Math/Vector/zvFourTransposedPoints.h>
#include <Common/Base/Math/Vector/zvPackedVector3.h>
#include <Common/Base/Math/Vector/zvPackedVector8_3.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamAnalyzer.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamColorTable.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamFrameInfo.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamStringMap.h>
#include <Common/Base/Object/zvSingleton.h>
#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Common/Base/Types/Color/zvColor.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvLocalFrameGroup.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvSimpleLocalFrame.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPointMaterial.h>
#include <Common/Base/Types/Properties/zvRefCountedProperties.h>
#include <Common/Base/Types/Properties/zvSimpleProperty.h>
#include <Common/Base/Types/Uuid/zvUuid.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvMemoryTracker::TypeDefinition TypeDef;
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;

    template <size_t V> constexpr zvUint16 fit16()
    {
        static_assert(V <= 0xFFFF, "value does not fit the layout's 16-bit field");
        return zvUint16(V);
    }
    template <size_t V> constexpr zvUint8 fit8()
    {
        static_assert(V <= 0xFF, "value does not fit the layout's 8-bit field");
        return zvUint8(V);
    }

    const char s_monitorScope[] = "zvBasezvMonitorStream";
    const char s_baseObjectScope[] = "zvBaseBaseObject";
    const char s_baseScope[] = "zvBase";

#define ZV_BASIC(NAME, TYPE, SCOPE)                                                                                    \
    TypeDef                                                                                                            \
    {                                                                                                                  \
        NAME, SCOPE, fit16<sizeof(TYPE)>(), fit8<alignof(TYPE)>(), TypeDef::TYPE_BASIC                                 \
    }
#define ZV_MEMBER(TYPE, FIELD, DECLARED)                                                                               \
    Member                                                                                                             \
    {                                                                                                                  \
        fit16<offsetof(TYPE, FIELD)>(), fit16<sizeof(TYPE::FIELD)>(), DECLARED, #FIELD, 0                              \
    }
#define ZV_END_MEMBERS                                                                                                 \
    Member                                                                                                             \
    {                                                                                                                  \
        0, 0, ZV_NULL, ZV_NULL, 0                                                                                      \
    }
#define ZV_CLASS(NAME, TYPE, SCOPE, MEMBERS, NUM, PARENT, IS_BASE_OBJECT)                                              \
    ClassDef                                                                                                           \
    {                                                                                                                  \
        {NAME, SCOPE, fit16<sizeof(TYPE)>(), fit8<alignof(TYPE)>(), TypeDef::TYPE_CLASS}, MEMBERS, PARENT, NUM,        \
            IS_BASE_OBJECT, 0                                                                                          \
    }

    // zvBasezvMonitorStream
    typedef zvMonitorStreamStringMap::StringMap StringMapEntry;
    typedef zvMonitorStreamColorTable::ColorPair ColorPair;
    typedef zvMonitorStreamAnalyzer::Node AnalyzerNode;
    typedef zvMonitorStreamAnalyzer::ThreadDrawInput DrawInput;
    typedef zvMonitorStreamAnalyzer::CombinedThreadSummaryOptions SummaryOptions;
    const Member s_stringMapMembers[] = {
        ZV_MEMBER(zvMonitorStreamStringMap, m_map,
                  "zvArray<zvMonitorStreamStringMap::StringMap, zvContainerHeapAllocator>"),
        ZV_END_MEMBERS};
    const Member s_stringMapEntryMembers[] = {ZV_MEMBER(StringMapEntry, m_string, "zvStringPtr"), ZV_END_MEMBERS};
    const Member s_frameInfoMembers[] = {ZV_MEMBER(zvMonitorStreamFrameInfo, m_heading, "zvStringPtr"), ZV_END_MEMBERS};
    const Member s_colorTableMembers[] = {
        ZV_MEMBER(zvMonitorStreamColorTable, m_colorPairs,
                  "zvArray<zvMonitorStreamColorTable::ColorPair, zvContainerHeapAllocator>"),
        ZV_END_MEMBERS};
    const Member s_colorPairMembers[] = {ZV_MEMBER(ColorPair, m_colorName, "zvStringPtr"), ZV_END_MEMBERS};
    const Member s_drawInputMembers[] = {ZV_MEMBER(DrawInput, m_colorTable, "zvMonitorStreamColorTable*"),
                                         ZV_END_MEMBERS};
    const Member s_summaryOptionsMembers[] = {ZV_MEMBER(SummaryOptions, m_activeNode, "zvMonitorStreamAnalyzer::Node*"),
                                              ZV_END_MEMBERS};
    const Member s_nodeMembers[] = {
        ZV_MEMBER(AnalyzerNode, m_children, "zvArray<zvMonitorStreamAnalyzer::Node*, zvContainerHeapAllocator>"),
        ZV_MEMBER(AnalyzerNode, m_parent, "zvMonitorStreamAnalyzer::Node*"), ZV_MEMBER(AnalyzerNode, m_name, "char*"),
        ZV_END_MEMBERS};

    const ClassDef s_monitorClasses[] = {
        ZV_CLASS("zvMonitorStreamStringMap", zvMonitorStreamStringMap, s_monitorScope, s_stringMapMembers, 1, ZV_NULL,
                 0),
        ZV_CLASS("zvMonitorStreamStringMap::StringMap", StringMapEntry, s_monitorScope, s_stringMapEntryMembers, 1,
                 ZV_NULL, 0),
        ZV_CLASS("zvMonitorStreamFrameInfo", zvMonitorStreamFrameInfo, s_monitorScope, s_frameInfoMembers, 1, ZV_NULL,
                 0),
        ZV_CLASS("zvMonitorStreamColorTable", zvMonitorStreamColorTable, s_monitorScope, s_colorTableMembers, 1,
                 "zvReferencedObject", 1),
        ZV_CLASS("zvMonitorStreamColorTable::ColorPair", ColorPair, s_monitorScope, s_colorPairMembers, 1, ZV_NULL, 0),
        ZV_CLASS("zvMonitorStreamAnalyzer::ThreadDrawInput", DrawInput, s_monitorScope, s_drawInputMembers, 1, ZV_NULL,
                 0),
        ZV_CLASS("zvMonitorStreamAnalyzer::CombinedThreadSummaryOptions", SummaryOptions, s_monitorScope,
                 s_summaryOptionsMembers, 1, ZV_NULL, 0),
        ZV_CLASS("zvMonitorStreamAnalyzer::Node", AnalyzerNode, s_monitorScope, s_nodeMembers, 3, ZV_NULL, 0),
    };
    const TypeDef s_monitorBasics[] = {
        ZV_BASIC("zvMonitorStreamFrameInfo::AbsoluteTimeCounter", zvMonitorStreamFrameInfo::AbsoluteTimeCounter,
                 s_monitorScope),
        ZV_BASIC("zvMonitorStreamAnalyzer::CursorKeys", zvMonitorStreamAnalyzer::CursorKeys, s_monitorScope),
        ZV_BASIC("zvMonitorStreamAnalyzer::Node::NodeType", AnalyzerNode::NodeType, s_monitorScope),
        ZV_BASIC("zvMonitorStreamAnalyzer::Node::NodeFlags", AnalyzerNode::NodeFlags, s_monitorScope),
    };

    // zvBaseBaseObject
    const Member s_noMembers[] = {ZV_END_MEMBERS};
    const ClassDef s_baseObjectClasses[] = {
        ZV_CLASS("zvReferencedObject", zvReferencedObject, s_baseObjectScope, s_noMembers, 0, "zvBaseObject", 1),
    };
    const TypeDef s_baseObjectBasics[] = {
        ZV_BASIC("zvReferencedObject::LockMode", zvReferencedObject::LockMode, s_baseObjectScope),
    };

    // zvBase
    const Member s_simpleFrameMembers[] = {
        ZV_MEMBER(zvSimpleLocalFrame, m_children, "zvArray<zvLocalFrame*, zvContainerHeapAllocator>"),
        ZV_MEMBER(zvSimpleLocalFrame, m_parentFrame, "zvLocalFrame*"),
        ZV_MEMBER(zvSimpleLocalFrame, m_group, "zvLocalFrameGroup*"),
        ZV_MEMBER(zvSimpleLocalFrame, m_name, "zvStringPtr"), ZV_END_MEMBERS};
    const Member s_frameGroupMembers[] = {ZV_MEMBER(zvLocalFrameGroup, m_name, "zvStringPtr"), ZV_END_MEMBERS};
    const Member s_geometryMembers[] = {
        ZV_MEMBER(zvGeometry, m_vertices, "zvArray<zvVector4f, zvContainerHeapAllocator>"),
        ZV_MEMBER(zvGeometry, m_triangles, "zvArray<zvGeometry::Triangle, zvContainerHeapAllocator>"), ZV_END_MEMBERS};
    const Member s_propertiesMembers[] = {ZV_MEMBER(zvRefCountedProperties, m_entries,
                                                    "zvArray<zvRefCountedProperties::Entry, zvContainerHeapAllocator>"),
                                          ZV_END_MEMBERS};
    const Member s_propertiesEntryMembers[] = {
        ZV_MEMBER(zvRefCountedProperties::Entry, m_object, "zvReferencedObject*"), ZV_END_MEMBERS};
    const Member s_stringObjectMembers[] = {ZV_MEMBER(zvStringObject, m_string, "zvStringPtr"), ZV_END_MEMBERS};
    const Member s_singletonNodeMembers[] = {ZV_MEMBER(zvSingletonInitNode, m_name, "char*"),
                                             ZV_MEMBER(zvSingletonInitNode, m_next, "zvSingletonInitNode*"),
                                             ZV_MEMBER(zvSingletonInitNode, m_value, "void**"), ZV_END_MEMBERS};
    const Member s_uiMembers[] = {ZV_MEMBER(zvUiAttribute, m_label, "char*"),
                                  ZV_MEMBER(zvUiAttribute, m_group, "char*"),
                                  ZV_MEMBER(zvUiAttribute, m_hideBaseClassMembers, "char*"), ZV_END_MEMBERS};
    const Member s_gizmoMembers[] = {ZV_MEMBER(zvGizmoAttribute, m_label, "char*"), ZV_END_MEMBERS};
    const Member s_descriptionMembers[] = {ZV_MEMBER(zvDescriptionAttribute, m_string, "char*"), ZV_END_MEMBERS};
    const Member s_dataObjectTypeMembers[] = {ZV_MEMBER(zvDataObjectTypeAttribute, m_typeName, "char*"),
                                              ZV_END_MEMBERS};
    const Member s_documentationMembers[] = {ZV_MEMBER(zvDocumentationAttribute, m_docsSectionTag, "char*"),
                                             ZV_END_MEMBERS};
    // Declarations may leave members out: the class record lists only these.
    const Member s_classMembers[] = {ZV_MEMBER(zvClass, m_name, "char*"), ZV_MEMBER(zvClass, m_parent, "zvClass*"),
                                     ZV_MEMBER(zvClass, m_defaults, "void*"),
                                     ZV_MEMBER(zvClass, m_attributes, "zvCustomAttributes*"), ZV_END_MEMBERS};
    const Member s_enumMembers[] = {ZV_MEMBER(zvClassEnum, m_name, "char*"),
                                    ZV_MEMBER(zvClassEnum, m_items, "zvClassEnum::Item*"),
                                    ZV_MEMBER(zvClassEnum, m_attributes, "zvCustomAttributes*"), ZV_END_MEMBERS};
    const Member s_enumItemMembers[] = {ZV_MEMBER(zvClassEnum::Item, m_name, "char*"), ZV_END_MEMBERS};
    const Member s_memberMembers[] = {ZV_MEMBER(zvClassMember, m_name, "char*"),
                                      ZV_MEMBER(zvClassMember, m_class, "zvClass*"),
                                      ZV_MEMBER(zvClassMember, m_enum, "zvClassEnum*"),
                                      ZV_MEMBER(zvClassMember, m_attributes, "zvCustomAttributes*"), ZV_END_MEMBERS};
    const Member s_attributeMembers[] = {ZV_MEMBER(zvCustomAttributesAttribute, m_name, "char*"),
                                         ZV_MEMBER(zvCustomAttributesAttribute, m_value, "zvVariant"), ZV_END_MEMBERS};
    const Member s_typeInfoMembers[] = {ZV_MEMBER(zvTypeInfo, m_typeName, "char*"),
                                        ZV_MEMBER(zvTypeInfo, m_scopedName, "char*"),
                                        ZV_MEMBER(zvTypeInfo, m_vtable, "void*"), ZV_END_MEMBERS};

    // The handle's one word is private; it is the whole object.
    static_assert(sizeof(zvStringPtr) == sizeof(const char*));
    const Member s_stringPtrMembers[] = {Member{0, fit16<sizeof(const char*)>(), "char*", "m_stringAndFlag", 0},
                                         ZV_END_MEMBERS};
    const Member s_subStringMembers[] = {ZV_MEMBER(zvSubString, m_start, "char*"),
                                         ZV_MEMBER(zvSubString, m_end, "char*"), ZV_END_MEMBERS};

    const ClassDef s_baseClasses[] = {
        ZV_CLASS("zvStringPtr", zvStringPtr, s_baseScope, s_stringPtrMembers, 1, ZV_NULL, 0),
        ZV_CLASS("zvSubString", zvSubString, s_baseScope, s_subStringMembers, 2, ZV_NULL, 0),
        ZV_CLASS("zvSingletonInitNode", zvSingletonInitNode, s_baseScope, s_singletonNodeMembers, 3, ZV_NULL, 0),
        ZV_CLASS("zvStringObject", zvStringObject, s_baseScope, s_stringObjectMembers, 1, "zvReferencedObject", 1),
        ZV_CLASS("zvUiAttribute", zvUiAttribute, s_baseScope, s_uiMembers, 3, ZV_NULL, 0),
        ZV_CLASS("zvGizmoAttribute", zvGizmoAttribute, s_baseScope, s_gizmoMembers, 1, ZV_NULL, 0),
        ZV_CLASS("zvDescriptionAttribute", zvDescriptionAttribute, s_baseScope, s_descriptionMembers, 1, ZV_NULL, 0),
        ZV_CLASS("zvDataObjectTypeAttribute", zvDataObjectTypeAttribute, s_baseScope, s_dataObjectTypeMembers, 1,
                 ZV_NULL, 0),
        ZV_CLASS("zvDocumentationAttribute", zvDocumentationAttribute, s_baseScope, s_documentationMembers, 1, ZV_NULL,
                 0),
        ZV_CLASS("zvClass", zvClass, s_baseScope, s_classMembers, 4, ZV_NULL, 0),
        ZV_CLASS("zvClassEnum", zvClassEnum, s_baseScope, s_enumMembers, 3, ZV_NULL, 0),
        ZV_CLASS("zvClassEnum::Item", zvClassEnum::Item, s_baseScope, s_enumItemMembers, 1, ZV_NULL, 0),
        ZV_CLASS("zvClassMember", zvClassMember, s_baseScope, s_memberMembers, 4, ZV_NULL, 0),
        ZV_CLASS("zvCustomAttributes::Attribute", zvCustomAttributesAttribute, s_baseScope, s_attributeMembers, 2,
                 ZV_NULL, 0),
        ZV_CLASS("zvTypeInfo", zvTypeInfo, s_baseScope, s_typeInfoMembers, 3, ZV_NULL, 0),
        ZV_CLASS("zvLocalFrame", zvLocalFrame, s_baseScope, s_noMembers, 0, "zvReferencedObject", 1),
        ZV_CLASS("zvLocalFrameGroup", zvLocalFrameGroup, s_baseScope, s_frameGroupMembers, 1, "zvReferencedObject", 1),
        ZV_CLASS("zvSimpleLocalFrame", zvSimpleLocalFrame, s_baseScope, s_simpleFrameMembers, 4, "zvLocalFrame", 1),
        ZV_CLASS("zvGeometry", zvGeometry, s_baseScope, s_geometryMembers, 2, "zvReferencedObject", 1),
        ZV_CLASS("zvRefCountedProperties", zvRefCountedProperties, s_baseScope, s_propertiesMembers, 1, ZV_NULL, 0),
        ZV_CLASS("zvRefCountedProperties::Entry", zvRefCountedProperties::Entry, s_baseScope, s_propertiesEntryMembers,
                 1, ZV_NULL, 0),
    };
    const TypeDef s_baseBasics[] = {
        ZV_BASIC("zvMultiThreadCheck", zvMultiThreadCheck, s_baseScope),
        ZV_BASIC("zvTraceStream::Title", zvTraceStream::Title, s_baseScope),
        ZV_BASIC("zvFloat16Transform", zvFloat16Transform, s_baseScope),
        ZV_BASIC("zvQTransform", zvQTransform, s_baseScope),
        ZV_BASIC("zvQTransformf", zvQTransformf, s_baseScope),
        ZV_BASIC("zvSweptTransformf", zvSweptTransformf, s_baseScope),
        ZV_BASIC("zvFourTransposedPointsf", zvFourTransposedPoints, s_baseScope),
        ZV_BASIC("zvPackedVector3", zvPackedVector3, s_baseScope),
        ZV_BASIC("zvPackedVector8_3", zvPackedVector8_3, s_baseScope),
        ZV_BASIC("zvSetUint32", zvSetUint32, s_baseScope),
        ZV_BASIC("zvSetUint64", zvSetUint64, s_baseScope),
        ZV_BASIC("zvIntRealPair", zvIntRealPair, s_baseScope),
        ZV_BASIC("zvSetIntFloatPair", zvSetIntFloatPair, s_baseScope),
        ZV_BASIC("zvBitField", zvBitField, s_baseScope),
        ZV_BASIC("zvOffsetBitField", zvOffsetBitField, s_baseScope),
        ZV_BASIC("zvRangeRealAttribute", zvRangeRealAttribute, s_baseScope),
        ZV_BASIC("zvRangeInt32Attribute", zvRangeInt32Attribute, s_baseScope),
        ZV_BASIC("zvUiAttribute::HideCriteria", zvUiAttribute::HideCriteria, s_baseScope),
        ZV_BASIC("zvGizmoAttribute::GizmoType", zvGizmoAttribute::GizmoType, s_baseScope),
        ZV_BASIC("zvModelerNodeTypeAttribute", zvModelerNodeTypeAttribute, s_baseScope),
        ZV_BASIC("zvLinkAttribute", zvLinkAttribute, s_baseScope),
        ZV_BASIC("zvSemanticsAttribute", zvSemanticsAttribute, s_baseScope),
        ZV_BASIC("zvArrayTypeAttribute", zvArrayTypeAttribute, s_baseScope),
        ZV_BASIC("zvPostFinishAttribute", zvPostFinishAttribute, s_baseScope),
        ZV_BASIC("zvScriptableAttribute", zvScriptableAttribute, s_baseScope),
        ZV_BASIC("zvClass::SignatureFlags", zvClass::SignatureFlags, s_baseScope),
        ZV_BASIC("zvClass::FlagValues", zvClass::FlagValues, s_baseScope),
        ZV_BASIC("zvClassEnum::FlagValues", zvClassEnum::FlagValues, s_baseScope),
        ZV_BASIC("zvClassMember::Type", zvClassMember::Type, s_baseScope),
        ZV_BASIC("zvClassMember::FlagValues", zvClassMember::FlagValues, s_baseScope),
        ZV_BASIC("zvClassMember::DeprecatedFlagValues", zvClassMember::DeprecatedFlagValues, s_baseScope),
        ZV_BASIC("zvCustomAttributes", zvCustomAttributes, s_baseScope),
        ZV_BASIC("zvColor", zvColor, s_baseScope),
        ZV_BASIC("zvAabb", zvAabb, s_baseScope),
        ZV_BASIC("zvAabbUint32", zvAabbUint32, s_baseScope),
        ZV_BASIC("zvAabbHalf", zvAabbHalf, s_baseScope),
        ZV_BASIC("zvAabb16", zvAabb16, s_baseScope),
        ZV_BASIC("zvSphere", zvSphere, s_baseScope),
        ZV_BASIC("zvGeometry::GeometryType", zvGeometry::GeometryType, s_baseScope),
        ZV_BASIC("zvGeometry::Triangle", zvGeometry::Triangle, s_baseScope),
        ZV_BASIC("zvContactPoint", zvContactPoint, s_baseScope),
        ZV_BASIC("zvContactPointMaterial", zvContactPointMaterial, s_baseScope),
        ZV_BASIC("zvMotionState", zvMotionState, s_baseScope),
        ZV_BASIC("zvRefCountedProperties::ReferenceCountHandling", zvRefCountedProperties::ReferenceCountHandling,
                 s_baseScope),
        ZV_BASIC("zvSimplePropertyValue", zvSimplePropertyValue, s_baseScope),
        ZV_BASIC("zvSimpleProperty", zvSimpleProperty, s_baseScope),
        ZV_BASIC("zvUuid", zvUuid, s_baseScope),
        ZV_BASIC("zvResultEnum", zvResultEnum, s_baseScope),
        ZV_BASIC("zvKeyPair", zvKeyPair, s_baseScope),
        ZV_BASIC("zv1AxisSweep", zv1AxisSweep, s_baseScope),
        ZV_BASIC("zv1AxisSweep::AabbInt", zv1AxisSweep::AabbInt, s_baseScope),
        ZV_BASIC("zvPseudoRandomGenerator", zvPseudoRandomGenerator, s_baseScope),
        ZV_BASIC("zvUnionFind", zvUnionFind, s_baseScope),
        ZV_BASIC("zvMatrix3d", zvMatrix3d, s_baseScope),
        ZV_BASIC("zvMatrix3f", zvMatrix3f, s_baseScope),
        ZV_BASIC("zvMatrix4d", zvMatrix4d, s_baseScope),
        ZV_BASIC("zvMatrix4f", zvMatrix4f, s_baseScope),
        ZV_BASIC("zvMatrix6f", zvMatrix6f, s_baseScope),
        ZV_BASIC("zvRotationd", zvRotationd, s_baseScope),
        ZV_BASIC("zvRotationf", zvRotationf, s_baseScope),
        ZV_BASIC("zvTransformd", zvTransformd, s_baseScope),
        ZV_BASIC("zvTransformf", zvTransformf, s_baseScope),
        ZV_BASIC("zvQTransformd", zvQTransformd, s_baseScope),
        ZV_BASIC("zvQsTransformd", zvQsTransformd, s_baseScope),
        ZV_BASIC("zvQsTransformf", zvQsTransformf, s_baseScope),
        ZV_BASIC("zvQuaterniond", zvQuaterniond, s_baseScope),
        ZV_BASIC("zvQuaternionf", zvQuaternionf, s_baseScope),
        ZV_BASIC("zvIntVector", zvIntVector, s_baseScope),
        ZV_BASIC("zvSimdDouble64", zvSimdDouble64, s_baseScope),
        ZV_BASIC("zvSimdFloat32", zvSimdFloat32, s_baseScope),
        ZV_BASIC("zvVector2f", zvVector2f, s_baseScope),
        ZV_BASIC("zvVector4d", zvVector4d, s_baseScope),
        ZV_BASIC("zvVector4f", zvVector4f, s_baseScope),
        ZV_BASIC("zvStepInfo", zvStepInfo, s_baseScope),
        ZV_BASIC("zvStridedVertices", zvStridedVertices, s_baseScope),
        ZV_BASIC("zvRefVariant", zvRefVariant, s_baseScope),
        ZV_BASIC("zvStringPtr::StringFlags", zvStringPtr::StringFlags, s_baseScope),
        ZV_BASIC("zvStringBuf::ReplaceType", zvStringBuf::ReplaceType, s_baseScope),
        ZV_BASIC("zvStringMapOperations", zvStringMapOperations, s_baseScope),
        ZV_BASIC("zvArrayUtil", zvArrayUtil, s_baseScope),
        ZV_BASIC("zvMultiMapIntegralOperations", zvMultiMapIntegralOperations, s_baseScope),
        ZV_BASIC("zvMemoryExceptionTestingUtil", zvMemoryExceptionTestingUtil, s_baseScope),
        ZV_BASIC("zvCurrentFunctionUtil", zvCurrentFunctionUtil, s_baseScope),
        ZV_BASIC("zvDefaultMemoryTrackerAllocator", zvDefaultMemoryTrackerAllocator, s_baseScope),
        ZV_BASIC("zvVectorConstant", zvVectorConstant, s_baseScope),
        ZV_BASIC("zvVector4ComparisonMask", zvVector4ComparisonMask, s_baseScope),
        ZV_BASIC("zvMathAccuracyMode", zvMathAccuracyMode, s_baseScope),
        ZV_BASIC("zvMathDivByZeroMode", zvMathDivByZeroMode, s_baseScope),
        ZV_BASIC("zvMathNegSqrtMode", zvMathNegSqrtMode, s_baseScope),
        ZV_BASIC("zvMathIoMode", zvMathIoMode, s_baseScope),
        ZV_BASIC("zvCriticalSection", zvCriticalSection, s_baseScope),
        ZV_BASIC("zvJob", zvJob, s_baseScope),
        ZV_BASIC("zvJobType", zvJobType, s_baseScope),
        ZV_BASIC("zvTaskType", zvTaskType, s_baseScope),
    };
#undef ZV_BASIC
#undef ZV_MEMBER
#undef ZV_END_MEMBERS
#undef ZV_CLASS

    constexpr int NUM_NODES =
        int(ZV_COUNT_OF(s_monitorClasses) + ZV_COUNT_OF(s_monitorBasics) + ZV_COUNT_OF(s_baseObjectClasses) +
            ZV_COUNT_OF(s_baseObjectBasics) + ZV_COUNT_OF(s_baseClasses) + ZV_COUNT_OF(s_baseBasics));
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[NUM_NODES];
    bool s_nodesFilled = false;

    template <typename T, size_t N> void fill(int& next, const T (&defs)[N])
    {
        for (size_t i = 0; i < N; ++i)
        {
            s_nodes[next].m_definition = &defs[i];
            s_nodes[next].m_next = ZV_NULL;
            next++;
        }
    }
} // namespace

ZV_REGISTRATION_UNIT(zvBaseTrackerLayouts, 200)
{
    if (!s_nodesFilled)
    {
        int next = 0;
        fill(next, s_monitorClasses);
        fill(next, s_monitorBasics);
        fill(next, s_baseObjectClasses);
        fill(next, s_baseObjectBasics);
        fill(next, s_baseClasses);
        fill(next, s_baseBasics);
        s_nodesFilled = true;
    }
    // A node already on the list is not linked again.
    zvMemoryTracker::registerTypes(s_nodes, NUM_NODES);
}
