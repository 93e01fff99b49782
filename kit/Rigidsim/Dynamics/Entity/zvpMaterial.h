#pragma once

// The surface material of a body: how its contacts respond, and its
// friction, restitution and rolling-friction multiplier.

#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Common/Base/Math/Types/zvHalf.h>

class zvpMaterial
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvpMaterial)

    enum ResponseType
    {
        RESPONSE_INVALID = 0,
        RESPONSE_SIMPLE_CONTACT = 1,
        RESPONSE_REPORTING = 2,
        RESPONSE_NONE = 3,
        RESPONSE_MAX_ID = 4
    };

    /// Friction 0.5, restitution 0.4, rolling-friction multiplier 0, simple contact response.
    zvpMaterial();

    ZV_FORCE_INLINE zvReal getFriction() const { return m_friction; }
    ZV_FORCE_INLINE zvReal getRestitution() const { return m_restitution; }
    ZV_FORCE_INLINE zvReal getRollingFrictionMultiplier() const { return m_rollingFrictionMultiplier.getReal(); }
    ZV_FORCE_INLINE ResponseType getResponseType() const { return ResponseType(m_responseType); }
    ZV_FORCE_INLINE void setResponseType(ResponseType t) { m_responseType = zvInt8(t); }

    /// 0 to 255; reported outside, stored anyway.
    void setFriction(zvReal friction);
    /// 0 up to but not including 1.99; reported outside, stored anyway.
    void setRestitution(zvReal restitution);
    /// Rounded to the 16-bit float (the value is scaled by 1 + 2^-8 before truncation).
    void setRollingFrictionMultiplier(zvReal multiplier);

public:
    zvInt8 m_responseType;
    zvHalf m_rollingFrictionMultiplier;
    zvReal m_friction;
    zvReal m_restitution;
};
static_assert(sizeof(zvpMaterial) == 12, "zvpMaterial layout");
