#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>

#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpRayLineAxisLine.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

zvReal zvpCylinderShape::s_virtualTesselationParameter = 2.6874115f;
zvReal zvpCylinderShape::s_virtualTesselationParameterInv = 0.37210527f;
std::atomic<zvReal> zvpCylinderShape::s_intRoundUpThreshold{-1.0f};

namespace
{
    /// The truncating conversion of the supporting vertex; NaN and overflow give INT_MIN, never undefined behaviour.
    ZV_FORCE_INLINE int truncateToInt(zvReal x)
    {
        return _mm_cvttss_si32(_mm_set_ss(x));
    }

    ZV_FORCE_INLINE zvSimdReal signedMax(zvSimdReal s)
    {
        return s.isSignBitSet() ? zvSimdReal(-ZV_REAL_MAX) : zvSimdReal(ZV_REAL_MAX);
    }

    // The checks of the supporting vertex report from here, out of line, so the hot path keeps its registers.
    [[gnu::cold, gnu::noinline]] void reportBadEncodedValue()
    {
        ZV_ASSERT(0x3BD0155E, false,
                  "Value used to encode support vertex for the cylinder is negative (and it cannot be).");
    }

    [[gnu::cold, gnu::noinline]] void reportBadThreshold(zvReal t)
    {
        ZV_ASSERT(0xAD5674DD, truncateToInt(1.0f - t) == 1,
                  "zvpCylinderShape::s_intRoundUpThreshold is not set properly, most likely the FPU mode has been "
                  "changed. Reset the mode or reinitialize the threshold again.");
        ZV_ASSERT(0xAD5674DE, truncateToInt(1.0f - t - 0.01f) == 0,
                  "zvpCylinderShape::s_intRoundUpThreshold is not set properly, most likely the FPU mode has been "
                  "changed. Reset the mode or reinitialize the threshold again.");
    }

    [[gnu::cold, gnu::noinline]] void reportBadQuantisedValue(int v)
    {
        if (v < 0 || zvReal(v) >= zvpCylinderShape::s_virtualTesselationParameter)
            ZV_ASSERT(0x3BD0155F, false, "Fast float-to-int conversion returned an invalid value (in cylinder code).");
        if (v > zvpCylinderShape::VERTEX_ID_ENCODING_VALUE_MASK)
            ZV_ASSERT(0x3BD0155E, false,
                      "The vertexId's value being encoded doesn't fit. Possible cause -- "
                      "zvpCylinderShape::s_virtualTesselationParameter too large (> 16).");
    }

    /// Id bits 0-6: the quantised value, which of cos and sin is the lesser, and their signs.
    constexpr int RIM_TABLE_MASK = 127;

    /// The signed (cos, sin, 0, 0) of id bits 0-6 for the tessellation with inverse parameter inv.
    __m128 computeRimCosSin(int id, zvReal inv)
    {
        const zvReal lesser = (zvReal(id & zvpCylinderShape::VERTEX_ID_ENCODING_VALUE_MASK) + 0.5f) * inv;
        const zvReal g2 = zvMax2(1.0f - lesser * lesser, 0.0f);
        const zvReal greater = zvSimdReal(g2).sqrt<ZV_ACCURACY_FULL, ZV_SQRT_UNCHECKED>().getReal();
        zvVector4f cosSin;
        if ((id >> zvpCylinderShape::VERTEX_ID_ENCODING_IS_SIN_LESSER_SHIFT) & 1)
            cosSin.set(greater, lesser, 0.0f, 0.0f);
        else
            cosSin.set(lesser, greater, 0.0f, 0.0f);
        // c is negative when bit 5 is clear, s when bit 6 is clear.
        zvVector4fComparison negative;
        negative.set((~id >> zvpCylinderShape::VERTEX_ID_ENCODING_COS_SIGN_SHIFT) & 3);
        cosSin.setFlipSign(cosSin, negative);
        return cosSin.m_quad;
    }

    /// Decoded rim directions of the current tessellation, signs included, rebuilt whenever the parameter is
    /// set, so a supporting vertex needs no square root and no sign flip. Ids decode directly when the parameter
    /// was written by hand.
    struct RimCosSin
    {
        zvReal m_cos, m_sin;
    };
    alignas(64) RimCosSin s_rimTable[RIM_TABLE_MASK + 1];
    /// The bits of the inverse parameter the table was built for; any inverse, NaN too, has a valid table.
    zvUint32 s_rimTableParameterInvBits = 0;
    bool s_rimTableBuilt = false;

