#pragma once

// Compile-time modes of the SIMD math operations and the scalar limits.

#include <Common/Base/Types/zvBaseTypes.h>

#include <bit>

/// Accuracy of divides, reciprocals and square roots.
enum zvMathAccuracyMode
{
    ZV_ACCURACY_FULL, ///< exact divide and square root
    ZV_ACCURACY_FAST  ///< hardware estimate refined by one Newton-Raphson step (about 23 bits)
};

/// What a reciprocal or divide gives in lanes whose divisor is zero.
enum zvMathDivByZeroMode
{
    ZV_DIV_UNCHECKED,   ///< computed blindly (infinite or non-finite)
    ZV_DIV_RESULT_ZERO, ///< zero
    ZV_DIV_RESULT_MAX   ///< ZV_REAL_MAX carrying the numerator's sign
};

/// What a square root or inverse square root gives for arguments <= 0.
enum zvMathNegSqrtMode
{
    ZV_SQRT_UNCHECKED,  ///< computed blindly
    ZV_SQRT_RESULT_ZERO ///< zero
};

/// Alignment promised by the pointer of a load or store.
enum zvMathIoMode
{
    ZV_IO_ELEMENT_ALIGNED,
    ZV_IO_VECTOR_ALIGNED
};

/// A little below the largest float (bit pattern 0x7F7FFFEE), so that sums of a few of them stay finite.
inline constexpr zvReal ZV_REAL_MAX = std::bit_cast<zvReal>(0x7F7FFFEEu);
/// 2^-23.
inline constexpr zvReal ZV_REAL_EPSILON = std::bit_cast<zvReal>(0x34000000u);
/// Smallest normal float.
inline constexpr zvReal ZV_REAL_MIN = std::bit_cast<zvReal>(0x00800000u);
