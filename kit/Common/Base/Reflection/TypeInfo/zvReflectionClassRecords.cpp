#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionOlderRecords.h>

namespace
{
    typedef zvClassMember M;

    constexpr zvClassEnum::Item s_classFlagItems[] = {{zvClass::FLAGS_NONE, "FLAGS_NONE"},
                                                      {zvClass::FLAGS_NOT_SERIALIZABLE, "FLAGS_NOT_SERIALIZABLE"}};
    constexpr zvClassEnum::Item s_signatureItems[] = {{zvClass::SIGNATURE_LOCAL, "SIGNATURE_LOCAL"}};
    constexpr zvClassEnum s_classEnums[] = {{"SignatureFlags", s_signatureItems, 1, ZV_NULL, 0},
                                            {"FlagValues", s_classFlagItems, 2, ZV_NULL, 0}};

#define ZV_ITEM(X)                                                                                                     \
    {                                                                                                                  \
        zvClassMember::X, #X                                                                                           \
    }
    constexpr zvClassEnum::Item s_typeItems[] = {ZV_ITEM(TYPE_VOID),        ZV_ITEM(TYPE_BOOL),
                                                 ZV_ITEM(TYPE_CHAR),        ZV_ITEM(TYPE_INT8),
                                                 ZV_ITEM(TYPE_UINT8),       ZV_ITEM(TYPE_INT16),
                                                 ZV_ITEM(TYPE_UINT16),      ZV_ITEM(TYPE_INT32),
                                                 ZV_ITEM(TYPE_UINT32),      ZV_ITEM(TYPE_INT64),
                                                 ZV_ITEM(TYPE_UINT64),      ZV_ITEM(TYPE_REAL),
                                                 ZV_ITEM(TYPE_VECTOR4),     ZV_ITEM(TYPE_QUATERNION),
                                                 ZV_ITEM(TYPE_MATRIX3),     ZV_ITEM(TYPE_ROTATION),
                                                 ZV_ITEM(TYPE_QSTRANSFORM), ZV_ITEM(TYPE_MATRIX4),
                                                 ZV_ITEM(TYPE_TRANSFORM),   ZV_ITEM(TYPE_ZERO),
                                                 ZV_ITEM(TYPE_POINTER),     ZV_ITEM(TYPE_FUNCTIONPOINTER),
                                                 ZV_ITEM(TYPE_ARRAY),       ZV_ITEM(TYPE_INPLACEARRAY),
                                                 ZV_ITEM(TYPE_ENUM),        ZV_ITEM(TYPE_STRUCT),
                                                 ZV_ITEM(TYPE_SIMPLEARRAY), ZV_ITEM(TYPE_HOMOGENEOUSARRAY),
                                                 ZV_ITEM(TYPE_VARIANT),     ZV_ITEM(TYPE_CSTRING),
                                                 ZV_ITEM(TYPE_ULONG),       ZV_ITEM(TYPE_FLAGS),
                                                 ZV_ITEM(TYPE_HALF),        ZV_ITEM(TYPE_STRINGPTR),
                                                 ZV_ITEM(TYPE_RELARRAY),    ZV_ITEM(TYPE_MAX)};
    constexpr zvClassEnum::Item s_memberFlagItems[] = {
        ZV_ITEM(FLAGS_NONE),        ZV_ITEM(ALIGN_8),  ZV_ITEM(ALIGN_16),  ZV_ITEM(NOT_OWNED),
        ZV_ITEM(SERIALIZE_IGNORED), ZV_ITEM(ALIGN_32), ZV_ITEM(ALIGN_REAL)};
    constexpr zvClassEnum::Item s_deprecatedItems[] = {ZV_ITEM(DEPRECATED_SIZE_8),  ZV_ITEM(DEPRECATED_ENUM_8),
                                                       ZV_ITEM(DEPRECATED_SIZE_16), ZV_ITEM(DEPRECATED_ENUM_16),
                                                       ZV_ITEM(DEPRECATED_SIZE_32), ZV_ITEM(DEPRECATED_ENUM_32)};
#undef ZV_ITEM
    constexpr zvClassEnum s_memberEnums[] = {
        {"Type", s_typeItems, int(ZV_COUNT_OF(s_typeItems)), ZV_NULL, 0},
        {"FlagValues", s_memberFlagItems, int(ZV_COUNT_OF(s_memberFlagItems)), ZV_NULL, 0},
        {"DeprecatedFlagValues", s_deprecatedItems, int(ZV_COUNT_OF(s_deprecatedItems)), ZV_NULL, 0}};

