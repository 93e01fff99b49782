#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Container/Set/zvSet.h>
#include <Common/Base/Math/Aabb/zvAabbHalf.h>
#include <Common/Base/Math/QTransform/zvQTransform.h>
#include <Common/Base/Math/Types/zvFloat16Transform.h>
#include <Common/Base/Math/Vector/zvPackedVector3.h>
#include <Common/Base/Math/Vector/zvPackedVector8_3.h>
#include <Common/Base/Object/zvBaseObject.h>
#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPointMaterial.h>
#include <Common/Base/Types/Properties/zvSimpleProperty.h>
#include <Common/Base/DebugUtil/TraceStream/zvTraceStream.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamColorTable.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamStringMap.h>
#include <Common/Base/Reflection/zvCustomAttributes.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Base/Types/Properties/zvRefCountedProperties.h>

#include <Common/Base/Reflection/zvFinishInPlace.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

extern zvClass zvQTransformfClass;
extern zvClass zvUFloat8Class;

void zvBaseValue_finishNothing(void*, int) {}
void zvBaseValue_cleanupNothing(void*) {}

namespace
{
    typedef zvClassMember M;
    typedef zvSet<zvIntRealPair, zvContainerHeapAllocator, zvMapOperations<zvIntRealPair>> SetIntRealPair;
    typedef zvSet<zvUint32, zvContainerHeapAllocator, zvMapOperations<zvUint32>> SetUint32;
    typedef zvSet<zvUint64, zvContainerHeapAllocator, zvMapOperations<zvUint64>> SetUint64;
    typedef zvBitFieldStorage<zvBitFieldWordArray> BitFieldStorage;
    typedef zvOffsetBitFieldStorage<zvBitFieldWordArray> OffsetBitFieldStorage;
    typedef zvBitFieldBase<BitFieldStorage> BitFieldBase;
    typedef zvBitFieldBase<OffsetBitFieldStorage> OffsetBitFieldBase;

