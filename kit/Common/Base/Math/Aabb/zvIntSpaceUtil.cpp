/*
 * Maps float boxes onto a 16-bit grid and back. set derives the offsets and scales that both
 * conversions read, so it must run first, and restoring needs the same space that converted.
 * Minima round down and maxima round up, so inside the space the integer box encloses the float
 * one.
 */
#include <Common/Base/Math/Aabb/zvIntSpaceUtil.h>

void zvIntSpaceUtil::set(const zvAabb& space)
{
    m_aabb = space;
    zvVector4f span;
    span.setSub(space.m_max, space.m_min);
    span.setXYZ_0(span);
    const zvVector4f cells(65535.0f, 65535.0f, 65535.0f, 0.0f);
    // A flat axis, like w, gets scale 0 both ways, so its coordinates become 0 and restore to the
    // space's minimum.
    m_bitScale.setDiv<ZV_ACCURACY_FULL, ZV_DIV_RESULT_ZERO>(cells, span);
    m_bitScaleInv.setDiv<ZV_ACCURACY_FULL, ZV_DIV_RESULT_ZERO>(span, cells);
    m_bitOffsetLow.setNeg<4>(space.m_min);
    m_bitOffsetHigh.setAdd(m_bitOffsetLow, m_bitScaleInv);
}

void zvIntSpaceUtil::convertAabb(const zvAabb& in, zvAabb16& out) const
{
    const __m128 lo = _mm_setzero_ps();
    const __m128 hi = _mm_set1_ps(65535.0f);
    zvVector4f a, b;
    a.setAdd(in.m_min, m_bitOffsetLow);
    a.mul(m_bitScale);
    a.setFloor(a);
    // The extra cell makes the floor round up: with one unit per cell from 0, a maximum of 4.6
    // becomes 5, and so does an exact 4.
    b.setAdd(in.m_max, m_bitOffsetHigh);
    b.mul(m_bitScale);
    b.setFloor(b);
    alignas(16) zvInt32 qa[4], qb[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(qa), _mm_cvttps_epi32(_mm_max_ps(lo, _mm_min_ps(a.m_quad, hi))));
    _mm_store_si128(reinterpret_cast<__m128i*>(qb), _mm_cvttps_epi32(_mm_max_ps(lo, _mm_min_ps(b.m_quad, hi))));
    for (int i = 0; i < 3; i++)
    {
        out.m_min[i] = zvUint16(qa[i]);
        out.m_max[i] = zvUint16(qb[i]);
    }
    out.m_key = 0;
    out.m_key1 = 0;
}

void zvIntSpaceUtil::restoreAabb(const zvAabb16& in, zvAabb& out) const
{
    ZV_ASSERT(0x2B9D4A61, (zvUlong(&in) & 0xF) == 0, "Your input data is not aligned");
    ZV_ASSERT(0x64211C2F, (zvUlong(&in) & 0xF) == 0, "pointer must be aligned for SIMD.");
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&in));
    const __m128i z = _mm_setzero_si128();
    // The fourth word of each half lands in w, where the zero scale removes it.
    const zvVector4f lo(_mm_cvtepi32_ps(_mm_unpacklo_epi16(raw, z)));
    const zvVector4f hi(_mm_cvtepi32_ps(_mm_unpackhi_epi16(raw, z)));
    out.m_min.setMul(lo, m_bitScaleInv);
    out.m_min.sub(m_bitOffsetLow);
    out.m_max.setMul(hi, m_bitScaleInv);
    out.m_max.sub(m_bitOffsetLow);
}