    constexpr zvClassEnum::Item s_enumFlagItems[] = {{zvClassEnum::FLAGS_NONE, "FLAGS_NONE"}};
    constexpr zvClassEnum s_enumEnums[] = {{"FlagValues", s_enumFlagItems, 1, ZV_NULL, 0}};

    constexpr zvClassMember s_classMembers[] = {
        ZV_REFLECT_MEMBER("name", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(zvClass, m_name)),
        ZV_REFLECT_MEMBER("parent", &zvClassClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(zvClass, m_parent)),
        ZV_REFLECT_MEMBER("objectSize", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvClass, m_objectSize)),
        ZV_REFLECT_MEMBER("numImplementedInterfaces", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvClass, m_numImplementedInterfaces)),
        ZV_REFLECT_MEMBER("declaredEnums", &zvClassEnumClass, ZV_NULL, TYPE_SIMPLEARRAY, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(zvClass, m_declaredEnums)),
        ZV_REFLECT_MEMBER("declaredMembers", &zvClassMemberClass, ZV_NULL, TYPE_SIMPLEARRAY, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(zvClass, m_declaredMembers)),
        ZV_REFLECT_MEMBER("defaults", ZV_NULL, ZV_NULL, TYPE_POINTER, TYPE_VOID, 0, M::SERIALIZE_IGNORED,
                          ZV_REFLECT_OFFSET(zvClass, m_defaults)),
        ZV_REFLECT_MEMBER("attributes", &zvCustomAttributesClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0,
                          M::SERIALIZE_IGNORED, ZV_REFLECT_OFFSET(zvClass, m_attributes)),
        ZV_REFLECT_MEMBER("flags", ZV_NULL, &s_classEnums[1], TYPE_FLAGS, TYPE_UINT32, 0, 0,
                          ZV_REFLECT_OFFSET(zvClass, m_flags)),
        ZV_REFLECT_MEMBER("describedVersion", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvClass, m_describedVersion)),
    };

    constexpr zvClassMember s_memberMembers[] = {
        ZV_REFLECT_MEMBER("name", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvClassMember, m_name)),
        ZV_REFLECT_MEMBER("class", &zvClassClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(zvClassMember, m_class)),
        ZV_REFLECT_MEMBER("enum", &zvClassEnumClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(zvClassMember, m_enum)),
        ZV_REFLECT_MEMBER("type", ZV_NULL, &s_memberEnums[0], TYPE_ENUM, TYPE_UINT8, 0, 0,
                          ZV_REFLECT_OFFSET(zvClassMember, m_type)),
        ZV_REFLECT_MEMBER("subtype", ZV_NULL, &s_memberEnums[0], TYPE_ENUM, TYPE_UINT8, 0, 0,
                          ZV_REFLECT_OFFSET(zvClassMember, m_subtype)),
        ZV_REFLECT_MEMBER("cArraySize", ZV_NULL, ZV_NULL, TYPE_INT16, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvClassMember, m_cArraySize)),
        ZV_REFLECT_MEMBER("flags", ZV_NULL, &s_memberEnums[1], TYPE_FLAGS, TYPE_UINT16, 0, 0,
                          ZV_REFLECT_OFFSET(zvClassMember, m_flags)),
        ZV_REFLECT_MEMBER("offset", ZV_NULL, ZV_NULL, TYPE_UINT16, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvClassMember, m_offset)),
        ZV_REFLECT_MEMBER("attributes", &zvCustomAttributesClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0,
                          M::SERIALIZE_IGNORED, ZV_REFLECT_OFFSET(zvClassMember, m_attributes)),
    };

    constexpr zvClassMember s_enumMembers[] = {
        ZV_REFLECT_MEMBER("name", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvClassEnum, m_name)),
        ZV_REFLECT_MEMBER("items", &zvClassEnumItemClass, ZV_NULL, TYPE_SIMPLEARRAY, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(zvClassEnum, m_items)),
        ZV_REFLECT_MEMBER("attributes", &zvCustomAttributesClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0,
                          M::SERIALIZE_IGNORED, ZV_REFLECT_OFFSET(zvClassEnum, m_attributes)),
        ZV_REFLECT_MEMBER("flags", ZV_NULL, &s_enumEnums[0], TYPE_FLAGS, TYPE_UINT32, 0, 0,
                          ZV_REFLECT_OFFSET(zvClassEnum, m_flags)),
    };

    constexpr zvClassMember s_itemMembers[] = {
        ZV_REFLECT_MEMBER("value", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvClassEnum::Item, m_value)),
        ZV_REFLECT_MEMBER("name", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvClassEnum::Item, m_name)),
    };

    constexpr zvClassMember s_attributesMembers[] = {
        ZV_REFLECT_MEMBER("attributes", &zvCustomAttributesAttributeClass, ZV_NULL, TYPE_SIMPLEARRAY, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(zvCustomAttributes, m_attributes)),
    };

    constexpr zvClassMember s_attributeMembers[] = {
        ZV_REFLECT_MEMBER("name", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvCustomAttributesAttribute, m_name)),
        ZV_REFLECT_MEMBER("value", ZV_NULL, ZV_NULL, TYPE_VARIANT, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvCustomAttributesAttribute, m_value)),
    };
} // namespace

