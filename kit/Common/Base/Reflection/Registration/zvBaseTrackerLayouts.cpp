// The base library's memory-tracker layouts, under the scope names the
// tracker reports them by. Plain types (no references to other memory) are
// TYPE_BASIC records; classes list their pointer-bearing members only.
// Sizes, alignments and offsets come from the compiler; a value that does
// not fit its 8- or 16-bit field fails the build.

#include <Common/Base/Reflection/zvClassDeclaration.h>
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
#include <Common/Base/Math/Vector/zvVectorNf.h>
#include <Common/Base/Memory/Allocator/FreeList/zvFreeList.h>
#include <Common/Base/Reflection/Registration/zvTrackerLayoutChecks.h>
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

// The member tables of classes whose members are private; the classes name it a friend.
struct zvBaseTrackerLayouts
{
    // The allocators have no layout and are followed untyped; the top and end point into the newest block.
    ZV_LAYOUT_ENDS_WITH(zvFreeList, m_numFreeElements);
    static constexpr zvMemoryTracker::Member s_freeListMembers[] = {
        ZV_TRACKED(zvFreeList, m_free, zvFreeList::Element*),
        ZV_TRACKED(zvFreeList, m_blocks, zvFreeList::Block*),
        ZV_TRACKED(zvFreeList, m_freeBlocks, zvFreeList::Block*),
        ZV_TRACKED(zvFreeList, m_top, char*),
        ZV_TRACKED(zvFreeList, m_blockEnd, char*),
        ZV_TRACKED(zvFreeList, m_elementAllocator, void*),
        ZV_TRACKED(zvFreeList, m_blockAllocator, void*),
        zvReflect::END_OF_MEMBERS};
};

namespace
{
    typedef zvMemoryTracker::TypeDefinition TypeDef;
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;

    const char s_monitorScope[] = "zvBasezvMonitorStream";
    const char s_baseObjectScope[] = "zvBaseBaseObject";
    const char s_baseScope[] = "zvBase";

