#pragma once

// Short forms for the member tables of the collision class records. Offsets
// always come from the compiler; the units that include this silence
// -Winvalid-offsetof, as their classes have virtual tables.

#include <Common/Base/Reflection/zvClass.h>

#include <cstddef>

/// A plain member: basic type, no class, enum, count or flags.
#define ZVP_MEMBER(NAME, TYPE, OWNER, FIELD)                                                                           \
    ZV_REFLECT_MEMBER(NAME, ZV_NULL, ZV_NULL, TYPE, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(OWNER, FIELD))
/// A basic member with flags.
#define ZVP_MEMBER_F(NAME, TYPE, FLAGS, OWNER, FIELD)                                                                  \
    ZV_REFLECT_MEMBER(NAME, ZV_NULL, ZV_NULL, TYPE, TYPE_VOID, 0, FLAGS, ZV_REFLECT_OFFSET(OWNER, FIELD))
/// A fixed-size C array of a basic type.
#define ZVP_MEMBER_CARRAY(NAME, TYPE, COUNT, OWNER, FIELD)                                                             \
    ZV_REFLECT_MEMBER(NAME, ZV_NULL, ZV_NULL, TYPE, TYPE_VOID, COUNT, 0, ZV_REFLECT_OFFSET(OWNER, FIELD))
/// An array or pointer of a basic element type.
#define ZVP_MEMBER_SUB(NAME, TYPE, SUBTYPE, FLAGS, OWNER, FIELD)                                                       \
    ZV_REFLECT_MEMBER(NAME, ZV_NULL, ZV_NULL, TYPE, SUBTYPE, 0, FLAGS, ZV_REFLECT_OFFSET(OWNER, FIELD))
/// A member that names a class: embedded struct, struct pointer or array of either.
#define ZVP_MEMBER_CLASS(NAME, CLASS, TYPE, SUBTYPE, FLAGS, OWNER, FIELD)                                              \
    ZV_REFLECT_MEMBER(NAME, &CLASS, ZV_NULL, TYPE, SUBTYPE, 0, FLAGS, ZV_REFLECT_OFFSET(OWNER, FIELD))
/// An enum member stored in SUBTYPE.
#define ZVP_MEMBER_ENUM(NAME, ENUM, SUBTYPE, OWNER, FIELD)                                                             \
    ZV_REFLECT_MEMBER(NAME, ZV_NULL, &(ENUM), TYPE_ENUM, SUBTYPE, 0, 0, ZV_REFLECT_OFFSET(OWNER, FIELD))

/// The table and its count, as the class record takes them.
#define ZVP_TABLE(TABLE) TABLE, ZV_COUNT_OF(TABLE)
#define ZVP_NO_TABLE ZV_NULL, 0

/// One class record: name, parent (null for a root), object size, own
/// interfaces, enums, members, defaults, described version.
#define ZVP_CLASS_RECORD(SYMBOL, PARENT, TYPE, INTERFACES, ENUMS, MEMBERS, DEFAULTS, VERSION)                          \
    constinit const zvClass SYMBOL##Class(#SYMBOL, PARENT, int(sizeof(TYPE)), ZV_NULL, INTERFACES, ENUMS, MEMBERS,     \
                                          DEFAULTS, ZV_NULL, 0, VERSION)

/// The NAME_staticClass accessor of a record; ZVP_DEFINE_LISTED_ACCESSOR takes a row (NAME, KIND) of a library's
/// record list.
#define ZVP_DEFINE_STATIC_CLASS_ACCESSOR(NAME)                                                                         \
    const zvClass* NAME##_staticClass()                                                                                \
    {                                                                                                                  \
        return &NAME##Class;                                                                                           \
    }
#define ZVP_DEFINE_LISTED_ACCESSOR(NAME, KIND) ZVP_DEFINE_STATIC_CLASS_ACCESSOR(NAME)
