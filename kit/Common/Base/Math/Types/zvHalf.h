#pragma once

// 16-bit float holding the upper half of a float's bit pattern (sign,
// 8-bit exponent, 7 mantissa bits).

#include <Common/Base/Types/zvBaseTypes.h>

#include <bit>

class zvHalf
{
public:
    zvHalf() = default;
    /// Keeps the upper 16 bits of the float (truncation).
    explicit zvHalf(zvReal f) { setReal(f); }

    void setReal(zvReal f) { m_value = zvInt16(std::bit_cast<zvUint32>(f) >> 16); }
    /// Rounds instead of truncating: f times 257/256 first, then the upper 16 bits.
    void setRealRounded(zvReal f) { setReal(f * 1.00390625f); }
    zvReal getReal() const { return std::bit_cast<zvReal>(zvUint32(zvUint16(m_value)) << 16); }
    operator zvReal() const { return getReal(); }
    zvHalf& operator=(zvReal f)
    {
        setReal(f);
        return *this;
    }

    zvInt16 getBits() const { return m_value; }
    void setBits(zvInt16 b) { m_value = b; }

    zvInt16 m_value;
};
static_assert(sizeof(zvHalf) == 2);
