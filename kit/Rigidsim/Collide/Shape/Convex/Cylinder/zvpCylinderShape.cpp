#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>

#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>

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

    /// Id bits 0-4: the quantised value and which of cos and sin is the lesser.
    constexpr int RIM_TABLE_MASK = 31;

    /// The unsigned (cos, sin, 0, 0) of id bits 0-4 for the tessellation with inverse parameter inv.
    void computeRimCosSin(int id, zvReal inv, zvVector4f& out)
    {
        const zvReal lesser = (zvReal(id & zvpCylinderShape::VERTEX_ID_ENCODING_VALUE_MASK) + 0.5f) * inv;
        const zvReal g2 = zvMax2(1.0f - lesser * lesser, 0.0f);
        const zvReal greater = zvSimdReal(g2).sqrt<ZV_ACCURACY_FULL, ZV_SQRT_UNCHECKED>().getReal();
        if ((id >> zvpCylinderShape::VERTEX_ID_ENCODING_IS_SIN_LESSER_SHIFT) & 1)
            out.set(greater, lesser, 0.0f, 0.0f);
        else
            out.set(lesser, greater, 0.0f, 0.0f);
    }

    /// Decoded rim directions of the current tessellation, rebuilt whenever the parameter is set, so a
    /// supporting vertex needs no square root. Ids decode directly when the parameter was written by hand.
    alignas(64) zvVector4f s_rimTable[RIM_TABLE_MASK + 1];
    zvReal s_rimTableParameterInv = 0.0f;

    void buildRimTable()
    {
        const zvReal inv = zvpCylinderShape::s_virtualTesselationParameterInv;
        for (int i = 0; i <= RIM_TABLE_MASK; ++i)
            computeRimCosSin(i, inv, s_rimTable[i]);
        s_rimTableParameterInv = inv;
    }
} // namespace

zvpCylinderShape::zvpCylinderShape(const zvVector4f& vertexA, const zvVector4f& vertexB, zvReal cylinderRadius,
                                   zvReal convexRadius)
    : zvpConvexShape(zvcdShapeType::CYLINDER, convexRadius), m_cylRadius(cylinderRadius),
      m_cylBaseRadiusFactorForHeightFieldCollisions(0.8f)
{
    if (s_intRoundUpThreshold.load(std::memory_order_relaxed) < 0.0f)
        initRoundUpThreshold();
    if (s_rimTableParameterInv != s_virtualTesselationParameterInv)
        buildRimTable();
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
    buildRimTable();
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
    zvVector4f cosSin;
    if (ZV_LIKELY(s_rimTableParameterInv == s_virtualTesselationParameterInv))
        cosSin = s_rimTable[id & RIM_TABLE_MASK];
    else
        computeRimCosSin(id, s_virtualTesselationParameterInv, cosSin);
    // c is negative when bit 5 is clear, s when bit 6 is clear.
    zvVector4fComparison negative;
    negative.set((~id >> VERTEX_ID_ENCODING_COS_SIGN_SHIFT) & 3);
    cosSin.setFlipSign(cosSin, negative);

    zvVector4f rim;
    rim.setMul(m_perpendicular1, cosSin.getX());
    rim.addMul(m_perpendicular2, cosSin.getY());
    const zvVector4f& base = (id & (1 << VERTEX_ID_ENCODING_IS_BASE_A_SHIFT)) ? m_vertexA : m_vertexB;
    out.setAddMul(base, rim, zvSimdReal(m_cylRadius));
    out.setInt24W(id);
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

    int id = dots.getComponent<2>() > 0.0f ? 0 : (1 << VERTEX_ID_ENCODING_IS_BASE_A_SHIFT);
    zvVector4f cs2;
    cs2.setMul(dots, dots);
    const zvSimdReal f = cs2.horizontalAdd<2>();
    zvSimdReal m;
    if (ZV_LIKELY(f.isGreaterEqual(zvSimdReal(1.42108547e-14f))))
    {
        // The flags come from the normalised values, so rounding cannot move an octant boundary. Scaling
        // by the positive inverse commutes with abs and min, so the lesser value is scaled last, off the
        // path of the flags.
        const zvSimdReal inv = f.sqrtInverse<ZV_ACCURACY_FAST, ZV_SQRT_UNCHECKED>();
        zvVector4f absDots;
        absDots.setAbs(dots);
        zvSimdReal lesser;
        lesser.setMin(absDots.getY(), absDots.getX());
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
    if (ZV_UNLIKELY(!(m.isGreaterEqualZero() && m.isLess(zvSimdReal(0.708f)))))
        reportBadEncodedValue();

    const zvReal t = s_intRoundUpThreshold.load(std::memory_order_relaxed);
    if (ZV_UNLIKELY(truncateToInt(1.0f - t) != 1 || truncateToInt(1.0f - t - 0.01f) != 0))
        reportBadThreshold(t);

    int v = truncateToInt(m.getReal() * s_virtualTesselationParameter - t + 0.05f);
    if (ZV_UNLIKELY(v < 0 || zvReal(v) >= s_virtualTesselationParameter || v > VERTEX_ID_ENCODING_VALUE_MASK))
        reportBadQuantisedValue(v);
    // The quantised value must never reach the flag bits.
    v = zvClamp(v, 0, int(VERTEX_ID_ENCODING_VALUE_MASK));
    id += v;

    decodeVertex(id, supportingVertexOut);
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

namespace
{
    /// True when the line from + s*d stays farther than sqrt(r2) from the line through a along e by a clear
    /// margin: (pa.n)^2 > r2 |n|^2 with n = d x e, plain products only. The margin (2^-14 of the scale) is far
    /// above the rounding error of this test and of the exact cast (below about 2^-19 of it; the scale takes
    /// in the positions, which the exact cast rounds at their own magnitude), so the exact cast misses too.
    /// It settles most misses before the axis is normalised. NaN, overflow and parallel or degenerate lines
    /// never cull (the comparison is false or the tested value zero).
    ZV_FORCE_INLINE bool rayLineMissesAxisLine(const zvVector4f& from, const zvVector4f& d, const zvVector4f& a,
                                               const zvVector4f& e, zvSimdReal e2, zvSimdReal r2)
    {
        zvVector4f n, pa;
        n.setCross(d, e);
        pa.setSub(a, from);
        const zvSimdReal s = pa.dot<3>(n);
        const zvSimdReal excess = s * s - r2 * n.lengthSquared<3>();
        zvVector4f positions;
        positions.setMul(pa, pa);
        positions.addMul(from, from);
        positions.addMul(a, a);
        const zvSimdReal scale = (positions.horizontalAdd<3>() + r2) * d.lengthSquared<3>() * e2;
        return excess.isGreater(scale * zvSimdReal(0x1p-14f) + zvSimdReal(0x1p-100f));
    }
} // namespace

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
    const zvSimdReal pA = pa.dot<3>(axis);
    const zvSimdReal pB = pb.dot<3>(axis);
    const zvSimdReal dd = dir.dot<3>(axis);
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
    const zvSimdReal dPerp2 = dPerp.lengthSquared<3>();
    zvSimdReal t1, t2;
    bool sideNormal = false;
    if (dPerp2.isGreaterEqual(zvSimdReal(ZV_REAL_EPSILON)))
    {
        const zvSimdReal bq = qPerp.dot<3>(dPerp);
        const zvSimdReal cq = qPerp.lengthSquared<3>() - r2;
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
    if (len2.isGreaterZero() && !rayLineMissesAxisLine(input.m_from, dir, m_vertexA, axis, len2, r * r))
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
}
