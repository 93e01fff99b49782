#pragma once

// A typed integer id with one invalid value. The discriminant type keeps ids
// of different kinds apart at compile time.

#include <Common/Base/Types/zvBaseTypes.h>

namespace zvHandleUtil
{
    /// Reports use of an invalid handle ("m_value != (TYPE)INVALID_VALUE", 0xF03465FC).
    void reportInvalid();
} // namespace zvHandleUtil

template <typename TYPE, TYPE INVALID_VALUE, typename DISCRIMINANT = void> class zvHandle
{
public:
    typedef TYPE Type;
    static constexpr TYPE InvalidValue = INVALID_VALUE;

    ZV_FORCE_INLINE constexpr zvHandle() : m_value(INVALID_VALUE) {}
    ZV_FORCE_INLINE explicit constexpr zvHandle(TYPE value) : m_value(value) {}

    static ZV_FORCE_INLINE constexpr zvHandle invalid() { return zvHandle(); }

    ZV_FORCE_INLINE constexpr bool isValid() const { return m_value != INVALID_VALUE; }
    ZV_FORCE_INLINE TYPE value() const
    {
        if (m_value == INVALID_VALUE)
        {
            zvHandleUtil::reportInvalid();
        }
        return m_value;
    }
    /// The stored value, valid or not.
    ZV_FORCE_INLINE constexpr TYPE valueUnchecked() const { return m_value; }

    ZV_FORCE_INLINE constexpr bool operator==(const zvHandle& o) const { return m_value == o.m_value; }
    ZV_FORCE_INLINE constexpr bool operator!=(const zvHandle& o) const { return m_value != o.m_value; }

private:
    TYPE m_value;
};
