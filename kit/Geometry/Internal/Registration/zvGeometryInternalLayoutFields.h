#pragma once

// Shared by the internal geometry library's tracker-layout units: sizes,
// alignments and offsets come from the compiler, and a value that does not
// fit its 8- or 16-bit layout field fails the build.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>

#include <cstddef>

namespace zvGeometryInternalLayouts
{
    typedef zvMemoryTracker::TypeDefinition TypeDef;
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;

    template <size_t V, size_t MAX> constexpr size_t fitsIn()
    {
        static_assert(V <= MAX, "value does not fit its layout field");
        return V;
    }

    template <typename T> constexpr TypeDef typeOf(const char* name, const char* scope, TypeDef::TypeEnum kind)
    {
        return TypeDef{name, scope, zvUint16(fitsIn<sizeof(T), 0xFFFF>()), zvUint8(fitsIn<alignof(T), 0xFF>()), kind};
    }

    /// A type that holds no pointers the tracker follows; its class half stays
    /// empty, so basic and class rows can share one array in link order.
    template <typename T> constexpr ClassDef basicLayout(const char* name, const char* scope)
    {
        return ClassDef{typeOf<T>(name, scope, TypeDef::TYPE_BASIC), ZV_NULL, ZV_NULL, 0, false, 0};
    }

    /// A class with its pointer-bearing members.
    template <typename T, size_t N>
    constexpr ClassDef classLayout(const char* name, const char* scope, const Member (&members)[N], const char* parent,
                                   bool isVirtual)
    {
        return ClassDef{
            typeOf<T>(name, scope, TypeDef::TYPE_CLASS), members, parent, zvUint16(fitsIn<N, 0xFFFF>()), isVirtual, 0};
    }

    /// A class without pointer-bearing members (an interface, say).
    template <typename T>
    constexpr ClassDef classLayout(const char* name, const char* scope, const char* parent, bool isVirtual)
    {
        return ClassDef{typeOf<T>(name, scope, TypeDef::TYPE_CLASS), ZV_NULL, parent, 0, isVirtual, 0};
    }
} // namespace zvGeometryInternalLayouts

/// The layout entry of TYPE::FIELD: offset, size, declared type text, name.
#define ZV_GEOMETRY_LAYOUT_MEMBER(TYPE, FIELD, DECLARED)                                                               \
    zvMemoryTracker::Member                                                                                            \
    {                                                                                                                  \
        zvUint16(zvGeometryInternalLayouts::fitsIn<offsetof(TYPE, FIELD), 0xFFFF>()),                                  \
            zvUint16(zvGeometryInternalLayouts::fitsIn<sizeof(TYPE::FIELD), 0xFFFF>()), DECLARED, #FIELD, 0            \
    }