    // zvBasezvMonitorStream
    typedef zvMonitorStreamStringMap::StringMap StringMapEntry;
    typedef zvMonitorStreamColorTable::ColorPair ColorPair;
    typedef zvMonitorStreamAnalyzer::Node AnalyzerNode;
    typedef zvMonitorStreamAnalyzer::ThreadDrawInput DrawInput;
    typedef zvMonitorStreamAnalyzer::CombinedThreadSummaryOptions SummaryOptions;
    constexpr Member s_stringMapMembers[] = {
        ZV_TRACKED(zvMonitorStreamStringMap, m_map,
                   zvArray<zvMonitorStreamStringMap::StringMap, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    constexpr Member s_stringMapEntryMembers[] = {ZV_TRACKED(StringMapEntry, m_string, zvStringPtr),
                                                  zvReflect::END_OF_MEMBERS};
    constexpr Member s_frameInfoMembers[] = {ZV_TRACKED(zvMonitorStreamFrameInfo, m_heading, zvStringPtr),
                                             zvReflect::END_OF_MEMBERS};
    constexpr Member s_colorTableMembers[] = {
        ZV_TRACKED(zvMonitorStreamColorTable, m_colorPairs,
                   zvArray<zvMonitorStreamColorTable::ColorPair, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    constexpr Member s_colorPairMembers[] = {ZV_TRACKED(ColorPair, m_colorName, zvStringPtr),
                                             zvReflect::END_OF_MEMBERS};
    constexpr Member s_drawInputMembers[] = {ZV_TRACKED(DrawInput, m_colorTable, zvMonitorStreamColorTable*),
                                             zvReflect::END_OF_MEMBERS};
    constexpr Member s_summaryOptionsMembers[] = {
        ZV_TRACKED(SummaryOptions, m_activeNode, zvMonitorStreamAnalyzer::Node*), zvReflect::END_OF_MEMBERS};
    constexpr Member s_nodeMembers[] = {
        ZV_TRACKED(AnalyzerNode, m_children, zvArray<zvMonitorStreamAnalyzer::Node*, zvContainerHeapAllocator>),
        ZV_TRACKED(AnalyzerNode, m_parent, zvMonitorStreamAnalyzer::Node*), ZV_TRACKED(AnalyzerNode, m_name, char*),
        zvReflect::END_OF_MEMBERS};

    constexpr ClassDef s_monitorClasses[] = {
        zvReflect::classLayout<zvMonitorStreamStringMap>("zvMonitorStreamStringMap", s_monitorScope, s_stringMapMembers,
                                                         ZV_NULL, false),
        zvReflect::classLayout<StringMapEntry>("zvMonitorStreamStringMap::StringMap", s_monitorScope,
                                               s_stringMapEntryMembers, ZV_NULL, false),
        zvReflect::classLayout<zvMonitorStreamFrameInfo>("zvMonitorStreamFrameInfo", s_monitorScope, s_frameInfoMembers,
                                                         ZV_NULL, false),
        zvReflect::classLayout<zvMonitorStreamColorTable>("zvMonitorStreamColorTable", s_monitorScope,
                                                          s_colorTableMembers, "zvReferencedObject", true),
        zvReflect::classLayout<ColorPair>("zvMonitorStreamColorTable::ColorPair", s_monitorScope, s_colorPairMembers,
                                          ZV_NULL, false),
        zvReflect::classLayout<DrawInput>("zvMonitorStreamAnalyzer::ThreadDrawInput", s_monitorScope,
                                          s_drawInputMembers, ZV_NULL, false),
        zvReflect::classLayout<SummaryOptions>("zvMonitorStreamAnalyzer::CombinedThreadSummaryOptions", s_monitorScope,
                                               s_summaryOptionsMembers, ZV_NULL, false),
        zvReflect::classLayout<AnalyzerNode>("zvMonitorStreamAnalyzer::Node", s_monitorScope, s_nodeMembers, ZV_NULL,
                                             false),
    };
    constexpr TypeDef s_monitorBasics[] = {
        zvReflect::basicLayout<zvMonitorStreamFrameInfo::AbsoluteTimeCounter>(
            "zvMonitorStreamFrameInfo::AbsoluteTimeCounter", s_monitorScope),
        zvReflect::basicLayout<zvMonitorStreamAnalyzer::CursorKeys>("zvMonitorStreamAnalyzer::CursorKeys",
                                                                    s_monitorScope),
        zvReflect::basicLayout<AnalyzerNode::NodeType>("zvMonitorStreamAnalyzer::Node::NodeType", s_monitorScope),
        zvReflect::basicLayout<AnalyzerNode::NodeFlags>("zvMonitorStreamAnalyzer::Node::NodeFlags", s_monitorScope),
    };

    // zvBaseBaseObject
    constexpr Member s_noMembers[] = {zvReflect::END_OF_MEMBERS};
    constexpr ClassDef s_baseObjectClasses[] = {
        zvReflect::classLayout<zvReferencedObject>("zvReferencedObject", s_baseObjectScope, s_noMembers, "zvBaseObject",
                                                   true),
    };
    constexpr TypeDef s_baseObjectBasics[] = {
        zvReflect::basicLayout<zvReferencedObject::LockMode>("zvReferencedObject::LockMode", s_baseObjectScope),
    };

    // zvBase
    constexpr Member s_simpleFrameMembers[] = {
        ZV_TRACKED(zvSimpleLocalFrame, m_children, zvArray<zvLocalFrame*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvSimpleLocalFrame, m_parentFrame, zvLocalFrame*),
        ZV_TRACKED(zvSimpleLocalFrame, m_group, zvLocalFrameGroup*),
        ZV_TRACKED(zvSimpleLocalFrame, m_name, zvStringPtr), zvReflect::END_OF_MEMBERS};
    constexpr Member s_frameGroupMembers[] = {ZV_TRACKED(zvLocalFrameGroup, m_name, zvStringPtr),
                                              zvReflect::END_OF_MEMBERS};
    constexpr Member s_geometryMembers[] = {
        ZV_TRACKED(zvGeometry, m_vertices, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvGeometry, m_triangles, zvArray<zvGeometry::Triangle, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    constexpr Member s_propertiesMembers[] = {
        ZV_TRACKED(zvRefCountedProperties, m_entries, zvArray<zvRefCountedProperties::Entry, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    constexpr Member s_propertiesEntryMembers[] = {
        ZV_TRACKED(zvRefCountedProperties::Entry, m_object, zvReferencedObject*), zvReflect::END_OF_MEMBERS};
    constexpr Member s_stringObjectMembers[] = {ZV_TRACKED(zvStringObject, m_string, zvStringPtr),
                                                zvReflect::END_OF_MEMBERS};
    constexpr Member s_singletonNodeMembers[] = {
        ZV_TRACKED(zvSingletonInitNode, m_name, char*), ZV_TRACKED(zvSingletonInitNode, m_next, zvSingletonInitNode*),
        ZV_TRACKED(zvSingletonInitNode, m_value, void**), zvReflect::END_OF_MEMBERS};
    constexpr Member s_uiMembers[] = {
        ZV_TRACKED(zvUiAttribute, m_label, char*), ZV_TRACKED(zvUiAttribute, m_group, char*),
        ZV_TRACKED(zvUiAttribute, m_hideBaseClassMembers, char*), zvReflect::END_OF_MEMBERS};
    constexpr Member s_gizmoMembers[] = {ZV_TRACKED(zvGizmoAttribute, m_label, char*), zvReflect::END_OF_MEMBERS};
    constexpr Member s_descriptionMembers[] = {ZV_TRACKED(zvDescriptionAttribute, m_string, char*),
                                               zvReflect::END_OF_MEMBERS};
    constexpr Member s_dataObjectTypeMembers[] = {ZV_TRACKED(zvDataObjectTypeAttribute, m_typeName, char*),
                                                  zvReflect::END_OF_MEMBERS};
    constexpr Member s_documentationMembers[] = {ZV_TRACKED(zvDocumentationAttribute, m_docsSectionTag, char*),
                                                 zvReflect::END_OF_MEMBERS};
    // Declarations may leave members out: the class record lists only these.
    constexpr Member s_classMembers[] = {ZV_TRACKED(zvClass, m_name, char*), ZV_TRACKED(zvClass, m_parent, zvClass*),
                                         ZV_TRACKED(zvClass, m_defaults, void*),
                                         ZV_TRACKED(zvClass, m_attributes, zvCustomAttributes*),
                                         zvReflect::END_OF_MEMBERS};
    constexpr Member s_enumMembers[] = {
        ZV_TRACKED(zvClassEnum, m_name, char*), ZV_TRACKED(zvClassEnum, m_items, zvClassEnum::Item*),
        ZV_TRACKED(zvClassEnum, m_attributes, zvCustomAttributes*), zvReflect::END_OF_MEMBERS};
    constexpr Member s_enumItemMembers[] = {ZV_TRACKED(zvClassEnum::Item, m_name, char*), zvReflect::END_OF_MEMBERS};
    constexpr Member s_memberMembers[] = {
        ZV_TRACKED(zvClassMember, m_name, char*), ZV_TRACKED(zvClassMember, m_class, zvClass*),
        ZV_TRACKED(zvClassMember, m_enum, zvClassEnum*), ZV_TRACKED(zvClassMember, m_attributes, zvCustomAttributes*),
        zvReflect::END_OF_MEMBERS};
    constexpr Member s_attributeMembers[] = {ZV_TRACKED(zvCustomAttributesAttribute, m_name, char*),
                                             ZV_TRACKED(zvCustomAttributesAttribute, m_value, zvVariant),
                                             zvReflect::END_OF_MEMBERS};
    constexpr Member s_typeInfoMembers[] = {ZV_TRACKED(zvTypeInfo, m_typeName, char*),
                                            ZV_TRACKED(zvTypeInfo, m_scopedName, char*),
                                            ZV_TRACKED(zvTypeInfo, m_vtable, void*), zvReflect::END_OF_MEMBERS};

    // The handle's one word is private; it is the whole object.
    static_assert(sizeof(zvStringPtr) == sizeof(const char*));
    constexpr Member s_stringPtrMembers[] = {Member{0, zvUint16(sizeof(const char*)), "char*", "m_stringAndFlag", 0},
                                             zvReflect::END_OF_MEMBERS};
    constexpr Member s_subStringMembers[] = {ZV_TRACKED(zvSubString, m_start, char*),
                                             ZV_TRACKED(zvSubString, m_end, char*), zvReflect::END_OF_MEMBERS};

    // Owned blocks, or caller blocks it aliases (the in-place form's lie inside the object).
    static_assert(sizeof(zvVectorNf) == offsetof(zvVectorNf, m_flags) + sizeof(zvUint32));
    constexpr Member s_vectorNfMembers[] = {ZV_TRACKED(zvVectorNf, m_elements, zvVector4f*), zvReflect::END_OF_MEMBERS};
    ZV_LAYOUT_ENDS_WITH(zvFreeList::Element, m_next);
    ZV_LAYOUT_ENDS_WITH(zvFreeList::Block, m_numElements);
    constexpr Member s_freeListElementMembers[] = {ZV_TRACKED(zvFreeList::Element, m_next, zvFreeList::Element*),
                                                   zvReflect::END_OF_MEMBERS};
    constexpr Member s_freeListBlockMembers[] = {
        ZV_TRACKED(zvFreeList::Block, m_next, zvFreeList::Block*), ZV_TRACKED(zvFreeList::Block, m_memory, char*),
        ZV_TRACKED(zvFreeList::Block, m_start, char*), zvReflect::END_OF_MEMBERS};

    constexpr ClassDef s_baseClasses[] = {
        zvReflect::classLayout<zvStringPtr>("zvStringPtr", s_baseScope, s_stringPtrMembers, ZV_NULL, false),
        zvReflect::classLayout<zvSubString>("zvSubString", s_baseScope, s_subStringMembers, ZV_NULL, false),
        zvReflect::classLayout<zvSingletonInitNode>("zvSingletonInitNode", s_baseScope, s_singletonNodeMembers, ZV_NULL,
                                                    false),
        zvReflect::classLayout<zvStringObject>("zvStringObject", s_baseScope, s_stringObjectMembers,
                                               "zvReferencedObject", true),
        zvReflect::classLayout<zvUiAttribute>("zvUiAttribute", s_baseScope, s_uiMembers, ZV_NULL, false),
        zvReflect::classLayout<zvGizmoAttribute>("zvGizmoAttribute", s_baseScope, s_gizmoMembers, ZV_NULL, false),
        zvReflect::classLayout<zvDescriptionAttribute>("zvDescriptionAttribute", s_baseScope, s_descriptionMembers,
                                                       ZV_NULL, false),
        zvReflect::classLayout<zvDataObjectTypeAttribute>("zvDataObjectTypeAttribute", s_baseScope,
                                                          s_dataObjectTypeMembers, ZV_NULL, false),
        zvReflect::classLayout<zvDocumentationAttribute>("zvDocumentationAttribute", s_baseScope,
                                                         s_documentationMembers, ZV_NULL, false),
        zvReflect::classLayout<zvClass>("zvClass", s_baseScope, s_classMembers, ZV_NULL, false),
        zvReflect::classLayout<zvClassEnum>("zvClassEnum", s_baseScope, s_enumMembers, ZV_NULL, false),
        zvReflect::classLayout<zvClassEnum::Item>("zvClassEnum::Item", s_baseScope, s_enumItemMembers, ZV_NULL, false),
        zvReflect::classLayout<zvClassMember>("zvClassMember", s_baseScope, s_memberMembers, ZV_NULL, false),
        zvReflect::classLayout<zvCustomAttributesAttribute>("zvCustomAttributes::Attribute", s_baseScope,
                                                            s_attributeMembers, ZV_NULL, false),
        zvReflect::classLayout<zvTypeInfo>("zvTypeInfo", s_baseScope, s_typeInfoMembers, ZV_NULL, false),
        zvReflect::classLayout<zvLocalFrame>("zvLocalFrame", s_baseScope, s_noMembers, "zvReferencedObject", true),
        zvReflect::classLayout<zvLocalFrameGroup>("zvLocalFrameGroup", s_baseScope, s_frameGroupMembers,
                                                  "zvReferencedObject", true),
        zvReflect::classLayout<zvSimpleLocalFrame>("zvSimpleLocalFrame", s_baseScope, s_simpleFrameMembers,
                                                   "zvLocalFrame", true),
        zvReflect::classLayout<zvGeometry>("zvGeometry", s_baseScope, s_geometryMembers, "zvReferencedObject", true),
        zvReflect::classLayout<zvRefCountedProperties>("zvRefCountedProperties", s_baseScope, s_propertiesMembers,
                                                       ZV_NULL, false),
        zvReflect::classLayout<zvRefCountedProperties::Entry>("zvRefCountedProperties::Entry", s_baseScope,
                                                              s_propertiesEntryMembers, ZV_NULL, false),
        zvReflect::classLayout<zvVectorNf>("zvVectorNf", s_baseScope, s_vectorNfMembers, ZV_NULL, false),
        zvReflect::classLayout<zvFreeList>("zvFreeList", s_baseScope, zvBaseTrackerLayouts::s_freeListMembers, ZV_NULL,
                                           false),
        zvReflect::classLayout<zvFreeList::Element>("zvFreeList::Element", s_baseScope, s_freeListElementMembers,
                                                    ZV_NULL, false),
        zvReflect::classLayout<zvFreeList::Block>("zvFreeList::Block", s_baseScope, s_freeListBlockMembers, ZV_NULL,
                                                  false),
    };
    constexpr TypeDef s_baseBasics[] = {
        zvReflect::basicLayout<zvMultiThreadCheck>("zvMultiThreadCheck", s_baseScope),
        zvReflect::basicLayout<zvTraceStream::Title>("zvTraceStream::Title", s_baseScope),
        zvReflect::basicLayout<zvFloat16Transform>("zvFloat16Transform", s_baseScope),
        zvReflect::basicLayout<zvQTransform>("zvQTransform", s_baseScope),
        zvReflect::basicLayout<zvQTransformf>("zvQTransformf", s_baseScope),
        zvReflect::basicLayout<zvSweptTransformf>("zvSweptTransformf", s_baseScope),
        zvReflect::basicLayout<zvFourTransposedPoints>("zvFourTransposedPointsf", s_baseScope),
        zvReflect::basicLayout<zvPackedVector3>("zvPackedVector3", s_baseScope),
        zvReflect::basicLayout<zvPackedVector8_3>("zvPackedVector8_3", s_baseScope),
        zvReflect::basicLayout<zvSetUint32>("zvSetUint32", s_baseScope),
        zvReflect::basicLayout<zvSetUint64>("zvSetUint64", s_baseScope),
        zvReflect::basicLayout<zvIntRealPair>("zvIntRealPair", s_baseScope),
        zvReflect::basicLayout<zvSetIntFloatPair>("zvSetIntFloatPair", s_baseScope),
        zvReflect::basicLayout<zvBitField>("zvBitField", s_baseScope),
        zvReflect::basicLayout<zvOffsetBitField>("zvOffsetBitField", s_baseScope),
        zvReflect::basicLayout<zvRangeRealAttribute>("zvRangeRealAttribute", s_baseScope),
        zvReflect::basicLayout<zvRangeInt32Attribute>("zvRangeInt32Attribute", s_baseScope),
        zvReflect::basicLayout<zvUiAttribute::HideCriteria>("zvUiAttribute::HideCriteria", s_baseScope),
        zvReflect::basicLayout<zvGizmoAttribute::GizmoType>("zvGizmoAttribute::GizmoType", s_baseScope),
        zvReflect::basicLayout<zvModelerNodeTypeAttribute>("zvModelerNodeTypeAttribute", s_baseScope),
        zvReflect::basicLayout<zvLinkAttribute>("zvLinkAttribute", s_baseScope),
        zvReflect::basicLayout<zvSemanticsAttribute>("zvSemanticsAttribute", s_baseScope),
        zvReflect::basicLayout<zvArrayTypeAttribute>("zvArrayTypeAttribute", s_baseScope),
        zvReflect::basicLayout<zvPostFinishAttribute>("zvPostFinishAttribute", s_baseScope),
        zvReflect::basicLayout<zvScriptableAttribute>("zvScriptableAttribute", s_baseScope),
        zvReflect::basicLayout<zvClass::SignatureFlags>("zvClass::SignatureFlags", s_baseScope),
        zvReflect::basicLayout<zvClass::FlagValues>("zvClass::FlagValues", s_baseScope),
        zvReflect::basicLayout<zvClassEnum::FlagValues>("zvClassEnum::FlagValues", s_baseScope),
        zvReflect::basicLayout<zvClassMember::Type>("zvClassMember::Type", s_baseScope),
        zvReflect::basicLayout<zvClassMember::FlagValues>("zvClassMember::FlagValues", s_baseScope),
        zvReflect::basicLayout<zvClassMember::DeprecatedFlagValues>("zvClassMember::DeprecatedFlagValues", s_baseScope),
        zvReflect::basicLayout<zvCustomAttributes>("zvCustomAttributes", s_baseScope),
        zvReflect::basicLayout<zvColor>("zvColor", s_baseScope),
        zvReflect::basicLayout<zvAabb>("zvAabb", s_baseScope),
        zvReflect::basicLayout<zvAabbUint32>("zvAabbUint32", s_baseScope),
        zvReflect::basicLayout<zvAabbHalf>("zvAabbHalf", s_baseScope),
        zvReflect::basicLayout<zvAabb16>("zvAabb16", s_baseScope),
        zvReflect::basicLayout<zvSphere>("zvSphere", s_baseScope),
        zvReflect::basicLayout<zvGeometry::GeometryType>("zvGeometry::GeometryType", s_baseScope),
        zvReflect::basicLayout<zvGeometry::Triangle>("zvGeometry::Triangle", s_baseScope),
        zvReflect::basicLayout<zvContactPoint>("zvContactPoint", s_baseScope),
        zvReflect::basicLayout<zvContactPointMaterial>("zvContactPointMaterial", s_baseScope),
        zvReflect::basicLayout<zvMotionState>("zvMotionState", s_baseScope),
        zvReflect::basicLayout<zvRefCountedProperties::ReferenceCountHandling>(
            "zvRefCountedProperties::ReferenceCountHandling", s_baseScope),
        zvReflect::basicLayout<zvSimplePropertyValue>("zvSimplePropertyValue", s_baseScope),
        zvReflect::basicLayout<zvSimpleProperty>("zvSimpleProperty", s_baseScope),
        zvReflect::basicLayout<zvUuid>("zvUuid", s_baseScope),
        zvReflect::basicLayout<zvResultEnum>("zvResultEnum", s_baseScope),
        zvReflect::basicLayout<zvKeyPair>("zvKeyPair", s_baseScope),
        zvReflect::basicLayout<zv1AxisSweep>("zv1AxisSweep", s_baseScope),
        zvReflect::basicLayout<zv1AxisSweep::AabbInt>("zv1AxisSweep::AabbInt", s_baseScope),
        zvReflect::basicLayout<zvPseudoRandomGenerator>("zvPseudoRandomGenerator", s_baseScope),
        zvReflect::basicLayout<zvUnionFind>("zvUnionFind", s_baseScope),
        zvReflect::basicLayout<zvMatrix3d>("zvMatrix3d", s_baseScope),
        zvReflect::basicLayout<zvMatrix3f>("zvMatrix3f", s_baseScope),
        zvReflect::basicLayout<zvMatrix4d>("zvMatrix4d", s_baseScope),
        zvReflect::basicLayout<zvMatrix4f>("zvMatrix4f", s_baseScope),
        zvReflect::basicLayout<zvMatrix6f>("zvMatrix6f", s_baseScope),
        zvReflect::basicLayout<zvRotationd>("zvRotationd", s_baseScope),
        zvReflect::basicLayout<zvRotationf>("zvRotationf", s_baseScope),
        zvReflect::basicLayout<zvTransformd>("zvTransformd", s_baseScope),
        zvReflect::basicLayout<zvTransformf>("zvTransformf", s_baseScope),
        zvReflect::basicLayout<zvQTransformd>("zvQTransformd", s_baseScope),
        zvReflect::basicLayout<zvQsTransformd>("zvQsTransformd", s_baseScope),
        zvReflect::basicLayout<zvQsTransformf>("zvQsTransformf", s_baseScope),
        zvReflect::basicLayout<zvQuaterniond>("zvQuaterniond", s_baseScope),
        zvReflect::basicLayout<zvQuaternionf>("zvQuaternionf", s_baseScope),
        zvReflect::basicLayout<zvIntVector>("zvIntVector", s_baseScope),
        zvReflect::basicLayout<zvSimdDouble64>("zvSimdDouble64", s_baseScope),
        zvReflect::basicLayout<zvSimdFloat32>("zvSimdFloat32", s_baseScope),
        zvReflect::basicLayout<zvVector2f>("zvVector2f", s_baseScope),
        zvReflect::basicLayout<zvVector4d>("zvVector4d", s_baseScope),
        zvReflect::basicLayout<zvVector4f>("zvVector4f", s_baseScope),
        zvReflect::basicLayout<zvStepInfo>("zvStepInfo", s_baseScope),
        zvReflect::basicLayout<zvStridedVertices>("zvStridedVertices", s_baseScope),
        zvReflect::basicLayout<zvRefVariant>("zvRefVariant", s_baseScope),
        zvReflect::basicLayout<zvStringPtr::StringFlags>("zvStringPtr::StringFlags", s_baseScope),
        zvReflect::basicLayout<zvStringBuf::ReplaceType>("zvStringBuf::ReplaceType", s_baseScope),
        zvReflect::basicLayout<zvStringMapOperations>("zvStringMapOperations", s_baseScope),
        zvReflect::basicLayout<zvArrayUtil>("zvArrayUtil", s_baseScope),
        zvReflect::basicLayout<zvMultiMapIntegralOperations>("zvMultiMapIntegralOperations", s_baseScope),
        zvReflect::basicLayout<zvMemoryExceptionTestingUtil>("zvMemoryExceptionTestingUtil", s_baseScope),
        zvReflect::basicLayout<zvCurrentFunctionUtil>("zvCurrentFunctionUtil", s_baseScope),
        zvReflect::basicLayout<zvDefaultMemoryTrackerAllocator>("zvDefaultMemoryTrackerAllocator", s_baseScope),
        zvReflect::basicLayout<zvVectorConstant>("zvVectorConstant", s_baseScope),
        zvReflect::basicLayout<zvVector4ComparisonMask>("zvVector4ComparisonMask", s_baseScope),
        zvReflect::basicLayout<zvMathAccuracyMode>("zvMathAccuracyMode", s_baseScope),
        zvReflect::basicLayout<zvMathDivByZeroMode>("zvMathDivByZeroMode", s_baseScope),
        zvReflect::basicLayout<zvMathNegSqrtMode>("zvMathNegSqrtMode", s_baseScope),
        zvReflect::basicLayout<zvMathIoMode>("zvMathIoMode", s_baseScope),
        zvReflect::basicLayout<zvCriticalSection>("zvCriticalSection", s_baseScope),
        zvReflect::basicLayout<zvJob>("zvJob", s_baseScope),
        zvReflect::basicLayout<zvJobType>("zvJobType", s_baseScope),
        zvReflect::basicLayout<zvTaskType>("zvTaskType", s_baseScope),
    };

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
