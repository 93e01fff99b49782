/*
 * Implements rotation quaternions in single precision, with the blend written directly in SSE.
 * setSlerp keeps both weights in one register and passes them through the local arc cosine, wrap
 * and sine helpers, then normalises. setBarycentric is built from three such blends, and the swing
 * and twist split from a shortest arc followed by a product with its conjugate. The methods expect
 * unit quaternions and unit axes; some assert this, and others, such as setSlerp, do not test it.
 */
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/Math/zvMath.h>

#include <bit>

void zvQuaternionf::setAxisAngle(const zvVector4f& axis, zvSimdReal angle)
{
    zvSimdReal d;
    // The tolerance applies to the squared length, so the length itself may be off by about 0.005.
    // The axis is used as given, without rescaling.
    d.setAbs(axis.lengthSquared<3>() - zvSimdReal_1);
    ZV_ASSERT(0x34BD3B6E, d.isLess(zvSimdReal(0.01f)), "Axis is not normalized in zvQuaternionf::setAxisAngle()");
    zvSimdReal s, c;
    zvMath::sinCos(angle * zvSimdReal_Inv_2, s, c);
    zvVector4f v;
    v.setMul(axis, s);
    m_vec.setXYZ_W(v, c);
}

void zvQuaternionf::setAxisAngleApproximate(const zvVector4f& axis, zvSimdReal angle)
{
    zvSimdReal d;
    d.setAbs(axis.lengthSquared<3>() - zvSimdReal_1);
    ZV_ASSERT(0x34BD3B6E, d.isLess(zvSimdReal(0.01f)), "Axis is not normalized in zvQuaternionf::setAxisAngle()");
    zvSimdReal s, c;
    // Only the sine and cosine differ from setAxisAngle; the result is not normalised here.
    zvMath::sinCosApproximation(angle * zvSimdReal_Inv_2, s, c);
    zvVector4f v;
    v.setMul(axis, s);
    m_vec.setXYZ_W(v, c);
}

void zvQuaternionf::setFromRotationNoCheck(const zvMatrix3f& r)
{
    const zvReal trace = r.getElement(0, 0) + r.getElement(1, 1) + r.getElement(2, 2);
    alignas(16) zvReal q[4];
    if (trace > 0.0f)
    {
        // The off-diagonal differences equal 4 w times each imaginary component, and f is 1 / (4
        // w). A quarter turn about z has trace 1, s = 1.4142, f = 0.3536 and q[2] = 2 * f =
        // 0.7071.
        const zvReal s = zvMath::sqrt(trace + 1.0f);
        const zvReal f = 0.5f / s;
        q[0] = (r.getElement(2, 1) - r.getElement(1, 2)) * f;
        q[1] = (r.getElement(0, 2) - r.getElement(2, 0)) * f;
        q[2] = (r.getElement(1, 0) - r.getElement(0, 1)) * f;
        q[3] = 0.5f * s;
    }
    else
    {
        static const int next[3] = {1, 2, 0};
        int i = r.getElement(0, 0) < r.getElement(1, 1) ? 1 : 0;
        if (r.getElement(2, 2) > r.getElement(i, i))
            i = 2;
        // j and k follow i in cyclic order, which gives the difference used for q[3] the right
        // sign for each choice of i.
        const int j = next[i];
        const int k = next[j];
        const zvReal s = zvMath::sqrt(r.getElement(i, i) - (r.getElement(k, k) + r.getElement(j, j)) + 1.0f);
        q[i] = 0.5f * s;
        const zvReal f = 0.5f / s;
        q[3] = (r.getElement(k, j) - r.getElement(j, k)) * f;
        q[j] = (r.getElement(j, i) + r.getElement(i, j)) * f;
        q[k] = (r.getElement(k, i) + r.getElement(i, k)) * f;
    }
    // The aligned load needs the 16-byte alignment that q is declared with.
    m_vec.load<4, ZV_IO_VECTOR_ALIGNED>(q);
}

void zvQuaternionf::setFromRotation(const zvMatrix3f& r)
{
    setFromRotationNoCheck(r);
    // Normalising first removes rounding drift, so the assert is left for results that scaling
    // could not bring to unit length.
    normalize();
    ZV_ASSERT(0x70DC41CC, isNormalized(1e-3f), "zvRotationf used for zvQuaternionf construction is invalid.");
}

namespace
{
    ZV_FORCE_INLINE __m128 slerpBits(zvUint32 b) { return _mm_set1_ps(std::bit_cast<zvReal>(b)); }

    // The slerp weights stay in one register from the arc cosine to the sines:
    // the same polynomials and wrapping steps as zvMath::acos, zvMath::wrapAngle
    // and zvMath::sin, inlined so that no lane leaves the SIMD unit and both
    // angles are wrapped and sined together.

