#pragma once

// Four boxes side by side, one vector per bound: lane i of every member
// belongs to box i, so one vector operation tests or merges all four.

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

class zvcdFourAabb
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvcdFourAabb)

    enum BoundIndex
    {
        X_MIN = 0,
        X_MAX = 1,
        Y_MIN = 2,
        Y_MAX = 3,
        Z_MIN = 4,
        Z_MAX = 5
    };

    /// Every lane the empty box: minima +ZV_REAL_MAX, maxima -ZV_REAL_MAX.
    ZV_FORCE_INLINE void setEmpty()
    {
        const zvVector4f& mx = zvVector4f::getConstant<ZV_QUADREAL_MAX>();
        const zvVector4f& mn = zvVector4f::getConstant<ZV_QUADREAL_MINUS_MAX>();
        lx = mx;
        ly = mx;
        lz = mx;
        hx = mn;
        hy = mn;
        hz = mn;
    }

    /// Box of lane i, w = 0.
    ZV_FORCE_INLINE void getAabb(int i, zvAabb& aabbOut) const
    {
        const __m128 m = laneMask(i);
        aabbOut.m_min.m_quad = gather3(lx.m_quad, ly.m_quad, lz.m_quad, m);
        aabbOut.m_max.m_quad = gather3(hx.m_quad, hy.m_quad, hz.m_quad, m);
    }

    /// Lane i takes the box; the other lanes are untouched.
    ZV_FORCE_INLINE void setAabb(int i, const zvAabb& aabb)
    {
        const __m128 m = laneMask(i);
        const __m128 mn = aabb.m_min.m_quad;
        const __m128 mx = aabb.m_max.m_quad;
        lx.m_quad = blend(m, _mm_shuffle_ps(mn, mn, _MM_SHUFFLE(0, 0, 0, 0)), lx.m_quad);
        hx.m_quad = blend(m, _mm_shuffle_ps(mx, mx, _MM_SHUFFLE(0, 0, 0, 0)), hx.m_quad);
        ly.m_quad = blend(m, _mm_shuffle_ps(mn, mn, _MM_SHUFFLE(1, 1, 1, 1)), ly.m_quad);
        hy.m_quad = blend(m, _mm_shuffle_ps(mx, mx, _MM_SHUFFLE(1, 1, 1, 1)), hy.m_quad);
        lz.m_quad = blend(m, _mm_shuffle_ps(mn, mn, _MM_SHUFFLE(2, 2, 2, 2)), lz.m_quad);
        hz.m_quad = blend(m, _mm_shuffle_ps(mx, mx, _MM_SHUFFLE(2, 2, 2, 2)), hz.m_quad);
    }

    /// Union of the four lanes, w = 0; empty lanes drop out by their sentinels.
    ZV_FORCE_INLINE void getCompoundAabb(zvAabb& aabbOut) const
    {
        const __m128 a = _mm_unpacklo_ps(hmin(lx.m_quad), hmin(ly.m_quad));
        aabbOut.m_min.m_quad = _mm_movelh_ps(a, _mm_move_ss(_mm_setzero_ps(), hmin(lz.m_quad)));
        const __m128 b = _mm_unpacklo_ps(hmax(hx.m_quad), hmax(hy.m_quad));
        aabbOut.m_max.m_quad = _mm_movelh_ps(b, _mm_move_ss(_mm_setzero_ps(), hmax(hz.m_quad)));
    }

    /// The mask table entry that selects lane i alone; i outside 0..3 asserts and wraps.
    static ZV_FORCE_INLINE __m128 laneMask(int i)
    {
        ZV_ASSERT(0x6D0C31D7, i >= 0 && i < 4, "index out of bounds for component access");
        return _mm_load_ps(reinterpret_cast<const float*>(g_vectorLaneMasks[1 << (i & 3)].v));
    }

    /// Lane selected by m, in all four lanes.
    static ZV_FORCE_INLINE __m128 extract(__m128 v, __m128 m)
    {
        const __m128 a = _mm_and_ps(v, m);
        const __m128 b = _mm_or_ps(a, _mm_movehl_ps(a, a));
        const __m128 c = _mm_or_ps(b, _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1)));
        return _mm_shuffle_ps(c, c, _MM_SHUFFLE(0, 0, 0, 0));
    }

    zvVector4f lx; ///< minimum x of the four boxes
    zvVector4f hx; ///< maximum x
    zvVector4f ly; ///< minimum y
    zvVector4f hy; ///< maximum y
    zvVector4f lz; ///< minimum z
    zvVector4f hz; ///< maximum z

private:
    static ZV_FORCE_INLINE __m128 blend(__m128 m, __m128 a, __m128 b)
    {
        return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b));
    }
    static ZV_FORCE_INLINE __m128 hmin(__m128 v)
    {
        const __m128 a = _mm_min_ps(v, _mm_movehl_ps(v, v));
        return _mm_min_ss(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    static ZV_FORCE_INLINE __m128 hmax(__m128 v)
    {
        const __m128 a = _mm_max_ps(v, _mm_movehl_ps(v, v));
        return _mm_max_ss(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    /// (x[lane], y[lane], z[lane], 0).
    static ZV_FORCE_INLINE __m128 gather3(__m128 x, __m128 y, __m128 z, __m128 m)
    {
        const __m128 xy = _mm_unpacklo_ps(extract(x, m), extract(y, m));
        return _mm_movelh_ps(xy, _mm_move_ss(_mm_setzero_ps(), extract(z, m)));
    }
};
static_assert(sizeof(zvcdFourAabb) == 96 && alignof(zvcdFourAabb) == 16, "six bound vectors");
