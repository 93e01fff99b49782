#pragma once

// Fixed-width types, results and the small macros every kit file uses.

#include <cstddef>
#include <cstdint>

typedef char zvChar;
typedef std::int8_t zvInt8;
typedef std::uint8_t zvUint8;
typedef std::int16_t zvInt16;
typedef std::uint16_t zvUint16;
typedef std::int32_t zvInt32;
typedef std::uint32_t zvUint32;
typedef std::int64_t zvInt64;
typedef std::uint64_t zvUint64;
typedef int zvInt;
typedef unsigned int zvUint;
typedef float zvReal;
typedef float zvFloat32;
typedef double zvDouble64;
typedef bool zvBool;
/// Pointer-sized integers: 4 bytes on the original 32-bit target, 8 here.
typedef std::intptr_t zvLong;
typedef std::uintptr_t zvUlong;
typedef std::size_t zv_size_t;

static_assert(sizeof(zvUlong) == sizeof(void*), "zvUlong must hold a pointer");

#define ZV_NULL nullptr

#define ZV_INT8_MAX 127
#define ZV_INT16_MAX 32767
#define ZV_INT32_MAX 2147483647
#define ZV_INT32_MIN (-ZV_INT32_MAX - 1)
#define ZV_UINT32_MAX 0xFFFFFFFFu

enum zvResultEnum
{
    ZV_SUCCESS = 0,
    ZV_FAILURE = 1
};

/// A 32-bit result word. Converts from and compares with zvResultEnum.
struct zvResult
{
    zvResult() = default;
    constexpr zvResult(zvResultEnum e) : m_enum(e) {}
    constexpr bool isSuccess() const { return m_enum == ZV_SUCCESS; }
    constexpr bool isFailure() const { return m_enum != ZV_SUCCESS; }
    constexpr bool operator==(zvResultEnum e) const { return m_enum == e; }
    constexpr bool operator!=(zvResultEnum e) const { return m_enum != e; }
    constexpr operator zvResultEnum() const { return m_enum; }

    zvResultEnum m_enum = ZV_SUCCESS;
};
static_assert(sizeof(zvResult) == 4);

#define ZV_FORCE_INLINE inline __attribute__((always_inline))
#define ZV_NEVER_INLINE __attribute__((noinline))
#define ZV_ALIGN(n) alignas(n)
#define ZV_ALIGN16 alignas(16)
#define ZV_ALIGN32 alignas(32)
#define ZV_ALIGN64 alignas(64)
#define ZV_LIKELY(x) __builtin_expect(!!(x), 1)
#define ZV_UNLIKELY(x) __builtin_expect(!!(x), 0)

/// Mask for the native alignment of kit allocations (16 bytes).
#define ZV_NATIVE_ALIGN_CHECK 0xF

/// Number of elements of a fixed-size C array.
#define ZV_COUNT_OF(a) (int(sizeof(a) / sizeof((a)[0])))

template <typename T> constexpr T zvMin2(T a, T b) { return b < a ? b : a; }
template <typename T> constexpr T zvMax2(T a, T b) { return a < b ? b : a; }
template <typename T> constexpr T zvClamp(T v, T lo, T hi) { return v < lo ? lo : (hi < v ? hi : v); }