    constexpr zvClassMember s_sphereMembers[] = {
        ZV_REFLECT_MEMBER("pos", ZV_NULL, ZV_NULL, TYPE_VECTOR4, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(zvSphere, m_pos)),
    };
    constexpr zvClassMember s_aabbHalfMembers[] = {
        ZV_REFLECT_MEMBER("data", ZV_NULL, ZV_NULL, TYPE_UINT16, TYPE_VOID, 8, 0,
                          ZV_REFLECT_OFFSET(zvAabbHalf, m_data)),
    };
    constexpr zvClassMember s_float16Members[] = {
        ZV_REFLECT_MEMBER("value", ZV_NULL, ZV_NULL, TYPE_UINT16, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvFloat16, m_value)),
    };
    constexpr zvClassMember s_float16TransformMembers[] = {
        ZV_REFLECT_MEMBER("elements", &zvFloat16Class, ZV_NULL, TYPE_STRUCT, TYPE_VOID, 12, 0,
                          ZV_REFLECT_OFFSET(zvFloat16Transform, m_elements)),
    };
    constexpr zvClassMember s_packedVector3Members[] = {
        ZV_REFLECT_MEMBER("values", ZV_NULL, ZV_NULL, TYPE_INT16, TYPE_VOID, 4, 0,
                          ZV_REFLECT_OFFSET(zvPackedVector3, m_values)),
    };
    constexpr zvClassMember s_packedVector8_3Members[] = {
        ZV_REFLECT_MEMBER("values", ZV_NULL, ZV_NULL, TYPE_INT8, TYPE_VOID, 4, 0,
                          ZV_REFLECT_OFFSET(zvPackedVector8_3, m_values)),
    };
    constexpr zvClassMember s_contactPointMembers[] = {
        ZV_REFLECT_MEMBER("position", ZV_NULL, ZV_NULL, TYPE_VECTOR4, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvContactPoint, m_position)),
        ZV_REFLECT_MEMBER("separatingNormal", ZV_NULL, ZV_NULL, TYPE_VECTOR4, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvContactPoint, m_separatingNormal)),
    };

    typedef zvContactPointMaterial Cpm;
    constexpr zvClassEnum::Item s_cpmFlagItems[] = {
        {Cpm::CONTACT_IS_NEW, "CONTACT_IS_NEW"},
        {Cpm::CONTACT_USES_SOLVER_PATH2, "CONTACT_USES_SOLVER_PATH2"},
        {Cpm::CONTACT_BREAKOFF_OBJECT_ID_SMALLER, "CONTACT_BREAKOFF_OBJECT_ID_SMALLER"},
        {Cpm::CONTACT_IS_DISABLED, "CONTACT_IS_DISABLED"},
    };
    constexpr zvClassEnum s_cpmEnums[] = {{"FlagEnum", s_cpmFlagItems, 4, ZV_NULL, 0}};
    constexpr zvClassMember s_cpmMembers[] = {
        ZV_REFLECT_MEMBER("userData", ZV_NULL, ZV_NULL, TYPE_ULONG, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Cpm, m_userData)),
        ZV_REFLECT_MEMBER("friction", &zvUFloat8Class, ZV_NULL, TYPE_STRUCT, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Cpm, m_friction)),
        ZV_REFLECT_MEMBER("restitution", ZV_NULL, ZV_NULL, TYPE_UINT8, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Cpm, m_restitution)),
        ZV_REFLECT_MEMBER("maxImpulse", &zvUFloat8Class, ZV_NULL, TYPE_STRUCT, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Cpm, m_maxImpulse)),
        ZV_REFLECT_MEMBER("flags", ZV_NULL, ZV_NULL, TYPE_UINT8, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(Cpm, m_flags)),
    };
    // userData defaults to zero; the rest have no default.
    struct CpmDefaults
    {
        zvInt32 m_entries[5];
    };
    constexpr CpmDefaults s_cpmDefaults = {{-2, -1, -1, -1, -1}};

    constexpr zvClassMember s_simplePropertyValueMembers[] = {
        ZV_REFLECT_MEMBER("data", ZV_NULL, ZV_NULL, TYPE_UINT64, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvSimplePropertyValue, m_data)),
    };
    constexpr zvClassMember s_simplePropertyMembers[] = {
        ZV_REFLECT_MEMBER("key", ZV_NULL, ZV_NULL, TYPE_UINT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvSimpleProperty, m_key)),
        ZV_REFLECT_MEMBER("alignmentPadding", ZV_NULL, ZV_NULL, TYPE_UINT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvSimpleProperty, m_alignmentPadding)),
        ZV_REFLECT_MEMBER("value", &zvSimplePropertyValueClass, ZV_NULL, TYPE_STRUCT, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvSimpleProperty, m_value)),
    };
    constexpr zvClassMember s_intRealPairMembers[] = {
        ZV_REFLECT_MEMBER("key", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvIntRealPair, m_key)),
        ZV_REFLECT_MEMBER("value", ZV_NULL, ZV_NULL, TYPE_REAL, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvIntRealPair, m_value)),
    };

    constexpr zvClassMember s_setIntRealPairMembers[] = {
        ZV_REFLECT_MEMBER("elem", &zvIntRealPairClass, ZV_NULL, TYPE_ARRAY, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(SetIntRealPair, m_elem)),
        ZV_REFLECT_MEMBER("numElems", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(SetIntRealPair, m_numElems)),
    };
    constexpr zvClassMember s_setUint32Members[] = {
        ZV_REFLECT_MEMBER("elem", ZV_NULL, ZV_NULL, TYPE_ARRAY, TYPE_UINT32, 0, 0,
                          ZV_REFLECT_OFFSET(SetUint32, m_elem)),
        ZV_REFLECT_MEMBER("numElems", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(SetUint32, m_numElems)),
    };
    constexpr zvClassMember s_setUint64Members[] = {
        ZV_REFLECT_MEMBER("elem", ZV_NULL, ZV_NULL, TYPE_ARRAY, TYPE_UINT64, 0, 0,
                          ZV_REFLECT_OFFSET(SetUint64, m_elem)),
        ZV_REFLECT_MEMBER("numElems", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(SetUint64, m_numElems)),
    };

    constexpr zvClassMember s_bitFieldStorageMembers[] = {
        ZV_REFLECT_MEMBER("words", ZV_NULL, ZV_NULL, TYPE_ARRAY, TYPE_UINT32, 0, 0,
                          ZV_REFLECT_OFFSET(BitFieldStorage, m_words)),
        ZV_REFLECT_MEMBER("numBits", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(BitFieldStorage, m_numBits)),
    };
    constexpr zvClassMember s_offsetBitFieldStorageMembers[] = {
        ZV_REFLECT_MEMBER("words", ZV_NULL, ZV_NULL, TYPE_ARRAY, TYPE_UINT32, 0, 0,
                          ZV_REFLECT_OFFSET(OffsetBitFieldStorage, m_words)),
        ZV_REFLECT_MEMBER("offset", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(OffsetBitFieldStorage, m_offset)),
    };
    constexpr zvClassMember s_bitFieldBaseMembers[] = {
        ZV_REFLECT_MEMBER("storage", &zvBitFieldStorageClass, ZV_NULL, TYPE_STRUCT, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(BitFieldBase, m_storage)),
    };
    constexpr zvClassMember s_offsetBitFieldBaseMembers[] = {
        ZV_REFLECT_MEMBER("storage", &zvOffsetBitFieldStorageClass, ZV_NULL, TYPE_STRUCT, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(OffsetBitFieldBase, m_storage)),
    };

