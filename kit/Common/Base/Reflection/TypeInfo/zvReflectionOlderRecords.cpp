#include <Common/Base/Reflection/TypeInfo/zvReflectionOlderRecords.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>

using namespace zvReflectionOlderLayouts;

namespace
{
    typedef zvClassMember M;

#define ZV_ITEM(X, V)                                                                                                  \
    {                                                                                                                  \
        V, #X                                                                                                          \
    }
    // The member types before half, string-pointer and relative-array members existed.
    constexpr zvClassEnum::Item s_type20Items[] = {ZV_ITEM(TYPE_VOID, 0),         ZV_ITEM(TYPE_BOOL, 1),
                                                   ZV_ITEM(TYPE_CHAR, 2),         ZV_ITEM(TYPE_INT8, 3),
                                                   ZV_ITEM(TYPE_UINT8, 4),        ZV_ITEM(TYPE_INT16, 5),
                                                   ZV_ITEM(TYPE_UINT16, 6),       ZV_ITEM(TYPE_INT32, 7),
                                                   ZV_ITEM(TYPE_UINT32, 8),       ZV_ITEM(TYPE_INT64, 9),
                                                   ZV_ITEM(TYPE_UINT64, 10),      ZV_ITEM(TYPE_REAL, 11),
                                                   ZV_ITEM(TYPE_VECTOR4, 12),     ZV_ITEM(TYPE_QUATERNION, 13),
                                                   ZV_ITEM(TYPE_MATRIX3, 14),     ZV_ITEM(TYPE_ROTATION, 15),
                                                   ZV_ITEM(TYPE_QSTRANSFORM, 16), ZV_ITEM(TYPE_MATRIX4, 17),
                                                   ZV_ITEM(TYPE_TRANSFORM, 18),   ZV_ITEM(TYPE_ZERO, 19),
                                                   ZV_ITEM(TYPE_POINTER, 20),     ZV_ITEM(TYPE_FUNCTIONPOINTER, 21),
                                                   ZV_ITEM(TYPE_ARRAY, 22),       ZV_ITEM(TYPE_INPLACEARRAY, 23),
                                                   ZV_ITEM(TYPE_ENUM, 24),        ZV_ITEM(TYPE_STRUCT, 25),
                                                   ZV_ITEM(TYPE_SIMPLEARRAY, 26), ZV_ITEM(TYPE_HOMOGENEOUSARRAY, 27),
                                                   ZV_ITEM(TYPE_VARIANT, 28),     ZV_ITEM(TYPE_CSTRING, 29),
                                                   ZV_ITEM(TYPE_ULONG, 30),       ZV_ITEM(TYPE_FLAGS, 31),
                                                   ZV_ITEM(TYPE_MAX, 32)};
    constexpr zvClassEnum::Item s_flags20Items[] = {ZV_ITEM(POINTER_OPTIONAL, 1), ZV_ITEM(POINTER_VOIDSTAR, 2),
                                                    ZV_ITEM(ENUM_8, 8),           ZV_ITEM(ENUM_16, 16),
                                                    ZV_ITEM(ENUM_32, 32),         ZV_ITEM(ARRAY_RAWDATA, 64)};
    constexpr zvClassEnum::Item s_range20Items[] = {ZV_ITEM(INVALID, 0),   ZV_ITEM(DEFAULT, 1),  ZV_ITEM(ABS_MIN, 2),
                                                    ZV_ITEM(ABS_MAX, 4),   ZV_ITEM(SOFT_MIN, 8), ZV_ITEM(SOFT_MAX, 16),
                                                    ZV_ITEM(RANGE_MAX, 32)};
    constexpr zvClassEnum s_member20Enums[] = {{"Type", s_type20Items, int(ZV_COUNT_OF(s_type20Items)), ZV_NULL, 0},
                                               {"Flags", s_flags20Items, int(ZV_COUNT_OF(s_flags20Items)), ZV_NULL, 0},
                                               {"Range", s_range20Items, int(ZV_COUNT_OF(s_range20Items)), ZV_NULL, 0}};

