/*
 * Builds, at compile time, a table of four-lane double constants that is looked up with the same
 * index as the float table. Small constexpr helpers make each entry by repeating one value,
 * repeating a bit pattern or spelling out four lanes. Position in the initialiser is the only link
 * between a value and its index, so the order must follow zvVectorConstant exactly. Code that
 * changes the enum has to change this table and the float table together.
 */
#pragma once

// The double-precision twin of the vector-constant table: the same indices
// (zvVectorConstant), four doubles each, with the double epsilon 2^-52 and
// the double range limits. Constant data: no start-up code needed.

#include <Common/Base/Math/Vector/zvVectorConstants.h>

// The 32-byte alignment lets a whole entry be read with one aligned 256-bit load, or as two
// aligned 128-bit halves.
struct alignas(32) zvQuadDoubleConstant
{
    zvDouble64 v[4];
};
// Four 8-byte lanes fill the struct with no padding, so entry k starts 32 * k bytes into the
// table; entry 3 is at byte 96.
static_assert(sizeof(zvQuadDoubleConstant) == 32 && alignof(zvQuadDoubleConstant) == 32);

namespace zvVectorConstantDoubleDetail
{
    constexpr zvQuadDoubleConstant all(zvDouble64 x)
    {
        return {{x, x, x, x}};
    }
    // Takes the exact IEEE 754 pattern, so no decimal rounding is involved. For example,
    // 0x3CB0000000000000 has exponent field 0x3CB = 971, and 971 - 1023 gives 2^-52.
    constexpr zvQuadDoubleConstant bits(zvUint64 b)
    {
        return all(std::bit_cast<zvDouble64>(b));
    }
    constexpr zvQuadDoubleConstant four(zvDouble64 x, zvDouble64 y, zvDouble64 z, zvDouble64 w)
    {
        return {{x, y, z, w}};
    }
    // Has more digits than a double holds, so the compiler rounds it once to the nearest double;
    // the other angle entries are derived from that value.
    constexpr zvDouble64 PI = 3.14159265358979323846;
} // namespace zvVectorConstantDoubleDetail

// The explicit size rejects surplus entries, but a missing one would compile: later values would
// move down an index and the tail would be zero. Fractions are divided in double, because widening
// the float entries would keep only float precision. The INV_0 entry is 0, not infinity, and the
// 2_POW_23 entry stays 8388608 as in the float table.
inline constexpr zvQuadDoubleConstant g_vectorConstantsDouble[ZV_QUADREAL_END] = {
    zvVectorConstantDoubleDetail::all(0.0), // not a constant
    zvVectorConstantDoubleDetail::all(-1.0),
    zvVectorConstantDoubleDetail::all(0.0),
    zvVectorConstantDoubleDetail::all(1.0),
    zvVectorConstantDoubleDetail::all(2.0),
    zvVectorConstantDoubleDetail::all(3.0),
    zvVectorConstantDoubleDetail::all(4.0),
    zvVectorConstantDoubleDetail::all(5.0),
    zvVectorConstantDoubleDetail::all(6.0),
    zvVectorConstantDoubleDetail::all(7.0),
    zvVectorConstantDoubleDetail::all(8.0),
    zvVectorConstantDoubleDetail::all(15.0),
    zvVectorConstantDoubleDetail::all(16.0),
    zvVectorConstantDoubleDetail::all(255.0),
    zvVectorConstantDoubleDetail::all(256.0),
    zvVectorConstantDoubleDetail::all(8388608.0),
    zvVectorConstantDoubleDetail::all(0.0),
    zvVectorConstantDoubleDetail::all(1.0),
    zvVectorConstantDoubleDetail::all(1.0 / 2.0),
    zvVectorConstantDoubleDetail::all(1.0 / 3.0),
    zvVectorConstantDoubleDetail::all(1.0 / 4.0),
    zvVectorConstantDoubleDetail::all(1.0 / 5.0),
    zvVectorConstantDoubleDetail::all(1.0 / 6.0),
    zvVectorConstantDoubleDetail::all(1.0 / 7.0),
    zvVectorConstantDoubleDetail::all(1.0 / 8.0),
    zvVectorConstantDoubleDetail::all(1.0 / 15.0),
    zvVectorConstantDoubleDetail::all(1.0 / 127.0),
    zvVectorConstantDoubleDetail::all(1.0 / 226.0),
    zvVectorConstantDoubleDetail::all(1.0 / 255.0),
    zvVectorConstantDoubleDetail::four(1, 0, 0, 0),
    zvVectorConstantDoubleDetail::four(0, 1, 0, 0),
    zvVectorConstantDoubleDetail::four(0, 0, 1, 0),
    zvVectorConstantDoubleDetail::four(0, 0, 0, 1),
    zvVectorConstantDoubleDetail::bits(0x7FEFFCD7672F2096ull),
    zvVectorConstantDoubleDetail::bits(0x5F22087C1AEB65DCull),
    zvVectorConstantDoubleDetail::bits(0x3CB0000000000000ull),
    zvVectorConstantDoubleDetail::bits(0x3970000000000000ull),
    zvVectorConstantDoubleDetail::bits(0x0010000000000000ull),
    zvVectorConstantDoubleDetail::bits(0xFFEFFCD7672F2096ull),
    zvVectorConstantDoubleDetail::bits(0x8010000000000000ull),
    zvVectorConstantDoubleDetail::four(-1, 1, -1, 1),
    zvVectorConstantDoubleDetail::four(1, -1, 1, -1),
    zvVectorConstantDoubleDetail::four(1, 0, 1, 0),
    zvVectorConstantDoubleDetail::four(1, 1, 0, 0),
    zvVectorConstantDoubleDetail::four(0, 0, 1, 1),
    zvVectorConstantDoubleDetail::four(1, 2, 4, 8),
    zvVectorConstantDoubleDetail::four(8, 4, 2, 1),
    zvVectorConstantDoubleDetail::all(257.0 / 256.0),
    zvVectorConstantDoubleDetail::all(30000.0 * 65536.0),
    zvVectorConstantDoubleDetail::all(1.0 / (30000.0 * 65536.0)),
    zvVectorConstantDoubleDetail::all(zvVectorConstantDoubleDetail::PI),
    zvVectorConstantDoubleDetail::all(zvVectorConstantDoubleDetail::PI / 2.0),
    zvVectorConstantDoubleDetail::all(zvVectorConstantDoubleDetail::PI / 4.0),
    zvVectorConstantDoubleDetail::all(zvVectorConstantDoubleDetail::PI * 4.0 / 3.0),
    zvVectorConstantDoubleDetail::all(zvVectorConstantDoubleDetail::PI * 2.0),
    zvVectorConstantDoubleDetail::all(zvVectorConstantDoubleDetail::PI * 4.0),
    zvVectorConstantDoubleDetail::all(zvVectorConstantDoubleDetail::PI / 180.0),
    zvVectorConstantDoubleDetail::all(180.0 / zvVectorConstantDoubleDetail::PI),
};

/// Kept for start-up code written against a filled-at-start-up table; the
/// table is constant data, so this has nothing to do.
void initVectorConstantsDouble();
