/*
 * Builds the reflection data for math and contact value types, small containers and reflection
 * attributes. Member and enum tables feed class records, and separate type infos pair a C++ type
 * with its finish and clean-up functions. Tables point to the records of nested structs, and
 * records point to their parents, so a full layout is found by following addresses rather than by
 * repeating members. Clean-up is either one shared function that does nothing or a typed function
 * that hands the object to zvCleanupInPlace. The tables stay private to this unit; records and
 * type infos are reached from outside.
 */
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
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

// Only the addresses of these two records are used below: zvQTransformfClass as the parent of
// zvQTransform, and zvUFloat8Class as the class of two zvContactPointMaterial members. Taking an
// address does not read the record, so it does not matter which record is initialised first.
extern zvClass zvQTransformfClass;
extern zvClass zvUFloat8Class;

// Finish function for types whose loaded bytes are already usable. Both parameters are unnamed
// because neither is looked at. Its address is not null, so a type info that uses it differs from
// one whose finish slot is ZV_NULL.
void zvBaseValue_finishNothing(void*, int) {}
// Clean-up function shared by types that hold nothing to release. If such a type later gains a
// member that owns memory, its type info must move to a typed clean-up, since nothing would be
// released here.
void zvBaseValue_cleanupNothing(void*) {}

namespace
{
    // Short prefix for the member flags, as in M::SERIALIZE_IGNORED further down.
    typedef zvClassMember M;
    typedef zvSet<zvIntRealPair, zvContainerHeapAllocator, zvMapOperations<zvIntRealPair>> SetIntRealPair;
    typedef zvSet<zvUint32, zvContainerHeapAllocator, zvMapOperations<zvUint32>> SetUint32;
    typedef zvSet<zvUint64, zvContainerHeapAllocator, zvMapOperations<zvUint64>> SetUint64;
    typedef zvBitFieldStorage<zvBitFieldWordArray> BitFieldStorage;
    typedef zvOffsetBitFieldStorage<zvBitFieldWordArray> OffsetBitFieldStorage;
    // The bit field types are layered: the storage holds the words, and zvBitFieldBase wraps a
    // storage in its m_storage member. Each layer has its own alias because each gets its own
    // member table, class record and type info.
    typedef zvBitFieldBase<BitFieldStorage> BitFieldBase;
    typedef zvBitFieldBase<OffsetBitFieldStorage> OffsetBitFieldBase;

    // Like the tables after it, this one is constexpr at namespace scope, so it exists before any
    // run-time initialisation and lasts for the whole program. The class records can therefore
    // keep plain pointers to it. A table lists only the members a class declares itself; inherited
    // ones belong to the parent's record.
    constexpr zvClassMember s_sphereMembers[] = {
        ZV_MEMBER(zvSphere, m_pos, VECTOR4, VOID),
    };
    constexpr zvClassMember s_aabbHalfMembers[] = {
        ZV_MEMBER(zvAabbHalf, m_data, UINT16, VOID),
    };
    constexpr zvClassMember s_float16Members[] = {
        ZV_MEMBER(zvFloat16, m_value, UINT16, VOID),
    };
    // A STRUCT member also names the class record of its element type. zvFloat16Class is defined
    // further down, which is fine because only its address is needed here.
    constexpr zvClassMember s_float16TransformMembers[] = {
        ZV_MEMBER(zvFloat16Transform, m_elements, STRUCT, VOID, &zvFloat16Class),
    };
    constexpr zvClassMember s_packedVector3Members[] = {
        ZV_MEMBER(zvPackedVector3, m_values, INT16, VOID),
    };
    constexpr zvClassMember s_packedVector8_3Members[] = {
        ZV_MEMBER(zvPackedVector8_3, m_values, INT8, VOID),
    };
    constexpr zvClassMember s_contactPointMembers[] = {
        ZV_MEMBER(zvContactPoint, m_position, VECTOR4, VOID),
        ZV_MEMBER(zvContactPoint, m_separatingNormal, VECTOR4, VOID),
    };