    // Version 24 adds half and string-pointer members and the attributes.
    constexpr zvClassEnum::Item s_type24Items[] = {ZV_ITEM(TYPE_VOID, 0),         ZV_ITEM(TYPE_BOOL, 1),
                                                   ZV_ITEM(TYPE_CHAR, 2),         ZV_ITEM(TYPE_INT8, 3),
                                                   ZV_ITEM(TYPE_UINT8, 4),        ZV_ITEM(TYPE_INT16, 5),
                                                   ZV_ITEM(TYPE_UINT16, 6),       ZV_ITEM(TYPE_INT32, 7),
                                                   ZV_ITEM(TYPE_UINT32, 8),       ZV_ITEM(TYPE_INT64, 9),
                                                   ZV_ITEM(TYPE_UINT64, 10),      ZV_ITEM(TYPE_REAL, 11),
                                                   ZV_ITEM(TYPE_VECTOR4, 12),     ZV_ITEM(TYPE_QUATERNION, 13),
                                                   ZV_ITEM(TYPE_MATRIX3, 14),     ZV_ITEM(TYPE_ROTATION, 15),
                                                   ZV_ITEM(TYPE_QSTRANSFORM, 16), ZV_ITEM(TYPE_MATRIX4, 17),
                                                   ZV_ITEM(TYPE_TRANSFORM, 18),   ZV_ITEM(TYPE_ZERO, 19),
                                                   ZV_ITEM(TYPE_POINTER, 20),     ZV_ITEM(TYPE_FUNCTIONPOINTER, 21),
                                                   ZV_ITEM(TYPE_ARRAY, 22),       ZV_ITEM(TYPE_INPLACEARRAY, 23),
                                                   ZV_ITEM(TYPE_ENUM, 24),        ZV_ITEM(TYPE_STRUCT, 25),
                                                   ZV_ITEM(TYPE_SIMPLEARRAY, 26), ZV_ITEM(TYPE_HOMOGENEOUSARRAY, 27),
                                                   ZV_ITEM(TYPE_VARIANT, 28),     ZV_ITEM(TYPE_CSTRING, 29),
                                                   ZV_ITEM(TYPE_ULONG, 30),       ZV_ITEM(TYPE_FLAGS, 31),
                                                   ZV_ITEM(TYPE_HALF, 32),        ZV_ITEM(TYPE_STRINGPTR, 33),
                                                   ZV_ITEM(TYPE_MAX, 34)};
    constexpr zvClassEnum::Item s_flags24Items[] = {ZV_ITEM(FLAGS_NONE, 0), ZV_ITEM(ALIGN_8, 128),
                                                    ZV_ITEM(ALIGN_16, 256), ZV_ITEM(NOT_OWNED, 512),
                                                    ZV_ITEM(SERIALIZE_IGNORED, 1024)};
    constexpr zvClassEnum::Item s_deprecated24Items[] = {
        ZV_ITEM(DEPRECATED_SIZE_8, 8),   ZV_ITEM(DEPRECATED_ENUM_8, 8),   ZV_ITEM(DEPRECATED_SIZE_16, 16),
        ZV_ITEM(DEPRECATED_ENUM_16, 16), ZV_ITEM(DEPRECATED_SIZE_32, 32), ZV_ITEM(DEPRECATED_ENUM_32, 32)};
    constexpr zvClassEnum s_member24Enums[] = {
        {"Type", s_type24Items, int(ZV_COUNT_OF(s_type24Items)), ZV_NULL, 0},
        {"FlagValues", s_flags24Items, int(ZV_COUNT_OF(s_flags24Items)), ZV_NULL, 0},
        {"DeprecatedFlagValues", s_deprecated24Items, int(ZV_COUNT_OF(s_deprecated24Items)), ZV_NULL, 0}};