    void buildRimTable()
    {
        const zvReal inv = zvpCylinderShape::s_virtualTesselationParameterInv;
        for (int i = 0; i <= RIM_TABLE_MASK; ++i)
            _mm_storel_pi(reinterpret_cast<__m64*>(&s_rimTable[i]), computeRimCosSin(i, inv));
        s_rimTableParameterInvBits = std::bit_cast<zvUint32>(inv);
        s_rimTableBuilt = true;
    }

    /// (cos, sin, 0, 0) of the id's rim point.
    ZV_FORCE_INLINE __m128 rimCosSin(int id)
    {
        if (ZV_LIKELY(s_rimTableParameterInvBits ==
                      std::bit_cast<zvUint32>(zvpCylinderShape::s_virtualTesselationParameterInv)))
            return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&s_rimTable[id & RIM_TABLE_MASK])));
        return computeRimCosSin(id, zvpCylinderShape::s_virtualTesselationParameterInv);
    }

    /// The quantised value of the lesser of |cos| and |sin|; the supporting vertex and its steps share it.
    ZV_FORCE_INLINE int quantise(zvReal m, zvReal p, zvReal t)
    {
        return truncateToInt(m * p - t + 0.05f);
    }

    /// Bounds of the lesser of |cos| and |sin|, and the relative margin of the steps below.
    constexpr zvReal MAX_ENCODED_VALUE = 0.708f;
    constexpr zvReal MIN_FAST_LESSER = 0x1p-60f;
    constexpr zvReal STEP_MARGIN = 0x1p-14f;
    constexpr zvReal TIE_MARGIN = 0x1p-20f;

    /// The quantised value without the square root. m -> v is monotone, so v >= k exactly when m >= m_k,
    /// the least float that quantises to k or more. The normalised m is lesser / sqrt(f) to within a
    /// relative 2^-20 (the fast inverse square root and three roundings), so comparing lesser^2 with
    /// f m_k^2 widened by STEP_MARGIN decides every step that m is not close to, whatever the rounding
    /// mode; a direction close to a step (about one in 10^4) takes the exact path.
    struct QuantisationSteps
    {
        /// Unusable steps: NaN decides no lane, so every direction takes the exact path.
        constexpr QuantisationSteps()
        {
            for (int k = 0; k < 16; ++k)
                m_passed[k] = m_missed[k] = std::numeric_limits<zvReal>::quiet_NaN();
        }
        int m_numBlocks = 1;
        /// m_k^2 (1 + margin) and m_k^2 (1 - margin) for k = 1, 2, ..., +inf past the last step.
        alignas(16) zvReal m_passed[16];
        alignas(16) zvReal m_missed[16];
    };
    QuantisationSteps s_steps;

    /// The bits of P (high half) and T (low half) the steps are for, published after the steps. Never a
    /// key of real parameters at first; the unbuilt steps are unusable anyway.
    constexpr zvUint64 NO_STEPS_KEY = ~zvUint64(0);
    std::atomic<zvUint64> s_stepsKey{NO_STEPS_KEY};

    ZV_FORCE_INLINE zvUint64 stepsKey(zvReal p, zvReal t)
    {
        return (zvUint64(std::bit_cast<zvUint32>(p)) << 32) | std::bit_cast<zvUint32>(t);
    }

    ZV_FORCE_INLINE bool stepsMatch(zvReal p, zvReal t)
    {
        return s_stepsKey.load(std::memory_order_acquire) == stepsKey(p, t);
    }

    void computeSteps(zvReal p, zvReal t, QuantisationSteps& steps);

    void buildSteps()
    {
        const zvReal p = zvpCylinderShape::s_virtualTesselationParameter;
        const zvReal t = zvpCylinderShape::s_intRoundUpThreshold.load(std::memory_order_relaxed);
        // Every cylinder and loaded object asks for the tables, so they are asked for again and again with
        // unchanged parameters, from any thread: steps already in place for these parameters are left
        // untouched, as a reader may be using them. Changing the tessellation while other threads query is
        // not supported.
        const zvUint64 key = stepsKey(p, t);
        if (s_stepsKey.load(std::memory_order_acquire) == key)
            return;
        QuantisationSteps steps;
        computeSteps(p, t, steps);
        // Unusable before the steps change: the exchange keeps the writes below after it.
        s_stepsKey.exchange(NO_STEPS_KEY, std::memory_order_acq_rel);
        s_steps = steps;
        s_stepsKey.store(key, std::memory_order_release);
    }

    void computeSteps(zvReal p, zvReal t, QuantisationSteps& steps)
    {
        // The fast path skips the threshold's checks: they must pass in every rounding mode, with and
        // without flushing denormals (bit 15 flush-to-zero, bit 6 denormals-are-zero).
        constexpr unsigned int FLUSH_DENORMALS = 0x8040u;
        const unsigned int csr = _mm_getcsr();
        bool thresholdOk = true;
        for (unsigned int mode = 0; mode < 8; ++mode)
        {
            _mm_setcsr((csr & ~(_MM_ROUND_MASK | FLUSH_DENORMALS)) | ((mode & 3) << 13) |
                       ((mode & 4) ? FLUSH_DENORMALS : 0u));
            // Opaque to the compiler, so the subtractions run again in each mode.
            zvReal tm = t;
            asm volatile("" : "+x"(tm));
            thresholdOk &= truncateToInt(1.0f - tm) == 1 && truncateToInt(1.0f - tm - 0.01f) == 0;
        }
        _mm_setcsr(csr);
        // Usable only where no normalised value in [0, MAX_ENCODED_VALUE) could be reported: a good T,
        // and quantised values from 0 to one that fits the id and stays below P.
        const zvUint32 top = std::bit_cast<zvUint32>(MAX_ENCODED_VALUE) - 1;
        const int numSteps = quantise(std::bit_cast<zvReal>(top), p, t);
        if (!(p > 0.0f) || !thresholdOk || quantise(0.0f, p, t) != 0 ||
            numSteps > zvpCylinderShape::VERTEX_ID_ENCODING_VALUE_MASK || zvReal(numSteps) >= p)
            return;
        for (int k = 0; k < 16; ++k)
        {
            steps.m_passed[k] = std::numeric_limits<zvReal>::infinity();
            steps.m_missed[k] = std::numeric_limits<zvReal>::infinity();
        }
        for (int k = 1; k <= numSteps; ++k)
        {
            // Least bit pattern in [0, top] that quantises to k or more (non-negative floats order as their bits).
            zvUint32 lo = 0, hi = top;
            while (lo < hi)
            {
                const zvUint32 mid = lo + (hi - lo) / 2;
                if (quantise(std::bit_cast<zvReal>(mid), p, t) >= k)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            const zvReal mk = std::bit_cast<zvReal>(lo);
            steps.m_passed[k - 1] = mk * mk * (1.0f + STEP_MARGIN);
            steps.m_missed[k - 1] = mk * mk * (1.0f - STEP_MARGIN);
        }
        // At least one block: without steps it holds four that are never passed.
        steps.m_numBlocks = zvMax2((numSteps + 3) / 4, 1);
    }

    /// The tables of the current parameter and threshold; cylinders and loaded objects call it.
    void prepareTables()
    {
        if (!s_rimTableBuilt ||
            s_rimTableParameterInvBits != std::bit_cast<zvUint32>(zvpCylinderShape::s_virtualTesselationParameterInv))
            buildRimTable();
        if (!stepsMatch(zvpCylinderShape::s_virtualTesselationParameter,
                        zvpCylinderShape::s_intRoundUpThreshold.load(std::memory_order_relaxed)))
            buildSteps();
    }
} // namespace