#define ZV_ITEM(CLASS, X)                                                                                              \
    {                                                                                                                  \
        CLASS::X, #X                                                                                                   \
    }
    constexpr zvClassEnum::Item s_arrayTypeItems[] = {ZV_ITEM(zvArrayTypeAttribute, NONE),
                                                      ZV_ITEM(zvArrayTypeAttribute, POINTSOUP),
                                                      ZV_ITEM(zvArrayTypeAttribute, ENTITIES)};
    constexpr zvClassEnum::Item s_gizmoTypeItems[] = {
        ZV_ITEM(zvGizmoAttribute, POINT), ZV_ITEM(zvGizmoAttribute, SPHERE), ZV_ITEM(zvGizmoAttribute, PLANE),
        ZV_ITEM(zvGizmoAttribute, ARROW)};
    constexpr zvClassEnum::Item s_linkItems[] = {
        ZV_ITEM(zvLinkAttribute, NONE), ZV_ITEM(zvLinkAttribute, DIRECT_LINK), ZV_ITEM(zvLinkAttribute, CHILD),
        ZV_ITEM(zvLinkAttribute, MESH), ZV_ITEM(zvLinkAttribute, PARENT_NAME), ZV_ITEM(zvLinkAttribute, IMGSELECT)};
    constexpr zvClassEnum::Item s_modelerTypeItems[] = {ZV_ITEM(zvModelerNodeTypeAttribute, DEFAULT),
                                                        ZV_ITEM(zvModelerNodeTypeAttribute, LOCATOR)};
    constexpr zvClassEnum::Item s_semanticsItems[] = {
        ZV_ITEM(zvSemanticsAttribute, UNKNOWN),  ZV_ITEM(zvSemanticsAttribute, DISTANCE),
        ZV_ITEM(zvSemanticsAttribute, ANGLE),    ZV_ITEM(zvSemanticsAttribute, NORMAL),
        ZV_ITEM(zvSemanticsAttribute, POSITION), ZV_ITEM(zvSemanticsAttribute, COSINE_ANGLE)};
    constexpr zvClassEnum::Item s_hideCriteriaItems[] = {
        ZV_ITEM(zvUiAttribute, NONE), ZV_ITEM(zvUiAttribute, MODELER_IS_MAX), ZV_ITEM(zvUiAttribute, MODELER_IS_MAYA),
        ZV_ITEM(zvUiAttribute, UI_SCHEME_A), ZV_ITEM(zvUiAttribute, UI_SCHEME_B)};
#undef ZV_ITEM

    constexpr zvClassEnum s_arrayTypeEnums[] = {{"ArrayType", s_arrayTypeItems, 3, ZV_NULL, 0}};
    constexpr zvClassEnum s_gizmoEnums[] = {{"GizmoType", s_gizmoTypeItems, 4, ZV_NULL, 0}};
    constexpr zvClassEnum s_linkEnums[] = {{"Link", s_linkItems, 6, ZV_NULL, 0}};
    constexpr zvClassEnum s_modelerEnums[] = {{"ModelerType", s_modelerTypeItems, 2, ZV_NULL, 0}};
    constexpr zvClassEnum s_semanticsEnums[] = {{"Semantics", s_semanticsItems, 6, ZV_NULL, 0}};
    constexpr zvClassEnum s_uiEnums[] = {{"HideCriteria", s_hideCriteriaItems, 5, ZV_NULL, 0}};

