#pragma once

// Shared by the internal geometry library's tracker-layout units: sizes,
// alignments and offsets come from the compiler, and a value that does not
// fit its 8- or 16-bit layout field fails the build.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>

#include <cstddef>

namespace zvGeometryInternalLayouts
{
    template <size_t V, size_t MAX> constexpr size_t fitsIn()
    {
        static_assert(V <= MAX, "value does not fit its layout field");
        return V;
    }
} // namespace zvGeometryInternalLayouts

/// The layout entry of TYPE::FIELD: offset, size, declared type text, name.
#define ZV_GEOMETRY_LAYOUT_MEMBER(TYPE, FIELD, DECLARED)                                                               \
    zvMemoryTracker::Member                                                                                            \
    {                                                                                                                  \
        zvUint16(zvGeometryInternalLayouts::fitsIn<offsetof(TYPE, FIELD), 0xFFFF>()),                                  \
            zvUint16(zvGeometryInternalLayouts::fitsIn<sizeof(TYPE::FIELD), 0xFFFF>()), DECLARED, #FIELD, 0            \
    }