zvpCylinderShape::zvpCylinderShape(const zvVector4f& vertexA, const zvVector4f& vertexB, zvReal cylinderRadius,
                                   zvReal convexRadius)
    : zvpConvexShape(zvcdShapeType::CYLINDER, convexRadius), m_cylRadius(cylinderRadius),
      m_cylBaseRadiusFactorForHeightFieldCollisions(0.8f)
{
    if (s_intRoundUpThreshold.load(std::memory_order_relaxed) < 0.0f)
        initRoundUpThreshold();
    prepareTables();
    m_vertexA = vertexA;
    m_vertexB = vertexB;
    const zvSimdReal len2 = m_vertexA.distanceToSquared(m_vertexB);
    ZV_ASSERT(0x0F010345, len2.isNotEqualZero() && len2.isOk(),
              "You are not allowed to create a cylinder with identical vertices");
    setCylinderRadius(cylinderRadius);
    presetPerpendicularVectors();
}

void zvpCylinderShape::initRoundUpThreshold()
{
    // T compensates the float-to-integer mode: tiny with truncation, near 0.5 with rounding.
    for (zvReal x = 0.0f; x < 1.1f; x += 0.01f)
    {
        const int i = truncateToInt(x);
        if (i > 1)
            ZV_ASSERT(0xAD564BB4, false, "Fast float-to-int conversion doesn't work as needed.");
        if (i != 0)
        {
            s_intRoundUpThreshold.store(1.0f - x, std::memory_order_relaxed);
            return;
        }
    }
    ZV_ASSERT(0xAD564BB4, false, "Fast float-to-int conversion doesn't work as needed.");
    s_intRoundUpThreshold.store(0.0f, std::memory_order_relaxed);
}