constinit zvClass zvClassClass("zvClass", ZV_NULL, sizeof(zvClass), ZV_NULL, 0, s_classEnums, 2, s_classMembers,
                               int(ZV_COUNT_OF(s_classMembers)), ZV_NULL, ZV_NULL, 0, 1);
constinit zvClass zvClassMemberClass("zvClassMember", ZV_NULL, sizeof(zvClassMember), ZV_NULL, 0, s_memberEnums, 3,
                                     s_memberMembers, int(ZV_COUNT_OF(s_memberMembers)), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvClassEnumClass("zvClassEnum", ZV_NULL, sizeof(zvClassEnum), ZV_NULL, 0, s_enumEnums, 1,
                                   s_enumMembers, int(ZV_COUNT_OF(s_enumMembers)), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvClassEnumItemClass("zvClassEnumItem", ZV_NULL, sizeof(zvClassEnum::Item), ZV_NULL, 0, ZV_NULL, 0,
                                       s_itemMembers, 2, ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvCustomAttributesClass("zvCustomAttributes", ZV_NULL, sizeof(zvCustomAttributes), ZV_NULL, 0,
                                          ZV_NULL, 0, s_attributesMembers, 1, ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvCustomAttributesAttributeClass("zvCustomAttributesAttribute", ZV_NULL,
                                                   sizeof(zvCustomAttributesAttribute), ZV_NULL, 0, ZV_NULL, 0,
                                                   s_attributeMembers, 2, ZV_NULL, ZV_NULL, 0, 0);

void zvReflectionRecords_cleanupNothing(void*) {}

constinit const zvTypeInfo zvClassTypeInfo("zvClass", "!zvClass", ZV_NULL, zvReflectionRecords_cleanupNothing, ZV_NULL,
                                           sizeof(zvClass));
constinit const zvTypeInfo zvClassMemberTypeInfo("zvClassMember", "!zvClassMember", ZV_NULL,
                                                 zvReflectionRecords_cleanupNothing, ZV_NULL, sizeof(zvClassMember));
constinit const zvTypeInfo zvClassEnumTypeInfo("zvClassEnum", "!zvClassEnum", ZV_NULL,
                                               zvReflectionRecords_cleanupNothing, ZV_NULL, sizeof(zvClassEnum));
constinit const zvTypeInfo zvCustomAttributesTypeInfo("zvCustomAttributes", "!zvCustomAttributes", ZV_NULL,
                                                      zvReflectionRecords_cleanupNothing, ZV_NULL,
                                                      sizeof(zvCustomAttributes));

const zvClass* zvClass_staticClass()
{
    return &zvClassClass;
}
const zvClass* zvClassMember_staticClass()
{
    return &zvClassMemberClass;
}
const zvClass* zvClassEnum_staticClass()
{
    return &zvClassEnumClass;
}
const zvClass* zvClassEnumItem_staticClass()
{
    return &zvClassEnumItemClass;
}
const zvClass* zvCustomAttributes_staticClass()
{
    return &zvCustomAttributesClass;
}
const zvClass* zvCustomAttributesAttribute_staticClass()
{
    return &zvCustomAttributesAttributeClass;
}
const zvClass* zvClassVersion0_staticClass()
{
    return &zvClassWithVtableClass;
}