    typedef zvContactPointMaterial Cpm;
    // The value of a flag is taken from the class itself, so only the choice of names is kept by
    // hand. A flag added to zvContactPointMaterial stays unknown to reflection until it is listed
    // here.
    constexpr zvClassEnum::Item s_cpmFlagItems[] = {
        ZV_ENUM_ITEM(Cpm, CONTACT_IS_NEW),
        ZV_ENUM_ITEM(Cpm, CONTACT_USES_SOLVER_PATH2),
        ZV_ENUM_ITEM(Cpm, CONTACT_BREAKOFF_OBJECT_ID_SMALLER),
        ZV_ENUM_ITEM(Cpm, CONTACT_IS_DISABLED),
    };
    // An array with a single element, because a class record takes a table of enums. The string is
    // the name under which the enum is described.
    constexpr zvClassEnum s_cpmEnums[] = {ZV_ENUM("FlagEnum", s_cpmFlagItems)};
    // m_flags is listed as a plain UINT8, not as ENUM, so the member has no link to FlagEnum; that
    // enum is attached to the class record alone. Friction and maximum impulse are zvUFloat8
    // structs, while restitution is a bare byte, so the three cannot be read the same way.
    constexpr zvClassMember s_cpmMembers[] = {
        ZV_MEMBER(Cpm, m_userData, ULONG, VOID),    ZV_MEMBER(Cpm, m_friction, STRUCT, VOID, &zvUFloat8Class),
        ZV_MEMBER(Cpm, m_restitution, UINT8, VOID), ZV_MEMBER(Cpm, m_maxImpulse, STRUCT, VOID, &zvUFloat8Class),
        ZV_MEMBER(Cpm, m_flags, UINT8, VOID),
    };
    // userData defaults to zero; the rest have no default.
    constexpr auto s_cpmDefaults = zvReflect::defaults(s_cpmMembers, ZV_DEFAULT_ZERO(Cpm, m_userData));

    constexpr zvClassMember s_simplePropertyValueMembers[] = {
        ZV_MEMBER(zvSimplePropertyValue, m_data, UINT64, VOID),
    };
    // The padding is a listed member of its own. In listing order the key takes 4 bytes, the
    // padding 4 and the value 8, which puts the 64-bit value at offset 8 and makes 16 bytes
    // without a hidden gap.
    constexpr zvClassMember s_simplePropertyMembers[] = {
        ZV_MEMBER(zvSimpleProperty, m_key, UINT32, VOID),
        ZV_MEMBER(zvSimpleProperty, m_alignmentPadding, UINT32, VOID),
        ZV_MEMBER(zvSimpleProperty, m_value, STRUCT, VOID, &zvSimplePropertyValueClass),
    };
    constexpr zvClassMember s_intRealPairMembers[] = {
        ZV_MEMBER(zvIntRealPair, m_key, INT32, VOID),
        ZV_MEMBER(zvIntRealPair, m_value, REAL, VOID),
    };

    // The element type of this array is STRUCT, so the entry needs the record of zvIntRealPair as
    // well. The two integer sets below leave that argument out because UINT32 and UINT64 are basic
    // types.
    constexpr zvClassMember s_setIntRealPairMembers[] = {
        ZV_MEMBER(SetIntRealPair, m_elem, ARRAY, STRUCT, &zvIntRealPairClass),
        ZV_MEMBER(SetIntRealPair, m_numElems, INT32, VOID),
    };
    constexpr zvClassMember s_setUint32Members[] = {
        ZV_MEMBER(SetUint32, m_elem, ARRAY, UINT32),
        ZV_MEMBER(SetUint32, m_numElems, INT32, VOID),
    };
    constexpr zvClassMember s_setUint64Members[] = {
        ZV_MEMBER(SetUint64, m_elem, ARRAY, UINT64),
        ZV_MEMBER(SetUint64, m_numElems, INT32, VOID),
    };

