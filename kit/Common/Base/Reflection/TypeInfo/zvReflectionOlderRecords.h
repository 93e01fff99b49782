#pragma once

// Earlier layouts of the reflection records, described by records of the
// current format so that stored class descriptions of those versions can be
// read and updated. None of them is in the static lists.
//
// The layouts are plain structs with the members of their version in order;
// a simple array is a {data, count} pair.

#include <Common/Base/Reflection/zvClass.h>

namespace zvReflectionOlderLayouts
{
    struct SimpleArray
    {
        const void* m_data;
        zvInt32 m_size;
    };

    /// zvClass with the virtual-table flag (the class update reads it).
    struct ClassWithVtable
    {
        const char* m_name;
        const void* m_parent;
        zvInt32 m_objectSize;
        zvInt32 m_numImplementedInterfaces;
        SimpleArray m_declaredEnums;
        SimpleArray m_declaredMembers;
        zvBool m_hasVtable;
    };

    /// zvClass with the defaults pointer in place of the flag.
    struct ClassWithDefaults
    {
        const char* m_name;
        const void* m_parent;
        zvInt32 m_objectSize;
        zvInt32 m_numImplementedInterfaces;
        SimpleArray m_declaredEnums;
        SimpleArray m_declaredMembers;
        const void* m_defaults;
    };

    /// zvClassMember without attributes; flags are the old Flags bits.
    struct Member20
    {
        const char* m_name;
        const void* m_class;
        const void* m_enum;
        zvInt8 m_type;
        zvInt8 m_subtype;
        zvInt16 m_cArraySize;
        zvUint16 m_flags;
        zvUint16 m_offset;
    };

    struct EnumItem
    {
        zvInt32 m_value;
        const char* m_name;
    };

    /// zvClassEnum without attributes and flags.
    struct Enum12
    {
        const char* m_name;
        SimpleArray m_items;
    };

    /// zvClassMember with attributes; its type list ends before TYPE_RELARRAY.
    struct Member24
    {
        const char* m_name;
        const void* m_class;
        const void* m_enum;
        zvUint8 m_type;
        zvUint8 m_subtype;
        zvInt16 m_cArraySize;
        zvUint16 m_flags;
        zvUint16 m_offset;
        const void* m_attributes;
    };

    /// zvClass of described version 0: the members of version 1.
    struct Class48
    {
        const char* m_name;
        const void* m_parent;
        zvInt32 m_objectSize;
        zvInt32 m_numImplementedInterfaces;
        SimpleArray m_declaredEnums;
        SimpleArray m_declaredMembers;
        const void* m_defaults;
        const void* m_attributes;
        zvUint32 m_flags;
        zvInt32 m_describedVersion;
    };

    // Pointers take 8 bytes; the word orders are those of the 32-bit records.
    static_assert(sizeof(ClassWithVtable) == 64 && offsetof(ClassWithVtable, m_hasVtable) == 56);
    static_assert(sizeof(ClassWithDefaults) == 64);
    static_assert(sizeof(Member20) == 32 && sizeof(Member24) == 40);
    static_assert(sizeof(EnumItem) == 16 && sizeof(Enum12) == 24);
    static_assert(sizeof(Class48) == sizeof(zvClass));
    // The flag sits where the current record keeps its defaults pointer.
    static_assert(offsetof(ClassWithVtable, m_hasVtable) == offsetof(zvClass, m_defaults));
} // namespace zvReflectionOlderLayouts

extern zvClass zvClassWithVtableClass;
extern zvClass zvClassWithDefaultsClass;
extern zvClass zvClassMember20Class;
extern zvClass zvClassEnumItemOlderClass;
extern zvClass zvClassEnum12Class;
extern zvClass zvClassMember24Class;
extern zvClass zvClassVersion0Class;
