#pragma once

// The process-wide table of named four-lane constants and the lane tables.
// Everything here is constant data: it needs no start-up code and can be
// read by static initialisers of any translation unit.

#include <Common/Base/Math/zvMathTypes.h>

#include <bit>

/// Index into the vector-constant table. Index 0 is not a constant.
enum zvVectorConstant
{
    ZV_QUADREAL_BEGIN = 0,
    ZV_QUADREAL_MINUS1 = 1,
    ZV_QUADREAL_0,
    ZV_QUADREAL_1,
    ZV_QUADREAL_2,
    ZV_QUADREAL_3,
    ZV_QUADREAL_4,
    ZV_QUADREAL_5,
    ZV_QUADREAL_6,
    ZV_QUADREAL_7,
    ZV_QUADREAL_8,
    ZV_QUADREAL_15,
    ZV_QUADREAL_16,
    ZV_QUADREAL_255,
    ZV_QUADREAL_256,
    ZV_QUADREAL_2_POW_23,
    ZV_QUADREAL_INV_0,
    ZV_QUADREAL_INV_1,
    ZV_QUADREAL_INV_2,
    ZV_QUADREAL_INV_3,
    ZV_QUADREAL_INV_4,
    ZV_QUADREAL_INV_5,
    ZV_QUADREAL_INV_6,
    ZV_QUADREAL_INV_7,
    ZV_QUADREAL_INV_8,
    ZV_QUADREAL_INV_15,
    ZV_QUADREAL_INV_127,
    ZV_QUADREAL_INV_226,
    ZV_QUADREAL_INV_255,
    ZV_QUADREAL_1000,
    ZV_QUADREAL_0100,
    ZV_QUADREAL_0010,
    ZV_QUADREAL_0001,
    ZV_QUADREAL_MAX,
    ZV_QUADREAL_ROOT_MAX,
    ZV_QUADREAL_EPS,
    ZV_QUADREAL_EPS_SQRD,
    ZV_QUADREAL_MIN,
    ZV_QUADREAL_MINUS_MAX,
    ZV_QUADREAL_MINUS_MIN,
    ZV_QUADREAL_M1P1M1P1,
    ZV_QUADREAL_P1M1P1M1,
    ZV_QUADREAL_1010,
    ZV_QUADREAL_1100,
    ZV_QUADREAL_0011,
    ZV_QUADREAL_1248,
    ZV_QUADREAL_8421,
    ZV_QUADREAL_257_OVER_256,
    ZV_QUADREAL_30000_SHIFT16,
    ZV_QUADREAL_INV_30000_SHIFT16,
    ZV_QUADREAL_PI,
    ZV_QUADREAL_PI_HALF,
    ZV_QUADREAL_PI_QUARTER,
    ZV_QUADREAL_FOUR_PI_THIRD,
    ZV_QUADREAL_TWO_PI,
    ZV_QUADREAL_FOUR_PI,
    ZV_QUADREAL_DEG2RAD,
    ZV_QUADREAL_RAD2DEG,
    ZV_QUADREAL_END
};
static_assert(ZV_QUADREAL_RAD2DEG == 57, "the table holds 57 constants");

struct alignas(16) zvQuadRealConstant
{
    zvReal v[4];
};
static_assert(sizeof(zvQuadRealConstant) == 16 && alignof(zvQuadRealConstant) == 16);

namespace zvVectorConstantDetail
{
    constexpr zvQuadRealConstant all(zvReal x) { return {{x, x, x, x}}; }
    constexpr zvQuadRealConstant bits(zvUint32 b) { return all(std::bit_cast<zvReal>(b)); }
    constexpr zvQuadRealConstant four(zvReal x, zvReal y, zvReal z, zvReal w) { return {{x, y, z, w}}; }
}