    /// pi/2 - arc sine of x, lane-wise.
    ZV_FORCE_INLINE __m128 slerpAcos(__m128 x)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 half = _mm_set1_ps(0.5f);
        // Clamping to 1 keeps the square root below from getting a negative argument. With the
        // input as second operand, the SSE minimum passes a NaN on instead of replacing it by 1.
        const __m128 a = _mm_min_ps(one, zvSseMath::quadAbs(x));
        const __m128 big = _mm_cmpgt_ps(a, half);
        // Above 0.5 the identity asin(a) = pi/2 - 2 asin(sqrt((1 - a) / 2)) keeps the polynomial
        // argument small. For x = 0.866, t is 0.2588 and its arc sine 0.2618, so r is 1.0472 and
        // the returned angle 0.5236, which is pi/6.
        const __m128 zBig = _mm_mul_ps(_mm_sub_ps(one, a), half);
        const __m128 z = zvSseMath::select(big, zBig, _mm_mul_ps(a, a));
        const __m128 t = zvSseMath::select(big, _mm_sqrt_ps(zBig), a);

        __m128 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(4.2163199048e-2f), z), _mm_set1_ps(2.4181311049e-2f));
        p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(4.5470025998e-2f));
        p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(7.4953002686e-2f));
        p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(1.6666752422e-1f));
        p = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(p, z), t), t);

        const __m128 piHalf = zvSseMath::constant(ZV_QUADREAL_PI_HALF);
        __m128 r = zvSseMath::select(big, _mm_sub_ps(piHalf, _mm_add_ps(p, p)), p);
        // For tiny arguments the arc sine equals its argument to float precision.
        r = zvSseMath::select(_mm_cmplt_ps(a, _mm_set1_ps(1e-4f)), a, r);
        // The work so far used abs(x); the arc sine is odd, so the sign of x goes back on before
        // the subtraction.
        r = _mm_or_ps(r, _mm_and_ps(x, zvSseMath::signMask()));
        return _mm_sub_ps(piHalf, r);
    }

    /// Each lane wrapped into [-pi, pi] on its own: a lane stops stepping once it
    /// is in range (or NaN), so every lane ends exactly where a one-lane wrap would.
    ZV_FORCE_INLINE __m128 slerpWrap(__m128 x)
    {
        const __m128 pi = zvSseMath::constant(ZV_QUADREAL_PI);
        const __m128 minusPi = _mm_xor_ps(pi, zvSseMath::signMask());
        const __m128 twoPi = zvSseMath::constant(ZV_QUADREAL_TWO_PI);
        const __m128 invTwoPi = slerpBits(0x3E22F983u);
        __m128 active = _mm_castsi128_ps(_mm_set1_epi32(-1));
        // The fixed bound ends the loop for every input. Further passes only matter when rounding
        // leaves a lane just outside the range. An angle of 4 has k = 1 and becomes -2.2832, while
        // an angle of 1 has k = 0 and stays.
        for (int i = 0; i < 8; i++)
        {
            const __m128 k = zvSseMath::quadFloor(_mm_mul_ps(_mm_add_ps(x, pi), invTwoPi));
            x = zvSseMath::select(active, _mm_sub_ps(x, _mm_mul_ps(k, twoPi)), x);
            const __m128 clamped = _mm_max_ps(minusPi, zvSseMath::select(_mm_cmplt_ps(x, pi), x, pi));
            // A NaN lane never equals its clamped value, so the unordered test is what marks it as
            // finished.
            const __m128 done = _mm_or_ps(_mm_cmpeq_ps(clamped, x), _mm_cmpunord_ps(x, x));
            active = _mm_andnot_ps(done, active);
            if (_mm_movemask_ps(active) == 0)
                break;
        }
        return x;
    }

    /// Accurate sine, lane-wise.
    ZV_FORCE_INLINE __m128 slerpSin(__m128 x)
    {
        const __m128 xa = zvSseMath::quadAbs(x);
        __m128i j = _mm_cvttps_epi32(_mm_mul_ps(xa, slerpBits(0x3FA2F983u)));
        // Rounding the octant number up to an even value brings the remainder z into about [-pi/4,
        // pi/4], where both polynomials are accurate. For x = 2 the octant 2 stays 2 and z = 2 -
        // pi/2 = 0.4292.
        j = _mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(1)), _mm_set1_epi32(~1));
        const __m128 y = _mm_cvtepi32_ps(j);

        // The multiple of pi/4 is subtracted in three parts, largest first, to keep low bits that
        // a single rounded constant would lose. Merging the steps would cost accuracy.
        __m128 z = _mm_sub_ps(xa, _mm_mul_ps(y, slerpBits(0x3F490000u)));
        z = _mm_sub_ps(z, _mm_mul_ps(y, slerpBits(0x397DA000u)));
        z = _mm_sub_ps(z, _mm_mul_ps(y, slerpBits(0x33222169u)));
        const __m128 zz = _mm_mul_ps(z, z);

        __m128 s = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-1.9515295891e-4f), zz), _mm_set1_ps(8.3321608736e-3f));
        s = _mm_sub_ps(_mm_mul_ps(s, zz), _mm_set1_ps(1.6666654611e-1f));
        s = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(s, zz), z), z);

        __m128 c = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.443315711809948e-5f), zz), _mm_set1_ps(1.388731625493765e-3f));
        c = _mm_add_ps(_mm_mul_ps(c, zz), _mm_set1_ps(4.166664568298827e-2f));
        c = _mm_mul_ps(_mm_mul_ps(c, zz), zz);
        c = _mm_sub_ps(c, _mm_mul_ps(_mm_set1_ps(0.5f), zz));
        c = _mm_add_ps(c, _mm_set1_ps(1.0f));

        // Bit 1 of j selects the cosine polynomial: for x = 2 it is set and cos(0.4292) = 0.9093
        // is sin(2). Bit 2, shifted into the sign position, flips the result: x = 3 gives j = 4, z
        // = -0.1416, and -0.1411 becomes 0.1411.
        const __m128 bit1Clear = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(j, _mm_set1_epi32(2)), _mm_setzero_si128()));
        const __m128 sign = _mm_xor_ps(_mm_and_ps(x, zvSseMath::signMask()),
                                       _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(j, _mm_set1_epi32(4)), 29)));
        // The minimum removes a rounding excess above 1 before the sign is applied.
        return _mm_xor_ps(_mm_min_ps(zvSseMath::select(bit1Clear, s, c), _mm_set1_ps(1.0f)), sign);
    }
}

