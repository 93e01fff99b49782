/*
 * Describes the reflection structures with their own machinery: zvClass, its members, enums, enum
 * items and attributes each get a table of members and a record built from it. The tables are
 * compile-time constants private to this file, and the records at the end tie them together.
 * Records and tables refer to each other in cycles, which works because only addresses are taken
 * and the header has already declared the records. The accessors at the bottom hand out those
 * addresses, one of them for an older layout that is defined in zvReflectionOlderRecords.cpp.
 */
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionOlderRecords.h>

namespace
{
    // Shortens the flag arguments in the tables, as in M::SERIALIZE_IGNORED.
    typedef zvClassMember M;

    constexpr zvClassEnum::Item s_classFlagItems[] = {ZV_ENUM_ITEM(zvClass, FLAGS_NONE),
                                                      ZV_ENUM_ITEM(zvClass, FLAGS_NOT_SERIALIZABLE)};
    constexpr zvClassEnum::Item s_signatureItems[] = {ZV_ENUM_ITEM(zvClass, SIGNATURE_LOCAL)};
    // Order matters: the m_flags row of s_classMembers picks its enum by position,
    // &s_classEnums[1]. Putting a new enum in front of "FlagValues" would silently attach the
    // wrong names to that member.
    constexpr zvClassEnum s_classEnums[] = {ZV_ENUM("SignatureFlags", s_signatureItems),
                                            ZV_ENUM("FlagValues", s_classFlagItems)};

// Builds one item as value, then name, the order in which s_itemMembers lists the fields. The
// value comes from the live enumerator and the name from its spelling, so renumbering an
// enumerator is picked up here by itself, while renaming one also changes the reflected string.
#define ZV_ITEM(X)                                                                                                     \
    {                                                                                                                  \
        zvClassMember::X, #X                                                                                           \
    }
    // TYPE_MAX is listed like any other item, so the table holds 36 entries, the end marker
    // included. A new member type has to be added by hand, as nothing here checks the table
    // against the enum.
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
    // Kept apart from the flags above. No row in s_memberMembers points at this enum; it is
    // reached only through the enum list of the zvClassMember record.
    constexpr zvClassEnum::Item s_deprecatedItems[] = {ZV_ITEM(DEPRECATED_SIZE_8),  ZV_ITEM(DEPRECATED_ENUM_8),
                                                       ZV_ITEM(DEPRECATED_SIZE_16), ZV_ITEM(DEPRECATED_ENUM_16),
                                                       ZV_ITEM(DEPRECATED_SIZE_32), ZV_ITEM(DEPRECATED_ENUM_32)};
#undef ZV_ITEM
    // Each entry gives name, items, item count, attributes and flags. The count is taken from the
    // array, so adding an item needs no second edit. Positions 0 and 1 are used by
    // s_memberMembers, so new enums belong at the end.
    constexpr zvClassEnum s_memberEnums[] = {
        {"Type", s_typeItems, int(ZV_COUNT_OF(s_typeItems)), ZV_NULL, 0},
        {"FlagValues", s_memberFlagItems, int(ZV_COUNT_OF(s_memberFlagItems)), ZV_NULL, 0},
        {"DeprecatedFlagValues", s_deprecatedItems, int(ZV_COUNT_OF(s_deprecatedItems)), ZV_NULL, 0}};

    constexpr zvClassEnum::Item s_enumFlagItems[] = {ZV_ENUM_ITEM(zvClassEnum, FLAGS_NONE)};
    constexpr zvClassEnum s_enumEnums[] = {ZV_ENUM("FlagValues", s_enumFlagItems)};

    // After the type and subtype, a row may give the class record, then the enum, then the flags,
    // with ZV_NULL holding the place of one that is not used. For example, m_parent is a POINTER
    // to STRUCT whose class is zvClassClass itself, while m_flags skips the class and names an
    // enum. The m_defaults and m_attributes rows carry SERIALIZE_IGNORED.
    constexpr zvClassMember s_classMembers[] = {
        ZV_MEMBER(zvClass, m_name, CSTRING, VOID),
        ZV_MEMBER(zvClass, m_parent, POINTER, STRUCT, &zvClassClass),
        ZV_MEMBER(zvClass, m_objectSize, INT32, VOID),
        ZV_MEMBER(zvClass, m_numImplementedInterfaces, INT32, VOID),
        ZV_MEMBER(zvClass, m_declaredEnums, SIMPLEARRAY, STRUCT, &zvClassEnumClass),
        ZV_MEMBER(zvClass, m_declaredMembers, SIMPLEARRAY, STRUCT, &zvClassMemberClass),
        ZV_MEMBER(zvClass, m_defaults, POINTER, VOID, ZV_NULL, ZV_NULL, M::SERIALIZE_IGNORED),
        ZV_MEMBER(zvClass, m_attributes, POINTER, STRUCT, &zvCustomAttributesClass, ZV_NULL, M::SERIALIZE_IGNORED),
        ZV_MEMBER(zvClass, m_flags, FLAGS, UINT32, ZV_NULL, &s_classEnums[1]),
        ZV_MEMBER(zvClass, m_describedVersion, INT32, VOID),
    };

