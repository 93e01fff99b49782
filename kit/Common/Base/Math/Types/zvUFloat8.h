#pragma once

// Unsigned 8-bit code for one of 256 non-negative values from 0 to about 10^6.

#include <Common/Base/Types/zvBaseTypes.h>

class zvUFloat8
{
public:
    zvUFloat8() = default;

    /// The smallest code whose value is not below v (0 for v below 0.01, 255 above the table).
    static zvUFloat8 encode(zvReal v);
    static zvUFloat8 encode(zvDouble64 v) { return encode(zvReal(v)); }
    /// The 16-bit packed table entry of a code.
    static zvUint16 getTableEntry(int code);
    static zvUint16 toHalf(zvUint8 code) { return getTableEntry(code); }
    /// The value of a code.
    static zvReal decode(int code);

    zvReal getReal() const { return decode(m_value); }
    zvUFloat8& operator=(zvReal v)
    {
        m_value = encode(v).m_value;
        return *this;
    }

    zvUint8 m_value;
};
static_assert(sizeof(zvUFloat8) == 1);