/// The constant table, indexed by zvVectorConstant.
inline constexpr zvQuadRealConstant g_vectorConstants[ZV_QUADREAL_END] = {
    zvVectorConstantDetail::all(0.0f), // not a constant
    zvVectorConstantDetail::all(-1.0f),
    zvVectorConstantDetail::all(0.0f),
    zvVectorConstantDetail::all(1.0f),
    zvVectorConstantDetail::all(2.0f),
    zvVectorConstantDetail::all(3.0f),
    zvVectorConstantDetail::all(4.0f),
    zvVectorConstantDetail::all(5.0f),
    zvVectorConstantDetail::all(6.0f),
    zvVectorConstantDetail::all(7.0f),
    zvVectorConstantDetail::all(8.0f),
    zvVectorConstantDetail::all(15.0f),
    zvVectorConstantDetail::all(16.0f),
    zvVectorConstantDetail::all(255.0f),
    zvVectorConstantDetail::all(256.0f),
    zvVectorConstantDetail::bits(0x4B000000u),
    zvVectorConstantDetail::all(0.0f),
    zvVectorConstantDetail::all(1.0f),
    zvVectorConstantDetail::all(1.0f / 2.0f),
    zvVectorConstantDetail::all(1.0f / 3.0f),
    zvVectorConstantDetail::all(1.0f / 4.0f),
    zvVectorConstantDetail::all(1.0f / 5.0f),
    zvVectorConstantDetail::all(1.0f / 6.0f),
    zvVectorConstantDetail::all(1.0f / 7.0f),
    zvVectorConstantDetail::all(1.0f / 8.0f),
    zvVectorConstantDetail::all(1.0f / 15.0f),
    zvVectorConstantDetail::all(1.0f / 127.0f),
    zvVectorConstantDetail::all(1.0f / 226.0f),
    zvVectorConstantDetail::all(1.0f / 255.0f),
    zvVectorConstantDetail::four(1, 0, 0, 0),
    zvVectorConstantDetail::four(0, 1, 0, 0),
    zvVectorConstantDetail::four(0, 0, 1, 0),
    zvVectorConstantDetail::four(0, 0, 0, 1),
    zvVectorConstantDetail::bits(0x7F7FFFEEu),
    zvVectorConstantDetail::bits(0x5F7FFFF0u),
    zvVectorConstantDetail::bits(0x34000000u),
    zvVectorConstantDetail::bits(0x28800000u),
    zvVectorConstantDetail::bits(0x00800000u),
    zvVectorConstantDetail::bits(0xFF7FFFEEu),
    zvVectorConstantDetail::bits(0x80800000u),
    zvVectorConstantDetail::four(-1, 1, -1, 1),
    zvVectorConstantDetail::four(1, -1, 1, -1),
    zvVectorConstantDetail::four(1, 0, 1, 0),
    zvVectorConstantDetail::four(1, 1, 0, 0),
    zvVectorConstantDetail::four(0, 0, 1, 1),
    zvVectorConstantDetail::four(1, 2, 4, 8),
    zvVectorConstantDetail::four(8, 4, 2, 1),
    zvVectorConstantDetail::bits(0x3F808000u),
    zvVectorConstantDetail::bits(0x4EEA6000u),
    zvVectorConstantDetail::bits(0x300BCF65u),
    zvVectorConstantDetail::bits(0x40490FDBu),
    zvVectorConstantDetail::bits(0x3FC90FDBu),
    zvVectorConstantDetail::bits(0x3F490FDBu),
    zvVectorConstantDetail::bits(0x40860A92u),
    zvVectorConstantDetail::bits(0x40C90FDBu),
    zvVectorConstantDetail::bits(0x41490FDBu),
    zvVectorConstantDetail::bits(0x3C8EFA35u),
    zvVectorConstantDetail::bits(0x42652EE0u),
};

/// True for the entries whose four lanes are equal (readable as a zvSimdReal).
constexpr bool zvIsSimdRealConstant(int k)
{
    return (k >= ZV_QUADREAL_MINUS1 && k <= ZV_QUADREAL_INV_255) ||
           (k >= ZV_QUADREAL_MAX && k <= ZV_QUADREAL_MINUS_MIN) ||
           (k >= ZV_QUADREAL_257_OVER_256 && k <= ZV_QUADREAL_RAD2DEG);
}

/// Kept for start-up code written against a filled-at-start-up table; the
/// table is constant data, so this has nothing to do.
void initVectorConstants();

/// Entry m has lane i all ones exactly when bit i of m is set.
struct alignas(16) zvLaneMaskConstant
{
    zvUint32 v[4];
};

inline constexpr zvLaneMaskConstant g_vectorLaneMasks[16] = {
#define ZV_LANE_(m, i) (((m) >> (i)) & 1 ? 0xFFFFFFFFu : 0u)
#define ZV_LANES_(m) {{ZV_LANE_(m, 0), ZV_LANE_(m, 1), ZV_LANE_(m, 2), ZV_LANE_(m, 3)}}
    ZV_LANES_(0),  ZV_LANES_(1),  ZV_LANES_(2),  ZV_LANES_(3), ZV_LANES_(4),  ZV_LANES_(5),
    ZV_LANES_(6),  ZV_LANES_(7),  ZV_LANES_(8),  ZV_LANES_(9), ZV_LANES_(10), ZV_LANES_(11),
    ZV_LANES_(12), ZV_LANES_(13), ZV_LANES_(14), ZV_LANES_(15),
#undef ZV_LANES_
#undef ZV_LANE_
};

/// Index of the highest set bit of a 4-bit mask (0 for an empty mask).
inline constexpr zvInt8 g_vectorHighestLane[16] = {0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};
/// Index of the lowest set bit of a 4-bit mask (0 for an empty mask).
inline constexpr zvInt8 g_vectorLowestLane[16] = {0, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0};
/// Number of set bits of a 4-bit mask.
inline constexpr zvInt8 g_vectorLaneCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
