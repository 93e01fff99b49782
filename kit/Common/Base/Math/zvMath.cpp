/*
 * Evaluates sine, cosine and the arc functions on four float lanes at once. Two kernels do the
 * numeric work without branching: they compute both cases of a choice and select per lane with a
 * mask. The public vector and simd-real forms unwrap the quad, call a kernel and wrap the result.
 * The parabola approximation and the angle wrap use neither kernel, and the denormal check reads
 * the processor's SSE control register.
 */
#include <Common/Base/Math/zvMath.h>

#include <xmmintrin.h>

namespace
{
    ZV_FORCE_INLINE __m128 bitsf(zvUint32 b) { return _mm_set1_ps(std::bit_cast<zvReal>(b)); }

    // Folds |x| onto the nearest even multiple of pi/4, evaluates both polynomials on the
    // remainder z, then swaps and signs them by the octant j. For x = 2: 2 * 4/pi = 2.55, so j = 2
    // and z = 2 - pi/2 = 0.429; the sine is cos(z) = 0.909 and the cosine -sin(z) = -0.416.
    void sinCosKernel(__m128 x, __m128& sinOut, __m128& cosOut)
    {
        const __m128 xa = zvSseMath::quadAbs(x);
        __m128i j = _mm_cvttps_epi32(_mm_mul_ps(xa, bitsf(0x3FA2F983u)));
        j = _mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(1)), _mm_set1_epi32(~1));
        const __m128 y = _mm_cvtepi32_ps(j);

        // The three constants add up to pi/4. The first has few significant bits, so its product
        // with a moderate y is exact and the cancellation against xa loses nothing; one combined
        // product would round those bits away.
        __m128 z = _mm_sub_ps(xa, _mm_mul_ps(y, bitsf(0x3F490000u)));
        z = _mm_sub_ps(z, _mm_mul_ps(y, bitsf(0x397DA000u)));
        z = _mm_sub_ps(z, _mm_mul_ps(y, bitsf(0x33222169u)));
        const __m128 zz = _mm_mul_ps(z, z);

        __m128 s = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-1.9515295891e-4f), zz), _mm_set1_ps(8.3321608736e-3f));
        s = _mm_sub_ps(_mm_mul_ps(s, zz), _mm_set1_ps(1.6666654611e-1f));
        s = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(s, zz), z), z);

        __m128 c = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.443315711809948e-5f), zz), _mm_set1_ps(1.388731625493765e-3f));
        c = _mm_add_ps(_mm_mul_ps(c, zz), _mm_set1_ps(4.166664568298827e-2f));
        c = _mm_mul_ps(_mm_mul_ps(c, zz), zz);
        c = _mm_sub_ps(c, _mm_mul_ps(_mm_set1_ps(0.5f), zz));
        c = _mm_add_ps(c, _mm_set1_ps(1.0f));

        const __m128 one = _mm_set1_ps(1.0f);
        // With bit 1 of j set, |x| lies around an odd multiple of pi/2, where sine and cosine
        // trade polynomials.
        const __m128 bit1Clear = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(j, _mm_set1_epi32(2)), _mm_setzero_si128()));

        // Shifting 4 left by 29 reaches the float sign bit, so j = 4 or 6 (modulo 8) flips the
        // sine on top of the sign of x.
        const __m128 sinSign = _mm_xor_ps(_mm_and_ps(x, zvSseMath::signMask()),
                                          _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(j, _mm_set1_epi32(4)), 29)));
        sinOut = _mm_xor_ps(_mm_min_ps(zvSseMath::select(bit1Clear, s, c), one), sinSign);

        const __m128i jm2 = _mm_sub_epi32(j, _mm_set1_epi32(2));
        // Cosine ignores the sign of x and is negative for j = 2 and 4: there j - 2 is 0 or 2,
        // with the tested bit clear.
        const __m128 cosSign = _mm_castsi128_ps(_mm_slli_epi32(_mm_andnot_si128(jm2, _mm_set1_epi32(4)), 29));
        cosOut = _mm_xor_ps(_mm_min_ps(zvSseMath::select(bit1Clear, c, s), one), cosSign);
    }

    // Above 0.5 it uses asin(a) = pi/2 - 2 * asin(sqrt((1 - a) / 2)), which keeps the polynomial's
    // argument at 0.5 or less. For a = 0.8: zBig = 0.1, t = 0.316, p = 0.322 and r = 1.571 - 0.644
    // = 0.927.
    __m128 asinKernel(__m128 x)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 half = _mm_set1_ps(0.5f);
        // _mm_min_ps returns its second operand when either one is NaN, so |x| stands second to
        // let a NaN through instead of turning it into 1.
        const __m128 a = _mm_min_ps(one, zvSseMath::quadAbs(x));
        const __m128 big = _mm_cmpgt_ps(a, half);
        const __m128 zBig = _mm_mul_ps(_mm_sub_ps(one, a), half);
        const __m128 z = zvSseMath::select(big, zBig, _mm_mul_ps(a, a));
        const __m128 t = zvSseMath::select(big, _mm_sqrt_ps(zBig), a);

        __m128 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(4.2163199048e-2f), z), _mm_set1_ps(2.4181311049e-2f));
        p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(4.5470025998e-2f));
        p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(7.4953002686e-2f));
        p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(1.6666752422e-1f));
        p = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(p, z), t), t);

        __m128 r = zvSseMath::select(big, _mm_sub_ps(zvSseMath::constant(ZV_QUADREAL_PI_HALF), _mm_add_ps(p, p)), p);
        r = zvSseMath::select(_mm_cmplt_ps(a, _mm_set1_ps(1e-4f)), a, r);
        return _mm_or_ps(r, _mm_and_ps(x, zvSseMath::signMask()));
    }
}

