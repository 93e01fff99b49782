#pragma once

// Short forms for the class records of the collision tables (their member
// tables are in the class declaration form); the units that include this
// silence -Winvalid-offsetof, as their classes have virtual tables.

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <cstddef>

/// The table and its count, as the class record takes them.
#define ZVP_TABLE(TABLE) TABLE, ZV_COUNT_OF(TABLE)
#define ZVP_NO_TABLE ZV_NULL, 0

/// One class record: name, parent (null for a root), object size, own
/// interfaces, enums, members, defaults, described version.
#define ZVP_CLASS_RECORD(SYMBOL, PARENT, TYPE, INTERFACES, ENUMS, MEMBERS, DEFAULTS, VERSION)                          \
    constinit const zvClass SYMBOL##Class(#SYMBOL, PARENT, int(sizeof(TYPE)), ZV_NULL, INTERFACES, ENUMS, MEMBERS,     \
                                          zvReflect::defaultsFor(DEFAULTS, MEMBERS), ZV_NULL, 0, VERSION)

/// The NAME_staticClass accessor of a record; ZVP_DEFINE_LISTED_ACCESSOR takes a row (NAME, KIND) of a library's
/// record list.
#define ZVP_DEFINE_STATIC_CLASS_ACCESSOR(NAME)                                                                         \
    const zvClass* NAME##_staticClass()                                                                                \
    {                                                                                                                  \
        return &NAME##Class;                                                                                           \
    }
#define ZVP_DEFINE_LISTED_ACCESSOR(NAME, KIND) ZVP_DEFINE_STATIC_CLASS_ACCESSOR(NAME)