#define ZV_RANGE_MEMBERS(CLASS, TYPE)                                                                                  \
    ZV_REFLECT_MEMBER("absmin", ZV_NULL, ZV_NULL, TYPE, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(CLASS, m_absmin)),          \
        ZV_REFLECT_MEMBER("absmax", ZV_NULL, ZV_NULL, TYPE, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(CLASS, m_absmax)),      \
        ZV_REFLECT_MEMBER("softmin", ZV_NULL, ZV_NULL, TYPE, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(CLASS, m_softmin)),    \
        ZV_REFLECT_MEMBER("softmax", ZV_NULL, ZV_NULL, TYPE, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(CLASS, m_softmax))
    constexpr zvClassMember s_rangeInt32Members[] = {ZV_RANGE_MEMBERS(zvRangeInt32Attribute, TYPE_INT32)};
    constexpr zvClassMember s_rangeRealMembers[] = {ZV_RANGE_MEMBERS(zvRangeRealAttribute, TYPE_REAL)};
#undef ZV_RANGE_MEMBERS

    constexpr zvClassMember s_descriptionMembers[] = {
        ZV_REFLECT_MEMBER("string", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvDescriptionAttribute, m_string)),
    };
    constexpr zvClassMember s_documentationMembers[] = {
        ZV_REFLECT_MEMBER("docsSectionTag", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvDocumentationAttribute, m_docsSectionTag)),
    };
    constexpr zvClassMember s_dataObjectTypeMembers[] = {
        ZV_REFLECT_MEMBER("typeName", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvDataObjectTypeAttribute, m_typeName)),
    };
    constexpr zvClassMember s_postFinishMembers[] = {
        ZV_REFLECT_MEMBER("postFinishFunction", ZV_NULL, ZV_NULL, TYPE_POINTER, TYPE_VOID, 0, M::SERIALIZE_IGNORED,
                          ZV_REFLECT_OFFSET(zvPostFinishAttribute, m_postFinishFunction)),
    };
    constexpr zvClassMember s_arrayTypeMembers[] = {
        ZV_REFLECT_MEMBER("type", ZV_NULL, &s_arrayTypeEnums[0], TYPE_ENUM, TYPE_INT8, 0, 0,
                          ZV_REFLECT_OFFSET(zvArrayTypeAttribute, m_type)),
    };
    constexpr zvClassMember s_gizmoMembers[] = {
        ZV_REFLECT_MEMBER("visible", ZV_NULL, ZV_NULL, TYPE_BOOL, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvGizmoAttribute, m_visible)),
        ZV_REFLECT_MEMBER("label", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvGizmoAttribute, m_label)),
        ZV_REFLECT_MEMBER("type", ZV_NULL, &s_gizmoEnums[0], TYPE_ENUM, TYPE_INT8, 0, 0,
                          ZV_REFLECT_OFFSET(zvGizmoAttribute, m_type)),
    };
    constexpr zvClassMember s_linkMembers[] = {
        ZV_REFLECT_MEMBER("type", ZV_NULL, &s_linkEnums[0], TYPE_ENUM, TYPE_INT8, 0, 0,
                          ZV_REFLECT_OFFSET(zvLinkAttribute, m_type)),
    };
    constexpr zvClassMember s_modelerMembers[] = {
        ZV_REFLECT_MEMBER("type", ZV_NULL, &s_modelerEnums[0], TYPE_ENUM, TYPE_INT8, 0, 0,
                          ZV_REFLECT_OFFSET(zvModelerNodeTypeAttribute, m_type)),
    };
    constexpr zvClassMember s_semanticsMembers[] = {
        ZV_REFLECT_MEMBER("type", ZV_NULL, &s_semanticsEnums[0], TYPE_ENUM, TYPE_INT8, 0, 0,
                          ZV_REFLECT_OFFSET(zvSemanticsAttribute, m_type)),
    };
    constexpr zvClassMember s_uiMembers[] = {
        ZV_REFLECT_MEMBER("visible", ZV_NULL, ZV_NULL, TYPE_BOOL, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvUiAttribute, m_visible)),
        ZV_REFLECT_MEMBER("editable", ZV_NULL, ZV_NULL, TYPE_BOOL, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvUiAttribute, m_editable)),
        ZV_REFLECT_MEMBER("hideCriteria", ZV_NULL, &s_uiEnums[0], TYPE_ENUM, TYPE_INT8, 0, 0,
                          ZV_REFLECT_OFFSET(zvUiAttribute, m_hideCriteria)),
        ZV_REFLECT_MEMBER("label", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvUiAttribute, m_label)),
        ZV_REFLECT_MEMBER("group", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvUiAttribute, m_group)),
        ZV_REFLECT_MEMBER("hideBaseClassMembers", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvUiAttribute, m_hideBaseClassMembers)),
        ZV_REFLECT_MEMBER("endGroup", ZV_NULL, ZV_NULL, TYPE_BOOL, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvUiAttribute, m_endGroup)),
        ZV_REFLECT_MEMBER("endGroup2", ZV_NULL, ZV_NULL, TYPE_BOOL, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvUiAttribute, m_endGroup2)),
        ZV_REFLECT_MEMBER("advanced", ZV_NULL, ZV_NULL, TYPE_BOOL, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvUiAttribute, m_advanced)),
    };

    template <typename T> void cleanupMembers(void* object)
    {
        zvCleanupInPlace<T>(object);
    }

    void cleanupSetIntFloatPair(void* object)
    {
        zvCleanupInPlace<zvSetIntFloatPair>(object);
    }
    void cleanupSetUint32(void* object)
    {
        zvCleanupInPlace<zvSetUint32>(object);
    }
    void cleanupSetUint64(void* object)
    {
        zvCleanupInPlace<zvSetUint64>(object);
    }
    void cleanupBitField(void* object)
    {
        zvCleanupInPlace<zvBitField>(object);
    }
    void cleanupOffsetBitField(void* object)
    {
        zvCleanupInPlace<zvOffsetBitField>(object);
    }
} // namespace

