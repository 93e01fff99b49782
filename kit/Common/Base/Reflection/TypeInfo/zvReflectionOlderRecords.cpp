/*
 * Describes earlier memory layouts of the reflection structures, so that data laid out the old way
 * can be read member by member. The records form two linked groups. In the first, the class
 * layouts with m_hasVtable or m_defaults lead to Member20 and Enum12; in the second, Class48 leads
 * to Member24 but shares the current enum and attribute records from zvReflectionClassRecords.cpp.
 * Several records carry the same class name with different contents, so code has to pick one by
 * its variable. Values and tables here stand for fixed old layouts and should not follow changes
 * to the current structures.
 */
#include <Common/Base/Reflection/TypeInfo/zvReflectionOlderRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>

using namespace zvReflectionOlderLayouts;

namespace
{
    // Needed only for the SERIALIZE_IGNORED rows of the later layouts.
    typedef zvClassMember M;

// Unlike the macro of the same name in zvReflectionClassRecords.cpp, the value is written out as a
// number and X is only turned into text. The old numbering therefore stays put when the current
// enum changes, and a name may be listed even if it is no longer an enumerator.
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
    // These are separate bits and can be combined: POINTER_OPTIONAL with ARRAY_RAWDATA gives 1 +
    // 64 = 65. The value 4 is not named.
    constexpr zvClassEnum::Item s_flags20Items[] = {ZV_ITEM(POINTER_OPTIONAL, 1), ZV_ITEM(POINTER_VOIDSTAR, 2),
                                                    ZV_ITEM(ENUM_8, 8),           ZV_ITEM(ENUM_16, 16),
                                                    ZV_ITEM(ENUM_32, 32),         ZV_ITEM(ARRAY_RAWDATA, 64)};
    // Apart from INVALID, these are single bits too: ABS_MIN with ABS_MAX gives 2 + 4 = 6. All the
    // bits below RANGE_MAX together make 31, so 32 lies just above the largest combination.
    constexpr zvClassEnum::Item s_range20Items[] = {ZV_ITEM(INVALID, 0),   ZV_ITEM(DEFAULT, 1),  ZV_ITEM(ABS_MIN, 2),
                                                    ZV_ITEM(ABS_MAX, 4),   ZV_ITEM(SOFT_MIN, 8), ZV_ITEM(SOFT_MAX, 16),
                                                    ZV_ITEM(RANGE_MAX, 32)};
    // Only position 0 is used by the rows of s_member20Members. "Flags" and "Range" can be found
    // through the record's enum list, but no member points at them.
    constexpr zvClassEnum s_member20Enums[] = {ZV_ENUM("Type", s_type20Items), ZV_ENUM("Flags", s_flags20Items),
                                               ZV_ENUM("Range", s_range20Items)};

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
    // The named bits start at 128, so they do not overlap the deprecated values 8, 16 and 32 in
    // the next table, and one 16-bit word can hold both kinds. For example, 264 is ALIGN_16 (256)
    // plus the deprecated value 8.
    constexpr zvClassEnum::Item s_flags24Items[] = {ZV_ITEM(FLAGS_NONE, 0), ZV_ITEM(ALIGN_8, 128),
                                                    ZV_ITEM(ALIGN_16, 256), ZV_ITEM(NOT_OWNED, 512),
                                                    ZV_ITEM(SERIALIZE_IGNORED, 1024)};
    // The SIZE and ENUM names share their values in pairs, so 8 means both DEPRECATED_SIZE_8 and
    // DEPRECATED_ENUM_8. A name leads to one value, but a value does not lead back to one name.
    constexpr zvClassEnum::Item s_deprecated24Items[] = {
        ZV_ITEM(DEPRECATED_SIZE_8, 8),   ZV_ITEM(DEPRECATED_ENUM_8, 8),   ZV_ITEM(DEPRECATED_SIZE_16, 16),
        ZV_ITEM(DEPRECATED_ENUM_16, 16), ZV_ITEM(DEPRECATED_SIZE_32, 32), ZV_ITEM(DEPRECATED_ENUM_32, 32)};
    // The m_flags row of Member24 uses position 1, so deprecated bits in that word are not covered
    // by the enum attached to it. Keep the order, as the rows select by index.
    constexpr zvClassEnum s_member24Enums[] = {ZV_ENUM("Type", s_type24Items), ZV_ENUM("FlagValues", s_flags24Items),
                                               ZV_ENUM("DeprecatedFlagValues", s_deprecated24Items)};