void zvpCylinderShape::setCylinderRadius(zvReal r)
{
    m_cylRadius = r;
    const zvSimdReal w(m_radius + r);
    m_vertexA.setW(w);
    m_vertexB.setW(w);
}

const zvVector4f& zvpCylinderShape::getVertex(int i) const
{
    ZV_ASSERT(0x5E57E9FC, i == 0 || i == 1,
              "A cylinder has only 2 vertices. getVertex() must be passed either 0 or 1. ");
    return i == 0 ? m_vertexA : m_vertexB;
}

void zvpCylinderShape::setNumberOfVirtualSideSegments(int numSegments)
{
    if (numSegments < 8 || numSegments > 128)
    {
        ZV_ASSERT(0xAD1BB4E3, false,
                  "zvpCylinderShape::setNumberOfVirtualSideSegments only accepts values between 8 and 128.");
        // Larger values would push the quantised value into the flag bits of the ids.
        numSegments = zvClamp(numSegments, 8, 128);
    }
    if (numSegments % 8)
        ZV_WARN(0xAD1BB4E3, "Number of cylinder side segments rounded down to a multiple of 8.");
    s_virtualTesselationParameter = (zvReal(numSegments / 8) - 0.1f) * 1.4144272f;
    s_virtualTesselationParameterInv = 1.0f / s_virtualTesselationParameter;
    prepareTables();
}

void zvpCylinderShape::presetPerpendicularVectors()
{
    zvVector4f axis;
    axis.setSub(m_vertexB, m_vertexA);
    const zvSimdReal len2 = axis.lengthSquared<3>();
    if (len2.isGreaterZero())
        axis.mul(len2.sqrtInverse<ZV_ACCURACY_FULL>());
    else
        axis.setZero();

    const zvReal ax = axis.getComponent<0>(), ay = axis.getComponent<1>(), az = axis.getComponent<2>();
    zvVector4f h;
    if (ay * ay < az * az)
        h.set(-az, 0.0f, ax, 0.0f);
    else
        h.set(-ay, ax, 0.0f, 0.0f);
    const zvSimdReal h2 = h.lengthSquared<3>();
    if (h2.isGreaterZero())
        h.mul(h2.sqrtInverse<ZV_ACCURACY_FULL>());
    else
        h.setZero();
    m_perpendicular1 = h;
    m_perpendicular2.setCross(axis, h);
}

void zvpCylinderShape::getCentre(zvVector4f& centreOut) const
{
    centreOut.setAdd(m_vertexA, m_vertexB);
    centreOut.mul(zvSimdReal_Inv_2);
}

ZV_FORCE_INLINE void zvpCylinderShape::decodeVertex(int id, zvcdVertex& out) const
{
    // The cap by a mask, not a branch: the ids of random directions pick either cap half of the time.
    zvVector4fComparison isBaseA;
    isBaseA.m_mask = _mm_castsi128_ps(_mm_set1_epi32((id << (31 - VERTEX_ID_ENCODING_IS_BASE_A_SHIFT)) >> 31));
    decodeVertex(id, isBaseA, out);
}

ZV_FORCE_INLINE void zvpCylinderShape::decodeVertex(int id, zvVector4fComparison isBaseA, zvcdVertex& out) const
{
    const __m128 cosSin = rimCosSin(id);
    zvVector4f rim;
    rim.setMul(m_perpendicular1, zvSimdReal(_mm_shuffle_ps(cosSin, cosSin, _MM_SHUFFLE(0, 0, 0, 0))));
    rim.addMul(m_perpendicular2, zvSimdReal(_mm_shuffle_ps(cosSin, cosSin, _MM_SHUFFLE(1, 1, 1, 1))));
    zvVector4f base;
    base.setSelect(isBaseA, m_vertexA, m_vertexB);
    out.setAddMul(base, rim, zvSimdReal(m_cylRadius));
    // Ids have 8 bits; the mask lets the compiler drop the 24-bit check of w.
    out.setInt24W(id & 0xFF);
}

