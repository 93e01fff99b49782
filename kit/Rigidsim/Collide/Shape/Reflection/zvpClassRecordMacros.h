#pragma once

// The record accessors of the rigid-body tables (their records are in the
// class declaration form); the units that include this silence
// -Winvalid-offsetof, as their classes have virtual tables.

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <cstddef>

/// The NAME_staticClass accessor of a record; ZVP_DEFINE_LISTED_ACCESSOR takes a row (NAME, KIND) of a library's
/// record list.
#define ZVP_DEFINE_STATIC_CLASS_ACCESSOR(NAME)                                                                         \
    const zvClass* NAME##_staticClass()                                                                                \
    {                                                                                                                  \
        return &NAME##Class;                                                                                           \
    }
#define ZVP_DEFINE_LISTED_ACCESSOR(NAME, KIND) ZVP_DEFINE_STATIC_CLASS_ACCESSOR(NAME)