void zvMath::sinCos(const zvVector4f& x, zvVector4f& sinOut, zvVector4f& cosOut)
{
    // The kernel takes x by value, so an output may be the same object as the input.
    sinCosKernel(x.m_quad, sinOut.m_quad, cosOut.m_quad);
}

zvVector4f zvMath::sin(const zvVector4f& x)
{
    __m128 s, c;
    sinCosKernel(x.m_quad, s, c);
    return zvVector4f(s);
}

zvVector4f zvMath::cos(const zvVector4f& x)
{
    __m128 s, c;
    sinCosKernel(x.m_quad, s, c);
    return zvVector4f(c);
}

zvSimdReal zvMath::sin(zvSimdReal x)
{
    __m128 s, c;
    sinCosKernel(x.m_real, s, c);
    return zvSimdReal(s);
}

zvSimdReal zvMath::cos(zvSimdReal x)
{
    __m128 s, c;
    sinCosKernel(x.m_real, s, c);
    return zvSimdReal(c);
}

void zvMath::sinCos(zvSimdReal x, zvSimdReal& sinOut, zvSimdReal& cosOut)
{
    sinCosKernel(x.m_real, sinOut.m_real, cosOut.m_real);
}

void zvMath::sinCosApproximation(zvSimdReal x, zvSimdReal& sinOut, zvSimdReal& cosOut)
{
    const __m128 pi = zvSseMath::constant(ZV_QUADREAL_PI);
    // Lane 0 (and 2) the sine, lane 1 (and 3) the cosine as sin(x + pi/2).
    const __m128 offset = _mm_and_ps(_mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, -1)), zvSseMath::constant(ZV_QUADREAL_PI_HALF));
    // Lanes 0 and 1 of the input must hold the same angle, because each result is read from its
    // own lane. The wrap below subtracts 2 pi at most once, which is why x has to start in [-pi,
    // pi).
    __m128 v = _mm_add_ps(x.m_real, offset);
    v = _mm_sub_ps(v, _mm_and_ps(_mm_cmpge_ps(v, pi), zvSseMath::constant(ZV_QUADREAL_TWO_PI)));
    const __m128 av = zvSseMath::quadAbs(v);
    __m128 y = _mm_sub_ps(_mm_mul_ps(bitsf(0x3FA2F983u), v), _mm_mul_ps(_mm_mul_ps(bitsf(0x3ECF817Bu), v), av));
    const __m128 ay = zvSseMath::quadAbs(y);
    // Blends the parabola with its own square to reduce the error. At x = pi/6 the first step
    // gives 0.5556 and this one 0.5556 - 0.225 * 0.2469 = 0.5.
    y = _mm_add_ps(y, _mm_mul_ps(bitsf(0x3E666666u), _mm_sub_ps(_mm_mul_ps(y, ay), y)));
    sinOut.m_real = _mm_shuffle_ps(y, y, _MM_SHUFFLE(0, 0, 0, 0));
    cosOut.m_real = _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1));
}

zvVector4f zvMath::asin(const zvVector4f& x) { return zvVector4f(asinKernel(x.m_quad)); }

zvVector4f zvMath::acos(const zvVector4f& x)
{
    return zvVector4f(_mm_sub_ps(zvSseMath::constant(ZV_QUADREAL_PI_HALF), asinKernel(x.m_quad)));
}

zvSimdReal zvMath::asin(zvSimdReal x) { return zvSimdReal(asinKernel(x.m_real)); }

zvSimdReal zvMath::acos(zvSimdReal x) { return zvSimdReal(_mm_sub_ps(zvSseMath::constant(ZV_QUADREAL_PI_HALF), asinKernel(x.m_real))); }

zvSimdReal zvMath::wrapAngle(zvSimdReal x)
{
    const zvSimdReal pi = zvSimdReal_Pi;
    const zvSimdReal twoPi = zvSimdReal_TwoPi;
    const zvSimdReal invTwoPi = zvSimdReal(std::bit_cast<zvReal>(0x3E22F983u));
    // One step brings any finite angle into range up to rounding; the bound
    // keeps NaN and infinity (which never compare in range) from spinning.
    for (int i = 0; i < 8; i++)
    {
        zvSimdReal k;
        // Counts the whole turns to remove: x = 7 gives floor(1.61) = 1 and x becomes 0.717; x =
        // -4 gives floor(-0.14) = -1 and x becomes 2.283.
        k.setFloor((x + pi) * invTwoPi);
        x = x - k * twoPi;
        zvSimdReal clamped;
        clamped.setSelect(x < pi, x, pi);
        clamped.setMax(-pi, clamped);
        if (clamped.isEqual(x) || !x.isOk())
            break;
    }
    return x;
}

void zvMath::checkFlushDenormals()
{
    // Bit 15 of the control register is flush-to-zero. The register belongs to the calling thread,
    // so the test tells nothing about other threads.
    if (_mm_getcsr() & 0x8000)
        return;
    zvError* handler = zvError::getInstancePtr();
    if (!handler || !handler->isEnabled(int(0xDE404A11)))
        return;
    ZV_WARN(0xDE404A11, "Flushing denormals is required inside Zentov code. Please call "
                        "_MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON); before stepping Zentov. See the \"Using the "
                        "Math Library\" section in the User Guide for more information.");
    handler->setEnabled(int(0xDE404A11), false);
}
