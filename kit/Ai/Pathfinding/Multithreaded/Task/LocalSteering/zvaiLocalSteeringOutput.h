#pragma once

// What local steering answers for one character in one step: the new
// forward direction, whose w lane carries the solver's result as a small
// integer, and the new velocity with the angular velocity about up in w.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/System/Error/zvError.h>

#include <bit>

struct zvaiLocalSteeringOutput
{
    /// The result travels as the float of bit pattern result | 0x3F000000 (a value in [0.5, 1)).
    static ZV_FORCE_INLINE void packResult(zvUint32 result, zvVector4f& forwardInOut)
    {
        ZV_ASSERT(0xF0781100, result <= 0xFFFFFFu, "can only store 24 bit integer");
        forwardInOut.setComponent<3>(std::bit_cast<float>(result | 0x3F000000u));
    }
    static ZV_FORCE_INLINE zvUint32 unpackResult(const zvVector4f& forward)
    {
        return std::bit_cast<zvUint32>(forward.getComponent<3>()) & 0xC0FFFFFFu;
    }

    zvVector4f m_forward;
    zvVector4f m_velocity;
};