#define ZV_MEMBERS(TABLE) TABLE, int(ZV_COUNT_OF(TABLE))

// The root of the polymorphic hierarchy: its interface count says objects start with a table pointer.
constinit zvClass zvBaseObjectClass("zvBaseObject", ZV_NULL, sizeof(zvBaseObject), ZV_NULL, 1, ZV_NULL, 0, ZV_NULL, 0,
                                    ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvSphereClass("zvSphere", ZV_NULL, sizeof(zvSphere), ZV_NULL, 0, ZV_NULL, 0,
                                ZV_MEMBERS(s_sphereMembers), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvAabbHalfClass("zvAabbHalf", ZV_NULL, sizeof(zvAabbHalf), ZV_NULL, 0, ZV_NULL, 0,
                                  ZV_MEMBERS(s_aabbHalfMembers), ZV_NULL, ZV_NULL, 0, 1);
constinit zvClass zvFloat16Class("zvFloat16", ZV_NULL, sizeof(zvFloat16), ZV_NULL, 0, ZV_NULL, 0,
                                 ZV_MEMBERS(s_float16Members), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvFloat16TransformClass("zvFloat16Transform", ZV_NULL, sizeof(zvFloat16Transform), ZV_NULL, 0,
                                          ZV_NULL, 0, ZV_MEMBERS(s_float16TransformMembers), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvPackedVector3Class("zvPackedVector3", ZV_NULL, sizeof(zvPackedVector3), ZV_NULL, 0, ZV_NULL, 0,
                                       ZV_MEMBERS(s_packedVector3Members), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvPackedVector8_3Class("zvPackedVector8_3", ZV_NULL, sizeof(zvPackedVector8_3), ZV_NULL, 0, ZV_NULL,
                                         0, ZV_MEMBERS(s_packedVector8_3Members), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvContactPointClass("zvContactPoint", ZV_NULL, sizeof(zvContactPoint), ZV_NULL, 0, ZV_NULL, 0,
                                      ZV_MEMBERS(s_contactPointMembers), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvContactPointMaterialClass("zvContactPointMaterial", ZV_NULL, sizeof(zvContactPointMaterial),
                                              ZV_NULL, 0, s_cpmEnums, 1, ZV_MEMBERS(s_cpmMembers), &s_cpmDefaults,
                                              ZV_NULL, 0, 1);
constinit zvClass zvSimplePropertyValueClass("zvSimplePropertyValue", ZV_NULL, sizeof(zvSimplePropertyValue), ZV_NULL,
                                             0, ZV_NULL, 0, ZV_MEMBERS(s_simplePropertyValueMembers), ZV_NULL, ZV_NULL,
                                             0, 1);
constinit zvClass zvSimplePropertyClass("zvSimpleProperty", ZV_NULL, sizeof(zvSimpleProperty), ZV_NULL, 0, ZV_NULL, 0,
                                        ZV_MEMBERS(s_simplePropertyMembers), ZV_NULL, ZV_NULL, 0, 2);
constinit zvClass zvIntRealPairClass("zvIntRealPair", ZV_NULL, sizeof(zvIntRealPair), ZV_NULL, 0, ZV_NULL, 0,
                                     ZV_MEMBERS(s_intRealPairMembers), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvQTransformClass("zvQTransform", &zvQTransformfClass, sizeof(zvQTransform), ZV_NULL, 0, ZV_NULL, 0,
                                    ZV_NULL, 0, ZV_NULL, ZV_NULL, 0, 2);

constinit zvClass zvSetIntRealPairClass("zvSetzvIntRealPairzvContainerHeapAllocatorzvMapOperationszvIntRealPair",
                                        ZV_NULL, sizeof(SetIntRealPair), ZV_NULL, 0, ZV_NULL, 0,
                                        ZV_MEMBERS(s_setIntRealPairMembers), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvSetUint32BaseClass("zvSetunsignedintzvContainerHeapAllocatorzvMapOperationsunsignedint", ZV_NULL,
                                       sizeof(SetUint32), ZV_NULL, 0, ZV_NULL, 0, ZV_MEMBERS(s_setUint32Members),
                                       ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvSetUint64BaseClass("zvSetunsignedlonglongzvContainerHeapAllocatorzvMapOperationsunsignedlonglong",
                                       ZV_NULL, sizeof(SetUint64), ZV_NULL, 0, ZV_NULL, 0,
                                       ZV_MEMBERS(s_setUint64Members), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvSetIntFloatPairClass("zvSetIntFloatPair", &zvSetIntRealPairClass, sizeof(zvSetIntFloatPair),
                                         ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvSetUint32Class("zvSetUint32", &zvSetUint32BaseClass, sizeof(zvSetUint32), ZV_NULL, 0, ZV_NULL, 0,
                                   ZV_NULL, 0, ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvSetUint64Class("zvSetUint64", &zvSetUint64BaseClass, sizeof(zvSetUint64), ZV_NULL, 0, ZV_NULL, 0,
                                   ZV_NULL, 0, ZV_NULL, ZV_NULL, 0, 0);

constinit zvClass zvBitFieldStorageClass("zvBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator", ZV_NULL,
                                         sizeof(BitFieldStorage), ZV_NULL, 0, ZV_NULL, 0,
                                         ZV_MEMBERS(s_bitFieldStorageMembers), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvOffsetBitFieldStorageClass("zvOffsetBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                                               ZV_NULL, sizeof(OffsetBitFieldStorage), ZV_NULL, 0, ZV_NULL, 0,
                                               ZV_MEMBERS(s_offsetBitFieldStorageMembers), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvBitFieldBaseClass("zvBitFieldBasezvBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                                      ZV_NULL, sizeof(BitFieldBase), ZV_NULL, 0, ZV_NULL, 0,
                                      ZV_MEMBERS(s_bitFieldBaseMembers), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass
    zvOffsetBitFieldBaseClass("zvBitFieldBasezvOffsetBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                              ZV_NULL, sizeof(OffsetBitFieldBase), ZV_NULL, 0, ZV_NULL, 0,
                              ZV_MEMBERS(s_offsetBitFieldBaseMembers), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvBitFieldClass("zvBitField", &zvBitFieldBaseClass, sizeof(zvBitField), ZV_NULL, 0, ZV_NULL, 0,
                                  ZV_NULL, 0, ZV_NULL, ZV_NULL, 0, 2);
constinit zvClass zvOffsetBitFieldClass("zvOffsetBitField", &zvOffsetBitFieldBaseClass, sizeof(zvOffsetBitField),
                                        ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, ZV_NULL, 0, 0);

constinit zvClass zvArrayTypeAttributeClass("zvArrayTypeAttribute", ZV_NULL, sizeof(zvArrayTypeAttribute), ZV_NULL, 0,
                                            s_arrayTypeEnums, 1, ZV_MEMBERS(s_arrayTypeMembers), ZV_NULL, ZV_NULL, 0,
                                            0);
constinit zvClass zvDataObjectTypeAttributeClass("zvDataObjectTypeAttribute", ZV_NULL,
                                                 sizeof(zvDataObjectTypeAttribute), ZV_NULL, 0, ZV_NULL, 0,
                                                 ZV_MEMBERS(s_dataObjectTypeMembers), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvDescriptionAttributeClass("zvDescriptionAttribute", ZV_NULL, sizeof(zvDescriptionAttribute),
                                              ZV_NULL, 0, ZV_NULL, 0, ZV_MEMBERS(s_descriptionMembers), ZV_NULL,
                                              ZV_NULL, 0, 0);
constinit zvClass zvDocumentationAttributeClass("zvDocumentationAttribute", ZV_NULL, sizeof(zvDocumentationAttribute),
                                                ZV_NULL, 0, ZV_NULL, 0, ZV_MEMBERS(s_documentationMembers), ZV_NULL,
                                                ZV_NULL, 0, 0);
constinit zvClass zvGizmoAttributeClass("zvGizmoAttribute", ZV_NULL, sizeof(zvGizmoAttribute), ZV_NULL, 0, s_gizmoEnums,
                                        1, ZV_MEMBERS(s_gizmoMembers), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvLinkAttributeClass("zvLinkAttribute", ZV_NULL, sizeof(zvLinkAttribute), ZV_NULL, 0, s_linkEnums, 1,
                                       ZV_MEMBERS(s_linkMembers), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvModelerNodeTypeAttributeClass("zvModelerNodeTypeAttribute", ZV_NULL,
                                                  sizeof(zvModelerNodeTypeAttribute), ZV_NULL, 0, s_modelerEnums, 1,
                                                  ZV_MEMBERS(s_modelerMembers), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvPostFinishAttributeClass("zvPostFinishAttribute", ZV_NULL, sizeof(zvPostFinishAttribute), ZV_NULL,
                                             0, ZV_NULL, 0, ZV_MEMBERS(s_postFinishMembers), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvRangeInt32AttributeClass("zvRangeInt32Attribute", ZV_NULL, sizeof(zvRangeInt32Attribute), ZV_NULL,
                                             0, ZV_NULL, 0, ZV_MEMBERS(s_rangeInt32Members), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvRangeRealAttributeClass("zvRangeRealAttribute", ZV_NULL, sizeof(zvRangeRealAttribute), ZV_NULL, 0,
                                            ZV_NULL, 0, ZV_MEMBERS(s_rangeRealMembers), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvScriptableAttributeClass("zvScriptableAttribute", ZV_NULL, sizeof(zvScriptableAttribute), ZV_NULL,
                                             0, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvSemanticsAttributeClass("zvSemanticsAttribute", ZV_NULL, sizeof(zvSemanticsAttribute), ZV_NULL, 0,
                                            s_semanticsEnums, 1, ZV_MEMBERS(s_semanticsMembers), ZV_NULL, ZV_NULL, 0,
                                            0);
constinit zvClass zvUiAttributeClass("zvUiAttribute", ZV_NULL, sizeof(zvUiAttribute), ZV_NULL, 0, s_uiEnums, 1,
                                     ZV_MEMBERS(s_uiMembers), ZV_NULL, ZV_NULL, 0, 4);
#undef ZV_MEMBERS

#define ZV_PLAIN_TYPE_INFO(NAME, TYPE, FINISH, CLEANUP)                                                                \
    constinit const zvTypeInfo NAME##TypeInfo(#NAME, "!" #NAME, FINISH, CLEANUP, ZV_NULL, int(sizeof(TYPE)))
ZV_PLAIN_TYPE_INFO(zvSphere, zvSphere, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvAabbHalf, zvAabbHalf, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvFloat16, zvFloat16, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvFloat16Transform, zvFloat16Transform, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvPackedVector3, zvPackedVector3, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvPackedVector8_3, zvPackedVector8_3, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvContactPoint, zvContactPoint, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvContactPointMaterial, zvContactPointMaterial, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvSimplePropertyValue, zvSimplePropertyValue, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvSimpleProperty, zvSimpleProperty, zvBaseValue_finishNothing, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvIntRealPair, zvIntRealPair, zvBaseValue_finishNothing, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvQTransform, zvQTransform, zvBaseValue_finishNothing, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvSetIntFloatPair, zvSetIntFloatPair, zvBaseValue_finishNothing, cleanupSetIntFloatPair);
ZV_PLAIN_TYPE_INFO(zvSetUint32, zvSetUint32, zvBaseValue_finishNothing, cleanupSetUint32);
ZV_PLAIN_TYPE_INFO(zvSetUint64, zvSetUint64, zvBaseValue_finishNothing, cleanupSetUint64);
ZV_PLAIN_TYPE_INFO(zvBitField, zvBitField, zvBaseValue_finishNothing, cleanupBitField);
ZV_PLAIN_TYPE_INFO(zvOffsetBitField, zvOffsetBitField, zvBaseValue_finishNothing, cleanupOffsetBitField);
ZV_PLAIN_TYPE_INFO(zvArrayTypeAttribute, zvArrayTypeAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvDataObjectTypeAttribute, zvDataObjectTypeAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvDescriptionAttribute, zvDescriptionAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvDocumentationAttribute, zvDocumentationAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvGizmoAttribute, zvGizmoAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvLinkAttribute, zvLinkAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvModelerNodeTypeAttribute, zvModelerNodeTypeAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvPostFinishAttribute, zvPostFinishAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvRangeInt32Attribute, zvRangeInt32Attribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvRangeRealAttribute, zvRangeRealAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvScriptableAttribute, zvScriptableAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvSemanticsAttribute, zvSemanticsAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_PLAIN_TYPE_INFO(zvUiAttribute, zvUiAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
#undef ZV_PLAIN_TYPE_INFO

// Records that occur inside other objects: constant type infos under their scoped names.
#define ZV_NESTED_TYPE_INFO(NAME, SCOPED, TYPE, CLEANUP)                                                               \
    constinit const zvTypeInfo NAME##TypeInfo(#NAME, SCOPED, ZV_NULL, CLEANUP, ZV_NULL, int(sizeof(TYPE)))
ZV_NESTED_TYPE_INFO(zvMonitorStreamColorTableColorPair, "!zvMonitorStreamColorTable::ColorPair",
                    zvMonitorStreamColorTable::ColorPair, cleanupMembers<zvMonitorStreamColorTable::ColorPair>);
ZV_NESTED_TYPE_INFO(zvMonitorStreamStringMapStringMap, "!zvMonitorStreamStringMap::StringMap",
                    zvMonitorStreamStringMap::StringMap, cleanupMembers<zvMonitorStreamStringMap::StringMap>);
ZV_NESTED_TYPE_INFO(zvTraceStreamTitle, "!zvTraceStream::Title", zvTraceStream::Title, zvBaseValue_cleanupNothing);
ZV_NESTED_TYPE_INFO(zvRefCountedPropertiesEntry, "!zvRefCountedProperties::Entry", zvRefCountedProperties::Entry,
                    zvBaseValue_cleanupNothing);
ZV_NESTED_TYPE_INFO(zvGeometryTriangle, "!zvGeometry::Triangle", zvGeometry::Triangle, zvBaseValue_cleanupNothing);
ZV_NESTED_TYPE_INFO(zvCustomAttributesAttribute, "!zvCustomAttributes::Attribute", zvCustomAttributesAttribute,
                    zvBaseValue_cleanupNothing);
ZV_NESTED_TYPE_INFO(zvClassEnumItem, "!zvClassEnum::Item", zvClassEnum::Item, zvBaseValue_cleanupNothing);
#undef ZV_NESTED_TYPE_INFO

#define ZV_TEMPLATE_TYPE_INFO(SYMBOL, NAME, TYPE)                                                                      \
    constinit const zvTypeInfo SYMBOL##TypeInfo(NAME, "!" NAME, ZV_NULL, cleanupMembers<TYPE>, ZV_NULL,                \
                                                int(sizeof(TYPE)))
ZV_TEMPLATE_TYPE_INFO(zvSetIntRealPair, "zvSetzvIntRealPairzvContainerHeapAllocatorzvMapOperationszvIntRealPair",
                      SetIntRealPair);
ZV_TEMPLATE_TYPE_INFO(zvSetUint32Base, "zvSetunsignedintzvContainerHeapAllocatorzvMapOperationsunsignedint", SetUint32);
ZV_TEMPLATE_TYPE_INFO(zvSetUint64Base, "zvSetunsignedlonglongzvContainerHeapAllocatorzvMapOperationsunsignedlonglong",
                      SetUint64);
ZV_TEMPLATE_TYPE_INFO(zvBitFieldStorage, "zvBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                      BitFieldStorage);
ZV_TEMPLATE_TYPE_INFO(zvOffsetBitFieldStorage, "zvOffsetBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                      OffsetBitFieldStorage);
ZV_TEMPLATE_TYPE_INFO(zvBitFieldBase, "zvBitFieldBasezvBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                      BitFieldBase);
ZV_TEMPLATE_TYPE_INFO(zvOffsetBitFieldBase,
                      "zvBitFieldBasezvOffsetBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                      OffsetBitFieldBase);
#undef ZV_TEMPLATE_TYPE_INFO