void zvpCylinderShape::getSupportingVertex(const zvVector4f& direction, zvcdVertex& supportingVertexOut) const
{
    zvVector4f axis;
    axis.setSub(m_vertexB, m_vertexA);
    // (d . p1, d . p2, d . axis, 0) in one transpose.
    __m128 x = _mm_mul_ps(direction.m_quad, m_perpendicular1.m_quad);
    __m128 y = _mm_mul_ps(direction.m_quad, m_perpendicular2.m_quad);
    __m128 z = _mm_mul_ps(direction.m_quad, axis.m_quad);
    __m128 w = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(x, y, z, w);
    zvVector4f dots;
    dots.m_quad = _mm_add_ps(_mm_add_ps(x, y), z);

    zvVector4f cs2;
    cs2.setMul(dots, dots);
    const zvSimdReal f = cs2.horizontalAdd<2>();
    zvVector4f absDots;
    absDots.setAbs(dots);
    zvSimdReal lesser;
    lesser.setMin(absDots.getY(), absDots.getX());

    // Without normalising: the steps give the quantised value, and the flags of the normalised values are
    // those of the raw ones where neither is tiny (no product underflows) and |cos| and |sin| are not
    // within TIE_MARGIN (no rounding can tie or swap them). Anything close takes the exact path.
    const QuantisationSteps& steps = s_steps;
    // f in [float epsilon^2, ZV_REAL_MAX] and lesser >= MIN_FAST_LESSER, as unsigned bits (NaN fails both).
    const zvUint32 fBits = std::bit_cast<zvUint32>(f.getReal());
    constexpr zvUint32 F_LO = std::bit_cast<zvUint32>(1.42108547e-14f), F_HI = std::bit_cast<zvUint32>(ZV_REAL_MAX);
    if (ZV_LIKELY(stepsMatch(s_virtualTesselationParameter, s_intRoundUpThreshold.load(std::memory_order_relaxed)) &&
                  fBits - F_LO <= F_HI - F_LO &&
                  std::bit_cast<zvUint32>(lesser.getReal()) >= std::bit_cast<zvUint32>(MIN_FAST_LESSER)))
    {
        const __m128 absCos = _mm_shuffle_ps(absDots.m_quad, absDots.m_quad, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 absSin = _mm_shuffle_ps(absDots.m_quad, absDots.m_quad, _MM_SHUFFLE(1, 1, 1, 1));
        // ||sin| - |cos|| <= |cos| TIE_MARGIN covers the zone where scaling could tie or swap them.
        alignas(16) static constexpr zvReal SIGN[4] = {-0.0f, -0.0f, -0.0f, -0.0f};
        alignas(16) static constexpr zvReal TIE[4] = {TIE_MARGIN, TIE_MARGIN, TIE_MARGIN, TIE_MARGIN};
        const __m128 cosOverSin = _mm_sub_ps(absCos, absSin);
        const __m128 gap = _mm_andnot_ps(_mm_load_ps(SIGN), cosOverSin);
        int decided = 15 & ~_mm_movemask_ps(_mm_cmple_ps(gap, _mm_mul_ps(absCos, _mm_load_ps(TIE))));
        // Per block: the steps passed for sure (its lowest lanes) and those decided (passed or missed for sure).
        const __m128 l2 = _mm_mul_ps(lesser.m_real, lesser.m_real);
        int v = 0, b = 0;
        do
        {
            const __m128 passedAt = _mm_mul_ps(f.m_real, _mm_load_ps(steps.m_passed + 4 * b));
            const __m128 missedAt = _mm_mul_ps(f.m_real, _mm_load_ps(steps.m_missed + 4 * b));
            const int passed = _mm_movemask_ps(_mm_cmpge_ps(l2, passedAt));
            decided &= passed | _mm_movemask_ps(_mm_cmplt_ps(l2, missedAt));
            v += __builtin_ctz(~unsigned(passed));
        } while (++b < steps.m_numBlocks);
        if (ZV_LIKELY(decided == 15))
        {
            // The four flags in one compare: (|cos| - |sin|, cos, sin, -axial) >= 0 gives bits 4-7. Here
            // none of them is zero or NaN, and the axial part is not NaN, so -axial >= 0 is "not > 0".
            alignas(16) static constexpr zvReal NEG_AXIAL[4] = {0.0f, 0.0f, -0.0f, 0.0f};
            const __m128 signed3 = _mm_xor_ps(dots.m_quad, _mm_load_ps(NEG_AXIAL));
            const __m128 flags = _mm_shuffle_ps(_mm_unpacklo_ps(cosOverSin, signed3), signed3, _MM_SHUFFLE(2, 1, 1, 0));
            const __m128 set = _mm_cmpge_ps(flags, _mm_setzero_ps());
            const int id = _mm_movemask_ps(set) << VERTEX_ID_ENCODING_IS_SIN_LESSER_SHIFT;
            zvVector4fComparison isBaseA;
            isBaseA.m_mask = _mm_shuffle_ps(set, set, _MM_SHUFFLE(3, 3, 3, 3));
            decodeVertex(id + v, isBaseA, supportingVertexOut);
            return;
        }
    }
    supportingVertexExact(dots, f, lesser, supportingVertexOut);
}

void zvpCylinderShape::supportingVertexExact(zvVector4f dots, zvSimdReal f, zvSimdReal lesser, zvcdVertex& out) const
{
    int id = dots.getComponent<2>() > 0.0f ? 0 : (1 << VERTEX_ID_ENCODING_IS_BASE_A_SHIFT);
    zvSimdReal m;
    if (f.isGreaterEqual(zvSimdReal(1.42108547e-14f)))
    {
        // The flags come from the normalised values, so rounding cannot move an octant boundary. Scaling
        // by the positive inverse commutes with abs and min, so the lesser value is scaled last, off the
        // path of the flags.
        const zvSimdReal inv = f.sqrtInverse<ZV_ACCURACY_FAST, ZV_SQRT_UNCHECKED>();
        m = lesser * inv;
        zvVector4f cs, absCs;
        cs.setMul(dots, inv);
        absCs.setAbs(cs);
        id |= (cs.greaterEqualZero().getMask() & 3) << VERTEX_ID_ENCODING_COS_SIGN_SHIFT;
        id |= int(absCs.getY().isLessEqual(absCs.getX())) << VERTEX_ID_ENCODING_IS_SIN_LESSER_SHIFT;
    }
    else
    {
        // cos 1, sin 0.
        id |= (1 << VERTEX_ID_ENCODING_SIN_SIGN_SHIFT) | (1 << VERTEX_ID_ENCODING_COS_SIGN_SHIFT) |
              (1 << VERTEX_ID_ENCODING_IS_SIN_LESSER_SHIFT);
        m.setZero();
    }
    if (!(m.isGreaterEqualZero() && m.isLess(zvSimdReal(MAX_ENCODED_VALUE))))
        reportBadEncodedValue();

    const zvReal t = s_intRoundUpThreshold.load(std::memory_order_relaxed);
    if (truncateToInt(1.0f - t) != 1 || truncateToInt(1.0f - t - 0.01f) != 0)
        reportBadThreshold(t);

    int v = quantise(m.getReal(), s_virtualTesselationParameter, t);
    if (v < 0 || zvReal(v) >= s_virtualTesselationParameter || v > VERTEX_ID_ENCODING_VALUE_MASK)
        reportBadQuantisedValue(v);
    // The quantised value must never reach the flag bits.
    v = zvClamp(v, 0, int(VERTEX_ID_ENCODING_VALUE_MASK));
    decodeVertex(id + v, out);
}

void zvpCylinderShape::convertVertexIdsToVertices(const zvpVertexId* ids, int numIds, zvcdVertex* verticesOut) const
{
    for (int i = 0; i < numIds; ++i)
        decodeVertex(ids[i] & 0xFF, verticesOut[i]);
}

void zvpCylinderShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    zvVector4f a, b;
    a.setTransformedPos(localToWorld, m_vertexA);
    b.setTransformedPos(localToWorld, m_vertexB);
    zvVector4f e, e2;
    e.setSub(b, a);
    e2.setMul(e, e);
    const zvSimdReal len2 = e2.horizontalAdd<3>();
    // Per axis, the squared sine between the axis and the cylinder's axis: the disc's extent along it.
    zvVector4f h;
    h.setSub(zvVector4f(len2.m_real), e2);
    h.setDiv<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>(h, zvVector4f(len2.m_real));
    h.zeroIfTrue(h.less(zvVector4f(_mm_set1_ps(ZV_REAL_EPSILON))));
    zvVector4f extent;
    extent.setSqrt(h);
    extent.mul(zvSimdReal(m_cylRadius));
    extent.add(zvSimdReal(m_radius + tolerance));
    out.m_min.setMin(a, b);
    out.m_min.sub(extent);
    out.m_max.setMax(a, b);
    out.m_max.add(extent);
}