    constexpr zvClassEnum::Item s_class48FlagItems[] = {ZV_ITEM(FLAGS_NONE, 0), ZV_ITEM(FLAGS_NOT_SERIALIZABLE, 1)};
    constexpr zvClassEnum::Item s_class48SignatureItems[] = {ZV_ITEM(SIGNATURE_LOCAL, 1)};
    // As in the current class, m_flags refers to position 1, so "SignatureFlags" must stay first.
    constexpr zvClassEnum s_class48Enums[] = {ZV_ENUM("SignatureFlags", s_class48SignatureItems),
                                              ZV_ENUM("FlagValues", s_class48FlagItems)};
#undef ZV_ITEM

// Expands to the six rows with which all three old class layouts begin. SELF is the record used
// for the m_parent pointer, and the last two arguments choose which generation of enum and member
// records the arrays hold. There is no comma at the end, so the place of use supplies it. LAYOUT
// is passed on to each row, so the members are looked up in the right structure.
#define ZV_CLASS_HEAD(LAYOUT, SELF, ENUM_RECORD, MEMBER_RECORD)                                                        \
    ZV_MEMBER(LAYOUT, m_name, CSTRING, VOID), ZV_MEMBER(LAYOUT, m_parent, POINTER, STRUCT, &SELF),                     \
        ZV_MEMBER(LAYOUT, m_objectSize, INT32, VOID), ZV_MEMBER(LAYOUT, m_numImplementedInterfaces, INT32, VOID),      \
        ZV_MEMBER(LAYOUT, m_declaredEnums, SIMPLEARRAY, STRUCT, &ENUM_RECORD),                                         \
        ZV_MEMBER(LAYOUT, m_declaredMembers, SIMPLEARRAY, STRUCT, &MEMBER_RECORD)

    // The seventh row is what sets this layout apart. It is the record that
    // zvClassVersion0_staticClass returns to callers that need m_hasVtable.
    constexpr zvClassMember s_classWithVtableMembers[] = {
        ZV_CLASS_HEAD(ClassWithVtable, zvClassWithVtableClass, zvClassEnum12Class, zvClassMember20Class),
        ZV_MEMBER(ClassWithVtable, m_hasVtable, BOOL, VOID),
    };
    // Shares the first six rows with the layout above and has m_defaults in place of m_hasVtable.
    // The row has no SERIALIZE_IGNORED flag here, whereas Class48 and the current class set it.
    constexpr zvClassMember s_classWithDefaultsMembers[] = {
        ZV_CLASS_HEAD(ClassWithDefaults, zvClassWithVtableClass, zvClassEnum12Class, zvClassMember20Class),
        ZV_MEMBER(ClassWithDefaults, m_defaults, POINTER, VOID),
    };
    // Lists the same ten member names in the same order as the current zvClass table. The
    // differences lie in what the rows point to: the member array holds Member24 entries, the
    // parent is a zvClassVersion0Class, and the flag names come from the fixed table above.
    constexpr zvClassMember s_class48Members[] = {
        ZV_CLASS_HEAD(Class48, zvClassVersion0Class, zvClassEnumClass, zvClassMember24Class),
        ZV_MEMBER(Class48, m_defaults, POINTER, VOID, ZV_NULL, ZV_NULL, M::SERIALIZE_IGNORED),
        ZV_MEMBER(Class48, m_attributes, POINTER, STRUCT, &zvCustomAttributesClass, ZV_NULL, M::SERIALIZE_IGNORED),
        ZV_MEMBER(Class48, m_flags, FLAGS, UINT32, ZV_NULL, &s_class48Enums[1]),
        ZV_MEMBER(Class48, m_describedVersion, INT32, VOID),
    };
#undef ZV_CLASS_HEAD

