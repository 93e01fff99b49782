/*
 * Holds the out-of-line vector helpers: batch rotation and transformation of points, a four-lane
 * arctangent and byte packing of quaternions. The batch functions load the matrix columns once and
 * then process one point per iteration. Both atan2 overloads share one branch-free kernel that
 * computes every case and picks results by mask.
 */
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

void zvVector4Util::rotatePoints(const zvMatrix3f& r, const zvVector4f* in, int n, zvVector4f* out)
{
    ZV_ASSERT(0xF0237AC0, n > 0, "At least one element required");
    const __m128 c0 = r.m_col0.m_quad, c1 = r.m_col1.m_quad, c2 = r.m_col2.m_quad;
    // Each input is read in full before its output is stored, so out may equal in.
    for (int i = n - 1; i >= 0; i--)
        out[i].m_quad = zvSseMath::mulColumns(c0, c1, c2, in[i].m_quad);
}

void zvVector4Util::rotateInversePoints(const zvMatrix3f& r, const zvVector4f* in, int n, zvVector4f* out)
{
    ZV_ASSERT(0xF0237AC1, n > 0, "At least one element required");
    __m128 r0, r1, r2;
    // The rows of r become the columns passed to mulColumns, giving R^T * v, which is the inverse
    // for a pure rotation.
    zvSseMath::transpose3(r.m_col0.m_quad, r.m_col1.m_quad, r.m_col2.m_quad, r0, r1, r2);
    for (int i = n - 1; i >= 0; i--)
        out[i].m_quad = zvSseMath::mulColumns(r0, r1, r2, in[i].m_quad);
}

void zvVector4Util::transformPoints(const zvTransformf& t, const zvVector4f* in, int n, zvVector4f* out)
{
    ZV_ASSERT(0xF0237ABD, n > 0, "At least one element required");
    const __m128 c0 = t.m_rotation.m_col0.m_quad, c1 = t.m_rotation.m_col1.m_quad, c2 = t.m_rotation.m_col2.m_quad;
    const __m128 tr = t.m_translation.m_quad;
    for (int i = n - 1; i >= 0; i--)
    {
        const zvVector4f p = in[i];
        zvVector4f r(_mm_add_ps(zvSseMath::mulColumns(c0, c1, c2, p.m_quad), tr));
        // The sum above also writes lane w, so the original w is put back from p.
        r.setXYZ_W(r, p);
        out[i] = r;
    }
}

namespace
{
    __m128 atan2Kernel(__m128 s, __m128 c)
    {
        const __m128 zero = _mm_setzero_ps();
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 sign = zvSseMath::signMask();
        const __m128 piHalf = zvSseMath::constant(ZV_QUADREAL_PI_HALF);
        const __m128 pi = zvSseMath::constant(ZV_QUADREAL_PI);

        const __m128 x = _mm_mul_ps(s, zvSseMath::reciprocalFast(c));
        const __m128 big = _mm_cmpgt_ps(zvSseMath::quadAbs(x), one);
        // Keeps the polynomial argument within about -1..1 by using atan(x) = +-pi/2 + atan(-1/x).
        // For x = 2, xr is -0.5, whose arctangent -0.4636 plus 1.5708 gives 1.1071.
        const __m128 xr = zvSseMath::select(big, _mm_xor_ps(zvSseMath::reciprocalFast(x), sign), x);
        const __m128 x2 = _mm_mul_ps(xr, xr);

        const __m128 p0 = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(0.0028662258f), x2), _mm_set1_ps(0.007186844f));
        const __m128 p1 = _mm_add_ps(_mm_mul_ps(_mm_add_ps(x2, _mm_set1_ps(1.7041799f)), x2), _mm_set1_ps(2.2365003f));
        const __m128 p2 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x2, _mm_set1_ps(1.0048817f)), x2), _mm_set1_ps(3.768408f));
        const __m128 p3 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x2, _mm_set1_ps(3.8319519f)), x2), _mm_set1_ps(5.503148f));
        // The correction is xr^3 times four factors; near zero their product is about -1/3, the
        // cubic term of the arctangent series.
        __m128 a = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(xr, x2), p0), p1), p2), p3);
        a = _mm_add_ps(xr, a);
        a = _mm_add_ps(a, _mm_and_ps(big, _mm_or_ps(piHalf, _mm_and_ps(x, sign))));

        const __m128 sSign = _mm_and_ps(s, sign);
        // The quotient loses the quadrant, so c < 0 shifts by pi with the sign of s: s = 1, c = -1
        // gives -pi/4 + pi = 3pi/4.
        a = _mm_add_ps(a, _mm_and_ps(_mm_cmplt_ps(c, zero), _mm_or_ps(pi, sSign)));
        // c == 0: +-pi/2 by the sign of s, 0 when s is 0 too.
        const __m128 onAxis = _mm_and_ps(_mm_cmpneq_ps(s, zero), _mm_or_ps(piHalf, sSign));
        return zvSseMath::select(_mm_cmpeq_ps(c, zero), onAxis, a);
    }
} // namespace

zvVector4f zvVector4Util::atan2(const zvVector4f& s, const zvVector4f& c)
{
    return zvVector4f(atan2Kernel(s.m_quad, c.m_quad));
}

zvSimdReal zvVector4Util::atan2(zvSimdReal s, zvSimdReal c)
{
    return zvSimdReal(atan2Kernel(s.m_real, c.m_real));
}

zvUint32 zvVector4Util::packQuaternionIntoUint32(const zvVector4f& q)
{
    zvUint32 packed = 0;
    for (int i = 0; i < 4; ++i)
    {
        // As the hardware conversion: out of range and NaN give the integer limits, never undefined behaviour.
        const zvReal v = q.getComponent(i) * 116.36363f + 0.5f;
        const zvInt32 t =
            v >= 2147483648.0f ? 0x7FFFFFFF : (v > -2147483648.0f ? zvInt32(v) : zvInt32(-0x7FFFFFFF - 1));
        // For 0.5, t is 58 and the byte 186; unpacking gives 58 * 0.00859375 = 0.4984.
        packed |= ((zvUint32(t) + 128u) & 0xFF) << (8 * i);
    }
    return packed;
}

void zvVector4Util::unpackUint32IntoQuaternion(zvUint32 packed, zvVector4f& out)
{
    alignas(16) zvReal c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = zvReal(int((packed >> (8 * i)) & 0xFF) - 128) * 0.00859375f;
    out.load<4>(c);
}