void zvQuaternionf::setSlerp(const zvQuaternionf& a, const zvQuaternionf& b, zvSimdReal t)
{
    const __m128 qa = a.m_vec.m_quad;
    __m128 cosA = zvSseMath::dot<4>(qa, b.m_vec.m_quad);
    const __m128 negative = _mm_cmplt_ps(cosA, _mm_setzero_ps());
    zvSimdReal::assertCompareMask(zvVector4fComparison(negative), 0x05831C04);
    // The same sign bits go into b and the cosine, so a negative cosine flips both without a
    // branch and the blend follows the shorter arc.
    const __m128 flip = _mm_and_ps(negative, zvSseMath::signMask());
    const __m128 bb = _mm_xor_ps(b.m_vec.m_quad, flip);
    cosA = _mm_xor_ps(cosA, flip);

    // Weights in lanes (wa, wb, wa, wb), starting from (1 - t, t, 1 - t, t).
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 w = _mm_unpacklo_ps(_mm_sub_ps(one, t.m_real), t.m_real);
    // Below a cosine of about 0.999 the linear weights are replaced by sine weights. The negated
    // comparison also sends a NaN cosine this way. Within the branch 1 - cosA^2 stays at about
    // 0.002 or more, so the inverse root is finite for ordinary input.
    if (!_mm_comige_ss(cosA, slerpBits(0x3F7FBE77u)))
    {
        const __m128 angle = slerpAcos(cosA);
        const __m128 invSin = zvSseMath::sqrtInverseFast(_mm_sub_ps(one, _mm_mul_ps(cosA, cosA)));
        w = _mm_mul_ps(slerpSin(slerpWrap(_mm_mul_ps(w, angle))), invSin);
    }
    const __m128 wa = _mm_shuffle_ps(w, w, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 wb = _mm_shuffle_ps(w, w, _MM_SHUFFLE(1, 1, 1, 1));
    zvVector4f r(_mm_add_ps(_mm_mul_ps(qa, wa), _mm_mul_ps(bb, wb)));
    // Linear weights shorten the result and the inverse root is approximate, so the length is
    // restored here. a and b have been read by now, so either may be this quaternion.
    r.normalize<4, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
    m_vec = r;
}

void zvQuaternionf::setBarycentric(const zvQuaternionf& q0, const zvQuaternionf& q1, const zvQuaternionf& q2, const zvVector4f& weights)
{
    const zvQuaternionf* q[3] = {&q0, &q1, &q2};
    const zvReal w0 = weights.getComponent<0>(), w1 = weights.getComponent<1>(), w2 = weights.getComponent<2>();
    const zvVector4f pairs(w1 + w2, w2 + w0, w0 + w1, 0.0f);
    // The index of the largest pair sum is also that of the vertex left out of it, which both
    // first blends start from. Weights (0.6, 0.1, 0.3) give sums (0.4, 0.9, 0.7), so d = 1, t =
    // 0.9 and tjk = 0.6 / 0.9 = 0.667.
    const int d = pairs.getIndexOfMaxAbsComponent<3>();
    const int idxA = d, idxB = (d + 1) % 3, idxC = (d + 2) % 3;
    ZV_ASSERT(0x4890E973, (idxA >= 0) && (idxA <= 2) && (idxB >= 0) && (idxB <= 2) && (idxC >= 0) && (idxC <= 2),
              "(idxA >= 0) && (idxA <= 2) && (idxB >= 0) && (idxB <= 2) && (idxC >= 0) && (idxC <= 2)");

    const zvSimdReal t = zvSimdReal(pairs.getComponent(d));
    zvSimdReal tjk;
    zvSimdReal absT;
    absT.setAbs(t);
    // The reciprocal is unchecked, so a sum near zero has to be kept away from it; the last blend
    // then stays at its first input.
    if (absT.isGreater(zvSimdReal_Eps))
    {
        zvSimdReal inv;
        inv.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(t);
        tjk = zvSimdReal(weights.getComponent(idxC)) * inv;
    }
    else
    {
        tjk.setZero();
    }

    const zvQuaternionf& qi = *q[idxA];
    const zvQuaternionf& qj = *q[idxB];
    const zvQuaternionf& qk = *q[idxC];
    zvQuaternionf qiJ, qiK;
    // The shared start is aligned separately with each partner, so qa and qb can come out with
    // opposite signs and are aligned again before the last blend.
    qiJ.setClosest(qi, qj);
    qiK.setClosest(qi, qk);
    zvQuaternionf qa, qb;
    qa.setSlerp(qiJ, qj, t);
    qb.setSlerp(qiK, qk, t);
    zvQuaternionf qa2;
    qa2.setClosest(qa, qb);
    setSlerp(qa2, qb, tjk);
}

void zvQuaternionf::extractSwing(const zvVector4f& axis)
{
    zvVector4f moved;
    // The moved axis must be computed before any branch overwrites m_vec.
    moved.setRotatedDirQuaternion(*this, axis);
    const zvSimdReal d = moved.dot<3>(axis);
    if ((d - zvSimdReal_1).isGreater(zvSimdReal(-0.001f)))
    {
        setIdentity();
    }
    else if ((d + zvSimdReal_1).isGreaterEqual(zvSimdReal(0.001f)))
    {
        const zvSimdReal angle = zvMath::acos(d);
        zvVector4f n;
        n.setCross(axis, moved);
        n.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
        setAxisAngle(n, angle);
    }
    else
    {
        zvVector4f p;
        zvVector4Util::computeUnitPerpendicular(axis, p);
        // Here the axis was turned to nearly its opposite, so the cross product gives no
        // direction; any perpendicular serves as the axis of a half turn, which has w = 0.
        m_vec.setXYZ_0(p);
    }
}

void zvQuaternionf::decomposeSwingTwist(const zvVector4f& axis, zvQuaternionf& swingOut, zvSimdReal& twistAngleOut) const
{
    zvQuaternionf swing = *this;
    swing.extractSwing(axis);
    zvQuaternionf twist;
    twist.setInverseMul(swing, *this);
    // getAngle reads only w, so a length error in the product would show up as an angle error.
    twist.normalize();
    zvSimdReal angle = twist.getAngle();
    if ((axis.dot<3>(twist.m_vec) * twist.m_vec.getW()).isLessZero())
        angle = -angle;
    swingOut = swing;
    twistAngleOut = angle;
}

zvSimdReal zvQuaternionf::getAngle() const
{
    zvSimdReal a;
    a.setAbs(m_vec.getW());
    // Without the limit, a w rounded to just above 1 would lie outside the domain of the arc
    // cosine.
    a.setMin(a, zvSimdReal_1);
    const zvSimdReal r = zvMath::acos(a);
    return r + r;
}

void zvQuaternionf::getAxis(zvVector4f& axisOut) const
{
    ZV_ASSERT(0x7E1A3C05, hasValidAxis(),
              "Cannot extract axis from a Quaternion representing (within numerical tolerance) the Identity rotation (or "
              "Quaternion may not be normalized).");
    zvVector4f a = m_vec;
    a.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
    // getAngle uses abs(w), so the axis has to turn over when w is negative for the two to
    // describe the same rotation: (0, 0, -0.7071, -0.7071) gives the axis (0, 0, 1) with the angle
    // pi/2.
    a.setFlipSign(a, m_vec.getW().lessZero());
    axisOut.setXYZ_0(a);
}