    // The two type fields are signed bytes here and become unsigned in Member24. The flags are a
    // plain UINT16 with no enum attached, so a reader of this record sees a number without names.
    // Pointers to classes and enums stay within the older group of records.
    constexpr zvClassMember s_member20Members[] = {
        ZV_MEMBER(Member20, m_name, CSTRING, VOID),
        ZV_MEMBER(Member20, m_class, POINTER, STRUCT, &zvClassWithVtableClass),
        ZV_MEMBER(Member20, m_enum, POINTER, STRUCT, &zvClassEnum12Class),
        ZV_MEMBER(Member20, m_type, ENUM, INT8, ZV_NULL, &s_member20Enums[0]),
        ZV_MEMBER(Member20, m_subtype, ENUM, INT8, ZV_NULL, &s_member20Enums[0]),
        ZV_MEMBER(Member20, m_cArraySize, INT16, VOID),
        ZV_MEMBER(Member20, m_flags, UINT16, VOID),
        ZV_MEMBER(Member20, m_offset, UINT16, VOID),
    };
    // Adds a ninth row, m_attributes, and turns m_flags into a FLAGS member with names. Classes
    // are described by zvClassVersion0Class, while enums already use the current zvClassEnumClass,
    // so a change to that record also affects how this layout is read.
    constexpr zvClassMember s_member24Members[] = {
        ZV_MEMBER(Member24, m_name, CSTRING, VOID),
        ZV_MEMBER(Member24, m_class, POINTER, STRUCT, &zvClassVersion0Class),
        ZV_MEMBER(Member24, m_enum, POINTER, STRUCT, &zvClassEnumClass),
        ZV_MEMBER(Member24, m_type, ENUM, UINT8, ZV_NULL, &s_member24Enums[0]),
        ZV_MEMBER(Member24, m_subtype, ENUM, UINT8, ZV_NULL, &s_member24Enums[0]),
        ZV_MEMBER(Member24, m_cArraySize, INT16, VOID),
        ZV_MEMBER(Member24, m_flags, FLAGS, UINT16, ZV_NULL, &s_member24Enums[1]),
        ZV_MEMBER(Member24, m_offset, UINT16, VOID),
        ZV_MEMBER(Member24, m_attributes, POINTER, STRUCT, &zvCustomAttributesClass, ZV_NULL, M::SERIALIZE_IGNORED),
    };
    constexpr zvClassMember s_enumItemMembers[] = {
        ZV_MEMBER(EnumItem, m_value, INT32, VOID),
        ZV_MEMBER(EnumItem, m_name, CSTRING, VOID),
    };
    // Only a name and items: the attributes and flags of the current zvClassEnum are absent. The
    // items have their own older record, which keeps this layout independent of the current item
    // record.
    constexpr zvClassMember s_enum12Members[] = {
        ZV_MEMBER(Enum12, m_name, CSTRING, VOID),
        ZV_MEMBER(Enum12, m_items, SIMPLEARRAY, STRUCT, &zvClassEnumItemOlderClass),
    };
} // namespace

// This form takes the variable name and the class name separately, because three records here are
// all named "zvClass" and need distinct variables. A search by name alone cannot tell them apart.
ZV_CLASS_RECORD_NAMED(zvClassWithVtableClass, "zvClass", ClassWithVtable, ZV_NULL, 0, 0, ZV_NULL,
                      s_classWithVtableMembers, ZV_NULL);
ZV_CLASS_RECORD_NAMED(zvClassWithDefaultsClass, "zvClass", ClassWithDefaults, ZV_NULL, 0, 0, ZV_NULL,
                      s_classWithDefaultsMembers, ZV_NULL);
// The enum table is passed as well as the members, which makes the "Flags" and "Range" enums
// reachable although no row uses them.
ZV_CLASS_RECORD_NAMED(zvClassMember20Class, "zvClassMember", Member20, ZV_NULL, 0, 0, s_member20Enums,
                      s_member20Members, ZV_NULL);
ZV_CLASS_RECORD_NAMED(zvClassEnumItemOlderClass, "zvClassEnumItem", EnumItem, ZV_NULL, 0, 0, ZV_NULL, s_enumItemMembers,
                      ZV_NULL);
// Passes no enums, in line with the missing m_flags member; the current zvClassEnum record does
// pass one.
ZV_CLASS_RECORD_NAMED(zvClassEnum12Class, "zvClassEnum", Enum12, ZV_NULL, 0, 0, ZV_NULL, s_enum12Members, ZV_NULL);
ZV_CLASS_RECORD_NAMED(zvClassMember24Class, "zvClassMember", Member24, ZV_NULL, 0, 0, s_member24Enums,
                      s_member24Members, ZV_NULL);
// Refers to zvClassEnumClass and zvCustomAttributesClass, which are defined in another source
// file. Only their addresses are stored, so the order in which the two files are initialised does
// not affect these links.
ZV_CLASS_RECORD_NAMED(zvClassVersion0Class, "zvClass", Class48, ZV_NULL, 0, 0, s_class48Enums, s_class48Members,
                      ZV_NULL);