const zvSphere* zvpCylinderShape::getCollisionSpheres(zvSphere* sphereBuffer) const
{
    const zvReal r = m_cylRadius;
    zvVector4f axis;
    axis.setSub(m_vertexB, m_vertexA);
    const zvSimdReal len2 = axis.lengthSquared<3>();
    zvVector4f unitAxis = axis;
    if (len2.isGreaterZero())
        unitAxis.mul(len2.sqrtInverse<ZV_ACCURACY_FULL>());
    else
        unitAxis.setZero();
    ZV_ASSERT(0x708E02C3, axis.dot<3>(unitAxis).isGreaterZero(), "Internal error: wrong axis direction.");

    zvReal ring = r, inset = 0.0f;
    if (len2.getReal() >= 4.0f * r * r)
    {
        ring = r * m_cylBaseRadiusFactorForHeightFieldCollisions;
        inset = r;
    }
    const zvSimdReal rho(ring);
    const zvSimdReal rhoDiag(ring * 0.70710677f);
    const zvVector4f& p1 = m_perpendicular1;
    const zvVector4f& p2 = m_perpendicular2;
    zvVector4f sum, diff;
    sum.setAdd(p1, p2);
    diff.setSub(p2, p1);
    zvVector4f offsets[8];
    offsets[0].setMul(p1, rho);
    offsets[1].setMul(sum, rhoDiag);
    offsets[2].setMul(p2, rho);
    offsets[3].setMul(diff, rhoDiag);
    offsets[4].setNeg<3>(offsets[0]);
    offsets[5].setNeg<3>(offsets[1]);
    offsets[6].setNeg<3>(offsets[2]);
    offsets[7].setNeg<3>(offsets[3]);

    const zvSimdReal radius(m_radius);
    for (int cap = 0; cap < 2; ++cap)
    {
        const zvVector4f& base = cap ? m_vertexB : m_vertexA;
        for (int i = 0; i < 8; ++i)
        {
            zvVector4f c;
            c.setAdd(base, offsets[i]);
            sphereBuffer[cap * 8 + i].m_pos.setXYZ_W(c, radius);
        }
    }
    const zvSimdReal c(inset);
    zvVector4f s16, s17;
    s16.setAddMul(m_vertexA, unitAxis, c);
    s17.setSubMul(m_vertexB, unitAxis, c);
    sphereBuffer[16].m_pos.setXYZ_W(s16, radius + c);
    sphereBuffer[17].m_pos.setXYZ_W(s17, radius + c);
    return sphereBuffer;
}