    constexpr zvClassEnum::Item s_class48FlagItems[] = {ZV_ITEM(FLAGS_NONE, 0), ZV_ITEM(FLAGS_NOT_SERIALIZABLE, 1)};
    constexpr zvClassEnum::Item s_class48SignatureItems[] = {ZV_ITEM(SIGNATURE_LOCAL, 1)};
    constexpr zvClassEnum s_class48Enums[] = {{"SignatureFlags", s_class48SignatureItems, 1, ZV_NULL, 0},
                                              {"FlagValues", s_class48FlagItems, 2, ZV_NULL, 0}};
#undef ZV_ITEM

#define ZV_CLASS_HEAD(LAYOUT, SELF, ENUM_RECORD, MEMBER_RECORD)                                                        \
    ZV_REFLECT_MEMBER("name", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(LAYOUT, m_name)),     \
        ZV_REFLECT_MEMBER("parent", &SELF, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0,                                   \
                          ZV_REFLECT_OFFSET(LAYOUT, m_parent)),                                                        \
        ZV_REFLECT_MEMBER("objectSize", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,                                 \
                          ZV_REFLECT_OFFSET(LAYOUT, m_objectSize)),                                                    \
        ZV_REFLECT_MEMBER("numImplementedInterfaces", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,                   \
                          ZV_REFLECT_OFFSET(LAYOUT, m_numImplementedInterfaces)),                                      \
        ZV_REFLECT_MEMBER("declaredEnums", &ENUM_RECORD, ZV_NULL, TYPE_SIMPLEARRAY, TYPE_STRUCT, 0, 0,                 \
                          ZV_REFLECT_OFFSET(LAYOUT, m_declaredEnums)),                                                 \
        ZV_REFLECT_MEMBER("declaredMembers", &MEMBER_RECORD, ZV_NULL, TYPE_SIMPLEARRAY, TYPE_STRUCT, 0, 0,             \
                          ZV_REFLECT_OFFSET(LAYOUT, m_declaredMembers))

    constexpr zvClassMember s_classWithVtableMembers[] = {
        ZV_CLASS_HEAD(ClassWithVtable, zvClassWithVtableClass, zvClassEnum12Class, zvClassMember20Class),
        ZV_REFLECT_MEMBER("hasVtable", ZV_NULL, ZV_NULL, TYPE_BOOL, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(ClassWithVtable, m_hasVtable)),
    };
    constexpr zvClassMember s_classWithDefaultsMembers[] = {
        ZV_CLASS_HEAD(ClassWithDefaults, zvClassWithVtableClass, zvClassEnum12Class, zvClassMember20Class),
        ZV_REFLECT_MEMBER("defaults", ZV_NULL, ZV_NULL, TYPE_POINTER, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(ClassWithDefaults, m_defaults)),
    };
    constexpr zvClassMember s_class48Members[] = {
        ZV_CLASS_HEAD(Class48, zvClassVersion0Class, zvClassEnumClass, zvClassMember24Class),
        ZV_REFLECT_MEMBER("defaults", ZV_NULL, ZV_NULL, TYPE_POINTER, TYPE_VOID, 0, M::SERIALIZE_IGNORED,
                          ZV_REFLECT_OFFSET(Class48, m_defaults)),
        ZV_REFLECT_MEMBER("attributes", &zvCustomAttributesClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0,
                          M::SERIALIZE_IGNORED, ZV_REFLECT_OFFSET(Class48, m_attributes)),
        ZV_REFLECT_MEMBER("flags", ZV_NULL, &s_class48Enums[1], TYPE_FLAGS, TYPE_UINT32, 0, 0,
                          ZV_REFLECT_OFFSET(Class48, m_flags)),
        ZV_REFLECT_MEMBER("describedVersion", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Class48, m_describedVersion)),
    };