    // The bit count is stored next to the words because the array length cannot replace it: with
    // 32-bit words, 70 bits need three words, and so do 96.
    constexpr zvClassMember s_bitFieldStorageMembers[] = {
        ZV_MEMBER(BitFieldStorage, m_words, ARRAY, UINT32),
        ZV_MEMBER(BitFieldStorage, m_numBits, INT32, VOID),
    };
    // Has m_offset where the plain storage has m_numBits, so the two layouts are not
    // interchangeable even though both begin their list with an array of 32-bit words.
    constexpr zvClassMember s_offsetBitFieldStorageMembers[] = {
        ZV_MEMBER(OffsetBitFieldStorage, m_words, ARRAY, UINT32),
        ZV_MEMBER(OffsetBitFieldStorage, m_offset, INT32, VOID),
    };
    // Holds no bits directly. A reader goes from m_storage to zvBitFieldStorageClass and finds the
    // words and the bit count there.
    constexpr zvClassMember s_bitFieldBaseMembers[] = {
        ZV_MEMBER(BitFieldBase, m_storage, STRUCT, VOID, &zvBitFieldStorageClass),
    };
    constexpr zvClassMember s_offsetBitFieldBaseMembers[] = {
        ZV_MEMBER(OffsetBitFieldBase, m_storage, STRUCT, VOID, &zvOffsetBitFieldStorageClass),
    };

// Pairs an enumerator's value with its bare name: ZV_ITEM(zvLinkAttribute, MESH) becomes {
// zvLinkAttribute::MESH, "MESH" }. The value follows the enum if it is renumbered, while the text
// follows the spelling, so renaming an enumerator also changes its reflected name.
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
    // These names carry no class prefix. NONE, for example, occurs in three of the tables here, so
    // an item name is only meaningful together with the enum it came from.
    constexpr zvClassEnum::Item s_semanticsItems[] = {
        ZV_ITEM(zvSemanticsAttribute, UNKNOWN),  ZV_ITEM(zvSemanticsAttribute, DISTANCE),
        ZV_ITEM(zvSemanticsAttribute, ANGLE),    ZV_ITEM(zvSemanticsAttribute, NORMAL),
        ZV_ITEM(zvSemanticsAttribute, POSITION), ZV_ITEM(zvSemanticsAttribute, COSINE_ANGLE)};
    constexpr zvClassEnum::Item s_hideCriteriaItems[] = {
        ZV_ITEM(zvUiAttribute, NONE), ZV_ITEM(zvUiAttribute, MODELER_IS_MAX), ZV_ITEM(zvUiAttribute, MODELER_IS_MAYA),
        ZV_ITEM(zvUiAttribute, UI_SCHEME_A), ZV_ITEM(zvUiAttribute, UI_SCHEME_B)};
#undef ZV_ITEM

    // Each of these enum arrays is used twice: an ENUM member points to its first element, and the
    // class record receives the whole array. Both uses must name the same array, or the member
    // would refer to an enum its class does not list.
    constexpr zvClassEnum s_arrayTypeEnums[] = {ZV_ENUM("ArrayType", s_arrayTypeItems)};
    constexpr zvClassEnum s_gizmoEnums[] = {ZV_ENUM("GizmoType", s_gizmoTypeItems)};
    constexpr zvClassEnum s_linkEnums[] = {ZV_ENUM("Link", s_linkItems)};
    constexpr zvClassEnum s_modelerEnums[] = {ZV_ENUM("ModelerType", s_modelerTypeItems)};
    constexpr zvClassEnum s_semanticsEnums[] = {ZV_ENUM("Semantics", s_semanticsItems)};
    constexpr zvClassEnum s_uiEnums[] = {ZV_ENUM("HideCriteria", s_hideCriteriaItems)};

// Expands to four entries that differ between the two range attributes only in class and value
// type. The order is absolute minimum, absolute maximum, soft minimum, soft maximum. With
// zvRangeRealAttribute and REAL, for example, all four limits are described as REAL.
#define ZV_RANGE_MEMBERS(CLASS, TYPE)                                                                                  \
    ZV_MEMBER(CLASS, m_absmin, TYPE, VOID), ZV_MEMBER(CLASS, m_absmax, TYPE, VOID),                                    \
        ZV_MEMBER(CLASS, m_softmin, TYPE, VOID), ZV_MEMBER(CLASS, m_softmax, TYPE, VOID)
    constexpr zvClassMember s_rangeInt32Members[] = {ZV_RANGE_MEMBERS(zvRangeInt32Attribute, INT32)};
    constexpr zvClassMember s_rangeRealMembers[] = {ZV_RANGE_MEMBERS(zvRangeRealAttribute, REAL)};
#undef ZV_RANGE_MEMBERS

