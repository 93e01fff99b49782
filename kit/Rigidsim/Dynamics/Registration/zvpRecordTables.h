#pragma once

// The declared tables of a dynamics class record: each class with a full
// declaration specialises zvpRecordTables beside its class (enums, members,
// defaults, attributes, flags, version); the library's record unit builds
// every record from them, so a class without one keeps name, parent and size.
//
// The units that include declarations of classes with virtual tables silence
// -Winvalid-offsetof (see zvClassDeclaration.h).

#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvCustomAttributes.h>

#include <cstddef>

/// No tables: the record names the class, its parent and its size.
struct zvpNoRecordTables
{
    static constexpr int s_version = 0;
    static constexpr zvUint32 s_flags = 0;
    static constexpr std::nullptr_t s_enums = nullptr;
    static constexpr std::nullptr_t s_members = nullptr;
    static constexpr const void* s_defaults = ZV_NULL;
    static constexpr const zvCustomAttributes* s_attributes = ZV_NULL;
};

template <typename T> struct zvpRecordTables : zvpNoRecordTables
{
};

/// An attribute value over a static attribute object and its class record.
template <typename T> constexpr zvVariant zvpAttributeValue(const T& value, const zvClass& klass)
{
    return zvVariant{const_cast<T*>(&value), &klass};
}

/// A member row with its attribute list.
consteval zvClassMember zvpWithAttributes(zvClassMember member, const zvCustomAttributes& attributes)
{
    member.m_attributes = &attributes;
    return member;
}

/// The record CLASS##Class built from zvpRecordTables<CLASS>.
#define ZVP_DEFINE_DECLARED_RECORD(CLASS, PARENT)                                                                      \
    ZV_CONST_CLASS_RECORD_WITH(CLASS##Class, #CLASS, CLASS, PARENT, zvpRecordTables<CLASS>::s_version,                 \
                               zvpRecordTables<CLASS>::s_flags, zvpRecordTables<CLASS>::s_enums,                       \
                               zvpRecordTables<CLASS>::s_members, zvpRecordTables<CLASS>::s_defaults, 0,               \
                               zvpRecordTables<CLASS>::s_attributes);                                                  \
    const zvClass* CLASS##_staticClass()                                                                               \
    {                                                                                                                  \
        return &CLASS##Class;                                                                                          \
    }