#undef ZV_CLASS_HEAD

    constexpr zvClassMember s_member20Members[] = {
        ZV_REFLECT_MEMBER("name", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(Member20, m_name)),
        ZV_REFLECT_MEMBER("class", &zvClassWithVtableClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(Member20, m_class)),
        ZV_REFLECT_MEMBER("enum", &zvClassEnum12Class, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(Member20, m_enum)),
        ZV_REFLECT_MEMBER("type", ZV_NULL, &s_member20Enums[0], TYPE_ENUM, TYPE_INT8, 0, 0,
                          ZV_REFLECT_OFFSET(Member20, m_type)),
        ZV_REFLECT_MEMBER("subtype", ZV_NULL, &s_member20Enums[0], TYPE_ENUM, TYPE_INT8, 0, 0,
                          ZV_REFLECT_OFFSET(Member20, m_subtype)),
        ZV_REFLECT_MEMBER("cArraySize", ZV_NULL, ZV_NULL, TYPE_INT16, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Member20, m_cArraySize)),
        ZV_REFLECT_MEMBER("flags", ZV_NULL, ZV_NULL, TYPE_UINT16, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Member20, m_flags)),
        ZV_REFLECT_MEMBER("offset", ZV_NULL, ZV_NULL, TYPE_UINT16, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Member20, m_offset)),
    };
    constexpr zvClassMember s_member24Members[] = {
        ZV_REFLECT_MEMBER("name", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(Member24, m_name)),
        ZV_REFLECT_MEMBER("class", &zvClassVersion0Class, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(Member24, m_class)),
        ZV_REFLECT_MEMBER("enum", &zvClassEnumClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(Member24, m_enum)),
        ZV_REFLECT_MEMBER("type", ZV_NULL, &s_member24Enums[0], TYPE_ENUM, TYPE_UINT8, 0, 0,
                          ZV_REFLECT_OFFSET(Member24, m_type)),
        ZV_REFLECT_MEMBER("subtype", ZV_NULL, &s_member24Enums[0], TYPE_ENUM, TYPE_UINT8, 0, 0,
                          ZV_REFLECT_OFFSET(Member24, m_subtype)),
        ZV_REFLECT_MEMBER("cArraySize", ZV_NULL, ZV_NULL, TYPE_INT16, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Member24, m_cArraySize)),
        ZV_REFLECT_MEMBER("flags", ZV_NULL, &s_member24Enums[1], TYPE_FLAGS, TYPE_UINT16, 0, 0,
                          ZV_REFLECT_OFFSET(Member24, m_flags)),
        ZV_REFLECT_MEMBER("offset", ZV_NULL, ZV_NULL, TYPE_UINT16, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Member24, m_offset)),
        ZV_REFLECT_MEMBER("attributes", &zvCustomAttributesClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0,
                          M::SERIALIZE_IGNORED, ZV_REFLECT_OFFSET(Member24, m_attributes)),
    };
    constexpr zvClassMember s_enumItemMembers[] = {
        ZV_REFLECT_MEMBER("value", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(EnumItem, m_value)),
        ZV_REFLECT_MEMBER("name", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(EnumItem, m_name)),
    };
    constexpr zvClassMember s_enum12Members[] = {
        ZV_REFLECT_MEMBER("name", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(Enum12, m_name)),
        ZV_REFLECT_MEMBER("items", &zvClassEnumItemOlderClass, ZV_NULL, TYPE_SIMPLEARRAY, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(Enum12, m_items)),
    };
} // namespace

#define ZV_MEMBERS(TABLE) TABLE, int(ZV_COUNT_OF(TABLE))
constinit zvClass zvClassWithVtableClass("zvClass", ZV_NULL, sizeof(ClassWithVtable), ZV_NULL, 0, ZV_NULL, 0,
                                         ZV_MEMBERS(s_classWithVtableMembers), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvClassWithDefaultsClass("zvClass", ZV_NULL, sizeof(ClassWithDefaults), ZV_NULL, 0, ZV_NULL, 0,
                                           ZV_MEMBERS(s_classWithDefaultsMembers), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvClassMember20Class("zvClassMember", ZV_NULL, sizeof(Member20), ZV_NULL, 0, s_member20Enums, 3,
                                       ZV_MEMBERS(s_member20Members), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvClassEnumItemOlderClass("zvClassEnumItem", ZV_NULL, sizeof(EnumItem), ZV_NULL, 0, ZV_NULL, 0,
                                            ZV_MEMBERS(s_enumItemMembers), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvClassEnum12Class("zvClassEnum", ZV_NULL, sizeof(Enum12), ZV_NULL, 0, ZV_NULL, 0,
                                     ZV_MEMBERS(s_enum12Members), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvClassMember24Class("zvClassMember", ZV_NULL, sizeof(Member24), ZV_NULL, 0, s_member24Enums, 3,
                                       ZV_MEMBERS(s_member24Members), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvClassVersion0Class("zvClass", ZV_NULL, sizeof(Class48), ZV_NULL, 0, s_class48Enums, 2,
                                       ZV_MEMBERS(s_class48Members), ZV_NULL, ZV_NULL, 0, 0);
#undef ZV_MEMBERS