    constexpr zvClassMember s_descriptionMembers[] = {
        ZV_MEMBER(zvDescriptionAttribute, m_string, CSTRING, VOID),
    };
    constexpr zvClassMember s_documentationMembers[] = {
        ZV_MEMBER(zvDocumentationAttribute, m_docsSectionTag, CSTRING, VOID),
    };
    constexpr zvClassMember s_dataObjectTypeMembers[] = {
        ZV_MEMBER(zvDataObjectTypeAttribute, m_typeName, CSTRING, VOID),
    };
    // This is a function pointer, and an address in one process means nothing in another, so the
    // member is described but flagged SERIALIZE_IGNORED. The two ZV_NULL arguments are the unused
    // class and enum slots, which must be filled to reach the flags.
    constexpr zvClassMember s_postFinishMembers[] = {
        ZV_MEMBER(zvPostFinishAttribute, m_postFinishFunction, POINTER, VOID, ZV_NULL, ZV_NULL, M::SERIALIZE_IGNORED),
    };
    // In an ENUM entry the second type, INT8, describes how the value is stored, and the last
    // argument leads to the names. The class slot before it stays null because an enum has no
    // class record.
    constexpr zvClassMember s_arrayTypeMembers[] = {
        ZV_MEMBER(zvArrayTypeAttribute, m_type, ENUM, INT8, ZV_NULL, &s_arrayTypeEnums[0]),
    };
    constexpr zvClassMember s_gizmoMembers[] = {
        ZV_MEMBER(zvGizmoAttribute, m_visible, BOOL, VOID),
        ZV_MEMBER(zvGizmoAttribute, m_label, CSTRING, VOID),
        ZV_MEMBER(zvGizmoAttribute, m_type, ENUM, INT8, ZV_NULL, &s_gizmoEnums[0]),
    };
    constexpr zvClassMember s_linkMembers[] = {
        ZV_MEMBER(zvLinkAttribute, m_type, ENUM, INT8, ZV_NULL, &s_linkEnums[0]),
    };
    constexpr zvClassMember s_modelerMembers[] = {
        ZV_MEMBER(zvModelerNodeTypeAttribute, m_type, ENUM, INT8, ZV_NULL, &s_modelerEnums[0]),
    };
    constexpr zvClassMember s_semanticsMembers[] = {
        ZV_MEMBER(zvSemanticsAttribute, m_type, ENUM, INT8, ZV_NULL, &s_semanticsEnums[0]),
    };
    // Only m_hideCriteria needs the enum table; the other entries are plain BOOL or CSTRING.
    // m_hideBaseClassMembers is one of the strings, despite a name that reads like a switch.
    constexpr zvClassMember s_uiMembers[] = {
        ZV_MEMBER(zvUiAttribute, m_visible, BOOL, VOID),
        ZV_MEMBER(zvUiAttribute, m_editable, BOOL, VOID),
        ZV_MEMBER(zvUiAttribute, m_hideCriteria, ENUM, INT8, ZV_NULL, &s_uiEnums[0]),
        ZV_MEMBER(zvUiAttribute, m_label, CSTRING, VOID),
        ZV_MEMBER(zvUiAttribute, m_group, CSTRING, VOID),
        ZV_MEMBER(zvUiAttribute, m_hideBaseClassMembers, CSTRING, VOID),
        ZV_MEMBER(zvUiAttribute, m_endGroup, BOOL, VOID),
        ZV_MEMBER(zvUiAttribute, m_endGroup2, BOOL, VOID),
        ZV_MEMBER(zvUiAttribute, m_advanced, BOOL, VOID),
    };

    // Gives zvCleanupInPlace the type that a void pointer has lost. Each instantiation has the
    // plain void(void*) signature that a type info's clean-up slot takes. T must be the real type
    // of the object at that address, as nothing here checks it.
    template <typename T> void cleanupMembers(void* object)
    {
        zvCleanupInPlace<T>(object);
    }

