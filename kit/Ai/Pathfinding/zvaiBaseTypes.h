#pragma once

// Packed keys: a section's runtime id in the top 10 bits and a face, edge,
// graph node or volume cell index in the low 22 bits.

#include <Common/Base/Types/zvBaseTypes.h>
#include <Common/Base/System/Error/zvError.h>

typedef zvUint32 zvaiPackedKey;

constexpr zvaiPackedKey ZVAI_INVALID_PACKED_KEY = 0xFFFFFFFFu;
/// Split of a key before it is checked against ZVAI_INVALID_PACKED_KEY reports.
inline zvUint32 zvaiGetRuntimeIdFromPacked(zvaiPackedKey key)
{
    ZV_ASSERT(0x583F16BC, key != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
    return key >> 22;
}

constexpr int ZVAI_NUM_BITS_FOR_INDEX = 22;
constexpr zvUint32 ZVAI_MAX_NUM_SECTIONS = 1024;
constexpr zvUint32 ZVAI_MAX_NUM_FACES = 1u << ZVAI_NUM_BITS_FOR_INDEX;
inline zvUint32 zvaiGetIndexFromPacked(zvaiPackedKey key)
{
    ZV_ASSERT(0x583F16BC, key != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
    return key & (ZVAI_MAX_NUM_FACES - 1);
}
constexpr zvUint32 ZVAI_MAX_NUM_EDGES = 1u << ZVAI_NUM_BITS_FOR_INDEX;
constexpr int ZVAI_INVALID_RUNTIME_INDEX = -1;
inline zvaiPackedKey zvaiGetPackedKey(int sectionId, int idx)
{
    ZV_ASSERT(0x59640C0C, sectionId >= 0 && sectionId < (int)ZVAI_MAX_NUM_SECTIONS,
              "sectionId >= 0 && sectionId < (int) ZVAI_MAX_NUM_SECTIONS");
    ZV_ASSERT(0x59640C0C, idx >= 0 && idx < (int)ZVAI_MAX_NUM_EDGES, "idx >= 0 && idx < (int) ZVAI_MAX_NUM_EDGES");
    return (zvUint32(sectionId) << ZVAI_NUM_BITS_FOR_INDEX) | zvUint32(idx);
}
