#pragma once

// The ray of the tree casts: origin, direction with the maximum fraction in
// w, and the inverse direction with the direction's sign mask in w.

#include <Common/Base/Math/Aabb/zvAabb.h>

struct zvcdRay
{
    zvVector4f m_origin;
    /// to - from in x, y, z (zero components as +0); maximum fraction in w.
    zvVector4f m_direction;
    /// Reciprocals refined by one Newton step, +ZV_REAL_MAX for zero
    /// components; w holds 0x3F000000 | bits 0-2 set for components >= 0.
    zvVector4f m_invDirection;

    ZV_FORCE_INLINE void setEndPoints(const zvVector4f& from, const zvVector4f& to,
                                      zvSimdReal maxFraction = zvSimdReal_1)
    {
        m_origin = from;
        zvVector4f d;
        d.setSub(to, from);
        // -0 + 0 is +0; every other value is unchanged.
        d.add(zvVector4f::getConstant<ZV_QUADREAL_0>());
        m_direction.setXYZ_W(d, maxFraction);
        m_invDirection.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_MAX>(d);
        const int signs = d.greaterEqualZero().getMask<zvVector4ComparisonMask::MASK_XYZ>();
        m_invDirection.setInt24W(signs);
    }

    ZV_FORCE_INLINE zvSimdReal getFraction() const { return m_direction.getW(); }
    ZV_FORCE_INLINE void setFraction(zvSimdReal f) { m_direction.setW(f); }
};