    // Both m_type and m_subtype use the same "Type" enum and are described as one unsigned byte
    // each, so type values must stay within 0 to 255. The flags are described as 16 bits wide
    // here, against 32 in zvClass and zvClassEnum.
    constexpr zvClassMember s_memberMembers[] = {
        ZV_MEMBER(zvClassMember, m_name, CSTRING, VOID),
        ZV_MEMBER(zvClassMember, m_class, POINTER, STRUCT, &zvClassClass),
        ZV_MEMBER(zvClassMember, m_enum, POINTER, STRUCT, &zvClassEnumClass),
        ZV_MEMBER(zvClassMember, m_type, ENUM, UINT8, ZV_NULL, &s_memberEnums[0]),
        ZV_MEMBER(zvClassMember, m_subtype, ENUM, UINT8, ZV_NULL, &s_memberEnums[0]),
        ZV_MEMBER(zvClassMember, m_cArraySize, INT16, VOID),
        ZV_MEMBER(zvClassMember, m_flags, FLAGS, UINT16, ZV_NULL, &s_memberEnums[1]),
        ZV_MEMBER(zvClassMember, m_offset, UINT16, VOID),
        ZV_MEMBER(zvClassMember, m_attributes, POINTER, STRUCT, &zvCustomAttributesClass, ZV_NULL,
                  M::SERIALIZE_IGNORED),
    };

    // There is no row for the item count, although the enum initialisers supply one: the
    // SIMPLEARRAY row for m_items stands for the pointer and its count together.
    constexpr zvClassMember s_enumMembers[] = {
        ZV_MEMBER(zvClassEnum, m_name, CSTRING, VOID),
        ZV_MEMBER(zvClassEnum, m_items, SIMPLEARRAY, STRUCT, &zvClassEnumItemClass),
        ZV_MEMBER(zvClassEnum, m_attributes, POINTER, STRUCT, &zvCustomAttributesClass, ZV_NULL, M::SERIALIZE_IGNORED),
        ZV_MEMBER(zvClassEnum, m_flags, FLAGS, UINT32, ZV_NULL, &s_enumEnums[0]),
    };

    constexpr zvClassMember s_itemMembers[] = {
        ZV_MEMBER(zvClassEnum::Item, m_value, INT32, VOID),
        ZV_MEMBER(zvClassEnum::Item, m_name, CSTRING, VOID),
    };

    constexpr zvClassMember s_attributesMembers[] = {
        ZV_MEMBER(zvCustomAttributes, m_attributes, SIMPLEARRAY, STRUCT, &zvCustomAttributesAttributeClass),
    };

    // The value is a VARIANT and its row names no class, so this table alone does not tell what
    // type an attribute's value has.
    constexpr zvClassMember s_attributeMembers[] = {
        ZV_MEMBER(zvCustomAttributesAttribute, m_name, CSTRING, VOID),
        ZV_MEMBER(zvCustomAttributesAttribute, m_value, VARIANT, VOID),
    };
} // namespace

// The first argument forms the variable name, here zvClassClass, and the second is the C++ type
// described. The tables passed in have static storage, so the pointers to them stay valid for the
// whole run.
ZV_CLASS_RECORD(zvClass, zvClass, ZV_NULL, 1, 0, s_classEnums, s_classMembers, ZV_NULL);
ZV_CLASS_RECORD(zvClassMember, zvClassMember, ZV_NULL, 0, 0, s_memberEnums, s_memberMembers, ZV_NULL);
ZV_CLASS_RECORD(zvClassEnum, zvClassEnum, ZV_NULL, 0, 0, s_enumEnums, s_enumMembers, ZV_NULL);
// Here the two names must differ: the type is the nested zvClassEnum::Item, but a variable name
// cannot contain a scope operator, so the record is called zvClassEnumItemClass.
ZV_CLASS_RECORD(zvClassEnumItem, zvClassEnum::Item, ZV_NULL, 0, 0, ZV_NULL, s_itemMembers, ZV_NULL);
ZV_CLASS_RECORD(zvCustomAttributes, zvCustomAttributes, ZV_NULL, 0, 0, ZV_NULL, s_attributesMembers, ZV_NULL);
ZV_CLASS_RECORD(zvCustomAttributesAttribute, zvCustomAttributesAttribute, ZV_NULL, 0, 0, ZV_NULL, s_attributeMembers,
                ZV_NULL);

// The argument is never read, so null is accepted too.
void zvReflectionRecords_cleanupNothing(void*) {}

ZV_TYPE_INFO_CONSTANT(zvClass, zvClass, ZV_NULL, zvReflectionRecords_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvClassMember, zvClassMember, ZV_NULL, zvReflectionRecords_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvClassEnum, zvClassEnum, ZV_NULL, zvReflectionRecords_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvCustomAttributes, zvCustomAttributes, ZV_NULL, zvReflectionRecords_cleanupNothing);

// Returns the address of a global, so the result is never null, is the same on each call and must
// not be freed. The caller gets a const view although the record itself is not const. The
// accessors below work the same way.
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
// Mind the similar names: this returns the record of the layout that has m_hasVtable, not
// zvClassVersion0Class, which describes the later Class48 layout and has no such member.
const zvClass* zvClassVersion0_staticClass()
{
    return &zvClassWithVtableClass;
}