bool zvpCylinderShape::rayCylinder(const zvVector4f& from, const zvVector4f& dir, const zvVector4f& a,
                                   const zvVector4f& b, zvSimdReal r, zvSimdReal& fractionInOut, zvVector4f& normalOut)
{
    zvVector4f axis;
    axis.setSub(b, a);
    const zvSimdReal axisLen2 = axis.lengthSquared<3>();
    if (!axisLen2.isGreaterZero())
        return false;
    axis.mul(axisLen2.sqrtInverse<ZV_ACCURACY_FULL>());
    return rayCylinderUnitAxis(from, dir, a, b, axis, r, fractionInOut, normalOut);
}

ZV_FORCE_INLINE bool zvpCylinderShape::rayCylinderUnitAxis(const zvVector4f& from, const zvVector4f& dir,
                                                           const zvVector4f& a, const zvVector4f& b,
                                                           const zvVector4f& axis, zvSimdReal r,
                                                           zvSimdReal& fractionInOut, zvVector4f& normalOut)
{
    if (!from.isOk<3>() || !dir.isOk<3>())
        return false;

    // Slab of the two cap planes.
    zvVector4f pa, pb;
    pa.setSub(from, a);
    pb.setSub(from, b);
    zvVector4f alongAxis;
    alongAxis.setDot3(pa, axis, pb, axis, dir, axis, dir, axis);
    const zvSimdReal pA = alongAxis.broadcast<0>();
    const zvSimdReal pB = alongAxis.broadcast<1>();
    const zvSimdReal dd = alongAxis.broadcast<2>();
    zvSimdReal tA, tB;
    if (dd.isNotEqualZero())
    {
        const zvSimdReal inv = dd.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_MAX>();
        tA = -pA * inv;
        tB = -pB * inv;
    }
    else
    {
        tA = signedMax(pA);
        tB = signedMax(pB);
    }
    zvSimdReal tEnter, tExit;
    tEnter.setMin(tA, tB);
    tExit.setMax(tA, tB);
    if (tEnter.isEqual(tExit))
        return false;
    const bool enterA = tA.isLess(tB);
    zvVector4f capNormal;
    capNormal.setNeg<4>(axis);
    if (!enterA)
        capNormal = axis;

    // Side of the cylinder.
    zvVector4f dPerp, qPerp;
    dPerp.setSubMul(dir, axis, dd);
    qPerp.setSubMul(pa, axis, pA);
    const zvSimdReal r2 = r * r;
    zvVector4f perp;
    perp.setDot3(dPerp, dPerp, qPerp, dPerp, qPerp, qPerp, qPerp, qPerp);
    const zvSimdReal dPerp2 = perp.broadcast<0>();
    zvSimdReal t1, t2;
    bool sideNormal = false;
    if (dPerp2.isGreaterEqual(zvSimdReal(ZV_REAL_EPSILON)))
    {
        const zvSimdReal bq = perp.broadcast<1>();
        const zvSimdReal cq = perp.broadcast<2>() - r2;
        const zvSimdReal disc = bq * bq - dPerp2 * cq;
        if (!disc.isGreaterEqualZero())
            return false;
        const zvSimdReal root = disc.sqrt();
        const zvSimdReal inv = dPerp2.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_MAX>();
        t1 = (-bq - root) * inv;
        t2 = (-bq + root) * inv;
        // Entered through the side: its normal is formed once the hit is certain.
        sideNormal = !t1.isLess(tEnter);
    }
    else
    {
        zvVector4f atEnter;
        atEnter.setAddMul(from, dir, tEnter);
        if (atEnter.distanceToSquared(enterA ? a : b).isGreater(r2))
            return false;
        t1 = zvSimdReal(-ZV_REAL_MAX);
        t2 = zvSimdReal(ZV_REAL_MAX);
    }

    zvSimdReal t, tLast;
    t.setMax(tEnter, t1);
    tLast.setMin(tExit, t2);
    if (!(t.isLess(fractionInOut) && t.isGreaterEqualZero() && t.isLessEqual(tLast)))
        return false;
    fractionInOut = t;
    if (sideNormal)
    {
        normalOut.setAddMul(qPerp, dPerp, t1);
        normalOut.normalize<3>();
    }
    else
        normalOut = capNormal;
    return true;
}