    // This and the four functions after it make the same call as cleanupMembers would for their
    // type. They serve the named container classes, while the template serves the underlying
    // template types and the nested records.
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

// The root of the polymorphic hierarchy: its interface count says objects start with a table pointer.
ZV_CLASS_RECORD_WITH(zvBaseObjectClass, "zvBaseObject", zvBaseObject, ZV_NULL, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL, 1,
                     ZV_NULL);
// After the C++ type come the parent record, two numbers, the enum table, the member table and the
// defaults. ZV_NULL in a pointer slot means the class has none of that kind, so zvSphere has no
// parent, enums or defaults.
ZV_CLASS_RECORD(zvSphere, zvSphere, ZV_NULL, 0, 0, ZV_NULL, s_sphereMembers, ZV_NULL);
ZV_CLASS_RECORD(zvAabbHalf, zvAabbHalf, ZV_NULL, 1, 0, ZV_NULL, s_aabbHalfMembers, ZV_NULL);
ZV_CLASS_RECORD(zvFloat16, zvFloat16, ZV_NULL, 0, 0, ZV_NULL, s_float16Members, ZV_NULL);
ZV_CLASS_RECORD(zvFloat16Transform, zvFloat16Transform, ZV_NULL, 0, 0, ZV_NULL, s_float16TransformMembers, ZV_NULL);
ZV_CLASS_RECORD(zvPackedVector3, zvPackedVector3, ZV_NULL, 0, 0, ZV_NULL, s_packedVector3Members, ZV_NULL);
ZV_CLASS_RECORD(zvPackedVector8_3, zvPackedVector8_3, ZV_NULL, 0, 0, ZV_NULL, s_packedVector8_3Members, ZV_NULL);
ZV_CLASS_RECORD(zvContactPoint, zvContactPoint, ZV_NULL, 0, 0, ZV_NULL, s_contactPointMembers, ZV_NULL);
// The one record here that carries defaults. They are built from s_cpmMembers, so that table and
// the defaults must describe the same members.
ZV_CLASS_RECORD(zvContactPointMaterial, zvContactPointMaterial, ZV_NULL, 1, 0, s_cpmEnums, s_cpmMembers,
                &s_cpmDefaults);
ZV_CLASS_RECORD(zvSimplePropertyValue, zvSimplePropertyValue, ZV_NULL, 1, 0, ZV_NULL, s_simplePropertyValueMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvSimpleProperty, zvSimpleProperty, ZV_NULL, 2, 0, ZV_NULL, s_simplePropertyMembers, ZV_NULL);
ZV_CLASS_RECORD(zvIntRealPair, zvIntRealPair, ZV_NULL, 0, 0, ZV_NULL, s_intRealPairMembers, ZV_NULL);
// Adds no members of its own; the fields are described by the parent, zvQTransformfClass.
ZV_CLASS_RECORD(zvQTransform, zvQTransform, &zvQTransformfClass, 2, 0, ZV_NULL, ZV_NULL, ZV_NULL);

// The record name is the full template type with brackets, commas and spaces removed:
// zvSet<zvIntRealPair, zvContainerHeapAllocator, ...> turns into
// zvSetzvIntRealPairzvContainerHeapAllocator and so on. It is typed by hand, so a change to the
// alias does not update it, and the type info of the same type further down must use the same
// text.
ZV_CLASS_RECORD_NAMED(zvSetIntRealPairClass, "zvSetzvIntRealPairzvContainerHeapAllocatorzvMapOperationszvIntRealPair",
                      SetIntRealPair, ZV_NULL, 0, 0, ZV_NULL, s_setIntRealPairMembers, ZV_NULL);
// The name spells the element as unsignedint and not as zvUint32, so the C++ alias cannot be used
// to look it up.
ZV_CLASS_RECORD_NAMED(zvSetUint32BaseClass, "zvSetunsignedintzvContainerHeapAllocatorzvMapOperationsunsignedint",
                      SetUint32, ZV_NULL, 0, 0, ZV_NULL, s_setUint32Members, ZV_NULL);
ZV_CLASS_RECORD_NAMED(zvSetUint64BaseClass,
                      "zvSetunsignedlonglongzvContainerHeapAllocatorzvMapOperationsunsignedlonglong", SetUint64,
                      ZV_NULL, 0, 0, ZV_NULL, s_setUint64Members, ZV_NULL);
// The three named sets have empty member slots and a template instance as parent. To list the
// fields of zvSetUint32, a reader must go up to zvSetUint32BaseClass, where m_elem and m_numElems
// are described.
ZV_CLASS_RECORD(zvSetIntFloatPair, zvSetIntFloatPair, &zvSetIntRealPairClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CLASS_RECORD(zvSetUint32, zvSetUint32, &zvSetUint32BaseClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CLASS_RECORD(zvSetUint64, zvSetUint64, &zvSetUint64BaseClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);

ZV_CLASS_RECORD_NAMED(zvBitFieldStorageClass, "zvBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                      BitFieldStorage, ZV_NULL, 0, 0, ZV_NULL, s_bitFieldStorageMembers, ZV_NULL);
ZV_CLASS_RECORD_NAMED(zvOffsetBitFieldStorageClass, "zvOffsetBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                      OffsetBitFieldStorage, ZV_NULL, 0, 0, ZV_NULL, s_offsetBitFieldStorageMembers, ZV_NULL);
ZV_CLASS_RECORD_NAMED(zvBitFieldBaseClass, "zvBitFieldBasezvBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                      BitFieldBase, ZV_NULL, 0, 0, ZV_NULL, s_bitFieldBaseMembers, ZV_NULL);
ZV_CLASS_RECORD_NAMED(zvOffsetBitFieldBaseClass,
                      "zvBitFieldBasezvOffsetBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                      OffsetBitFieldBase, ZV_NULL, 0, 0, ZV_NULL, s_offsetBitFieldBaseMembers, ZV_NULL);
// Reaching the words of a zvBitField takes three records: this one leads to its parent
// zvBitFieldBaseClass, whose m_storage leads to zvBitFieldStorageClass, which lists m_words.
ZV_CLASS_RECORD(zvBitField, zvBitField, &zvBitFieldBaseClass, 2, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CLASS_RECORD(zvOffsetBitField, zvOffsetBitField, &zvOffsetBitFieldBaseClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);

// Receives the same enum array that the m_type entry points to, so the names can be found from the
// class as well as from the member.
ZV_CLASS_RECORD(zvArrayTypeAttribute, zvArrayTypeAttribute, ZV_NULL, 0, 0, s_arrayTypeEnums, s_arrayTypeMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvDataObjectTypeAttribute, zvDataObjectTypeAttribute, ZV_NULL, 0, 0, ZV_NULL, s_dataObjectTypeMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvDescriptionAttribute, zvDescriptionAttribute, ZV_NULL, 0, 0, ZV_NULL, s_descriptionMembers, ZV_NULL);
ZV_CLASS_RECORD(zvDocumentationAttribute, zvDocumentationAttribute, ZV_NULL, 0, 0, ZV_NULL, s_documentationMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvGizmoAttribute, zvGizmoAttribute, ZV_NULL, 0, 0, s_gizmoEnums, s_gizmoMembers, ZV_NULL);
ZV_CLASS_RECORD(zvLinkAttribute, zvLinkAttribute, ZV_NULL, 0, 0, s_linkEnums, s_linkMembers, ZV_NULL);
ZV_CLASS_RECORD(zvModelerNodeTypeAttribute, zvModelerNodeTypeAttribute, ZV_NULL, 0, 0, s_modelerEnums, s_modelerMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvPostFinishAttribute, zvPostFinishAttribute, ZV_NULL, 0, 0, ZV_NULL, s_postFinishMembers, ZV_NULL);
ZV_CLASS_RECORD(zvRangeInt32Attribute, zvRangeInt32Attribute, ZV_NULL, 0, 0, ZV_NULL, s_rangeInt32Members, ZV_NULL);
ZV_CLASS_RECORD(zvRangeRealAttribute, zvRangeRealAttribute, ZV_NULL, 0, 0, ZV_NULL, s_rangeRealMembers, ZV_NULL);
// An attribute without members or enums: its presence on something is all that is recorded, so
// every table slot is null.
ZV_CLASS_RECORD(zvScriptableAttribute, zvScriptableAttribute, ZV_NULL, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CLASS_RECORD(zvSemanticsAttribute, zvSemanticsAttribute, ZV_NULL, 0, 0, s_semanticsEnums, s_semanticsMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvUiAttribute, zvUiAttribute, ZV_NULL, 4, 0, s_uiEnums, s_uiMembers, ZV_NULL);

// The last two arguments are the finish and clean-up functions. In this group the finish slot is
// either null or the function that does nothing, whereas clean-up is filled in every time.
ZV_TYPE_INFO_CONSTANT(zvSphere, zvSphere, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvAabbHalf, zvAabbHalf, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvFloat16, zvFloat16, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvFloat16Transform, zvFloat16Transform, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvPackedVector3, zvPackedVector3, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvPackedVector8_3, zvPackedVector8_3, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvContactPoint, zvContactPoint, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvContactPointMaterial, zvContactPointMaterial, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvSimplePropertyValue, zvSimplePropertyValue, ZV_NULL, zvBaseValue_cleanupNothing);
// From here to zvOffsetBitField the finish slot holds zvBaseValue_finishNothing instead of null.
// Neither form changes the object, but code that tests the slot for null sees a difference, so the
// two should not be swapped casually.
ZV_TYPE_INFO_CONSTANT(zvSimpleProperty, zvSimpleProperty, zvBaseValue_finishNothing, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvIntRealPair, zvIntRealPair, zvBaseValue_finishNothing, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvQTransform, zvQTransform, zvBaseValue_finishNothing, zvBaseValue_cleanupNothing);
// The sets and bit fields contain arrays, so they need a typed clean-up; with
// zvBaseValue_cleanupNothing the storage behind those arrays would never be handed to
// zvCleanupInPlace.
ZV_TYPE_INFO_CONSTANT(zvSetIntFloatPair, zvSetIntFloatPair, zvBaseValue_finishNothing, cleanupSetIntFloatPair);
ZV_TYPE_INFO_CONSTANT(zvSetUint32, zvSetUint32, zvBaseValue_finishNothing, cleanupSetUint32);
ZV_TYPE_INFO_CONSTANT(zvSetUint64, zvSetUint64, zvBaseValue_finishNothing, cleanupSetUint64);
ZV_TYPE_INFO_CONSTANT(zvBitField, zvBitField, zvBaseValue_finishNothing, cleanupBitField);
ZV_TYPE_INFO_CONSTANT(zvOffsetBitField, zvOffsetBitField, zvBaseValue_finishNothing, cleanupOffsetBitField);
ZV_TYPE_INFO_CONSTANT(zvArrayTypeAttribute, zvArrayTypeAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvDataObjectTypeAttribute, zvDataObjectTypeAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
// The attribute holds a CSTRING, yet clean-up does nothing: the text is not released through this
// type info, and its lifetime has to be managed elsewhere. The same goes for the other attributes
// with string members.
ZV_TYPE_INFO_CONSTANT(zvDescriptionAttribute, zvDescriptionAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvDocumentationAttribute, zvDocumentationAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvGizmoAttribute, zvGizmoAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvLinkAttribute, zvLinkAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvModelerNodeTypeAttribute, zvModelerNodeTypeAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvPostFinishAttribute, zvPostFinishAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvRangeInt32Attribute, zvRangeInt32Attribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvRangeRealAttribute, zvRangeRealAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvScriptableAttribute, zvScriptableAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvSemanticsAttribute, zvSemanticsAttribute, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvUiAttribute, zvUiAttribute, ZV_NULL, zvBaseValue_cleanupNothing);

// Records that occur inside other objects: constant type infos under their scoped names.
ZV_TYPE_INFO_SCOPED(zvMonitorStreamColorTableColorPair, "!zvMonitorStreamColorTable::ColorPair",
                    zvMonitorStreamColorTable::ColorPair, ZV_NULL,
                    cleanupMembers<zvMonitorStreamColorTable::ColorPair>);
// Uses a typed clean-up, as ColorPair does, while the scoped records that follow use the one that
// does nothing.
ZV_TYPE_INFO_SCOPED(zvMonitorStreamStringMapStringMap, "!zvMonitorStreamStringMap::StringMap",
                    zvMonitorStreamStringMap::StringMap, ZV_NULL, cleanupMembers<zvMonitorStreamStringMap::StringMap>);
ZV_TYPE_INFO_SCOPED(zvTraceStreamTitle, "!zvTraceStream::Title", zvTraceStream::Title, ZV_NULL,
                    zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_SCOPED(zvRefCountedPropertiesEntry, "!zvRefCountedProperties::Entry", zvRefCountedProperties::Entry,
                    ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_SCOPED(zvGeometryTriangle, "!zvGeometry::Triangle", zvGeometry::Triangle, ZV_NULL,
                    zvBaseValue_cleanupNothing);
// The scoped name and the C++ type are separate arguments and need not match in spelling: the
// string says zvCustomAttributes::Attribute, the type is zvCustomAttributesAttribute. Neither is
// derived from the other, so both need editing after a rename.
ZV_TYPE_INFO_SCOPED(zvCustomAttributesAttribute, "!zvCustomAttributes::Attribute", zvCustomAttributesAttribute, ZV_NULL,
                    zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_SCOPED(zvClassEnumItem, "!zvClassEnum::Item", zvClassEnum::Item, ZV_NULL, zvBaseValue_cleanupNothing);

// Takes two names, the plain one and the same text with a leading exclamation mark. Adjacent
// literals are joined by the compiler, so "!" and the line below it form one string. The plain
// name matches the one in zvSetIntRealPairClass.
ZV_TYPE_INFO_NAMED(zvSetIntRealPairTypeInfo, "zvSetzvIntRealPairzvContainerHeapAllocatorzvMapOperationszvIntRealPair",
                   "!"
                   "zvSetzvIntRealPairzvContainerHeapAllocatorzvMapOperationszvIntRealPair",
                   SetIntRealPair, ZV_NULL, cleanupMembers<SetIntRealPair>);
ZV_TYPE_INFO_NAMED(zvSetUint32BaseTypeInfo, "zvSetunsignedintzvContainerHeapAllocatorzvMapOperationsunsignedint",
                   "!"
                   "zvSetunsignedintzvContainerHeapAllocatorzvMapOperationsunsignedint",
                   SetUint32, ZV_NULL, cleanupMembers<SetUint32>);
ZV_TYPE_INFO_NAMED(zvSetUint64BaseTypeInfo,
                   "zvSetunsignedlonglongzvContainerHeapAllocatorzvMapOperationsunsignedlonglong",
                   "!"
                   "zvSetunsignedlonglongzvContainerHeapAllocatorzvMapOperationsunsignedlonglong",
                   SetUint64, ZV_NULL, cleanupMembers<SetUint64>);
// The storage and base layers have type infos of their own, apart from those of zvBitField and
// zvOffsetBitField. Their finish slot is null, unlike that of the named classes built on them.
ZV_TYPE_INFO_NAMED(zvBitFieldStorageTypeInfo, "zvBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                   "!"
                   "zvBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                   BitFieldStorage, ZV_NULL, cleanupMembers<BitFieldStorage>);
ZV_TYPE_INFO_NAMED(zvOffsetBitFieldStorageTypeInfo, "zvOffsetBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                   "!"
                   "zvOffsetBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                   OffsetBitFieldStorage, ZV_NULL, cleanupMembers<OffsetBitFieldStorage>);
ZV_TYPE_INFO_NAMED(zvBitFieldBaseTypeInfo, "zvBitFieldBasezvBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                   "!"
                   "zvBitFieldBasezvBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                   BitFieldBase, ZV_NULL, cleanupMembers<BitFieldBase>);
// Differs from the previous name only in the word Offset in the middle, so the two are easily
// confused when edited. The type argument and the cleanupMembers argument must also name the same
// alias, or clean-up would treat the object as the wrong type.
ZV_TYPE_INFO_NAMED(zvOffsetBitFieldBaseTypeInfo,
                   "zvBitFieldBasezvOffsetBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                   "!"
                   "zvBitFieldBasezvOffsetBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                   OffsetBitFieldBase, ZV_NULL, cleanupMembers<OffsetBitFieldBase>);