bool zvpCylinderShape::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    ZV_TIMER_BEGIN("TtrcCylinder");
    zvVector4f axis;
    axis.setSub(m_vertexB, m_vertexA);
    const zvSimdReal len2 = axis.lengthSquared<3>();
    zvVector4f normal;
    zvSimdReal fraction(output.m_hitFraction);
    bool hit = false;
    zvVector4f dir;
    dir.setSub(input.m_to, input.m_from);
    const zvSimdReal r(m_cylRadius + m_radius);
    // Most rays pass the axis line by more than the radius: settled before the axis is normalised.
    if (len2.isGreaterZero() &&
        !zvpRayLineAxisLine::rayLineMissesAxisLine(input.m_from, dir, m_vertexA, axis, len2, r * r))
    {
        axis.mul(len2.sqrtInverse<ZV_ACCURACY_FULL>());
        // Caps pushed out by the convex radius; the pushed axis has the same direction.
        const zvSimdReal radius(m_radius);
        zvVector4f a, b;
        a.setSubMul(m_vertexA, axis, radius);
        b.setAddMul(m_vertexB, axis, radius);
        hit = rayCylinderUnitAxis(input.m_from, dir, a, b, axis, r, fraction, normal);
    }
    if (hit)
    {
        output.m_hitFraction = fraction.getReal();
        output.m_normal = normal;
        output.setKey(ZV_INVALID_SHAPE_KEY);
    }
    ZV_TIMER_END();
    return hit;
}

void zvpCylinderShape::initRoundUpThresholdOnce()
{
    if (s_intRoundUpThreshold.load(std::memory_order_relaxed) < 0.0f)
        initRoundUpThreshold();
    prepareTables();
}
